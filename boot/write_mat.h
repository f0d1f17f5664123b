// Programming a flash area once ConnectBoot is Done: the area's selection, 128-byte records
// from address 0, the end record. Shows nothing and leaves the port open for its owner.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "boot/exchange.h"
#include "boot/mac_suffix.h"
#include "boot/outcome.h"
#include "serial/cancel.h"
#include "serial/port.h"

namespace qm {

// Called after each acknowledged record with the number of image bytes sent so far (the next
// record's address, which may pass the image's end); the caller reports its progress here.
using RecordAcknowledged = std::function<void(std::int64_t sent)>;

// Called just before each record goes out with its address (the image bytes sent before it):
// from the first call on, the device may hold part of the image.
using RecordSending = std::function<void(std::int64_t offset)>;

// Area selections: send 0x43 / 0x42; Done when the first reply byte is 0x06.
Outcome SelectUserMat(Port& port, Waiting waiting = Waiting::Full);
Outcome SelectUserBootMat(Port& port, Waiting waiting = Waiting::Full);

// Programs the image into the user MAT from address 0 in 128-byte records (0xFF past its
// end), then the end record. Looks at the cancel request before each record; `sending`, when
// given, hears of each record before it is written. Done; the
// selection's failure; NoAnswer, RecordRefused (with the code), AbnormalReply (with the
// byte), EndRecordError (with the code); or Cancelled (no end record sent).
Result WriteUserMat(Port& port, std::span<const std::uint8_t> image, const CancelToken& cancel,
                    const RecordAcknowledged& acknowledged, const RecordSending& sending = {},
                    Waiting waiting = Waiting::Full);

// Programs the user-boot image with the MAC slot filled (AA 5C 2E and the three bytes) into
// the user boot MAT: 60 records and the end record. Otherwise as WriteUserMat.
Result WriteUserBootMat(Port& port, const MacSuffix& mac, const CancelToken& cancel,
                        const RecordAcknowledged& acknowledged, const RecordSending& sending = {},
                        Waiting waiting = Waiting::Full);

// Firmware and MAC in one session: WriteUserMat, then, the device waiting for a selection again
// after the end record, WriteUserBootMat. `acknowledged` counts the bytes of both (the user-boot
// image's after the whole image); `user_sending` and `user_boot_sending` hear of each area's
// records. Besides their outcomes: SecondAreaNotSelected when the user boot MAT's selection is
// refused after the user MAT was written.
Result WriteUserMatThenMac(Port& port, std::span<const std::uint8_t> image, const MacSuffix& mac,
                           const CancelToken& cancel, const RecordAcknowledged& acknowledged,
                           const RecordSending& user_sending,
                           const RecordSending& user_boot_sending, Waiting waiting = Waiting::Full);

// The user boot MAT's outcome as the second area of a session: its refused selection is
// SecondAreaNotSelected.
Result AsSecondArea(const Result& result);

}  // namespace qm
