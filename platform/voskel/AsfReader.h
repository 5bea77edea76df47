#pragma once

// One ASF file read through libavformat's ASF demuxer, fed from a descriptor
// opened as a regular file. Packets come as the file stores them: no parser
// joins or splits them. Frames the demuxer makes of damaged bytes are
// dropped, and the damage it passes over is kept to be told.

#include "AsfDataCheck.h"
#include "AsfHeaderMend.h"
#include "DescriptorIo.h"
#include "FrameOrder.h"
#include "PictureCounts.h"
#include "PictureOrder.h"
#include "RegularFile.h"
#include "Voskel.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct AVFormatContext;
struct AVPacket;

class CAsfReader
{
public:
    ~CAsfReader();
    CAsfReader(const CAsfReader&) = delete;
    CAsfReader& operator=(const CAsfReader&) = delete;

    // Null when the path is no regular file or holds no ASF streams.
    static std::unique_ptr<CAsfReader> Open(const char* path);

    void FillInfo(ASF_FILE_INFO& info) const;
    // 0 with the next frame (of the video stream only, with keyOnly, a key
    // frame), non-zero at the end or on a read error.
    int Read(ASF_FRAME& frame, bool keyOnly);
    // Positions the reader at the last key frame of the video stream at or
    // before `timeMs` after the first frame (the first frames of the file
    // when there is none).
    int Seek(int64_t timeMs);
    // The oldest damaged range passed over and not yet taken.
    std::optional<CAsfDataCheck::Range> TakeSkipped();
    // The video stream's decoder configuration as the header keeps it
    // (empty without one).
    const std::vector<uint8_t>& VideoHeader() const { return m_videoHeader; }
    // The sound stream's configuration likewise.
    const std::vector<uint8_t>& AudioHeader() const { return m_audioHeader; }

private:
    CAsfReader() = default;
    bool OpenFormat();
    // Opens the demuxer over the file with its header as `head` (the file's
    // first bytes) gives it; false where it refuses it or finds no stream.
    bool OpenDemuxer(std::vector<uint8_t> head);
    void FindStreams();
    void FillAudio();
    void FillStart();
    // The first packet's time; the packet stays pending.
    void ReadFirstTime();
    void FillLength();
    int StreamNumber(int index) const { return index >= 0 ? index + 1 : 0; }
    int64_t TimeMs(const AVPacket& packet) const;

    // A packet read ahead, with the order count of a picture.
    struct Queued
    {
        AVPacket* packet = nullptr;
        std::optional<int> poc;
    };
    // The demuxer's next packet that is no damage and stands in its place
    // in time; null at the end.
    AVPacket* Demux();
    // Whether the frame of the packet at `start` stands in its place in
    // time; the frames out of place it begins are passed over and told.
    bool InPlace(int64_t start, int64_t timeMs);
    // After the demuxer read damage: moves it back to the first whole
    // packet behind every packet delivered from, when that lies before the
    // packet it `reached` (none: it reached none); whether it moved.
    bool ResumeAtWholePacket(std::optional<int64_t> reached);
    // The demuxer reads on from the packet at `at`, its state of the
    // packets before dropped.
    bool Reposition(int64_t at);
    // Demux into the queue; false at the end.
    bool Pull();
    Queued Enqueue(AVPacket* packet);
    CPictureOrder::Picture PictureOf(const Queued& queued) const;
    // Learns at the first read whether the pictures carry decode times.
    void LearnOrder();
    // The next packet, with its time: a queued one first, else the demuxer's.
    bool NextPacket(AVPacket*& packet, int64_t& timeMs);
    void ClearQueue();

    CFileDescriptor m_fd;
    int64_t m_size = 0;
    std::unique_ptr<CDescriptorIo> m_io; // the demuxer's input over m_fd
    AVFormatContext* m_format = nullptr; // owned
    std::unique_ptr<CAsfDataCheck> m_check; // null when the header lays out no packets to check
    AsfHeaderMend m_headerMend;             // what of the header was mended to read it
    int m_video = -1;                    // stream indexes, -1 for none
    int m_audio = -1;
    int m_sideData = -1;
    ASF_FILE_INFO m_info{};
    int64_t m_firstMs = 0; // time of the first packet: where the file starts
    std::vector<uint8_t> m_videoHeader;
    std::vector<uint8_t> m_audioHeader;
    // Packets read ahead: by a seek past the key frame it stopped at, or for
    // the pictures behind one whose time they tell. Delivered first.
    std::deque<Queued> m_queue;
    std::unique_ptr<CPictureCounts> m_counts; // for H.264 and H.265 pictures
    CPictureOrder m_order;
    bool m_orderLearnt = false;
    // Data out of its place in time (a copy of the file's own packets,
    // blocks swapped): judged over the frames the demuxer delivers, at the
    // packets they begin in.
    CFrameOrder m_frameOrder;
    // Where the demuxer was moved to last (past damage or data out of
    // place; its frames of packets before are not delivered), and the
    // latest packet a frame was delivered from; -1 for none since the
    // start or a seek.
    int64_t m_passedUntil = -1;
    int64_t m_latestStart = -1;
};
