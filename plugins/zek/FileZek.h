#pragma once

// One opened .hdt recording (one channel per file). Time stamps are the
// recorder's time of day: a frame that lies more than 12 hours before the
// file's start time was recorded after midnight and counts a day later, so
// a recording that passes midnight keeps running forward. Video frames
// carry their text records as an information frame in the second record.
//
// Damage: a frame that cannot be whole (no bytes, a length above 1048575
// bytes, bytes running past the file) is passed over to the next frame
// behind it (found by its head: a frame kind, a length and a time of the
// recording, and another such head behind it), as is a head whose time
// cannot be the recording's (its length is not trusted either), and frames
// out of their place in time are passed over (CFrameOrder); the bytes
// passed over are reported.
// The recording's length is that of its last whole video frame (the index
// names key frames only); a file that ends inside a frame or before key
// frames its index names is reported cut short at the open, as is a start
// time its first frame contradicts (the frame's time stands).

#include "FrameOrder.h"
#include "HdtFile.h"
#include "InfoPayload.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

#include <optional>
#include <string>

class CFileZek : public CRecFile
{
public:
    CFileZek();
    ~CFileZek() override;

    // 0 opened; 1 when the file cannot be read or holds less than a header.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first key frame of the index, or the first frame when there is
    // no index; 1 when not open.
    int SeekBegin() override;
    // The next frame: video with its information frame in `infoFrame`
    // (length 0 without text records), or sound. 1 at the end.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the latest key frame at or before `pts` (the first one for a time
    // before it, the last one for a time behind the frames); 1 when the file
    // holds no key frame.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame with its information frame; 1 at the end.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // Always 1: the format offers no step back.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    struct Placed
    {
        int64_t offset;
        CHdtFile::FrameHead head;
    };

    // The next whole frame, resuming behind damage; false at the end.
    bool NextFrame(CHdtFile::Frame& frame);
    // The head of the next frame reading would deliver from `from` on (one
    // that begins before `limit`), its bytes not read and nothing reported.
    std::optional<Placed> NextHeadFrom(int64_t from, int64_t limit);
    // The same as CFrameOrder looks at it.
    std::optional<CFrameOrder::TimedFrame> TimedFrameFrom(int64_t from, int64_t limit);
    void Deliver(const CHdtFile::Frame& frame, _tagFrameInfo* out, _tagFrameInfo* infoFrame);
    int64_t FramePts(int32_t timeOfDayMs) const;
    // The header's start checked against the first frame's time.
    void CheckStartTime();
    // The time of day of a frame at `offset` that holds bytes; the
    // position moves.
    std::optional<int32_t> FrameTimeAt(int64_t offset);
    // The recording's end and length from its last whole video frame; a
    // file that ends inside a frame, or before key frames its index names,
    // is reported cut short.
    void FindEnd();
    // Whether a time of day can be one of the recording's: from a little
    // before its start to a little behind the last second its index names
    // (half a day without an index), across midnight.
    bool TimeFits(int32_t timeOfDayMs) const;
    // Milliseconds between two times of day, across midnight.
    static int64_t TimeApartMs(int32_t a, int32_t b);
    // A head with bytes: one of length 0 (a zeroed block) is no frame.
    static bool IsFrame(const CHdtFile::Frame& frame);
    // Reports damage passed over, unless the open is looking for the end.
    void Skipped(int64_t offset, int64_t bytes);

    // All guarded by m_lock.
    CHdtFile m_file;
    std::string m_filePath;
    CDamageReport m_damage;                      // what this reader passed over
    CFrameOrder m_order;                         // judges whether frames read stand in their place in time
    bool m_reporting = true;                     // off while the open looks for the end
    int32_t m_startMs = 0;                       // the recording's start, time of day
    int64_t m_reachMs = 0;                       // of TimeFits
    uint8_t m_info[CInfoPayload::kMaxSize] = {}; // the converted text records
};
