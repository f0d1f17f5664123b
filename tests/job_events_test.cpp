// The events a job reports, on the in-process device: the golden sequence of a good write job,
// a good MAC job and a job ending in each phase (heartbeats left out), and the heartbeat that
// comes while a job waits on the line.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "job/heartbeat.h"
#include "job/job_engine.h"
#include "job/jobs.h"
#include "sim/sim_port.h"
#include "tests/event_recorder.h"
#include "tests/in_process_device.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using Lines = std::vector<std::string>;
using test::EventRecorder;
using test::InProcessDevice;

const std::string kReading = "phase reading-file format S-record";
const std::string kOpening = "phase opening";
const std::string kDraining = "phase draining cancellable";
const std::string kConnecting = "phase connecting";
const std::string kProgramming16 = "phase programming total 16";
const std::string kEnding = "phase ending";
const std::string kWriteAborted = "message closing warning ok write_aborted";
const std::string kCancelled = "message step error ok cancelled port SIM";

// A line that talks without a break: a byte every millisecond, on the port's fake clock.
class TalkingPort : public sim::SimPort {
 public:
  using SimPort::SimPort;
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    Pause(std::chrono::milliseconds(1));
    buffer[0] = 0xAA;
    return 1;
  }
};

TEST(JobEvents, GoldenSequencesOfTheWriteJob) {
  test::TempDir dir;
  const std::string mot =
      dir.Write("fw.mot", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
  const std::string bad = dir.Write("notes.mot", "hello\n");
  struct Case {
    const char* name;
    std::string file;
    const char* fault;  // the device's fault option
    const char* port;
    const char* cancel_at;  // the event line at which Cancel is pressed (nullptr: never)
    bool talking;           // the port talks without a break
    Lines events;
  } cases[] = {
      {"good",
       mot,
       nullptr,
       "SIM",
       nullptr,
       false,
       {kReading, kOpening, kDraining, kConnecting, kProgramming16, "bytes 16/16", kEnding,
        "message closing information yes write_done", "finished done"}},
      {"file unusable",
       bad,
       nullptr,
       "SIM",
       nullptr,
       false,
       {kReading, kEnding, "message step error ok file_unreadable port SIM", "finished failed"}},
      {"port unusable",
       mot,
       nullptr,
       "COM9",
       nullptr,
       false,
       {kReading, kOpening, kEnding, "message step warning ok port_unusable port COM9",
        "finished failed"}},
      // Before the device answered, a cancel has no message of its own: the closing one alone.
      {"drain cancelled",
       mot,
       nullptr,
       "SIM",
       "phase opening",
       false,
       {kReading, kOpening, kDraining, kEnding, kWriteAborted, "finished failed"}},
      {"synchronisation cancelled",
       mot,
       "silent",
       "SIM",
       kConnecting.c_str(),
       false,
       {kReading, kOpening, kDraining, kConnecting, kEnding, kWriteAborted, "finished failed"}},
      // The port opened, so the job's closing message follows the port's own.
      {"drain flooded",
       mot,
       nullptr,
       "SIM",
       nullptr,
       true,
       {kReading, kOpening, kDraining, kEnding, "message step warning ok port_chatter port SIM",
        kWriteAborted, "finished failed"}},
      {"the device chatters",
       mot,
       "chatter",
       "SIM",
       nullptr,
       false,
       {kReading, kOpening, kDraining, kEnding, "message step warning ok port_chatter port SIM",
        kWriteAborted, "finished failed"}},
      {"no answer",
       mot,
       "silent",
       "SIM",
       nullptr,
       false,
       {kReading, kOpening, kDraining, kConnecting, kEnding,
        "message step warning ok no_answer port SIM", kWriteAborted, "finished failed"}},
      {"a set-up step refused",
       mot,
       "refuse=clock",
       "SIM",
       nullptr,
       false,
       {kReading, kOpening, kDraining, kConnecting, kEnding,
        "message step warning ok clock_mode_error port SIM", kWriteAborted, "finished failed"}},
      {"erase refused",
       mot,
       "refuse=erase",
       "SIM",
       nullptr,
       false,
       {kReading, kOpening, kDraining, kConnecting, kEnding,
        "message step warning ok program_state_error port SIM", kWriteAborted, "finished failed"}},
      {"a record refused",
       mot,
       "record-error=1:11",
       "SIM",
       nullptr,
       false,
       {kReading, kOpening, kDraining, kConnecting, kProgramming16, kEnding,
        "message step warning ok record_error byte 11 port SIM", kWriteAborted, "finished failed"}},
      {"cancel in programming",
       mot,
       nullptr,
       "SIM",
       "bytes 16/16",
       false,
       {kReading, kOpening, kDraining, kConnecting, kProgramming16, "bytes 16/16", kEnding,
        kCancelled, kWriteAborted, "finished failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessDevice dev(c.fault);
    PortOpener opener = dev.Opener();
    if (c.talking)
      opener = [&dev](const std::string&) -> PortPtr {
        return std::make_unique<TalkingPort>(dev.device(), dev.clock);
      };
    CancelToken cancel;
    EventRecorder events;
    events.on_event = [&](const std::string& line) {
      if (c.cancel_at && line == c.cancel_at) cancel.Request();
    };
    RunWriteJob(c.file, c.port, {opener, cancel, events});
    EXPECT_EQ(events.lines(), c.events);
  }
}

TEST(JobEvents, GoldenSequencesOfTheMacJob) {
  const std::string confirm = "message question confirmation ok-cancel mac_confirm";
  const std::string programming =
      "phase programming mac total " + std::to_string(wire::kUserBootImageSize);
  const std::string all = "bytes " + std::to_string(wire::kUserBootImageSize) + "/" +
                          std::to_string(wire::kUserBootImageSize);
  struct Case {
    const char* name;
    MsgResult answer;
    Lines events;  // bytes events other than the last one left out
  } cases[] = {
      {"good",
       MsgResult::Ok,
       {confirm, "phase opening mac", "phase draining mac", "phase connecting mac", programming,
        all, "phase ending mac", "message closing information yes mac_done", "finished done"}},
      {"declined", MsgResult::Cancel, {confirm, "finished declined"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessDevice dev;
    CancelToken cancel;
    EventRecorder events;
    events.answers = {c.answer};
    RunMacJob({0x0A, 0x0B, 0x0F}, "SIM", {dev.Opener(), cancel, events});
    Lines seen;
    for (const std::string& line : events.lines())
      if (!line.starts_with("bytes ") || line == all) seen.push_back(line);
    EXPECT_EQ(seen, c.events);
  }
}

// A port whose reads wait (in real time) until the test lets them go: the job waits on the
// line as long as the test likes.
class HeldPort : public sim::SimPort {
 public:
  HeldPort(sim::Device& device, sim::FakeClock& clock, std::mutex& mutex,
           std::condition_variable_any& changed, const bool& released)
      : SimPort(device, clock), mutex_(mutex), changed_(changed), released_(released) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_; });
    return SimPort::Read(buffer);
  }

 private:
  std::mutex& mutex_;
  std::condition_variable_any& changed_;
  const bool& released_;
};

TEST(JobEvents, HeartbeatsComeWhileTheJobWaitsOnTheLine) {
  test::TempDir dir;
  const std::string mot =
      dir.Write("fw.mot", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
  InProcessDevice dev;
  std::mutex mutex;
  std::condition_variable_any changed;
  bool released = false;
  const PortOpener opener = [&](const std::string&) -> PortPtr {
    return std::make_unique<HeldPort>(dev.device(), dev.clock, mutex, changed, released);
  };
  // The line is let go once a few heartbeats came while the job waited in its first read.
  EventRecorder events;
  events.on_heartbeat = [&] {
    if (events.heartbeats() < 3) return;
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  };
  CancelToken cancel;
  std::jthread bound([&](std::stop_token stop) {  // a job that never ends fails, not hangs
    std::unique_lock lock(mutex);
    changed.wait_for(lock, stop, std::chrono::seconds(30), [&] { return released; });
    if (!released) {
      ADD_FAILURE() << "no heartbeats while the job waited";
      released = true;
      changed.notify_all();
    }
  });
  EXPECT_EQ(RunWriteJob(mot, "SIM", {opener, cancel, events}).result, JobResult::Done);
  EXPECT_GE(events.heartbeats(), 3);
  EXPECT_EQ(events.lines().back(), "finished done");
}

// The ticker itself beats again and again, from its own thread, until it is destroyed; a job's
// engine ticks at least every 50 ms.
TEST(HeartbeatTicker, BeatsAgainAndAgainFromItsOwnThread) {
  static_assert(kHeartbeatPeriod <= std::chrono::milliseconds(50));
  std::mutex mutex;
  std::condition_variable beaten;
  int beats = 0;
  bool elsewhere = true;
  const auto caller = std::this_thread::get_id();
  HeartbeatTicker ticker(std::chrono::milliseconds(1), [&] {
    std::lock_guard lock(mutex);
    ++beats;
    elsewhere = elsewhere && std::this_thread::get_id() != caller;
    beaten.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(beaten.wait_for(lock, std::chrono::seconds(30), [&] { return beats >= 5; }));
  EXPECT_TRUE(elsewhere);
}

#ifdef __linux__
// The threads of this process, as the system counts them.
int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// A beat, and the thread it needs, only for an observer that asks for one.
TEST(JobEngine, BeatsOnlyForAnObserverThatAsks) {
  for (const bool wants : {false, true}) {
    SCOPED_TRACE(wants);
    EventRecorder events;
    events.wants_heartbeat = wants;
    std::mutex mutex;
    std::condition_variable beaten;
    events.on_heartbeat = [&] {
      std::lock_guard lock(mutex);
      beaten.notify_all();
    };
    const int before = Threads();
    {
      JobEngine engine(events, std::chrono::milliseconds(1));
      EXPECT_EQ(Threads(), before + (wants ? 1 : 0));
      if (wants) {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(beaten.wait_for(lock, std::chrono::seconds(30),
                                    [&] { return events.heartbeats() >= 3; }));
      }
      engine.Finished(JobReport{});
    }
    if (!wants) {
      EXPECT_EQ(events.heartbeats(), 0);
    }
    EXPECT_EQ(events.lines(), (Lines{"finished failed"}));
  }
}
#endif

}  // namespace
}  // namespace qm
