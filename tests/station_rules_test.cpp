// What a station refuses before a slot starts: board IDs by the common rule, the station's
// pattern (whole ID, ECMAScript) and its need for an ID; a program file that is not the one its
// SHA-256 pins.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "station/board_rule.h"
#include "station/firmware_pin.h"
#include "tests/test_util.h"

namespace qm::station {
namespace {

// The order shows in the control character case: "F-1234\t" does not fit the pattern either, yet
// it is refused as a bad ID. The tab also stays in the ID, while plain spaces around one are
// trimmed.
TEST(BoardRule, RefusesByTheCommonRuleThenThePatternThenTheNeedForAnId) {
  struct Case {
    const char* name;
    BoardRule rule;
    std::string given;
    BoardRefusal refusal;
    // The ID after trimming, which is expected on a refusal too.
    std::string id;
  };
  // The default rule has no pattern and needs no ID.
  const BoardRule any;
  const BoardRule required{"", true};
  const BoardRule pattern{"F-[0-9]{4}", false};
  // "F-12345" contains "F-1234" but is refused, as the pattern must cover the whole ID. An empty
  // ID passes even with a pattern set, because only `required` demands one.
  const Case cases[] = {
      {"any ID, trimmed", any, "  F-12 ", BoardRefusal::None, "F-12"},
      {"no board where none is needed", any, "   ", BoardRefusal::None, ""},
      {"no board where one is needed", required, "", BoardRefusal::Required, ""},
      {"spaces where one is needed", required, "  ", BoardRefusal::Required, ""},
      {"an ID where one is needed", required, "X", BoardRefusal::None, "X"},
      {"65 characters", any, std::string(65, 'a'), BoardRefusal::Id, std::string(65, 'a')},
      {"a control character", pattern, "F-1234\t", BoardRefusal::Id, "F-1234\t"},
      {"matches whole", pattern, "F-1234", BoardRefusal::None, "F-1234"},
      {"matches a part only", pattern, "F-12345", BoardRefusal::NoMatch, "F-12345"},
      {"a prefix of a match", pattern, "F-123", BoardRefusal::NoMatch, "F-123"},
      {"no board, pattern set", pattern, "", BoardRefusal::None, ""},
      {"a bad pattern matches nothing",
       {"F-[0-9", false},
       "F-[0-9",
       BoardRefusal::NoMatch,
       "F-[0-9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardVerdict verdict = CheckBoard(c.rule, c.given);
    EXPECT_EQ(verdict.refusal, c.refusal);
    EXPECT_EQ(verdict.check.id, c.id);
  }
  // An empty pattern is valid, since it stands for no pattern at all.
  EXPECT_TRUE(ValidBoardPattern(""));
  EXPECT_TRUE(ValidBoardPattern("^(A|B)-\\d+$"));
  EXPECT_FALSE(ValidBoardPattern("(A"));
  // The upper bound of the repeat is below the lower one.
  EXPECT_FALSE(ValidBoardPattern("a{2,1}"));
}

TEST(FirmwarePin, TheFilesOwnBytesInEitherCaseAndNothingElse) {
  test::TempDir dir;
  const std::string file = dir.Write("fw.hex", "abc");
  // sha256sum of "abc".
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // The digest is of the raw bytes; despite the file's name, "abc" is not parsed as HEX.
  EXPECT_EQ(FileSha256(file).hex, abc);
  std::string actual;
  EXPECT_TRUE(MatchesPin(file, abc, &actual));
  std::string upper = abc;
  // The cast to unsigned char matters because toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(MatchesPin(file, upper));
  EXPECT_TRUE(ValidSha256(upper));

  // The path stays the same, so the mismatch can only come from reading the content again.
  dir.Write("fw.hex", "abd");  // one byte changed
  EXPECT_FALSE(MatchesPin(file, abc, &actual));
  EXPECT_EQ(actual, FileSha256(file).hex);
  EXPECT_NE(actual, abc);
  EXPECT_FALSE(MatchesPin(file, abc.substr(1)));

  const std::string absent = (dir.path() / "absent").string();
  EXPECT_FALSE(MatchesPin(absent, abc, &actual));
  EXPECT_FALSE(actual.empty());  // the system's words
  // An empty digest is how a file that cannot be read shows itself.
  EXPECT_TRUE(FileSha256(absent).hex.empty());
  // The last of these is one digit short, 63 instead of 64.
  for (const char* bad :
       {"", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a"})
    EXPECT_FALSE(ValidSha256(bad)) << bad;
  // The length is right, but "z" is not a hex digit.
  EXPECT_FALSE(ValidSha256(abc.substr(0, 63) + "z"));
}

}  // namespace
}  // namespace qm::station
