#pragma once

// Audio decoders: one recorded sound frame in, 16-bit linear PCM out
// (channels interleaved, native byte order). A decoder is made for one
// channel or one conversion source once its wave format is known, opened
// once, and used by one thread at a time; it holds no locks and writes only
// into the caller's buffer.

#include <cstdint>
#include <memory>

class CADEC
{
public:
    virtual ~CADEC() = default;
    CADEC(const CADEC&) = delete;
    CADEC& operator=(const CADEC&) = delete;

    // Prepares the codec; the answer is each decoder's own (see there). A
    // decoder that could not be prepared stays usable and yields no PCM.
    virtual int Open() = 0;
    // Releases the codec: 1 unless a decoder says otherwise.
    virtual int Close() { return 1; }
    // Decodes one input frame of inLength bytes into `out`. *ioCount carries,
    // on entry, the room at `out` in bytes and, on return, the number of
    // 16-bit samples written, all channels together; nothing is written past
    // the room (a frame that decodes to more is cut, in whole sample frames).
    // The answer is each decoder's own; callers read *ioCount.
    virtual int Decode(const uint8_t* in, int inLength, uint8_t* out, uint16_t* ioCount) = 0;
    // Bytes of one input frame and of the PCM one frame yields, as the
    // callers size their buffers.
    virtual int GetInputFrameBytes() = 0;
    virtual int GetOutputFrameBytes() = 0;
    // The rate and channels of the PCM the last frame decoded to, where the
    // stream tells them (AAC); false where the decoder cannot say, or before
    // a frame decoded.
    virtual bool GetOutputFormat(int* /*rate*/, int* /*channels*/) const { return false; }

protected:
    CADEC(int audioCodec, int codecParam, bool headerless = false)
        : m_codecParam(codecParam), m_audioCodec(audioCodec), m_headerless(headerless)
    {
    }

    // Set at construction.
    const int m_codecParam;
    const int m_audioCodec;  // AudioCodecId
    const bool m_headerless; // AAC only: frames without an ADTS or ADIF header
};

// Whether the core decodes sound of an AudioCodecId: linear PCM (-1) and
// the ids 0 to 9. Sound of another id is never handed to a decoder.
bool IsDecodedAudioCodec(int audioCodec);

// The decoder for an AudioCodecId, opened: 4 AAC (headerless as told), 5 and
// 6 G.711 by table, the voice engine for the other ids 0 to 9; null for
// -2 (none) and for every id the core does not decode.
std::unique_ptr<CADEC> CreateAudioDecoderByCodec(int audioCodec, int codecParam, int headerless);

// The decoder for a channel that had none when its first audio frame of
// `length` bytes came, chosen by the codec and the voice-engine frame length
// that the frame's third byte gives (a frame too short to have one gives no
// length); opened. Null for codecs other than 0 to 4.
std::unique_ptr<CADEC> CreateAudioDecoderFromFrame(int audioCodec, const uint8_t* firstFrame, int length,
                                                   int headerless);

// Voice-engine framing: an audio frame that begins 00 01 holds consecutive
// voice-engine frames of one length, which the first frame's head tells:
// (fourth byte x 256 + third byte) x 2 + 4 bytes. When that is longer than
// the frame, the third byte counts when it is non-zero and fits, else the
// whole frame. Answers that length, or 0 for a frame without the framing
// (shorter than the 4-byte head, or not beginning 00 01).
int VoiceFramePieceBytes(const uint8_t* frame, int length);
