/*
 * Sorts job outcomes into the operator's next steps with one stateless switch, where outcomes that
 * need the same remedy share a return.
 */
#include "feedback/outcome_advice.h"

namespace qm {

NextStep NextStepOf(Outcome outcome) {
  // There is no default label, so a compiler that checks enum switches can warn when a new Outcome
  // has no case here.
  switch (outcome) {
    case Outcome::Done:
      return NextStep::None;
    case Outcome::CancelledBeforeAnswer:
      return NextStep::RunAgain;
    // Unlike CancelledBeforeAnswer, a cancel at this stage needs a power cycle before the rerun,
    // as the refused selections do.
    case Outcome::Cancelled:
    case Outcome::DeviceNotSelected:
    case Outcome::ClockModeNotSelected:
    case Outcome::ProgramStateRefused:
    case Outcome::UserMatNotSelected:
    case Outcome::UserBootMatNotSelected:
    case Outcome::SecondAreaNotSelected:
    case Outcome::EndRecordError:
      return NextStep::PowerCycleRunAgain;
    case Outcome::RecordRefused:
    case Outcome::EraseIncomplete:
    case Outcome::VerifyFailed:
      return NextStep::PowerCycleRepeated;
    case Outcome::FileUnusable:
      return NextStep::CheckFile;
    case Outcome::PortUnusable:
      return NextStep::CheckPort;
    case Outcome::PortChatters:
      return NextStep::CheckDevicePort;
    case Outcome::PortGone:
      return NextStep::Reconnect;
    case Outcome::NoAnswer:
      return NextStep::CheckCableBootPower;
    case Outcome::WrongSyncReply:
    case Outcome::NotReady:
      return NextStep::CheckBootMode;
    case Outcome::UnsupportedDevice:
      return NextStep::UseQm5786;
    case Outcome::BitRateNotSelected:
      return NextStep::LowerBitRate;
    case Outcome::PortRateRefused:
      return NextStep::LowerBitRatePowerCycle;
    case Outcome::AbnormalReply:
      return NextStep::CheckLine;
    case Outcome::VerifyUnsupported:
      return NextStep::VerifyUnsupported;
  }
  // Reached when no case matches, such as a number cast to Outcome; the caller gets None, the same
  // value as for Done.
  return NextStep::None;
}

}  // namespace qm
