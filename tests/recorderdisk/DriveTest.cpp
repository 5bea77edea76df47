// The drive layer under discovery: the catalog of disks and images, the
// partition-table reader and the device reads, against fake sysfs trees and
// image files.

#include "DebugOutput.h"
#include "DiskTestSupport.h"
#include "DriveCatalog.h"
#include "DriveLayout.h"
#include "MediaPartDiscovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace disktest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A sysfs folder of whole disks and a /dev folder beside it.
class FakeMachine
{
public:
    // Only the dev folder is made up front; the sys and sysdev trees appear as AddDisk and
    // AddDeviceFolder write files into them, so a catalog over an untouched machine finds no
    // disks.
    FakeMachine() { std::filesystem::create_directories(m_dir.Path() / "dev"); }

    // Each disk gets a folder under sys named after its kernel name, holding its "major:minor"
    // text and its size in sectors, each ending in a newline as sysfs files do.
    void AddDisk(const std::string& name, const std::string& dev, const std::string& sectors)
    {
        const std::filesystem::path folder = m_dir.Path() / "sys" / name;
        WriteFile(folder / "dev", dev + "\n");
        WriteFile(folder / "size", sectors + "\n");
    }

    // The "major:minor" folder of a device, as /sys/dev/block has it.
    void AddDeviceFolder(const std::string& numbers, const std::string& devName, bool partition)
    {
        // The uevent always says major 8 and DEVTYPE disk, whatever numbers are given, so the
        // DEVNAME line and the presence of a "partition" file are the only things that set one
        // device folder apart from another.
        const std::filesystem::path folder = m_dir.Path() / "sysdev" / numbers;
        WriteFile(folder / "uevent", "MAJOR=8\nDEVNAME=" + devName + "\nDEVTYPE=disk\n");
        if (partition) WriteFile(folder / "partition", "1\n");
    }

    std::filesystem::path Dev() const { return m_dir.Path() / "dev"; }

    // The roots send every sysfs and /dev lookup of the catalog into the temporary folder, so no
    // test reads the real machine; an empty images text lists no image drives.
    CDriveCatalog Catalog(const std::string& images = "") const
    {
        CDriveCatalog::Roots roots;
        roots.sysBlock = (m_dir.Path() / "sys").string();
        roots.sysDevBlock = (m_dir.Path() / "sysdev").string();
        roots.dev = Dev().string();
        return CDriveCatalog(roots, images);
    }

private:
    TempDir m_dir;
};

// A disk image with a single partition whose media part declares two units, enough for the reader
// to find one media partition.
DiskImage OneMediaPartition()
{
    MediaPart media;
    media.blkCount = 2;
    Partition partition;
    partition.media = media;
    DiskImage image;
    image.partitions = {partition};
    return image;
}

} // namespace

// Each case drops out for its own reason: a size of 0, a kind of device left out of the list, or a
// major too large. The disk that stays has its "!" turned into a folder separator in its path.
TEST(DriveCatalog, ListsWholeDisksWithTheirDeviceNumbers)
{
    FakeMachine machine;
    machine.AddDisk("sda", "8:0", "1000");
    machine.AddDisk("sdb", "8:16", "0"); // an empty card reader
    machine.AddDisk("ram0", "1:0", "8192");
    machine.AddDisk("zram0", "252:0", "8192");
    machine.AddDisk("sr0", "11:0", "2000");
    machine.AddDisk("fd0", "2:0", "2880");
    machine.AddDisk("nvme0n1", "259:0", "5000");
    machine.AddDisk("cciss!c0d0", "104:0", "5000");
    machine.AddDisk("vdz", "4096:0", "5000"); // a major the drive number cannot hold
    // A drive number is the major shifted left by 20 with the minor in the low bits: 8:0 gives 8
    // << 20 = 8388608. Major 4096 would need 4096 << 20 = 2^32, which does not fit an int32_t, so
    // vdz cannot be listed.
    const std::vector<DriveEntry> disks = machine.Catalog().Disks();
    std::vector<std::pair<int32_t, std::string>> listed;
    for (const DriveEntry& disk : disks)
        listed.push_back({disk.number, disk.path});
    const std::string dev = machine.Dev().string();
    // The expectation fixes the order cciss, nvme0n1, sda, so a change in how the catalog orders
    // its disks fails here.
    EXPECT_EQ(listed,
              (std::vector<std::pair<int32_t, std::string>>{
                  {104 << 20, dev + "/cciss/c0d0"}, {259 << 20, dev + "/nvme0n1"}, {8 << 20, dev + "/sda"}}));
}

// Resolve turns a "\\.\PhysicalDriveN" text back into a device path, and each device folder below
// is built to fail exactly one of its checks.
TEST(DriveCatalog, ResolvesDeviceTexts)
{
    FakeMachine machine;
    machine.AddDeviceFolder("8:0", "sda", false);
    machine.AddDeviceFolder("8:1", "sda1", true);
    machine.AddDeviceFolder("8:16", "../etc/passwd", false);
    // A regular file stands where /dev/sda would be, so 8:0 reaches a node that exists but is not
    // a block device.
    WriteFile(machine.Dev() / "sda", "not a block device");
    const CDriveCatalog catalog = machine.Catalog();
    // A number becomes the drive text, e.g. 8 << 20 | 16 = 8388624 gives
    // "\\.\PhysicalDrive8388624".
    auto resolve = [&](int32_t number) {
        return catalog.Resolve("\\\\.\\PhysicalDrive" + std::to_string(number));
    };
    EXPECT_EQ(resolve(8 << 20), std::nullopt) << "its node is not a block device";
    EXPECT_EQ(resolve(8 << 20 | 1), std::nullopt) << "a partition, not a whole disk";
    EXPECT_EQ(resolve(8 << 20 | 16), std::nullopt) << "a device name that leaves /dev";
    EXPECT_EQ(resolve(9 << 20), std::nullopt) << "no such device";
    // A text that is not a drive text comes back unchanged, while a drive text with anything after
    // its digits is refused.
    EXPECT_EQ(catalog.Resolve("/some/image.img"), "/some/image.img");
    EXPECT_EQ(catalog.Resolve("\\\\.\\PhysicalDrive1x"), std::nullopt);

    // The image's number comes from a catalog that lists the image, but `resolve` still uses the
    // first catalog, built without images, and the number resolves to the image path all the same.
    TempDir images;
    WriteDiskImage(images.Path() / "a.img", OneMediaPartition());
    const std::vector<DriveEntry> listed = machine.Catalog(images.Folder() + "a.img").Images();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(resolve(listed[0].number), images.Folder() + "a.img");
}

// All twelve disks have distinct minors (0, 16, … 176) and nonzero sizes, so the count of 10 can
// only come from a limit on how many disks are examined.
TEST(DriveCatalog, ExaminesAtMostTenDisks)
{
    FakeMachine machine;
    for (int i = 0; i < 12; ++i)
        machine.AddDisk("sd" + std::string(1, static_cast<char>('a' + i)), "8:" + std::to_string(16 * i),
                        "100");
    EXPECT_EQ(machine.Catalog().Disks().size(), 10u);
}

// The sink appends every debug text to the local `trace`, so the diagnostic line can be searched
// for.
TEST(DriveCatalog, FindsPartitionsOnDisksAndSaysWhenNoDiskCanBeRead)
{
    std::string trace;
    SetDebugOutputSink([&](std::string_view text) { trace += text; });
    FakeMachine machine;
    machine.AddDisk("sda", "8:0", "100");
    machine.AddDisk("sdb", "8:16", "100");
    TempDir images;
    WriteDiskImage(images.Path() / "image.img", OneMediaPartition());
    // Sized to DR_MAX_MEDIA_PARTS, the number of entries FindMediaParts may fill.
    MediaPartItem_t out[DR_MAX_MEDIA_PARTS];

    // Neither disk node exists: the images are still listed, and the reader
    // says why no disk was read.
    EXPECT_EQ(FindMediaParts(machine.Catalog(images.Folder() + "image.img"), out), 1);
    EXPECT_TRUE(IsImageNumber(out[0].driveNumber));
    EXPECT_NE(trace.find("none of the 2 disks can be read"), std::string::npos) << trace;

    // A readable disk (here an image file where its node would be) is found
    // under its device number, before the images.
    trace.clear();
    // An image file at sdb's /dev path makes that one disk readable while sda still has no node;
    // since one disk is now read, the "none of" line must not appear. sdb is expected under 8 <<
    // 20 | 16 = 8388624, ahead of the image.
    WriteDiskImage(machine.Dev() / "sdb", OneMediaPartition());
    EXPECT_EQ(FindMediaParts(machine.Catalog(images.Folder() + "image.img"), out), 2);
    EXPECT_EQ(out[0].driveNumber, 8 << 20 | 16);
    EXPECT_TRUE(IsImageNumber(out[1].driveNumber));
    EXPECT_EQ(trace.find("none of"), std::string::npos) << trace;
    // The sink captures `trace` by reference, so it is cleared before the local goes out of scope
    // and later output does not write into a destroyed string.
    SetDebugOutputSink({});
}

// Each refusal uses a kind of path that is not a regular file; the FIFO is created first so that
// Open meets a real one.
TEST(DiskDevice, OpensFilesAndBlockDevicesOnly)
{
    TempDir dir;
    const std::string fifo = dir.Folder() + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CDiskDevice device;
    EXPECT_FALSE(device.Open(fifo)) << "a FIFO is neither waited on nor read";
    EXPECT_FALSE(device.Open(dir.Folder())) << "a folder";
    EXPECT_FALSE(device.Open(dir.Folder() + "missing"));
    // A 2048-byte regular file opens, says it is not a block device, and gives its byte length as
    // its size.
    WriteFile(dir.Path() / "file", std::string(2048, 'x'));
    ASSERT_TRUE(device.Open(dir.Folder() + "file"));
    EXPECT_FALSE(device.IsBlockDevice());
    EXPECT_EQ(device.Size(), 2048u);
}

TEST(DiskDevice, ReadSectorsAlignedWidensToWholeSectors)
{
    TempDir dir;
    // Byte i holds i * 7 (mod 256), so a copy from the wrong offset shows up as different bytes.
    std::string bytes(2048, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    WriteFile(dir.Path() / "file", bytes);
    CDiskDevice device;
    ASSERT_TRUE(device.Open(dir.Folder() + "file"));
    uint8_t out[5];
    // Bytes 510 to 514 straddle sectors 0 and 1, so the device reads 1024 bytes from offset 0 in
    // one read and copies out the middle five.
    ASSERT_TRUE(device.ReadSectorsAligned(sizeof out, 510, out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), bytes.substr(510, 5));
    EXPECT_EQ(device.DeviceBytes(), 1024u) << "sectors 0 and 1";
    EXPECT_EQ(device.DeviceReads(), 1u);
    // 2044 + 8 = 2052 is past the file's 2048 bytes, so the read is refused rather than shortened.
    EXPECT_FALSE(device.ReadSectorsAligned(8, 2044, out)) << "past the end";
}

TEST(DriveLayout, CandidateRules)
{
    struct Case
    {
        LayoutEntry entry;
        bool candidate;
    };
    // Each entry is {start, length, third field}; only the first, with a nonzero start and length
    // below 2^63 and the third field true, counts as a candidate.
    const Case cases[] = {
        {{1 << 20, 1 << 20, true}, true},     {{0, 1 << 20, true}, false},        {{1 << 20, 0, true}, false},
        {{1ull << 63, 1 << 20, true}, false}, // negative as a signed offset
        {{1 << 20, 1ull << 63, true}, false}, {{1 << 20, 1 << 20, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMediaCandidate(c.entry), c.candidate) << c.entry.start << " " << c.entry.length;
    // All 256 type bytes are checked, so adding or dropping any recognised type fails the test.
    for (int type = 0; type < 256; ++type) {
        const bool expected = type == 0x01 || type == 0x04 || type == 0x06 || type == 0x07 || type == 0x0B ||
                              type == 0x0C || type == 0x0E || type == 0x86 || type == 0x87 || type == 0x8B ||
                              type == 0x8C || type == 0xC6 || type == 0xC7 || type == 0xCB || type == 0xCC;
        EXPECT_EQ(IsRecognizedMbrType(static_cast<uint8_t>(type)), expected) << type;
    }
}

TEST(DriveLayout, ExtendedChainIsFollowedAndBounded)
{
    TempDir dir;
    const std::string path = dir.Folder() + "disk.img";
    DiskImage image;
    // The primary gets only a size and keeps the default start; the expected starts below show it
    // at sector 2048.
    image.partitions.push_back({});
    image.partitions[0].sectors = 2048;
    for (int i = 0; i < 3; ++i) {
        Partition logical;
        logical.logical = true;
        // Logical partitions sit at LBAs 8192, 12288 and 16384, each 2048 sectors long.
        logical.startLba = 8192 + 4096 * static_cast<uint64_t>(i);
        logical.sectors = 2048;
        logical.mbrType = 0x0C;
        image.partitions.push_back(logical);
    }
    WriteDiskImage(path, image);
    CDiskDevice device;
    ASSERT_TRUE(device.Open(path));
    const std::vector<LayoutEntry> layout = ReadDriveLayout(device);
    // ReadDriveLayout gives every table slot, used or not: four from the MBR plus four for each of
    // the three logical partitions' boot records, 4 + 12 = 16.
    ASSERT_EQ(layout.size(), 4u + 3 * 4) << "four entries per table";
    std::vector<uint64_t> starts;
    for (const LayoutEntry& entry : ScanDriveLayout(device))
        starts.push_back(entry.start / 512);
    EXPECT_EQ(starts, (std::vector<uint64_t>{2048, 8192, 12288, 16384}));

    // The last boot record links back to the first: the chain ends.
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The last logical partition starts at 16384, and its boot record is written one sector before
    // that.
    const uint64_t lastRecord = (16384 - 1) * 512;
    const uint8_t link[16] = {0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}; // extended start + 0
    // Offset 446 is where an MBR's partition table begins; adding 16 overwrites the second slot of
    // that record, the link to the next record, so the chain now points back to its start.
    ASSERT_EQ(pwrite(fd, link, sizeof link, static_cast<off_t>(lastRecord + 446 + 16)), 16);
    close(fd);
    CDiskDevice again;
    ASSERT_TRUE(again.Open(path));
    // The loop is noticed and the scan still yields the same four partitions rather than reading
    // on.
    EXPECT_EQ(ScanDriveLayout(again).size(), 4u);

    // Seven logical partitions make 32 entries: the drive is passed over.
    for (int i = 3; i < 7; ++i) {
        // Each extra logical partition copies the last one, so only its start changes: 20480,
        // 24576, 28672, 32768.
        Partition logical = image.partitions.back();
        logical.startLba = 8192 + 4096 * static_cast<uint64_t>(i);
        image.partitions.push_back(logical);
    }
    WriteDiskImage(path, image);
    CDiskDevice many;
    ASSERT_TRUE(many.Open(path));
    EXPECT_TRUE(ReadDriveLayout(many).empty());
}

// NumberOfPath numbers a listed image path, including a spelling with "./", and refuses other
// files; a folder gets the number of the whole disk that holds its file system.
TEST(DriveCatalog, NumbersThePathsThatNameADrive)
{
    FakeMachine machine;
    TempDir images;
    WriteDiskImage(images.Path() / "a.img", OneMediaPartition());
    testsupport::WriteFile(images.Path() / "notes.txt", "no image");
    const CDriveCatalog catalog = machine.Catalog(images.Folder() + "a.img");
    const std::vector<DriveEntry> listed = catalog.Images();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(catalog.NumberOfPath(images.Folder() + "a.img"), listed[0].number);
    EXPECT_EQ(catalog.NumberOfPath(images.Folder() + "./a.img"), listed[0].number);
    EXPECT_EQ(catalog.NumberOfPath(images.Folder() + "notes.txt"), std::nullopt) << "a file that is no listed image";
    EXPECT_EQ(catalog.NumberOfPath(images.Folder() + "missing.img"), std::nullopt);

    // A folder on a partition's file system: the whole disk above the
    // partition's sysfs folder.
    struct stat info{};
    ASSERT_EQ(stat(images.Path().c_str(), &info), 0);
    // The real device numbers of the temporary folder are used, so the fake sysfs entry matches
    // whatever device the test runs on.
    const std::string numbers = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    const std::filesystem::path disk = machine.Dev().parent_path() / "devices" / "sdz";
    WriteFile(disk / "dev", "8:240\n");
    WriteFile(disk / "sdz1" / "dev", numbers + "\n");
    WriteFile(disk / "sdz1" / "partition", "1\n");
    std::filesystem::create_directories(machine.Dev().parent_path() / "sysdev");
    // sysdev/<numbers> links to the partition folder sdz1, so the catalog must go up from the
    // partition to its parent disk and read 8:240, giving 8 << 20 | 240 = 8388848.
    std::filesystem::create_directory_symlink(disk / "sdz1", machine.Dev().parent_path() / "sysdev" / numbers);
    EXPECT_EQ(catalog.NumberOfPath(images.Folder()), 8 << 20 | 240);
}
