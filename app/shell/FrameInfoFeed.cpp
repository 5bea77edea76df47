/*
 * Turns the core's information frames into posted messages on the player thread, and then, on the
 * user-interface thread, into curve samples, OSD updates and the vehicle on the view and map.
 * ParseInfoFrame and PostFrameInfo copy each block out with the frame's pts and its post time.
 * OnMessage filters frames by stop marker, post time and group generation before OnGps, OnSensor
 * and OnStatus store them by pts in m_gps and m_status. ReadingAt picks the latest GPS reading at
 * or before a picture, and ShowReadingIfNew, ShowVehicle and UpdateMap pass it to the view and map
 * only when it differs from the one shown. StartGroup must run before a group's frames, because it
 * sets the begin pts and the generation that the rest compares against.
 */
#include "FrameInfoFeed.h"

#include "GMap.h"
#include "CurveMath.h"
#include "MapLibrary.h"
#include "ReadingLoader.h"
#include "RecordedText.h"
#include "Setting.h"
#include "TimeHelpers.h"
#include "WinTime.h"
#include "WindowMessages.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// Kilometres per mile and per nautical mile, used both ways: multiplied to reach km/h, divided to
// leave it.
constexpr double kMileKm = 1.609;
constexpr double kNauticalMileKm = 1.852;

// The block at the offset when the frame holds it whole; the offset moves
// past it. Blocks lie unaligned, so they are copied out.
template <typename Block> std::optional<Block> TakeBlock(const char* data, int length, int& offset)
{
    // A block cut short by the frame's end yields none and leaves the offset where it was.
    if (length - offset < static_cast<int>(sizeof(Block))) return std::nullopt;
    Block block;
    std::memcpy(&block, data + offset, sizeof(Block));
    offset += static_cast<int>(sizeof(Block));
    return block;
}

template <typename Block> void Post(HWND wnd, UINT message, const Block& block, int64_t pts)
{
    // The post time stamped here is what OnMessage compares with the time the play position was
    // last set.
    mfcx::PostMsgWith(wnd, message, 0, 0, FrameBlock<Block>{block, pts, std::chrono::steady_clock::now()});
}

std::string Coordinate(double value)
{
    char text[64];
    // Seven decimals, so 113.9 becomes "113.9000000".
    std::snprintf(text, sizeof text, "%.07f", value);
    return text;
}

// The name shown for the vehicle: the recorder's third text, else its
// first, else a blank.
QString VehicleName(const _tagTerminalInfo& terminal)
{
    // The third text is tried before the first; a text that RecordedText makes empty falls through
    // to the next.
    for (const char* text : {terminal.text[2], terminal.text[0]}) {
        const QString name = RecordedText(text, kTerminalTextLength);
        if (!name.isEmpty()) return name;
    }
    // A single space rather than an empty name.
    return " ";
}

} // namespace

InfoFrameBlocks ParseInfoFrame(const char* data, int length)
{
    InfoFrameBlocks blocks;
    // The blocks follow the fixed head in the order GPS, G-sensor, status, each present only when
    // its flag is set.
    int offset = static_cast<int>(sizeof(_tagInfoFrame));
    if (data == nullptr || length < offset) return blocks;
    _tagInfoFrame head;
    std::memcpy(&head, data, sizeof head);
    if ((head.flags & INFO_FLAG_GPS) != 0) {
        const auto gps = TakeBlock<_tagGpsInfo>(data, length, offset);
        // A cut GPS block ends the parse, so no later block is read. A GPS block without a fix
        // still moves the offset past it, so the sensor block after it is still found.
        if (!gps) return blocks;
        if (gps->valid != 0) blocks.gps = gps;
    }
    if ((head.flags & INFO_FLAG_GSENSOR) != 0) {
        const auto sensor = TakeBlock<_tagGSensorInfo>(data, length, offset);
        if (!sensor) return blocks;
        // A zero unit is left out because OnSensor divides by it.
        if (sensor->unit != 0) blocks.sensor = sensor;
    }
    // The status is none only when its flag is clear or its block is cut.
    if ((head.flags & INFO_FLAG_STATUS) != 0) blocks.status = TakeBlock<_tagStatusInfo>(data, length, offset);
    return blocks;
}

void __stdcall PostFrameInfo(int, const char* data, int length, int64_t pts, void* user)
{
    // Only the window id is used and the channel is ignored; each block becomes its own message
    // carrying the same pts.
    auto* wnd = static_cast<HWND>(user);
    const InfoFrameBlocks blocks = ParseInfoFrame(data, length);
    if (blocks.gps) Post(wnd, WM_FRAME_GPS, *blocks.gps, pts);
    if (blocks.sensor) Post(wnd, WM_FRAME_SENSOR, *blocks.sensor, pts);
    if (blocks.status) Post(wnd, WM_FRAME_STATUS, *blocks.status, pts);
}

int32_t GpsSpeedKmh100(const _tagGpsInfo& gps)
{
    // The speed is read as unsigned 16-bit, and the conversion truncates: 3450 mph x100 gives 3450
    // × 1.609 = 5551.05, kept as 5551, that is 55.51 km/h.
    const auto speed = static_cast<uint16_t>(gps.speed);
    if (gps.speedUnit == GPS_SPEED_MPH) return static_cast<int32_t>(speed * kMileKm);
    if (gps.speedUnit == GPS_SPEED_KNOTS) return static_cast<int32_t>(speed * kNauticalMileKm);
    return speed;
}

double ConvertSpeed(double kmh, int displayUnit)
{
    if (displayUnit == GPS_SPEED_MPH) return kmh / kMileKm;
    if (displayUnit == GPS_SPEED_KNOTS) return kmh / kNauticalMileKm;
    return kmh;
}

QString FormatSpeed(int value, int recordedUnit, int displayUnit)
{
    // The value is converted to km/h first, then to the display unit, then divided by 100 for one
    // decimal. For example, 3450 recorded in mph and shown in km/h gives 5551.05 / 100, printed as
    // "55.5 km/h"; shown in mph, it returns to "34.5 mph".
    double kmh = value;
    if (recordedUnit == GPS_SPEED_MPH) kmh *= kMileKm;
    if (recordedUnit == GPS_SPEED_KNOTS) kmh *= kNauticalMileKm;
    const char* unit = displayUnit == GPS_SPEED_MPH ? " mph" : displayUnit == GPS_SPEED_KNOTS ? " kn" : " km/h";
    char text[64];
    std::snprintf(text, sizeof text, "%.1lf%s", ConvertSpeed(kmh, displayUnit) / 100, unit);
    return text;
}

int DirectionIndex(int course)
{
    // Adding 22 rounds to the nearest sector before the division, and masking with 7 folds the
    // wrap at 360. A course of 22 gives 0, 23 gives 1, and 350 gives 372 / 45 = 8, masked to 0.
    return ((course + 22) / 45) & 7;
}

std::optional<MapPosition> MapCoordinates(const _tagGpsInfo& gps, int mapType, int fixGps)
{
    if (gps.valid == 0) return std::nullopt;
    double longitude = gps.longitude;
    double latitude = gps.latitude;
    // Map types 3, 12 and 13 select conversion modes 2, 4 and 5; any other type selects mode 0,
    // which means no conversion.
    const int mode = mapType == 3 ? 2 : mapType == 12 ? 4 : mapType == 13 ? 5 : 0;
    double first = longitude;
    double second = latitude;
    // Before the map library is loaded (or where it cannot be) positions
    // stay as received, as its conversions give them back.
    const CMapLibrary::Functions* map = CMapLibrary::GetInstance().Loaded();
    // A conversion or correction that returns non-zero leaves the received position as it was. The
    // correction is tried only for map type 0 with FIXGPS set, and that type has no conversion
    // mode.
    if (map != nullptr && mode != 0 && map->ConvertGps(0, longitude, latitude, mode, &first, &second) == 0) {
        longitude = first;
        latitude = second;
    } else if (map != nullptr && mapType == 0 && fixGps != 0 && map->FixGps(longitude, latitude, &first, &second) == 0) {
        longitude = first;
        latitude = second;
    }
    return MapPosition{Coordinate(longitude), Coordinate(latitude)};
}

// An empty tick source falls back to GetTickCount, so tests may supply their own clock.
CFrameInfoFeed::CFrameInfoFeed(TickSource tick) : m_tick(tick ? std::move(tick) : TickSource(&GetTickCount)) {}

void CFrameInfoFeed::StartGroup(const _tagRecFileInfo& info)
{
    // The new generation makes OnMessage ignore the RecordedReadings asked for by the group
    // before.
    ++m_generation;
    m_start = info.start;
    m_beginPts = info.beginPts;
    m_readingsAsked = false;
    m_gps.clear();
    m_status.clear();
    m_standAt.reset();
    // The picture starts at the group's begin, so GPS readings with later pts wait in OnGps until
    // the view tells their picture.
    m_pictureAt = info.beginPts;
    m_mapUpdated = false;
    m_shown.reset();
}

void CFrameInfoFeed::DropQueued(HWND window)
{
    // The player's threads have ended: everything they posted is queued
    // before the marker.
    m_dropping = true;
    // Each stop posts a larger marker, so the marker of an earlier stop, arriving late, does not
    // end the dropping of the latest one.
    mfcx::PostMsg(window, WM_FRAME_MARKER, static_cast<WPARAM>(++m_marker));
    // An empty file information clears the readings and the vehicle's state, as a new group would.
    StartGroup({});
}

bool CFrameInfoFeed::OnMessage(const mfcx::Msg& msg)
{
    if (msg.message == WM_FRAME_MARKER) {
        // The marker is consumed either way; only the marker of the latest stop resumes frame
        // handling.
        if (msg.wParam == m_marker) m_dropping = false;
        return true;
    }
    if (msg.message == WM_FRAME_READINGS) {
        const auto* readings = msg.Payload<RecordedReadings>();
        // Readings of an older generation were asked for by a group no longer playing; they are
        // discarded but still reported as handled.
        if (readings != nullptr && readings->generation == m_generation) OnReadings(*readings);
        return readings != nullptr;
    }
    const bool frame =
        msg.message == WM_FRAME_GPS || msg.message == WM_FRAME_SENSOR || msg.message == WM_FRAME_STATUS;
    // While dropping, frames are consumed without effect; WM_FRAME_READINGS, handled above, is not
    // affected.
    if (frame && m_dropping) return true;
    // Handled, and passed on unless it was posted before the play position
    // was last set.
    const auto take = [this](const auto* frame, auto handle) {
        // A frame without its payload is reported as unhandled; a stale one is consumed but not
        // applied.
        if (frame == nullptr) return false;
        if (frame->postedAt >= m_postedFrom) (this->*handle)(*frame);
        return true;
    };
    switch (msg.message) {
    case WM_FRAME_GPS:
        return take(msg.Payload<FrameBlock<_tagGpsInfo>>(), &CFrameInfoFeed::OnGps);
    case WM_FRAME_SENSOR:
        return take(msg.Payload<FrameBlock<_tagGSensorInfo>>(), &CFrameInfoFeed::OnSensor);
    case WM_FRAME_STATUS:
        return take(msg.Payload<FrameBlock<_tagStatusInfo>>(), &CFrameInfoFeed::OnStatus);
    default:
        return false;
    }
}

void CFrameInfoFeed::OnGps(const FrameBlock<_tagGpsInfo>& frame)
{
    const int32_t speed = GpsSpeedKmh100(frame.block);
    // The curve takes whole km/h, so 5551 becomes 55.
    if (m_targets.speedCurve != nullptr) m_targets.speedCurve->AddSpeed(frame.pts, static_cast<uint32_t>(speed / 100));
    // Held at the largest value the view shows rather than wrapped.
    m_lastSpeed = static_cast<int16_t>(std::min<int32_t>(speed, std::numeric_limits<int16_t>::max()));
    m_speedValid = true;
    // A second frame at the same pts replaces the first.
    m_gps[frame.pts] = frame.block;
    // Play reads ahead of the picture on screen: a reading of a picture
    // still to come waits until the view tells that picture.
    if (frame.pts > m_pictureAt) return;
    if (m_standAt) {
        // A reading of the picture shown, still on its way when it stood.
        ShowReadingIfNew(*m_standAt, false);
        return;
    }
    const DWORD now = m_tick();
    // A negative CARTIMEOUT is taken as 0, so it cannot become a huge unsigned wait.
    const auto timeout = static_cast<DWORD>(std::max(0, CSetting::GetInstance()->GetCarTimeOut()));
    // The unsigned subtraction stays correct across the tick counter's wraparound. The first
    // reading after StartGroup or DropPostedBefore always passes, because m_mapUpdated is false
    // then.
    if (m_mapUpdated && now - m_lastMapTick < timeout) return;
    // Only a change of the vehicle counts as a map move and restarts the wait.
    if (!ShowReadingIfNew(m_pictureAt, false)) return;
    m_mapUpdated = true;
    m_lastMapTick = now;
}

void CFrameInfoFeed::OnReadings(const RecordedReadings& readings)
{
    // The file's readings are those play hands: the same at the same time.
    for (const auto& [pts, gps] : readings.gps) m_gps.emplace(pts, gps);
    for (const auto& [pts, status] : readings.status) m_status.emplace(pts, status);
    // While the group stands, the file's readings may supply the picture's reading at once.
    if (m_standAt) ShowReadingIfNew(*m_standAt, false);
}

void CFrameInfoFeed::ShowPicture(int64_t pts, bool standing)
{
    // One generic lambda serves all three curve types; each converts the pts to a second by its
    // own clock.
    const auto cursor = [pts](auto* curve) {
        if (curve != nullptr) curve->SetCursorSecond(curve->GetClock().SecondOf(pts));
    };
    cursor(m_targets.speedCurve);
    cursor(m_targets.ioCurve);
    cursor(m_targets.sensorCurve);
    m_pictureAt = pts;
    if (!standing) {
        m_standAt.reset();
        // The view tells the picture as it changes: the vehicle keeps in
        // step with it, as the clock beside it does.
        if (!ShowReadingIfNew(pts, true)) return;
        m_mapUpdated = true;
        m_lastMapTick = m_tick();
        return;
    }
    m_standAt = pts;
    // The readings are asked for only once per group, and only when a hook is set; the answer
    // arrives later as WM_FRAME_READINGS.
    if (!m_readingsAsked && m_readingsWanted) {
        m_readingsAsked = true;
        m_readingsWanted(m_generation);
    }
    // Unlike the playing path, this shows even none, which removes the vehicle, and it leaves the
    // map's wait untouched.
    ShowVehicle(ReadingAt(pts));
}

void CFrameInfoFeed::ShowReadingOf(int64_t pts)
{
    // Shown whether or not it changed, so a capture always reflects this pts.
    ShowVehicle(ReadingAt(pts));
}

bool CFrameInfoFeed::ShowReadingIfNew(int64_t pts, bool none)
{
    const std::optional<VehicleReading> reading = ReadingAt(pts);
    // With `none` false, a missing reading keeps the vehicle as it is; with it true, a missing
    // reading removes a vehicle that is shown.
    if ((!reading && !none) || Shows(reading)) return false;
    ShowVehicle(reading);
    return true;
}

bool CFrameInfoFeed::Shows(const std::optional<VehicleReading>& reading) const
{
    // Two readings count as the same when both are none, or when their pts and status bytes match;
    // position, time and speed are not compared.
    if (m_shown.has_value() != reading.has_value()) return false;
    if (!reading) return true;
    const std::optional<_tagStatusInfo>& a = m_shown->status;
    const std::optional<_tagStatusInfo>& b = reading->status;
    return m_shown->pts == reading->pts && a.has_value() == b.has_value() &&
           (!a || std::memcmp(&*a, &*b, sizeof *a) == 0);
}

std::optional<VehicleReading> CFrameInfoFeed::ReadingAt(int64_t pts) const
{
    // upper_bound and one step back give the latest entry at or before the pts. With readings at
    // 1000 and 2000, pts 1500 yields 1000, pts 2000 yields 2000, and pts 500 yields none.
    auto after = m_gps.upper_bound(pts);
    if (after == m_gps.begin()) return std::nullopt;
    const auto& [at, gps] = *std::prev(after);
    CSetting* setting = CSetting::GetInstance();
    const auto position = MapCoordinates(gps, setting->GetMapType(), setting->GetFixGps());
    // If the latest reading has no fix, the result is none; earlier readings are not searched.
    if (!position) return std::nullopt;
    VehicleReading reading;
    reading.pts = at;
    reading.time = AddSecondsToSystemTime(m_start, SecondOfDay(at, m_beginPts, 0));
    // Clamped as m_lastSpeed is, so 40000 becomes 32767.
    reading.speed = static_cast<int16_t>(std::min<int32_t>(GpsSpeedKmh100(gps), std::numeric_limits<int16_t>::max()));
    reading.direction = DirectionIndex(static_cast<uint16_t>(gps.course));
    reading.position = *position;
    // The status is looked up at the reading's pts, not at the picture's.
    reading.status = StatusAt(at);
    return reading;
}

std::optional<_tagStatusInfo> CFrameInfoFeed::StatusAt(int64_t pts) const
{
    const auto after = m_status.upper_bound(pts);
    if (after == m_status.begin()) return std::nullopt;
    return std::prev(after)->second;
}

void CFrameInfoFeed::ShowVehicle(const std::optional<VehicleReading>& reading)
{
    // Remembered before the targets are told, so Shows compares later readings against this one.
    m_shown = reading;
    if (m_targets.view != nullptr) m_targets.view->SetVehicle(reading);
    if (reading) {
        UpdateMap(*reading);
    } else if (m_targets.map != nullptr) {
        // Id 0 is the id UpdateMap gives the vehicle.
        m_targets.map->DeleteVehicle(0);
    }
}

void CFrameInfoFeed::UpdateMap(const VehicleReading& reading)
{
    CSetting* setting = CSetting::GetInstance();
    CGMap* map = m_targets.map;
    if (map == nullptr) return;
    // The track is inserted or deleted at every reading, so a change of the setting takes effect
    // with the next reading.
    if (setting->GetTrackGps() != 0) {
        map->InsertTrack();
    } else {
        map->DeleteTrack();
    }
    const _tagTerminalInfo terminal =
        m_targets.view != nullptr ? m_targets.view->GetTerminalInfo() : _tagTerminalInfo{};
    const QString driver = RecordedText(terminal.text[3], kTerminalTextLength);
    // The reading's speed is already km/h x100, so it is formatted as recorded in km/h.
    const QString speedText = FormatSpeed(reading.speed, GPS_SPEED_KMH, setting->GetSpeedUnit());
    // No status came before the reading: none is named.
    const _tagStatusInfo status = reading.status.value_or(_tagStatusInfo{255, {}, 0, {}});
    const MapPosition& position = reading.position;
    map->UpdateVehicle(0, VehicleName(terminal), position.longitude, position.latitude, speedText,
                       reading.direction, status, reading.time, driver);
    map->SetCenter(position.longitude, position.latitude);
    // The new centre is also stored in the settings.
    setting->SetMapCenter(position.longitude, position.latitude);
}

void CFrameInfoFeed::OnSensor(const FrameBlock<_tagGSensorInfo>& frame)
{
    const _tagGSensorInfo& block = frame.block;
    // A zero unit would divide by zero. Values are scaled to 1024 per unit: x 128 at unit 256
    // gives 512.
    if (block.unit == 0 || m_targets.sensorCurve == nullptr) return;
    m_targets.sensorCurve->AddSample(frame.pts, block.x * 1024 / block.unit, block.y * 1024 / block.unit,
                                     block.z * 1024 / block.unit);
}

void CFrameInfoFeed::OnStatus(const FrameBlock<_tagStatusInfo>& frame)
{
    m_lastStatus = frame.block;
    // The latest status is kept for GetLastStatus and also by pts for readings; a status at the
    // same pts replaces the earlier one.
    m_status[frame.pts] = frame.block;
    if (m_targets.view != nullptr) {
        m_targets.view->ShowIoAlarmOsd(m_lastStatus);
        m_targets.view->ShowStatusOsd(m_lastStatus);
    }
    if (m_targets.ioCurve != nullptr) m_targets.ioCurve->AddIOState(frame.pts, m_lastStatus.io, 0);
    // A status arriving while the group stands may change the shown reading's status, which Shows
    // treats as a new reading.
    if (m_standAt) ShowReadingIfNew(*m_standAt, false);
}
