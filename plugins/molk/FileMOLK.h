#pragma once

// One opened .svr recording: one channel per file, a 56-byte header, an
// index of the key frames (16-byte entries, at most 4092) right behind it,
// and from 0x10000 the frames, each a 32-byte head and its bytes. A reader
// delivers the video, the sound and the GPS readings (converted to the
// contract's payload) in file order. Key-frame steps follow the index, both
// ways, relative to the last key frame delivered.
//
// A frame whose head cannot be right (its sizes do not fit the 512000-byte
// frame buffer, each other or the file, or its time lies more than a day
// from the recording's start) is damage: reading goes on at the next frame
// behind it that looks whole (a known kind, sizes that fit and a time of
// the recording, followed by another such frame or the file's end), and the
// skipped bytes are reported once. An index entry whose time cannot be the
// recording's is left out and reported. The recording ends with its last
// whole picture; a file that ends inside a frame or before key frames its
// index names is reported cut short at the open, and a header begin its
// first frame contradicts is reported and replaced. Frames out of their
// place in time (CFrameOrder) are passed over and reported. Operations take
// the reader's lock.

#include "FileWindow.h"
#include "FrameOrder.h"
#include "InfoPayload.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

#include <optional>
#include <vector>

class CFileMOLK : public CRecFile
{
public:
    CFileMOLK();
    ~CFileMOLK() override;

    // 0 opened, 1 not this format, marked not to be opened, or unreadable.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first frame; 1 when not open.
    int SeekBegin() override;
    // The next frame; a frame of an unknown kind is passed over with 0 and
    // nothing delivered. 1 at the end of the data (or of what damage leaves).
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the latest key frame at or before `pts` (the first one for a time
    // before it); 1 for a time after the last picture or when the file holds
    // no key frame.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The key frame of the index after the last one delivered; 1 when there is none.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The key frame of the index before the last one delivered; 1 when there is none.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    struct IndexEntry
    {
        int64_t offset; // of the key frame's head
        int64_t pts;
        int64_t entryAt; // of the entry in the file
    };
    struct FrameHead
    {
        int32_t kind;
        bool key;
        int32_t delivered; // the length delivered
        int32_t stored;    // the bytes behind the head
        int64_t pts;
    };

    // The head at `offset`, as it stands; nothing when the file ends first.
    std::optional<FrameHead> HeadAt(int64_t offset);
    // Whether the head's sizes fit each other, the frame buffer and the
    // file, and its time can be the recording's.
    bool IsWhole(int64_t offset, const FrameHead& head) const;
    bool WholeFrameAt(int64_t offset);
    bool KeyFrameAt(int64_t offset);
    // Video, sound and GPS readings carry a time of their own.
    static bool HasTime(const FrameHead& head);
    static int64_t FrameEnd(int64_t offset, const FrameHead& head);
    // The read position to `offset`, and the key index to the entries from there.
    void MoveTo(int64_t offset);
    // The next whole frame with a time from `from` on, as reading finds it
    // (for CFrameOrder), without reporting.
    std::optional<CFrameOrder::TimedFrame> TimedFrameFrom(int64_t from, int64_t limit);
    // Whether a frame that looks whole lies at `offset`, for resuming
    // behind damage: of a kind the recorders write, with bytes, and followed
    // by another such frame or the file's end.
    bool LooksLikeFrameAt(int64_t offset);
    // The head of the next whole frame from the read position on, which
    // moves to it: damage is passed over to the next frame that looks whole
    // and reported. Nothing at the end.
    std::optional<FrameHead> NextWholeFrame();
    // Delivers the next frame (length 0 for a kind the contract does not
    // know) and moves behind it; false at the end.
    bool ReadAtPosition(_tagFrameInfo* frame);
    // Reads the key frame of index entry `entry`; false when it is not one.
    bool ReadKeyFrame(size_t entry, _tagFrameInfo* frame);
    // The GPS reading's payload in the information buffer; its size.
    uint32_t ConvertGpsReading(const uint8_t* reading, uint32_t length);
    // The recording's begin from the header, checked against the first
    // frame (else the index's or the first frame's); drops and reports the
    // index entries whose time cannot be the recording's.
    void SetTimeRange(const uint8_t* header);
    // The end and length from the last whole video frame; a file that ends
    // inside a frame, or before key frames its index names, is reported cut
    // short.
    void FindEnd(bool indexRunsPastEnd);

    // All guarded by m_lock.
    CFileWindow m_file;
    CDamageReport m_damage;          // what this reader passed over
    CFrameOrder m_order;             // judges whether frames read stand in their place in time
    bool m_reporting = true;         // off while the open looks for the end
    std::vector<IndexEntry> m_index; // the entries that point at a frame head inside the file
    int64_t m_position = 0;          // of the next frame head
    size_t m_keyIndex = 0;           // index entry of the next key frame
    uint8_t m_infoBuffer[CInfoPayload::kMaxSize] = {};
};
