// The scroll bar's parts for given sizes, ranges and positions, and its
// auto-repeat driven by the manager's timer ticks.

#include <gtest/gtest.h>

#include "dui/container.h"
#include "dui/host_wnd.h"
#include "dui/scroll_bar.h"
#include "foundation/gui/ui_resources.h"

namespace {

class ScrollBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitUiFonts();
    }
};

TEST_F(ScrollBarTest, PartsFollowSizeRangeAndPosition) {
    struct SCase {
        const char* name;
        bool horizontal;
        int length;
        int range;
        int position;
        RECT first;
        RECT thumb;
        RECT second;
    };
    // Bars at (0, 0) with 17-pixel buttons.
    const SCase cases[] = {
        {"vertical_100_range_10_pos_5", false, 100, 10, 5, {0, 0, 17, 17}, {0, 32, 17, 68}, {0, 83, 17, 100}},
        {"vertical_at_the_end", false, 100, 10, 10, {0, 0, 17, 17}, {0, 47, 17, 83}, {0, 83, 17, 100}},
        {"vertical_range_0_fills_the_track", false, 100, 0, 0, {0, 0, 17, 17}, {0, 17, 17, 83}, {0, 83, 17, 100}},
        {"vertical_long_range_keeps_button_size",
         false,
         100,
         1000,
         0,
         {0, 0, 17, 17},
         {0, 17, 17, 34},
         {0, 83, 17, 100}},
        {"too_short_for_a_thumb", false, 20, 10, 5, {0, 0, 17, 10}, {0, 0, 0, 0}, {0, 10, 17, 20}},
        {"horizontal_range_not_weighted", true, 100, 10, 5, {0, 0, 17, 17}, {20, 0, 80, 17}, {83, 0, 100, 17}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScrollBarUI bar(nullptr);
        if (c.horizontal) {
            bar.SetFixedWidth(0);
            bar.SetFixedHeight(17);
            bar.SetHorizontal(true);
        } else {
            bar.SetFixedWidth(17);
        }
        // The range goes first because the position is cut to it. The other way round, 5 could be
        // cut to whatever range the bar had before.
        bar.SetScrollRange(c.range);
        bar.SetScrollPos(c.position);
        bar.SetBarPos(c.horizontal ? RECT{0, 0, c.length, 17} : RECT{0, 0, 17, c.length});
        EXPECT_EQ(bar.GetFirstButtonRect(), c.first);
        EXPECT_EQ(bar.GetThumbRect(), c.thumb);
        EXPECT_EQ(bar.GetSecondButtonRect(), c.second);
    }
}

TEST_F(ScrollBarTest, RangeAndPositionStayInBounds) {
    CScrollBarUI bar(nullptr);
    // A negative range becomes 0, which leaves 0 as the only position.
    bar.SetScrollRange(-4);
    EXPECT_EQ(bar.GetScrollRange(), 0);
    bar.SetScrollRange(10);
    bar.SetScrollPos(50);
    EXPECT_EQ(bar.GetScrollPos(), 10);
    bar.SetScrollPos(-3);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    bar.SetScrollPos(8);
    // Narrowing the range cuts the current position again, here from 8 to 5, without another
    // SetScrollPos.
    bar.SetScrollRange(5);
    EXPECT_EQ(bar.GetScrollPos(), 5) << "cut down with the range";
    // Attributes arrive as text and end in the same values as the setters; 2 lies within the range
    // of 5 and is kept.
    bar.SetAttribute(u"value", u"2");
    bar.SetAttribute(u"linesize", u"3");
    EXPECT_EQ(bar.GetScrollPos(), 2);
    EXPECT_EQ(bar.GetLineSize(), 3);
}

// A column that counts the line steps its bar asks for.
class KCountingColumn : public CVerticalLayoutUI {
public:
    KCountingColumn() : CVerticalLayoutUI(nullptr) {
    }
    // Counts and then passes the call on, so the content really scrolls. Without the base call the
    // scroll position checked below would not move.
    void LineUp() override {
        ++line_ups;
        CVerticalLayoutUI::LineUp();
    }
    void LineDown() override {
        ++line_downs;
        CVerticalLayoutUI::LineDown();
    }
    int line_ups = 0;
    int line_downs = 0;
};

TEST_F(ScrollBarTest, AHeldButtonStepsOnceThenRepeatsFromTheSixthTick) {
    CUiHostWnd host;
    ASSERT_NE(host.CreateHost(120, 100), nullptr);
    auto* column = new KCountingColumn;
    column->EnableScrollBar(true, false);
    // Ten children of 40 pixels need 400 in a host 100 high, so the column has to show its bar.
    for (int idx = 0; idx < 10; ++idx) {
        auto* child = new CControlUI(nullptr);
        child->SetFixedHeight(40);
        column->Add(child);
    }
    host.GetManager().AttachRoot(column);
    host.GetManager().UpdateLayout();
    CScrollBarUI* bar = column->GetVerticalScrollBar();
    ASSERT_TRUE(bar->IsVisible());
    const RECT second = bar->GetSecondButtonRect();
    LRESULT ignored = 0;
    CPaintManagerUI& manager = host.GetManager();
    // Messages go straight into the manager, so the test decides when each tick happens and does
    // not depend on a running clock.
    manager.MessageHandler(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(second.left + 2, second.top + 2), ignored);
    EXPECT_EQ(column->line_downs, 1) << "one step on the press";
    // The manager maps a control and the control's own timer number to a window timer number; 0
    // means that no such timer is set.
    const UINT timer = manager.GetWindowTimerId(bar, CScrollBarUI::kTimerId);
    ASSERT_NE(timer, 0u);
    std::vector<int> steps_after_tick;
    for (int tick = 1; tick <= 8; ++tick) {
        manager.MessageHandler(WM_TIMER, timer, 0, ignored);
        steps_after_tick.push_back(column->line_downs);
    }
    // The press made the first step. Ticks 1 to 5 are the waiting time, then ticks 6, 7 and 8 add
    // one step each, ending at 4.
    EXPECT_EQ(steps_after_tick, (std::vector<int>{1, 1, 1, 1, 1, 2, 3, 4}));
    EXPECT_EQ(bar->GetScrollPos(), 32) << "four lines of 8";
    manager.MessageHandler(WM_LBUTTONUP, 0, MakeLParam(second.left + 2, second.top + 2), ignored);
    EXPECT_EQ(manager.GetWindowTimerId(bar, CScrollBarUI::kTimerId), 0u) << "the timer goes with the release";
    EXPECT_FALSE(manager.IsCaptured());

    // Dragging the thumb moves the content on the next tick.
    const RECT thumb = bar->GetThumbRect();
    const int before = bar->GetScrollPos();
    manager.MessageHandler(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(thumb.left + 2, thumb.top + 2), ignored);
    manager.MessageHandler(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(thumb.left + 2, thumb.top + 12), ignored);
    EXPECT_EQ(bar->GetScrollPos(), before) << "the position waits for the tick";
    // The number is looked up anew, since the timer of the held button ended with its release and
    // the drag has set its own.
    manager.MessageHandler(WM_TIMER, manager.GetWindowTimerId(bar, CScrollBarUI::kTimerId), 0, ignored);
    EXPECT_GT(bar->GetScrollPos(), before);
    // The column starts at the top of the host, so the first child lies above it by exactly the
    // scroll position.
    EXPECT_EQ(column->GetItemAt(0)->GetPos().top, -bar->GetScrollPos());
    manager.MessageHandler(WM_LBUTTONUP, 0, MakeLParam(thumb.left + 2, thumb.top + 12), ignored);
    EXPECT_EQ(bar->GetThumbState() & (UISTATE_CAPTURED | UISTATE_PUSHED), 0u);
}

} // namespace
