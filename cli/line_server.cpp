/*
 * Answers HTTP requests from the ledger until cancelled. ServeLedger registers its handlers, binds
 * the address and runs the HTTP server on a second thread, while the calling thread polls the
 * ledger into the feed about once a second. Handlers run on the server's threads, so each use of
 * the ledger, the poll included, holds ledger_mutex. Event streams wait on the feed and leave the
 * ledger alone. The handlers refer to locals of ServeLedger, so the server must be stopped and its
 * thread joined before the function returns.
 */
#include "cli/line_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "cli/day_summary.h"
#include "cli/job_feed.h"
#include "cli/job_rows.h"
#include "cli/line_page.h"

namespace qm::cli {

namespace {

// Debian's libjs-chart.js.
constexpr const char* kChartJs = "/usr/share/javascript/chart.js/chart.min.js";

// Compares without an early exit, so that the time taken tells nothing of the token.
bool SameSecret(const std::string& given, const std::string& token) {
  // A difference in length is noted first, because the loop alone would accept a `given` that is a
  // prefix or a repetition of the token.
  unsigned char differ = given.size() == token.size() ? 0 : 1;
  // The number of rounds depends on `given` alone. The remainder keeps the index inside the token,
  // and the 1 avoids a division by zero when the token is empty.
  for (std::size_t i = 0; i < given.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ token[i % (token.empty() ? 1 : token.size())]);
  return differ == 0 && !token.empty();
}

// A file that cannot be opened and an empty one both give an empty string, and the callers treat
// both as not there.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int ServeLedger(ledger::Ledger& ledger, const ServeArgs& args, const CancelToken& cancel) {
  std::mutex ledger_mutex;  // one reader of the ledger at a time
  JobFeed feed;
  httplib::Server server;

  if (args.token) {
    // The scheme is part of the compared text, so the header must match in full. The handler keeps
    // its own copy, since this string ends with the block.
    const std::string expected = "Bearer " + *args.token;
    server.set_pre_routing_handler([expected](const httplib::Request& req, httplib::Response& res) {
      // Unhandled passes the request on to its route; Handled ends it with the 401 below.
      if (SameSecret(req.get_header_value("Authorization"), expected))
        return httplib::Server::HandlerResponse::Unhandled;
      res.status = 401;
      res.set_header("WWW-Authenticate", "Bearer");
      res.set_content("unauthorized\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
  }

  server.Get("/api/summary", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string day = req.has_param("day") ? req.get_param_value("day") : LocalToday();
    // The span itself is not used here; the call only tests that the text is a real date before
    // the ledger is read.
    if (!LocalDaySpan(day)) {
      res.status = 400;
      res.set_content("{\"error\":\"day: YYYY-MM-DD\"}", "application/json");
      return;
    }
    std::lock_guard<std::mutex> lock(ledger_mutex);
    const ledger::LedgerResult<DaySummary> summary = SummarizeDay(ledger, day);
    if (!summary.ok()) {
      res.status = 503;
      res.set_content("{\"error\":\"the ledger cannot be read\"}", "application/json");
      return;
    }
    res.set_content(SummaryJson(summary.value), "application/json");
  });

  // The pattern takes everything after the prefix, so an ID may itself contain a slash.
  server.Get(R"(/api/board/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string board = req.matches[1];
    // The rows are gathered here before anything is handed to the response, so a read that fails
    // halfway gives a plain 503 and no cut-off list.
    std::string body;
    JobsWriter writer(JobsForm::Json, [&body](std::string_view piece) { body += piece; });
    std::lock_guard<std::mutex> lock(ledger_mutex);
    const ledger::LedgerResult<std::int64_t> listed =
        ledger.BoardHistoryEach(board, [&writer](const ledger::JobRow& row) {
          writer.Add(row);
          return true;
        });
    if (!listed.ok()) {
      res.status = 503;
      res.set_content("{\"error\":\"the ledger cannot be read\"}", "application/json");
      return;
    }
    writer.End();
    res.set_content(body, "application/json");
  });

  server.Get("/api/events", [&](const httplib::Request&, httplib::Response& res) {
    // Each stream has its own place in the feed, starting at the feed's position when the reader
    // connects. It is shared because the provider is called again and again after this handler has
    // returned.
    auto at = std::make_shared<std::int64_t>(feed.Next());
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream", [&feed, &cancel, at](std::size_t, httplib::DataSink& sink) {
          // Looked at before each wait, so an open stream ends itself once the cancel is
          // requested.
          if (cancel.Requested()) {
            sink.done();
            return true;
          }
          const std::string event = feed.WaitFor(*at, 1000);
          // A comment now and then finds a reader that went away.
          const std::string chunk = event.empty() ? std::string(": \n\n") : event;
          // A failed write returns false, which ends the stream.
          return sink.write(chunk.data(), chunk.size());
        });
  });

  // Looked up once at the start, so a Chart.js installed later appears in the page only after a
  // restart, although /chart.js reads the file on each request.
  const bool chart = !ReadWhole(kChartJs).empty();
  server.Get("/", [&, chart](const httplib::Request& req, httplib::Response& res) {
    const std::string day = req.has_param("day") ? req.get_param_value("day") : LocalToday();
    if (!LocalDaySpan(day)) {
      res.status = 400;
      res.set_content("day: YYYY-MM-DD\n", "text/plain");
      return;
    }
    // Stays empty when the read fails: the page is still sent, and its script then asks
    // /api/summary itself. The inner block frees the ledger before the page is put together.
    std::string summary;
    {
      std::lock_guard<std::mutex> lock(ledger_mutex);
      const ledger::LedgerResult<DaySummary> read = SummarizeDay(ledger, day);
      if (read.ok()) summary = SummaryJson(read.value);
    }
    const PageLanguage language = LanguageFrom(req.get_header_value("Accept-Language"));
    res.set_header("Content-Language", language == PageLanguage::Japanese ? "ja" : "en");
    // Tells caches that the answer differs by this header, so a Japanese page is not handed to an
    // English reader.
    res.set_header("Vary", "Accept-Language");
    res.set_content(LinePage(language, chart, summary), "text/html; charset=utf-8");
  });

  server.Get("/chart.js", [](const httplib::Request&, httplib::Response& res) {
    const std::string script = ReadWhole(kChartJs);
    if (script.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(script, "text/javascript");
  });

  int port = args.listen.port;
  // Port 0 asks the system for a free port, and the port printed below is the one it gave.
  if (port == 0) {
    port = server.bind_to_any_port(args.listen.host);
    if (port < 0) port = -1;
  } else if (!server.bind_to_port(args.listen.host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "qm5786cli: cannot listen on %s:%d\n", args.listen.host.c_str(),
                 args.listen.port);
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(ledger_mutex);
    // Polled once before the listener starts, so no reader meets a feed that has not been filled
    // yet.
    feed.Poll(ledger);
  }
  // A colon in the host means an IPv6 address, which needs brackets to set it apart from the port:
  // "::1" with 8080 prints as [::1]:8080.
  const bool v6 = args.listen.host.find(':') != std::string::npos;
  std::printf("listening on %s%s%s:%d\n", v6 ? "[" : "", args.listen.host.c_str(), v6 ? "]" : "",
              port);
  // Output to a pipe or file is buffered, so a program waiting for this line would otherwise not
  // see it while the server runs.
  std::fflush(stdout);

  std::thread listener([&server] { server.listen_after_bind(); });
  auto last_poll = std::chrono::steady_clock::now();
  while (!cancel.Requested()) {
    // Short sleeps let a cancel be noticed in about a tenth of a second, while the ledger is still
    // polled only once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::chrono::steady_clock::now() - last_poll >= std::chrono::seconds(1)) {
      last_poll = std::chrono::steady_clock::now();
      std::lock_guard<std::mutex> lock(ledger_mutex);
      feed.Poll(ledger);
    }
  }
  server.stop();
  listener.join();
  return 0;
}

}  // namespace qm::cli
