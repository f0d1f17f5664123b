// The set-up checks' texts (qm5786cli doctor), also the line after a job's port warning
// (UTF-8). "{x}" is filled in.
#pragma once

#include <string_view>

namespace qm::text {

inline constexpr std::string_view kCheckIsLine = "exists and is a serial line";
inline constexpr std::string_view kFoundMissing = "no such port";
inline constexpr std::string_view kFoundLinkToNothing = "a link to {target}, which does not exist";
inline constexpr std::string_view kFoundNotALine = "not a serial line but a file or another device";
inline constexpr std::string_view kFoundControlling =
    "the terminal of a login or a terminal window, not a serial line";
inline constexpr std::string_view kFoundVirtualConsole =
    "a virtual console (this machine's own screen and keyboard), not a serial line";
inline constexpr std::string_view kFixPortName =
    "plug the adapter in and name its port; qm5786cli ports --long lists them";
inline constexpr std::string_view kCheckMayOpen = "this user may open it";
inline constexpr std::string_view kFoundNotInGroup =
    "{user} is not in its group {group} (mode {mode})";
inline constexpr std::string_view kFixJoinGroup =
    "sudo usermod -aG {group} $USER, then log out and in again (a new login is needed)";
inline constexpr std::string_view kFoundGroupNotYet =
    "{user} was added to its group {group} after this login began";
inline constexpr std::string_view kFixNewLogin = "log out and in again (or run: newgrp {group})";
inline constexpr std::string_view kFoundOwnerOnly = "only {owner} may open it (mode {mode})";
inline constexpr std::string_view kFixMode =
    "give it group dialout and mode 0660 (a udev rule: GROUP=\"dialout\", MODE=\"0660\"), "
    "then: sudo usermod -aG dialout $USER and a new login";
inline constexpr std::string_view kCheckNoHolder = "no other program holds it";
inline constexpr std::string_view kFoundHolder = "held by {program} (PID {pid})";
inline constexpr std::string_view kFixHolder = "close the port in {program} or end it: kill {pid}";
inline constexpr std::string_view kFoundHeldByAnother = "held by another program";
inline constexpr std::string_view kFixHeldByAnother = "close the port in the program that has it";
inline constexpr std::string_view kFoundOpenFailed = "it does not open (error {code})";
// The reason line after a job's port warning, from the port's own error.
inline constexpr std::string_view kFoundPermissionDenied = "permission denied";
inline constexpr std::string_view kFixPermissionDenied =
    "qm5786cli doctor --port {port} tells why; usually: sudo usermod -aG dialout $USER and a new "
    "login";
inline constexpr std::string_view kFoundGone = "the port is gone (adapter unplugged?)";
inline constexpr std::string_view kFixGone = "plug the adapter in again, then start the job again";
// The reason line after a port that does not take a rate ({asked}, {read}: bit/s).
inline constexpr std::string_view kCheckTakesRate = "it takes the bit rate";
inline constexpr std::string_view kFoundRateRefused =
    "the port refuses {asked} bit/s (error {code})";
inline constexpr std::string_view kFoundRateReadBack =
    "the port is at {read} bit/s when set to {asked} bit/s";
inline constexpr std::string_view kFixRateRefused =
    "a lower --bitrate, or --bitrate auto, which passes over the rates the port does not take";
// The reason line after a port that opened but never fell quiet ({seconds}: the drain's bound).
inline constexpr std::string_view kCheckFallsQuiet = "it falls quiet before the job starts";
inline constexpr std::string_view kFoundChatters =
    "the line sends without pause ({seconds} s and more): not a device in boot mode";
inline constexpr std::string_view kFixChatters =
    "probably the wrong port; qm5786cli ports --long says what each port is";
inline constexpr std::string_view kFoundSystemError = "error {code}: {text}";
inline constexpr std::string_view kNoteHiddenProcesses =
    "other users' programs are seen only by root";
inline constexpr std::string_view kCheckModemManager = "ModemManager leaves it alone";
inline constexpr std::string_view kNoteModemManagerOff = "ModemManager is not running";
inline constexpr std::string_view kNotePseudoTerminal =
    "a pseudo-terminal, which ModemManager does not probe";
inline constexpr std::string_view kNoteModemManagerIgnores = "udev tells ModemManager to ignore it";
inline constexpr std::string_view kFoundModemManager =
    "ModemManager is running and probes new serial adapters with AT commands, which breaks the "
    "boot-mode synchronisation";
inline constexpr std::string_view kFixModemManagerRule =
    "add the line ATTRS{idVendor}==\"{vid}\", ATTRS{idProduct}==\"{pid}\", "
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\" to /etc/udev/rules.d/99-qm5786.rules, then: sudo udevadm "
    "control --reload && sudo udevadm trigger";
inline constexpr std::string_view kFixModemManagerStop =
    "sudo systemctl disable --now ModemManager";
inline constexpr std::string_view kCheckBrltty = "brltty is not claiming serial adapters";
inline constexpr std::string_view kFoundBrltty =
    "brltty is running (PID {pid}); it takes USB serial adapters that look like braille displays";
inline constexpr std::string_view kFixBrltty =
    "sudo apt remove brltty (or, to keep it: sudo systemctl mask brltty-udev.service)";
inline constexpr std::string_view kCheckFont = "the window's Japanese font is installed";
inline constexpr std::string_view kFoundNoFont = "neither IPAPGothic (ipagp.ttf) nor MS PGothic";
inline constexpr std::string_view kFixFont = "sudo apt install fonts-ipafont-gothic";

}  // namespace qm::text
