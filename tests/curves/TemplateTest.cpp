// The multi-series page: which mode shows what, series that stay empty
// without a source of real values, and the event marks of the recording's
// day.

#include "CurveTestSupport.h"
#include "WndCurveTemplate.h"

#include <gtest/gtest.h>

namespace {

using curvetest::CreateAt;
using curvetest::HasColour;
using curvetest::kEventMark;

// An event on a day of June 2024 with type 1001. All its other fields stay zero.
_tagRecEvent Event(int day, int hour, int minute)
{
    _tagRecEvent event{};
    event.time.wYear = 2024;
    event.time.wMonth = 6;
    event.time.wDay = static_cast<WORD>(day);
    event.time.wHour = static_cast<WORD>(hour);
    event.time.wMinute = static_cast<WORD>(minute);
    event.type = 1001;
    return event;
}

TEST(CurveTemplate, ModesChooseTheirSeries)
{
    struct Case
    {
        int mode;
        int series;
    };
    // Modes 3001 and 2005 share series 1. Modes with no series of their own give -1.
    for (const Case c : {Case{2004, 0}, Case{3001, 1}, Case{2005, 1}, Case{3002, 2}, Case{4001, 3}, Case{4005, 7},
                         Case{2001, -1}, Case{2000, -1}, Case{1000, -1}})
        EXPECT_EQ(CWndCurveTemplate::SeriesForMode(c.mode), c.series) << c.mode;
}

class TemplateTest : public curvetest::CurveTest
{
};

TEST_F(TemplateTest, SeriesKeepTheirScalesAndStayEmpty)
{
    CWndCurveTemplate page;
    CreateAt(page, 900, 260);
    // Events alone give the series no values, so every series stays empty and keeps only its
    // scale.
    page.SetEventList({Event(3, 10, 0)});
    for (int i = 0; i < CWndCurveTemplate::kSeriesCount; ++i) EXPECT_TRUE(page.GetSeries(i).IsEmpty()) << i;
    // Series 1's scale starts below zero, at -10.
    EXPECT_EQ(page.GetSeries(1).GetYMin(), -10);
    EXPECT_EQ(page.GetSeries(1).GetYLabel(9), "44");
    EXPECT_EQ(page.GetSeries(0).GetYLabel(0), "1");
    EXPECT_EQ(page.GetSeries(7).GetYLabel(4), "8000");

    // A series page draws its grid; an unknown mode leaves the body bare.
    const mfcx::Rect body = page.GetLayout().body;
    // Mode 4002 shows a series, so its grid colour appears ten pixels into the body. Unknown mode
    // 1000 leaves that column without grid.
    page.SetMode(4002);
    QImage image = curvetest::Render(page);
    curvetest::SaveRender(image, "template-series");
    EXPECT_TRUE(HasColour(image, mfcx::Rect(body.left + 10, body.top, body.left + 11, body.bottom),
                          RGB(0xAE, 0xAE, 0xAE), 0));
    page.SetMode(1000);
    image = curvetest::Render(page);
    EXPECT_FALSE(HasColour(image, mfcx::Rect(body.left + 10, body.top, body.left + 11, body.bottom),
                           RGB(0xAE, 0xAE, 0xAE), 0));
}

TEST_F(TemplateTest, EventsOfTheRecordingsDayAreMarked)
{
    CWndCurveTemplate page;
    CreateAt(page, 900, 260);
    page.SetMode(CWndCurveTemplate::kEventMode);
    page.SetEventList({Event(3, 6, 0), Event(4, 18, 0)});
    const mfcx::Rect body = page.GetLayout().body;
    // Before a recording is set, no event is marked.
    EXPECT_FALSE(HasColour(curvetest::Render(page), body, kEventMark, 0)); // no recording yet

    _tagRecFileInfo info{};
    // The recording starts on day 3. So the 06:00 event of day 3 is marked and the 18:00 event of
    // day 4 is not.
    info.start = Event(3, 9, 0).time;
    page.SetFileInfo(&info);
    EXPECT_EQ(page.GetEventYear(), 2024);
    const QImage image = curvetest::Render(page);
    curvetest::SaveRender(image, "template-events");
    // The axis spans the day, so 06:00 lies a quarter across the body.
    const int six = body.left + body.Width() / 4;        // 06:00
    const int eighteen = body.left + body.Width() * 3 / 4; // 18:00
    // Marks are centred on their time.
    EXPECT_TRUE(HasColour(image, mfcx::Rect(six - 10, body.top, six - 9, body.bottom), kEventMark, 0));
    EXPECT_TRUE(HasColour(image, mfcx::Rect(six + 9, body.top, six + 10, body.bottom), kEventMark, 0));
    // Ink reaches 9 to 10 pixels either side of 06:00 and none from 12 pixels on, so a mark is
    // about 20 pixels wide around its time.
    EXPECT_FALSE(HasColour(image, mfcx::Rect(six + 12, body.top, six + 20, body.bottom), kEventMark, 0));
    EXPECT_FALSE(HasColour(image, mfcx::Rect(eighteen - 11, body.top, eighteen + 11, body.bottom), kEventMark, 0));
}

} // namespace
