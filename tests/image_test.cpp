/*
 * Checks the path from text to program image: single hex digits and numbers, one S-record stored
 * into a buffer, whole S-record and binary files, and last the loader that picks a reader by file
 * name. The file tests write their input into a temporary directory, load it and compare the
 * length, with -1 standing for a refusal, and often the bytes as well. Hand-written records pin
 * down the edge cases, while images converted by objcopy and srec_cat check the S-record reader
 * against independent writers. Those conversions and the tests on special files are left out on
 * Windows.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <cstring>
#include <random>

#include "boot/hex_text.h"
#include "image/binary_reader.h"
#include "image/program_file.h"
#include "image/program_image.h"
#include "image/srecord_reader.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::TempDir;

// The image length a reader gave (ImageLength), -1 when it refused the file.
std::int32_t Length(const std::optional<ProgramImage>& image) {
  // An empty image gives 0 and not -1; the binary reader's case of size 0 depends on the
  // difference.
  return image ? static_cast<std::int32_t>(image->size()) : -1;
}

// Up to eight digits are taken as a 32-bit pattern, so 80000000 is INT32_MIN and FFFFFFFF is -1.
// Nine digits, a sign, a space or a 0x prefix make the whole text invalid; nothing is skipped or
// cut.
TEST(HexToInt, Cases) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"a", 10},
      {"0f", 15},
      {"Ff", 255},
      {"7FFFFFFF", 0x7FFFFFFF},
      {"80000000", INT32_MIN},
      {"FFFFFFFF", -1},
      {"00000001", 1},
      {"", std::nullopt},
      {"123456789", std::nullopt},
      {"g", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x1", std::nullopt},
      {std::string_view("1\0", 2).data(), 1},  // C string stops at NUL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexToInt(c.text), c.value) << "text: '" << c.text << "'";
    // IsHexText must accept exactly the texts that HexToInt converts, so both are held to the same
    // table.
    EXPECT_EQ(IsHexText(c.text), c.value.has_value()) << c.text;
  }
  // With an explicit length the NUL is part of the text and is refused, whereas the same bytes
  // passed as a C string end before it and give 1.
  EXPECT_EQ(HexToInt(std::string_view("1\0", 2)), std::nullopt);
}

TEST(IsHexChar, AcceptsOnlyHexDigits) {
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    EXPECT_EQ(IsHexChar(static_cast<char>(c)), hex) << c;
  }
}

TEST(IsSRecordName, ChoosesReaderByUpperCasedExtension) {
  struct Case {
    const char* name;
    bool srec;
  } cases[] = {
      {"firm.mot", true},  {"FIRM.S", true},      {"a.b.S", true},    {"firm.bin", false},
      {"firm.hex", false}, {"firm", false},       {"firm.s19", true}, {"S", false},
      {"x.SREC", true},    {"x.s28", true},       {"x.S37", true},    {"x.s2", false},
      {".S", true},        {"dir.s/firm", false}, {"/x/y.mot", true}, {"firm.mot.", false},
  };
  for (const auto& c : cases) {
    // IsSRecordName is given a name already in upper case, so the test does the folding first. A
    // dot inside a directory name does not count: "dir.s/firm" has no extension.
    std::string upper = c.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(IsSRecordName(upper), c.srec) << c.name;
  }
}

// Runs the S-record reader on a text and checks the length and, when given, the first bytes.
struct SrecCase {
  const char* what;
  std::string text;
  std::int32_t length;
  // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in place
  // of the whole record text, which exceeds a million characters in the longest case.
  friend void PrintTo(const SrecCase& c, std::ostream* os) { *os << c.what; }
};

class SRecordLoad : public ::testing::TestWithParam<SrecCase> {};

TEST_P(SRecordLoad, Length) {
  // Each parameter runs as a test of its own with a fresh directory, so no case sees another's
  // file.
  TempDir dir;
  EXPECT_EQ(Length(LoadSRecordFile(dir.Write("f.mot", GetParam().text)).image), GetParam().length)
      << GetParam().what;
}

// S1 record at 0x0000 with 16 bytes 00..0F (checksum not checked by the reader).
const std::string kS1_16 = "S1130000000102030405060708090A0B0C0D0E0F00\n";

// The count covers address, data and checksum: 0x13 is 19 = 2 + 16 + 1. An S3 count of 06 leaves
// one data byte, so address 0x7FFFF gives length 0x80000. A record without data still raises the
// length to its address, as 0x100 does over 16 bytes, but FFFFFFFF reads as -1 and raises nothing.
// Digits beyond the count are ignored, and the checksum pair may be wrong or incomplete.
INSTANTIATE_TEST_SUITE_P(
    Cases, SRecordLoad,
    ::testing::Values(
        SrecCase{"header and end only", "S00600004844521B\nS9030000FC\n", -1},
        SrecCase{"16 bytes at 0", kS1_16 + "S9030000FC\n", 16},
        SrecCase{"no end record", kS1_16, 16},
        SrecCase{"CR LF", "S0030000FC\r\nS1130000000102030405060708090A0B0C0D0E0F00\r\n", 16},
        SrecCase{"lone CR dropped", "S1130000000102030405\r060708090A0B0C0D0E0F00\n", 16},
        SrecCase{"highest byte 0x7FFFF", "S3060007FFFFAAxx\n", 0x80000},
        SrecCase{"record reaching 0x80000", "S3070007FFFFAABBxx\n", -1},
        SrecCase{"S3 data at 0x80000", "S30600080000AAxx\n", -1},
        SrecCase{"no-data record above 0x80000", kS1_16 + "S30500080001xx\n", -1},
        SrecCase{"no-data record at 0x80000 counts", kS1_16 + "S30500080000xx\n", 0x80000},
        SrecCase{"no-data record end counts", "S30500000100xx\n" + kS1_16, 0x100},
        SrecCase{"negative address with data", "S306FFFFFFFFAAxx\n", -1},
        SrecCase{"negative address without data", kS1_16 + "S305FFFFFFFFxx\n", 16},
        SrecCase{"blank line before end", kS1_16 + "\nS9030000FC\n", -1},
        SrecCase{"lower-case s1", "s1130000000102030405060708090A0B0C0D0E0F00\n", -1},
        SrecCase{"leading space", " " + kS1_16, -1},
        SrecCase{"junk after S9 ignored", kS1_16 + "S9030000FC\n\ns1 junk\nS1ZZ\n", 16},
        SrecCase{"S9 fields not read", kS1_16 + "S9zz\n", 16},
        SrecCase{"S7 ends", kS1_16 + "S7\nS1ZZ\n", 16},
        SrecCase{"S8 ends", kS1_16 + "S8\nS1ZZ\n", 16},
        SrecCase{"type not a digit", kS1_16 + "SX\n", -1},
        SrecCase{"type missing", kS1_16 + "S\n", -1},
        SrecCase{"skipped types", "S0zz\nS4zz\nS5zz\nS6zz\n" + kS1_16, 16},
        SrecCase{"count zero", "S1000000\n", -1}, SrecCase{"count cut", "S1\n", -1},
        SrecCase{"non-hex pair", "S1130000000102030405060708090A0B0C0D0EZZ00\n", -1},
        SrecCase{"line ends before a pair", "S11300000001020304\n", -1},
        SrecCase{"line ends after first digit of last pair",
                 "S1130000000102030405060708090A0B0C0D0E0\n", 16},
        SrecCase{"wrong checksum accepted", "S1130000000102030405060708090A0B0C0D0E0F77\n", 16},
        SrecCase{"Ctrl+Z ends file", kS1_16 + "\x1A" + "garbage\n", 16},
        SrecCase{"Ctrl+Z mid line", "S1130000000102030405060708090A0B0C0D0E0F\x1Agarbage\n", 16},
        SrecCase{"empty file", "", -1},
        SrecCase{"last line without newline", "S1130000000102030405060708090A0B0C0D0E0F00", 16},
        SrecCase{"S2 record", "S2140100000102030405060708090A0B0C0D0E0F00\n", 0x10010},
        SrecCase{"very long line",
                 "S1130000000102030405060708090A0B0C0D0E0F00" + std::string(1 << 20, '0') + "\n",
                 16}));

TEST(SRecordLoad, OverlapsGapsAndFill) {
  TempDir dir;
  std::string text =
      "S1070000AABBCCDDxx\n"  // 0..3
      "S1050002EEFFxx\n"      // 2..3 overwritten
      "S1050010A1A2xx\n"      // gap 4..0xF stays 0xFF
      "S9030000FC\n";
  auto image = LoadSRecordFile(dir.Write("o.s", text)).image;
  // The highest record starts at 0x10 and holds two bytes, hence 0x12. The check is fatal because
  // the image is dereferenced below.
  ASSERT_EQ(Length(image), 0x12);
  const std::uint8_t want[] = {0xAA, 0xBB, 0xEE, 0xFF, 0xFF, 0xFF};
  // The 0xFF at index 3 is data that replaced 0xDD; those at 4 and 5 are fill.
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*image)[i], want[i]) << i;
  EXPECT_EQ((*image)[0xF], 0xFF);
  EXPECT_EQ((*image)[0x10], 0xA1);
  EXPECT_EQ((*image)[0x11], 0xA2);
}

TEST(StoreSRecord, FailedRecordStoresNothing) {
  // Filled with 0xFF so that a stray 0xAA from the failing record would show.
  std::vector<std::uint8_t> image(kImageSize, 0xFF);
  const std::span<std::uint8_t, kImageSize> buffer(image.data(), kImageSize);
  // AA and BB are valid pairs ahead of the bad ZZ, so the record has to be decoded in full before
  // anything is stored. The 2 is the number of address bytes in an S1 record.
  EXPECT_FALSE(StoreSRecord("S1070000AABBZZDDxx", 2, buffer));
  EXPECT_EQ(image[0], 0xFF);
  auto end = StoreSRecord("S10300FFxx", 2, buffer);  // no data bytes: end = address
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 0xFF);
}

TEST(BinaryLoad, SizesAroundTheLimit) {
  TempDir dir;
  // 524288 is 0x80000, the full image. One byte more is refused and not cut short, while an empty
  // file loads as an empty image, unlike an empty S-record file.
  struct Case {
    std::size_t size;
    std::int32_t length;
  } cases[] = {{0, 0}, {1, 1}, {1000, 1000}, {524287, 524287}, {524288, 524288}, {524289, -1}};
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    // Starts 3, 10, 17. As 7 is odd, the values repeat only after 256 bytes, so a lost or shifted
    // byte shows up in the comparison.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    auto image = LoadBinaryFile(dir.Write("b.bin", bytes)).image;
    ASSERT_EQ(Length(image), c.length) << c.size;
    // Skips the refused case, which has no image to read, and the empty one, which has no bytes to
    // compare.
    if (c.length > 0) {
      EXPECT_EQ(0, std::memcmp(image->data(), bytes.data(), c.size));
    }
  }
}

#ifndef _WIN32  // FIFOs and /dev/null
TEST(Readers, RefuseWhatIsNotARegularFile) {
  TempDir dir;
  std::string fifo = (dir.path() / "pipe.mot").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string fifo_bin = (dir.path() / "pipe.bin").string();
  ASSERT_EQ(mkfifo(fifo_bin.c_str(), 0600), 0);
  // A FIFO with no writer would block an ordinary open: both readers must refuse at once.
  EXPECT_EQ(Length(LoadSRecordFile(fifo).image), -1);
  EXPECT_EQ(Length(LoadBinaryFile(fifo_bin).image), -1);
  // A directory can exist under the given path and still has no contents to load.
  EXPECT_EQ(Length(LoadSRecordFile(dir.path().string()).image), -1);
  EXPECT_EQ(Length(LoadBinaryFile(dir.path().string()).image), -1);
  // Reading /dev/null would give zero bytes, which for a regular file is a valid empty image, so
  // -1 here shows that the kind of file is checked.
  EXPECT_EQ(Length(LoadBinaryFile("/dev/null").image), -1);
  EXPECT_EQ(Length(LoadBinaryFile((dir.path() / "missing.bin").string()).image), -1);
  EXPECT_EQ(Length(LoadSRecordFile((dir.path() / "missing.mot").string()).image), -1);
}
#endif

TEST(LoadProgramFile, PicksReaderByExtension) {
  TempDir dir;
  std::string srec = kS1_16 + "S9030000FC\n";
  // The loader has to fold the case itself, since IsSRecordName matches upper-case names only.
  EXPECT_EQ(Length(LoadProgramFile(dir.Write("a.MoT", srec)).image), 16);
  EXPECT_EQ(Length(LoadProgramFile(dir.Write("a.s", srec)).image), 16);
  EXPECT_EQ(Length(LoadProgramFile(dir.Write("a.S19", srec)).image), 16);
  // The same text as a binary file is taken byte for byte.
  EXPECT_EQ(Length(LoadProgramFile(dir.Write("a.bin", srec)).image), static_cast<int>(srec.size()));
  // S-records named .hex are not Intel HEX; a non-S-record text named .mot fails.
  EXPECT_EQ(Length(LoadProgramFile(dir.Write("a.hex", srec)).image), -1);
  // The extension alone decides: a reader that fails is not followed by a second try as raw
  // binary.
  EXPECT_EQ(Length(LoadProgramFile(dir.Write("readme.mot", "hello\n")).image), -1);
}

#ifndef _WIN32  // objcopy and srec_cat
// Random images written as S1, S2 and S3 files by independent tools must load back exactly.
TEST(SRecordLoad, CrossCheckAgainstObjcopyAndSrecCat) {
  TempDir dir;
  // The fixed seed makes the images the same on every run.
  std::mt19937 rng(1234);
  // The sizes fit the record types: 0xFFFF bytes stay within the two-byte addresses of S1, 0x12345
  // needs the three bytes of S2, and 0x80000 fills the image.
  struct Case {
    std::size_t size;
    const char* tool;
  } cases[] = {
      {0x10000, "objcopy -I binary -O srec --srec-forceS3 IN OUT"},
      {0x7F001, "objcopy -I binary -O srec IN OUT"},  // picks S2 for 20-bit addresses
      {0x80000, "objcopy -I binary -O srec --srec-len=64 --srec-forceS3 IN OUT"},
      {0xFFFF, "srec_cat IN -binary -o OUT -motorola -address-length=2"},
      {0x12345, "srec_cat IN -binary -o OUT -motorola -address-length=3"},
      {0x80000, "srec_cat IN -binary -o OUT -motorola -address-length=4 -line-length=78"},
  };
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    bytes.back() = '\x42';  // last byte significant, so the length is the size
    std::string in = dir.Write("in.bin", bytes);
    std::string out = (dir.path() / "out.mot").string();
    std::string cmd = c.tool;
    // Both markers must occur in the command, since replace throws when find returns npos.
    cmd.replace(cmd.find("IN"), 2, in);
    cmd.replace(cmd.find("OUT"), 3, out);
    // Fatal, because out.mot is reused: after a failed conversion the reader could load the
    // previous case's output.
    ASSERT_EQ(test::RunCommand(cmd + " 2>&1"), 0) << cmd;
    // Calls the S-record reader directly, so a failure here cannot come from the choice by name.
    auto image = LoadSRecordFile(out).image;
    ASSERT_EQ(Length(image), static_cast<std::int32_t>(c.size)) << cmd;
    EXPECT_EQ(0, std::memcmp(image->data(), bytes.data(), c.size)) << cmd;
  }
}
#endif

}  // namespace
}  // namespace qm
