// dax_fuzz_seeds <folder>: writes the seed corpus of the .264 reader's fuzz
// target in the compact form (the file without its index area's hole): a
// two-channel recording with sound and GPS and G-sensor readings, and the
// same recording damaged the ways the tests name. Run by hand when the
// format's fixture changes; the seeds are committed.

#include "DaxFile.h"
#include "SeedWriter.h"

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

} // namespace

int main(int argc, char** argv)
{
    Seeds seeds{{"two-channels", CompactDaxFile(Seed())}};
    auto add = [&](const char* name, auto change) {
        DaxRecording recording = Seed();
        change(recording);
        seeds.emplace_back(name, CompactDaxFile(recording));
    };
    add("frame-too-long", [](DaxRecording& r) { r.damage.frameLength = DaxDamage::FrameLength{5, 600000}; });
    add("bad-frame-tag", [](DaxRecording& r) { r.damage.frameTag = DaxDamage::FrameTag{7, "x..x"}; });
    add("index-offset-beyond-file",
        [](DaxRecording& r) { r.damage.indexOffset = DaxDamage::IndexOffset{0, 0x7FFFFFF0}; });
    add("reading-offset-beyond-frame", [](DaxRecording& r) {
        r.frames[4].data = GpsData({}, 4);
        r.frames[4].type = DaxFrameType::Info;
        r.frames[4].data[2] = 0xF0; // the reading lies behind the frame
    });
    return WriteSeeds(argc, argv, seeds);
}
