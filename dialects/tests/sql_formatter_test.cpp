// The SQL formatter: over a corpus of real scripts of several dialects, under
// several option words, formatting changes no token but the case of keywords
// and function names, and formatting a formatted text gives it back; plus a
// table of layouts that matter to the user.

#include "dialects/sql_formatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/fuzz/format_tokens.h"
#include "dialects/keyword_tables.h"
#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// A file that can't be read fails the test through EXPECT, which does not stop it, so the caller
// then gets an empty text. A loop over that text does nothing, which is why a caller that needs
// content has to check for it.
std::u16string ReadCorpus(const char* file_name) {
    // The default folder is relative, so without TW_TEST_DATA the tests have to run from the
    // directory that holds dialects/.
    const char* folder = std::getenv("TW_TEST_DATA");
    const std::string path = std::string(folder ? folder : "dialects/tests/data") + "/" + file_name;
    // Binary mode keeps the line ends as they are in the file, so the formatter meets the same
    // characters on every platform.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return Utf8ToUtf16(bytes.str());
}

// A new formatter for each call keeps anything one formatting leaves behind from reaching the
// next, so a second pass over a text depends on the text and the options alone.
std::u16string Format(CSQLScriptor& dialect, DWORD options, const std::u16string& text) {
    KSqlFormatter formatter;
    formatter.SetOptions(options);
    formatter.Format(dialect, text.c_str());
    // The output is copied because the view refers to the formatter's buffer, and the formatter
    // ends with this function.
    return std::u16string(formatter.GetOutput().View());
}

// Where the token streams part, with the tokens around it; empty when equal.
std::string TokenDifference(CSQLScriptor& dialect, const std::u16string& input, const std::u16string& output) {
    // The result carries both token lists as well as the index where they part, so nothing has to
    // be read again for the message.
    const std::optional<STokenParting> parting = FindTokenParting(dialect, input, output);
    if (!parting) {
        return {};
    }
    const std::size_t index = parting->index;
    const std::vector<SFormatToken>& before = parting->before;
    const std::vector<SFormatToken>& after = parting->after;
    // When one list is the beginning of the other, the index lies just past the end of the shorter
    // one and there is no pair of tokens to show. This check also keeps the [index] reads below in
    // range.
    if (index >= before.size() || index >= after.size()) {
        return "token count " + std::to_string(before.size()) + " became " + std::to_string(after.size());
    }
    std::string context;
    // Up to three tokens before the parting are shown for context. The test on index keeps the
    // unsigned subtraction from wrapping: index 1 starts at 0, index 5 starts at 2.
    for (std::size_t near = index >= 3 ? index - 3 : 0; near <= index; ++near) {
        // The lists agree before the index, so the context needs to come from one of them only.
        context += " [" + U8(before[near].text) + "]";
    }
    return "token " + std::to_string(index) + " was " + context + " (kind " + std::to_string(before[index].kind) +
           ") and became [" + U8(after[index].text) + "] (kind " + std::to_string(after[index].kind) + ")";
}

// Where two texts part, as a line number and both lines.
std::string TextDifference(const std::u16string& first, const std::u16string& second) {
    std::size_t line_start = 0;
    int line = 1;
    const std::size_t count = std::min(first.size(), second.size());
    for (std::size_t index = 0; index < count; ++index) {
        if (first[index] != second[index]) {
            const auto line_of = [&](const std::u16string& text) {
                // On a last line without a line feed, find gives npos; less line_start that is
                // still more than the characters left, and substr then stops at the end of the
                // text.
                return U8(text.substr(line_start, text.find(u'\n', line_start) - line_start));
            };
            return "line " + std::to_string(line) + ": [" + line_of(first) + "] then [" + line_of(second) + "]";
        }
        if (first[index] == u'\n') {
            ++line;
            line_start = index + 1;
        }
    }
    // No difference within the shared length means the texts are equal or one begins with the
    // whole of the other, and then there is no pair of lines to show.
    return first.size() == second.size() ? std::string() : "lengths differ";
}

// The dbms picks the dialect the file is both formatted and compared with; a token's kind depends
// on it, so a file read with another dialect would test something else.
struct SCorpusFile {
    const char* file_name;
    DBMS_TYPE dbms;
};

// The ANSI script has no dialect of its own here and is read as PostgreSQL. A file added to this
// list is taken up by the corpus tests without further changes.
const SCorpusFile kCorpus[] = {
    {"format_corpus_ansi.sql", DBMS_POSTGRESQL}, {"format_corpus_sqlserver.sql", DBMS_SQL_SERVER},
    {"format_corpus_oracle.sql", DBMS_ORACLE},   {"format_corpus_mysql.sql", DBMS_MYSQL},
    {"format_corpus_db2.sql", DBMS_DB2_LUW},
};

// Most layouts below and the tests of cut and deeply nested scripts use this word, so a change to
// kDefaultFormatterOptions shows up in many expected texts at once.
constexpr DWORD kDefaultUpper = kDefaultFormatterOptions | FMT_KEYWORDS_UPPER;

struct SOptionSet {
    const char* name;
    DWORD options;
};

// The sets pull in opposite directions. Added line ends can leave a word or a "/" alone on its
// line, where the lexer may read it as a batch separator, while the tight options can push two
// tokens together until they read as another one. The same AND or OR is broken before in one set
// and after in another.
const SOptionSet kOptionSets[] = {
    {"default_capitalized", kDefaultFormatterOptions | FMT_KEYWORDS_UPPER},
    {"default_lower", kDefaultFormatterOptions},
    {"everything_broken", FMT_AFTER_SELECT | FMT_AFTER_COMMA | FMT_BEFORE_AND_OR | FMT_FORMAT_CASE |
                              FMT_OPERATORS_SPACED | FMT_BLANKS_AROUND_COMMA | FMT_BLANKS_AROUND_PARENS |
                              FMT_KEYWORDS_UPPER | FMT_FUNCTIONS_UPPER},
    {"after_and_or", FMT_AFTER_AND_OR | FMT_BLANK_BEFORE_COMMA | FMT_BLANKS_INSIDE_PARENS | FMT_FUNCTIONS_UPPER},
    {"all_tight", FMT_OPERATORS_TIGHT | FMT_COMMAS_TIGHT | FMT_PARENS_TIGHT},
};

// Two properties are checked for each file and option set: the tokens of the result match those of
// the input, and formatting the result once more changes nothing.
TEST(SqlFormatter, CorpusKeepsTokensAndIsStable) {
    for (const SCorpusFile& file : kCorpus) {
        SCOPED_TRACE(file.file_name);
        const std::u16string corpus = ReadCorpus(file.file_name);
        // An empty corpus would meet both properties trivially, so an unread or emptied file has
        // to stop the test here.
        ASSERT_FALSE(corpus.empty());
        const auto dialect = CreateScriptor(file.dbms);
        for (const SOptionSet& set : kOptionSets) {
            SCOPED_TRACE(set.name);
            const std::u16string once = Format(*dialect, set.options, corpus);
            EXPECT_EQ(TokenDifference(*dialect, corpus, once), "");
            const std::u16string twice = Format(*dialect, set.options, once);
            // The tokens of the second result need no check of their own: if the texts are equal,
            // so are their tokens.
            EXPECT_EQ(TextDifference(once, twice), "");
        }
    }
}

// Scripts cut short at every line: unclosed blocks, groups, strings and
// comments keep their tokens and format stably too.
TEST(SqlFormatter, CorpusCutAtEveryLine) {
    for (const SCorpusFile& file : kCorpus) {
        SCOPED_TRACE(file.file_name);
        const std::u16string corpus = ReadCorpus(file.file_name);
        const auto dialect = CreateScriptor(file.dbms);
        // Counts along with the cuts for the failure message only.
        int line = 0;
        // The cuts fall on the line feeds, and substr leaves the line feed itself out, so the part
        // ends without one. Each cut formats the script again from its start, which makes this
        // test's time grow much faster than the corpus does; it runs with a single option set.
        for (std::size_t cut = corpus.find(u'\n'); cut != std::u16string::npos; cut = corpus.find(u'\n', cut + 1)) {
            ++line;
            // Cut inside the line as well: after its first half.
            const std::size_t line_start =
                corpus.rfind(u'\n', cut - 1) == std::u16string::npos ? 0 : corpus.rfind(u'\n', cut - 1) + 1;
            // The second end lies halfway along the line: a line that starts at 10 and has its
            // line feed at 20 is cut at 20 and at 15. That second cut can fall inside a word, a
            // string or a comment opener.
            for (const std::size_t end : {cut, line_start + (cut - line_start) / 2}) {
                const std::u16string part = corpus.substr(0, end);
                const std::u16string once = Format(*dialect, kDefaultUpper, part);
                const std::string tokens = TokenDifference(*dialect, part, once);
                const std::string stable = TextDifference(once, Format(*dialect, kDefaultUpper, once));
                if (!tokens.empty() || !stable.empty()) {
                    ADD_FAILURE() << "cut at line " << line << " (" << end << "): " << tokens << " " << stable;
                    // Leaves only the loop over the two ends, so a line is reported once and the
                    // following lines are still tried.
                    break;
                }
            }
        }
    }
}

// Generated scripts nest deeper than any layout: they format without
// running out of stack, keep their tokens and stay stable.
TEST(SqlFormatter, DeepNesting) {
    // Deep enough that a formatter or lexer that called itself for each level would risk running
    // out of stack; what follows the nesting has to live on the heap.
    constexpr int kDepth = 20000;
    struct SDeepCase {
        const char* name;
        std::u16string open;
        // An empty close gives a text that opens levels and never ends them.
        std::u16string close;
    };
    const SDeepCase kCases[] = {
        {"parentheses", u"(", u")"},
        {"unclosed_parentheses", u"(", u""},
        {"subqueries", u"SELECT a FROM (", u") x"},
        {"blocks", u"BEGIN ", u" END"},
        {"cases", u"CASE WHEN a THEN ", u" END"},
    };
    const auto dialect = CreateScriptor(DBMS_POSTGRESQL);
    for (const SDeepCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        for (int level = 0; level < kDepth; ++level) {
            text += c.open;
        }
        // The 1 is the innermost content. At a depth of two the "parentheses" case reads "((1))"
        // and the "subqueries" case "SELECT a FROM (SELECT a FROM (1) x) x".
        text += u"1";
        for (int level = 0; level < kDepth; ++level) {
            text += c.close;
        }
        const std::u16string once = Format(*dialect, kDefaultUpper, text);
        EXPECT_EQ(TokenDifference(*dialect, text, once), "");
        EXPECT_EQ(TextDifference(once, Format(*dialect, kDefaultUpper, once)), "");
    }
}

// Texts where a layout once changed what the lexer reads or moved on a second
// formatting: a "/" operator left alone on its line (a batch separator
// then), a "[" name open at its line's end swallowing the next line, a "%"
// glued to a keyword, "IF(" set apart from its "(", a "/" line at the top,
// a "/" line that a layout would pull up behind an opening parenthesis.
TEST(SqlFormatter, EdgeTextsKeepTokensAndAreStable) {
    struct SEdgeCase {
        const char* name;
        DBMS_TYPE dbms;
        std::u16string text;
    };
    // A traced example is ";/" for SQL Server. Breaking the line after the semicolon would leave
    // "/" alone on a line, where the lexer reads a batch separator and no longer an operator, so
    // the token check would report a changed kind. The rows are short because the trouble lies in
    // two or three neighbouring tokens; a new row needs only those and the dialect that reads them
    // so.
    const SEdgeCase kCases[] = {
        {"slash_after_semicolon_at_end", DBMS_SQL_SERVER, u";/"},
        {"slash_after_statement_at_end", DBMS_ORACLE, u"select 1 from dual;/"},
        {"slash_after_semicolon_then_line", DBMS_ORACLE, u"-- report\n;/\nselect 2 from dual"},
        {"slash_after_semicolon_then_comment", DBMS_ORACLE, u"select 1 from dual;/ -- again"},
        {"open_bracket_name_then_line", DBMS_SQL_SERVER, u"select name from p[ayroll.staff;\nwith t (a) as (select 1)"},
        {"open_bracket_name_escaped_close", DBMS_SQL_SERVER, u"select a from t where x = [a]]\nand y = 1"},
        {"open_bracket_name_then_line_comment", DBMS_SQL_SERVER, u"select [a, -- first\n    b int"},
        {"percent_after_and", DBMS_POSTGRESQL, u"select a from t where a<=b and%g<>h;"},
        {"if_function_glued", DBMS_SQL_SERVER,
         u"selokt x, rank() over (order by Price)IF(Price > 100, 'a', 'b') from t;"},
        {"if_statement_paren_apart", DBMS_MYSQL, u"drop table IF (/x s;"},
        {"slash_line_at_top", DBMS_ORACLE, u"/\nselect 1 from dual"},
        {"slash_at_top_before_statement", DBMS_DB2_LUW, u"/select name from t;"},
        {"client_delimiter_not_cut", DBMS_MYSQL, u"DELIMITER //\nselect 1 //\nDED //\nDELIMITER ;\nselect 2;\n"},
        {"delimiter_line_opens_quote", DBMS_MYSQL, u"DELIMITER / 'a\nb' select 1;\nselect 2 /\n"},
        {"delimiter_inside_statement", DBMS_MYSQL, u"select a from t where\nDELIMITER //\nselect 1 //\n"},
        {"delimiter_word_after_semicolon", DBMS_MYSQL, u"BEGIN\n  RETURN IFNULL(v, 0);DELIMITER x\nEND //\n"},
        {"slash_before_separator_line", DBMS_ORACLE, u"select a,/\n/\nselect 2 from dual"},
        {"separator_line_under_slash_delimiter", DBMS_MYSQL, u"DELIMITER /\nselect 1 /\nend;\n/\nselect 2"},
        {"delimiter_that_a_line_end_makes_a_comment", DBMS_MYSQL, u"DELIMITER --\nselect 'c' XXX--eSQL)\n/t"},
        {"slash_line_after_open_paren", DBMS_MYSQL, u"INSERT VALUES(),(\n/\n,"},
        {"go_word_before_semicolon", DBMS_SQL_SERVER, u"go;\u00B5\u00B5"},
        {"go_word_with_count_before_semicolon", DBMS_SQL_SERVER, u"select 1\ngo 5;x"},
        {"go_after_semicolon_lower", DBMS_SQL_SERVER, u";go"},
        {"go_after_semicolon_upper", DBMS_SQL_SERVER, u";GO"},
        {"go_after_empty_string", DBMS_SQL_SERVER, u"''GO"},
        {"function_name_also_a_keyword", DBMS_SQL_SERVER, u"Var("},
        {"slash_line_after_go_word", DBMS_SQL_SERVER, u"}GO\n/"},
        {"delimiter_line_after_go_word", DBMS_MYSQL, u"GO\nDELIMITER/"},
    };
    for (const SEdgeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto dialect = CreateScriptor(c.dbms);
        // A text may survive one layout and break under another, since the options decide where a
        // line ends, so each row runs through all the sets.
        for (const SOptionSet& set : kOptionSets) {
            SCOPED_TRACE(set.name);
            const std::u16string once = Format(*dialect, set.options, c.text);
            // The formatted text goes into the message because the tokens alone don't show which
            // line end or blank caused the change.
            EXPECT_EQ(TokenDifference(*dialect, c.text, once), "") << U8(once);
            EXPECT_EQ(TextDifference(once, Format(*dialect, set.options, once)), "");
        }
    }
    // A separator "/" moved to the top reads back as an operator there (the
    // lexer checks for a "/" line only after a line feed); it stays put.
    const auto dialect = CreateScriptor(DBMS_ORACLE);
    const std::u16string once = Format(*dialect, kDefaultUpper, u"\n/\nselect 1 from dual");
    // Only stability is asked for here. The token check is left out because the kind of the slash
    // does change once the line feed before it is gone.
    EXPECT_EQ(TextDifference(once, Format(*dialect, kDefaultUpper, once)), "");
}

// Keeps the corpus from shrinking to the point where the tests above prove little. The count adds
// up the files, so a single small file is no failure.
TEST(SqlFormatter, CorpusHasEnoughStatements) {
    int statements = 0;
    for (const SCorpusFile& file : kCorpus) {
        const std::u16string corpus = ReadCorpus(file.file_name);
        const auto dialect = CreateScriptor(file.dbms);
        for (const SFormatToken& token : FormatTokens(*dialect, corpus)) {
            // The comparison adds 1 or 0. Terminators are counted and not statements, so a last
            // statement without one is left out, and a semicolon inside a block counts too.
            statements += token.kind == TK_SEMICOLON || token.kind == TK_BATCH_SEPARATOR;
        }
    }
    EXPECT_GE(statements, 200);
}

// The expected text is compared character by character, line feeds and trailing blanks included,
// so a change of layout has to be carried into each row it touches.
struct SLayoutCase {
    const char* name;
    DBMS_TYPE dbms;
    DWORD options;
    std::u16string text;
    std::u16string expected;
};

TEST(SqlFormatter, Layouts) {
    const SLayoutCase kCases[] = {
        {"empty_text", DBMS_POSTGRESQL, kDefaultUpper, u"", u""},
        {"final_line_feed_kept_leading_lines_dropped", DBMS_POSTGRESQL, kDefaultUpper, u"\n\n  select a from t\n\n",
         u"SELECT a\nFROM t\n"},
        {"no_final_line_feed", DBMS_POSTGRESQL, kDefaultUpper, u"select a from t", u"SELECT a\nFROM t"},
        {"default_select_list_and_operators", DBMS_POSTGRESQL, kDefaultUpper,
         u"select a,b,count(c) from t where x=1 and y<>2",
         u"SELECT a\n    , b\n    , count (c)\nFROM t\nWHERE x = 1 AND y <> 2"},
        {"keywords_lower_case", DBMS_POSTGRESQL, kDefaultFormatterOptions, u"Select A From T", u"select A\nfrom T"},
        {"function_case_follows_capitalize_procedures", DBMS_POSTGRESQL, kDefaultUpper | FMT_FUNCTIONS_UPPER,
         u"select Count(x), count from t", u"SELECT COUNT (x)\n    , count\nFROM t"},
        {"function_lower_without_capitalize_procedures", DBMS_POSTGRESQL, kDefaultUpper, u"select COUNT(x) from t",
         u"SELECT count (x)\nFROM t"},
        {"line_comment_stays_on_its_line", DBMS_POSTGRESQL, kDefaultUpper,
         u"select a -- the key\n, b from t -- all rows\n", u"SELECT a -- the key\n    , b\nFROM t -- all rows\n"},
        {"comment_on_own_line", DBMS_POSTGRESQL, kDefaultUpper, u"-- head\nselect 1;\n/* tail */\n",
         u"-- head\nSELECT 1;\n/* tail */\n"},
        {"begin_transaction_no_block", DBMS_SQL_SERVER, kDefaultUpper, u"begin transaction\nupdate t set a=1\ncommit",
         u"BEGIN TRANSACTION\n\nUPDATE t\nSET a = 1\nCOMMIT"},
        {"batch_separator_resets_indent", DBMS_SQL_SERVER, kDefaultUpper, u"begin\nselect 1\ngo\nselect 2\n",
         u"BEGIN\n    SELECT 1\ngo\n\nSELECT 2\n"},
        {"go_lines_keep_their_count", DBMS_SQL_SERVER, kDefaultUpper, u"go\nselect 1 as b\ngo 2\nselect 2\n",
         u"go\n\nSELECT 1 AS b\ngo 2\n\nSELECT 2\n"},
        {"begin_block_indents", DBMS_SQL_SERVER, kDefaultUpper, u"begin select 1; select 2; end",
         u"BEGIN\n    SELECT 1;\n    SELECT 2;\nEND"},
        {"string_prefixes_stay_glued", DBMS_POSTGRESQL, kDefaultUpper,
         u"select N'a', E'b\\n', X'ff', U&'d\\0061', B'101' from t",
         u"SELECT N'a'\n    , E'b\\n'\n    , X'ff'\n    , U&'d\\0061'\n    , B'101'\nFROM t"},
        {"string_after_word_keeps_blank", DBMS_POSTGRESQL, kDefaultUpper, u"select 'a' as x, date '2020-01-01'",
         u"SELECT 'a' AS x\n    , DATE '2020-01-01'"},
        {"tight_options_keep_tokens_apart", DBMS_POSTGRESQL, 0, u"select a - -1, b / *c from t",
         u"select a- -1, b/ * c\nfrom t"},
        {"case_on_lines", DBMS_POSTGRESQL, kDefaultUpper | FMT_FORMAT_CASE,
         u"select case when a=1 then 'x' else 'y' end from t",
         u"SELECT CASE\n           WHEN a = 1 THEN 'x'\n           ELSE 'y'\n       END\nFROM t"},
        {"join_on_new_line", DBMS_POSTGRESQL, kDefaultUpper | FMT_BEFORE_AND_OR,
         u"select a from t left outer join u on t.id=u.id and u.x>0 where a between 1 and 2 or b=3",
         u"SELECT a\nFROM t\n    LEFT OUTER JOIN u ON t.id = u.id\n    AND u.x > 0\nWHERE a BETWEEN 1 AND 2\n    OR b "
         u"= 3"},
        {"create_table_items", DBMS_POSTGRESQL, kDefaultUpper,
         u"create table t (id int primary key, name varchar(20) not null)",
         u"CREATE TABLE t\n(\n    id INT PRIMARY KEY,\n    name VARCHAR (20) NOT NULL\n)"},
        {"doubled_quotes_stay_glued", DBMS_DB2_LUW, kDefaultUpper, u"select 'it''s', 'a''''b' from t",
         u"SELECT 'it''s'\n    , 'a''''b'\nFROM t"},
        {"bracket_names_and_leading_dot_number", DBMS_SQL_SERVER, kDefaultUpper,
         u"select [a].[b], x * .5 from [dbo].[t]", u"SELECT [a].[b]\n    , x * .5\nFROM [dbo].[t]"},
        {"client_delimiter_kept_whole", DBMS_MYSQL, kDefaultUpper,
         u"DELIMITER //\ncreate procedure p() begin select 1; end //\nDELIMITER ;\ncall p();\n",
         u"DELIMITER //\n\nCREATE PROCEDURE p ()\nBEGIN\n    SELECT 1;\nEND//\n\nDELIMITER ;\nCALL p ();\n"},
        {"mysql_end_if_then_end_of_block", DBMS_MYSQL, kDefaultUpper,
         u"DELIMITER //\ncreate procedure p(x int) begin if x > 0 then select 1; end if; end //\nDELIMITER ;\n",
         u"DELIMITER //\n\nCREATE PROCEDURE p (x INT)\nBEGIN\n    IF x > 0 THEN\n        SELECT 1;\n    END "
         u"IF;\nEND//\n\nDELIMITER ;\n"},
        {"sign_stays_with_operand", DBMS_POSTGRESQL, kDefaultUpper, u"select a-1, -b, c*-1, (d)-e from t",
         u"SELECT a - 1\n    , -b\n    , c * -1\n    , (d) - e\nFROM t"},
        {"union_all_on_one_line", DBMS_POSTGRESQL, kDefaultUpper, u"select 1 union all select 2",
         u"SELECT 1\nUNION ALL\nSELECT 2"},
        {"drop_if_exists_no_block", DBMS_POSTGRESQL, kDefaultUpper, u"drop table if exists t; select 1;",
         u"DROP TABLE IF EXISTS t;\nSELECT 1;"},
        {"insert_lists", DBMS_POSTGRESQL, kDefaultUpper,
         u"insert into t (a, b) values (1, 2); insert into t values (1), (2);",
         u"INSERT INTO t\n(\n    a,\n    b\n)\nVALUES\n(\n    1,\n    2\n);\n\nINSERT INTO t\nVALUES (1),\n    (2);"},
        {"qualified_star", DBMS_POSTGRESQL, kDefaultUpper, u"select t.*, * from t", u"SELECT t.*\n    , *\nFROM t"},
        // The four comma choices, in a select list, a call and an ORDER BY.
        {"commas_tight", DBMS_POSTGRESQL, FMT_KEYWORDS_UPPER | FMT_COMMAS_TIGHT,
         u"select a , b, f( x ,y ) from t order by a ,b", u"SELECT a,b,f(x,y)\nFROM t\nORDER BY a,b"},
        {"blank_before_comma", DBMS_POSTGRESQL, FMT_KEYWORDS_UPPER | FMT_BLANK_BEFORE_COMMA,
         u"select a , b, f( x ,y ) from t order by a ,b", u"SELECT a ,b ,f(x ,y)\nFROM t\nORDER BY a ,b"},
        {"blank_after_comma", DBMS_POSTGRESQL, FMT_KEYWORDS_UPPER | FMT_BLANK_AFTER_COMMA,
         u"select a , b, f( x ,y ) from t order by a ,b", u"SELECT a, b, f(x, y)\nFROM t\nORDER BY a, b"},
        {"blanks_around_comma", DBMS_POSTGRESQL, FMT_KEYWORDS_UPPER | FMT_BLANKS_AROUND_COMMA,
         u"select a , b, f( x ,y ) from t order by a ,b", u"SELECT a , b , f(x , y)\nFROM t\nORDER BY a , b"},
        {"tight_commas_on_broken_lines", DBMS_POSTGRESQL, FMT_KEYWORDS_UPPER | FMT_BEFORE_COMMA | FMT_COMMAS_TIGHT,
         u"select a, b from t", u"SELECT a\n    ,b\nFROM t"},
    };
    for (const SLayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto dialect = CreateScriptor(c.dbms);
        // The formatter is used directly, not through the helper above, because the helper drops
        // the return value that is checked here.
        KSqlFormatter formatter;
        formatter.SetOptions(c.options);
        // Format returns false for an empty text, and the output must then be empty as well.
        EXPECT_EQ(formatter.Format(*dialect, c.text.c_str()), !c.text.empty());
        // Both sides are turned into UTF-8 so that a failure prints readable text.
        EXPECT_EQ(U8(formatter.GetOutput().View()), U8(c.expected));
    }
}

// The two flags each own one bit of the word: the second argument stands for 0x40000 and the third
// for 0x80000, and the rest, 0x14482, passes through. 0x14482 + 0x40000 gives 0x54482, and adding
// 0x80000 gives 0xD4482.
TEST(SqlFormatter, OptionWordFromEditorOptions) {
    EXPECT_EQ(ComposeFormatterOptions(kDefaultFormatterOptions, true, false), 0x54482u);
    EXPECT_EQ(ComposeFormatterOptions(kDefaultFormatterOptions, true, true), 0xD4482u);
    // A false argument clears its bit and does not merely leave it alone: both bits are set in
    // 0xD4482 and gone from the result.
    EXPECT_EQ(ComposeFormatterOptions(0xD4482, false, false), 0x14482u);
}

} // namespace
