#pragma once

// One opened MP4 recording: an H.264 or H.265 video track, an AAC sound
// track and a timed-text track of GPS, G-sensor and status readings, read
// sample by sample and delivered in time order as the core expects them:
// video with start codes (the parameter sets in front of key frames), AAC
// frames with ADTS headers, information frames built from the text samples.
// A sample that cannot be read or split into units is passed over and
// reported once (ReadProblemReport.h); reading goes on with the next.

#include "Mp4Source.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

#include <memory>
#include <vector>

class CFileMp4 : public CRecFile
{
public:
    CFileMp4();
    ~CFileMp4() override;

    // 0 opened; 1 when the file is no MP4 file or has neither video nor
    // sound. Only the path is used.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // Every track back to its first sample.
    int SeekBegin() override;
    // Of the frames pending on the tracks: a text frame not later than the
    // video frame, else a sound frame earlier than it, else the video frame;
    // after the video, the sound. 1 when nothing is left.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The video to its key frame at or before the time (the first key frame
    // for an earlier time), sound and text to their samples at that key
    // frame's time. 1 (nothing moved) when the video has no key frame.
    int SeekIFrame(int64_t pts, int reserved) override;
    // Reads on to the next key frame and delivers it; 1 at the end.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The key frame before the video sample read last, with sound and text
    // moved to its time; 1 when there is none.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    using Track = CMp4Source::Track;

    struct TrackState
    {
        uint32_t next = 0;             // the sample read next
        std::vector<uint8_t> sample;   // the bytes of the sample read last
        std::vector<uint8_t> frame;    // the frame made from it
        int type = REC_FRAME_VIDEO;
        int64_t ms = 0;
        bool pending = false;
    };

    // Reads samples of the track from its next one until one makes a frame
    // (pending) or none is left.
    void Fill(Track track);
    // Makes the frame of sample `index`; false (reported when damaged) when
    // it gives none.
    bool Load(Track track, uint32_t index);
    bool MakeVideo(TrackState& state, bool sync);
    void MakeSound(TrackState& state) const;
    void Deliver(TrackState& state, _tagFrameInfo* frame);
    // The sound and text tracks to their samples at the time.
    void AlignToTime(int64_t ms);

    // All guarded by m_lock.
    std::unique_ptr<CMp4Source> m_source;
    TrackState m_tracks[CMp4Source::kTrackCount];
    int m_lengthSize = 4;              // of the video samples' unit lengths
    std::vector<uint8_t> m_parameterSets; // start code + each set, or empty
    int m_aacIndex = 11;               // sampling-frequency index of the sound
    int m_aacChannels = 1;
    CDamageReport m_damage;
};
