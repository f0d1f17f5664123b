// The throw-away PostgreSQL servers the ledger tests run on: the fixture's shared one and a
// test's private one.
#include "tests/pg_server.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace qm::test {
namespace {

TEST(PgServer, SharedServerAnswersOnItsSocketWithThePassword) {
  auto server = PgServer::Shared();
  ASSERT_TRUE(server);
  // A match of rfind at position 0 makes this a prefix test; %2F is an encoded slash, so the host
  // part is a socket path.
  EXPECT_EQ(server->url().rfind("postgresql://qm5786@%2F", 0), 0u) << server->url();
  EXPECT_EQ(server->Sql("SELECT 1"), "1");
  EXPECT_EQ(server->Sql("SELECT current_user || ' ' || current_database()"), "qm5786 ledger");
  EXPECT_EQ(server->Sql("SHOW listen_addresses"), "");  // no TCP
}

TEST(PgServer, SharedServerRefusesOtherPasswords) {
  auto server = PgServer::Shared();
  ASSERT_TRUE(server);
  // For a password "abc" the first two cases try "0bc0" and "bc". The appended 0 keeps the first
  // one wrong even when the real password already starts with 0.
  struct Case {
    std::string password, message;
  } cases[] = {
      {"0" + server->password().substr(1) + "0", "password authentication failed"},
      {server->password().substr(1), "password authentication failed"},
      {"", "no password supplied"},
  };
  for (const Case& c : cases) {
    PsqlRun run = RunPsql(server->url(), c.password, "SELECT 1");
    // psql exits with 2 when the connection fails, which tells a refused login from a failing
    // statement.
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The error output must not give the real password away.
    EXPECT_EQ(run.err.find(server->password()), std::string::npos) << run.err;
  }
}

TEST(PgServer, FreshDatabaseIsEmptyAndApart) {
  auto server = PgServer::Shared();
  ASSERT_TRUE(server);
  std::string url = server->FreshDatabase("pg_server_test_fresh");
  ASSERT_FALSE(url.empty());
  server->Sql("CREATE TABLE kept (x int); INSERT INTO kept VALUES (7)", url);
  EXPECT_EQ(server->Sql("SELECT x FROM kept", url), "7");
  // Without a URL the query goes to the server's own database, and pg_tables lists only the
  // current one, so 0 proves the two are apart.
  EXPECT_EQ(server->Sql("SELECT count(*) FROM pg_tables WHERE tablename = 'kept'"), "0");
  // Made again: the table is gone.
  EXPECT_EQ(server->FreshDatabase("pg_server_test_fresh"), url);
  EXPECT_EQ(server->Sql("SELECT count(*) FROM pg_tables WHERE tablename = 'kept'", url), "0");
}

TEST(PgServer, PrivateServerStopsAndStartsAgainWithItsData) {
  TempDir tmp;
  std::filesystem::path dir = tmp.path() / "pg";
  {
    // The inner block ends the server's life while tmp still exists, so the last check sees the
    // server's own clean-up.
    auto server = PgServer::StartPrivate(dir);
    ASSERT_TRUE(server);
    EXPECT_NE(server->url(), PgServer::Shared()->url());
    server->Sql("CREATE TABLE kept (x int); INSERT INTO kept VALUES (42)");

    ASSERT_TRUE(server->Stop());
    PsqlRun stopped = RunPsql(server->url(), server->password(), "SELECT 1");
    EXPECT_EQ(stopped.exit_code, 2);
    // The socket file has to be gone, not merely unanswered.
    EXPECT_NE(stopped.err.find("No such file or directory"), std::string::npos) << stopped.err;
    EXPECT_TRUE(server->Stop());  // stopping a stopped server is no error

    ASSERT_TRUE(server->Start());
    // Checked after the restart: the URL and password on disk must still match the object's.
    EXPECT_EQ(ReadFile((dir / "url").string()), server->url() + "\n");
    EXPECT_EQ(ReadFile((dir / "password").string()), server->password() + "\n");
    EXPECT_EQ(server->Sql("SELECT x FROM kept"), "42");
  }
  EXPECT_FALSE(std::filesystem::exists(dir));  // destroyed with the object
}

}  // namespace
}  // namespace qm::test
