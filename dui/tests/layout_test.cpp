// Control trees laid out and hit-tested with no host window: the row and
// column layouts, the vertical bar that comes and goes with the content,
// attributes, visibility, hit tests, scrolling and the selectable search.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dui/container.h"
#include "dui/scroll_bar.h"
#include "foundation/gui/ui_resources.h"

namespace {

// A control that counts the moves it gets.
class KCountingControl : public CControlUI {
public:
    explicit KCountingControl(CControlUI* parent) : CControlUI(parent) {
    }
    void Move(int dx, int dy) override {
        // Counts the call and then lets the base class do the real move, so positions stay correct
        // while being observed.
        ++moves;
        CControlUI::Move(dx, dy);
    }
    int moves = 0;
};

// A control that answers "ListItem", as list elements do.
class KItemControl : public CControlUI {
public:
    explicit KItemControl(CControlUI* parent) : CControlUI(parent) {
    }
    void* GetInterface(std::u16string_view name) override {
        // Other names go to the base class, so the control differs from a plain one only in this
        // answer.
        return name == u"ListItem" ? this : CControlUI::GetInterface(name);
    }
};

// Owns a tree for one test and releases it at the end.
template <typename T> struct SRoot {
    // Holds a raw pointer and can still be copied, but a copy would release the same root twice,
    // so keep it as a plain local variable.
    SRoot() : root(new T(nullptr)) {
    }
    ~SRoot() {
        // The destructor also runs when an ASSERT leaves the test early.
        CControlUI::ReleaseControl(root);
    }
    T* operator->() const {
        return root;
    }
    T* root;
};

// A width or height of 0 leaves that direction adjustable. The child is always a KCountingControl,
// which the scrolling test relies on when it casts the result back.
CControlUI* AddFixed(CContainerUI& container, int width, int height) {
    auto* child = new KCountingControl(&container);
    child->SetFixedWidth(width);
    child->SetFixedHeight(height);
    container.Add(child);
    return child;
}

RECT Rect(int left, int top, int right, int bottom) {
    return RECT{left, top, right, bottom};
}

class LayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The fonts are set up once, before the first control of the suite is made.
        InitUiFonts();
    }
};

TEST_F(LayoutTest, HorizontalLayoutSharesWhatTheFixedChildrenLeave) {
    struct SCase {
        const char* name;
        std::vector<int> widths; // 0 = adjustable
        int max_width_of_first;
        int padding;
        int content_width;
        std::vector<std::pair<int, int>> spans;
    };
    const SCase cases[] = {
        {"last_adjustable_takes_the_rest", {30, 0, 0}, 9999, 5, 101, {{0, 30}, {35, 65}, {70, 101}}},
        {"estimate_kept_below_maximum", {5000}, 9999, 0, 100, {{0, 5000}}},
        {"estimate_cut_to_maximum", {5000}, 50, 0, 100, {{0, 50}}},
        {"no_room_left_gives_zero", {80, 0, 0}, 9999, 10, 100, {{0, 80}, {90, 90}, {100, 100}}},
        {"all_adjustable", {0, 0, 0}, 9999, 0, 100, {{0, 33}, {33, 66}, {66, 100}}},
    };
    // Tracing the first case: 101 less 30 and two paddings of 5 leaves 61. Each adjustable child
    // gets 61 / 2 = 30, and the last one takes the odd pixel as well, 70 to 101. In the case with
    // no room, 80 and two paddings of 10 use up all 100, so the other children are zero wide but
    // still spaced apart.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRoot<CHorizontalLayoutUI> row;
        row->SetPadding(c.padding);
        for (int width : c.widths) {
            AddFixed(*row.root, width, 0);
        }
        // The limit must be set before SetPos, which does the layout. Only the first child gets
        // one; 9999 is large enough not to matter for the values that use it.
        row->GetItemAt(0)->SetMaxWidth(c.max_width_of_first);
        row->SetPos(Rect(0, 0, c.content_width, 20));
        // A wrong count must stop the test here, because the loop uses the same index for the
        // expected spans.
        ASSERT_EQ(row->GetCount(), static_cast<int>(c.spans.size()));
        for (int idx = 0; idx < row->GetCount(); ++idx) {
            const RECT& pos = row->GetItemAt(idx)->GetPos();
            EXPECT_EQ(pos.left, c.spans[static_cast<size_t>(idx)].first) << "child " << idx;
            EXPECT_EQ(pos.right, c.spans[static_cast<size_t>(idx)].second) << "child " << idx;
            // The children have no fixed height, so they fill the row's 20 pixels.
            EXPECT_EQ(pos.bottom - pos.top, 20) << "child " << idx;
        }
    }
}

TEST_F(LayoutTest, HorizontalLayoutAlignsChildrenVertically) {
    SRoot<CHorizontalLayoutUI> row;
    CControlUI* top = AddFixed(*row.root, 10, 10);
    CControlUI* center = AddFixed(*row.root, 10, 10);
    CControlUI* bottom = AddFixed(*row.root, 10, 10);
    CControlUI* both = AddFixed(*row.root, 10, 10);
    center->SetAttribute(u"parentalign", u"c");
    bottom->SetAttribute(u"parentalign", u"b");
    both->SetAttribute(u"parentalign", u"c");
    both->SetAttribute(u"parentalign", u"b");
    row->SetPos(Rect(0, 0, 100, 40));
    EXPECT_EQ(top->GetPos().top, 0);
    // (40 - 10) / 2 = 15 for the centred child, and 40 - 10 = 30 for the one at the bottom.
    EXPECT_EQ(center->GetPos().top, 15);
    EXPECT_EQ(bottom->GetPos().top, 30);
    EXPECT_EQ(both->GetPos().top, 30) << "bottom wins over centre";
}

TEST_F(LayoutTest, VerticalBarComesWithOverflowAndGoesWhenChildrenFit) {
    SRoot<CVerticalLayoutUI> column;
    column->EnableScrollBar(/*vertical=*/true, /*horizontal=*/false);
    CScrollBarUI* bar = column->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // Starting hidden makes the later IsVisible check prove that the layout itself brought the bar
    // out.
    bar->SetVisible(false);
    for (int idx = 0; idx < 3; ++idx) {
        AddFixed(*column.root, 0, 40);
    }
    column->SetPos(Rect(0, 0, 100, 100));
    // The width is read from the bar because it depends on the system metric; the expectations
    // below hold for any value.
    const int bar_width = bar->GetFixedWidth();
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetScrollRange(), 20) << "needed 120 less the view's 100";
    EXPECT_EQ(bar->GetScrollPos(), 0);
    EXPECT_EQ(bar->GetPos().left, 100 - bar_width);
    EXPECT_EQ(column->GetItemAt(2)->GetPos().right, 100 - bar_width) << "laid out again, narrower";
    EXPECT_EQ(column->GetItemAt(2)->GetPos().top, 80);

    // One line is 8 pixels, and the children move up by as much as the position grows.
    column->LineDown();
    EXPECT_EQ(bar->GetScrollPos(), 8);
    EXPECT_EQ(column->GetItemAt(0)->GetPos().top, -8);

    // Two children need 80 of the 100 pixels, so the next layout has to hide the bar. The position
    // was 8 until then, so the checks for 0 show a real reset.
    column->RemoveAt(2);
    // The same rectangle is set again because it is SetPos that lays the children out.
    column->SetPos(Rect(0, 0, 100, 100));
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->GetScrollPos(), 0);
    EXPECT_EQ(bar->GetScrollRange(), 0);
    EXPECT_EQ(column->GetItemAt(0)->GetPos().top, 0);
    EXPECT_EQ(column->GetItemAt(0)->GetPos().right, 100);
}

TEST_F(LayoutTest, VerticalLayoutGivesTheRestToTheLastAdjustableChild) {
    SRoot<CVerticalLayoutUI> column;
    column->SetPadding(2);
    AddFixed(*column.root, 0, 20);
    AddFixed(*column.root, 0, 0);
    AddFixed(*column.root, 0, 0);
    // 3 applies to the left and right, 4 to the top and bottom: 50 - 3 = 47 is the right edge
    // checked below.
    column->SetInset(3, 4);
    column->SetPos(Rect(0, 0, 50, 101));
    // Height 93, fixed 22 + 2 + 2 = 26, share 33, last 33 + 1.
    EXPECT_EQ(column->GetItemAt(0)->GetPos().top, 4);
    // The first child ends at 4 + 20 = 24, and the padding of 2 follows.
    EXPECT_EQ(column->GetItemAt(1)->GetPos().top, 26);
    EXPECT_EQ(column->GetItemAt(1)->GetPos().bottom, 59);
    // The last child starts at 59 + 2 = 61 and is 34 high. The sum of 26 counts a padding for each
    // of the three children although only two gaps lie between them, so the column ends at 95, two
    // pixels above the inset's edge at 97.
    EXPECT_EQ(column->GetItemAt(2)->GetPos().bottom, 95);
    EXPECT_EQ(column->GetItemAt(2)->GetPos().left, 3);
    EXPECT_EQ(column->GetItemAt(2)->GetPos().right, 47);
}

TEST_F(LayoutTest, AttributesOfControlsAndContainers) {
    SRoot<CVerticalLayoutUI> column;
    // Only the first number counts, and it is used for all four sides.
    column->SetAttribute(u"inset", u"4,2");
    EXPECT_EQ(column->GetInset().left, 4);
    EXPECT_EQ(column->GetInset().top, 4);
    EXPECT_EQ(column->GetInset().right, 4);
    EXPECT_EQ(column->GetInset().bottom, 4);
    column->SetAttribute(u"vscrollbar", u"True");
    EXPECT_EQ(column->GetVerticalScrollBar(), nullptr) << "container names and values compare exactly";
    // The exact spelling creates the bar, which the attempt with a capital letter did not.
    column->SetAttribute(u"vscrollbar", u"true");
    EXPECT_NE(column->GetVerticalScrollBar(), nullptr);
    column->SetAttribute(u"Inset", u"9");
    EXPECT_EQ(column->GetInset().left, 4) << "\"Inset\" is no container name and no control name";

    column->SetAttribute(u"ENABLED", u"false");
    EXPECT_FALSE(column->IsEnabled());
    column->SetAttribute(u"enabled", u"TRUE");
    EXPECT_TRUE(column->IsEnabled()) << "control names and \"true\" ignore case";
    // "Width" with a capital is accepted, as it is a control name; only the negative value is
    // refused.
    column->SetAttribute(u"Width", u"-5");
    EXPECT_EQ(column->GetFixedWidth(), 0) << "negative sizes are ignored";
    column->SetAttribute(u"height", u"33");
    EXPECT_EQ(column->GetFixedHeight(), 33);
    // Non-ASCII letters and both kinds of quotes must come through unchanged.
    column->SetAttribute(u"name", u"Ünïcode 'quoted' \"name\"");
    EXPECT_EQ(column->GetName().View(), u"Ünïcode 'quoted' \"name\"");
    column->SetAttribute(u"backcolor", u"#FF0000");
    // The markup gives red first, while the stored value holds red in the lowest byte, as a
    // COLORREF does.
    EXPECT_EQ(column->GetBackColor(), 0x0000FFu);
    column->SetAttribute(u"shortcut", u"");
    EXPECT_EQ(column->GetShortcut(), u'\0');
    column->SetAttribute(u"id", u"12abc");
    // The number ends at the first character that is not a digit.
    EXPECT_EQ(column->GetId(), 12);
}

TEST_F(LayoutTest, HidingAndShowingAContainerShowsEveryChild) {
    SRoot<CHorizontalLayoutUI> row;
    CControlUI* shown = AddFixed(*row.root, 10, 10);
    CControlUI* hidden = AddFixed(*row.root, 10, 10);
    // Hidden on its own before the container is, so the last check shows that no earlier state is
    // remembered: showing the container shows all its children.
    hidden->SetVisible(false);
    row->SetVisible(false);
    EXPECT_FALSE(shown->IsVisible());
    EXPECT_FALSE(hidden->IsVisible());
    row->SetVisible(true);
    EXPECT_TRUE(shown->IsVisible());
    EXPECT_TRUE(hidden->IsVisible()) << "one hidden before comes back too";
}

TEST_F(LayoutTest, HitTests) {
    SRoot<CHorizontalLayoutUI> row;
    row->SetPadding(10);
    CControlUI* left = AddFixed(*row.root, 20, 0);
    CControlUI* right = AddFixed(*row.root, 20, 0);
    // The children span 0 to 20 and 30 to 50, so x = 25 falls into the padding and x = 200 lies
    // outside the row.
    row->SetPos(Rect(0, 0, 100, 20));
    EXPECT_EQ(row->HitTest(POINT{5, 5}), left);
    EXPECT_EQ(row->HitTest(POINT{35, 5}), right);
    EXPECT_EQ(row->HitTest(POINT{25, 5}), nullptr) << "the background between children hits nothing";
    EXPECT_EQ(row->HitTest(POINT{200, 5}), nullptr);
    // No new layout follows, so the child still has its rectangle and only its visibility can make
    // the test miss it.
    right->SetVisible(false);
    EXPECT_EQ(row->HitTest(POINT{35, 5}), nullptr) << "a hidden child is not hit";

    SRoot<CVerticalLayoutUI> empty;
    empty->SetPos(Rect(0, 0, 50, 50));
    EXPECT_EQ(empty->HitTest(POINT{10, 10}), empty.root) << "an empty container is hit itself";
}

TEST_F(LayoutTest, ScrollingToTheCurrentPositionMovesNothing) {
    SRoot<CVerticalLayoutUI> column;
    column->EnableScrollBar(true, false);
    column->GetVerticalScrollBar()->SetVisible(false);
    std::vector<KCountingControl*> children;
    for (int idx = 0; idx < 4; ++idx) {
        children.push_back(static_cast<KCountingControl*>(AddFixed(*column.root, 0, 40)));
    }
    // The layout alone must not count as a move either: the counters are first checked after both
    // this call and the scroll to 0.
    column->SetPos(Rect(0, 0, 100, 100));
    column->SetScrollPos(SIZE{0, 0});
    for (const KCountingControl* child : children) {
        EXPECT_EQ(child->moves, 0);
    }
    // Four children of 40 need 160, which is 60 more than the view, so 500 is cut to 60. The whole
    // distance is covered in one Move per child.
    column->SetScrollPos(SIZE{0, 500});
    EXPECT_EQ(column->GetScrollPos().cy, 60) << "clamped to the range";
    EXPECT_EQ(children[0]->moves, 1);
    EXPECT_EQ(children[0]->GetPos().top, -60);
    column->EndDown();
    EXPECT_EQ(children[0]->moves, 1) << "already at the end";
}

TEST_F(LayoutTest, AddAtRemoveAndIndexesRefuseBadInput) {
    SRoot<CHorizontalLayoutUI> row;
    // Each refused AddAt leaves the control with the caller, so the same object can be tried again
    // until index 0, equal to the count of an empty row, is accepted.
    auto* first = new CControlUI(nullptr);
    EXPECT_FALSE(row->Add(nullptr));
    EXPECT_FALSE(row->AddAt(first, 1)) << "index past the count";
    EXPECT_FALSE(row->AddAt(first, -1));
    EXPECT_TRUE(row->AddAt(first, 0));
    EXPECT_EQ(first->GetParent(), row.root);
    // This control lives on the stack, so it must never become a child of the row, which releases
    // its tree at the end. It is used only for calls that have to be refused.
    CControlUI stranger(nullptr);
    EXPECT_FALSE(row->Remove(&stranger));
    EXPECT_EQ(row->GetItemIndex(&stranger), -1);
    EXPECT_FALSE(row->SetItemIndex(&stranger, 0));
    EXPECT_EQ(row->GetItemAt(1), nullptr);
    EXPECT_FALSE(row->RemoveAt(3));
    // None of the refused calls may have changed the list.
    EXPECT_EQ(row->GetCount(), 1);
}

TEST_F(LayoutTest, FindSelectable) {
    SRoot<CVerticalLayoutUI> column;
    // 0 plain, 1 item, 2 disabled item, 3 item, 4 hidden item
    column->Add(new CControlUI(nullptr));
    for (int idx = 0; idx < 4; ++idx) {
        column->Add(new KItemControl(nullptr));
    }
    // Disabled and hidden items stay in the list and keep their indexes; the search has to step
    // over them.
    column->GetItemAt(2)->SetEnabled(false);
    column->GetItemAt(4)->SetVisible(false);
    struct SCase {
        int index;
        bool forward;
        int expected;
    };
    // Forward from 2 skips the disabled item and finds 3. Forward from 4 or past the end gives -1
    // without turning back. Backward from 0 finds nothing at or before the plain control and turns
    // round to 1. A negative start leads to the first selectable item in both directions.
    const SCase cases[] = {{0, true, 1},  {2, true, 3},  {4, true, -1},  {9, true, -1}, {2, false, 1},
                           {4, false, 3}, {0, false, 1}, {-5, false, 1}, {-5, true, 1}};
    for (const SCase& c : cases) {
        EXPECT_EQ(column->FindSelectable(c.index, c.forward), c.expected)
            << "from " << c.index << (c.forward ? " forward" : " backward");
    }
    SRoot<CVerticalLayoutUI> empty;
    // An empty container has nothing to find, so even a start at 0 gives -1.
    EXPECT_EQ(empty->FindSelectable(0, true), -1);
}

} // namespace
