#include "station/station_file.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "boot/bit_rate_choice.h"
#include "serial/same_device.h"
#include "settings/settings_file.h"
#include "settings/xdg_folder.h"
#include "station/firmware_pin.h"

namespace qm::station {

namespace {
namespace fs = std::filesystem;

// A whole decimal number, nothing around it; nullopt for anything else.
std::optional<int> WholeNumber(std::string_view text) {
  // from_chars skips no blanks and takes no plus sign, and it reports overflow as an error. "12x"
  // stops before the end and is refused; "-5" passes as -5, because ranges are left to Check.
  int number = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || rest != end) return std::nullopt;
  return number;
}

// status follows links, so a link to a regular file passes, while a folder or a device is refused
// before anything is opened. The open itself then tests the permission to read.
bool ReadableFile(const std::string& path) {
  std::error_code error;
  if (fs::status(path, error).type() != fs::file_type::regular || error) return false;
  std::ifstream file(path, std::ios::binary);
  return static_cast<bool>(file);
}

// Where each value of the file came from: the slots' lines in order, the others' last line.
struct LinesAt {
  // Runs parallel to settings.ports: ReadStationFile pushes to both for each slot line, so
  // slots[k] is the line of slot k + 1.
  std::vector<std::string> slots;
  std::map<std::string, std::string, std::less<>> keys;
};

// The line a problem Check found is about, for the file's reader.
std::string AtOf(const StationProblem& problem, const LinesAt& lines) {
  const auto key = [&lines](std::string_view name) {
    const auto found = lines.keys.find(name);
    return found == lines.keys.end() ? std::string() : found->second;
  };
  switch (problem.problem) {
    case Problem::TooManySlots:
      return lines.slots.size() > static_cast<std::size_t>(kMaxSlots) ? lines.slots[kMaxSlots]
                                                                      : std::string();
    case Problem::EmptyPort:
    case Problem::DuplicatePort:
      return problem.slot >= 1 && static_cast<std::size_t>(problem.slot) <= lines.slots.size()
                 ? lines.slots[static_cast<std::size_t>(problem.slot - 1)]
                 : std::string();
    case Problem::NoFile:
      return key("job");
    case Problem::MissingFile:
      return key("file");
    case Problem::BadBitRate:
      return key("bitrate");
    case Problem::BadWait:
      return key("wait");
    case Problem::BadBoardPattern:
      return key("board");
    case Problem::BadSha256:
    case Problem::FirmwareChanged:
      return key("sha256");
    default:
      return {};
  }
}

// A problem Check finds: no line of a file to name.
StationProblem Found(Problem problem, int slot = 0, int other = 0, std::string value = {}) {
  return {problem, slot, other, std::move(value), {}};
}

}  // namespace

fs::path DefaultStationPath() {
  const fs::path config = settings::XdgFolder("XDG_CONFIG_HOME", ".config");
  // Without this, an empty folder would give the relative path qm5786/station, which depends on
  // the working directory.
  if (config.empty()) return {};
  return config / "qm5786" / "station";
}

std::vector<StationProblem> Check(const StationSettings& settings) {
  std::vector<StationProblem> problems;
  const int slots = static_cast<int>(settings.ports.size());
  if (slots == 0) problems.push_back(Found(Problem::NoSlots));
  if (slots > kMaxSlots)
    problems.push_back(Found(Problem::TooManySlots, 0, 0, std::to_string(slots)));
  for (int slot = 1; slot <= slots; ++slot) {
    const std::string& port = settings.ports[static_cast<std::size_t>(slot - 1)];
    if (port.empty()) {
      problems.push_back(Found(Problem::EmptyPort, slot));
      continue;
    }
    for (int other = 1; other < slot; ++other) {
      const std::string& earlier = settings.ports[static_cast<std::size_t>(other - 1)];
      if (earlier.empty()) continue;
      if (earlier == port || SameDevice(earlier, port)) {
        problems.push_back(Found(Problem::DuplicatePort, slot, other, port));
        break;
      }
    }
  }
  if (WritesFile(settings.job)) {
    if (settings.file.empty())
      problems.push_back(Found(Problem::NoFile));
    else if (!ReadableFile(settings.file))
      problems.push_back(Found(Problem::MissingFile, 0, 0, settings.file));
  }
  if (!wire::IsJobBitRate(settings.bit_rate))
    problems.push_back(Found(Problem::BadBitRate, 0, 0, std::to_string(settings.bit_rate)));
  if (settings.wait_seconds < 0 || settings.wait_seconds > kMaxWaitSeconds)
    problems.push_back(Found(Problem::BadWait, 0, 0, std::to_string(settings.wait_seconds)));
  if (!ValidBoardPattern(settings.board.pattern))
    problems.push_back(Found(Problem::BadBoardPattern, 0, 0, settings.board.pattern));
  if (!settings.sha256.empty() && !ValidSha256(settings.sha256))
    problems.push_back(Found(Problem::BadSha256, 0, 0, settings.sha256));
  else if (std::optional<StationProblem> changed = FirmwareProblem(settings))
    problems.push_back(std::move(*changed));
  return problems;
}

std::optional<StationProblem> FirmwareProblem(const StationSettings& settings) {
  if (!WritesFile(settings.job) || settings.sha256.empty() || settings.file.empty() ||
      !ReadableFile(settings.file))
    return std::nullopt;
  std::string actual;
  if (MatchesPin(settings.file, settings.sha256, &actual)) return std::nullopt;
  return Found(Problem::FirmwareChanged, 0, 0, std::move(actual));
}

StationRead ReadStationFile(const fs::path& path) {
  StationRead read;
  read.path = path.string();
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (path.empty() || status.type() == fs::file_type::not_found) return read;
  read.found = true;
  const auto unreadable = [&read](std::string why) {
    read.problems.push_back({Problem::Unreadable, 0, 0, std::move(why), read.path});
    return read;
  };
  if (error) return unreadable(error.message());
  if (status.type() != fs::file_type::regular)
    return unreadable(std::make_error_code(std::errc::invalid_argument).message());
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return unreadable(std::generic_category().message(errno));

  LinesAt lines;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::string at = read.path + ":" + std::to_string(number);
    const std::string_view text = settings::Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    const auto bad = [&read, &at](Problem problem, std::string value) {
      read.problems.push_back({problem, 0, 0, std::move(value), at});
    };
    if (equals == std::string_view::npos) {
      bad(Problem::BadLine, std::string(text));
      continue;
    }
    const std::string key(settings::Trimmed(text.substr(0, equals)));
    const std::string value(settings::Trimmed(text.substr(equals + 1)));
    if (key == "slot") {
      read.settings.ports.push_back(value);  // an empty port is Check's EmptyPort
      lines.slots.push_back(std::move(at));
      continue;
    }
    if (key == "job") {
      if (value == "write")
        read.settings.job = StationJob::Write;
      else if (value == "mac")
        read.settings.job = StationJob::Mac;
      else if (value == "write_mac")
        read.settings.job = StationJob::WriteMac;
      else
        bad(Problem::BadJob, value);
    } else if (key == "file") {
      read.settings.file = value;
    } else if (key == "bitrate") {
      if (const std::optional<int> rate = wire::ParseBitRate(value))
        read.settings.bit_rate = *rate;
      else
        bad(Problem::BadBitRate, value);
    } else if (key == "fast") {
      if (value == "yes" || value == "no")
        read.settings.fast = value == "yes";
      else
        bad(Problem::BadFast, value);
    } else if (key == "verify") {
      if (value == "yes" || value == "no")
        read.settings.verify = value == "yes";
      else
        bad(Problem::BadVerify, value);
    } else if (key == "wait") {
      if (const std::optional<int> seconds = WholeNumber(value))
        read.settings.wait_seconds = *seconds;
      else
        bad(Problem::BadWait, value);
    } else if (key == "board") {
      read.settings.board.pattern = value;  // a bad pattern is Check's
    } else if (key == "board_required") {
      if (value == "yes" || value == "no")
        read.settings.board.required = value == "yes";
      else
        bad(Problem::BadBoardRequired, value);
    } else if (key == "sha256") {
      read.settings.sha256 = value;
    } else if (key == "full_screen") {
      if (value == "yes" || value == "no")
        read.settings.full_screen = value == "yes";
      else
        bad(Problem::BadFullScreen, value);
    } else if (key == "name") {
      read.settings.name = value;
    } else if (key == "operator_scan") {
      if (value == "yes" || value == "no")
        read.settings.operator_scan = value == "yes";
      else
        bad(Problem::BadOperatorScan, value);
    } else if (key == "low_macs") {
      if (const std::optional<int> count = WholeNumber(value); count && *count >= 0)
        read.settings.low_macs = *count;
      else
        bad(Problem::BadLowMacs, value);
    } else if (key == "auto") {
      if (value == "yes" || value == "no")
        read.settings.auto_start = value == "yes";
      else
        bad(Problem::BadAuto, value);
    } else if (key == "on_pass" || key == "on_fail" || key == "on_empty") {
      if (CommandWords(value))
        (key == "on_pass"   ? read.settings.hooks.on_pass
         : key == "on_fail" ? read.settings.hooks.on_fail
                            : read.settings.hooks.on_empty) = value;
      else
        bad(Problem::BadHook, value);
    } else {
      bad(Problem::BadLine, std::string(text));
      continue;
    }
    lines.keys[key] = std::move(at);
  }
  if (file.bad()) return unreadable(std::generic_category().message(errno));
  for (StationProblem problem : Check(read.settings)) {
    problem.at = AtOf(problem, lines);
    read.problems.push_back(std::move(problem));
  }
  return read;
}

std::string WriteStationFile(const fs::path& path, const StationSettings& settings) {
  std::error_code error;
  if (path.empty()) return std::make_error_code(std::errc::invalid_argument).message();
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return error.message();
  }
  std::string text = "# qm5786station: the slots' ports and the job every slot runs\n";
  for (const std::string& port : settings.ports) text += "slot = " + port + "\n";
  text += std::string("job = ") +
          (settings.job == StationJob::Mac        ? "mac"
           : settings.job == StationJob::WriteMac ? "write_mac"
                                                  : "write") +
          "\n";
  if (!settings.file.empty()) text += "file = " + settings.file + "\n";
  text += "bitrate = " + wire::BitRateText(settings.bit_rate) + "\n";
  text += std::string("fast = ") + (settings.fast ? "yes" : "no") + "\n";
  text += "wait = " + std::to_string(settings.wait_seconds) + "\n";
  if (settings.verify) text += "verify = yes\n";
  if (!settings.board.pattern.empty()) text += "board = " + settings.board.pattern + "\n";
  if (settings.board.required) text += "board_required = yes\n";
  if (!settings.sha256.empty()) text += "sha256 = " + settings.sha256 + "\n";
  if (settings.full_screen) text += "full_screen = yes\n";
  if (settings.low_macs != kDefaultLowMacs)
    text += "low_macs = " + std::to_string(settings.low_macs) + "\n";
  if (settings.auto_start) text += "auto = yes\n";
  for (const auto& [key, command] :
       {std::pair<const char*, const std::string&>{"on_pass", settings.hooks.on_pass},
        {"on_fail", settings.hooks.on_fail},
        {"on_empty", settings.hooks.on_empty}})
    if (!command.empty()) text += std::string(key) + " = " + command + "\n";
  if (!settings.name.empty()) text += "name = " + settings.name + "\n";
  if (settings.operator_scan) text += "operator_scan = yes\n";

  fs::path temporary = path;
  temporary += ".new";
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.flush();
    if (!out) {
      const std::string why = std::generic_category().message(errno ? errno : EIO);
      out.close();
      fs::remove(temporary, error);
      return why;
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    const std::string why = error.message();
    fs::remove(temporary, error);
    return why;
  }
  return {};
}

}  // namespace qm::station
