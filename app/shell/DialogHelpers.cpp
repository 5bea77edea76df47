/*
 * Wraps dialog controls found by id through mfcx::GetDlgItem. PickerOf casts the control to a
 * date-time editor, so a missing id or a control of another type yields null, and the helper
 * taking that id then does nothing. The date helpers translate between Qt dates and SYSTEMTIME,
 * and the combo helpers keep a quintptr per item as its item data.
 */
#include "DialogHelpers.h"

#include "ControlId.h"
#include "CxButton.h"
#include "GdiHelpers.h"
#include "Language.h"

#include <QComboBox>
#include <QDateTimeEdit>

namespace {

QDateTimeEdit* PickerOf(const QWidget* dialog, int id)
{
    return qobject_cast<QDateTimeEdit*>(mfcx::GetDlgItem(dialog, static_cast<UINT>(id)));
}

} // namespace

void SetWindowRound6(mfcx::WndCore* window)
{
    if (window == nullptr) return;
    const mfcx::Rect client = window->GetClientRect();
    SetRoundRectRgn(window, client.left, client.top, client.right + 1, client.bottom + 1, 6, 6);
}

int GetWindowOffset(const QWidget* a, const QWidget* b, int* dx, int* dy)
{
    if (a == nullptr || b == nullptr || dx == nullptr || dy == nullptr) return 0;
    // Both windows are mapped to screen coordinates first, so the result holds across different
    // parents: a at (100, 50) and b at (130, 80) give dx 30 and dy 30.
    const QPoint offset = b->mapToGlobal(QPoint()) - a->mapToGlobal(QPoint());
    *dx = offset.x();
    *dy = offset.y();
    return 1;
}

void OffsetDlgItems(QWidget* dialog, std::span<const int> ids, int dx, int dy)
{
    if (dialog == nullptr || (dx == 0 && dy == 0)) return;
    for (const int id : ids) {
        QWidget* control = mfcx::GetDlgItem(dialog, static_cast<UINT>(id));
        // Moves each control from where it is now, so calling twice moves it twice; only the
        // position changes.
        if (control != nullptr) control->move(control->pos() + QPoint(dx, dy));
    }
}

void ComboInsertItem(QComboBox* box, int index, const QString& text, quintptr data)
{
    if (box != nullptr) box->insertItem(index, text, QVariant::fromValue(data));
}

void ComboAddItem(QComboBox* box, const QString& text, quintptr data)
{
    if (box != nullptr) ComboInsertItem(box, box->count(), text, data);
}

int ComboFindItemData(QComboBox* box, quintptr data, bool select)
{
    if (box == nullptr) return -1;
    for (int i = 0; i < box->count(); ++i) {
        // Scans from index 0, so with duplicate data the lowest index wins.
        if (box->itemData(i).value<quintptr>() != data) continue;
        if (select) box->setCurrentIndex(i);
        return i;
    }
    return -1;
}

int GetDateTimeOfCtrls(const QDateTimeEdit* datePicker, const QDateTimeEdit* timePicker, SYSTEMTIME* out)
{
    if (datePicker == nullptr || timePicker == nullptr || out == nullptr) return 0;
    const QDate date = datePicker->date();
    const QTime time = timePicker->time();
    *out = SYSTEMTIME{};
    out->wYear = static_cast<WORD>(date.year());
    out->wMonth = static_cast<WORD>(date.month());
    // Qt numbers Monday 1 to Sunday 7 and SYSTEMTIME numbers Sunday 0 to Saturday 6; the modulo
    // maps Sunday's 7 to 0 and leaves the other days unchanged.
    out->wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
    out->wDay = static_cast<WORD>(date.day());
    out->wHour = static_cast<WORD>(time.hour());
    out->wMinute = static_cast<WORD>(time.minute());
    out->wSecond = static_cast<WORD>(time.second());
    return 1;
}

int GetDateTimeFromCtrls(const QWidget* dialog, int dateId, int timeId, SYSTEMTIME* out)
{
    return GetDateTimeOfCtrls(PickerOf(dialog, dateId), PickerOf(dialog, timeId), out);
}

void SetDateCtrlDayStart(QDateTimeEdit* picker, const QDateTime& now)
{
    if (picker != nullptr) picker->setDateTime(QDateTime(now.date(), QTime(0, 0, 0, now.time().msec())));
}

void SetDateCtrlDayStart(const QWidget* dialog, int id, const QDateTime& now)
{
    SetDateCtrlDayStart(PickerOf(dialog, id), now);
}

void SetDateCtrlDayEnd(QDateTimeEdit* picker, const QDateTime& now)
{
    if (picker != nullptr) picker->setDateTime(QDateTime(now.date(), QTime(23, 59, 59, now.time().msec())));
}

void SetDateCtrlDayEnd(const QWidget* dialog, int id, const QDateTime& now)
{
    SetDateCtrlDayEnd(PickerOf(dialog, id), now);
}

void SetTimeCtrlFormat(QDateTimeEdit* picker)
{
    if (picker != nullptr) picker->setDisplayFormat(GetDateTimeFormats().second);
}

void SetTimeCtrlFormat(const QWidget* dialog, int id)
{
    SetTimeCtrlFormat(PickerOf(dialog, id));
}

const std::pair<QString, QString>& GetDateTimeFormats()
{
    // Built once, on the first call, and shared; the second format is the one SetTimeCtrlFormat
    // applies.
    static const std::pair<QString, QString> formats{QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss")};
    return formats;
}

void CreateTextButton(CCxButton& button, QWidget* parent, UINT id, LangId text, mfcx::Size size)
{
    button.Create(parent, mfcx::Rect(mfcx::Point(), size), id);
    button.SetImages(nullptr, nullptr);
    button.SetText(CLanguage::GetInstance()->GetString(text));
}
