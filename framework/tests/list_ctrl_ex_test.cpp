/*
 * Drives CListCtrlEx, its in-cell editors and its two-line header with key and mouse events.
 * ListFixture shows a window with a four-row list, editors on three columns and a line edit
 * outside the list. Its input goes to the window handle, so Qt routes keys to whichever widget has
 * the focus, and the window must be active before a focus check can hold. The ownership test needs
 * no window and counts destructor calls, and the header test looks for coloured pixels.
 */
#include "framework/list_ctrl_ex.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// Lets digits through and nothing else.
class KDigitsOnly : public ILVCharCheck {
public:
    bool AcceptChar(char16_t ch) override {
        return ch >= u'0' && ch <= u'9';
    }
};

// An edit that says when it goes.
class KCountedEdit : public CLVEdit {
public:
    explicit KCountedEdit(int& destroyed) : m_destroyed(destroyed) {
    }
    ~KCountedEdit() override {
        ++m_destroyed;
    }

private:
    // Refers to the caller's counter, which must outlive the edit because the destructor writes to
    // it.
    int& m_destroyed;
};

// A window with the list and an edit beside it. Column 2 has no editor.
struct ListFixture {
    QWidget window;
    // Has no parent yet; adding it to the window's layout makes the window its parent and owner.
    // The same goes for `outside`.
    CListCtrlEx* list = new CListCtrlEx;
    QLineEdit* outside = new QLineEdit;
    // The three editor pointers are only for the tests to look at. Ownership goes to the list
    // through SetColumnEditor(), so the fixture must not delete them.
    CLVEdit* name_edit = new CLVEdit;
    CLVComboBox* type_combo = new CLVComboBox;
    CLVEdit* size_edit = new CLVEdit;
    KDigitsOnly digits;

    ListFixture() {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(list);
        layout->addWidget(outside);
        list->SetColumns({u"Name", u"Type", u"Null", u"Size"});
        list->InsertRow({u"id", u"int", u"NO", u"4"});
        list->InsertRow({u"naïve name", u"varchar", u"YES", u"255"});
        list->InsertRow({u"O'Brien", u"text", u"YES", u""});
        list->InsertRow({u"\"Quoted\"", u"int", u"NO", u"8"});
        type_combo->addItems({QStringLiteral("int"), QStringLiteral("varchar"), QStringLiteral("text")});
        size_edit->SetCharCheck(&digits);
        EXPECT_TRUE(list->SetColumnEditor(0, std::unique_ptr<CInCellControl>(name_edit)));
        EXPECT_TRUE(list->SetColumnEditor(1, std::unique_ptr<CInCellControl>(type_combo)));
        EXPECT_TRUE(list->SetColumnEditor(3, std::unique_ptr<CInCellControl>(size_edit)));
        outside->setFixedWidth(120);
        // Four columns of 90 pixels take 360 of the 700-pixel window and the edit takes 120, so
        // every cell lies in view and its centre can be clicked.
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            list->setColumnWidth(column, 90);
        }
        window.resize(700, 300);
        window.show();
        window.activateWindow();
        // Focus goes to widgets of the active window, so the wait has to come before setFocus().
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(0));
    }

    QWindow* Window() {
        // The handle exists only once the window has been shown, so this is of use only after the
        // constructor's show().
        return window.windowHandle();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Window(), key, modifiers);
    }
    // Types `text` one key at a time as the window system delivers it.
    void Type(const QString& text) {
        // Qt's letter keys count up from Key_A, so 'c' gives Key_A + 2, which is Key_C. Other
        // ASCII characters have key codes equal to their own code, and the rest go as Key_unknown.
        // The character itself travels as the event's text, so 'é' still reaches the editor and
        // its character check.
        for (const QChar ch : text) {
            const char latin = ch.toLatin1();
            const Qt::Key key = latin >= 'a' && latin <= 'z' ? Qt::Key(Qt::Key_A + (latin - 'a'))
                                : ch.unicode() < 0x80        ? Qt::Key(ch.unicode())
                                                             : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, Window(), key, QString(ch), {});
        }
    }
    QPoint CellCenterInWindow(int row, int column) {
        // CellRect() is in viewport coordinates, while mouse events sent to the window need window
        // coordinates.
        return list->viewport()->mapTo(&window, list->CellRect(row, column).center());
    }
    int SelectedRow() const {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        // -1 stands for no selection as well as for several rows, so a match with a row number
        // also proves that just that row is selected.
        return selected.size() == 1 ? list->indexOfTopLevelItem(selected.front()) : -1;
    }
};

} // namespace

TEST(ListCtrlExTest, EditorMovesWithTabShiftTabUpDownAndEnter) {
    ListFixture fixture;
    fixture.Press(Qt::Key_F2);
    ASSERT_EQ(fixture.list->GetActiveEditor(), fixture.name_edit);

    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        int column;
    };
    // Each step starts in the cell where the one before it ended, so moving or adding a step
    // changes what the later ones must expect. From (0, 0) the first Tab reaches column 1, the
    // second passes over column 2 and lands on 3, and the third finds no editor further right and
    // stays.
    const Step steps[] = {
        {"tab_to_combo", Qt::Key_Tab, {}, 0, 1},
        {"tab_skips_column_without_editor", Qt::Key_Tab, {}, 0, 3},
        {"tab_past_last_editor_stays", Qt::Key_Tab, {}, 0, 3},
        {"backtab_skips_back", Qt::Key_Backtab, Qt::ShiftModifier, 0, 1},
        {"down", Qt::Key_Down, {}, 1, 1},
        {"enter_acts_as_down", Qt::Key_Return, {}, 2, 1},
        {"keypad_enter_too", Qt::Key_Enter, Qt::KeypadModifier, 3, 1},
        {"down_past_last_row_stays", Qt::Key_Down, {}, 3, 1},
        {"up", Qt::Key_Up, {}, 2, 1},
        {"shift_tab_as_tab_with_shift", Qt::Key_Tab, Qt::ShiftModifier, 2, 0},
        {"up_again", Qt::Key_Up, {}, 1, 0},
        {"up_to_first_row", Qt::Key_Up, {}, 0, 0},
        {"up_past_first_row_stays", Qt::Key_Up, {}, 0, 0},
        {"backtab_before_first_editor_stays", Qt::Key_Backtab, Qt::ShiftModifier, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        fixture.Press(step.key, step.modifiers);
        EXPECT_EQ(fixture.list->GetCurRow(), step.row);
        EXPECT_EQ(fixture.list->GetCurCol(), step.column);
        CInCellControl* editor = fixture.list->GetColumnEditor(step.column);
        // Stops here on null, because the checks below dereference the editor.
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(fixture.list->GetActiveEditor(), editor);
        EXPECT_TRUE(editor->Widget().hasFocus());
        EXPECT_EQ(editor->Widget().geometry(), fixture.list->CellRect(step.row, step.column));
        EXPECT_EQ(fixture.SelectedRow(), step.row);
        // Only one editor shows at a time.
        for (int column = 0; column < fixture.list->GetColumnCount(); ++column) {
            CInCellControl* other = fixture.list->GetColumnEditor(column);
            // Column 2 has no editor and gives null, which is skipped like the active editor
            // itself.
            if (other != nullptr && other != editor) {
                EXPECT_FALSE(other->Widget().isVisible()) << "column " << column;
            }
        }
    }
}

TEST(ListCtrlExTest, EditorLoadsAndWritesItsCellAndHidesWhenTheFocusLeaves) {
    ListFixture fixture;
    // A double click starts the editor of the cell under the mouse.
    QTest::mouseDClick(fixture.Window(), Qt::LeftButton, {}, fixture.CellCenterInWindow(2, 3));
    ASSERT_EQ(fixture.list->GetActiveEditor(), fixture.size_edit);
    EXPECT_EQ(fixture.list->GetCurRow(), 2);
    EXPECT_EQ(fixture.size_edit->text(), QString());

    // The character check keeps out all but digits; the cell follows the edit.
    fixture.Type(QStringLiteral("1x2é 3"));
    // Of the six characters typed, 'x', 'é' and the blank are refused by KDigitsOnly, which leaves
    // 1, 2 and 3.
    EXPECT_EQ(fixture.size_edit->text(), QStringLiteral("123"));
    EXPECT_EQ(fixture.list->GetCellText(2, 3), CString(u"123"));

    // Escape gives the focus back to the list, which hides the editor.
    fixture.Press(Qt::Key_Escape);
    EXPECT_TRUE(fixture.list->hasFocus());
    EXPECT_EQ(fixture.list->GetActiveEditor(), nullptr);

    // Enter on the list starts the current cell's editor with its text.
    fixture.list->SetCurCell(1, 0);
    fixture.Press(Qt::Key_Return);
    ASSERT_EQ(fixture.list->GetActiveEditor(), fixture.name_edit);
    EXPECT_EQ(fixture.name_edit->text(), QStringLiteral("naïve name"));
    fixture.Type(QStringLiteral("O'Neil \"x\""));
    // The cell holds only what was typed and nothing of "naïve name", so the first key must have
    // replaced the loaded text and not added to it.
    EXPECT_EQ(fixture.list->GetCellText(1, 0), CString(u"O'Neil \"x\""));

    // A click elsewhere takes the focus: the editor hides, the cell keeps its text.
    QTest::mouseClick(fixture.Window(), Qt::LeftButton, {}, fixture.outside->mapTo(&fixture.window, QPoint(5, 5)));
    EXPECT_TRUE(fixture.outside->hasFocus());
    EXPECT_EQ(fixture.list->GetActiveEditor(), nullptr);
    EXPECT_EQ(fixture.list->GetCellText(1, 0), CString(u"O'Neil \"x\""));

    // The combo writes its choice when its list closes.
    fixture.list->setFocus();
    fixture.list->SetCurCell(0, 1);
    fixture.Press(Qt::Key_F2);
    ASSERT_EQ(fixture.list->GetActiveEditor(), fixture.type_combo);
    fixture.type_combo->showPopup();
    // Index 2 is "text", the third item the fixture added, while the cell starts as "int". The
    // index has to be set before hidePopup(), since closing the list is what writes the cell.
    fixture.type_combo->setCurrentIndex(2);
    fixture.type_combo->hidePopup();
    EXPECT_EQ(fixture.list->GetCellText(0, 1), CString(u"text"));
}

TEST(ListCtrlExTest, ListOwnsItsEditorsAndDeletesThemOnce) {
    // Lives outside the block so that it is still there when the list's destructor deletes the
    // last editors.
    int destroyed = 0;
    {
        CListCtrlEx list;
        list.SetColumns({u"A", u"B"});
        EXPECT_TRUE(list.SetColumnEditor(0, std::make_unique<KCountedEdit>(destroyed)));
        EXPECT_TRUE(list.SetColumnEditor(1, std::make_unique<KCountedEdit>(destroyed)));
        // Replacing an editor deletes the one before; a column outside the
        // list deletes the editor it was offered.
        EXPECT_TRUE(list.SetColumnEditor(1, std::make_unique<KCountedEdit>(destroyed)));
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(list.SetColumnEditor(2, std::make_unique<KCountedEdit>(destroyed)));
        EXPECT_EQ(destroyed, 2);
        // No row: nothing to edit.
        EXPECT_FALSE(list.StartEdit());
    }
    // Four edits were made in all: one was replaced, one was refused, and the two still attached
    // went with the list.
    EXPECT_EQ(destroyed, 4);
}

TEST(ListCtrlExTest, HeaderDrawsSecondLinesInTheirColour) {
    ListFixture fixture;
    CHeaderCtrlEx& header = fixture.list->GetHeader();
    // Measured before a second line exists, as the base for the height comparison below.
    const int one_line_height = header.sizeHint().height();
    constexpr COLORREF kRed = 0x0000FF;
    EXPECT_TRUE(header.SetSecondLine(1, u"varchar(40)", kRed));
    // Valid indexes run from 0 to kMaxSecondLines - 1, so the limit itself and -1 are both
    // refused.
    EXPECT_FALSE(header.SetSecondLine(CHeaderCtrlEx::kMaxSecondLines, u"x", kRed));
    EXPECT_FALSE(header.SetSecondLine(-1, u"x", kRed));
    EXPECT_EQ(header.GetItemText(1), CString(u"Type\nvarchar(40)"));
    EXPECT_EQ(header.GetItemText(0), CString(u"Name"));
    QApplication::processEvents();
    EXPECT_GT(header.sizeHint().height(), one_line_height);

    const QImage picture = header.grab().toImage();
    // Counts clearly red pixels and not exact matches, because smoothed glyph edges blend with the
    // background. `right` is exclusive, so neighbouring sections share no column.
    const auto red_pixels_in = [&picture](int left, int right) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = left; x < right; ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                count += pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90 ? 1 : 0;
            }
        }
        return count;
    };
    const int type_left = header.sectionViewportPosition(1);
    EXPECT_GT(red_pixels_in(type_left, type_left + header.sectionSize(1)), 0);
    // Column 0 has no second line; any red here would mean that the colour had spilled over from
    // its neighbour.
    EXPECT_EQ(red_pixels_in(0, header.sectionSize(0)), 0);
}
