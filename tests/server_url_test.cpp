// Ledger URLs as libpq reads them: every way of putting a secret in one is found, the URL shown
// or stored is rebuilt from the parse without it, and what is sent is that same parse. Parts
// that could hide a secret (a '#', a '/' in a password, a misplaced '@', an encoded '?') make
// the URL unusable, and nothing of it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/server_url.h"

namespace qm::ledger {
namespace {

constexpr std::string_view kSecret = "S3CR3T";
constexpr std::string_view kUnreadable = "postgresql://(unreadable)";

// The parts as "keyword=value" separated by blanks, for the table.
std::string Sent(const std::vector<UrlPart>& parts) {
  std::string sent;
  for (const auto& [keyword, value] : parts)
    sent += (sent.empty() ? "" : " ") + keyword + "=" + value;
  return sent;
}

TEST(ServerUrl, EachFormIsAcceptedOrRefusedShownWithoutItsSecretAndSentAsRead) {
  struct Case {
    std::string url;
    UrlFault fault;
    std::string shown;
    std::string sent;  // empty for a refused URL: nothing is sent
  } cases[] = {
      // Accepted: shown as rebuilt, sent as read.
      {"postgresql://user@host:5433/db?sslmode=require", UrlFault::None,
       "postgresql://user@host:5433/db?sslmode=require",
       "user=user dbname=db host=host port=5433 sslmode=require"},
      {"postgresql://qm@%2Ftmp%2Fpg%20x%2Fsocket/ledger", UrlFault::None,
       "postgresql://qm@%2Ftmp%2Fpg%20x%2Fsocket/ledger",
       "user=qm dbname=ledger host=/tmp/pg x/socket"},
      {"postgresql://host", UrlFault::None, "postgresql://host", "host=host"},
      {"postgres://u@h/d%62?ssl=true", UrlFault::None, "postgresql://u@h/db?sslmode=require",
       "user=u dbname=db host=h sslmode=require"},
      {"postgresql:///ledger?host=/tmp&port=5433", UrlFault::None,
       "postgresql://%2Ftmp:5433/ledger", "dbname=ledger host=/tmp port=5433"},
      {"postgresql://u@h1:5433,h2/db", UrlFault::None, "postgresql://u@h1:5433,h2/db",
       "user=u dbname=db host=h1,h2 port=5433,"},
      {"postgresql://u@h1,h2/db?port=5433", UrlFault::None, "postgresql://u@h1:5433,h2:5433/db",
       "user=u dbname=db host=h1,h2 port=5433"},
      {"postgresql://u@[::1]:5433/db", UrlFault::None, "postgresql://u@%3A%3A1:5433/db",
       "user=u dbname=db host=::1 port=5433"},
      {"postgresql://line%40server@h/db?options=-c%20a%3Db", UrlFault::None,
       "postgresql://line%40server@h/db?options=-c%20a%3Db",
       "user=line@server dbname=db host=h options=-c a=b"},
      // A secret: refused, shown without it.
      {"postgresql://user:S3CR3T@host/db", UrlFault::Password, "postgresql://user@host/db", ""},
      {"postgresql://user:ab?S3CR3T@host/db", UrlFault::Password, "postgresql://user@host/db", ""},
      {"postgresql://user:ab#S3CR3T@host/db", UrlFault::Password, "postgresql://user@host/db", ""},
      {"postgresql://user@host/db?password=S3CR3T", UrlFault::Password, "postgresql://user@host/db",
       ""},
      {"postgresql://user@host/db?pass%77ord=S3CR3T", UrlFault::Password,
       "postgresql://user@host/db", ""},
      {"postgresql://user@host/db?%70assword=S3CR3T", UrlFault::Password,
       "postgresql://user@host/db", ""},
      {"postgresql://user@host/db?sslpassword=S3CR3T", UrlFault::Password,
       "postgresql://user@host/db", ""},
      {"postgresql://user@host/db?sslmode=require&password=S3CR3T&connect_timeout=3",
       UrlFault::Password, "postgresql://user@host/db?connect_timeout=3&sslmode=require", ""},
      // A percent-encoded ':' is part of the user name as libpq reads it: what follows it is a
      // password, never sent as a user's name.
      {"postgresql://qm5786%3AS3CR3T@host/ledger", UrlFault::Password,
       "postgresql://qm5786@host/ledger", ""},
      {"postgresql://host/ledger?user=qm5786%3AS3CR3T", UrlFault::Password,
       "postgresql://qm5786@host/ledger", ""},
      // A password with a '/' or an '@' in it: libpq takes it for a host, port and database.
      {"postgresql://qm5786:a/S3CR3T@host/ledger", UrlFault::Port, std::string(kUnreadable), ""},
      {"postgresql://qm5786:1/S3CR3T@host/ledger", UrlFault::Database, std::string(kUnreadable),
       ""},
      {"postgresql://qm5786:p@S3CR3T@host/ledger", UrlFault::Password, std::string(kUnreadable),
       ""},
      // A fragment is no part of a PostgreSQL URL.
      {"postgresql://u@host/ledger#S3CR3T", UrlFault::Fragment, std::string(kUnreadable), ""},
      {"postgresql://u@host/ledger?sslmode=require#S3CR3T", UrlFault::Fragment,
       std::string(kUnreadable), ""},
      {"postgresql://u#S3CR3T@host/ledger", UrlFault::Fragment, std::string(kUnreadable), ""},
      // Encoded URL syntax inside a part.
      {"postgresql://u@host/led%3Fpassword=S3CR3T", UrlFault::Database, std::string(kUnreadable),
       ""},
      {"postgresql://u@host/led%26x", UrlFault::Database, std::string(kUnreadable), ""},
      {"postgresql://u%2FS3CR3T@host/ledger", UrlFault::UserName, std::string(kUnreadable), ""},
      {"postgresql://u@ho%3FS3CR3T/ledger", UrlFault::Host, std::string(kUnreadable), ""},
      {"postgresql://u@host/ledger?application_name=x%26password%3DS3CR3T", UrlFault::Parameter,
       std::string(kUnreadable), ""},
      {"postgresql://u@host/ledger?sslmode=re%0Aquire", UrlFault::Parameter,
       std::string(kUnreadable), ""},
      {"postgresql://u@host:99999/ledger", UrlFault::Port, std::string(kUnreadable), ""},
      // libpq refuses these; nothing of them is shown.
      {"postgresql://u:S3CR3T@h/db?no_such_option=1", UrlFault::Unreadable,
       std::string(kUnreadable), ""},
      {"postgresql://u:S3CR3T@h/db?sslmode=%zz", UrlFault::Unreadable, std::string(kUnreadable),
       ""},
      {"POSTGRESQL://u:S3CR3T@h/db", UrlFault::Unreadable, std::string(kUnreadable), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ServerUrl read = ReadServerUrl(c.url);
    EXPECT_EQ(read.fault, c.fault);
    EXPECT_EQ(read.shown, c.shown);
    EXPECT_EQ(RedactedUrl(c.url), c.shown);
    EXPECT_EQ(Sent(read.parts), c.sent);
    EXPECT_EQ(read.shown.find(kSecret), std::string::npos);
    EXPECT_EQ(Sent(read.parts).find(kSecret), std::string::npos);
    if (c.shown != kUnreadable) {
      const ServerUrl again = ReadServerUrl(c.shown);  // the shown form reads back as itself
      EXPECT_EQ(again.shown, c.shown);
      EXPECT_TRUE(again.ok());
    }
  }
  EXPECT_EQ(ReadServerUrl("postgresql://u@host/ledger?application_name=x%26y").parameter,
            "application_name");
}

TEST(ServerUrl, OneAddressHasOneName) {
  EXPECT_EQ(RedactedUrl("postgres://u@h/db"), RedactedUrl("postgresql://u@h/db"));
  EXPECT_EQ(RedactedUrl("postgresql://u@h/db?sslmode=disable&connect_timeout=5"),
            RedactedUrl("postgresql://u@h/db?connect_timeout=5&sslmode=disable"));
  EXPECT_EQ(RedactedUrl("postgresql://u@h/d%62"), RedactedUrl("postgresql://u@h/db"));
  EXPECT_EQ(RedactedUrl("/var/lib/a:b@c"), "/var/lib/a:b@c");  // a file is shown as it is
}

}  // namespace
}  // namespace qm::ledger
