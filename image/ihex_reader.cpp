#include "image/ihex_reader.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "boot/hex_text.h"
#include "image/program_input.h"

namespace qm {

namespace {

// A record of 255 data bytes is 11 + 510 characters; a longer line is not a record.
constexpr std::size_t kMaxLine = 11 + 2 * 255;

enum RecordType : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegment = 0x02,
  kStartSegment = 0x03,
  kExtendedLinear = 0x04,
  kStartLinear = 0x05,
};

// Stop is the good ending, reached at the end record; Fail discards the whole image.
enum class LineResult { Continue, Stop, Fail };

// What the records so far have set up and stored.
struct HexState {
  // Stays in force until the next address record replaces it.
  std::int64_t base = 0;  // added to each data record's 16-bit address
  std::int64_t end = 0;   // the highest data byte's address plus one
};

// Applies one line; a failing line sets `fault`.
LineResult ProcessLine(std::string_view line, HexState& state,
                       std::span<std::uint8_t, kImageSize> buffer, ReadFault& fault) {
  const auto fail = [&fault](ReadFault why) {
    fault = why;
    return LineResult::Fail;
  };
  if (line.empty() || line[0] != ':') return fail(ReadFault::NotARecord);
  line.remove_prefix(1);
  if (line.size() < 10) return fail(ReadFault::CutShort);
  if (line.size() % 2 != 0) return fail(ReadFault::OddDigits);
  std::array<std::uint8_t, 5 + 255> bytes{};
  const std::size_t count = line.size() / 2;
  if (count > bytes.size()) return fail(ReadFault::TooLong);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int hi = kHexDigitValue[static_cast<unsigned char>(line[2 * i])];
    const int lo = kHexDigitValue[static_cast<unsigned char>(line[2 * i + 1])];
    if (hi < 0 || lo < 0) return fail(ReadFault::NotHex);
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    sum = static_cast<std::uint8_t>(sum + bytes[i]);
  }
  const std::size_t data_bytes = bytes[0];
  if (count != data_bytes + 5) return fail(ReadFault::BadCount);
  if (sum != 0) return fail(ReadFault::BadChecksum);
  const std::int64_t offset = bytes[1] << 8 | bytes[2];
  const std::uint8_t* data = &bytes[4];
  switch (bytes[3]) {
    case kData: {
      if (data_bytes == 0) return LineResult::Continue;
      const std::int64_t first = state.base + offset;
      const std::int64_t end = first + static_cast<std::int64_t>(data_bytes);
      if (end > kImageSize) return fail(ReadFault::BeyondImage);
      std::memcpy(&buffer[static_cast<std::size_t>(first)], data, data_bytes);
      if (end > state.end) state.end = end;
      return LineResult::Continue;
    }
    case kEndOfFile:
      return data_bytes == 0 ? LineResult::Stop : fail(ReadFault::BadCount);
    case kExtendedSegment:
    case kExtendedLinear: {
      if (data_bytes != 2) return fail(ReadFault::BadCount);
      const std::int64_t value = data[0] << 8 | data[1];
      state.base = bytes[3] == kExtendedSegment ? value << 4 : value << 16;
      return LineResult::Continue;
    }
    case kStartSegment:
    case kStartLinear:
      return data_bytes == 4 ? LineResult::Continue : fail(ReadFault::BadCount);
    default:
      return fail(ReadFault::UnknownType);
  }
}

}  // namespace

bool IsIntelHexName(std::string_view upper_name) {
  const std::size_t dot = upper_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = upper_name.substr(dot);
  return ext == ".HEX" || ext == ".IHEX" || ext == ".IHX";
}

ImageRead LoadIntelHexFile(const std::string& path) {
  InputFile file = OpenRegularFile(path);
  if (!file) return Failed(ReadFault::NotOpened);
  ProgramImage image(kImageSize, 0xFF);
  const std::span<std::uint8_t, kImageSize> buffer(image.data(), kImageSize);
  HexState state;
  std::string line;
  line.reserve(kMaxLine + 1);
  bool too_long = false;
  // Applies the collected line; false when reading stops (the end record or a fault).
  LineResult result = LineResult::Continue;
  std::int64_t line_number = 0;  // of the line last applied
  ReadFault fault = ReadFault::None;
  auto finish_line = [&] {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (too_long) fault = ReadFault::TooLong;
    result = too_long ? LineResult::Fail : ProcessLine(line, state, buffer, fault);
    line.clear();
    too_long = false;
    return result == LineResult::Continue;
  };

  char chunk[1 << 16];
  bool reading = true;
  bool pending = false;  // characters since the last line end
  while (reading) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got == 0) {
      if (std::ferror(file.get())) return Failed(ReadFault::ReadError);
      break;
    }
    const char* p = chunk;
    const char* const end = chunk + got;
    while (p < end && reading) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
      const char* stop = nl ? nl : end;
      const std::size_t n = static_cast<std::size_t>(stop - p);
      if (line.size() + n > kMaxLine + 1)
        too_long = true;  // one more than a record allows keeps a CR
      else
        line.append(p, n);
      pending = true;
      if (!nl) break;
      reading = finish_line();
      pending = false;
      p = nl + 1;
    }
  }
  if (reading && pending) finish_line();
  if (result == LineResult::Fail) return Failed(fault, line_number);
  // Without its end record the file was cut short.
  if (result != LineResult::Stop) return Failed(ReadFault::NoEndRecord);
  if (state.end == 0) return Failed(ReadFault::NoData);
  image.resize(static_cast<std::size_t>(state.end));
  return {std::move(image), {}};
}

}  // namespace qm
