// The object list in the running program, on the demo database: the left
// pane's folders, an item's context menu adding a favourite, Find Object
// from its key path, and the favourites file the exit writes.

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/session_files.h"
#include "tests/support/program_fixture.h"
#include "tests/support/utf_text.h"
#include "windows/favorites_store.h"
#include "windows/object_list_view.h"
#include "windows/object_properties_dlg.h"
#include "windows/query_object_list.h"

namespace {

class ObjectListProgram : public CProgramTest {
protected:
    CObjectListView& List() {
        return *Query().GetObjectList().GetView();
    }
    CTreeServerCtrl& Tables() {
        return *List().GetFolderTree(List().FindFolderIndex(OBJ_TABLE));
    }
    // Chooses `command` in the next popup menu that opens, with the Return
    // key on the popup's own window (the right button that opened it comes
    // up over the popup first, as the window system delivers it).
    static void ChooseInNextPopup(UINT command, bool& chosen) {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, command, &chosen] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            if ((QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
                QTest::mouseRelease(popup->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
            }
            for (QAction* action : popup->actions()) {
                if (action->property("tw_command_id").toUInt() == command && action->isEnabled()) {
                    chosen = true;
                    popup->setActiveAction(action);
                    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
                    return;
                }
            }
            popup->close();
        });
        timer->start();
    }
    // Chooses the command's item in the menu bar, as the user does: each
    // menu on the way opens (which brings its items' enabled state up to
    // date: between menus only the registry's idle timer does, and it need
    // not have run since the focus moved) and closes again before the item
    // runs. False when no enabled item runs the command.
    bool ChooseFromMenuBar(UINT command) {
        const std::function<QAction*(QMenu&)> find_in = [&](QMenu& menu) -> QAction* {
            emit menu.aboutToShow();
            QAction* found = nullptr;
            for (QAction* action : menu.actions()) {
                found = action->menu() != nullptr ? find_in(*action->menu()) : nullptr;
                if (found == nullptr && Frame().GetCommandRegistry().FindCommandId(action) == command) {
                    found = action;
                }
                if (found != nullptr) {
                    break;
                }
            }
            emit menu.aboutToHide();
            return found;
        };
        for (QAction* top : Frame().menuBar()->actions()) {
            QAction* item = top->menu() != nullptr ? find_in(*top->menu()) : nullptr;
            if (item != nullptr && item->isEnabled()) {
                item->trigger();
                return true;
            }
        }
        return false;
    }
};

TEST_F(ObjectListProgram, TablesFolderContextMenuFavouriteAndFindObject) {
    ASSERT_GE(List().FindFolderIndex(OBJ_TABLE), 0);
    CTreeServerCtrl& tables = Tables();
    ASSERT_GT(tables.topLevelItemCount(), 0) << "the demo database's tables are listed";
    const std::string caption = U8(CString(List().GetFolder(List().FindFolderIndex(OBJ_TABLE))->caption.GetText()));
    EXPECT_EQ(caption, "Tables  (" + std::to_string(tables.topLevelItemCount()) + ")");
    EXPECT_TRUE(tables.isVisible());

    // Right click on the first table: its menu adds it to the favourites.
    QTreeWidgetItem* first = tables.topLevelItem(0);
    const QString first_name = first->text(0).section(u' ', 0, 0);
    bool chosen = false;
    ChooseInNextPopup(ID_ADD_TO_FAVORITES, chosen);
    QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier,
                      tables.viewport()->mapTo(&Frame(), tables.visualItemRect(first).center()));
    WaitUntil([&] { return chosen; });
    Pump(20);
    ASSERT_TRUE(chosen);
    CTreeServerCtrl& favorites = *List().GetFolderTree(List().FindFolderIndex(kFavoritesFolderKey));
    ASSERT_EQ(favorites.topLevelItemCount(), 1);
    ASSERT_EQ(favorites.topLevelItem(0)->childCount(), 1);
    EXPECT_TRUE(favorites.topLevelItem(0)->child(0)->text(0).startsWith(first_name + QStringLiteral(" [")));

    // Find Object as the user types.
    ASSERT_TRUE(RunCommand(ID_FIND_OBJECT));
    Pump();
    CQuickFindDlg* find = List().GetQuickFind();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    QTreeWidgetItem* last = tables.topLevelItem(tables.topLevelItemCount() - 1);
    TypeText(last->text(0).section(u' ', 0, 0).toUtf8().constData());
    ASSERT_NE(tables.currentItem(), nullptr);
    EXPECT_EQ(tables.currentItem()->text(0), last->text(0));
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());

    // The exit writes the connection's favourites.
    CString file_name = MakeFileNameSafe(Query().GetConnectionKey());
    file_name += kFavoritesFileSuffix;
    const std::string path = U8(BuildConfigFilePath(file_name.GetString()));
    ASSERT_FALSE(std::filesystem::exists(path)) << "nothing is written before the exit";
    ASSERT_TRUE(ExitProgram());
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(ObjectListProgram, TheDemosViewsAreListedAlsoAfterRefresh) {
    const int folder = List().FindFolderIndex(OBJ_VIEW);
    ASSERT_GE(folder, 0);
    for (const bool refreshed : {false, true}) {
        SCOPED_TRACE(refreshed ? "after F4" : "at start");
        if (refreshed) {
            FocusScript();
            PressKey(Qt::Key_F4);
        }
        EXPECT_EQ(U8(CString(List().GetFolder(folder)->caption.GetText())), "Views  (2)");
        CTreeServerCtrl& views = *List().GetFolderTree(folder);
        ASSERT_EQ(views.topLevelItemCount(), 2);
        EXPECT_EQ(views.topLevelItem(0)->text(0).section(u' ', 0, 0), QStringLiteral("customer_sales"));
        EXPECT_EQ(views.topLevelItem(1)->text(0).section(u' ', 0, 0), QStringLiteral("order_totals"));
        for (int item = 0; item < Tables().topLevelItemCount(); ++item) {
            const QString name = Tables().topLevelItem(item)->text(0).section(u' ', 0, 0);
            EXPECT_TRUE(name != QStringLiteral("customer_sales") && name != QStringLiteral("order_totals"))
                << "a view listed as a table";
        }
    }
}

TEST_F(ObjectListProgram, PropertiesFromAnItemsMenuShowThatObject) {
    CTreeServerCtrl& tables = Tables();
    ASSERT_GT(tables.topLevelItemCount(), 1);
    // Not the object at the script's caret: the item's.
    QTreeWidgetItem* last = tables.topLevelItem(tables.topLevelItemCount() - 1);
    const std::string name = U8(CString(CObjectListView::ItemObject(last)->name));
    bool chosen = false;
    ChooseInNextPopup(ID_OBJECT_PROPERTIES, chosen);
    QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier,
                      tables.viewport()->mapTo(&Frame(), tables.visualItemRect(last).center()));
    WaitUntil([&] { return chosen; });
    Pump(20);
    ASSERT_TRUE(chosen);
    auto* dialog = Query().findChild<CDlg_ObjectProperties*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(U8(CString(GetObjectTransfer().object.name)), name);
    dialog->close();
}

// Find Object ends with Escape where it began: started from the script (from
// the Edit menu or its key), the script has the focus again and the Edit
// menu's editor items work on it; started from the tree, the tree keeps it.
TEST_F(ObjectListProgram, FindObjectGivesTheFocusBackWhereItBegan) {
    CTreeServerCtrl& tables = Tables();
    ASSERT_GT(tables.topLevelItemCount(), 0);
    const std::string name = tables.topLevelItem(0)->text(0).section(u' ', 0, 0).toStdString();
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    KCommandRegistry& registry = Frame().GetCommandRegistry();
    const struct {
        const char* name;
        bool from_script;
        std::function<void()> start;
    } kCases[] = {
        {"edit_menu_from_script", true, [this] { ASSERT_TRUE(ChooseFromMenuBar(ID_FIND_OBJECT)); }},
        {"key_from_script", true, [this] { PressKey(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"key_from_tree", false, [this] { PressKey(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FocusScript();
        SetScriptText(CString(u"SELECT 1"));
        if (!c.from_script) {
            tables.setFocus(Qt::MouseFocusReason);
            Pump();
        }
        c.start();
        Pump();
        CQuickFindDlg* find = List().GetQuickFind();
        ASSERT_NE(find, nullptr);
        ASSERT_TRUE(find->isVisible());
        TypeText(name.c_str());
        PressKey(Qt::Key_Escape);
        EXPECT_FALSE(find->isVisible());
        if (!c.from_script) {
            EXPECT_EQ(QApplication::focusWidget(), &tables);
            continue;
        }
        EXPECT_EQ(QApplication::focusWidget(), &Script());
        registry.UpdateActions();
        for (UINT command : {ID_EDIT_SELECT_ALL, ID_EDIT_PASTE}) {
            EXPECT_TRUE(registry.FindAction(command)->isEnabled()) << "Edit menu command " << command;
        }
        TypeText("!");
        CString text;
        Script().GetTextToExecute(text, u"\n");
        EXPECT_EQ(U8(text), "SELECT 1!") << "typing goes on in the script";
    }
}

} // namespace
