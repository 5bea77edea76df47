// dax_fuzz_seeds <folder>: writes the seed corpus of the .264 reader's fuzz
// target in the compact form (the file without its index area's hole): a
// two-channel recording with sound and GPS and G-sensor readings, and the
// same recording damaged the ways the tests name. Run by hand when the
// format's fixture changes; the seeds are committed.

#include "DaxFile.h"
#include "FuzzSeed.h"

#include <cstdio>
#include <string>

using namespace daxfixture;

namespace {

DaxRecording Seed()
{
    DaxRecording r;
    r.startSeconds = RecorderSeconds(2024, 3, 1, 10, 0, 0);
    r.endSeconds = r.startSeconds + 1;
    r.mediaChannels = 3;
    DaxGps gps;
    gps.latitude = -33.8688;
    gps.longitude = 151.2093;
    gps.speedHundredths = 4200;
    for (int tick = 0; tick < 10; ++tick) {
        const int64_t pts = r.startSeconds * 1000000 + tick * 40000;
        for (int channel = 1; channel >= 0; --channel) {
            const DaxFrameType type = tick % 4 == 0 ? DaxFrameType::Key : DaxFrameType::Video;
            r.frames.push_back({type, channel, pts, Bytes(8, static_cast<uint8_t>(tick))});
        }
        r.frames.push_back({DaxFrameType::Audio, 0, pts, Bytes(16, 0xD5)});
        if (tick % 5 == 0) {
            r.frames.push_back({DaxFrameType::Info, 0, pts, GpsData(gps)});
            r.frames.push_back({DaxFrameType::Info, 0, pts, GSensorData({10, -20, 980}, 8)});
        }
    }
    return r;
}

void Save(const std::string& folder, const char* name, const DaxRecording& recording)
{
    const Bytes bytes = CompactDaxFile(recording);
    pluginfuzz::SaveSeed(folder, name, bytes);
    std::printf("%s: %zu bytes\n", name, bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    Save(folder, "two-channels", Seed());
    DaxRecording damaged = Seed();
    damaged.damage.frameLength = DaxDamage::FrameLength{5, 600000};
    Save(folder, "frame-too-long", damaged);
    damaged = Seed();
    damaged.damage.frameTag = DaxDamage::FrameTag{7, "x..x"};
    Save(folder, "bad-frame-tag", damaged);
    damaged = Seed();
    damaged.damage.indexOffset = DaxDamage::IndexOffset{0, 0x7FFFFFF0};
    Save(folder, "index-offset-beyond-file", damaged);
    damaged = Seed();
    damaged.frames[4].data = GpsData({}, 4);
    damaged.frames[4].type = DaxFrameType::Info;
    damaged.frames[4].data[2] = 0xF0; // the reading lies behind the frame
    Save(folder, "reading-offset-beyond-frame", damaged);
    return 0;
}
