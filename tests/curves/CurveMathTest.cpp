// The second of the day of a time stamp, and the column decimation that
// lets a day of samples draw as fast as a window's width of them.

#include "CurveMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>

namespace {

TEST(SecondOfDay, IsSignedAndCountsFromTheRecordingStart)
{
    struct Case
    {
        int64_t pts;
        int64_t begin;
        int start;
        int expected;
    };
    const Case cases[] = {
        {5'000'000, 0, 3600, 3605},                   // five seconds in
        {5'999'999, 0, 3600, 3605},                   // whole seconds only
        {1'000'000'000'000, 999'000'000'000, 0, 1000},  // a large begin pts
        {0, 1'000'000, 100, 99},                      // a frame before the begin
        {0, 1, 100, 99},                              // a microsecond before: the second before
        {1'800'000'000, 0, 84600 - 86400, 0},         // 23:30 start moved back a day: 00:00 after half an hour
        {0, 0, 84600 - 86400, -1800},                 // its start lies left of the axis
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 0,
         std::numeric_limits<int>::max()}, // a damaged stamp stays off the axis
        {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0,
         std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondOfDay(c.pts, c.begin, c.start), c.expected) << c.pts << " " << c.begin << " " << c.start;
}

TEST(StartSecondOfDay, CountsHoursMinutesSeconds)
{
    SYSTEMTIME time{};
    time.wHour = 23;
    time.wMinute = 30;
    time.wSecond = 15;
    EXPECT_EQ(StartSecondOfDay(time), 84615);
}

// The kept points of each column span exactly the column's values, start
// and end where the column's points do, and are at most four.
TEST(ColumnDecimator, KeepsEachColumnsExtremesAndEnds)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(0, 400);
    std::vector<POINT> full;
    for (int i = 0; i < 20000; ++i) full.push_back(POINT{i / 37, value(random)});
    full.push_back(POINT{full.back().x + 1, 5}); // a column of one point

    CColumnDecimator decimator;
    for (const POINT& p : full) decimator.Add(p.x, p.y);
    const std::vector<POINT> kept = decimator.Take();
    EXPECT_TRUE(decimator.IsEmpty());

    std::map<int, std::vector<int>> fullColumns;
    std::map<int, std::vector<int>> keptColumns;
    for (const POINT& p : full) fullColumns[p.x].push_back(p.y);
    for (const POINT& p : kept) keptColumns[p.x].push_back(p.y);
    ASSERT_EQ(keptColumns.size(), fullColumns.size());
    for (const auto& [x, ys] : fullColumns) {
        const std::vector<int>& k = keptColumns[x];
        ASSERT_LE(k.size(), 4u) << x;
        EXPECT_EQ(k.front(), ys.front()) << x;
        EXPECT_EQ(k.back(), ys.back()) << x;
        EXPECT_EQ(*std::min_element(k.begin(), k.end()), *std::min_element(ys.begin(), ys.end())) << x;
        EXPECT_EQ(*std::max_element(k.begin(), k.end()), *std::max_element(ys.begin(), ys.end())) << x;
    }
    // Columns stay in the order they came, right to left as well.
    CColumnDecimator backwards;
    for (auto p = full.rbegin(); p != full.rend(); ++p) backwards.Add(p->x, p->y);
    const std::vector<POINT> reversed = backwards.Take();
    EXPECT_TRUE(std::is_sorted(reversed.begin(), reversed.end(),
                               [](const POINT& a, const POINT& b) { return a.x > b.x; }));
}

} // namespace
