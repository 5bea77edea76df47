#pragma once

// The search of a folder for recordings, on a worker thread ("search"): the
// playback core picks the format plug-in (for a folder, or for the file the
// search was started for), and the plug-in finds the days, the recording
// groups and the events. The worker collects them into findings of its own
// and posts them, in ascending order, to the window that started it: once
// what it has found so far fills a first page (or the first group has waited
// a while), and whole at the end, so a large folder shows its first groups
// long before its search ends. Nothing of the user interface is touched on
// the worker. Each search has
// an id: a new search or a stop makes the older one stale, its callbacks
// stop collecting and, seeing that, it posts nothing more. What it posted
// before (or just as it turned stale) is still delivered: a small folder's
// search may end before the next one starts, so the receiver takes only
// findings whose id is CurrentId().
//
// Thread: Start and Stop on the user-interface thread, which never waits
// for a worker there: a plug-in cannot be interrupted in its search, so a
// stale worker runs on to its end with its callbacks ignoring what it finds.
// The destructor waits for every worker, so none outlives the playback core.

#include "AVFileContract.h"
#include "FolderAlias.h"
#include "ReadProblems.h"
#include "RecEvent.h"
#include "RecGroupItem.h"
#include "StaleWorkers.h"
#include "WinWindow.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SearchRequest
{
    std::string path;        // the folder (UTF-8)
    bool folderMode = true;  // a folder the user opened (false: a day folder)
    std::string singleFile;  // the file the search is for; empty for none
    bool diskImage = false;  // path is a file that may hold a recorder disk
    // Keep the short names (CFolderAlias) of path and singleFile valid for
    // as long as the request, and what was found with it, is kept.
    CFolderAlias::Hold pathHold{};
    CFolderAlias::Hold fileHold{};
};

struct SearchFindings
{
    enum class Outcome
    {
        Found,         // a plug-in reads the folder (the lists may still be empty)
        NoRecordings,  // no plug-in reads it
        Legacy,        // a folder of the legacy recorder family
        Unreadable,    // the folder does not exist or cannot be listed
        PathTooLong,   // the path does not fit the core's buffers
    };

    uint64_t id = 0;
    SearchRequest request;
    Outcome outcome = Outcome::NoRecordings;
    std::array<char, 48> plugin{};
    _tagTerminalInfo terminal{};
    _tagIOName ioNames{};
    std::vector<_tagRecDay> days;              // by date (folder mode only)
    std::vector<_tagRecDay> derivedDays;       // the groups' dates
    std::vector<_tagRecGroupItem> groups;      // by start
    // Of the whole only: a copy of the groups, made on the worker, as room
    // for the receiver's own list of them (see FilterGroups): tens of
    // megabytes of fresh memory would cost the receiver's thread their page
    // faults.
    std::vector<_tagRecGroupItem> room;
    std::vector<_tagRecEvent> events;          // by time (the formats tell only the kind)
    // The files and folders the search met but could not read or left out,
    // with the reason, in the order they were reported.
    std::vector<ReadProblem> leftOut;
    // False for what the search found so far (no events yet); the whole
    // follows with the same id. The groups so far are sorted on their own:
    // a later group may still sort before them.
    bool complete = true;
};

class CFolderSearch
{
public:
    // The findings' message: wParam the search id, the payload a
    // std::shared_ptr<SearchFindings> that the receiver may take from (the
    // worker no longer touches it). A search posts at most one incomplete
    // findings, then its whole.
    CFolderSearch(HWND notify, UINT doneMessage);
    ~CFolderSearch();
    CFolderSearch(const CFolderSearch&) = delete;
    CFolderSearch& operator=(const CFolderSearch&) = delete;

    // Stops the search running and starts this one; its id (never 0).
    uint64_t Start(SearchRequest request);
    // The search running is stale from now on.
    void Stop();
    // The id of the search whose findings are awaited; 0 when none.
    uint64_t CurrentId() const { return m_current; }

    // The search itself, on the calling thread: what the worker runs.
    // `stale` is asked between the steps and in every callback. The files
    // and folders that the readers report on this thread as unreadable or
    // left out meanwhile are collected into the findings. `sofar`, when
    // given, is handed once a copy of the findings so far (incomplete) as
    // soon as they fill a first page, or the first group found has waited
    // kSoFarWait for more.
    using SoFar = std::function<void(SearchFindings sofar)>;
    static void Run(SearchFindings& findings, const std::function<bool()>& stale, const SoFar& sofar = {});

    // Groups that fill a first page of previews (two pages, as the filters
    // may leave some out), and the longest the first found waits for them.
    static constexpr size_t kSoFarGroups = 16;
    static constexpr std::chrono::milliseconds kSoFarWait{300};

    // What the workers run: Run unless tests set their own.
    using Runner = std::function<void(SearchFindings& findings, const std::function<bool()>& stale, const SoFar& sofar)>;
    void SetRunner(Runner run) { m_run = std::move(run); }

private:
    const HWND m_notify;
    const UINT m_doneMessage;
    Runner m_run = &CFolderSearch::Run;
    CStaleWorkers m_workers;
    uint64_t m_lastId = 0;
    uint64_t m_current = 0;
};
