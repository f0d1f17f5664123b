/*
 * Fills a job's port, host and user from system calls; a failed lookup leaves its field as JobInfo
 * initialised it.
 */
#include <pwd.h>
#include <unistd.h>

#include <climits>

#include "ledger/open_ledger.h"

namespace qm::ledger {

JobInfo ThisStation(const std::string& port) {
  JobInfo info;
  info.port = port;
  // The spare zeroed byte keeps a truncated name terminated.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) info.host = host;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
    info.user = found->pw_name;
  return info;
}

}  // namespace qm::ledger
