// Lists, the list box and the two drop-downs in a real host: columns from
// the header, header sizing, selection kept in step through removals, list
// box clicks and keys, and the drop-downs' popups.

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

#include "dui/combo.h"
#include "dui/host_wnd.h"
#include "dui/list.h"
#include "dui/list_box.h"
#include "dui/scroll_bar.h"
#include "foundation/gui/ui_resources.h"
#include "platform/core/virtual_keys.h"

namespace {

// Drives lists and drop-downs through a live host window and reads results back from the controls
// and from recorded notifications. The fixture registers a recorder with the host's manager, and
// each test builds a control, attaches it as root, then acts on it by manager message, direct key
// event or simulated mouse input. Layout has to run before positions or scroll ranges are read, so
// Attach ends with one and tests that add rows later ask for another. Tests that count a single
// step clear the recorded codes just before it.
class KListNotes : public INotifyListenerUI {
public:
    // Appends to both vectors, so an entry's code and parameter share an index until a test clears
    // one of them.
    void OnNotify(const TNotifyUI& msg) override {
        codes.push_back(msg.code);
        params.push_back(static_cast<int>(msg.wParam));
    }
    int Count(int code) const {
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
    // Some tests clear this vector alone to count from a given step on. After that it no longer
    // lines up with params, which is why params is read only through back().
    std::vector<int> codes;
    std::vector<int> params;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own 400 by
// 300 host and an empty record.
class ListTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture object exists, so the fonts are ready before a control
    // measures its text.
    static void SetUpTestSuite() {
        InitUiFonts();
    }
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use the host
        // without checking it.
        ASSERT_NE(m_host.CreateHost(400, 300), nullptr);
        m_host.GetManager().AddNotifier(&m_notes);
    }
    // Attaches a root and shows the host.
    void Attach(CControlUI* root) {
        m_host.GetManager().AttachRoot(root);
        m_host.GetHWND()->show();
        // The assertion returns from this helper only; the calling test carries on after a failed
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.GetHWND()));
        // Lays the tree out at once, so the caller can read positions and scroll bars without
        // waiting for a paint.
        m_host.GetManager().UpdateLayout();
    }
    // Hands a window message straight to the manager, past Qt's event queue. Returns whether the
    // manager handled it; the message result itself is dropped.
    bool Send(UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        return m_host.GetManager().MessageHandler(message, wParam, lParam, result);
    }
    // Builds a key-down event and gives it directly to the control, so the outcome does not depend
    // on which control has the focus.
    void Key(CControlUI* control, int key) {
        TEventUI event;
        event.Type = UIEVENT_KEYDOWN;
        event.pManager = &m_host.GetManager();
        event.wParam = static_cast<WPARAM>(key);
        event.chKey = static_cast<char16_t>(key);
        control->Event(event);
    }
    // Returns a list that is not attached yet, with elements reading "row 0", "row 1" and so on.
    // Init runs before the first Add, and the caller passes the list to Attach.
    static CListUI* MakeList(int elements) {
        auto* list = new CListUI(nullptr);
        list->Init();
        for (int idx = 0; idx < elements; ++idx) {
            auto* element = new CListLabelElementUI(nullptr);
            CString text;
            text.Format(u"row %d", idx);
            element->SetText(text);
            list->Add(element);
        }
        return list;
    }

    CUiHostWnd m_host;
    KListNotes m_notes;
};

TEST_F(ListTest, AHeaderOfTwelveItemsGivesTenColumns) {
    CListUI* list = MakeList(2);
    for (int idx = 0; idx < 12; ++idx) {
        auto* item = new CListHeaderItemUI(nullptr);
        item->SetFixedWidth(30);
        // Header items go in through the same Add as elements, and the list sorts them by type:
        // the checks below find them in the header and not in the element count.
        list->Add(item);
    }
    Attach(list);
    // Read after Attach, because the column rectangles come from the layout.
    const TListInfoUI* info = list->GetListInfo();
    EXPECT_EQ(list->GetHeader()->GetCount(), 12);
    // The header keeps all 12 items, but the column info stops at 10, so items 10 and 11 have no
    // column of their own.
    EXPECT_EQ(info->nColumns, 10);
    for (int column = 0; column < 10; ++column) {
        // Twelve items of 30 need 360 of the 400 pixels, so none is squeezed. Column 3, for
        // example, spans 90 to 120.
        EXPECT_EQ(info->rcColumn[column].left, column * 30) << "column " << column;
        EXPECT_EQ(info->rcColumn[column].right, column * 30 + 30) << "column " << column;
    }
    EXPECT_EQ(list->GetCount(), 2) << "header items are no elements";
    // A header item's index counts within the header, so 11 is valid although the list has just
    // two elements.
    EXPECT_EQ(list->GetItemIndex(list->GetHeader()->GetItemAt(11)), 11);
}

TEST_F(ListTest, DraggingAHeaderGripRefusesWidthsBelow41) {
    CListUI* list = MakeList(1);
    auto* item = new CListHeaderItemUI(nullptr);
    item->SetFixedWidth(60);
    list->Add(item);
    Attach(list);
    // A copy taken before the drag. Its left edge still holds afterwards, since the drag moves
    // only the right edge.
    const RECT pos = item->GetPos();
    // Two pixels inside the right edge, which is where the item takes a press as the start of
    // sizing and not as a click.
    const int grip_x = pos.right - 2;
    const int y = pos.top + 2;
    // The move comes first so that the item is the hot control when the button goes down.
    Send(WM_MOUSEMOVE, 0, MakeLParam(grip_x, y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(grip_x, y));
    EXPECT_EQ(m_notes.Count(UINOTIFY_HEADERSIZESTART), 1);
    // 20 pixels to the left would make the width 60 - 20 = 40. The move is ignored, not clamped to
    // 41, so the item stays at 60.
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(grip_x - 20, y));
    EXPECT_EQ(item->GetPos().right - item->GetPos().left, 60) << "40 pixels: refused";
    // Measured from the press position, 19 pixels give 60 - 19 = 41, the smallest width taken. The
    // refused move before it has not shifted the starting point.
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(grip_x - 19, y));
    EXPECT_EQ(item->GetPos().right - item->GetPos().left, 41) << "41 pixels: taken";
    EXPECT_EQ(item->GetFixedWidth(), 41);
    Send(WM_LBUTTONUP, 0, MakeLParam(grip_x - 19, y));
    EXPECT_EQ(m_notes.Count(UINOTIFY_HEADERSIZEEND), 1);
    EXPECT_EQ(list->GetListInfo()->rcColumn[0].right - list->GetListInfo()->rcColumn[0].left, 41)
        << "the columns follow on the new layout";

    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(pos.left + 5, y));
    Send(WM_LBUTTONUP, 0, MakeLParam(pos.left + 5, y));
    EXPECT_EQ(m_notes.Count(UINOTIFY_HEADERCLICK), 1) << "off the grip the item is clicked";
}

TEST_F(ListTest, RemovingTheSelectedElementSelectsANeighbour) {
    // One removal: how many elements, which of them are disabled, which is selected and removed,
    // and which index must be selected afterwards (-1 for none).
    struct SCase {
        const char* name;
        int count;
        std::vector<int> disabled;
        int selected;
        int expected_after; // index after the removal
    };
    // The element that moves into the gap is tried first, then the one before it, then the first
    // selectable one. In the fourth case row 0 of four goes while row 1 is disabled: old row 1
    // becomes 0 and is passed over, so old row 2, now at 1, is selected.
    const SCase cases[] = {
        {"the_one_that_moved_up", 5, {}, 2, 2},
        {"the_last_removed_gives_the_one_before", 5, {}, 4, 3},
        {"disabled_follower_gives_the_one_before", 5, {3}, 2, 1},
        {"nothing_before_gives_the_first_selectable", 4, {1}, 0, 1},
        {"nothing_selectable_gives_none", 2, {1}, 0, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CListUI* list = MakeList(c.count);
        for (int index : c.disabled) {
            list->GetItemAt(index)->SetEnabled(false);
        }
        Attach(list);
        ASSERT_TRUE(list->SelectItem(c.selected));
        // Finds the expected element before the removal shifts the indices. Rows behind the
        // removed one move down by one, so removing 2 and expecting 2 means the element now at 3,
        // while removing 4 and expecting 3 means the one already at 3.
        CControlUI* expected =
            c.expected_after >= 0
                ? list->GetItemAt(c.expected_after >= c.selected ? c.expected_after + 1 : c.expected_after)
                : nullptr;
        ASSERT_TRUE(list->RemoveAt(c.selected));
        EXPECT_EQ(list->GetCurSel(), c.expected_after);
        if (expected != nullptr) {
            EXPECT_EQ(list->GetItemAt(c.expected_after), expected);
            // The element's own selected state has to agree with the index the list reports.
            EXPECT_TRUE(static_cast<IListItemUI*>(expected->GetInterface(u"ListItem"))->IsSelected());
        }
        // Each element stores its index, so a removal has to renumber those that moved.
        for (int idx = 0; idx < list->GetCount(); ++idx) {
            EXPECT_EQ(static_cast<IListItemUI*>(list->GetItemAt(idx)->GetInterface(u"ListItem"))->GetIndex(), idx);
        }
        // Takes this list out of the manager before the next case attaches its own.
        m_host.GetManager().Remove(list);
    }
}

TEST_F(ListTest, SelectionFollowsInsertsMovesAndKeys) {
    CListUI* list = MakeList(4);
    Attach(list);
    ASSERT_TRUE(list->SelectItem(1));
    EXPECT_EQ(m_notes.Count(UINOTIFY_ITEMSELECT), 1);
    EXPECT_EQ(m_notes.Count(UINOTIFY_SELCHANGED), 1);
    CControlUI* selected = list->GetItemAt(1);
    // Now five rows. The selected element moves from index 1 to 2 and stays selected.
    ASSERT_TRUE(list->AddAt(new CListLabelElementUI(nullptr), 0));
    EXPECT_EQ(list->GetCurSel(), 2) << "an insert before moves the selection up";
    // Moves the selected element to the last place; the selection goes with the element and does
    // not stay at index 2.
    ASSERT_TRUE(list->SetItemIndex(selected, 4));
    EXPECT_EQ(list->GetCurSel(), 4);
    EXPECT_EQ(list->GetItemAt(4), selected);
    // Never added to the list, so Remove has to refuse it and leave the list as it is.
    CControlUI stranger(nullptr);
    EXPECT_FALSE(list->Remove(&stranger));
    // Index 17 is out of range. The call reports failure but still drops the old selection, so
    // callers can't rely on it being kept.
    EXPECT_FALSE(list->SelectItem(17));
    EXPECT_EQ(list->GetCurSel(), -1) << "a failed selection leaves none";

    // Starts from no selection. With five rows the keys go to 0, then 1 and 2, then the end at 4,
    // then back to 3.
    Key(list, VK_HOME);
    EXPECT_EQ(list->GetCurSel(), 0);
    Key(list, VK_DOWN);
    Key(list, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 2);
    Key(list, VK_END);
    EXPECT_EQ(list->GetCurSel(), 4);
    Key(list, VK_UP);
    EXPECT_EQ(list->GetCurSel(), 3);
    // Leaves only what the Return key causes to be counted.
    m_notes.codes.clear();
    Key(list, VK_RETURN);
    EXPECT_EQ(m_notes.Count(UINOTIFY_ITEMACTIVATE), 1);
}

TEST_F(ListTest, ListBoxClicksKeysAndScrolling) {
    auto* list_box = new CListBoxUI(nullptr);
    list_box->Init();
    for (int idx = 0; idx < 3; ++idx) {
        list_box->AddItem(u"Ärger 'item'");
    }
    Attach(list_box);
    const int row = list_box->GetItemHeight();
    // Three rows end at row * 3, so 5 pixels further down is empty space inside the list box.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, row * 3 + 5));
    Send(WM_LBUTTONUP, 0, MakeLParam(10, row * 3 + 5));
    EXPECT_EQ(list_box->GetCurSel(), 2) << "a click below the last item selects the last";
    // The press takes the capture; the release has to give it back.
    EXPECT_FALSE(m_host.GetManager().IsCaptured());
    Key(list_box, VK_HOME);
    EXPECT_EQ(list_box->GetCurSel(), 0);
    // Already at the top row, so Up neither wraps to the last row nor clears the selection.
    Key(list_box, VK_UP);
    EXPECT_EQ(list_box->GetCurSel(), 0) << "clamped";
    // The last notification carries 0 in wParam, the same as the selected row.
    EXPECT_EQ(m_notes.params.back(), 0);

    // Emptying the list box also clears the selection, and Down has no row to go to, so it stays
    // at -1.
    list_box->RemoveAll();
    Key(list_box, VK_DOWN);
    EXPECT_EQ(list_box->GetCurSel(), -1) << "an empty list box ignores the keys";

    for (int idx = 0; idx < 40; ++idx) {
        list_box->AddItem(u"x");
    }
    // The rows were added after Attach, so the layout has to run again before the scroll bar is
    // read.
    m_host.GetManager().UpdateLayout();
    EXPECT_TRUE(list_box->GetScrollBar().IsVisible());
    // The range is counted in rows: all 40 less those that fit whole into 300 pixels. With rows of
    // 20 pixels, 15 would fit and the range would be 25.
    EXPECT_EQ(list_box->GetScrollBar().GetScrollRange(), 40 - 300 / row);
    Key(list_box, VK_END);
    EXPECT_EQ(list_box->GetScrollBar().GetScrollPos(), 40 - 300 / row) << "the end row is the last shown";
}

TEST_F(ListTest, TheWheelScrollsTheFocusedListBoxARowAtATime) {
    auto* list_box = new CListBoxUI(nullptr);
    list_box->Init();
    for (int idx = 0; idx < 40; ++idx) {
        list_box->AddItem(u"row");
    }
    Attach(list_box);
    ASSERT_EQ(m_host.GetManager().GetFocus(), list_box) << "the only tab stop";
    QWidget* widget = m_host.GetHWND();
    // Sends a wheel event at (20, 20) in the host. 120 units are one notch in Qt, negative towards
    // the user. sendEvent returns after delivery, so the event can live on the stack and the
    // result can be read at once.
    auto wheel = [widget](int delta) {
        const QPointF local(20, 20);
        QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    };
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(list_box->GetScrollBar().GetScrollPos(), 2) << "backwards (towards the user) goes down";
    wheel(120);
    EXPECT_EQ(list_box->GetScrollBar().GetScrollPos(), 1);
    // The row under the pointer plus the one row scrolled away. With rows of 15 pixels, 20 / 15 =
    // 1, so row 2 would be hot.
    EXPECT_EQ(list_box->GetHotItem(), 20 / list_box->GetItemHeight() + 1) << "the hot row follows the scroll";
}

TEST_F(ListTest, ComboBoxOfTwentyFiveItemsOpensAPopupForTen) {
    auto* combo = new CComboBoxUI(nullptr);
    for (int idx = 0; idx < 25; ++idx) {
        // Each call with this attribute adds another item and does not replace the one before, so
        // the loop ends with 25.
        combo->SetAttribute(u"listitem", u"<i A2> <f 0> item 01");
    }
    combo->SetFixedHeight(22);
    Attach(combo);
    // Differs from CComboUI, which does change its selection by key while closed.
    Key(combo, VK_DOWN);
    EXPECT_EQ(combo->GetListBox().GetCurSel(), -1) << "a closed combo box keeps its selection";
    ASSERT_TRUE(combo->Activate());
    ASSERT_TRUE(combo->GetPopup().IsOpen());
    EXPECT_EQ(m_notes.Count(UINOTIFY_DROPDOWN), 1);
    EXPECT_EQ(CPaintManagerUI::GetOpenPopup(), &combo->GetPopup());
    // The expected height is 2 pixels plus the measured heights of the first ten items. The other
    // 15 are reached by scrolling.
    int ten_rows = 2;
    for (int idx = 0; idx < 10; ++idx) {
        ten_rows += combo->GetListBox().GetItem(idx)->Measure().cy;
    }
    EXPECT_EQ(combo->GetPopup().GetHWND()->height(), ten_rows);
    EXPECT_TRUE(combo->GetListBox().GetScrollBar().IsVisible()) << "the list box scrolls inside";
    // The combo box is the root and fills the 400 pixel wide host; its popup may be wider but not
    // narrower.
    EXPECT_GE(combo->GetPopup().GetHWND()->width(), 400);

    // With the popup open the same key works: from no selection it goes to row 0 and reports one
    // track notification.
    Key(combo, VK_DOWN);
    EXPECT_EQ(combo->GetListBox().GetCurSel(), 0);
    EXPECT_EQ(m_notes.Count(UINOTIFY_POPUPTRACK), 1);
    Key(combo, VK_RETURN);
    EXPECT_FALSE(combo->GetPopup().IsOpen());
    // The final change is the last thing reported, after whatever closing the popup sends.
    EXPECT_EQ(m_notes.codes.back(), UINOTIFY_SELCHANGED);
    EXPECT_EQ(CPaintManagerUI::GetOpenPopup(), nullptr);
    ASSERT_TRUE(combo->Activate());
    ASSERT_TRUE(combo->Activate());
    EXPECT_FALSE(combo->GetPopup().IsOpen()) << "a second Activate closes it";
}

TEST_F(ListTest, ComboChangesItsListWithKeysWhileClosed) {
    auto* combo = new CComboUI(nullptr);
    for (int idx = 0; idx < 3; ++idx) {
        auto* element = new CListLabelElementUI(nullptr);
        element->SetText(u"choice");
        combo->Add(element);
    }
    combo->SetFixedHeight(22);
    Attach(combo);
    EXPECT_EQ(combo->GetCount(), 3);
    // Moves from no selection to the first element without opening anything.
    Key(combo, VK_DOWN);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_FALSE(combo->GetPopup().IsOpen()) << "no popup for the key";
    Key(combo, VK_F4);
    ASSERT_TRUE(combo->GetPopup().IsOpen());
    Key(combo, VK_DOWN);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_TRUE(combo->GetPopup().IsOpen());
    Key(combo, VK_RETURN);
    EXPECT_FALSE(combo->GetPopup().IsOpen());
    // Lives on the stack, so the combo must not keep it; AddAt has to refuse it.
    CControlUI spare(nullptr);
    EXPECT_FALSE(combo->AddAt(&spare, 0)) << "the combo inserts nothing by index";
}

TEST_F(ListTest, ComboPopupChoosesOnReleaseButNotOnItsScrollBar) {
    auto* combo = new CComboUI(nullptr);
    for (int idx = 0; idx < 30; ++idx) {
        auto* element = new CListLabelElementUI(nullptr);
        element->SetText(u"<b>row</b>");
        combo->Add(element);
    }
    combo->SetFixedHeight(22);
    Attach(combo);
    // The popup has a manager of its own, so the fixture's recorder on the host's manager is not
    // the one to watch here.
    KListNotes popup_notes;
    combo->GetPopup().GetManager().AddNotifier(&popup_notes);
    ASSERT_TRUE(combo->Activate());
    QWidget* popup = combo->GetPopup().GetHWND();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->height(), combo->GetDropHeight());
    // The bar belongs to the list inside the popup, not to the combo. It is fetched after
    // Activate, once the popup is laid out.
    CScrollBarUI* bar = combo->GetPopup().GetList()->GetList()->GetVerticalScrollBar();
    ASSERT_TRUE(bar != nullptr && bar->IsVisible()) << "30 rows overflow 150 pixels";
    const RECT down = bar->GetSecondButtonRect();
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(down.left + 2, down.top + 2));
    EXPECT_TRUE(popup->isVisible()) << "a click on the scroll bar keeps the popup open";
    // One click on the second button moves the position from 0 to 8.
    EXPECT_EQ(bar->GetScrollPos(), 8) << "and scrolls a line";

    CControlUI* third = combo->GetItemAt(3);
    // Read after the scroll, so that the click lands where the element is now. Index 3 is the
    // fourth row.
    const RECT pos = third->GetPos();
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(pos.left + 5, (pos.top + pos.bottom) / 2));
    EXPECT_FALSE(popup->isVisible()) << "a click on an element closes it";
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_EQ(popup_notes.Count(UINOTIFY_ITEMSELECT), 1) << "the popup's own manager tells of the choice";
    EXPECT_EQ(popup_notes.Count(UINOTIFY_SELCHANGED), 1);
    // The recorder is local while the popup's manager lives on with the combo, so it has to be
    // taken off before it goes out of scope.
    combo->GetPopup().GetManager().RemoveNotifier(&popup_notes);
}

// A click outside an open drop-down closes it, a click inside does not;
// also once another host (another manager) has been destroyed.
TEST_F(ListTest, ClickOutsideClosesTheDropDownAlsoAfterAnotherHostWentAway) {
    auto* row = new CHorizontalLayoutUI(nullptr);
    auto* combo = new CComboBoxUI(nullptr);
    combo->SetFixedWidth(150);
    combo->SetFixedHeight(22);
    for (int idx = 0; idx < 5; ++idx) {
        combo->SetAttribute(u"listitem", u"entry");
    }
    row->Add(combo);
    // Fills the row to the right of the 150 pixel combo box, so the later click at x = 300 lands
    // on the host but off the combo box.
    row->Add(new CControlUI(nullptr));
    Attach(row);
    for (bool second_host_gone : {false, true}) {
        SCOPED_TRACE(second_host_gone ? "after a second host went away" : "one host");
        if (second_host_gone) {
            // Destroyed at the end of this block, before the drop-down opens again.
            auto other = std::make_unique<CUiHostWnd>();
            other->CreateHost(40, 40);
        }
        ASSERT_TRUE(combo->Activate());
        // Kept for the whole pass, through closing and reopening, so the test counts on the popup
        // being hidden and not destroyed.
        QWidget* popup = combo->GetPopup().GetHWND();
        ASSERT_TRUE(popup->isVisible());
        QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(popup->isVisible()) << "pressing inside keeps it open";
        // Cleared between press and release, so the count covers the release alone.
        m_notes.codes.clear();
        QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(popup->isVisible()) << "releasing on an item chooses it";
        // In the second pass item 0 is already selected, and choosing it again must still send one
        // notification.
        EXPECT_EQ(m_notes.Count(UINOTIFY_SELCHANGED), 1);
        EXPECT_EQ(combo->GetListBox().GetCurSel(), 0);

        ASSERT_TRUE(combo->Activate());
        ASSERT_TRUE(popup->isVisible());
        QTest::mouseClick(m_host.GetHWND(), Qt::LeftButton, {}, QPoint(300, 100));
        EXPECT_FALSE(popup->isVisible()) << "a click outside closes it";
        EXPECT_EQ(CPaintManagerUI::GetOpenPopup(), nullptr);
    }
}

} // namespace
