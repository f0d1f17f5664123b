// Ledger URLs as libpq reads them: every way of putting a secret in one is found, and the URL
// shown or stored is rebuilt from the parse without it.
#include <gtest/gtest.h>

#include "ledger/server_url.h"

namespace qm::ledger {
namespace {

TEST(ServerUrl, SecretsAreFoundAndLeftOutInEverySpelling) {
  struct Case {
    std::string url;
    bool secret;
    std::string shown;
  } cases[] = {
      {"postgresql://user:ab?cd@host/db", true, "postgresql://user@host/db"},
      {"postgresql://user:ab#cd@host/db", true, "postgresql://user@host/db"},
      {"postgresql://user:s3cret@host/db", true, "postgresql://user@host/db"},
      {"postgresql://user@host/db?password=s3cret", true, "postgresql://user@host/db"},
      {"postgresql://user@host/db?pass%77ord=s3cret", true, "postgresql://user@host/db"},
      {"postgresql://user@host/db?%70assword=s3cret", true, "postgresql://user@host/db"},
      {"postgresql://user@host/db?sslpassword=s3cret", true, "postgresql://user@host/db"},
      {"postgresql://user@host/db?sslmode=require&password=s3cret&connect_timeout=3", true,
       "postgresql://user@host/db?connect_timeout=3&sslmode=require"},
      {"postgresql://user@host:5433/db?sslmode=require", false,
       "postgresql://user@host:5433/db?sslmode=require"},
      {"postgresql://qm@%2Ftmp%2Fpg%20x%2Fsocket/ledger", false,
       "postgresql://qm@%2Ftmp%2Fpg%20x%2Fsocket/ledger"},
      {"postgresql://host", false, "postgresql://host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_TRUE(UrlParses(c.url));
    EXPECT_EQ(UrlHasPassword(c.url), c.secret);
    EXPECT_EQ(RedactedUrl(c.url), c.shown);
    EXPECT_EQ(RedactedUrl(c.shown), c.shown);  // the shown form reads back as itself
  }
}

TEST(ServerUrl, OneAddressHasOneNameAndAnUnreadableUrlShowsNothing) {
  EXPECT_EQ(RedactedUrl("postgres://u@h/db"), RedactedUrl("postgresql://u@h/db"));
  EXPECT_EQ(RedactedUrl("postgresql://u@h/db?sslmode=disable&connect_timeout=5"),
            RedactedUrl("postgresql://u@h/db?connect_timeout=5&sslmode=disable"));
  EXPECT_EQ(RedactedUrl("postgresql://u@h/d%62"), RedactedUrl("postgresql://u@h/db"));
  // libpq refuses these; nothing of them is shown, and they count as holding a secret.
  for (const std::string url :
       {"postgresql://u:s3cret@h/db?no_such_option=1", "postgresql://u:s3cret@h/db?sslmode=%zz"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(UrlParses(url));
    EXPECT_TRUE(UrlHasPassword(url));
    EXPECT_EQ(RedactedUrl(url), "postgresql://(unreadable)");
  }
  EXPECT_FALSE(UrlHasPassword("/var/lib/qm5786/ledger.sqlite"));
  EXPECT_EQ(RedactedUrl("/var/lib/a:b@c"), "/var/lib/a:b@c");  // a file is shown as it is
}

}  // namespace
}  // namespace qm::ledger
