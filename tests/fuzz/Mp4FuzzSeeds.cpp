// mp4_fuzz_seeds <folder>: writes the seed corpus of the MP4 plug-in's fuzz
// target: a short file of H.264 video, AAC sound and a GPS text track as the
// conversion writes it, one of sound only, the first one cut inside its
// media data and before its movie box (power lost while recording), and a
// camera's recording cut before its movie box whose pictures carry their
// parameter sets, with sound between them; and files as other tools write
// them: B pictures with composition offsets and edit lists, a trimmed clip
// (edits that start late), fragments with B pictures, pictures that start
// after the sound, B pictures cut before the movie box, bytes put into the
// media data, MPEG-4 Visual, MJPEG with MP3 (codecs the player does not
// decode), open groups of pictures, fragments whose decode times start late,
// fragments behind one index for the whole file, and an editor's cut (edits
// that join parts apart in the media). Run by hand when the writer changes;
// the seeds are committed.

#include "FfmpegMp4.h"
#include "FuzzSeed.h"
#include "Mp4File.h"
#include "SoundFrames.h"
#include "VideoEncoder.h"

#include <algorithm>
#include <filesystem>

using namespace mp4fixture;

namespace {

std::vector<uint8_t> Mp4Bytes(bool video)
{
    Mp4Content content;
    content.video = video;
    if (video) content.pictures = testkit::EncodeVideo({.gop = 5}, 10);
    content.sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, 6).frames;
    testkit::InfoFrameContent reading;
    reading.gps = testkit::GpsSample{.speedHundredths = 4200, .longitude = 114.1, .latitude = 22.5};
    content.text.push_back({0, GpsTextSample(reading)});
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zv-mp4-seed.mp4";
    WriteMp4(path, content);
    return pluginfuzz::TakeFileBytes(path);
}

std::vector<uint8_t> CutInBandBytes()
{
    Mp4Content content;
    content.pictures = testkit::EncodeVideo({.gop = 5}, 10);
    content.sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, 6).frames;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zv-mp4-cut-seed.mp4";
    WriteCutMp4(path, content, {.declaredSize = true, .cutBytes = 3});
    return pluginfuzz::TakeFileBytes(path);
}

std::vector<uint8_t> OtherToolBytes(const FfmpegMp4Options& options)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zv-mp4-tool-seed.mp4";
    WriteFfmpegMp4(path, options);
    return pluginfuzz::TakeFileBytes(path);
}

// Where the top-level box of that type begins, or the file's size.
size_t BoxAt(const std::vector<uint8_t>& bytes, const char* type)
{
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const uint32_t size = static_cast<uint32_t>(bytes[at]) << 24 |
                              static_cast<uint32_t>(bytes[at + 1]) << 16 |
                              static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        if (std::equal(type, type + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
        if (size < 8) break;
        at += size;
    }
    return bytes.size();
}

// Cut where the movie box begins.
std::vector<uint8_t> CutBeforeMovie(std::vector<uint8_t> bytes)
{
    bytes.resize(BoxAt(bytes, "moov"));
    return bytes;
}

// `count` bytes put into the middle of the media data.
std::vector<uint8_t> PutIntoMedia(std::vector<uint8_t> bytes, size_t count)
{
    const size_t media = BoxAt(bytes, "mdat");
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(media + (BoxAt(bytes, "moov") - media) / 2), count, 0x5A);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<uint8_t> full = Mp4Bytes(true);
    const size_t media = BoxAt(full, "mdat");
    const size_t movie = BoxAt(full, "moov");
    const size_t cut = movie > media ? movie : media + (full.size() - media) / 2;
    return pluginfuzz::SaveSeeds(
        argc, argv,
        {{"video-sound-text", full},
         {"sound-only", Mp4Bytes(false)},
         {"cut-in-media",
          {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(media + (full.size() - media) / 3)}},
         {"cut-before-movie", {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)}},
         {"cut-before-movie-in-band", CutInBandBytes()},
         {"b-pictures-edit-lists",
          OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 10, .sampleRate = 8000, .seconds = 1})},
         {"mpeg4-visual", OtherToolBytes({.video = FfmpegVideo::Mpeg4, .bFrames = 1, .frameRate = 10,
                                         .sound = FfmpegSound::None, .seconds = 1})},
         {"trimmed", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 10, .sampleRate = 8000, .seconds = 2,
                                     .trimStartMs = 500, .trimLengthMs = 1000})},
         {"fragments-b-pictures", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 5, .sampleRate = 8000,
                                                  .seconds = 1, .fragmented = true})},
         {"fragments-segment-indexes", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 5, .sampleRate = 8000,
                                                       .seconds = 1, .fragmented = true, .segmentIndex = true})},
         {"b-pictures-index-in-front-cut", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 5,
                                                           .sampleRate = 8000, .seconds = 1, .cutPictures = 2})},
         {"two-sound-tracks", OtherToolBytes({.frameRate = 10, .soundTracks = 2, .sampleRate = 8000, .seconds = 1})},
         {"pictures-after-sound", OtherToolBytes({.bFrames = 1, .frameRate = 10, .gop = 10, .sampleRate = 8000,
                                                  .seconds = 1, .videoDelayMs = 500})},
         {"b-pictures-cut-before-movie", CutBeforeMovie(OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 5,
                                                                         .sampleRate = 8000, .seconds = 1,
                                                                         .inBandParameterSets = true}))},
         {"bytes-put-into-media", PutIntoMedia(full, 64)},
         {"mjpeg-mp3", OtherToolBytes({.video = FfmpegVideo::Mjpeg, .width = 16, .height = 16, .frameRate = 4,
                                       .sound = FfmpegSound::Mp3, .sampleRate = 16000, .seconds = 1})},
         {"open-gop", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 5, .openGop = true,
                                      .sound = FfmpegSound::None, .seconds = 2})},
         {"fragments-late-start", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 5, .sampleRate = 8000,
                                                  .seconds = 1, .fragmented = true, .lateStartSeconds = 47716})},
         {"fragments-one-index", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 5, .sampleRate = 8000,
                                                 .seconds = 1, .fragmented = true, .globalIndex = true})},
         {"cut-by-edits", OtherToolBytes({.bFrames = 2, .frameRate = 10, .gop = 10, .sampleRate = 8000,
                                          .seconds = 2, .cutFromMs = 500, .cutToMs = 1000})}});
}
