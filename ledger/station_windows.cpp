/*
 * Fills a job's port, host and user; an unset environment variable leaves its field as JobInfo
 * initialised it.
 */
#include <cstdlib>

#include "ledger/open_ledger.h"

namespace qm::ledger {

JobInfo ThisStation(const std::string& port) {
  JobInfo info;
  info.port = port;
  if (const char* host = std::getenv("COMPUTERNAME")) info.host = host;
  if (const char* user = std::getenv("USERNAME")) info.user = user;
  return info;
}

}  // namespace qm::ledger
