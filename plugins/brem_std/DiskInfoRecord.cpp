#include "DiskInfoRecord.h"

#include "AVFileContract.h"
#include "LittleEndian.h"
#include "LogMgr.h"
#include "PartnerGps.h"

#include <cstring>

namespace {

enum RecordKind : uint32_t
{
    kGpsRecord = 0,
    kGSensorRecord = 1,
    kStatusRecord = 2,
};

// How far each kind's fields reach into the record.
constexpr size_t kGpsRecordBytes = 28;
constexpr size_t kGSensorRecordBytes = 18;
constexpr size_t kStatusRecordBytes = 38;

// Degrees of the disk's position: whole degrees, signed minutes and the
// rest in ten-millionths of an arc second, at full precision.
double DiskDegrees(uint8_t degrees, uint8_t minutes, int32_t rest)
{
    return degrees + static_cast<int8_t>(minutes) / 60.0 + rest / 10000000.0 / 3600.0;
}

// The fix letter, speed, position and hemispheres lie as the partner
// recorders' GPS block from offset 8; the course (at 24) is in hundredths
// of a degree. The position is the disk's own: not rounded.
_tagGpsInfo GpsOf(const uint8_t* record)
{
    if (record[8] != 'A') return _tagGpsInfo{};
    PartnerGpsReading reading = ReadPartnerGps(record + 8);
    reading.course = static_cast<int16_t>(Le16(record + 24) / 100);
    _tagGpsInfo gps = ToGpsInfo(reading);
    gps.latitude = DiskDegrees(reading.latitudeDegrees, reading.latitudeMinutes, reading.latitudeRest);
    gps.longitude = DiskDegrees(reading.longitudeDegrees, reading.longitudeMinutes, reading.longitudeRest);
    if (reading.northSouth != 'N') gps.latitude = -gps.latitude;
    if (reading.eastWest != 'E') gps.longitude = -gps.longitude;
    return gps;
}

_tagStatusInfo StatusOf(const uint8_t* record)
{
    _tagStatusInfo status{};
    status.acc = record[8];
    status.perFormat1[4] = 1; // the 16-bit value 1 at bytes 5-6
    status.io = record[20];
    const int16_t speed = LeI16(record + 36);
    SetLe16(status.perFormat2 + 2, static_cast<uint16_t>(speed)); // int16 at byte 10
    CLogMgr::GetInstance()->Write(2, "InfoFrm speed:(%d, %d, %d) AccStatus:%d AlarmIn:%02x", 1, 0, speed, status.acc,
                                  status.io);
    return status;
}

template <typename Block>
uint32_t WriteBlock(uint16_t flags, const Block& block, uint8_t* out)
{
    const _tagInfoFrame head{flags, static_cast<uint16_t>(sizeof(_tagInfoFrame) + sizeof block)};
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + sizeof head, &block, sizeof block);
    return head.length;
}

} // namespace

uint32_t ConvertDiskInfoRecord(const uint8_t* record, size_t length, uint8_t* out)
{
    const uint32_t kind = length >= 4 ? Le32(record) : UINT32_MAX;
    if (kind == kGpsRecord && length >= kGpsRecordBytes) return WriteBlock(INFO_FLAG_GPS, GpsOf(record), out);
    if (kind == kGSensorRecord && length >= kGSensorRecordBytes)
        return WriteBlock(INFO_FLAG_GSENSOR, ReadPartnerGSensor(record + 10), out);
    if (kind == kStatusRecord && length >= kStatusRecordBytes)
        return WriteBlock(INFO_FLAG_STATUS, StatusOf(record), out);
    const _tagInfoFrame head{0, sizeof(_tagInfoFrame)};
    std::memcpy(out, &head, sizeof head);
    return head.length;
}
