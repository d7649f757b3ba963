// The statement highlight of the script view: the caret on a word that
// begins a statement marks the statement's lines, and after an edit the
// marked lines follow the new split.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "editor/gui/edit_obj_view.h"

namespace {

class StatementHighlight : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialect = CreateScriptor(DBMS_POSTGRESQL);
        m_view.SetConnection(nullptr, [this]() { return m_dialect.get(); });
        m_view.ConnectBuffer();
        m_view.resize(500, 300);
        m_view.SetEditorOptions(EO_MATCH_STATEMENT);
        const std::u16string text = u"SELECT 1;\nSELECT a\n  FROM t;\nUPDATE t SET a = 1\n WHERE b = 2;\nselect 3";
        STextPos end;
        m_view.GetTextBuffer()->InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
    }
    // The lines marked with the caret at the start of `line`; "none" when
    // nothing is marked.
    std::string MarkedAt(int line, int column = 0) {
        m_view.SetCaret({column, line}, /*notify=*/true);
        const SMatchRange& range = m_view.GetColorizer().GetRange();
        if (!range.IsSet()) {
            return "none";
        }
        return std::to_string(range.start_line) + "-" + std::to_string(range.end_line);
    }

    std::unique_ptr<CSQLScriptor> m_dialect;
    CEditObjView m_view;
};

TEST_F(StatementHighlight, MarksTheStatementAndFollowsEdits) {
    struct SCase {
        const char* name;
        int line;
        int column;
        const char* marked;
    };
    const SCase kBefore[] = {
        {"first_statement", 0, 0, "0-0"},       {"two_lines", 1, 3, "1-2"},       {"update", 3, 0, "3-4"},
        {"not_a_statement_word", 2, 2, "none"}, {"lower_case_last", 5, 0, "5-5"},
    };
    for (const SCase& c : kBefore) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkedAt(c.line, c.column), c.marked);
    }
    // The terminator after FROM t goes: SELECT a runs on to the UPDATE's end.
    m_view.GetTextBuffer()->DeleteText({8, 2}, {9, 2});
    EXPECT_EQ(MarkedAt(1), "1-4");
    EXPECT_EQ(MarkedAt(3), "1-4");
    // A new statement above moves everything below it down.
    STextPos end;
    m_view.GetTextBuffer()->InsertText(0, 0, 0, u"SELECT 0;\n", 10, end);
    EXPECT_EQ(MarkedAt(0), "0-0");
    EXPECT_EQ(MarkedAt(2), "2-5");
    EXPECT_EQ(MarkedAt(6), "6-6");
    // Without the option nothing is marked.
    m_view.SetEditorOptions(0);
    EXPECT_EQ(MarkedAt(2), "none");
}

} // namespace
