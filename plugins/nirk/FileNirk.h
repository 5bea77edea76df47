#pragma once

// One opened device-typed .h264 recording: a 592-byte header that names the
// recorder model (only two models' files are read), the start time and the
// recorder's texts; from 0x10000 tagged chunks: video chunks whose head is
// followed by an information block (GPS, G-sensor, the distance back to the
// previous key frame) and the picture, and audio chunks. A reader delivers
// every chunk in file order, the information block converted into an
// information frame beside its picture. There is no index: the chunk tags
// are the sync pattern, so bytes that hold no valid chunk are passed over
// (and reported) up to the next valid chunk; a seek estimates the place
// from the time and walks the pictures to the latest key frame at or
// before it. A picture whose time lies more than a day from the recording's
// start is damage: passed over and reported, so neither it nor the sound
// behind it carries that time; so are pictures out of their place in time
// (CFrameOrder), with the sound between them. The
// recording ends with its last whole picture; a file that ends before the
// chunk area's end its header names, or inside a chunk, was cut short and
// is reported so at the open. A chunk area's end that a whole chunk runs
// across or that the pictures behind it carry on from (bytes inserted before
// it), and a start time the first picture contradicts, are the header's
// damage: reported, and the chunks tell. Operations take the reader's lock.

#include "FileWindow.h"
#include "FrameOrder.h"
#include "InfoPayload.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

#include <optional>

class CFileNirk : public CRecFile
{
public:
    CFileNirk();
    ~CFileNirk() override;

    // 0 opened; 1 another recorder model, no key frame, or unreadable.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first chunk; 1 when not open.
    int SeekBegin() override;
    // The next chunk: its picture (with the information frame of its block
    // in `infoFrame`) or its sound; 1 at the end of the data.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the latest key frame at or before `pts` (the first one for a time
    // before it); 1 for a time outside the recording.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame after the read position (and after the last one
    // stepped to); 1 when there is none.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The key frame before the last chunk delivered (and before the last one
    // stepped to); 1 when there is none.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

    // The "config.ini" setting AudioType: non-zero makes every reader report
    // AudioCodecId 1. Set at library load.
    static void SetAudioType(int audioType);

private:
    enum class ChunkKind
    {
        Key,
        Video,
        Audio
    };
    struct Chunk
    {
        int64_t offset = 0;
        ChunkKind kind = ChunkKind::Audio;
        uint32_t size = 0;       // head, information block and data
        uint32_t dataLength = 0; // the picture's or the sound's bytes
        uint16_t infoLength = 0; // video: the information block's bytes
        int64_t pts = 0;         // video only
    };
    enum class Wanted
    {
        Any,
        Video,
        Key
    };

    static bool IsWanted(const Chunk& chunk, Wanted wanted);
    // The chunk whose tag lies at `offset` when its head is whole and it
    // fits the chunk area and the chunk buffer.
    std::optional<Chunk> ChunkAt(int64_t offset);
    // The first valid chunk of the kind wanted at or after `from` (and
    // before `limit`); chunks of other kinds are passed whole.
    std::optional<Chunk> FindForward(int64_t from, Wanted wanted, int64_t limit = INT64_MAX);
    // The recording's first key frame: the first of the chunks, unless it
    // lies more than a moment after the header's start and one behind it
    // (within CFrameOrder's look-ahead) agrees with that start.
    std::optional<Chunk> FirstKeyFrame(const SYSTEMTIME& headerStart);
    // The next picture reading would deliver from `from` on (one that
    // begins before `limit`), nothing reported.
    std::optional<Chunk> FindPicture(int64_t from, int64_t limit);
    // The last valid chunk of the kind wanted that begins before `before`.
    std::optional<Chunk> FindBackward(int64_t before, Wanted wanted);
    // Delivers the chunk and moves the read position behind it.
    void Deliver(const Chunk& chunk, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    // The information block's payload in the information buffer; 0 when the
    // block is too short to hold the readings.
    uint32_t ConvertInformation(const uint8_t* block, uint16_t length);
    // The key frame before `key`: by the back distance its block tells,
    // else by a backward scan.
    std::optional<Chunk> PreviousKeyFrame(const Chunk& key);
    // A key-frame step: forward in time, the next key frame after the read
    // position (the first step of a run) or after the last one stepped to;
    // back in time, the one before the last chunk delivered (the first step)
    // or before the last one stepped to. A step of the other way starts a
    // new run.
    int Step(bool forwardInTime, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);

    // All guarded by m_lock.
    CFileWindow m_file;
    CDamageReport m_damage;     // what this reader passed over
    CFrameOrder m_order;        // judges whether pictures read stand in their place in time
    int64_t m_areaEnd = 0;      // end of the chunk area
    int64_t m_position = 0;     // where the next read looks for a chunk
    int64_t m_chunkOffset = 0;  // of the last chunk delivered, or where a seek placed the reader
    int64_t m_lastVideoPts = 0; // the pts of sound chunks
    std::optional<Chunk> m_stepKey; // the last key frame a step delivered, while a run of steps lasts
    bool m_steppingForward = false; // the run is of BackwardIFrame steps (forward in time)
    bool m_steppingBack = false;    // the run is of ForwardIFrame steps (back in time)
    uint8_t m_infoBuffer[CInfoPayload::kMaxSize] = {};
};
