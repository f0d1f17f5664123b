// The bench window's own texts (qm5786wr, UTF-8): its captions, menus, dialogs and message box
// titles. "\r" is a line break. The job's texts it shares with the command line are in
// feedback/operator_texts.h, the device's messages in feedback/outcome_texts.h.
#pragma once

#include <string_view>

#include "qm_version.h"

namespace qm::text {

// Main window and dialogs
inline constexpr std::string_view kCaption = "QM5786 Flash Writer ver." QM_CAPTION_VERSION;
inline constexpr std::string_view kAboutNotice = "Flash writer for QM5786 devices.";
inline constexpr std::string_view kPortDialogCaption = "ポート選択";
inline constexpr std::string_view kOkCaption = "OK";
inline constexpr std::string_view kCancelCaption = "キャンセル";
inline constexpr std::string_view kCancelButton = "Cancel";  // the main window's, during a write
inline constexpr std::string_view kMenuFile = "File(&F)";
inline constexpr std::string_view kMenuSend = "Send(&S)";
inline constexpr std::string_view kMenuMac = "Mac(&M)";
inline constexpr std::string_view kMenuQuit = "Quit(&Q)";
inline constexpr std::string_view kMenuPort = "Port(&P)";
inline constexpr std::string_view kMenuAbout = "About(&A)";
// Message box titles, by kind.
inline constexpr std::string_view kWarningTitle = "Warning";
inline constexpr std::string_view kErrorTitle = "Error";
inline constexpr std::string_view kInformationTitle = "Information";
inline constexpr std::string_view kConfirmTitle = "Confirm";
inline constexpr std::string_view kPortUnusable = "この通信ポートは使用できません。";
inline constexpr std::string_view kOpenDialogTitle = "書き込みファイル名";
inline constexpr std::string_view kOpenDialogFilter =
    "Object files (*.mot, *.s, *.bin)|*.mot; *.s; *.bin|MOT files (*.mot)|*.MOT|S files "
    "(*.s)|*.S|BIN files (*.bin)|*.BIN|Show All files (*.*)|*.*";
inline constexpr std::string_view kMacCaption = "MAC address";
inline constexpr std::string_view kMacPrefixLabel = "AA:5C:2E:";
// The window's write job when the settings file is at fault (then "\r" and the fault).
inline constexpr std::string_view kWriteConfigRefused =
    "設定ファイルを読めません。\r書き込みを中止します。";

}  // namespace qm::text
