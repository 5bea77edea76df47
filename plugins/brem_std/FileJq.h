#pragma once

// A recording of one channel on a recorder disk, opened by its virtual
// name (DiskNames.h) on the partition the folder check chose, read through
// the plug-in's file-style layer. Each frame is copied once from the disk
// reader's buffer into the reader's own and that buffer freed at once.
// Times: a video frame's pts is its time on the disk, and the recording
// begins with its first picture; sound and information frames take the pts
// of the last video frame.

#include "DiskFileLayer.h"
#include "DiskInfoRecord.h"
#include "RecFileC.h"

#include <array>
#include <vector>

class CFileJq : public CRecFileC
{
public:
    CFileJq();
    ~CFileJq() override;

    // Opens on the partition the plug-in's search object chose.
    int OpenFile(const char* path, int channel, const char* password, int reserved, int checkPassword) override;
    // 0 opened; 1 a name that is not a recording's, no partition, a disk or
    // record that cannot be read; 2 the disk's password was refused (asked
    // with checkPassword 1 and a non-null password list, whose first entry
    // is tried, or the default password without one), only the first time
    // since the plug-in was initialised: later the recording opens, and a
    // locked channel gives no frame.
    int OpenFile(const DiskPartition& partition, const char* path, int channel, const char* password, int reserved,
                 int checkPassword);
    int CloseFile() override;
    // To the recording's start; 1 when it is not open or cannot be sought.
    int SeekBegin() override;
    // 0 delivered; 1 at the end or on a disk error, after which every read
    // answers 1 until a seek or a key-frame step.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To a key frame at the pts (the first at or after its second, else the
    // last before it); 1, with the place unchanged, when none qualifies.
    int SeekIFrame(int64_t pts, int reserved) override;
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The video codec of the recording (4 H.265, else 0); 0.
    int GetVideoDecode(int* videoCodec) override;

private:
    // The next (forward in time) or previous key frame.
    int StepKeyFrame(bool forward, _tagFrameInfo* frame);
    // Copies a frame of the layer into the reader's buffers and describes
    // it in `frame`; frees the layer's buffer. 1 when it is larger than any
    // frame a recorder writes.
    int Deliver(uint8_t*& data, const _SFRAME_INFO& info, _tagFrameInfo* frame);
    void CloseOpened();

    // Guarded by m_lock, as every member of the base.
    void* m_open = nullptr;           // the layer's file handle; null while closed
    std::vector<uint8_t> m_frame;     // the delivered frame's bytes
    std::array<uint8_t, kDiskInfoPayloadBytes> m_info{}; // the delivered information payload
    int m_channel = 0;
    int64_t m_lastVideoPts = 0;
    bool m_readable = false;
    int m_videoCodec = VIDEO_CODEC_H264;
};
