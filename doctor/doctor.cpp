#include "doctor/doctor.h"

namespace qm {

std::string FillText(std::string_view text,
                     std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out(text);
  for (const auto& [key, value] : values) {
    const std::string placeholder = "{" + std::string(key) + "}";
    for (auto at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size()))
      out.replace(at, placeholder.size(), value);
  }
  return out;
}

std::optional<Check> WhyPortDoesNotOpen(const std::string& port, const DoctorSetting& setting) {
  for (auto& check : CheckPort(port, setting))
    if (!check.passed && check.stops_opening) return check;
  return std::nullopt;
}

std::string DoctorLines(const Check& check) {
  const std::string summary =
      check.subject.empty() ? check.what : check.subject + ": " + check.what;
  if (check.passed)
    return "ok    " + summary + (check.found.empty() ? "" : " (" + check.found + ")") + "\n";
  std::string lines = "FAIL  " + summary + "\n";
  if (!check.found.empty()) lines += "      " + check.found + "\n";
  if (!check.fix.empty()) lines += "      fix: " + check.fix + "\n";
  return lines;
}

std::string PortAdviceLine(const Check& check) {
  return "reason: " + check.found + (check.fix.empty() ? "" : "; fix: " + check.fix);
}

}  // namespace qm
