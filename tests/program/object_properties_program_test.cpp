// The Object Properties dialog in the running program: Alt+F1 on a table
// name in the script opens it over the demo database's table, and the
// script view's context menu offers it only while the caret stands on a
// word.

#include "tests/support/program_fixture.h"

#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "editor/gui/text_view.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/object_properties_dlg.h"
#include "windows/object_property_pages.h"

namespace {

class ObjectPropertiesProgram : public CProgramTest {
protected:
    void TearDown() override {
        CDlg_ObjectProperties::ForgetSavedRectForTesting();
        CProgramTest::TearDown();
    }
    // The script holds `text` with the caret at `column` of its one line.
    void PlaceCaret(const char16_t* text, int column) {
        // A dialog or popup closed before may have left no window active.
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        QMdiArea& area = Frame().GetMdiArea();
        if (area.activeSubWindow() == nullptr && area.currentSubWindow() != nullptr) {
            area.setActiveSubWindow(area.currentSubWindow());
        }
        Pump();
        FocusScript();
        SetScriptText(CString(text));
        Script().SetSelectionRange(STextPos{column, 0}, STextPos{column, 0}, /*caret_at_start=*/false);
        Pump();
    }
    QList<CDlg_ObjectProperties*> Dialogs() {
        return Query().findChildren<CDlg_ObjectProperties*>();
    }
};

TEST_F(ObjectPropertiesProgram, AltF1OnATableNameOpensItsProperties) {
    PlaceCaret(u"SELECT * FROM customers", 17);
    PressKey(Qt::Key_F1, Qt::AltModifier);
    ASSERT_EQ(Dialogs().size(), 1);
    CDlg_ObjectProperties* dialog = Dialogs().front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->windowTitle().indexOf(QStringLiteral("customers")), -1);
    ASSERT_GE(dialog->GetPageCount(), 1);
    EXPECT_EQ(dialog->GetShownPage(), 0);
    auto* columns = dynamic_cast<CPropertyListPage*>(dialog->GetPage(dialog->FindPage(u"Columns")));
    ASSERT_NE(columns, nullptr);
    EXPECT_TRUE(columns->GetFailureText().IsEmpty()) << U8(columns->GetFailureText());
    EXPECT_GE(columns->GetList()->topLevelItemCount(), 2);
    EXPECT_EQ(columns->GetList()->topLevelItem(0)->text(0), QStringLiteral("customer_id"));

    // Escape closes it, and the next one opens where it was.
    const QRect placed = dialog->geometry().translated(25, 15);
    dialog->setGeometry(placed);
    QTest::keyClick(dialog->windowHandle() != nullptr ? dialog->windowHandle() : Window(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Pump();
    EXPECT_TRUE(Dialogs().isEmpty());
    PlaceCaret(u"SELECT * FROM customers", 15);
    PressKey(Qt::Key_F1, Qt::AltModifier);
    ASSERT_EQ(Dialogs().size(), 1);
    EXPECT_EQ(Dialogs().front()->geometry(), placed);
}

TEST_F(ObjectPropertiesProgram, ScriptContextMenuOffersPropertiesOnAWord) {
    const struct {
        const char* name;
        const char16_t* text;
        int column;
        bool enabled;
    } cases[] = {
        {"on a table name", u"SELECT * FROM orders", 16, true},
        {"after the last word", u"SELECT 1 ", 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCaret(c.text, c.column);
        // The context-menu key opens the script view's popup; it is read and
        // closed from the event loop it runs.
        bool found = false;
        bool enabled = false;
        QTimer reader;
        reader.setInterval(20);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            reader.stop();
            for (QAction* action : popup->actions()) {
                if (action->property("tw_command_id").toUInt() == ID_OBJECT_PROPERTIES) {
                    found = true;
                    enabled = action->isEnabled();
                }
            }
            popup->close();
        });
        reader.start();
        PressKey(Qt::Key_F10, Qt::ShiftModifier);
        WaitUntil([&] { return !reader.isActive(); });
        EXPECT_TRUE(found) << "Properties is not in the script view's popup";
        EXPECT_EQ(enabled, c.enabled);
        if (enabled) {
            // The entry runs the command through the routing, as a click does.
            EXPECT_TRUE(RunCommand(ID_OBJECT_PROPERTIES));
        }
        EXPECT_EQ(Dialogs().size(), c.enabled ? 1 : 0);
        for (CDlg_ObjectProperties* dialog : Dialogs()) {
            EXPECT_NE(dialog->windowTitle().indexOf(QStringLiteral("orders")), -1);
            dialog->reject();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ObjectPropertiesProgram, AltF1WithoutAWordOpensNothing) {
    PlaceCaret(u"SELECT 1 ", 9);
    PressKey(Qt::Key_F1, Qt::AltModifier);
    EXPECT_TRUE(Dialogs().isEmpty());
    EXPECT_TRUE(m_boxes.empty());
}

// Alt+F1 takes a quoted name whole, with its qualifier, wherever the caret
// stands in it; a name no object has is said so in a box.
TEST_F(ObjectPropertiesProgram, AltF1TakesAQuotedNameWholeAndSaysWhenNothingHasIt) {
    ASSERT_TRUE(RunScript(CString(u"CREATE TABLE \"Mixed Case\" (a INTEGER);\nCREATE TABLE \"a\"\"b\" (x INTEGER);")));
    ASSERT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    const struct {
        const char* name;
        const char16_t* text;
        int column;
        const char* title; // a part of the dialog's title; null: no dialog, a box
    } kCases[] = {
        {"blank_inside_quotes_caret_on_second_word", u"SELECT * FROM \"Mixed Case\"", 23, "Mixed Case"},
        {"blank_inside_quotes_caret_on_first_word", u"SELECT * FROM \"Mixed Case\" m", 16, "Mixed Case"},
        {"doubled_quote", u"SELECT x FROM \"a\"\"b\"", 17, "a\"b"},
        {"schema_qualified_quoted", u"SELECT * FROM main.\"Mixed Case\"", 26, "Mixed Case"},
        {"schema_qualified_caret_on_schema", u"SELECT * FROM main.customers", 15, "customers"},
        {"no_such_object", u"SELECT * FROM \"No Such Table\"", 20, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        PlaceCaret(c.text, c.column);
        PressKey(Qt::Key_F1, Qt::AltModifier);
        if (c.title == nullptr) {
            EXPECT_TRUE(Dialogs().isEmpty());
            ASSERT_EQ(m_boxes.size(), 1u) << "nothing was said";
            EXPECT_EQ(U8(m_boxes.front()), "\"No Such Table\" not found");
            continue;
        }
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        ASSERT_EQ(Dialogs().size(), 1);
        EXPECT_NE(Dialogs().front()->windowTitle().indexOf(QString::fromUtf8(c.title)), -1)
            << Dialogs().front()->windowTitle().toStdString();
        Dialogs().front()->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Pump();
    }
}

} // namespace
