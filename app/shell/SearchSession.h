#pragma once

// The search session: what the search the user asked for last found, and
// what of it is shown. It holds the findings (the format plug-in, the
// recorder's texts, every group found, the days with recordings, the events,
// what the search could not read or left out), the day chosen, that day's
// groups, the filter applied to them and the shown groups, the one list of
// groups the panels show.
//
// The main window owns the one session and changes it; the panels observe
// it. Each hears every change through its listener and redraws from the
// session, so no panel keeps a copy that could fall out of step and nothing
// of an earlier search outlives it:
// - Begin: a new search (a folder, a file's folder, a disk image). Whatever
//   was found before goes at once, the shown groups too; the session waits
//   for the search's findings. Told as Replaced: the panels forget the
//   group that played, its times and curves.
// - BeginDay: the day chooser's search of one day folder of the folder
//   shown. The folder's days stay; its groups go. Told as Changed.
// - Take: findings of the search begun (CFolderSearch posts them). The
//   first fill the session. Later ones (the whole after the groups found so
//   far, or more found so far) replace the findings and extend the shown
//   groups when these are the first of the new ones on the same day
//   (CRecGroupList::Extend: the page, the selection and a group playing
//   stay); otherwise the shown groups are made afresh. A search that fails
//   leaves the session empty but for the request and what could not be
//   read (told as Replaced). Told as Changed otherwise.
// - ChooseDay, ApplyFilter, RemoveShown, UpdateGroup, MarkDamaged,
//   MarkCut: the user's choices, the delete command and the damage and
//   cuts readers meet. Only
//   the shown groups change (and the groups found with them for a removal
//   or a delete). Nothing but the session changes the shown groups' list
//   or its entries' records.
// The shown groups tell their own changes through their listeners
// (CRecGroupList: Reset for a new list, Added when they grow at the end).
//
// The day's groups are pointers into every group found; the session makes
// them again with every change of those, so they never point into a list
// that was replaced or shortened. A large folder's groups are tens of
// megabytes: the findings' groups are moved in, never copied, and the shown
// groups are copied into the room the whole findings bring (FilterGroups).
//
// Thread: the user-interface thread.

#include "FolderSearch.h"
#include "ListenerSet.h"
#include "RecGroupList.h"
#include "RecordingLists.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CSearchSession
{
public:
    enum class Change
    {
        Replaced, // a new session: everything of the one before is gone
        Changed,  // the findings changed (more of the same search, a day folder's)
    };
    using Listener = CListenerSet<Change>::Listener;

    // A new search of a folder, a file's folder or a disk image (the request
    // is the search's, `id` its number). The filter's types and hours are
    // kept for the groups its findings bring.
    void Begin(uint64_t id, SearchRequest request, const GroupFilter& filter);
    // A search of the day folder that holds the date's recordings.
    void BeginDay(uint64_t id, SearchRequest request, const RecDate& date, const GroupFilter& filter);
    // Findings of the search begun last; false, and nothing changed, for
    // those of another search, or once the whole findings were taken.
    bool Take(SearchFindings&& findings);
    // The groups found on the date become the day's, filtered.
    void ChooseDay(const RecDate& date, const GroupFilter& filter);
    // The day's groups filtered anew (the range comes from the day).
    void ApplyFilter(const GroupFilter& filter);
    // The shown group leaves every list of the session (so a filter does
    // not bring it back); the others are shown afresh. Nothing for an index
    // outside the shown groups.
    void RemoveShown(int index);
    // The shown group at the index, found as `before`, becomes `kept` (a
    // delete left it fewer files), shown and found, so that the filter
    // shows it so again.
    void UpdateGroup(int shownIndex, const _tagRecGroupItem& before, const _tagRecGroup& kept);
    // The file holds damage a reader passed over, or was cut short: the
    // shown groups holding it are marked (CRecGroupList::MarkDamaged,
    // MarkCut).
    void MarkDamaged(const std::string& path) { m_shown.MarkDamaged(path); }
    void MarkCut(const std::string& path) { m_shown.MarkCut(path); }

    // The search begun last (0 before the first).
    uint64_t Id() const { return m_id; }
    const SearchRequest& Request() const { return m_request; }
    SearchFindings::Outcome Outcome() const { return m_findings.outcome; }
    // Begun and its whole findings (or its failure) not taken yet.
    bool IsSearching() const { return m_searching; }
    // The folder whose findings the session holds, empty when none (a
    // failed search, a session not yet filled).
    const std::string& Folder() const { return m_findings.folder; }

    const char* PluginName() const { return m_findings.plugin.data(); }
    const _tagTerminalInfo& Terminal() const { return m_findings.terminal; }
    const _tagIOName& IONames() const { return m_findings.ioNames; }
    // Every group found, by start.
    const std::vector<_tagRecGroupItem>& Groups() const { return m_findings.groups; }
    // The days the search found (by date), and those the groups cover.
    const std::vector<_tagRecDay>& Days() const { return m_findings.days; }
    const std::vector<_tagRecDay>& DerivedDays() const { return m_findings.derivedDays; }
    // The events found, by time, and the names of their kinds.
    const std::vector<_tagRecEvent>& Events() const { return m_findings.events; }
    const std::map<int, QString>& EventNames() const { return m_findings.eventNames; }
    // What the search could not read or left out, with the reasons.
    const std::vector<ReadProblem>& LeftOut() const { return m_findings.leftOut; }

    // The day chosen (year 0: none; every group found is the day's then).
    const RecDate& Date() const { return m_date; }
    // The groups found on the day, before the filter; valid until the next
    // change of the session (the clip dialog reads them as the search
    // result; the vector itself lives as long as the session).
    const std::vector<const _tagRecGroupItem*>& DayGroups() const { return m_dayGroups; }
    const GroupFilter& Filter() const { return m_filter; }
    // The groups the panels show: the day's groups the filter lets through.
    CRecGroupList& Shown() { return m_shown; }
    const CRecGroupList& Shown() const { return m_shown; }
    // The first group found that holds the file; null for none.
    const _tagRecGroupItem* GroupHolding(const std::string& file) const
    {
        return ::GroupHolding(Groups(), file);
    }

    // The listener hears every change from now on; the id removes it.
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    // Everything a search found, replaced whole by the next one.
    struct Findings
    {
        SearchFindings::Outcome outcome = SearchFindings::Outcome::NoRecordings;
        std::string folder;
        std::array<char, 48> plugin{};
        _tagTerminalInfo terminal{};
        _tagIOName ioNames{};
        std::vector<_tagRecDay> days;
        std::vector<_tagRecDay> derivedDays;
        std::vector<_tagRecGroupItem> groups;
        // The whole findings' copy of the groups: room for the shown ones.
        std::vector<_tagRecGroupItem> room;
        std::vector<_tagRecEvent> events;
        std::map<int, QString> eventNames;
        std::vector<ReadProblem> leftOut;
    };

    // The findings' lists taken over (groups moved in).
    void TakeLists(SearchFindings& findings);
    // The date a folder's findings open on: the first event's that tells
    // one, else that of the group holding the file the search is for, else
    // the first day with recordings.
    RecDate OpeningDate() const;
    // The day's groups made again from the groups found.
    void SelectDayGroups();
    // The shown groups from the day's groups: extended when `extend` and they are the first of the new
    // ones, else assigned.
    void ShowDay(bool extend);

    uint64_t m_id = 0;
    SearchRequest m_request;
    bool m_searching = false;
    bool m_taken = false; // findings of the search begun were taken
    Findings m_findings;
    RecDate m_date;
    GroupFilter m_filter;
    std::vector<const _tagRecGroupItem*> m_dayGroups;
    CRecGroupList m_shown;
    CListenerSet<Change> m_listeners;
};
