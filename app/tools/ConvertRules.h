#pragma once

// The rules of the clip and convert dialog that need no window: recorder
// times as date-times, the clip range in milliseconds, the output names and
// which recordings of a search result a by-channel-and-time clip joins.
//
// Recorder times carry no zone: they are kept as UTC date-times, so that
// calendar arithmetic never meets a daylight-saving gap.
//
// Thread: any.

#include "AVConvert.h"
#include "RecGroupItem.h"

#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

// The calendar time as a date-time (milliseconds dropped); invalid when the
// record does not hold a valid date and time.
QDateTime RecorderDateTime(const SYSTEMTIME& time);
// The group's start and its start plus the duration in whole seconds.
QDateTime GroupStart(const _tagRecGroup& group);
QDateTime GroupEnd(const _tagRecGroup& group);

struct ClipMs
{
    int startMs;
    int endMs;
};
// The range handed to the conversion, from the offsets of start and end
// after the group's start (seconds, times of day): an end before the start
// of the day's clock counts on the next day; an end at the group's last
// whole second takes the group's whole duration.
ClipMs ClipMilliseconds(int startSeconds, int endSeconds, int durationMs);

// What a conversion's end tells of its output (named `output`), in the
// user's language: "<output> holds N s of the M s asked: <why>" where it
// holds less than asked or passes over damage, why being the reason a
// reader gave (a cut and what remains), the damaged ranges passed over, or
// that the recording ends before the range does; "<output> holds all M s
// asked, up to where the recording ends: <the cut>" where the range
// reaches the end of a recording cut short; then a line for each
// track it leaves out because the player does not decode it ("<output>
// holds no sound: <why>"); empty where the output holds what was asked.
QString ConvertEndNote(const QString& output, const _tagConvertEnd& end);
// Whether the output holds all that was asked with every track: true also
// where the range reached the end of a recording cut short (its note tells
// the cut), false where it holds less, passes over damage or leaves out a
// track.
bool ConvertEndComplete(const _tagConvertEnd& end);

// The name part of a path (after its last '/' or '\') without its
// extension (from its last '.').
std::string BareName(const std::string& path);
// The name of a by-file output: the first file's name, whose group start
// time ("hhmmss") is replaced by the clip's start when the clip starts
// later.
std::string FileOutputName(const std::string& firstPath, const QDateTime& groupStart, const QDateTime& clipStart);
// The name after the vehicle: the plate and '_' when there is one, then
// "yyyymmdd_hhmmss_cc" of `now` and the channel number (from 1).
std::string VehicleOutputName(const std::string& plate, const QDateTime& now, int channelNumber);
// The outputs taken from one source (the channels of one recording, the
// types of a GPS export) are told apart by a tag after the name: "CH<n>"
// for channel n (from 1), "merged" for a picture merged from several
// channels, the export's type.
std::string ChannelTag(int channelNumber);
inline constexpr char kMergedTag[] = "merged";
// name + "_" + tag; the name alone for an empty tag.
std::string TaggedName(const std::string& name, const std::string& tag);
// The name of a by-channel-and-time output: "c-yyyymmdd-hhmmss-hhmmss"
// (channel number from 1, the start's date and time, the end's time; -1
// for each part of an invalid time).
std::string ChannelTimeOutputName(int channelNumber, const QDateTime& start, const QDateTime& end);

// One channel of a search result: how many groups hold it, the first start
// and the last end.
struct ChannelSpan
{
    int channel = 0;
    int files = 0;
    QDateTime first;
    QDateTime lastEnd;
};
// Ordered by channel.
std::vector<ChannelSpan> ChannelSpans(const std::vector<const _tagRecGroupItem*>& groups);

// A by-channel-and-time clip of one channel: the channel's files of the
// groups that overlap the range (times of day), in the result's order; the
// start as an offset from the first file's start (0 from 00:00:00), the end
// from the last file's start.
struct ChannelClip
{
    std::vector<std::string> paths;
    int startSeconds = 0;
    int endSeconds = 0;
};
ChannelClip CollectChannelClip(const std::vector<const _tagRecGroupItem*>& groups, int channel, const QDateTime& start,
                               const QDateTime& end);
