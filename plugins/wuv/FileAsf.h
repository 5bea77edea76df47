#pragma once

// One opened channel of a Wuv recording: a container of up to 16 channels,
// each in a main and a second, lower-rate stream, with sound, information
// packets (GPS, G-sensor) and alarm packets. A reader delivers the packets
// of the channel it was opened for, in file order:
// - video of one stream: where the channel is recorded in both, the main
//   stream while the core asks for the main channel (REQ_READ_MAIN_CHANNEL in
//   the second record), the second stream otherwise, changing over at a key
//   frame of the stream it changes to;
// - its sound and its information packets (converted to the contract's
//   payload), whatever stream they are tagged with;
// - never alarm packets, which are no frames of the contract.
// Damage inside the packets, and packets out of their place in time, are
// passed over to the next valid packet and reported; a payload beyond the
// 512000-byte frame buffer is passed over. The recording's begin is the
// header's unless a header update cleared it or the first packet
// contradicts it (then the first packet's, the header's reported); its end
// is its latest picture of any channel. A closed file whose
// packets ran further than the file holds, or an unclosed one that ends
// inside a packet, was cut short and is reported so at the open.
// Seeks and key-frame steps use the index, restricted to the reader's channel
// and stream, and follow the contract: BackwardIFrame steps forward in time,
// ForwardIFrame back.

#include "ReadProblemReport.h"
#include "RecFile.h"
#include "ze_rec_read.h"

#include <memory>

class CFileAsf : public CRecFile
{
public:
    // `forPlayback`: the reader reports the damage the repair of an unclosed
    // file passed over; the search's opens, made again and again, do not.
    explicit CFileAsf(bool forPlayback = false);
    ~CFileAsf() override;

    // 0 opened; -1 when the file cannot be opened as a Wuv container (the
    // export answers 1 then). A file the recorder did not close is repaired.
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first packet; 1 when not open.
    int SeekBegin() override;
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the channel's key frame at or before `pts` (its first key frame for
    // an earlier `pts`); 1, the position kept, when the channel has none.
    int SeekIFrame(int64_t pts, int reserved) override;
    // The channel's next key frame after the current position.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // The channel's key frame before the current position.
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

    // What the index tells, for the search: the channels (bit c) with key
    // frames, and the alarm flags of its alarm entries.
    uint32_t KeyFrameChannels() const;
    int AlarmFlags() const;

private:
    struct HandleCloser
    {
        void operator()(ze_wuv_handle* handle) const { ze_wuv_close(handle); }
    };

    // Whether a packet of this reader's channel is delivered, after the
    // stream selector took the request into account.
    bool Delivers(const wuv::WuvPacketHeader& header, uint32_t request);
    // The index entries a seek or step takes: the channel's key frames of
    // the stream being delivered.
    bool IsOwnKeyFrame(const wuv::WuvPacketHeader& entry) const;
    void Deliver(const wuv::WuvPacketHeader& header, _tagFrameInfo* frame);
    using StepFunction = int (*)(ze_wuv_handle*, const ze_wuv_entry_filter&, wuv::WuvPacketHeader*, uint8_t*,
                                 size_t);
    // A key-frame step of the library among this reader's key frames.
    int Step(_tagFrameInfo* frame, StepFunction step);
    // Logs and reports damage passed over, once per range.
    void ReportSkip(int64_t offset, int64_t bytes);
    // The recording's begin (the header's, unless cleared, unset or
    // contradicted by the first packet: then the first packet's) and its end
    // (its latest picture of any channel); a cut is reported. False when the
    // file holds no valid packet.
    bool FindTimeRange();
    // Whether the file holds zeros at `offset` (space taken ahead), or nothing.
    bool ZerosFrom(int64_t offset) const;
    uint8_t* FrameBuffer();

    const bool m_forPlayback;
    // All guarded by m_lock.
    std::unique_ptr<ze_wuv_handle, HandleCloser> m_handle;
    int m_streamSelector = -1;                // 0 the second stream, 1 the main stream, -1 not chosen yet
    bool m_holdPictures = false;              // the selected stream's pictures wait for its next key frame
    bool m_bothStreams = false;               // the file holds this channel in the main and the second stream
    std::unique_ptr<uint8_t[]> m_frameBuffer; // 512000 bytes, made by the first read
    uint8_t m_infoFrame[wuv::kInfoFrameRoom] = {};
    CDamageReport m_damage; // what this reader passed over
};
