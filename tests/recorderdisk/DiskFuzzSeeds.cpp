// disk_fuzz_seeds <folder>: writes the seed corpus of the disk reader's fuzz
// targets in the compact form: small disks with MBR and GPT tables, units
// that are closed (with an event), checkpointed and being written, a wrapped
// ring, enciphered video, locked channels, a recording that goes on in the
// next unit, and the same damaged the ways the tests name. Run by hand when
// the fixture changes; the seeds are committed.

#include "DiskImage.h"
#include "FrameSource.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace diskfixture;

namespace {

uint32_t At(int hour, int minute, int second = 0)
{
    return static_cast<uint32_t>(DiskSeconds(2024, 3, 1, hour, minute, second));
}

// Three units of 64 KiB: closed with an event, checkpointed, being written.
MediaPart Recorded(const FrameSource& frames)
{
    MediaPart media;
    media.blkCount = 4;
    media.blkSize = 64 << 10;
    Unit closed;
    closed.recSeq = 7;
    closed.preRecTime = 2;
    closed.almDelayTime = 3;
    closed.frames = frames.Record(At(10, 0), 4, 0x3);
    closed.frames.insert(closed.frames.begin() + 10,
                         Frame{int64_t{At(10, 0, 1)} * 1000000, kEventFrame, 0, EventPayload(0x4)});
    Unit checkpointed;
    checkpointed.number = 1;
    checkpointed.recSeq = 8;
    checkpointed.state = UnitState::Checkpointed;
    checkpointed.frames = frames.Record(At(11, 0), 6, 0x1);
    checkpointed.checkpointFrames = 12;
    Unit open;
    open.number = 2;
    open.recSeq = 9;
    open.state = UnitState::Open;
    open.frames = frames.Record(At(12, 0), 2, 0x1);
    media.units = {closed, checkpointed, open};
    return media;
}

DiskImage OnePartition(TableStyle style, const MediaPart& media)
{
    DiskImage image;
    image.style = style;
    Partition partition;
    partition.media = media;
    image.partitions = {partition};
    return image;
}

void Save(const std::string& folder, const char* name, const DiskImage& image)
{
    const Bytes bytes = CompactDiskImage(image);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", name, bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: disk_fuzz_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const FrameSource frames(5, 5);
    const MediaPart recorded = Recorded(frames);
    Save(folder, "mbr-recorded", OnePartition(TableStyle::Mbr, recorded));
    Save(folder, "gpt-recorded", OnePartition(TableStyle::Gpt, recorded));

    MediaPart ring;
    ring.blkCount = 6;
    ring.blkSize = 16 << 10;
    ring.fmtVersion = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        Unit unit;
        unit.number = (3 + i) % 6;
        unit.recSeq = 20 + i;
        unit.recTime = At(8 + i, 0);
        UnitIndexData index;
        index.segments[0] = {{At(8 + i, 0), At(8 + i, 30), 0, 0, 1000}};
        index.segments[1] = {{At(8 + i, 5), At(8 + i, 20), 0, 0, 1000}};
        index.events = {{0x2, int64_t{At(8 + i, 10)} * 1000000, 0}};
        unit.index = index;
        unit.preRecTime = 10;
        unit.almDelayTime = 20;
        ring.units.push_back(unit);
    }
    ring.badUnits = {4};
    Save(folder, "wrapped-ring", OnePartition(TableStyle::Mbr, ring));

    MediaPart damaged = recorded;
    std::array<uint32_t, 32> counts{};
    counts[0] = 0x7FFFFFFF;
    damaged.units[0].damage.segCounts = counts;
    damaged.units[1].damage.frameLength = {{20, 0xFFFFFFF0}};
    damaged.counters = {{3, 2}};
    Save(folder, "damaged-units", OnePartition(TableStyle::Mbr, damaged));

    // The read side: enciphered video, locked channels, a recording that
    // goes on in the next unit (across the ring's end), frames and key
    // frame entries that point nowhere.
    MediaPart encrypted = recorded;
    encrypted.encrypt = 2;
    encrypted.cipherCode = "k3y";
    Save(folder, "encrypted", OnePartition(TableStyle::Mbr, encrypted));
    MediaPart locked = recorded;
    locked.encrypt = 1;
    locked.encryptMap = 0x1;
    locked.cipherCode = "1";
    Save(folder, "locked-channels", OnePartition(TableStyle::Mbr, locked));

    MediaPart continued;
    continued.blkCount = 3;
    continued.blkSize = 64 << 10;
    Unit own;
    own.number = 2;
    own.recSeq = 30;
    own.frames = frames.Record(At(9, 0), 3, 0x3);
    Unit next;
    next.number = 0;
    next.recSeq = 31;
    next.frames = frames.Record(At(9, 0, 3), 2, 0x3);
    next.frames.erase(next.frames.begin(), next.frames.begin() + 2); // starts inside a group of pictures
    continued.units = {own, next};
    Save(folder, "continuation", OnePartition(TableStyle::Gpt, continued));

    MediaPart pointless = recorded;
    UnitIndexData index = UnitIndexOf(pointless.units[0]);
    for (KeyEntry& key : index.keys[1])
        key.pos += 5;
    index.keys[0].back().pos = 0xFFFFFF00;
    pointless.units[0].index = index;
    pointless.units[0].damage.frameLength = {{7, 0x7FFFFFFF}};
    pointless.units[1].damage.frameLength = {{3, 5}};
    Save(folder, "damaged-frames", OnePartition(TableStyle::Mbr, pointless));

    // A copy of later frames begun inside a frame's head: the head keeps
    // that frame's time over the copied frame's kind, size and payload,
    // and copies of the frames after the copied one follow it.
    MediaPart torn = recorded;
    std::vector<Frame>& tornFrames = torn.units[0].frames;
    const size_t over = 4;
    const size_t from = tornFrames.size() * 3 / 4;
    std::vector<Frame> copied(tornFrames.begin() + static_cast<std::ptrdiff_t>(from),
                              tornFrames.begin() + static_cast<std::ptrdiff_t>(from + 4));
    copied.front().pts = tornFrames[over].pts;
    tornFrames.erase(tornFrames.begin() + static_cast<std::ptrdiff_t>(over),
                     tornFrames.begin() + static_cast<std::ptrdiff_t>(over + 4));
    tornFrames.insert(tornFrames.begin() + static_cast<std::ptrdiff_t>(over), copied.begin(), copied.end());
    Save(folder, "torn-head", OnePartition(TableStyle::Mbr, torn));

    MediaPart badHead = recorded;
    badHead.blkCount = 70000;
    badHead.formatFreeUnits = false;
    badHead.units.clear();
    Save(folder, "damaged-header", OnePartition(TableStyle::Gpt, badHead));
    return 0;
}
