// GPS-data separation through the exports: every sound and information
// frame once, then the end message once; a stopped separation ends silently.

#include "ConvertFixture.h"
#include "GPSDataSeparation.h"
#include "ReadProblems.h"
#include "SrcFile.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

using namespace converttest;

namespace {

// Collects what the separation's callbacks deliver. They run on its worker, so frames are stored
// under the mutex, and the end-message count is atomic so the test thread can poll it.
struct Received
{
    std::mutex lock;
    std::vector<int64_t> soundPts;
    std::vector<std::vector<uint8_t>> blocks;
    std::atomic<int> messages{0};

    static void __stdcall Frame(int type, const char* data, int length, int64_t pts, void* user)
    {
        auto* self = static_cast<Received*>(user);
        std::lock_guard guard(self->lock);
        if (type == REC_FRAME_AUDIO) self->soundPts.push_back(pts);
        // The block's bytes are copied here so they can be checked after the separation is closed.
        if (type == REC_FRAME_INFO) self->blocks.emplace_back(data, data + length);
    }
    static void __stdcall Message(int type, int value, void* user)
    {
        // The only message expected is type 1 with value 0, the end of a completed separation.
        EXPECT_EQ(type, 1);
        EXPECT_EQ(value, 0);
        ++static_cast<Received*>(user)->messages;
    }
};

class Separation : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { LoadCorePlugins(); }

    // Opens a separation of one channel, by default of the shared four-channel recording, and sets
    // both callbacks to m_received before any start.
    CGPSDataSeparation* Open(int channel, const std::string& path = FourChannels().written.path.string())
    {
        CGPSDataSeparation* handle = nullptr;
        EXPECT_EQ(AVPLAY_OpenGPSDataSeparation(kPlugin, path.c_str(), channel, nullptr, &handle), 0);
        if (handle != nullptr) {
            EXPECT_EQ(AVPLAY_SetGPSDataFrameCallBack(handle, &m_received, &Received::Frame), 0);
            EXPECT_EQ(AVPLAY_SetGPSDataMsgCallBack(handle, &m_received, &Received::Message), 0);
        }
        return handle;
    }

    Received m_received;
};

} // namespace

TEST_F(Separation, DeliversEverySoundAndInformationFrameOnceThenItsEnd)
{
    const Recording& recording = FourChannels();
    CGPSDataSeparation* handle = Open(2);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(AVPLAY_StartSeparation(handle), 0);
    // Waits, at most 60000, for the end message, so every frame has been delivered before the
    // counts are checked.
    testsupport::WaitUntil([&] { return m_received.messages != 0; }, 60000);
    EXPECT_EQ(AVPLAY_StartSeparation(handle), 1); // its worker has not been stopped yet
    EXPECT_EQ(AVPLAY_CloseSeparation(handle), 0);
    EXPECT_EQ(m_received.messages, 1);

    EXPECT_EQ(static_cast<int>(m_received.soundPts.size()), recording.written.soundFrames);
    EXPECT_TRUE(std::is_sorted(m_received.soundPts.begin(), m_received.soundPts.end()));
    // There is one block per GPS entry and per sensor entry written. Only GPS blocks start with a
    // $GPRMC sentence, so the sentence count must equal the GPS entries.
    ASSERT_EQ(m_received.blocks.size(), recording.written.gps.size() + recording.written.sensors.size());
    int sentences = 0;
    for (const auto& block : m_received.blocks) {
        ASSERT_EQ(block.size(), static_cast<size_t>(kInfoTextBlockBytes));
        EXPECT_EQ(std::memcmp(block.data() + 416, "text end", 8), 0);
        if (std::memcmp(block.data(), "$GPRMC,", 7) == 0) ++sentences;
    }
    EXPECT_EQ(sentences, static_cast<int>(recording.written.gps.size()));
}

// A damaged frame head in the middle of the recording: the separation goes
// on after it, delivers every sound and information frame, ends normally,
// and the damage is reported.
TEST_F(Separation, GoesOnAfterADamagedFrameAndReportsIt)
{
    const Recording& recording = FourChannels();
    testsupport::TempDir dir;
    const std::filesystem::path damaged = dir.Path() / recording.written.path.filename();
    std::filesystem::copy_file(recording.written.path, damaged);
    // The head of a picture of channel 0 half way through, as the index gives it.
    std::string bytes = testsupport::ReadFile(damaged);
    // Reads a little-endian 32-bit value at a byte offset of the copy.
    const auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                     static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    // The entry count is read at offset 28; index entries of 32 bytes begin at 4096.
    const uint32_t entries = le32(24 + 4);
    size_t entry = entries / 2;
    while (bytes.compare(4096 + 32 * entry, 4, "p..p") != 0 || le32(4096 + 32 * entry + 4) != 0) ++entry;
    const uint32_t head = le32(4096 + 32 * entry + 16);
    // Overwrites the first 24 bytes of that frame head with 0xEE.
    bytes.replace(head, 24, std::string(24, '\xEE'));
    testsupport::WriteFile(damaged, bytes);

    std::vector<ReadProblem> problems;
    std::mutex problemsLock;
    // Problems may be reported from the worker, hence the lock. The listener is removed after
    // close, before the vector it fills goes out of scope.
    const int listener = AddReadProblemListener([&](const ReadProblem& problem) {
        std::lock_guard guard(problemsLock);
        problems.push_back(problem);
    });
    CGPSDataSeparation* handle = Open(2, damaged.string());
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(AVPLAY_StartSeparation(handle), 0);
    testsupport::WaitUntil([&] { return m_received.messages != 0; }, 60000);
    EXPECT_EQ(AVPLAY_CloseSeparation(handle), 0);
    RemoveReadProblemListener(listener);

    EXPECT_EQ(m_received.messages, 1);
    EXPECT_EQ(static_cast<int>(m_received.soundPts.size()), recording.written.soundFrames);
    EXPECT_EQ(m_received.blocks.size(), recording.written.gps.size() + recording.written.sensors.size());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, ReadProblemKind::Damaged);
    EXPECT_EQ(problems[0].path, damaged.string());
    EXPECT_EQ(problems[0].offset, static_cast<int64_t>(head));
    // The reported damage runs from the broken head up to the file offset of the next index entry.
    EXPECT_EQ(problems[0].bytes, static_cast<int64_t>(le32(4096 + 32 * (entry + 1) + 16) - head));
}

TEST_F(Separation, AStoppedSeparationSendsNoEnd)
{
    CGPSDataSeparation* handle = Open(0);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(AVPLAY_StartSeparation(handle), 0);
    EXPECT_EQ(AVPLAY_StopSeparation(handle), 0);
    const int afterStop = m_received.messages;
    EXPECT_EQ(AVPLAY_CloseSeparation(handle), 0);
    EXPECT_EQ(m_received.messages, afterStop);
    // Stop may come after the worker has already finished and sent its end, so at most one message
    // arrives; after stop, close adds none.
    EXPECT_LE(afterStop, 1);

    // Null handles and a path that does not exist both fail with 1, and the failed open leaves the
    // handle null.
    EXPECT_EQ(AVPLAY_StartSeparation(nullptr), 1);
    EXPECT_EQ(AVPLAY_CloseSeparation(nullptr), 1);
    CGPSDataSeparation* none = nullptr;
    EXPECT_EQ(AVPLAY_OpenGPSDataSeparation(kPlugin, "/nonexistent/R20240301-090000N_025_1.264", 0, nullptr, &none), 1);
    EXPECT_EQ(none, nullptr);
}
