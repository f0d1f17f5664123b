/*
 * Runs a headless Chromium for a test and talks to it in JSON over two pipes. The constructor
 * starts the browser, opens the page and attaches to it; the session ID it gets back is what
 * Evaluate needs to reach that page. Everything goes through Command, which sends one message and
 * blocks until the answer with the same ID comes, the time runs out or the pipe ends. A failed
 * start is reported as a test failure and leaves the session empty, so Evaluate then gives
 * nothing.
 */
#include "tests/browser_page.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm::test {

namespace {

using Json = nlohmann::json;

// A descriptor moved above the ones the child is given (3 and 4), closed at exec.
int Above(int fd) {
  // Takes the lowest free descriptor from 10 up. Had a pipe end landed on 3 or 4, the child's dup2
  // calls could overwrite it before it was used.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return moved;
}

}  // namespace

BrowserPage::BrowserPage(const std::string& program, const std::filesystem::path& profile,
                         const std::string& url, const std::vector<std::string>& flags,
                         const std::vector<std::string>& environment,
                         const std::filesystem::path& log)
    : environment_({}, environment) {
  signal(SIGPIPE, SIG_IGN);  // a browser that went away fails a write, not the test
  int commands[2], answers[2];
  if (pipe(commands) != 0 || pipe(answers) != 0) {
    ADD_FAILURE() << "no pipe for Chromium";
    return;
  }
  for (int* fd : {&commands[0], &commands[1], &answers[0], &answers[1]}) *fd = Above(*fd);
  // Made before the fork: the child of a program with other threads may not allocate.
  std::vector<std::string> argv = {program,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--remote-debugging-pipe",
                                   "--no-first-run",
                                   "--user-data-dir=" + profile.string()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  // Points into argv's strings, so argv must not change from here on; execve needs the closing
  // null pointer.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string log_path = log.string();
  pid_ = fork();
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // With --remote-debugging-pipe Chromium reads commands from 3 and writes answers to 4. The
    // copies dup2 makes stay open across exec, while the originals close.
    dup2(commands[0], 3);
    dup2(answers[1], 4);
    execve(args[0], args.data(), environment_.get());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
    // from the parent.
    _exit(127);
  }
  // The parent drops the child's ends. If it kept the answers' write end, read would never report
  // the end of the pipe after the browser went, and Command would wait out its whole timeout.
  close(commands[0]);
  close(answers[1]);
  to_browser_ = commands[1];
  from_browser_ = answers[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "Chromium did not start";
    return;
  }
  // Also waits for the browser to come up, hence the long timeout.
  const std::optional<std::string> target =
      Command("Target.createTarget", Json{{"url", url}}.dump(), "", 60000);
  if (!target) {
    ADD_FAILURE() << "Chromium made no page; its log: " << ReadFile(log_path);
    return;
  }
  const std::optional<std::string> attached = Command(
      "Target.attachToTarget",
      Json{{"targetId", Json::parse(*target)["targetId"]}, {"flatten", true}}.dump(), "", 60000);
  if (!attached) {
    ADD_FAILURE() << "Chromium did not attach to its page; its log: " << ReadFile(log_path);
    return;
  }
  // Set last, so a session that is not empty means the page is attached.
  session_ = Json::parse(*attached)["sessionId"].get<std::string>();
}

BrowserPage::~BrowserPage() {
  // The answer is ignored: the browser may go before it sends one, and the wait below settles the
  // matter.
  if (pid_ > 0 && to_browser_ >= 0) Command("Browser.close", "{}", "", 10000);
  if (to_browser_ >= 0) close(to_browser_);
  if (from_browser_ >= 0) close(from_browser_);
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  // 0 means the child still runs. After 30 seconds it is killed and then waited for, so no zombie
  // is left.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The value comes back as JSON text: 1+1 gives 2, a string keeps its quotes, and undefined, which
// carries no value, gives null. A thrown exception gives nullopt, just as a timeout does.
std::optional<std::string> BrowserPage::Evaluate(const std::string& expression, int timeout_ms) {
  if (session_.empty()) return std::nullopt;
  const std::optional<std::string> result =
      Command("Runtime.evaluate", Json{{"expression", expression}, {"returnByValue", true}}.dump(),
              session_, timeout_ms);
  if (!result) return std::nullopt;
  const Json answer = Json::parse(*result);
  if (answer.contains("exceptionDetails")) return std::nullopt;
  return answer["result"].value("value", Json()).dump();
}

std::optional<std::string> BrowserPage::Command(const std::string& method,
                                                const std::string& params,
                                                const std::string& session, int timeout_ms) {
  // A fresh ID for each command lets a late answer to one that timed out be told apart and
  // skipped.
  const int id = ++next_id_;
  Json command = {{"id", id}, {"method", method}, {"params", Json::parse(params)}};
  if (!session.empty()) command["sessionId"] = session;
  std::string message = command.dump();
  // The NUL ends the message. The JSON text holds no other, since dump escapes control characters.
  message.push_back('\0');
  // write may take only part of a long message, so the rest is sent in further rounds.
  for (std::size_t sent = 0; sent < message.size();) {
    const ssize_t n = write(to_browser_, message.data() + sent, message.size() - sent);
    if (n <= 0) return std::nullopt;
    sent += static_cast<std::size_t>(n);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The answers and events that came whole, each ended by a NUL; events are not wanted.
    for (std::size_t end; (end = read_.find('\0')) != std::string::npos;) {
      // Text that doesn't parse gives a discarded value instead of an exception and is skipped as
      // no object. Events carry no ID and read as 0.
      const Json answer = Json::parse(read_.substr(0, end), nullptr, false);
      read_.erase(0, end + 1);
      if (!answer.is_object() || answer.value("id", 0) != id) continue;
      if (!answer.contains("result")) return std::nullopt;
      return answer["result"].dump();
    }
    // Worked out anew each round, so a stream of events cannot stretch the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return std::nullopt;
    pollfd ready{from_browser_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the time left decides.
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(from_browser_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    // A message may arrive in pieces or with others behind it; what is not used stays in read_ for
    // the next round or call.
    read_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace qm::test
