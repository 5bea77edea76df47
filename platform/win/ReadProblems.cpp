/*
 * Turns read reasons and problems into English lines, and routes each reported problem either to
 * the reporting thread's innermost hold or to every registered listener. Listeners live in a map
 * keyed by id under a shared mutex: adding and removing take it exclusively, and reports take it
 * shared. Holds form a per-thread chain through a thread_local pointer, with each hold remembering
 * the one outside it. Construction pushes a hold and destruction pops it, so holds on a thread
 * must be destroyed in the reverse order of their making.
 */
#include "ReadProblems.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace {

// Reports hold the lock shared while they call the listeners, so a removal
// waits for calls under way and a removed listener is never called again.
std::shared_mutex g_listenersLock;
// Keyed by an id that only grows, so iteration calls listeners in the order they were added.
std::map<int, ReadProblemListener> g_listeners; // guarded by g_listenersLock
int g_nextId = 1;                               // guarded by g_listenersLock
// Only this innermost hold receives problems, so an outer hold never sees what an inner one kept.
thread_local CReadProblemHold* t_hold = nullptr; // the thread's innermost hold

} // namespace

std::string ReadErrorText(int error)
{
    // The shared open answers EINVAL for what is not a regular file.
    if (error == EINVAL) return "not a regular file (a folder, device, pipe or socket)";
    if (error == ENAMETOOLONG) return "the path is longer than 259 bytes";
    // Every other errno takes the C library's own wording.
    return std::strerror(error);
}

namespace {

// Milliseconds as seconds with one decimal (or two, where a picture's time
// counts), whatever the locale.
std::string Seconds(int64_t ms, int decimals = 1)
{
    // Rounds half away from zero to whole tenths or hundredths of a second. With decimals 1, ms
    // 2149 gives steps (2149+50)/100 = 21, which is whole 2 and part 1, so "2.1". Any decimals
    // other than 2 counts as 1.
    const int64_t unit = decimals == 2 ? 10 : 100;
    const int64_t steps = (ms + (ms >= 0 ? unit / 2 : -unit / 2)) / unit;
    const int64_t perSecond = 1000 / unit;
    const int64_t whole = steps / perSecond;
    // The part is kept positive, so the sign comes only from the whole. For example, -1250 ms
    // gives steps -13, whole -1 and part 3, so "-1.3".
    const int64_t part = steps < 0 ? -(steps % perSecond) : steps % perSecond;
    std::string fraction = std::to_string(part);
    // Pads to the decimals asked for. With decimals 2, 1050 ms gives steps 105, whole 1 and part
    // 5, so "5" becomes "05" and the result is "1.05".
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    // A negative value under one second has whole 0, which prints without a sign. For example,
    // -250 ms gives steps -3, so "-0.3" needs its minus added here.
    return (steps < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + "." + fraction;
}

// A codec as users know it, with the file's tag for it where there is one.
std::string CodecWords(int64_t codec, const std::string& tag)
{
    static constexpr const char* kNames[] = {
        "", "Motion JPEG", "MPEG-4 Part 2", "Microsoft MPEG-4", "Windows Media Video 7", "Windows Media Video 8",
        "Windows Media Video 9", "VC-1", "MPEG-1 video", "MPEG-2 video", "H.263", "VP8", "VP9", "AV1", "MP3",
        "MPEG audio layer 2", "Windows Media Audio 1", "Windows Media Audio 2", "Windows Media Audio Professional",
        "Windows Media Audio Lossless", "Windows Media Audio Voice", "Dolby Digital (AC-3)",
        "Dolby Digital Plus (E-AC-3)", "Opus", "Vorbis", "FLAC", "Apple Lossless (ALAC)", "AMR-NB", "AMR-WB",
        "Microsoft ADPCM", "IMA ADPCM", "GSM 6.10"};
    // The table is indexed by the KnownCodec value, so it must grow with the enum. For example, 14
    // (Mp3) reads "MP3".
    static_assert(std::size(kNames) == static_cast<size_t>(KnownCodec::Count));
    // Other (0), negative values and values past the table fall back to the tag alone, which may
    // be empty.
    if (codec <= 0 || codec >= static_cast<int64_t>(KnownCodec::Count)) return tag;
    const std::string name = kNames[codec];
    // For example, codec 14 with tag "x" gives "MP3 (x)", and with no tag just "MP3".
    return tag.empty() ? name : name + " (" + tag + ")";
}

std::string Count(int64_t n)
{
    return std::to_string(n);
}

} // namespace

std::string DescribeReadReason(const ReadReason& reason)
{
    // A figure the reason lacks reads as 0, so a short figures list still words without failing.
    const auto figure = [&](size_t at) { return reason.Figure(at); };
    switch (reason.code) {
    case ReasonCode::None:
        return {};
    case ReasonCode::CutShort:
        // How many figures are present chooses the wording: none, only the pictures left, or both
        // left and held.
        if (reason.figures.empty()) return "cut short";
        if (reason.figures.size() == 1) return "cut short: " + Seconds(figure(0)) + " s of pictures remain";
        return "cut short: " + Seconds(figure(0)) + " s of " + Seconds(figure(1)) + " s remain";
    case ReasonCode::Locked:
        return "it is locked by a password";
    case ReasonCode::Empty:
        return "the file is empty";
    case ReasonCode::CannotBeRead:
        return "it cannot be read: " + ReadErrorText(static_cast<int>(figure(0)));
    case ReasonCode::NoRecording:
        return "no recording could be read from it: it is damaged or cut short";
    case ReasonCode::NoChannel:
        return "no channel could be told from its name or its contents: it may be damaged";
    case ReasonCode::ChannelOutside:
        return "its channel " + Count(figure(0)) + " lies outside the channels 1 to 16";
    case ReasonCode::ChannelReadElsewhere:
        return "channel " + Count(figure(0)) + " of the recording that starts with it is read from " +
               reason.detail;
    case ReasonCode::TooSmall:
        return "it is too small to hold a recording (" + Count(figure(0)) + " bytes or less)";
    case ReasonCode::SampleTableOverrun:
        return "its index is damaged: the sample table " + reason.detail + " counts " + Count(figure(0)) +
               " entries where it can hold " + Count(figure(1));
    case ReasonCode::NoIndexNoPictures:
        return "cut before its index was written, and no pictures with their parameter sets were found in "
               "its data";
    case ReasonCode::NoIndexNoFrameRate:
        return "cut before its index was written, and its pictures do not tell their frame rate";
    case ReasonCode::NoIndexPicturesRead:
    case ReasonCode::DamagedIndexPicturesRead: {
        std::string text =
            (reason.code == ReasonCode::NoIndexPicturesRead ? "cut before its index was written; "
                                                            : "its index is damaged; ") +
            Count(figure(0)) + " pictures (" + Seconds(figure(1)) + " s) were read from its data";
        // The bytes passed over are named only when positive, so a missing third figure says
        // nothing.
        if (figure(2) > 0) text += ", passing over " + Count(figure(2)) + " bytes between them";
        return text;
    }
    case ReasonCode::DamagedIndexNoPictures:
        return "its index is damaged, and no pictures with their parameter sets were found in its data";
    case ReasonCode::DamagedIndexNoFrameRate:
        return "its index is damaged, and its pictures do not tell their frame rate";
    case ReasonCode::PicturesLost:
        return "the pictures from " + Seconds(figure(0)) + " s to " + Seconds(figure(1)) +
               " s of the recording are lost";
    case ReasonCode::DiskNeedsPermission:
        if (reason.detail.empty())
            return "the disk needs permission to be read: allow the system's request to read it, or have an "
                   "administrator give you read access to it";
        return "the disk needs permission to be read: allow the system's request to read it, or have an "
               "administrator add you to the group \"" +
               reason.detail + "\" (usermod -aG " + reason.detail + " <user>, then log in again)";
    case ReasonCode::IndexDamaged:
        return "its index is damaged: its frames cannot be found without it";
    case ReasonCode::VideoNotDecoded:
        return "its video is " + CodecWords(figure(0), reason.detail) + ", which this player does not decode";
    case ReasonCode::SoundNotDecoded:
        return "its sound is " + CodecWords(figure(0), reason.detail) + ", which this player does not decode";
    case ReasonCode::NothingDecoded:
        return "its video is " + CodecWords(figure(0), reason.detail) + " and its sound " +
               CodecWords(figure(1), reason.secondDetail) + ", which this player does not decode";
    case ReasonCode::OtherAviLayout:
        return "it is an AVI file of another layout, not one the partner recorders write";
    case ReasonCode::SoundCodecUnknown:
        return "its sound is not played: the index or header that tells its codec is missing or damaged";
    case ReasonCode::OtherSoundTracks:
        return "only one of its sound tracks is played (" + std::to_string(figure(0)) + " more not played)";
    case ReasonCode::OtherVideoTracks:
        return "only one of its video tracks is shown (" + std::to_string(figure(0)) + " more not shown)";
    case ReasonCode::RecordingLost:
        // Equal bounds mark one point in time. Otherwise, for 1000 and 1250 ms, this gives "0.25 s
        // of the recording lost, between 1.00 s and 1.25 s".
        if (figure(0) == figure(1)) return "the recording's frames at " + Seconds(figure(0), 2) + " s lost";
        return Seconds(figure(1) - figure(0), 2) + " s of the recording lost, between " + Seconds(figure(0), 2) +
               " s and " + Seconds(figure(1), 2) + " s";
    case ReasonCode::RecordingRepeated:
        return "a second copy of the recording from " + Seconds(figure(0), 2) + " s to " + Seconds(figure(1), 2) +
               " s, passed over";
    case ReasonCode::LengthFromFrames:
        if (reason.figures.empty()) return "its recorded length does not match its frames";
        return "its recorded length does not match its frames: its length is taken from them (" +
               Seconds(figure(0)) + " s)";
    case ReasonCode::Count:
        break;
    }
    // Reached by Count and by any value outside the enum, which is worded by its number.
    return "reason " + Count(static_cast<int>(reason.code));
}

std::string DescribeReadProblem(const ReadProblem& problem)
{
    const std::string reason = DescribeReadReason(problem.reason);
    // Only Unreadable uses the errno. LeftOut and NotDecoded always append the reason, even an
    // empty one, and any other kind takes the damaged-data wording with its offset and bytes.
    if (problem.kind == ReadProblemKind::Unreadable) {
        std::string text = problem.path + ": cannot be read: " + ReadErrorText(problem.error);
        if (!reason.empty()) text += " (" + reason + ")";
        return text;
    }
    if (problem.kind == ReadProblemKind::LeftOut) return problem.path + ": not listed: " + reason;
    if (problem.kind == ReadProblemKind::NotDecoded) return problem.path + ": played in part: " + reason;
    std::string text = "damaged data in " + problem.path + " at offset " + std::to_string(problem.offset) +
                       ": " + std::to_string(problem.bytes) + " bytes skipped";
    if (!reason.empty()) text += " (" + reason + ")";
    return text;
}

int AddReadProblemListener(ReadProblemListener listener)
{
    std::unique_lock lock(g_listenersLock);
    // Ids start at 1, so 0 or a negative id never names a listener.
    const int id = g_nextId++;
    // An empty function is stored too; the report loop passes over it.
    g_listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveReadProblemListener(int id)
{
    std::unique_lock lock(g_listenersLock);
    // Erasing an id that is unknown or already removed does nothing.
    g_listeners.erase(id);
}

CReadProblemHold::CReadProblemHold() : m_outer(t_hold)
{
    // From here on, reports on this thread stop here until the hold is destroyed.
    t_hold = this;
}

CReadProblemHold::~CReadProblemHold()
{
    // Restores the outer hold. Problems not taken are dropped with this object and reach neither
    // the outer hold nor the listeners.
    t_hold = m_outer;
}

std::vector<ReadProblem> CReadProblemHold::Take()
{
    // Leaves the hold empty, so a later Take returns only problems reported after this one.
    return std::exchange(m_kept, {});
}

void NotifyReadProblem(const ReadProblem& problem)
{
    // The hold is checked before any lock, since only its own thread touches t_hold.
    if (t_hold != nullptr) {
        t_hold->m_kept.push_back(problem);
        return;
    }
    // Shared, so several threads can report at once while Add and Remove wait for them. A listener
    // that called Add or Remove here would wait on the lock its own thread already holds.
    std::shared_lock lock(g_listenersLock);
    for (const auto& entry : g_listeners) {
        // Empty listeners are skipped rather than called.
        if (entry.second) entry.second(problem);
    }
}
