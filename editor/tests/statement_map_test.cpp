// KStatementMap against FindStatementAt: after every edit of a sequence, the
// kept split answers every position as a fresh split of the whole script
// does, and an edit costs splitting near the edit, not the whole script.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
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

// Scripts of many repeated blocks, edited in the middle: each case starts
// from the whole script split once, asks the statement at the edit after
// each edit (as the caret does), and the kept split must then be the start
// of a fresh split of the whole text; at the end, split to the end, it must
// be all of it. Quotes and comments that open swallow what follows, and
// those that close give it back.
constexpr int kBlocks = 40;
constexpr int kMiddle = 20;

// PostgreSQL: strings with ";" and doubled quotes, block and line comments
// with ";", a dollar-quoted body.
constexpr std::u16string_view kPgBlock = u"SELECT 1;\n"                             // 0
                                         u"SELECT a, 'x;y' AS s\n"                  // 1
                                         u"  FROM t\n"                              // 2
                                         u" WHERE b = 'it''s';\n"                   // 3
                                         u"/* a comment; with a semicolon */\n"     // 4
                                         u"UPDATE t SET a = 2;\n"                   // 5
                                         u"\n"                                      // 6
                                         u"INSERT INTO t VALUES (1, 'one');\n"      // 7
                                         u"CREATE FUNCTION f() RETURNS int AS $$\n" // 8
                                         u"  SELECT 1; $$ LANGUAGE sql;\n"          // 9
                                         u"-- a line comment; here\n"               // 10
                                         u"DELETE FROM t WHERE a = 3;\n";           // 11
constexpr int kPgBlockLines = 12;

// MySQL: delimiter changes, a command line (which ends its statement at
// its line end whatever the delimiter), both quotes, hash comments.
constexpr std::u16string_view kMySqlBlock = u"SELECT 1;\n"                                   // 0
                                            u"DELIMITER //\n"                                // 1
                                            u"CREATE PROCEDURE p() BEGIN SELECT 2; END //\n" // 2
                                            u"\n"                                            // 3
                                            u"DELIMITER ;\n"                                 // 4
                                            u"CMD echo\n"                                    // 5
                                            u"SELECT 'a;b', \"c;d\";\n"                      // 6
                                            u"# a hash comment; here\n"                      // 7
                                            u"UPDATE t SET a = 1;\n";                        // 8
constexpr int kMySqlBlockLines = 9;

int Pg(int block, int offset) {
    return block * kPgBlockLines + offset;
}

int My(int block, int offset) {
    return block * kMySqlBlockLines + offset;
}

// The kept statements of a map, readable in a failure.
std::vector<std::string> KeptSplit(const KStatementMap& map) {
    std::vector<std::string> split;
    for (const CString& statement : map.DescribeKept()) {
        split.push_back(Utf16ToUtf8(std::u16string_view(statement.GetString(), statement.GetLength())));
    }
    return split;
}

struct SEditCase {
    const char* name;
    DBMS_TYPE dbms;
    std::vector<SEdit> edits;
    // Ask the statement at the edit after each edit; otherwise the edits
    // merge and only the last is asked about.
    bool ask_after_each = true;
};

TEST_F(StatementMap, KeptSplitEqualsAFreshSplitAfterEdits) {
    const int pg_end = Pg(kBlocks, 0);
    const SEditCase kCases[] = {
        {"lines_inserted_above_a_statement",
         DBMS_POSTGRESQL,
         {{K::Insert, {0, Pg(kMiddle, 0)}, {}, u"SELECT 0;\nSELECT 00;\n"}}},
        {"lines_deleted_above_a_statement",
         DBMS_POSTGRESQL,
         {{K::Delete, {0, Pg(kMiddle, 5)}, {0, Pg(kMiddle, 8)}, {}}}},
        {"line_inserted_inside_a_statement",
         DBMS_POSTGRESQL,
         {{K::Insert, {8, Pg(kMiddle, 2)}, {}, u"\n  JOIN u ON u.id = t.id"}}},
        {"line_deleted_inside_a_statement",
         DBMS_POSTGRESQL,
         {{K::Delete, {0, Pg(kMiddle, 2)}, {0, Pg(kMiddle, 3)}, {}}}},
        {"lines_joined_inside_a_statement",
         DBMS_POSTGRESQL,
         {{K::Delete, {20, Pg(kMiddle, 1)}, {0, Pg(kMiddle, 2)}, {}}}},
        {"text_typed_after_a_terminator", DBMS_POSTGRESQL, {{K::Insert, {9, Pg(kMiddle, 0)}, {}, u" SELECT 2;"}}},
        {"lines_added_below_the_last_statement",
         DBMS_POSTGRESQL,
         {{K::Insert, {0, pg_end}, {}, u"SELECT 9;\n\nSELECT 10"}}},
        {"last_lines_deleted", DBMS_POSTGRESQL, {{K::Delete, {0, Pg(kBlocks - 1, 5)}, {0, pg_end}, {}}}},
        {"terminator_removed", DBMS_POSTGRESQL, {{K::Delete, {8, Pg(kMiddle, 0)}, {9, Pg(kMiddle, 0)}, {}}}},
        {"terminator_added", DBMS_POSTGRESQL, {{K::Insert, {8, Pg(kMiddle, 2)}, {}, u";"}}},
        {"quote_opened", DBMS_POSTGRESQL, {{K::Insert, {10, Pg(kMiddle, 1)}, {}, u"'"}}},
        {"quote_opened_on_a_blank_line", DBMS_POSTGRESQL, {{K::Insert, {0, Pg(kMiddle, 6)}, {}, u"'"}}},
        {"quote_opened_then_closed",
         DBMS_POSTGRESQL,
         {{K::Insert, {7, Pg(kMiddle, 5)}, {}, u"'"}, {K::Insert, {9, Pg(kMiddle, 5)}, {}, u"'"}}},
        {"quote_opened_then_closed_lines_below",
         DBMS_POSTGRESQL,
         {{K::Insert, {7, Pg(kMiddle, 5)}, {}, u"'"}, {K::Insert, {0, Pg(kMiddle + 3, 0)}, {}, u"'"}}},
        {"opening_quote_of_a_string_removed",
         DBMS_POSTGRESQL,
         {{K::Delete, {10, Pg(kMiddle, 1)}, {11, Pg(kMiddle, 1)}, {}}}},
        {"doubled_quote_broken", DBMS_POSTGRESQL, {{K::Delete, {14, Pg(kMiddle, 3)}, {15, Pg(kMiddle, 3)}, {}}}},
        {"comment_opened", DBMS_POSTGRESQL, {{K::Insert, {0, Pg(kMiddle, 5)}, {}, u"/* "}}},
        {"comment_opened_to_the_end", DBMS_POSTGRESQL, {{K::Insert, {0, Pg(kBlocks - 1, 5)}, {}, u"/* "}}},
        {"comment_opened_then_closed_below",
         DBMS_POSTGRESQL,
         {{K::Insert, {0, Pg(kMiddle, 0)}, {}, u"/* "}, {K::Insert, {9, Pg(kMiddle + 5, 0)}, {}, u" */"}}},
        {"comment_end_removed", DBMS_POSTGRESQL, {{K::Delete, {31, Pg(kMiddle, 4)}, {33, Pg(kMiddle, 4)}, {}}}},
        {"comment_end_removed_then_typed_again",
         DBMS_POSTGRESQL,
         {{K::Delete, {31, Pg(kMiddle, 4)}, {33, Pg(kMiddle, 4)}, {}}, {K::Insert, {31, Pg(kMiddle, 4)}, {}, u"*/"}}},
        {"line_comment_hides_a_terminator", DBMS_POSTGRESQL, {{K::Insert, {18, Pg(kMiddle, 5)}, {}, u"-- "}}},
        {"line_comment_mark_removed", DBMS_POSTGRESQL, {{K::Delete, {0, Pg(kMiddle, 10)}, {2, Pg(kMiddle, 10)}, {}}}},
        {"dollar_quote_opened", DBMS_POSTGRESQL, {{K::Insert, {0, Pg(kMiddle, 0)}, {}, u"$$"}}},
        {"dollar_quote_end_removed", DBMS_POSTGRESQL, {{K::Delete, {12, Pg(kMiddle, 9)}, {14, Pg(kMiddle, 9)}, {}}}},
        {"line_moved_down", DBMS_POSTGRESQL, {{K::MoveDown, {0, Pg(kMiddle, 5)}, {}, {}}}},
        {"quote_opened_and_undone",
         DBMS_POSTGRESQL,
         {{K::Insert, {10, Pg(kMiddle, 1)}, {}, u"'"}, {K::Undo, {}, {}, {}}}},
        // The place edited moves up and down the script, so the statements
        // between two edits change sides each time.
        {"edits_walk_up_and_down",
         DBMS_POSTGRESQL,
         {
             {K::Insert, {0, Pg(30, 0)}, {}, u"SELECT 30;\n"},
             {K::Delete, {0, Pg(10, 6)}, {0, Pg(10, 8)}, {}},
             {K::Insert, {4, Pg(35, 2)}, {}, u"\n"},
             {K::Insert, {0, Pg(5, 0)}, {}, u"SELECT 5;\nSELECT 6;\n"},
             {K::Insert, {10, Pg(36, 1)}, {}, u"'"},
             {K::Delete, {0, Pg(2, 0)}, {0, Pg(3, 0)}, {}},
             {K::Insert, {0, Pg(1, 0)}, {}, u"/* "},
             {K::Undo, {}, {}, {}},
             {K::Insert, {0, Pg(kBlocks - 2, 0)}, {}, u"SELECT 38;\n"},
             {K::Insert, {0, 0}, {}, u"\n"},
         }},
        {"edits_merged_before_a_question",
         DBMS_POSTGRESQL,
         {
             {K::Insert, {0, Pg(30, 0)}, {}, u"SELECT 30;\n"},
             {K::Delete, {0, Pg(10, 6)}, {0, Pg(10, 8)}, {}},
             {K::Insert, {10, Pg(12, 1)}, {}, u"'"},
             {K::Insert, {0, Pg(25, 0)}, {}, u"'\n"},
         },
         /*ask_after_each=*/false},
        {"everything_replaced",
         DBMS_POSTGRESQL,
         {{K::Delete, {0, 0}, {0, pg_end}, {}}, {K::Insert, {0, 0}, {}, u"SELECT 1;\nSELECT 2;"}}},
        {"delimiter_line_emptied", DBMS_MYSQL, {{K::Delete, {0, My(kMiddle, 4)}, {11, My(kMiddle, 4)}, {}}}},
        // The command after the emptied line now ends where the next
        // statement began, but in the other delimiter: the statements
        // below were split in ";" and are not taken back.
        {"delimiter_line_emptied_below_an_earlier_edit",
         DBMS_MYSQL,
         {
             {K::Insert, {0, My(kMiddle - 10, 0)}, {}, u"SELECT 0;\n"},
             {K::Delete, {0, My(kMiddle, 4) + 1}, {11, My(kMiddle, 4) + 1}, {}},
         }},
        {"delimiter_changed_above", DBMS_MYSQL, {{K::Insert, {0, My(kMiddle, 0)}, {}, u"DELIMITER $$\n"}}},
        {"double_quote_opened", DBMS_MYSQL, {{K::Insert, {7, My(kMiddle, 8)}, {}, u"\""}}},
        {"hash_comment_hides_a_terminator", DBMS_MYSQL, {{K::Insert, {8, My(kMiddle, 0)}, {}, u" #"}}},
    };
    for (const SEditCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.dbms);
        ASSERT_TRUE(dialect);
        std::u16string script;
        for (int block = 0; block < kBlocks; ++block) {
            script += c.dbms == DBMS_MYSQL ? kMySqlBlock : kPgBlock;
        }
        Load(script);
        KStatementMap map;
        map.Attach(&m_buffer);
        const auto split_to_end = [this, &dialect](KStatementMap& split) {
            const int last = m_buffer.GetLineCount() - 1;
            split.Find(*dialect, last, m_buffer.GetLineLength(last));
        };
        split_to_end(map);
        for (std::size_t step = 0; step < c.edits.size(); ++step) {
            SCOPED_TRACE("edit " + std::to_string(step));
            Apply(c.edits[step]);
            if (!c.ask_after_each && step + 1 < c.edits.size()) {
                continue;
            }
            const int line = std::min(c.edits[step].at.y, m_buffer.GetLineCount() - 1);
            const SStatementRange kept = map.Find(*dialect, line, c.edits[step].at.x);
            const CString entry = dialect->GetSplitState();
            EXPECT_EQ(Describe(kept), Describe(FindStatementAt(*dialect, m_buffer, line, c.edits[step].at.x)));
            dialect->SetSplitState(entry);
            KStatementMap fresh;
            fresh.Attach(&m_buffer);
            split_to_end(fresh);
            const std::vector<std::string> kept_split = KeptSplit(map);
            const std::vector<std::string> fresh_split = KeptSplit(fresh);
            ASSERT_LE(kept_split.size(), fresh_split.size());
            for (std::size_t index = 0; index < kept_split.size(); ++index) {
                ASSERT_EQ(kept_split[index], fresh_split[index]) << "statement " << index;
            }
            fresh.Attach(nullptr);
        }
        split_to_end(map);
        KStatementMap fresh;
        fresh.Attach(&m_buffer);
        split_to_end(fresh);
        EXPECT_EQ(KeptSplit(map), KeptSplit(fresh));
        ExpectSameAsFreshSplit(*dialect, map, /*line_step=*/7);
        fresh.Attach(nullptr);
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
