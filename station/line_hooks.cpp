#include "station/line_hooks.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace qm::station {

const std::string& LineHooks::For(HookEvent event) const {
  switch (event) {
    case HookEvent::Pass:
      return on_pass;
    case HookEvent::Fail:
      return on_fail;
    case HookEvent::Empty:
      break;
  }
  return on_empty;
}

std::optional<std::vector<std::string>> CommandWords(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (const char c : command) {
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        word += c;
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '"' || c == '\'')
      quote = c;
    else
      word += c;
  }
  if (quote != 0) return std::nullopt;
  if (in_word) words.push_back(std::move(word));
  if (words.empty()) return std::nullopt;
  return words;
}

struct HookRunner::State {
  LineHooks hooks;
  std::function<void(const HookFailure&)> failed;
  std::chrono::milliseconds bound;
  std::mutex mutex;
  // Each command's run and whether it has ended; ended ones are joined at the next Run.
  struct Running {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<Running> running;
};

HookRunner::HookRunner(LineHooks hooks, std::function<void(const HookFailure&)> failed,
                       std::chrono::milliseconds bound)
    : state_(std::make_unique<State>()) {
  state_->hooks = std::move(hooks);
  state_->failed = std::move(failed);
  state_->bound = bound;
}

HookRunner::~HookRunner() {
  std::lock_guard lock(state_->mutex);
  state_->running.clear();  // each thread joined as it goes
}

void HookRunner::Run(HookEvent event, int slot, const std::string& board, const std::string& code) {
  const std::string& command = state_->hooks.For(event);
  if (command.empty()) return;
  HookFailure failure{slot, event, command, {}};
  std::optional<std::vector<std::string>> words = CommandWords(command);
  if (!words) {  // the station file's check refuses such a line: nothing to run
    failure.run.why = "no command";
    if (state_->failed) state_->failed(failure);
    return;
  }
  words->insert(words->end(), {std::to_string(slot), board, code});
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->running, [](const State::Running& run) { return run.done->load(); });
  State& state = *state_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  state.running.push_back(
      {done, std::jthread([&state, done, failure = std::move(failure),
                           words = std::move(*words)]() mutable {
         failure.run = RunBounded(words, state.bound);
         if (!(failure.run.end == ProcessEnd::Exited && failure.run.exit_code == 0) && state.failed)
           state.failed(failure);
         done->store(true);
       })});
}

}  // namespace qm::station
