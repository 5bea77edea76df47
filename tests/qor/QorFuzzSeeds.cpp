// qor_fuzz_seeds <folder>: writes the seed corpus of the .grec reader's fuzz
// target: short recordings with and without the index, with video pieces,
// sound and an information record of each form, and damaged ones. The
// zeros recorders fill their files with are left off (the target puts them
// back). Run by hand when the format's fixture changes; the seeds are
// committed.

#include "FuzzSeed.h"
#include "QorFile.h"

#include <cstdio>
#include <string>

using namespace qorfixture;

namespace {

constexpr int64_t kBegin = int64_t{1709632800} * 1000000;

QorRecording Seed(uint32_t formCode, Bytes record)
{
    QorRecording r;
    r.dataStart = 512;
    r.header.formCode = formCode;
    r.header.audioType = 12;
    for (int tick = 0; tick < 12; ++tick) {
        const int64_t pts = kBegin + tick * 40000;
        if (tick % 4 == 0) {
            r.chunks.push_back({QorChunkKind::Key, '0', pts, Bytes(6, static_cast<uint8_t>(tick))});
            r.chunks.push_back({QorChunkKind::Info, '9', 0, record});
        } else if (tick == 5) {
            r.chunks.push_back({QorChunkKind::Video, '0', pts, Bytes(1452, 0x11)});
            r.chunks.push_back({QorChunkKind::Video, '0', pts, Bytes(9, 0x12)});
        } else {
            r.chunks.push_back({QorChunkKind::Video, '0', pts, Bytes(5, static_cast<uint8_t>(tick))});
        }
        r.chunks.push_back(
            {tick % 2 == 0 ? QorChunkKind::Audio : QorChunkKind::AudioWb, '0', pts, Bytes(8, 0xD5)});
    }
    r.chunks.push_back({QorChunkKind::NoFrame, '0', 0, Bytes(3, 0)});
    return r;
}

void Save(const std::string& folder, const char* name, const QorRecording& recording)
{
    Bytes bytes = QorFileBytes(recording);
    while (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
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
    QorGps gps;
    gps.latitude = 35.6762;
    gps.longitude = -139.6503;
    gps.speed = 48;
    gps.course = 90;
    Save(folder, "binary", Seed(0, BinaryInfo(gps, QorGSensor{5, -6, 1000, 1000}, true, true)));
    Save(folder, "fixed", Seed(14, FixedGpsInfo(gps)));
    Save(folder, "position", Seed(4, PositionInfo(480, 90, 35.6762, -139.6503)));
    Save(folder, "offset", Seed(0, OffsetInfo(gps)));
    Save(folder, "flags", Seed(0, FlagsInfo(gps, 5)));
    QorRecording r = Seed(0, BinaryInfo(gps, std::nullopt));
    r.index = false;
    Save(folder, "no-index", r);
    r = Seed(0, BinaryInfo(gps, std::nullopt));
    r.damage.chunkLength = {{7, 600000}};
    Save(folder, "chunk-too-long", r);
    r = Seed(0, BinaryInfo(gps, std::nullopt));
    r.damage.indexOffset = {{2, 0x7FFFFFF0}};
    Save(folder, "index-offset-beyond-file", r);
    return 0;
}
