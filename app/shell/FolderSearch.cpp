#include "FolderSearch.h"

#include "AVPlay.h"
#include "FolderUtil.h"
#include "LargePages.h"
#include "LogMgr.h"
#include "Message.h"
#include "RecordingLists.h"

#include <sys/stat.h>
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

namespace {

// The legacy recorder family's plug-in, and the one whose day folders are
// never searched again.
constexpr const char* kLegacyPlugin = "libmerrow_jwo";
constexpr const char* kNoRepeatPlugin = "libmerrow_vug";

// The callbacks' user value during one search.
struct Collector
{
    SearchFindings& findings;
    const std::function<bool()>& stale;
    const CFolderSearch::SoFar& sofar;
    std::optional<std::chrono::steady_clock::time_point> firstGroup; // when it was found
    bool told = false; // the findings so far were handed over

    // Hands over the findings so far once they fill a first page or the
    // first group has waited long enough for more.
    void TellSoFar()
    {
        if (told || !sofar || findings.groups.empty()) return;
        const auto now = std::chrono::steady_clock::now();
        if (!firstGroup) firstGroup = now;
        if (findings.groups.size() < CFolderSearch::kSoFarGroups && now - *firstGroup < CFolderSearch::kSoFarWait)
            return;
        told = true;
        SearchFindings copy = findings;
        copy.complete = false;
        SortGroups(copy.groups);
        SortDays(copy.derivedDays);
        sofar(std::move(copy));
    }
};

void __stdcall OnDay(const _tagRecDay* day, void* user)
{
    auto* collector = static_cast<Collector*>(user);
    if (day == nullptr || collector->stale()) return;
    _tagRecDay copy = *day;
    copy.folder[MAX_PATH - 1] = '\0';
    collector->findings.days.push_back(copy);
}

void __stdcall OnGroup(const _tagRecGroup* group, void* user)
{
    auto* collector = static_cast<Collector*>(user);
    if (group == nullptr || collector->stale()) return;
    _tagRecGroupItem& item = collector->findings.groups.emplace_back();
    CopyRecGroup(&item, group);
    AddDerivedDays(collector->findings.derivedDays, item);
    collector->TellSoFar();
}

void __stdcall OnEvent(int event, void* user)
{
    auto* collector = static_cast<Collector*>(user);
    if (collector->stale()) return;
    // A format hands over an event's kind only: its moment stays unknown
    // (zero), so it chooses no day and marks no time.
    _tagRecEvent record{};
    record.type = event;
    collector->findings.events.push_back(record);
}

// 0 when the folder can be listed, else the reason as an errno value.
int FolderError(const std::string& path)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr) return errno;
    closedir(listing);
    return 0;
}

// 0 for a regular file, else the reason as an errno value (EINVAL: not a
// regular file, as the shared open answers).
int ImageError(const std::string& path)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) return errno;
    return S_ISREG(info.st_mode) ? 0 : EINVAL;
}

// Collects what the readers report as unreadable or left out on the
// thread that makes it, for as long as it lives, each path once (several
// plug-ins may try the same file).
class CLeftOutCollector
{
public:
    explicit CLeftOutCollector(std::vector<ReadProblem>& leftOut)
        : m_leftOut(leftOut),
          m_id(AddReadProblemListener([this, thread = std::this_thread::get_id()](const ReadProblem& problem) {
              // Reports of other threads (a player, another search) are
              // not this search's; this thread's own need no lock.
              if (problem.kind == ReadProblemKind::Damaged || std::this_thread::get_id() != thread) return;
              if (m_paths.insert(problem.path).second) m_leftOut.push_back(problem);
          }))
    {
    }
    ~CLeftOutCollector() { RemoveReadProblemListener(m_id); }
    CLeftOutCollector(const CLeftOutCollector&) = delete;
    CLeftOutCollector& operator=(const CLeftOutCollector&) = delete;

    // What was collected so far is dropped; those paths count again.
    void Forget()
    {
        for (const ReadProblem& problem : m_leftOut) m_paths.erase(problem.path);
        m_leftOut.clear();
    }

private:
    std::vector<ReadProblem>& m_leftOut;
    std::set<std::string> m_paths; // the collecting thread only
    const int m_id;
};

// Room for the groups a search of `folder` may add, taken before it: each
// group holds a file of the folder, so a folder of tens of thousands of
// recordings does not copy its groups (near 5 KB each) again and again as
// the list grows. The room is address space until the groups fill it; it is
// bounded, as the folder may hold other files too.
void MakeRoomForGroups(std::vector<_tagRecGroupItem>& groups, const std::string& folder)
{
    constexpr size_t kMostFiles = 200000;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    size_t files = 0;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) ++files;
        if (files == kMostFiles) break;
    }
    closedir(listing);
    groups.reserve(groups.size() + files);
    AdviseLargePagesForRoom(groups);
}

void Log(const char* step)
{
    CLogMgr::GetInstance()->Write(2, "CQuendralDlg::OpenFolder---%s", step);
}

} // namespace

CFolderSearch::CFolderSearch(HWND notify, UINT doneMessage) : m_notify(notify), m_doneMessage(doneMessage)
{
}

CFolderSearch::~CFolderSearch() = default;

uint64_t CFolderSearch::Start(SearchRequest request)
{
    auto findings = std::make_shared<SearchFindings>();
    findings->id = ++m_lastId;
    findings->request = std::move(request);
    m_workers.Start("search", [findings, notify = m_notify, message = m_doneMessage,
                               run = m_run](const std::atomic<bool>& stale) {
        const std::function<bool()> isStale = [&stale] { return stale.load(); };
        auto post = [&](std::shared_ptr<SearchFindings> result) {
            const auto id = static_cast<WPARAM>(result->id);
            if (!isStale()) mfcx::PostMsgWith(notify, message, id, 0, std::move(result));
        };
        run(*findings, isStale,
            [&](SearchFindings sofar) { post(std::make_shared<SearchFindings>(std::move(sofar))); });
        if (!isStale()) findings->room = findings->groups;
        post(findings);
    });
    m_current = m_lastId;
    return m_current;
}

void CFolderSearch::Stop()
{
    m_current = 0;
    m_workers.Stop();
}

void CFolderSearch::Run(SearchFindings& findings, const std::function<bool()>& stale, const SoFar& sofar)
{
    Log("1");
    SearchRequest& request = findings.request;
    if (request.path.empty()) return;
    if (request.folderMode && !request.diskImage && request.path.back() != '/') request.path += '/';
    if (request.path.size() >= MAX_PATH || request.singleFile.size() >= MAX_PATH) {
        findings.outcome = SearchFindings::Outcome::PathTooLong;
        return;
    }
    // A recorder disk's day folders ("Z://...") exist only in its plug-in.
    const int error = request.diskImage                          ? ImageError(request.path)
                      : IsVirtualDiskPath(request.path.c_str()) ? 0
                                                                 : FolderError(request.path);
    if (error != 0) {
        findings.outcome = SearchFindings::Outcome::Unreadable;
        findings.leftOut.push_back({ReadProblemKind::Unreadable, request.path, 0, 0, error, {}});
        return;
    }
    CLeftOutCollector collecting(findings.leftOut);
    const char* folder = request.path.c_str();
    char* plugin = findings.plugin.data();
    Log("2");
    char chosen[MAX_PATH] = {};
    const int check = request.singleFile.empty()
                          ? AVPLAY_CheckFolder(folder, nullptr, 0, 0, chosen, &findings.terminal, &findings.ioNames)
                          : AVPLAY_CheckFileName(request.singleFile.c_str(), chosen);
    std::memcpy(plugin, chosen, strnlen(chosen, findings.plugin.size() - 1));
    Log("3");
    // A format that looks for a folder at the image's path says it is none:
    // the image itself is not left out by that.
    if (request.diskImage) {
        std::erase_if(findings.leftOut, [&request](const ReadProblem& problem) {
            return problem.path == request.path || problem.path == request.path + '/';
        });
    }
    if (check != 0) {
        findings.outcome = check == 3 && PluginStem(plugin) == kLegacyPlugin ? SearchFindings::Outcome::Legacy
                                                                              : SearchFindings::Outcome::NoRecordings;
        return;
    }
    // What the formats' checks could not open is the search's to tell now:
    // a file one format's check left may be one the format found reads.
    collecting.Forget();
    findings.outcome = SearchFindings::Outcome::Found;
    Collector collector{findings, stale, sofar, std::nullopt, false};
    if (request.folderMode && !stale()) {
        AVPLAY_SearchDay(folder, plugin, &collector, &OnDay);
        SortDays(findings.days);
        Log("4");
    }
    Log("5");
    if (!stale()) {
        MakeRoomForGroups(findings.groups, request.path);
        AVPLAY_SearchFile(folder, plugin, &collector, &OnGroup);
    }
    Log("6");
    if (!stale()) AVPLAY_SearchEvent(folder, plugin, &collector, &OnEvent);
    Log("7");
    // Groups of a recorder that keeps them in day folders only: the first
    // day's folder is searched once more.
    if (request.folderMode && !findings.days.empty() && PluginStem(plugin) != kNoRepeatPlugin &&
        findings.groups.empty() && !stale()) {
        const std::string dayFolder(findings.days.front().folder);
        Log("8");
        MakeRoomForGroups(findings.groups, dayFolder);
        AVPLAY_SearchFile(dayFolder.c_str(), plugin, &collector, &OnGroup);
        Log("9");
        if (!stale()) AVPLAY_SearchEvent(dayFolder.c_str(), plugin, &collector, &OnEvent);
        Log("10");
    }
    SortGroups(findings.groups);
    SortDays(findings.derivedDays);
    SortEvents(findings.events);
}
