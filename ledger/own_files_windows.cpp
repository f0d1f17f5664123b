/*
 * Checks folders and files by their type through std::filesystem and replaces a file by way of a
 * temporary one beside it. WriteOwnFile runs ForeignFileFault on its target before it writes
 * anything, then renames the finished temporary over the target. Errors come back as a Why instead
 * of being thrown by the filesystem calls.
 */
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ledger/own_files.h"

namespace qm::ledger {

// Windows: the user's profile folders are private by their access lists; what is checked here is
// that neither the folder nor the file is a link.

std::optional<Why> EnsureOwnFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::file_status found = fs::symlink_status(folder, error);
  if (found.type() == fs::file_type::not_found) {
    fs::create_directories(folder, error);
    // Read again because the status taken before the folder was made still says not_found, which
    // the directory test below would refuse.
    found = fs::symlink_status(folder, error);
  }
  if (error) return At(folder, Words(error.message()));
  if (found.type() == fs::file_type::symlink) return At(folder, {Fault::FolderIsLink});
  if (found.type() != fs::file_type::directory) return At(folder, {Fault::FolderNotAFolder});
  return std::nullopt;
}

std::optional<Why> ForeignFileFault(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status found = fs::symlink_status(path, error);
  // Tested before `error`, since the library may set an error code for a path that merely does not
  // exist, and that case is no fault here.
  if (found.type() == fs::file_type::not_found) return std::nullopt;
  if (error) return Words(error.message());
  if (found.type() == fs::file_type::symlink) return Why{Fault::FileIsLink};
  if (found.type() != fs::file_type::regular) return Why{Fault::FileNotAFile};
  return std::nullopt;
}

std::optional<Why> WriteOwnFile(const std::string& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  const fs::path whole(path);
  // A path ending in a separator, such as "out/", has no file name and is refused; a bare "out"
  // passes and is written in the current folder.
  if (!whole.has_filename()) return At(path, Words("not a file name"));
  const fs::path folder = whole.has_parent_path() ? whole.parent_path() : fs::path(".");
  std::error_code error;
  // fs::status follows links, so a link to a folder is accepted here, unlike in EnsureOwnFolder.
  const fs::file_status found = fs::status(folder, error);
  if (error) return At(folder.string(), Words(error.message()));
  if (found.type() != fs::file_type::directory)
    return At(folder.string(), {Fault::FolderNotAFolder});
  if (std::optional<Why> fault = ForeignFileFault(path)) return At(path, *fault);
  std::string name = ".";
  name += whole.filename().string();
  name += ".new";
  const fs::path temporary = folder / name;
  // The temporary's name is fixed for each target (".a.txt.new" for "a.txt"), so one left by an
  // interrupted write is taken away first. A failure here is not looked at.
  fs::remove(temporary, error);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.flush();
    if (!out) {
      // Closed before the removal, because Windows normally refuses to delete a file that is still
      // open.
      out.close();
      fs::remove(temporary, error);
      return At(path, Words("cannot write " + temporary.string()));
    }
  }
  // The stream was closed at the end of its block, which the rename needs on Windows. Both names
  // lie in one folder, so no copy between volumes is involved.
  fs::rename(temporary, whole, error);
  if (error) {
    // Saved first, because the removal below overwrites `error`.
    const std::string why = error.message();
    fs::remove(temporary, error);
    return At(path, Words(why));
  }
  return std::nullopt;
}

}  // namespace qm::ledger
