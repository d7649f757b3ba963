// The three completion popups are shared: script views hold the editor list
// and the parameter tip, grids the grid list. Each window is made with its
// first user and destroyed with its last, whatever order the users go in.

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/gui/edit_obj_view.h"
#include "foundation/gui/intelli_popups.h"
#include "grid/grid_wnd.h"

namespace {

struct SPopupWindows {
    QWidget* editor_list;
    QWidget* grid_list;
    QWidget* tip;
};

SPopupWindows Windows() {
    return {theEditorIntelliList.GetWindow(), theGridIntelliList.GetWindow(), theIntelliTip.GetWindow()};
}

TEST(IntelliPopupsShare, WindowsLiveFromTheFirstUserToTheLast) {
    ASSERT_EQ(theEditorIntelliList.GetReferences(), 0) << "another test left a user behind";
    ASSERT_EQ(theGridIntelliList.GetReferences(), 0);
    ASSERT_EQ(theIntelliTip.GetReferences(), 0);
    // Orders in which the two script views (0, 1) and the grid (2) go.
    const std::vector<std::vector<int>> kOrders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (const auto& order : kOrders) {
        std::unique_ptr<CEditObjView> views[2] = {std::make_unique<CEditObjView>(), std::make_unique<CEditObjView>()};
        auto grid = std::make_unique<CGridWnd>();
        ASSERT_NE(Windows().editor_list, nullptr);
        ASSERT_NE(Windows().grid_list, nullptr);
        ASSERT_NE(Windows().tip, nullptr);
        EXPECT_EQ(theEditorIntelliList.GetReferences(), 2);
        EXPECT_EQ(theIntelliTip.GetReferences(), 2);
        EXPECT_EQ(theGridIntelliList.GetReferences(), 1);
        // The windows of the first users are the ones the others share.
        const QPointer<QWidget> editor_list = Windows().editor_list;
        const QPointer<QWidget> grid_list = Windows().grid_list;
        const QPointer<QWidget> tip = Windows().tip;
        int views_left = 2;
        for (int user : order) {
            if (user == 2) {
                grid.reset();
                EXPECT_TRUE(grid_list.isNull());
                EXPECT_EQ(Windows().grid_list, nullptr);
            } else {
                views[user].reset();
                --views_left;
                EXPECT_EQ(editor_list.isNull(), views_left == 0);
                EXPECT_EQ(tip.isNull(), views_left == 0);
            }
            // The grid's list and the editor's are apart.
            EXPECT_EQ(grid_list.isNull(), grid == nullptr);
        }
        EXPECT_EQ(theEditorIntelliList.GetReferences(), 0);
        EXPECT_EQ(theGridIntelliList.GetReferences(), 0);
        EXPECT_EQ(theIntelliTip.GetReferences(), 0);
        EXPECT_EQ(Windows().editor_list, nullptr);
        EXPECT_EQ(Windows().tip, nullptr);
    }
}

TEST(IntelliPopupsShare, AListShownByAViewThatGoesIsHiddenWithIt) {
    auto keeper = std::make_unique<CEditObjView>();
    auto view = std::make_unique<CEditObjView>();
    CIntelliList& list = theEditorIntelliList;
    list.BeginFill(nullptr, /*sorted=*/true);
    list.AddItem(u"b", nullptr, 1, 0, false);
    list.AddItem(u"a", u"detail", 23, 0, false);
    list.EndFill();
    list.SetAnchor(nullptr, QPoint(10, 10));
    list.Popup(view.get());
    ASSERT_TRUE(list.IsVisible());
    EXPECT_EQ(list.GetListCtrl()->GetRow(0).text, CString(u"a")) << "a sorted fill is kept in order";
    view.reset();
    EXPECT_FALSE(list.IsVisible()) << "the list does not outlive the view it serves";
    EXPECT_EQ(list.GetOwner(), nullptr);
    keeper.reset();
    EXPECT_EQ(list.GetWindow(), nullptr);
}

} // namespace
