// The two jobs from the operator's choice to the closing message, for every front end.
// Each job opens the port, drives the protocol, switches the window between its idle and
// busy states through Feedback and shows one closing message.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "feedback/feedback.h"

namespace qm {

// Write job after the file was chosen: load the file, open and set up port_name, connect,
// program the user MAT. Clears CancelFlag first. Returns 1 on success, -1 otherwise.
int RunWriteJob(const std::string& file, const std::string& port_name, Feedback& feedback);

// MAC job after the three MAC bytes were read: confirm the erase (OK / Cancel), open and set up
// port_name, connect, program the user boot MAT. Clears CancelFlag first. Returns 1 on
// success, 0 when the operator declined, -1 otherwise.
int RunMacJob(const std::array<std::uint8_t, 3>& mac, const std::string& port_name,
              Feedback& feedback);

}  // namespace qm
