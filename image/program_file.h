// Loading the program file the operator picked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "image/program_image.h"
#include "image/read_failure.h"
#include "serial/cancel.h"

namespace qm {

// How a program file is read, chosen by its name.
enum class ProgramFormat { Binary, SRecord, IntelHex };

// The format for a file name, its extension compared without regard to case: Motorola
// S-records for .s .mot .srec .s19 .s28 .s37, Intel HEX for .hex .ihex .ihx, else raw binary.
ProgramFormat FormatOfName(std::string_view name);

struct LoadedProgram {
  ProgramFormat format = ProgramFormat::Binary;  // the reader the name chose
  std::optional<ProgramImage> image;             // nullopt: the file cannot be used
  bool elf = false;     // refused because it starts as an ELF executable, whatever its name
  ReadFailure failure;  // why the reader refused it (None for an ELF file and an image)
};

// Loads the file as named with the reader FormatOfName chooses; a file that starts with the
// ELF magic (7F 'E' 'L' 'F') is refused before any reader sees it.
LoadedProgram LoadProgramFile(const std::string& name);

}  // namespace qm
