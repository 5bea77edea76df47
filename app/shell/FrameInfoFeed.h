#pragma once

// The frame information of the playing group (GPS, G-sensor and vehicle
// status), on its way from the core's player thread to what follows
// playback: the video view's speed, direction and OSD, the speed, sensor
// and I/O curves, and the vehicle on the map.
//
// The walk of a frame:
// - PostFrameInfo is the core's information-frame callback (BFrameCallBack)
//   with the receiving window's id as its user pointer. On the player
//   thread it copies the blocks the window needs and posts each with the
//   frame's pts as WM_FRAME_GPS, WM_FRAME_SENSOR or WM_FRAME_STATUS (payload
//   FrameBlock<...>). It touches nothing but the window id, so a window
//   that closes meanwhile only loses the posts.
// - The window hands the messages to its CFrameInfoFeed, which feeds the
//   targets on the user-interface thread in message order. The map, the
//   slowest of them, moves at most once per [MAP] CARTIMEOUT milliseconds.
//
// An information frame is read from the recording: a block that does not
// fit in the frame's length ends the frame, and nothing past it is read.

#include "AVFileContract.h"
#include "Message.h"
#include "WinTypes.h"
#include "WinWindow.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CGMap;
class CWndIO;
class CWndSensor;
class CWndSpeedCurve;

// A block of one information frame, the frame's pts (microseconds) and
// when it was posted.
template <typename Block> struct FrameBlock
{
    Block block{};
    int64_t pts = 0;
    std::chrono::steady_clock::time_point postedAt{};
};

// The blocks the window is given of one frame: the GPS block only with a
// fix, the G-sensor block only with a non-zero scale, the status block
// always; each only when the frame holds it whole.
struct InfoFrameBlocks
{
    std::optional<_tagGpsInfo> gps;
    std::optional<_tagGSensorInfo> sensor;
    std::optional<_tagStatusInfo> status;
};
InfoFrameBlocks ParseInfoFrame(const char* data, int length);

// The core's callback: `user` is the receiving window's id. Any thread.
void __stdcall PostFrameInfo(int channel, const char* data, int length, int64_t pts, void* user);

// The GPS block's speed in km/h x 100 (unit 2 mph, 3 knots, else km/h).
int32_t GpsSpeedKmh100(const _tagGpsInfo& gps);
// A km/h value in the display unit (2 mph, 3 knots, else km/h).
double ConvertSpeed(double kmh, int displayUnit);
// A speed x 100 in the recorded unit as display text: "55.6 km/h",
// "34.5 mph", "30.0 kn".
QString FormatSpeed(int value, int recordedUnit, int displayUnit);
// The eight 45-degree sectors of the course; sector 0 is centred on 0.
int DirectionIndex(int course);

// The position's texts as the map takes them ("%.07f"), converted for map
// types 3, 12 and 13 and corrected for type 0 with FIXGPS; none without a
// fix.
struct MapPosition
{
    std::string longitude;
    std::string latitude;
};
std::optional<MapPosition> MapCoordinates(const _tagGpsInfo& gps, int mapType, int fixGps);

// What the video view shows of the frame information and what it tells of
// the playing group.
class IFrameInfoView
{
public:
    virtual ~IFrameInfoView() = default;
    virtual void SetSpeed(int16_t kmh100) = 0;
    virtual void SetSpeedValid(bool valid) = 0;
    virtual void SetDirection(int direction) = 0;
    // The map position of the latest GPS frame.
    virtual void SetPosition(const std::string& longitude, const std::string& latitude) = 0;
    virtual void ShowIoAlarmOsd(const _tagStatusInfo& status) = 0;
    virtual void ShowStatusOsd(const _tagStatusInfo& status) = 0;
    virtual _tagTerminalInfo GetTerminalInfo() const = 0;
    // The group's file start plus its play time in whole seconds.
    virtual SYSTEMTIME GetVehicleTime() const = 0;
};

// The user-interface side: the state kept between frames and the feeds.
// Targets not given (null) are skipped. Settings are read at each frame.
//
// Thread: the user-interface thread.
class CFrameInfoFeed
{
public:
    struct Targets
    {
        IFrameInfoView* view = nullptr;
        CWndSpeedCurve* speedCurve = nullptr;
        CWndSensor* sensorCurve = nullptr;
        CWndIO* ioCurve = nullptr;
        CGMap* map = nullptr;
    };
    using TickSource = std::function<DWORD()>;

    explicit CFrameInfoFeed(TickSource tick = {});

    void SetTargets(const Targets& targets) { m_targets = targets; }
    // Handles WM_FRAME_GPS, WM_FRAME_SENSOR and WM_FRAME_STATUS; false for
    // any other message or one without its block.
    bool OnMessage(const mfcx::Msg& msg);
    // A search starts: the last status names no ACC state any more.
    void OnSearchStarted() { m_lastStatus.acc = 255; }
    // Playing stopped: the frames of the group that played, still queued to
    // the window, are dropped; OnMessage takes frames again once it has the
    // marker this posts to the window (WM_FRAME_MARKER) after them.
    void DropQueued(HWND window);
    // The play position was set at the time: frames posted before it are
    // of the position left (still queued when it was set) and are dropped.
    void DropPostedBefore(std::chrono::steady_clock::time_point time) { m_postedFrom = time; }

    int16_t GetLastSpeed() const { return m_lastSpeed; }
    bool IsSpeedValid() const { return m_speedValid; }
    const _tagStatusInfo& GetLastStatus() const { return m_lastStatus; }

private:
    void OnGps(const FrameBlock<_tagGpsInfo>& frame);
    void OnSensor(const FrameBlock<_tagGSensorInfo>& frame);
    void OnStatus(const FrameBlock<_tagStatusInfo>& frame);
    void UpdateMap(const _tagGpsInfo& gps, const MapPosition& position);

    TickSource m_tick;
    Targets m_targets;
    int16_t m_lastSpeed = 0; // km/h x 100
    bool m_speedValid = false;
    DWORD m_lastMapTick = 0;
    bool m_mapUpdated = false; // the map has moved once since the start
    _tagStatusInfo m_lastStatus{255, {}, 0, {}}; // no ACC state known before a status block
    bool m_dropping = false; // until the marker of the last stop arrives
    WPARAM m_marker = 0;     // the last marker posted
    std::chrono::steady_clock::time_point m_postedFrom{}; // frames posted earlier are dropped
};
