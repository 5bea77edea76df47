#pragma once

// One MP4 file written through libavformat's mp4 muxer: major brand "mp42",
// video time scale 1000 (audio counts in its sample rate, as the muxer
// insists), streams declared before the header, samples appended in the
// order given with times in each stream's units: milliseconds for video and
// text, samples for audio. Times count from the file's start and may be
// negative: what lies before it is decoded but not shown (an edit list
// skips it), and a track that begins later begins with an empty edit.

#include "AnnexB.h"
#include "PictureSize.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFormatContext;

// Times in the stream's units.
struct MuxSample
{
    std::vector<uint8_t> bytes;
    int64_t dts = 0;      // decode time
    int64_t pts = 0;      // presentation time, not before the decode time
    int64_t duration = 0; // until the track's next sample
    bool key = true;
};

class CMp4Muxer
{
public:
    CMp4Muxer() = default;
    // A file not finished is closed as it stands (not playable).
    ~CMp4Muxer();
    CMp4Muxer(const CMp4Muxer&) = delete;
    CMp4Muxer& operator=(const CMp4Muxer&) = delete;

    // Creates or truncates the file; false when it cannot be created.
    bool Open(const std::string& path);

    // Streams, before the header only; each answers the stream's index or -1.
    // Video: the parameter sets as Annex-B, samples as Annex-B units (the
    // muxer stores them with 4-byte lengths).
    int AddVideo(VideoKind kind, PictureSize size, ByteSpan parameterSets);
    int AddAudio(int sampleRate, int channels, int bits, ByteSpan audioSpecificConfig);
    // 3GPP timed text (tx3g), font "Serif", bottom justified.
    int AddText();

    bool WriteHeader();
    bool HeaderWritten() const { return m_headerWritten; }
    bool Write(int stream, const MuxSample& sample);
    // Writes the index and closes the file; false when anything failed.
    bool Finish();

private:
    // A stream counting in `units` (seconds per unit).
    int AddStream(AVRational units);
    void Close();

    AVFormatContext* m_context = nullptr; // owned, with its file
    std::vector<AVRational> m_units;      // of each stream
    bool m_headerWritten = false;
};
