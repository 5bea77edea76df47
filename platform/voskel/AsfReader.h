#pragma once

// One ASF file read through libavformat's ASF demuxer, fed from a descriptor
// opened as a regular file. Packets come as the file stores them: no parser
// joins or splits them. Where the reading meets damage or data out of its
// place in time (a break in the times, a packet not whole), the whole file is
// weighed (CReadingPlan over its whole packets) and read from then on in the
// plan's order, the frames joined from the packets' pieces by the reader
// itself: every frame whole in the file is delivered at its own time, and
// what is passed over is kept to be told.

#include "AsfDataCheck.h"
#include "AsfHeaderMend.h"
#include "DescriptorIo.h"
#include "PictureCounts.h"
#include "PictureOrder.h"
#include "ReadingPlan.h"
#include "RegularFile.h"
#include "Voskel.h"

#include <cstdint>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <set>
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
    // What the reading passed over: bytes of the data, with the span of the
    // recording missing there or repeated by them (milliseconds on the
    // file's clock, as frame times).
    struct Skipped
    {
        int64_t offset = 0;
        int64_t bytes = 0;
        std::optional<std::pair<int64_t, int64_t>> lostMs;
        std::optional<std::pair<int64_t, int64_t>> repeatedMs;
        size_t passedAt = 0; // the plan's packet reading passes it at
    };
    // The next passed-over range the reading has passed (in the order it
    // passes them) and not yet taken; each is taken once.
    std::optional<Skipped> TakeSkipped();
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
    // The next frame that is no damage and stands in its place in time:
    // the demuxer's, or the plan's once there is one; null at the end.
    AVPacket* Demux();
    // Whether a frame of this time, the demuxer's next, breaks away from
    // the times read before it.
    bool BreaksAway(int64_t timeMs) const;
    // Weighs the whole file and reads on in the plan's order from where the
    // demuxer got to; false where the packets cannot be told (then the
    // demuxer reads on).
    bool TurnToPlan();
    // The plan's next frame, joined from the pieces its packets carry.
    AVPacket* PlanNext();
    // Joins the pieces of the plan's next packet into frames.
    void JoinPieces(size_t index);
    // Where reading in the plan goes on for a seek to `timeMs`: the packet
    // that begins the last key frame at or before it (the last packet at or
    // before it, where there is none).
    size_t PlanLanding(int64_t timeMs) const;
    // Lands the reading at or before `timeMs`, in the plan or the demuxer.
    bool Land(int64_t timeMs);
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
    // Where the reading breaks away in time: the latest time read since the
    // last restart.
    std::optional<int64_t> m_latestMs;
    // The frames the demuxer delivered lately (of the last kTurnWindow
    // bytes before the latest packet a frame began in), which the plan does
    // not deliver again, and where the demuxer's reading began.
    struct Demuxed
    {
        int64_t start = 0; // of the packet the frame began in
        int stream = 0;
        int64_t timeMs = 0;
    };
    std::deque<Demuxed> m_demuxed;
    std::optional<int64_t> m_demuxedFrom;
    // Once the data was found damaged or out of its place: the plan, its
    // packets (by their index in it), the next one to join, the frames
    // joined and not yet taken, the pieces of frames not yet whole (by
    // stream number), and the frames delivered (not to deliver again).
    std::optional<CReadingPlan> m_plan;
    std::vector<CAsfDataCheck::WholePacket> m_planPackets;
    size_t m_planNext = 0;
    std::deque<AVPacket*> m_joined;
    struct Partial
    {
        bool open = false;
        uint32_t number = 0;
        uint32_t size = 0;
        int64_t timeMs = 0;
        bool key = false;
        int64_t start = 0;
        std::vector<uint8_t> bytes;
    };
    std::array<Partial, 128> m_partials;
    std::set<std::pair<int, int64_t>> m_delivered; // (stream index, time) since the last landing
    std::deque<Skipped> m_skipped;
};
