#pragma once

// An MP4 file read back with libavformat: every track with its samples as
// stored (edit lists ignored), times in milliseconds.

#include "ByteWriter.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
}

#include <string>
#include <vector>

struct ReadSample
{
    testkit::Bytes bytes;
    int64_t ms = 0; // decoding time
    bool key = false;
};

struct ReadTrack
{
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    uint32_t codecTag = 0;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    testkit::Bytes extradata;
    std::vector<ReadSample> samples;
};

// Throws std::runtime_error when the file cannot be read.
std::vector<ReadTrack> ReadMp4(const std::string& path);

// Where each track's first sample is presented, in milliseconds, edit lists
// applied (as players show the file); INT64_MIN for a track without samples.
std::vector<int64_t> TrackStartsMs(const std::string& path);

// When each sample of a track is decoded and shown, in milliseconds, edit
// lists applied, in the order stored.
struct PlayedTime
{
    int64_t dtsMs = 0;
    int64_t ptsMs = 0;
};
std::vector<PlayedTime> PlayedTimes(const std::string& path, int trackIndex);

// The samples of a text track without the 2-byte empty samples the muxer
// puts in gaps and at the end.
std::vector<ReadSample> TextSamples(const ReadTrack& track);

// The unit types of a video sample stored with 4-byte big-endian lengths
// (H.264: byte & 0x1F; H.265: (byte >> 1) & 0x3F). Throws when a length runs
// past the sample.
std::vector<int> StoredUnitTypes(const ReadSample& sample, bool h265);

// The first channel of the sound track as a player hears it: decoded, edit
// lists applied (what lies before the file's start is not heard).
std::vector<float> DecodedSound(const std::string& path, int trackIndex);

// How many pictures the track's samples decode to.
int DecodedPictureCount(const std::string& path, int trackIndex);
