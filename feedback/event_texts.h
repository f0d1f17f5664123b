// The job's events in the operator's words, as the window and the command line show them: one
// table from the events' facts (feedback/job_events.h) to the texts (operator_texts.h,
// outcome_texts.h).
#pragma once

#include <string>
#include <string_view>

#include "feedback/job_events.h"
#include "feedback/job_report.h"

namespace qm {

// The status text of a phase ("ファイル読み込み中 (S-record)", "初期化準備中",
// "QM5786の応答待ち (残り12秒)", ...); empty for PhaseStatus::Keep.
std::string StatusText(const PhaseEvent& event);

// The message box's text ("\r" line breaks): the question, the step's message (after the port's
// name, or with the device's byte, where the outcome's row says so; the file's note on a line
// of its own), the job's closing message, or the notice's own words.
std::string MessageText(const MessageEvent& event);

// How the job ended in one line, as a job's record keeps it: the failing step's message, " / ",
// then the closing message; the ledger's words alone for a refused job; line breaks become
// spaces.
std::string OutcomeText(const JobReport& report, std::string_view port_name);

}  // namespace qm
