// Programming a flash area with its sum checks around it: the area's total right after the
// erase (before the selection) and again after the end record's ACK, which must be the erased
// total with the records' bytes in place of 0xFF. Without verification the write routines of
// write_mat.h send exactly what they always did; these add two one-byte commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "boot/exchange.h"
#include "boot/mac_suffix.h"
#include "boot/outcome.h"
#include "boot/write_mat.h"
#include "serial/cancel.h"
#include "serial/port.h"

namespace qm {

// What a verified write found; a total stays empty where the job did not get that far.
struct Verification {
  // Empty when verification was not asked for; false once asked until the totals agree.
  std::optional<bool> verified;
  std::optional<std::uint32_t> erased_total;    // the sum check after the erase
  std::optional<std::uint32_t> expected_total;  // what the records make of the erased total
  std::optional<std::uint32_t> device_total;    // the sum check after the end record
  friend bool operator==(const Verification&, const Verification&) = default;
};

// As WriteUserMat, with the user MAT's sum check (0x4B) before the selection and after the end
// record. Besides WriteUserMat's outcomes: VerifyUnsupported (the first sum check refused or not
// answered, nothing written), EraseIncomplete, VerifyFailed (the totals differ, or the second
// sum check's reply is an error or odd), NoAnswer (the second one not answered). `verification`
// is filled as far as the job got.
Result WriteUserMatVerified(Port& port, std::span<const std::uint8_t> image,
                            const CancelToken& cancel, const RecordAcknowledged& acknowledged,
                            const RecordSending& sending, Waiting waiting,
                            Verification& verification);

// As WriteUserBootMat, verified as WriteUserMatVerified with the user boot MAT's sum check (0x4A).
Result WriteUserBootMatVerified(Port& port, const MacSuffix& mac, const CancelToken& cancel,
                                const RecordAcknowledged& acknowledged,
                                const RecordSending& sending, Waiting waiting,
                                Verification& verification);

// As WriteUserMatThenMac, both areas verified: right after the erase both sum checks (0x4B,
// then 0x4A) give the erased totals, so that a device without them ends the job before anything
// is written; each area's own sum check follows its end record's ACK, while the device waits for
// the next selection. `user` and `user_boot` are filled as far as the job got; user.verified is
// true only once both areas agree.
Result WriteUserMatThenMacVerified(Port& port, std::span<const std::uint8_t> image,
                                   const MacSuffix& mac, const CancelToken& cancel,
                                   const RecordAcknowledged& acknowledged,
                                   const RecordSending& user_sending,
                                   const RecordSending& user_boot_sending, Waiting waiting,
                                   Verification& user, Verification& user_boot);

}  // namespace qm
