// The map-window library through its MAP_* calls, in an offscreen
// application: what a map draws where, how it follows a vehicle, zooms,
// speaks the map language and offers map types, and that calls from other
// threads are queued without waiting.

#include "ConnectionFlood.h"
#include "GpsTrack.h"
#include "MapTestSupport.h"
#include "QtTestSupport.h"
#include "Tarrow.h"
#include "TarrowTest.h"
#include "TileServer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Grab;
using testsupport::IsMarkerRed;
using testsupport::NearPixel;
using testsupport::ConnectionFlood;
using testsupport::ProcessUntil;
using testsupport::SendMouse;
using testsupport::TileServer;

constexpr int kWidth = 640;
constexpr int kHeight = 420;
using testsupport::kMapLoadMs;

std::wstring Degrees(double value)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%.07f", value);
    return text;
}

// A vehicle driving most of a circle through Paris at 60 km/h: 1.9 km
// across, some 76 pixels at the map's closest level there.
std::vector<testkit::GpsSample> CircleTrack()
{
    testkit::TrackStart start;
    start.speedKmh = 60;
    start.turnDegreesPerSecond = 1;
    return testkit::MakeGpsTrack(start, 300);
}

bool IsTrackBlue(QRgb pixel)
{
    return qBlue(pixel) > 160 && qRed(pixel) < 110 && qGreen(pixel) < 160;
}

// Every tile in view drawn: magenta at the corners and the middle.
bool ViewFilled(int map)
{
    const QImage image = Grab(*TarrowMapWidget(map));
    const int right = image.width() - 40;
    const int bottom = image.height() - 60; // above the scale
    for (const QPointF at : {QPointF(40, 40), QPointF(right, 40), QPointF(40, bottom), QPointF(right, bottom),
                             QPointF(image.width() / 2.0 + 30, image.height() / 2.0 + 30)}) {
        if (!NearPixel(image, at, 3, TileServer::IsTileMagenta)) return false;
    }
    return true;
}

// The end of a request head as clients send it.
const QByteArray kHeadEnd = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The status line the server on the port answers a request with.
QByteArray Ask(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    ProcessUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, kMapLoadMs);
    return answer.left(answer.indexOf("\r\n"));
}

int OpenDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

struct Chosen
{
    int calls = 0;
    int kind = 0;
    std::wstring text;
};

void __stdcall RecordChoice(int kind, const wchar_t* text, int, int, void* user)
{
    auto* chosen = static_cast<Chosen*>(user);
    ++chosen->calls;
    chosen->kind = kind;
    chosen->text = text;
}

class MapWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Marble keeps its tile cache and the street theme in the user's
        // data folder: the test's own.
        ASSERT_TRUE(m_home.isValid());
        setenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
        setenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit().constData(), 1);
        m_frame.resize(kWidth, kHeight);
        m_frame.show();
        m_wnd = RegisterWindow(&m_frame, {});
        ASSERT_EQ(MAP_Initialize(), 0);
    }

    void TearDown() override
    {
        EXPECT_TRUE(testsupport::EndMaps([] { return MAP_UnInitialize() == 0; })) << "the map's threads run on";
        ASSERT_TRUE(testsupport::ProcessPosted()); // the maps freed
        // What the freed maps' loaders left to be deleted later: outside an
        // event loop's exec only an explicit call deletes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnregisterWindow(m_wnd);
    }

    // A map whose data has loaded.
    int MakeMap(double longitude, double latitude, int zoom = 16, int type = 0,
                const wchar_t* parameters = L"0,1,3")
    {
        int map = 0;
        EXPECT_EQ(MAP_InitMapW(type, m_wnd, zoom, Degrees(longitude).c_str(), Degrees(latitude).c_str(), 0,
                               L"default", 1, parameters, &map),
                  0);
        EXPECT_TRUE(ProcessUntil([map] { return MAP_IsLoadComplete(map) == 0; }, kMapLoadMs))
            << "map data not loaded";
        return map;
    }

    TarrowMapView Read(int map)
    {
        EXPECT_TRUE(testsupport::ProcessPosted());
        TarrowMapView view;
        EXPECT_TRUE(TarrowReadMap(map, &view));
        return view;
    }

    void Update(int map, int vehicle, double longitude, double latitude, int direction = 0,
                const wchar_t* popup = L"<b>popup</b>")
    {
        EXPECT_EQ(MAP_UpdateVehicleW(map, vehicle, Degrees(longitude).c_str(), Degrees(latitude).c_str(),
                                     direction, 0, L"45.0 km/h", L"", popup),
                  0);
    }

    QString StreetFolder() const
    {
        return m_home.filePath(QStringLiteral("data/marble/maps/earth/zv-streets"));
    }

    struct Gateway
    {
        quint16 port = 0;
        QByteArray token;
    };
    // Where the street theme sends Marble.
    Gateway ReadGateway() const
    {
        QFile theme(StreetFolder() + QStringLiteral("/zv-streets.dgml"));
        if (!theme.open(QIODevice::ReadOnly)) return {};
        const QRegularExpressionMatch address =
            QRegularExpression(QStringLiteral("host=\"127.0.0.1\" port=\"(\\d+)\" path=\"/([0-9a-f]{32})/"))
                .match(QString::fromUtf8(theme.readAll()));
        if (!address.hasMatch()) return {};
        return {address.captured(1).toUShort(), address.captured(2).toLatin1()};
    }

    QTemporaryDir m_home;
    QWidget m_frame;
    HWND m_wnd = nullptr;
};

TEST_F(MapWindow, TheTrackAndTheVehicleAreDrawnWhereTheirPositionsLie)
{
    const std::vector<testkit::GpsSample> track = CircleTrack();
    const testkit::GpsSample& middle = track[track.size() / 2];
    const int map = MakeMap(middle.longitude, middle.latitude);

    int line = 0;
    ASSERT_EQ(MAP_TKInsertTrack(map, &line), 0);
    // The first half drawn, then the rest: the points added to a line
    // already drawn show too.
    const auto draw = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            ASSERT_EQ(MAP_TKPushPointW(line, Degrees(track[i].longitude).c_str(),
                                       Degrees(track[i].latitude).c_str()),
                      0);
        }
        ASSERT_EQ(MAP_TKDrawPoint(line), 0);
        ASSERT_TRUE(testsupport::ProcessPosted()); // the map's queued calls
    };
    draw(0, track.size() / 2);
    QWidget* widget = TarrowMapWidget(map);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->size(), m_frame.size());
    Grab(*widget);
    draw(track.size() / 2, track.size());
    const auto expectLine = [&](const QImage& image) {
        for (size_t i = 0; i < track.size(); i += 15) {
            QPointF at;
            ASSERT_TRUE(TarrowScreenPoint(map, track[i].longitude, track[i].latitude, &at)) << i;
            EXPECT_TRUE(NearPixel(image, at, 2, IsTrackBlue)) << "no line at point " << i;
        }
    };
    QImage image = Grab(*widget);
    expectLine(image);
    // Nothing of the line shows in the middle of the circle it drives, 955
    // metres (38 pixels) south of where it started.
    const testkit::GpsSample& first = track.front();
    QPointF hub;
    ASSERT_TRUE(TarrowScreenPoint(map, first.longitude, first.latitude - 955.0 / 111195, &hub));
    EXPECT_FALSE(NearPixel(image, hub, 12, IsTrackBlue));

    // At another scale, once the view moved away and back, the line still
    // lies on its points.
    const auto centre = [&](double longitude) {
        EXPECT_EQ(MAP_SetCenterW(map, Degrees(longitude).c_str(), Degrees(middle.latitude).c_str(), 11, 0),
                  0);
        EXPECT_TRUE(testsupport::ProcessPosted());
        return Grab(*widget);
    };
    centre(middle.longitude + 0.5);
    expectLine(centre(middle.longitude));
    ASSERT_EQ(MAP_SetCenterW(map, Degrees(middle.longitude).c_str(), Degrees(middle.latitude).c_str(), 16, 0),
              0);

    const testkit::GpsSample& last = track.back();
    ASSERT_EQ(MAP_InsertVehicle(map, 0), 0);
    ASSERT_EQ(MAP_SetVehicleNameW(map, 0, L"DEMO 0305"), 0);
    Update(map, 0, last.longitude, last.latitude, (last.course + 22) / 45 % 8);
    ASSERT_TRUE(testsupport::ProcessPosted());
    image = Grab(*widget);
    if (const char* path = std::getenv("ZV_MAP_PICTURE")) image.save(path);
    QPointF vehicle;
    ASSERT_TRUE(TarrowScreenPoint(map, last.longitude, last.latitude, &vehicle));
    EXPECT_TRUE(IsMarkerRed(image.pixel(vehicle.toPoint()))) << "no marker at the vehicle";

    // The map fills its window when it changes size.
    m_frame.resize(400, 300);
    EXPECT_TRUE(ProcessUntil([&] { return widget->size() == QSize(400, 300); }));
}

// A track across the 180th meridian goes on over it, as the vehicle drove,
// not back across the whole world.
TEST_F(MapWindow, ATrackAcrossThe180thMeridianGoesOnOverIt)
{
    const int map = MakeMap(179.995, -17.0);
    int line = 0;
    ASSERT_EQ(MAP_TKInsertTrack(map, &line), 0);
    // Driven east from 179.98 to 180.02 degrees, told as -179.98.
    std::vector<double> driven;
    for (int i = 0; i <= 20; ++i)
        driven.push_back(179.98 + i * 0.002);
    for (const double longitude : driven)
        ASSERT_EQ(
            MAP_TKPushPointW(line, Degrees(std::remainder(longitude, 360.0)).c_str(), Degrees(-17.0).c_str()),
            0);
    ASSERT_EQ(MAP_TKDrawPoint(line), 0);
    ASSERT_TRUE(testsupport::ProcessPosted());
    const QImage image = Grab(*TarrowMapWidget(map));
    for (const double longitude : driven) {
        QPointF at;
        ASSERT_TRUE(TarrowScreenPoint(map, longitude, -17.0, &at)) << longitude;
        EXPECT_TRUE(NearPixel(image, at, 2, IsTrackBlue)) << "no line at " << longitude;
    }
    QPointF east;
    ASSERT_TRUE(TarrowScreenPoint(map, driven.front(), -17.0, &east));
    for (const double x : {20, image.width() - 20})
        EXPECT_FALSE(NearPixel(image, QPointF(x, east.y()), 3, IsTrackBlue))
            << "a line across the map at " << x;
}

// Whether the process has a thread of that name.
bool HasThread(const QString& name)
{
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLatin1()) return true;
    }
    return false;
}

TEST_F(MapWindow, MarbleLoadsAndDrawsThePlaceLabelsOnAThreadOfItsOwnThatMakesNoWidget)
{
    const int map = MakeMap(2.3522, 48.8566, 12); // Paris
    EXPECT_TRUE(HasThread(QStringLiteral("map")));
    // Widgets are made and destroyed on the user-interface thread alone.
    for (const QWidget* widget : QApplication::allWidgets())
        EXPECT_EQ(widget->thread(), qApp->thread()) << widget->metaObject()->className();
    // The map thread's picture, place labels (dark text) on the atlas.
    QWidget& widget = *TarrowMapWidget(map);
    const auto labelPixels = [&] {
        const QImage image = Grab(widget);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 60 ? 1 : 0;
        return dark;
    };
    EXPECT_TRUE(ProcessUntil([&] { return labelPixels() > 500; }, kMapLoadMs)) << labelPixels();
}

TEST_F(MapWindow, ASelectedVehicleIsFollowedUntilTheUserDragsTheMap)
{
    const int map = MakeMap(2.35, 48.85, 13);
    ASSERT_EQ(MAP_InsertVehicle(map, 7), 0);
    Update(map, 7, 2.36, 48.86);
    ASSERT_EQ(MAP_SelectVehicle(map, 7), 0);
    TarrowMapView view = Read(map);
    EXPECT_TRUE(view.following);
    EXPECT_NEAR(view.centreLongitude, 2.36, 1e-6);
    EXPECT_NEAR(view.centreLatitude, 48.86, 1e-6);
    EXPECT_EQ(view.popup, "<b>popup</b>");

    Update(map, 7, 2.40, 48.80);
    view = Read(map);
    EXPECT_NEAR(view.centreLongitude, 2.40, 1e-6);
    EXPECT_NEAR(view.centreLatitude, 48.80, 1e-6);

    // A click beside the vehicle closes its popup, one on it opens it again.
    QWidget* widget = TarrowMapWidget(map);
    ASSERT_NE(widget, nullptr);
    const QPoint onVehicle(kWidth / 2, kHeight / 2);
    SendMouse(*widget, QEvent::MouseButtonPress, Qt::LeftButton, onVehicle + QPoint(100, 0), Qt::LeftButton);
    SendMouse(*widget, QEvent::MouseButtonRelease, Qt::LeftButton, onVehicle + QPoint(100, 0));
    EXPECT_EQ(Read(map).popup, "");
    SendMouse(*widget, QEvent::MouseButtonPress, Qt::LeftButton, onVehicle, Qt::LeftButton);
    SendMouse(*widget, QEvent::MouseButtonRelease, Qt::LeftButton, onVehicle);
    EXPECT_EQ(Read(map).popup, "<b>popup</b>");

    // Dragging moves the map and ends following.
    SendMouse(*widget, QEvent::MouseButtonPress, Qt::LeftButton, onVehicle, Qt::LeftButton);
    SendMouse(*widget, QEvent::MouseMove, Qt::NoButton, onVehicle + QPoint(60, 0), Qt::LeftButton);
    SendMouse(*widget, QEvent::MouseButtonRelease, Qt::LeftButton, onVehicle + QPoint(60, 0));
    view = Read(map);
    EXPECT_FALSE(view.following);
    EXPECT_LT(view.centreLongitude, 2.40);
    const double dragged = view.centreLongitude;
    Update(map, 7, 2.45, 48.75);
    EXPECT_DOUBLE_EQ(Read(map).centreLongitude, dragged);

    // The program's centring still applies.
    ASSERT_EQ(MAP_SetCenterW(map, L"2.45", L"48.75", 13, 0), 0);
    EXPECT_NEAR(Read(map).centreLongitude, 2.45, 1e-6);
}

TEST_F(MapWindow, ZoomLevelsStayWithinWhatTheOfflineDataShows)
{
    const int map = MakeMap(121.4737, 31.2304, 16);
    EXPECT_EQ(Read(map).zoomLevel, 12); // closer, the offline map would be empty
    ASSERT_EQ(MAP_SetCenterW(map, L"121.5", L"31.2", 10, 0), 0);
    EXPECT_EQ(Read(map).zoomLevel, 10);

    // The wheel zooms; the program asking again for the same level keeps the
    // user's choice, another level applies.
    QWidget* widget = TarrowMapWidget(map);
    ASSERT_NE(widget, nullptr);
    const auto turnWheel = [widget](int notches) {
        for (int i = 0; i < notches; ++i) {
            QWheelEvent wheel(QPointF(100, 100), QPointF(widget->mapToGlobal(QPoint(100, 100))), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget, &wheel);
        }
    };
    turnWheel(1);
    EXPECT_EQ(Read(map).zoomLevel, 11);
    ASSERT_EQ(MAP_SetCenterW(map, L"121.5", L"31.2", 10, 0), 0);
    EXPECT_EQ(Read(map).zoomLevel, 11);
    ASSERT_EQ(MAP_SetCenterW(map, L"121.5", L"31.2", 1, 0), 0);
    EXPECT_EQ(Read(map).zoomLevel, 2);
    // By hand the user zooms on to street level, no further.
    ASSERT_EQ(MAP_SetCenterW(map, L"121.5", L"31.2", 16, 0), 0);
    EXPECT_EQ(Read(map).zoomLevel, 12);
    turnWheel(6);
    EXPECT_EQ(Read(map).zoomLevel, 16);
}

TEST_F(MapWindow, MapTypesAndTheKeyAreKeptAndChoicesReported)
{
    ASSERT_EQ(MAP_InitLangagueW(L"chinese"), 0);
    const int map = MakeMap(2.35, 48.85, 12, 1, L"0,1,3&keys=K-123");
    TarrowMapView view = Read(map);
    EXPECT_EQ(view.type, 1);
    EXPECT_EQ(view.theme, "earth/srtm/srtm.dgml");
    EXPECT_EQ(view.offeredTypes, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(view.serviceKey, "K-123");
    EXPECT_FALSE(view.toolbarShown);
    EXPECT_EQ(view.toolbarCaptions, (std::vector<std::string>{"街道", "地形", "地图"}));

    Chosen chosen;
    ASSERT_EQ(MAP_SetMapMarkerCBW(map, &chosen, &RecordChoice), 0);
    ASSERT_EQ(MAP_ShowToolbar(map, MAP_TOOLBAR_MAP_TYPES, 1), 0);
    EXPECT_TRUE(Read(map).toolbarShown);
    const auto buttons = TarrowMapWidget(map)->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 3);
    buttons[1]->click(); // the map's own type
    EXPECT_EQ(chosen.calls, 0);
    buttons[2]->click();
    EXPECT_EQ(chosen.calls, 1);
    EXPECT_EQ(chosen.kind, MAP_MARKER_MAP_TYPE);
    EXPECT_EQ(chosen.text, L"3");
    EXPECT_TRUE(buttons[1]->isChecked()); // the map keeps its type
    EXPECT_EQ(Read(map).theme, "earth/srtm/srtm.dgml");

    ASSERT_EQ(MAP_InitLangagueW(L"english"), 0);
    EXPECT_EQ(Read(map).toolbarCaptions, (std::vector<std::string>{"Streets", "Relief", "Map"}));
    // Types without a theme of their own draw the plain map.
    const int plain = MakeMap(2.35, 48.85, 12, 13, L"");
    EXPECT_EQ(Read(plain).theme, "earth/plain/plain.dgml");
    EXPECT_EQ(Read(plain).toolbarCaptions, std::vector<std::string>{"Map"});
}

// A program that offers a flood of map types (a hostile settings file's)
// gets a toolbar of what it holds: each type once, the first few, as many
// buttons as the map's width holds, the map's own type's always.
TEST_F(MapWindow, AFloodOfMapTypesOffersWhatTheToolbarHolds)
{
    std::wstring types;
    for (int i = 0; i < 200000; ++i)
        types += std::to_wstring(i % 12) + L",";
    ASSERT_EQ(MAP_InitLangagueW(L"english"), 0);
    const int map = MakeMap(2.35, 48.85, 12, 9, types.c_str());
    ASSERT_EQ(MAP_ShowToolbar(map, MAP_TOOLBAR_MAP_TYPES, 1), 0);
    EXPECT_EQ(Read(map).offeredTypes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    const std::vector<std::string> all = {"Map (9)", "Streets", "Relief",  "Political", "Map (3)",
                                          "Map (4)", "Map (5)", "Map (6)", "Map (7)"};
    QWidget& window = *TarrowMapWidget(map);
    for (const int width : {200, 400, 1400}) {
        SCOPED_TRACE(width);
        m_frame.resize(width, kHeight);
        const std::vector<std::string> shown = Read(map).toolbarCaptions;
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), all.begin())) << "the first ones, in order";
        int right = 0;
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
            if (!button->isHidden())
                right = std::max(right, button->mapTo(&window, button->rect().topRight()).x());
        EXPECT_LE(right, window.width()) << shown.size() << " buttons";
        if (width == 1400) {
            EXPECT_EQ(shown, all);
        }
    }
}

TEST_F(MapWindow, CallsFromAnotherThreadAreQueuedWithoutWaiting)
{
    int map = 0;
    int line = 0;
    std::vector<int> results;
    // The user-interface thread runs no events while the worker calls.
    std::thread worker([&] {
        results.push_back(MAP_InitMapW(0, m_wnd, 13, L"2.35", L"48.85", 0, L"default", 1, L"0", &map));
        results.push_back(MAP_InsertVehicle(map, 1));
        results.push_back(MAP_UpdateVehicleW(map, 1, L"2.351", L"48.851", 2, 0, L"", L"", L""));
        results.push_back(MAP_TKInsertTrack(map, &line));
        results.push_back(MAP_TKPushPointW(line, L"2.35", L"48.85"));
        results.push_back(MAP_TKPushPointW(line, L"2.351", L"48.851"));
        results.push_back(MAP_TKDrawPoint(line));
        results.push_back(MAP_SelectVehicle(map, 1));
        results.push_back(MAP_IsLoadComplete(map)); // not loaded yet: 1
    });
    worker.join();
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(TarrowMapWidget(map), nullptr);

    EXPECT_TRUE(ProcessUntil([map] { return MAP_IsLoadComplete(map) == 0; }, kMapLoadMs));
    const TarrowMapView view = Read(map);
    EXPECT_TRUE(view.following);
    EXPECT_NEAR(view.centreLongitude, 2.351, 1e-6);
}

TEST_F(MapWindow, FreeingAMapStillLoadingDoesNotWaitForIt)
{
    int map = 0;
    ASSERT_EQ(MAP_InitMapW(0, m_wnd, 12, L"2.35", L"48.85", 0, L"default", 1, L"0", &map), 0);
    ASSERT_TRUE(ProcessUntil([map] { return TarrowMapWidget(map) != nullptr; }));
    ASSERT_EQ(MAP_IsLoadComplete(map), 1);
    const QPointer<QWidget> window = TarrowMapWidget(map);
    ASSERT_EQ(MAP_FreeMap(map), 0);
    QApplication::processEvents();
    // Out of the program's window at once, deleted when its loading is done.
    EXPECT_TRUE(m_frame.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(TarrowMapWidget(map), nullptr);
    EXPECT_TRUE(ProcessUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        },
        kMapLoadMs));
}

TEST_F(MapWindow, AtTheProgramsEndTheMapThreadLeavesTheLoadedDataInPlace)
{
    MakeMap(2.35, 48.85, 12);
    ASSERT_EQ(TarrowModelsLeftAtEnd(), 0);
    EXPECT_EQ(MAP_BeginEnd(), 0);
    EXPECT_TRUE(testsupport::EndMaps([] { return MAP_UnInitialize() == 0; }));
    // Its model of the offline atlas, not freed object by object while
    // the end waits for the map's thread.
    EXPECT_EQ(TarrowModelsLeftAtEnd(), 1);
}

TEST_F(MapWindow, UnknownHandlesAndUnreadableTextsAreRefused)
{
    const int map = MakeMap(2.35, 48.85, 12);
    int line = 0;
    ASSERT_EQ(MAP_TKInsertTrack(map, &line), 0);
    ASSERT_EQ(MAP_InsertVehicle(map, 3), 0);
    const HWND unknownWindow = reinterpret_cast<HWND>(0x7fff0000);
    int made = 0;
    const struct
    {
        const char* call;
        int result;
    } cases[] = {
        {"second insert of a vehicle", MAP_InsertVehicle(map, 3)},
        {"name of an unknown vehicle", MAP_SetVehicleNameW(map, 4, L"x")},
        {"update of an unknown vehicle", MAP_UpdateVehicleW(map, 4, L"2", L"48", 0, 0, L"", L"", L"")},
        {"longitude that does not read", MAP_UpdateVehicleW(map, 3, L"2,5", L"48", 0, 0, L"", L"", L"")},
        {"longitude out of range", MAP_UpdateVehicleW(map, 3, L"180.5", L"48", 0, 0, L"", L"", L"")},
        {"latitude out of range", MAP_SetCenterW(map, L"2", L"-91", 12, 0)},
        {"empty position", MAP_TKPushPointW(line, L"", L"48")},
        {"null position", MAP_TKPushPointW(line, nullptr, L"48")},
        {"unknown map", MAP_SetCenterW(map + 100, L"2", L"48", 12, 0)},
        {"unknown track", MAP_TKDrawPoint(line + 100)},
        {"unknown toolbar", MAP_ShowToolbar(map, 3, 1)},
        {"track on an unknown map", MAP_TKInsertTrack(map + 100, &made)},
        {"null track out", MAP_TKInsertTrack(map, nullptr)},
        {"unknown window", MAP_InitMapW(0, unknownWindow, 12, L"2", L"48", 0, L"default", 1, L"0", &made)},
        {"null map out", MAP_InitMapW(0, m_wnd, 12, L"2", L"48", 0, L"default", 1, L"0", nullptr)},
        {"centre that does not read",
         MAP_InitMapW(0, m_wnd, 12, L"east", L"48", 0, L"default", 1, L"0", &made)},
        {"null converted position", MAP_ConvertGps(0, 2, 48, 2, nullptr, nullptr)},
        {"position that is not finite", MAP_FixGps(NAN, 48, nullptr, nullptr)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, 1) << c.call;
    EXPECT_EQ(made, 0);

    EXPECT_EQ(MAP_DeleteVehicle(map, 3), 0);
    EXPECT_EQ(MAP_DeleteVehicle(map, 3), 1);
    EXPECT_EQ(MAP_TKDeleteTrack(line), 0);
    EXPECT_EQ(MAP_TKPushPointW(line, L"2", L"48"), 1);
    EXPECT_EQ(MAP_FreeMap(map), 0);
    EXPECT_EQ(MAP_FreeMap(map), 1);
    EXPECT_EQ(MAP_IsLoadComplete(map), 1);
    EXPECT_TRUE(ProcessUntil([map] { return TarrowMapWidget(map) == nullptr; }));
    EXPECT_TRUE(m_frame.findChildren<QWidget*>().isEmpty());

    // Positions pass through the conversions unchanged: every map draws in
    // the receiver's coordinates.
    double x = 0;
    double y = 0;
    EXPECT_EQ(MAP_ConvertGps(0, 113.9342806, 22.5533389, 4, &x, &y), 0);
    EXPECT_EQ(x, 113.9342806);
    EXPECT_EQ(y, 22.5533389);
    EXPECT_EQ(MAP_FixGps(-0.5, -33.25, &x, &y), 0);
    EXPECT_EQ(x, -0.5);
    EXPECT_EQ(y, -33.25);
}

} // namespace

// In a map narrower than the vehicle's popup or the network notice (the
// video panel's map in a small main window, a long text in Chinese), both
// wrap and stay inside the map and the notice does not hide the popup; in a
// wide map the notice keeps one line and the popup does not hide the vehicle.
TEST_F(MapWindow, ThePopupAndTheNetworkNoticeStayInsideANarrowMap)
{
    // Nothing listens on the discard port: no tile arrives.
    const int map = MakeMap(2.35, 48.85, 16, 0,
                            L"0,1&notice=Street%20detail%20needs%20a%20network"
                            L"&tiles=http%3A%2F%2F127.0.0.1%3A9%2F%7Bz%7D%2F%7Bx%7D%2F%7By%7D.png");
    ASSERT_TRUE(ProcessUntil([&] { return !Read(map).notice.empty(); }, kMapLoadMs));
    const int oneLine = Read(map).noticeBox[3] - Read(map).noticeBox[1];
    ASSERT_EQ(MAP_InsertVehicle(map, 0), 0);
    Update(
        map, 0, 2.35, 48.85, 0,
        L"<span class=\"b\">Time:</span>2024-03-01 09:00:01<br><span class=\"b\">Speed:</span>30.0 km/h<br>"
        L"<span class=\"b\">Position:</span>2.3523139, 48.8566140");
    ASSERT_EQ(MAP_SelectVehicle(map, 0), 0);
    for (const int width : {640, 150}) {
        m_frame.resize(width, 300);
        ASSERT_TRUE(ProcessUntil([&] { return TarrowMapWidget(map)->width() == width; }));
        testsupport::Grab(*TarrowMapWidget(map)); // draws the popup
        const TarrowMapView view = Read(map);
        ASSERT_FALSE(view.popup.empty());
        for (const auto& [what, box] :
             {std::pair{"popup", view.popupBox}, std::pair{"notice", view.noticeBox}}) {
            EXPECT_GE(box[0], 0) << width << " " << what;
            EXPECT_LE(box[2], width) << width << " " << what;
            EXPECT_GT(box[2] - box[0], 0) << width << " " << what;
            EXPECT_LE(box[3], 300) << width << " " << what;
        }
        const auto rect = [](const std::array<int, 4>& box) {
            return QRect(box[0], box[1], box[2] - box[0], box[3] - box[1]);
        };
        EXPECT_FALSE(rect(view.popupBox).intersects(rect(view.noticeBox)))
            << width << ": the notice would hide the popup";
        if (width == 640) {
            EXPECT_EQ(view.noticeBox[3] - view.noticeBox[1], oneLine);
            QPointF vehicle;
            ASSERT_TRUE(TarrowScreenPoint(map, 2.35, 48.85, &vehicle));
            EXPECT_FALSE(rect(view.popupBox).contains(vehicle.toPoint())) << "the popup would hide the vehicle";
        } else {
            EXPECT_GT(view.noticeBox[3] - view.noticeBox[1], oneLine) << "wrapped";
        }
    }
    ASSERT_EQ(MAP_FreeMap(map), 0);
}

TEST_F(MapWindow, StreetTilesAreDownloadedOnceAndTheAtlasStandsInWithoutTheService)
{
    TileServer server;
    const std::wstring parameters = L"0,1&keys=K 1&notice=No%20network&tiles=" + server.Address();
    const std::vector<testkit::GpsSample> track = CircleTrack();
    const testkit::GpsSample& last = track.back();
    const auto open = [&](double longitude, double latitude) {
        const int map = MakeMap(longitude, latitude, 16, 0, parameters.c_str());
        EXPECT_EQ(Read(map).zoomLevel, 16);
        EXPECT_EQ(MAP_InsertVehicle(map, 0), 0);
        Update(map, 0, last.longitude, last.latitude);
        int line = 0;
        EXPECT_EQ(MAP_TKInsertTrack(map, &line), 0);
        for (const testkit::GpsSample& sample : track)
            MAP_TKPushPointW(line, Degrees(sample.longitude).c_str(), Degrees(sample.latitude).c_str());
        EXPECT_EQ(MAP_TKDrawPoint(line), 0);
        return map;
    };
    // The tile under a point, drawn: magenta a few pixels beside it.
    const auto tileDrawn = [](int map, double longitude, double latitude) {
        QPointF at;
        if (!TarrowScreenPoint(map, longitude, latitude, &at)) return false;
        const QImage image = Grab(*TarrowMapWidget(map));
        return NearPixel(image, at + QPointF(30, 30), 3, TileServer::IsTileMagenta);
    };

    // The requests name the program.
    QCoreApplication::setApplicationName(QStringLiteral("ZorvanePlayer"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    int map = open(last.longitude, last.latitude);
    EXPECT_TRUE(ProcessUntil([&] { return ViewFilled(map); }, kMapLoadMs))
        << "tiles not drawn; requests: " << server.Requests();
    ASSERT_FALSE(server.Paths().empty());
    for (const auto& [path, count] : server.Paths())
        EXPECT_TRUE(path.startsWith("/16/") && path.endsWith(".png?k=K%201")) << path.constData();
    ASSERT_EQ(server.Agents().size(), 1u);
    const QByteArray agent = *server.Agents().begin();
    EXPECT_TRUE(agent.startsWith("ZorvanePlayer/1.0.0 (")) << agent.constData();
    EXPECT_FALSE(agent.contains("Marble")) << agent.constData();
    // The vehicle and its track lie over the tiles (on a loaded machine
    // they may be drawn a little after the tiles).
    QImage image;
    QPointF vehicle, trackPoint;
    const bool overTiles = ProcessUntil(
        [&] {
            image = Grab(*TarrowMapWidget(map));
            const testkit::GpsSample& earlier = track[track.size() - 8];
            return TarrowScreenPoint(map, last.longitude, last.latitude, &vehicle) &&
                   TarrowScreenPoint(map, earlier.longitude, earlier.latitude, &trackPoint) &&
                   IsMarkerRed(image.pixel(vehicle.toPoint())) &&
                   NearPixel(image, trackPoint, 2, IsTrackBlue);
        },
        kMapLoadMs);
    if (const char* path = std::getenv("ZV_STREET_PICTURE")) image.save(path);
    EXPECT_TRUE(overTiles) << "vehicle " << vehicle.x() << "," << vehicle.y() << ", track " << trackPoint.x()
                           << "," << trackPoint.y();
    EXPECT_EQ(Read(map).notice, "");
    const QDir cache(m_home.filePath(QStringLiteral("data/marble/maps/earth/zv-streets/16")));
    EXPECT_TRUE(ProcessUntil([&] { return cache.exists(); })) << "tiles not kept on disk";
    ASSERT_EQ(MAP_FreeMap(map), 0);

    // A second start draws the cached tiles without asking for them again
    // (a tile still on its way when the first map went may be); a new place
    // is asked for once drawn.
    const QDir level(m_home.filePath(QStringLiteral("data/marble/maps/earth/zv-streets")));
    std::set<QByteArray> onDisk;
    QDirIterator files(level.filePath(QStringLiteral("16")), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        onDisk.insert('/' + level.relativeFilePath(files.next()).toLatin1());
    ASSERT_FALSE(onDisk.empty());
    const std::map<QByteArray, int> firstStart = server.Paths();
    map = open(last.longitude, last.latitude);
    EXPECT_TRUE(ProcessUntil([&] { return ViewFilled(map); }, kMapLoadMs));
    const int cached = server.Requests();
    ASSERT_EQ(MAP_SetCenterW(map, L"2.2945", L"48.8584", 16, 0), 0);
    EXPECT_TRUE(ProcessUntil([&] { return ViewFilled(map) && server.Requests() > cached; }, kMapLoadMs));
    for (const auto& [path, count] : server.Paths()) {
        const auto before = firstStart.find(path);
        if (before != firstStart.end() && before->second < count) {
            EXPECT_EQ(onDisk.count(path.left(path.indexOf('?'))), 0u)
                << "cached, asked again: " << path.constData();
        }
    }
    ASSERT_EQ(MAP_FreeMap(map), 0);

    // Without the service: the cached streets still draw, and elsewhere the
    // atlas shows with a note in the corner.
    server.Stop();
    map = open(last.longitude, last.latitude);
    EXPECT_TRUE(ProcessUntil([&] { return ViewFilled(map); }, kMapLoadMs));
    ASSERT_EQ(MAP_SetCenterW(map, L"121.4737", L"31.2304", 16, 0), 0);
    EXPECT_TRUE(ProcessUntil([&] { return !Read(map).notice.empty(); }, kMapLoadMs));
    EXPECT_EQ(Read(map).notice, "No network");
    // The atlas, not an empty (black) map, where no tile was ever fetched.
    const QImage offline = Grab(*TarrowMapWidget(map));
    if (const char* path = std::getenv("ZV_OFFLINE_PICTURE")) offline.save(path);
    EXPECT_FALSE(tileDrawn(map, 121.4737, 31.2304));
    EXPECT_GT(qGray(offline.pixel(offline.width() / 2 + 30, offline.height() / 2 + 30)), 120);
}

TEST_F(MapWindow, TheTileGatewayServesOnlyTilesUnderItsTokenToTheUserAlone)
{
    TileServer server;
    const std::wstring parameters = L"0&tiles=" + server.Address();
    MakeMap(2.35, 48.85, 16, 0, parameters.c_str());
    // Where the theme sends Marble: the gateway's port and token, in a
    // folder nobody else can read.
    EXPECT_EQ(QFileInfo(StreetFolder()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                         QFileDevice::ReadOther | QFileDevice::ExeOther),
              0);
    const Gateway gateway = ReadGateway();
    ASSERT_NE(gateway.port, 0);
    const QByteArray& token = gateway.token;
    const QByteArray end = kHeadEnd;
    const QByteArray other = QByteArray(token).replace(0, 1, token[0] == 'a' ? "b" : "a");
    const struct
    {
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"GET /" + token + "/12/2073/1409.png" + end, "HTTP/1.1 200 OK"},
        {"GET /" + other + "/12/2073/1409.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token.left(31) + "/12/2073/1409.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/20/0/0.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/2/4/0.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/2/0/-1.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/2/0/+1.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/2/0/99999999.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/2/0/0.jpg" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/2/0/0/0.png" + end, "HTTP/1.1 404 Not Found"},
        {"POST /" + token + "/2/0/0.png" + end, "HTTP/1.1 404 Not Found"},
        {"GET /" + token + "/2/0/0.png HTTP/1.1\r\nX: " + QByteArray(9000, 'x'), "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(gateway.port, c.request), c.status) << c.request.left(80).constData();
    // Only that tile went to the service, beside the map's own at level 16.
    for (const auto& [path, count] : server.Paths()) {
        EXPECT_TRUE(path.startsWith("/16/") || (path == "/12/2073/1409.png?k=" && count == 1))
            << path.constData();
    }

    // The service gone: the gateway says so.
    server.Stop();
    EXPECT_EQ(Ask(gateway.port, "GET /" + token + "/12/2073/1410.png" + end), "HTTP/1.1 502 Bad Gateway");
}

// A service that sends the gateway elsewhere (the machine's own services, a
// local network) is not followed there: the gateway answers 502, and
// nothing reaches the other address or the cache.
TEST_F(MapWindow, TheTileGatewayFollowsRedirectsOnlyWithinTheService)
{
    TileServer service;
    TileServer elsewhere;
    service.RedirectTo(elsewhere.Origin());
    const std::wstring parameters = L"0&notice=No%20network&tiles=" + service.Address();
    const int map = MakeMap(2.35, 48.85, 16, 0, parameters.c_str());
    // The map's tiles: none fetched there, none kept.
    EXPECT_TRUE(ProcessUntil([&] { return !Read(map).notice.empty(); }, kMapLoadMs));
    EXPECT_GT(service.Requests(), 0);
    EXPECT_EQ(elsewhere.Requests(), 0);
    QDirIterator tiles(StreetFolder(), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (tiles.hasNext()) {
        const QString tile = tiles.next();
        EXPECT_TRUE(tile.endsWith(QLatin1String("/0/0/0.png"))) << "kept: " << tile.toStdString();
    }

    // Within the service a redirect is followed.
    const Gateway gateway = ReadGateway();
    ASSERT_NE(gateway.port, 0);
    const QByteArray port = QByteArray::number(QUrl(QString::fromLatin1(service.Origin())).port());
    const struct
    {
        QByteArray origin;
        QByteArray status;
    } cases[] = {
        {service.Origin(), "HTTP/1.1 200 OK"},
        {elsewhere.Origin(), "HTTP/1.1 502 Bad Gateway"},
        {"http://localhost:" + port, "HTTP/1.1 502 Bad Gateway"},
        {"https://127.0.0.1:" + port, "HTTP/1.1 502 Bad Gateway"},
    };
    int y = 1400;
    for (const auto& c : cases) {
        service.RedirectTo(c.origin);
        EXPECT_EQ(Ask(gateway.port, "GET /" + gateway.token + "/12/2073/" + QByteArray::number(++y) + ".png" +
                                        kHeadEnd),
                  c.status)
            << c.origin.constData();
    }
    EXPECT_EQ(elsewhere.Requests(), 0);
    ASSERT_EQ(MAP_FreeMap(map), 0);
}

// Another local program holding the gateway's port with idle connections
// neither takes the program's descriptors nor stops the street map.
TEST_F(MapWindow, AFloodOfIdleConnectionsNeitherTakesTheDescriptorsNorStopsTheTiles)
{
    TileServer server;
    const std::wstring parameters = L"0&tiles=" + server.Address();
    const int map = MakeMap(2.35, 48.85, 16, 0, parameters.c_str());
    const Gateway gateway = ReadGateway();
    ASSERT_NE(gateway.port, 0);

    // One connection that sends nothing is dropped within seconds.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, gateway.port);
    ASSERT_TRUE(ProcessUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(ProcessUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 30000));

    const int before = OpenDescriptors();
    int most = before;
    const auto count = [&] {
        most = std::max(most, OpenDescriptors());
        return true;
    };
    // Six times the connections the gateway holds: enough to show that it
    // holds no more, few enough to be made within the wait on a loaded
    // machine, where the flood's connections wait on the listener's queue.
    ConnectionFlood flood(gateway.port, 400);
    ASSERT_TRUE(ProcessUntil([&] { return count() && flood.Connected(); }, kMapLoadMs))
        << "the flood never got going";
    // Marble's tiles and a request under the token come through meanwhile.
    const int asked = server.Requests();
    ASSERT_EQ(MAP_SetCenterW(map, L"2.2945", L"48.8584", 16, 0), 0);
    EXPECT_TRUE(
        ProcessUntil([&] { return count() && ViewFilled(map) && server.Requests() > asked; }, kMapLoadMs));
    EXPECT_EQ(Ask(gateway.port, "GET /" + gateway.token + "/12/2073/1409.png" + kHeadEnd), "HTTP/1.1 200 OK");
    count();
    EXPECT_TRUE(flood.Connected()) << "the flood was still on";
    EXPECT_LT(most - before, 150) << "descriptors before the flood: " << before;
    ASSERT_EQ(MAP_FreeMap(map), 0);
    // Connections of the flood still wait on the listener: the library's end
    // stops the gateway's thread, which would otherwise take them while the
    // process's statics go.
    ASSERT_TRUE(testsupport::EndMaps([] { return MAP_UnInitialize() == 0; }));
    // The system lets a thread go a moment after its end.
    EXPECT_TRUE(ProcessUntil([] { return !HasThread(QStringLiteral("tile gateway")); }));
}
