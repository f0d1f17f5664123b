// The boot-mode protocol, host side. Every routine talks to the device only through the Port
// and to the operator only through Feedback. Results: 1 success, -1 failure.
//
// Reads follow the port's completion rule: all bytes asked for, 500 ms of quiet after a
// byte, or 10 ms per byte + 1,000 ms.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "feedback/feedback.h"
#include "serial/port.h"

namespace qm {

// Synchronises (at most 31 bytes 0x00, each read waiting up to 1,010 ms, events pumped after
// each unanswered one), checks 0x55 -> 0xE6, then runs the set-up sequence. CancelFlag is
// looked at before every command sent and before every read of the erase wait. Returns 1
// with the device in the programming/erasure state and the port open; or -1 with the port
// closed, after the step's warning (none when the device answered wrongly at
// synchronisation) or, when cancelled, the cancel error box.
int ConnectBoot(Port& port, Feedback& feedback);

// Set-up steps; each sends its command and judges the reply, shows nothing, closes nothing.
int InquireDevice(Port& port);    // reply bytes 4-7 must read "0101"
int SelectDevice(Port& port);     // first reply byte 0x06
int SelectClockMode(Port& port);  // first reply byte 0x06
int SelectBitRate(Port& port);    // 0x06, then exactly one 0x06 to the confirmation 0x06
// Sends 0x40 and waits for a read starting with 0x06, at most 30 reads (~40 s), pumping
// events after each other read. Returns 1, -1 after the 30th read, 0 when CancelFlag was
// found set before a read.
int EnterProgramState(Port& port, Feedback& feedback);

// Hides the progress bar and shows the error box "書き込みがキャンセルされました。".
void ReportCancelled(Feedback& feedback);

// Area selections: send 0x43 / 0x42, 1 when the first reply byte is 0x06.
int SelectUserMat(Port& port);
int SelectUserBootMat(Port& port);

// Programs the image into the user MAT from address 0 in 128-byte records (0xFF past its
// end), then the end record. Honours CancelFlag before each record; sets it on
// every device failure. Always closes the port; shows the failure's warning, or the cancel
// error box.
int WriteUserMat(Port& port, std::span<const std::uint8_t> image, Feedback& feedback);

// Programs the user-boot image with the MAC slot filled (AA 5C 2E and the three bytes) into
// the user boot MAT: 60 records and the end record. Otherwise as WriteUserMat.
int WriteUserBootMat(Port& port, const std::array<std::uint8_t, 3>& mac, Feedback& feedback);

}  // namespace qm
