/*
 * Turns checks into text and picks out the one that explains why a port does not open. The
 * platform's CheckPort supplies the checks in their order. Subject, cause and fix stay raw inside
 * a Check and are escaped where a line is built.
 */
#include "doctor/doctor.h"

#include "feedback/escaped_text.h"

namespace qm {

std::string FillText(std::string_view text,
                     std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out(text);
  for (const auto& [key, value] : values) {
    const std::string placeholder = "{" + std::string(key) + "}";
    // The search resumes after the inserted value, so a value holding its own placeholder cannot
    // loop forever.
    for (auto at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size()))
      out.replace(at, placeholder.size(), value);
  }
  return out;
}

std::optional<Check> WhyPortDoesNotOpen(const std::string& port, const DoctorSetting& setting) {
  // A failure that does not stop opening is passed over, even when it comes first.
  for (auto& check : CheckPort(port, setting))
    if (!check.passed && check.stops_opening) return check;
  return std::nullopt;
}

// The port's name, a link's target and a holder's program name come from outside: every part
// of a check is shown escaped.
std::string DoctorLines(const Check& check) {
  const std::string subject = EscapedText(check.subject), found = EscapedText(check.found),
                    fix = EscapedText(check.fix);
  const std::string summary = subject.empty() ? check.what : subject + ": " + check.what;
  if (check.passed) return "ok    " + summary + (found.empty() ? "" : " (" + found + ")") + "\n";
  std::string lines = "FAIL  " + summary + "\n";
  if (!found.empty()) lines += "      " + found + "\n";
  if (!fix.empty()) lines += "      fix: " + fix + "\n";
  return lines;
}

std::string PortAdviceLine(const Check& check) {
  // An empty fix drops the whole "; fix:" part.
  return "reason: " + EscapedText(check.found) +
         (check.fix.empty() ? "" : "; fix: " + EscapedText(check.fix));
}

}  // namespace qm
