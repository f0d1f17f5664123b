// The three ways an operator gives the MAC suffix: dialog fields, the command line, a paste.
#include <gtest/gtest.h>

#include "boot/mac_suffix.h"

namespace qm {
namespace {

// The suffix alone: the pasted forms below may carry AA:5C:2E in front, and it is not part of the
// value.
constexpr MacSuffix k654321{{0x65, 0x43, 0x21}};

TEST(MacSuffix, DialogFieldsEmptyComesBeforeInvalid) {
  struct Case {
    const char* f[3];
    MacFieldsStatus status;
  };
  // The second row has a bad first field and an empty second one, yet reports Empty: a missing
  // field outranks a wrong one wherever it stands. A trailing space makes a field Invalid.
  const Case cases[] = {
      {{"65", "43", "21"}, MacFieldsStatus::Ok},
      {{"zz", "", "21"}, MacFieldsStatus::Empty},
      {{"", "43", "21"}, MacFieldsStatus::Empty},
      {{"65", "zz", "21"}, MacFieldsStatus::Invalid},
      {{"65", "43", "2 "}, MacFieldsStatus::Invalid},
  };
  for (const Case& c : cases) {
    const MacFields got = ParseMacFields(c.f[0], c.f[1], c.f[2]);
    EXPECT_EQ(got.status, c.status) << c.f[0] << "/" << c.f[1] << "/" << c.f[2];
    if (c.status == MacFieldsStatus::Ok) {
      EXPECT_EQ(got.mac, k654321);
    }
  }
  // One digit is a byte of its own; the low byte of a longer value is kept.
  EXPECT_EQ(ParseMacFields("a", "B", "0f").mac, (MacSuffix{{0x0A, 0x0B, 0x0F}}));
  // 1ff is 0x1FF, of which the low byte 0xFF stays.
  EXPECT_EQ(ParseMacFields("1ff", "0", "7").mac, (MacSuffix{{0xFF, 0x00, 0x07}}));
}

TEST(MacSuffix, PastedText) {
  struct Case {
    const char* text;
    std::optional<MacSuffix> want;
  };
  const std::optional<MacSuffix> refused;
  // A full address is accepted only with the prefix AA:5C:2E, so AB in front is refused. Line ends
  // and spaces around the text are dropped, but spaces between the bytes are not accepted.
  const Case cases[] = {
      {"AA:5C:2E:65:43:21", k654321},
      {"AA5C2E654321", k654321},
      {"aa-5c-2e-65-43-21", k654321},
      {"65:43:21", k654321},
      {"65-43-21", k654321},
      {"654321", k654321},
      {" 654321\r\n", k654321},
      {"AB:5C:2E:65:43:21", refused},
      {"6543", refused},
      {"6543210", refused},
      {"65:43:2G", refused},
      {"65 43 21", refused},
      {"AA:5C:2E:65:43:21:00", refused},
      {"", refused},
      {"::", refused},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePastedMac(c.text), c.want) << c.text;
}

TEST(MacSuffix, CommandLineArgumentAndFormat) {
  EXPECT_EQ(ParseMacArgument("65:43:21"), k654321);
  EXPECT_EQ(ParseMacArgument("a:B:0f"), (MacSuffix{{0x0A, 0x0B, 0x0F}}));
  // Stricter than the other two ways: 654321 needs its colons here, though a paste may omit them,
  // and 123 is refused where a dialog field would keep its low byte.
  for (const char* bad : {"654321", "12::56", "123:00:00", "12:34", "12:34:56:78", "1g:00:00"})
    EXPECT_EQ(ParseMacArgument(bad), std::nullopt) << bad;
  // Formatting pads each byte to two upper-case digits, so 0x0A gives 0A.
  EXPECT_EQ(FormatMacSuffix(MacSuffix{{0x0A, 0xBC, 0x00}}), "0A:BC:00");
  EXPECT_EQ(FormatMacAddress(MacSuffix{{0x0A, 0xBC, 0x00}}), "AA:5C:2E:0A:BC:00");
}

}  // namespace
}  // namespace qm
