// The playing group's frame information: information frames read without
// reading past them, the speed and direction texts, the feed's state and
// throttled map moves, the vehicle's popup, and a demo group played through
// the real core whose GPS readings reach a window and its map as written.

#include "AVPlay.h"
#include "DaxDemo.h"
#include "Dialog.h"
#include "FrameInfoFeed.h"
#include "GMap.h"
#include "MapTestSupport.h"
#include "ProgramFolderTest.h"
#include "ReadingLoader.h"
#include "Setting.h"
#include "TimeHelpers.h"
#include "Tarrow.h"
#include "TarrowTest.h"
#include "WindowMessages.h"
#include "Wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <QWidget>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using testsupport::kMapLoadMs;
using testsupport::ProcessUntil;

_tagGpsInfo Gps(int32_t valid, int32_t unit, int16_t course, uint16_t speed, double longitude, double latitude)
{
    _tagGpsInfo gps{};
    gps.valid = valid;
    gps.speedUnit = unit;
    gps.course = course;
    gps.speed = static_cast<int16_t>(speed);
    gps.longitude = longitude;
    gps.latitude = latitude;
    return gps;
}

// A frame as a recording holds it: the head, then the blocks back to back.
std::vector<char> Frame(uint16_t flags, const _tagGpsInfo* gps, const _tagGSensorInfo* sensor,
                        const _tagStatusInfo* status)
{
    std::vector<char> bytes(sizeof(_tagInfoFrame));
    const auto append = [&bytes](const void* block, size_t size) {
        const auto* first = static_cast<const char*>(block);
        bytes.insert(bytes.end(), first, first + size);
    };
    if (gps != nullptr) append(gps, sizeof *gps);
    if (sensor != nullptr) append(sensor, sizeof *sensor);
    if (status != nullptr) append(status, sizeof *status);
    const _tagInfoFrame head{flags, static_cast<uint16_t>(bytes.size())};
    std::memcpy(bytes.data(), &head, sizeof head);
    return bytes;
}

TEST(InfoFrame, BlocksAreFoundInFlagOrderAndOnlyWhenPresentAndUsable)
{
    const _tagGSensorInfo sensor{1, 2, 3, 4, {}};
    _tagStatusInfo status{};
    status.acc = 1;
    status.io = 0x5A;
    const _tagGpsInfo noFix = Gps(0, 1, 10, 500, 2.3, 48.8);

    const auto sensorAndStatus = Frame(6, nullptr, &sensor, &status);
    const InfoFrameBlocks six = ParseInfoFrame(sensorAndStatus.data(), static_cast<int>(sensorAndStatus.size()));
    EXPECT_FALSE(six.gps);
    ASSERT_TRUE(six.sensor && six.status);
    EXPECT_EQ(six.sensor->z, 3);
    EXPECT_EQ(six.status->io, 0x5A);

    // An invalid fix is skipped but its bytes still count: status at 72.
    const auto all = Frame(7, &noFix, &sensor, &status);
    ASSERT_EQ(all.size(), 100u);
    const InfoFrameBlocks seven = ParseInfoFrame(all.data(), static_cast<int>(all.size()));
    EXPECT_FALSE(seven.gps);
    ASSERT_TRUE(seven.status);
    EXPECT_EQ(seven.status->io, 0x5A);

    const _tagGSensorInfo unscaled{1, 2, 3, 0, {}};
    const auto zeroScale = Frame(2, nullptr, &unscaled, nullptr);
    EXPECT_FALSE(ParseInfoFrame(zeroScale.data(), static_cast<int>(zeroScale.size())).sensor);
}

// Every cut of a full frame, each in a heap block of exactly its length so
// that a read past it is caught: a block that does not fit ends the frame.
TEST(InfoFrame, ABlockThatDoesNotFitEndsTheFrameAndNothingPastItIsRead)
{
    const _tagGpsInfo gps = Gps(1, 1, 90, 4200, 2.35, 48.85);
    const _tagGSensorInfo sensor{1, 2, 3, 4, {}};
    const _tagStatusInfo status{};
    const auto whole = Frame(7, &gps, &sensor, &status);
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        auto cut = std::make_unique<char[]>(length);
        std::memcpy(cut.get(), whole.data(), length);
        const InfoFrameBlocks blocks = ParseInfoFrame(cut.get(), static_cast<int>(length));
        EXPECT_EQ(blocks.gps.has_value(), length >= 48);
        EXPECT_EQ(blocks.sensor.has_value(), length >= 72);
        EXPECT_EQ(blocks.status.has_value(), length >= 100);
    }
    EXPECT_FALSE(ParseInfoFrame(nullptr, 100).status);
    EXPECT_FALSE(ParseInfoFrame(whole.data(), -1).gps);
}

TEST(InfoFrame, SpeedTextsAndDirections)
{
    struct Case
    {
        int value;
        int recorded;
        int display;
        const char* text;
    };
    for (const Case& c : {Case{3000, 3, 1, "55.6 km/h"}, Case{3000, 3, 3, "30.0 kn"}, Case{6200, 1, 2, "38.5 mph"},
                          Case{1000, 2, 1, "16.1 km/h"}, Case{0, 0, 0, "0.0 km/h"}}) {
        EXPECT_EQ(FormatSpeed(c.value, c.recorded, c.display), c.text) << c.value << " " << c.recorded;
    }
    for (const auto& [course, direction] : {std::pair{350, 0}, {23, 1}, {22, 0}, {67, 1}, {68, 2}, {359, 0}})
        EXPECT_EQ(DirectionIndex(course), direction) << course;
    EXPECT_EQ(GpsSpeedKmh100(Gps(1, 3, 0, 3000, 0, 0)), 5556);
    EXPECT_EQ(GpsSpeedKmh100(Gps(1, 1, 0, 65535, 0, 0)), 65535); // read unsigned
}

TEST(InfoFrame, MapCoordinatesArePrintedAndNoneWithoutAFix)
{
    const auto position = MapCoordinates(Gps(1, 1, 0, 0, -0.1275, 51.5072), 0, 0);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->longitude, "-0.1275000");
    EXPECT_EQ(position->latitude, "51.5072000");
    // The map here draws in the receiver's coordinates: converting types
    // keep the position.
    EXPECT_EQ(MapCoordinates(Gps(1, 1, 0, 0, 2.5, 48.25), 12, 0)->longitude, "2.5000000");
    EXPECT_FALSE(MapCoordinates(Gps(0, 1, 0, 0, 2.5, 48.25), 0, 0));
}

// --- The feed, on the user-interface thread ---------------------------------

struct RecordingView : IFrameInfoView
{
    std::vector<std::optional<VehicleReading>> vehicles;
    std::vector<uint8_t> ioOsd;
    std::vector<uint8_t> statusOsd;
    _tagTerminalInfo terminal{};

    void ShowIoAlarmOsd(const _tagStatusInfo& status) override { ioOsd.push_back(status.io); }
    void ShowStatusOsd(const _tagStatusInfo& status) override { statusOsd.push_back(status.acc); }
    _tagTerminalInfo GetTerminalInfo() const override { return terminal; }
    void SetVehicle(const std::optional<VehicleReading>& vehicle) override { vehicles.push_back(vehicle); }
};

template <typename Block> mfcx::Msg Message(UINT message, const Block& block, int64_t pts)
{
    return mfcx::Msg{message, 0, 0, std::make_unique<mfcx::PayloadOf<FrameBlock<Block>>>(FrameBlock<Block>{block, pts})};
}

class Feed : public testsupport::ProgramFolderTest
{
};

// Speeds in knots above what 16 bits hold are held, not wrapped. While the
// group plays the vehicle shows the reading of the picture on screen, never
// one of a picture still to come: play hands the readings ahead of their
// pictures, and each shows when the view tells its picture (once a
// second, whatever CARTIMEOUT); one that comes after its picture was told
// moves the vehicle at most once per CARTIMEOUT.
TEST_F(Feed, ThePlayingVehicleShowsTheReadingOfThePictureOnScreen)
{
    DWORD tick = 5000;
    CFrameInfoFeed feed([&tick] { return tick; });
    RecordingView view;
    feed.SetTargets({.view = &view});
    feed.StartGroup({});
    const int timeout = CSetting::GetInstance()->GetCarTimeOut();
    ASSERT_GT(timeout, 0);
    const auto shownPts = [&] {
        std::vector<int64_t> pts;
        for (const auto& vehicle : view.vehicles) pts.push_back(vehicle ? vehicle->pts : -1);
        return pts;
    };

    EXPECT_TRUE(feed.OnMessage(Message(WM_FRAME_GPS, Gps(1, 3, 90, 20000, 2.3, 48.8), 1)));
    EXPECT_TRUE(feed.OnMessage(Message(WM_FRAME_GPS, Gps(1, 1, 180, 6000, 2.3, 48.8), 2)));
    EXPECT_TRUE(feed.OnMessage(Message(WM_FRAME_GPS, Gps(1, 1, 270, 6100, 2.3, 48.8), 3)));
    EXPECT_TRUE(view.vehicles.empty()) << "read ahead of the picture on screen";
    EXPECT_EQ(feed.GetLastSpeed(), 6100);

    feed.ShowPicture(1, false);
    feed.ShowPicture(2, false);
    feed.ShowPicture(2, false);
    EXPECT_EQ(shownPts(), (std::vector<int64_t>{1, 2})) << "each picture's reading at once, once";
    EXPECT_EQ(view.vehicles[0]->speed, 32767);
    EXPECT_EQ(view.vehicles[0]->direction, 2);
    EXPECT_EQ(view.vehicles[1]->direction, 4);
    EXPECT_EQ(view.vehicles[1]->position.longitude, "2.3000000");
    EXPECT_EQ(feed.GetLastStatus().acc, 255); // no status block yet: no ACC state

    // Readings of pictures already told, coming late.
    feed.ShowPicture(10, false);
    EXPECT_EQ(shownPts().back(), 3);
    tick += static_cast<DWORD>(timeout) - 1;
    EXPECT_TRUE(feed.OnMessage(Message(WM_FRAME_GPS, Gps(1, 1, 0, 6200, 2.3, 48.8), 4)));
    EXPECT_EQ(shownPts().back(), 3);
    tick += 1;
    EXPECT_TRUE(feed.OnMessage(Message(WM_FRAME_GPS, Gps(1, 1, 0, 6300, 2.3, 48.8), 5)));
    EXPECT_EQ(shownPts(), (std::vector<int64_t>{1, 2, 3, 5}));

    _tagStatusInfo status{};
    status.acc = 1;
    status.io = 0x81;
    EXPECT_TRUE(feed.OnMessage(Message(WM_FRAME_STATUS, status, 4)));
    EXPECT_EQ(view.ioOsd, (std::vector<uint8_t>{0x81}));
    EXPECT_EQ(feed.GetLastStatus().io, 0x81);
    feed.OnSearchStarted();
    EXPECT_EQ(feed.GetLastStatus().acc, 255);

    mfcx::Msg bare{WM_FRAME_GPS, 0, 0, nullptr};
    EXPECT_FALSE(feed.OnMessage(bare));
    EXPECT_FALSE(feed.OnMessage(Message(WM_PLAY_END, status, 5)));
}

// While the group stands (paused, stepped) the vehicle shows the latest
// reading at or before the picture, with that reading's own time and the
// status then: at once from the readings received, again when one of the
// picture still on its way arrives, and from those of the group's file,
// asked for once, when they come; none before the first reading.
TEST_F(Feed, AStandingGroupShowsTheReadingOfThePictureWithItsOwnTime)
{
    constexpr int64_t kBegin = 1700000000LL * 1000000;
    constexpr int64_t kSecond = 1000000;
    DWORD tick = 0;
    CFrameInfoFeed feed([&tick] { return tick; });
    RecordingView view;
    feed.SetTargets({.view = &view});
    std::vector<uint64_t> asked;
    feed.SetReadingsWanted([&](uint64_t generation) { asked.push_back(generation); });
    _tagRecFileInfo info{};
    info.start = SYSTEMTIME{2024, 3, 5, 1, 9, 0, 0, 0};
    info.beginPts = kBegin;
    feed.StartGroup(info);
    const auto reading = [&](int64_t pts, double longitude) {
        feed.OnMessage(Message(WM_FRAME_GPS, Gps(1, 1, 0, 5000, longitude, 48.8), kBegin + pts));
    };
    const auto shown = [&]() -> std::string {
        if (view.vehicles.empty() || !view.vehicles.back()) return "none";
        const VehicleReading& vehicle = *view.vehicles.back();
        return FormatSystemTime(vehicle.time).toStdString() + " " + vehicle.position.longitude;
    };
    reading(1 * kSecond, 1);
    reading(2 * kSecond, 2);
    reading(3 * kSecond, 3);
    _tagStatusInfo status{};
    status.acc = 1;
    feed.OnMessage(Message(WM_FRAME_STATUS, status, kBegin + 2 * kSecond));

    feed.ShowPicture(kBegin + 2 * kSecond + 960000, true);
    EXPECT_EQ(shown(), "2024-03-01 09:00:02 2.0000000");
    ASSERT_TRUE(view.vehicles.back()->status);
    EXPECT_EQ(view.vehicles.back()->status->acc, 1);
    reading(2 * kSecond + 950000, 2.95); // of the picture, still on its way
    EXPECT_EQ(shown(), "2024-03-01 09:00:02 2.9500000");
    reading(3 * kSecond + 40000, 3.04); // after it
    EXPECT_EQ(shown(), "2024-03-01 09:00:02 2.9500000");
    feed.ShowPicture(kBegin + 1 * kSecond + 200000, true);
    EXPECT_EQ(shown(), "2024-03-01 09:00:01 1.0000000");
    EXPECT_FALSE(view.vehicles.back()->status) << "no status before it";
    feed.ShowPicture(kBegin + 500000, true);
    EXPECT_EQ(shown(), "none");

    // The file's readings: those of an earlier group are dropped.
    ASSERT_EQ(asked.size(), 1u) << "asked for once";
    RecordedReadings earlier;
    earlier.generation = asked.front() - 1;
    earlier.gps = {{kBegin + 100000, Gps(1, 1, 0, 0, 9, 9)}};
    EXPECT_TRUE(feed.OnMessage(mfcx::Msg{WM_FRAME_READINGS, 0, 0,
                                         std::make_unique<mfcx::PayloadOf<RecordedReadings>>(earlier)}));
    EXPECT_EQ(shown(), "none");
    RecordedReadings file = earlier;
    file.generation = asked.front();
    file.gps.front().second = Gps(1, 1, 0, 0, 0.1, 48.8);
    feed.OnMessage(mfcx::Msg{WM_FRAME_READINGS, 0, 0, std::make_unique<mfcx::PayloadOf<RecordedReadings>>(file)});
    EXPECT_EQ(shown(), "2024-03-01 09:00:00 0.1000000");

    // Playing again, the vehicle follows the picture told.
    feed.ShowPicture(kBegin + 3 * kSecond, false);
    EXPECT_EQ(shown(), "2024-03-01 09:00:03 3.0000000");
    reading(4 * kSecond, 4);
    EXPECT_EQ(shown(), "2024-03-01 09:00:03 3.0000000") << "of a picture still to come";
    feed.ShowPicture(kBegin + 4 * kSecond, false);
    EXPECT_EQ(shown(), "2024-03-01 09:00:04 4.0000000");
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Feed, ThePopupEscapesTheRecordersTextsAndNamesTheStatus)
{
    _tagStatusInfo status{};
    status.acc = 0;
    status.perFormat1[0] = 1;    // brake
    status.perFormat1[1] = 2;    // right turn
    const SYSTEMTIME time{2024, 3, 5, 1, 9, 30, 15, 0};
    const QString popup = CGMap::MakeVehiclePopup(time, "62.0 km/h", "<b>Li & Wei</b>", "2.3522000", "48.8566000",
                                                  status);
    EXPECT_TRUE(popup.contains("2024-03-01 09:30:15")) << popup.toStdString();
    EXPECT_TRUE(popup.contains("&lt;b&gt;Li &amp; Wei&lt;/b&gt;")) << popup.toStdString();
    EXPECT_FALSE(popup.contains("<b>Li"));
    EXPECT_TRUE(popup.contains("2.3522000, 48.8566000"));
    EXPECT_TRUE(popup.endsWith("<br/>&nbsp;"));
    EXPECT_EQ(CGMap::StatusText(status).count(','), 2);

    // No driver, no known state: neither line.
    _tagStatusInfo unknown{};
    unknown.acc = 255;
    const QString bare = CGMap::MakeVehiclePopup(time, "0.0 km/h", "", "1", "2", unknown);
    EXPECT_EQ(bare.count("<span"), 3) << bare.toStdString();
}

TEST_F(Feed, AnotherMapTypeIsStoredAndAsksForARestartTheCurrentOneDoesNothing)
{
    CSetting* setting = CSetting::GetInstance();
    setting->SetMapConfig(0, 1, 1);
    EXPECT_FALSE(CGMap::ChangeMapType(L"0"));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(setting->m_restartRequested, 0);

    EXPECT_TRUE(CGMap::ChangeMapType(L"12"));
    EXPECT_EQ(setting->GetMapType(), 12);
    EXPECT_EQ(setting->GetTrackGps(), 1);
    EXPECT_EQ(setting->GetFixGps(), 1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages.front(), CLanguage::GetInstance()->GetString(LangId::RestartNeeded));
    EXPECT_EQ(setting->m_restartRequested, 1);
    setting->m_restartRequested = 0;
}

// --- A demo group played through the core -----------------------------------

// A window that keeps the GPS blocks posted to it and feeds its map.
class FrameInfoWnd : public mfcx::Wnd
{
public:
    std::vector<FrameBlock<_tagGpsInfo>> gps;
    int statusFrames = 0;
    CFrameInfoFeed feed;

protected:
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        if (const auto* frame = msg.Payload<FrameBlock<_tagGpsInfo>>()) gps.push_back(*frame);
        if (msg.message == WM_FRAME_STATUS) ++statusFrames;
        feed.OnMessage(msg);
        return 0;
    }
};

struct SearchResult
{
    std::vector<_tagRecGroup> groups;
    static void __stdcall OnGroup(const _tagRecGroup* group, void* user)
    {
        static_cast<SearchResult*>(user)->groups.push_back(*group);
    }
};

class DemoGroup : public testsupport::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_EQ(MAP_Initialize(), 0);
        ASSERT_EQ(AVPLAY_Initialize(), 0);
    }
    void TearDown() override
    {
        AVPLAY_UnInitialize();
        EXPECT_TRUE(testsupport::EndMaps([] { return MAP_UnInitialize() == 0; })) << "the map's threads run on";
        ASSERT_TRUE(testsupport::ProcessPosted()); // the maps freed
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramFolderTest::TearDown();
    }

    testsupport::TempDir m_demo;
};

TEST_F(DemoGroup, GpsReadingsReachTheWindowAsWrittenAndMoveTheVehicleOnTheMap)
{
    CSetting::GetInstance()->SetSpeedUnit(1); // km/h, whatever the language
    const auto written = daxfixture::WriteDemoFolder(
        m_demo.Path(), {.days = 1, .recordingsPerDay = 1, .seconds = 4, .channels = 1, .width = 160, .height = 96});
    ASSERT_EQ(written.size(), 1u);
    const std::vector<daxfixture::DaxGps>& readings = written.front().gps;
    ASSERT_GE(readings.size(), 3u);
    CSetting::GetInstance()->SetMapConfig(0, 1, 0); // with the track

    QWidget host;
    host.resize(480, 360);
    host.show();
    const HWND hostWnd = RegisterWindow(&host, {});
    CGMap map;
    ASSERT_TRUE(map.InitMap(0, hostWnd, "2.35", "48.85", 16));
    FrameInfoWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, mfcx::Rect(0, 0, 10, 10), 0, false));
    RecordingView view;
    // The driver's name as a recorder writes it in code page 936.
    std::strcpy(view.terminal.text[3], "\xC0\xEE\xC3\xF7");
    wnd.feed.SetTargets({.view = &view, .map = &map});

    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(AVPLAY_CheckFolder(m_demo.Folder().c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
    SearchResult found;
    ASSERT_EQ(AVPLAY_SearchFile((m_demo.Folder() + "2024-03-01/").c_str(), plugin, &found, &SearchResult::OnGroup), 0);
    ASSERT_EQ(found.groups.size(), 1u);
    const _tagRecGroup& group = found.groups.front();
    const HWND video = RegisterWindow(nullptr, {});
    SetWindowClientSize(video, 160, 96);
    CMulPlay* play = nullptr;
    ASSERT_EQ(AVPLAY_OpenFile(plugin, group.path, group.channel, &video, group.count, nullptr, 0, 0, &play), 0);
    ASSERT_EQ(AVPLAY_SetBFrameCallBack(play, wnd.GetSafeHwnd(), &PostFrameInfo), 0);
    AVPLAY_SetPlayRate(play, 1);
    ASSERT_EQ(AVPLAY_Play(play), 0);
    // Until the last reading has come (readings are a second apart).
    const int64_t begin = written.front().beginPts;
    const int64_t last = begin + static_cast<int64_t>(readings.size() - 1) * 1000000;
    // The view tells the picture of each reading as it comes, as its timer
    // does while the group plays.
    const bool ended = ProcessUntil(
        [&] {
            if (!wnd.gps.empty()) wnd.feed.ShowPicture(wnd.gps.back().pts, false);
            return !wnd.gps.empty() && wnd.gps.back().pts >= last;
        },
        30000);
    AVPLAY_CloseFile(play);
    UnregisterWindow(video);
    ASSERT_TRUE(ended) << wnd.gps.size() << " of " << readings.size();

    // In order, once each, with the position and speed written at its time.
    // The core counts the group's start as reported and does not hand on
    // the reading there.
    ASSERT_GE(wnd.gps.size(), readings.size() - 1);
    for (size_t i = 0; i < wnd.gps.size(); ++i) {
        SCOPED_TRACE(i);
        const int64_t offset = wnd.gps[i].pts - begin;
        ASSERT_EQ(offset % 1000000, 0);
        const auto index = static_cast<size_t>(offset / 1000000);
        ASSERT_LT(index, readings.size());
        const _tagGpsInfo& got = wnd.gps[i].block;
        EXPECT_NEAR(got.longitude, readings[index].longitude, 1e-6); // stored to 1e-7 degrees
        EXPECT_NEAR(got.latitude, readings[index].latitude, 1e-6);
        EXPECT_EQ(static_cast<uint16_t>(got.speed), readings[index].speedHundredths);
        if (i > 0) {
            EXPECT_GT(wnd.gps[i].pts, wnd.gps[i - 1].pts);
        }
    }
    ASSERT_FALSE(view.vehicles.empty());
    ASSERT_TRUE(view.vehicles.back());
    EXPECT_EQ(view.vehicles.back()->pts, last) << "the picture's reading moved the vehicle";

    // The map shows the vehicle (selected, so its popup is open) and was
    // centred on a written position; the track is open.
    EXPECT_TRUE(map.HasTrack());
    ASSERT_TRUE(ProcessUntil([&] { return map.IsLoadComplete(); }, kMapLoadMs));
    TarrowMapView shown;
    ASSERT_TRUE(ProcessUntil([&] { return TarrowReadMap(map.GetMapHandle(), &shown) && !shown.popup.empty(); }));
    EXPECT_NE(shown.popup.find(" km/h"), std::string::npos) << shown.popup;
    EXPECT_NE(shown.popup.find("\xE6\x9D\x8E\xE6\x98\x8E"), std::string::npos) << shown.popup;
    bool centredOnAReading = false;
    for (const auto& reading : readings) {
        centredOnAReading = centredOnAReading || (std::abs(shown.centreLongitude - reading.longitude) < 1e-6 &&
                                                  std::abs(shown.centreLatitude - reading.latitude) < 1e-6);
    }
    EXPECT_TRUE(centredOnAReading) << shown.centreLongitude << " " << shown.centreLatitude;

    map.FreeMap();
    UnregisterWindow(hostWnd);
}

} // namespace
