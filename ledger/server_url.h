// A ledger on a PostgreSQL server is named by a URL, postgresql://USER@HOST[:PORT]/DB (HOST may
// be a percent-encoded socket folder, e.g. %2Frun%2Fpostgresql, or a list HOST1:PORT1,HOST2;
// parameters such as ?sslmode=require are libpq's keywords). The password never travels in it:
// libpq finds it in ~/.pgpass, PGPASSWORD or a service file.
//
// The URL is read once, by libpq's parser, into keywords and values, and checked part by part.
// What is shown (in a message, the spool, a tile) is rebuilt from those parts without secrets,
// and what is sent to libpq is the same parts as keywords and values: the text as given is
// neither shown nor sent. A URL whose parts cannot be trusted to be what they seem shows only
// as its scheme and "(unreadable)".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::ledger {

// True for a location that names a server ledger ("postgresql://" or "postgres://", any case).
bool IsServerLocation(std::string_view location);

// What keeps a ledger URL from being used. The parts are the decoded ones, as libpq reads them.
enum class UrlFault {
  None,
  Unreadable,  // libpq cannot read it; or this build has no libpq, or it cannot be loaded
  Password,    // a secret in any spelling: USER:PASSWORD@, password= or sslpassword= (also
               // percent-encoded), or a user name with a ':' in it (qm5786%3ASECRET@)
  Fragment,    // a '#' outside the password: a PostgreSQL URL has no fragment
  UserName,    // the user name holds ? & = / # or a control character
  Host,        // a host holds ? & = @ # or a control character
  Port,        // a port is not a number from 1 to 65535, or the ports do not match the hosts
  Database,    // the database name holds ? & = @ / : # or a control character
  Parameter,   // a parameter's value holds ? & # or a control character (`parameter` names it)
};

// One keyword of libpq's and its value.
using UrlPart = std::pair<std::string, std::string>;

struct ServerUrl {
  UrlFault fault = UrlFault::Unreadable;
  // The URL as it may be shown or stored, rebuilt from its parts without secrets:
  // "postgresql://USER@HOST:PORT,HOST2/DB?KEY=VALUE..." (the parameters in libpq's order, values
  // percent-encoded). Two spellings of one address give one text, so it also names the ledger
  // in the spool. "postgresql://(unreadable)" when a part other than the secret is at fault:
  // the parts then cannot be trusted to hold no secret.
  std::string shown;
  // ok(): the keywords and values to connect with (user, host, port, dbname and the
  // parameters, each once, in libpq's order); empty otherwise.
  std::vector<UrlPart> parts;
  // Parameter: the keyword whose value is at fault (one of libpq's own).
  std::string parameter;

  bool ok() const { return fault == UrlFault::None; }
};

// Reads a postgresql:// URL (see above). Never throws.
ServerUrl ReadServerUrl(std::string_view url);

// ReadServerUrl(url).shown for a server location; any other location as it is.
std::string RedactedUrl(std::string_view url);

}  // namespace qm::ledger
