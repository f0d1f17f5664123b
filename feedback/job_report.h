// How a job ended, as every front end and record keeper sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boot/outcome.h"
#include "boot/verified_write.h"
#include "image/read_failure.h"
#include "ledger/ledger.h"
#include "serial/port_error.h"

namespace qm {

enum class JobResult {
  Done,      // the device was programmed
  Failed,    // a step failed or the operator cancelled; the operator has been told
  Declined,  // the operator answered Cancel to the MAC job's confirmation: nothing was done
  Refused,   // the ledger gave the MAC job no MAC (or could not be used): nothing was sent
};

// Why a program file was not used, beyond its outcome (FileUnusable): a line after the message.
enum class FileNote {
  None,
  Elf,           // an ELF executable: it is to be converted first
  EmptyRefused,  // it loads as an empty image, and the job was told to refuse one
};

// How a job ended, for whoever keeps records of it (a summary, a log, the MAC ledger).
struct JobReport {
  JobResult result = JobResult::Failed;
  // The step that ended the job: Done when programmed; Cancelled or CancelledBeforeAnswer after
  // the operator's cancel; Cancelled when the MAC job was declined.
  Result outcome;
  // The first record of the program area went out to the device: from here on the device may
  // hold part of the image.
  bool first_record_sent = false;
  // Why the port failed, when the job ended with PortUnusable or PortGone for a reason the port
  // named, or with PortRateRefused (None otherwise).
  PortError port_error;
  // The bit rate the line ran at once the device confirmed it (the one chosen, or the one
  // --bitrate auto found); 0 when the job did not get that far.
  int bit_rate = 0;
  ledger::JobKind job = ledger::JobKind::Write;
  // The file's note after its message (FileUnusable).
  FileNote file_note = FileNote::None;
  // The job told its closing message (done or aborted): every job that opened its port and
  // was not declined.
  bool closed = false;
  // Refused: the ledger's words, as the operator was told them ("\r" line breaks kept).
  std::string refusal;
  // The device code the inquiry read, accepted or not; empty when none was read.
  std::string device_code;
  // The inquiry reply's bytes as they came; empty when the job did not get that far or nothing
  // came.
  std::vector<std::uint8_t> inquiry_reply;
  // Why the program file did not read (FileUnusable; None for an ELF or an empty image).
  ReadFailure file_failure;
  // The sum checks of a job that asked for verification (verified empty when it did not). The
  // combined job's are its user MAT's, verified only once both areas agree; its user boot MAT's
  // are user_boot_verification (empty for the other jobs).
  Verification verification;
  Verification user_boot_verification;
  // The flash areas the job erased (both, once the command to enter the programming/erasure
  // state went out) and wrote (each once its first record went out).
  ledger::FlashAreas erased;
  ledger::FlashAreas written;
};

}  // namespace qm
