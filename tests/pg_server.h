// Throw-away PostgreSQL servers for the tests (scripts/pg-server does the work).
//
// How this works: ctest's fixture `pg` (tests pg_server_setup / pg_server_cleanup) starts one
// server per build tree before the tests that name FIXTURES_REQUIRED pg and destroys it after
// them; Shared() finds it through the file QM_TEST_PG_DIR_FILE. A test that stops and starts
// a server (a fault test) takes one of its own, StartPrivate(), so that the tests running on
// the shared one meanwhile are not disturbed.
//
// Every server listens on a Unix socket in its own folder only and takes the superuser
// qm5786 with a password. url() names the database `ledger`:
//   postgresql://qm5786@%2Ftmp%2Fqm5786-pg.XXXXXX%2Fsocket/ledger
// The password goes to psql in psql's environment alone (PGPASSWORD); nothing here prints it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qm::test {

// What one psql run did.
struct PsqlRun {
  int exit_code = -1;  // psql's: 0 done, 1 or 3 the statement failed, 2 no connection
  std::string out;     // the rows, one a line, fields split by '|', no header
  std::string err;     // psql's messages
};

// Runs one statement (several in one string run as one transaction) with psql on the url and
// password (`psql -X -A -t -q -w -v ON_ERROR_STOP=1`); never fails the test itself.
PsqlRun RunPsql(const std::string& url, const std::string& password, const std::string& statement);

class PgServer {
 public:
  // The fixture's server. Fails the test (ADD_FAILURE) and returns nothing when the fixture's
  // file is missing, as when the test binary runs outside ctest without the fixture.
  static std::optional<PgServer> Shared();
  // A new server of the test's own in dir (a path that does not exist yet, or an empty
  // folder; short enough for a socket path). Fails the test and returns nothing when it does
  // not start. The object's destructor stops the server and removes dir.
  static std::optional<PgServer> StartPrivate(const std::filesystem::path& dir);

  PgServer(PgServer&& other) noexcept;
  PgServer& operator=(PgServer&&) = delete;
  PgServer(const PgServer&) = delete;
  ~PgServer();

  const std::string& url() const { return url_; }
  const std::string& password() const { return password_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Private servers only: stops the server keeping its data (true also when it was stopped),
  // and starts it again with the same url and password. False, and the test fails, when the
  // script fails (its messages, with the end of the server's log, are in the failure).
  bool Stop();
  bool Start();

  // Runs the statement on the database at database_url (url() when empty) and returns its
  // output without the last line break; on an error the test fails with psql's message and
  // the output so far is returned.
  std::string Sql(const std::string& statement, const std::string& database_url = {}) const;

  // Makes an empty database `name` (lower-case letters, digits and '_'; dropped first if it exists,
  // connections to it included) and returns its url. Tests on the shared server that make
  // tables each take one with a name no other test uses. Empty, and the test fails, on an
  // error.
  std::string FreshDatabase(const std::string& name) const;

 private:
  PgServer(std::filesystem::path dir, bool owned);
  bool Load();
  bool RunScript(const std::string& command);

  std::filesystem::path dir_;
  bool owned_ = false;  // a private server: destroyed with the object
  std::string url_;
  std::string password_;
};

}  // namespace qm::test
