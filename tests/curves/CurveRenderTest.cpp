// The curve panel and the recording strip in the default theme, fed with a
// two-hour drive as the frame information feeds them, rendered to
// screenshots/curves/ for a reviewer; the theme's pictures must be drawn.

#include "CurveTestSupport.h"
#include "DlgCurve.h"
#include "WndChannelRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using curvetest::HasColour;
using testsupport::ProcessUntil;
using testsupport::SendMouse;

// Timestamps count in microseconds, as kSecond shows; the recording starts at pts kBegin, and
// sample s of the drive is stamped kBegin + s * kSecond.
constexpr int64_t kBegin = 90'000'000;
constexpr int64_t kSecond = 1'000'000;
constexpr int kDrive = 7200;                 // seconds, from 08:00
constexpr COLORREF kRecord = RGB(0xE5, 0x48, 0x3F); // the theme's cursor ink
constexpr COLORREF kAccent = RGB(0x1A, 0x6F, 0xD6); // the theme's slider thumb

// km/h at a second of the drive: town with two stops, then a highway.
uint32_t SpeedAt(int s, std::mt19937& random)
{
    std::normal_distribution<double> noise(0, 1.5);
    double v = 0;
    if (s < 300) {
        v = s * 0.17;
    } else if (s < 1500) {
        v = (s % 600 < 60) ? 0 : 48 + 6 * std::sin(s / 40.0);
    } else if (s < 1700) {
        v = 48 + (s - 1500) * 0.35;
    } else if (s < 6600) {
        v = 112 + 6 * std::sin(s / 300.0);
    } else {
        v = std::max(0.0, 112 - (s - 6600) * 0.19);
    }
    // Noise is added only when moving, so stops read exactly 0, and the clamp at 0 keeps a
    // negative value away from the unsigned cast.
    return static_cast<uint32_t>(std::max(0.0, v + (v > 0 ? noise(random) : 0)));
}

class CurveRenderTest : public curvetest::CurveTest
{
protected:
    // Sets the base fixture's m_builtTheme flag in the constructor, which runs before SetUp.
    CurveRenderTest() { m_builtTheme = true; }

    // The panel as the video panel shows it, fed with the drive.
    void Feed(CDlgCurve& panel)
    {
        const _tagRecFileInfo info = curvetest::Recording(2024, 9, 17, 8, 0, kDrive, kBegin);

        CWndSpeedCurve& speed = panel.GetSpeedCurve();
        speed.ClearCurve();
        speed.SetFileInfo(&info);
        speed.UpdateAxisText();
        CWndIO& io = panel.GetIOCurve();
        _tagIOName names{};
        const char* inputs[] = {"Door", "Brake", "Left turn", "Right turn", "Reverse", "Horn", "Emergency", "Seat belt"};
        names.count = 8;
        // names is value-initialised and strncpy copies at most kIONameLength - 1 bytes, so the
        // last byte of each name stays zero and every name is terminated.
        for (int i = 0; i < 8; ++i) std::strncpy(names.name[i], inputs[i], kIONameLength - 1);
        io.SetIONames(&names);
        io.ClearStates();
        io.SetFileInfo(&info);
        io.ResetTimeRange();
        CWndSensor& sensor = panel.GetSensorCurve();
        sensor.SetDate(info.start);
        sensor.SetFileInfo(&info);
        panel.GetCurveTemplate().SetFileInfo(&info);

        std::mt19937 random(11);
        std::normal_distribution<double> jitter(0, 30);
        // One speed sample and one input state per second, from 0 to kDrive inclusive, which is
        // 7201 of each.
        for (int s = 0; s <= kDrive; ++s) {
            speed.AddSpeed(kBegin + s * kSecond, SpeedAt(s, random));
            uint8_t bits = 0;
            // Bit 0x01 is set for the first 40 s and the last 50 s. Bit 0x02 is set for the first
            // 70 s of each 600 s before 1500, covering the stops. Bits 0x04 and 0x08 blink two
            // seconds on and two off just before each phase ends. Bit 0x80 is always set.
            if (s < 40 || (s > 7150)) bits |= 0x01;                    // door
            if (s % 600 < 70 && s < 1500) bits |= 0x02;                // brake at the stops
            if ((s / 2) % 2 == 0 && s > 280 && s < 300) bits |= 0x04;  // turning left
            if ((s / 2) % 2 == 0 && s > 1480 && s < 1500) bits |= 0x08; // turning right
            bits |= 0x80;                                              // belt fastened
            io.AddIOState(kBegin + s * kSecond, bits, 0);
        }
        // The G-sensor at 25 Hz: gravity on Z, the road's jitter, a hard brake at 08:40.
        for (int i = 0; i <= kDrive * 25; ++i) {
            // A step of 40,000 microseconds is 1/25 s, so i runs to 180,000 and covers the same
            // two hours.
            const int64_t pts = kBegin + static_cast<int64_t>(i) * 40'000;
            const double t = i / 25.0;
            // Within 3 s of t = 2400 s, that is 08:40, X drops by 700. Z stays near 1024 for
            // gravity.
            const double brake = std::abs(t - 2400) < 3 ? -700 : 0;
            sensor.AddSample(pts, static_cast<int32_t>(jitter(random) + brake), static_cast<int32_t>(jitter(random)),
                             static_cast<int32_t>(1024 + jitter(random)));
        }
        std::vector<_tagRecEvent> events;
        // Minute 95 falls in the next hour: 8 + 95 / 60 = 9 and 95 % 60 = 35, giving 09:35.
        for (int minute : {2, 21, 40, 41, 95}) {
            _tagRecEvent event{};
            event.time = info.start;
            event.time.wHour = static_cast<WORD>(8 + minute / 60);
            event.time.wMinute = static_cast<WORD>(minute % 60);
            event.type = 1002;
            events.push_back(event);
        }
        panel.GetCurveTemplate().SetEventList(events);
    }

    // Maps a second of the day linearly onto the axis over the scale's visible range. For example,
    // with begin 0, end 86400 and an axis 864 pixels wide, 08:40:30 (31230 s) lands 312 pixels
    // right of axis.left. The press and release share x and use y = 100.
    static void ClickAt(CWndCurveBase& curve, double second)
    {
        const mfcx::Rect axis = curve.GetTimeScale().GetAxisRect();
        const CDrawTimeScale& scale = curve.GetTimeScale();
        const int x = axis.left + static_cast<int>((second - scale.GetBegin()) / (scale.GetEnd() - scale.GetBegin()) *
                                                   axis.Width());
        SendMouse(curve, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(x, 100), Qt::LeftButton);
        SendMouse(curve, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(x, 100));
    }
};

TEST_F(CurveRenderTest, ThePanelShowsEachCurveOfADrive)
{
    CDlgCurve panel;
    ASSERT_TRUE(panel.Create(nullptr, mfcx::Rect(0, 0, 1280, 280), 161, true));
    panel.resize(1280, 280);
    ASSERT_TRUE(testsupport::ProcessPosted());
    Feed(panel);
    // Each curve's cursor is put at 08:40:30, inside the hard brake.
    for (CWndCurveBase* curve : std::initializer_list<CWndCurveBase*>{
             &panel.GetSpeedCurve(), &panel.GetIOCurve(), &panel.GetSensorCurve(), &panel.GetCurveTemplate()})
        ClickAt(*curve, 8 * 3600 + 40 * 60 + 30);

    // Chosen in the tree as a user does: speed, I/O, sensor and events.
    const struct
    {
        int item;
        int shown;
        const char* name;
    } pages[] = {{1, CDlgCurve::kSpeed, "panel-speed"},
                 {4, CDlgCurve::kIO, "panel-io"},
                 {2, CDlgCurve::kSensor, "panel-sensor"},
                 {5, CDlgCurve::kTemplate, "panel-events"}};
    // Item indexes are positions in group 0, so index 0 is the group's header and is never clicked
    // here.
    for (const auto& page : pages) {
        curvetest::ClickItem(panel.GetTree(), CWndTree::Position{0, page.item});
        // Showing a curve can go through posted messages, so they are handled before the shown
        // curve is checked.
        ASSERT_TRUE(testsupport::ProcessPosted());
        ASSERT_EQ(panel.GetShownCurve(), page.shown) << page.name;
        const QImage image = panel.grab().toImage();
        curvetest::SaveRender(image, page.name);
        // The theme's cursor and slider thumb are drawn.
        EXPECT_TRUE(HasColour(image, mfcx::Rect(204, 0, 1280, 280), kRecord, 12)) << page.name;
        EXPECT_TRUE(HasColour(image, mfcx::Rect(204, 250, 1280, 280), kAccent, 24)) << page.name;
    }
}

TEST_F(CurveRenderTest, TheStripShowsADaysRecordings)
{
    std::vector<_tagRecGroupItem> groups;
    const auto add = [&groups](int hour, int minute, int minutes, std::vector<int> channels, int alarm) {
        _tagRecGroupItem group{};
        group.start.wYear = 2024;
        group.start.wMonth = 9;
        group.start.wDay = 17;
        group.start.wHour = static_cast<WORD>(hour);
        group.start.wMinute = static_cast<WORD>(minute);
        group.durationMs = minutes * 60'000;
        group.alarm = alarm;
        group.count = static_cast<int32_t>(channels.size());
        for (size_t i = 0; i < channels.size(); ++i) group.channel[i] = channels[i];
        groups.push_back(group);
    };
    // Fourteen 50-minute groups on channels 0–3, hourly from 06:00 to 19:00. Two alarm groups are
    // added on top, at 08:40 on six channels and at 13:12 on channels 0 and 2. A 90-minute group
    // at 21:00 ends at 22:30, inside the day.
    for (int hour = 6; hour < 20; hour += 1) add(hour, 0, 50, {0, 1, 2, 3}, 0);
    add(8, 40, 5, {0, 1, 2, 3, 4, 5}, 8);
    add(13, 12, 3, {0, 2}, 1);
    add(21, 0, 90, {0, 1}, 0);

    CWndChannelRecord strip;
    curvetest::CreateAt(strip, 1280, 210);
    strip.SetRecordList(&groups);
    strip.ResetRows();
    strip.LoadRecords();
    ASSERT_TRUE(ProcessUntil([&] { return !strip.GetSummary().IsEmpty(); }));
    // 08:42 lies within the six-channel alarm group, so the cursor is drawn over alarm cells.
    ClickAt(strip, 8 * 3600 + 42 * 60);
    ASSERT_TRUE(testsupport::ProcessPosted());
    const QImage image = strip.grab().toImage();
    curvetest::SaveRender(image, "channel-record-day");
    // The alarm colour must match exactly, with tolerance 0, while the cursor ink may be off by up
    // to 12.
    EXPECT_TRUE(HasColour(image, mfcx::Rect(0, 0, 1280, 210), CWndChannelRecord::kAlarmColour, 0));
    EXPECT_TRUE(HasColour(image, mfcx::Rect(0, 0, 1280, 210), kRecord, 12));
}

} // namespace
