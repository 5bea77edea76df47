#pragma once

// One opened MP4 recording: an H.264, H.265 or MPEG-4 Visual video track, an
// AAC sound track and a timed-text track of GPS, G-sensor and status
// readings, read sample by sample and delivered in the order they are
// decoded as the core expects them, at the times the file's edit lists show
// them (Mp4Source.h): video with start codes (the parameter sets, or the
// MPEG-4 Visual headers, in front of key frames; a sync sample without an
// IDR picture, a recovery point, is a key frame) at the times its pictures
// are shown (those the edits hide, needed for the pictures after them,
// before 0: the core decodes them and shows none before the recording's
// begin; one after the edits' end that pictures before it need, later than
// the recording's end, the last picture shown), AAC frames with ADTS
// headers at their own edit's times (from the frame before the one that
// lasts into 0: the decoder needs it to begin), information frames built
// from the text samples (one that lasts into an edit told at its start). The wave format is the one the sound
// decodes to: the track's own rate and channels. A sample that cannot be
// read or split into units is passed over and reported once
// (ReadProblemReport.h); reading goes on with the next. Pictures or sound of a codec the player
// does not decode are not delivered: the file's other track plays, and the
// track is reported as not decoded at each open, as are the sound tracks
// beyond the one played. A file without video says so (VIDEO_CODEC_NONE).

#include "Mp4Source.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

#include <memory>
#include <optional>
#include <vector>

class CFileMp4 : public CRecFile
{
public:
    CFileMp4();
    ~CFileMp4() override;

    // 0 opened; 1 when the file is no MP4 file or has neither video nor
    // sound that the player decodes (an MP4 file's reason is told to the
    // search, RecSearch.h). Only the path is used.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // Every track back to its first sample.
    int SeekBegin() override;
    // Of the frames pending on the tracks, in the order they are decoded on
    // the one timeline: a text frame not later than the video frame, else a
    // sound frame earlier than it, else the video frame; after the video,
    // the sound. 1 when nothing is left.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The video to its key frame shown at or before the time (the first key
    // frame for an earlier time; a key frame an edit needs and does not
    // show serves from that edit's start), sound and text to their samples
    // at that time. 1 (nothing moved) when the video has no key frame.
    int SeekIFrame(int64_t pts, int reserved) override;
    // Reads on to the next key frame and delivers it; 1 at the end.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The key frame before the video sample read last, with sound and text
    // moved to its time (one an edit needs and does not show: to the edit's
    // start, and the next step back, unless reading went past another key
    // frame meanwhile, goes on to the key frame before it); 1 when there is
    // none.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    using Track = CMp4Source::Track;

    struct TrackState
    {
        uint32_t next = 0;             // the sample read next
        std::vector<uint8_t> sample;   // the bytes of the sample read last
        std::vector<uint8_t> frame;    // the frame made from it
        int type = REC_FRAME_VIDEO;
        int64_t decodeUs = 0; // when it is decoded, for the order of delivery
        int64_t shownUs = 0;  // the frame's pts
        int64_t fromUs = 0;   // where a key frame serves from: its pts, or its edit's start
        bool pending = false;
    };

    // Reads samples of the track from its next position until one makes a frame
    // (pending) or none is left.
    void Fill(Track track);
    // Makes the frame of the sample at `position`; false (reported when
    // damaged) when it gives none.
    bool Load(Track track, uint32_t position);
    bool MakeVideo(TrackState& state, bool sync);
    void MakeMpeg4Video(TrackState& state, bool sync) const;
    void MakeSound(TrackState& state) const;
    void Deliver(TrackState& state, _tagFrameInfo* frame);
    // The sound and text tracks to their samples at the time (microseconds).
    void AlignToTime(int64_t us);
    // Every track to the first sample its shown part needs.
    void Rewind();
    // Reports the tracks not played (a codec the player does not decode,
    // sound tracks beyond the one played); codec ids tell the core of the
    // former.
    void TakeUndecodedTracks();

    // All guarded by m_lock.
    std::unique_ptr<CMp4Source> m_source;
    TrackState m_tracks[CMp4Source::kTrackCount];
    int m_lengthSize = 4;              // of the video samples' unit lengths
    std::vector<uint8_t> m_parameterSets; // start code + each set, or empty
    int m_aacIndex = 11;               // sampling-frequency index of the sound
    int m_aacChannels = 1;             // channel configuration of the sound
    // The position of the key frame an edit does not show that the last step
    // back delivered.
    std::optional<uint32_t> m_steppedBackTo;
    CDamageReport m_damage;
};
