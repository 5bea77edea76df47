#pragma once

// One opened ASF recording of the partner recorders, read through the ASF
// reader libvoskel: its video (payloads with their first length field
// turned into a start code, and the header's parameter sets in front of key
// frames that lack their own), its sound and its side data as information
// frames. The reader's position is libvoskel's; key frames are stepped
// forward only.

#include "PartnerFiles.h"
#include "RecFileC.h"
#include "Voskel.h"

#include <optional>
#include <vector>

class CFileAsf : public CRecFileC
{
public:
    CFileAsf();
    ~CFileAsf() override;

    // 0 opened; 1 when libvoskel cannot read the file or reads no frame of
    // it. Only the path is used.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the file's start; 1 when not open or the seek fails.
    int SeekBegin() override;
    // 4 when the video is H.265, else 0.
    int GetVideoDecode(int* videoCodec) override;
    // The next frame of any stream; a frame of no stream this reader knows,
    // or a damaged one, comes with its time only (length 0). 1 at the end.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the key frame at or before `pts` (a time before the start counts as
    // the start); 1 when the seek fails.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame; 1 when there is none.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // Always 1: no step back.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

    struct Summary
    {
        int duration[3] = {}; // hours, minutes, seconds
        PartnerStart start;
    };
    // The search's view of a file, from a reader of its own; none when
    // libvoskel cannot read it.
    static std::optional<Summary> ReadSummary(const char* path);

private:
    // The start from the path, else from the file information.
    static PartnerStart StartOf(const char* path, const ASF_FILE_INFO& info);
    // Fills `frame` from a libvoskel frame and releases that frame.
    void Deliver(ASF_FRAME& read, _tagFrameInfo* frame);
    void ReportDamage(const ASF_FRAME& read, const char* what) const;

    // All guarded by m_lock.
    void* m_reader = nullptr; // libvoskel's handle while open
    ASF_FILE_INFO m_info{};
    std::vector<uint8_t> m_buffer; // every delivered frame; 2 MiB, grown to the largest
    std::vector<uint8_t> m_parameterSets; // the header's, each behind a start code; or empty
};
