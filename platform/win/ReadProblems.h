#pragma once

// Problems met while reading outside data that the user should hear of:
// damaged data passed over inside a recording, a file or folder that could
// not be read. Readers report them (see ReadProblemReport.h, which also
// writes the module's log line); the program and the tools listen and tell
// the user. The channel exists once per process, as this library does, so
// the reports of a plug-in reach the program that loaded it.

#include "WinExport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class ReadProblemKind
{
    Damaged,    // bytes of a recording passed over to reach the next valid frame
    Unreadable, // a file or folder that could not be opened or listed
    LeftOut,    // a file that a folder search did not list, with the reason
    NotDecoded, // a track of a recording that is not played (the reason names its codec, or says why it is
                // not known); the rest plays
};

// Why, as a code with its figures: the libraries say what they found, and the
// program words it in the user's language (DescribeReadProblem words it in
// English for logs and the tools). Figures count as each code says.
enum class ReasonCode
{
    None,
    CutShort,             // [0] ms of pictures that remain and [1] ms the recording held, each where known
    Locked,               // locked by a password
    Empty,                // the file is empty
    CannotBeRead,         // [0] the errno of the failure
    NoRecording,          // no recording could be read from it: damaged or cut short
    NoChannel,            // no channel could be told from its name or contents
    ChannelOutside,       // [0] the channel, from 1
    ChannelReadElsewhere, // [0] the channel, from 1; detail: the file it is read from
    TooSmall,             // [0] the size in bytes up to which a file holds no recording
    SampleTableOverrun,   // detail: the sample table; [0] the entries it counts, [1] those it can hold
    NoIndexNoPictures,  // cut before its index was written, no pictures with their parameter sets in its data
    NoIndexNoFrameRate, // cut before its index was written, its pictures do not tell their frame rate
    NoIndexPicturesRead,    // cut before its index was written; [0] pictures read, [1] their ms, [2] bytes
                            // passed over
    DiskNeedsPermission,    // detail: the group whose members may read the disk, or empty
    IndexDamaged,           // its index (the table of its frames) is damaged: nothing can be found without it
    VideoNotDecoded,        // [0] the codec of its pictures (a KnownCodec) where known; detail: the codec as
                            // the file tags it (a FourCC), which names it where [0] is missing or Other
    SoundNotDecoded,        // the same of its sound
    OtherAviLayout,         // an AVI file of another layout than the partner recorders' own
    SoundCodecUnknown,      // the sound is not played: what tells its codec (an index, a header) is missing or
                            // damaged
    LengthFromFrames,       // its recorded times contradict its frames; [0] the ms its frames hold
    NothingDecoded,         // neither its video nor its sound is decoded: [0] the video's codec, [1] the
                            // sound's (KnownCodecs); detail: the video's tag as the file gives it,
                            // secondDetail: the sound's
    OtherSoundTracks,       // it has more sound tracks than the one played: [0] how many more
    PicturesLost,           // damage passed over cost the pictures between [0] and [1], ms of the recording
                            // (from its begin): the last picture shown before and the first after
    DamagedIndexNoPictures, // its index is damaged (the file is whole), and no pictures with their parameter
                            // sets were found in its data
    DamagedIndexNoFrameRate,  // its index is damaged, and its pictures do not tell their frame rate
    DamagedIndexPicturesRead, // its index is damaged; [0] pictures read from its data, [1] their ms, [2]
                              // bytes passed over
    OtherVideoTracks,         // it has more video tracks than the one shown: [0] how many more
    RecordingLost,            // frames of the recording are missing there, between the frames at [0] and [1] ms
                              // from the recording's start
    RecordingRepeated,        // the bytes are a second copy of the recording's frames from [0] to [1] ms from
                              // its start, passed over
    Count // the number of codes
};

// Codecs the player does not decode, as users know them: a reason names
// one by number, and the program words it in the user's language. Other:
// one not listed, named by the file's tag for it.
enum class KnownCodec
{
    Other,
    Mjpeg,
    Mpeg4Part2,
    MsMpeg4,
    Wmv7,
    Wmv8,
    Wmv9,
    Vc1,
    Mpeg1Video,
    Mpeg2Video,
    H263,
    Vp8,
    Vp9,
    Av1,
    Mp3,
    Mp2,
    Wma1,
    Wma2,
    WmaPro,
    WmaLossless,
    WmaVoice,
    Ac3,
    Eac3,
    Opus,
    Vorbis,
    Flac,
    Alac,
    AmrNb,
    AmrWb,
    AdpcmMs,
    AdpcmIma,
    Gsm,
    Count
};

struct ReadReason
{
    ReadReason() = default;
    ReadReason(ReasonCode code, std::vector<int64_t> figures = {}, std::string detail = {})
        : code(code), figures(std::move(figures)), detail(std::move(detail))
    {
    }

    ReasonCode code = ReasonCode::None;
    std::vector<int64_t> figures; // as the code says; a figure not known is left out
    std::string detail;           // a name the reason quotes, as recorded
    std::string secondDetail;     // a second name, where the code quotes two

    bool operator==(const ReadReason&) const = default;
    bool Empty() const { return code == ReasonCode::None; }
    // The figure at `at`, or `otherwise` where there is none.
    int64_t Figure(size_t at, int64_t otherwise = 0) const
    {
        return at < figures.size() ? figures[at] : otherwise;
    }
};

struct ReadProblem
{
    ReadProblemKind kind = ReadProblemKind::Damaged;
    std::string path;   // the recording, file or folder
    int64_t offset = 0; // Damaged: where the passed-over bytes begin
    int64_t bytes = 0;  // Damaged: how many bytes were passed over
    int error = 0;      // Unreadable: the errno of the failure
    ReadReason reason;  // LeftOut: why the file was not listed; NotDecoded:
                        // the track not played; Damaged and Unreadable: what
                        // was wrong or what to do, where the reader can say
                        // (cut short)
};

// The reason in English ("cut short: 2.1 s of pictures remain"); empty for none.
WINPORT_API std::string DescribeReadReason(const ReadReason& reason);
// The problem as one line of text (not escaped): "damaged data in <path> at
// offset <n>: <m> bytes skipped", "<path>: cannot be read: <error>" (both
// with the reason in brackets when there is one), "<path>: not listed:
// <reason>" or "<path>: played in part: <reason>".
WINPORT_API std::string DescribeReadProblem(const ReadProblem& problem);
// Why a file or folder could not be read, from the errno of the failure, as
// the description above says it.
WINPORT_API std::string ReadErrorText(int error);

// Called for every problem reported in the process while registered, on the
// reporting thread (a channel's player, a search, a conversion worker),
// possibly on several threads at once. A listener must return quickly, must
// not call into the reader that reports and must not add or remove
// listeners. Once RemoveReadProblemListener has returned, the listener is
// not called again.
using ReadProblemListener = std::function<void(const ReadProblem& problem)>;
// Returns the id that removes the listener again.
WINPORT_API int AddReadProblemListener(ReadProblemListener listener);
WINPORT_API void RemoveReadProblemListener(int id);
// Hands the problem to every registered listener, or keeps it in the
// calling thread's hold while one lives.
WINPORT_API void NotifyReadProblem(const ReadProblem& problem);

// Keeps the problems reported on the thread that makes it, while it lives,
// from the listeners: a caller that tries several readers on the same files
// (the core asking each plug-in whether it reads a folder) tells only what
// the answer needs. Holds nest; what the hold kept and was not taken is
// dropped. One thread's, made and destroyed on it.
class WINPORT_API CReadProblemHold
{
public:
    CReadProblemHold();
    ~CReadProblemHold();
    CReadProblemHold(const CReadProblemHold&) = delete;
    CReadProblemHold& operator=(const CReadProblemHold&) = delete;

    // What was kept so far, in the order it came.
    std::vector<ReadProblem> Take();

private:
    friend void NotifyReadProblem(const ReadProblem& problem);

    CReadProblemHold* m_outer;
    std::vector<ReadProblem> m_kept;
};
