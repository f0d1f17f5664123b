#include "image/srecord_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "boot/hex_text.h"
#include "image/program_input.h"

namespace qm {

namespace {

// Only the first characters of a line can matter: a record spans at most 4 + 2 * 255 of them.
constexpr std::size_t kMaxKeptLine = 1024;
constexpr char kCtrlZ = 0x1A;

// Substring from 1-based position pos, at most len characters, cut at the end of the line.
std::string_view Field(std::string_view line, std::size_t pos, std::size_t len) {
  if (pos - 1 >= line.size()) return {};
  return line.substr(pos - 1, len);
}

enum class LineResult { Continue, Stop, Fail };

// Why a field that HexToInt refused failed: the line ended before it, or it is not hex.
ReadFault FieldFault(std::string_view field) {
  return field.empty() ? ReadFault::CutShort : ReadFault::NotHex;
}

// Applies one line to the running result; a failing line sets `fault`.
LineResult ProcessLine(std::string_view line, std::int64_t& result,
                       std::span<std::uint8_t, kImageSize> buffer, ReadFault& fault) {
  const auto fail = [&fault](ReadFault why) {
    fault = why;
    return LineResult::Fail;
  };
  if (line.empty() || line[0] != 'S') return fail(ReadFault::NotARecord);
  if (line.size() < 2) return fail(ReadFault::CutShort);
  if (line[1] < '0' || line[1] > '9') return fail(ReadFault::UnknownType);
  int type = line[1] - '0';
  if (type >= 1 && type <= 3) {
    auto end = StoreSRecord(line, type + 1, buffer, &fault);
    if (!end) return LineResult::Fail;
    if (*end > result) result = *end;
    return LineResult::Continue;
  }
  if (type >= 7) return LineResult::Stop;
  return LineResult::Continue;
}

}  // namespace

bool IsSRecordName(std::string_view upper_name) {
  std::size_t dot = upper_name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? upper_name : upper_name.substr(dot);
  for (std::string_view known : {".S", ".MOT", ".SREC", ".S19", ".S28", ".S37"})
    if (ext == known) return true;
  return false;
}

std::optional<std::int64_t> StoreSRecord(std::string_view line, int n,
                                         std::span<std::uint8_t, kImageSize> buffer,
                                         ReadFault* fault) {
  const auto fail = [fault](ReadFault why) -> std::optional<std::int64_t> {
    if (fault) *fault = why;
    return std::nullopt;
  };
  const std::string_view count_field = Field(line, 3, 2);
  auto count = HexToInt(count_field);
  if (!count) return fail(FieldFault(count_field));
  if (*count == 0) return fail(ReadFault::BadCount);
  const std::size_t addr_chars = static_cast<std::size_t>(2 * n);
  const std::string_view address_field = Field(line, 5, addr_chars);
  auto address = HexToInt(address_field);
  if (!address) return fail(FieldFault(address_field));
  const std::int64_t data_bytes = static_cast<std::int64_t>(*count) - n - 1;
  const std::int64_t end = static_cast<std::int64_t>(*address) + data_bytes;
  if (end > kImageSize) return fail(ReadFault::BeyondImage);
  if (data_bytes > 0 && *address < 0) return fail(ReadFault::BeyondImage);
  // Parse every pair before storing, so that a failed record leaves the buffer untouched.
  std::uint8_t bytes[256];
  const std::size_t first = 4 + addr_chars;  // 0-based index of the first data character
  if (data_bytes > 0 && line.size() >= first + 2 * static_cast<std::size_t>(data_bytes)) {
    int bad = 0;  // any negative digit value sets the sign bit
    const char* p = line.data() + first;
    for (std::int64_t i = 0; i < data_bytes; ++i, p += 2) {
      int hi = kHexDigitValue[static_cast<unsigned char>(p[0])];
      int lo = kHexDigitValue[static_cast<unsigned char>(p[1])];
      bad |= hi | lo;
      bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    if (bad < 0) return fail(ReadFault::NotHex);
  } else {
    for (std::int64_t i = 0; i < data_bytes; ++i) {
      const std::string_view pair = Field(line, first + 1 + 2 * static_cast<std::size_t>(i), 2);
      auto value = HexToInt(pair);
      if (!value) return fail(FieldFault(pair));
      bytes[i] = static_cast<std::uint8_t>(*value);
    }
  }
  if (data_bytes > 0) std::memcpy(&buffer[static_cast<std::size_t>(*address)], bytes, data_bytes);
  return end;
}

ImageRead LoadSRecordFile(const std::string& path) {
  InputFile file = OpenRegularFile(path);
  if (!file) return Failed(ReadFault::NotOpened);
  ProgramImage image(kImageSize, 0xFF);
  const std::span<std::uint8_t, kImageSize> buffer(image.data(), kImageSize);

  std::int64_t result = 0;
  std::string line;
  line.reserve(kMaxKeptLine);
  bool in_line = false;  // characters since the last line end
  LineResult state = LineResult::Continue;
  std::int64_t line_number = 0;  // of the line last handed on
  ReadFault fault = ReadFault::None;

  // Hands the collected line on; returns false when reading must stop.
  auto finish_line = [&]() {
    ++line_number;
    state = ProcessLine(line, result, buffer, fault);
    line.clear();
    in_line = false;
    return state == LineResult::Continue;
  };

  // Appends a piece of a line, dropping CRs (CR LF ends at the LF; a lone CR is dropped).
  auto append = [&](const char* p, std::size_t n) {
    in_line = in_line || n > 0;
    const char* end = p + n;
    while (p < end && line.size() < kMaxKeptLine) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
      const char* stop = cr ? cr : end;
      std::size_t take = std::min<std::size_t>(stop - p, kMaxKeptLine - line.size());
      line.append(p, take);
      p = cr ? cr + 1 : end;
    }
  };

  char chunk[1 << 16];
  bool reading = true;
  bool at_eof = false;
  while (reading && !at_eof) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got == 0) {
      if (std::ferror(file.get())) return Failed(ReadFault::ReadError);
      break;
    }
    const char* p = chunk;
    const char* end = chunk + got;
    while (p < end && reading) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
      const char* stop = nl ? nl : end;
      if (const char* z = static_cast<const char*>(std::memchr(p, kCtrlZ, stop - p))) {
        append(p, z - p);
        at_eof = true;
        break;
      }
      if (!nl) {
        append(p, stop - p);
        break;
      }
      std::size_t n = static_cast<std::size_t>(stop - p);
      if (n > 0 && p[n - 1] == '\r') --n;  // CR LF
      if (!in_line && std::memchr(p, '\r', n) == nullptr) {
        // The whole line lies in the chunk: use it in place.
        std::size_t keep = std::min(n, kMaxKeptLine);
        ++line_number;
        state = ProcessLine(std::string_view(p, keep), result, buffer, fault);
        reading = state == LineResult::Continue;
      } else {
        append(p, n);
        reading = finish_line();
      }
      p = nl + 1;
    }
  }
  if (reading && in_line) finish_line();
  if (state == LineResult::Fail) return Failed(fault, line_number);
  if (result <= 0) return Failed(ReadFault::NoData);
  image.resize(static_cast<std::size_t>(result));
  return {std::move(image), {}};
}

}  // namespace qm
