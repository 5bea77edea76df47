#pragma once

// Recorder disk images for the recorder-disk plug-in's tests: the fixture
// writer's images listed as drives, with the information records a
// recorder writes into its information frames.

#include "DiskImage.h"
#include "FrameSource.h"
#include "LittleEndian.h"
#include "PluginTestSupport.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace bremstdtest {

using namespace plugintest;
using diskfixture::Bytes;
using diskfixture::DiskImage;
using diskfixture::DiskSeconds;
using diskfixture::EventPayload;
using diskfixture::FrameSource;
using diskfixture::MediaPart;
using diskfixture::Partition;
using diskfixture::Unit;
using diskfixture::UnitDamage;
using diskfixture::WriteDiskImage;
using DiskFrame = diskfixture::Frame;
using diskfixture::kAudioFrame;
using diskfixture::kEventFrame;
using diskfixture::kInfoFrame;
using diskfixture::kKeyFrame;
using diskfixture::kVideoFrame;

inline const std::string kPlugin = BREM_STD_PLUGIN;
inline constexpr int64_t kSecond = 1000000;

// 2024-03-01 10:00:00 UTC, the disk's clock.
inline uint32_t Day1()
{
    return static_cast<uint32_t>(DiskSeconds(2024, 3, 1, 10));
}

inline const FrameSource& Frames()
{
    static const FrameSource source(5, 10); // a key frame every 2 s
    return source;
}

// A GPS record: fix letter, speed and its unit, position in degrees,
// minutes and ten-millionths of an arc second, course in hundredths.
struct GpsRecordValues
{
    char fix = 'A';
    int8_t speedUnit = 1;
    int16_t speed = 6050;
    uint8_t latitudeDegrees = 22;
    int8_t latitudeMinutes = 30;
    int32_t latitudeRest = 180000000; // 18 arc seconds
    uint8_t longitudeDegrees = 113;
    int8_t longitudeMinutes = 15;
    int32_t longitudeRest = 0;
    uint16_t courseHundredths = 9050;
    char northSouth = 'N';
    char eastWest = 'W';
};

inline Bytes GpsRecord(const GpsRecordValues& v)
{
    Bytes record(40, 0);
    SetLe32(record.data(), 0);
    record[8] = static_cast<uint8_t>(v.fix);
    record[9] = static_cast<uint8_t>(v.speedUnit);
    SetLe16(record.data() + 10, static_cast<uint16_t>(v.speed));
    record[12] = v.latitudeDegrees;
    record[13] = static_cast<uint8_t>(v.latitudeMinutes);
    record[14] = v.longitudeDegrees;
    record[15] = static_cast<uint8_t>(v.longitudeMinutes);
    SetLe32(record.data() + 16, static_cast<uint32_t>(v.latitudeRest));
    SetLe32(record.data() + 20, static_cast<uint32_t>(v.longitudeRest));
    SetLe16(record.data() + 24, v.courseHundredths);
    record[26] = static_cast<uint8_t>(v.northSouth);
    record[27] = static_cast<uint8_t>(v.eastWest);
    return record;
}

inline Bytes GSensorRecord(int16_t x, int16_t y, int16_t z, int16_t fourth)
{
    Bytes record(40, 0);
    SetLe32(record.data(), 1);
    SetLe16(record.data() + 10, static_cast<uint16_t>(x));
    SetLe16(record.data() + 12, static_cast<uint16_t>(y));
    SetLe16(record.data() + 14, static_cast<uint16_t>(z));
    SetLe16(record.data() + 16, static_cast<uint16_t>(fourth));
    return record;
}

inline Bytes StatusRecord(uint8_t acc, uint8_t alarmInputs, int16_t speed)
{
    Bytes record(40, 0);
    SetLe32(record.data(), 2);
    record[8] = acc;
    record[20] = alarmInputs;
    SetLe16(record.data() + 36, static_cast<uint16_t>(speed));
    return record;
}

// Puts a frame among the unit's frames in time order.
inline void Insert(Unit& unit, const DiskFrame& frame)
{
    unit.frames.insert(std::find_if(unit.frames.begin(), unit.frames.end(),
                                    [&](const DiskFrame& f) { return f.pts > frame.pts; }),
                       frame);
}

// An image of one MBR media partition written into a temporary folder and
// listed as the only image drive while the object lives.
class ListedDisk
{
public:
    explicit ListedDisk(const MediaPart& media) : m_path(m_dir.Folder() + "recorder.img")
    {
        Partition partition;
        partition.media = media;
        DiskImage image;
        image.partitions = {partition};
        WriteDiskImage(m_path, image);
        setenv("ZORVANE_DISK_IMAGES", m_path.c_str(), 1);
    }
    ~ListedDisk() { unsetenv("ZORVANE_DISK_IMAGES"); }
    ListedDisk(const ListedDisk&) = delete;
    ListedDisk& operator=(const ListedDisk&) = delete;

    const std::string& Path() const { return m_path; }
    const testsupport::TempDir& Dir() const { return m_dir; }

private:
    testsupport::TempDir m_dir;
    std::string m_path;
};

// A search callback that keeps a copy of every day.
inline void __stdcall CollectDay(const _tagRecDay* day, void* user)
{
    static_cast<std::vector<_tagRecDay>*>(user)->push_back(*day);
}

} // namespace bremstdtest
