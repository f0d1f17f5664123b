/*
 * Lays out text by the columns it takes on a terminal, not by its bytes. FirstChar decodes one
 * character at a time, and measuring, clipping and wrapping all advance by its result, so they
 * agree on where characters end. BoardLine and SummaryLines build their lines from these three and
 * keep the last column free. No state is kept between calls.
 */
#include "cli/board_layout.h"

#include <algorithm>
#include <cstdio>

namespace qm::cli {

namespace {

// One character at the start of `text`: its length in bytes (at least 1) and its code point
// (the byte itself when it does not begin valid UTF-8).
struct Char {
  std::size_t length;
  char32_t code;
};

// `text` must not be empty, since its first byte is read unchecked; the callers test for that. A
// failed check returns length 1, so a caller's loop still moves on.
Char FirstChar(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  // 0x80 to 0xC1 cannot begin a character and give 0, which the next line turns into a single
  // byte.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length <= 1 || lead > 0xF4 || length > text.size()) return {1, lead};
  // The mask keeps the lead byte's payload bits. For E3 80 82 it is 0x0F, leaving 3, and the loop
  // goes 3, 0xC0, 0x3002: the ideographic full stop.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {1, lead};
    code = code << 6 | (byte(i) & 0x3F);
  }
  return {length, code};
}

bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::size_t ColumnsOf(char32_t c) {
  return Wide(c) ? 2 : 1;
}

// A line may break after this character.
bool BreakAfter(char32_t c) {
  return c == U' ' || c == U'/' || c == U'。' || c == U'、';
}

std::string_view DropLeadingSpaces(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

}  // namespace

std::size_t DisplayColumns(std::string_view text) {
  std::size_t columns = 0;
  while (!text.empty()) {
    const Char c = FirstChar(text);
    columns += ColumnsOf(c.code);
    text.remove_prefix(c.length);
  }
  return columns;
}

std::string_view ClipToColumns(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const Char c = FirstChar(text.substr(at));
    if (used + ColumnsOf(c.code) > columns) break;
    used += ColumnsOf(c.code);
    at += c.length;
  }
  return text.substr(0, at);
}

// Fills a line up to `columns`, then goes back to the last break if that keeps at least half of
// the bytes: with 10 bytes fitted, a break at 5 is used and one at 4 is not.
std::vector<std::string> WrapToColumns(std::string_view text, std::size_t columns) {
  // Two columns let a wide character fit; with one, `at` would stay 0 and the loop would never
  // end.
  columns = std::max<std::size_t>(columns, 2);
  std::vector<std::string> pieces;
  do {
    if (!pieces.empty()) text = DropLeadingSpaces(text);
    std::size_t used = 0;
    std::size_t at = 0;
    std::size_t last_break = 0;  // bytes up to the last place to break, 0: none yet
    while (at < text.size()) {
      const Char c = FirstChar(text.substr(at));
      if (used + ColumnsOf(c.code) > columns) break;
      used += ColumnsOf(c.code);
      at += c.length;
      if (BreakAfter(c.code)) last_break = at;
    }
    // Break where the text allows, unless that leaves less than half the line used.
    const std::size_t end = at < text.size() && last_break * 2 >= at ? last_break : at;
    std::string_view piece = text.substr(0, end);
    while (!piece.empty() && piece.back() == ' ' && end < text.size()) piece.remove_suffix(1);
    pieces.emplace_back(piece);
    // `end` still counts the spaces trimmed from the piece, so they do not come back on the next
    // line.
    text.remove_prefix(end);
  } while (!DropLeadingSpaces(text).empty());
  return pieces;
}

std::string BoardLine(const BoardLineState& state, std::size_t port_width, std::size_t columns) {
  std::string line(state.port);
  line.append(port_width > DisplayColumns(state.port) ? port_width - DisplayColumns(state.port) : 0,
              ' ');
  line += "  ";
  if (state.shown) {
    constexpr std::int64_t kWidth = 20;
    // A maximum of 0 would divide by zero. With position 5 of 8 the bar gets 12 marks and the
    // percent is 62.
    const std::int64_t max = std::max<std::int64_t>(state.maximum, 1);
    const auto filled = std::clamp<std::int64_t>(state.position * kWidth / max, 0, kWidth);
    const auto percent = std::clamp<std::int64_t>(state.position * 100 / max, 0, 100);
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%% ", static_cast<int>(percent));
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kWidth - filled), '.') + tail;
  }
  line += state.text;
  // Tested first because 0 - 1 would wrap to a huge unsigned width.
  if (columns == 0) return line;
  return std::string(ClipToColumns(line, columns - 1));
}

std::vector<std::string> SummaryLines(const std::vector<SummaryRow>& rows, std::size_t columns) {
  constexpr std::size_t kRateWidth = 6;  // up to 500000
  std::size_t width = 4;
  for (const SummaryRow& row : rows) width = std::max(width, DisplayColumns(row.port));
  // Pads by display columns, which printf's field width would not do for wide characters.
  const auto pad = [](const std::string& text, std::size_t to) {
    const std::size_t shown = DisplayColumns(text);
    return text + std::string(to > shown ? to - shown : 0, ' ');
  };
  std::size_t code_width = 4;
  for (const SummaryRow& row : rows) code_width = std::max(code_width, DisplayColumns(row.code));
  std::vector<std::string> lines;
  char number[32];
  lines.push_back(pad("port", width) + "  seconds  " + pad("bit/s", kRateWidth) + "  " +
                  pad("MAC", 17) + "  " + pad("code", code_width) + "  outcome");
  for (const SummaryRow& row : rows) {
    std::snprintf(number, sizeof number, "%7.1f", row.seconds);
    std::string line = pad(row.port, width) + "  " + number + "  " + pad(row.bit_rate, kRateWidth) +
                       "  " + pad(row.mac, 17) + "  " + pad(row.code, code_width) + "  ";
    // The strict comparison leaves the last column free: at 80 columns, 79 still fit.
    if (columns == 0 || DisplayColumns(line) + DisplayColumns(row.outcome) < columns) {
      lines.push_back(line + row.outcome);
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::string(ClipToColumns(line, columns - 1)));
    // The indent of 2 and a piece of `columns` - 3 make `columns` - 1 at most.
    for (const std::string& piece : WrapToColumns(row.outcome, columns > 4 ? columns - 3 : 2))
      lines.push_back("  " + piece);
  }
  return lines;
}

}  // namespace qm::cli
