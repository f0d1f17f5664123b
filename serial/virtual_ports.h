// Announcements of virtual devices: each running virtual device keeps a symbolic link to its
// terminal in a per-user runtime folder, named after its process, which the port listing
// reads.
#pragma once

#include <string>
#include <vector>

namespace qm {

// The folder: $XDG_RUNTIME_DIR/qm5786 when XDG_RUNTIME_DIR names a folder, else
// /tmp/qm5786-<uid>.
std::string VirtualPortDir();

// Creates the folder (mode 0700) when missing. Returns false when it cannot be created or is
// not a folder owned by this user and closed to others.
bool EnsureVirtualPortDir();

// The announcement link of the virtual device running as process `pid`.
std::string VirtualPortAnnouncement(int pid);

// The terminals the folder's links point to, of virtual devices still running: an
// announcement left behind by a killed device is ignored (its terminal's number may have gone
// to an unrelated program). Empty when the folder is missing, or is not owned by this user and
// closed to others (so nobody else can plant a port in the list).
std::vector<std::string> AnnouncedPorts();

}  // namespace qm
