#pragma once

// The tracks of one MP4 file being written, over CMp4Muxer. The muxer wants
// every track before its header, while tracks appear as their first usable
// data arrives; so samples are held back until the header is due: when the
// video track exists (or no video is expected) and the audio and text
// tracks exist too, or when the held media span kHoldMs while no track the
// caller said to expect is still missing, or when they take kHoldBytes. A
// track that appears after the header gets no samples.
//
// Each track keeps its latest sample back until the next one gives its
// duration; Finish gives the last one the duration before it. Times are in
// each track's units (CMp4Muxer): milliseconds, or samples for audio.
//
// Pictures come late (they wait for their decode times), so sound and
// text wait for the pictures of their time before they go into the file,
// at most kLeadMs: the file keeps its tracks side by side, as a player
// reading it, or what remains of a cut copy, wants them.

#include "Mp4Muxer.h"

#include <array>
#include <climits>
#include <deque>
#include <optional>

enum class TrackKind
{
    Video,
    Audio,
    Text
};

class CMp4Output
{
public:
    static constexpr int64_t kHoldMs = 5000;
    static constexpr int64_t kLeadMs = 2000;
    static constexpr size_t kHoldBytes = 64u << 20;

    explicit CMp4Output(bool videoExpected) : m_videoExpected(videoExpected) {}

    // Creates or truncates the file; false when it cannot be created.
    bool Open(const std::string& path) { return m_muxer.Open(path); }

    // The tracks' formats, at most once each. `nominal`: the duration of a
    // track's last sample when it has no earlier one to copy.
    void SetVideoFormat(VideoKind kind, PictureSize size, std::vector<uint8_t> parameterSets, int64_t nominalMs);
    void SetAudioFormat(int sampleRate, int channels, int bits, std::vector<uint8_t> audioSpecificConfig,
                        int64_t nominalSamples);
    void SetTextFormat(int64_t nominalMs);
    bool HasTrack(TrackKind kind) const { return TrackOf(kind).format.has_value(); }
    // The caller will give the track: the header waits for it within
    // kHoldBytes, however long that takes.
    void ExpectTrack(TrackKind kind) { TrackOf(kind).expected = true; }
    // The track is shown up to `end` (its units) at the most: no sample's
    // duration reaches past it, and a sample at `end` is decoded only.
    void SetEnd(TrackKind kind, int64_t end) { TrackOf(kind).end = end; }

    // Adds a sample at its decode time (from the file's start; shown at its
    // presentation time), or moved `retryStep` later when its decode time
    // does not follow the track's last one. 0; -1 when the sample cannot be
    // written (no such track, its time does not increase, the track came
    // after the header); MP4WRITER_FILE_FAILED when the file failed.
    int Add(TrackKind kind, MuxSample sample, int64_t retryStep);

    // A write failed: the file is lost, whatever is added.
    bool Failed() const { return m_failed; }

    // Writes everything out and closes the file; false when nothing could be
    // written or a write failed.
    bool Finish();

private:
    struct Format
    {
        VideoKind video = VideoKind::H264; // video only
        PictureSize size;                  // video only
        int sampleRate = 0;                // audio only
        int channels = 0;
        int bits = 0;
        std::vector<uint8_t> extradata;
    };
    struct Track
    {
        std::optional<Format> format;
        bool expected = false;
        int64_t unitsPerSecond = 1000;
        int64_t nominal = 0;
        int stream = -1; // muxer stream once the header is written
        int64_t lastDts = INT64_MIN;
        int64_t lastDuration = 0;
        std::optional<MuxSample> pending;
        std::optional<int64_t> end; // SetEnd
    };
    struct HeldSample
    {
        TrackKind kind;
        MuxSample sample;
    };

    Track& TrackOf(TrackKind kind) { return m_tracks[static_cast<size_t>(kind)]; }
    const Track& TrackOf(TrackKind kind) const { return m_tracks[static_cast<size_t>(kind)]; }
    void SetFormat(TrackKind kind, Format format, int64_t unitsPerSecond, int64_t nominal);
    // Into the file (the header written) or held until it is.
    void Emit(TrackKind kind, MuxSample sample);
    void Write(TrackKind kind, const MuxSample& sample);
    // Writes the sound and text that waited for the pictures up to
    // `pictureMs` (all: INT64_MAX), and what waited longer than kLeadMs.
    void WriteBehind(int64_t pictureMs);
    int64_t MsOf(TrackKind kind, int64_t time) const { return time * 1000 / TrackOf(kind).unitsPerSecond; }
    void WriteHeaderWhenDue();
    void StartWriting();

    const bool m_videoExpected;
    CMp4Muxer m_muxer;
    std::array<Track, 3> m_tracks;
    std::deque<HeldSample> m_held; // until the header is written
    size_t m_heldBytes = 0;
    std::deque<HeldSample> m_behind; // sound and text waiting for the pictures of their time
    bool m_failed = false; // a write failed: the file is lost
};
