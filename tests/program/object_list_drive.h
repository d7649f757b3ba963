#pragma once
// The program tests of a server's catalog drive the object list and the
// editor as the user does: a folder chosen, an item found, opened with a
// click and the Right key, an entry of its context menu chosen with the
// keys, keys typed, and the completion list read.

#include "tests/support/program_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/gui/intelli_popups.h"
#include "framework/tree_server_ctrl.h"
#include "tests/program/popup_choice.h"
#include "tests/support/utf_text.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"

class CObjectListProgramTest : public CProgramTest {
protected:
    // How often, and how many times, a popup is looked for.
    static constexpr int kPopupPollMs = 20;
    static constexpr int kPopupPollAttempts = 250;

    std::string Boxes() {
        std::string text;
        for (const CString& box : m_boxes) {
            text += U8(box) + "\n";
        }
        return text;
    }
    CObjectListView& List() {
        return *Query().GetObjectList().GetView();
    }
    CTreeServerCtrl& Folder(OBJECT_TYPE type) {
        const int index = List().FindFolderIndex(type);
        List().SelectFolderAt(index);
        Pump();
        return *List().GetFolderTree(index);
    }
    std::vector<std::string> ItemTexts(OBJECT_TYPE type) {
        std::vector<std::string> texts;
        CTreeServerCtrl& tree = Folder(type);
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            texts.push_back(tree.topLevelItem(top)->text(0).toStdString());
        }
        return texts;
    }
    QTreeWidgetItem* Item(OBJECT_TYPE type, const std::string& name) {
        CTreeServerCtrl& tree = Folder(type);
        const QString listed = QString::fromStdString(name);
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            QTreeWidgetItem* item = tree.topLevelItem(top);
            if (item->text(0) == listed || item->text(0).startsWith(listed + QStringLiteral(" "))) {
                return item;
            }
        }
        return nullptr;
    }
    QPoint ItemPoint(QTreeWidgetItem* item) {
        QTreeWidget* tree = item->treeWidget();
        tree->scrollToItem(item);
        Pump();
        return tree->viewport()->mapTo(&Frame(), tree->visualItemRect(item).center());
    }
    static std::vector<std::string> ChildTexts(const QTreeWidgetItem* item) {
        std::vector<std::string> texts;
        for (int index = 0; index < item->childCount(); ++index) {
            texts.push_back(item->child(index)->text(0).toStdString());
        }
        return texts;
    }
    // A click on the item and the Right key open it, as the user opens it.
    void OpenItem(QTreeWidgetItem* item) {
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, ItemPoint(item));
        Pump();
        QTest::keyClick(Window(), Qt::Key_Right);
        Pump();
        WaitForRunEnd();
    }

    // A right click on `item`, and `command` chosen in the menu that opens
    // with the Return key on the popup's window, `keys` held (an entry of a
    // submenu after the Right key opened it); false when the menu showed no
    // such enabled entry.
    bool ChooseOnItem(QTreeWidgetItem* item, UINT command, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        SPopupChoice choice;
        ChooseInNextPopup(command, keys, choice);
        QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier, ItemPoint(item));
        for (int round = 0; round < kPopupPollAttempts && !choice.seen; ++round) {
            Pump(kPopupPollMs);
        }
        Pump(kPopupPollMs);
        WaitForRunEnd();
        return choice.chosen;
    }

    // Keys typed one at a time on the main window.
    void Type(const char* keys) {
        for (const char* key = keys; *key != '\0'; ++key) {
            QTest::keyClick(Window(), *key);
            Pump();
        }
    }
    static bool ListHolds(const char16_t* text) {
        const CListCtrlI& rows = *theEditorIntelliList.GetListCtrl();
        for (int row = 0; row < rows.GetRowCount(); ++row) {
            if (rows.GetRow(row).text.CompareNoCase(text) == 0) {
                return true;
            }
        }
        return false;
    }
    static std::string ListRows() {
        const CListCtrlI& rows = *theEditorIntelliList.GetListCtrl();
        std::string text;
        for (int row = 0; row < rows.GetRowCount(); ++row) {
            text += U8(rows.GetRow(row).text.GetString()) + "\n";
        }
        return text;
    }
};
