// The day axis: ranges, zoom levels around the cursor, scrolling held inside
// the day, the pixel mapping, and the ticks it draws.

#include "CurveTestSupport.h"
#include "DrawTimeScale.h"

#include <gtest/gtest.h>

namespace {

struct Range
{
    double begin;
    double end;
};

TEST(TimeScale, SetRangeTakesTheCoveringLevelInsideTheDay)
{
    struct Case
    {
        Range asked;
        const char* level;
        Range shown;
    };
    const Case cases[] = {
        {{100, 110}, "10S", {100, 110}}, // a group of ten seconds fills the axis
        {{100, 111}, "30S", {100, 130}},
        {{100, 200}, "2M", {100, 220}},
        {{100, 400}, "5M", {100, 400}},
        {{86000, 86400}, "10M", {85800, 86400}},
        {{3600, 7200}, "1H", {3600, 7200}},
        {{3600, 7201}, "3H", {3600, 14400}},
        {{0, 86400}, "24H", {0, 86400}},
        {{84600, 86400}, "30M", {84600, 86400}},
    };
    for (const Case& c : cases) {
        CDrawTimeScale scale;
        scale.SetRange(c.asked.begin, c.asked.end);
        EXPECT_EQ(scale.GetLevelLabel(), c.level) << c.asked.begin;
        EXPECT_EQ(scale.GetBegin(), c.shown.begin) << c.asked.begin;
        EXPECT_EQ(scale.GetEnd(), c.shown.end) << c.asked.begin;
    }
    // Ranges outside the day or backwards are ignored.
    for (const Range bad : {Range{-1, 100}, Range{200, 100}, Range{0, 86401}, Range{50, 50}}) {
        CDrawTimeScale scale;
        scale.SetRange(bad.begin, bad.end);
        EXPECT_EQ(scale.GetLevelLabel(), "24H");
        EXPECT_EQ(scale.GetBegin(), 0);
        EXPECT_EQ(scale.GetEnd(), 86400);
    }
}

TEST(TimeScale, ZoomsAroundTheCursorWithinTheDay)
{
    struct Case
    {
        Range start;
        int cursor;
        bool in; // zoom in, else out
        const char* level;
        Range shown;
    };
    const Case cases[] = {
        {{0, 86400}, 50000, true, "12H", {28400, 71600}},   // centred on the cursor
        {{0, 86400}, 100, true, "12H", {0, 43200}},         // near the start: from 0
        {{0, 86400}, 86000, true, "12H", {43200, 86400}},   // near the end: to the end
        {{3600, 3900}, 50000, false, "10M", {3450, 4050}},  // cursor outside: the middle stays
        {{0, 300}, 50000, false, "10M", {0, 600}},          // ... held at the day's start
        {{86100, 86400}, 10, false, "10M", {85800, 86400}}, // ... and at its end
        {{100, 400}, 200, true, "2M", {140, 260}},          // below five minutes
        {{100, 110}, 105, true, "10S", {100, 110}},         // the finest level stays
        {{0, 86400}, 200, false, "24H", {0, 86400}},        // the whole day stays
    };
    for (const Case& c : cases) {
        CDrawTimeScale scale;
        scale.SetRange(c.start.begin, c.start.end);
        scale.SetCursor(c.cursor);
        if (c.in) {
            scale.ZoomIn();
        } else {
            scale.ZoomOut();
        }
        EXPECT_EQ(scale.GetLevelLabel(), c.level) << c.start.begin << " " << c.cursor;
        EXPECT_EQ(scale.GetBegin(), c.shown.begin) << c.start.begin << " " << c.cursor;
        EXPECT_EQ(scale.GetEnd(), c.shown.end) << c.start.begin << " " << c.cursor;
    }
}

TEST(TimeScale, ScrollsInsideTheDay)
{
    struct Case
    {
        Range start;
        int delta;
        Range shown;
    };
    const Case cases[] = {
        {{5, 305}, -10, {0, 300}},
        {{86100, 86400}, 60, {86100, 86400}},
        {{1000, 1300}, 60, {1060, 1360}},
        {{86000, 86300}, 200, {86100, 86400}},
    };
    for (const Case& c : cases) {
        CDrawTimeScale scale;
        scale.SetRange(c.start.begin, c.start.end);
        scale.Scroll(c.delta);
        EXPECT_EQ(scale.GetBegin(), c.shown.begin) << c.start.begin << " " << c.delta;
        EXPECT_EQ(scale.GetEnd(), c.shown.end) << c.start.begin << " " << c.delta;
    }
    CDrawTimeScale scale;
    scale.SetRange(1000, 1300);
    scale.ScrollToEnd(5000);
    EXPECT_EQ(scale.GetBegin(), 4700);
    EXPECT_EQ(scale.GetEnd(), 5000);
}

TEST(TimeScale, MapsPixelsAndSecondsBothWays)
{
    CDrawTimeScale scale;
    EXPECT_EQ(scale.XToTime(500), 0); // no axis yet
    scale.SetAxisRect(mfcx::Rect(100, 0, 964, 20));
    scale.SetRange(3600, 7200); // 1H over 864 pixels
    EXPECT_DOUBLE_EQ(scale.XToTime(100), 3600);
    EXPECT_DOUBLE_EQ(scale.XToTime(532), 5400);
    scale.SetCurrentFromPoint(POINT{532, 5});
    EXPECT_EQ(scale.GetCursor(), 5400);
    EXPECT_EQ(scale.CursorToX(), 532);
    EXPECT_EQ(scale.FormatCursor(), "01:30:00");
    scale.SetCursor(100);
    EXPECT_LT(scale.CursorToX(), 100); // left of the axis
}

TEST(TimeScale, DrawsTicksAtTheLevelsInterval)
{
    QImage image(1000, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDrawTimeScale scale;
    scale.SetRange(0, 3600); // 1H: ten major ticks of six minutes
    {
        QPainter painter(&image);
        mfcx::DC dc(&painter);
        scale.Draw(dc, mfcx::Rect(100, 20, 701, 50)); // axis 100..700
    }
    constexpr COLORREF kAxis = RGB(0x7B, 0x7B, 0x7B);
    EXPECT_EQ(testsupport::PixelAt(image, 400, 50), kAxis); // the base line
    for (int k = 0; k <= 10; ++k) {
        const int x = 100 + k * 60;
        EXPECT_EQ(testsupport::PixelAt(image, x, 41), kAxis) << k; // a major tick: 10 pixels high
    }
    EXPECT_EQ(testsupport::PixelAt(image, 110, 46), kAxis);   // a minor tick every ten pixels
    EXPECT_EQ(testsupport::PixelAt(image, 110, 41), RGB(255, 255, 255)); // 5 pixels high only
    EXPECT_TRUE(curvetest::HasColour(image, mfcx::Rect(101, 12, 160, 40), RGB(0x40, 0x40, 0x40), 80)); // "00:00"
}

// The labels stay on the axis and apart: none runs past its end (where the
// window cuts it), none overlaps another.
TEST(TimeScale, LabelsStayOnTheAxisAndApart)
{
    constexpr COLORREF kLabel = RGB(0x40, 0x40, 0x40);
    const Range ranges[] = {{0, 86400}, {9 * 3600, 9 * 3600 + 300}, {50000, 53600}, {80000, 86400}, {48600, 59400}};
    for (const int width : {300, 601, 1001}) {
        for (const Range& range : ranges) {
            SCOPED_TRACE(testing::Message() << width << " pixels, " << range.begin << ".." << range.end);
            CDrawTimeScale scale;
            scale.SetRange(range.begin, range.end);
            const mfcx::Rect band(60, 20, 60 + width, 50);
            QImage image(band.right + 80, 60, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                mfcx::DC dc(&painter);
                scale.Draw(dc, band);
            }
            const int axisEnd = band.right - 1;
            EXPECT_FALSE(curvetest::HasColour(image, mfcx::Rect(axisEnd + 2, 0, image.width(), 39), kLabel, 40));
            // Columns holding label ink, in runs; a gap of 3 pixels or more
            // parts two labels. One label ("00:00") is under 45 pixels wide.
            int runStart = -1;
            int lastInk = -10;
            for (int x = band.left; x <= axisEnd + 1; ++x) {
                if (!curvetest::HasColour(image, mfcx::Rect(x, 0, x + 1, 39), kLabel, 40)) continue;
                if (x - lastInk > 3) runStart = x;
                lastInk = x;
                EXPECT_LT(x - runStart, 45) << "labels run together at " << x;
            }
        }
    }
}

// The labels under the cursor's time text are left out whole: each label
// drawn is one the axis draws without the text, and none reaches into the
// text's columns; a label beside the text stays.
TEST(TimeScale, LabelsUnderTheCursorTextAreLeftOutWhole)
{
    constexpr COLORREF kLabel = RGB(0x40, 0x40, 0x40);
    const mfcx::Rect band(60, 20, 661, 50);
    // The column runs of label ink, a gap of 9 pixels or more parting two
    // (the labels of a day stand 12 apart, their characters 5 at most).
    const auto labels = [&](const mfcx::Rect& keepClear) {
        CDrawTimeScale scale;
        scale.SetRange(0, 86400);
        QImage image(band.right + 80, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            mfcx::DC dc(&painter);
            scale.Draw(dc, band, keepClear);
        }
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < image.width(); ++x) {
            if (!curvetest::HasColour(image, mfcx::Rect(x, 0, x + 1, 39), kLabel, 40)) continue;
            if (runs.empty() || x - runs.back().second > 8) runs.emplace_back(x, x);
            runs.back().second = x;
        }
        return runs;
    };
    const std::vector<std::pair<int, int>> all = labels({});
    ASSERT_GE(all.size(), 6u);
    struct Case
    {
        const char* what;
        mfcx::Rect text;
    };
    const int middle = (all[3].first + all[3].second) / 2;
    const Case cases[] = {
        {"across two labels", mfcx::Rect(middle - 20, 0, (all[4].first + all[4].second) / 2, 30)},
        {"inside one label", mfcx::Rect(middle - 2, 0, middle + 2, 30)},
        {"over the first label", mfcx::Rect(0, 0, all[0].first + 2, 30)},
        {"over the end label", mfcx::Rect(all.back().second - 2, 0, band.right + 40, 30)},
    };
    for (const Case& c : cases) {
        const std::vector<std::pair<int, int>> shown = labels(c.text);
        EXPECT_LT(shown.size(), all.size()) << c.what;
        for (const auto& [from, to] : shown) {
            EXPECT_NE(std::find(all.begin(), all.end(), std::make_pair(from, to)), all.end())
                << c.what << ": a label cut at " << from << ".." << to;
            EXPECT_TRUE(to < c.text.left || from >= c.text.right) << c.what << ": under the text at " << from;
        }
        // The labels clear of the text all stay.
        for (const auto& [from, to] : all) {
            if (to < c.text.left || from >= c.text.right) {
                EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(from, to)), shown.end())
                    << c.what << ": lost at " << from;
            }
        }
    }
}

} // namespace
