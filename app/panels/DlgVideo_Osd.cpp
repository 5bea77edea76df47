// The video view's on-screen texts, drawn by the core over every channel:
// line 0 the active alarm inputs (red), line 1 the vehicle status, line 2
// the driver, line 3 the plate, each where its settings place it; line 6
// the notice of damage passed over, of a part not played or of a cut
// (yellow, top right).

#include "DlgVideo.h"
#include "Language.h"
#include "ReadProblemText.h"
#include "RecGroupItem.h"
#include "RecordedText.h"
#include "Setting.h"
#include "TimeHelpers.h"

#include <algorithm>
#include <map>

namespace {

enum OsdLine
{
    kIoAlarmLine = 0,
    kStatusLine = 1,
    kDriverLine = 2,
    kPlateLine = 3,
    kDamageLine = 6,
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kYellow = RGB(255, 220, 0);

QString TerminalText(const _tagTerminalInfo& terminal, int index)
{
    // The size passed bounds the read, so a field with no terminator is not overrun.
    return RecordedText(terminal.text[index], sizeof terminal.text[index]);
}

} // namespace

QString CDlgVideo::DriverOsdText(const _tagTerminalInfo& terminal)
{
    // Terminal fields 1 and 3 are joined by a comma. When field 1 is empty, only field 3 is shown.
    QString text = TerminalText(terminal, 1);
    if (!text.isEmpty()) text += ", ";
    return text + TerminalText(terminal, 3);
}

QString CDlgVideo::StatusOsdText(const uint8_t* status)
{
    CLanguage* language = CLanguage::GetInstance();
    // Byte 0 chooses ACC on or off, and byte 1 adds the brake. The low four bits of byte 2 add the
    // signals in the order left, right, reverse, hazard. For example, 0b0101 adds left turn and
    // reverse.
    QString text = language->GetString(status[0] != 0 ? LangId::AccOn : LangId::AccOff);
    if (status[1] != 0) text += language->GetString(LangId::StatusSeparator) + language->GetString(LangId::BrakeSignal);
    const LangId signalTexts[] = {LangId::LeftTurnSignal, LangId::RightTurnSignal, LangId::ReverseSignal,
                              LangId::HazardSignal};
    for (int bit = 0; bit < 4; ++bit) {
        if ((status[2] & (1 << bit)) != 0)
            text += language->GetString(LangId::StatusSeparator) + language->GetString(signalTexts[bit]);
    }
    return text;
}

QString CDlgVideo::IoAlarmOsdText(const uint8_t* status, const _tagIOName& names)
{
    QStringList active;
    // Each set bit of byte 7 is an active input. An input with no name, or one past kIONameCount,
    // shows as "I/O_" plus its number from 1, so bit 2 gives "I/O_3".
    for (int input = 0; input < 8; ++input) {
        if ((status[7] & (1 << input)) == 0) continue;
        QString name = input < kIONameCount ? RecordedText(names.name[input], sizeof names.name[input]) : QString();
        active.push_back(name.isEmpty() ? QString("I/O_%1").arg(input + 1) : name);
    }
    return active.join(' ');
}

void CDlgVideo::ShowOsdLine(int line, const QString& text, const CSetting::OsdText& place, COLORREF colour)
{
    // Channel -1 puts the text on every channel. An empty text clears the line.
    m_player.ShowOSDText(-1, line, text.toStdString().c_str(), place.left, place.top, place.position, colour);
}

void CDlgVideo::ShowDriverOsd()
{
    if (!m_player.IsOpen()) return;
    const CSetting::OsdText& place = CSetting::GetInstance()->m_driverOsd;
    // With the setting off, empty text is still sent, so the line is cleared rather than left as
    // it was.
    ShowOsdLine(kDriverLine, place.show != 0 ? DriverOsdText(m_terminal) : QString(), place, kWhite);
}

void CDlgVideo::ShowPlateOsd()
{
    if (!m_player.IsOpen()) return;
    const CSetting::OsdText& place = CSetting::GetInstance()->m_licenseNumOsd;
    ShowOsdLine(kPlateLine, place.show != 0 ? TerminalText(m_terminal, 2) : QString(), place, kWhite);
}

void CDlgVideo::ShowStatusOsd(const uint8_t* status)
{
    // A null status leaves the line as it is.
    if (!m_player.IsOpen() || status == nullptr) return;
    const CSetting::OsdText& place = CSetting::GetInstance()->m_accOsd;
    ShowOsdLine(kStatusLine, place.show != 0 ? StatusOsdText(status) : QString(), place, kWhite);
}

void CDlgVideo::ShowIoAlarmOsd(const uint8_t* status)
{
    if (!m_player.IsOpen() || status == nullptr) return;
    const CSetting::OsdText& place = CSetting::GetInstance()->m_ioAlarmOsd;
    const _tagRecGroupItem* group = GetCurrentGroup();
    // Without a current group there are no input names, so the line is cleared.
    const QString text = place.show != 0 && group != nullptr ? IoAlarmOsdText(status, group->ioName) : QString();
    ShowOsdLine(kIoAlarmLine, text, place, kRed);
}

void CDlgVideo::ShowPaneNotice(const std::string& path, const std::function<void(int channel, DamageNotice&)>& update)
{
    const _tagRecGroupItem* group = GetCurrentGroup();
    if (!m_player.IsOpen() || group == nullptr) return;
    // Every slot whose file is the given path is updated, since one file may feed several panes.
    // The notice's last-met time is renewed so ExpireDamageNotices keeps it while the damage goes
    // on.
    const int count = std::min<int>(group->count, kPaneCount);
    for (int slot = 0; slot < count; ++slot) {
        if (path != group->path[slot]) continue;
        DamageNotice& notice = m_damageNotices[slot];
        notice.lastMet = std::chrono::steady_clock::now();
        update(group->channel[slot] + 1, notice);
        ShowNoticeLine(slot);
    }
}

void CDlgVideo::ShowDamageNotice(const std::string& path)
{
    const SYSTEMTIME met = AddSecondsToSystemTime(m_fileInfo.start, m_player.GetPlayTime() / 1000);
    const QString time = QString::asprintf("%02d:%02d:%02d", met.wHour, met.wMinute, met.wSecond);
    ShowPaneNotice(path, [&](int channel, DamageNotice& notice) {
        // The first time damage is met is kept. For example, damage met at 10:00:05 and again at
        // 10:00:09 reads "10:00:05 - 10:00:09", and a single second shows one time.
        if (notice.from.isEmpty()) notice.from = time;
        const QString range = notice.from == time ? time : notice.from + QStringLiteral(" - ") + time;
        notice.text = CLanguage::GetInstance()->GetString(LangId::DamagedDataNotice).arg(channel).arg(range);
    });
}

void CDlgVideo::ShowNotDecodedNotice(const std::string& path, const QString& why)
{
    ShowPaneNotice(path, [&](int channel, DamageNotice& notice) {
        notice.text = CLanguage::GetInstance()->GetString(LangId::ChannelNotice).arg(channel).arg(why);
    });
}

void CDlgVideo::ShowCutNotice(const std::string& path, const ReadReason& cut)
{
    const _tagRecGroupItem* group = GetCurrentGroup();
    if (cut.figures.empty() || !m_player.IsOpen() || group == nullptr) return;
    // The files of a group start together: the recording ends its
    // pictures' length after the group's start.
    const int endMs = static_cast<int>(std::clamp<int64_t>(cut.figures[0], 0, INT32_MAX));
    const SYSTEMTIME end = AddSecondsToSystemTime(m_fileInfo.start, endMs / 1000);
    CLanguage* texts = CLanguage::GetInstance();
    const QString text = texts->GetString(LangId::CutNotice)
                             .arg(ReadReasonText(cut),
                                  QString::asprintf("%02d:%02d:%02d", end.wHour, end.wMinute, end.wSecond));
    // The notice counts as told at the current play time, which Near measures from.
    m_noticeMs = m_player.GetPlayTime();
    const int count = std::min<int>(group->count, kPaneCount);
    for (int slot = 0; slot < count; ++slot) {
        if (path != group->path[slot]) continue;
        m_cutNotices[slot] = CutNotice{texts->GetString(LangId::ChannelNotice).arg(group->channel[slot] + 1).arg(text),
                                       m_noticeMs, endMs};
        ShowNoticeLine(slot);
    }
    // One mark for each place a cut ends, telling every pane's cut there
    // (the channels of one file end together).
    std::map<int, QStringList> ends;
    // Notices with the same end share one mark whose tooltip lists them line by line.
    for (const auto& [slot, notice] : m_cutNotices) ends[notice.endMs] << notice.text;
    std::vector<CDlgCtrlBar::CutMark> marks;
    for (const auto& [ms, texts] : ends) marks.push_back({ms, texts.join('\n')});
    m_ctrlBar.SetCutMarks(std::move(marks));
}

bool CDlgVideo::CutNotice::Near(int ms) const
{
    constexpr int kNearMs = kDamageNoticeSeconds * 1000;
    // The notice is near in two windows of kDamageNoticeSeconds. One starts where it was told, and
    // the other spans the same length on each side of the cut's end.
    return (ms >= toldAtMs && ms < toldAtMs + kNearMs) || (ms >= endMs - kNearMs && ms < endMs + kNearMs);
}

void CDlgVideo::ShowCutNotices(int ms)
{
    m_noticeMs = ms;
    // Only slots with a cut notice are redrawn. Damage notices are redrawn by their own calls.
    for (const auto& [slot, notice] : m_cutNotices) ShowNoticeLine(slot);
}

void CDlgVideo::ShowNoticeLine(int slot)
{
    // Damage met or a part not played is told while it lasts; a cut near
    // where it was told and near the cut itself, so that it hides no
    // picture (recorders burn their time and plate in at the top) the
    // rest of the time.
    QString text;
    // A damage notice takes the slot before a cut notice does.
    if (const auto damage = m_damageNotices.find(slot); damage != m_damageNotices.end()) {
        text = damage->second.text;
    } else if (const auto cut = m_cutNotices.find(slot); cut != m_cutNotices.end() && cut->second.Near(m_noticeMs)) {
        text = cut->second.text;
    }
    QString& shown = m_paneNotices[slot];
    // The player is called only when the slot's text changes.
    if (text == shown) return;
    shown = text;
    if (m_player.IsOpen()) m_player.ShowOSDText(slot, kDamageLine, text.toStdString().c_str(), 10, 10, 1, kYellow);
}

QString CDlgVideo::GetDamageNotice(int slot) const
{
    const auto found = m_paneNotices.find(slot);
    // This returns the text now shown on the pane, not the stored notices, so it is empty when a
    // cut notice is out of range.
    return found != m_paneNotices.end() ? found->second : QString();
}

void CDlgVideo::ExpireDamageNotices()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_damageNotices.begin(); it != m_damageNotices.end();) {
        if (now - it->second.lastMet < std::chrono::seconds(kDamageNoticeSeconds)) {
            ++it;
            continue;
        }
        const int slot = it->first;
        // erase returns the next entry, which keeps the loop valid. Redrawing afterwards lets a
        // cut notice near the current time take the line back.
        it = m_damageNotices.erase(it);
        ShowNoticeLine(slot);
    }
}

void CDlgVideo::ForgetNotices()
{
    m_damageNotices.clear();
    m_cutNotices.clear();
    m_paneNotices.clear();
    m_noticeMs = 0;
    // The cut marks are dropped from the position bar along with the notices.
    m_ctrlBar.SetCutMarks({});
}
