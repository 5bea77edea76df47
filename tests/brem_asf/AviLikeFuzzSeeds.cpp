// avi_like_fuzz_seeds <folder>: writes the seed corpus of the AVI-like
// reader's fuzz target: a small recording with every kind of chunk, the
// same recording damaged, cut and with data out of its place the ways the
// tests name, and an AVI file of another layout. Run by hand when the fixture changes; the seeds are
// committed.

#include "FuzzSeed.h"
#include "PartnerFile.h"
#include "VideoEncoder.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace bremasffixture;

namespace {

// Six pictures 200 ms apart, key flag 16 on pictures 0 and 3, sound alternating between the 01wb
// and 00wb tags, and side data at 0 (00al) and at 3 (00bt). Each second's chunks go picture,
// sound, then side data, so chunkOffsets index 1 is the first sound, 2 the first side data and 5
// the third picture.
AviLikeFile Seed()
{
    AviLikeContent content;
    content.videoFrames = 6;
    SideReading reading;
    reading.gsensor = PartnerGSensor{10, -20, 980, 1};
    reading.status = std::array<uint8_t, 12>{1, 0, 0, 0, 0, 0, 0, 3};
    reading.gps = PartnerGps{'A', 1, 4200, -33.8688, 151.2093, 9000};
    for (int i = 0; i < 6; ++i) {
        const int64_t time = i * 200000;
        content.chunks.push_back({"00db", i % 3 == 0 ? 16u : 0u, Bytes{0, 0, 0, 1, 0x65, static_cast<uint8_t>(i)}, time});
        content.chunks.push_back({i % 2 == 0 ? "01wb" : "00wb", 0, Bytes(16, 0xD5), time});
        if (i % 3 == 0) content.chunks.push_back({i == 0 ? "00al" : "00bt", 0, BuildSideData(reading), time});
    }
    return BuildAviLikeFile(content);
}

void Save(const std::string& folder, const char* name, const Bytes& bytes)
{
    pluginfuzz::SaveSeed(folder, name, bytes);
    std::printf("%s: %zu bytes\n", name, bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong argument count prints usage and exits with 2, before any seed is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const AviLikeFile seed = Seed();
    Save(folder, "every-chunk", seed.bytes);

    AviLikeFile damaged = seed;
    // Sets the first sound chunk's length field, 4 bytes into its head, to 999, which disagrees
    // with its 16 bytes of data.
    testkit::Put32(damaged.bytes, damaged.chunkOffsets[1] + 4, 999);
    Save(folder, "chunk-length-disagrees", damaged.bytes);

    damaged = seed;
    // The index's entry count, 4 bytes into the index, is set far past the entries it holds.
    testkit::Put32(damaged.bytes, damaged.indexAt + 4, 0xFFFFFFFF);
    Save(folder, "entry-count-too-large", damaged.bytes);

    damaged = seed;
    // Damages the field 8 bytes into the index entry at indexAt + 32. The AVI-like test damages
    // the same field of a later entry 16 bytes per step on, pointing it beyond the file.
    testkit::Put32(damaged.bytes, damaged.indexAt + 32 + 8, 0x7FFFFFF0);
    Save(folder, "entry-beyond-file", damaged.bytes);

    damaged = seed;
    // The first 16-bit field of the side data, right after its 8-byte chunk head, is set to claim
    // more blocks than the payload holds.
    testkit::Put16(damaged.bytes, damaged.chunkOffsets[2] + 8, 0x000F);
    Save(folder, "side-data-short", damaged.bytes);

    damaged = seed;
    testkit::Put32(damaged.bytes, 32, 0);
    Save(folder, "no-frame-period", damaged.bytes);

    damaged = seed;
    // Keeps only the index's first 8 bytes.
    damaged.bytes.resize(damaged.indexAt + 8);
    Save(folder, "index-cut-off", damaged.bytes);

    damaged = seed;
    // Cuts the file 10 bytes into the third picture's chunk.
    damaged.bytes.resize(damaged.chunkOffsets[5] + 10);
    Save(folder, "cut-in-data", damaged.bytes);

    damaged = seed;
    // 40 bytes inserted before the second sound chunk shift every later chunk away from the offset
    // its index entry names.
    damaged.bytes.insert(damaged.bytes.begin() + static_cast<ptrdiff_t>(damaged.chunkOffsets[4]), 40, 0x30);
    Save(folder, "bytes-inserted", damaged.bytes);

    damaged = seed;
    const size_t third = damaged.bytes.size() / 3;
    // Trades 60 bytes from the first sound chunk on with 60 bytes at two thirds of the file.
    std::swap_ranges(damaged.bytes.begin() + static_cast<ptrdiff_t>(seed.chunkOffsets[1]),
                     damaged.bytes.begin() + static_cast<ptrdiff_t>(seed.chunkOffsets[1] + 60),
                     damaged.bytes.begin() + static_cast<ptrdiff_t>(third * 2));
    Save(folder, "blocks-traded", damaged.bytes);

    damaged = seed;
    // Inserts a second copy of the first sound and side-data chunks before the second picture, so
    // data with earlier times appears again later in the file.
    damaged.bytes.insert(damaged.bytes.begin() + static_cast<ptrdiff_t>(seed.chunkOffsets[3]),
                         seed.bytes.begin() + static_cast<ptrdiff_t>(seed.chunkOffsets[1]),
                         seed.bytes.begin() + static_cast<ptrdiff_t>(seed.chunkOffsets[3]));
    Save(folder, "earlier-data-inserted", damaged.bytes);

    // An AVI of another layout is written through the fixture to a file in the temp folder, and
    // its bytes are then taken as the seed.
    const std::filesystem::path other = std::filesystem::temp_directory_path() / "zv-other-layout.avi";
    WriteOtherAvi(other, "H264", testkit::EncodeVideo({.gop = 5}, 5));
    Save(folder, "other-layout", pluginfuzz::TakeFileBytes(other));
    return 0;
}
