#pragma once

// What the play client shares between its modes: the search of a folder
// through the playback interface, and the read problems heard meanwhile.

#include "AVPlay.h"
#include "ReadProblems.h"

#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct Found
{
    std::vector<_tagRecDay> days;
    std::vector<_tagRecGroup> groups;
    int events = 0;
};

// The days, groups and events of the folder as the plug-in lists them; a
// folder without day folders is searched as one day.
Found SearchFolder(const std::string& folder, const char* plugin);

// A text from outside (a path, a folder name) as it may be printed.
std::string Shown(const std::string& text);

// The problems the readers report, each once, in the order they came.
class HeardProblems
{
public:
    // `disk`: a disk or disk image given as the folder (else empty), which
    // folder readers cannot list as one: their "not a directory" is no news.
    explicit HeardProblems(const std::string& disk = {});
    ~HeardProblems();
    HeardProblems(const HeardProblems&) = delete;
    HeardProblems& operator=(const HeardProblems&) = delete;

    // Prints and forgets what was heard since the last call.
    void Print();
    // How many distinct damaged ranges were heard in all.
    int DamagedRanges();
    // Everything heard so far, printed or not.
    std::vector<ReadProblem> All();

private:
    bool IsDiskListing(const ReadProblem& problem) const;

    const std::string m_disk;
    std::mutex m_lock;
    std::set<std::tuple<ReadProblemKind, std::string, int64_t, int>> m_seen; // guarded by m_lock
    std::vector<ReadProblem> m_problems;                                     // guarded by m_lock
    std::vector<ReadProblem> m_all;                                          // guarded by m_lock
    const int m_id;
};
