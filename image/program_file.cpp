#include "image/program_file.h"

#include "image/binary_reader.h"
#include "image/srecord_reader.h"

namespace qm {

std::optional<ProgramImage> LoadProgramFile(const std::string& name, const EventPump& pump) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return IsSRecordName(upper) ? LoadSRecordFile(name, pump) : LoadBinaryFile(name);
}

}  // namespace qm
