// The month grid (weekdays, the day under every cell edge, dates it takes,
// the colours of marked, chosen and active days, the frame's word to the
// main window) and the day navigator over it (cells, the dates it offers,
// clicks).

#include "CalendarFrm.h"
#include "CalendarRules.h"
#include "DayFilterTestSupport.h"
#include "WndCalendar.h"
#include "WindowMessages.h"

#include <chrono>

namespace {

using dayfilter::Day;
using dayfilter::Group;
using dayfilter::MainWindow;
using testsupport::PixelAt;

// Checks every day from 1900 to 2100 against std::chrono, whose c_encoding counts weekdays from
// Sunday as 0.
TEST(MonthGrid, WeekdaysAndMonthLengthsFollowTheCalendar)
{
    namespace chr = std::chrono;
    for (int year = 1900; year <= 2100; ++year) {
        for (unsigned month = 1; month <= 12; ++month) {
            const chr::year_month_day_last last{chr::year(year) / chr::month(month) / chr::last};
            ASSERT_EQ(calendar::MonthLength(year, static_cast<int>(month)), static_cast<int>(unsigned(last.day())))
                << year << "-" << month;
            for (unsigned day = 1; day <= unsigned(last.day()); ++day) {
                const chr::weekday weekday{chr::sys_days{chr::year(year) / chr::month(month) / chr::day(day)}};
                ASSERT_EQ(calendar::WeekdayOf(year, static_cast<int>(month), static_cast<int>(day)),
                          static_cast<int>(weekday.c_encoding()))
                    << year << "-" << month << "-" << day;
            }
        }
    }
    // A month outside 1 to 12 has no length.
    EXPECT_EQ(calendar::MonthLength(2024, 0), 0);
    EXPECT_EQ(calendar::MonthLength(2024, 13), 0);
}

TEST(MonthGrid, EveryCellEdgeHitsTheDayDrawnThere)
{
    struct Month
    {
        int year;
        int month;
        int days[6][7]; // 0: no day in that cell
    };
    // Each table gives the day drawn in every cell of the six-by-seven grid, for months that start
    // on different weekdays and end in different rows.
    const Month months[] = {
        // Begins on a Thursday, 29 days.
        {2024, 2, {{0, 0, 0, 0, 1, 2, 3}, {4, 5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16, 17},
                   {18, 19, 20, 21, 22, 23, 24}, {25, 26, 27, 28, 29, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}},
        // Begins on a Sunday: the first row stays empty, and the last row
        // holds no 29th.
        {2015, 2, {{0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14},
                   {15, 16, 17, 18, 19, 20, 21}, {22, 23, 24, 25, 26, 27, 28}, {0, 0, 0, 0, 0, 0, 0}}},
        // Ends in the sixth row; the cell after the 30th holds no 31st.
        {2022, 4, {{0, 0, 0, 0, 0, 1, 2}, {3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16},
                   {17, 18, 19, 20, 21, 22, 23}, {24, 25, 26, 27, 28, 29, 30}, {0, 0, 0, 0, 0, 0, 0}}},
        {2023, 12, {{0, 0, 0, 0, 0, 1, 2}, {3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16},
                    {17, 18, 19, 20, 21, 22, 23}, {24, 25, 26, 27, 28, 29, 30}, {31, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Month& m : months) {
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 7; ++column) {
                const mfcx::Rect cell = calendar::CellRect(row, column);
                const int expected = m.days[row][column];
                // The four inner corners of each cell (right and bottom minus one) must all hit
                // that cell's day, so neighbouring cells neither overlap nor leave gaps.
                for (const mfcx::Point corner : {cell.TopLeft(), mfcx::Point(cell.right - 1, cell.top),
                                                 mfcx::Point(cell.left, cell.bottom - 1), cell.BottomRight().Offset(-1, -1)})
                    ASSERT_EQ(calendar::HitDay(m.year, m.month, corner), expected)
                        << m.year << "-" << m.month << " row " << row << " column " << column << " at " << corner.x << ","
                        << corner.y;
                // CellOfDay is the inverse of HitDay: every day drawn in the grid must map back to
                // the cell it was drawn in.
                int cellRow = -1;
                int cellColumn = -1;
                if (expected != 0) {
                    ASSERT_TRUE(calendar::CellOfDay(m.year, m.month, expected, cellRow, cellColumn));
                    EXPECT_EQ(std::pair(cellRow, cellColumn), std::pair(row, column));
                }
            }
        }
        // Going by these numbers, the cells start at x 8 and y 26 and are 22 wide and 20 high; the
        // points lie one pixel left of, above, right of and below that area, with two more further
        // out.
        const mfcx::Point outside[] = {{7, 30}, {30, 25}, {8 + 22 * 7, 30}, {-5, 30}, {30, -5}, {30, 26 + 20 * 6}};
        for (const mfcx::Point point : outside) EXPECT_EQ(calendar::HitDay(m.year, m.month, point), 0);
    }
    EXPECT_EQ(calendar::HitDay(2024, 0, {100, 60}), 0) << "no month, no day";
}

class Calendars : public testsupport::ProgramFolderTest
{
};

TEST_F(Calendars, TheGridTakesValidNewDatesAndPostsThem)
{
    MainWindow main;
    CCalendar grid;
    // The grid is created from a 1 x 1 rectangle, yet it takes its own fixed size.
    ASSERT_TRUE(grid.Create(mfcx::Rect(10, 10, 11, 11), &main, 1536));
    EXPECT_EQ(grid.GetClientRect().GetSize(), mfcx::Size(170, 150));
    // Passing false sets the starting date without posting anything.
    ASSERT_TRUE(grid.SetDate(2024, 2, 28, false));

    // Only a valid date that differs from the current one is taken: 2024-02-29 is a leap day, and
    // the year 5000 is accepted while 5001 is not.
    const struct
    {
        unsigned year, month, day;
        bool taken;
    } cases[] = {
        {2024, 2, 28, false}, // the date it has
        {2024, 2, 30, false}, {2023, 2, 29, false}, {2024, 13, 1, false}, {2024, 0, 1, false},
        {2024, 2, 0, false},  {5001, 1, 1, false},  {2024, 2, 29, true},  {5000, 12, 31, true},
    };
    for (const auto& c : cases) {
        // The messages are cleared so that each case sees only its own posts.
        main.messages.clear();
        EXPECT_EQ(grid.SetDate(c.year, c.month, c.day, true), c.taken) << c.year << "-" << c.month << "-" << c.day;
        ASSERT_TRUE(testsupport::ProcessPosted());
        if (c.taken) {
            EXPECT_EQ(main.Heard(1), (std::vector<MainWindow::Posted>{
                                         {WM_CALENDAR_DATE_CHANGED, c.year << 16 | c.month, static_cast<LPARAM>(c.day)}}));
            EXPECT_EQ(std::tuple(grid.GetYear(), grid.GetMonth(), grid.GetDay()),
                      std::tuple(int(c.year), int(c.month), int(c.day)));
        } else {
            EXPECT_TRUE(main.messages.empty());
        }
    }
}

TEST_F(Calendars, AMarkedDayLeftForAnUnmarkedOneStaysActive)
{
    MainWindow main;
    CCalendarFrm frame;
    ASSERT_TRUE(frame.Create(mfcx::Rect(), &main, CWndCalendar::kFrameId));
    CCalendar& grid = frame.Grid();
    // Bit n of the mask marks day n, so the 5th and the 10th are marked.
    grid.SetDayMask(1u << 5 | 1u << 10);
    ASSERT_TRUE(grid.SetDate(2024, 2, 5, false));
    // A pixel of the cell that the day's number does not cover.
    auto colourOf = [&](int day) {
        int row = 0;
        int column = 0;
        EXPECT_TRUE(calendar::CellOfDay(2024, 2, day, row, column));
        const mfcx::Rect cell = calendar::CellRect(row, column);
        return PixelAt(testsupport::Grab(grid), cell.left + 1, cell.bottom - 1);
    };
    auto click = [&](int day) {
        int row = 0;
        int column = 0;
        EXPECT_TRUE(calendar::CellOfDay(2024, 2, day, row, column));
        const mfcx::Point at = calendar::CellRect(row, column).CenterPoint();
        // The press reports the left button as held, and the release reports no buttons held.
        testsupport::SendMouse(grid, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(at.x, at.y), Qt::LeftButton);
        testsupport::SendMouse(grid, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(at.x, at.y));
        ASSERT_TRUE(testsupport::ProcessPosted());
    };
    EXPECT_EQ(colourOf(5), CCalendar::kActiveBack) << "chosen and marked";
    EXPECT_EQ(colourOf(10), CCalendar::kMarkedBack);
    EXPECT_EQ(colourOf(12), CCalendar::kBackground);

    click(12);
    EXPECT_EQ(grid.GetDay(), 12);
    // Moving from a marked day to an unmarked one keeps the marked day highlighted as active,
    // while the new day gets the selected colour.
    EXPECT_EQ(colourOf(5), CCalendar::kActiveBack) << "the marked day left stays active";
    EXPECT_EQ(colourOf(12), CCalendar::kSelectedBack);
    EXPECT_EQ(main.Heard(1), (std::vector<MainWindow::Posted>{{WM_CALENDAR_SELECT, 1026, 0}}))
        << "the frame tells the main window";

    // Choosing another marked day posts two messages and clears the remembered day (-1); the old
    // marked day goes back to the marked colour and the unmarked 12th loses its highlight.
    click(10);
    EXPECT_EQ(main.Heard(2).size(), 2u);
    EXPECT_EQ(grid.GetRememberedDay(), -1);
    EXPECT_EQ(colourOf(5), CCalendar::kMarkedBack);
    EXPECT_EQ(colourOf(10), CCalendar::kActiveBack);
    EXPECT_EQ(colourOf(12), CCalendar::kBackground);

    main.messages.clear();
    // Clicking the day that is already chosen posts nothing.
    click(10);
    EXPECT_TRUE(main.messages.empty()) << "the chosen day again";
    // February 2024 starts on a Thursday, so the first cell of row 0 is empty.
    const mfcx::Point blank = calendar::CellRect(0, 0).CenterPoint(); // before the 1st
    testsupport::SendMouse(grid, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(blank.x, blank.y), Qt::LeftButton);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_TRUE(main.messages.empty()) << "a cell without a day";
    EXPECT_EQ(grid.GetDay(), 10);
}

TEST(DayNavigatorLayout, CellsStandThreeToARowWithTheMonthsBelowTheYears)
{
    const std::vector<RecDate> dates = {{2020, 3, 1}, {2021, 1, 2}, {2021, 1, 9}, {2022, 5, 5},
                                        {2023, 1, 1}, {2023, 2, 1}, {2023, 3, 1}, {2023, 4, 1}};
    // The title takes a 25-high band inset 10 from the top left, and the content starts 2 below
    // it, with a 10 margin on the right and at the bottom.
    const CalendarLayout layout = CalendarLayout::Make(mfcx::Rect(0, 0, 300, 500), dates);
    EXPECT_EQ(layout.title, mfcx::Rect(10, 10, 300, 35));
    EXPECT_EQ(layout.content, mfcx::Rect(10, 37, 290, 490));
    // (280 / 7 - 2) = 38: cells 76 wide, 80 apart.
    const std::vector<std::pair<int, mfcx::Rect>> years = {{2020, {10, 37, 86, 62}},
                                                           {2021, {90, 37, 166, 62}},
                                                           {2022, {170, 37, 246, 62}},
                                                           {2023, {10, 64, 86, 89}}};
    // Three year cells fit in a row, so the fourth year wraps to a second row 27 lower: a 25-high
    // cell plus a gap of 2.
    ASSERT_EQ(layout.years.size(), years.size());
    for (size_t i = 0; i < years.size(); ++i) {
        EXPECT_EQ(layout.years[i].year, years[i].first);
        EXPECT_EQ(layout.years[i].rect, years[i].second);
    }
    // Every year's months start 54 below the last row of years.
    const auto& months2021 = layout.years[1].months;
    ASSERT_EQ(months2021.size(), 1u);
    // The last row of years has its top at 64, and 64 + 54 gives the months' top of 118.
    EXPECT_EQ(months2021[0].rect, mfcx::Rect(10, 118, 86, 143));
    // Bits 2 and 9 mark the recorded 2nd and 9th of January 2021.
    EXPECT_EQ(months2021[0].dayMask, 1u << 2 | 1u << 9);
    const auto& months2023 = layout.years[3].months;
    ASSERT_EQ(months2023.size(), 4u);
    // The fourth month wraps to a new row at 143 + 2 = 145.
    EXPECT_EQ(months2023[2].rect, mfcx::Rect(170, 118, 246, 143));
    EXPECT_EQ(months2023[3].rect, mfcx::Rect(10, 145, 86, 170));

    // An empty area or an empty list of dates gives no cells.
    EXPECT_TRUE(CalendarLayout::Make(mfcx::Rect(), dates).years.empty());
    EXPECT_TRUE(CalendarLayout::Make(mfcx::Rect(0, 0, 300, 500), {}).years.empty());
}

class DayNavigator : public testsupport::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        testsupport::ProgramFolderTest::SetUp();
        // The navigator is held by a pointer so that TearDown can destroy it before the base
        // fixture tears down.
        m_navigator = std::make_unique<CWndCalendar>();
        ASSERT_TRUE(m_navigator->Create(&m_main, mfcx::Rect(0, 0, 180, 420), 401));
        // The busy check reads m_busy, so a test can make the navigator ignore clicks as if it
        // were loading.
        m_navigator->SetBusyCheck([this] { return m_busy; });
    }
    void TearDown() override
    {
        m_navigator.reset();
        testsupport::ProgramFolderTest::TearDown();
    }
    void Click(mfcx::Point point)
    {
        testsupport::SendMouse(*m_navigator, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(point.x, point.y),
                               Qt::LeftButton);
        testsupport::SendMouse(*m_navigator, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(point.x, point.y));
        ASSERT_TRUE(testsupport::ProcessPosted());
    }
    // Throws when the year has no cell, so a missing year fails the test instead of returning a
    // stray reference.
    const CalendarLayout::YearCell& Year(int year) const
    {
        for (const auto& cell : m_navigator->Layout().years)
            if (cell.year == year) return cell;
        throw std::runtime_error("no year cell");
    }

    MainWindow m_main;
    std::unique_ptr<CWndCalendar> m_navigator;
    bool m_busy = false;
};

TEST_F(DayNavigator, OffersTheRecordedDaysThatExist)
{
    CWndCalendar& navigator = *m_navigator;
    // Dates from folder names: those that do not exist are left out.
    navigator.SetRecordDays({Day(2023, 13, 1), Day(2023, 2, 30), Day(2023, 4, 0), Day(2024, 3, 9), Day(2024, 3, 7),
                             Day(2023, 11, 20), Day(-1, 1, 1), Day(2024, 3, 45)},
                            {});
    ASSERT_EQ(navigator.Layout().years.size(), 2u);
    EXPECT_EQ(Year(2023).months.size(), 1u);
    EXPECT_EQ(Year(2024).months[0].dayMask, 1u << 7 | 1u << 9);
    // The earliest day is chosen even though it comes after the 2024 dates in the list.
    EXPECT_EQ(navigator.GetSelection(), (RecDate{2023, 11, 20})) << "the first recorded day";
    EXPECT_EQ(navigator.GetDate(), (RecDate{2023, 11, 20})) << "shown in the grid";
    // The grid marks only the 20th, the one recorded day of November 2023.
    EXPECT_EQ(navigator.Frame()->Grid().GetDayMask(), 1u << 20);
    ASSERT_TRUE(navigator.Frame()->IsWindowVisible());
    // The grid's frame sits 54 below the top of the last row of months.
    EXPECT_EQ(navigator.Frame()->Widget()->geometry().top(), Year(2023).months.back().rect.top + 54);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_TRUE(m_main.messages.empty()) << "a search's days are told to no one";
    // The chosen day's range covers it from hour 0 to hour 23.
    EXPECT_EQ(navigator.GetDayStart().wHour, 0);
    EXPECT_EQ(navigator.GetDayEnd().wHour, 23);

    // Without days, the groups' start dates; two groups of one day give one.
    navigator.SetRecordDays({}, {Group(2022, 6, 3, 10), Group(2022, 6, 3, 12), Group(2022, 6, 1, 23), Group(2022, 2, 30, 1)});
    ASSERT_EQ(navigator.Layout().years.size(), 1u);
    ASSERT_EQ(Year(2022).months.size(), 1u);
    EXPECT_EQ(Year(2022).months[0].dayMask, 1u << 1 | 1u << 3);
    // The earliest group date, the 1st, becomes the shown date.
    EXPECT_EQ(navigator.GetDate(), (RecDate{2022, 6, 1}));

    // Nothing found: no cells, no grid, and the grid's date stays the choice.
    navigator.SetRecordDays({}, {});
    EXPECT_TRUE(navigator.Layout().years.empty());
    EXPECT_FALSE(navigator.Frame()->IsWindowVisible());
    EXPECT_EQ(navigator.GetSelection(), (RecDate{2022, 6, 1}));
}

TEST_F(DayNavigator, AYearOrMonthClickedChoosesItsFirstRecordedDay)
{
    CWndCalendar& navigator = *m_navigator;
    // The list is unsorted: in May 2023 the 1st is the first recorded day, though the 3rd comes
    // first in the list.
    navigator.SetRecordDays({Day(2022, 8, 30), Day(2023, 5, 3), Day(2023, 5, 1), Day(2023, 7, 19), Day(2023, 7, 4)}, {});
    ASSERT_EQ(navigator.GetDate(), (RecDate{2022, 8, 30}));
    const std::vector<MainWindow::Posted> selected = {{WM_CALENDAR_SELECT, 1026, 0}};

    // 2022 already holds the chosen date, so clicking it changes nothing.
    Click(Year(2022).rect.CenterPoint());
    EXPECT_TRUE(m_main.messages.empty()) << "the chosen year again";

    Click(Year(2023).rect.CenterPoint());
    EXPECT_EQ(navigator.GetDate(), (RecDate{2023, 5, 1}));
    EXPECT_EQ(m_main.Heard(1), selected);
    // The grid now marks May 2023's recorded days, the 1st and the 3rd.
    EXPECT_EQ(navigator.Frame()->Grid().GetDayMask(), 1u << 1 | 1u << 3);

    m_main.messages.clear();
    Click(Year(2023).months[0].rect.CenterPoint());
    EXPECT_TRUE(m_main.messages.empty()) << "the chosen month again";
    // The second month cell of 2023 is July, whose first recorded day is the 4th rather than the
    // 19th.
    Click(Year(2023).months[1].rect.CenterPoint());
    EXPECT_EQ(navigator.GetDate(), (RecDate{2023, 7, 4}));
    EXPECT_EQ(m_main.Heard(1), selected);

    m_main.messages.clear();
    // While the busy check returns true, clicks are dropped and the date stays as it was.
    m_busy = true;
    Click(Year(2022).rect.CenterPoint());
    EXPECT_TRUE(m_main.messages.empty()) << "ignored while loading";
    EXPECT_EQ(navigator.GetDate(), (RecDate{2023, 7, 4}));

    m_busy = false;
    // Setting the date directly changes the shown day without posting anything to the main window.
    navigator.SetDate(2023, 7, 19);
    EXPECT_EQ(navigator.GetDate(), (RecDate{2023, 7, 19}));
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_TRUE(m_main.messages.empty());
    Save(*navigator.Widget(), "day-navigator.png");
}

} // namespace
