// The main window's search: starting it, taking its findings, and
// narrowing the groups found to the ones the panels show.

#include "QuendralDlg.h"

#include "AVPlay.h"
#include "DlgLoading.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "ReadProblemText.h"
#include "Language.h"
#include "LogMgr.h"
#include "MsgBox.h"
#include "RecordingLists.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

QString WithPath(LangId id, const std::string& path)
{
    return Text(id) + "\n" + QString::fromStdString(path);
}

// The files and folders not read, one a line with the reason, under their
// heading; empty for none. A long list is cut (the log has every line).
QString NotReadText(const std::vector<ReadProblem>& problems)
{
    constexpr size_t kShown = 8;
    if (problems.empty()) return {};
    QString text = "\n\n" + Text(LangId::NotReadBelow);
    for (size_t i = 0; i < problems.size() && i < kShown; ++i)
        text += "\n" + ReadProblemLine(problems[i]);
    if (problems.size() > kShown) text += "\n...";
    return text;
}

} // namespace

bool CQuendralDlg::StartSearch(const std::string& folder, bool folderMode)
{
    return Search({folder, folderMode, m_singleFile});
}

bool CQuendralDlg::Search(SearchRequest request)
{
    CLogMgr::GetInstance()->Write(2, "CQuendralDlg::StartSearch---1");
    StopAll();
    if (request.path.empty()) return false;
    m_panelFile->EnableFilter(false);
    m_loading->ShowLoading();
    m_searchShown = SearchShown::Nothing;
    m_frameInfo.OnSearchStarted();
    m_searchPath = request.path;
    m_folderMode = request.folderMode;
    const uint64_t id = m_search->Start(std::move(request));
    CLogMgr::GetInstance()->Write(2, "CQuendralDlg::StartSearch---2");
    return id != 0;
}

std::vector<std::string> CQuendralDlg::GetReopenArguments()
{
    if (m_shownFolder.empty()) return {};
    std::vector<std::string> arguments = {m_shownFolder};
    CDlgVideo& video = m_panelVideo->GetVideoView();
    if (const _tagRecGroupItem* group = video.GetCurrentGroup(); group != nullptr && video.IsOpen())
        arguments.emplace_back(group->path[0], strnlen(group->path[0], MAX_PATH));
    return arguments;
}

void CQuendralDlg::OpenSingleFile(const std::string& file)
{
    char plugin[MAX_PATH] = {};
    if (file.empty() || file.size() >= MAX_PATH) {
        ShowMessageBox(WithPath(file.empty() ? LangId::CannotOpenRecording : LangId::PathTooLong, file));
        return;
    }
    CSetting::GetInstance()->SetLastFolder(FolderOfPath(file));
    if (AVPLAY_CheckFileName(file.c_str(), plugin) != 0) {
        // No format reads it as a recording: it may be an image of a
        // recorder disk, which opens as the disk itself (its days and
        // groups). A file smaller than the partition table's sector holds
        // no disk.
        constexpr off_t kSectorBytes = 512;
        struct stat info{};
        if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kSectorBytes) {
            Search({file, true, {}, true});
        } else {
            ShowMessageBox(WithPath(LangId::CannotOpenRecording, file));
        }
        return;
    }
    m_singleFile = file;
    StartSearch(FolderOfPath(file), true);
}

void CQuendralDlg::OnSearchDone(const mfcx::Msg& msg)
{
    const auto* carried = msg.Payload<std::shared_ptr<SearchFindings>>();
    if (carried == nullptr || *carried == nullptr || msg.wParam != GetSearchId()) return;
    SearchFindings& findings = **carried;
    if (!findings.complete) {
        ShowFindingsSoFar(findings);
        return;
    }
    for (const ReadProblem& problem : findings.leftOut)
        CLogMgr::GetInstance()->Write(3, "Not read by the search: %s", DescribeReadProblem(problem).c_str());
    if (findings.outcome == SearchFindings::Outcome::Legacy) {
        HandToLegacyPlayer(findings.request.path);
        return;
    }
    if (findings.outcome != SearchFindings::Outcome::Found) {
        ReportFailedSearch(findings);
        return;
    }
    // The groups shown so far stay, with what the user did with them (the
    // page, the selection, a group playing), when the whole adds to them on
    // the same day; otherwise the whole is shown afresh.
    const SearchShown before = m_searchShown;
    m_searchShown = SearchShown::Whole;
    const RecDate shownDate = m_panelFile->GetDate();
    TakeFindings(findings);
    if (before == SearchShown::SoFarShown && m_panelFile->GetDate() == shownDate && ExtendShownGroups()) return;
    // Groups so far not shown yet: the show they asked for shows the whole.
    if (before != SearchShown::SoFarTaken)
        mfcx::PostMsg(GetSafeHwnd(), WM_SHOW_GROUPS, static_cast<WPARAM>(GetSearchId()));
}

void CQuendralDlg::ShowFindingsSoFar(SearchFindings& findings)
{
    // Only the first of a search, before its whole; a file opened by itself
    // waits for the whole unless its group is among them (its day and page
    // are not known before).
    if (m_searchShown != SearchShown::Nothing || findings.outcome != SearchFindings::Outcome::Found) return;
    if (!m_singleFile.empty() && GroupHolding(findings.groups, m_singleFile) == nullptr) return;
    m_searchShown = SearchShown::SoFarTaken;
    TakeFindings(findings);
    mfcx::PostMsg(GetSafeHwnd(), WM_SHOW_GROUPS, static_cast<WPARAM>(GetSearchId()));
}

const _tagRecGroupItem* CQuendralDlg::GroupHolding(const std::vector<_tagRecGroupItem>& groups,
                                                   const std::string& file)
{
    for (const _tagRecGroupItem& group : groups) {
        if (std::any_of(group.path, group.path + group.count, [&](const char* path) { return file == path; }))
            return &group;
    }
    return nullptr;
}

bool CQuendralDlg::ExtendShownGroups()
{
    const int before = m_shown.Count();
    std::vector<_tagRecGroupItem> whole = ShownGroups(true);
    if (!m_shown.Extend(std::move(whole))) {
        m_shownRoom = std::move(whole);
        return false;
    }
    if (m_shown.Count() > before) {
        RefillPicker();
        CWndChannelRecord& strip = m_panelFile->GetChannelRecord();
        strip.SetRecordList(&m_shown.Items());
        strip.ResetRows();
        strip.LoadRecords();
    }
    // A page still loading ends the loading notice when it is done.
    if (!m_panelFile->GetPreview().IsLoading()) mfcx::PostMsg(GetSafeHwnd(), WM_PLAY_PENDING);
    return true;
}

void CQuendralDlg::ReportFailedSearch(const SearchFindings& findings)
{
    // The lists of the search before stay, so nothing the user had is lost.
    m_loading->HideLoading();
    m_singleFile.clear();
    const std::string& path = findings.request.path;
    // What could not be read is named with its reason; "no recordings" alone
    // would hide that a folder of them was there.
    const QString notRead = NotReadText(findings.leftOut);
    if (findings.request.diskImage && findings.outcome == SearchFindings::Outcome::Unreadable) {
        ShowMessageBox(WithPath(LangId::CannotOpenRecording, path) + "\n" +
                       ReadProblemWords(findings.leftOut.front()));
        return;
    }
    if (findings.request.diskImage && findings.outcome != SearchFindings::Outcome::PathTooLong) {
        ShowMessageBox(WithPath(LangId::CannotOpenRecording, path) + notRead);
        return;
    }
    switch (findings.outcome) {
    case SearchFindings::Outcome::Unreadable:
        // The folder itself is what could not be read: its reason follows.
        ShowMessageBox(WithPath(LangId::FolderUnreadable, path) +
                       (findings.leftOut.empty() ? QString() : "\n" + ReadProblemWords(findings.leftOut[0])));
        break;
    case SearchFindings::Outcome::PathTooLong:
        ShowMessageBox(WithPath(LangId::PathTooLong, path));
        break;
    default:
        if (findings.request.folderMode || !notRead.isEmpty())
            ShowMessageBox(WithPath(LangId::NoRecordingsInFolder, path) + notRead);
        break;
    }
}

void CQuendralDlg::HandToLegacyPlayer(const std::string& folder)
{
    if (m_startLegacy && m_startLegacy(folder)) {
        // The legacy player goes on with the folder; this program ends
        // without asking.
        CSetting::GetInstance()->m_handOffRequested = 1;
        close();
        return;
    }
    m_loading->HideLoading();
    m_singleFile.clear();
    ShowMessageBox(WithPath(LangId::LegacyPlayerMissing, folder));
}

void CQuendralDlg::TakeFindings(SearchFindings& findings)
{
    m_plugin = findings.plugin;
    m_terminal = findings.terminal;
    m_ioNames = findings.ioNames;
    // Moved, not copied: a large folder's list is tens of megabytes.
    m_groupsFound.clear();
    m_groupsAll = std::move(findings.groups);
    m_shownRoom = std::move(findings.room);
    m_events = findings.events;
    if (findings.request.folderMode) {
        m_shownFolder = findings.request.path;
        m_daysFound = findings.days;
        m_daysDerived = findings.derivedDays;
    } else {
        // A day folder's search adds the dates of its groups to what the
        // folder's search found.
        for (const _tagRecGroupItem& group : m_groupsAll) AddDerivedDays(m_daysDerived, group);
        SortDays(m_daysDerived);
    }
    m_eventNames.clear();
    for (const _tagRecEvent& event : m_events) m_eventNames[event.type] = EventName(event.type, m_ioNames);
    m_panelVideo->GetVideoView().SetPluginName(m_plugin.data());
    m_panelVideo->GetCurvePanel().GetIOCurve().SetIONames(&m_ioNames);
    m_panelFile->GetPreview().GetProblemsLink()->SetProblems(findings.leftOut);
    if (m_folderMode) {
        CDlgPanelFile& panel = *m_panelFile;
        panel.SetRecordDays(m_daysFound, m_groupsAll);
        if (const _tagRecGroupItem* holding = GroupHolding(m_groupsAll, m_singleFile); holding != nullptr)
            panel.SetDate(DateOf(holding->start));
        // The day of the first event, when an event tells its day.
        if (const RecDate first = FirstEventDate(m_events); first.year != 0) panel.SetDate(first);
        m_panelVideo->GetCurvePanel().GetCurveTemplate().SetEventList(m_events);
    }
    SelectDayGroups();
}

void CQuendralDlg::SelectDayGroups()
{
    // Without days every group found is the day's.
    const bool days = !m_daysFound.empty() || !m_daysDerived.empty();
    m_groupsFound = days ? GroupsOnDate(m_groupsAll, m_panelFile->GetDate()) : GroupPointers(m_groupsAll);
}

void CQuendralDlg::FilterGroupsByDate()
{
    SelectDayGroups();
    mfcx::PostMsg(GetSafeHwnd(), WM_SHOW_GROUPS, static_cast<WPARAM>(GetSearchId()));
}

GroupFilter CQuendralDlg::ShownFilter(bool byDayFilter) const
{
    const CDlgPanelFile& panel = *m_panelFile;
    GroupFilter filter;
    panel.GetTypeFilter(filter.normal, filter.alarmMask);
    filter.hourMask = byDayFilter ? -1 : panel.GetHourMask();
    filter.hasRange = panel.GetDate().year != 0;
    filter.dayStart = panel.GetDayStart();
    filter.dayEnd = panel.GetDayEnd();
    return filter;
}

std::vector<_tagRecGroupItem> CQuendralDlg::ShownGroups(bool byDayFilter)
{
    // The whole findings bring a copy of their groups made on the search's
    // thread: filling it costs this thread no fresh memory (tens of
    // megabytes of page faults for a large folder). It serves once.
    return FilterGroups(m_groupsFound, ShownFilter(byDayFilter), std::exchange(m_shownRoom, {}));
}

void CQuendralDlg::ShowGroups(bool byDayFilter)
{
    m_panelVideo->GetVideoView().StopPlay();
    m_panelFile->GetPreview().StopPreviewThread();
    if (m_searchShown == SearchShown::SoFarTaken) m_searchShown = SearchShown::SoFarShown;
    m_shown.Assign(ShownGroups(byDayFilter));
    RefillPicker();
    CWndChannelRecord& strip = m_panelFile->GetChannelRecord();
    strip.SetRecordList(&m_shown.Items());
    strip.ResetRows();
    if (m_shown.Count() > 0) {
        m_loading->ShowLoading();
        m_panelFile->LoadPreviews();
        strip.LoadRecords();
    } else if (!AwaitsWholeFindings()) {
        m_panelFile->EnableFilter(true);
        m_loading->HideLoading();
    }
}

void CQuendralDlg::RefillPicker()
{
    if (m_shown.Count() > 0) {
        m_panelVideo->LoadPicker();
    } else {
        m_panelVideo->ClearPicker();
    }
}

void CQuendralDlg::OnCalendarSelect()
{
    const RecDate date = m_panelFile->GetDate();
    auto folderOf = [&date](std::vector<_tagRecDay>& days) -> std::string {
        for (const _tagRecDay& day : days) {
            if (day.year == date.year && day.month == date.month && day.day == date.day)
                return std::string(day.folder, strnlen(day.folder, MAX_PATH));
        }
        return {};
    };
    // A day without a folder of its own is one of the groups already found.
    std::string folder = folderOf(m_daysFound);
    if (folder.empty()) folder = folderOf(m_daysDerived);
    if (folder.empty() || folder == m_searchPath) {
        FilterGroupsByDate();
    } else {
        StartSearch(folder, false);
    }
}

void CQuendralDlg::RemoveShownGroup(int index)
{
    const _tagRecGroupItem* shown = m_shown.At(index);
    if (shown == nullptr) return;
    // The same group leaves the groups found, so the filter does not bring
    // it back; the day's pointers past it move down with the groups.
    const auto found = std::find_if(m_groupsAll.begin(), m_groupsAll.end(), [shown](const _tagRecGroupItem& group) {
        return std::memcmp(&group, shown, sizeof(_tagRecGroup)) == 0;
    });
    if (found != m_groupsAll.end()) {
        const _tagRecGroupItem* removed = &*found;
        std::erase(m_groupsFound, removed);
        for (const _tagRecGroupItem*& group : m_groupsFound) {
            if (group > removed) --group;
        }
        m_groupsAll.erase(found);
    }
    ShowGroups(false);
}
