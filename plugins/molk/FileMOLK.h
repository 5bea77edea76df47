#pragma once

// One opened .svr recording: one channel per file, a 56-byte header, an
// index of the key frames (16-byte entries, at most 4092) right behind it,
// and from 0x10000 the frames, each a 32-byte head and its bytes. A reader
// delivers the video, the sound and the GPS readings (converted to the
// contract's payload) in file order. Key-frame steps follow the index, both
// ways, relative to the last key frame delivered.
//
// A frame whose head cannot be right (its sizes do not fit the 512000-byte
// frame buffer, each other or the file) is damage: reading goes on at the
// next key frame of the index behind it, and the skipped bytes are
// reported. So is a frame or index entry whose time lies more than a day
// from the recording's start: it is passed over, never delivered with that
// time. Operations take the reader's lock.

#include "FileWindow.h"
#include "InfoPayload.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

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
    // nothing delivered. 1 at the end of the data.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the first key frame of the index at or after `pts`; 1 when there is none.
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
    enum class ReadResult
    {
        Delivered, // into the frame record (length 0 for an unknown kind)
        End,       // the data ends here
        Damaged,   // the head at the read position cannot be right
        Passed,    // a frame whose time cannot be the recording's, passed over and reported
    };

    // The frame at the read position, delivered and passed; the position
    // stays at a damaged head.
    ReadResult ReadAtPosition(_tagFrameInfo* frame);
    // Moves past damage to the next key frame of the index; false when none follows.
    bool ResumeAfterDamage();
    // Reads the key frame of index entry `entry`; false when it is not one.
    bool ReadKeyFrame(size_t entry, _tagFrameInfo* frame);
    // The GPS reading's payload in the information buffer; its size.
    uint32_t ConvertGpsReading(const uint8_t* reading, uint32_t length);
    // The file's time range from the header, else the index; drops and
    // reports the index entries whose time cannot be the recording's.
    void SetTimeRange(const uint8_t* header);

    // All guarded by m_lock.
    CFileWindow m_file;
    CDamageReport m_damage;          // what this reader passed over
    std::vector<IndexEntry> m_index; // the entries that point at a frame head inside the file
    int64_t m_position = 0;          // of the next frame head
    size_t m_keyIndex = 0;           // index entry of the next key frame
    uint8_t m_infoBuffer[CInfoPayload::kMaxSize] = {};
};
