#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "feedback/console_messages.h"
#include "feedback/format_name.h"
#include "feedback/operator_texts.h"
#include "feedback/reason_texts.h"
#include "image/program_file.h"

namespace qm::cli {

int ImageCommand(const ImageArgs& args) {
  const std::string& file = args.file;
  const std::string& output = args.output;
  ConsoleMessages messages(stderr, nullptr, false);
  const LoadedProgram loaded = LoadProgramFile(file);
  const std::optional<ProgramImage>& image = loaded.image;
  const bool refused_empty = image && image->empty() && !args.allow_empty;
  if (!image || refused_empty) {
    std::string message(text::kFileLoadFailed);
    if (loaded.elf) message += "\r" + std::string(text::kElfRefused);
    if (refused_empty) message += "\r" + std::string(text::kEmptyImageRefused);
    messages.Show(message, MsgKind::Error, MsgButtons::Ok);
    if (auto reason = FileReasonText(loaded.failure))
      std::fprintf(stderr, "reason: %s\n", reason->c_str());
    return 1;
  }
  if (!output.empty()) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(output.c_str(), "wb"),
                                                        &std::fclose);
    if (!out || std::fwrite(image->data(), 1, image->size(), out.get()) != image->size()) {
      std::fprintf(stderr, "%s%s\n", std::string(text::kCannotWritePrefix).c_str(), output.c_str());
      return 1;
    }
    if (std::fclose(out.release()) != 0) {
      std::fprintf(stderr, "%s%s\n", std::string(text::kCannotWritePrefix).c_str(), output.c_str());
      return 1;
    }
  }
  std::printf("%zu%s%s%s\n", image->size(), std::string(text::kFormatOpen).c_str(),
              std::string(FormatName(loaded.format)).c_str(),
              std::string(text::kFormatClose).c_str());
  return 0;
}

}  // namespace qm::cli
