// The windows' fonts, in the order of choice: "ＭＳ Ｐゴシック" (also under its English name)
// where it exists, else the metric-compatible IPAPGothic, so that every Japanese text renders;
// each with the file it comes in, as a font folder holds it (lower case).
#pragma once

#include <string_view>

namespace qm {

struct WindowFont {
  std::string_view family;  // a literal: data() ends in a NUL
  std::string_view file;
};

inline constexpr WindowFont kWindowFonts[] = {
    {"ＭＳ Ｐゴシック", "msgothic.ttc"},
    {"MS PGothic", "msgothic.ttc"},
    {"IPAPGothic", "ipagp.ttf"},
};

// The last of the list is the one a window falls back to.
inline constexpr WindowFont kFallbackWindowFont = kWindowFonts[std::size(kWindowFonts) - 1];

inline constexpr int kWindowFontPixels = 12;

}  // namespace qm
