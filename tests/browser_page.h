// A page open in headless Chromium that a test reads while it lives: Chromium started with
// --remote-debugging-pipe (the DevTools protocol as JSON messages ended by a NUL byte, commands
// on its descriptor 3, answers and events on its descriptor 4), one page target made for the
// URL and attached to, and expressions evaluated in it. Nothing is fetched but what the page
// asks for. Fails the test (ADD_FAILURE) where Chromium does not answer; the destructor closes
// the browser (killed when it does not end).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace qm::test {

class BrowserPage {
 public:
  // Chromium (`program`) with its profile in `profile` (a new folder), `flags` added to its
  // command line, the environment as TestEnvironment's with `environment` on top, and its
  // messages in `log`; then the page at `url`.
  BrowserPage(const std::string& program, const std::filesystem::path& profile,
              const std::string& url, const std::vector<std::string>& flags,
              const std::vector<std::string>& environment, const std::filesystem::path& log);
  ~BrowserPage();
  BrowserPage(const BrowserPage&) = delete;
  BrowserPage& operator=(const BrowserPage&) = delete;

  // Whether the page was made and attached to.
  bool open() const { return !session_.empty(); }
  // The value of a JavaScript expression in the page, as JSON text ("\"5\"", "null"); nullopt
  // when the page threw or Chromium did not answer within `timeout_ms`.
  std::optional<std::string> Evaluate(const std::string& expression, int timeout_ms = 60000);

 private:
  // Sends a command and returns its answer's "result" as JSON text; nullopt on an error or
  // no answer in time.
  std::optional<std::string> Command(const std::string& method, const std::string& params,
                                     const std::string& session, int timeout_ms);

  TestEnvironment environment_;
  int pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 0;
  std::string read_;  // what came from the browser and has not been taken yet
  std::string session_;
};

}  // namespace qm::test
