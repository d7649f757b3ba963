// KStatementMap against FindStatementAt: after every edit of a sequence, the
// kept split answers every position as a fresh split of the whole script
// does, and an edit costs splitting near the edit, not the whole script.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"
#include "editor/statement_at_caret.h"
#include "editor/tests/plain_buffer.h"
#include "editor/text_buffer.h"
#include "platform/core/text_convert.h"

namespace {

// One edit of the sequence: an insert at a character position, a delete of
// a character range, or a line moved down.
struct SEdit {
    enum class EKind { Insert, Delete, MoveDown, Undo } kind;
    STextPos at;
    STextPos to;
    std::u16string_view text;
};

struct SMapCase {
    const char* name;
    DBMS_TYPE dbms;
    std::u16string_view script;
    std::vector<SEdit> edits;
};

std::string Describe(const SStatementRange& range) {
    if (!range.found) {
        return "none";
    }
    return std::to_string(range.first_line) + ":" + std::to_string(range.first_char) + "-" +
           std::to_string(range.end_line) + ":" + std::to_string(range.end_char);
}

class StatementMap : public CPlainBufferTest {
protected:
    void Apply(const SEdit& edit) {
        STextPos end;
        switch (edit.kind) {
        case SEdit::EKind::Insert:
            m_buffer.InsertTextWithUndo(nullptr, edit.at.y, m_buffer.CharToColumn(edit.at.y, edit.at.x),
                                        edit.text.data(), static_cast<int>(edit.text.size()), /*is_column=*/false, end);
            break;
        case SEdit::EKind::Delete:
            m_buffer.DeleteText(edit.at, edit.to);
            break;
        case SEdit::EKind::MoveDown: {
            STextPos caret{0, edit.at.y};
            m_buffer.MoveLine(caret, /*up=*/false);
            break;
        }
        case SEdit::EKind::Undo: {
            STextPos caret;
            STextPos start;
            STextPos stop;
            m_buffer.Undo(nullptr, caret, start, stop);
            break;
        }
        }
    }
    // Every line at its start, middle and end, through the map and through
    // a fresh split started in the same state.
    void ExpectSameAsFreshSplit(CSQLScriptor& dialect, KStatementMap& map, int line_step = 1) {
        const CString entry = dialect.GetSplitState();
        for (int line = 0; line < m_buffer.GetLineCount(); line += line_step) {
            const int length = m_buffer.GetLineLength(line);
            for (const int character : {0, length / 2, length}) {
                const SStatementRange kept = map.Find(dialect, line, character);
                EXPECT_EQ(dialect.GetSplitState(), entry);
                const SStatementRange fresh = FindStatementAt(dialect, m_buffer, line, character);
                dialect.SetSplitState(entry);
                EXPECT_EQ(Describe(kept), Describe(fresh)) << "line " << line << " character " << character;
            }
        }
    }
};

using K = SEdit::EKind;

TEST_F(StatementMap, AnswersAsAFreshSplitAfterEveryEdit) {
    const SMapCase kCases[] = {
        {"statements_and_comments",
         DBMS_POSTGRESQL,
         u"SELECT 1;\nSELECT a\n  FROM t\n WHERE x = 1;\n/* note */\nUPDATE t SET a = 2;\n\nINSERT INTO t VALUES "
         u"(1);\nSELECT 'x;y' AS s; DELETE FROM t;\nWITH c AS (SELECT 1)\nSELECT * FROM c;",
         {
             {K::Insert, {8, 0}, {}, u" + 1"},        // inside the first statement
             {K::Delete, {12, 3}, {0, 4}, {}},        // joins lines 3 and 4
             {K::Insert, {0, 5}, {}, u"SELECT 5;\n"}, // a new statement with its line
             {K::Insert, {0, 2}, {}, u"/* open "},    // a comment that swallows statements
             {K::Insert, {0, 7}, {}, u"close */ "},   // and its end further down
             {K::MoveDown, {0, 1}, {}, {}},           // two lines swap places
             {K::Delete, {0, 0}, {0, 2}, {}},         // the first two lines go
             {K::Insert, {0, 0}, {}, u"SELECT 0"},    // an unterminated head
             {K::Undo, {}, {}, {}},                   // and back
             {K::Insert, {0, 10}, {}, u";\n\n\n"},    // blank lines below the last line
         }},
        {"delimiter_lines",
         DBMS_MYSQL,
         u"SELECT 1;\nDELIMITER //\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 2;\nEND //\nDELIMITER ;\nSELECT 3;\nSELECT "
         u"4;",
         {
             {K::Insert, {0, 4}, {}, u"  SELECT 5;\n"}, // inside the procedure body
             {K::Delete, {0, 6}, {11, 6}, {}},          // the DELIMITER ; line emptied
             {K::Insert, {0, 6}, {}, u"DELIMITER ;"},   // and written again
             {K::Delete, {0, 1}, {12, 1}, {}},          // the first DELIMITER line emptied
             {K::Undo, {}, {}, {}},
         }},
        // A command line ends its statement at its line end whatever the
        // delimiter, so the statements after it start at the same place
        // with the delimiter changed: they are split again.
        {"delimiter_changed_above_a_command",
         DBMS_MYSQL,
         u"DELIMITER //\nCMD echo\nSELECT 1;\nSELECT 2;",
         {
             {K::Delete, {10, 0}, {12, 0}, {}},
             {K::Insert, {10, 0}, {}, u";"},
             {K::Undo, {}, {}, {}},
         }},
        {"batches_with_go",
         DBMS_SQL_SERVER,
         u"SELECT 1\nGO\nCREATE PROCEDURE p AS\nBEGIN\n  SELECT 2;\n  SELECT 3;\nEND\nGO\nSELECT 4\nGO",
         {
             {K::Insert, {0, 5}, {}, u"  SELECT 6;\n"},
             {K::Delete, {0, 7}, {2, 7}, {}}, // a GO line emptied: two batches become one
             {K::Insert, {0, 7}, {}, u"GO"},
         }},
    };
    for (const SMapCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.dbms);
        ASSERT_TRUE(dialect);
        Load(c.script);
        KStatementMap map;
        map.Attach(&m_buffer);
        ExpectSameAsFreshSplit(*dialect, map);
        for (std::size_t step = 0; step < c.edits.size(); ++step) {
            SCOPED_TRACE("after edit " + std::to_string(step));
            Apply(c.edits[step]);
            ExpectSameAsFreshSplit(*dialect, map);
        }
        // Several edits between two questions merge.
        Apply({K::Insert, {0, 0}, {}, u"SELECT 7;\n"});
        Apply({K::Insert, {0, m_buffer.GetLineCount() - 1}, {}, u"-- end\n"});
        Apply({K::Delete, {0, 1}, {0, 2}, {}});
        ExpectSameAsFreshSplit(*dialect, map);
        map.Attach(nullptr);
    }
}

// A script longer than the chunks the map splits in: a statement of 700
// lines, a comment of 300, and edits that make and break long statements.
TEST_F(StatementMap, LongStatementsAcrossChunks) {
    std::u16string script;
    for (int index = 0; index < 200; ++index) {
        script += u"SELECT 1;\n";
    }
    script += u"SELECT a\n";
    for (int index = 0; index < 700; ++index) {
        script += u"     , b\n";
    }
    script += u"  FROM t;\n/*\n";
    for (int index = 0; index < 300; ++index) {
        script += u"  SELECT 2;\n";
    }
    script += u"*/\n";
    for (int index = 0; index < 300; ++index) {
        script += u"SELECT 3;\n";
    }
    Load(script);
    std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(DBMS_POSTGRESQL);
    KStatementMap map;
    map.Attach(&m_buffer);
    const SEdit kEdits[] = {
        {K::Delete, {8, 150}, {9, 150}, {}}, // a terminator goes: two statements join
        {K::Insert, {0, 500}, {}, u";"},     // the long statement is cut in two
        {K::Delete, {0, 903}, {2, 903}, {}}, // the comment's opening goes
        {K::Undo, {}, {}, {}},
        {K::Insert, {0, 1300}, {}, u"/* "}, // a comment opened to the end of the text
    };
    ExpectSameAsFreshSplit(*dialect, map, /*line_step=*/7);
    for (const SEdit& edit : kEdits) {
        Apply(edit);
        ExpectSameAsFreshSplit(*dialect, map, /*line_step=*/7);
    }
    map.Attach(nullptr);
}

// The statements below an edit are taken back: after the first question
// split the whole script once, an edit in the middle and questions above
// and below it split only a little more.
TEST_F(StatementMap, AnEditSplitsAgainOnlyNearIt) {
    constexpr int kStatements = 4000;
    std::u16string script;
    for (int index = 0; index < kStatements; ++index) {
        script += u"SELECT a, b\n  FROM t\n WHERE a = 1;\n";
    }
    Load(script);
    std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(DBMS_POSTGRESQL);
    KStatementMap map;
    map.Attach(&m_buffer);
    const int lines = m_buffer.GetLineCount();
    EXPECT_TRUE(map.Find(*dialect, lines - 2, 0).found);
    const long long first = map.GetSplitLineCount();
    EXPECT_GE(first, lines - 1);
    EXPECT_EQ(map.GetKeptCount(), kStatements);

    for (int step = 0; step < 20; ++step) {
        const int line = lines / 2 + step * 3;
        STextPos end;
        m_buffer.InsertTextWithUndo(nullptr, line, 0, u"\n", 1, /*is_column=*/false, end);
        EXPECT_TRUE(map.Find(*dialect, line, 0).found);
        EXPECT_TRUE(map.Find(*dialect, m_buffer.GetLineCount() - 2, 0).found);
        EXPECT_EQ(map.GetKeptCount(), kStatements);
    }
    // Twenty edits cost about twenty chunks of lines, not twenty scripts.
    EXPECT_LT(map.GetSplitLineCount() - first, 20LL * 600);
    map.Attach(nullptr);
}

} // namespace
