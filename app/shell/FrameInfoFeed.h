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
#include <map>
#include <optional>
#include <string>

struct RecordedReadings;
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

// The vehicle as one GPS reading tells it: what the map's popup, the
// picture report and the video view show of the picture on screen.
struct VehicleReading
{
    int64_t pts = 0;
    SYSTEMTIME time{}; // the recorder's time of the reading, in whole seconds
    int16_t speed = 0; // km/h x 100
    int direction = 0; // 0..7
    MapPosition position;
    std::optional<_tagStatusInfo> status; // the latest at or before the reading; none before any
};

// What the video view shows of the frame information and what it tells of
// the playing group.
class IFrameInfoView
{
public:
    virtual ~IFrameInfoView() = default;
    virtual void ShowIoAlarmOsd(const _tagStatusInfo& status) = 0;
    virtual void ShowStatusOsd(const _tagStatusInfo& status) = 0;
    virtual _tagTerminalInfo GetTerminalInfo() const = 0;
    // The reading the map shows; none when no reading lies at or before the
    // picture shown.
    virtual void SetVehicle(const std::optional<VehicleReading>& vehicle) = 0;
};

// The user-interface side: the readings of the group playing, the state kept
// between frames and the feeds. Targets not given (null) are skipped.
// Settings are read at each frame.
//
// The vehicle (on the map with its popup, in the view for the picture
// report) shows the reading of the picture on screen, with the reading's
// own time: the latest reading at or before the picture, never one of a
// picture still to come (play hands readings as it reads them, ahead of
// their pictures). While the group plays, the view tells the picture as it
// changes (CDlgVideo::kPlayTimerMs) and the vehicle follows it at once; a reading of the picture
// that comes after it was told moves the vehicle too, at most once per
// CARTIMEOUT. While it stands (paused, stepped), at once, from the readings
// received and those the group's file holds (RecordedReadings, asked for
// at the group's first stand through the readings-wanted hook).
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
    // Asked once per group, at its first stand: the readings of its file
    // are wanted, posted back as WM_FRAME_READINGS with the generation.
    using ReadingsWanted = std::function<void(uint64_t generation)>;

    explicit CFrameInfoFeed(TickSource tick = {});

    void SetTargets(const Targets& targets) { m_targets = targets; }
    void SetReadingsWanted(ReadingsWanted wanted) { m_readingsWanted = std::move(wanted); }
    // A group opened with this file information: the readings of the group
    // before go, and the group plays.
    void StartGroup(const _tagRecFileInfo& info);
    // Handles WM_FRAME_GPS, WM_FRAME_SENSOR, WM_FRAME_STATUS and
    // WM_FRAME_READINGS; false for any other message or one without its
    // block.
    bool OnMessage(const mfcx::Msg& msg);
    // A search starts: the last status names no ACC state any more.
    void OnSearchStarted() { m_lastStatus.acc = 255; }
    // Playing stopped: the frames of the group that played, still queued to
    // the window, are dropped; OnMessage takes frames again once it has the
    // marker this posts to the window (WM_FRAME_MARKER) after them. The
    // group's readings go.
    void DropQueued(HWND window);
    // The play position was set at the time: frames posted before it are
    // of the position left (still queued when it was set) and are dropped;
    // the first reading of the new position moves the map at once.
    void DropPostedBefore(std::chrono::steady_clock::time_point time)
    {
        m_postedFrom = time;
        m_mapUpdated = false;
    }
    // The picture shown is at the pts: the curves' cursors go to its
    // second and the vehicle shows its reading at once. `standing` (paused,
    // stepped): it does so again as readings up to it arrive; otherwise the
    // group plays on from it.
    void ShowPicture(int64_t pts, bool standing);
    // The vehicle shows the reading of the picture at the pts now, playing
    // or not (a capture for the picture report).
    void ShowReadingOf(int64_t pts);
    // The latest reading (a GPS fix) at or before the pts, with the latest
    // status at or before it; none.
    std::optional<VehicleReading> ReadingAt(int64_t pts) const;
    // The latest status block at or before the pts; none.
    std::optional<_tagStatusInfo> StatusAt(int64_t pts) const;

    int16_t GetLastSpeed() const { return m_lastSpeed; }
    bool IsSpeedValid() const { return m_speedValid; }
    const _tagStatusInfo& GetLastStatus() const { return m_lastStatus; }
    // The reading the vehicle shows; none.
    const std::optional<VehicleReading>& GetShownReading() const { return m_shown; }

private:
    void OnGps(const FrameBlock<_tagGpsInfo>& frame);
    void OnSensor(const FrameBlock<_tagGSensorInfo>& frame);
    void OnStatus(const FrameBlock<_tagStatusInfo>& frame);
    void OnReadings(const RecordedReadings& readings);
    // The vehicle shows the reading (none: it leaves the map).
    void ShowVehicle(const std::optional<VehicleReading>& reading);
    void UpdateMap(const VehicleReading& reading);
    // The reading of the picture at the pts, when it is not the one shown
    // (none: the vehicle leaves only where `none` allows it); whether the
    // vehicle changed.
    bool ShowReadingIfNew(int64_t pts, bool none);
    // Whether the vehicle shows that reading (or none) already.
    bool Shows(const std::optional<VehicleReading>& reading) const;

    TickSource m_tick;
    Targets m_targets;
    ReadingsWanted m_readingsWanted;
    int16_t m_lastSpeed = 0; // km/h x 100
    bool m_speedValid = false;
    DWORD m_lastMapTick = 0;
    bool m_mapUpdated = false; // the map has moved once since the start
    _tagStatusInfo m_lastStatus{255, {}, 0, {}}; // no ACC state known before a status block
    bool m_dropping = false; // until the marker of the last stop arrives
    WPARAM m_marker = 0;     // the last marker posted
    std::chrono::steady_clock::time_point m_postedFrom{}; // frames posted earlier are dropped
    // The group playing: its start, the readings received or read from its
    // file by pts, whether they were asked for, and what the vehicle shows.
    SYSTEMTIME m_start{};
    int64_t m_beginPts = 0;
    uint64_t m_generation = 0;
    bool m_readingsAsked = false;
    std::map<int64_t, _tagGpsInfo> m_gps;
    std::map<int64_t, _tagStatusInfo> m_status;
    std::optional<int64_t> m_standAt; // the picture's pts while the group stands
    int64_t m_pictureAt = 0;          // the picture's pts as last told (the group's begin at its start)
    std::optional<VehicleReading> m_shown;
};
