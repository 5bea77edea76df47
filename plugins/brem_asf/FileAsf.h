#pragma once

// One opened ASF recording of the partner recorders, read through the ASF
// reader libvoskel: its video (payloads with their first length field
// turned into a start code, and the header's parameter sets in front of key
// frames that lack their own), its sound and its side data as information
// frames. The reader's position is libvoskel's; key frames are stepped
// forward only.
//
// Only what the player decodes is delivered: H.264 or H.265 pictures and
// linear PCM, G.711, G.726 or AAC sound (AAC behind ADTS headers). A track
// of another codec is told at the open (ReportNotDecoded, naming the codec
// as users know it) and by its not-decoded codec id, and its frames are not
// delivered; a file with nothing the player decodes does not open and tells
// why (TellRefusal, naming each track's codec). Picture and sound streams
// beside the first of each are told at the open with their count, and sound
// whose description a damaged header lost as of a codec not told. What
// libvoskel passed over is reported once per range, with the span of the
// recording it cost or repeats; a damaged header it read as mended and a
// file cut short once at each open (the cut with the length of the pictures
// that remain).
//
// The recording runs from its first frame to its last picture (its last
// sound without pictures), which the open reads from the last key frame
// on; it lasts to its last sound where the sound goes on past the pictures.

#include "AacTrackFormat.h"
#include "PartnerFiles.h"
#include "ReadProblemReport.h"
#include "RecFileC.h"
#include "Voskel.h"

#include <optional>
#include <vector>

class CFileAsf : public CRecFileC
{
public:
    // What the reader is opened for: to be read, or only to be measured by
    // the search (its file information and what its open reports), which
    // leaves it at the file's end and costs one libvoskel reader less.
    enum class Use
    {
        Play,
        Measure,
    };

    explicit CFileAsf(Use use = Use::Play);
    ~CFileAsf() override;

    // 0 opened; 1 when libvoskel cannot read the file, reads no frame of it,
    // or the file holds nothing the player decodes. Only the path is used.
    // The file information's begin and end are the first frame's time and
    // the last picture's.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the file's start; 1 when not open or the seek fails.
    int SeekBegin() override;
    // 4 when the video is H.265, VIDEO_CODEC_NOT_DECODED when it is of
    // another codec, else 0.
    int GetVideoDecode(int* videoCodec) override;
    // The next frame of any stream; a frame of no stream this reader
    // delivers, or a damaged one, comes with its time only (length 0). 1 at
    // the end.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the key frame at or before `pts` (a time before the start counts as
    // the start); 1 when the seek fails.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame; 1 when there is none.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // Always 1: no step back.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    // What of a file the player decodes.
    struct Playable
    {
        bool video = false;
        int audioCodec = AUDIO_CODEC_NONE; // none: no sound; AUDIO_CODEC_NOT_DECODED: sound of another codec
        int codecParam = 1;
        std::vector<ReadReason> notDecoded; // a reason for each track of another codec
        bool Sound() const { return audioCodec != AUDIO_CODEC_NONE && audioCodec != AUDIO_CODEC_NOT_DECODED; }
        bool Nothing() const { return !video && !Sound() && !notDecoded.empty(); }
        // Why a file of nothing the player decodes is not played: both
        // tracks named where both are of other codecs.
        ReadReason NothingReason() const;
    };
    static Playable PlayableOf(const ASF_FILE_INFO& info);
    // The length libvoskel tells: to the end of the last picture.
    static int DurationMs(const ASF_FILE_INFO& info);
    // Reports a header read as mended, and a cut with the length that
    // remains.
    static void ReportOpenDamage(const char* path, const ASF_FILE_INFO& info, int32_t remainMs);
    // The times of the last picture and the last sound frame of what the
    // player decodes, read on `reader` (moved near the end); none where
    // nothing of them is read there.
    struct LastMedia
    {
        std::optional<int64_t> pictureMs;
        std::optional<int64_t> soundMs;
    };
    static LastMedia LastMediaMs(void* reader, const ASF_FILE_INFO& info, const Playable& playable);
    // The start from the path, else from the file information.
    static PartnerStart StartOf(const char* path, const ASF_FILE_INFO& info);
    // Fills `frame` from a libvoskel frame and releases that frame.
    void Deliver(ASF_FRAME& read, _tagFrameInfo* frame);
    void ReportDamage(const ASF_FRAME& read, const char* what) const;
    // Reports the damage libvoskel passed over to reach the last frame.
    void ReportSkipped();

    const Use m_use;
    // All guarded by m_lock.
    void* m_reader = nullptr; // libvoskel's handle while open
    ASF_FILE_INFO m_info{};
    Playable m_playable;
    std::vector<uint8_t> m_buffer;        // every delivered frame; 2 MiB from the first, grown to the largest
    std::vector<uint8_t> m_parameterSets; // the header's, each behind a start code; or empty
    AacTrackFormat m_aac;                  // of AAC sound, for the ADTS headers its frames get
    CDamageReport m_damage; // what this reader passed over
};
