#include "SearchSession.h"

#include <algorithm>
#include <cstring>
#include <utility>

void CSearchSession::Begin(uint64_t id, SearchRequest request, const GroupFilter& filter)
{
    m_id = id;
    m_request = std::move(request);
    m_searching = true;
    m_taken = false;
    // The day's groups point into the groups that go now.
    m_dayGroups.clear();
    m_findings = Findings{};
    m_date = {};
    m_filter = filter;
    m_listeners.Tell(Change::Replaced);
    m_shown.Assign({});
}

void CSearchSession::BeginDay(uint64_t id, SearchRequest request, const RecDate& date,
                              const GroupFilter& filter)
{
    m_id = id;
    m_request = std::move(request);
    m_searching = true;
    m_taken = false;
    m_dayGroups.clear();
    m_findings.groups.clear();
    m_findings.room.clear();
    m_findings.leftOut.clear();
    m_date = date;
    m_filter = filter;
    m_listeners.Tell(Change::Changed);
    m_shown.Assign({});
}

bool CSearchSession::Take(SearchFindings&& findings)
{
    if (findings.id != m_id || !m_searching) return false;
    const bool folderMode = findings.request.folderMode;
    if (findings.outcome != SearchFindings::Outcome::Found) {
        // Nothing of the folder (or of the day) can be shown; what could not
        // be read and why stays for the user to see.
        m_dayGroups.clear();
        if (folderMode) {
            m_findings = Findings{};
        } else {
            m_findings.groups.clear();
            m_findings.room.clear();
        }
        m_findings.outcome = findings.outcome;
        m_findings.leftOut = std::move(findings.leftOut);
        m_searching = false;
        m_taken = true;
        m_listeners.Tell(folderMode ? Change::Replaced : Change::Changed);
        m_shown.Assign({});
        return true;
    }
    // Later findings extend the shown groups unless the day changed.
    bool extend = m_taken;
    m_taken = true;
    m_searching = !findings.complete;
    TakeLists(findings);
    if (folderMode) {
        const RecDate opening = OpeningDate();
        extend = extend && opening == m_date;
        m_date = opening;
    }
    SelectDayGroups();
    // The panels take the findings (the plug-in among them) before the
    // shown groups tell their change and the pages load.
    m_listeners.Tell(Change::Changed);
    ShowDay(extend);
    return true;
}

void CSearchSession::TakeLists(SearchFindings& findings)
{
    Findings& taken = m_findings;
    taken.outcome = findings.outcome;
    taken.plugin = findings.plugin;
    taken.terminal = findings.terminal;
    taken.ioNames = findings.ioNames;
    // Moved, not copied: a large folder's list is tens of megabytes.
    m_dayGroups.clear();
    taken.groups = std::move(findings.groups);
    taken.room = std::move(findings.room);
    taken.events = std::move(findings.events);
    taken.leftOut = std::move(findings.leftOut);
    if (findings.request.folderMode) {
        taken.folder = findings.request.path;
        taken.days = std::move(findings.days);
        taken.derivedDays = std::move(findings.derivedDays);
    } else {
        // A day folder's groups add their dates to those of the folder.
        for (const _tagRecGroupItem& group : taken.groups)
            AddDerivedDays(taken.derivedDays, group);
        SortDays(taken.derivedDays);
    }
    taken.eventNames.clear();
    for (const _tagRecEvent& event : taken.events)
        taken.eventNames[event.type] = EventName(event.type, taken.ioNames);
}

RecDate CSearchSession::OpeningDate() const
{
    if (const RecDate first = FirstEventDate(m_findings.events); first.year != 0) return first;
    if (const _tagRecGroupItem* holding = GroupHolding(m_request.singleFile); holding != nullptr)
        return DateOf(holding->start);
    return FirstRecordDate(m_findings.days, m_findings.groups);
}

void CSearchSession::SelectDayGroups()
{
    // Without days every group found is the day's.
    const bool days = !m_findings.days.empty() || !m_findings.derivedDays.empty();
    m_dayGroups = days ? GroupsOnDate(m_findings.groups, m_date) : GroupPointers(m_findings.groups);
}

void CSearchSession::ChooseDay(const RecDate& date, const GroupFilter& filter)
{
    m_date = date;
    m_filter = filter;
    SelectDayGroups();
    ShowDay(false);
}

void CSearchSession::ApplyFilter(const GroupFilter& filter)
{
    m_filter = filter;
    ShowDay(false);
}

void CSearchSession::ShowDay(bool extend)
{
    GroupFilter filter = m_filter;
    filter.hasRange = m_date.year != 0;
    filter.dayStart = DayStart(m_date);
    filter.dayEnd = DayEnd(m_date);
    // The whole findings' room serves once: filling it costs this thread no
    // fresh memory.
    std::vector<_tagRecGroupItem> shown =
        FilterGroups(m_dayGroups, filter, std::exchange(m_findings.room, {}));
    if (extend && m_shown.Extend(shown)) return;
    m_shown.Assign(std::move(shown));
}

void CSearchSession::RemoveShown(int index)
{
    const _tagRecGroupItem* shown = m_shown.At(index);
    if (shown == nullptr) return;
    std::vector<_tagRecGroupItem>& groups = m_findings.groups;
    const auto found = std::find_if(groups.begin(), groups.end(), [shown](const _tagRecGroupItem& group) {
        return std::memcmp(&group, shown, sizeof(_tagRecGroup)) == 0;
    });
    // The day's groups point into the list: made again after the erase.
    m_dayGroups.clear();
    if (found != groups.end()) groups.erase(found);
    SelectDayGroups();
    ShowDay(false);
}

void CSearchSession::UpdateGroup(int shownIndex, const _tagRecGroupItem& before, const _tagRecGroup& kept)
{
    for (_tagRecGroupItem& group : m_findings.groups) {
        if (std::memcmp(&group, &before, sizeof(_tagRecGroup)) == 0)
            std::memcpy(static_cast<void*>(&group), &kept, sizeof(_tagRecGroup));
    }
    m_shown.Update(shownIndex, kept);
}

int CSearchSession::AddListener(Listener listener)
{
    return m_listeners.Add(std::move(listener));
}

void CSearchSession::RemoveListener(int id)
{
    m_listeners.Remove(id);
}
