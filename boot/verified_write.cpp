#include "boot/verified_write.h"

#include <functional>

#include "boot/area_total.h"
#include "boot/sum_check.h"
#include "boot/user_boot_image.h"

namespace qm {

namespace {

using AreaSumCheck = SumCheck (*)(Port&);
using AreaWrite = std::function<Result()>;

Result Verified(Port& port, AreaSumCheck check, std::span<const std::uint8_t> image,
                const CancelToken& cancel, const AreaWrite& write, Verification& verification) {
  verification.verified = false;
  if (cancel.Requested()) return Outcome::Cancelled;
  const SumCheck erased = check(port);
  if (!erased.done()) return UnlessGone(port, {Outcome::VerifyUnsupported, erased.device_byte});
  verification.erased_total = erased.total;
  if (!IsErasedTotal(erased.total)) return Outcome::EraseIncomplete;

  if (Result written = write(); !written.done()) return written;

  verification.expected_total = ProgrammedTotal(erased.total, image);
  const SumCheck programmed = check(port);
  if (programmed.outcome == SumCheckOutcome::NoAnswer) return UnlessGone(port, Outcome::NoAnswer);
  if (!programmed.done()) return UnlessGone(port, {Outcome::VerifyFailed, programmed.device_byte});
  verification.device_total = programmed.total;
  if (programmed.total != *verification.expected_total) return Outcome::VerifyFailed;
  verification.verified = true;
  return Outcome::Done;
}

}  // namespace

Result WriteUserMatVerified(Port& port, std::span<const std::uint8_t> image,
                            const CancelToken& cancel, const RecordAcknowledged& acknowledged,
                            const RecordSending& sending, Waiting waiting,
                            Verification& verification) {
  return Verified(
      port, SumCheckUserMat, image, cancel,
      [&] { return WriteUserMat(port, image, cancel, acknowledged, sending, waiting); },
      verification);
}

Result WriteUserBootMatVerified(Port& port, const MacSuffix& mac, const CancelToken& cancel,
                                const RecordAcknowledged& acknowledged,
                                const RecordSending& sending, Waiting waiting,
                                Verification& verification) {
  const UserBootImage image = UserBootImageWithMac(mac);
  return Verified(
      port, SumCheckUserBootMat, image, cancel,
      [&] { return WriteUserBootMat(port, mac, cancel, acknowledged, sending, waiting); },
      verification);
}

}  // namespace qm
