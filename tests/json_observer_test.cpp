// The --json observer: every event's shape, with its time from a fake wall clock; the progress
// events on a fake clock: the start and the end of the transfer always, per record in between,
// never two within a tenth of a second.
#include "cli/json_observer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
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
using nlohmann::ordered_json;

// 2027-01-02T14:40:43.123Z
const std::chrono::system_clock::time_point kWall =
    std::chrono::sys_days{std::chrono::year{2027} / 1 / 2} + 14h + 40min + 43s + 123ms;

// The --json lines written to memory, with the fake time each progress event came at; each
// event's time is kWall plus one millisecond per event made before it.
struct JsonRun {
  // open_memstream keeps the addresses of buffer and size and brings both up to date at a flush or
  // close, so they are declared before out, and what they hold between flushes must not be relied
  // on.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  // The observer's steady clock, read through a lambda. It stands still until a test moves it, so
  // a test that never touches it has all its events at one instant.
  Time now{};
  // Counts up after each reading, so the first reading is kWall itself and the third is
  // 14:40:43.125.
  int wall_reads = 0;
  test::EventRecorder inner;
  JsonLines lines{out};
  // Declared last because it is built from inner and lines. Its two clock lambdas hold this, so a
  // JsonRun must stay at the address where it was made.
  JsonObserver observer{inner, lines, "P", [this] { return now; },
                        [this] { return kWall + std::chrono::milliseconds(wall_reads++); }};
  // The close comes first: it writes out what stdio still holds and may move the buffer. Only
  // after it is buffer final, and freeing it is the caller's job with open_memstream.
  ~JsonRun() {
    std::fclose(out);
    std::free(buffer);
  }
  // Reads what has been flushed so far and does not flush by itself, being const in use: a line
  // still inside stdio is not seen. Callers that need the full output flush out first.
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> events;
    std::string text(buffer, size);
    // Takes whole lines only; text after the last newline is left out. For "{}\n{}\n" the newlines
    // are found at 2 and 5, the search goes on from 3 and then 6, and ends there with two events.
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
         start = nl + 1)
      events.push_back(nlohmann::json::parse(text.substr(start, nl - start)));
    return events;
  }
  // The lines with their keys in the order written.
  std::vector<ordered_json> OrderedEvents() {
    // Brings buffer and size up to date, so that this reading holds every line written before the
    // call.
    std::fflush(out);
    std::vector<ordered_json> events;
    std::string text(buffer, size);
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
         start = nl + 1)
      events.push_back(ordered_json::parse(text.substr(start, nl - start)));
    return events;
  }
};

TEST(JsonTime, UtcToTheMillisecond) {
  using std::chrono::sys_days;
  using std::chrono::year;
  // The epoch and the 7 ms case show that short fields are filled with zeros (".000", ".007"); the
  // leap day and the last day of a year test the calendar at its edges.
  const struct {
    std::chrono::system_clock::time_point time;
    const char* text;
  } cases[] = {
      {kWall, "2027-01-02T14:40:43.123Z"},
      {std::chrono::system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {sys_days{year{2028} / 2 / 29} + 23h + 59min + 59s + 999ms + 999us,
       "2028-02-29T23:59:59.999Z"},  // cut, not rounded, to the millisecond
      {sys_days{year{2027} / 12 / 31} + 7ms, "2027-12-31T00:00:00.007Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonTime(c.time), c.text);
}

// Every event as it is written: its keys in order, its time from the wall clock. Each case runs
// on a fresh observer.
TEST(JsonShape, EveryEvent) {
  // The time expected of the event that took the wall clock's reading number ms, counted from 0:
  // time(2) is "2027-01-02T14:40:43.125Z".
  const auto time = [](int ms) { return JsonTime(kWall + std::chrono::milliseconds(ms)); };
  // Three bytes, so the start event gives 3 for its bytes, and sha is the SHA-256 of exactly these
  // bytes. Changing one means changing the other.
  const std::vector<std::uint8_t> image = {1, 2, 3};
  const std::string sha = "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81";
  // Builds the expected start line. The keys stand in the order they must be written, since the
  // comparison below is on the text; a value passed as nullptr is written as null and its key
  // stays.
  const auto start = [&](const char* job, nlohmann::ordered_json file, nlohmann::ordered_json bytes,
                         nlohmann::ordered_json hash, nlohmann::ordered_json format,
                         nlohmann::ordered_json code, int ms) {
    return ordered_json{{"event", "start"}, {"port", "P"},      {"time", time(ms)},
                        {"job", job},       {"file", file},     {"bytes", bytes},
                        {"sha256", hash},   {"format", format}, {"device_code", code}};
  };
  // The report of a failed write: the byte 0x11 must come out as the string "11" in device_byte,
  // and the code and the bit rate are filled in where the other reports leave them unset.
  JobReport refused;
  refused.outcome = Result(Outcome::RecordRefused, 0x11);
  refused.device_code = "0101";
  refused.bit_rate = 500000;  // the record came after the set-up, at the rate it selected
  // Neither a device code nor a bit rate is set, so the results made from this report must show
  // null for both, with the outcome "ok".
  JobReport done;
  done.result = JobResult::Done;
  JobReport verified = done;
  verified.verification = {true, 0x0007F800, 0x0007A1B3, 0x0007A1B3};
  // The last two totals differ on purpose: device_total must come from the last one, 0x0007A0B3,
  // written as the eight digits "0007A0B3". In the verified report the two are equal and could not
  // tell which was used.
  JobReport mismatch;
  mismatch.outcome = Outcome::VerifyFailed;
  mismatch.verification = {false, 0x0007F800, 0x0007A1B3, 0x0007A0B3};
  // The events are a function, not a list, because the observer they go to is made only when the
  // case runs.
  struct Case {
    const char* what;
    std::function<void(JsonObserver&)> events;
    std::vector<ordered_json> lines;
  } cases[] = {
      {"the start, held until the device code is read",
       [&](JsonObserver& o) {
         // Only one line is expected from these two calls, at time(0), and it already carries the
         // code given by the second call.
         o.Start("write", "fw.mot", image, "S-record");
         o.OnDeviceCode("0101");
       },
       {start("write", "fw.mot", 3, sha, "S-record", "0101", 0)}},
      {"--wait: the countdown lets the start out, and the code comes in its own event",
       [&](JsonObserver& o) {
         // With no file and no image given, the four fields about them are null. The code is null
         // too, because the phase with seconds left sends the start out before OnDeviceCode comes.
         o.Start("mac", std::nullopt, std::nullopt);
         o.OnPhase({.phase = JobPhase::Connecting, .job = ledger::JobKind::Mac});
         o.OnPhase({.phase = JobPhase::Connecting,
                    .job = ledger::JobKind::Mac,
                    .left = std::chrono::seconds(9)});
         o.OnDeviceCode("0101");
       },
       {start("mac", nullptr, nullptr, nullptr, nullptr, nullptr, 0),
        {{"event", "status"},
         {"port", "P"},
         {"time", time(1)},
         {"phase", "preparing"},
         {"text", "初期化準備中"}},
        {{"event", "status"},
         {"port", "P"},
         {"time", time(2)},
         {"phase", "waiting"},
         {"seconds_left", 9},
         {"text", "QM5786の応答待ち (残り9秒)"}},
        {{"event", "device"}, {"port", "P"}, {"time", time(3)}, {"device_code", "0101"}}}},
      {"the transfer and a message",
       [&](JsonObserver& o) {
         // The phase alone gives a progress line with 0 done, ahead of its status line. The fake
         // clock does not move before OnBytes, yet 256 of 256 is written: the end of the transfer
         // does not wait for the interval.
         o.OnPhase({.phase = JobPhase::Programming, .total = 256});
         o.OnBytes({256, 256});
         // One outcome gives two messages with different codes: the step is "record_error" and
         // shows the device's byte as (11), the closing one is "write_aborted" and has no byte.
         o.OnMessage(MessageEvent::Step(Result(Outcome::RecordRefused, 0x11), MsgKind::Warning,
                                        ledger::JobKind::Write, "P"));
         o.OnMessage(MessageEvent::Closing(Outcome::RecordRefused, ledger::JobKind::Write));
       },
       {{{"event", "progress"}, {"port", "P"}, {"time", time(0)}, {"done", 0}, {"total", 256}},
        {{"event", "status"},
         {"port", "P"},
         {"time", time(1)},
         {"phase", "writing"},
         {"text", "   書き込み中"}},
        {{"event", "progress"}, {"port", "P"}, {"time", time(2)}, {"done", 256}, {"total", 256}},
        {{"event", "message"},
         {"port", "P"},
         {"time", time(3)},
         {"kind", "warning"},
         {"code", "record_error"},
         {"text", "書き込みエラーです。(11)"}},
        {{"event", "message"},
         {"port", "P"},
         {"time", time(4)},
         {"kind", "warning"},
         {"code", "write_aborted"},
         {"text", "書き込みが中断されました。\n電源を入れ直してください。"}}}},
      {"a failed job's result, with its board and its number in the ledger",
       [&](JsonObserver& o) {
         // The seconds are rounded to three decimals, 12.3456 to 12.346, while an event's time is
         // cut. The outcome, byte, code and rate come from the report; the board and the job
         // number come from the first argument.
         o.Finish({false, 1, 12.3456, std::nullopt, std::nullopt, "B-17", 42}, &refused);
       },
       {{{"event", "result"},
         {"port", "P"},
         {"time", time(0)},
         {"ok", false},
         {"exit", 1},
         {"seconds", 12.346},
         {"outcome", "record_error"},
         {"device_byte", "11"},
         {"device_code", "0101"},
         {"bit_rate", 500000},
         {"board", "B-17"},
         {"job", 42},
         {"verified", nullptr},
         {"device_total", nullptr}}}},
      {"a MAC job's result, unrecorded, without a board",
       [&](JsonObserver& o) {
         // An empty board name and a missing job number are both written as null. The mac key is
         // different: it appears only when a suffix is given, here 12:00:0A behind the prefix
         // AA:5C:2E, and is otherwise left out.
         o.Finish({true, 0, 5, MacSuffix{{0x12, 0x00, 0x0A}}, std::nullopt, "", std::nullopt},
                  &done);
       },
       {{{"event", "result"},
         {"port", "P"},
         {"time", time(0)},
         {"ok", true},
         {"exit", 0},
         {"seconds", 5.0},
         {"outcome", "ok"},
         {"device_byte", nullptr},
         {"device_code", nullptr},
         {"bit_rate", nullptr},
         {"board", nullptr},
         {"job", nullptr},
         {"verified", nullptr},
         {"device_total", nullptr},
         {"mac", "AA:5C:2E:12:00:0A"}}}},
      {"a verified write, and one whose flash does not hold what was sent",
       [&](JsonObserver& o) {
         // Both results go to one observer, so the second has time(1). The key verified tells
         // true, false and, in the cases without a verification, null.
         o.Finish({true, 0, 5, std::nullopt, std::nullopt, "", std::nullopt}, &verified);
         o.Finish({false, 1, 5, std::nullopt, std::nullopt, "", std::nullopt}, &mismatch);
       },
       {{{"event", "result"},
         {"port", "P"},
         {"time", time(0)},
         {"ok", true},
         {"exit", 0},
         {"seconds", 5.0},
         {"outcome", "ok"},
         {"device_byte", nullptr},
         {"device_code", nullptr},
         {"bit_rate", nullptr},
         {"board", nullptr},
         {"job", nullptr},
         {"verified", true},
         {"device_total", "0007A1B3"}},
        {{"event", "result"},
         {"port", "P"},
         {"time", time(1)},
         {"ok", false},
         {"exit", 1},
         {"seconds", 5.0},
         {"outcome", "verify_failed"},
         {"device_byte", nullptr},
         {"device_code", nullptr},
         {"bit_rate", nullptr},
         {"board", nullptr},
         {"job", nullptr},
         {"verified", false},
         {"device_total", "0007A0B3"}}}},
      {"a MAC job done whose end the ledger did not record",
       [&](JsonObserver& o) {
         // The fifth value, false, adds the key recorded at the end of the line; the cases that
         // leave it unset have no such key. The outcome stays "ok" because it comes from the
         // report, though ok is false and the exit status is 3.
         o.Finish({false, 3, 5, MacSuffix{{0x12, 0x00, 0x0B}}, false, "B-18", 7}, &done);
       },
       {{{"event", "result"},
         {"port", "P"},
         {"time", time(0)},
         {"ok", false},
         {"exit", 3},
         {"seconds", 5.0},
         {"outcome", "ok"},
         {"device_byte", nullptr},
         {"device_code", nullptr},
         {"bit_rate", nullptr},
         {"board", "B-18"},
         {"job", 7},
         {"verified", nullptr},
         {"device_total", nullptr},
         {"mac", "AA:5C:2E:12:00:0B"},
         {"recorded", false}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new run for each case sets the wall clock's count back to 0, which the expected times
    // count on.
    JsonRun run;
    c.events(run.observer);
    const std::vector<ordered_json> lines = run.OrderedEvents();
    // Stops the test on a different count, so that the loop below cannot index past the shorter
    // list.
    ASSERT_EQ(lines.size(), c.lines.size());
    // The text is compared, not the values: the library holds 5 and 5.0 equal, but their text
    // differs, and the text also fixes the order of the keys.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].dump(), c.lines[i].dump());
  }
}

TEST(JsonProgress, PerRecordAtMostTenASecondAndAlwaysTheLast) {
  // Records faster than the interval, slower than it, with no time passing at all, and just under
  // it. At 30 ms the first record that may be told is the fourth, at 120 ms, with 512 bytes done.
  struct Case {
    std::chrono::milliseconds per_record;
    int records;
  } cases[] = {{30ms, 50}, {200ms, 8}, {0ms, 20}, {99ms, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_record.count());
    JsonRun run;
    // For 50 records the total is 6395 while 50 times 128 is 6400, so the last count is cut to the
    // total and is no multiple of 128.
    const std::int64_t total = 128 * c.records - 5;  // the last record passes the end
    run.observer.OnPhase({.phase = JobPhase::Programming, .total = total});
    std::vector<std::pair<std::int64_t, Time>> sent;  // done, when: from the output
    // Events() parses the whole output again at each call; this marks how many of its events were
    // already handled.
    std::size_t seen = 0;
    // Gives each new progress event the fake time of this moment, so it must run after every call
    // to the observer and before the clock moves again.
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
      // The clock moves before the record is reported, so record k comes at k times per_record.
      run.now += c.per_record;
      run.observer.OnBytes({std::min<std::int64_t>(128 * k, total), total});
      collect();
    }
    // The first and last entries are read next, and both a start and an end must be there.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().first, 0);
    EXPECT_EQ(sent.back().first, total);
    // Leaves out the first entry, which has none before it, and the last, which may follow its
    // forerunner sooner than the interval. With 0 ms per record only those two remain and the loop
    // does nothing.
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
// and the events after it keep their order; a code read after the start went out comes in a
// device event, and the result names it in every case.
TEST(JsonStart, TheDeviceCodeTheInquiryRead) {
  test::TempDir dir;
  const std::string file =
      dir.Write("fw.mot", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
  // The field code is what the start event must name, which is null both when no code was read and
  // when the start went out too early to know it; order lists the event names as written.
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
      // The countdown goes out as it happens: the start event before the code is known, the
      // code in a device event once it is read.
      {"seated-late=2500",
       10,
       nullptr,
       // reading, preparing, two seconds counted down (the board is heard at the third
       // byte), preparing again, the code, writing
       {"start", "status", "status", "status", "status", "status", "device", "progress", "status",
        "progress", "message", "result"}},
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
    // The exit status is 0 even for the failing cases; of the result event only its place and its
    // device code are checked here.
    run.observer.Finish({.ok = report.result == JobResult::Done, .exit_status = 0}, &report);
    std::fflush(run.out);
    const auto events = run.Events();
    std::vector<std::string> order;
    for (const auto& e : events) order.push_back(e["event"]);
    EXPECT_EQ(order, c.order);
    // front() and back() below need at least one event.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["device_code"], c.code);
    // What the inquiry really read, which c.code cannot always tell: null for "silent", "0101" for
    // the late board whose start event had null, and otherwise c.code itself, such as "0102".
    const nlohmann::json read = c.fault && std::string(c.fault) == "silent"
                                    ? nlohmann::json()
                                    : nlohmann::json(c.code.is_null() ? "0101" : c.code);
    for (const auto& e : events)
      if (e["event"] == "device") {
        EXPECT_EQ(e["device_code"], read);
      }
    EXPECT_EQ(events.back()["device_code"], read);
  }
}

}  // namespace
}  // namespace qm::cli
