#include "ledger/server_url.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#ifdef QM_HAVE_POSTGRESQL
#include <libpq-fe.h>

#include "ledger/pq_library.h"
#endif

namespace qm::ledger {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kShownScheme = "postgresql://";
// What a URL that is not used shows after the scheme (and names it in the spool).
constexpr std::string_view kUnreadable = "(unreadable)";

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

ServerUrl Unreadable(UrlFault fault = UrlFault::Unreadable) {
  ServerUrl read;
  read.fault = fault;
  read.shown = std::string(kShownScheme) + std::string(kUnreadable);
  return read;
}

#ifdef QM_HAVE_POSTGRESQL

// libpq's options that hold a secret.
bool IsSecret(std::string_view keyword) {
  return keyword == "password" || keyword == "sslpassword";
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// True when `value` holds one of `characters` or a control character.
bool Holds(std::string_view value, std::string_view characters) {
  return std::any_of(value.begin(), value.end(), [&](unsigned char c) {
    return IsControl(c) || characters.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

std::vector<std::string_view> Split(std::string_view list) {
  std::vector<std::string_view> items;
  for (std::size_t from = 0;;) {
    const std::size_t comma = list.find(',', from);
    items.push_back(list.substr(from, comma - from));
    if (comma == std::string_view::npos) return items;
    from = comma + 1;
  }
}

bool IsPort(std::string_view port) {
  if (port.empty()) return true;  // libpq's default
  if (port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  const int number = std::stoi(std::string(port));
  return number >= 1 && number <= 65535;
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

// The options hold libpq open while they live.
struct FreeOptions {
  PqHandle pq;
  void operator()(PQconninfoOption* options) const { pq->PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, FreeOptions>;

// libpq's parse of the URL; null when it cannot read it, or libpq cannot be loaded. libpq's own
// message is dropped: it quotes the part of the URL it stumbled on.
Options Parse(std::string_view url) {
  PqHandle pq = LoadPq().functions;
  if (!pq) return Options(nullptr, FreeOptions{});
  char* message = nullptr;
  PQconninfoOption* parsed = pq->PQconninfoParse(std::string(url).c_str(), &message);
  pq->PQfreemem(message);
  return Options(parsed, FreeOptions{std::move(pq)});
}

// The fault of one part other than a secret, judged on its own.
UrlFault PartFault(std::string_view keyword, std::string_view value) {
  if (keyword == "user") return Holds(value, "?&=/") ? UrlFault::UserName : UrlFault::None;
  if (keyword == "host") return Holds(value, "?&=@") ? UrlFault::Host : UrlFault::None;
  if (keyword == "port") {
    const std::vector<std::string_view> ports = Split(value);
    return std::all_of(ports.begin(), ports.end(), IsPort) ? UrlFault::None : UrlFault::Port;
  }
  if (keyword == "dbname") return Holds(value, "?&=@/:") ? UrlFault::Database : UrlFault::None;
  return Holds(value, "?&") ? UrlFault::Parameter : UrlFault::None;
}

// Which fault of a part is told when several are: the parts in the order they are written.
int Rank(std::string_view keyword) {
  constexpr std::string_view kOrder[] = {"user", "host", "port", "dbname"};
  const auto found = std::find(std::begin(kOrder), std::end(kOrder), keyword);
  return static_cast<int>(found - std::begin(kOrder));
}

// "HOST:PORT,HOST2:PORT2" from libpq's lists (one port for every host, or one each); false
// when the ports do not match the hosts.
bool HostList(std::string_view host, std::string_view port, std::string& shown) {
  const std::vector<std::string_view> hosts = Split(host);
  const std::vector<std::string_view> ports = Split(port);
  if (ports.size() != hosts.size() && ports.size() != 1) return false;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (i > 0) shown += ',';
    shown += Encoded(hosts[i]);
    const std::string_view each = ports.size() == 1 ? ports[0] : ports[i];
    if (!each.empty()) shown += ":" + std::string(each);
  }
  return true;
}

#endif

}  // namespace

bool IsServerLocation(std::string_view location) {
  const std::string lower = Lower(location.substr(0, 16));
  return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                     [&](std::string_view scheme) { return lower.starts_with(scheme); });
}

#ifdef QM_HAVE_POSTGRESQL

ServerUrl ReadServerUrl(std::string_view url) {
  if (!IsServerLocation(url)) return Unreadable();
  const Options options = Parse(url);
  if (!options) return Unreadable();
  ServerUrl read;
  bool secret = false;
  UrlFault fragment = UrlFault::None, part = UrlFault::None;
  int part_rank = 0;
  std::string user, host, port, dbname, query;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (!o->val) continue;
    const std::string_view keyword = o->keyword;
    std::string_view value = o->val;
    if (IsSecret(keyword)) {
      secret = true;
      continue;
    }
    if (keyword == "user" && value.find(':') != std::string_view::npos) {
      secret = true;  // USER%3APASSWORD: what follows the ':' is no user's name
      value = value.substr(0, value.find(':'));
    }
    if (value.find('#') != std::string_view::npos) fragment = UrlFault::Fragment;
    if (const UrlFault fault = PartFault(keyword, value);
        fault != UrlFault::None && (part == UrlFault::None || Rank(keyword) < part_rank)) {
      part = fault;
      part_rank = Rank(keyword);
      if (fault == UrlFault::Parameter) read.parameter = keyword;
    }
    if (keyword == "user")
      user = Encoded(value);
    else if (keyword == "host")
      host = value;
    else if (keyword == "port")
      port = value;
    else if (keyword == "dbname")
      dbname = Encoded(value);
    else
      query += (query.empty() ? "?" : "&") + std::string(keyword) + "=" + Encoded(value);
    read.parts.emplace_back(keyword, value);
  }
  std::string hosts;
  if (part == UrlFault::None && !HostList(host, port, hosts)) part = UrlFault::Port;
  const UrlFault unusable = fragment != UrlFault::None ? fragment : part;
  if (unusable != UrlFault::None) {
    ServerUrl refused = Unreadable(secret ? UrlFault::Password : unusable);
    if (refused.fault == UrlFault::Parameter) refused.parameter = read.parameter;
    return refused;
  }
  read.shown = std::string(kShownScheme);
  if (!user.empty()) read.shown += user + "@";
  read.shown += hosts;
  if (!dbname.empty()) read.shown += "/" + dbname;
  read.shown += query;
  read.fault = secret ? UrlFault::Password : UrlFault::None;
  if (secret) read.parts.clear();
  return read;
}

#else

// Without libpq no URL is read, and none is shown beyond its scheme.
ServerUrl ReadServerUrl(std::string_view) {
  return Unreadable();
}

#endif

std::string RedactedUrl(std::string_view url) {
  if (!IsServerLocation(url)) return std::string(url);
  return ReadServerUrl(url).shown;
}

}  // namespace qm::ledger
