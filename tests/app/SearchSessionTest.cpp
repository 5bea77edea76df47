// The search session: what a search found and what of it is shown, replaced
// whole by a new search, filled and extended by its findings, and its
// day's groups always pointing into the groups it holds.

#include "SearchSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

_tagRecGroupItem Group(int day, int hour, const char* path)
{
    _tagRecGroupItem group{};
    std::strcpy(group.path[0], path);
    group.count = 1;
    group.start = SYSTEMTIME{2024, 3, 0, static_cast<WORD>(day), static_cast<WORD>(hour), 0, 0, 0};
    group.durationMs = 60000;
    return group;
}

SearchFindings Found(uint64_t id, std::vector<_tagRecGroupItem> groups, bool complete = true)
{
    SearchFindings findings;
    findings.id = id;
    findings.request = {"/card/", true, {}};
    findings.outcome = SearchFindings::Outcome::Found;
    std::strcpy(findings.plugin.data(), "libmerrow_dax.so");
    for (const _tagRecGroupItem& group : groups)
        AddDerivedDays(findings.derivedDays, group);
    findings.groups = std::move(groups);
    findings.complete = complete;
    return findings;
}

std::vector<std::string> FirstPaths(const CRecGroupList& list)
{
    std::vector<std::string> paths;
    for (const _tagRecGroupItem& item : list.Items())
        paths.emplace_back(item.path[0]);
    return paths;
}

// Every day's group points at a group the session holds.
bool DayGroupsHeld(const CSearchSession& session)
{
    const std::vector<_tagRecGroupItem>& groups = session.Groups();
    for (const _tagRecGroupItem* group : session.DayGroups()) {
        if (groups.empty() || group < groups.data() || group >= groups.data() + groups.size()) return false;
    }
    return true;
}

TEST(SearchSession, ASearchReplacesItWholeAndItsFindingsFillAndExtendIt)
{
    const _tagRecGroupItem a = Group(1, 9, "/card/a"), b = Group(1, 10, "/card/b"),
                           c = Group(1, 11, "/card/c"), d = Group(2, 9, "/card/d");
    CSearchSession session;
    std::vector<std::string> told;
    session.AddListener([&](CSearchSession::Change change) {
        told.push_back(change == CSearchSession::Change::Replaced ? "replaced" : "changed");
    });
    session.Shown().AddListener([&](CRecGroupList::Change change, int) {
        told.push_back(change == CRecGroupList::Change::Reset   ? "reset"
                       : change == CRecGroupList::Change::Added ? "added"
                                                                : "other");
    });
    const auto steps = [&] { return std::exchange(told, {}); };

    session.Begin(1, {"/card/", true, {}}, GroupFilter{});
    EXPECT_EQ(steps(), (std::vector<std::string>{"replaced", "reset"}));
    EXPECT_TRUE(session.IsSearching());

    // The groups found so far, then the whole: the shown ones grow.
    ASSERT_TRUE(session.Take(Found(1, {a, b}, false)));
    EXPECT_EQ(steps(), (std::vector<std::string>{"changed", "reset"}));
    EXPECT_TRUE(session.IsSearching());
    EXPECT_EQ(session.Date(), (RecDate{2024, 3, 1}));
    ASSERT_TRUE(session.Take(Found(1, {a, b, c, d})));
    EXPECT_EQ(steps(), (std::vector<std::string>{"changed", "added"}));
    EXPECT_FALSE(session.IsSearching());
    EXPECT_EQ(FirstPaths(session.Shown()), (std::vector<std::string>{"/card/a", "/card/b", "/card/c"}));
    EXPECT_EQ(session.Folder(), "/card/");
    EXPECT_STREQ(session.PluginName(), "libmerrow_dax.so");
    EXPECT_FALSE(session.Take(Found(1, {a}))) << "the whole was taken";
    EXPECT_FALSE(session.Take(Found(7, {a}))) << "another search's";
    EXPECT_TRUE(steps().empty());

    // A group taken off leaves every list; the day's groups point into the
    // shortened list.
    session.RemoveShown(1);
    EXPECT_EQ(FirstPaths(session.Shown()), (std::vector<std::string>{"/card/a", "/card/c"}));
    EXPECT_EQ(session.Groups().size(), 3u);
    EXPECT_TRUE(DayGroupsHeld(session));
    session.ChooseDay({2024, 3, 2}, GroupFilter{});
    EXPECT_EQ(FirstPaths(session.Shown()), (std::vector<std::string>{"/card/d"}));
    EXPECT_TRUE(DayGroupsHeld(session));
    steps();

    // Groups so far that the whole does not start with: shown afresh.
    session.Begin(2, {"/card/", true, {}}, GroupFilter{});
    ASSERT_TRUE(session.Take(Found(2, {b}, false)));
    steps();
    ASSERT_TRUE(session.Take(Found(2, {a, b})));
    EXPECT_EQ(steps(), (std::vector<std::string>{"changed", "reset"}));
    EXPECT_EQ(FirstPaths(session.Shown()), (std::vector<std::string>{"/card/a", "/card/b"}));

    // A search that fails: nothing of the folder before stays but what
    // could not be read.
    session.Begin(3, {"/gone/", true, {}}, GroupFilter{});
    SearchFindings failed;
    failed.id = 3;
    failed.request = {"/gone/", true, {}};
    failed.outcome = SearchFindings::Outcome::Unreadable;
    failed.leftOut.push_back({ReadProblemKind::Unreadable, "/gone/", 0, 0, 2, {}});
    ASSERT_TRUE(session.Take(std::move(failed)));
    EXPECT_FALSE(session.IsSearching());
    EXPECT_EQ(session.Outcome(), SearchFindings::Outcome::Unreadable);
    EXPECT_EQ(session.Shown().Count(), 0);
    EXPECT_TRUE(session.Groups().empty());
    EXPECT_TRUE(session.DayGroups().empty());
    EXPECT_TRUE(session.DerivedDays().empty());
    EXPECT_TRUE(session.Folder().empty());
    EXPECT_STREQ(session.PluginName(), "");
    ASSERT_EQ(session.LeftOut().size(), 1u);
    EXPECT_EQ(session.LeftOut()[0].path, "/gone/");
}

} // namespace
