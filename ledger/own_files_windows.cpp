#include <filesystem>
#include <system_error>

#include "feedback/texts.h"
#include "ledger/own_files.h"

namespace qm::ledger {

// Windows: the user's profile folders are private by their access lists; what is checked here is
// that neither the folder nor the file is a link.

std::string EnsureOwnFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::file_status found = fs::symlink_status(folder, error);
  if (found.type() == fs::file_type::not_found) {
    fs::create_directories(folder, error);
    found = fs::symlink_status(folder, error);
  }
  if (error) return folder + ": " + error.message();
  if (found.type() == fs::file_type::symlink)
    return folder + ": " + std::string(text::kLedgerFolderIsLink);
  if (found.type() != fs::file_type::directory)
    return folder + ": " + std::string(text::kLedgerFolderNotAFolder);
  return {};
}

std::string ForeignFileFault(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status found = fs::symlink_status(path, error);
  if (found.type() == fs::file_type::not_found) return {};
  if (error) return error.message();
  if (found.type() == fs::file_type::symlink) return std::string(text::kLedgerFileIsLink);
  if (found.type() != fs::file_type::regular) return std::string(text::kLedgerFileNotAFile);
  return {};
}

}  // namespace qm::ledger
