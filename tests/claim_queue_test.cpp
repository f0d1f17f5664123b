// The order of the station's MAC claims: tickets served in the order taken, a ticket given up
// before its turn passed over, and a wait that ends without its turn once told to look again.
#include "station/claim_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace qm::station {
namespace {

constexpr auto kBound = std::chrono::seconds(60);
const auto kNever = [] { return false; };

TEST(ClaimQueue, ServesTicketsInOrderAndPassesOverOnesGivenUp) {
  ClaimQueue queue;
  const std::uint64_t first = queue.Take();
  const std::uint64_t second = queue.Take();
  const std::uint64_t third = queue.Take();
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);

  // The third waits while the first is served.
  auto third_served = std::async(std::launch::async, [&] { return queue.Await(third, kNever); });
  EXPECT_TRUE(queue.Await(first, kNever));
  EXPECT_EQ(third_served.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  queue.Leave(second);  // given up before its turn
  EXPECT_EQ(third_served.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  queue.Leave(first);  // the turn passes over the second to the third
  ASSERT_EQ(third_served.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(third_served.get());
}

TEST(ClaimQueue, AWaitToldToLookAgainEndsWithoutItsTurn) {
  ClaimQueue queue;
  const std::uint64_t first = queue.Take();
  const std::uint64_t second = queue.Take();
  std::atomic<bool> cancelled{false};
  auto served = std::async(std::launch::async,
                           [&] { return queue.Await(second, [&] { return cancelled.load(); }); });
  EXPECT_EQ(served.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  cancelled = true;
  queue.Wake();
  ASSERT_EQ(served.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(served.get());  // the first still holds the turn
  queue.Leave(second);
  queue.Leave(first);
  const std::uint64_t third = queue.Take();
  EXPECT_TRUE(queue.Await(third, kNever));  // both before it are done
}

}  // namespace
}  // namespace qm::station
