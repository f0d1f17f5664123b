// The set-up checks on Windows: whether the port opens, and if not whether it is missing or
// held by another program (opened once, closed at once, its settings untouched). The
// machine-wide checks concern Linux only.
#include <windows.h>

#include "doctor/doctor.h"
#include "doctor/doctor_texts.h"

namespace qm {

namespace {

Check Make(const std::string& port, std::string_view what, bool passed, std::string_view found,
           std::string_view fix) {
  return {port, std::string(what), passed, std::string(found), std::string(fix), !passed};
}

}  // namespace

Identity CurrentIdentity() {
  return {};
}

std::vector<Check> CheckPort(const std::string& port, const DoctorSetting&) {
  const std::string path = port.rfind("\\\\.\\", 0) == 0 ? port : "\\\\.\\" + port;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  const DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return {Make(port, text::kCheckIsLine, false, text::kFoundMissing, text::kFixPortName)};
  std::vector<Check> checks = {Make(port, text::kCheckIsLine, true, "", "")};
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
    checks.push_back(Make(port, text::kCheckNoHolder, false, text::kFoundHeldByAnother,
                          text::kFixHeldByAnother));
  else if (error != ERROR_SUCCESS)
    checks.push_back(Make(port, text::kCheckNoHolder, false,
                          FillText(text::kFoundOpenFailed, {{"code", std::to_string(error)}}),
                          text::kFixPortName));
  else
    checks.push_back(Make(port, text::kCheckNoHolder, true, "", ""));
  return checks;
}

std::vector<Check> CheckMachine(const DoctorSetting&) {
  return {};
}

}  // namespace qm
