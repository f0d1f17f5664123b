#include "boot/verified_write.h"

#include <algorithm>
#include <functional>

#include "boot/area_total.h"
#include "boot/sum_check.h"
#include "boot/user_boot_image.h"

namespace qm {

namespace {

using AreaSumCheck = SumCheck (*)(Port&);
using AreaWrite = std::function<Result()>;

// The erase's sum check, read before anything is written: VerifyUnsupported when it is refused
// or not answered, EraseIncomplete when its total cannot be one of an erased area.
Result ErasedTotal(Port& port, AreaSumCheck check, Verification& verification) {
  verification.verified = false;
  const SumCheck erased = check(port);
  if (!erased.done()) return UnlessGone(port, {Outcome::VerifyUnsupported, erased.device_byte});
  verification.erased_total = erased.total;
  if (!IsErasedTotal(erased.total)) return Outcome::EraseIncomplete;
  return Outcome::Done;
}

// The write on an area whose erased total was read, and the sum check after its end record.
Result WrittenTotal(Port& port, AreaSumCheck check, std::span<const std::uint8_t> image,
                    const AreaWrite& write, Verification& verification) {
  if (Result written = write(); !written.done()) return written;

  verification.expected_total = ProgrammedTotal(*verification.erased_total, image);
  const SumCheck programmed = check(port);
  if (programmed.outcome == SumCheckOutcome::NoAnswer) return UnlessGone(port, Outcome::NoAnswer);
  if (!programmed.done()) return UnlessGone(port, {Outcome::VerifyFailed, programmed.device_byte});
  verification.device_total = programmed.total;
  if (programmed.total != *verification.expected_total) return Outcome::VerifyFailed;
  verification.verified = true;
  return Outcome::Done;
}

Result Verified(Port& port, AreaSumCheck check, std::span<const std::uint8_t> image,
                const CancelToken& cancel, const AreaWrite& write, Verification& verification) {
  verification.verified = false;
  if (cancel.Requested()) return Outcome::Cancelled;
  if (Result erased = ErasedTotal(port, check, verification); !erased.done()) return erased;
  return WrittenTotal(port, check, image, write, verification);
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

Result WriteUserMatThenMacVerified(Port& port, std::span<const std::uint8_t> image,
                                   const MacSuffix& mac, const CancelToken& cancel,
                                   const RecordAcknowledged& acknowledged,
                                   const RecordSending& user_sending,
                                   const RecordSending& user_boot_sending, Waiting waiting,
                                   Verification& user, Verification& user_boot) {
  user.verified = false;
  user_boot.verified = false;
  if (cancel.Requested()) return Outcome::Cancelled;
  if (Result erased = ErasedTotal(port, SumCheckUserMat, user); !erased.done()) return erased;
  if (Result erased = ErasedTotal(port, SumCheckUserBootMat, user_boot); !erased.done())
    return erased;
  const auto length = static_cast<std::int64_t>(image.size());
  const Result first = WrittenTotal(
      port, SumCheckUserMat, image,
      [&] {
        return WriteUserMat(
            port, image, cancel,
            [&](std::int64_t sent) {
              if (acknowledged) acknowledged(std::min(sent, length));
            },
            user_sending, waiting);
      },
      user);
  if (!first.done()) return first;
  user.verified = false;  // until the second area agrees too
  const UserBootImage boot = UserBootImageWithMac(mac);
  const Result second = WrittenTotal(
      port, SumCheckUserBootMat, boot,
      [&] {
        return AsSecondArea(WriteUserBootMat(
            port, mac, cancel,
            [&](std::int64_t sent) {
              if (acknowledged) acknowledged(length + sent);
            },
            user_boot_sending, waiting));
      },
      user_boot);
  user.verified = second.done();
  return second;
}

}  // namespace qm
