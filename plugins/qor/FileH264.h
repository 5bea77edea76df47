#pragma once

// One opened .grec recording: a 200-byte header, a data area of tagged
// chunks (video, sound, information records) and, behind the data, an
// optional index of key frames with their information records. A chunk is a
// 4-byte tag (the channel byte 0x00..0x3F and the kind) and its length, a
// 32-byte head for video and a 16-byte head otherwise, then its data. The
// reader delivers every chunk of the file in order: video pieces of 1452
// bytes are joined to the frame they belong to, and information records are
// converted to the contract's payload.
//
// Damage: a head whose chunk could not be whole (a length outside the format
// or the 512000-byte chunk buffer, a chunk running past the data area) is no
// chunk; the reader scans on to the next valid head and logs what it passed
// over. Time stamps that run backwards never make a duration negative; a
// time more than a day from the recording's start is damage: an index entry
// holding one is dropped, a frame holding one is passed over, both reported,
// and so are index records that name no chunk, and chunks out of their
// place in time (CFrameOrder). The recording ends with its
// last whole picture (the index names key frames only); the index is found
// behind bytes inserted into the data. A file whose data end lies behind
// the file (its index lost), or an unclosed one that ends inside a chunk,
// was cut short and is reported so at the open; a start time the first
// picture contradicts is reported and replaced.

#include "FrameOrder.h"
#include "InfoPayload.h"
#include "ReadProblemReport.h"
#include "RecFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileH264 : public CRecFile
{
public:
    CFileH264();
    ~CFileH264() override;

    // 0 opened; 1 without the header's magic, or without a video chunk at
    // the data start and one at its end when there is no index.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the data start; 1 when not open.
    int SeekBegin() override;
    // The next chunk's frame; 1 at the data end. Information records without
    // information are passed over.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the latest key frame at or before `pts` (the first one for a time
    // before it), found through the index or by estimating the position and
    // walking the pictures from there; 1 when `pts` lies outside the
    // recording or no key frame is found.
    int SeekIFrame(int64_t pts, int reserved) override;
    // Key-frame steps: the first of a run delivers the key frame of the last
    // delivered time, the next ones the key frame after (BackwardIFrame) or
    // before it (ForwardIFrame), with the key frame's information record in
    // `infoFrame` when the index names one. 1 past the first or last.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    enum class Kind
    {
        KeyVideo,
        Video,
        Audio,
        Info,
        Other // "3dc": a chunk without a frame
    };
    struct Chunk
    {
        int64_t offset = 0;
        Kind kind = Kind::Other;
        uint32_t tag = 0;
        uint32_t headSize = 0;
        uint32_t length = 0;       // of the data behind the head
        uint32_t backDistance = 0; // video: to the previous key frame's head
        int64_t pts = 0;           // video and sound

        int64_t DataOffset() const { return offset + headSize; }
        int64_t End() const { return offset + headSize + length; }
    };
    struct IndexEntry
    {
        uint32_t keyOffset;  // of the key frame's chunk
        uint32_t infoOffset; // of its information record's chunk, 0 for none
        int64_t pts;
        int64_t recordAt; // of the index record in the file
    };
    enum class Step
    {
        None,
        Later,  // BackwardIFrame's run
        Earlier // ForwardIFrame's run
    };

    void SetAudioFormat(uint32_t audioType, uint32_t channels, uint32_t sampleRate, uint32_t bits);
    void ReadIndex();
    // Whether the index block begins at the data end the header names, or
    // (bytes having been inserted into the data) a whole number of records
    // before the file's end behind it; the data end moves there.
    bool FindIndexBlock();
    // Reports a recording cut short once: where its last whole chunk ends
    // before the header's data end (`declaredEnd`, 0 for none) or the end of
    // the data.
    void ReportCut(int64_t declaredEnd);
    // Drops and reports the index entries whose time cannot be one of the
    // recording (PtsNear of its first chunk's).
    void DropImpossibleIndexTimes();
    bool FindTimeRange();

    // The buffered file bytes from `offset` on, at most up to the data end;
    // the buffer is loaded from `offset` when it holds fewer than `need` of
    // them. Null when fewer than `need` lie before the data end.
    const uint8_t* Buffered(int64_t offset, size_t need, size_t& available);
    // A valid chunk head at `offset` whose whole chunk lies in the data area
    // and fits the buffer.
    bool ParseChunk(int64_t offset, Chunk& chunk);
    // The first valid chunk at or after `from` and before `limit` (a key
    // frame only with `keyOnly`).
    bool FindChunk(int64_t from, bool keyOnly, Chunk& chunk, int64_t limit = INT64_MAX);
    // Video and sound chunks carry a time of their own.
    static bool HasTime(const Chunk& chunk);
    // The next chunk with a time reading would deliver from `from` on (one
    // that begins before `limit`), nothing reported.
    bool FindTimedChunk(int64_t from, Chunk& chunk, int64_t limit);
    enum class Wanted
    {
        Any,
        Video,
        Key
    };
    static bool IsWanted(const Chunk& chunk, Wanted wanted);
    // The last valid chunk of the kind wanted that begins before `before`.
    bool FindBefore(int64_t before, Wanted wanted, Chunk& chunk);
    // The chunk's data, buffered whole.
    const uint8_t* ChunkData(const Chunk& chunk);

    int ReadChunkFrame(_tagFrameInfo* frame);
    void DeliverVideo(const Chunk& chunk, const uint8_t* data, _tagFrameInfo* frame);
    // Converts an information record into m_info; its length.
    uint32_t ConvertInfo(const Chunk& chunk, const uint8_t* data);

    // Index steps and the scanning steps of a file without an index.
    int StepByIndex(Step direction, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    int StepByScan(Step direction, _tagFrameInfo* frame);
    // The last entry at or before `pts` (the first when none is).
    size_t EntryAtOrBefore(int64_t pts) const;
    // Delivers the key frame of an entry and its information record; false
    // when the entry does not point at a key frame.
    bool DeliverEntry(const IndexEntry& entry, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    void DeliverKeyFrame(const Chunk& chunk, const uint8_t* data, _tagFrameInfo* frame);
    int SeekByIndex(int64_t pts);
    // From `key` (at or before `pts`, or the first key frame) to the latest
    // key frame at or before `pts`, which `key` becomes.
    bool WalkToLatestKey(Chunk& key, int64_t pts);
    int SeekByEstimate(int64_t pts);
    void PositionAt(const Chunk& keyFrame);

    // All guarded by m_lock.
    int m_fd = -1;
    std::string m_filePath;
    CDamageReport m_damage; // what this reader passed over
    CFrameOrder m_order;    // judges whether chunks read stand in their place in time
    int64_t m_fileSize = 0;
    int64_t m_dataStart = 0;
    int64_t m_dataEnd = 0;
    uint32_t m_formCode = 0;
    std::vector<IndexEntry> m_index;

    std::unique_ptr<uint8_t[]> m_buffer; // the chunk buffer, file bytes from m_bufferStart
    int64_t m_bufferStart = 0;
    size_t m_bufferLength = 0;

    int64_t m_position = 0;                      // where the next read looks for a chunk
    int64_t m_lastPts = 0;                       // of the last video or sound delivered
    int64_t m_lastKeyOffset = 0;                 // of the last key frame read, sought or stepped to
    std::vector<uint8_t> m_pieces;               // 1452-byte video pieces waiting for the rest of their frame
    std::vector<uint8_t> m_joined;               // the frame they make, as delivered
    uint8_t m_info[CInfoPayload::kMaxSize] = {}; // the converted information record
    Step m_step = Step::None;
    size_t m_stepEntry = 0; // the index entry the step run stands on
};
