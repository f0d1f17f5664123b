// The set-up checks on Linux: stat and sysfs for the port, /proc for its holders and the
// services that interfere, udev's records for ModemManager's ignore flag, the font folders.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "doctor/doctor.h"
#include "doctor/doctor_texts.h"
#include "doctor/port_error_reason.h"
#include "feedback/window_fonts.h"
#include "serial/port_description.h"
#include "serial/port_holders_posix.h"
#include "serial/terminal_rule.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

Check Passed(const std::string& subject, std::string_view what, std::string note = "") {
  return {subject, std::string(what), true, std::move(note), "", false};
}

Check Failed(const std::string& subject, std::string_view what, std::string found, std::string fix,
             bool stops_opening) {
  return {subject, std::string(what), false, std::move(found), std::move(fix), stops_opening};
}

// Spells the nine permission bits as ls does, without the file type: 0660 gives "rw-rw----". The
// order of `bits` must stay owner, group, other, each as r, w, x, because i % 3 picks the letter.
std::string ModeText(mode_t mode) {
  std::string text = "---------";
  const mode_t bits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                         S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
  for (int i = 0; i < 9; ++i)
    if (mode & bits[i]) text[static_cast<std::size_t>(i)] = "rwx"[i % 3];
  return text;
}

// Falls back to the number when the group database has no entry, so the texts always have
// something to show.
std::string GroupName(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g != nullptr ? g->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
  const passwd* p = ::getpwuid(uid);
  return p != nullptr ? p->pw_name : std::to_string(uid);
}

// True when the user database lists the user in the group (as of the next login).
bool ListedInGroup(const std::string& user, gid_t gid) {
  // A user's primary group stands in the passwd entry and is often absent from the group's member
  // list, so both places are looked at.
  if (const passwd* p = ::getpwnam(user.c_str()); p != nullptr && p->pw_gid == gid) return true;
  const group* g = ::getgrgid(gid);
  if (g == nullptr) return false;
  for (char** member = g->gr_mem; *member != nullptr; ++member)
    if (user == *member) return true;
  return false;
}

// Judges from the owner, group and mode bits alone and does not try to open the port. The order of
// the cases matters: root first, then the one permission class that applies, then the most helpful
// cause.
Check MayOpen(const std::string& port, const Identity& who) {
  const auto what = text::kCheckMayOpen;
  struct stat st {};
  if (::stat(port.c_str(), &st) != 0)
    return Failed(port, what, std::string(text::kFoundMissing), std::string(text::kFixPortName),
                  true);
  if (who.uid == 0) return Passed(port, what);
  const mode_t rw_user = S_IRUSR | S_IWUSR, rw_group = S_IRGRP | S_IWGRP,
               rw_other = S_IROTH | S_IWOTH;
  const bool in_group =
      std::find(who.groups.begin(), who.groups.end(), st.st_gid) != who.groups.end();
  // Only one class counts, as in the kernel: the owner is judged by the owner bits even when the
  // group bits would allow more. With mode 0060 the owner fails although a member of the group
  // passes.
  mode_t rw = rw_other;
  if (st.st_uid == who.uid)
    rw = rw_user;
  else if (in_group)
    rw = rw_group;
  // Both reading and writing are needed; a port with just one of them fails.
  if ((st.st_mode & rw) == rw) return Passed(port, what);
  const std::string group = GroupName(st.st_gid), mode = ModeText(st.st_mode);
  // Group membership is the cure only when the group bits grant both rights. For example, a port
  // of root with mode 0660 leads here for a user outside its group, while mode 0600 falls through
  // to the last case.
  if (st.st_uid != who.uid && !in_group && (st.st_mode & rw_group) == rw_group) {
    // The database already lists the user but this login's groups do not, so a new login is
    // advised instead of joining the group again.
    if (ListedInGroup(who.user, st.st_gid))
      return Failed(port, what,
                    FillText(text::kFoundGroupNotYet, {{"user", who.user}, {"group", group}}),
                    FillText(text::kFixNewLogin, {{"group", group}}), true);
    return Failed(
        port, what,
        FillText(text::kFoundNotInGroup, {{"user", who.user}, {"group", group}, {"mode", mode}}),
        FillText(text::kFixJoinGroup, {{"group", group}}), true);
  }
  return Failed(port, what,
                FillText(text::kFoundOwnerOnly, {{"owner", UserName(st.st_uid)}, {"mode", mode}}),
                std::string(text::kFixMode), true);
}

struct Process {
  std::string pid;
  std::string program;
};

// The kernel cuts the name in comm to 15 characters, so only names up to that length can be
// matched in full. A process that has ended meanwhile gives an empty name.
std::string ProgramOf(const fs::path& process_dir) {
  std::ifstream comm(process_dir / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Every process under the /proc root, by its number.
template <typename Visit>
void ForEachProcess(const std::string& proc, Visit visit) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(proc, ec)) {
    const std::string pid = entry.path().filename().string();
    // Only the all-digit folders under /proc are processes; others, such as "self" and "sys", are
    // skipped.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    visit(entry.path(), pid);
  }
}

std::optional<Process> Running(const std::string& proc, std::string_view program) {
  std::optional<Process> found;
  ForEachProcess(proc, [&](const fs::path& dir, const std::string& pid) {
    // The walk cannot be stopped early, so `found` keeps the first match and spares reading the
    // names of the rest.
    if (!found && ProgramOf(dir) == program) found = Process{pid, std::string(program)};
  });
  return found;
}

Check NoHolder(const std::string& port, const SystemRoots& roots) {
  const auto what = text::kCheckNoHolder;
  struct stat st {};
  if (::stat(port.c_str(), &st) != 0) return Passed(port, what);
  bool hidden = false;
  // Holders are looked up by device number, not by path, so the name the port was given by does
  // not matter.
  const auto holders = PortHolders(roots.proc, st.st_rdev, hidden);
  if (holders.empty())
    return Passed(port, what, hidden ? std::string(text::kNoteHiddenProcesses) : "");
  std::string found, fix;
  for (const auto& h : holders) {
    const std::initializer_list<std::pair<std::string_view, std::string>> values = {
        {"program", h.program}, {"pid", std::to_string(h.pid)}};
    found += (found.empty() ? "" : ", ") + FillText(text::kFoundHolder, values);
    // The cause lists every holder, separated by commas, but the fix names only the first.
    if (fix.empty()) fix = FillText(text::kFixHolder, values);
  }
  return Failed(port, what, found, fix, true);
}

// True when udev's record of the device carries ID_MM_DEVICE_IGNORE=1.
bool ModemManagerIgnores(const std::string& port, const SystemRoots& roots) {
  struct stat st {};
  if (::stat(port.c_str(), &st) != 0) return false;
  // udev names the record of a character device by its numbers: major 188, minor 0 is read from
  // "c188:0". A record that cannot be opened gives no lines and so counts as not ignored.
  std::ifstream record(roots.udev_data + "/c" + std::to_string(major(st.st_rdev)) + ":" +
                       std::to_string(minor(st.st_rdev)));
  for (std::string line; std::getline(record, line);)
    if (line == "E:ID_MM_DEVICE_IGNORE=1") return true;
  return false;
}

// Tries the reasons to pass in turn and fails only when none holds. The failure does not stop the
// port from opening, so it is passed on with false.
Check ModemManagerLeavesAlone(const std::string& port, const SystemRoots& roots) {
  const auto what = text::kCheckModemManager;
  if (!Running(roots.proc, "ModemManager"))
    return Passed(port, what, std::string(text::kNoteModemManagerOff));
  if (IsPseudoTerminal(port)) return Passed(port, what, std::string(text::kNotePseudoTerminal));
  if (ModemManagerIgnores(port, roots))
    return Passed(port, what, std::string(text::kNoteModemManagerIgnores));
  const PortDescription adapter = DescribePort(port, roots);
  // A rule for the adapter needs both its ids; with either one missing, the advice is the general
  // one.
  const std::string fix =
      adapter.vid.empty() || adapter.pid.empty()
          ? std::string(text::kFixModemManagerStop)
          : FillText(text::kFixModemManagerRule, {{"vid", adapter.vid}, {"pid", adapter.pid}});
  return Failed(port, what, std::string(text::kFoundModemManager), fix, false);
}

std::vector<std::string> FontDirs(const SystemRoots& roots) {
  // Folders set in `roots` replace the system's and the user's own instead of adding to them.
  if (!roots.font_dirs.empty()) return roots.font_dirs;
  std::vector<std::string> dirs = {"/usr/share/fonts", "/usr/local/share/fonts"};
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0')
    dirs.push_back(std::string(data) + "/fonts");
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dirs.push_back(std::string(home) + "/.local/share/fonts");
    dirs.push_back(std::string(home) + "/.fonts");
  }
  return dirs;
}

// The file of a font the windows use (window_fonts.h).
std::string WindowFontFile(const SystemRoots& roots) {
  for (const auto& dir : FontDirs(roots)) {
    std::error_code ec;
    // An error, such as a missing folder, ends the walk of this folder only; the next one is still
    // searched.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      // File names are compared in lower case, so the names in kWindowFonts must be lower case to
      // match.
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      for (const WindowFont& font : kWindowFonts)
        if (name == font.file) return it->path().string();
    }
  }
  return "";
}

}  // namespace

Identity CurrentIdentity() {
  Identity who;
  who.uid = ::geteuid();
  who.user = UserName(who.uid);
  // getgroups need not include the effective group, so it is added separately; a duplicate does no
  // harm to the search in MayOpen.
  who.groups.push_back(::getegid());
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0 && ::getgroups(count, groups.data()) == count)
    who.groups.insert(who.groups.end(), groups.begin(), groups.end());
  return who;
}

std::vector<Check> CheckPort(const std::string& port, const DoctorSetting& setting) {
  const auto what = text::kCheckIsLine;
  switch (const TerminalVerdict verdict = JudgeTerminal(port, setting.roots)) {
    case TerminalVerdict::Line:
      break;
    case TerminalVerdict::Missing: {
      std::error_code ec;
      // Reading the link succeeds only when the name itself is a symbolic link, which tells a link
      // whose target is gone from a name that does not exist.
      const fs::path target = fs::read_symlink(port, ec);
      const std::string found =
          ec ? std::string(text::kFoundMissing)
             : FillText(text::kFoundLinkToNothing, {{"target", target.string()}});
      return {Failed(port, what, found, std::string(text::kFixPortName), true)};
    }
    case TerminalVerdict::NotALine:
    case TerminalVerdict::ControllingTerminal:
    case TerminalVerdict::VirtualConsole:
      return {Failed(port, what, std::string(FoundInsteadOfALine(verdict)),
                     std::string(text::kFixPortName), true)};
  }
  std::error_code ec;
  const fs::path resolved = fs::canonical(port, ec);
  std::vector<Check> checks;
  // The note shows where a link leads, for example from a /dev/serial/by-id name to "->
  // /dev/ttyUSB0"; it stays empty when the path is already the real one.
  checks.push_back(Passed(port, what, !ec && resolved != port ? "-> " + resolved.string() : ""));
  checks.push_back(MayOpen(port, setting.who));
  checks.push_back(NoHolder(port, setting.roots));
  checks.push_back(ModemManagerLeavesAlone(port, setting.roots));
  return checks;
}

// Both checks always give an entry, pass or fail, in a fixed order. Their subject is empty as they
// belong to no port, and neither failure is marked as stopping a port from opening.
std::vector<Check> CheckMachine(const DoctorSetting& setting) {
  std::vector<Check> checks;
  if (auto brltty = Running(setting.roots.proc, "brltty"))
    checks.push_back(Failed("", text::kCheckBrltty,
                            FillText(text::kFoundBrltty, {{"pid", brltty->pid}}),
                            std::string(text::kFixBrltty), false));
  else
    checks.push_back(Passed("", text::kCheckBrltty));
  if (std::string font = WindowFontFile(setting.roots); !font.empty())
    checks.push_back(Passed("", text::kCheckFont, font));
  else
    checks.push_back(Failed("", text::kCheckFont, std::string(text::kFoundNoFont),
                            std::string(text::kFixFont), false));
  return checks;
}

}  // namespace qm
