/*
 * Searches a folder through the playback interface and listens for read problems while the client
 * works. SearchFolder lists days first, then the groups and events of each day, or of the folder
 * itself when it has no day folders. The static callbacks append to the Found passed as the user
 * pointer. HeardProblems registers a listener when it is built and removes it when it is
 * destroyed. The listener drops disk-listing errors and repeats, and queues each new problem both
 * for Print and for All under m_lock.
 */
#include "ClientSearch.h"

#include "LogText.h"

#include <cerrno>
#include <cstdio>

namespace {

void __stdcall OnDay(const _tagRecDay* day, void* user)
{
    static_cast<Found*>(user)->days.push_back(*day);
}

void __stdcall OnGroup(const _tagRecGroup* group, void* user)
{
    static_cast<Found*>(user)->groups.push_back(*group);
}

void __stdcall OnEvent(int, void* user)
{
    ++static_cast<Found*>(user)->events;
}

} // namespace

Found SearchFolder(const std::string& folder, const char* plugin)
{
    Found found;
    // A folder without day folders is searched as one day, so its groups come from the folder
    // itself.
    AVPLAY_SearchDay(folder.c_str(), plugin, &found, OnDay);
    if (found.days.empty()) {
        AVPLAY_SearchFile(folder.c_str(), plugin, &found, OnGroup);
        AVPLAY_SearchEvent(folder.c_str(), plugin, &found, OnEvent);
    }
    // Loops over a copy of the days, so anything a callback appends to found.days cannot
    // invalidate the loop.
    for (const _tagRecDay& day : std::vector<_tagRecDay>(found.days)) {
        AVPLAY_SearchFile(day.folder, plugin, &found, OnGroup);
        AVPLAY_SearchEvent(day.folder, plugin, &found, OnEvent);
    }
    return found;
}

std::string Shown(const std::string& text)
{
    return EscapeLogText(text);
}

HeardProblems::HeardProblems(const std::string& disk)
    : m_disk(disk), m_id(AddReadProblemListener([this](const ReadProblem& problem) {
          if (IsDiskListing(problem)) return;
          std::lock_guard lock(m_lock);
          const auto key = std::make_tuple(problem.kind, problem.path, problem.offset, problem.error);
          // A problem already heard (same kind, path, offset and error) is neither printed nor
          // kept a second time.
          if (!m_seen.insert(key).second) return;
          m_problems.push_back(problem);
          m_all.push_back(problem);
      }))
{
}

HeardProblems::~HeardProblems()
{
    RemoveReadProblemListener(m_id);
}

void HeardProblems::Print()
{
    std::lock_guard lock(m_lock);
    for (const ReadProblem& problem : m_problems)
        std::printf("  %s\n", Shown(DescribeReadProblem(problem)).c_str());
    // Only the print queue is emptied; m_all and m_seen keep everything for All and DamagedRanges.
    m_problems.clear();
}

int HeardProblems::DamagedRanges()
{
    std::lock_guard lock(m_lock);
    int count = 0;
    // Counts the distinct keys, so damaged ranges already printed are still counted.
    for (const auto& key : m_seen)
        count += std::get<0>(key) == ReadProblemKind::Damaged ? 1 : 0;
    return count;
}

std::vector<ReadProblem> HeardProblems::All()
{
    std::lock_guard lock(m_lock);
    return m_all;
}

bool HeardProblems::IsDiskListing(const ReadProblem& problem) const
{
    // Only an "not a directory" failure on the disk itself is ignored; any other problem with the
    // disk still counts.
    if (m_disk.empty() || problem.kind != ReadProblemKind::Unreadable || problem.error != ENOTDIR)
        return false;
    std::string path = problem.path;
    // Trailing slashes are trimmed before comparing, so "/dev/sdb//" matches "/dev/sdb"; a lone
    // "/" is kept as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == m_disk;
}
