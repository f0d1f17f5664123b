#include "ledger/server_url.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace qm::ledger {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Where the user information's password starts and ends ("u:PW@"), or npos.
std::pair<std::size_t, std::size_t> UserPassword(std::string_view url) {
  const std::size_t start = url.find("://") + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return {std::string_view::npos, 0};
  const std::size_t colon = url.substr(0, at).find(':', start);
  if (colon == std::string_view::npos) return {std::string_view::npos, 0};
  return {colon + 1, at};
}

// Each "password=VALUE" parameter's value: where it starts and ends.
template <typename Visit>
void PasswordParameters(std::string_view url, Visit visit) {
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return;
  const std::string lower = Lower(url);
  std::size_t at = query + 1;
  while (at < url.size()) {
    std::size_t end = url.find('&', at);
    if (end == std::string_view::npos) end = url.size();
    const std::string_view name = std::string_view(lower).substr(at, end - at);
    if (name.starts_with("password=")) visit(at + 9, end);
    at = end + 1;
  }
}

}  // namespace

bool IsServerLocation(std::string_view location) {
  const std::string lower = Lower(location.substr(0, 16));
  return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                     [&](std::string_view scheme) { return lower.starts_with(scheme); });
}

bool UrlHasPassword(std::string_view url) {
  if (!IsServerLocation(url)) return false;
  bool found = UserPassword(url).first != std::string_view::npos;
  PasswordParameters(url, [&](std::size_t, std::size_t) { found = true; });
  return found;
}

std::string RedactedUrl(std::string_view url) {
  if (!IsServerLocation(url)) return std::string(url);
  // Spans to hide, hidden from the last so earlier positions stay valid.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const auto user = UserPassword(url);
  if (user.first != std::string_view::npos) spans.push_back(user);
  PasswordParameters(url, [&](std::size_t from, std::size_t to) { spans.emplace_back(from, to); });
  std::string shown(url);
  std::sort(spans.rbegin(), spans.rend());
  for (const auto& [from, to] : spans) shown.replace(from, to - from, "***");
  return shown;
}

}  // namespace qm::ledger
