/*
 * Runs psql and the server script as child processes and reports their failures as test failures.
 * Everything goes through RunProgram(), which collects a child's output and exit code; RunPsql()
 * adds the password and fixed options, RunScript() the server's folder. A PgServer is usable once
 * Load() has read the url and password from that folder, which the script must have written first.
 * The owned flag decides who may stop the server and whether the destructor destroys it.
 */
#include "tests/pg_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/test_util.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace qm::test {
namespace {

// A full path, because execve does not search PATH.
constexpr const char* kPsql = "/usr/lib/postgresql/15/bin/psql";

struct ProgramRun {
  int exit_code = -1;  // -1 on a signal or the time-out
  std::string out;
  std::string err;
};

// Runs the program with this process's environment, less the PG* variables when `password`
// is given (then PGPASSWORD=password alone), collecting both outputs; killed after 120 s.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::optional<std::string>& password = std::nullopt) {
  std::vector<std::string> env;
  // libpq reads its defaults from PG* variables, so a developer's own PGHOST or PGUSER could
  // change the connection.
  for (char** e = environ; *e; ++e)
    if (!password || std::string_view(*e).substr(0, 2) != "PG") env.emplace_back(*e);
  if (password) env.push_back("PGPASSWORD=" + *password);
  std::vector<char*> env_ptrs;
  // Pointers are taken only once the vector is complete: growing it could move the strings and
  // leave earlier pointers dangling.
  for (auto& entry : env) env_ptrs.push_back(entry.data());
  env_ptrs.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  for (auto& a : args) arg_ptrs.push_back(a.data());
  arg_ptrs.push_back(nullptr);

  ProgramRun run;
  int out_pipe[2], err_pipe[2];
  // Close-on-exec: programs that other threads start meanwhile must not hold the pipes open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  // The argument and environment arrays are built before the fork because the child of a process
  // with several threads may call only async-signal-safe functions until it executes the program.
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // dup2 clears close-on-exec on the copy, so outputs 1 and 2 survive execve while the original
    // pipe ends close.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  // The parent must give up its write ends, or the reads below would never see the end of the
  // output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool timed_out = false;
  // Both pipes are drained together, since a child blocked on a full error pipe would never finish
  // its output. A closed pipe is marked with -1, which poll ignores. If fork failed, the loop is
  // skipped and exit_code stays -1.
  while (pid > 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      timed_out = true;
      break;
    }
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe can report POLLHUP without POLLIN; the read then returns 0 and ends that
      // stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t k = read(fds[i].fd, buf, sizeof buf);
      if (k > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(k));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  // Reaps the child, also after a kill, so that no zombie stays behind.
  if (pid > 0) waitpid(pid, &status, 0);
  if (pid > 0 && !timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace

PsqlRun RunPsql(const std::string& url, const std::string& password, const std::string& statement) {
  // -w makes psql fail rather than wait for a password prompt, and -X keeps a personal psqlrc from
  // changing the output.
  ProgramRun run = RunProgram(
      {kPsql, "-X", "-A", "-t", "-q", "-w", "-v", "ON_ERROR_STOP=1", "-d", url, "-c", statement},
      password);
  return {run.exit_code, std::move(run.out), std::move(run.err)};
}

PgServer::PgServer(std::filesystem::path dir, bool owned) : dir_(std::move(dir)), owned_(owned) {}

PgServer::PgServer(PgServer&& other) noexcept
    : dir_(std::move(other.dir_)),
      owned_(std::exchange(other.owned_, false)),
      url_(std::move(other.url_)),
      password_(std::move(other.password_)) {}

PgServer::~PgServer() {
  if (owned_) RunScript("destroy");
}

std::optional<PgServer> PgServer::Shared() {
  std::string dir = ReadFile(QM_TEST_PG_DIR_FILE);
  while (!dir.empty() && dir.back() == '\n') dir.pop_back();
  if (dir.empty()) {
    ADD_FAILURE() << "no shared PostgreSQL server: " << QM_TEST_PG_DIR_FILE
                  << " is missing; run the test through ctest, whose fixture pg_server_setup "
                     "starts the server (or run `scripts/pg-server ctest-setup "
                  << QM_TEST_PG_DIR_FILE << "` first)";
    return std::nullopt;
  }
  PgServer server(dir, false);
  if (!server.Load()) return std::nullopt;
  return server;
}

std::optional<PgServer> PgServer::StartPrivate(const std::filesystem::path& dir) {
  // Owned from the beginning, so a start that fails halfway is still destroyed when this function
  // returns.
  PgServer server(std::filesystem::absolute(dir), true);
  if (!server.RunScript("start") || !server.Load()) return std::nullopt;
  return server;
}

bool PgServer::Load() {
  url_ = ReadFile((dir_ / "url").string());
  password_ = ReadFile((dir_ / "password").string());
  for (std::string* s : {&url_, &password_})
    while (!s->empty() && s->back() == '\n') s->pop_back();
  if (url_.empty() || password_.empty()) {
    ADD_FAILURE() << "no url or password file in the PostgreSQL server's folder " << dir_;
    return false;
  }
  return true;
}

bool PgServer::RunScript(const std::string& command) {
  ProgramRun run = RunProgram({QM_PG_SERVER, command, dir_.string()});
  if (run.exit_code != 0) {
    ADD_FAILURE() << "pg-server " << command << " " << dir_ << " failed (" << run.exit_code
                  << "):\n"
                  << run.err;
    return false;
  }
  return true;
}

bool PgServer::Stop() {
  if (!owned_) {
    ADD_FAILURE() << "the shared PostgreSQL server is not for stopping; take StartPrivate()";
    return false;
  }
  return RunScript("stop");
}

bool PgServer::Start() {
  if (!owned_) {
    ADD_FAILURE() << "the shared PostgreSQL server is not for starting; take StartPrivate()";
    return false;
  }
  return RunScript("start");
}

std::string PgServer::Sql(const std::string& statement, const std::string& database_url) const {
  PsqlRun run = RunPsql(database_url.empty() ? url_ : database_url, password_, statement);
  if (run.exit_code != 0)
    ADD_FAILURE() << "psql failed (" << run.exit_code << ") on: " << statement << "\n" << run.err;
  if (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
  return run.out;
}

std::string PgServer::FreshDatabase(const std::string& name) const {
  bool plain = !name.empty() && name.size() <= 63;
  // The name goes into the SQL unquoted, so only characters that need no quoting pass. PostgreSQL
  // cuts identifiers after 63 bytes.
  for (char c : name)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  if (!plain || name == "ledger" || name == "postgres" || name.rfind("template", 0) == 0) {
    ADD_FAILURE() << "not a name for a fresh test database: \"" << name << "\"";
    return {};
  }
  // Two runs, because PostgreSQL refuses to create or drop a database inside a transaction, and
  // statements sent in one string would share one.
  PsqlRun drop = RunPsql(url_, password_, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  PsqlRun create = RunPsql(url_, password_, "CREATE DATABASE " + name);
  if (drop.exit_code != 0 || create.exit_code != 0) {
    ADD_FAILURE() << "could not make the database " << name << ":\n" << drop.err << create.err;
    return {};
  }
  // Replaces what follows the last slash. The socket path writes its own slashes as %2F, so
  // .../ledger becomes .../name.
  return url_.substr(0, url_.rfind('/') + 1) + name;
}

}  // namespace qm::test
