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
// showing each track from 0 to its end, as its edit list says; the samples a
// track holds are those its shown part needs, from the key frame its first
// picture needs (the text sample that lasts into 0, the sound frame before
// the one that does, which its decoder needs) to the last one shown before
// its end. A file cut before its index was written has, where its media data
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
        // The samples from the first the shown part needs to the last.
        uint32_t first = 0;
        uint32_t samples = 0;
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
    // Sample `index` (from 0) of the track; false beyond its samples.
    bool SampleAt(Track track, uint32_t index, Sample& sample) const;
    // The sample's bytes into `out` (resized to them); false when they do not
    // lie in the file.
    bool Read(const Sample& sample, std::vector<uint8_t>& out) const;
    // The last video sync sample shown at or before `time`; the first when
    // none is; none when the video has no sync sample.
    std::optional<uint32_t> KeyShownAt(int64_t time) const;
    // The first sample of the track to read for what it shows at `time`,
    // from its first (its first when none is shown by then): the last one
    // shown at or before the time, and for sound the frame before that,
    // which the decoder needs to begin.
    uint32_t SampleToReadAt(Track track, int64_t time) const;
    // Milliseconds (microseconds) of a track's time, rounded down; the time
    // of a microsecond, rounded up (a time shown at a microsecond, rounded
    // down, is then at or before it).
    int64_t ToMs(Track track, int64_t time) const;
    int64_t ToUs(Track track, int64_t time) const;
    int64_t FromUs(Track track, int64_t us) const;
    // The movie's creation time, seconds since 1904 (0 when unset).
    uint64_t CreationTime() const { return m_creationTime; }

private:
    CMp4Source() = default;
    bool OpenFormat();
    void FindTracks();
    // Each track's times, the part of it shown, and its video's sync samples.
    void ReadTrackTimes();
    // The samples the shown part of each track needs, and the video's sync
    // samples among them.
    void FindShownSamples();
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
    std::vector<uint32_t> m_keys;           // the video's sync samples, in their order
    // The video's samples of a file without an index (m_format null), and
    // when each is shown.
    std::vector<CMediaDataScan::Picture> m_scanned;
    std::vector<int64_t> m_scannedShown;
    uint64_t m_creationTime = 0;
    std::optional<Mp4Box> m_movie;
    std::vector<int64_t> m_segmentIndexes; // where the top-level 'sidx' boxes begin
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
