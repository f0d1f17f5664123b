/*
 * Runs the write and MAC jobs, which differ in their preparation and in the programming call they
 * hand to OpenConnectProgram. That shared part opens the port, drains leftover input, connects and
 * programs. Its result decides who tidies up: 0 means the window is already idle again and the
 * port warning is over, while 1 or -1 leaves the window busy for Finish to restore. CancelFlag
 * outlives a job, so each job clears it first; otherwise an earlier cancel would stop the next
 * run.
 */
#include "boot/jobs.h"

#include "boot/boot_protocol.h"
#include "boot/cancel_flag.h"
#include "boot/wrt_flash.h"
#include "feedback/texts.h"
#include "image/program_file.h"
#include "serial/com_func.h"

namespace qm {

namespace {

// Opens and prepares the port, then connects and programs. Shared tail of both jobs.
// Returns 1 / -1; on a port that does not open, restores the idle window and returns 0.
template <typename Program>
int OpenConnectProgram(const std::string& port_name, Feedback& feedback, Cursor saved,
                       bool show_cancel, Program program) {
  auto back_to_idle = [&] {
    feedback.SetCursor(saved);
    feedback.ProgressHide();
    feedback.SetCloseButton(true);
    feedback.EnableMenus();
    return 0;
  };
  ComHandle port = OpenComPort(port_name, feedback);
  if (!port) return back_to_idle();
  InitComPort(*port, wire::kBitRate, wire::kReadTotalConstantMs);
  if (show_cancel) feedback.ShowCancelButton();
  // Drained before connecting, since a leftover byte could be taken for the synchronisation reply.
  switch (PurgeReceive(*port, feedback, CancelFlag)) {
    case DrainOutcome::Quiet:
      break;
    case DrainOutcome::Cancelled:
      port->Close();
      ReportCancelled(feedback);
      return -1;
    case DrainOutcome::Flooded:
      port->Close();
      feedback.ShowMessage(port_name + std::string(text::kPortNotUsableSuffix), MsgKind::Warning,
                           MsgButtons::Ok);
      return back_to_idle();
  }
  feedback.DisableMenus();
  feedback.SetCursor(Cursor::HourGlass);
  if (ConnectBoot(*port, feedback) != 1) return -1;
  // The program call must not return 0: the callers take that for an unusable port and skip
  // Finish, which would leave the menus off.
  return program(*port);
}

void Finish(Feedback& feedback, Cursor saved, int result, int maximum, std::string_view done,
            std::string_view aborted) {
  // On success the bar is filled and stays up until the message call returns; after a failure it
  // is hidden first.
  if (result == 1) {
    feedback.ProgressSetPosition(maximum);
    feedback.SetCursor(saved);
    feedback.SetCloseButton(true);
    feedback.SetStatus("");
    feedback.ShowMessage(done, MsgKind::Information, MsgButtons::Yes);
    feedback.ProgressHide();
  } else {
    feedback.ProgressHide();
    feedback.SetCursor(saved);
    feedback.SetCloseButton(true);
    feedback.SetStatus("");
    feedback.ShowMessage(aborted, MsgKind::Warning, MsgButtons::Ok);
  }
  feedback.EnableMenus();
}

}  // namespace

int RunWriteJob(const std::string& file, const std::string& port_name, Feedback& feedback) {
  CancelFlag.store(false);
  // The menus stay off while the file is read: the reader pumps events.
  feedback.DisableMenus();
  feedback.ProgressReset();
  feedback.SetStatus(text::kReadingFile);
  feedback.ProgressShow();
  feedback.ProcessEvents();
  // Loaded before the port is opened, so a file that fails to load never reaches the device.
  const std::optional<ProgramImage> image =
      LoadProgramFile(file, [&feedback] { feedback.ProcessEvents(); });
  // The cursor and close button are still untouched here, so only the progress display and menus
  // are put back.
  if (!image) {
    feedback.ShowMessage(text::kFileLoadFailed, MsgKind::Error, MsgButtons::Ok);
    feedback.ProgressHide();
    feedback.EnableMenus();
    return -1;
  }

  const Cursor saved = feedback.GetCursor();
  feedback.SetCursor(Cursor::HourGlass);
  feedback.SetCloseButton(false);
  feedback.ProcessEvents();
  int result = OpenConnectProgram(port_name, feedback, saved, true,
                                  [&](Port& port) { return WriteUserMat(port, *image, feedback); });
  if (result == 0) return -1;  // the port is unusable: its warning was the message
  Finish(feedback, saved, result, static_cast<int>(image->size()), text::kWriteDone,
         text::kWriteAborted);
  return result;
}

int RunMacJob(const std::array<std::uint8_t, 3>& mac, const std::string& port_name,
              Feedback& feedback) {
  CancelFlag.store(false);
  // Asked before the window turns busy, so declining needs no clean-up.
  if (feedback.ShowMessage(text::kMacConfirm, MsgKind::Confirmation, MsgButtons::OkCancel) !=
      MsgResult::Ok)
    return 0;

  const Cursor saved = feedback.GetCursor();
  feedback.DisableMenus();  // events are pumped from here on: no second command may start
  feedback.SetCursor(Cursor::HourGlass);
  feedback.SetCloseButton(false);
  feedback.ProgressReset();
  feedback.SetStatus(text::kMacPreparing);
  feedback.ProgressShow();
  feedback.ProcessEvents();
  // Passing false keeps OpenConnectProgram from showing the Cancel button in this job.
  int result = OpenConnectProgram(port_name, feedback, saved, false, [&](Port& port) {
    return WriteUserBootMat(port, mac, feedback);
  });
  // The port was unusable; 0 becomes -1 because this job's own 0 means the operator declined.
  if (result == 0) return -1;
  Finish(feedback, saved, result, static_cast<int>(wire::kUserBootImageSize), text::kMacDone,
         text::kMacAborted);
  return result;
}

}  // namespace qm
