/*
 * Turns read problems, reason codes and errno values into words from the language file.
 * ReadProblemWords picks a sentence by the problem's kind and adds the text from ReadReasonText:
 * in parentheses for damaged and unreadable problems, or filled into the sentence for left-out and
 * not-decoded ones. ReadProblemLine puts the real path in front. Error numbers go through
 * ReadErrorWords, codec numbers through CodecWords and millisecond figures through Seconds. Each
 * string is fetched from the CLanguage instance when it is built, so the text follows whatever
 * language that instance serves at that moment.
 */
#include "ReadProblemText.h"

#include "FolderAlias.h"
#include "Language.h"

#include <cerrno>

namespace {

// Fetched from the shared language instance on every call; nothing is cached here.
QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// Milliseconds as seconds with one decimal (or two, where a picture's time
// counts).
QString Seconds(int64_t ms, int decimals = 1)
{
    // Example: 2140 ms gives "2.1" with one decimal and "2.14" with two.
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', decimals);
}

QString Number(int64_t n)
{
    return QString::number(n);
}

QString Recorded(const std::string& text)
{
    return QString::fromStdString(text);
}

// A codec as users know it; one not listed by the file's tag for it.
QString CodecWords(int64_t codec, const std::string& tag)
{
    // Known codec numbers run from 1 up to just below KnownCodec::Count; zero, negatives and
    // anything at or past Count fall back to the tag the file recorded.
    if (codec <= 0 || codec >= static_cast<int64_t>(KnownCodec::Count)) return Recorded(tag);
    // The codec language ids are consecutive from CodecMjpeg, which serves codec 1, so codec 3
    // maps to CodecMjpeg + 2; the LangId order has to follow KnownCodec.
    return Text(static_cast<LangId>(static_cast<int>(LangId::CodecMjpeg) - 1 + static_cast<int>(codec)));
}

} // namespace

QString ReadErrorWords(int error)
{
    // Some errno values share one wording (EACCES and EPERM, ENOENT and ENOTDIR, EMFILE and
    // ENFILE, EBUSY and ETXTBSY); any value not listed, 0 included, gives ErrorOther with the
    // number filled in.
    switch (error) {
    case EINVAL:
        // The shared open answers so for what is not a regular file.
        return Text(LangId::ErrorNotRegularFile);
    case ENAMETOOLONG:
        return Text(LangId::ErrorPathTooLong);
    case EACCES:
    case EPERM:
        return Text(LangId::ErrorNoPermission);
    case ENOENT:
    case ENOTDIR:
        return Text(LangId::ErrorMissing);
    case ELOOP:
        return Text(LangId::ErrorLinkLoop);
    case EIO:
        return Text(LangId::ErrorInputOutput);
    case ENOSPC:
        return Text(LangId::ErrorDiskFull);
    case EDQUOT:
        return Text(LangId::ErrorQuotaFull);
    case EROFS:
        return Text(LangId::ErrorReadOnly);
    case EEXIST:
        return Text(LangId::ErrorExists);
    case EFBIG:
        return Text(LangId::ErrorTooLarge);
    case ENOMEM:
        return Text(LangId::ErrorNoMemory);
    case EMFILE:
    case ENFILE:
        return Text(LangId::ErrorTooManyOpen);
    case EBUSY:
    case ETXTBSY:
        return Text(LangId::ErrorBusy);
    case EISDIR:
        return Text(LangId::ErrorIsFolder);
    default:
        // The system's words are English whatever the user's language: the
        // number is for the log and the help desk.
        return Text(LangId::ErrorOther).arg(error);
    }
}

QString WriteErrorWords(int error)
{
    // Only ENAMETOOLONG is worded differently for outputs; every other errno reads as it does for
    // input.
    return error == ENAMETOOLONG ? Text(LangId::ErrorOutputPathTooLong) : ReadErrorWords(error);
}

QString ReadReasonText(const ReadReason& reason)
{
    // Most codes read figures at fixed positions without checking how many came; only CutShort and
    // LengthFromFrames branch on the count.
    const auto figure = [&](size_t at) { return reason.Figure(at); };
    switch (reason.code) {
    case ReasonCode::None:
        return {};
    case ReasonCode::CutShort:
        // No figures give the bare wording, one figure the Remain form with that time, and two or
        // more the Of form with the first two times.
        if (reason.figures.empty()) return Text(LangId::ReasonCutShort);
        if (reason.figures.size() == 1) return Text(LangId::ReasonCutShortRemain).arg(Seconds(figure(0)));
        return Text(LangId::ReasonCutShortOf).arg(Seconds(figure(0)), Seconds(figure(1)));
    case ReasonCode::Locked:
        return Text(LangId::ReasonLocked);
    case ReasonCode::Empty:
        return Text(LangId::ReasonEmpty);
    case ReasonCode::CannotBeRead:
        // Here the first figure carries an errno, which is worded as ReadErrorWords does it.
        return Text(LangId::ReasonCannotBeRead).arg(ReadErrorWords(static_cast<int>(figure(0))));
    case ReasonCode::NoRecording:
        return Text(LangId::ReasonNoRecording);
    case ReasonCode::NoChannel:
        return Text(LangId::ReasonNoChannel);
    case ReasonCode::ChannelOutside:
        return Text(LangId::ReasonChannelOutside).arg(Number(figure(0)));
    case ReasonCode::ChannelReadElsewhere:
        return Text(LangId::ReasonChannelReadElsewhere).arg(Number(figure(0)), Recorded(reason.detail));
    case ReasonCode::TooSmall:
        return Text(LangId::ReasonTooSmall).arg(Number(figure(0)));
    case ReasonCode::SampleTableOverrun:
        return Text(LangId::ReasonSampleTableOverrun)
            .arg(Recorded(reason.detail), Number(figure(0)), Number(figure(1)));
    case ReasonCode::NoIndexNoPictures:
        return Text(LangId::ReasonNoIndexNoPictures);
    case ReasonCode::NoIndexNoFrameRate:
        return Text(LangId::ReasonNoIndexNoFrameRate);
    case ReasonCode::NoIndexPicturesRead:
    // Both codes share one layout: figure 0 is a count and figure 1 a time in ms. A positive
    // figure 2 appends the passing-over clause with that count; zero or a negative value adds
    // nothing.
    case ReasonCode::DamagedIndexPicturesRead: {
        const LangId id = reason.code == ReasonCode::NoIndexPicturesRead
                              ? LangId::ReasonNoIndexPicturesRead
                              : LangId::ReasonDamagedIndexPicturesRead;
        QString text = Text(id).arg(Number(figure(0)), Seconds(figure(1)));
        if (figure(2) > 0) text += Text(LangId::ReasonPassingOver).arg(Number(figure(2)));
        return text;
    }
    case ReasonCode::DamagedIndexNoPictures:
        return Text(LangId::ReasonDamagedIndexNoPictures);
    case ReasonCode::DamagedIndexNoFrameRate:
        return Text(LangId::ReasonDamagedIndexNoFrameRate);
    case ReasonCode::PicturesLost:
        return Text(LangId::ReasonPicturesLost).arg(Seconds(figure(0)), Seconds(figure(1)));
    case ReasonCode::DiskNeedsPermission:
        if (reason.detail.empty()) return Text(LangId::ReasonDiskPermission);
        return Text(LangId::ReasonDiskPermissionGroup).arg(Recorded(reason.detail));
    case ReasonCode::IndexDamaged:
        return Text(LangId::ReasonIndexDamaged);
    case ReasonCode::VideoNotDecoded:
        // The detail string is the codec's recorded tag and is used only when the number is not a
        // known codec.
        return Text(LangId::ReasonVideoNotDecoded).arg(CodecWords(figure(0), reason.detail));
    case ReasonCode::SoundNotDecoded:
        return Text(LangId::ReasonSoundNotDecoded).arg(CodecWords(figure(0), reason.detail));
    case ReasonCode::NothingDecoded:
        // Each codec pairs a figure with its own tag: figure 0 with detail, figure 1 with
        // secondDetail.
        return Text(LangId::ReasonNothingDecoded)
            .arg(CodecWords(figure(0), reason.detail), CodecWords(figure(1), reason.secondDetail));
    case ReasonCode::OtherAviLayout:
        return Text(LangId::ReasonOtherAviLayout);
    case ReasonCode::SoundCodecUnknown:
        return Text(LangId::ReasonSoundCodecUnknown);
    case ReasonCode::OtherSoundTracks:
        return Text(LangId::ReasonOtherSoundTracks).arg(Number(figure(0)));
    case ReasonCode::OtherVideoTracks:
        return Text(LangId::ReasonOtherVideoTracks).arg(Number(figure(0)));
    case ReasonCode::RecordingLost:
        // Equal start and end are worded as a single moment. Otherwise the gap is end minus start:
        // figures 1000 and 3500 give 2.50 s lost from 1.00 to 3.50, all with two decimals.
        if (figure(0) == figure(1)) return Text(LangId::ReasonRecordingLostAt).arg(Seconds(figure(0), 2));
        return Text(LangId::ReasonRecordingLost)
            .arg(Seconds(figure(1) - figure(0), 2), Seconds(figure(0), 2), Seconds(figure(1), 2));
    case ReasonCode::RecordingRepeated:
        return Text(LangId::ReasonRecordingRepeated).arg(Seconds(figure(0), 2), Seconds(figure(1), 2));
    case ReasonCode::LengthFromFrames:
        if (reason.figures.empty()) return Text(LangId::ReasonLengthFromFrames);
        return Text(LangId::ReasonLengthFromFramesOf).arg(Seconds(figure(0)));
    // Count is the enum's bound, not a reason; it and any value outside the enum give an empty
    // text.
    case ReasonCode::Count:
        break;
    }
    return {};
}

QString ReadProblemWords(const ReadProblem& problem)
{
    const QString reason = ReadReasonText(problem.reason);
    // Damaged and Unreadable get the reason in parentheses only when there is one ("... skipped
    // (cut short)"). LeftOut and NotDecoded put the reason into their own sentence, even when it
    // is empty.
    const auto withReason = [&](QString text) {
        return reason.isEmpty() ? text : text + " (" + reason + ")";
    };
    switch (problem.kind) {
    case ReadProblemKind::Damaged:
        return withReason(Text(LangId::ProblemDamaged).arg(Number(problem.offset), Number(problem.bytes)));
    case ReadProblemKind::Unreadable:
        return withReason(Text(LangId::ProblemUnreadable).arg(ReadErrorWords(problem.error)));
    case ReadProblemKind::LeftOut:
        return Text(LangId::ProblemLeftOut).arg(reason);
    case ReadProblemKind::NotDecoded:
        return Text(LangId::ProblemNotDecoded).arg(reason);
    }
    // A kind outside the enum falls back to the reason alone.
    return reason;
}

QString ReadProblemLine(const ReadProblem& problem)
{
    // The stored path goes through CFolderAlias::Real before it is shown.
    return QString::fromStdString(CFolderAlias::Real(problem.path)) + ": " + ReadProblemWords(problem);
}

QStringList ReadMarks(bool damaged, bool cut)
{
    QStringList marks;
    if (damaged) marks << Text(LangId::DamagedMark);
    if (cut) marks << Text(LangId::CutMark);
    return marks;
}

QString ReadMarksSuffix(bool damaged, bool cut)
{
    QString suffix;
    // Each mark brings its own " - ", so both marks give " - Damaged - Cut short".
    for (const QString& mark : ReadMarks(damaged, cut)) suffix += " - " + mark;
    return suffix;
}
