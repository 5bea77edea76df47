#pragma once

// One opened .264/.mdv recording: a container of up to 16 channels whose
// files begin with "h264/g711", hold a header, per-channel media information,
// an index of their frames and then the frames (a 24-byte head and the data
// each). A reader delivers the video and sound of the channel it was opened
// for and every information frame (GPS, G-sensor) of the file, converted to
// the contract's payload. Frames that do not fit the 512000-byte frame
// buffer end the reading. Key-frame steps go forward only.

#include "RecFile.h"

#include <array>
#include <memory>
#include <vector>

class CFileMdv : public CRecFile
{
public:
    CFileMdv();
    ~CFileMdv() override;

    // 0 opened, 1 not this format or damaged. The read position is left
    // inside the file: callers rewind with SeekBegin before reading.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first key frame of the lead channel or of the opened channel,
    // whichever lies first in the file (the first frame when the index
    // holds none); 1 when not open.
    int SeekBegin() override;
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the lead channel's last key frame at or before `pts`; the position
    // stays when there is none. Always 0.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame of the opened channel; 1 at the end.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // Always 1: the format offers no step back.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

    // The "config.ini" switch [CONFIG] VALUE: non-zero delivers channel 0's
    // sound to readers opened for channel 4. Set at library load.
    static void SetChannelFourSound(bool on);

private:
    struct IndexEntry
    {
        int type; // RecFrameType of the tag, -1 for an unknown tag
        int32_t channel;
        int64_t pts;
        uint32_t offset; // of the frame head
    };
    struct FrameHead
    {
        int type; // RecFrameType
        int32_t channel;
        int64_t pts;
        uint32_t length;
    };

    // Bytes of the frame area, read through a window of the file so that
    // walking past other channels' frames costs no system call per frame.
    bool ReadFrameBytes(int64_t offset, uint8_t* out, size_t size);
    // The head of the frame at the read position, its tag and length
    // checked (the data must fit the frame buffer). False at the end or for
    // a damaged frame.
    bool ReadFrameHead(FrameHead& head);
    // Moves the read position past the frame.
    void SkipFrame(const FrameHead& head);
    // Reads the frame's data into the frame buffer and moves past it.
    bool LoadFrame(const FrameHead& head);
    // The pts of the first video frame from the read position on.
    bool FirstVideoPts(int64_t& pts);
    // Notes each channel's first key frame in the index that lies in the file.
    void FindFirstKeyFrames();
    // Null when the channel (0..15) has none.
    const IndexEntry* FirstKeyFrame(int32_t channel) const;
    bool UsableEntry(const IndexEntry& entry) const;
    // What a read delivers: the opened channel's video and sound (channel
    // 0's sound too for channel 4 when the switch is on) and every
    // information frame.
    bool IsDelivered(const FrameHead& head) const;
    bool IsOwnKeyFrame(const FrameHead& head) const;
    // Delivers the next frame that `wanted` takes, passing over the others;
    // 1 at the end or at damage.
    int DeliverNext(_tagFrameInfo* frame, bool (CFileMdv::*wanted)(const FrameHead&) const);
    // Fills `frame` with the loaded frame (an information frame converted).
    void Deliver(const FrameHead& head, _tagFrameInfo* frame);
    void PrintContext(const char* where) const;
    void ReadMediaInfo(int channel);
    // Converts an information frame's data in the frame buffer.
    uint32_t ConvertInfoFrame(uint32_t length);

    // All guarded by m_lock.
    int m_fd = -1;
    int64_t m_fileSize = 0;
    int64_t m_position = 0; // of the next frame head
    int32_t m_duration = 0; // the header's, for the diagnostics
    std::vector<IndexEntry> m_index;
    std::array<int, kMaxGroupChannels> m_firstKeyFrame{}; // index entry per channel, -1 for none
    int m_currentIndex = 0;                   // index entry of the last seek plus the key frames read since
    int m_channel = 0;                        // opened for
    int m_leadChannel = 0;                    // whose first key frame comes first
    std::unique_ptr<uint8_t[]> m_frameBuffer; // 512000 bytes, made by the first read
    std::unique_ptr<uint8_t[]> m_window;      // of ReadFrameBytes, made by the first read
    int64_t m_windowStart = 0;
    size_t m_windowLength = 0;
    uint8_t m_infoBuffer[10240] = {}; // the converted information payload
};
