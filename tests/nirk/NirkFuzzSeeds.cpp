// nirk_fuzz_seeds <folder>: writes the seed corpus of the device-typed
// .h264 reader's fuzz target in the compact form (the header, then the
// chunks without the gap in front of them): a recording with key frames,
// information blocks and sound, and the same recording damaged the ways the
// tests name or fuzzing found. Run by hand when the format's fixture changes; the seeds are
// committed.

#include "NirkFile.h"
#include "FuzzSeed.h"

#include <limits>

using namespace nirkfixture;

namespace {

NirkRecording Seed()
{
    NirkRecording r;
    r.texts = {"REC", "DRIVER", "PLATE", "ID"};
    for (int tick = 0; tick < 12; ++tick) {
        NirkChunk video{tick % 4 == 0 ? NirkChunkKind::Key : NirkChunkKind::Video, 0,
                        1709287200000000 + tick * 40000, Bytes(8, static_cast<uint8_t>(tick)), {}, {}};
        if (tick % 4 == 0) {
            NirkInfo info;
            info.gps.latitude = -33.8688;
            info.gps.longitude = 151.2093;
            info.gps.speed = 42;
            info.sensor = NirkSensor{3, -4, -64};
            video.info = info;
        }
        r.chunks.push_back(video);
        r.chunks.push_back({NirkChunkKind::Audio, 0, 0, Bytes(10, 0x5A), {}, {}});
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, Bytes>> seeds{{"recording", CompactNirkFile(Seed())}};
    auto add = [&](const char* name, auto change) {
        NirkRecording recording = Seed();
        change(recording);
        seeds.emplace_back(name, CompactNirkFile(recording));
    };
    add("picture-beyond-buffer", [](NirkRecording& r) { r.damage.videoLength = NirkDamage::VideoLength{6, 600000}; });
    add("bytes-between-chunks", [](NirkRecording& r) { r.damage.garbage = NirkDamage::Garbage{9, Bytes(40, 0xEE)}; });
    add("back-distance-into-a-picture",
        [](NirkRecording& r) { r.damage.backDistance = NirkDamage::BackDistance{16, 30}; });
    add("short-information-block", [](NirkRecording& r) {
        r.chunks[8].rawInfo = Bytes(43, 'A');
        r.chunks[8].info.reset();
    });
    add("chunk-area-cut", [](NirkRecording& r) { r.chunkEnd = 0x10000 + 100; });
    // Times at the ends of the clock: differences and seek bounds that
    // overflow unless checked, and a picture whose time the sound behind it
    // would take on.
    add("times-at-the-clock-ends", [](NirkRecording& r) {
        r.chunks.front().pts = std::numeric_limits<int64_t>::min();
        r.chunks[r.chunks.size() - 2].pts = std::numeric_limits<int64_t>::max();
    });
    add("times-at-the-clock-start", [](NirkRecording& r) {
        for (size_t i = 0; i < r.chunks.size(); ++i)
            r.chunks[i].pts = std::numeric_limits<int64_t>::min() + static_cast<int64_t>(i) * 20000;
    });
    add("picture-at-the-end-of-time",
        [](NirkRecording& r) { r.chunks[6].pts = std::numeric_limits<int64_t>::max(); });
    return pluginfuzz::SaveSeeds(argc, argv, seeds);
}
