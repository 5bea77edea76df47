#pragma once

// Recorder disk images for the recorder-disk plug-in's tests: the fixture
// writer's images, with the information records a recorder writes, listed
// as drives.

#include "DiskImage.h"
#include "DiskInfoRecords.h"
#include "FrameSource.h"
#include "PluginTestSupport.h"
#include "TestSupport.h"

#include <cstdlib>
#include <string>

namespace bremstdtest {

using namespace plugintest;
using diskfixture::Bytes;
using diskfixture::DiskImage;
using diskfixture::DiskSeconds;
using diskfixture::EventPayload;
using diskfixture::FrameSource;
using diskfixture::GpsRecord;
using diskfixture::GpsRecordValues;
using diskfixture::GSensorRecord;
using diskfixture::InsertFrame;
using diskfixture::MediaPart;
using diskfixture::Partition;
using diskfixture::StatusRecord;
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
