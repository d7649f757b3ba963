// Scripts to colours: every column of every line gets a colour letter, and
// the parse cookie carries comments and strings from line to line, also
// through a long buffer that an edit re-parses.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/sql_lexer.h"
#include "dialects/text_source.h"
#include "editor/gui/tests/text_view_fixture.h"

namespace {

// Letters of the colour kinds: K keyword, F function, C comment, S string,
// M command, V variable, '.' plain text.
class ColourTable {
public:
    explicit ColourTable(const CSqlSyntaxColorizer& colorizer) {
        const std::pair<int, char> kinds[] = {{EK_TEXT, '.'},    {EK_KEYWORD, 'K'}, {EK_FUNCTION, 'F'},
                                              {EK_COMMENT, 'C'}, {EK_STRING, 'S'},  {EK_COMMAND, 'M'},
                                              {EK_VARIABLE, 'V'}};
        for (const auto& [kind, letter] : kinds) {
            m_letters.emplace(colorizer.GetColor(kind), letter);
        }
    }
    // True when every kind has a colour of its own, so letters are exact.
    bool Distinct() const {
        return m_letters.size() == 7;
    }
    std::string Letters(const std::vector<SColorRun>& runs, int length) const {
        std::string out;
        size_t run = 0;
        for (int column = 0; column < length; ++column) {
            while (run + 1 < runs.size() && runs[run + 1].start <= column) {
                ++run;
            }
            if (runs.empty() || runs[run].start > column) {
                out += '?';
                continue;
            }
            const auto found = m_letters.find(runs[run].text);
            out += found == m_letters.end() ? '?' : found->second;
        }
        return out;
    }

private:
    std::map<COLORREF, char> m_letters;
};

struct SColourCase {
    const char* name;
    bool with_dialect;
    std::vector<std::u16string> lines;
    std::vector<std::string> colours; // one string per line
    std::vector<DWORD> cookies;       // state at the end of each line
};

TEST(ColourTables, LinesToRunsAndCookies) {
    const SColourCase kCases[] = {
        {"block_comment_spans_lines",
         true,
         {u"SELECT 1 /* one", u"  still FROM", u"end */ FROM t"},
         {"KKKKKK...CCCCCC", "CCCCCCCCCCCC", "CCCCCC.KKKK.."},
         {PC_IN_COMMENT, PC_IN_COMMENT, 0}},
        {"comment_closes_and_reopens",
         true,
         {u"/* a */ SELECT /* b", u"c */ FROM"},
         {"CCCCCCC.KKKKKK.CCCC", "CCCC.KKKK"},
         {PC_IN_COMMENT, 0}},
        {"opener_star_does_not_close", true, {u"/*/ still", u"x */"}, {"CCCCCCCCC", "CCCC"}, {PC_IN_COMMENT, 0}},
        {"single_quote_string_spans_lines",
         true,
         {u"SELECT 'ab", u"", u"cd' FROM t"},
         {"KKKKKK.SSS", "", "SSS.KKKK.."},
         {PC_IN_STRING, PC_IN_STRING, 0}},
        {"double_quote_spans_lines",
         true,
         {u"SELECT \"ab", u"cd\" FROM t"},
         {"KKKKKK.SSS", "SSS.KKKK.."},
         {PC_IN_DQ_STRING, 0}},
        {"backquote_spans_lines",
         true,
         {u"SELECT `a", u"'b` FROM t"},
         {"KKKKKK...", "....KKKK.."},
         {PC_IN_BACKQUOTE, 0}},
        {"q_quote_string_spans_lines",
         true,
         {u"SELECT q'[it's", u"x]' FROM t"},
         {"KKKKKK.SSSSSSS", "SSS.KKKK.."},
         {PC_IN_Q_STRING, 0}},
        {"line_comment_hides_a_block_opener",
         true,
         {u"SELECT 1 -- x /*", u"FROM t"},
         {"KKKKKK...CCCCCCC", "KKKK.."},
         {0, 0}},
        {"quotes_inside_a_comment_open_nothing",
         true,
         {u"/* it's", u"*/ SELECT 'a'"},
         {"CCCCCCC", "CC.KKKKKK.SSS"},
         {PC_IN_COMMENT, 0}},
        {"comment_opener_inside_a_string_opens_nothing", true, {u"SELECT '/*' FROM t"}, {"KKKKKK.SSSS.KKKK.."}, {0}},
        {"command_word_then_plain", true, {u"cmd /c dir"}, {"MMM......."}, {0}},
        {"function_needs_its_bracket", true, {u"SELECT max(a), max"}, {"KKKKKK.FFF........"}, {0}},
        // No connection: words stay plain, block comments still colour.
        {"without_dialect",
         false,
         {u"SELECT 'x' /* a", u"b */ FROM t"},
         {".......SSS.CCCC", "CCCC......."},
         {PC_IN_COMMENT, 0}},
        // A dollar-quoted body is coloured as the SQL it holds; its
        // semicolons and quotes change no state.
        {"dollar_quoted_body",
         true,
         {u"CREATE FUNCTION f() AS $$", u"  SELECT 'a;b';", u"$$;"},
         {"KKKKKK.KKKKKKKK.....KK...", "..KKKKKK.SSSSS.", "..."},
         {0, 0, 0}},
    };
    std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(DBMS_SQLITE);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CSqlSyntaxColorizer colorizer;
        colorizer.SetDialect(c.with_dialect ? dialect.get() : nullptr);
        const ColourTable table(colorizer);
        ASSERT_TRUE(table.Distinct());
        DWORD cookie = 0;
        for (size_t line = 0; line < c.lines.size(); ++line) {
            SCOPED_TRACE(line);
            const std::u16string& text = c.lines[line];
            const int length = static_cast<int>(text.size());
            std::vector<SColorRun> runs;
            const DWORD drawn =
                colorizer.ParseLine(cookie, text.c_str(), static_cast<int>(line), length, &runs, 0, 200);
            // The buffer's re-parse (no output) reaches the same state.
            const DWORD parsed =
                colorizer.ParseLine(cookie, text.c_str(), static_cast<int>(line), length, nullptr, -1, -1);
            EXPECT_EQ(table.Letters(runs, length), c.colours[line]);
            EXPECT_EQ(parsed, c.cookies[line]);
            EXPECT_EQ(drawn & PC_STATE_MASK, parsed);
            cookie = parsed;
        }
    }
}

// The string and comment rules of the dialect colour its scripts.
TEST(ColourTables, DialectStringAndCommentRules) {
    struct SCase {
        const char* name;
        DBMS_TYPE type;
        std::vector<std::u16string> lines;
        std::vector<std::string> colours;
        std::vector<DWORD> cookies;
    };
    const SCase kCases[] = {
        {"mysql_backslash_quote", DBMS_MYSQL, {u"SELECT 'it\\'s' x"}, {"KKKKKK.SSSSSSS.."}, {0}},
        {"mysql_backslash_quote_spans_lines",
         DBMS_MYSQL,
         {u"SELECT 'a\\'", u"b' x"},
         {"KKKKKK.SSSS", "SS.."},
         {PC_IN_STRING | PC_ESCAPES, 0}},
        {"mysql_executable_comment",
         DBMS_MYSQL,
         {u"/*!40101 SET", u"NAMES x */;"},
         {"CCCCCCCC.KKK", "........CC."},
         {PC_IN_EXEC_COMMENT, 0}},
        {"postgres_escape_string", DBMS_POSTGRESQL, {u"SELECT E'a\\'b' x"}, {"KKKKKK.SSSSSSS.."}, {0}},
        {"postgres_plain_string_backslash", DBMS_POSTGRESQL, {u"SELECT 'a\\' x"}, {"KKKKKK.SSSS.."}, {0}},
        {"postgres_nested_comment",
         DBMS_POSTGRESQL,
         {u"/* a /* b", u"*/ c", u"*/ SELECT"},
         {"CCCCCCCCC", "CCCC", "CC.KKKKKK"},
         {PC_IN_COMMENT | (1u << PC_DEPTH_SHIFT), PC_IN_COMMENT, 0}},
        {"postgres_dollar_quote",
         DBMS_POSTGRESQL,
         {u"SELECT $f$ 'a", u"$$ b $f$ x"},
         {"KKKKKK.SSSSSS", "SSSSSSSS.."},
         {PC_IN_DOLLAR, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.type);
        CSqlSyntaxColorizer colorizer;
        colorizer.SetDialect(dialect.get());
        const ColourTable table(colorizer);
        DWORD cookie = 0;
        for (size_t line = 0; line < c.lines.size(); ++line) {
            SCOPED_TRACE(line);
            const std::u16string& text = c.lines[line];
            const int length = static_cast<int>(text.size());
            std::vector<SColorRun> runs;
            colorizer.ParseLine(cookie, text.c_str(), static_cast<int>(line), length, &runs, 0, 200);
            const DWORD parsed =
                colorizer.ParseLine(cookie, text.c_str(), static_cast<int>(line), length, nullptr, -1, -1);
            EXPECT_EQ(table.Letters(runs, length), c.colours[line]);
            // The dollar tag's hash is the colouriser's own business.
            EXPECT_EQ(parsed & ~PC_TAG_MASK, c.cookies[line]);
            cookie = parsed;
        }
    }
}

// What the colouring shows as a string is what the lexer, with the same
// dialect, reads as one: the characters inside TK_STRING tokens and those
// coloured as strings are the same, line by line, in each dialect's scripts.
TEST(ColourTables, StringsAgreeWithTheLexer) {
    struct SCase {
        const char* name;
        DBMS_TYPE type;
        std::u16string script;
    };
    const SCase kCases[] = {
        {"mysql", DBMS_MYSQL,
         u"SELECT 'it\\'s; fine', \"a\\\"b\nc\" FROM t;\n/*!40101 SET @x = 'y' */;\nSELECT `n'a\nme`, 'z' -- 'q\n"},
        {"postgres", DBMS_POSTGRESQL,
         u"SELECT E'it\\'s', 'C:\\' FROM t;\n/* a /* 'b */ c */ SELECT $$x\n'y$$, $t$ $$ $t$;\n"
         u"CREATE TABLE \"multi\nline\" (a text DEFAULT 'q');\n"},
        {"sqlite", DBMS_SQLITE, u"SELECT 'a\nb', \"c\nd\" FROM t; -- 'x\nSELECT 'it''s' /* 'z */;\n"},
        {"sql_server", DBMS_SQL_SERVER, u"SELECT 'a', \"b\nc\" FROM [t'x]\nGO\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.type);
        // The lexer's view: every character inside a string token.
        std::string lexed(c.script.size(), '.');
        {
            KSqlLexer lexer;
            CStringSource source(c.script.c_str());
            lexer.Start(&source, dialect.get());
            for (int kind = lexer.NextToken(false); kind != TK_END; kind = lexer.NextToken(false)) {
                if (kind == TK_STRING) {
                    for (int at = source.GetTokenStart(); at < source.GetPosition(); ++at) {
                        lexed[static_cast<size_t>(at)] = 'S';
                    }
                }
            }
        }
        // The colouring's view, line by line with the cookie between.
        CSqlSyntaxColorizer colorizer;
        colorizer.SetDialect(dialect.get());
        const ColourTable table(colorizer);
        std::string coloured;
        DWORD cookie = 0;
        size_t start = 0;
        for (int line = 0; start <= c.script.size(); ++line) {
            size_t end = c.script.find(u'\n', start);
            if (end == std::u16string::npos) {
                end = c.script.size();
            }
            const std::u16string text = c.script.substr(start, end - start);
            const int length = static_cast<int>(text.size());
            std::vector<SColorRun> runs;
            cookie = colorizer.ParseLine(cookie, text.c_str(), line, length, &runs, 0, 200);
            std::string letters = table.Letters(runs, length);
            for (char& letter : letters) {
                letter = letter == 'S' ? 'S' : '.';
            }
            coloured += letters;
            if (end < c.script.size()) {
                // A line feed inside a string belongs to it for both.
                coloured += lexed[end];
            }
            start = end + 1;
        }
        EXPECT_EQ(coloured, lexed);
    }
}

// A long script with a comment opened on its first line and closed on line
// kClose: the buffer's cookies and the drawn colours of every line.
class LongComment : public ::testing::Test {
protected:
    static constexpr int kLines = 3000;
    static constexpr int kClose = 2400;

    void SetUp() override {
        std::u16string text;
        for (int line = 0; line < kLines; ++line) {
            text += line == kClose ? u"end */ SELECT b FROM t" : u"SELECT a FROM t WHERE x = 'y'";
            text += line + 1 < kLines ? u"\n" : u"";
        }
        view.resize(600, 300);
        view.SetText(text);
        view.UseDialect(DBMS_SQLITE);
    }
    // Colours of a line as the drawing asks for them: from the stored cookie
    // of the line above.
    std::string Colours(int line) {
        CTextBuffer& buffer = view.Buffer();
        std::vector<SColorRun> runs;
        const DWORD cookie = line > 0 ? buffer.GetParseCookie(line - 1) : 0;
        view.Colorizer().ParseLine(cookie, buffer.GetLineText(line), line, buffer.GetLineLength(line), &runs, 0, 200);
        return ColourTable(view.Colorizer()).Letters(runs, buffer.GetLineLength(line));
    }
    int FirstLineWithState(int from, int to, bool in_comment) {
        for (int line = from; line < to; ++line) {
            if (((view.Buffer().GetParseCookie(line) & PC_IN_COMMENT) != 0) == in_comment) {
                return line;
            }
        }
        return -1;
    }
    CTestTextView view;
};

TEST_F(LongComment, OpeningAtTheTopColoursDownToTheClose) {
    CTextBuffer& buffer = view.Buffer();
    const std::string plain = "KKKKKK...KKKK...KKKKK.....SSS";
    ASSERT_EQ(Colours(0), plain);
    EXPECT_EQ(FirstLineWithState(0, kLines, /*in_comment=*/true), -1);

    // "/*" typed at the very top: every line down to the close is comment.
    STextPos end;
    ASSERT_TRUE(buffer.InsertText(0, 0, 0, u"/*", 2, end));
    EXPECT_EQ(FirstLineWithState(0, kClose, /*in_comment=*/false), -1);
    EXPECT_EQ(FirstLineWithState(kClose, kLines, /*in_comment=*/true), -1);
    const std::string all_comment(29, 'C');
    for (const int line : {1, 2, kClose / 2, kClose - 1}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Colours(line), all_comment);
    }
    EXPECT_EQ(Colours(kClose), "CCCCCC.KKKKKK...KKKK..");
    EXPECT_EQ(Colours(kClose + 1), plain);
    EXPECT_EQ(Colours(kLines - 1), plain);

    // Closing it early on line 10 gives lines 11 on their colours back, and
    // the old closer on kClose now opens nothing.
    ASSERT_TRUE(buffer.InsertText(0, 10, 0, u"*/", 2, end));
    EXPECT_EQ(FirstLineWithState(10, kLines, /*in_comment=*/true), -1);
    EXPECT_EQ(Colours(11), plain);
    EXPECT_EQ(Colours(kClose).substr(7), "KKKKKK...KKKK..") << "\"end */\" is plain words again";

    // Taking the opener away again restores the first state.
    ASSERT_TRUE(buffer.DeleteText({0, 0}, {2, 0}));
    ASSERT_TRUE(buffer.DeleteText({0, 10}, {2, 10}));
    EXPECT_EQ(FirstLineWithState(0, kLines, /*in_comment=*/true), -1);
    EXPECT_EQ(Colours(kClose / 2), plain);
}

TEST_F(LongComment, ScrolledIntoTheCommentDrawsNoKeywords) {
    view.show();
    view.SetFont(SharpFont("DejaVu Sans Mono", 12));
    STextPos end;
    ASSERT_TRUE(view.Buffer().InsertText(0, 0, 0, u"/*", 2, end));
    const COLORREF keyword = view.Colorizer().GetColor(EK_KEYWORD);
    const COLORREF comment = view.Colorizer().GetColor(EK_COMMENT);
    const QPoint origin = view.ViewportOrigin();
    const QRect text_area(origin.x() + view.GetMarginWidth(), origin.y(),
                          view.viewport()->width() - view.GetMarginWidth(), view.viewport()->height());
    view.SetTopLine(kClose / 2);
    QImage image = view.Render();
    EXPECT_FALSE(HasPixel(image, text_area, keyword));
    EXPECT_TRUE(HasPixel(image, text_area, comment));
    // Just past the close the keywords are back.
    view.SetTopLine(kClose + 1);
    image = view.Render();
    EXPECT_TRUE(HasPixel(image, text_area, keyword));
    EXPECT_FALSE(HasPixel(image, text_area, comment));
}

// One line of 4000 columns scrolled to its middle: the long plain runs on
// both sides are drawn where they are visible, and the string between them
// lands on its own columns.
TEST(LongLine, ScrolledToTheMiddleDrawsRunsInPlace) {
    CTestTextView view;
    view.resize(600, 200);
    view.show();
    view.SetFont(SharpFont("DejaVu Sans Mono", 12));
    std::u16string text;
    for (int idx = 0; idx < 1000; ++idx) {
        text += u"x ";
    }
    constexpr int kStringColumn = 2000;
    text += u"'abc'";
    for (int idx = 0; idx < 1000; ++idx) {
        text += u" x";
    }
    view.SetText(text);
    view.SetLeftColumn(kStringColumn - 10);
    ASSERT_EQ(view.GetLeftColumn(), kStringColumn - 10);
    const QImage image = view.Render();
    const QPoint origin = view.ViewportOrigin();
    const int height = view.GetLineHeight();
    const COLORREF string = view.Colorizer().GetColor(EK_STRING);
    const COLORREF plain = view.Colorizer().GetColor(EK_TEXT);
    const int string_left = origin.x() + view.ColumnToX(0, kStringColumn);
    const int string_right = origin.x() + view.ColumnToX(0, kStringColumn + 5);
    const int text_left = origin.x() + view.GetMarginWidth();
    const int text_right = origin.x() + view.viewport()->width();
    EXPECT_GT(CountPixels(image, QRect(string_left, origin.y(), string_right - string_left, height), string), 0);
    EXPECT_EQ(CountPixels(image, QRect(text_left, origin.y(), string_left - text_left, height), string), 0);
    EXPECT_EQ(CountPixels(image, QRect(string_right, origin.y(), text_right - string_right, height), string), 0);
    EXPECT_GT(CountPixels(image, QRect(text_left, origin.y(), string_left - text_left, height), plain), 0)
        << "the plain run left of the string";
    EXPECT_GT(CountPixels(image, QRect(string_right, origin.y(), text_right - string_right, height), plain), 0)
        << "the plain run right of the string";
}

} // namespace
