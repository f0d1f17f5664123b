/*
 * Keeps what one slot's tile shows in step with the slot's events and writes it out as text. A
 * start replaces the caller's TileState, phase and byte events update it while the job runs, and
 * the end fills in the result and its wording; a later event may then withdraw the notice about a
 * kept end. The line functions only read: they turn a tile, the counters, the stock or the day's
 * figures into one tab-separated line without a line break.
 */
#include "station_ui/tile_state.h"

#include <cstdio>

#include "station_ui/station_texts.h"

namespace qm::station_ui {
namespace {

// The device's error byte as the tile shows it: two upper-case hex digits; empty when none.
std::string ByteText(const std::optional<std::uint8_t>& byte) {
  if (!byte) return {};
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", *byte);
  return digits;
}

const char* KindWord(TileKind kind) {
  switch (kind) {
    case TileKind::Idle:
      return "idle";
    case TileKind::Running:
      return "running";
    case TileKind::Passed:
      return "passed";
    case TileKind::Failed:
      return "failed";
    case TileKind::Refused:
      return "refused";
  }
  // Reached only by a value outside the enumerators; every named kind has returned above.
  return "idle";
}

// A value on one line: tabs, carriage returns and line feeds become spaces.
std::string OneLine(std::string value) {
  for (char& c : value)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return value;
}

// One decimal, rounded: a fraction of 0.6667 gives "66.7".
std::string PercentText(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", fraction * 100.0);
  return text;
}

}  // namespace

void Started(TileState& tile, const std::string& board) {
  // Built from defaults, so whatever isn't copied here is reset: percent to -1, the MAC to none,
  // end_kept, board_passed and awaiting_removal to false. The board is copied before the tile is
  // overwritten, so `board` may refer to the tile's own string.
  TileState next;
  next.port = tile.port;
  next.disabled = tile.disabled;
  next.kind = TileKind::Running;
  next.board = board;
  tile = std::move(next);
}

void Phase(TileState& tile, const PhaseEvent& event) {
  if (StatusOf(event) != PhaseStatus::Keep) tile.phase = event;
}

void Bytes(TileState& tile, std::int64_t sent, std::int64_t total) {
  // Keeps the last percent and avoids a division by zero.
  if (total <= 0) return;
  // Multiplied before dividing, since sent / total alone would stay 0 until the end. The result
  // rounds down: 199 of 200 bytes shows 99, and 100 appears only once sent reaches total.
  tile.percent = static_cast<int>(sent * 100 / total);
}

void Finished(TileState& tile, const station::SlotResult& result) {
  switch (result.end) {
    case station::SlotEnd::Passed:
      tile.kind = TileKind::Passed;
      break;
    case station::SlotEnd::Failed:
      tile.kind = TileKind::Failed;
      break;
    case station::SlotEnd::Refused:
      tile.kind = TileKind::Refused;
      break;
  }
  tile.board = result.board;
  tile.code = result.code;
  tile.device_byte = ByteText(result.device_byte);
  // The branches below fill only the texts that suit this end, so all are emptied first.
  tile.message.clear();
  tile.closing.clear();
  tile.advice.clear();
  tile.ledger_words.clear();
  // A ledger refusal takes precedence over a step's message. board_passed is set only here and
  // relies on Started for its reset to false.
  if (result.refusal) {
    tile.message = text::LedgerRefusal(*result.refusal).toStdString();
    tile.ledger_words = result.refusal->words;
    tile.board_passed = result.refusal->board_passed;
  } else if (result.step) {
    tile.message = text::StepMessage(*result.step).toStdString();
  }
  if (result.end == station::SlotEnd::Refused) {
    tile.advice = text::RefusalNextStep().toStdString();
  } else if (result.end == station::SlotEnd::Failed) {
    // The failing step decides the advice, the closing message only when there is no step. With
    // both, the advice follows the step and the closing text is still shown.
    const MessageEvent* told = result.step      ? &*result.step
                               : result.closing ? &*result.closing
                                                : nullptr;
    if (told) tile.advice = text::NextStepText(NextStepOf(told->outcome.outcome)).toStdString();
    if (result.closing) tile.closing = text::ClosingMessage(*result.closing).toStdString();
  }
  // An unrecorded job takes the notice's place; the ordinary notice is worded only without one.
  tile.notice = result.unrecorded
                    ? text::LedgerUnrecorded(*result.unrecorded).toStdString()
                    : text::LedgerNoticeText(result.notice_said, result.notice_words, result.notice)
                          .toStdString();
  tile.end_kept = result.end_kept;
  tile.mac = result.mac;  // not the claim's, when the ledger took it back
  tile.elapsed = result.elapsed;
  tile.first_attempt = result.first_attempt;
  tile.verified = result.verified;
  tile.percent = -1;
  tile.phase.reset();
}

void EndSent(TileState& tile, bool mac_given_back) {
  // Started clears end_kept, so word about an earlier job's end leaves a restarted slot alone.
  if (!tile.end_kept || tile.busy()) return;
  tile.end_kept = false;
  tile.notice.clear();
  if (mac_given_back) tile.mac.reset();
}

std::string StateLine(int slot, const TileState& tile) {
  std::string line = "slot=" + std::to_string(slot);
  // The tab goes before each field, so the line never ends in one. Empty values are still written,
  // which keeps the number and order of fields fixed.
  const auto add = [&line](const char* key, const std::string& value) {
    line += '\t';
    line += key;
    line += '=';
    line += OneLine(value);
  };
  add("state", KindWord(tile.kind));
  add("port", tile.port);
  add("board", tile.board);
  add("mac", tile.mac ? FormatMacAddress(*tile.mac) : std::string());
  // A percent of 0 is written as "0"; only -1, no bytes yet, leaves the field empty.
  add("percent", tile.busy() && tile.percent >= 0 ? std::to_string(tile.percent) : std::string());
  add("ms", tile.busy() ? std::string() : std::to_string(tile.elapsed.count()));
  add("code", tile.code);
  add("message", tile.message);
  add("advice", tile.advice);
  add("notice", tile.notice);
  // Three outcomes: empty while running or when no check was asked for, otherwise yes or no.
  add("verified", tile.busy() || !tile.verified ? std::string() : *tile.verified ? "yes" : "no");
  add("disabled", tile.disabled ? "yes" : "no");
  add("removal", tile.awaiting_removal ? "yes" : "no");
  return line;
}

std::string CountersLine(const station::StationCounters& counters) {
  return "counters\tpassed=" + std::to_string(counters.passed) +
         "\tfailed=" + std::to_string(counters.failed) + "\tyield=" + PercentText(counters.Yield());
}

std::string StockLine(const std::optional<std::int64_t>& free) {
  // Kept apart from "free=0", which means that the ledger answered and has none left.
  if (!free) return "stock\tunknown";
  return "stock\tfree=" + std::to_string(*free);
}

std::string TodayLine(const std::optional<ledger::DayStats>& today) {
  if (!today) return "today\tunknown";
  return "today\tjobs=" + std::to_string(today->jobs) + "\tyield=" + PercentText(today->Yield());
}

}  // namespace qm::station_ui
