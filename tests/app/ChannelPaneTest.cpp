// The channel pane without a recording: where it puts its overlay, its
// zoom steps, its context menu and its border.

#include "AppTestSupport.h"
#include "Language.h"
#include "RecGroupItem.h"
#include "WndVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using mfcx::Rect;
using testsupport::PixelAt;

// Tests the pane's rules that need no recording through CWndVideo's static helpers, and then a
// real pane's drawn border. The table tests list inputs with expected results and carry a
// description that is printed when a case fails. The menu tests drive BuildMenu only through a
// PaneMenuState: each sets a few fields and reads back ids, ticks and texts, with the PaneMenu
// fixture's Ids and Find helpers.
TEST(ChannelPane, OverlayPlace)
{
    const int none[4] = {0, 0, 0, 0};
    struct Case
    {
        const char* what;
        int filmMode;
        int pictureWidth, pictureHeight;
        int coreWidth, coreHeight;
        // Four window offsets; none passes all zeros.
        const int* offsets;
        Rect expected;
    };
    const int offsets[4] = {8, 8, 4, 4};
    const Rect client(0, 0, 402, 302); // R = (1, 1, 401, 301), 400 x 300
    // Case one traced: 704x576 into 400x300 is limited by height, width 300*704/576 = 366, centred
    // (400-366)/2 = 17, so left 1+17 = 18 and right 384. 16:9 gives height 400*9/16 = 225 and top
    // 1+37 = 38. The offsets case moves left and right out by 8 and top and bottom by 4.
    const Case cases[] = {
        {"a wider pane keeps the picture's ratio, centred", 0, 704, 576, 704, 576, none, Rect(18, 1, 384, 301)},
        {"a taller pane centres it vertically", 0, 400, 100, 400, 100, none, Rect(1, 101, 401, 201)},
        {"fill", 1, 704, 576, 704, 576, none, Rect(1, 1, 401, 301)},
        {"16:9", 2, 704, 576, 704, 576, none, Rect(1, 38, 401, 263)},
        {"another mode keeps the rectangle's own ratio", 7, 704, 576, 704, 576, none, Rect(1, 1, 401, 301)},
        {"the window offsets widen the rectangle", 1, 400, 300, 400, 300, offsets, Rect(-7, -3, 409, 305)},
        {"offsets need the core's picture size", 1, 400, 300, 0, 0, offsets, Rect(1, 1, 401, 301)},
        {"an unknown picture size fills", 0, 0, 0, 0, 0, none, Rect(1, 1, 401, 301)},
    };
    for (const Case& c : cases) {
        const auto place =
            CWndVideo::FitRect(client, c.filmMode, c.pictureWidth, c.pictureHeight, c.coreWidth, c.coreHeight, c.offsets);
        ASSERT_TRUE(place.has_value()) << c.what;
        EXPECT_EQ(*place, c.expected) << c.what;
    }
    // After the one-pixel border a 2x2 client leaves an empty inner rectangle, so the ratio modes
    // place nothing.
    EXPECT_FALSE(CWndVideo::FitRect(Rect(0, 0, 2, 2), 0, 704, 576, 0, 0, none)) << "nothing in an empty pane";
    EXPECT_TRUE(CWndVideo::FitRect(Rect(0, 0, 2, 2), 1, 704, 576, 0, 0, none)) << "fill moves it all the same";
}

TEST(ChannelPane, ZoomSteps)
{
    // Zoom factors in percent for chosen steps; they don't grow evenly per step.
    const std::pair<int, int> factors[] = {{0, 100}, {1, 120}, {4, 200}, {8, 400}};
    for (const auto& [step, factor] : factors) EXPECT_EQ(CWndVideo::ZoomFactor(step), factor);
    CWndVideo pane;
    // SetZoomLevel clamps to 0..8: -3 becomes 0, while 9 and 12 become 8.
    const std::pair<int, int> steps[] = {{-3, 0}, {9, 8}, {12, 8}, {3, 3}, {8, 8}};
    for (const auto& [asked, step] : steps) {
        pane.SetZoomLevel(asked);
        EXPECT_EQ(pane.GetZoomLevel(), step) << asked;
    }
    pane.ResetZoom();
    EXPECT_EQ(pane.GetZoomLevel(), 0);
}

TEST(ChannelPane, DeleteAndCopyCommandsOfEverySlotAreDistinct)
{
    std::set<UINT> commands;
    // For each of 16 slots the delete and copy ids map back to that slot, and a delete id read as
    // a copy id gives -1.
    for (int slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(CWndVideo::DeleteSlot(CWndVideo::DeleteCommand(slot)), slot);
        EXPECT_EQ(CWndVideo::CopySlot(CWndVideo::CopyCommand(slot)), slot);
        EXPECT_EQ(CWndVideo::CopySlot(CWndVideo::DeleteCommand(slot)), -1);
        commands.insert(CWndVideo::DeleteCommand(slot));
        commands.insert(CWndVideo::CopyCommand(slot));
    }
    // 32 distinct ids, so no delete id of one slot equals any copy id.
    EXPECT_EQ(commands.size(), 32u);
    // Fixed values pin where the two id ranges start and so keep them clear of the menu ids
    // checked below.
    EXPECT_EQ(CWndVideo::DeleteCommand(0), 32789u);
    EXPECT_EQ(CWndVideo::CopyCommand(7), 32807u);
    // Nothing of the menu or of the main window's channel menu (32798 all
    // channels, 32799 remove from list) is a slot's command.
    for (UINT other : {32771u, 32772u, 32773u, 32774u, 32778u, 32779u, 32780u, 32781u, 32783u, 32784u, 32785u, 32798u,
                       32799u, 32818u, 32820u, 32822u, 32825u, 32826u, 32828u, 32831u, 32832u, 32833u, 32860u})
        EXPECT_EQ(commands.count(other), 0u) << other;
}

class PaneMenu : public ::testing::Test
{
protected:
    // Keeps the items' order, including the 0 entries between groups.
    static std::vector<UINT> Ids(const std::vector<PaneMenuItem>& items)
    {
        std::vector<UINT> ids;
        for (const PaneMenuItem& item : items) ids.push_back(item.id);
        return ids;
    }
    // Returns nullptr when no item has the id; the tests dereference the result, so they rely on
    // the id being in the menu.
    static const PaneMenuItem* Find(const std::vector<PaneMenuItem>& items, UINT id)
    {
        const auto found = std::find_if(items.begin(), items.end(), [id](const PaneMenuItem& i) { return i.id == id; });
        return found != items.end() ? &*found : nullptr;
    }
};

TEST_F(PaneMenu, WithoutARecording)
{
    // Only these fields are set; the rest keep PaneMenuState's defaults.
    PaneMenuState state;
    state.wndNum = 4;
    state.filmMode = 0;
    state.showMap = true;
    const std::vector<PaneMenuItem> items = CWndVideo::BuildMenu(state);
    EXPECT_EQ(Ids(items), (std::vector<UINT>{32771, 32772, 32773, 32860, 0, 32778, 32779, 32784, 32785, 0, 32783, 0,
                                             32818, 32820}));
    EXPECT_TRUE(Find(items, 32860)->checked) << "four panes a row: the sixteen-pane item";
    EXPECT_FALSE(Find(items, 32771)->checked);
    EXPECT_TRUE(Find(items, 32779)->checked) << "film mode 0: the picture's ratio";
    EXPECT_TRUE(Find(items, 32818)->checked);
    EXPECT_FALSE(Find(items, 32820)->checked);
}

TEST_F(PaneMenu, FullScreenOffersTheBarInsteadOfMapAndCurves)
{
    PaneMenuState state;
    state.fullScreen = true;
    state.showParamSetting = true;
    const std::vector<UINT> ids = Ids(CWndVideo::BuildMenu(state));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32822u), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32818u), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32820u), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32774u), 1);
    EXPECT_EQ(Find(CWndVideo::BuildMenu(state), 32783)->text, CLanguage::GetInstance()->GetString(LangId::ExitFullScreen));
}

TEST_F(PaneMenu, WithARecording)
{
    _tagRecGroupItem group{};
    group.count = 12;
    for (int i = 0; i < 12; ++i) {
        // Twelve files in a dated folder, each on the channel of its slot; slot 11 is then moved
        // to channel 13.
        std::snprintf(group.path[i], MAX_PATH, "/media/card/2024-03-01/CH%02d_090000.264", i + 1);
        group.channel[i] = i;
    }
    group.channel[11] = 13;
    PaneMenuState state;
    state.open = true;
    state.frameMode = 2;
    state.mirrored = true;
    state.activeIndex = 11;
    state.group = &group;
    std::vector<PaneMenuItem> items = CWndVideo::BuildMenu(state);
    std::vector<UINT> ids = Ids(items);
    ASSERT_GE(ids.size(), 8u);
    EXPECT_EQ(std::vector<UINT>(ids.begin(), ids.begin() + 8),
              (std::vector<UINT>{32825, 32826, 32828, 0, 32833, 32831, 32832, 0}));
    EXPECT_TRUE(Find(items, 32831)->checked) << "frame mode 2";
    EXPECT_TRUE(Find(items, 32780)->checked) << "this channel is mirrored";
    const PaneMenuItem* remove = Find(items, CWndVideo::DeleteCommand(11));
    const PaneMenuItem* copy = Find(items, CWndVideo::CopyCommand(11));
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(copy, nullptr);
    // The channel word, the channel plus one (13 gives 14), a colon, then the file name without
    // its folder.
    const QString channel = CLanguage::GetInstance()->GetString(LangId::ChannelWord) + "14:CH12_090000.264";
    EXPECT_EQ(remove->text, CLanguage::GetInstance()->GetString(LangId::Delete) + " " + channel);
    EXPECT_EQ(copy->text, CLanguage::GetInstance()->GetString(LangId::Copy) + " " + channel);
    EXPECT_EQ(ids.back(), CWndVideo::CopyCommand(11));

    // With hardware decoding there is no mirroring.
    state.dxva2 = true;
    ids = Ids(CWndVideo::BuildMenu(state));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32780u), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32781u), 0);

    // A pane beyond the group's channels, or a path without a folder, has no
    // file to delete or copy.
    state.activeIndex = 12;
    // The last item is then 32820 from the common part, with no delete or copy entry.
    EXPECT_EQ(Ids(CWndVideo::BuildMenu(state)).back(), 32820u);
    state.activeIndex = 3;
    // A path with no folder in it.
    std::strcpy(group.path[3], "bare-name.264");
    EXPECT_EQ(Ids(CWndVideo::BuildMenu(state)).back(), 32820u);
}

TEST(ChannelPane, BorderShowsTheActivePane)
{
    CWndVideo pane;
    ASSERT_TRUE(pane.Create(nullptr, mfcx::Rect(0, 0, 100, 80), 1101, false));
    // The video view is hidden so the grab shows only the pane's own painting.
    pane.GetView().hide();
    QImage shown = testsupport::Grab(pane);
    // Unselected: a grey border at y 1 around a lighter body; selected, the border turns red,
    // checked at the top and right edges.
    EXPECT_EQ(PixelAt(shown, 50, 1), RGB(194, 194, 194));
    EXPECT_EQ(PixelAt(shown, 50, 40), RGB(244, 244, 244));
    pane.SetSelected(true);
    shown = testsupport::Grab(pane);
    EXPECT_EQ(PixelAt(shown, 50, 1), RGB(255, 0, 50));
    EXPECT_EQ(PixelAt(shown, 98, 40), RGB(255, 0, 50));
    EXPECT_FALSE(pane.mask().contains(QPoint(0, 0))) << "rounded corners";
}

} // namespace
