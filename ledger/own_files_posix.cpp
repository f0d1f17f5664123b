/*
 * Checks, by owner and permission bits, that the ledger's folder and files belong to the running
 * user. Both checks use lstat, which describes a link itself instead of its target, and test the
 * kind before the owner and the owner before the permissions, so the first fault found is the one
 * reported.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ledger/own_files.h"

namespace qm::ledger {

namespace {

// Why a file or folder with this status is not this user's own: nullopt when it is.
std::optional<Why> OwnerFault(const struct stat& st) {
  // The effective user is compared because its rights are the ones files are opened with; the
  // foreign owner's id goes along for the message.
  if (st.st_uid == ::geteuid()) return std::nullopt;
  return Why{Fault::NotOwned, {}, {}, static_cast<std::int64_t>(st.st_uid)};
}

// The system's words for `code`, with the code.
Why SystemWords(int code) {
  return {Fault::None, {}, std::strerror(code), code};
}

}  // namespace

std::optional<Why> EnsureOwnFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::file_status found = std::filesystem::symlink_status(folder, error);
  if (found.type() == std::filesystem::file_type::not_found) {
    std::filesystem::create_directories(folder, error);
    // Only the last folder is set to 0700; parents made on the way keep the mode the umask gives.
    // A folder that already existed is never changed, just checked below.
    if (!error)
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
  }
  if (error) return At(folder, Words(error.message()));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return At(folder, SystemWords(errno));
  if (S_ISLNK(st.st_mode)) return At(folder, {Fault::FolderIsLink});
  if (!S_ISDIR(st.st_mode)) return At(folder, {Fault::FolderNotAFolder});
  if (std::optional<Why> owner = OwnerFault(st)) return At(folder, *owner);
  // Any group or other bit refuses the folder: 0700 passes, 0750 does not.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return At(folder, {Fault::FolderOpenToOthers});
  return std::nullopt;
}

std::optional<Why> ForeignFileFault(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? std::nullopt : std::optional<Why>(SystemWords(errno));
  if (S_ISLNK(st.st_mode)) return Why{Fault::FileIsLink};
  if (!S_ISREG(st.st_mode)) return Why{Fault::FileNotAFile};
  if (std::optional<Why> owner = OwnerFault(st)) return owner;
  // Files are held to less than folders, as reading by others is allowed: 0644 passes, 0664 does
  // not.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Why{Fault::FileOpenToOthers};
  return std::nullopt;
}

}  // namespace qm::ledger
