#pragma once

// One opened .264/.mdv recording: a container of up to 16 channels whose
// files begin with "h264/g711", hold a header, per-channel media information,
// an index of their frames and then the frames (a 24-byte head and the data
// each). A reader delivers the video and sound of the channel it was opened
// for and every information frame (GPS, G-sensor) of the file, converted to
// the contract's payload. Key-frame steps go forward only. A damaged frame
// (an unknown tag, a length beyond the 512000-byte frame buffer or beyond
// the file) does not end the reading: the reader resumes at the next whole
// frame and reports the bytes it passed over (ReadProblemReport.h). So does
// a frame whose time lies more than a day outside the header's times, and a
// run of frames out of their place in time (CFrameOrder: a copy of the
// recording's own later or earlier frames, blocks of it swapped). The
// file's span is its pictures' own, from the first to the last whole one
// (of any channel); header times the pictures contradict (a damaged header)
// are reported at the open. An index count below zero or beyond the index
// area is reported, and the frames are read without the index. A file cut short
// (it ends before the frame data its header counts, as a card pulled while
// recording leaves it) plays as far as its whole frames reach, its end and
// length are those of its last whole frame, and the cut is reported once
// per reader from the open on, with the seconds that remain; a cut file
// without one whole frame does not open. Asked for information frames only, a read finds the
// next one in the index (which lists every frame in file order) and reads
// that frame's bytes alone; where the index does not lead to it (damage,
// frames past its last entry), the read is the ordinary one.

#include "FrameOrder.h"
#include "ReadProblemReport.h"
#include "RecFile.h"
#include "SharedFileBlocks.h"

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CFileMdv : public CRecFile
{
public:
    // What the reader is opened for. A reader for a listing gives the file's
    // information alike, but reads of its index only what the open's first
    // read brings (the first 1920 entries; all of a cut file's): its seeks
    // and its resumes after damage know no later entry. It looks for no
    // first key frames (its start is the first frame) and no lead channel.
    enum class Use
    {
        Listing,
        Playback,
    };

    explicit CFileMdv(Use use = Use::Playback);
    ~CFileMdv() override;

    // 0 opened, 1 not this format or damaged. The read position is left
    // inside the file: callers rewind with SeekBegin before reading.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first key frame of the lead channel or of the opened channel,
    // whichever lies first in the file (the first frame when the index
    // holds none); 1 when not open.
    int SeekBegin() override;
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the lead channel's last key frame at or before `pts`; the position
    // stays when there is none. Always 0.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The next key frame of the opened channel; 1 at the end.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // Always 1: the format offers no step back.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

    // The "config.ini" switch [CONFIG] VALUE: non-zero delivers channel 0's
    // sound to readers opened for channel 4. Set at library load.
    static void SetChannelFourSound(bool on);

private:
    struct IndexEntry
    {
        int type; // RecFrameType of the tag, -1 for an unknown tag
        int32_t channel;
        int64_t pts;
        uint32_t offset; // of the frame head
    };
    struct FrameHead
    {
        int type; // RecFrameType
        int32_t channel;
        int64_t pts;
        uint32_t length;
    };
    // The stream a frame belongs to, for the frame order: its kind and
    // channel.
    static int64_t StreamOf(const FrameHead& head)
    {
        return int64_t{head.type} << 32 | static_cast<uint32_t>(head.channel);
    }

    enum class HeadCheck
    {
        Whole,   // a known tag and a length that the buffer holds and the file holds whole
        Damaged, // an unknown tag, or a length that cannot be right
        End,     // fewer bytes than a head's are left
    };

    // Bytes of the frame area, read through a window of the file so that
    // walking past other channels' frames costs no system call per frame.
    bool ReadFrameBytes(int64_t offset, uint8_t* out, size_t size);
    // Fills the window from `offset` with up to `size` bytes; false when
    // not even a head's bytes are there.
    bool LoadWindow(int64_t offset, size_t size);
    // Up to `size` bytes at `offset`, through the blocks the file's other
    // readers share.
    size_t ReadShared(int64_t offset, uint8_t* out, size_t size);
    // The open's reads of the header and index, of no more bytes than they
    // ask for: a playback reader's go through the shared blocks, as the
    // other channels of its group read the same index; a listing's do not.
    size_t ReadHeadArea(int64_t offset, uint8_t* out, size_t size);
    // The frame head at `offset`, read and checked.
    HeadCheck ReadFrameHead(int64_t offset, FrameHead& head);
    // The head of the next whole frame from the read position on. Damage is
    // passed over to the next frame that lies whole in the file (the next
    // indexed frame, else the next frame tag found in the data), and the
    // bytes passed over are reported. False at the end, or when nothing
    // whole follows the damage.
    bool NextFrameHead(FrameHead& head);
    // Reports the cut when the reading ends before the header's frame end.
    void ReportCut();
    // The pts of the file's last whole video frame, of an index of `count`
    // entries; false when there is none. Notes where the whole frames end
    // (m_wholeEnd) and moves the read position.
    bool LastVideoPts(size_t count, int64_t& pts);
    // Where the next whole frame in its place after `damaged` begins, before
    // `limit`, or -1. `shift`: as InPlace.
    int64_t NextWholeFrame(int64_t damaged, int64_t limit, int64_t& shift);
    // The first whole frame in its place behind `damaged` of a channel
    // 0..15 whose tag lies at or after `from` and before `limit`, or -1.
    int64_t ScanForFrame(int64_t from, int64_t damaged, int64_t limit, int64_t& shift);
    // Whether the whole frame `head` found at `candidate`, behind damage
    // that began at `damaged`, lies in its place: the index entry of that
    // frame (its channel, time, kind and length) lies no further from where
    // the damage began than the bytes passed over, counting `shift` (the
    // bytes inserted before the frames read last) or none. Frames of
    // another place (a copy of later or earlier frames, blocks swapped) do
    // not; their times jump ahead or fall back. A frame the index does not
    // name cannot be judged, and is taken. Notes in `shift` the bytes
    // inserted before a frame taken.
    bool InPlace(int64_t candidate, const FrameHead& head, int64_t damaged, int64_t& shift);
    // The next whole frame from `from` on, before `limit`, as the reading
    // would find it, without reporting (for CFrameOrder's look ahead).
    std::optional<CFrameOrder::TimedFrame> TimedFrameFrom(int64_t from, int64_t limit);
    // The index entries of the frames of time `pts`; their order by time is
    // made when damage is first met, as only then is it needed.
    std::span<const uint32_t> EntriesAt(int64_t pts);
    // To a frame where the index places it.
    void MoveTo(int64_t offset);
    // To the frame of an index entry, which bytes inserted before it may
    // have moved.
    void SeekToEntry(const IndexEntry& entry);
    // Moves the read position past the frame.
    void SkipFrame(const FrameHead& head);
    // Reads the frame's data into the frame buffer and moves past it.
    bool LoadFrame(const FrameHead& head);
    // The pts of the first video frame from the read position on.
    bool FirstVideoPts(int64_t& pts);
    // Notes each channel's first key frame in the index that lies in the file.
    void FindFirstKeyFrames();
    // The offsets of the usable index entries, sorted; made when damage is
    // first met, as only then are they needed.
    const std::vector<uint32_t>& FrameOffsets();
    // The index entries held; a listing's are parsed on first use.
    const std::vector<IndexEntry>& Index() const;
    // Null when the channel (0..15) has none.
    const IndexEntry* FirstKeyFrame(int32_t channel) const;
    bool UsableEntry(const IndexEntry& entry) const;
    // What a read delivers: the opened channel's video and sound (channel
    // 0's sound too for channel 4 when the switch is on) and every
    // information frame.
    bool IsDelivered(const FrameHead& head) const;
    bool IsOwnKeyFrame(const FrameHead& head) const;
    // Delivers the next frame that `wanted` takes, passing over the others;
    // 1 at the end, or when nothing whole follows damage.
    int DeliverNext(_tagFrameInfo* frame, bool (CFileMdv::*wanted)(const FrameHead&) const);
    // Delivers the next information frame found through the index, reading
    // only its bytes; false, with the read position at a frame head, when
    // the index cannot tell which frame that is.
    bool DeliverIndexedInfo(_tagFrameInfo* frame);
    // Fills `frame` with the loaded frame (an information frame converted).
    void Deliver(const FrameHead& head, _tagFrameInfo* frame);
    void PrintContext(const char* where) const;
    // The index entries from the open's first read of `headLength` bytes
    // and, when the index runs past it and the reader is for playback or the
    // file cut short, a read of the rest (for playback, taken from another
    // reader of the same file that made them); false when the file holds
    // fewer than `count` entries and is not cut short.
    // A listing's reader may take `head` (see m_unparsedIndex).
    bool ReadIndex(std::unique_ptr<uint8_t[]>& head, size_t headLength, size_t count, bool cut);
    static std::vector<IndexEntry> ParseIndexEntries(const uint8_t* bytes, size_t length);
    void ReadMediaInfo(const uint8_t* head, size_t headLength, int channel);
    // Converts an information frame's data in the frame buffer.
    uint32_t ConvertInfoFrame(uint32_t length);

    const Use m_use;
    // All guarded by m_lock.
    int m_fd = -1;
    std::shared_ptr<CSharedFileBlocks> m_blocks; // of the frame area's and a playback open's reads; null when not shared
    int64_t m_fileSize = 0;
    int64_t m_position = 0; // of the next frame head
    int32_t m_duration = 0; // the header's, for the diagnostics
    int64_t m_frameEnd = 0; // the header's end of the frame data
    int64_t m_wholeEnd = 0; // where the whole frames end, found by the open
    ReadReason m_cutReason; // of a file cut short: what remains
    // Frame times outside these are damage.
    int64_t m_earliestPts = std::numeric_limits<int64_t>::min();
    int64_t m_latestPts = std::numeric_limits<int64_t>::max();
    // Shared with the file's other playback readers; null when not open or
    // without entries.
    // A listing's open rarely looks at an entry (only where it meets
    // damage), so it keeps the entries its first read brought as bytes
    // (m_unparsedIndex: that read's bytes, kept till the close, the entries
    // from kIndexStart) and Index() parses them when first asked.
    mutable std::shared_ptr<const std::vector<IndexEntry>> m_index;
    std::unique_ptr<uint8_t[]> m_unparsedIndex;
    size_t m_unparsedLength = 0;          // bytes of entries in m_unparsedIndex
    size_t m_indexSize = 0;               // entries held, parsed or not
    std::vector<uint32_t> m_frameOffsets; // of FrameOffsets, for resuming after damage
    bool m_frameOffsetsMade = false;
    std::vector<uint32_t> m_entriesByPts; // of EntriesAt: index entries in time order
    bool m_entriesByPtsMade = false;
    // Where the frames read lie in the file less where the index places
    // them: the bytes inserted before them, as the last frame taken behind
    // damage told.
    int64_t m_shift = 0;
    int64_t m_aheadShift = 0; // the same, of TimedFrameFrom's look ahead
    // Judges whether the frames read stand in their place in time; afresh
    // wherever the reading moves to a frame the index names.
    CFrameOrder m_order;
    std::array<int, kMaxGroupChannels> m_firstKeyFrame{}; // index entry per channel, -1 for none
    int m_currentIndex = 0;                   // index entry of the last seek plus the key frames read since
    int m_channel = 0;                        // opened for
    int m_leadChannel = 0;                    // whose first key frame comes first
    std::unique_ptr<uint8_t[]> m_frameBuffer; // 512000 bytes, made by the first read
    std::unique_ptr<uint8_t[]> m_window;      // of ReadFrameBytes, made by the first read
    size_t m_windowCapacity = 0;              // of m_window
    int64_t m_windowStart = 0;
    size_t m_windowLength = 0;
    uint8_t m_infoBuffer[10240] = {}; // the converted information payload
    CDamageReport m_damage;           // what this reader passed over
    bool m_reportDamage = false;      // off while the open looks through the frames
    // On while the open reads a few frame heads, or a read one indexed
    // frame: a playback reader's ask for only their bytes, not for a window
    // or a shared block they would not use; a listing's, which a large
    // folder makes by the ten thousand, read a small window straight from
    // the file, as the heads its open reads lie together (the channels'
    // first key frames, the frames behind the last indexed one) and each
    // read is a system call.
    bool m_directReads = false;
};
