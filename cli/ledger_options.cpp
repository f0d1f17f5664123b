// qm5786cli ledger [--ledger LEDGER] init --range XX:XX:XX-XX:XX:XX | list [--csv] | stats |
//                  sync | release [--force] XX:XX:XX --reason TEXT |
//                  mark-used XX:XX:XX --reason TEXT | stats [--day DATE] |
//                  jobs [--board ID] [--port P] [FILTERS] [--csv | --json] |
//                  board ID [FILTERS] [--csv | --json] | check |
//                  serve [--listen ADDR:PORT] [--token-file FILE]
// FILTERS: [--since TIME] [--until TIME] [--station HOST] [--outcome CODE].
// --ledger before the action or after it, and before the command as for mac.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/line_server.h"
#include "cli/local_time.h"
#include "cli_common/command_line.h"
#include "feedback/escaped_text.h"
#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"
#include "ledger/ledger_location.h"

namespace qm::cli {

namespace {

// The ledger's location: --ledger's value when given, else QM5786_LEDGER or the settings
// file's. nullopt, the fault told, when they are at fault.
std::optional<ledger::LedgerLocation> ChosenLedger(const std::string& given) {
  ledger::LedgerLocation chosen = ledger::ChooseLedgerLocation(given);
  if (!chosen.faulty()) return chosen;
  std::fprintf(stderr, "%s: %s\n", std::string(text::kCliName).c_str(),
               ledger::LocationFaultText(chosen).c_str());
  return std::nullopt;
}

// Exit status 2 for a command that needs a ledger where the settings file says `ledger = none`.
int NoLedgerHere(const ledger::LedgerLocation& chosen) {
  std::fprintf(stderr, "%s: %s%s\n", std::string(text::kCliName).c_str(), chosen.line.c_str(),
               std::string(text::kLedgerConfigNone).c_str());
  return 2;
}

// Every outcome code a job record can end with, in the order of the outcomes (a declined MAC
// job after a cancelled one), each once, then the code of the operator's mark-used. The outcomes
// are numbered from 0 without a gap; the first number without a code ends them.
std::vector<std::string> OutcomeCodes() {
  std::vector<std::string> codes;
  std::set<std::string> seen;
  auto add = [&](std::string_view code) {
    if (seen.insert(std::string(code)).second) codes.emplace_back(code);
  };
  for (int i = 0;; ++i) {
    const auto outcome = static_cast<Outcome>(i);
    const std::string_view code = OutcomeCode(outcome);
    if (code == "unknown") break;
    add(code);
    if (outcome == Outcome::Cancelled) add("declined");
  }
  add(ledger::kMarkedUsedCode);  // the operator's word, last
  return codes;
}

// The ledger command's parsed line: the arguments and the texts still to be read.
struct LedgerLine {
  LedgerArgs args;
  std::string range;
  std::string release;
  std::string mark_used;
  const CLI::App* init = nullptr;
  const CLI::App* list = nullptr;
  const CLI::App* stats = nullptr;
  const CLI::App* sync = nullptr;
  const CLI::App* release_command = nullptr;
  const CLI::App* mark_used_command = nullptr;
  const CLI::App* jobs = nullptr;
  const CLI::App* board = nullptr;
  const CLI::App* check = nullptr;
  const CLI::App* serve = nullptr;
};

// The filters jobs and board share, read into UTC and checked; the exit status of a usage
// error, or nullopt.
std::optional<int> ReadFilters(ledger::JobFilter& filter, const Invocation& invocation) {
  for (auto [given, name, day_end] :
       {std::tuple{&filter.since, "--since", false}, std::tuple{&filter.until, "--until", true}}) {
    if (given->empty()) continue;
    const std::optional<std::string> utc = UtcOfGiven(*given, day_end);
    if (!utc)
      return UsageError(invocation.app, std::string(name) + std::string(text::kCliTimeInvalid),
                        invocation.usage);
    *given = *utc;
  }
  if (!filter.code.empty()) {
    const std::vector<std::string> codes = OutcomeCodes();
    if (std::find(codes.begin(), codes.end(), filter.code) == codes.end()) {
      std::string known;
      for (const std::string& code : codes) known += (known.empty() ? "" : ", ") + code;
      return UsageError(invocation.app, std::string(text::kCliOutcomeUnknown) + known,
                        invocation.usage);
    }
  }
  // Ports are stored as shown; hosts as the system names them.
  filter.port = EscapedText(filter.port);
  return std::nullopt;
}

// Reads the action and its values; the exit status of a usage error, or nullopt.
std::optional<int> ReadAction(LedgerLine& line, const Invocation& invocation) {
  LedgerArgs& args = line.args;
  if (*line.init) {
    const std::optional<ledger::Range> range = ledger::ParseRange(line.range);
    if (!range) return UsageError(invocation.app, text::kCliRangeInvalid, invocation.usage);
    args.action = LedgerAction::Init;
    args.range = *range;
  } else if (*line.list) {
    args.action = LedgerAction::List;
  } else if (*line.sync) {
    args.action = LedgerAction::Sync;
  } else if (*line.check) {
    args.action = LedgerAction::Check;
  } else if (*line.serve) {
    args.action = LedgerAction::Serve;
    const std::optional<ListenAddress> listen = ParseListen(args.listen);
    if (!listen) return UsageError(invocation.app, text::kCliListenInvalid, invocation.usage);
    if (!IsLoopback(listen->host) && args.token_file.empty())
      return UsageError(invocation.app, text::kCliListenNeedsToken, invocation.usage);
  } else if (*line.release_command) {
    const std::optional<MacSuffix> suffix = ParseMacArgument(line.release);
    if (!suffix) return UsageError(invocation.app, text::kMacInvalid, invocation.usage);
    args.action = LedgerAction::Release;
    args.suffix = *suffix;
  } else if (*line.mark_used_command) {
    const std::optional<MacSuffix> suffix = ParseMacArgument(line.mark_used);
    if (!suffix) return UsageError(invocation.app, text::kMacInvalid, invocation.usage);
    args.action = LedgerAction::MarkUsed;
    args.suffix = *suffix;
  } else if (*line.board) {
    args.action = LedgerAction::Board;
    return ReadFilters(args.filter, invocation);
  } else if (*line.jobs) {
    args.action = LedgerAction::Jobs;
    return ReadFilters(args.filter, invocation);
  } else if (*line.stats && !args.day.empty()) {
    if (!LocalDaySpan(args.day))
      return UsageError(invocation.app, text::kCliDayInvalid, invocation.usage);
  }
  return std::nullopt;
}

}  // namespace

CliCommand AddLedgerCommand(CLI::App& app) {
  auto line = std::make_shared<LedgerLine>();
  auto s = [](std::string_view text) { return std::string(text); };
  const CLI::Validator not_empty = NotEmpty(text::kCliNotEmpty);
  CLI::App* command = app.add_subcommand("ledger", s(text::kCliLedgerHelp));
  command->require_subcommand(1);
  auto add_location = [&](CLI::App* on) {
    on->add_option("--ledger", line->args.location, s(text::kCliLedgerFileHelp))
        ->type_name("LEDGER")
        ->check(not_empty);
  };
  add_location(command);
  CLI::App* init = command->add_subcommand("init", s(text::kCliLedgerInitHelp));
  init->add_option("--range", line->range, s(text::kCliLedgerRangeHelp))
      ->type_name("XX:XX:XX-XX:XX:XX")
      ->required();
  CLI::App* list = command->add_subcommand("list", s(text::kCliLedgerListHelp));
  list->add_flag("--csv", line->args.csv, s(text::kCliLedgerCsvHelp));
  CLI::App* stats = command->add_subcommand("stats", s(text::kCliLedgerStatsHelp));
  stats->add_option("--day", line->args.day, s(text::kCliLedgerDayHelp))
      ->type_name("DATE")
      ->check(not_empty);
  CLI::App* release = command->add_subcommand("release", s(text::kCliLedgerReleaseHelp));
  release->add_option("XX:XX:XX", line->release, s(text::kCliLedgerSuffixHelp))
      ->type_name("")
      ->required();
  release->add_flag("--force", line->args.force, s(text::kCliLedgerForceHelp));
  release->add_option("--reason", line->args.reason, s(text::kCliLedgerReleaseReasonHelp))
      ->type_name("TEXT")
      ->required()
      ->check(not_empty);
  CLI::App* mark_used = command->add_subcommand("mark-used", s(text::kCliLedgerMarkUsedHelp));
  mark_used->add_option("XX:XX:XX", line->mark_used, s(text::kCliLedgerSuffixHelp))
      ->type_name("")
      ->required();
  mark_used->add_option("--reason", line->args.reason, s(text::kCliLedgerReasonHelp))
      ->type_name("TEXT")
      ->required()
      ->check(not_empty);
  CLI::App* sync = command->add_subcommand("sync", s(text::kCliLedgerSyncHelp));
  CLI::App* check = command->add_subcommand("check", s(text::kCliLedgerCheckHelp));
  CLI::App* serve = command->add_subcommand("serve", s(text::kCliLedgerServeHelp));
  serve->add_option("--listen", line->args.listen, s(text::kCliLedgerListenHelp))
      ->type_name("ADDR:PORT")
      ->check(not_empty);
  serve->add_option("--token-file", line->args.token_file, s(text::kCliLedgerTokenFileHelp))
      ->type_name("FILE")
      ->check(not_empty);
  LedgerArgs& args = line->args;
  auto add_format = [&](CLI::App* on) {
    CLI::Option* csv = on->add_flag("--csv", args.csv, s(text::kCliLedgerJobsCsvHelp));
    on->add_flag("--json", args.json, s(text::kCliLedgerJsonHelp))->excludes(csv);
  };
  CLI::App* jobs = command->add_subcommand("jobs", s(text::kCliLedgerJobsHelp));
  jobs->add_option("--board", args.filter.board, s(text::kCliLedgerJobsBoardHelp))
      ->type_name("ID")
      ->check(not_empty);
  jobs->add_option("--port", args.filter.port, s(text::kCliLedgerJobsPortHelp))
      ->type_name("PORT")
      ->check(not_empty);
  auto add_filters = [&](CLI::App* on) {
    on->add_option("--since", args.filter.since, s(text::kCliLedgerSinceHelp))
        ->type_name("TIME")
        ->check(not_empty);
    on->add_option("--until", args.filter.until, s(text::kCliLedgerUntilHelp))
        ->type_name("TIME")
        ->check(not_empty);
    on->add_option("--station", args.filter.host, s(text::kCliLedgerStationHelp))
        ->type_name("HOST")
        ->check(not_empty);
    on->add_option("--outcome", args.filter.code, s(text::kCliLedgerOutcomeHelp))
        ->type_name("CODE")
        ->check(not_empty);
  };
  add_filters(jobs);
  add_format(jobs);
  CLI::App* board = command->add_subcommand("board", s(text::kCliLedgerBoardHelp));
  board->add_option("ID", args.filter.board, s(text::kCliLedgerBoardIdHelp))
      ->type_name("")
      ->required()
      ->check(not_empty);
  add_filters(board);
  add_format(board);
  for (CLI::App* action : {init, list, stats, release, mark_used, sync, jobs, board, check, serve})
    add_location(action);
  line->init = init;
  line->list = list;
  line->stats = stats;
  line->sync = sync;
  line->release_command = release;
  line->mark_used_command = mark_used;
  line->jobs = jobs;
  line->board = board;
  line->check = check;
  line->serve = serve;
  return {command, [line](const Invocation& invocation) {
            std::optional<ledger::LedgerLocation> location =
                ChosenLedger(line->args.location.empty() ? invocation.ledger : line->args.location);
            if (!location) return 2;
            if (location->none) return NoLedgerHere(*location);
            line->args.location = std::move(location->location);
            if (auto refused = ReadAction(*line, invocation)) return *refused;
            return LedgerCommand(line->args);
          }};
}

}  // namespace qm::cli
