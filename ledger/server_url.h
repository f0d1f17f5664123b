// A ledger on a PostgreSQL server is named by a URL, postgresql://USER@HOST[:PORT]/DB (HOST may
// be a percent-encoded socket folder, e.g. %2Frun%2Fpostgresql; parameters such as
// ?sslmode=require go to libpq as they are). The password never travels in it: libpq finds
// it in ~/.pgpass, PGPASSWORD or a service file.
#pragma once

#include <string>
#include <string_view>

namespace qm::ledger {

// True for a location that names a server ledger ("postgresql://" or "postgres://").
bool IsServerLocation(std::string_view location);

// True when the URL carries a password: "USER:PASSWORD@" or a password parameter.
bool UrlHasPassword(std::string_view url);

// The URL as it may be shown or stored: a password in it replaced by "***".
std::string RedactedUrl(std::string_view url);

}  // namespace qm::ledger
