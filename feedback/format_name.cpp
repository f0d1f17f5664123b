/*
 * Maps a program format to its display text; Binary shares the final return with any value outside
 * the enumeration.
 */
#include "feedback/format_name.h"

#include "feedback/operator_texts.h"

namespace qm {

std::string_view FormatName(ProgramFormat format) {
  switch (format) {
    case ProgramFormat::SRecord:
      return text::kFormatSRecord;
    case ProgramFormat::IntelHex:
      return text::kFormatIntelHex;
    case ProgramFormat::Binary:
      break;
  }
  return text::kFormatBinary;
}

}  // namespace qm
