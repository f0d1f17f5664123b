// What an operator does next after a job step ended with an outcome: one table, the outcome
// table's "what to do" column as typed values. Each front end words them in its language.
#pragma once

#include "boot/outcome.h"

namespace qm {

enum class NextStep {
  None,                    // the job was done
  RunAgain,                // nothing reached the device: run the job again
  PowerCycleRunAgain,      // power-cycle the device and run the job again
  PowerCycleRepeated,      // power-cycle and run again; a repeated code points at the device
  CheckFile,               // the program file cannot be read
  CheckPort,               // the port does not open: the adapter and the port's name
  CheckDevicePort,         // not the device's port, or the device not in boot mode
  Reconnect,               // the adapter went away: plug it in, power-cycle, run again
  CheckCableBootPower,     // no answer: the cable, the boot-mode switch, the power
  CheckBootMode,           // an odd synchronisation reply: the boot-mode switch
  UseQm5786,               // another device
  LowerBitRate,            // the rate was refused: a lower bit rate, the line
  LowerBitRatePowerCycle,  // the port or adapter does not take the rate
  CheckLine,               // an odd reply: noise or the rate on the line
  VerifyUnsupported,       // the device does not do the sum checks: run without verification
};

// The next step for a step that ended with `outcome`; None for Done.
NextStep NextStepOf(Outcome outcome);

}  // namespace qm
