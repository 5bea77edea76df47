// The management functions through the library's exports, over disk images
// with partition tables: format (new and quick), delete unit, raw export and
// the layout dump, and the guards that keep them inside their partition:
// the bytes outside it are compared before and after, and everything that
// must be refused leaves the image unchanged.

#include "DiskTestSupport.h"
#include "DriveUse.h"
#include "ManagedPart.h"
#include "MediaPartHead.h"
#include "PartitionManagement.h"
#include "VostrelManage.h"

#include <cstdarg>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace disktest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The shift is done in int (1048576) and then widened. The constant serves both as a byte count
// and inside sector arithmetic: 16 MiB / 512 gives 32768 sectors.
constexpr uint64_t kMiB = 1 << 20;

// An image file and the drive number discovery gave it (it has a media
// partition when it is made).
class DiskFile
{
public:
    // If discovery finds no media partition, the expectation records a failure but construction
    // goes on. m_number then stays -1, and every Item built from this disk carries drive -1.
    explicit DiskFile(const DiskImage& image) : m_image(image)
    {
        WriteDiskImage(Path(), image);
        const std::vector<MediaPartItem_t> items = Discover(Path());
        EXPECT_FALSE(items.empty()) << "the image needs a media partition to get its number";
        if (!items.empty()) m_number = items[0].driveNumber;
    }

    // Each DiskFile owns its own TempDir, so two disks in one test, such as the good and the
    // damaged image of the refusal cases, never share a file.
    std::string Path() const { return m_dir.Folder() + "disk.img"; }
    // Offset and length come from the layout the image was built from, not from discovery; only
    // the drive number comes from discovery. That is why an item for a plain partition, such as
    // partition 1, still names this drive.
    MediaPartItem_t Item(size_t partition) const
    {
        const Partition& p = m_image.partitions[partition];
        return {m_number, PartitionOffset(p), PartitionBytes(p)};
    }
    // Discovery runs again on the file as it is now, so the result reflects what a format just
    // wrote, for example a variant magic that is no longer listed.
    std::vector<MediaPartItem_t> Found() const { return Discover(Path()); }
    std::unique_ptr<Search> Open(size_t partition) const
    {
        const MediaPartItem_t item = Item(partition);
        const uint64_t start = item.partitionStart; // not bound by reference: the record is packed
        const uint64_t length = item.partitionLength;
        return std::make_unique<Search>(Path(), start, length);
    }

    // A short read is reported through the expectation, and the unread part of the result stays
    // zero-filled.
    Bytes At(uint64_t offset, size_t length) const
    {
        Bytes bytes(length);
        const int fd = open(Path().c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(pread(fd, bytes.data(), length, static_cast<off_t>(offset)), static_cast<ssize_t>(length));
        close(fd);
        return bytes;
    }

    // A checksum of the bytes [from, to) of the file.
    unsigned long Crc(uint64_t from, uint64_t to) const
    {
        // The file is read in 4 MiB chunks. For [0, 9 MiB) the reads are 4, 4 and 1 MiB. The start
        // value is zlib's empty checksum, so an empty range gives the same value for any file.
        const int fd = open(Path().c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<uint8_t> chunk(4 * kMiB);
        unsigned long crc = crc32(0, nullptr, 0);
        for (uint64_t at = from; at < to;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), to - at));
            const ssize_t n = pread(fd, chunk.data(), want, static_cast<off_t>(at));
            // Stopping at the end of the file or on an error keeps the loop from spinning when
            // `to` lies past the file's end. The checksum then covers only the bytes that exist.
            if (n <= 0) break;
            crc = crc32(crc, chunk.data(), static_cast<uInt>(n));
            at += static_cast<uint64_t>(n);
        }
        close(fd);
        return crc;
    }
    // The size is taken fresh on each call, so ranges that end at Size() follow the file if it
    // grows.
    uint64_t Size() const { return std::filesystem::file_size(Path()); }
    unsigned long CrcAll() const { return Crc(0, Size()); }
    // Of everything but the partition.
    std::pair<unsigned long, unsigned long> CrcOutside(size_t partition) const
    {
        // The pair covers [0, start) and [start + length, size). The partition's own bytes are
        // left out, so an operation may rewrite them freely, while any change before or after the
        // partition makes the pair differ.
        const MediaPartItem_t item = Item(partition);
        return {Crc(0, item.partitionStart), Crc(item.partitionStart + item.partitionLength, Size())};
    }

private:
    TempDir m_dir;
    DiskImage m_image;
    // The value is -1 until the constructor copies the first discovered drive number.
    int32_t m_number = -1;
};

// A small media partition with recordings, a password, a bad unit and a
// deleted one.
MediaPart Recorded()
{
    // The counter entry {6, 1} gives unit 6 a count of one. The quick-format case expects unit 6
    // to stay listed among BadUnits beside unit 5, the unit in the bad table.
    MediaPart media;
    media.encrypt = 1;
    media.encryptMap = 0x2;
    media.cipherCode = "s3cret";
    media.badUnits = {5};
    media.counters = {{6, 1}};
    // There are three units, 0 to 2, each with 4 s of video channels 0x3 and its own start (At(5,
    // 9 + u)). Their sequence numbers 1 to 3 differ, so the search lists all three as separate
    // recordings.
    for (uint32_t u = 0; u < 3; ++u) {
        Unit unit;
        unit.number = u;
        unit.recSeq = u + 1;
        unit.frames = Frames().Record(At(5, 9 + u), 4, 0x3);
        media.units.push_back(unit);
    }
    return media;
}

// No sector count is given: the partition's size follows from the media description through
// PartitionBytes. The callers rely on that to place the next partition right behind it.
Partition MediaPartition(uint64_t startLba, const MediaPart& media)
{
    Partition partition;
    partition.startLba = startLba;
    partition.media = media;
    return partition;
}

// The content may be shorter than the partition. The format case uses this to leave old bytes only
// in the first 8 MiB + 4 KiB.
Partition Content(uint64_t startLba, uint64_t sectors, Bytes content)
{
    Partition partition;
    partition.startLba = startLba;
    partition.sectors = sectors;
    partition.mbrType = 0x83;
    partition.content = std::move(content);
    return partition;
}

// Partition 0: the recorded media partition; partition 1 after it: other
// bytes.
DiskImage RecordedDisk()
{
    const Partition media = MediaPartition(2048, Recorded());
    DiskImage image;
    // Partition 1 starts at the sector right after partition 0's last one, and is 2048 sectors (1
    // MiB) of 0x77. CrcOutside(0) therefore covers these bytes, so a write that runs past
    // partition 0's end is caught.
    image.partitions = {media, Content(2048 + PartitionBytes(media) / 512, 2048, Bytes(kMiB, 0x77))};
    return image;
}

MediaPartHead HeadOf(const Bytes& sector)
{
    return ParseMediaPartHead(sector.data());
}

} // namespace

TEST(DiskManage, UnitSizeFollowsThePartitionLength)
{
    // G is 2^32 bytes (4 GiB), so 100 * G is 400 GiB.
    constexpr uint64_t G = uint64_t{1} << 32;
    // Each pair is a partition length and the expected unit size. The lengths sit on each band's
    // edge and one sector past it, which shows the edges are inclusive: 100 G gives 0x10000000 but
    // 100 G + 512 gives 0x20000000. 500 << 30 is 500 GiB, which is 125 G and so falls in the
    // second band.
    const std::pair<uint64_t, uint32_t> cases[] = {
        {500ull << 30, 0x20000000},  {100 * G, 0x10000000},       {100 * G + 512, 0x20000000},
        {200 * G, 0x20000000},       {200 * G + 512, 0x40000000}, {500 * G, 0x40000000},
        {500 * G + 512, 0x80000000},
    };
    for (const auto& [length, size] : cases)
        EXPECT_EQ(FormatUnitSize(length), size) << length;
}

TEST(DiskManage, FormatMakesAMediaPartitionInsideItsPartitionOnly)
{
    // Partition 0: 16 MiB and three units of 256 MiB (and a bit) of old
    // bytes; partition 1: a small media partition that gives the image its
    // number and must stay as it is.
    const uint64_t targetSectors = (16 * kMiB + 3 * 256 * kMiB + 4096) / 512;
    // Type 0 on a partition without a media magic writes a fresh media partition, and so does type
    // 34. Type 34 writes the variant magic instead, which discovery does not list.
    for (const int formatType : {0, 34}) {
        SCOPED_TRACE(formatType);
        DiskImage image;
        // The 0xEE bytes lie over the header sector, the tables at 2 MiB and 3 MiB, and the start
        // of unit 0 at 8 MiB. Each check that finds 0xEE right after a written structure shows the
        // format wrote exactly that structure's bytes and no more.
        image.partitions = {Content(2048, targetSectors, Bytes(8 * kMiB + 4096, 0xEE)),
                            MediaPartition(2048 + targetSectors, Recorded())};
        // The type byte differs from Content's default. The format still succeeds, so it does not
        // depend on that default.
        image.partitions[0].mbrType = 0x07;
        const DiskFile disk(image);
        const MediaPartItem_t item = disk.Item(0);
        const auto outside = disk.CrcOutside(0);

        // The export returns 1 on success and 0 on any refusal, as the refusal cases check.
        EXPECT_EQ(DR_FormatMediaPart(&item, formatType), 1);
        EXPECT_EQ(disk.CrcOutside(0), outside);
        const Bytes sector = disk.At(item.partitionStart, 512);
        const MediaPartHead head = HeadOf(sector);
        EXPECT_EQ(head.formatFlag, formatType == 34 ? kVariantMagic : kMediaMagic);
        EXPECT_EQ(head.fmtVersion, 1u);
        EXPECT_EQ(head.blkCount, 3u);
        EXPECT_EQ(head.blkSize, 0x10000000u);
        EXPECT_EQ(head.bbTabOffs, 0x200000u);
        EXPECT_EQ(head.bbCounterOffs, 0x300000u);
        EXPECT_EQ(head.description, "Media Part V1.1.1.1");
        EXPECT_EQ(head.encrypt, 0);
        // The header fields fill only the first 200 bytes of the sector.
        EXPECT_EQ(Bytes(sector.begin() + 200, sector.end()), Bytes(312, 0xEE)) << "the sector's rest stays";
        // Three units need one bitmap byte, and zero means no unit is marked bad.
        EXPECT_EQ(disk.At(item.partitionStart + 0x200000, 2), (Bytes{0, 0xEE})) << "one bitmap byte";
        // The counter table holds one byte per unit, so three zero bytes are written.
        EXPECT_EQ(disk.At(item.partitionStart + 0x300000, 4), (Bytes{0, 0, 0, 0xEE})) << "three counters";
        Bytes unitHead(840, 0);
        // Each unit begins with an 840-byte head written as four marker bytes followed by zeros.
        // The 0xEE after it at unit 0 shows the head's exact length.
        unitHead[0] = 0x55, unitHead[1] = 0xAA, unitHead[2] = 0x55, unitHead[3] = 0xAA;
        EXPECT_EQ(disk.At(item.partitionStart + 0x800000, 841), [&] {
            Bytes expected = unitHead;
            expected.push_back(0xEE);
            return expected;
        }());
        // The frame area begins 2048 bytes into the unit. The 24 zero bytes are a cleared frame
        // head, so a reader finds no frames.
        EXPECT_EQ(disk.At(item.partitionStart + 0x800000 + 2048, 25), [] {
            Bytes expected(24, 0);
            expected.push_back(0xEE);
            return expected;
        }()) << "unit 0's first frame head";
        // Units 1 and 2 lie past the old content, so only their heads need checking. They sit at
        // 0x800000 + u * 256 MiB.
        for (uint32_t u = 1; u < 3; ++u)
            EXPECT_EQ(disk.At(item.partitionStart + 0x800000 + u * 0x10000000ull, 840), unitHead);

        const std::vector<MediaPartItem_t> found = disk.Found();
        // With type 0 both media partitions are listed; with the variant magic only partition 1
        // is.
        EXPECT_EQ(found.size(), formatType == 0 ? 2u : 1u) << "the variant magic is not listed";
        if (formatType == 0) {
            // Only a listed partition can be searched, so the empty unit and bad-unit lists are
            // checked for type 0 alone.
            const auto search = disk.Open(0);
            EXPECT_TRUE(search->Units().empty());
            EXPECT_TRUE(search->BadUnits().empty());
        }
    }
}

TEST(DiskManage, QuickFormatKeepsHeaderTablesAndPasswordAndClearsTheUnits)
{
    const DiskFile disk(RecordedDisk());
    const MediaPartItem_t item = disk.Item(0);
    const auto outside = disk.CrcOutside(0);
    const Bytes header = disk.At(item.partitionStart, 512);
    // The partition holds units 0 to 7 (unit 8 is refused as beyond it in the refusal cases), so
    // one bitmap byte and eight counter bytes cover every unit.
    const Bytes bitmap = disk.At(item.partitionStart + 0x200000, 1);
    const Bytes counters = disk.At(item.partitionStart + 0x300000, 8);
    // Three units must be present beforehand; otherwise an empty list afterwards would prove
    // nothing about the format.
    ASSERT_EQ(disk.Open(0)->Units().size(), 3u);

    EXPECT_EQ(DR_FormatMediaPart(&item, 0), 1);
    EXPECT_EQ(disk.CrcOutside(0), outside);
    EXPECT_EQ(disk.At(item.partitionStart, 512), header);
    EXPECT_EQ(disk.At(item.partitionStart + 0x200000, 1), bitmap);
    EXPECT_EQ(disk.At(item.partitionStart + 0x300000, 8), counters);
    const auto search = disk.Open(0);
    EXPECT_TRUE(search->Units().empty()) << "every unit is free";
    // Unit 5 comes from the bitmap and unit 6 from its nonzero counter. A quick format keeps both
    // tables, so neither unit becomes usable.
    EXPECT_EQ(search->BadUnits().size(), 2u) << "the bad and the deleted unit stay so";
    EXPECT_EQ(disk.At(item.partitionStart + 0x800000 + 2048, 24), Bytes(24, 0));
    EXPECT_EQ(disk.At(item.partitionStart + 0x800000 + kMiB - 512, 20), Bytes(20, 0)) << "unit 0's tail";
}

TEST(DiskManage, DeleteCountsTheUnitUpAndWrapsAround)
{
    const DiskFile disk(RecordedDisk());
    const MediaPartItem_t item = disk.Item(0);
    const auto outside = disk.CrcOutside(0);
    // The lambda opens a new search on each call, so it always lists the units as the disk holds
    // them now.
    auto units = [&] {
        std::vector<uint32_t> numbers;
        for (const UnitItem_t& unit : disk.Open(0)->Units())
            numbers.push_back(unit.unit);
        return numbers;
    };
    // The delete adds one to unit 1's counter byte, at 0x300000 plus the unit number, and that
    // unit's recording drops out of the list.
    EXPECT_EQ(DR_DeleteUnit(&item, 1), 1);
    EXPECT_EQ(disk.At(item.partitionStart + 0x300000 + 1, 1), Bytes{1});
    EXPECT_EQ(units(), (std::vector<uint32_t>{0, 2}));
    // A delete succeeds even on a unit already counted. Together with the first one this makes 256
    // deletes, and the byte goes 1, 2, … 255 and then wraps to 256 mod 256 = 0.
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(DR_DeleteUnit(&item, 1), 1) << i;
    EXPECT_EQ(disk.At(item.partitionStart + 0x300000 + 1, 1), Bytes{0}) << "256 deletes wrap to 0";
    // A counter of 0 lists unit 1 again with its recording. The deletes changed only the counter
    // byte, not the unit's frames.
    EXPECT_EQ(units(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(disk.CrcOutside(0), outside);
}

TEST(DiskManage, RefusalsLeaveTheImageUnchanged)
{
    const DiskFile disk(RecordedDisk());
    MediaPart damaged = Recorded();
    // No frames are written, and the sectors are set below to the size of a normal Recorded
    // partition. The header therefore claims 70000 units where only a few fit, and every operation
    // must refuse it.
    damaged.blkCount = 70000; // more units than the partition holds
    damaged.formatFreeUnits = false;
    damaged.units.clear();
    DiskImage damagedImage;
    damagedImage.partitions = {MediaPartition(2048, damaged)};
    damagedImage.partitions[0].sectors = PartitionBytes(MediaPartition(2048, Recorded())) / 512;
    const DiskFile badHeader(damagedImage);

    const MediaPartItem_t media = disk.Item(0);
    MediaPartItem_t shifted = media;
    // No partition of the table starts one sector later, so this item names no real partition.
    shifted.partitionStart += 512;
    MediaPartItem_t longer = media;
    // The start is right, but the end reaches one sector into partition 1.
    longer.partitionLength += 512;
    MediaPartItem_t unknownDrive = media;
    unknownDrive.driveNumber = 999999;
    struct Case
    {
        const char* name;
        // The case holds a reference to the DiskFile whose bytes it checks, either the good disk
        // or the damaged one, so both files must outlive the cases array.
        const DiskFile& disk;
        std::function<int()> call;
    };
    // The first case runs type 34 on the small recorded partition: a new format picks its unit
    // size from the length, and the partition cannot hold one such unit. Type 0 on the same
    // partition is the quick format that succeeds in the quick-format case. In the "no item" case
    // both calls are added, so each one must return 0.
    const Case cases[] = {
        {"a partition too small for one unit", disk, [&] { return DR_FormatMediaPart(&media, 34); }},
        {"format of no partition of the table", disk, [&] { return DR_FormatMediaPart(&shifted, 0); }},
        {"format past the partition's end", disk, [&] { return DR_FormatMediaPart(&longer, 0); }},
        {"delete of no partition of the table", disk, [&] { return DR_DeleteUnit(&shifted, 0); }},
        {"delete in a partition without the magic", disk,
         [&] {
             const MediaPartItem_t other = disk.Item(1);
             return DR_DeleteUnit(&other, 0);
         }},
        {"delete of a unit beyond the partition", disk, [&] { return DR_DeleteUnit(&media, 8); }},
        {"delete of a negative unit", disk, [&] { return DR_DeleteUnit(&media, -1); }},
        {"an unknown drive", disk, [&] { return DR_DeleteUnit(&unknownDrive, 0); }},
        {"no item", disk, [&] { return DR_FormatMediaPart(nullptr, 0) + DR_DeleteUnit(nullptr, 0); }},
        {"quick format over values that do not fit", badHeader,
         [&] {
             const MediaPartItem_t item = badHeader.Item(0);
             return DR_FormatMediaPart(&item, 0);
         }},
        {"delete over values that do not fit", badHeader,
         [&] {
             const MediaPartItem_t item = badHeader.Item(0);
             return DR_DeleteUnit(&item, 0);
         }},
    };
    // Each refusal must return 0 and leave the checksum of the whole file as it was, not just the
    // bytes inside the partition.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long before = c.disk.CrcAll();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(c.disk.CrcAll(), before);
    }
}

TEST(DiskManage, ExportHandsOutTheUnitInPiecesOf4MiB)
{
    MediaPart media;
    media.blkCount = 2;
    // A unit of 9 MiB is not a multiple of 4 MiB, so the last piece is short: 4 + 4 + 1 MiB.
    media.blkSize = 9 * kMiB;
    Unit unit;
    unit.frames = Frames().Record(At(5, 9), 4, 0x3);
    media.units = {unit};
    DiskImage image;
    image.partitions = {MediaPartition(2048, media)};
    const DiskFile disk(image);
    const MediaPartItem_t item = disk.Item(0);

    struct Sink
    {
        std::vector<int> lengths;
        unsigned long crc = crc32(0, nullptr, 0);
    } sink;
    // The lambda captures nothing, so it converts to the plain function pointer the export takes.
    // The sink reaches it through the user pointer.
    auto collect = [](void* buffer, int length, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->lengths.push_back(length);
        s->crc = crc32(s->crc, static_cast<const Bytef*>(buffer), static_cast<uInt>(length));
    };
    EXPECT_EQ(DR_ExportRawUnit(&item, 0, collect, &sink), 1);
    EXPECT_EQ(sink.lengths, (std::vector<int>{0x400000, 0x400000, 0x100000}));
    const uint64_t unitStart = item.partitionStart + 0x800000;
    // The checksum of the pieces in arrival order equals that of the unit's 9 MiB from 0x800000.
    // The whole unit, its empty rest included, is delivered in order.
    EXPECT_EQ(sink.crc, disk.Crc(unitStart, unitStart + 9 * kMiB));

    Sink none;
    // Unit 2 is past blkCount 2, and a null callback is refused too. Neither call may hand the
    // sink anything.
    EXPECT_EQ(DR_ExportRawUnit(&item, 2, collect, &none), 0);
    EXPECT_EQ(DR_ExportRawUnit(&item, 0, nullptr, &none), 0);
    EXPECT_TRUE(none.lengths.empty());
}

namespace {

// Each call's text is formatted into a 1024-byte buffer, so a single piece is cut at 1023
// characters. The pieces are appended in order to the string passed as the user pointer.
int Print(void* user, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char piece[1024];
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    static_cast<std::string*>(user)->append(piece);
    return 0;
}

std::string Dump(const MediaPartItem_t& item)
{
    std::string text;
    // The dump returns 0 on success; for a null item it returns -1.
    EXPECT_EQ(DR_GetDiskDetail(&item, Print, &text), 0);
    return text;
}

} // namespace

TEST(DiskManage, DumpOfTheLayout)
{
    MediaPart media;
    media.blkCount = 20;
    media.blkSize = 64 << 10;
    // There are 20 units, so 3 bitmap bytes. Unit 11 is bit 3 of byte 1, which gives the line " 00
    // 08 00".
    media.badUnits = {11};
    // PossibleBBTab prints one counter per unit: 1 for unit 1, 3 for unit 19 and 0 for the others.
    media.counters = {{1, 1}, {19, 3}};
    media.encrypt = 1;
    media.encryptMap = 0x2;
    media.cipherCode = "s3cret";
    Unit unit;
    unit.recSeq = 7;
    unit.preRecTime = 5;
    unit.almDelayTime = 10;
    unit.vehicleNum = "AB-123";
    unit.vehicleId = "VIN0001";
    // The event's position, 124, is the key frame's 24-byte head plus its 100-byte payload. The
    // frames lie back to back from position 0.
    unit.frames = {{int64_t{At(5, 9)} * 1000000, kKeyFrame, 1, Bytes(100, 1)},
                   {int64_t{At(5, 9, 0, 1)} * 1000000, kEventFrame, 1, EventPayload(0x4)},
                   {int64_t{At(5, 9, 0, 2)} * 1000000, kVideoFrame, 1, Bytes(100, 2)}};
    media.units = {unit};
    DiskImage image;
    image.partitions = {MediaPartition(2048, media)};
    const DiskFile disk(image);
    const std::string text = Dump(disk.Item(0));

    const std::string head = "*******************************HEAD********************************** \n"
                             "Description : Media Part V1.1.1.1\n"
                             "FormatFlag : 0xaa55aa55\n"
                             "FmtVersion : 1\n"
                             "BlkCount : 20\n"
                             "BlkSize : 0x00010000\n"
                             "BBTabOffs : 0x00200000\n"
                             "BBTabBakOffs : 0x00000000\n"
                             "BBCounterOffs : 0x00300000\n"
                             "BBCounterBakOffs : 0x00000000\n"
                             "Encrypt : 1\n"
                             "EncryptMap : 0x00000002\n"
                             "CipherCode : (set)\n"
                             " \n";
    const std::string tables = "*******************************BAD TAB********************************** \n"
                               "BadBlockTab:\n 00 08 00\n"
                               "PossibleBBTab:\n 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 3\n";
    EXPECT_EQ(text.substr(0, head.size() + tables.size()), head + tables) << "level 0";
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "the password never leaves the library";

    // The numbers after [NUM] are unit offsets: unit 0 at 0x800000 = 8388608, and unit 1 one 64
    // KiB unit later at 8454144.
    const std::string unit0 = "\n\n[NUM] : 0, 8388608\n"
                              "*********************BLOCK HEAD********************** \n"
                              "ValidFlag : 0xaa55aa55\n"
                              "RecSeq : 7\n"
                              "RecTime : 1709629200, [2024.03.05 09:00:00]\n"
                              "*********************BLOCK DETAIL********************** \n"
                              "pre_RecTime : 5\n"
                              "AlmDelayTime : 10\n"
                              "VehicleID : VIN0001\n"
                              "VehicleNum : AB-123\n"
                              "media_chn_bitmap : 0x00000002\n"
                              "prop[1] : VType = 0\n"
                              "prop[1] : FrameRate = 5\n"
                              "prop[1] : Resolution = 2\n"
                              "prop[1] : AType = 1\n"
                              "prop[1] : Bitrate = 256000\n"
                              "prop[1] : gop = 10\n"
                              "prop[1] : Sample = 8000\n"
                              "prop[1] : BitWidth = 16\n"
                              "prop[1] : audio_frame_len = 320\n"
                              "ChnStoreMode : 0\n"
                              "ChnStoreMap : 0x00000000\n"
                              "Rec Seg : count = 1\n"
                              "  s = 1709629200, e = 1709629202, spos = 0, epos = 288, totalsize = 248\n"
                              "Event : count = 1\n"
                              "  info : pts = 1709629201000000, pos = 124, type = 4\n"
                              "*******************BLOCK TAIL******************* \n"
                              "RecSeq : 7\n"
                              "StartTime : 1709629200, [2024.03.05 09:00:00]\n"
                              "EndTime : 1709629202, [2024.03.05 09:00:02]\n"
                              "Ex RecSeq : 7\n"
                              "Ex StartTime : 1709629200, [2024.03.05 09:00:00]\n"
                              "Ex EndTime : 1709629202, [2024.03.05 09:00:02]\n"
                              "\n\n[NUM] : 1, 8454144\n"
                              "*********************BLOCK HEAD********************** \n"
                              "ValidFlag : 0xaa55aa55\n"
                              "RecSeq : 0\n"
                              "RecTime : 0, [1970.01.01 00:00:00]\n";
    const std::string body = "*******************************BODY********************************** \n";
    const size_t at = text.find(body);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at + body.size(), unit0.size()), unit0);
    EXPECT_TRUE(text.ends_with("\n*****************************BODY END******************************** \n"))
        << text.substr(text.size() - 100);

    // A header whose values do not fit the partition: the header alone.
    MediaPart wrong = media;
    // 5000 units of 64 KiB cannot fit in the partition sized for 20. The dump prints the head and
    // then stops, without bad tables or body.
    wrong.blkCount = 5000;
    wrong.formatFreeUnits = false;
    wrong.units.clear();
    image.partitions[0].media = wrong;
    image.partitions[0].sectors = PartitionBytes(MediaPartition(2048, media)) / 512;
    const DiskFile damaged(image);
    const std::string headOnly = Dump(damaged.Item(0));
    EXPECT_EQ(headOnly.find("BAD TAB"), std::string::npos);
    EXPECT_EQ(headOnly.find("BODY"), std::string::npos);
    EXPECT_EQ(headOnly.substr(0, 40), head.substr(0, 40));
    // A null item is refused before the print callback could be used, so null callbacks are
    // harmless here.
    EXPECT_EQ(DR_GetDiskDetail(nullptr, nullptr, nullptr), -1);
}

namespace {

// A sysfs tree, a mount table and a swap list of a machine for the in-use
// checks.
class FakeSystem
{
public:
    FakeSystem()
    {
        // The mount table starts with only a /proc entry and the swap list with only its header
        // line, so nothing is in use until a case adds something.
        WriteFile(m_dir.Path() / "mountinfo", "22 1 0:21 / /proc rw - proc proc rw\n");
        WriteFile(m_dir.Path() / "swaps", "Filename Type Size Used Priority\n");
        std::filesystem::create_directories(m_dir.Path() / "block");
    }

    // The "devblock" folder is created only when AddDisk writes a disk there; whole disks are
    // looked up in it by their "major:minor" name.
    SystemFiles Files() const
    {
        SystemFiles files;
        files.mountInfo = (m_dir.Path() / "mountinfo").string();
        files.swaps = (m_dir.Path() / "swaps").string();
        files.sysBlock = (m_dir.Path() / "block").string();
        files.sysDevBlock = (m_dir.Path() / "devblock").string();
        return files;
    }

    // A disk folder of sysfs with its partitions ("name" -> "major:minor").
    std::filesystem::path AddDisk(const std::filesystem::path& folder, const std::string& dev,
                                  const std::vector<std::pair<std::string, std::string>>& partitions)
    {
        // A holders folder is made even when empty, so the disk and each partition read as not
        // held until Hold adds an entry. Each partition also gets a "partition" file.
        WriteFile(folder / "dev", dev + "\n");
        std::filesystem::create_directories(folder / "holders");
        for (const auto& [name, number] : partitions) {
            WriteFile(folder / name / "dev", number + "\n");
            WriteFile(folder / name / "partition", "1\n");
            std::filesystem::create_directories(folder / name / "holders");
        }
        return folder;
    }
    std::filesystem::path Block() const { return m_dir.Path() / "block"; }
    std::filesystem::path DevBlock() const { return m_dir.Path() / "devblock"; }

    void Mount(const std::string& dev)
    {
        // The line is appended, so earlier mounts stay. Only its "major:minor" field varies
        // between cases.
        std::ofstream(m_dir.Path() / "mountinfo", std::ios::app)
            << "36 35 " << dev << " / /media/x rw,relatime shared:1 - ext4 /dev/whatever rw\n";
    }
    // One entry in a holders folder is enough to mark that disk or partition as held by another
    // device.
    void Hold(const std::filesystem::path& folder) { WriteFile(folder / "holders" / "dm-0", ""); }
    // With no mount table to read, the case expects both drives in use: an unreadable table is
    // treated as in use.
    void RemoveMountTable() { std::filesystem::remove(m_dir.Path() / "mountinfo"); }

private:
    TempDir m_dir;
};

} // namespace

TEST(DiskManage, DrivesInUseAreRefused)
{
    // An image backed by a loop device, and a whole disk, each with one
    // partition; in use when the mount table, a holder or nothing readable
    // says so.
    const DiskFile disk(RecordedDisk());
    struct stat image;
    // The image is a regular file; it is matched to loop0 through loop0's backing_file, not
    // through a device number.
    ASSERT_EQ(stat(disk.Path().c_str(), &image), 0);
    struct stat wholeDisk
    {
    };
    // The stat is zeroed and then given only a block-device mode and the device 8:16. That device
    // is found in the devblock folder named "8:16".
    wholeDisk.st_mode = S_IFBLK | 0660;
    wholeDisk.st_rdev = makedev(8, 16);
    struct Case
    {
        const char* name;
        std::function<void(FakeSystem&, const std::filesystem::path& loop, const std::filesystem::path& sdb)>
            setUp;
        bool imageInUse;
        bool diskInUse;
    };
    const Case cases[] = {
        {"nothing mounted", [](FakeSystem&, auto&, auto&) {}, false, false},
        {"the loop device mounted", [](FakeSystem& s, auto&, auto&) { s.Mount("7:0"); }, true, false},
        {"a partition of the loop device mounted", [](FakeSystem& s, auto&, auto&) { s.Mount("259:0"); },
         true, false},
        {"a partition of the disk mounted", [](FakeSystem& s, auto&, auto&) { s.Mount("8:17"); }, false,
         true},
        {"the disk held by another device", [](FakeSystem& s, auto&, auto& sdb) { s.Hold(sdb); }, false,
         true},
        {"a partition held", [](FakeSystem& s, auto& loop, auto&) { s.Hold(loop / "loop0p1"); }, true, false},
        {"no mount table", [](FakeSystem& s, auto&, auto&) { s.RemoveMountTable(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh FakeSystem for each case keeps one case's mounts, holders or removed table from
        // leaking into the next.
        FakeSystem system;
        const auto loop = system.AddDisk(system.Block() / "loop0", "7:0", {{"loop0p1", "259:0"}});
        WriteFile(loop / "loop" / "backing_file", disk.Path() + "\n");
        // loop1 backs another file, so its state must never count for this image.
        system.AddDisk(system.Block() / "loop1", "7:1", {}); // backs another file
        WriteFile(system.Block() / "loop1" / "loop" / "backing_file", "/nowhere/else.img\n");
        const auto sdb = system.AddDisk(system.DevBlock() / "8:16", "8:16", {{"sdb1", "8:17"}});
        c.setUp(system, loop, sdb);
        EXPECT_EQ(DriveInUse(image, system.Files()), c.imageInUse);
        EXPECT_EQ(DriveInUse(wholeDisk, system.Files()), c.diskInUse);

        // The management open refuses a drive in use, and changes nothing.
        ManagePolicy policy;
        policy.system = system.Files();
        const MediaPartItem_t item = disk.Item(0);
        const unsigned long before = disk.CrcAll();
        CManagedPart part;
        // The open is refused exactly when the image's drive is in use. A refused open must leave
        // every byte of the file unchanged.
        const bool opened = part.Open(disk.Path(), item.partitionStart, item.partitionLength,
                                      CManagedPart::Access::Write, policy);
        EXPECT_EQ(opened, !c.imageInUse);
        if (opened) {
            // When the open succeeds, a write through the part works, so the policy let it through
            // for writing.
            EXPECT_TRUE(DeleteUnit(part, 0));
        } else {
            EXPECT_EQ(disk.CrcAll(), before);
        }
    }
}
