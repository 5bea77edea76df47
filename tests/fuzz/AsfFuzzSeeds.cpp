// asf_fuzz_seeds <folder>: writes the seed corpus of the ASF reader's fuzz
// target: a short file of H.264 video with A-law sound and side data, one
// with linear PCM sound, one with AAC sound and its configuration, one of B
// pictures stored with decode times, one of WMV2 video and WMA 2 sound, one
// of MPEG-4 part 2 video, one with a second picture and sound stream, and
// the first one cut inside its data and inside its header, with a packet
// zeroed, with bytes inserted into its data, with blocks of it traded, with
// its own later data inserted, with its header and data head zeroed, and
// with empty padding objects in its header. Run by hand when the writer
// changes; the seeds are committed.

#include "FuzzSeed.h"
#include "PartnerFile.h"
#include "SoundFrames.h"
#include "VideoEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace bremasffixture;

namespace {

std::vector<uint8_t> AsfBytes(PartnerSound sound, int bFrames = 0, const char* otherVideo = "", int moreStreams = 0)
{
    AsfContent content;
    content.morePictureStreams = content.moreSoundStreams = moreStreams;
    content.video = testkit::EncodeVideo({.gop = 5, .bFrames = bFrames}, 10);
    // As FFmpeg's muxer stores them: with decode times.
    for (size_t i = 0; i < content.video.size(); ++i) content.video[i].pts = static_cast<int64_t>(i) * 40000;
    content.otherVideoFourCc = otherVideo;
    content.sound = sound;
    if (sound == PartnerSound::Aac) {
        const testkit::SoundClip aac = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac}, 5);
        content.soundHeader = aac.config;
        content.audio = aac.frames;
    } else {
        content.audio = testkit::EncodeSound({}, 5).frames;
    }
    PartnerGps gps;
    gps.latitude = 22.5;
    gps.longitude = 114.1;
    for (int second = 0; second < 2; ++second)
        content.sideData.push_back({second * 200000, BuildSideData({.gps = gps})});
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zv-asf-seed.asf";
    WriteAsfFile(path, content);
    return pluginfuzz::TakeFileBytes(path);
}

// `bytes` with `count` bytes at `a` traded with as many at `b`.
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes, size_t a, size_t b, size_t count)
{
    std::swap_ranges(bytes.begin() + static_cast<ptrdiff_t>(a), bytes.begin() + static_cast<ptrdiff_t>(a + count),
                     bytes.begin() + static_cast<ptrdiff_t>(b));
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<uint8_t> alaw = AsfBytes(PartnerSound::ALaw);
    std::vector<uint8_t> zeroed = alaw;
    std::fill_n(zeroed.begin() + static_cast<ptrdiff_t>(zeroed.size() / 2), std::min<size_t>(zeroed.size() / 4, 4096), 0);
    std::vector<uint8_t> inserted = alaw;
    inserted.insert(inserted.begin() + static_cast<ptrdiff_t>(inserted.size() / 2), 1000, 0x5A);
    const size_t headerSize = alaw[16] | static_cast<size_t>(alaw[17]) << 8;
    std::vector<uint8_t> headZeroed = alaw;
    std::fill_n(headZeroed.begin(), std::min(headZeroed.size(), headerSize + 50), 0);
    const size_t block = alaw.size() / 6;
    std::vector<uint8_t> copied = alaw;
    copied.insert(copied.begin() + static_cast<ptrdiff_t>(alaw.size() / 4), alaw.begin() + static_cast<ptrdiff_t>(alaw.size() / 2),
                  alaw.begin() + static_cast<ptrdiff_t>(alaw.size() / 2 + block));
    // Padding objects whose sizes are zero in front of the header's own.
    std::vector<uint8_t> emptyObjects = alaw;
    constexpr uint8_t kPadding[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                      0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
    std::vector<uint8_t> objects;
    for (int i = 0; i < 100; ++i) {
        objects.insert(objects.end(), std::begin(kPadding), std::end(kPadding));
        objects.insert(objects.end(), 8, 0);
    }
    emptyObjects.insert(emptyObjects.begin() + 30, objects.begin(), objects.end());
    emptyObjects[16] = static_cast<uint8_t>((headerSize + objects.size()) & 0xFF);
    emptyObjects[17] = static_cast<uint8_t>((headerSize + objects.size()) >> 8);
    return pluginfuzz::SaveSeeds(
        argc, argv,
        {{"h264-alaw-side-data", alaw},
         {"h264-pcm", AsfBytes(PartnerSound::LinearPcm)},
         {"h264-b-pictures", AsfBytes(PartnerSound::MuLaw, 2)},
         {"h264-aac", AsfBytes(PartnerSound::Aac)},
         {"wmv2-wma2", AsfBytes(PartnerSound::Wma2, 0, "WMV2")},
         {"m4s2-pcm", AsfBytes(PartnerSound::LinearPcm, 0, "M4S2")},
         {"packets-zeroed", zeroed},
         {"bytes-inserted", inserted},
         {"blocks-traded", Swapped(alaw, alaw.size() / 5, alaw.size() * 3 / 5, block)},
         {"later-data-inserted", copied},
         {"header-and-data-head-zeroed", headZeroed},
         {"empty-objects-in-header", emptyObjects},
         {"more-streams", AsfBytes(PartnerSound::ALaw, 0, "", 1)},
         {"cut-in-data", {alaw.begin(), alaw.begin() + alaw.size() * 2 / 3}},
         {"cut-in-header", {alaw.begin(), alaw.begin() + std::min<size_t>(alaw.size(), 400)}}});
}
