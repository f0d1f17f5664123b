/*
 * Turns repeated reads of the ledger's last hour into numbered server-sent events. Poll reads the
 * ledger before it takes the lock, then updates told_, open_ and ends_ together and wakes the
 * waiters; a reader starts at Next() and keeps its own position for WaitFor.
 */
#include "cli/job_feed.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "cli/job_rows.h"

namespace qm::cli {

namespace {

constexpr std::time_t kWindowSeconds = 3600;
constexpr std::size_t kKeptEnds = 256;

std::string UtcSecondsAgo(std::time_t seconds) {
  const std::time_t when = std::time(nullptr) - seconds;
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

bool JobFeed::Poll(ledger::Ledger& ledger) {
  ledger::JobFilter filter;
  filter.since = UtcSecondsAgo(kWindowSeconds);
  std::vector<ledger::JobRow> ended, running;
  const ledger::LedgerResult<std::int64_t> read =
      ledger.JobsEach(filter, [&](const ledger::JobRow& row) {
        if (row.close.code == ledger::kMarkedUsedCode) return true;
        (row.ended.empty() ? running : ended).push_back(row);
        return true;
      });
  if (!read.ok()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  bool news = false;
  for (const ledger::JobRow& row : ended) {
    open_.erase(row.id);
    // emplace fails for a job already told, so each end goes out once.
    if (!told_.emplace(row.id, row.started).second) continue;
    // The first poll still fills told_, so old ends are not sent by a later one.
    if (!primed_) continue;
    ends_.push_back("data: " + JobJson(row) + "\n\n");
    news = true;
  }
  for (const ledger::JobRow& row : running) open_[row.id] = {row.started, JobJson(row)};
  // A job still running when its start left the window.
  for (auto it = open_.begin(); it != open_.end();) {
    // String order is time order only while the ledger writes starts in the form of UtcSecondsAgo.
    if (it->second.first >= filter.since) {
      ++it;
      continue;
    }
    ends_.push_back("event: overdue\ndata: " + it->second.second + "\n\n");
    news = true;
    it = open_.erase(it);
  }
  primed_ = true;
  // What fell out of the window cannot come again.
  for (auto it = told_.begin(); it != told_.end();)
    it = it->second < filter.since ? told_.erase(it) : std::next(it);
  // first_ moves with each dropped event so that the numbers stay true: 258 events from 0 leave
  // first_ at 2.
  while (ends_.size() > kKeptEnds) {
    ends_.pop_front();
    ++first_;
  }
  if (news) arrived_.notify_all();
  return true;
}

std::int64_t JobFeed::Next() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_ + static_cast<std::int64_t>(ends_.size());
}

std::string JobFeed::WaitFor(std::int64_t& at, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto end = [&] { return first_ + static_cast<std::int64_t>(ends_.size()); };
  if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return at < end(); }))
    return {};
  // A reader still at 0 when first_ is 2 goes on from 2.
  if (at < first_) at = first_;
  return ends_[static_cast<std::size_t>(at++ - first_)];
}

}  // namespace qm::cli
