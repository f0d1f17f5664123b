// The two jobs from the operator's choice to the closing message, for every front end.
//
// A job owns its port from opening to closing, drives the protocol and reports to the
// context's observer (feedback/job_events.h): its phases, the bytes acknowledged, how each
// step ended (the step's message, then one closing message, both as the outcome) and its
// report, last. A port that cannot be used ends the job with its
// warning alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "boot/mac_suffix.h"
#include "boot/outcome.h"
#include "feedback/event_texts.h"
#include "feedback/job_report.h"
#include "job/job_context.h"
#include "job/job_engine.h"

namespace qm {

// What the write job does with a file that loads as an empty image: erase the device and
// program nothing (the window), or refuse it as unusable before any port is opened.
enum class EmptyImage { Erase, Refuse };

// Write job after the file was chosen: load the file (the status names the format read), open
// and set up port_name, connect, program the user MAT. A file that cannot be used gets the
// load failure message; for an ELF file or a refused empty image a second line says why.
JobReport RunWriteJob(const std::string& file, const std::string& port_name, const JobContext& job,
                      EmptyImage empty = EmptyImage::Erase);
// The same on an engine the caller owns (a write session with its ledger around the job): every
// event but the report, which is the caller's to give.
JobReport RunWriteJob(const std::string& file, const std::string& port_name, const JobContext& job,
                      EmptyImage empty, JobEngine& engine);

// MAC job after the three MAC bytes were read: confirm the erase (OK / Cancel), open and set up
// port_name, connect, program the user boot MAT with the MAC filled in.
JobReport RunMacJob(const MacSuffix& mac, const std::string& port_name, const JobContext& job);
// The same on an engine the caller owns (a MAC session with its ledger around the job): every
// event but the report, which is the caller's to give.
JobReport RunMacJob(const MacSuffix& mac, const std::string& port_name, const JobContext& job,
                    JobEngine& engine);

// Firmware and MAC in one session, on an engine the caller owns (a MAC session with its ledger
// around the job; every event but the report): load the file as the write job does, open and
// set up port_name, connect (one erase), program the user MAT, then the user boot MAT with the
// MAC filled in (boot/write_mat.h WriteUserMatThenMac). No confirmation is asked: the program
// the erase takes is written again in the same session.
JobReport RunWriteMacJob(const std::string& file, const MacSuffix& mac,
                         const std::string& port_name, const JobContext& job, EmptyImage empty,
                         JobEngine& engine);

}  // namespace qm
