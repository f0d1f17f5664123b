/*
 * Plays the device's end of the boot protocol in simulated time, with faults injected on request.
 * A host byte passes the filters in Receive, then goes to ReceiveSingle during synchronisation and
 * rate confirmation, or is collected in command_ until ExpectedLength finds the command whole and
 * HandleCommand runs it. Answers leave through Reply, which puts each byte into output_ with its
 * arrival time and logs the exchange through Note. Nothing here waits: a delay is just a later
 * timestamp.
 */
#include "sim/device.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "boot/boot_protocol.h"

namespace qm::sim {

namespace w = qm::wire;

Device::Device(Faults faults, DeviceTiming timing)
    : faults_(std::move(faults)),
      timing_(timing),
      line_bit_rate_(w::kBitRate),
      host_bit_rate_(w::kBitRate),
      user_mat_(w::kUserMatSize, 0xFF),
      user_boot_mat_(kUserBootMatSize, 0xFF) {}

Time Device::ByteTime() const {
  return ByteTimeAt(timing_.byte_time, line_bit_rate_);
}

void Device::Receive(std::span<const std::uint8_t> bytes, Time at) {
  for (std::uint8_t b : bytes) Receive(b, at);
}

void Device::HostOpened(Time at) {
  seated_at_ = at + std::chrono::milliseconds(faults_.seated_ms);
  if (faults_.chatter) Note(at, "talking without pause (not in boot mode)");
  if (faults_.stray_ms >= 0) {
    const Time stray_at = at + std::chrono::milliseconds(faults_.stray_ms);
    Queue({faults_.stray_value, stray_at});
    ++wire_.sent[line_bit_rate_];
    Note(at, "a stray byte to come in " + std::to_string(faults_.stray_ms) + " ms",
         {faults_.stray_value});
  }
}

void Device::Queue(TimedByte byte) {
  // In order of arrival: a stray byte queued ahead of its time lets the replies before it pass.
  const auto later = std::upper_bound(output_.begin(), output_.end(), byte.at,
                                      [](Time at, const TimedByte& b) { return at < b.at; });
  // Bytes with equal times keep the order they were queued in, because upper_bound lands behind
  // them; lower_bound would turn them back to front.
  output_.insert(later, byte);
}

void Device::Talk(Time now) {
  // The next byte is made only once the queue is empty, so chatter does not pile up when the host
  // stops reading.
  if (!faults_.chatter || !output_.empty()) return;
  static constexpr std::string_view kLine = "console: running\r\n";
  // Paced at the line's rate even on an unpaced line, so that it never floods the host.
  const Time byte_time = timing_.byte_time > Time{0} ? ByteTime() : kByteTime9600;
  Queue({static_cast<std::uint8_t>(kLine[talked_++ % kLine.size()]),
         to_host_.Arrival(now, byte_time)});
  ++wire_.sent[line_bit_rate_];
}

// The first check that applies swallows the byte. It is counted before them, so wire_ includes
// lost bytes. command_ is lent to Note, which logs its contents as the bytes received.
void Device::Receive(std::uint8_t byte, Time at) {
  ++wire_.received[host_bit_rate_];
  if (hung_up_) return;
  if (faults_.chatter) {
    command_.assign(1, byte);
    Note(at, "not heard (not in boot mode)");
    command_.clear();
    return;
  }
  if (at < seated_at_) {
    command_.assign(1, byte);
    Note(at, "not heard (board not seated yet)");
    command_.clear();
    return;
  }
  if (host_bit_rate_ != line_bit_rate_) {
    // Overwrites any part of a command collected so far, so one garbled byte costs the whole
    // command and the next byte heard starts a new one.
    command_.assign(1, byte);
    Note(at, "garbled (host at " + std::to_string(host_bit_rate_) + " bit/s, line at " +
                 std::to_string(line_bit_rate_) + " bit/s)");
    command_.clear();
    return;
  }
  if (output_.size() >= kReplyQueueLimit) {
    command_.assign(1, byte);
    Note(at, "lost (busy sending replies nobody takes)");
    command_.clear();
    return;
  }
  if (phase_ == Phase::Ready || phase_ == Phase::Program) {
    command_.push_back(byte);
    // Asked again after each byte, since the length shows only once enough has come. A selection
    // with size byte 4 gives 0 after one byte, then 7: code, size, four data bytes and checksum.
    if (std::size_t n = ExpectedLength(); n != 0 && command_.size() >= n) {
      HandleCommand(at);
      command_.clear();
    }
    return;
  }
  command_.assign(1, byte);  // single-byte exchanges: for the transcript
  ReceiveSingle(byte, at);
  command_.clear();
}

void Device::ReceiveSingle(std::uint8_t byte, Time at) {
  switch (phase_) {
    case Phase::Dead:
      Note(at, "ignored (not answering)");
      return;
    case Phase::WaitSync:
      if (byte != w::kSync) {
        Note(at, "ignored (not synchronised)");
        return;
      }
      // With sync_from 3, the first two sync bytes are logged without an answer and the third is
      // answered.
      if (++sync_bytes_ < faults_.sync_from) {
        Note(at, "sync (not answered)");
        return;
      }
      phase_ = Phase::Synced;
      Reply({faults_.sync_reply.value_or(w::kSync)}, at, "sync");
      return;
    case Phase::Synced:
      if (byte == w::kSync) {
        Reply({faults_.sync_reply.value_or(w::kSync)}, at, "sync");
      } else if (byte == w::kBootStart) {
        // The device moves on whatever it answers: with the reply missing or replaced, the next
        // byte still starts a command.
        phase_ = Phase::Ready;
        if (faults_.e6_none)
          Reply({}, at, "boot start");
        else
          Reply({faults_.e6_reply.value_or(w::kBootReady)}, at, "boot start");
      } else {
        Note(at, "ignored (waiting for 0x55)");
      }
      return;
    case Phase::AwaitConfirm:
      // Set before the byte is looked at, so a wrong confirmation also returns to taking commands:
      // the line keeps its new rate, bit_rate_selected_ is unchanged, and the host may select
      // again.
      phase_ = Phase::Ready;
      if (byte != w::kAck) {
        Error(w::kSelectBitRate, code::kBitRate, at, "bit-rate confirmation");
        return;
      }
      bit_rate_selected_ = true;
      if (faults_.confirm_none)
        Note(at, "bit-rate confirmation (not answered)");
      else if (faults_.confirm_two)
        Reply({w::kAck, w::kAck}, at, "bit-rate confirmation");
      else
        Reply({w::kAck}, at,
              "bit-rate confirmation at " + std::to_string(line_bit_rate_) + " bit/s");
      return;
    case Phase::Ready:
    case Phase::Program:
      return;
  }
}

std::size_t Device::ExpectedLength() const {
  switch (command_[0]) {
    case w::kSelectDevice:
    case w::kSelectClockMode:
    case w::kSelectBitRate:
      return command_.size() < 2 ? 0 : 2 + std::size_t{command_[1]} + 1;
    case w::kProgram128: {
      if (command_.size() < w::kRecordHeaderSize) return 0;
      // An end record has the address FF FF FF FF and no data, just the checksum; waiting for a
      // full record would stall on it.
      bool end = std::all_of(command_.begin() + 1, command_.begin() + 5,
                             [](std::uint8_t b) { return b == 0xFF; });
      return end ? w::kRecordHeaderSize + 1 : w::kRecordSize;
    }
    // Covers commands without data and unknown codes alike, so an unknown code gets its error at
    // once instead of waiting for more bytes.
    default:
      return 1;
  }
}

void Device::Reply(std::vector<std::uint8_t> bytes, Time at, std::string what) {
  // Only the answer is dropped: state changes made by the caller stand, and the transcript shows
  // the exchange with nothing sent.
  if (faults_.silent) bytes.clear();
  if (!bytes.empty()) {
    ++wire_.replies;
    wire_.sent[line_bit_rate_] += bytes.size();
  }
  const Time sent = at + timing_.reply_delay;
  // Paced at the line rate of this moment, so a caller that changes the rate must do it after
  // replying.
  for (std::uint8_t b : bytes) Queue({b, to_host_.Arrival(sent, ByteTime())});
  Note(at, std::move(what), std::move(bytes));
}

void Device::Note(Time at, std::string what, std::vector<std::uint8_t> answered) {
  if (!transcript_.empty()) {
    TranscriptEntry& last = transcript_.back();
    // A repeat is counted on the last entry, which keeps the time of its first occurrence, so a
    // long run of sync bytes takes one entry.
    if (last.what == what && last.received == command_ && last.answered == answered) {
      ++last.repeats;
      return;
    }
  }
  if (transcript_.size() == kTranscriptLimit) {
    transcript_.pop_front();
    ++transcript_dropped_;
  }
  transcript_.push_back({at, std::move(what), command_, std::move(answered)});
}

void Device::Error(std::uint8_t command, std::uint8_t error_code, Time at, std::string what) {
  Reply({static_cast<std::uint8_t>(w::kErrorBase + command), error_code}, at,
        std::move(what) + " (error)");
}

void Device::HandleCommand(Time at) {
  const std::uint8_t cmd = command_[0];
  const bool summed = w::SumsToZero(command_);
  // Shared gate of the three selections. Its order settles which error the host sees when several
  // apply: size, checksum, phase, then the injected refusal. On false the error has already been
  // sent and the caller just returns.
  auto check = [&](std::size_t size, Step step) -> bool {
    if (command_[1] != size) return Error(cmd, code::kSize, at, "selection"), false;
    if (!summed) return Error(cmd, code::kChecksum, at, "selection"), false;
    if (phase_ != Phase::Ready) return Error(cmd, code::kSequence, at, "selection"), false;
    if (faults_.refuse == step) return Error(cmd, code::kRefused, at, "selection"), false;
    return true;
  };

  switch (cmd) {
    case w::kInquireDevice: {
      std::vector<std::uint8_t> r = {w::kInquiryResponse, 0, 1,
                                     static_cast<std::uint8_t>(4 + kProductName.size())};
      r.insert(r.end(), faults_.device_code.begin(), faults_.device_code.end());
      r.insert(r.end(), kProductName.begin(), kProductName.end());
      // Counts what follows the size byte, without the checksum, and must be set first because the
      // checksum covers it. With a four-character code and a 10-character name, r holds 18 bytes
      // here and r[1] becomes 16.
      r[1] = static_cast<std::uint8_t>(r.size() - 2);
      r.push_back(w::Checksum(r));
      if (faults_.inquiry_short) r.resize(6);
      Reply(std::move(r), at, "device inquiry");
      return;
    }
    case w::kSelectDevice:
      if (!check(4, Step::Device)) return;
      // Compared with kDeviceCode even when the inquiry is set to report another code.
      if (!std::equal(w::kDeviceCode.begin(), w::kDeviceCode.end(), command_.begin() + 2))
        return Error(cmd, code::kDeviceCode, at, "device selection");
      device_selected_ = true;
      return Reply({w::kAck}, at, "device selection");
    case w::kSelectClockMode:
      if (!check(1, Step::Clock)) return;
      if (command_[2] != 0) return Error(cmd, code::kClockMode, at, "clock mode selection");
      clock_selected_ = true;
      return Reply({w::kAck}, at, "clock mode selection");
    case w::kSelectBitRate: {
      if (!check(7, Step::BitRate)) return;
      // High byte first, in units of 100 bit/s: 0x04 0x80 is 1152, so 115200 bit/s.
      const int rate = (command_[w::kBitRateOffset] << 8 | command_[w::kBitRateOffset + 1]) * 100;
      const std::string what = "bit-rate selection (" + std::to_string(rate) + " bit/s)";
      // rate_refuse spares the default rate, and a rate_max of 0 sets no limit. The bytes after
      // the rate must match the standard command, except the checksum, which varies with the rate.
      if (!w::IsSelectableBitRate(rate) || (faults_.rate_refuse && rate != w::kBitRate) ||
          (faults_.rate_max > 0 && rate > faults_.rate_max) ||
          !std::equal(command_.begin() + w::kBitRateOffset + 2, command_.end() - 1,
                      w::kSelectBitRateCommand.begin() + w::kBitRateOffset + 2))
        return Error(cmd, code::kBitRate, at, what);
      phase_ = Phase::AwaitConfirm;
      Reply({w::kAck}, at, what);  // still at the old rate
      // From here host bytes are garbled until the host changes its rate too, so it must switch
      // after the ack and before the confirmation.
      line_bit_rate_ = rate;
      return;
    }
    case w::kEnterProgramState: {
      if (phase_ != Phase::Ready || !device_selected_ || !clock_selected_ || !bit_rate_selected_)
        return Error(cmd, code::kSequence, at, "programming/erasure state");
      if (faults_.refuse == Step::Erase)
        return Error(cmd, code::kRefused, at, "programming/erasure state");
      std::fill(user_mat_.begin(), user_mat_.end(), 0xFF);
      std::fill(user_boot_mat_.begin(), user_boot_mat_.end(), 0xFF);
      if (faults_.erase_never) {
        phase_ = Phase::Dead;
        return Reply({}, at, "programming/erasure state (erase never ends)");
      }
      phase_ = Phase::Program;
      wire_.erase += std::chrono::milliseconds(faults_.erase_ms);
      return Reply({w::kAck}, at + std::chrono::milliseconds(faults_.erase_ms),
                   "programming/erasure state (erased)");
    }
    case w::kSelectUserMat:
    case w::kSelectUserBootMat: {
      const bool user = cmd == w::kSelectUserMat;
      const char* what = user ? "user MAT selection" : "user boot MAT selection";
      if (phase_ != Phase::Program) return Error(cmd, code::kSequence, at, what);
      // area_ended_ is set by an end record, so second_select_refuse lets the first area through
      // and refuses selections after its end.
      if (faults_.refuse == (user ? Step::UserMat : Step::UserBootMat) ||
          (faults_.second_select_refuse && area_ended_))
        return Error(cmd, code::kRefused, at, what);
      area_ = user ? Area::UserMat : Area::UserBootMat;
      return Reply({w::kAck}, at, what);
    }
    case w::kProgram128:
      return HandleRecord(at);
    case w::kUserMatSumCheck:
    case w::kUserBootMatSumCheck:
      return HandleSumCheck(at);
    default:
      return Error(cmd, code::kUnknown, at, "unknown command");
  }
}

void Device::HandleRecord(Time at) {
  const std::uint32_t address = std::uint32_t{command_[1]} << 24 |
                                std::uint32_t{command_[2]} << 16 | std::uint32_t{command_[3]} << 8 |
                                command_[4];
  char what[64];
  if (address == w::kEndAddress) {
    if (!w::SumsToZero(command_)) return Error(w::kProgram128, code::kChecksum, at, "end record");
    if (phase_ != Phase::Program) return Error(w::kProgram128, code::kSequence, at, "end record");
    // Closed before the injected end faults, so whichever reply follows, data records get a
    // sequence error until an area is selected again.
    area_ = Area::None;
    area_ended_ = true;
    if (faults_.end == EndFault::Error)
      return Reply({w::kProgramError, faults_.end_value}, at, "end record (error)");
    if (faults_.end == EndFault::Stray) return Reply({faults_.end_value}, at, "end record");
    return Reply({w::kAck}, at, "end record");
  }

  std::snprintf(what, sizeof what, "record 0x%08X", static_cast<unsigned>(address));
  // Counts records from 1 as they arrive, refused and repeated ones too. With record_k 3 the fault
  // strikes the third, before its checks and with nothing written; a resend is the fourth and is
  // treated normally.
  ++data_records_;
  if (faults_.record != RecordFault::None && data_records_ == faults_.record_k) {
    switch (faults_.record) {
      case RecordFault::Error:
        return Reply({w::kProgramError, faults_.record_value}, at, std::string(what) + " (error)");
      case RecordFault::ErrorNoCode:
        return Reply({w::kProgramError}, at, std::string(what) + " (error without code)");
      case RecordFault::Stray:
        return Reply({faults_.record_value}, at, what);
      case RecordFault::Silent:
        phase_ = Phase::Dead;
        return Reply({}, at, std::string(what) + " (stopped answering)");
      case RecordFault::Hangup:
        hung_up_ = true;
        return Reply({}, at, std::string(what) + " (line hung up)");
      case RecordFault::None:
        break;
    }
  }
  if (!w::SumsToZero(command_)) return Error(w::kProgram128, code::kChecksum, at, what);
  if (phase_ != Phase::Program || area_ == Area::None)
    return Error(w::kProgram128, code::kSequence, at, what);
  auto& flash = area_ == Area::UserMat ? user_mat_ : user_boot_mat_;
  // Subtracting from the size, not adding to the address, avoids overflow near the top of 32 bits.
  // With 128 bytes per record, an area of 0x2000 bytes ends at address 0x1F80.
  if (address % w::kRecordDataSize != 0 || address > flash.size() - w::kRecordDataSize)
    return Error(w::kProgram128, code::kAddress, at, what);
  ++wire_.records;
  std::copy(command_.begin() + w::kRecordHeaderSize,
            command_.begin() + w::kRecordHeaderSize + w::kRecordDataSize, flash.begin() + address);
  // Mask 0x08 turns a first byte of 0x5A into 0x52. The record is acknowledged all the same, so
  // the damage shows only in the stored content.
  if (data_records_ == faults_.stuck_k)
    flash[address] &= static_cast<std::uint8_t>(~faults_.stuck_mask);
  Reply({w::kAck}, at + timing_.program_time, what);
}

// Drops the protocol state, pending replies and counters, but keeps the flash contents and the
// transcript. command_ is emptied before Note runs, so the closing entry shows no received bytes.
void Device::PowerCycle(Time at) {
  phase_ = Phase::WaitSync;
  area_ = Area::None;
  area_ended_ = false;
  device_selected_ = clock_selected_ = bit_rate_selected_ = false;
  line_bit_rate_ = w::kBitRate;
  sync_bytes_ = 0;
  data_records_ = 0;
  hung_up_ = false;
  talked_ = 0;
  command_ = {};
  output_ = {};  // gives the memory back too
  to_host_.Reset();
  wire_ = {};
  Note(at, "-- port closed: power cycle");
}

void Device::WriteTranscript(std::ostream& out) const {
  auto hex = [&](const std::vector<std::uint8_t>& bytes) {
    char buf[8];
    std::string s;
    // A list of 20 bytes prints its first 16 and then the total, which keeps long records
    // readable.
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
      std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", bytes[i]);
      s += buf;
    }
    if (bytes.size() > 16) s += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
  };
  if (transcript_dropped_ > 0) out << "(" << transcript_dropped_ << " earlier entries not kept)\n";
  for (const auto& e : transcript_) {
    char t[32];
    std::snprintf(t, sizeof t, "%12.3f ms  ",
                  std::chrono::duration<double, std::milli>(e.at).count());
    out << t << e.what;
    if (!e.received.empty()) out << "  rx " << hex(e.received);
    if (!e.answered.empty()) out << "  tx " << hex(e.answered);
    if (e.repeats > 1) out << "  (" << e.repeats << " times)";
    out << '\n';
  }
}

}  // namespace qm::sim
