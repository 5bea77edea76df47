#pragma once

// One opened recording of the frame library's family, read through the
// library (LibVorsk_V1, class CFF_VorskApi) with a library object of its
// own: frames of the file's channel, information frames converted, key
// frames stepped both ways. Its times are those of the recorder's clock
// (microseconds from 1970, as the other families' are): the start its name
// tells plus the library's time of the picture, so that the channels of a
// group that start at different seconds play at their own times. It runs
// from its first picture to its last.

#include "RecFileC.h"
#include "VorskApi.h"

#include <functional>
#include <memory>
#include <vector>

class CFileParse : public CRecFileC
{
public:
    CFileParse();
    ~CFileParse() override;

    // 0 opened; 1 when the library cannot open or describe the file. Only
    // the path is used: the file's own channel is read.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    int SeekBegin() override;
    // The next frame of a type the contract knows; 1 at the end.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the key frame at or before `pts`; 1 when the library finds none.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame, delivered; 1 when there is none.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The key frame before the one read last, delivered; 1 when there is none.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    // Calls the library, growing the frame buffer for a frame that does not
    // fit it (up to the library's largest frame).
    int CallRead(const std::function<int()>& read);
    // Fills `frame` from the frame record; false for a type the contract
    // does not know or information it cannot read.
    bool Deliver(_tagFrameInfo* frame, bool asKey);

    // All guarded by m_lock.
    std::unique_ptr<CFF_VorskApi> m_library;
    void* m_handle = nullptr; // the library's while open
    int m_channel = 0;        // the file's
    int64_t m_startPts = 0;   // the name's start, the library's time 0
    stFF_AVFrame_t m_frame{};
    std::vector<uint8_t> m_buffer; // the frame buffer, 512 KiB at first
    std::vector<uint8_t> m_info;   // the converted information payload
};
