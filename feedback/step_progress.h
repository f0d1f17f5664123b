// The progress bar over an image, in twentieths of it: after each acknowledged record the bar
// takes one step at most, once the bytes sent pass the next step; it never passes the image's
// size. The window, the console and the per-port board all move by this rule.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qm {

class StepProgress {
 public:
  StepProgress() = default;
  // A bar from 0 to `total` (the image's bytes) with a step of a twentieth of it.
  explicit StepProgress(std::int64_t total) : total_(total), step_(total / 20), next_(step_) {}

  // After a record: `sent` bytes acknowledged so far. Returns whether the bar took a step.
  bool Sent(std::int64_t sent) {
    if (sent <= next_) return false;
    next_ += step_;
    position_ = std::min(position_ + step_, total_);
    return true;
  }

  std::int64_t total() const { return total_; }
  std::int64_t step() const { return step_; }
  // Where the bar stands: the steps taken, at most the total.
  std::int64_t position() const { return position_; }

 private:
  std::int64_t total_ = 0;
  std::int64_t step_ = 0;
  std::int64_t next_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace qm
