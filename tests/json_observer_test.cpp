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

// After the inquiry, a device event names the code the device gave, accepted or not; none
// when no code was read. The start event still comes first.
TEST(JsonDevice, TheDeviceCodeTheInquiryRead) {
  test::TempDir dir;
  const std::string file =
      dir.Write("fw.mot", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
  struct Case {
    const char* fault;
    std::vector<std::string> codes;
  } cases[] = {
      {nullptr, {"0101"}},
      {"device-code=0102", {"0102"}},
      {"inquiry-short", {}},  // too short to hold a code
      {"silent", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "no fault");
    test::InProcessDevice dev(c.fault);
    JsonRun run;
    CancelToken cancel;
    run.observer.Start("write", file, std::nullopt);
    RunWriteJob(file, "SIM", {dev.Opener(), cancel, run.observer});
    std::fflush(run.out);
    const auto events = run.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["event"], "start");
    std::vector<std::string> codes;
    for (const auto& e : events)
      if (e["event"] == "device") codes.push_back(e["device_code"]);
    EXPECT_EQ(codes, c.codes);
  }
}

}  // namespace
}  // namespace qm::cli
