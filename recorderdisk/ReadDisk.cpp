/*
 * Keeps one reader handle's state over a CReadPart: the open parameters, the channels locked until
 * a password is given, the frame cipher, and the streams the handle owns. Open reads the partition
 * head and decides which of these applies. Stream calls create streams in m_part and keep
 * ownership in m_streams, so Owns and StopRead look streams up by address. Every frame call runs
 * the same path: reject unit or record streams of the wrong kind and locked channels, ask m_part
 * for the frame, then pass it through Deliver, which deciphers video on an Encrypt 2 disk.
 */
#include "ReadDisk.h"

#include <algorithm>
#include <cstring>

bool CReadDisk::Open(const PartOpenParam& param)
{
    m_param = param;
    if (!m_part.Open(param)) return false;
    const MediaPartHead& head = m_part.Head();
    m_encrypt = head.encrypt;
    // Only an Encrypt value other than 0 or 2 locks channels, and it locks those set in
    // encryptMap, for example 0b0101 locks channels 0 and 2.
    m_lockMask = m_encrypt == 0 || m_encrypt == 2 ? 0 : head.encryptMap;
    if (m_encrypt == 2) {
        uint8_t key[CFrameCipher::kKeySize];
        // The key is taken from the head's cipherCode. The local copy is cleared once the cipher
        // holds it.
        std::memcpy(key, head.cipherCode, sizeof key);
        m_cipher.SetKey(key);
        std::memset(key, 0, sizeof key);
    }
    return true;
}

int CReadDisk::CheckEncrypt(const char* password)
{
    // A disk with no lock accepts any text, including null. Once the password matches, the mask
    // stays zero for the life of the handle.
    if (m_encrypt == 0 || m_encrypt == 2 || m_part.CheckPassword(password)) {
        m_lockMask = 0;
        return 0;
    }
    return -1;
}

ReadStream_t* CReadDisk::StartRead(int mode, const RecordItem_t& record)
{
    if (!HasHeader()) return nullptr;
    std::unique_ptr<ReadStream_t> stream = m_part.StartStream(mode, record, m_lockMask);
    if (stream == nullptr) return nullptr;
    stream->owner = this;
    // The unique_ptr sits in the vector while callers hold the raw pointer. The object does not
    // move when the vector grows, so that pointer stays valid until StopRead or the handle is
    // destroyed.
    m_streams.push_back(std::move(stream));
    return m_streams.back().get();
}

ReadStream_t* CReadDisk::StartUnitRead(uint32_t unit)
{
    if (!HasHeader()) return nullptr;
    std::unique_ptr<ReadStream_t> stream = m_part.StartUnitStream(unit);
    if (stream == nullptr) return nullptr;
    stream->owner = this;
    m_streams.push_back(std::move(stream));
    return m_streams.back().get();
}

bool CReadDisk::Owns(const ReadStream_t* stream) const
{
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [&](const auto& own) { return own.get() == stream; });
}

bool CReadDisk::StopRead(ReadStream_t* stream)
{
    const auto found = std::find_if(m_streams.begin(), m_streams.end(),
                                    [&](const auto& own) { return own.get() == stream; });
    if (found == m_streams.end()) return false;
    // Erasing the entry destroys the stream and its block, so the caller's pointer is dead from
    // here on.
    m_streams.erase(found);
    return true;
}

bool CReadDisk::Locked(const ReadStream_t& stream) const
{
    // A stream with channel -1 (mode 1, or a unit stream) is never refused here. Mode 1 frames are
    // filtered by the mask passed down to m_part. For example, channel 3 with mask 0b1000 is
    // locked.
    return stream.channel >= 0 && ((m_lockMask >> stream.channel) & 1);
}

int CReadDisk::Deliver(ReadResult read, const FrameHead& frame, DiskFrameHead_t& head, uint8_t* data)
{
    // Any result other than Frame passes through as its own int code (end, no valid frame, error),
    // and head is left untouched.
    if (read != ReadResult::Frame) return static_cast<int>(read);
    // A payload that stays enciphered is never handed on as a frame.
    if (m_encrypt == 2 && IsVideoFrame(frame.type) && !m_cipher.Decipher(data, frame.length)) return -1;
    head = {frame.pts, frame.type, frame.channel, frame.length};
    return 0;
}

int CReadDisk::ReadFrame(ReadStream_t& stream, DiskFrameHead_t& head, uint8_t** data)
{
    if (stream.unitStream || Locked(stream)) return -1;
    FrameHead frame;
    const ReadResult read = m_part.ReadFrame(stream, m_lockMask, frame, data);
    return Deliver(read, frame, head, *data);
}

int CReadDisk::StepKeyFrame(ReadStream_t& stream, bool forward, DiskFrameHead_t& head, uint8_t** data)
{
    if (stream.unitStream || Locked(stream)) return -1;
    FrameHead frame;
    const ReadResult read = m_part.StepKeyFrame(stream, forward, m_lockMask, frame, data);
    return Deliver(read, frame, head, *data);
}

int CReadDisk::ReadUnitFrame(ReadStream_t& stream, DiskFrameHead_t& head, uint8_t** data)
{
    if (!stream.unitStream) return -1;
    FrameHead frame;
    const ReadResult read = m_part.ReadUnitFrame(stream, m_lockMask, frame, data);
    return Deliver(read, frame, head, *data);
}
