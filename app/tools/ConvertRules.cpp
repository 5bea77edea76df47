/*
 * Turns recorder records into date-times and clip ranges, writes the note a conversion's end
 * gives, builds output names, and picks the files of a search result for a by-channel-and-time
 * clip. GroupStart and GroupEnd feed ChannelSpans and CollectChannelClip. ConvertEndComplete and
 * ConvertEndNote read the same end record, and a left-out track counts in them only when
 * LeftOutTold accepts its reason. The name builders share NameStart and TimeDigits, so an invalid
 * time shows as "-1-1-1" in a name. No state is kept between calls.
 */
#include "ConvertRules.h"

#include "Language.h"
#include "ReadProblemText.h"
#include "TimeHelpers.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Seconds since midnight, 0..86399. The date is ignored, so the same clock on two days gives the
// same number.
int SecondOfDay(const QDateTime& value)
{
    const QTime time = value.time();
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

QString TimeDigits(const QDateTime& value)
{
    // 09:05:03 gives "090503"; an invalid time gives the same "-1-1-1" placeholder that
    // ChannelTimeOutputName uses for a date.
    if (!value.isValid()) return QStringLiteral("-1-1-1");
    return value.toString(QStringLiteral("HHmmss"));
}

size_t NameStart(const std::string& path)
{
    // Both separators count, so "C:\rec\a.mp4" and "/rec/a.mp4" both start at "a.mp4"; a path with
    // neither starts at 0.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

} // namespace

QDateTime RecorderDateTime(const SYSTEMTIME& time)
{
    const QDate date(time.wYear, time.wMonth, time.wDay);
    const QTime clock(time.wHour, time.wMinute, time.wSecond);
    // QDate and QTime reject out-of-range fields such as month 13 or an all-zero record, and
    // callers then check isValid.
    if (!date.isValid() || !clock.isValid()) return {};
    return QDateTime(date, clock, Qt::UTC);
}

QDateTime GroupStart(const _tagRecGroup& group)
{
    return RecorderDateTime(group.start);
}

QDateTime GroupEnd(const _tagRecGroup& group)
{
    const QDateTime start = GroupStart(group);
    // The duration is cut to whole seconds, so 59999 ms adds 59 s; an invalid start stays invalid.
    return start.isValid() ? start.addSecs(group.durationMs / 1000) : start;
}

ClipMs ClipMilliseconds(int startSeconds, int endSeconds, int durationMs)
{
    ClipMs clip{startSeconds * 1000, endSeconds * 1000};
    // A negative end means the clip ran past midnight, so a day is added: -5 s becomes 86395000.
    if (clip.endMs < 0) clip.endMs += 86400000;
    // An end in the group's last whole second is stretched to the exact duration: end 60 s with
    // 60500 ms gives 60500, keeping the final half second.
    if (clip.endMs / 1000 == durationMs / 1000) clip.endMs = durationMs;
    return clip;
}

namespace {

// Whether the player leaves the track out: a note tells it.
bool LeftOutTold(const _tagConvertLeftOut& track)
{
    // Any other reason code neither gets a note nor makes the end incomplete.
    return track.reasonCode == static_cast<int>(ReasonCode::SoundNotDecoded) ||
           track.reasonCode == static_cast<int>(ReasonCode::OtherSoundTracks) ||
           track.reasonCode == static_cast<int>(ReasonCode::OtherVideoTracks) ||
           track.reasonCode == static_cast<int>(ReasonCode::VideoNotDecoded);
}

// Why the output leaves out a track the player does not play.
QString LeftOutNote(const QString& output, const _tagConvertLeftOut& track)
{
    if (!LeftOutTold(track)) return {};
    const bool sound = track.reasonCode == static_cast<int>(ReasonCode::SoundNotDecoded);
    const bool soundTracks = track.reasonCode == static_cast<int>(ReasonCode::OtherSoundTracks);
    const bool videoTracks = track.reasonCode == static_cast<int>(ReasonCode::OtherVideoTracks);
    ReadReason reason{static_cast<ReasonCode>(track.reasonCode)};
    // At most three figures are read, and a negative count reads none.
    for (int i = 0; i < std::clamp(track.figureCount, 0, 3); ++i)
        reason.figures.push_back(track.figures[i]);
    // strnlen stops at the array's end, so a detail with no terminating zero is still bounded.
    reason.detail.assign(track.detail, strnlen(track.detail, sizeof track.detail));
    CLanguage& texts = *CLanguage::GetInstance();
    const QString why = ReadReasonText(reason);
    if (sound) return texts.GetString(LangId::ConvertNoSound).arg(output, why);
    if (soundTracks) return texts.GetString(LangId::ConvertSoundTracksLeftOut).arg(output, why);
    if (videoTracks) return texts.GetString(LangId::ConvertVideoTracksLeftOut).arg(output, why);
    // The only told reason left here is VideoNotDecoded. A positive channel is named; otherwise
    // the general picture text is used.
    if (track.channel > 0) return texts.GetString(LangId::ConvertNoPicturesOf).arg(output).arg(track.channel).arg(why);
    return texts.GetString(LangId::ConvertNoPictures).arg(output, why);
}

} // namespace

bool ConvertEndComplete(const _tagConvertEnd& end)
{
    // A told left-out track makes the end incomplete before the length and damage are looked at.
    for (int i = 0; i < std::clamp(end.leftOutCount, 0, kMaxLeftOutTracks); ++i)
        if (LeftOutTold(end.leftOut[i])) return false;
    return end.heldMs >= end.askedMs && end.damagedRanges <= 0;
}

QString ConvertEndNote(const QString& output, const _tagConvertEnd& end)
{
    QStringList notes;
    for (int i = 0; i < std::clamp(end.leftOutCount, 0, kMaxLeftOutTracks); ++i) {
        const QString note = LeftOutNote(output, end.leftOut[i]);
        if (!note.isEmpty()) notes << note;
    }
    // This is the same test as ConvertEndComplete, but without the left-out tracks. A whole output
    // that was not cut gives only the left-out lines, which is empty when there are none.
    const bool whole = end.heldMs >= end.askedMs && end.damagedRanges <= 0;
    const bool cut = end.reasonCode == static_cast<int>(ReasonCode::CutShort);
    if (whole && !cut) return notes.join('\n');
    CLanguage& texts = *CLanguage::GetInstance();
    QStringList why;
    // Only codes from 1 to Count-1 give a reason; 0 or an out-of-range code adds none.
    if (end.reasonCode > 0 && end.reasonCode < static_cast<int>(ReasonCode::Count)) {
        ReadReason reason{static_cast<ReasonCode>(end.reasonCode)};
        for (int i = 0; i < std::clamp(end.figureCount, 0, 3); ++i)
            reason.figures.push_back(end.figures[i]);
        why << ReadReasonText(reason);
    }
    if (end.damagedRanges > 0) why << texts.GetString(LangId::ConvertDamagedRanges).arg(end.damagedRanges);
    // With neither a reason nor damage, the note says the recording ended before the range did.
    if (why.isEmpty()) why << texts.GetString(LangId::ConvertEndedEarly);
    QString reasons = why.front();
    // Reasons nest pairwise through ReasonsJoined: A, B, C become Joined(Joined(A, B), C).
    for (int i = 1; i < why.size(); ++i)
        reasons = texts.GetString(LangId::ReasonsJoined).arg(reasons, why[i]);
    // One decimal: 12345 ms shows as "12.3".
    const auto seconds = [](int ms) { return QString::number(ms / 1000.0, 'f', 1); };
    // All that was asked, up to a cut: what was asked and that it is all
    // the recording kept.
    notes.prepend(whole ? texts.GetString(LangId::ConvertHoldsAll).arg(output, seconds(end.askedMs), reasons)
                        : texts.GetString(LangId::ConvertHolds)
                              .arg(output, seconds(end.heldMs), seconds(end.askedMs), reasons));
    // The summary line comes first, then one line for each left-out track.
    return notes.join('\n');
}

std::string BareName(const std::string& path)
{
    // "/rec/cam_120000.mp4" gives "cam_120000". The dot is searched in the name only, so a dot in
    // a folder is never taken; a name without a dot is kept whole.
    std::string name = path.substr(NameStart(path));
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string FileOutputName(const std::string& firstPath, const QDateTime& groupStart, const QDateTime& clipStart)
{
    std::string name = firstPath.substr(NameStart(firstPath));
    // Only the file's name: digits in a folder name do not name this clip.
    if (groupStart.isValid() && clipStart.isValid() && clipStart > groupStart) {
        // Only the first match is replaced: "cam_120000.mp4", with a group start of 12:00:00 and a
        // clip start of 12:05:30, becomes "cam_120530". A name without those digits is left as it
        // is.
        const std::string from = TimeDigits(groupStart).toStdString();
        const size_t at = name.find(from);
        if (at != std::string::npos) name.replace(at, from.size(), TimeDigits(clipStart).toStdString());
    }
    return BareName(name);
}

std::string VehicleOutputName(const std::string& plate, const QDateTime& now, int channelNumber)
{
    // An empty plate adds no leading "_".
    std::string name = plate.empty() ? std::string() : plate + "_";
    name += now.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    // The number is zero-padded to two digits: 3 gives "_03".
    name += QString::asprintf("_%02d", channelNumber).toStdString();
    return name;
}

std::string ChannelTag(int channelNumber)
{
    return "CH" + std::to_string(channelNumber);
}

std::string TaggedName(const std::string& name, const std::string& tag)
{
    return tag.empty() ? name : name + "_" + tag;
}

std::string ChannelTimeOutputName(int channelNumber, const QDateTime& start, const QDateTime& end)
{
    // Channel 2 from 08:00:00 to 08:30:00 ends in "-080000-083000". An invalid start puts "-1-1-1"
    // in both its date part and its time part.
    const QString date = start.isValid() ? start.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("-1-1-1");
    return QStringLiteral("%1-%2-%3-%4")
        .arg(channelNumber)
        .arg(date, TimeDigits(start), TimeDigits(end))
        .toStdString();
}

std::vector<ChannelSpan> ChannelSpans(const std::vector<const _tagRecGroupItem*>& groups)
{
    std::map<int, ChannelSpan> spans;
    for (const _tagRecGroupItem* entry : groups) {
        const _tagRecGroupItem& group = *entry;
        const _tagRecGroup& record = reinterpret_cast<const _tagRecGroup&>(group);
        // At most kMaxGroupChannels entries are read, even when count is larger.
        for (int i = 0; i < group.count && i < kMaxGroupChannels; ++i) {
            // The map merges repeats of a channel into one span and keeps channels in ascending
            // order.
            ChannelSpan& span = spans[group.channel[i]];
            span.channel = group.channel[i];
            // first comes from the first group holding the channel, in input order. lastEnd is
            // overwritten each time, so it is the end of the last such group in input order, not
            // the latest end.
            if (span.files++ == 0) span.first = GroupStart(record);
            span.lastEnd = GroupEnd(record);
        }
    }
    std::vector<ChannelSpan> ordered;
    for (const auto& [channel, span] : spans) ordered.push_back(span);
    return ordered;
}

ChannelClip CollectChannelClip(const std::vector<const _tagRecGroupItem*>& groups, int channel, const QDateTime& start,
                               const QDateTime& end)
{
    ChannelClip clip;
    const int from = SecondOfDay(start);
    // Only times of day are compared; the dates of start and end are ignored.
    const int to = SecondOfDay(end);
    for (const _tagRecGroupItem* entry : groups) {
        const _tagRecGroupItem& group = *entry;
        const _tagRecGroup& record = reinterpret_cast<const _tagRecGroup&>(group);
        const QDateTime groupStart = GroupStart(record);
        if (!groupStart.isValid()) continue;
        const int first = SecondOfDay(groupStart);
        const int last = first + group.durationMs / 1000;
        // A group takes part if it starts in the range, ends in it, or spans it, with the range
        // end excluded. For 10:00–10:30, a group running 09:50–10:10 (first 35400, last 36600)
        // takes part through its end.
        const bool takesPart = (first >= from && first < to) || (last >= from && last < to) ||
                               (first < from && last >= to);
        if (!takesPart) continue;
        for (int i = 0; i < group.count && i < kMaxGroupChannels; ++i) {
            if (group.channel[i] != channel) continue;
            // The joined files play one after another: the start counts in
            // the first file taken, the end in the last.
            if (clip.paths.empty()) clip.startSeconds = from == 0 ? 0 : std::max(from - first, 0);
            // This is overwritten for each file taken, so it ends up counting from the last file's
            // start.
            clip.endSeconds = to - first;
            clip.paths.emplace_back(group.path[i]);
            // One path is taken per group, even if the channel is listed twice.
            break;
        }
    }
    return clip;
}
