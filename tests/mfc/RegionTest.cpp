// Window regions: the rounded rectangle a window is shaped by.

#include "Region.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// Tests RoundRectRgn, which builds a QRegion from a Rect and corner sizes while leaving out its
// right column and bottom row, and SetWindowRgn, which applies a region as the widget's mask and
// clears the mask when handed an empty region.
TEST(Regions, RoundedRectangleCutsItsCornersAndItsLastRowAndColumn)
{
    const QRegion region = mfcx::RoundRectRgn(mfcx::Rect(0, 0, 21, 11), 6, 6);
    // Rect(0, 0, 21, 11) yields a 20 by 10 region, so x = 20 and y = 10 fall outside.
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 20, 10)) << "one pixel less on the right and at the bottom";
    for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 9), QPoint(19, 9), QPoint(1, 0)})
        EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint inside : {QPoint(3, 0), QPoint(0, 3), QPoint(10, 5), QPoint(19, 5), QPoint(10, 9)})
        EXPECT_TRUE(region.contains(inside)) << inside.x() << "," << inside.y();

    EXPECT_EQ(mfcx::RoundRectRgn(mfcx::Rect(0, 0, 11, 11), 0, 0), QRegion(0, 0, 10, 10)) << "no rounding";
    // A 1 by 1 rectangle loses its only row and column, so it is empty.
    EXPECT_TRUE(mfcx::RoundRectRgn(mfcx::Rect(0, 0, 1, 1), 6, 6).isEmpty());
}

TEST(Regions, AnEmptyRegionGivesTheWholeWindowBack)
{
    QWidget window;
    window.resize(40, 30);
    mfcx::SetWindowRgn(&window, mfcx::RoundRectRgn(mfcx::Rect(0, 0, 41, 31), 6, 6));
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    mfcx::SetWindowRgn(&window, QRegion());
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
