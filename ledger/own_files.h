// The ledger's files and folders belong to the user who runs the program: a folder or file
// another user could have planted, or could change, is never used, and no link is followed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ledger/ledger_fault.h"

namespace qm::ledger {

// Creates `folder` (and its parents) when missing, open to its owner alone; then checks that it
// is a folder itself (not a link), this user's own and closed to others (on POSIX: no group or
// other permissions). nullopt, or why not (its place: the folder).
std::optional<Why> EnsureOwnFolder(const std::string& folder);

// nullopt when `path` does not exist or is a file of this user's own that others cannot write;
// otherwise why it must not be opened (a link, not a file, another user's, writable by others).
std::optional<Why> ForeignFileFault(const std::string& path);

// Writes `bytes` as the whole of the file at `path`, or changes nothing: into a new file of the
// same folder, made for this write alone and never through a link, then renamed over `path`.
// The folder (links to it followed) must be this user's own and closed to others' writes; what
// is at `path` already must be a file of this user's own, not a link, a FIFO or a device.
// nullopt, or why not (its place: the folder, or the file where it is at fault).
std::optional<Why> WriteOwnFile(const std::string& path, std::string_view bytes);

}  // namespace qm::ledger
