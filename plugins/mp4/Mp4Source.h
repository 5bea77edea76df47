#pragma once

// An MP4 file as a table of samples per track, read through libavformat's
// MP4 demuxer (edit lists ignored, so every index entry is a stored sample)
// fed from a descriptor opened as a regular file; the samples' bytes are
// read from the descriptor itself. Tracks: the first video the player
// decodes (H.264, H.265 or MPEG-4 Visual), the first AAC sound and the first
// timed-text track; the first video and sound of a codec the player does
// not decode are named, not read, and the other sound tracks counted. Each
// track's samples carry their times on the track's timeline
// (Mp4TrackTimes.h): when they are decoded and when they are shown, the movie
// showing each track from 0 to its end, as its edit list says. A track is
// delivered edit by edit: of each edit, the samples its shown part needs,
// from the key frame its first picture needs (the text sample that lasts
// into it; of the first edit, the sound frame before the one that lasts into
// it, which the decoder needs) to the last one it shows; a sample two edits
// show is delivered for each. Pictures an edit needs and does not show are
// there for decoding only: those before the first edit's start and after the
// last one's end lie there on the timeline; those of the edits between lie
// before 0, so that no player shows them. Where every track lies in
// fragments whose decode times start late (a recorder's, or a cut from a
// live stream), the timeline starts at the earliest of them, the tracks
// keeping their places. A file cut before its index was written has, where its media data
// carries the H.264 parameter sets and timing, a video track of the pictures
// found in that data (MediaDataScan.h), shown in the order their order counts
// give, and no other. Bytes put into the media data are passed: the samples
// behind them are read where they now lie, and they are reported as damage.

#include "DescriptorIo.h"
#include "MediaDataScan.h"
#include "Mp4Boxes.h"
#include "Mp4TrackTimes.h"
#include "ReadProblems.h"
#include "RegularFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

class CMp4Source
{
public:
    enum Track
    {
        kVideo,
        kSound,
        kText,
        kTrackCount
    };

    enum class Codec
    {
        H264,
        H265,
        Mpeg4, // MPEG-4 Visual
        Aac,
        Text,
    };

    struct TrackInfo
    {
        bool present = false;
        Codec codec = Codec::H264;
        int64_t timeBaseNum = 1; // a time unit is num/den seconds
        int64_t timeBaseDen = 1;
        // Where the shown part ends on the track's timeline, in time units.
        int64_t duration = 0;
        // The video's latest picture shown before that end (those after it
        // only decoded for pictures before it); none without one.
        std::optional<int64_t> lastShown;
        // The samples the track keeps (those of a file cut short: up to the
        // first one lost).
        uint32_t samples = 0;
        // The samples delivered, edit by edit: SampleAt's positions.
        uint32_t positions = 0;
        // Pictures a second, over all the track's stored samples; 0 where
        // the track does not tell.
        double frameRate = 0;
        // The decoder configuration (avcC, hvcC, the MPEG-4 Visual headers,
        // AudioSpecificConfig).
        std::vector<uint8_t> configuration;
    };

    // The offset of a sample whose bytes are lost (reported at the open).
    static constexpr int64_t kLost = -1;

    struct Sample
    {
        int64_t offset = 0;
        uint32_t size = 0;
        // On the track's timeline, in time units: when it is decoded and
        // when it is shown (before 0: decoded for the pictures after it only).
        int64_t time = 0;
        int64_t shown = 0;
        bool sync = false;
        // Shown by the edit it is delivered for; where the edit starts.
        bool visible = true;
        int64_t editAt = 0;
    };

    ~CMp4Source();
    CMp4Source(const CMp4Source&) = delete;
    CMp4Source& operator=(const CMp4Source&) = delete;

    // Null when the path is no regular file, no MP4 file, or has neither
    // video nor sound that the player decodes; a file that cannot be opened
    // is reported (ReadProblemReport.h) with its reason, as is a file cut
    // short or one cut before its index was written (opened or not), or one
    // whose sample tables count more than they hold. `refusal` receives why
    // an MP4 file was refused (empty when it is none, or cannot be opened).
    static std::unique_ptr<CMp4Source> Open(const char* path, ReadReason* refusal);

    const TrackInfo& Info(Track track) const { return m_tracks[track]; }
    // The codec of the file's first video (sound) when no track of the kind
    // is one the player decodes ("MJPEG", "MP3"); empty otherwise.
    const std::string& UndecodedVideo() const { return m_undecoded[kVideo]; }
    const std::string& UndecodedSound() const { return m_undecoded[kSound]; }
    // The sound tracks besides the one played, of any codec (0 without
    // one played).
    int OtherSoundTracks() const { return m_otherSoundTracks; }
    // The sample delivered at `position` (from 0) of the track; false beyond
    // its positions.
    bool SampleAt(Track track, uint32_t position, Sample& sample) const;
    // The sample's bytes into `out` (resized to them); false when they do not
    // lie in the file.
    bool Read(const Sample& sample, std::vector<uint8_t>& out) const;
    // The position of the last video sync sample shown at or before `time`
    // (one an edit needs and does not show, shown from the edit's start);
    // the first when none is; none when the video has no sync sample.
    std::optional<uint32_t> KeyShownAt(int64_t time) const;
    // The first position of the track to read for what it shows at `time`
    // (0 when none is shown by then): the last one shown at or before the
    // time, and for sound the frame before that, which the decoder needs to
    // begin.
    uint32_t SampleToReadAt(Track track, int64_t time) const;
    // Milliseconds (microseconds) on the timeline of a track's time, rounded
    // down; the time of a microsecond, rounded up (a time shown at a
    // microsecond, rounded down, is then at or before it).
    int64_t ToMs(Track track, int64_t time) const;
    int64_t ToUs(Track track, int64_t time) const;
    int64_t FromUs(Track track, int64_t us) const;
    // The movie's creation time, seconds since 1904 (0 when unset).
    uint64_t CreationTime() const { return m_creationTime; }

private:
    CMp4Source() = default;
    bool OpenFormat();
    void FindTracks();
    // Each track's times, the part of it shown, and where the timeline starts.
    void ReadTrackTimes();
    // Where a track's decode times count from, when every track lies in
    // fragments whose decode times start late.
    void FindTimelineStart();
    // The samples each edit of each track needs, and the video's sync
    // samples among them.
    void FindShownSamples();
    // The stored sample `index` as the edit `edit` shows it.
    bool IndexedSample(Track track, uint32_t index, size_t edit, Sample& sample) const;
    // The samples the track stores (those of a file cut short too).
    uint32_t StoredSamples(Track track) const;
    // When stored sample `index` is decoded in the track's media.
    int64_t DecodeTime(Track track, uint32_t index) const;
    // The first stored sample decoded at or after `time` in the media.
    uint32_t FirstDecodedFrom(Track track, int64_t time) const;
    // The shown times of the pictures found without the index, from their
    // order counts.
    void OrderScannedPictures();
    // Of a file cut short with its index in front: the samples whose bytes
    // are gone leave the tracks, which end where what the samples before
    // the first of them show ends (a picture stored ahead of B pictures is
    // shown after pictures cut off); the cut is reported once.
    void DropMissingSamples(const char* path);
    // False, and the file reported as damaged, when a sample table counts
    // more entries than its box holds, or more samples of one shared size
    // than the file has bytes: the demuxer sizes its tables by these counts
    // before it reads them, so a few damaged bytes would cost gigabytes.
    bool SampleTablesFit(const char* path, ReadReason* refusal) const;
    // Of a file the demuxer refused: when it was cut before its movie box
    // was written, its video from the pictures in its media data; false when
    // there are none to play. Reported either way, with `refusal` set when
    // it is refused.
    bool ReadUnindexed(const char* path, ReadReason* refusal);
    // The mvhd box's creation time.
    void ReadCreationTime();
    // The file's top-level boxes: the movie box, and bytes put into the
    // media data (its size points at no box), with the box behind them.
    void FindTopLevelBoxes();
    // Where within reach behind `from` the boxes begin again that run to
    // the file's end; none when they do not.
    std::optional<int64_t> BoxBehind(int64_t from) const;
    // The demuxer sees the media data reach over bytes put into it.
    void HideInsertedBytes();
    // The demuxer sees no segment index, so that it reads every fragment
    // as it opens the file, as it does where there is none.
    void HideSegmentIndexes();
    // Fragments moved behind segment indexes put in front of them, whose
    // base data offsets still point where they were: the demuxer sees each
    // point at its own fragment's place.
    void RepairMovedFragments();
    // Where the bytes put into the media data begin, told by the first
    // picture that lies behind them; reported as damage.
    void LocateInsertedBytes(const char* path);
    // Whether video sample `index`, `shift` bytes from where the index puts
    // it, is a whole picture (its units fill it exactly).
    bool WholeVideoSampleAt(uint32_t index, int64_t shift, int lengthSize) const;

    CFileDescriptor m_fd;
    int64_t m_size = 0;
    std::unique_ptr<CDescriptorIo> m_io; // the demuxer's input over m_fd
    AVFormatContext* m_format = nullptr; // owned
    AVStream* m_streams[kTrackCount] = {};
    TrackInfo m_tracks[kTrackCount];
    std::string m_undecoded[kTrackCount];
    int m_otherSoundTracks = 0;
    CMp4TrackTimes m_times[kTrackCount];
    int64_t m_firstTime[kTrackCount] = {}; // the demuxer's decode time of each track's first sample
    // Where the timeline starts on the tracks' clocks (microseconds), when
    // every track lies in fragments whose decode times start late; else 0.
    // The tracks' times are on their own clocks: ToUs, ToMs and FromUs
    // count from there.
    int64_t m_originUs = 0;
    // Where each track's media ends, in its units from its first sample's
    // decode time (a track in fragments: on the fragments' clock).
    int64_t m_mediaEnd[kTrackCount] = {};
    // Stored samples delivered for one edit: from `first` to `last`, from
    // SampleAt's `position` on.
    struct Run
    {
        uint32_t first = 0;
        uint32_t last = 0;
        size_t edit = 0;
        uint32_t position = 0;
    };
    std::vector<Run> m_runs[kTrackCount];
    // Pictures an edit between others needs and does not show lie this much
    // before where they would lie (track units), before 0.
    int64_t m_hiddenShift = 0;
    // The video's sync samples delivered: the position and the time from
    // which each serves, in the order of the timeline.
    std::vector<std::pair<uint32_t, int64_t>> m_keys;
    // The video's samples of a file without an index (m_format null), and
    // when each is shown.
    std::vector<CMediaDataScan::Picture> m_scanned;
    std::vector<int64_t> m_scannedShown;
    uint64_t m_creationTime = 0;
    std::optional<Mp4Box> m_movie;
    std::vector<Mp4Box> m_segmentIndexes; // the top-level 'sidx' boxes
    std::vector<Mp4Box> m_fragments;      // the top-level 'moof' boxes
    // Bytes put into the media data: the head of that box, where its size
    // points and how many bytes lie from there to the box behind them (or to
    // the file's end); the samples from m_shiftedFrom on lie that much
    // further than the index says, those from m_lostFrom to it are lost.
    int64_t m_mediaAt = -1;
    int64_t m_insertedAt = -1;
    int64_t m_inserted = 0;
    int64_t m_lostFrom = INT64_MAX;
    int64_t m_shiftedFrom = INT64_MAX;
};
