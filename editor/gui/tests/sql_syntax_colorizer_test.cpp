// The SQL line scanner, its parse cookies, and the caret's match highlighting.

#include <gtest/gtest.h>

#include "dialects/create_scriptor.h"
#include "editor/gui/sql_syntax_colorizer.h"
#include "editor/gui/tests/text_view_fixture.h"
#include "foundation/theme_colors.h"

namespace {

// Scans single lines with the SQLite dialect. The colorizer is handed a plain pointer, so the
// dialect is declared first and destroyed last.
class SqlColorizer : public ::testing::Test {
protected:
    void SetUp() override {
        dialect = CreateScriptor(DBMS_SQLITE);
        colorizer.SetDialect(dialect.get());
    }
    // The colour kind of the run in force at a position, found by colour.
    COLORREF ColorAt(const std::vector<SColorRun>& runs, int position) {
        // Runs are in order of their start, and each holds until the next begins, so the last one
        // starting at or before the position wins. With runs at 0, 6 and 7, position 6 gets the
        // second. Before the first run the default colour applies.
        COLORREF color = kDefaultColor;
        for (const SColorRun& run : runs) {
            if (run.start > position) {
                break;
            }
            color = run.text;
        }
        return color;
    }
    std::unique_ptr<CSQLScriptor> dialect;
    CSqlSyntaxColorizer colorizer;
};

// A cookie is the state at a line's end, handed to the scan of the next line. Each row gives the
// state going in, the line and the state that must come out.
TEST_F(SqlColorizer, CookiesCarryCommentsAndStringsAcrossLines) {
    // For a q-quote the cookie also carries the closing delimiter, shifted by PC_TAG_SHIFT: "nq'{"
    // stores "}", the character that will end it. The square bracket form is stored without a tag,
    // so a bare PC_IN_Q_STRING waits for "]'".
    const struct {
        const char* name;
        DWORD cookie_in;
        std::u16string_view line;
        DWORD cookie_out;
    } kCases[] = {
        {"plain", 0, u"SELECT 1", 0},
        {"opens_comment", 0, u"SELECT /* start", PC_IN_COMMENT},
        {"closes_comment", PC_IN_COMMENT, u"end */ SELECT", 0},
        {"comment_continues", PC_IN_COMMENT, u"still inside", PC_IN_COMMENT},
        {"opens_string", 0, u"SELECT 'abc", PC_IN_STRING},
        {"closes_string", PC_IN_STRING, u"def' FROM t", 0},
        {"double_quote_continues", 0, u"SELECT \"abc", PC_IN_DQ_STRING},
        {"double_quote_closes", PC_IN_DQ_STRING, u"def\" FROM t", 0},
        {"q_string_opens", 0, u"SELECT q'[it's", PC_IN_Q_STRING},
        {"q_string_closes", PC_IN_Q_STRING, u"done]' FROM t", 0},
        // Any delimiter, and the national form: the quote ends only at
        // its own delimiter and quote, whatever quotes stand inside.
        {"national_q_string_opens", 0, u"SELECT nq'{it's; --", PC_IN_Q_STRING | (DWORD{u'}'} << PC_TAG_SHIFT)},
        {"other_delimiter_ignores_bracket", PC_IN_Q_STRING | (DWORD{u'!'} << PC_TAG_SHIFT), u"x]' y",
         PC_IN_Q_STRING | (DWORD{u'!'} << PC_TAG_SHIFT)},
        {"other_delimiter_closes", PC_IN_Q_STRING | (DWORD{u'!'} << PC_TAG_SHIFT), u"x!' FROM t", 0},
        {"upper_national_closes_on_line", 0, u"SELECT NQ'<a'b>' FROM t", 0},
        {"line_comment_hides_opener", 0, u"SELECT 1 -- /* not a comment", 0},
        {"quote_inside_comment", PC_IN_COMMENT, u"it's */", 0},
        {"empty_keeps_state", PC_IN_STRING, u"", PC_IN_STRING},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // ParseLine gets a pointer from c_str(), and a string_view does not promise the
        // terminating NUL.
        const std::u16string text(c.line);
        // First without a run list, for the cookie alone; the second call below collects runs as
        // well and must arrive at the same state.
        EXPECT_EQ(colorizer.ParseLine(c.cookie_in, text.c_str(), 0, static_cast<int>(text.size()), nullptr, -1, -1),
                  c.cookie_out);
        std::vector<SColorRun> runs;
        // The mask keeps the state and the delimiter tag, which the q-quote rows compare too;
        // other bits of the result are left out of the check.
        EXPECT_EQ(colorizer.ParseLine(c.cookie_in, text.c_str(), 0, static_cast<int>(text.size()), &runs, 0, 200) &
                      PC_STATE_MASK,
                  c.cookie_out);
    }
}

// Painting runs while the connection's worker reloads the objects (a local
// event loop waiting for the load): it reads the copy the worker published
// last, never the cache being emptied and filled.
TEST_F(SqlColorizer, ObjectColoursComeFromThePublishedObjects) {
    SDbObject orders;
    orders.Set(u"main", u"main", u"orders", nullptr, OBJ_TABLE, 0);
    dialect->Objects.Insert(orders);
    const std::u16string line = u"FROM orders";
    // The word starts at offset 5, after "FROM ", and is 6 characters long.
    const auto kind = [&] { return colorizer.GetObjectColorKind(line.c_str() + 5, 6, line.c_str(), 5); };
    EXPECT_EQ(kind(), EK_TEXT) << "nothing published yet";
    dialect->Objects.Publish();
    EXPECT_EQ(kind(), EK_TABLE);
    dialect->Objects.Clear(); // a reload begins on the worker
    EXPECT_EQ(kind(), EK_TABLE) << "the published copy stays while the cache is refilled";
    // Publishing the emptied cache replaces the old copy, so the name loses its table colour only
    // now.
    dialect->Objects.Publish();
    EXPECT_EQ(kind(), EK_TEXT);
}

// Positions in the text: SELECT at 0, the string at 17, t at 26, WHERE at 28 and the comment from
// 34, so 35 is its second dash.
TEST_F(SqlColorizer, RunsColourKeywordsStringsCommentsAndFunctions) {
    const std::u16string text = u"SELECT count(x), 'a' FROM t WHERE -- note";
    std::vector<SColorRun> runs;
    colorizer.ParseLine(0, text.c_str(), 0, static_cast<int>(text.size()), &runs, 0, 200);
    EXPECT_EQ(ColorAt(runs, 0), colorizer.GetColor(EK_KEYWORD));
    EXPECT_EQ(ColorAt(runs, 17), colorizer.GetColor(EK_STRING));
    EXPECT_EQ(ColorAt(runs, 28), colorizer.GetColor(EK_KEYWORD)) << "WHERE";
    EXPECT_EQ(ColorAt(runs, 26), colorizer.GetColor(EK_TEXT)) << "t";
    EXPECT_EQ(ColorAt(runs, 35), colorizer.GetColor(EK_COMMENT));
    // Without a connection every word is plain.
    CSqlSyntaxColorizer plain;
    // Emptied so that the checks below see the runs of the second scan alone.
    runs.clear();
    plain.ParseLine(0, text.c_str(), 0, static_cast<int>(text.size()), &runs, 0, 200);
    EXPECT_EQ(ColorAt(runs, 0), plain.GetColor(EK_TEXT));
    // Strings need no keyword list, so they keep their colour without a dialect.
    EXPECT_EQ(ColorAt(runs, 17), plain.GetColor(EK_STRING));
    // Runs never repeat a colour pair and start in order.
    for (size_t idx = 1; idx < runs.size(); ++idx) {
        // Strictly rising starts also rule out two runs at the same position, where ColorAt would
        // skip the first.
        EXPECT_LT(runs[idx - 1].start, runs[idx].start);
        EXPECT_FALSE(runs[idx - 1].text == runs[idx].text && runs[idx - 1].back == runs[idx].back);
    }
}

// The bit 0x20000 gives the function colour only when the second argument is true. With 0x10000
// set as well, as in 0x30000, the word is still a keyword though that argument is false.
TEST_F(SqlColorizer, KeywordKindsFromFlags) {
    EXPECT_EQ(CSqlSyntaxColorizer::KeywordColorKind(0x10000, false), EK_KEYWORD);
    EXPECT_EQ(CSqlSyntaxColorizer::KeywordColorKind(0x20000, true), EK_FUNCTION);
    EXPECT_EQ(CSqlSyntaxColorizer::KeywordColorKind(0x20000, false), EK_TEXT);
    EXPECT_EQ(CSqlSyntaxColorizer::KeywordColorKind(0x30000, false), EK_KEYWORD);
    EXPECT_EQ(CSqlSyntaxColorizer::KeywordColorKind(0x100000, false), EK_COMMAND);
    EXPECT_EQ(CSqlSyntaxColorizer::KeywordColorKind(0x1000000, false), EK_SUBST_VARIABLE);
}

// MarkAll returns the slot it filled, from 0 to 3, -1 when it removed a mark and -2 for an empty
// text.
TEST_F(SqlColorizer, MarkAllCyclesSlots) {
    EXPECT_EQ(colorizer.MarkAll(CString()), -2);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(colorizer.MarkAll(CString(std::u16string(1, u'a' + slot))), slot);
    }
    // The letters a to d fill the four slots, so "E" takes slot 0 from "a".
    EXPECT_EQ(colorizer.MarkAll(CString(u"E")), 0) << "all full: the next slot in turn";
    EXPECT_EQ(colorizer.MarkAll(CString(u"e")), -1) << "marking again unmarks, ignoring case";
    const std::u16string text = u"x b y";
    std::vector<SColorRun> runs;
    colorizer.ParseLine(0, text.c_str(), 0, 5, &runs, 0, 200);
    bool marked = false;
    for (const SColorRun& run : runs) {
        // With slot 0 unmarked again, "b" still holds slot 1, so the run at its position 2 must
        // have the second mark colour as its background.
        marked |= run.start == 2 && run.back == colorizer.GetColor(EK_MARK_FIRST + 1);
    }
    EXPECT_TRUE(marked);
}

TEST(SqlMatching, BlockKeywordsAndRegions) {
    CTestTextView view;
    view.SetText(
        u"BEGIN\n  SELECT CASE WHEN 1 THEN 2 END;\n  BEGIN\n  END;\nEND\n--#region setup\nx\n--#endregion setup");
    view.UseDialect(DBMS_SQLITE);
    CSqlSyntaxColorizer& colorizer = view.Colorizer();
    ASSERT_TRUE(colorizer.UpdateMatch({2, 0}, EO_MATCH_BLOCKS));
    SMatchRange range = colorizer.GetRange();
    EXPECT_EQ(range.start_length, 5);
    EXPECT_EQ(range.end_line, 4) << "the inner CASE and BEGIN are skipped";
    EXPECT_EQ(range.end_column, 0);
    EXPECT_EQ(range.end_length, 3);
    ASSERT_TRUE(colorizer.UpdateMatch({0, 5}, EO_MATCH_BLOCKS));
    range = colorizer.GetRange();
    EXPECT_EQ(range.start_line, 5);
    EXPECT_EQ(range.end_line, 7);
    EXPECT_EQ(range.end_length, 0);
    // From the end region upwards.
    ASSERT_TRUE(colorizer.UpdateMatch({0, 7}, EO_MATCH_BLOCKS));
    EXPECT_EQ(colorizer.GetRange().start_line, 5);
    // Without the option nothing is matched.
    colorizer.UpdateMatch({0, 5}, 0);
    // The call before had found a region, so this also shows that an update without the option
    // drops the old range.
    EXPECT_FALSE(colorizer.GetRange().IsSet());
    // A bracket inside a string is not matched.
    view.SetText(u"SELECT '(' , (1)");
    // Column 8 is the bracket between the quotes; column 13 is the one before the 1, whose partner
    // stands at column 15.
    EXPECT_FALSE(colorizer.MatchBracket({8, 0}, u'(', u')', EO_MATCH_PARENTHESIS));
    EXPECT_TRUE(colorizer.MatchBracket({13, 0}, u'(', u')', EO_MATCH_PARENTHESIS));
}

} // namespace
