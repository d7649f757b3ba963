// The server tree as a widget: what it asks its owner and in which order, the
// multi-selection built with Ctrl and Shift by mouse and keys, Ctrl+C and
// dragging of the copy text, find over root items and their children, the
// state marks and the hover tip.

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/gui/clipboard_text.h"
#include "framework/tool_tip.h"
#include "framework/tree_server_ctrl.h"
#include "platform/core/system_colors.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"
#include "tests/support/utf_text.h"

namespace {

// Gives a null item a text of its own, so logs and caret checks can state that there is no item.
std::string Text(const QTreeWidgetItem* item) {
    return item != nullptr ? item->text(0).toStdString() : std::string("(none)");
}

// Logs the operations that input causes; the painting ones (colours, state,
// owner drawing) run whenever Qt paints and are not logged.
class CRecordingHandler : public ITreeEvtHandler {
public:
    // One entry for each logged call, as operation and item text. Setup and selection calls log as
    // well, so the tests clear it just before the input they examine.
    std::vector<std::string> log;
    // What OnItemKey answers. With false the tree goes on to handle the key itself, which the
    // Shift and arrow steps of the selection test rely on.
    bool consume_keys = false;

    void OnItemExpanding(CTreeServerCtrl&, QTreeWidgetItem* item) override {
        log.push_back("Expanding:" + Text(item));
    }
    void OnItemReserved(CTreeServerCtrl&, QTreeWidgetItem* item) override {
        log.push_back("Reserved:" + Text(item));
    }
    void OnSelChanged(CTreeServerCtrl&, QTreeWidgetItem* item) override {
        log.push_back("SelChanged:" + Text(item));
    }
    void OnSelChanging(CTreeServerCtrl&, QTreeWidgetItem* item) override {
        log.push_back("SelChanging:" + Text(item));
    }
    void OnItemDblClick(CTreeServerCtrl&, QTreeWidgetItem* caret) override {
        log.push_back("DblClick:" + Text(caret));
    }
    void OnItemContextMenu(CTreeServerCtrl&, QTreeWidgetItem* item, const QPoint&) override {
        log.push_back("ContextMenu:" + Text(item));
    }
    // Gives "customers" its own background.
    bool GetItemColors(CTreeServerCtrl&, QTreeWidgetItem* item, COLORREF& back, COLORREF&) override {
        if (item->text(0) != QStringLiteral("customers")) {
            // With false the item keeps the tree's own colours.
            return false;
        }
        // Only the background is set; the second colour stays as the tree passed it in.
        back = kOwnerBack;
        return true;
    }
    static constexpr COLORREF kOwnerBack = RGB(250, 230, 180);
    // Items whose text starts with "v_" have no copy text of their own.
    bool GetItemText(CTreeServerCtrl&, QTreeWidgetItem* item, CString& text) override {
        // Logged before the decision, so the log also shows requests that are answered with false.
        log.push_back("GetItemText:" + Text(item));
        if (item->text(0).startsWith(QStringLiteral("v_"))) {
            return false;
        }
        // The prefix tells the handler's text apart from the item's own text on the clipboard and
        // in a drag.
        text = FromQString(QStringLiteral("copy:") + item->text(0));
        return true;
    }
    // Orders by data, highest first: for 1001 and 1003 it returns 1, which puts 1001 after 1003.
    // Equal values give 0.
    int CompareItems(CTreeServerCtrl&, quintptr data1, quintptr data2) override {
        return data1 < data2 ? 1 : (data1 > data2 ? -1 : 0);
    }
    int GetItemState(CTreeServerCtrl&, QTreeWidgetItem*) override {
        return 0;
    }
    bool OnItemKey(int virtual_key, int count) override {
        log.push_back("Key:" + std::to_string(virtual_key) + "x" + std::to_string(count));
        return consume_keys;
    }
    bool GetItemTipText(CTreeServerCtrl&, QTreeWidgetItem* item, CString& text) override {
        log.push_back("GetItemTipText:" + Text(item));
        // \x01 ends the title and \x02 separates the fields of a row. The "3" is a literal of its
        // own because a hex escape takes in every hex digit that follows, so "\x023" would be a
        // single character.
        text = FromQString(item->text(0) + QStringLiteral("\x01Rows\x02") + QStringLiteral("3"));
        return true;
    }
    void DrawItem(CTreeServerCtrl&, QPainter&, QTreeWidgetItem*, const QRect&, bool) override {
    }
};

// Keeps what would be dragged instead of running a drag loop.
class CDragRecordingTree : public CTreeServerCtrl {
public:
    std::vector<std::string> dragged;

protected:
    void RunDrag(QDrag& drag) override {
        // The text is copied out during the call, so nothing here depends on the drag object
        // afterwards.
        dragged.push_back(U8(GetClipboardText(*drag.mimeData(), EClipboardTextKind::Unicode)));
    }
};

// Tables (orders, customers, order_lines), Views (v_orders) and Procedures
// (p_tab with its own child orders_deep), all expanded.
struct STreeFixture {
    // Declared before the tree, so it is destroyed after it and the tree never holds a handler
    // that is already gone.
    CRecordingHandler handler;
    CDragRecordingTree tree;

    STreeFixture() {
        const std::vector<std::pair<QString, std::vector<QString>>> roots = {
            {QStringLiteral("Tables"),
             {QStringLiteral("orders"), QStringLiteral("customers"), QStringLiteral("order_lines")}},
            {QStringLiteral("Views"), {QStringLiteral("v_orders")}},
            {QStringLiteral("Procedures"), {QStringLiteral("p_tab")}},
        };
        // Counts up in the order of creation: Tables 1000, orders 1001, customers 1002,
        // order_lines 1003, Views 1004, v_orders 1005, Procedures 1006, p_tab 1007 and orders_deep
        // 1008. The sort test relies on this rising order.
        quintptr data = 1000;
        for (const auto& [root_text, children] : roots) {
            auto* root = new QTreeWidgetItem(&tree, QStringList(root_text));
            CTreeServerCtrl::SetItemData(root, data++);
            for (const QString& child_text : children) {
                auto* child = new QTreeWidgetItem(root, QStringList(child_text));
                CTreeServerCtrl::SetItemData(child, data++);
            }
        }
        // Item() searches the tree, so p_tab has to be in it already.
        auto* deep = new QTreeWidgetItem(Item("p_tab"), QStringList(QStringLiteral("orders_deep")));
        CTreeServerCtrl::SetItemData(deep, data++);
        // Expanding comes before the handler is set, so it leaves no entries in the log. Expanded
        // parents also give every item a row that can be clicked.
        tree.expandAll();
        tree.SetOptions(kTreeOwnerDraw | kTreeMultiSelect);
        tree.SetEventHandler(&handler);
        tree.resize(300, 400);
        tree.show();
        // Lets the tree lay out and paint its rows before a test aims at their positions.
        QApplication::processEvents();
    }

    // Finds an item at any depth by its exact text, so "orders" does not also match "orders_deep".
    // Without a match the test fails and the result is null, because value(0) of an empty list is
    // a default pointer.
    QTreeWidgetItem* Item(const char* text) {
        const auto found = tree.findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << text;
        return found.value(0);
    }
    // The middle of the item's row in viewport coordinates. The item has to be visible: one under
    // a collapsed parent has no rectangle to aim at.
    QPoint Label(const char* text) {
        return tree.visualItemRect(Item(text)).center();
    }
    // Mouse input goes to the viewport, the widget that receives it in a scrolling item view;
    // Key() sends its input to the tree itself.
    void Click(const char* text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(tree.viewport(), button, modifiers, Label(text));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&tree, key, modifiers);
    }
    // The texts come in the order GetSelection gives, which the cases expect to be the order of
    // the rows and not that of the clicks.
    std::vector<std::string> Selection() {
        std::vector<std::string> texts;
        for (const QTreeWidgetItem* item : tree.GetSelection()) {
            texts.push_back(Text(item));
        }
        return texts;
    }
};

using VStrings = std::vector<std::string>;

} // namespace

// Runs each input on a fresh tree and compares the whole log, so an extra call, a missing one or a
// wrong order all fail.
TEST(TreeServerCtrlTest, HandlerOperationsFollowInputInOrder) {
    struct SCase {
        const char* name;
        void (*act)(STreeFixture&);
        VStrings expected;
    };
    const SCase kCases[] = {
        {"enter_expands_caret",
         [](STreeFixture& f) {
             // The fixture expanded every root, so Views has to be closed before Enter can expand
             // it.
             f.Item("Views")->setExpanded(false);
             f.tree.setCurrentItem(f.Item("Views"));
             // Making an item current logs selection changes too; they are dropped so that only
             // the key's effect remains.
             f.handler.log.clear();
             f.Key(Qt::Key_Return);
         },
         {"Expanding:Views"}},
        {"click_selects",
         [](STreeFixture& f) { f.Click("customers"); },
         {"SelChanging:customers", "SelChanged:customers"}},
        {"double_click",
         [](STreeFixture& f) { QTest::mouseDClick(f.tree.viewport(), Qt::LeftButton, {}, f.Label("orders")); },
         {"SelChanging:orders", "SelChanged:orders", "DblClick:orders"}},
        {"right_click_context_menu",
         [](STreeFixture& f) {
             f.Click("order_lines", Qt::NoModifier, Qt::RightButton);
             // The simulated right click brings no context menu event of its own, so the test
             // sends one, as the platform would.
             QContextMenuEvent menu(QContextMenuEvent::Mouse, f.Label("order_lines"),
                                    f.tree.viewport()->mapToGlobal(f.Label("order_lines")));
             QApplication::sendEvent(f.tree.viewport(), &menu);
         },
         {"SelChanging:order_lines", "SelChanged:order_lines", "ContextMenu:order_lines"}},
        {"context_menu_key_uses_caret",
         [](STreeFixture& f) {
             f.tree.setCurrentItem(f.Item("Views"));
             f.handler.log.clear();
             // A menu opened by the keyboard has no useful position, so the points stay null and
             // the tree has to take the current item.
             QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
             QApplication::sendEvent(f.tree.viewport(), &menu);
         },
         {"ContextMenu:Views"}},
        {"shift_key_goes_to_owner_first",
         [](STreeFixture& f) {
             f.tree.setCurrentItem(f.Item("orders"));
             f.handler.log.clear();
             f.Key(Qt::Key_F2, Qt::ShiftModifier);
         },
         // Shift goes down first and is a key with Shift held as well.
         {"Key:" + std::to_string(VK_SHIFT) + "x1", "Key:" + std::to_string(VK_F2) + "x1"}},
        {"ctrl_c_asks_copy_text",
         [](STreeFixture& f) {
             f.tree.setCurrentItem(f.Item("orders"));
             f.handler.log.clear();
             // The expected log has no Key entry: this Ctrl combination is handled by the tree
             // without being offered to OnItemKey first.
             f.Key(Qt::Key_C, Qt::ControlModifier);
         },
         {"GetItemText:orders"}},
        {"drag_asks_copy_text_after_press",
         [](STreeFixture& f) {
             const QPoint start = f.Label("customers");
             QTest::mousePress(f.tree.viewport(), Qt::LeftButton, {}, start);
             // The distance goes beyond what Qt needs to tell a drag from a click.
             const QPoint to = start + QPoint(0, QApplication::startDragDistance() + 5);
             // Built by hand to state both button fields: a move is caused by no button, hence
             // NoButton, while the left one is still held down.
             QMouseEvent move(QEvent::MouseMove, to, f.tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
             QApplication::sendEvent(f.tree.viewport(), &move);
             QTest::mouseRelease(f.tree.viewport(), Qt::LeftButton, {}, to);
         },
         {"SelChanging:customers", "SelChanged:customers", "GetItemText:customers"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        STreeFixture f;
        // Building and showing the tree can already log calls, and the cases expect only their
        // own.
        f.handler.log.clear();
        c.act(f);
        EXPECT_EQ(f.handler.log, c.expected);
    }
}

TEST(TreeServerCtrlTest, MultiSelectionWithCtrlAndShift) {
    enum class EStep { Click, CtrlClick, ShiftClick, Key, Delete };
    struct SStep {
        // Click and delete steps use only the item, and their clicks take the modifiers from the
        // kind. Key steps use only the key and its modifiers and act on the current item.
        EStep kind;
        const char* item;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct SCase {
        const char* name;
        std::vector<SStep> steps;
        VStrings selection;
        // Null leaves the caret unchecked, while "(none)" demands that the tree has no current
        // item.
        const char* caret;
    };
    const SStep click_orders{EStep::Click, "orders", Qt::Key_unknown, {}};
    const SStep shift_down{EStep::Key, nullptr, Qt::Key_Down, Qt::ShiftModifier};
    const SStep shift_up{EStep::Key, nullptr, Qt::Key_Up, Qt::ShiftModifier};
    // Caret and selection are separate: a second Ctrl click on order_lines takes it out of the
    // selection but leaves the caret on it. A Shift range follows the visible rows across parents,
    // so customers to v_orders takes in order_lines and the root Views as well.
    const SCase kCases[] = {
        {"plain_clicks_keep_one", {click_orders, {EStep::Click, "Views", {}, {}}}, {"Views"}, "Views"},
        {"ctrl_click_adds",
         {click_orders, {EStep::CtrlClick, "order_lines", {}, {}}},
         {"orders", "order_lines"},
         "order_lines"},
        {"ctrl_click_on_caret_removes_it",
         {click_orders, {EStep::CtrlClick, "order_lines", {}, {}}, {EStep::CtrlClick, "order_lines", {}, {}}},
         {"orders"},
         "order_lines"},
        {"shift_click_takes_visible_range",
         {{EStep::Click, "customers", {}, {}}, {EStep::ShiftClick, "v_orders", {}, {}}},
         {"customers", "order_lines", "Views", "v_orders"},
         "v_orders"},
        {"shift_click_upwards",
         {{EStep::Click, "Views", {}, {}}, {EStep::ShiftClick, "customers", {}, {}}},
         {"customers", "order_lines", "Views"},
         "customers"},
        {"shift_down_twice",
         {click_orders, shift_down, shift_down},
         {"orders", "customers", "order_lines"},
         "order_lines"},
        {"shift_up_then_removes_lowest",
         {click_orders, shift_down, shift_down, shift_up},
         {"orders", "customers"},
         "customers"},
        {"ctrl_down_moves_caret_and_ctrl_space_toggles",
         {click_orders,
          {EStep::Key, nullptr, Qt::Key_Down, Qt::ControlModifier},
          {EStep::Key, nullptr, Qt::Key_Down, Qt::ControlModifier},
          {EStep::Key, nullptr, Qt::Key_Space, Qt::ControlModifier}},
         {"orders", "order_lines"},
         "order_lines"},
        {"plain_arrow_resets",
         {click_orders, shift_down, {EStep::Key, nullptr, Qt::Key_Down, {}}},
         {"order_lines"},
         "order_lines"},
        {"deleted_member_leaves",
         {click_orders, shift_down, {EStep::Delete, "customers", {}, {}}},
         {"orders"},
         nullptr},
        {"deleted_parent_takes_members",
         {click_orders, shift_down, shift_down, {EStep::Delete, "Tables", {}, {}}},
         {},
         "(none)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        STreeFixture f;
        for (const SStep& step : c.steps) {
            switch (step.kind) {
            case EStep::Click:
                f.Click(step.item);
                break;
            case EStep::CtrlClick:
                f.Click(step.item, Qt::ControlModifier);
                break;
            case EStep::ShiftClick:
                f.Click(step.item, Qt::ShiftModifier);
                break;
            case EStep::Key:
                f.Key(step.key, step.modifiers);
                break;
            case EStep::Delete:
                // Deleting an item takes it out of the tree together with its children. The
                // selection has to forget all of them, or reading it below would touch freed
                // items; deleting Tables therefore leaves it empty.
                delete f.Item(step.item);
                break;
            }
        }
        // The order is compared too: the upward Shift click from Views to customers still gives
        // customers first.
        EXPECT_EQ(f.Selection(), c.selection);
        if (c.caret != nullptr) {
            EXPECT_EQ(Text(f.tree.currentItem()), c.caret);
        }
    }
}

TEST(TreeServerCtrlTest, CtrlCAndDragCarryTheCopyText) {
    struct SCase {
        const char* name;
        const char* item;
        // Expected both on the clipboard and in the drag, so the two ways of copying have to
        // agree.
        std::string text; // the handler's, or the item's own for "v_" items
    };
    const SCase kCases[] = {
        {"owner_text", "customers", "copy:customers"},
        {"own_text_when_owner_has_none", "v_orders", "v_orders"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        STreeFixture f;
        // The clipboard is shared by the whole process; clearing it keeps text from the previous
        // case from passing this one.
        QApplication::clipboard()->clear();
        f.Click(c.item);
        f.Key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(U8(GetClipboardText(EClipboardTextKind::Unicode)), c.text);

        const QPoint start = f.Label(c.item);
        QTest::mousePress(f.tree.viewport(), Qt::LeftButton, {}, start);
        // Moves sideways by more than the drag distance, which keeps the cursor in the row of the
        // pressed item.
        const QPoint to = start + QPoint(QApplication::startDragDistance() + 5, 0);
        QMouseEvent move(QEvent::MouseMove, to, f.tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(f.tree.viewport(), &move);
        QTest::mouseRelease(f.tree.viewport(), Qt::LeftButton, {}, to);
        // Exactly one drag is expected, with the same text that Ctrl+C copied.
        EXPECT_EQ(f.tree.dragged, VStrings{c.text});
    }
}

TEST(TreeServerCtrlTest, CtrlDragAddsToSelection) {
    STreeFixture f;
    f.Click("orders");
    const QPoint start = f.Label("Views");
    // The press itself moves the caret with Ctrl held, which adds the item;
    // the drag keeps it.
    QTest::mousePress(f.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, start);
    const QPoint to = start + QPoint(QApplication::startDragDistance() + 5, 0);
    // Ctrl has to be held in the move event as well, or the drag would look like one without the
    // modifier.
    QMouseEvent move(QEvent::MouseMove, to, f.tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(f.tree.viewport(), &move);
    QTest::mouseRelease(f.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, to);
    EXPECT_EQ(f.Selection(), (VStrings{"orders", "Views"}));
    // Two items are selected, but the drag carries only the text of the item that was pressed.
    EXPECT_EQ(f.tree.dragged, VStrings{"copy:Views"});
}

TEST(TreeServerCtrlTest, FindWalksRootsAndTheirChildrenOnly) {
    struct SCase {
        const char* name;
        const char16_t* text;
        VStrings hits; // in the order repeated finds give them, until none is left
    };
    // "ORD" matches inside the text and without regard to case. Tables does not match, its
    // children orders and order_lines do, and so does v_orders under Views; orders_deep lies one
    // level too deep and is passed over.
    const SCase kCases[] = {
        {"children_of_several_roots", u"ORD", {"orders", "order_lines", "v_orders"}},
        // A root hit goes on with the next root: its own children are passed.
        {"root_hit_passes_its_children", u"tab", {"Tables", "p_tab"}},
        {"grandchildren_never", u"deep", {}},
        {"empty_text", u"", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        STreeFixture f;
        VStrings hits;
        POINT start{0, 0};
        POINT hit{0, 0};
        const CString text(c.text);
        // The limit ends the loop even if the search never reported that nothing is left; the
        // longest expected list has three hits.
        for (int guard = 0; guard < 10; ++guard) {
            // Returns the length of the match, or 0 when nothing more is found, which is also the
            // answer for an empty text. A hit becomes the current item, and the next call goes on
            // from there.
            const int length = f.tree.Find(text, CString(), start, 0, hit);
            if (length == 0) {
                break;
            }
            EXPECT_EQ(length, text.GetLength());
            hits.push_back(Text(f.tree.currentItem()));
        }
        EXPECT_EQ(hits, c.hits);
    }
}

TEST(TreeServerCtrlTest, FindByDataAndSortByOwner) {
    STreeFixture f;
    QTreeWidgetItem* tables = f.Item("Tables");
    // The search starts at Tables but also covers the roots after it, so it finds v_orders under
    // Views.
    EXPECT_EQ(Text(f.tree.FindItemByData(tables, CTreeServerCtrl::ItemData(f.Item("v_orders")))), "v_orders");
    // orders_deep is a grandchild of its root, so the search by data does not reach it either.
    EXPECT_EQ(f.tree.FindItemByData(tables, CTreeServerCtrl::ItemData(f.Item("orders_deep"))), nullptr);
    // Started from orders, the search goes on to its siblings and finds LINES inside order_lines,
    // again without regard to case.
    EXPECT_EQ(Text(f.tree.FindChildByText(f.Item("orders"), CString(u"LINES"))), "order_lines");

    f.Click("orders");
    // Selects orders and customers before sorting, to show that the selection stays with the items
    // and not with their rows.
    f.Key(Qt::Key_Down, Qt::ShiftModifier);
    f.tree.SortChildren(tables);
    VStrings order;
    for (int child_idx = 0; child_idx < tables->childCount(); ++child_idx) {
        order.push_back(Text(tables->child(child_idx)));
    }
    // The handler orders by data, highest first.
    EXPECT_EQ(order, (VStrings{"order_lines", "customers", "orders"}));
    // The same two items are still selected but are now listed in their new order, since customers
    // (1002) sorts before orders (1001).
    EXPECT_EQ(f.Selection(), (VStrings{"customers", "orders"}));
}

TEST(TreeServerCtrlTest, StateMarkImages) {
    struct SCase {
        const char* name;
        int state;
        // Image indexes in the order TreeStateMarkImages returns them; empty when the state has no
        // such mark.
        std::vector<int> front;
        // A state gives at most one tail image, and -1 stands for none.
        int tail;
    };
    // For 0x10F the bits 0 to 3 give the images 0 to 3 and the bit 0x100 gives image 8, which
    // comes first. Tail bits do not add up in this way: 0x2000 | 0x10 gives the single image 12,
    // and 0x60 only 7.
    const SCase kCases[] = {
        {"none", 0, {}, -1},
        {"primary_key", 0x1, {0}, -1},
        {"all_front_nearest_first", 0x10F, {8, 0, 1, 2, 3}, -1},
        {"tail_highest_bit_wins", 0x2000 | 0x10, {}, 12},
        {"tail_0x400_is_image_0", 0x400 | 0x2, {1}, 0},
        {"tail_0x80_and_0x10_share_image", 0x80, {}, 5},
        {"tail_0x40_over_0x20", 0x60, {}, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TreeStateMarkImages(c.state), c.front);
        EXPECT_EQ(TreeStateTailImage(c.state), c.tail);
    }
}

TEST(TreeServerCtrlTest, TipTextSplitsIntoTitleAndTable) {
    struct SCase {
        const char* name;
        const char16_t* text;
        std::string title;
        std::vector<VStrings> rows;
    };
    // Some literals are split after an escape because a following digit, or a letter from a to f,
    // would become part of it. "\x01Name" needs no split, as N is not a hex digit. A closing \x01
    // adds no empty row, and a text whose first part already holds \x02 has no title.
    const SCase kCases[] = {
        {"title_only", u"orders", "orders", {}},
        {"title_and_one_row", u"orders\x01Name\x02Value", "orders", {{"Name", "Value"}}},
        {"rows_end_with_mark",
         u"t\x01"
         u"a\x02"
         u"1\x01"
         u"b\x02"
         u"2\x01",
         "t",
         {{"a", "1"}, {"b", "2"}}},
        {"table_without_title",
         u"a\x02"
         u"1\x01",
         "",
         {{"a", "1"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const STipContent content = ParseTipText(CString(c.text));
        EXPECT_EQ(U8(content.title), c.title);
        std::vector<VStrings> rows;
        for (const auto& row : content.rows) {
            VStrings texts;
            // The fields are turned into UTF-8 strings so that whole tables can be compared at
            // once and a failure prints them readably.
            for (const CString& field : row) {
                texts.push_back(U8(field));
            }
            rows.push_back(texts);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(TreeServerCtrlTest, HoverShowsTipBelowItemAndLeavingHidesIt) {
    STreeFixture f;
    KToolTip tip;
    f.tree.SetToolTipWnd(&tip);
    f.handler.log.clear();
    QTest::mouseMove(f.tree.viewport(), f.Label("customers"));
    // A second move within the same row must not ask for the text again, so the log holds one
    // request for two moves.
    QTest::mouseMove(f.tree.viewport(), f.Label("customers") + QPoint(1, 0));
    EXPECT_EQ(f.handler.log, VStrings{"GetItemTipText:customers"});
    ASSERT_TRUE(tip.IsShown());
    EXPECT_TRUE(tip.isVisible());
    // A tip that became the active window would take the keyboard away from the tree.
    EXPECT_FALSE(tip.isActiveWindow());
    EXPECT_EQ(U8(tip.Content().title), "customers");
    // The handler's text holds one row with the two fields "Rows" and "3", hence two columns.
    ASSERT_EQ(tip.ColumnWidths().size(), 2u);
    const QRect item_rect = f.tree.visualItemRect(f.Item("customers"));
    // The bottom of a QRect is its last row inside, so adding 2 leaves one free row of pixels
    // between the item and the tip.
    EXPECT_EQ(tip.pos(), f.tree.viewport()->mapToGlobal(item_rect.bottomLeft() + QPoint(0, 2)));
    // One row for the title and one for the single table row, with 2 more pixels for the whole
    // tip.
    EXPECT_EQ(tip.height(), 2 * tip.RowHeight() + 2);

    QEvent leave(QEvent::Leave);
    // The leave event goes to the tree itself, not to its viewport, although the moves went to the
    // viewport.
    QApplication::sendEvent(&f.tree, &leave);
    EXPECT_FALSE(tip.IsShown());
}

TEST(TreeServerCtrlTest, PaintsOwnerColoursAndSelectionColours) {
    STreeFixture f;
    // A colour of the test's own, unlike kOwnerBack, so a match shows that SetSelectionColors took
    // effect.
    constexpr COLORREF kSelBack = RGB(20, 160, 60);
    f.Click("orders");
    f.Click("order_lines", Qt::ControlModifier);
    // Comes after the clicks, since a change of focus sets the selection background anew, as the
    // cases below show, and would overwrite this colour.
    f.tree.SetSelectionColors(kSelBack, RGB(255, 255, 255));
    const QImage picture = f.tree.viewport()->grab().toImage();
    const auto back_of = [&](const char* text) {
        const QRect rect = f.tree.visualItemRect(f.Item(text));
        // One pixel inside the top left corner of the item's rectangle, where the background shows
        // and no text is expected.
        return picture.pixelColor(rect.left() + 1, rect.top() + 1);
    };
    EXPECT_EQ(back_of("orders"), QColorFromColorRef(kSelBack));
    // The caret is a member too, so it shows as one of the selection.
    EXPECT_EQ(back_of("order_lines"), QColorFromColorRef(kSelBack));
    EXPECT_EQ(back_of("customers"), QColorFromColorRef(CRecordingHandler::kOwnerBack));

    struct SFocusCase {
        const char* name;
        QEvent::Type type;
        COLORREF back;
    };
    const SFocusCase kFocus[] = {
        {"focus_in", QEvent::FocusIn, GetSysColor(COLOR_HIGHLIGHT)},
        {"focus_out", QEvent::FocusOut, GetSysColor(COLOR_3DLIGHT)},
    };
    for (const auto& c : kFocus) {
        SCOPED_TRACE(c.name);
        // The focus events are sent directly, so the result does not depend on whether the test's
        // window is really active.
        QFocusEvent event(c.type, Qt::OtherFocusReason);
        QApplication::sendEvent(&f.tree, &event);
        // Each event replaces the colour set before it, including the one given to
        // SetSelectionColors above.
        EXPECT_EQ(f.tree.GetSelectionBackColor(), c.back);
    }
}

// The item that keeps its text, icon and value itself answers as a plain item
// does: the same data through the model, the same picture, the same order
// after sorting, changes the view hears of, and a clone that keeps them.
TEST(TreeServerCtrlTest, OwnItemsAnswerAsPlainItems) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    const QIcon icon(pixmap);
    // Fills both trees with the same texts, icons, data and size, so the class of the items is the
    // only difference left to compare.
    const auto fill = [&icon](CTreeServerCtrl& tree, bool own) {
        // Starts anew for each tree, so items at the same place hold equal data: 0x20000, 0x20001
        // and 0x20002.
        quintptr data = 0x20000;
        for (const char* text : {"orders", "customers", "a_log"}) {
            const QString caption = QString::fromUtf8(text);
            QTreeWidgetItem* item =
                own ? new CTreeServerItem(caption, icon) : new QTreeWidgetItem(QStringList(caption));
            if (!own) {
                // The other kind of item already got its icon through the constructor.
                item->setIcon(0, icon);
            }
            CTreeServerCtrl::SetItemData(item, data++);
            tree.addTopLevelItem(item);
            QTreeWidgetItem* column = own ? new CTreeServerItem(item, QStringLiteral("id"))
                                          : new QTreeWidgetItem(item, {QStringLiteral("id")});
            // All the child items share one value; the walk below compares items by position, so
            // it need not be unique.
            CTreeServerCtrl::SetItemData(column, 0x41);
        }
        tree.expandAll();
        tree.resize(240, 200);
        // Neither takes the focus, which would make its first item the caret.
        tree.setFocusPolicy(Qt::NoFocus);
        tree.show();
        QApplication::processEvents();
    };
    CTreeServerCtrl plain;
    CTreeServerCtrl own;
    fill(plain, false);
    fill(own, true);
    ASSERT_EQ(own.topLevelItem(0)->type(), kTreeServerItemType);
    // Walks both trees in step. The || keeps the loop going while either has items left, so a tree
    // that ends early fails the assertion instead of cutting the comparison short.
    for (QTreeWidgetItemIterator a(&plain), b(&own); *a != nullptr || *b != nullptr; ++a, ++b) {
        ASSERT_TRUE(*a != nullptr && *b != nullptr);
        EXPECT_EQ((*b)->text(0), (*a)->text(0));
        EXPECT_EQ(CTreeServerCtrl::ItemData(*b), CTreeServerCtrl::ItemData(*a));
        // The value has to be readable through the ordinary data role as well, not only through
        // ItemData.
        EXPECT_EQ((*b)->data(0, kTreeItemDataRole).value<quintptr>(), CTreeServerCtrl::ItemData(*a));
        EXPECT_EQ((*b)->icon(0).isNull(), (*a)->icon(0).isNull());
    }
    // findItems searches through the model, so a hit shows that the model sees the text the item
    // keeps itself.
    EXPECT_EQ(own.findItems(QStringLiteral("customers"), Qt::MatchExactly).size(), 1);
    EXPECT_EQ(own.grab().toImage(), plain.grab().toImage());

    QTreeWidgetItem* orders = own.topLevelItem(0);
    // Counts from here on, so the notices sent while the tree was filled do not matter.
    QSignalSpy changed(own.model(), &QAbstractItemModel::dataChanged);
    orders->setText(0, QStringLiteral("orders  (3)"));
    CTreeServerCtrl::SetItemData(orders, 0x30000);
    orders->setText(0, QStringLiteral("orders  (3)")); // unchanged: no notice
    // One notice for the new text and one for the new data; setting the same text again adds none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(own.model()->index(0, 0).data().toString(), QStringLiteral("orders  (3)"));
    EXPECT_EQ(CTreeServerCtrl::ItemData(orders), quintptr{0x30000});
    orders->setText(1, QStringLiteral("second")); // other columns stay the base's
    EXPECT_EQ(orders->text(1), QStringLiteral("second"));
    EXPECT_EQ(orders->text(0), QStringLiteral("orders  (3)"));

    own.sortItems(0, Qt::AscendingOrder);
    plain.sortItems(0, Qt::AscendingOrder);
    for (int top = 0; top < own.topLevelItemCount(); ++top) {
        // The texts differ by now, as only the own item became "orders  (3)". The first five
        // characters still tell the items apart: "a_log", "custo" and "order", in that sorted
        // order.
        EXPECT_EQ(own.topLevelItem(top)->text(0).left(5), plain.topLevelItem(top)->text(0).left(5)) << top;
    }

    // Sorting moves items but does not recreate them, so the pointer still holds. The clone
    // belongs to no tree and has to be deleted by its holder, along with its children.
    const std::unique_ptr<QTreeWidgetItem> copy(orders->clone());
    // A clone made as a plain item would have a different type, so this shows that the item's own
    // class made the copy.
    EXPECT_EQ(copy->type(), kTreeServerItemType);
    EXPECT_EQ(copy->text(0), orders->text(0));
    EXPECT_EQ(CTreeServerCtrl::ItemData(copy.get()), quintptr{0x30000});
    EXPECT_FALSE(copy->icon(0).isNull());
    // Stops here if the child is missing, because the next lines dereference child(0).
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->child(0)->text(0), QStringLiteral("id"));
    EXPECT_EQ(CTreeServerCtrl::ItemData(copy->child(0)), quintptr{0x41});
}
