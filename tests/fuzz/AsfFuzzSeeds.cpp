// asf_fuzz_seeds <folder>: writes the seed corpus of the ASF reader's fuzz
// target: a short file of H.264 video with A-law sound and side data, one
// with linear PCM sound, and the first one cut inside its data and inside
// its header. Run by hand when the writer changes; the seeds are committed.

#include "FuzzSeed.h"
#include "PartnerFile.h"
#include "SoundFrames.h"
#include "VideoEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace bremasffixture;

namespace {

std::vector<uint8_t> AsfBytes(PartnerSound sound)
{
    AsfContent content;
    content.video = testkit::EncodeVideo({.gop = 5}, 10);
    content.sound = sound;
    content.audio = testkit::EncodeSound({}, 5).frames;
    PartnerGps gps;
    gps.latitude = 22.5;
    gps.longitude = 114.1;
    for (int second = 0; second < 2; ++second)
        content.sideData.push_back({second * 200000, BuildSideData({.gps = gps})});
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zv-asf-seed.asf";
    WriteAsfFile(path, content);
    return pluginfuzz::TakeFileBytes(path);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<uint8_t> alaw = AsfBytes(PartnerSound::ALaw);
    return pluginfuzz::SaveSeeds(
        argc, argv,
        {{"h264-alaw-side-data", alaw},
         {"h264-pcm", AsfBytes(PartnerSound::LinearPcm)},
         {"cut-in-data", {alaw.begin(), alaw.begin() + alaw.size() * 2 / 3}},
         {"cut-in-header", {alaw.begin(), alaw.begin() + std::min<size_t>(alaw.size(), 400)}}});
}
