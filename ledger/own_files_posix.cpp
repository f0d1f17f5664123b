#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "feedback/texts.h"
#include "ledger/own_files.h"

namespace qm::ledger {

namespace {

// Why a file or folder with this status is not this user's own: empty when it is.
std::string OwnerFault(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return {};
  return std::string(text::kLedgerNotOwned) + std::to_string(st.st_uid) + ")";
}

}  // namespace

std::string EnsureOwnFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::file_status found = std::filesystem::symlink_status(folder, error);
  if (found.type() == std::filesystem::file_type::not_found) {
    std::filesystem::create_directories(folder, error);
    if (!error)
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
  }
  if (error) return folder + ": " + error.message();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return folder + ": " + std::string(text::kLedgerFolderIsLink);
  if (!S_ISDIR(st.st_mode)) return folder + ": " + std::string(text::kLedgerFolderNotAFolder);
  if (std::string owner = OwnerFault(st); !owner.empty()) return folder + ": " + owner;
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return folder + ": " + std::string(text::kLedgerFolderOpenToOthers);
  return {};
}

std::string ForeignFileFault(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return std::string(text::kLedgerFileIsLink);
  if (!S_ISREG(st.st_mode)) return std::string(text::kLedgerFileNotAFile);
  if (std::string owner = OwnerFault(st); !owner.empty()) return owner;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string(text::kLedgerFileOpenToOthers);
  return {};
}

}  // namespace qm::ledger
