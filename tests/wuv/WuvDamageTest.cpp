// Damaged Wuv recordings: damage passed over to the next packet (also one
// that inserted bytes moved, and a packet whose length runs past the file),
// a recording cut short listed and read to its last whole packet and
// reported at the open, header times cleared by the header update or
// contradicted by the packets judged by the packets, a file information
// that names no channel overruled by them, and data out of its place in
// time passed over with the pictures around it kept in order.

#include "DamagedReading.h"
#include "LittleEndian.h"
#include "TestSupport.h"
#include "WuvDemo.h"
#include "WuvFormat.h"
#include "WuvTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace wuvtest;
using testsupport::Damage;
using testsupport::TempDir;

namespace {

// The first video packet header at or after `from` that names its own offset.
size_t VideoPacketFrom(const std::string& bytes, size_t from)
{
    for (size_t at = bytes.find("p..p", from); at != std::string::npos; at = bytes.find("p..p", at + 1)) {
        const auto* header = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        if (at + 28 <= bytes.size() && LeI32(header + 24) == static_cast<int32_t>(at)) return at;
    }
    return std::string::npos;
}

// The file's packets from where their data begins to its end, as a share:
// a place `share` of the way through them.
size_t Through(const std::string& bytes, double share)
{
    return static_cast<size_t>(wuv::kDataStart) +
           static_cast<size_t>(static_cast<double>(bytes.size() - wuv::kDataStart) * share);
}

std::vector<WuvDemoRecording> WriteSmallDemo(const std::filesystem::path& folder)
{
    return WriteWuvDemo(folder, {.seconds = 6, .channels = 2, .width = 160, .height = 96});
}

} // namespace

TEST(WuvDamage, DamagedCopiesOfTheDemoAreReportedListedAndReadToTheirEnd)
{
    TempDir demo;
    const std::vector<WuvDemoRecording> written = WriteSmallDemo(demo.Path());
    const std::filesystem::path file = written[0].path;
    ASSERT_TRUE(written[0].closed);
    std::vector<Damage> damages = testsupport::StandardDamage(std::filesystem::file_size(file), wuv::kDataStart);
    damages.push_back(testsupport::HeaderTimeDamage(24 + 1164 + 5, 4)); // the begin 2^44 us on
    // Bytes inserted into the front area move the packets from where it says
    // they begin: the repair finds them.
    damages.push_back({"1 KiB inserted into the front area", Damage::Kind::Inside,
                       [](std::string bytes) { return testsupport::Inserted(std::move(bytes), 0x4FF000, 1024); }});
    // Below the file information's size bound, far past the file's end.
    damages.push_back({"a packet length of 200,000,000", Damage::Kind::Inside, [](std::string bytes) {
                           const size_t at = VideoPacketFrom(bytes, Through(bytes, 0.5));
                           SetLe32(reinterpret_cast<uint8_t*>(bytes.data() + at + 20), 200000000);
                           return bytes;
                       }});
    damages.push_back({"no channel in the file information", Damage::Kind::Header,
                       [](std::string bytes) { return testsupport::Zeroed(std::move(bytes), 24 + 12, 8); }});
    PluginHost host(kPlugin);
    ExpectDamagedCopiesHandled(host, demo.Path(), file, 0, damages);
}

TEST(WuvDamage, DataOutOfItsPlaceIsPassedOverAndThePicturesAroundItStayInOrder)
{
    TempDir demo;
    const std::filesystem::path file = WriteSmallDemo(demo.Path())[0].path;
    // The file's own later data where earlier data belongs, as a bad copy
    // or a remapped sector leaves it.
    auto later = [](std::string bytes, size_t at, size_t length, bool over) {
        const std::string block = bytes.substr(Through(bytes, 0.8), length);
        return bytes.replace(at, over ? length : 0, block);
    };
    const std::vector<Damage> damages = {
        {"4 KiB of its later data inserted", Damage::Kind::Inside,
         [&](std::string b) { return later(b, Through(b, 0.3), 4096, false); }},
        {"16 KiB of its later data written over earlier data", Damage::Kind::Inside,
         [&](std::string b) { return later(b, Through(b, 0.3), 16384, true); }},
        {"two 16 KiB blocks swapped", Damage::Kind::Inside, [](std::string b) {
             const size_t first = Through(b, 0.3);
             const size_t second = Through(b, 0.7);
             const std::string block = b.substr(first, 16384);
             b.replace(first, 16384, b.substr(second, 16384));
             return b.replace(second, 16384, block);
         }},
    };
    PluginHost host(kPlugin);
    const ReadThrough whole = ReadThroughTwice(host, file.string(), 0);
    std::vector<int64_t> intact;
    for (const Frame& frame : whole.frames)
        if (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO) intact.push_back(frame.pts);
    TempDir copies;
    for (size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(damages[i].name);
        const std::filesystem::path copy =
            testsupport::DamagedCopy(demo.Path(), copies.Path() / std::to_string(i), file, damages[i]);
        ExpectDamageHandled(host, copy.parent_path().string() + "/", copy.string(), 0, damages[i], whole);
        // Every picture delivered is one of the intact file's, in its order;
        // those missing lay in the damaged stretches, each under a second.
        std::vector<int64_t> pictures;
        for (const Frame& frame : ReadThroughTwice(host, copy.string(), 0).frames)
            if (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO) pictures.push_back(frame.pts);
        EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end())) << "times never fall back";
        EXPECT_TRUE(std::includes(intact.begin(), intact.end(), pictures.begin(), pictures.end()))
            << "no picture out of its place";
        int stretches = 0;
        int64_t longest = 0;
        for (size_t at = 0, lost = 0; at < intact.size(); ++at) {
            const bool missing = !std::binary_search(pictures.begin(), pictures.end(), intact[at]);
            if (missing && lost++ == 0) ++stretches;
            if (missing) longest = std::max(longest, intact[at] - intact[at - lost + 1]);
            if (!missing) lost = 0;
        }
        EXPECT_LE(stretches, 2);
        EXPECT_LT(longest, 1000000);
    }
}

TEST(WuvDamage, TimesTheHeaderUpdateClearedAreNoReference)
{
    // State -1, begin and end 0: a properly closed file whose times come
    // from its packets.
    WuvRecording r = TwoChannels();
    r.timesCleared = true;
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    WriteWuvFile(path, r);
    PluginHost host(kPlugin);
    const ReadThrough read = ReadThroughTwice(host, path, 0);
    ASSERT_EQ(read.openResult, 0);
    EXPECT_EQ(int64_t{read.info.beginPts}, Tick(0));
    EXPECT_EQ(int64_t{read.info.endPts}, LastPts(r));
    EXPECT_EQ(WithoutInfoBytes(read.frames), ExpectedFrames(r, 0));
    EXPECT_TRUE(read.problems.empty());
}
