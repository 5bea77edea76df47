// The ASF reader's header mend over a crafted head: thousands of padding
// objects whose sizes are zero, in front of the header's own objects or
// behind them. The mend's work grows with the head's size alone, and the
// file reads as the intact one does.

#include "AsfHeader.h"
#include "AsfHeaderMend.h"
#include "AsfReader.h"
#include "BremAsfTestSupport.h"
#include "LittleEndian.h"
#include "RegularFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <fcntl.h>

namespace {

constexpr uint8_t kPaddingGuid[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                      0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

// `count` padding objects of size zero put into the header at `at`, which
// the header's size and object count take in.
std::string WithZeroSizedPadding(std::string bytes, size_t at, size_t count)
{
    std::string objects;
    for (size_t i = 0; i < count; ++i) {
        objects.append(reinterpret_cast<const char*>(kPaddingGuid), sizeof kPaddingGuid);
        objects.append(8, '\0');
    }
    auto* head = reinterpret_cast<uint8_t*>(bytes.data());
    SetLe64(head + 16, Le64(head + 16) + objects.size());
    SetLe32(head + 24, static_cast<uint32_t>(Le32(head + 24) + count));
    return bytes.insert(at, objects);
}

// Every frame the reader delivers: stream, time and bytes.
std::vector<std::tuple<int, int64_t, std::string>> ReadFrames(const std::string& path)
{
    std::vector<std::tuple<int, int64_t, std::string>> frames;
    const std::unique_ptr<CAsfReader> reader = CAsfReader::Open(path.c_str());
    if (!reader) return frames;
    ASF_FRAME frame{};
    while (reader->Read(frame, false) == 0) {
        frames.emplace_back(frame.stream, frame.timeMs,
                            std::string(reinterpret_cast<const char*>(frame.data), frame.length));
        auto* packet = static_cast<AVPacket*>(frame.owner);
        av_packet_free(&packet);
    }
    return frames;
}

} // namespace

TEST(AsfHeaderMend, AHeadOfThousandsOfEmptyObjectsIsMendedInWorkOfItsSizeAndReadsWhole)
{
    testsupport::TempDir dir;
    const std::string whole = (dir.Path() / "whole.asf").string();
    bremasftest::WriteAsf(whole, 2);
    const std::string bytes = testsupport::ReadFile(whole);
    const std::vector<std::tuple<int, int64_t, std::string>> intact = ReadFrames(whole);
    ASSERT_FALSE(intact.empty());
    const size_t headerSize = Le64(reinterpret_cast<const uint8_t*>(bytes.data()) + 16);
    struct Case
    {
        const char* what;
        size_t at;
        size_t count;
    };
    const Case cases[] = {
        {"16 KiB in front of the header's objects", 30, 16384 / 24},
        {"64 KiB in front of the header's objects", 30, 65536 / 24},
        {"64 KiB behind them", headerSize, 65536 / 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir.Path() / "crafted.asf").string();
        testsupport::WriteFile(path, WithZeroSizedPadding(bytes, c.at, c.count));
        off_t size = 0;
        const CFileDescriptor fd = OpenRegularFile(path.c_str(), O_RDONLY, &size);
        ASSERT_TRUE(fd.IsOpen());
        std::vector<uint8_t> head = ReadAsfHead(fd.Get(), size, true);
        const AsfHeaderMend mend = MendAsfHeader(head, fd.Get(), size);
        EXPECT_TRUE(mend.Mended());
        // A few steps for each byte of the head, not for each pair of its
        // objects.
        EXPECT_LE(mend.steps, 4 * static_cast<int64_t>(head.size()));
        EXPECT_EQ(ReadFrames(path), intact);
    }
}
