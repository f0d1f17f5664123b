// Which processes hold a terminal device open, as /proc shows them (Linux).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qm {

struct PortHolder {
  int pid = 0;
  std::string program;  // the process's command name; empty when it cannot be read
};

// The processes under the /proc root with a descriptor open on the device, by process number.
// `hidden` tells whether some processes' descriptors could not be read (other users' without
// root). The process at the other end of a pseudo-terminal (holding its master: the virtual
// device itself) is no holder, nor is descriptor `own_fd` of this process (-1: none).
std::vector<PortHolder> PortHolders(const std::string& proc, dev_t device, bool& hidden,
                                    int own_fd = -1);

}  // namespace qm
