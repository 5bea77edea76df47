// The array layer (COMM_*) and the file-style layer (BREM_QOR_*) through
// the library's exports, on the first media partition of a disk image
// listed as a drive.

#include "DiskSettingsFile.h"
#include "DiskTestSupport.h"
#include "VostrelLayers.h"

#include <gtest/gtest.h>
#include <set>

using namespace disktest;
using testsupport::TempDir;

namespace {

// Frame times are in microseconds; the layer's timeMs values are these divided by 1000.
constexpr int64_t kSecond = 1000000;

// The start of the recording; the file information test reads it as 2024-03-05 09:30:15.
uint32_t T()
{
    return At(5, 9, 30, 15);
}

// e.g. Pts(3.5) = T() × 1000000 + 3500000.
int64_t Pts(double seconds)
{
    return int64_t{T()} * kSecond + static_cast<int64_t>(seconds * kSecond);
}

// Unit 0: 8 s of channels 0 and 2 (sound on 0), information frames on both,
// an event; unit 1 is free. Channel 2 is H.265 at 1280x720.
MediaPart Recording()
{
    MediaPart media;
    Unit unit;
    unit.vehicleId = "VIN-0123456789";
    unit.vehicleNum = "ABCDEFGHIJKLMNO";
    unit.props[2] = {512000, 3, 25, 4, 50, 8000, 0, 320, 2, 0};
    unit.frames = Frames().Record(T(), 8, 0x5, 0x1);
    for (const uint32_t channel : {0u, 2u}) {
        // Each information frame goes before the first frame with a later pts, which keeps the
        // frames in pts order; its 40 payload bytes all hold the channel number.
        const Frame info{Pts(3) + channel, kInfoFrame, channel, Bytes(40, static_cast<uint8_t>(channel))};
        unit.frames.insert(std::find_if(unit.frames.begin(), unit.frames.end(),
                                        [&](const Frame& f) { return f.pts > info.pts; }),
                           info);
    }
    // An event on channel 2 at 4 s plus 5 µs, put into the frame list the same way.
    const Frame event{Pts(4) + 5, kEventFrame, 2, EventPayload(0x4)};
    unit.frames.insert(std::find_if(unit.frames.begin(), unit.frames.end(),
                                    [&](const Frame& f) { return f.pts > event.pts; }),
                       event);
    media.units = {unit};
    return media;
}

// An image with one MBR media partition, listed as the only image drive
// while the object lives.
class ListedDisk
{
public:
    // The image is written before ScopedImages lists it; m_images is declared after m_dir, so it
    // is destroyed first and the image is unlisted before its folder is removed.
    explicit ListedDisk(const MediaPart& media)
    {
        Partition partition;
        partition.media = media;
        DiskImage image;
        image.partitions = {partition};
        WriteDiskImage(m_dir.Path() / "disk.img", image);
        m_images = std::make_unique<ScopedImages>(m_dir.Folder() + "disk.img");
    }

private:
    TempDir m_dir;
    std::unique_ptr<ScopedImages> m_images;
};

RecordItem_t RecordOf(uint32_t unit, uint32_t channel)
{
    // Each call opens a fresh search and copies the record out before the list is freed and the
    // search quit; if a channel has several records, the last one found is kept.
    CSearchDisk* search = COMM_InitSearch();
    RecordItem_t* records = nullptr;
    const int count =
        COMM_SearchUnitRecList(search, static_cast<int>(unit), reinterpret_cast<void**>(&records));
    RecordItem_t found{};
    for (int i = 0; i < count; ++i) {
        if (records[i].channel == channel) found = records[i];
    }
    COMM_FreeUnitRecList(records);
    COMM_QuitSearch(search);
    // A zero-initialised record has endTime 0, so 0 means no record of the channel was seen.
    EXPECT_NE(found.endTime, 0u) << "no record of channel " << channel;
    return found;
}

// The frames of a file handle: (milliseconds, frame type, length).
using Got = std::tuple<int64_t, int32_t, int32_t>;

std::vector<Got> ReadAll(void* file, int (*call)(void*, uint8_t*&, _SFRAME_INFO&), int* end)
{
    std::vector<Got> got;
    uint8_t* data = nullptr;
    _SFRAME_INFO info{};
    // The call returns 0 while frames remain, and its ending code is left in *end. The same buffer
    // pointer is passed to every call and freed only once, after the loop.
    while ((*end = call(file, data, info)) == 0)
        got.push_back({int64_t{info.timeMs}, info.frameType, info.length}); // copied: the record is packed
    BREM_QOR_FreeFrame(data);
    EXPECT_EQ(data, nullptr);
    return got;
}

// What the layer delivers of the written frames of a recording of
// `channel`.
std::vector<Got> Expected(const std::vector<Frame>& frames, uint32_t channel)
{
    std::vector<Got> expected;
    for (const Frame& frame : frames) {
        // Events are never delivered, and information frames only with channel 0's recording.
        if (frame.channel != channel || frame.type == kEventFrame) continue;
        if (frame.type == kInfoFrame && channel != 0) continue;
        // Key frames map to 0, audio to 2, information to 3 and the rest to 1; times become
        // milliseconds as pts / 1000.
        const int32_t type = frame.type == kKeyFrame     ? 0
                             : frame.type == kAudioFrame ? 2
                             : frame.type == kInfoFrame  ? 3
                                                         : 1;
        expected.push_back({frame.pts / 1000, type, static_cast<int32_t>(frame.payload.size())});
    }
    return expected;
}

} // namespace

TEST(DiskLayers, FileLayerReadsARecording)
{
    const MediaPart media = Recording();
    const std::vector<Frame>& frames = media.units[0].frames;
    const ListedDisk disk(media);
    // Init comes before the first open, and End after the last close.
    EXPECT_EQ(BREM_QOR_Init(), 0);

    for (const uint32_t channel : {0u, 2u}) {
        SCOPED_TRACE(channel);
        void* file = nullptr;
        const RecordItem_t record = RecordOf(0, channel);
        ASSERT_EQ(BREM_QOR_OpenFile(&file, &record, nullptr, 0, 0), 0);
        int end = 0;
        EXPECT_EQ(ReadAll(file, BREM_QOR_GetNextFrame, &end), Expected(frames, channel))
            << "information frames only with channel 0's recording, no events";
        // 1 marks the end of the frames, as opposed to -1 when a locked channel gives none.
        EXPECT_EQ(end, 1);

        EXPECT_EQ(BREM_QOR_SeekBegin(file), 0);
        std::vector<Got> keys;
        for (const Got& got : Expected(frames, channel)) {
            if (std::get<1>(got) == 0) keys.push_back(got);
        }
        // After SeekBegin the first key frame is not returned by GetNextIFrame, so the steps start
        // at the second key.
        const std::vector<Got> steps = ReadAll(file, BREM_QOR_GetNextIFrame, &end);
        EXPECT_EQ(steps, std::vector<Got>(keys.begin() + 1, keys.end())) << "the key frames after the first";
        EXPECT_EQ(end, 1);

        EXPECT_EQ(BREM_QOR_SeekIFrame(file, static_cast<uint64_t>(Pts(3.5))), 0);
        uint8_t* data = nullptr;
        _SFRAME_INFO info{};
        EXPECT_EQ(BREM_QOR_GetNextFrame(file, data, info), 0);
        EXPECT_EQ(int64_t{info.timeMs}, Pts(2) / 1000) << "the latest key frame at or before the time";
        EXPECT_EQ(info.frameType, 0);
        // GetPrevIFrame works from where the frame read after the seek left the stream.
        EXPECT_EQ(BREM_QOR_GetPrevIFrame(file, data, info), 0);
        EXPECT_EQ(int64_t{info.timeMs}, Pts(4) / 1000) << "the first key frame after the stream's position";
        EXPECT_EQ(BREM_QOR_GetPrevIFrame(file, data, info), 0);
        EXPECT_EQ(int64_t{info.timeMs}, Pts(2) / 1000);
        EXPECT_EQ(BREM_QOR_FreeFrame(data), 0);
        EXPECT_EQ(BREM_QOR_SeekEnd(file), 0);
        EXPECT_EQ(BREM_QOR_CloseFile(file), 0);
    }
    // Null handles are refused with -1.
    EXPECT_EQ(BREM_QOR_CloseFile(nullptr), -1);
    EXPECT_EQ(BREM_QOR_SeekBegin(nullptr), -1);
    EXPECT_EQ(BREM_QOR_End(), 0);
}

TEST(DiskLayers, FileInformation)
{
    MediaPart media = Recording();
    const ListedDisk disk(media);
    void* file = nullptr;
    const RecordItem_t record = RecordOf(0, 2);
    ASSERT_EQ(BREM_QOR_OpenFile(&file, &record, nullptr, 0, 0), 0);
    _ST_REC_FILE_INFO_ info{};
    __TERMINAL_INFO_ terminal{};
    EXPECT_EQ(BREM_QOR_ReadFileInfo(file, info, terminal), 0);
    // The fields are copied into a vector so that all of them are compared in one expectation.
    const std::vector<int32_t> fields = {info.year,
                                         info.month,
                                         info.day,
                                         info.hour,
                                         info.minute,
                                         info.second,
                                         info.durationHours,
                                         info.durationMinutes,
                                         info.durationSeconds,
                                         info.videoType,
                                         info.width,
                                         info.height,
                                         info.resolutionUnset,
                                         info.frameRate,
                                         info.audioType,
                                         info.sampleRate,
                                         info.bitsPerSample};
    EXPECT_EQ(fields,
              (std::vector<int32_t>{2024, 3, 5, 9, 30, 15, 0, 0, 7, 1, 1280, 720, 0, 25, 2, 8000, 8}));
    // The expectation keeps only the first 11 characters of the 14-character vehicleId, while the
    // 15-character vehicleNum is kept whole.
    EXPECT_STREQ(terminal.vehicleId, "VIN-0123456");
    EXPECT_STREQ(terminal.vehicleNum, "ABCDEFGHIJKLMNO");
    BREM_QOR_CloseFile(file);

    // A resolution code without a size leaves the caller's values.
    media.units[0].props[2].resolution = 3;
    const ListedDisk other(media);
    ASSERT_EQ(BREM_QOR_OpenFile(&file, &record, nullptr, 0, 0), 0);
    // The sentinel -7 shows whether ReadFileInfo wrote these fields.
    info.width = info.height = info.resolutionUnset = -7;
    EXPECT_EQ(BREM_QOR_ReadFileInfo(file, info, terminal), 0);
    EXPECT_EQ(std::vector<int32_t>({info.width, info.height, info.resolutionUnset}),
              std::vector<int32_t>(3, -7));
    BREM_QOR_CloseFile(file);
}

TEST(DiskSettings, ReadFromTheUsersIniWithTheirDefaults)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> values;
        bool manage;
        const char* password;
    };
    // ManageDevices enables management only for "1"; an empty DefaultPassword or a missing file
    // gives "0".
    const Case cases[] = {
        {{}, false, "0"}, // no file
        {{{"ManageDevices", "1"}, {"DefaultPassword", "s3cret"}}, true, "s3cret"},
        {{{"ManageDevices", "2"}, {"DefaultPassword", ""}}, false, "0"},
        {{{"ManageDevices", "yes"}}, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.empty() ? "no file" : c.values[0].second);
        const ScopedDiskSettings settings(c.values);
        EXPECT_EQ(DiskDevicesManageable(), c.manage);
        EXPECT_EQ(DiskDefaultPassword(), c.password);
    }
}

TEST(DiskLayers, PasswordsOfTheFileLayer)
{
    MediaPart media = Recording();
    // Encrypt 1 with encryptMap 0x1 protects channel 0 only, so `locked` is channel 0's record and
    // `open` is channel 2's.
    media.encrypt = 1;
    media.encryptMap = 0x1;
    media.cipherCode = "s3cret";
    const ListedDisk disk(media);
    const RecordItem_t locked = RecordOf(0, 0);
    const RecordItem_t open = RecordOf(0, 2);
    void* file = nullptr;

    // Only the first refusal since the layer's Init is answered: then the
    // file opens and its locked channel gives no frame.
    ASSERT_EQ(BREM_QOR_Init(), 0);
    EXPECT_EQ(BREM_QOR_OpenFile(&file, &locked, "wrong", 0, 1), 1);
    // The same wrong password a second time opens the file, because only the first refusal after
    // Init is answered.
    ASSERT_EQ(BREM_QOR_OpenFile(&file, &locked, "wrong", 0, 1), 0);
    int end = 0;
    EXPECT_TRUE(ReadAll(file, BREM_QOR_GetNextFrame, &end).empty());
    EXPECT_EQ(end, -1);
    BREM_QOR_CloseFile(file);
    // A fresh Init makes the next refusal count again, so the default-password attempt can be
    // refused.
    ASSERT_EQ(BREM_QOR_Init(), 0);
    EXPECT_EQ(BREM_QOR_OpenFile(&file, &locked, nullptr, 0, 1), 1)
        << "the default password is not this disk's";
    {
        // The setting must still exist during OpenFile; it is removed when this block ends.
        const ScopedDiskSettings settings("DefaultPassword", "s3cret");
        EXPECT_EQ(BREM_QOR_OpenFile(&file, &locked, nullptr, 0, 1), 0) << "the default password of the setting";
    }
    BREM_QOR_CloseFile(file);

    ASSERT_EQ(BREM_QOR_OpenFile(&file, &locked, "s3cret", 0, 1), 0);
    EXPECT_FALSE(ReadAll(file, BREM_QOR_GetNextFrame, &end).empty());
    BREM_QOR_CloseFile(file);

    // Without a check the file opens, but a locked channel gives no frame.
    ASSERT_EQ(BREM_QOR_OpenFile(&file, &locked, nullptr, 0, 0), 0);
    EXPECT_TRUE(ReadAll(file, BREM_QOR_GetNextFrame, &end).empty());
    EXPECT_EQ(end, -1);
    BREM_QOR_CloseFile(file);
    ASSERT_EQ(BREM_QOR_OpenFile(&file, &open, "wrong", 0, 0), 0);
    EXPECT_EQ(ReadAll(file, BREM_QOR_GetNextFrame, &end), Expected(media.units[0].frames, 2));
    BREM_QOR_CloseFile(file);

    // The search side hides the protected channel after a wrong password.
    auto channels = [](int checkPassword, const char* password) {
        SearchParam_t param{0, T() - 60, T() + 60, -1};
        CCommList<RecordItem_t> list;
        EXPECT_GT(BREM_QOR_Search(&param, &list, checkPassword, password), 0);
        std::set<uint32_t> seen;
        for (const RecordItem_t& record : Values(list))
            seen.insert(record.channel);
        EXPECT_EQ(BREM_QOR_FreeSearch(&list), 0);
        return seen;
    };
    EXPECT_EQ(channels(1, "wrong"), std::set<uint32_t>{2});
    EXPECT_EQ(channels(1, "s3cret"), (std::set<uint32_t>{0, 2}));
    EXPECT_EQ(channels(0, nullptr), (std::set<uint32_t>{0, 2}));

    // Only encrypt 1 is shown to refuse: with 0 or 2, a checked open succeeds with any password.
    for (const int32_t encrypt : {0, 2}) {
        media.encrypt = encrypt;
        const ListedDisk any(media);
        EXPECT_EQ(BREM_QOR_OpenFile(&file, &locked, "anything", 0, 1), 0) << encrypt;
        BREM_QOR_CloseFile(file);
    }
}

TEST(DiskLayers, ArraysAndDaysOfTheFirstPartition)
{
    const ListedDisk disk(Recording());
    CSearchDisk* search = COMM_InitSearch();
    ASSERT_NE(search, nullptr);
    void* records = nullptr;
    // Unit 0 holds two records, listed in channel order.
    EXPECT_EQ(COMM_SearchUnitRecList(search, 0, &records), 2);
    const auto* items = static_cast<RecordItem_t*>(records);
    EXPECT_EQ(items[0].channel, 0u);
    EXPECT_EQ(items[1].channel, 2u);
    EXPECT_EQ(items[1].startTime, T());
    EXPECT_EQ(COMM_FreeUnitRecList(records), 0);

    void* untouched = &records;
    // A free unit gives 0 records and leaves the out pointer as it was.
    EXPECT_EQ(COMM_SearchUnitRecList(search, 1, &untouched), 0) << "a free unit";
    EXPECT_EQ(untouched, &records);
    EXPECT_EQ(COMM_SearchUnitRecList(search, 8, &untouched), -1);
    EXPECT_EQ(COMM_SearchUnitRecList(nullptr, 0, &untouched), -1);

    uint32_t* units = nullptr;
    EXPECT_EQ(COMM_GetUnitList(search, &units), 1);
    // The single listed unit comes as two values, its index 0 and its start time T().
    EXPECT_EQ(std::vector<uint32_t>(units, units + 2), (std::vector<uint32_t>{0, T()}));
    EXPECT_EQ(COMM_FreeUnitList(units), 0);
    EXPECT_EQ(COMM_GetUnitList(nullptr, &units), -1);
    EXPECT_EQ(COMM_QuitSearch(search), 0);
    // Quitting a null search returns 0, while the other calls on null return -1.
    EXPECT_EQ(COMM_QuitSearch(nullptr), 0);

    CCommList<unsigned int> days;
    // The recording lies within one day, so exactly one day value is listed.
    EXPECT_EQ(BREM_QOR_GetDateInfo(&days), 1);
    EXPECT_EQ(Values(days), std::vector<unsigned int>{DayValue(5)});
    EXPECT_EQ(BREM_QOR_FreeDateInfo(&days), 0);
}

TEST(DiskLayers, NoMediaPartition)
{
    TempDir dir;
    DiskImage image;
    Partition other;
    // The only partition holds 512 bytes of 0x11 and no media part, so every entry point below
    // fails.
    other.content = Bytes(512, 0x11);
    image.partitions = {other};
    WriteDiskImage(dir.Path() / "plain.img", image);
    const ScopedImages images(dir.Folder() + "plain.img");
    EXPECT_EQ(COMM_InitSearch(), nullptr);
    void* file = nullptr;
    RecordItem_t record{};
    EXPECT_EQ(BREM_QOR_OpenFile(&file, &record, nullptr, 0, 0), -1);
    // A failed open leaves the handle null.
    EXPECT_EQ(file, nullptr);
    CCommList<unsigned int> days;
    EXPECT_EQ(BREM_QOR_GetDateInfo(&days), -1);
    SearchParam_t param{0, 0, 0xFFFFFFFF, -1};
    CCommList<RecordItem_t> list;
    EXPECT_EQ(BREM_QOR_Search(&param, &list, 0, nullptr), -1);
}
