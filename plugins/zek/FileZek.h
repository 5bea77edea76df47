#pragma once

// One opened .hdt recording (one channel per file). Time stamps are the
// recorder's time of day: a frame that lies more than 12 hours before the
// file's start time was recorded after midnight and counts a day later, so
// a recording that passes midnight keeps running forward. Video frames
// carry their text records as an information frame in the second record.
//
// Damage: a frame that cannot be whole (a length above 1048575 bytes, bytes
// running past the file) is passed over to the next key frame the index
// names behind it, and the bytes passed over are logged.

#include "HdtFile.h"
#include "InfoPayload.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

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
    // To the key frame the index names for the second before `pts`'s
    // second (the last one for a time behind the index); 1 when the file has
    // no index.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame with its information frame; 1 at the end.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // Always 1: the format offers no step back.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    // The next whole frame, resuming behind damage; false at the end.
    bool NextFrame(CHdtFile::Frame& frame);
    void Deliver(const CHdtFile::Frame& frame, _tagFrameInfo* out, _tagFrameInfo* infoFrame);
    int64_t FramePts(int32_t timeOfDayMs) const;

    // All guarded by m_lock.
    CHdtFile m_file;
    std::string m_filePath;
    CDamageReport m_damage;                      // what this reader passed over
    uint8_t m_info[CInfoPayload::kMaxSize] = {}; // the converted text records
};
