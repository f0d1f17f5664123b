#include "ledger/server_url.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#ifdef QM_HAVE_POSTGRESQL
#include <libpq-fe.h>
#endif

namespace qm::ledger {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kShownScheme = "postgresql://";
// What a URL libpq cannot read shows after the scheme (and names it in the spool).
constexpr std::string_view kUnreadable = "(unreadable)";

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

#ifdef QM_HAVE_POSTGRESQL

// libpq's options that hold a secret.
bool IsSecret(std::string_view keyword) {
  return keyword == "password" || keyword == "sslpassword";
}

// Everything but the unreserved characters as %XX, so the text reads back as it was.
std::string Encoded(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

struct FreeOptions {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, FreeOptions>;

// libpq's parse of the URL; null when it cannot read it. libpq's own message is dropped: it
// may quote the part of the URL it stumbled on.
Options Parse(std::string_view url) {
  if (!IsServerLocation(url)) return nullptr;
  char* message = nullptr;
  Options options(PQconninfoParse(std::string(url).c_str(), &message));
  PQfreemem(message);
  return options;
}

#endif

}  // namespace

bool IsServerLocation(std::string_view location) {
  const std::string lower = Lower(location.substr(0, 16));
  return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                     [&](std::string_view scheme) { return lower.starts_with(scheme); });
}

#ifdef QM_HAVE_POSTGRESQL

bool UrlParses(std::string_view url) {
  return Parse(url) != nullptr;
}

bool UrlHasPassword(std::string_view url) {
  if (!IsServerLocation(url)) return false;
  const Options options = Parse(url);
  if (!options) return true;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
    if (o->val && IsSecret(o->keyword)) return true;
  return false;
}

std::string RedactedUrl(std::string_view url) {
  if (!IsServerLocation(url)) return std::string(url);
  const Options options = Parse(url);
  if (!options) return std::string(kShownScheme) + std::string(kUnreadable);
  std::string user, host, port, dbname, query;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (!o->val || IsSecret(o->keyword)) continue;
    const std::string_view keyword = o->keyword;
    if (keyword == "user")
      user = Encoded(o->val);
    else if (keyword == "host")
      host = Encoded(o->val);
    else if (keyword == "port")
      port = Encoded(o->val);
    else if (keyword == "dbname")
      dbname = Encoded(o->val);
    else
      query += (query.empty() ? "?" : "&") + std::string(keyword) + "=" + Encoded(o->val);
  }
  std::string shown(kShownScheme);
  if (!user.empty()) shown += user + "@";
  shown += host;
  if (!port.empty()) shown += ":" + port;
  if (!dbname.empty()) shown += "/" + dbname;
  return shown + query;
}

#else

// Without libpq no URL is read, and none is shown beyond its scheme.
bool UrlParses(std::string_view) {
  return false;
}

bool UrlHasPassword(std::string_view url) {
  return IsServerLocation(url);
}

std::string RedactedUrl(std::string_view url) {
  if (!IsServerLocation(url)) return std::string(url);
  return std::string(kShownScheme) + std::string(kUnreadable);
}

#endif

}  // namespace qm::ledger
