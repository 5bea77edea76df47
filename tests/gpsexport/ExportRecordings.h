#pragma once

// Recordings of the fake format for the GPS export's tests and benchmark:
// frames of any type, information frames built by the media kit.

#include "FakeRecording.h"
#include "InfoFrame.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace gpsexporttest {

// 2017-07-14 02:40:00 UTC in microseconds.
inline constexpr int64_t kBegin = 1500000000000000;
inline constexpr int64_t kSecond = 1000000;

inline testkit::InfoFrameContent Blocks(std::optional<testkit::GpsSample> gps,
                                        std::optional<testkit::GSensorSample> gsensor = {},
                                        std::optional<testkit::StatusSample> status = {})
{
    testkit::InfoFrameContent content;
    content.gps = gps;
    content.gsensor = gsensor;
    content.status = status;
    return content;
}

inline fakeformat::FakeFrame InfoFrame(int64_t pts, const testkit::InfoFrameContent& content)
{
    return {REC_FRAME_INFO, pts, testkit::BuildInfoFrame(content)};
}

inline fakeformat::FakeFrame GpsFrame(int64_t pts, double latitude, double longitude)
{
    return InfoFrame(pts, Blocks(testkit::GpsSample{.longitude = longitude, .latitude = latitude}));
}

inline fakeformat::FakeFrame VideoFrame(int64_t pts, bool key = true)
{
    return {key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, pts, std::vector<uint8_t>(32, 0x5a)};
}

inline fakeformat::FakeRecording MakeRecording(int64_t beginPts, int durationMs)
{
    fakeformat::FakeRecording recording;
    recording.beginPts = beginPts;
    recording.endPts = beginPts + static_cast<int64_t>(durationMs) * 1000;
    recording.durationMs = durationMs;
    return recording;
}

// Writes the recording as channel `channel` of a group starting 2017-07-14
// 02:40:00 into the folder; its path.
inline std::string SaveRecording(const std::filesystem::path& folder, int channel,
                                 const fakeformat::FakeRecording& recording)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / fakeformat::FakeFileName(channel, 2017, 7, 14, 2, 40, 0);
    std::ofstream(path, std::ios::binary) << fakeformat::EncodeFakeRecording(recording);
    return path.string();
}

} // namespace gpsexporttest
