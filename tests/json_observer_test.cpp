// The --json observer's progress events on a fake clock: the start and the end of the transfer
// always, per record in between, never two within a tenth of a second.
#include "cli/json_observer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "job/jobs.h"
#include "tests/event_recorder.h"
#include "tests/in_process_device.h"
#include "tests/test_util.h"

namespace qm::cli {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// The --json lines written to memory, with the fake time each progress event came at.
struct JsonRun {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  Time now{};
  test::EventRecorder inner;
  JsonLines lines{out};
  JsonObserver observer{inner, lines, "P", [this] { return now; }};
  ~JsonRun() {
    std::fclose(out);
    std::free(buffer);
  }
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> events;
    std::string text(buffer, size);
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
         start = nl + 1)
      events.push_back(nlohmann::json::parse(text.substr(start, nl - start)));
    return events;
  }
};

TEST(JsonProgress, PerRecordAtMostTenASecondAndAlwaysTheLast) {
  struct Case {
    std::chrono::milliseconds per_record;
    int records;
  } cases[] = {{30ms, 50}, {200ms, 8}, {0ms, 20}, {99ms, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_record.count());
    JsonRun run;
    const std::int64_t total = 128 * c.records - 5;  // the last record passes the end
    run.observer.OnPhase({JobPhase::Programming, "   書き込み中", total});
    std::vector<std::pair<std::int64_t, Time>> sent;  // done, when: from the output
    std::size_t seen = 0;
    const auto collect = [&] {
      const auto events = run.Events();
      for (; seen < events.size(); ++seen)
        if (events[seen]["event"] == "progress") {
          EXPECT_EQ(events[seen]["total"], total);
          sent.emplace_back(events[seen]["done"].get<std::int64_t>(), run.now);
        }
    };
    collect();
    for (int k = 1; k <= c.records; ++k) {
      run.now += c.per_record;
      run.observer.OnBytes({std::min<std::int64_t>(128 * k, total), total});
      collect();
    }
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().first, 0);
    EXPECT_EQ(sent.back().first, total);
    for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
      EXPECT_GE(sent[i].second - sent[i - 1].second, kProgressInterval) << i;
      EXPECT_EQ(sent[i].first % 128, 0) << i;  // a record's end
    }
    if (c.per_record >= kProgressInterval) {  // slow records: every one is told
      EXPECT_EQ(sent.size(), static_cast<std::size_t>(c.records) + 1);
    }
    // The inner observer heard every event.
    EXPECT_EQ(run.inner.lines().size(), static_cast<std::size_t>(c.records) + 1);
  }
}

// The start event names the device code the inquiry read (null when none was), comes first,
// and the events after it keep their order.
TEST(JsonStart, TheDeviceCodeTheInquiryRead) {
  test::TempDir dir;
  const std::string file =
      dir.Write("fw.mot", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
  struct Case {
    const char* fault;
    int wait_s;
    nlohmann::json code;
    std::vector<std::string> order;
  } cases[] = {
      {nullptr,
       0,
       "0101",
       {"start", "status", "status", "progress", "status", "progress", "message", "result"}},
      {"device-code=0102",
       0,
       "0102",
       {"start", "status", "status", "message", "message", "result"}},
      {"silent", 0, nullptr, {"start", "status", "status", "message", "message", "result"}},
      // The countdown goes out as it happens: the start event before the code is known.
      {"seated-late=2500",
       10,
       nullptr,
       // reading, preparing, two seconds counted down (the board is heard at the third
       // byte), preparing again, writing
       {"start", "status", "status", "status", "status", "status", "progress", "status", "progress",
        "message", "result"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "no fault");
    test::InProcessDevice dev(c.fault);
    JsonRun run;
    CancelToken cancel;
    run.observer.Start("write", file, std::nullopt);
    EXPECT_TRUE(run.Events().empty());  // held until the code is read
    JobContext context{dev.Opener(), cancel, run.observer};
    context.wait = std::chrono::seconds(c.wait_s);
    const JobReport report = RunWriteJob(file, "SIM", context);
    run.observer.Finish(report.result == JobResult::Done, 0, 0, std::nullopt);
    std::fflush(run.out);
    const auto events = run.Events();
    std::vector<std::string> order;
    for (const auto& e : events) order.push_back(e["event"]);
    EXPECT_EQ(order, c.order);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["device_code"], c.code);
  }
}

}  // namespace
}  // namespace qm::cli
