#include <fcntl.h>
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

// Why a file with this status is not a file of this user's own: a link, something else than a
// file, another user's. nullopt when it is one.
std::optional<Why> NotOwnFile(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return Why{Fault::FileIsLink};
  if (!S_ISREG(st.st_mode)) return Why{Fault::FileNotAFile};
  return OwnerFault(st);
}

// Closes a file descriptor when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes all of `bytes` to `fd`: 0, or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return wrote < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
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
  if (std::optional<Why> fault = NotOwnFile(st)) return fault;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Why{Fault::FileOpenToOthers};
  return std::nullopt;
}

std::optional<Why> WriteOwnFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path whole(path);
  const std::string name = whole.filename().string();
  if (name.empty() || name == "." || name == "..") return At(path, SystemWords(EISDIR));
  const std::string folder = whole.has_parent_path() ? whole.parent_path().string() : ".";
  // Everything below is done through the folder's descriptor: the folder checked is the one
  // written in, whatever its path comes to name meanwhile.
  const Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return At(folder, SystemWords(errno));
  struct stat st {};
  if (::fstat(dir.fd, &st) != 0) return At(folder, SystemWords(errno));
  if (std::optional<Why> owner = OwnerFault(st)) return At(folder, *owner);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return At(folder, {Fault::FolderOpenToOthers});
  const auto target_fault = [&]() -> std::optional<Why> {
    struct stat target {};
    if (::fstatat(dir.fd, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? std::nullopt : std::optional<Why>(At(path, SystemWords(errno)));
    if (std::optional<Why> fault = NotOwnFile(target)) return At(path, *fault);
    return std::nullopt;
  };
  if (std::optional<Why> fault = target_fault()) return fault;

  // The new file is this process's alone; one left by a write that died is taken away (no one
  // else may write in this folder).
  const std::string temporary = "." + name + ".new-" + std::to_string(::getpid());
  const auto make = [&] {
    return ::openat(dir.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0644);
  };
  int fd = make();
  if (fd < 0 && errno == EEXIST && ::unlinkat(dir.fd, temporary.c_str(), 0) == 0) fd = make();
  if (fd < 0) return At(folder, SystemWords(errno));
  int failed = WriteAll(fd, bytes);
  if (::close(fd) != 0 && failed == 0) failed = errno;
  std::optional<Why> fault;
  if (failed != 0)
    fault = At(path, SystemWords(failed));
  else
    fault = target_fault();
  if (!fault && ::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) != 0)
    fault = At(path, SystemWords(errno));
  if (fault) ::unlinkat(dir.fd, temporary.c_str(), 0);
  return fault;
}

}  // namespace qm::ledger
