/*
 * Finds the settings path and reads the file there into trimmed key and value lines, checking the
 * form of each line but not what its value means. SetFault fills in the one fault a read can
 * carry, and the reader then returns at once with the lines gathered so far. Repeated keys are all
 * stored; Last picks the winner afterwards.
 */
#include "settings/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "settings/xdg_folder.h"

namespace qm::settings {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

SettingsFile& SetFault(SettingsFile& file, FileFault fault, std::string at,
                       std::string value = {}) {
  file.fault = fault;
  file.fault_at = std::move(at);
  file.fault_value = std::move(value);
  return file;
}

}  // namespace

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

const SettingLine* SettingsFile::Last(std::string_view key) const {
  // Searching from the back makes the later of two bitrate lines win. The result points into
  // lines, so it holds only while that vector lives unchanged.
  const auto found = std::find_if(lines.rbegin(), lines.rend(),
                                  [key](const SettingLine& line) { return line.key == key; });
  return found == lines.rend() ? nullptr : &*found;
}

fs::path SettingsPath() {
  const fs::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return config / "qm5786" / "config";
}

SettingsFile ReadSettingsFile(const fs::path& path) {
  SettingsFile read;
  read.path = path.string();
  if (path.empty()) return read;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before error, because status may set the error code for a missing file too, and a
  // missing file is no fault.
  if (status.type() == fs::file_type::not_found) return read;
  if (error) return SetFault(read, FileFault::Unreadable, read.path, error.message());
  if (status.type() != fs::file_type::regular)
    return SetFault(read, FileFault::NotAFile, read.path);
  // Cleared so that a failure below does not report an errno left over from earlier work.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return SetFault(read, FileFault::Unreadable, read.path, std::generic_category().message(errno));
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::string at = read.path + ":" + std::to_string(number);
    if (number == 1 && line.starts_with(kByteOrderMark))
      return SetFault(read, FileFault::ByteOrderMark, std::move(at));
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    // The key: before the `=`, or without one the first word ("ledger: x" is a ledger line).
    const std::string key(equals == std::string_view::npos
                              ? text.substr(0, text.find_first_of(" \t:"))
                              : Trimmed(text.substr(0, equals)));
    if (std::find(kSettingKeys.begin(), kSettingKeys.end(), key) == kSettingKeys.end())
      return SetFault(read, FileFault::UnknownKey, std::move(at), key);
    // The key was checked first, so this fault means a known key without its equals sign; any
    // other word is an unknown key.
    if (equals == std::string_view::npos)
      return SetFault(read, FileFault::NoEquals, std::move(at), key);
    const std::string_view value = Trimmed(text.substr(equals + 1));
    if (value.empty()) return SetFault(read, FileFault::NoValue, std::move(at), key);
    // Only a # after a space or tab counts: a value such as a#b stays whole, while 9600 # slow is
    // a fault.
    if (value.find(" #") != std::string_view::npos || value.find("\t#") != std::string_view::npos)
      return SetFault(read, FileFault::CommentAfterValue, std::move(at), key);
    read.lines.push_back({key, std::string(value), std::move(at)});
  }
  // The loop ends both at the end of the file and on a read error; bad() tells the second from the
  // first.
  if (file.bad())
    return SetFault(read, FileFault::Unreadable, read.path, std::generic_category().message(errno));
  return read;
}

}  // namespace qm::settings
