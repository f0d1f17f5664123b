/*
 * Checks ReadTimer's deadline arithmetic on invented times, without waiting: the earlier of the
 * total limit from the start and, once bytes have arrived, the interval after the latest arrival.
 */
#include <gtest/gtest.h>

#include "serial/read_timer.h"

namespace qm {
namespace {

using std::chrono::milliseconds;

TEST(ReadTimer, CompletionRule) {
  ReadTimeouts t;  // 500 ms interval, 10 ms per byte, 1,000 ms constant
  struct Case {
    const char* what;
    std::size_t n;
    std::vector<int> byte_ms;  // arrival times relative to the start
    // For 32 bytes the total is 32 x 10 + 1,000 = 1,320; a last byte at 500 gives 1,000, one at
    // 900 would give 1,400, so 1,320 holds.
    int deadline_ms;
  } cases[] = {
      {"silent 1-byte read", 1, {}, 1010},
      {"silent 2-byte read", 2, {}, 1020},
      {"silent 32-byte read", 32, {}, 1320},
      {"7 bytes then silence", 32, {100}, 600},
      {"bytes 400 ms apart keep it going", 32, {100, 500, 900}, 1320},  // total wins
      {"gap restarts after each byte", 32, {100, 500}, 1000},
      {"late first byte", 32, {1200}, 1320},
  };
  for (const auto& c : cases) {
    // The nonzero start catches a deadline not counted from it.
    ReadTimer timer(milliseconds(5000), c.n, t);
    for (int ms : c.byte_ms) timer.OnBytes(milliseconds(5000 + ms));
    EXPECT_EQ(timer.Deadline(), milliseconds(5000 + c.deadline_ms)) << c.what;
  }
}

TEST(ReadTimer, ConstantIsTheCallersValue) {
  ReadTimeouts t;
  t.constant = milliseconds(250);
  // 4 x 10 + 250 = 290.
  EXPECT_EQ(ReadTimer(milliseconds(0), 4, t).Deadline(), milliseconds(290));
}

}  // namespace
}  // namespace qm
