#pragma once

// Message boxes. Every message box of the program is the skinned CDlgMsgTip,
// run modally on the user-interface thread. A box asked for on another
// thread is posted to the user-interface thread and shown there later: the
// worker does not wait, and gets 0 as its answer, so only boxes that tell
// something (MB_OK) are asked for off the user-interface thread.

#include "LanguageIds.h"
#include "WinTypes.h"

#include <QString>

#include <functional>

// Box types (the buttons shown) and the answers are the dialog results of
// mfcx (kIdOk, kIdCancel, kIdYes, kIdNo).
enum MessageBoxType : UINT
{
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_YESNOCANCEL = 3,
    MB_YESNO = 4,
};

// Shows the text in a box of the type and answers the button chosen.
int ShowMessageBox(const QString& text, UINT type = MB_OK);
int ShowMessageBox(LangId text, UINT type = MB_OK);

// A question about something that may end while it is open (a copy that
// runs): shown as ShowMessageBox shows it, and taken down when `holds`
// stops answering true (looked at every 100 ms), answering kWithdrawn. A
// handler's answer counts only while `holds` still answers true.
inline constexpr int kWithdrawn = -1;
int ShowQuestionWhile(LangId text, UINT type, const std::function<bool()>& holds);

// The box itself: CDlgMsgTip with the type, no parent and no caption, run
// modally. User-interface thread only.
int DoMessageBox(const QString& text, UINT type);

// While a handler is set, ShowMessageBox on the user-interface thread asks
// it instead of showing a box (tests script the answers this way). Returns
// the handler it replaces; an empty handler shows boxes again.
using MessageBoxHandler = std::function<int(const QString& text, UINT type)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
