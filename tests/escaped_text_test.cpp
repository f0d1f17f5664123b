// Names from outside made safe to show: control characters and bytes that are not UTF-8 come
// out as "\xNN", everything else as it is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "feedback/escaped_text.h"

namespace qm {
namespace {

TEST(EscapedText, ControlsAndBadBytesOnlyAndTwiceIsOnce) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"\\\\.\\COM3", "\\\\.\\COM3"},                     // backslashes stay
      {"ポート「１」", "ポート「１」"},                   // UTF-8 stays
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},              // line breaks and tabs
      {"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},  // escape sequences, bell
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x7f", "\\x7f"},
      {"\xc2\x9bm", "\\xc2\\x9bm"},                  // C1 control (8-bit CSI)
      {"\xc2\xa0", "\xc2\xa0"},                      // first character after C1
      {"\xff\xfe", "\\xff\\xfe"},                    // never UTF-8
      {"\xe3\x81", "\\xe3\\x81"},                    // cut short at the end
      {"\xe3\x81x", "\\xe3\\x81x"},                  // cut short inside
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xf0\x9f\x94\x8c", "\xf0\x9f\x94\x8c"},      // four bytes, valid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string once = EscapedText(c.in);
    EXPECT_EQ(once, c.out);
    EXPECT_EQ(EscapedText(once), once);
    EXPECT_NO_THROW((void)nlohmann::json(once).dump());  // strict: throws on bad UTF-8
  }
}

}  // namespace
}  // namespace qm
