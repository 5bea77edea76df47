// GPS-data separation through the exports: every sound and information
// frame once, then the end message once; a stopped separation ends silently.

#include "ConvertFixture.h"
#include "GPSDataSeparation.h"
#include "SrcFile.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

using namespace converttest;

namespace {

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
        if (type == REC_FRAME_INFO) self->blocks.emplace_back(data, data + length);
    }
    static void __stdcall Message(int type, int value, void* user)
    {
        EXPECT_EQ(type, 1);
        EXPECT_EQ(value, 0);
        ++static_cast<Received*>(user)->messages;
    }
};

class Separation : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { LoadCorePlugins(); }

    CGPSDataSeparation* Open(int channel)
    {
        CGPSDataSeparation* handle = nullptr;
        EXPECT_EQ(AVPLAY_OpenGPSDataSeparation(kPlugin, FourChannels().written.path.c_str(), channel, nullptr, &handle),
                  0);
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
    for (int waited = 0; m_received.messages == 0 && waited < 60000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(AVPLAY_StartSeparation(handle), 1); // its worker has not been stopped yet
    EXPECT_EQ(AVPLAY_CloseSeparation(handle), 0);
    EXPECT_EQ(m_received.messages, 1);

    EXPECT_EQ(static_cast<int>(m_received.soundPts.size()), recording.written.soundFrames);
    EXPECT_TRUE(std::is_sorted(m_received.soundPts.begin(), m_received.soundPts.end()));
    ASSERT_EQ(m_received.blocks.size(), recording.written.gps.size() + recording.written.sensors.size());
    int sentences = 0;
    for (const auto& block : m_received.blocks) {
        ASSERT_EQ(block.size(), static_cast<size_t>(kInfoTextBlockBytes));
        EXPECT_EQ(std::memcmp(block.data() + 416, "text end", 8), 0);
        if (std::memcmp(block.data(), "$GPRMC,", 7) == 0) ++sentences;
    }
    EXPECT_EQ(sentences, static_cast<int>(recording.written.gps.size()));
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
    EXPECT_LE(afterStop, 1);

    EXPECT_EQ(AVPLAY_StartSeparation(nullptr), 1);
    EXPECT_EQ(AVPLAY_CloseSeparation(nullptr), 1);
    CGPSDataSeparation* none = nullptr;
    EXPECT_EQ(AVPLAY_OpenGPSDataSeparation(kPlugin, "/nonexistent/R20240301-090000N_025_1.264", 0, nullptr, &none), 1);
    EXPECT_EQ(none, nullptr);
}
