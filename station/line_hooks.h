// The line's lights: commands the station file names for a slot's pass, its fail and a claim
// that found the MAC range empty, so that a tower light or a buzzer follows the station:
//   on_pass = PROGRAM [ARG...]    after a slot passed
//   on_fail = PROGRAM [ARG...]    after a slot failed (a fault, a cancel, a pulled adapter)
//   on_empty = PROGRAM [ARG...]   after a MAC slot was refused because no free MAC was left
// Each runs without a shell: the value is split into words at blanks (a word may be quoted with
// "..." or '...', nothing else is special), PROGRAM is a path, and the slot's number, its board
// (empty when none was scanned) and the outcome code follow the words as three arguments. A
// command runs off the slot's thread and the window's, at most kHookBound, then it is killed;
// one that cannot start, fails or is killed is told to the observer, never to the slot.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station/bounded_process.h"

namespace qm::station {

inline constexpr std::chrono::milliseconds kHookBound{5000};

enum class HookEvent { Pass, Fail, Empty };

// The commands as the station file writes them; empty: none.
struct LineHooks {
  std::string on_pass;
  std::string on_fail;
  std::string on_empty;
  const std::string& For(HookEvent event) const;
  friend bool operator==(const LineHooks&, const LineHooks&) = default;
};

// The words of a command; nullopt when a quote is not closed or there is no word.
std::optional<std::vector<std::string>> CommandWords(std::string_view command);

// A hook that did not end well.
struct HookFailure {
  int slot = 0;
  HookEvent event = HookEvent::Pass;
  std::string command;  // as the station file writes it
  ProcessRun run;       // not Exited with 0
};

// Runs the hooks, each on a thread of its own; `failed` hears each failure on that thread.
// Destruction waits for the commands still running (each at most `bound`).
class HookRunner {
 public:
  HookRunner(LineHooks hooks, std::function<void(const HookFailure&)> failed,
             std::chrono::milliseconds bound = kHookBound);
  ~HookRunner();
  HookRunner(const HookRunner&) = delete;
  HookRunner& operator=(const HookRunner&) = delete;

  // Runs the event's command, if there is one, with the slot, board and code; returns at once.
  void Run(HookEvent event, int slot, const std::string& board, const std::string& code);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::station
