/*
 * Drives a CEditObjView over a real text buffer and a PostgreSQL dialect, without a database
 * connection. The fixture connects the buffer and hands the view a callback that returns the
 * dialect; a test then fills the buffer, places the caret or a selection, and calls the view or
 * sends it a command. Results are read back as UTF-8 text, positions and modified state. The tests
 * that load or save work in a folder under the system's temporary directory and remove it at the
 * end. The modified mark is checked with a parent widget in place of the fixture.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_message_target.h"
#include "resources/resource_ids.h"

namespace {

class EditObjView : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialect = CreateScriptor(DBMS_POSTGRESQL);
        ASSERT_TRUE(m_dialect);
        m_view.ConnectBuffer();
        m_view.resize(500, 300);
        // The callback reads m_dialect when it is called, and a test can take the dialect away by
        // passing an empty function instead.
        m_view.SetConnection(nullptr, [this]() { return m_dialect.get(); });
    }
    // Writes to the buffer directly and not through the view, so the caret is put back to the
    // start by hand. Otherwise it could still stand where the previous, perhaps longer, text had
    // it.
    void Load(std::u16string_view text) {
        CTextBuffer& buffer = *m_view.GetTextBuffer();
        buffer.Clear();
        buffer.InitNew();
        STextPos end;
        // A string_view need not end in a null character, so the length goes along with the
        // pointer.
        buffer.InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
        m_view.CollapseSelection({0, 0});
    }
    std::string Text() {
        return Utf16ToUtf8(m_view.GetTextBuffer()->GetAllText());
    }

    // Declared before the view and thus destroyed after it, because the view's callback reads this
    // pointer.
    std::unique_ptr<CSQLScriptor> m_dialect;
    CEditObjView m_view;
};

enum class EMode { Execute, Line, Statement, Block };

TEST_F(EditObjView, FourWaysToTakeTheTextToExecute) {
    // Lines:             0                           1   2            3
    Load(u"SELECT 1; DELETE FROM t;\n\nSELECT a\n  FROM b;");
    struct SCase {
        const char* name;
        EMode mode;
        STextPos caret;
        STextPos selection_end; // equal to the caret: no selection
        const char* text;
        int first_line;
    };
    const SCase kCases[] = {
        // The neighbouring DELETE on the same line never comes along.
        {"statement_first_on_shared_line", EMode::Statement, {3, 0}, {3, 0}, "SELECT 1", 0},
        {"statement_second_on_shared_line", EMode::Statement, {12, 0}, {12, 0}, "DELETE FROM t", 0},
        {"statement_over_two_lines", EMode::Statement, {4, 3}, {4, 3}, "SELECT a\n  FROM b", 2},
        {"statement_from_blank_line_is_next", EMode::Statement, {0, 1}, {0, 1}, "SELECT a\n  FROM b", 2},
        {"line", EMode::Line, {2, 3}, {2, 3}, "  FROM b;", 3},
        {"block_to_last_line", EMode::Block, {0, 3}, {0, 3}, "SELECT a\n  FROM b;", 2},
        {"block_first_paragraph", EMode::Block, {5, 0}, {5, 0}, "SELECT 1; DELETE FROM t;\n", 0},
        {"block_on_blank_line", EMode::Block, {0, 1}, {0, 1}, "", 1},
        {"execute_selection", EMode::Execute, {0, 2}, {8, 2}, "SELECT a", 2},
        {"execute_whole_text", EMode::Execute, {3, 3}, {3, 3}, "SELECT 1; DELETE FROM t;\n\nSELECT a\n  FROM b;", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_view.SetSelectionRange(c.caret, c.selection_end, false);
        CString text;
        // No row expects -2, and it also differs from the -1 that stands for no statement, so a
        // method that leaves first_line unset is noticed.
        int first_line = -2;
        // The first two methods return the line and fill the text; the other two return the text
        // and fill the line.
        switch (c.mode) {
        case EMode::Execute:
            first_line = m_view.GetTextToExecute(text, u"\n");
            break;
        case EMode::Line:
            first_line = m_view.GetCurrentLineText(text);
            break;
        case EMode::Statement:
            text = m_view.GetStatementAtCaret(first_line);
            break;
        case EMode::Block:
            text = m_view.GetBlockAtCaret(first_line);
            break;
        }
        EXPECT_EQ(Utf16ToUtf8(text.View()), c.text);
        EXPECT_EQ(first_line, c.first_line);
    }
}

TEST_F(EditObjView, WithoutConnectionNoStatementAndWholeExecuteOption) {
    Load(u"SELECT 1;");
    // With an empty callback there is no dialect to split the script. The statement is then empty
    // with line -1, and the line comment is still "--".
    m_view.SetConnection(nullptr, {});
    int first_line = 0;
    EXPECT_TRUE(m_view.GetStatementAtCaret(first_line).IsEmpty());
    EXPECT_EQ(first_line, -1);
    EXPECT_EQ(Utf16ToUtf8(m_view.GetLineComment().View()), "--");

    EXPECT_TRUE(m_view.CanExecuteText());
    // The option forbids running the whole script, so the answer turns to false without a
    // selection and back to true once "SELECT" is selected below.
    m_view.SetEditorOptions(kOptionDisableWholeScriptExecute);
    EXPECT_FALSE(m_view.CanExecuteText());
    m_view.SetSelectionRange({0, 0}, {6, 0}, false);
    EXPECT_TRUE(m_view.CanExecuteText());
}

TEST_F(EditObjView, SelectSqlBlockSelectsTheSplitterRange) {
    Load(u"SELECT 1; DELETE FROM t;");
    // Column 14 is inside DELETE, which covers columns 10 to 15. The selection must leave out the
    // first statement and the closing semicolon.
    m_view.CollapseSelection({14, 0});
    m_view.OnCommand(ID_SELECT_SQL_BLOCK);
    CString selected;
    m_view.GetSelectedText(selected);
    EXPECT_EQ(Utf16ToUtf8(selected.View()), "DELETE FROM t");
}

TEST_F(EditObjView, LoadSaveAndLocateDefinition) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tw-edit-obj-view-test";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "proc.sql";
    {
        // Binary mode keeps each "\n" as one byte on every platform. The braces close the stream,
        // so the text is on disk before LoadScript reads it.
        std::ofstream out(file, std::ios::binary);
        out << "EXEC dbo.calc\nGO\nCREATE PROCEDURE dbo.calc AS\nSELECT 1\n";
    }
    const CString path(Utf8ToUtf16(file.string()));
    ASSERT_TRUE(m_view.LoadScript(path));
    EXPECT_EQ(Utf16ToUtf8(m_view.GetFileName().View()), "proc.sql");
    EXPECT_TRUE(m_view.LocateObjectDefinition(CString(u"calc"), 0x400));
    EXPECT_EQ(m_view.GetCaret().y, 2);

    // Nothing changed: nothing is written, and the caller may go on.
    EXPECT_TRUE(m_view.SaveScript(/*save_as=*/false, /*silent=*/true));
    m_view.CollapseSelection({0, 0});
    // Typing one character marks the buffer as modified. The next save then goes to the path the
    // script was loaded from, and the mark is cleared.
    m_view.OnChar(u'x');
    EXPECT_TRUE(m_view.GetTextBuffer()->IsModified());
    EXPECT_TRUE(m_view.SaveScript(/*save_as=*/false, /*silent=*/true));
    EXPECT_FALSE(m_view.GetTextBuffer()->IsModified());

    // A missing file leaves one empty line and reports the failure.
    EXPECT_FALSE(m_view.LoadScript(CString(Utf8ToUtf16((folder / "missing.sql").string()))));
    EXPECT_EQ(m_view.GetTextBuffer()->GetLineCount(), 1);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// The query window's tab bar: it records WM_SCRIPT_MODIFIED.
class CTabBarStandIn : public TMessageReceiver<QWidget> {
public:
    // Takes the place of the parent that the view reports to. Other messages are answered with 0
    // and not recorded.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SCRIPT_MODIFIED) {
            marks.push_back({wParam, lParam});
        }
        return 0;
    }
    std::vector<std::pair<WPARAM, LPARAM>> marks;
};

TEST(EditObjViewParent, ModifiedMarkGoesToTheTabBar) {
    CTabBarStandIn tab_bar;
    // Created with new and not deleted here, because the tab bar is its Qt parent and deletes its
    // children.
    auto* view = new CEditObjView(&tab_bar);
    view->ConnectBuffer();
    view->OnChar(u'a');
    // Undoing the one typed character brings the text back to its unmodified state, which must be
    // reported as a second mark with 0.
    view->OnCommand(ID_EDIT_UNDO);
    // An ASSERT, because the lines below index both entries. Exactly two also means that neither
    // change is reported twice.
    ASSERT_EQ(tab_bar.marks.size(), 2u);
    EXPECT_EQ(tab_bar.marks[0].first, reinterpret_cast<WPARAM>(view));
    EXPECT_EQ(tab_bar.marks[0].second, 1);
    EXPECT_EQ(tab_bar.marks[1].second, 0);
}

TEST_F(EditObjView, InsertTextFlagsOfTheQueryWindow) {
    struct SCase {
        const char* name;
        DWORD flags;
        const char* text;
        const char* selected; // the selection after the insert
        bool undoable;
    };
    const SCase kCases[] = {
        {"caret_after", INS_EXPAND_TABS | INS_CARET_AFTER, "ab\nSELECT ^\ncd", "", true},
        {"template_selects_caret_mark", INS_EXPAND_TABS | INS_CARET_AFTER | INS_SELECT_CARET_MARK, "ab\nSELECT ^\ncd",
         "^", true},
        {"at_end", INS_EXPAND_TABS | INS_CARET_AFTER | INS_AT_END, "ab\ncd\nSELECT ^", "", true},
        {"without_undo", INS_NO_UNDO, "ab\nSELECT ^\ncd", "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Load(u"ab\ncd");
        // Set again for each row, so that the flags decide whether undo is possible and not a
        // limit left by the row before.
        m_view.GetTextBuffer()->SetUndoLimit(CTextBuffer::kDefaultUndoLimit);
        m_view.CollapseSelection({2, 0});
        EXPECT_TRUE(m_view.InsertText(CString(u"\nSELECT ^"), c.flags));
        EXPECT_EQ(Text(), c.text);
        CString selected;
        m_view.GetSelectedText(selected);
        EXPECT_EQ(Utf16ToUtf8(selected.View()), c.selected);
        // In the last row CanUndo must be false, so the insert may not leave an undo step, and
        // neither may the Load before it.
        EXPECT_EQ(m_view.GetTextBuffer()->CanUndo(), c.undoable);
    }
}

TEST_F(EditObjView, FailedSaveReportsAndKeepsTheScriptModified) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tw-edit-obj-view-save";
    std::filesystem::create_directories(folder);
    Load(u"SELECT 1");
    std::vector<std::string> shown;
    // Answers the message box in code, so that no window waits for a click. The lambda writes to
    // shown, which is declared first and so outlives the hook.
    KMessageBoxHookScope hook([&shown](const SMessageBoxRequest& request) {
        shown.push_back(Utf16ToUtf8(request.text.View()));
        return IDOK;
    });
    // The folder in the middle of this path is never created, which makes the write fail.
    const CString target(Utf8ToUtf16((folder / "no-such-folder" / "x.sql").string()));
    EXPECT_FALSE(m_view.SaveScript(/*save_as=*/true, /*silent=*/true, target));
    // The failure is reported once even though the save was asked to be silent.
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 tests for a prefix. What follows it is left open.
    EXPECT_EQ(shown[0].rfind("Unable to save file: ", 0), 0u);
    EXPECT_TRUE(m_view.GetTextBuffer()->IsModified());
    // A failed save must not take over the target path, or a later plain save would go there.
    EXPECT_TRUE(m_view.GetTextBuffer()->GetFilePath().IsEmpty());

    const CString good(Utf8ToUtf16((folder / "x.sql").string()));
    EXPECT_TRUE(m_view.SaveScript(/*save_as=*/true, /*silent=*/true, good));
    EXPECT_EQ(Utf16ToUtf8(m_view.GetFileName().View()), "x.sql");
    EXPECT_FALSE(m_view.GetTextBuffer()->IsModified());
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

TEST_F(EditObjView, GoToLineJumpsToTheShownPartnerAndMarkAllToggles) {
    Load(u"BEGIN\n  SELECT 1;\nEND");
    SMatchRange range;
    range.start_column = 0;
    range.start_line = 0;
    range.end_column = 0;
    range.end_line = 2;
    range.start_length = 5;
    range.end_length = 3;
    m_view.GetColorizer().SetRange(range);
    m_view.OnCommand(ID_GO_TO_LINE);
    EXPECT_EQ(m_view.GetCaret(), (STextPos{0, 2}));

    // "SELECT" starts at column 2 of this line, so column 3 is inside the word. The first command
    // marks it, and the second, with the caret unmoved, takes the mark off again.
    m_view.CollapseSelection({3, 1});
    m_view.OnCommand(ID_MARK_ALL);
    EXPECT_EQ(Utf16ToUtf8(m_view.GetColorizer().GetMarkWord(0).View()), "SELECT");
    m_view.OnCommand(ID_MARK_ALL);
    EXPECT_TRUE(m_view.GetColorizer().GetMarkWord(0).IsEmpty());
    EXPECT_EQ(Utf16ToUtf8(m_view.GetEncodingPaneText().View()), "UTF-8");
}

TEST_F(EditObjView, StatusPanesShowTheCaretSelectionAndModes) {
    Load(u"SELECT 1\nFROM t\nWHERE a = 1");
    // The text starts as "untouched", so a pane that is accepted but never written shows up as
    // such and is not mistaken for an empty one. A refused id gives "not the view's".
    auto pane = [this](int id) {
        CString text(u"untouched");
        return m_view.GetPaneText(id, text) ? Utf16ToUtf8(text.View()) : std::string("not the view's");
    };
    m_view.SetSelectionRange({2, 1}, {2, 1}, false);
    EXPECT_EQ(pane(kPanePosition), "Ln: 2  Col: 3");
    EXPECT_EQ(pane(kPaneColumnBlock), "") << "no selection";
    EXPECT_EQ(pane(ID_INDICATOR_OVERWRITE), "INS");
    EXPECT_EQ(pane(ID_EDIT_READ_ONLY), "R/W");
    EXPECT_EQ(pane(ID_INDICATOR_LINE_ENDING), "UNIX") << "saved with LF";
    EXPECT_EQ(pane(ID_INDICATOR_ENCODING), "UTF-8");
    EXPECT_EQ(pane(33121), "not the view's") << "the Sum pane is the grid's";

    // The position pane follows the second end of the range, {3, 2}, and must show "Ln: 3  Col:
    // 4".
    m_view.SetSelectionRange({0, 0}, {3, 2}, false);
    m_view.SetOverwrite(true);
    // Overwrite is set by a direct call, but read-only by the command, which switches the pane
    // from "R/W" to "R/O".
    m_view.OnCommand(ID_EDIT_READ_ONLY);
    EXPECT_EQ(pane(kPanePosition), "Ln: 3  Col: 4");
    EXPECT_EQ(pane(kPaneColumnBlock), "3");
    EXPECT_EQ(pane(ID_INDICATOR_OVERWRITE), "OVR");
    EXPECT_EQ(pane(ID_EDIT_READ_ONLY), "R/O");
}

} // namespace
