#pragma once

// The MP4 writer library, libdrostin: one MP4 file at a time from the
// elementary streams of a conversion. Tracks: H.264 or H.265 video from
// Annex-B access units, AAC audio from ADTS or raw frames, and a 3GPP timed
// text track whose samples are stored exactly as given. Times are the
// caller's milliseconds on one clock for every track: the file begins where
// MP4WriterSetStart says, else at its first sample (video: the first key
// frame). A track whose first sample comes later begins that much later in
// the file (an empty edit before it); what comes before the file's start is
// kept but not shown (an edit skips it): pictures that later pictures refer
// to, sound that primes its decoder; so are pictures shown after the last
// one shown (MP4WriterSetEnd) that earlier ones refer to. Pictures come in
// decode order at the times they are shown; they get decode times as muxers give them
// (DecodeTimes.h), and each keeps its presentation time, but for one that comes
// late (after more pictures of later times than the stream reorders: data out
// of its place), which is shown right after them. Sound frames that
// follow each other within half a frame are stored without a gap.
//
// Order of calls: MP4WriterInit, MP4WriterCreateFile, perhaps
// MP4WriterSetStart, perhaps MP4WriterSetEnd, any mix of the three write
// calls with increasing times per track, MP4WriterSaveFile (then another
// MP4WriterCreateFile may follow), MP4WriterExit. A writer is used by one thread at a time; different writers
// are independent.
//
// The file's header needs every track, so samples are held back until the
// video track is known (the first key frame after its parameter sets gave
// the picture size) and the audio and text tracks have shown up, or until a
// few seconds of media or a memory bound have passed. A caller that knows a
// track will come announces it (a write call of length 0, below): the header
// then waits for it within the memory bound only. A track that first shows
// up after the header is not written. Results: 0 success or a sample dropped
// by rule (before the parameter sets, before the first key frame, audio
// before a sample rate); -1 bad arguments, a sample that cannot be written
// (its time does not increase, its track came too late);
// MP4WRITER_FILE_FAILED the file failed (a write did not reach it, as on a
// full disk): it is lost, nothing more goes into it, and MP4WriterSaveFile
// answers -1.

#include "DrostinExport.h"
#include "WinTypes.h"

#include <cstdint>

class AF_MP4Writer;

inline constexpr int MP4WRITER_FILE_FAILED = -2;

// A new writer with no file, or null when it cannot be made. Freed by
// MP4WriterExit.
DROSTIN_API AF_MP4Writer* __cdecl MP4WriterInit();

// Destroys the writer (null is ignored); a file still open is finished first
// as MP4WriterSaveFile would. 0.
DROSTIN_API int __cdecl MP4WriterExit(AF_MP4Writer* writer);

// Creates (or truncates) the MP4 file at `path` (UTF-8, shorter than
// MAX_PATH) and keeps the video codec (0 H.264, 1 H.265, any other value: no
// video), the picture size (0 x 0: taken from the stream's SPS; H.265 always
// takes it from the SPS) and the frame rate (25 when 0 or less). A file still
// open is finished first. 0, or -1 for a null writer, a null, empty or too
// long path, or a file that cannot be created.
DROSTIN_API int __cdecl MP4WriterCreateFile(AF_MP4Writer* writer, const char* path, int codec, int width,
                                            int height, int fps);

// Where the file begins, on the callers' clock; before the first write. 0,
// or -1 without an open file or after a sample or an earlier start.
DROSTIN_API int __cdecl MP4WriterSetStart(AF_MP4Writer* writer, int timeMs);

// The last picture shown, on the callers' clock: a picture shown after it
// is kept to decode those shown before it, but not shown (the video's edit
// ends a frame after that last picture); one decoded after that end is
// dropped, as no picture shown needs it. 0, or -1 without an open file or
// after an earlier end.
DROSTIN_API int __cdecl MP4WriterSetEnd(AF_MP4Writer* writer, int timeMs);

// One access unit (Annex-B) taken at `timeMs`. SEI and the like are dropped;
// parameter sets go to the track's configuration. 0 also without an open file
// or video codec; -1 for null data, a length of 0 or less, a time of 0.
DROSTIN_API int __cdecl MP4WriterWriteVideo2File(AF_MP4Writer* writer, const uint8_t* data, int length,
                                                 int keyFrame, int timeMs);

// One AAC frame, with or without its ADTS header. The first frame with a
// sample rate above 0 makes the track (AAC LC; channels 0 or less count as 2,
// bits 0 or less as 16); frames before it are dropped. A length of 0 (data
// may be null) writes nothing and announces the track: made at once with a
// sample rate, else expected. 0 also without an open file; -1 for a negative
// length or null data with a length.
DROSTIN_API int __cdecl MP4WriterWriteAudio2File(AF_MP4Writer* writer, const uint8_t* data, int length,
                                                 int timeMs, int sampleRate, int channels, int bits);

// One sample of the text track, stored unchanged. A length of 0 (data may
// be null) writes nothing and announces the track, which its first sample
// makes. 0 also without an open file; -1 for a negative length or null data
// with a length.
DROSTIN_API int __cdecl MP4WriterWriteGps2File(AF_MP4Writer* writer, const char* data, int length, int timeMs);

// Writes out and closes the file; the writer may create another one. 0, or -1
// when no file was open or it could not be finished (nothing could be
// written, or a write failed).
DROSTIN_API int __cdecl MP4WriterSaveFile(AF_MP4Writer* writer);
