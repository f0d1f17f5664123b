// The Intel HEX reader, the choice of reader by name, and the ELF refusal.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "image/ihex_reader.h"
#include "image/program_file.h"
#include "image/program_image.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::TempDir;

// A refused file becomes -1, which keeps it distinct from a loaded image of length 0.
std::int32_t Length(const std::optional<ProgramImage>& image) {
  return image ? static_cast<std::int32_t>(image->size()) : -1;
}

// One record with its checksum (the two's complement of the sum of its bytes), and a line end.
std::string Rec(int type, int address, std::vector<int> data) {
  // The shift binds tighter than the mask: address 0x1234 gives 0x12 and then 0x34. Bits above the
  // low 16 are dropped, so a higher address needs a base record, type 2 or 4, in front.
  std::vector<int> bytes = {static_cast<int>(data.size()), address >> 8 & 0xFF, address & 0xFF,
                            type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  for (int b : bytes) sum += b;
  // The minus applies before the mask. For the end record the bytes 00 00 00 01 add up to 1, and
  // -1 & 0xFF is 0xFF, which gives ":00000001FF".
  bytes.push_back(-sum & 0xFF);
  std::string line = ":";
  // Room for two digits and the terminating NUL, so each value must lie in 0 to 0xFF.
  char pair[3];
  for (int b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    line += pair;
  }
  return line + "\n";
}

const std::string kEnd = Rec(1, 0, {});
const std::string kData16 =
    Rec(0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});  // 16 bytes at 0

// The length is the highest address written plus one, or -1 where the reader must refuse the file.
struct HexCase {
  const char* what;
  std::string text;
  std::int32_t length;
};

TEST(IntelHexLoad, Cases) {
  // A linear base holds the upper 16 address bits: 0x0007 stands for 0x70000, so a byte at offset
  // 0xFFFF lands on 0x7FFFF, the last one an image can hold. A segment base is shifted left by 4
  // instead, so 0x7000 reaches the same place.
  const std::string linear7 = Rec(4, 0, {0x00, 0x07});
  std::string bad_sum = kData16;
  // The line feed is the last character, so size() - 2 is the low checksum digit. The checksum of
  // kData16 is 78, and its 8 becomes 0.
  bad_sum[bad_sum.size() - 2] = bad_sum[bad_sum.size() - 2] == '0' ? '1' : '0';
  std::string lower = kData16;
  // tolower is defined only for unsigned char values and EOF, hence the cast from a char that may
  // be signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string crlf = kData16;
  crlf.insert(crlf.size() - 1, "\r");
  const HexCase cases[] = {
      {"16 bytes at 0", kData16 + kEnd, 16},
      {"lower-case digits", lower + kEnd, 16},
      {"CR LF", crlf + kEnd, 16},
      {"end record without a line end", kData16 + kEnd.substr(0, kEnd.size() - 1), 16},
      {"junk after the end record", kData16 + kEnd + "\nnot a record\n", 16},
      {"start addresses skipped",
       Rec(5, 0, {0, 0, 1, 0}) + Rec(3, 0, {0, 0, 1, 0}) + kData16 + kEnd, 16},
      {"empty data record adds nothing", kData16 + Rec(0, 0x100, {}) + kEnd, 16},
      {"highest byte 0x7FFFF (linear)", linear7 + Rec(0, 0xFFFF, {0xAA}) + kEnd, 0x80000},
      {"highest byte 0x7FFFF (segment)", Rec(2, 0, {0x70, 0x00}) + Rec(0, 0xFFFF, {0xAA}) + kEnd,
       0x80000},
      {"linear base then back to 0", linear7 + Rec(4, 0, {0, 0}) + kData16 + kEnd, 16},
      {"bad checksum", bad_sum + kEnd, -1},
      {"bad record type", kData16 + Rec(6, 0, {}) + kEnd, -1},
      {"data at 0x80000 (linear)", Rec(4, 0, {0x00, 0x08}) + Rec(0, 0, {0xAA}) + kEnd, -1},
      {"data at 0x80000 (segment)", Rec(2, 0, {0x80, 0x00}) + Rec(0, 0, {0xAA}) + kEnd, -1},
      {"record reaching 0x80000", linear7 + Rec(0, 0xFFFF, {0xAA, 0xBB}) + kEnd, -1},
      {"missing end record", kData16, -1},
      {"end record only", kEnd, -1},
      {"empty file", "", -1},
      {"end record with data", kData16 + Rec(1, 0, {0}), -1},
      {"address record of one byte", Rec(4, 0, {0}) + kData16 + kEnd, -1},
      {"start record of two bytes", Rec(5, 0, {0, 0}) + kData16 + kEnd, -1},
      {"blank line before the end", kData16 + "\n" + kEnd, -1},
      {"no colon", kData16.substr(1) + kEnd, -1},
      {"S-record text", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n", -1},
      {"count longer than the line", ":10000000AA45\n" + kEnd, -1},
      {"byte after the checksum", kData16.substr(0, kData16.size() - 1) + "00\n" + kEnd, -1},
      {"odd digit count", kData16.substr(0, kData16.size() - 1) + "0\n" + kEnd, -1},
      {"non-hex digit", ":01000000GG00\n" + kEnd, -1},
      {"trailing space", kData16.substr(0, kData16.size() - 1) + " \n" + kEnd, -1},
      {"very long line",
       kData16.substr(0, kData16.size() - 1) + std::string(1 << 17, '0') + "\n" + kEnd, -1},
  };
  TempDir dir;
  // EXPECT lets the remaining cases run after a failure, and the message names the case that
  // failed.
  for (const HexCase& c : cases)
    EXPECT_EQ(Length(LoadIntelHexFile(dir.Write("f.hex", c.text)).image), c.length) << c.what;
}

TEST(IntelHexLoad, GapsAndOverlaps) {
  TempDir dir;
  // The second record replaces 0xCC at address 2 with 0xEE. The linear base 1 then moves the last
  // record to 0x10000 + 2, so the length is 0x10002 + 1 = 0x10003.
  const std::string text = Rec(0, 0, {0xAA, 0xBB, 0xCC, 0xDD}) + Rec(0, 2, {0xEE}) +
                           Rec(4, 0, {0, 1}) + Rec(0, 0x0002, {0xA1}) + kEnd;
  const auto image = LoadIntelHexFile(dir.Write("g.ihx", text)).image;
  // A fatal check, since the lines below dereference the optional.
  ASSERT_EQ(Length(image), 0x10003);
  EXPECT_EQ(std::vector<std::uint8_t>(image->begin(), image->begin() + 5),
            (std::vector<std::uint8_t>{0xAA, 0xBB, 0xEE, 0xDD, 0xFF}));
  // The last address before the new base was written by no record, so it holds the fill value.
  EXPECT_EQ((*image)[0xFFFF], 0xFF);
  EXPECT_EQ((*image)[0x10002], 0xA1);
}

TEST(FormatOfName, ExtensionsInAnyCase) {
  // Only the text after the last dot decides, so fw.hex.bin is Binary, and so is "hex", which has
  // no dot. Unknown extensions fall back to Binary, fw.elf among them: its refusal comes from the
  // file's contents, not from this function.
  const struct {
    const char* name;
    ProgramFormat format;
  } cases[] = {
      {"fw.mot", ProgramFormat::SRecord},    {"FW.S", ProgramFormat::SRecord},
      {"fw.srec", ProgramFormat::SRecord},   {"fw.S19", ProgramFormat::SRecord},
      {"fw.s28", ProgramFormat::SRecord},    {"fw.s37", ProgramFormat::SRecord},
      {"fw.hex", ProgramFormat::IntelHex},   {"FW.IHEX", ProgramFormat::IntelHex},
      {"fw.ihx", ProgramFormat::IntelHex},   {"hex", ProgramFormat::Binary},
      {"fw.hex.bin", ProgramFormat::Binary}, {"fw.s1", ProgramFormat::Binary},
      {"fw.elf", ProgramFormat::Binary},     {"fw", ProgramFormat::Binary},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOfName(c.name), c.format) << c.name;
}

#ifndef _WIN32  // objcopy and srec_cat
// Runs a tool's command line with IN and OUT replaced; true when it succeeded.
bool Convert(std::string command, const std::string& in, const std::string& out) {
  // The search is case-sensitive, so "-binary" and "-line-length" do not match. Both markers must
  // be present, because replace throws on npos, and the input path must not contain "OUT", as it
  // is already in the string when the second search runs.
  command.replace(command.find("IN"), 2, in);
  command.replace(command.find("OUT"), 3, out);
  return test::RunCommand(command + " 2>&1") == 0;
}

// Random images converted by independent tools load back exactly through the reader the
// output's name chooses.
TEST(LoadProgramFile, ReadsWhatObjcopyAndSrecCatWrite) {
  TempDir dir;
  // A fixed seed gives the same images on every run, so a failure can be repeated.
  std::mt19937 rng(99);
  // 0xFFFF bytes stay within two-byte addresses, 0x12345 needs more than 16 address bits, and
  // 0x80000 fills the image to its last byte.
  const struct {
    std::size_t size;
    const char* out;
    const char* tool;
    ProgramFormat format;
  } cases[] = {
      {0x10000, "o.hex", "objcopy -I binary -O ihex IN OUT", ProgramFormat::IntelHex},
      {0x80000, "o.IHX", "objcopy -I binary -O ihex IN OUT", ProgramFormat::IntelHex},
      {0x12345, "o.ihex", "srec_cat IN -binary -o OUT -intel -address-length=3",
       ProgramFormat::IntelHex},  // segment records
      {0x80000, "o.hex", "srec_cat IN -binary -o OUT -intel -address-length=4 -line-length=76",
       ProgramFormat::IntelHex},  // linear records
      {0xFFFF, "o.s19", "srec_cat IN -binary -o OUT -motorola -address-length=2",
       ProgramFormat::SRecord},
      {0x12345, "o.s28", "srec_cat IN -binary -o OUT -motorola -address-length=3",
       ProgramFormat::SRecord},
      {0x80000, "o.s37", "srec_cat IN -binary -o OUT -motorola -address-length=4",
       ProgramFormat::SRecord},
      {0x7F001, "o.srec", "objcopy -I binary -O srec IN OUT", ProgramFormat::SRecord},
  };
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    bytes.back() = '\x42';  // the last byte is not 0xFF, so the length is the size
    // The output keeps the name from the table because its extension is what selects the reader.
    const std::string out = (dir.path() / c.out).string();
    ASSERT_TRUE(Convert(c.tool, dir.Write("in.bin", bytes), out)) << c.tool;
    const LoadedProgram loaded = LoadProgramFile(out);
    EXPECT_EQ(loaded.format, c.format) << c.tool;
    // This must stop the test on a mismatch, since memcmp below reads c.size bytes from the loaded
    // image.
    ASSERT_EQ(Length(loaded.image), static_cast<std::int32_t>(c.size)) << c.tool;
    EXPECT_EQ(0, std::memcmp(loaded.image->data(), bytes.data(), c.size)) << c.tool;
  }
}

// An ELF file is refused whatever it is named, even as a raw binary; its converted form loads.
TEST(LoadProgramFile, RefusesElfByItsMagic) {
  TempDir dir;
  const std::string bin = dir.Write("fw.bin", std::string(300, '\x5A'));
  // The names lead to the binary, S-record and Intel HEX readers, so the refusal is shown to come
  // before the choice by extension takes effect.
  for (const char* name : {"fw.elf", "fw.bin.2", "fw.mot", "fw.hex"}) {
    const std::string elf = (dir.path() / name).string();
    ASSERT_TRUE(Convert("objcopy -I binary -O elf32-little IN OUT", bin, elf));
    const LoadedProgram loaded = LoadProgramFile(elf);
    EXPECT_TRUE(loaded.elf) << name;
    EXPECT_FALSE(loaded.image) << name;
  }
  // The loop left an ELF file under this name. The conversion replaces it with S-records, so the
  // same path goes from refused to loaded, and only the contents have changed.
  const std::string mot = (dir.path() / "fw.mot").string();
  ASSERT_TRUE(
      Convert("objcopy -I elf32-little -O srec IN OUT", (dir.path() / "fw.elf").string(), mot));
  const LoadedProgram converted = LoadProgramFile(mot);
  EXPECT_FALSE(converted.elf);
  EXPECT_EQ(Length(converted.image), 300);
  // Three bytes of the magic are not an ELF file.
  const LoadedProgram short_file = LoadProgramFile(dir.Write("x.bin",
                                                             "\x7F"
                                                             "EL"));
  // The literal is split because a hex escape takes every hex digit that follows, and the E would
  // have become part of it. The file is then loaded as raw binary, three bytes long.
  EXPECT_FALSE(short_file.elf);
  EXPECT_EQ(Length(short_file.image), 3);
}
#endif

}  // namespace
}  // namespace qm
