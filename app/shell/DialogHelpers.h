#pragma once

// Helpers of the dialogs: rounded window corners, moving groups of
// controls, combo boxes searched by item data, and date and time pickers.
// A null control or dialog makes a helper do nothing (answering 0 or -1).
//
// Thread: the user-interface thread.

#include "LanguageIds.h"
#include "WinTypes.h"
#include "WndCore.h"

#include <QDateTime>
#include <QString>

#include <span>
#include <utility>

class CCxButton;
class QComboBox;
class QDateTimeEdit;
class QWidget;

// The window's region becomes its client rectangle with corners rounded by
// a 6 x 6 ellipse.
void SetWindowRound6(mfcx::WndCore* window);
// 1 with *dx, *dy = the top-left of b's window minus a's (screen
// coordinates); 0 for a null window.
int GetWindowOffset(const QWidget* a, const QWidget* b, int* dx, int* dy);
// Moves each listed child control of the dialog by (dx, dy), keeping its
// size; ids without a control are passed over.
void OffsetDlgItems(QWidget* dialog, std::span<const int> ids, int dx, int dy);

// Inserts the text at the index with the item data.
void ComboInsertItem(QComboBox* box, int index, const QString& text, quintptr data);
void ComboAddItem(QComboBox* box, const QString& text, quintptr data);
// The index of the first item with the data, selected when `select`; -1
// when none has it.
int ComboFindItemData(QComboBox* box, quintptr data, bool select);

// The date picker's day with the time picker's hour, minute and second
// (milliseconds 0). 1, or 0 when a picker is missing.
int GetDateTimeOfCtrls(const QDateTimeEdit* datePicker, const QDateTimeEdit* timePicker, SYSTEMTIME* out);
// The same for two child pickers of the dialog, by id.
int GetDateTimeFromCtrls(const QWidget* dialog, int dateId, int timeId, SYSTEMTIME* out);
// The picker shows today (the day of `now`) at 00:00:00, or at 23:59:59.
void SetDateCtrlDayStart(QDateTimeEdit* picker, const QDateTime& now = QDateTime::currentDateTime());
void SetDateCtrlDayStart(const QWidget* dialog, int id, const QDateTime& now = QDateTime::currentDateTime());
void SetDateCtrlDayEnd(QDateTimeEdit* picker, const QDateTime& now = QDateTime::currentDateTime());
void SetDateCtrlDayEnd(const QWidget* dialog, int id, const QDateTime& now = QDateTime::currentDateTime());
// The picker shows hours, minutes and seconds ("HH:mm:ss").
void SetTimeCtrlFormat(QDateTimeEdit* picker);
void SetTimeCtrlFormat(const QWidget* dialog, int id);
// The date and the time display formats of the pickers.
const std::pair<QString, QString>& GetDateTimeFormats();

// Creates a popup's skinned push button with the command id, the language
// text and the theme's default pictures, at the top-left of the parent
// (the parent's layout places it).
void CreateTextButton(CCxButton& button, QWidget* parent, UINT id, LangId text,
                      mfcx::Size size = mfcx::Size(80, 26));
