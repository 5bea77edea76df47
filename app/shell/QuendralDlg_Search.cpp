// The main window's search: starting it, handing its findings to the search
// session, and telling the user what a search could not show.

#include "QuendralDlg.h"

#include "AVPlay.h"
#include "DlgLoading.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgTop.h"
#include "FolderAlias.h"
#include "Language.h"
#include "LogMgr.h"
#include "MsgBox.h"
#include "ReadProblemText.h"
#include "ReadProblemsLink.h"
#include "RecordingLists.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace {

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

QString WithPath(LangId id, const std::string& path)
{
    return Text(id) + "\n" + QString::fromStdString(CFolderAlias::Real(path));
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

// What was reported for the path; null for nothing.
const ReadProblem* ProblemOf(const std::vector<ReadProblem>& problems, const std::string& path)
{
    const auto found = std::find_if(problems.begin(), problems.end(),
                                    [&path](const ReadProblem& problem) { return problem.path == path; });
    return found != problems.end() ? &*found : nullptr;
}

// The files directly in the folder that may be images of a recorder disk,
// which a folder search does not open: named as disk images are and at
// least a sector long.
std::vector<std::string> DiskImagesIn(const std::string& folder)
{
    constexpr std::uintmax_t kSectorBytes = 512;
    std::vector<std::string> images;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if ((extension == ".img" || extension == ".dd" || extension == ".raw") && entry.is_regular_file(error) &&
            entry.file_size(error) >= kSectorBytes)
            images.push_back(entry.path().string());
    }
    std::sort(images.begin(), images.end());
    return images;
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
    // A deep folder is searched by its short name, so that its recordings'
    // paths fit the records the plug-ins hand back; the file asked for is
    // named through it, as the groups found will name it.
    const std::string folder = request.path;
    request.path = CFolderAlias::Short(folder, request.pathHold);
    if (!request.singleFile.empty()) {
        request.singleFile = request.singleFile.rfind(folder, 0) == 0
                                 ? request.path + request.singleFile.substr(folder.size())
                                 : CFolderAlias::Short(request.singleFile, request.fileHold);
        m_singleFile = request.singleFile;
    }
    m_frameInfo.OnSearchStarted();
    const uint64_t id = m_search->Start(request);
    // What was shown goes at once; the findings fill the session as they
    // come.
    if (request.folderMode) {
        m_session.Begin(id, std::move(request), NewGroupsFilter());
        // A new folder shows on the file panel, as at the start.
        OnTopBarCommand(CDlgTop::kFileTab);
    } else {
        m_session.BeginDay(id, std::move(request), m_panelFile->GetDate(), NewGroupsFilter());
    }
    UpdateLoading();
    CLogMgr::GetInstance()->Write(2, "CQuendralDlg::StartSearch---2");
    return id != 0;
}

std::vector<std::string> CQuendralDlg::GetReopenArguments()
{
    if (m_session.Folder().empty()) return {};
    std::vector<std::string> arguments = {CFolderAlias::Real(m_session.Folder())};
    CDlgVideo& video = m_panelVideo->GetVideoView();
    if (const _tagRecGroupItem* group = video.GetCurrentGroup(); group != nullptr && video.IsOpen())
        arguments.push_back(
            CFolderAlias::Real(std::string(group->path[0], strnlen(group->path[0], MAX_PATH))));
    return arguments;
}

void CQuendralDlg::OpenSingleFile(const std::string& file)
{
    char plugin[MAX_PATH] = {};
    CFolderAlias::Hold hold;
    const std::string shortFile = CFolderAlias::Short(file, hold);
    if (file.empty() || shortFile.size() >= MAX_PATH) {
        ShowMessageBox(WithPath(file.empty() ? LangId::CannotOpenRecording : LangId::PathTooLong, file));
        return;
    }
    CSetting::GetInstance()->SetLastFolder(FolderOfPath(file));
    if (AVPLAY_CheckFileName(shortFile.c_str(), plugin) != 0) {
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
    // A file opened by itself waits for the whole findings unless its group
    // is among those found so far (its day and page are not known before).
    if (!findings.complete && !m_singleFile.empty() && GroupHolding(findings.groups, m_singleFile) == nullptr)
        return;
    if (findings.complete) {
        for (const ReadProblem& problem : findings.leftOut)
            CLogMgr::GetInstance()->Write(3, "Not read by the search: %s", DescribeReadProblem(problem).c_str());
    }
    const bool legacy = findings.outcome == SearchFindings::Outcome::Legacy;
    const std::string path = findings.request.path;
    if (!m_session.Take(std::move(findings))) return;
    if (legacy) {
        HandToLegacyPlayer(path);
        return;
    }
    if (!m_session.IsSearching()) ReportSearchEnd();
    AfterShown();
}

void CQuendralDlg::ReportSearchEnd()
{
    const SearchRequest& request = m_session.Request();
    const std::string& path = request.path;
    const std::vector<ReadProblem>& leftOut = m_session.LeftOut();
    const SearchFindings::Outcome outcome = m_session.Outcome();
    // What could not be read is named with its reason: "no recordings"
    // alone would hide that a folder of them was there.
    QString text;
    switch (outcome) {
    case SearchFindings::Outcome::Found:
        if (!m_singleFile.empty() && m_session.GroupHolding(m_singleFile) == nullptr) {
            // The file asked for is in no group: why, when the search knows.
            text = WithPath(LangId::CannotOpenRecording, m_singleFile);
            if (const ReadProblem* problem = ProblemOf(leftOut, m_singleFile))
                text += "\n" + ReadProblemWords(*problem);
            m_singleFile.clear();
        } else if (m_session.Groups().empty() &&
                   (!leftOut.empty() || (request.folderMode && m_session.Days().empty()))) {
            text = WithPath(LangId::NoRecordingsInFolder, path) + NotReadText(leftOut);
        }
        break;
    case SearchFindings::Outcome::Unreadable:
        // The folder or image itself is what could not be read: its reason
        // follows.
        text = WithPath(request.diskImage ? LangId::CannotOpenRecording : LangId::FolderUnreadable, path);
        if (!leftOut.empty()) text += "\n" + ReadProblemWords(leftOut.front());
        break;
    case SearchFindings::Outcome::PathTooLong:
        text = WithPath(LangId::PathTooLong, path);
        break;
    default:
        if (request.diskImage) {
            text = WithPath(LangId::CannotOpenRecording, path) + NotReadText(leftOut);
        } else if (request.folderMode || !leftOut.empty()) {
            text = WithPath(LangId::NoRecordingsInFolder, path) + NotReadText(leftOut);
            const std::vector<std::string> images =
                request.folderMode ? DiskImagesIn(CFolderAlias::Real(path)) : std::vector<std::string>();
            if (!images.empty()) text += "\n\n" + Text(LangId::FolderHoldsDiskImage);
            for (const std::string& image : images) text += "\n" + QString::fromStdString(image);
        }
        break;
    }
    if (outcome != SearchFindings::Outcome::Found) m_singleFile.clear();
    if (text.isEmpty()) return;
    // The files left out are offered in their list, each with its reason.
    if (leftOut.empty() || outcome == SearchFindings::Outcome::Unreadable) {
        ShowMessageBox(text);
    } else if (ShowMessageBox(text + "\n\n" + Text(LangId::ShowNotReadQuestion), MB_YESNO) == mfcx::kIdYes) {
        m_panelFile->GetPreview().GetProblemsLink()->OpenList();
    }
}

void CQuendralDlg::HandToLegacyPlayer(const std::string& folder)
{
    if (m_startLegacy && m_startLegacy(CFolderAlias::Real(folder))) {
        // The legacy player goes on with the folder; this program ends
        // without asking.
        CSetting::GetInstance()->m_handOffRequested = 1;
        close();
        return;
    }
    UpdateLoading();
    m_singleFile.clear();
    ShowMessageBox(WithPath(LangId::LegacyPlayerMissing, folder));
}

GroupFilter CQuendralDlg::PanelFilter(bool hours) const
{
    GroupFilter filter;
    m_panelFile->GetTypeFilter(filter.normal, filter.alarmMask);
    filter.hourMask = hours ? m_panelFile->GetHourMask() : -1;
    return filter;
}

GroupFilter CQuendralDlg::NewGroupsFilter()
{
    m_panelFile->ShowEveryHour();
    return PanelFilter(false);
}

void CQuendralDlg::AfterShown()
{
    // A page still loading tells its end itself (WM_RELOAD_PICKER); a file
    // opened by itself plays at once, beside the page.
    if (m_panelFile->GetPreview().IsLoading() && m_singleFile.empty()) {
        UpdateLoading();
        return;
    }
    OnPlayPending();
}

void CQuendralDlg::UpdateLoading()
{
    const bool busy = m_session.IsSearching() || m_panelFile->GetPreview().IsLoading();
    m_panelFile->EnableFilter(!busy);
    if (busy) {
        m_loading->ShowLoading();
    } else {
        m_loading->HideLoading();
    }
}

void CQuendralDlg::OnCalendarSelect()
{
    const RecDate date = m_panelFile->GetDate();
    auto folderOf = [&date](const std::vector<_tagRecDay>& days) -> std::string {
        for (const _tagRecDay& day : days) {
            if (day.year == date.year && day.month == date.month && day.day == date.day)
                return std::string(day.folder, strnlen(day.folder, MAX_PATH));
        }
        return {};
    };
    // A day without a folder of its own is one of the groups already found.
    std::string folder = folderOf(m_session.Days());
    if (folder.empty()) folder = folderOf(m_session.DerivedDays());
    if (folder.empty() || folder == m_session.Request().path) {
        m_session.ChooseDay(date, NewGroupsFilter());
        AfterShown();
    } else {
        StartSearch(folder, false);
    }
}
