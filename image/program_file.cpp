#include "image/program_file.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "image/binary_reader.h"
#include "image/ihex_reader.h"
#include "image/program_input.h"
#include "image/srecord_reader.h"

namespace qm {

namespace {

// True when the regular file at path begins with the ELF magic.
bool StartsAsElf(const std::string& path) {
  constexpr std::array<char, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};
  InputFile file = OpenRegularFile(path);
  std::array<char, 4> head{};
  // A file that cannot be opened or has under four bytes counts as not ELF, leaving the verdict to
  // the reader.
  return file && std::fread(head.data(), 1, head.size(), file.get()) == head.size() &&
         head == kElfMagic;
}

}  // namespace

ProgramFormat FormatOfName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (IsSRecordName(upper)) return ProgramFormat::SRecord;
  if (IsIntelHexName(upper)) return ProgramFormat::IntelHex;
  return ProgramFormat::Binary;
}

LoadedProgram LoadProgramFile(const std::string& name) {
  LoadedProgram loaded;
  loaded.format = FormatOfName(name);
  if (StartsAsElf(name)) {
    loaded.elf = true;
    return loaded;
  }
  ImageRead read;
  switch (loaded.format) {
    case ProgramFormat::SRecord:
      read = LoadSRecordFile(name);
      break;
    case ProgramFormat::IntelHex:
      read = LoadIntelHexFile(name);
      break;
    case ProgramFormat::Binary:
      read = LoadBinaryFile(name);
      break;
  }
  loaded.image = std::move(read.image);
  loaded.failure = read.failure;
  return loaded;
}

}  // namespace qm
