// Laying out the several ports' board and summary for a terminal of a given width.
//
// Widths are display columns: a wide character (CJK, full-width forms) takes two, any other
// character one; a byte that does not begin valid UTF-8 counts as one character. The texts
// laid out here hold no control characters (port names come escaped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cli {

// Display columns of a UTF-8 text.
std::size_t DisplayColumns(std::string_view text);

// The longest start of `text` that takes at most `columns` display columns, never cutting a
// character.
std::string_view ClipToColumns(std::string_view text, std::size_t columns);

// Breaks `text` into pieces of at most `columns` display columns each (columns >= 2): after a
// space, "/" or an ideographic full stop where one is near enough, else between characters.
// Leading spaces of every piece after the first are dropped. An empty text is one empty piece.
std::vector<std::string> WrapToColumns(std::string_view text, std::size_t columns);

// One port's line on the board: the port padded to port_width, then its progress bar, percent
// and status when the bar is shown, else `text`; clipped to fit `columns` - 1 columns so that
// the line never reaches the terminal's last column (0: no limit).
struct BoardLineState {
  std::string_view port;
  std::string_view text;  // the status, or the last message when there is no status
  std::int64_t position = 0;
  std::int64_t maximum = 0;
  bool shown = false;  // the progress bar
};
std::string BoardLine(const BoardLineState& state, std::size_t port_width, std::size_t columns);

// The summary: a header, then per port its seconds, the bit rate it ran at, MAC ("-" when
// none), outcome code and outcome. A row
// wider than `columns` - 1 (0: no limit) gets its outcome on the lines under it, indented by
// two spaces and wrapped to fit. Each line without its line break.
struct SummaryRow {
  std::string port;  // as shown (escaped)
  double seconds = 0;
  std::string bit_rate;  // "-" when the job did not get to run at one
  std::string mac;
  std::string code;  // the job's stable outcome code
  std::string outcome;
};
std::vector<std::string> SummaryLines(const std::vector<SummaryRow>& rows, std::size_t columns);

}  // namespace qm::cli
