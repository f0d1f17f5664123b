// A ledger on a PostgreSQL server is named by a URL, postgresql://USER@HOST[:PORT]/DB (HOST may
// be a percent-encoded socket folder, e.g. %2Frun%2Fpostgresql; parameters such as
// ?sslmode=require go to libpq as they are). The password never travels in it: libpq finds
// it in ~/.pgpass, PGPASSWORD or a service file. Every answer here comes from libpq's own
// parse of the URL, never from its spelling.
#pragma once

#include <string>
#include <string_view>

namespace qm::ledger {

// True for a location that names a server ledger ("postgresql://" or "postgres://", any case).
bool IsServerLocation(std::string_view location);

// True when libpq can read the URL (a build without libpq reads none).
bool UrlParses(std::string_view url);

// True when libpq finds a secret in the URL: a password in any spelling (user information,
// a parameter, percent-encoded) or an sslpassword. A URL that does not parse counts as one.
bool UrlHasPassword(std::string_view url);

// The URL as it may be shown or stored, rebuilt from its parse without secrets:
// "postgresql://USER@HOST:PORT/DB?KEY=VALUE..." (the parameters in libpq's order, values
// percent-encoded). Two spellings of one address give one text, so it also names the ledger
// in the spool. A URL that does not parse shows only as its scheme and "(unreadable)".
std::string RedactedUrl(std::string_view url);

}  // namespace qm::ledger
