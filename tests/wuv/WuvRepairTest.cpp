// The container's front area and the repair of unclosed recordings: which
// files open, which need repair and what the repair rebuilds in memory;
// that neither the search nor playback writes into a recording, read-only
// ones included, and that a file nothing valid is found in is left as it
// was.

#include "TestSupport.h"
#include "WuvTestSupport.h"
#include "ze_rec_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wuvtest;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

struct Opened
{
    int result = -9;
    ze_wuv_handle* handle = nullptr;
    ~Opened() { ze_wuv_close(handle); }
};

void Open(Opened& opened, const std::string& path, int mode)
{
    opened.result = ze_wuv_open(&opened.handle, path.c_str(), nullptr, mode);
}

// Key frames, alarms and other packets over three channels and both
// streams, as a recorder leaves them when it cannot close the file: no end
// times, no index, the last packet cut.
WuvRecording Unclosed()
{
    WuvRecording r;
    r.closed = false;
    for (int tick = 0; tick < 10; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        r.packets.push_back({tick % 3 == 0 ? WuvType::Key : WuvType::Video, 0, 0, Tick(tick), {t}});
        r.packets.push_back(
            {tick % 3 == 0 ? WuvType::Key : WuvType::Video, Packed(2, 1), 0, Tick(tick), {t}});
        r.packets.push_back({WuvType::Audio, 5, 0, Tick(tick), {t, t}});
        if (tick == 4) r.packets.push_back({WuvType::Alarm, 36, 0, Tick(tick), {1}});
        if (tick == 6) r.packets.push_back({WuvType::Alarm, 75, 0, Tick(tick), {1}});
    }
    // The recorder stopped inside the last packet's payload.
    r.packets.back().data = Bytes(100, 7);
    r.damage.cutAt = PacketOffset(r, r.packets.size() - 1) + 28 + 50;
    return r;
}

std::vector<std::pair<int, int64_t>> IndexOf(const ze_wuv_handle* handle)
{
    std::vector<std::pair<int, int64_t>> entries;
    for (const auto& entry : handle->idx_arr)
        entries.emplace_back(entry.frameType, entry.pts);
    return entries;
}

} // namespace

TEST(WuvContainer, FrontAreaDecidesWhetherAFileOpensOrNeedsRepair)
{
    struct Case
    {
        const char* name;
        std::function<void(WuvRecording&)> change;
        int readOnly; // result in ZE_WUV_READ
        int repair;   // result in ZE_WUV_REPAIR
        int rebuild;  // result in ZE_WUV_REBUILD
    };
    const Case cases[] = {
        {"closed", [](WuvRecording&) {}, 0, 0, 0},
        {"not a container", [](WuvRecording& r) { r.damage.magic = "wuv-"; }, -1, -1, -1},
        {"index length at its limit", [](WuvRecording& r) { r.damage.indexLength = 5240760; }, 0, 0, 0},
        {"index length beyond its limit", [](WuvRecording& r) { r.damage.indexLength = 5240761; }, -2, 0, 0},
        {"no index", [](WuvRecording& r) { r.damage.indexLength = 0; }, -2, 0, 0},
        // The packets tell the channels a file information of none lacks.
        {"no channel mask", [](WuvRecording& r) { r.damage.vmask = 0; }, 0, 0, 0},
        // Behind valid file information the repair finds the packets.
        {"data chunk misplaced", [](WuvRecording& r) { r.damage.dataChunkAt = 5242872 - 4; }, -2, 0, 0},
        {"not closed", [](WuvRecording& r) { r.closed = false; }, -2, 0, 0},
        {"cut inside the front", [](WuvRecording& r) { r.damage.cutAt = 2000; }, -1, -1, -1},
    };
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WuvRecording r = TwoChannels();
        c.change(r);
        for (const auto& [mode, expected] :
             {std::pair{ZE_WUV_READ, c.readOnly}, std::pair{ZE_WUV_REPAIR, c.repair},
              std::pair{ZE_WUV_REBUILD, c.rebuild}}) {
            WriteWuvFile(path, r);
            Opened opened;
            Open(opened, path, mode);
            EXPECT_EQ(opened.result, expected) << "mode " << mode;
            EXPECT_EQ(opened.handle != nullptr, expected == 0);
        }
    }
}

TEST(WuvRepair, RebuildsTheIndexAndTheEndOfAnUnclosedFileInMemory)
{
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    const WuvRecording r = Unclosed();
    WriteWuvFile(path, r);
    const std::string before = ReadFile(path);

    Opened opened;
    Open(opened, path, ZE_WUV_REPAIR);
    ASSERT_EQ(opened.result, 0);
    const ze_wuv_handle* h = opened.handle;
    EXPECT_TRUE(h->repaired);
    EXPECT_EQ(ReadFile(path), before) << "kept in memory";

    // Every key frame and alarm before the cut packet, in file order.
    std::vector<std::pair<int, int64_t>> expected;
    for (size_t k = 0; k + 1 < r.packets.size(); ++k) {
        const WuvPacket& p = r.packets[k];
        if (p.type == WuvType::Key || p.type == WuvType::Alarm)
            expected.emplace_back(static_cast<int>(p.type), p.pts);
    }
    EXPECT_EQ(IndexOf(h), expected);
    const wuv::wuv_file_info& info = h->file_info;
    const int64_t lastWhole = r.packets[r.packets.size() - 2].pts;
    EXPECT_EQ(info.begin_pts(), Tick(0));
    EXPECT_EQ(info.end_pts(), lastWhole);
    EXPECT_EQ(info.close_time(), lastWhole / 1000000);
    EXPECT_EQ(info.used_size(), static_cast<int32_t>(PacketOffset(r, r.packets.size() - 1)));
    EXPECT_EQ(info.state(), 1);
    EXPECT_EQ(info.stream_mask(), 3u);
    EXPECT_EQ(info.vmask(), (uint64_t{1} << 0) | (uint64_t{1} << (16 + 2)));
    EXPECT_EQ(info.alarm_mask(), (uint64_t{1} << 1) | (uint64_t{1} << 32)); // alarms 36 and 75
}

TEST(WuvRepair, PlayingAnUnclosedFileLeavesItsBytesAndRepairsItAgainAtEveryOpen)
{
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    WriteWuvFile(path, Unclosed());
    const std::string unclosed = ReadFile(path);
    PluginHost host(kPlugin);

    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(host.SearchFile(dir.Folder().c_str(), &groups, &CollectGroup), 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 2}));

    // Two playback opens (a conversion opens the same way): read through,
    // seek and step; the second repairs again and reads the same.
    std::vector<Frame> played[2];
    for (std::vector<Frame>& frames : played) {
        Reader reader(host, path, 2);
        ASSERT_EQ(reader.openResult, 0);
        frames = ReadAll(host, reader.Handle());
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), Tick(5)), 0);
        _tagFrameInfo frame{};
        _tagFrameInfo second{};
        EXPECT_EQ(host.BackwardIFrame(reader.Handle(), &frame, &second), 0);
        EXPECT_EQ(host.ForwardIFrame(reader.Handle(), &frame, &second), 0);
    }
    EXPECT_FALSE(played[0].empty());
    EXPECT_EQ(played[1], played[0]);
    EXPECT_EQ(ReadFile(path), unclosed) << "nothing is written into a recording";
    Opened reopened;
    Open(reopened, path, ZE_WUV_READ);
    EXPECT_EQ(reopened.result, -2) << "the file still needs its repair";
}

TEST(WuvRepair, AFileThatCannotBeWrittenPlaysFromTheRepairInMemory)
{
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    WriteWuvFile(path, Unclosed());
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string before = ReadFile(path);
    PluginHost host(kPlugin);
    // In a child that cannot write the file (as another user when the tests
    // run as root): it opens, plays and leaves the file as it was.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        Reader reader(host, path, 0);
        if (reader.openResult != 0) _exit(3);
        const std::vector<Frame> frames = ReadAll(host, reader.Handle());
        _exit(frames.size() == 10 ? 0 : 4); // channel 0's pictures of 10 ticks
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), before);
}

TEST(WuvRepair, NothingValidLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    WuvRecording r = Unclosed();
    r.damage.totalSize = 0; // every packet fails the size bound
    WriteWuvFile(path, r);
    const std::string before = ReadFile(path);
    PluginHost host(kPlugin);
    Reader reader(host, path, 0);
    EXPECT_EQ(reader.openResult, 1);
    EXPECT_EQ(ReadFile(path), before) << "the begin record is never cleared";
}

TEST(WuvRepair, DamageInsideAnUnclosedFileIsPassedOver)
{
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    WuvRecording r = Unclosed();
    r.damage.packets.push_back({9, "q..q"}); // tick 3's first picture, a key frame
    WriteWuvFile(path, r);
    Opened opened;
    Open(opened, path, ZE_WUV_REPAIR);
    ASSERT_EQ(opened.result, 0);
    // The key frame behind the damage is lost, the later ones are indexed.
    const auto index = IndexOf(opened.handle);
    EXPECT_EQ(std::count(index.begin(), index.end(), std::pair{0, Tick(3)}), 1); // only the other channel's
    EXPECT_EQ(std::count(index.begin(), index.end(), std::pair{0, Tick(9)}), 2);
    ASSERT_EQ(opened.handle->repair_skips.size(), 1u);
    EXPECT_EQ(opened.handle->repair_skips[0].offset, static_cast<int64_t>(PacketOffset(r, 9)));
    EXPECT_EQ(opened.handle->repair_skips[0].bytes,
              static_cast<int64_t>(PacketOffset(r, 10) - PacketOffset(r, 9)));
}

TEST(WuvRepair, TheIndexStopsAtItsCapacity)
{
    // More key frames than the index holds: the repair keeps the first ones
    // and reads on.
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    WuvRecording r;
    r.closed = false;
    const size_t count = wuv::kMaxIndexEntries + 5;
    r.packets.reserve(count);
    for (size_t k = 0; k < count; ++k)
        r.packets.push_back({WuvType::Key, 0, 0, Tick(0) + static_cast<int64_t>(k), {1}});
    WriteWuvFile(path, r);
    Opened opened;
    Open(opened, path, ZE_WUV_REPAIR);
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened.handle->idx_arr.size(), wuv::kMaxIndexEntries);
    EXPECT_EQ(opened.handle->file_info.end_pts(), Tick(0) + static_cast<int64_t>(count - 1));
}
