// molk_fuzz_seeds <folder>: writes the seed corpus of the .svr reader's fuzz
// target in the compact form (the file without the gap in front of its
// frames): a recording with key frames, sound and GPS readings, and the same
// recording damaged the ways the tests name. Run by hand when the format's
// fixture changes; the seeds are committed.

#include "FuzzSeed.h"
#include "SvrFile.h"

#include <limits>

using namespace molkfixture;

namespace {

SvrRecording Seed()
{
    SvrRecording r;
    SvrGps gps;
    gps.latitude = -33.8688;
    gps.longitude = 151.2093;
    gps.speedHundredths = 4200;
    gps.course = 27100;
    for (int tick = 0; tick < 12; ++tick) {
        const int64_t pts = 1709287200000000 + tick * 40000;
        r.frames.push_back({kSvrVideo, tick % 4 == 0, pts, Bytes(8, static_cast<uint8_t>(tick))});
        r.frames.push_back({kSvrAudio, false, pts, Bytes(10, 0x5A)});
        if (tick % 5 == 0) r.frames.push_back({kSvrGps, false, pts, SvrGpsData(gps)});
    }
    r.beginPts = r.frames.front().pts;
    r.endPts = r.frames.back().pts;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, Bytes>> seeds{{"recording", CompactSvrFile(Seed())}};
    auto add = [&](const char* name, auto change) {
        SvrRecording recording = Seed();
        change(recording);
        seeds.emplace_back(name, CompactSvrFile(recording));
    };
    add("stored-beyond-buffer", [](SvrRecording& r) { r.damage.frameSizes = SvrDamage::FrameSizes{5, {}, 600000}; });
    add("delivered-beyond-stored", [](SvrRecording& r) { r.damage.frameSizes = SvrDamage::FrameSizes{7, 100, {}}; });
    add("index-offset-beyond-file",
        [](SvrRecording& r) { r.damage.indexOffset = SvrDamage::IndexOffset{1, 0x7FFFFFF0}; });
    add("no-index-no-times", [](SvrRecording& r) {
        r.indexCount = 0;
        r.beginPts = 0;
        r.marker = 0x12345678;
    });
    add("short-gps-reading", [](SvrRecording& r) {
        r.frames[2].data = Bytes(23, 'A');
        r.frames[2].kind = kSvrGps;
    });
    add("sound-at-the-end-of-time",
        [](SvrRecording& r) { r.frames[3].pts = std::numeric_limits<int64_t>::max(); });
    add("times-at-the-clock-ends", [](SvrRecording& r) {
        r.beginPts = std::numeric_limits<int64_t>::min();
        r.endPts = std::numeric_limits<int64_t>::max();
        r.damage.indexPts = SvrDamage::IndexPts{1, std::numeric_limits<int64_t>::min()};
    });
    return pluginfuzz::SaveSeeds(argc, argv, seeds);
}
