// The split windows' geometry as pure functions: layouts for a table of sizes
// and modes, the toggles, bar hit tests and drags, and the splitter bar's
// clamping.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/split_layout.h"

namespace {

::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected) {
    // Returning an AssertionResult lets a failed EXPECT_TRUE print both rectangles instead of just
    // "false".
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << actual.left << "," << actual.top << "," << actual.right << ","
                                         << actual.bottom << ") want (" << expected.left << "," << expected.top << ","
                                         << expected.right << "," << expected.bottom << ")";
}

// Takes the fields in the order the tables list them. A width of -1 or a ratio of -1.0 means
// nothing is stored, and the layout then picks its default. Fields without a parameter keep the
// state's own initial values.
STSplitState MakeState(int objects_width, double ratio, bool full_width, bool hidden, bool results_max,
                       bool editor_max) {
    STSplitState state;
    state.objects_width = objects_width;
    state.split_ratio = ratio;
    state.results_full_width = full_width;
    state.objects_hidden = hidden;
    state.results_maximised = results_max;
    state.editor_maximised = editor_max;
    return state;
}

} // namespace

TEST(SplitLayoutTest, ThreePaneLayoutForSizesAndModes) {
    // Rectangles are left, top, right, bottom, with right and bottom just outside the pane.
    // Neighbouring panes stand two pixels apart, and that gap is the bar: objects end at 200, the
    // editor starts at 202.
    struct LayoutCase {
        const char* name;
        int width;
        int height;
        STSplitState state;
        RECT objects;
        RECT editor;
        RECT results;
    };
    // With nothing stored, 800 by 300 gives objects 200 wide and an editor 200 high. A stored
    // width stops ten short of the right edge, so 900 becomes 790; in a window 5 wide that limit
    // would be -5 and is raised to 0. The editor's bottom stays two above the window's, which at
    // height 1 gives -1, and the results start at -1 + 2 = 1. A ratio is a share of the height:
    // 0.5 of 300 puts the bar at 150. A pane that is switched off keeps a rectangle with no width
    // or no height.
    const LayoutCase kCases[] = {
        {"defaults",
         800,
         300,
         MakeState(-1, -1.0, false, false, false, false),
         {0, 0, 200, 300},
         {202, 0, 800, 200},
         {202, 202, 800, 300}},
        {"height_one_leaves_editor_at_minus_one",
         800,
         1,
         MakeState(-1, -1.0, false, false, false, false),
         {0, 0, 200, 1},
         {202, 0, 800, -1},
         {202, 1, 800, 1}},
        {"stored_width_wider_than_window",
         800,
         300,
         MakeState(900, -1.0, false, false, false, false),
         {0, 0, 790, 300},
         {792, 0, 800, 200},
         {792, 202, 800, 300}},
        {"tiny_window_never_gets_negative_objects_width",
         5,
         300,
         MakeState(100, -1.0, false, false, false, false),
         {0, 0, 0, 300},
         {2, 0, 5, 200},
         {2, 202, 5, 300}},
        {"stored_ratio",
         800,
         300,
         MakeState(150, 0.5, false, false, false, false),
         {0, 0, 150, 300},
         {152, 0, 800, 150},
         {152, 152, 800, 300}},
        {"results_full_width",
         800,
         300,
         MakeState(-1, -1.0, true, false, false, false),
         {0, 0, 200, 200},
         {202, 0, 800, 200},
         {0, 202, 800, 300}},
        {"objects_hidden",
         800,
         300,
         MakeState(-1, -1.0, false, true, false, false),
         {0, 0, 0, 300},
         {0, 0, 800, 200},
         {0, 202, 800, 300}},
        {"results_maximised",
         800,
         300,
         MakeState(-1, -1.0, false, false, true, false),
         {0, 0, 0, 300},
         {0, 0, 800, 0},
         {0, 0, 800, 300}},
        {"editor_maximised",
         800,
         300,
         MakeState(-1, -1.0, false, true, false, true),
         {0, 0, 0, 300},
         {0, 0, 800, 300},
         {0, 300, 800, 300}},
        {"editor_maximised_full_width",
         800,
         300,
         MakeState(-1, -1.0, true, true, false, true),
         {0, 0, 0, 300},
         {0, 0, 800, 300},
         {0, 300, 800, 300}},
        {"damaged_ratio_reads_as_default",
         800,
         300,
         MakeState(-1, -7.0, false, false, false, false),
         {0, 0, 200, 300},
         {202, 0, 800, 200},
         {202, 202, 800, 300}},
    };
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The layout gets all it needs from the state and the window size, so no widget is
        // required.
        const STSplitPanes panes = LayoutTSplit(c.state, c.width, c.height);
        EXPECT_TRUE(SameRect(panes.objects, c.objects));
        EXPECT_TRUE(SameRect(panes.editor, c.editor));
        EXPECT_TRUE(SameRect(panes.results, c.results));
    }
}

TEST(SplitLayoutTest, TogglesFromThePlainLayout) {
    // E editor, R results, O objects; the flags after the whole sequence.
    struct ToggleCase {
        const char* name;
        // Applied from left to right to a fresh state, one toggle per letter.
        std::string ops;
        bool editor_max;
        bool results_max;
        bool hidden;
    };
    // "EE" returns to the plain layout, but "EOE" does not: showing the objects while the editor
    // is maximised means the closing E leaves them hidden. In "ER" and "RE" the second toggle
    // takes over from the first, and the objects stay hidden.
    const ToggleCase kCases[] = {
        {"max_editor_hides_objects", "E", true, false, true},
        {"max_editor_twice_returns_to_plain", "EE", false, false, false},
        {"objects_shown_while_editor_maximised_end_hidden", "EOE", false, false, true},
        {"max_results_while_editor_maximised", "ER", false, true, true},
        {"max_results_twice", "RR", false, false, false},
        {"max_editor_clears_max_results", "RE", true, false, true},
        {"show_hide_objects", "O", false, false, true},
    };
    for (const ToggleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        STSplitState state;
        for (const char op : c.ops) {
            if (op == 'E') {
                // A toggle returns the new value of the flag it is named for, which callers can
                // use without reading the state again.
                EXPECT_EQ(state.ToggleMaxEditor(), state.editor_maximised);
            } else if (op == 'R') {
                EXPECT_EQ(state.ToggleMaxResults(), state.results_maximised);
            } else {
                EXPECT_EQ(state.ShowHideObjects(), state.objects_hidden);
            }
            // Checked after each step and not just at the end, so a sequence that passes through a
            // state with both panes maximised fails too.
            EXPECT_FALSE(state.editor_maximised && state.results_maximised);
        }
        EXPECT_EQ(state.editor_maximised, c.editor_max);
        EXPECT_EQ(state.results_maximised, c.results_max);
        EXPECT_EQ(state.objects_hidden, c.hidden);
    }
}

TEST(SplitLayoutTest, HitTestTellsTheBarsApart) {
    // The default panes leave columns 200 and 201 to the vertical bar and rows 200 and 201 to the
    // horizontal one. The first two points each fall on the second pixel of a bar.
    const STSplitPanes standard = LayoutTSplit(STSplitState{}, 800, 300);
    EXPECT_EQ(HitTestTSplitBar(standard, false, 800, 300, POINT{201, 100}), kTSplitDragVertical);
    EXPECT_EQ(HitTestTSplitBar(standard, false, 800, 300, POINT{500, 201}), kTSplitDragHorizontal);
    // Points outside the window hit nothing: x = -1 is left of it, and y = 300 is already one past
    // the last row of a window 300 high.
    EXPECT_EQ(HitTestTSplitBar(standard, false, 800, 300, POINT{-1, 100}), kTSplitDragNone);
    EXPECT_EQ(HitTestTSplitBar(standard, false, 800, 300, POINT{100, 300}), kTSplitDragNone);

    STSplitState full;
    full.results_full_width = true;
    const STSplitPanes full_panes = LayoutTSplit(full, 800, 300);
    // The flag passed here must agree with the state that produced the panes. With full-width
    // results the vertical bar ends above the horizontal one, which now also runs below the
    // objects, so x = 100 hits it at y = 201.
    EXPECT_EQ(HitTestTSplitBar(full_panes, true, 800, 300, POINT{201, 150}), kTSplitDragVertical);
    EXPECT_EQ(HitTestTSplitBar(full_panes, true, 800, 300, POINT{100, 201}), kTSplitDragHorizontal);
}

TEST(SplitLayoutTest, DraggingBarsStopsAtTheEdges) {
    // Holds the pointer position of one drag, the panes it must leave and the two stored values.
    // The window is 800 wide in each case.
    struct DragCase {
        const char* name;
        int kind;
        POINT point;
        int height;
        RECT objects;
        RECT editor;
        RECT results;
        double ratio;
        int objects_width;
    };
    // The pointer's coordinate becomes the new edge after clamping: x = 2000 gives 800 - 10 = 790,
    // and y = 5000 gives 300 - 2 = 298. Horizontal drags store a share of the height, so 120 of
    // 300 is 0.4, while vertical drags store pixels. Each kind leaves the other value at -1, still
    // unset.
    const DragCase kCases[] = {
        {"vertical_bar_far_right_stops_ten_before_edge",
         kTSplitDragVertical,
         {2000, 50},
         300,
         {0, 0, 790, 300},
         {792, 0, 800, 200},
         {792, 202, 800, 300},
         -1.0,
         790},
        {"vertical_bar_far_left",
         kTSplitDragVertical,
         {-40, 50},
         300,
         {0, 0, 0, 300},
         {2, 0, 800, 200},
         {2, 202, 800, 300},
         -1.0,
         0},
        {"horizontal_bar_below_bottom_leaves_two_pixels",
         kTSplitDragHorizontal,
         {400, 5000},
         300,
         {0, 0, 200, 300},
         {202, 0, 800, 298},
         {202, 300, 800, 300},
         298.0 / 300.0,
         -1},
        {"horizontal_bar_above_top",
         kTSplitDragHorizontal,
         {400, -30},
         300,
         {0, 0, 200, 300},
         {202, 0, 800, 0},
         {202, 2, 800, 300},
         0.0,
         -1},
        {"horizontal_bar_middle",
         kTSplitDragHorizontal,
         {400, 120},
         300,
         {0, 0, 200, 300},
         {202, 0, 800, 120},
         {202, 122, 800, 300},
         0.4,
         -1},
    };
    for (const DragCase& c : kCases) {
        SCOPED_TRACE(c.name);
        STSplitState state;
        // The drag changes existing panes, so a layout has to come first.
        STSplitPanes panes = LayoutTSplit(state, 800, c.height);
        // Updates the panes and the state together; both are checked below, as the panes are what
        // shows now and the state is what later layouts use.
        DragTSplitBar(c.kind, c.point, 800, c.height, panes, state);
        EXPECT_TRUE(SameRect(panes.objects, c.objects));
        EXPECT_TRUE(SameRect(panes.editor, c.editor));
        EXPECT_TRUE(SameRect(panes.results, c.results));
        EXPECT_DOUBLE_EQ(state.split_ratio, c.ratio);
        EXPECT_EQ(state.objects_width, c.objects_width);
        // The drag's outcome is what the next layout gives.
        const STSplitPanes relaid = LayoutTSplit(state, 800, c.height);
        // Guards the way from pixels to ratio and back: 298 stored as 298.0 / 300.0 must come out
        // as 298 again, or the bar would jump at the next resize.
        EXPECT_TRUE(SameRect(relaid.editor, panes.editor));
    }
}

TEST(SplitLayoutTest, DragInWindowWithoutHeightKeepsRatio) {
    STSplitState state;
    state.split_ratio = 0.25;
    STSplitPanes panes = LayoutTSplit(state, 800, 0);
    // With a height of 0 there is no share to compute, as it would mean dividing by zero, so the
    // stored ratio has to stay.
    DragTSplitBar(kTSplitDragHorizontal, POINT{10, 10}, 800, 0, panes, state);
    EXPECT_DOUBLE_EQ(state.split_ratio, 0.25);
}

TEST(SplitLayoutTest, ExplorerSplitKeepsLeftWidthOrStartsAtAFifth) {
    struct ISplitCase {
        const char* name;
        int edge;
        int width;
        int height;
        RECT left;
        RECT right;
    };
    // An edge of 0 or less counts as not set and gives a fifth of the width: 500 / 5 = 100. The
    // bar here is four pixels wide, so the right pane starts at 104. With no height the left pane
    // is empty, yet the right one still gets a bottom of 20.
    const ISplitCase kCases[] = {
        {"first_layout", 0, 500, 300, {0, 0, 100, 300}, {104, 0, 500, 300}},
        {"dragged_out_of_window", -20, 500, 300, {0, 0, 100, 300}, {104, 0, 500, 300}},
        {"keeps_width", 150, 800, 300, {0, 0, 150, 300}, {154, 0, 800, 300}},
        {"no_height", 150, 800, 0, {0, 0, 150, 0}, {154, 0, 800, 20}},
    };
    for (const ISplitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SISplitPanes panes = LayoutISplit(c.edge, c.width, c.height);
        EXPECT_TRUE(SameRect(panes.left, c.left));
        EXPECT_TRUE(SameRect(panes.right, c.right));
    }
}

// Covers the limit on how far a splitter bar may move, then how a moved bar changes the rectangle
// of an attached control.
TEST(SplitLayoutTest, SplitterBarDeltaKeepsMinimumSize) {
    struct ClampCase {
        const char* name;
        int delta;
        int before;
        int after;
        int expected;
    };
    // The sizes before and after the bar may not fall below 40. From 100, a drag of -80 is cut to
    // 40 - 100 = -60; with 60 after the bar, +30 is cut to 60 - 40 = 20. INT_MAX stands for a side
    // without controls, which sets no limit. A control already at 30 turns -5 into +10, against
    // the drag, to bring it back to 40. A delta of 0 stays 0 even when both sides are too small.
    const ClampCase kCases[] = {
        {"left_grid_100_drag_minus_80", -80, 100, 300, -60},
        {"within_limits_left", -50, 100, 300, -50},
        {"right_grid_60_drag_plus_30", 30, 100, 60, 20},
        {"no_controls_after", 500, 100, INT_MAX, 500},
        {"no_controls_before", -500, INT_MAX, 100, -500},
        {"control_already_below_minimum_moves_back", -5, 30, 300, 10},
        {"zero", 0, 10, 10, 0},
    };
    for (const ClampCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClampSplitDelta(c.delta, c.before, c.after, kSplitCtrlDefaultMinSize), c.expected);
    }

    // A control after the bar moves its left and top edges, one before it moves its right and
    // bottom edges, and a moved control shifts whole. With an offset of 5 and 7 the left and top
    // go from 10, 20 to 15, 27.
    const RECT rect{10, 20, 110, 220};
    EXPECT_TRUE(SameRect(SplitMovedRect(rect, kSplitAttachAfter, 5, 7), RECT{15, 27, 110, 220}));
    EXPECT_TRUE(SameRect(SplitMovedRect(rect, kSplitAttachBefore, 5, 7), RECT{10, 20, 115, 227}));
    EXPECT_TRUE(SameRect(SplitMovedRect(rect, kSplitAttachMove, 5, 7), RECT{15, 27, 115, 227}));
    // A value that is none of the three attach kinds leaves the rectangle as it was.
    EXPECT_TRUE(SameRect(SplitMovedRect(rect, 3, 5, 7), rect));
}
