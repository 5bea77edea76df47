#pragma once

// The read handle of DR_Read_Init: the open parameters, the partition, the
// locked channels, the key of enciphered payloads, and the streams it made
// (which it owns). Frames leave through here: a locked channel is refused, an
// enciphered payload is deciphered or the frame fails. One user at a time.

#include "FrameCipher.h"
#include "MediaPartHead.h"
#include "ReadPart.h"
#include "VostrelRead.h"

#include <cstdint>
#include <memory>
#include <vector>

class CReadDisk
{
public:
    // Opens the partition; false when it has no valid header (the handle
    // still exists and answers every read with a failure).
    bool Open(const PartOpenParam& param);
    bool HasHeader() const { return m_part.IsOpen(); }
    CReadPart& Part() { return m_part; }

    // Channels refused: the disk's protected channels until its password is
    // given (none on a disk whose Encrypt is 0 or 2).
    uint32_t LockMask() const { return m_lockMask; }
    // 0 when the disk needs no password or the text is its password (every
    // channel unlocked for good); -1 otherwise.
    int CheckEncrypt(const char* password);

    // Streams the handle owns; null when none can be made.
    ReadStream_t* StartRead(int mode, const RecordItem_t& record);
    ReadStream_t* StartUnitRead(uint32_t unit);
    bool Owns(const ReadStream_t* stream) const;
    bool StopRead(ReadStream_t* stream);

    // The frame functions' results (0 frame, 1 end, 2 no valid frame, -1
    // error or locked); a frame fills *head and *data.
    int ReadFrame(ReadStream_t& stream, DiskFrameHead_t& head, uint8_t** data);
    int StepKeyFrame(ReadStream_t& stream, bool forward, DiskFrameHead_t& head, uint8_t** data);
    int ReadUnitFrame(ReadStream_t& stream, DiskFrameHead_t& head, uint8_t** data);

private:
    bool Locked(const ReadStream_t& stream) const;
    // The frame as delivered: its head, and a video payload of an
    // enciphered disk deciphered. -1 when that fails.
    int Deliver(ReadResult read, const FrameHead& frame, DiskFrameHead_t& head, uint8_t* data);

    PartOpenParam m_param;
    CReadPart m_part;
    int32_t m_encrypt = 0;
    uint32_t m_lockMask = 0;
    CFrameCipher m_cipher; // keyed on a disk whose Encrypt is 2
    std::vector<std::unique_ptr<ReadStream_t>> m_streams;
};
