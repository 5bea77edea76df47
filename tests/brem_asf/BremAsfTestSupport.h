#pragma once

// Recordings of the partner recorders written for the tests, and reading
// them through the plug-in's exports.

#include "PartnerFile.h"
#include "PluginTestSupport.h"
#include "SoundFrames.h"
#include "StartCodes.h"
#include "VideoEncoder.h"

#include <string>
#include <vector>

namespace bremasftest {

using bremasffixture::Bytes;
using namespace plugintest;

inline const std::string kPlugin = BREM_ASF_PLUGIN;

// What a test recording was written from.
struct Written
{
    std::vector<testkit::MediaFrame> video;
    std::vector<testkit::MediaFrame> audio;
    std::vector<bremasffixture::TimedData> sideData;
};

// The side reading of second `s`: G-sensor, status and a GPS fix.
inline bremasffixture::SideReading Reading(int s)
{
    bremasffixture::SideReading reading;
    reading.gsensor = bremasffixture::PartnerGSensor{static_cast<int16_t>(10 + s), -5, 980, 1};
    reading.status = std::array<uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 0x81, 0xFE, 0, 0x34, 0x12};
    bremasffixture::PartnerGps gps;
    gps.speed = static_cast<int16_t>(5000 + s);
    gps.latitude = 22.5 + s * 0.001;
    gps.longitude = -113.25;
    gps.courseHundredths = 9050;
    reading.gps = gps;
    return reading;
}

// `seconds` of 64 x 48 video at 25 frames per second (a key frame each
// second), G.711 A-law sound in 40 ms frames and a side reading each second.
inline Written WriteAsf(const std::filesystem::path& path, int seconds,
                        testkit::VideoCodec codec = testkit::VideoCodec::H264,
                        bremasffixture::PartnerSound sound = bremasffixture::PartnerSound::ALaw)
{
    Written written;
    written.video = testkit::EncodeVideo({.codec = codec, .gop = 25}, seconds * 25);
    if (sound != bremasffixture::PartnerSound::None)
        written.audio = testkit::EncodeSound({.samplesPerFrame = 320}, seconds * 25).frames;
    for (int s = 0; s < seconds; ++s)
        written.sideData.push_back({s * int64_t{1000000}, bremasffixture::BuildSideData(Reading(s))});
    bremasffixture::AsfContent content;
    content.codec = codec;
    content.video = written.video;
    content.sound = sound;
    content.audio = written.audio;
    content.sideData = written.sideData;
    std::filesystem::create_directories(path.parent_path());
    bremasffixture::WriteAsfFile(path, content);
    return written;
}

// An Annex-B frame with every unit behind a 4-byte start code, as the
// plug-in delivers a frame stored with lengths.
inline Bytes WithLongStartCodes(const Bytes& annexB)
{
    Bytes out;
    for (std::span<const uint8_t> unit : testkit::AnnexBUnits(annexB)) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

inline std::vector<Frame> OfType(const std::vector<Frame>& frames, int type)
{
    std::vector<Frame> out;
    for (const Frame& frame : frames) {
        if (frame.type == type) out.push_back(frame);
    }
    return out;
}

} // namespace bremasftest
