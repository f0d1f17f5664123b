// The reason lines' facts: what each reader finds wrong with a file and on which line, and the
// bytes an inquiry reply brought, with the words the operator reads for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "boot/connect_boot.h"
#include "feedback/reason_texts.h"
#include "image/program_file.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The count 0x13 is 19: two address bytes, 16 data bytes and the checksum. The closing 00 is not
// the sum the format asks for (0x13 + 0x78 = 0x8B, complement 0x74), so cases built on this line
// load only while the S-record reader leaves the checksum unread.
const std::string kS1 = "S1130000000102030405060708090A0B0C0D0E0F00\n";  // 16 bytes at 0
const std::string kS9 = "S9030000FC\n";
// The Intel HEX checksum is read: 04 + 01 + 02 + 03 + 04 = 0x0E, and 0xF2 brings the sum to 0x100.
// The same line ending in F3 is the checksum case below.
const std::string kHexData = ":0400000001020304F2\n";  // 4 bytes at 0
const std::string kHexEnd = ":00000001FF\n";

TEST(ReadFailure, EachReaderSaysWhatIsWrongAndWhere) {
  // Where a line has several faults, the case fixes which one is told. Seven digits are odd in
  // number but told as cut short. A record holds at most 255 data bytes and 5 others, 520 digits:
  // 520 zeros pass the length limit and fail on the count 00, while 600 are too long.
  struct Case {
    const char* name;  // the file's name chooses the reader
    std::string text;
    ReadFault fault;
    // Counted from 1, blank lines included; 0 when the fault belongs to the whole file, such as no
    // data or no end record.
    std::int64_t line;
    std::optional<std::string> reason;
  } cases[] = {
      // S-records
      {"a.mot", kS1 + kS9, ReadFault::None, 0, std::nullopt},
      {"a.mot", "S1130000000102030405060708090A0B0C0D0E0F77\n", ReadFault::None, 0,
       std::nullopt},  // the checksum is not read
      {"a.mot", kS1 + "\n" + kS9, ReadFault::NotARecord, 2, "line 2: not a record"},
      {"a.mot", kS1 + kS1 + "s1130000\n", ReadFault::NotARecord, 3, "line 3: not a record"},
      {"a.mot", "S0030000FC\r\n" + kS1 + "S\n", ReadFault::CutShort, 3,
       "line 3: the line ends inside the record"},
      {"a.mot", kS1 + "SX\n", ReadFault::UnknownType, 2, "line 2: a record type that is not known"},
      {"a.mot", "S1000000\n", ReadFault::BadCount, 1,
       "line 1: the byte count does not fit the record"},
      {"a.mot", "S1130000000102030405060708090A0B0C0D0EZZ00\n", ReadFault::NotHex, 1,
       "line 1: a character that is not a hex digit"},
      {"a.mot", "S1G30000\n", ReadFault::NotHex, 1, "line 1: a character that is not a hex digit"},
      {"a.mot", kS1 + "S11300000001020304\n", ReadFault::CutShort, 2,
       "line 2: the line ends inside the record"},
      {"a.mot", kS1 + "S1\n", ReadFault::CutShort, 2, "line 2: the line ends inside the record"},
      {"a.mot", kS1 + "S3070007FFFFAABBxx\n", ReadFault::BeyondImage, 2,
       "line 2: data outside the flash (0 to 0x7FFFF)"},
      {"a.mot", "S306FFFFFFFFAAxx\n", ReadFault::BeyondImage, 1,
       "line 1: data outside the flash (0 to 0x7FFFF)"},
      {"a.mot", "S00600004844521B\n" + kS9, ReadFault::NoData, 0, "no data byte"},
      {"a.mot", "", ReadFault::NoData, 0, "no data byte"},
      // Intel HEX
      {"a.hex", kHexData + kHexEnd, ReadFault::None, 0, std::nullopt},
      {"a.hex", kHexData + ":0400000001020304F3\n" + kHexEnd, ReadFault::BadChecksum, 2,
       "line 2: checksum error"},
      {"a.hex", kHexData + "0400000001020304F2\n" + kHexEnd, ReadFault::NotARecord, 2,
       "line 2: not a record"},
      {"a.hex", kHexData + "\r\n" + kHexEnd, ReadFault::NotARecord, 2, "line 2: not a record"},
      {"a.hex", ":01000000GG00\n" + kHexEnd, ReadFault::NotHex, 1,
       "line 1: a character that is not a hex digit"},
      {"a.hex", ":0000000\n", ReadFault::CutShort, 1, "line 1: the line ends inside the record"},
      {"a.hex", ":0400000001020304F\n", ReadFault::OddDigits, 1,
       "line 1: an odd number of hex digits"},
      {"a.hex", kHexData + ":" + std::string(600, '0') + "\n", ReadFault::TooLong, 2,
       "line 2: longer than any record"},
      {"a.hex", ":" + std::string(520, '0') + "\n", ReadFault::BadCount, 1,
       "line 1: the byte count does not fit the record"},
      {"a.hex", ":10000000AA45\n" + kHexEnd, ReadFault::BadCount, 1,
       "line 1: the byte count does not fit the record"},
      {"a.hex", kHexData + ":0100000400FB\n" + kHexEnd, ReadFault::BadCount, 2,
       "line 2: the byte count does not fit the record"},
      {"a.hex", kHexData + ":00000006FA\n" + kHexEnd, ReadFault::UnknownType, 2,
       "line 2: a record type that is not known"},
      {"a.hex", ":020000040008F2\n" + kHexData + kHexEnd, ReadFault::BeyondImage, 2,
       "line 2: data outside the flash (0 to 0x7FFFF)"},
      {"a.hex", kHexData, ReadFault::NoEndRecord, 0, "no end record"},
      {"a.hex", kHexEnd, ReadFault::NoData, 0, "no data byte"},
      // Raw binary
      {"a.bin", std::string(524288, 'x'), ReadFault::None, 0, std::nullopt},
      {"a.bin", std::string(524289, 'x'), ReadFault::TooLarge, 0,
       "larger than the flash (524,288 bytes)"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    // Cut to 60 characters, or a failing binary case would print half a megabyte.
    SCOPED_TRACE(std::string(c.name) + ": " + c.text.substr(0, 60));
    const LoadedProgram loaded = LoadProgramFile(dir.Write(c.name, c.text));
    // An image exists exactly when there is no fault: good records ahead of a bad line must not
    // come back as a partial program.
    EXPECT_EQ(loaded.image.has_value(), c.fault == ReadFault::None);
    EXPECT_EQ(loaded.failure, (ReadFailure{c.fault, c.line}));
    EXPECT_EQ(FileReasonText(loaded.failure), c.reason);
  }
  // What is not a regular file does not open, whatever the reader.
  for (const char* name : {"missing.mot", "missing.hex", "missing.bin"}) {
    const LoadedProgram loaded = LoadProgramFile((dir.path() / name).string());
    EXPECT_EQ(loaded.failure, (ReadFailure{ReadFault::NotOpened, 0})) << name;
  }
  // The folder exists, yet it gets the same words as a missing file.
  const LoadedProgram folder = LoadProgramFile(dir.path().string());
  EXPECT_EQ(FileReasonText(folder.failure),
            "the file does not open (missing, not a regular file, or not readable)");
}

// A line that answers the inquiry with the bytes given, at once, and then nothing.
class InquiryLine : public Port {
 public:
  explicit InquiryLine(Bytes reply) : reply_(std::move(reply)) {}
  void SetDtrRts() override {}
  // The timeouts are dropped, so a silent line costs the test no real waiting.
  void Configure(int, const ReadTimeouts&) override {}
  // Hands out what is left, up to the buffer's size, then 0 for silence. A 6-byte reply read into
  // 8 bytes gives 6, then 0. given_ never passes the reply's size, so the unsigned subtraction
  // cannot wrap.
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), reply_.size() - given_);
    std::copy_n(reply_.begin() + static_cast<std::ptrdiff_t>(given_), n, buffer.begin());
    given_ += n;
    return n;
  }
  // The request is discarded: the reply is ready whatever the host sends, so this test does not
  // check the bytes written.
  void Write(std::span<const std::uint8_t>) override {}
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

 private:
  Bytes reply_;
  std::size_t given_ = 0;
  bool open_ = true;
};

// The inquiry keeps the bytes that came; a reply too short for the device code is told with them.
TEST(InquiryReply, TheBytesThatCameAndTheirReason) {
  // Response code, size, one device, four code characters, the code, the name "QM", checksum.
  const Bytes whole = {0x30, 0x08, 0x01, 0x06, '0', '1', '0', '1', 'Q', 'M', 0x61};
  Bytes other = whole;
  // Index 7 is the last code character. The checksum stays 0x61, so the sum goes from 0x200 to
  // 0x201, and the case still expects the code 0102 to be read and named.
  other[7] = '2';
  // The 8 in the texts is four leading bytes plus four code characters, not the reply's size byte:
  // the one-byte reply, which has no size byte, is also told as 1 of 8.
  struct Case {
    Bytes reply;
    Outcome outcome;
    std::string code;
    std::optional<std::string> reason;
  } cases[] = {
      {{}, Outcome::UnsupportedDevice, "", "no reply to the device inquiry"},
      {{0x30},
       Outcome::UnsupportedDevice,
       "",
       "the inquiry reply is cut short: 1 of 8 bytes came (30)"},
      {{0x30, 0x08, 0x01, 0x06, 0x30, 0x31},
       Outcome::UnsupportedDevice,
       "",
       "the inquiry reply is cut short: 6 of 8 bytes came (30 08 01 06 30 31)"},
      {Bytes(whole.begin(), whole.begin() + 7), Outcome::UnsupportedDevice, "",
       "the inquiry reply is cut short: 7 of 8 bytes came (30 08 01 06 30 31 30)"},
      {whole, Outcome::Done, "0101", std::nullopt},
      {other, Outcome::UnsupportedDevice, "0102", "device code 0102, expected 0101"},
  };
  for (const Case& c : cases) {
    for (const Waiting waiting : {Waiting::Full, Waiting::Fast}) {
      SCOPED_TRACE(::testing::Message()
                   << c.reply.size() << " bytes, fast " << (waiting == Waiting::Fast));
      // A new line for each waiting mode, since the first inquiry uses up the reply.
      InquiryLine line(c.reply);
      const Inquiry inquiry = InquireDevice(line, waiting);
      EXPECT_EQ(inquiry.outcome, c.outcome);
      // The full 11 bytes are kept, name and checksum too, not just the 8 that the code needs.
      EXPECT_EQ(inquiry.reply, c.reply);
      // Seven bytes hold three code characters, but the code stays empty rather than partial.
      EXPECT_EQ(inquiry.Code(), c.code);
      // Filled by hand from the inquiry, without running a job. The outcome alone cannot choose
      // the text, as four cases share UnsupportedDevice with an empty code: the reply's length
      // tells silence from a cut reply, and a code that is present leads to the mismatch text.
      JobReport report;
      report.outcome = inquiry.outcome;
      report.device_code = inquiry.Code();
      report.inquiry_reply = inquiry.reply;
      EXPECT_EQ(JobReasonText(report), c.reason);
    }
  }
}

}  // namespace
}  // namespace qm
