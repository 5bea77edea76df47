#pragma once

// One opened recording of the partner recorders' AVI-like container: a
// RIFF/AVI header padded to 4096 bytes (frame period in microseconds at 32,
// video frame count at 48, video FourCC "H264" or "H265" at 112), a data
// chunk with the media chunks from 4096, a first index chunk the reader
// passes over, and a second index chunk: entry count at 4, audio FourCC
// ("g726", "0pcm", "711a", "711u") at 16, and from 32 the entries of 16
// bytes (tag, flags with 16 for a key frame, absolute offset of the chunk,
// payload length). A media chunk is its tag, its payload length, the
// payload, then a 16-byte time chunk whose bytes 8-15 hold its time stamp
// in microseconds.
//
// Every length and offset is checked against the file. A chunk whose head
// disagrees with its index entry, or that runs past the file, is passed
// over and reported; reading goes on at the next entry.

#include "PartnerFiles.h"
#include "RecFileC.h"
#include "RegularFile.h"

#include <cstdint>
#include <optional>
#include <vector>

class CFileAvi : public CRecFileC
{
public:
    ~CFileAvi() override;

    // 0 opened, 1 when the file is no such container or its index is
    // missing or damaged. Only the path is used.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first entry; 1 when not open.
    int SeekBegin() override;
    // 4 for an "H265" header, else 0; 1 when not open.
    int GetVideoDecode(int* videoCodec) override;
    // The next frame of the index; 1 at its end.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the key frame of the first video frame stamped in the second of
    // `pts` (the last key frame at or before it); 1, with the position
    // unchanged, when no video frame is stamped in that second.
    int SeekIFrame(int64_t pts, int reserved) override;
    // Always 1: the container offers no key-frame steps.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

    struct Summary
    {
        int durationSeconds = 0;
        PartnerStart start; // zeros when the name does not tell it
    };
    // The search's view of a file: its duration and start; none when the
    // file does not open as the container.
    static std::optional<Summary> ReadSummary(const char* path);

private:
    struct Entry
    {
        int type;       // RecFrameType, -1 for a tag the reader does not deliver
        uint32_t flags; // non-zero: a key frame
        int64_t offset; // of the chunk's tag
        uint32_t length;
    };
    struct Layout
    {
        int frameRate = 25;
        uint32_t videoFrames = 0;
        uint8_t videoCodec = VIDEO_CODEC_H264;
        int audioCodec = AUDIO_CODEC_G726;
        std::vector<Entry> entries;
    };

    static std::optional<Layout> Parse(int fd, int64_t fileSize);
    // Whole seconds of the video frames at the header's frame rate.
    static int DurationSeconds(const Layout& layout);
    // The time stamp of an entry's chunk, read once and kept.
    std::optional<int64_t> EntryTime(size_t index);
    void ReportDamage(int64_t offset, int64_t bytes, const char* what) const;

    // All guarded by m_lock.
    CFileDescriptor m_fd;
    int64_t m_fileSize = 0;
    Layout m_layout;
    size_t m_current = 0; // the next entry read
    std::vector<int64_t> m_times;    // per entry, valid where m_timeKnown
    std::vector<bool> m_timeKnown;
    std::vector<uint8_t> m_payload;  // 2 MiB at first, grown to the largest payload read
    std::vector<uint8_t> m_info;     // the converted side data
};
