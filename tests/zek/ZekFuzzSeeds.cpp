// zek_fuzz_seeds <folder>: writes the seed corpus of the .hdt reader's fuzz
// target in the compact form: a short recording with sound and text records
// on its key frames, one that passes midnight, and damaged ones. Run by
// hand when the format's fixture changes; the seeds are committed.

#include "FuzzSeed.h"
#include "ZekFile.h"

#include <cstdio>
#include <string>

using namespace zekfixture;

namespace {

ZekRecording Seed(int32_t startMs)
{
    ZekRecording r;
    r.startTimeOfDayMs = startMs;
    for (int tick = 0; tick < 12; ++tick) {
        const int32_t ms = (startMs + tick * 200) % 86400000;
        ZekFrame video{true, tick % 4 == 0, ms, Bytes(6, static_cast<uint8_t>(tick)), {}};
        if (video.key)
            video.records = {"", GpsRecord('A', -73.98, 40.75, 52.5, 181), GSensorRecord(0.1, -0.2, 0.98)};
        r.frames.push_back(video);
        r.frames.push_back({false, false, ms, Bytes(8, 0xD5), {}});
    }
    return r;
}

void Save(const std::string& folder, const char* name, const ZekRecording& recording)
{
    const Bytes bytes = CompactZekFile(recording);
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
    Save(folder, "records", Seed(37800000));
    Save(folder, "midnight", Seed(86399000));
    ZekRecording r = Seed(37800000);
    r.damage.frameLength = {{5, 0x100000}};
    Save(folder, "frame-too-long", r);
    r = Seed(37800000);
    r.damage.indexOffset = {{1, 0x7FFFFFF0}};
    Save(folder, "index-offset-beyond-file", r);
    r = Seed(37800000);
    r.damage.recordCount = 17;
    Save(folder, "too-many-records", r);
    return 0;
}
