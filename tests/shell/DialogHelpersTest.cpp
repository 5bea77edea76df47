// The dialog helpers: moving controls by id, combo boxes by item data, and
// date and time pickers.

#include "ControlId.h"
#include "DialogHelpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>

namespace {

// The ids include 4711, which has no control. The offset (5,-3) moves (10,10) to (15,7) and
// (50,20) to (55,17).
TEST(DialogHelpers, OffsetMovesTheListedControlsThatExist)
{
    QWidget dialog;
    QLabel first(&dialog);
    QLabel second(&dialog);
    first.move(10, 10);
    second.move(50, 20);
    mfcx::SetControlId(&first, 1001);
    mfcx::SetControlId(&second, 1002);
    const int ids[] = {1001, 4711, 1002};
    OffsetDlgItems(&dialog, ids, 5, -3);
    EXPECT_EQ(first.pos(), QPoint(15, 7));
    EXPECT_EQ(second.pos(), QPoint(55, 17)) << "an id without a control does not stop the rest";

    // The offset is second minus first: (55-15, 17-7) = (40,10), with result 1. A null window
    // gives 0.
    int dx = 0;
    int dy = 0;
    EXPECT_EQ(GetWindowOffset(&first, &second, &dx, &dy), 1);
    EXPECT_EQ(QPoint(dx, dy), QPoint(40, 10));
    EXPECT_EQ(GetWindowOffset(nullptr, &second, &dx, &dy), 0);
}

// ComboFindItemData answers the index of the item with that data, or -1, and selects it only when
// asked.
TEST(DialogHelpers, CombosAreSearchedByItemData)
{
    QComboBox box;
    EXPECT_EQ(ComboFindItemData(&box, 7, true), -1);
    EXPECT_EQ(box.currentIndex(), -1) << "nothing selected";
    ComboAddItem(&box, "km/h", 1);
    ComboAddItem(&box, "mph", 2);
    // After the insert the order is knots(3), km/h(1), mph(2). So data 2 is found at index 2 and
    // data 1 at index 1.
    ComboInsertItem(&box, 0, "knots", 3);
    EXPECT_EQ(box.itemText(0), "knots");
    const int selected = box.currentIndex();
    EXPECT_EQ(ComboFindItemData(&box, 2, false), 2);
    EXPECT_EQ(box.currentIndex(), selected) << "found but not selected";
    EXPECT_EQ(ComboFindItemData(&box, 1, true), 1);
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(ComboFindItemData(nullptr, 1, true), -1);
}

TEST(DialogHelpers, PickersGiveOneDateAndTime)
{
    QWidget dialog;
    QDateTimeEdit date(&dialog);
    QDateTimeEdit time(&dialog);
    mfcx::SetControlId(&date, 1217);
    mfcx::SetControlId(&time, 1054);
    SetTimeCtrlFormat(&dialog, 1054);
    EXPECT_EQ(time.displayFormat(), "HH:mm:ss");
    EXPECT_EQ(GetDateTimeFormats().first, "yyyy-MM-dd");

    // Day start keeps the date and the 250 ms but zeroes hours, minutes and seconds. Day end sets
    // 23:59:59 on the same date and keeps the milliseconds too.
    const QDateTime now(QDate(2024, 5, 6), QTime(0, 0, 10, 250));
    SetDateCtrlDayStart(&dialog, 1217, now);
    EXPECT_EQ(date.dateTime(), QDateTime(QDate(2024, 5, 6), QTime(0, 0, 0, 250)));
    SetDateCtrlDayEnd(&time, now);
    EXPECT_EQ(time.dateTime(), QDateTime(QDate(2024, 5, 6), QTime(23, 59, 59, 250))) << "the same day";

    // The pickers hold different dates, so the combined value shows which part comes from which
    // control.
    date.setDateTime(QDateTime(QDate(2023, 12, 31), QTime(1, 2, 3)));
    time.setDateTime(QDateTime(QDate(2020, 1, 1), QTime(4, 5, 6)));
    SYSTEMTIME value = {};
    ASSERT_EQ(GetDateTimeFromCtrls(&dialog, 1217, 1054, &value), 1);
    EXPECT_EQ(value.wYear, 2023) << "the date picker's date";
    EXPECT_EQ(value.wMonth, 12);
    EXPECT_EQ(value.wDay, 31);
    EXPECT_EQ(value.wHour, 4) << "the time picker's time";
    EXPECT_EQ(value.wMinute, 5);
    EXPECT_EQ(value.wSecond, 6);
    // No control has id 9999, so the read fails with 0.
    EXPECT_EQ(GetDateTimeFromCtrls(&dialog, 1217, 9999, &value), 0);
}

} // namespace
