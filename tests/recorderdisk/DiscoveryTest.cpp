// Discovery of media partitions on disk images named by the setting, through
// the library's export.

#include "DiskTestSupport.h"
#include "ReadProblems.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace disktest;
using testsupport::TempDir;

namespace {

// Two blocks keep each media partition small. kMediaLength, the length every test expects, derives
// from this one layout.
MediaPart SmallMedia()
{
    MediaPart media;
    media.blkCount = 2;
    return media;
}

// Type 0x07 is the default MBR type. The cases below change it to test which types discovery
// accepts.
Partition MediaPartition(uint64_t startLba, uint8_t mbrType = 0x07)
{
    Partition partition;
    partition.startLba = startLba;
    partition.mbrType = mbrType;
    partition.media = SmallMedia();
    return partition;
}

// A partition holding something other than a media partition.
Partition OtherPartition(uint64_t startLba, uint8_t mbrType = 0x07)
{
    Partition partition;
    partition.startLba = startLba;
    partition.mbrType = mbrType;
    // 2048 sectors whose first 512 bytes are 0xEB. Its start holds no media magic, so it is probed
    // but never reported.
    partition.sectors = 2048;
    partition.content = Bytes(512, 0xEB);
    return partition;
}

// Start and length are in bytes, as the items report them. Comparing pairs lets one EXPECT_EQ
// check the whole list.
struct Found
{
    uint64_t start;
    uint64_t length;
    bool operator==(const Found&) const = default;
};

std::vector<Found> Starts(const std::vector<MediaPartItem_t>& items)
{
    std::vector<Found> found;
    for (const MediaPartItem_t& item : items)
        found.push_back({item.partitionStart, item.partitionLength});
    return found;
}

// Lets gtest print both lists when a case's partitions differ.
std::ostream& operator<<(std::ostream& out, const Found& f)
{
    return out << "{" << f.start << ", " << f.length << "}";
}

const uint64_t kMediaLength = MediaPartLength(SmallMedia());
constexpr uint64_t kSecond = 2048 + 64 * 1024; // LBA of a second partition, past the first

} // namespace

TEST(Discovery, FindsMediaPartitionsByTableKindAndMagic)
{
    struct Case
    {
        const char* name;
        DiskImage image;
        std::vector<Found> expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, TableStyle style, std::vector<Partition> partitions,
                   std::vector<Found> expected, bool damagePrimaryGpt = false) {
        DiskImage image;
        image.style = style;
        image.partitions = std::move(partitions);
        image.damagePrimaryGpt = damagePrimaryGpt;
        cases.push_back({name, image, expected});
    };
    // Byte offsets are LBA times 512. For example, LBA 2048 gives 1 048 576.
    const Found first{2048 * 512, kMediaLength};
    const Found second{kSecond * 512, kMediaLength};
    add("MBR, one media partition", TableStyle::Mbr, {MediaPartition(2048)}, {first});
    // A primary entry of type 0x0C plus a logical entry at kSecond. Both are reported, primary
    // first.
    add("MBR, a primary and a logical media partition", TableStyle::Mbr,
        {MediaPartition(2048, 0x0C),
         [] {
             Partition p = MediaPartition(kSecond);
             p.logical = true;
             return p;
         }()},
        {first, second});
    add("MBR, media partition after a file system", TableStyle::Mbr,
        {OtherPartition(2048), MediaPartition(kSecond)}, {second});
    // Type 0x83 is skipped even though the partition itself holds the media magic.
    add("MBR, a type Windows does not recognise", TableStyle::Mbr, {MediaPartition(2048, 0x83)}, {});
    // A media partition carrying kVariantMagic instead of the usual magic is not reported.
    add("MBR, the variant magic", TableStyle::Mbr, {[] {
            Partition p = MediaPartition(2048);
            p.media->magic = kVariantMagic;
            return p;
        }()},
        {});
    add("GPT, basic data", TableStyle::Gpt, {OtherPartition(2048), MediaPartition(kSecond)}, {second});
    // With the primary GPT header damaged, the partition is still found through the backup header.
    add("GPT, the primary header damaged: the backup serves", TableStyle::Gpt, {MediaPartition(2048)},
        {first}, true);
    // Only basic-data GPT entries are probed, so a Linux data type hides the media partition.
    add("GPT, a Linux data partition", TableStyle::Gpt, {[] {
            Partition p = MediaPartition(2048);
            p.gptType = kLinuxDataType;
            return p;
        }()},
        {});
    // Without a partition table, media at LBA 0 is not reported.
    add("no table", TableStyle::None, {[] {
            Partition p = MediaPartition(0);
            return p;
        }()},
        {});

    // An MBR entry shorter than the units its partition's header places,
    // which the image holds: one damaged value of the table, reported; the
    // header and the image stand, up to the units' end.
    add("MBR, an entry too short for its units", TableStyle::Mbr, {[] {
            Partition p = MediaPartition(2048);
            // The entry covers half the media partition's sectors, while the header places units
            // beyond that.
            p.sectors = kMediaLength / 512 / 2;
            return p;
        }()},
        {{first.start, kUnitAreaOffset + 2 * uint64_t{SmallMedia().blkSize}}});
    // The image ends right at the media partition's end, so the units past the short entry are
    // still in the file.
    cases.back().image.size = 2048 * 512 + kMediaLength;

    TempDir dir;
    const std::string path = dir.Folder() + "disk.img";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDiskImage(path, c.image);
        std::vector<ReadProblem> problems;
        // The listener is attached only around Discover, so the problems counted belong to this
        // case alone.
        const int listener = AddReadProblemListener([&](const ReadProblem& p) { problems.push_back(p); });
        const std::vector<MediaPartItem_t> items = Discover(path);
        RemoveReadProblemListener(listener);
        EXPECT_EQ(Starts(items), c.expected);
        for (const MediaPartItem_t& item : items) {
            EXPECT_GE(item.driveNumber, 0);
            // Image numbers stay below 1 << 20 because, as the message says, images have numbers
            // of major 0.
            EXPECT_LT(item.driveNumber, 1 << 20) << "images have numbers of major 0";
        }
        // Only the last case has a first partition with both an explicit sector count and media.
        // OtherPartition sets sectors but no media.
        const bool shortEntry = c.image.partitions[0].sectors != 0 && c.image.partitions[0].media;
        ASSERT_EQ(problems.size(), shortEntry ? 1u : 0u);
        // The one problem is the first 16-byte MBR partition entry, which starts at byte 446 of
        // sector 0.
        if (shortEntry) EXPECT_EQ(std::make_pair(problems[0].offset, problems[0].bytes), std::make_pair(int64_t{446}, int64_t{16}));
    }
}

TEST(Discovery, ImageNumbersStayAndOpenTheImage)
{
    TempDir dir;
    DiskImage image;
    image.partitions = {MediaPartition(2048)};
    WriteDiskImage(dir.Path() / "a.img", image);
    WriteDiskImage(dir.Path() / "b.img", image);
    const std::string a = dir.Folder() + "a.img";
    const std::string b = dir.Folder() + "b.img";

    const std::vector<MediaPartItem_t> first = Discover(a);
    ASSERT_EQ(first.size(), 1u);
    // The setting lists images separated by ':'. a.img keeps the number it got first, and b.img
    // gets a new one.
    const std::vector<MediaPartItem_t> both = Discover(b + ":" + a);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].driveNumber, first[0].driveNumber) << "a number names its image for the process's life";
    EXPECT_NE(both[0].driveNumber, first[0].driveNumber);

    for (const MediaPartItem_t& item : both) {
        // A PhysicalDrive name built from an image's number opens that image.
        const std::string device = "\\\\.\\PhysicalDrive" + std::to_string(item.driveNumber);
        Search search(device, item.partitionStart, item.partitionLength);
        int encrypt = -1;
        EXPECT_EQ(DR_GetEncrypt(search.Handle(), &encrypt), 0) << device;
    }
    for (const char* device :
         {"\\\\.\\PhysicalDrive999999", "\\\\.\\PhysicalDrive-1", "\\\\.\\PhysicalDrive"}) {
        // Names with an unknown, negative or missing number still give a handle, but DR_GetEncrypt
        // answers -1 on it.
        Search search(device, first[0].partitionStart, first[0].partitionLength);
        ASSERT_NE(search.Handle(), nullptr) << "a handle even without a header";
        int encrypt = 0;
        EXPECT_EQ(DR_GetEncrypt(search.Handle(), &encrypt), -1) << device;
    }
}

// An image named by its path is read as a disk whether the setting lists it
// or not; the setting only adds images to the search for disks.
TEST(Discovery, AnImageNamedByItsPathIsReadListedOrNot)
{
    TempDir dir;
    DiskImage image;
    image.partitions = {MediaPartition(2048)};
    WriteDiskImage(dir.Path() / "named.img", image);
    testsupport::WriteFile(dir.Path() / "notes.txt", std::string(4096, 'x'));
    const std::string named = dir.Folder() + "named.img";
    // A file with no partition table yields no items.
    EXPECT_TRUE(Discover(dir.Folder() + "notes.txt").empty()) << "not in the search for disks";

    int32_t number = -1;
    // The first pass uses an empty setting, the second lists the image itself. Both must give the
    // same number.
    for (const std::string& setting : {std::string(), named}) {
        ScopedImages images(setting);
        MediaPartItem_t items[DR_MAX_MEDIA_PARTS] = {};
        ASSERT_EQ(DR_GetDriveMediaPartInfo(named.c_str(), items), 1) << "setting: " << setting;
        if (number < 0) number = items[0].driveNumber;
        EXPECT_EQ(items[0].driveNumber, number) << "one number, listed or not";
        const std::string device = "\\\\.\\PhysicalDrive" + std::to_string(items[0].driveNumber);
        Search search(device, items[0].partitionStart, items[0].partitionLength);
        int encrypt = -1;
        EXPECT_EQ(DR_GetEncrypt(search.Handle(), &encrypt), 0) << "its number opens it";
    }
    const std::vector<MediaPartItem_t> listed = Discover(named);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].driveNumber, number);
    MediaPartItem_t items[DR_MAX_MEDIA_PARTS] = {};
    // The call answers 0 for a file without a disk, a missing file, a null path and a null item
    // array.
    EXPECT_EQ(DR_GetDriveMediaPartInfo((dir.Folder() + "notes.txt").c_str(), items), 0) << "no disk in it";
    EXPECT_EQ(DR_GetDriveMediaPartInfo((dir.Folder() + "missing.img").c_str(), items), 0);
    EXPECT_EQ(DR_GetDriveMediaPartInfo(nullptr, items), 0);
    EXPECT_EQ(DR_GetDriveMediaPartInfo(named.c_str(), nullptr), 0);
}

TEST(Discovery, FoldersListTheirImagesAndUnreadableEntriesHideNothing)
{
    TempDir dir;
    DiskImage image;
    image.partitions = {MediaPartition(2048)};
    const std::filesystem::path folder = dir.Path() / "images";
    std::filesystem::create_directories(folder / "sub");
    WriteDiskImage(folder / "2.img", image);
    WriteDiskImage(folder / "1.img", image);
    WriteDiskImage(folder / "sub" / "3.img", image); // sub-folders are not entered
    WriteDiskImage(folder / ".hidden.img", image);
    std::filesystem::create_symlink(folder / "1.img",
                                    folder / "link.img"); // links in a folder are not followed
    WriteDiskImage(dir.Path() / "alone.img", image);

    // The setting holds a missing file, the images folder written via "sub/..", an empty entry
    // between "::" and a lone image. Only 1.img, 2.img and alone.img count; hidden files, links
    // and sub-folders add nothing.
    const std::string setting =
        dir.Folder() + "missing.img:" + dir.Folder() + "images/sub/..::" + dir.Folder() + "alone.img";
    const std::vector<MediaPartItem_t> items = Discover(setting);
    EXPECT_EQ(items.size(), 3u) << "1.img, 2.img and alone.img";
    const std::vector<MediaPartItem_t> again = Discover(dir.Folder() + "images/1.img");
    ASSERT_EQ(again.size(), 1u);
    // 1.img gets the first number because a folder's images come in name order, ahead of 2.img.
    EXPECT_EQ(again[0].driveNumber, items[0].driveNumber) << "a folder's images come in name order";
}

TEST(Discovery, LimitsImagesAndCandidates)
{
    TempDir dir;
    DiskImage one;
    one.partitions = {MediaPartition(2048)};
    // Eleven images are written, one more than discovery examines.
    for (int i = 0; i < 11; ++i)
        WriteDiskImage(dir.Path() / ("disk" + std::to_string(100 + i) + ".img"), one);
    EXPECT_EQ(Discover(dir.Folder()).size(), 10u) << "only the first 10 images are examined";

    // `others` candidates without the magic, the media partition at `place`
    // among them.
    auto gptWithOthers = [](int others, int place) {
        DiskImage image;
        image.style = TableStyle::Gpt;
        for (int i = 0; i <= others; ++i) {
            const uint64_t lba = 2048 + 2048 * static_cast<uint64_t>(i);
            image.partitions.push_back(i == place ? MediaPartition(2048 * (static_cast<uint64_t>(others) + 2))
                                                  : OtherPartition(lba));
        }
        return image;
    };
    const std::string path = dir.Folder() + "many.img";
    // Index 19 makes the media partition the 20th probed candidate.
    WriteDiskImage(path, gptWithOthers(19, 19));
    EXPECT_EQ(Discover(path).size(), 1u) << "the 20th candidate is probed";
    WriteDiskImage(path, gptWithOthers(20, 20));
    EXPECT_EQ(Discover(path).size(), 0u) << "the 21st is not";
    // Here the media partition is the first entry, so only the table's size decides. Up to 31
    // entries are read.
    WriteDiskImage(path, gptWithOthers(30, 0));
    EXPECT_EQ(Discover(path).size(), 1u) << "a table of 31 entries is read";
    WriteDiskImage(path, gptWithOthers(31, 0));
    EXPECT_EQ(Discover(path).size(), 0u) << "a table of 32 entries is passed over";
}

TEST(Discovery, NullTableAnswersZero)
{
    // A null table gives 0 rather than a count.
    EXPECT_EQ(DR_GetMediaPartInfo(nullptr), 0);
}
