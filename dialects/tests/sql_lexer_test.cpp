// The SQL lexer: token kinds and texts over a table of inputs, read both
// through a string source (the in-place fast path) and through a plain
// ITextSource (the run-at-a-time path the editor uses), whose runs end at the
// line ends or, to put a run's end inside every token, every two characters,
// and which the lexer moves through calls or through a cursor;
// the dialect
// callbacks through a small handler; line counting; and the lexer's own
// keyword table.

#include "dialects/sql_lexer.h"
#include "dialects/tests/plain_text_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// A dialect in miniature: "--" comments, "GO" separates batches, "$DEFINE"
// and "cmd" are script commands, DO begins no statement, and the word
// "MYTYPE" is reclassified to a kind of its own.
constexpr int kMyTypeKind = 99;

// Plays the dialect for the lexer and records what it is handed, so a test can look at the calls
// afterwards. It keeps a reference to the lexer it serves, because OnWord changes the current
// token through it; the lexer therefore has to outlive the handler, and the tests declare it
// first.
class CTestHandler : public IParseHandler {
public:
    explicit CTestHandler(KSqlLexer& lexer) : m_lexer(lexer) {
    }
    // Runs while NextToken is still at work on the word, so the kind set here is the one NextToken
    // returns: "mytype" comes back as kMyTypeKind. The whole word has to match, so "MyType2" stays
    // a TK_WORD.
    bool OnWord(const char16_t* token_text) override {
        // The text is copied, since the record is read after the lexer has moved on to other
        // tokens.
        words.emplace_back(token_text);
        if (EqualsNoCaseView(token_text, u"MYTYPE")) {
            m_lexer.SetTokenKind(kMyTypeKind);
        }
        return true;
    }
    bool IsScriptCommand(const char16_t* token_text) override {
        return EqualsNoCaseView(token_text, u"$DEFINE") || EqualsNoCaseView(token_text, u"cmd");
    }
    bool IsBatchSeparator(const char16_t* token_text) override {
        return EqualsNoCaseView(token_text, u"GO");
    }
    bool IsCommentStart(const char16_t* text) override {
        // The second character is read only when the first is a dash, so a text that ends right
        // here is not read past its terminator.
        return text[0] == u'-' && text[1] == u'-';
    }
    // Narrows the lexer's own list and can't widen it: this returns true for TK_WORD as well, yet
    // IsStatementStart(TK_WORD) is expected to be false with this handler set.
    bool IsStatementStartKeyword(int keyword_kind) override {
        return keyword_kind != TK_KW_DO;
    }
    // A test sets the rules field before it calls Start, so the answer is the same whenever the
    // lexer asks.
    unsigned GetLexRules() override {
        return rules;
    }
    void CollectVariable(const char16_t* text) override {
        // Only the rest of the line: the text runs on to the end of a string
        // source's text.
        std::u16string line;
        // The terminator ends the loop too, for a variable on the last line has no line feed
        // behind it.
        for (; *text != u'\0' && *text != u'\n'; ++text) {
            line += *text;
        }
        variables.push_back(line);
    }

    std::vector<std::u16string> words;
    std::vector<std::u16string> variables;
    // Zero switches on none of the dialect extras: no backslash escapes, no executable or nested
    // comments, no dollar quotes.
    unsigned rules = 0;

private:
    KSqlLexer& m_lexer;
};

struct SToken {
    int kind;
    std::u16string text;
    // The gmock matchers compare tokens with this, so kind and text must both agree.
    bool operator==(const SToken&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure messages. Without it a token would
// be printed as bytes or as a list of numbers.
void PrintTo(const SToken& token, std::ostream* out) {
    *out << "{" << token.kind << ", \"" << Utf16ToUtf8(token.text) << "\"}";
}

// Only u'\n' counts, so "\r\n" is one line end and a lone "\r" is none; the lexer's line count is
// held to the same rule.
int CountLineFeeds(std::u16string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), u'\n'));
}

// The sources every reading is checked through: the string source, and the
// plain source with its runs ending at line ends or after `max_run` characters,
// moved through SkipInRun or through its cursor.
struct SSourceKind {
    const char* name;
    bool plain;
    int max_run;
    bool cursor;
};
// A new way of moving through a text belongs in this table, and the tests that go through all the
// kinds then cover it without changes.
constexpr SSourceKind kSourceKinds[] = {
    {"string source", false, 0, false},
    {"plain source, runs by line", true, 0, false},
    {"plain source, runs of two", true, 2, false},
    {"plain source with a cursor, runs by line", true, 0, true},
    {"plain source with a cursor, runs of two", true, 2, true},
};

// Runs `check` on the text read through each kind of source, which must all
// read alike.
template <typename FCheck> void ForEachSource(const std::u16string& text, FCheck check) {
    // Both sources are built afresh in each turn, so reading always begins at the first character.
    // They refer to `text`, which has to live until the check is over.
    for (const SSourceKind& kind : kSourceKinds) {
        SCOPED_TRACE(kind.name);
        CStringSource string_source(text.c_str());
        CPlainSource plain_source(text, kind.max_run, kind.cursor);
        // The two classes share only their base, and a conditional expression needs one common
        // type. Casting one side to ITextSource& makes the other convert as well, and no source is
        // copied.
        check(kind.plain ? static_cast<ITextSource&>(plain_source) : string_source);
    }
}

// Reads every token up to TK_END and checks, for each, that the source's
// token start and length cover the text the token holds.
std::vector<SToken> LexAll(KSqlLexer& lexer, ITextSource& source, bool keep) {
    std::vector<SToken> tokens;
    // The bound turns a lexer that stops moving forward into a failure instead of a test that
    // hangs. The texts here have far fewer tokens than this.
    for (int guard = 0; guard < 10000; ++guard) {
        const int kind = lexer.NextToken(keep);
        // The returned kind and the stored one have to agree even when a handler changed the kind
        // during the call.
        EXPECT_EQ(kind, lexer.GetTokenKind());
        // The end itself is not stored, so the expected lists leave TK_END out.
        if (kind == TK_END) {
            return tokens;
        }
        const std::u16string text(lexer.GetTokenText().View());
        // Two sorts of token can't be compared with the source. Comments and strings that are not
        // kept hold no text although they have a length there, and a text that fills the buffer
        // may have been clipped and be shorter than the token it stands for.
        if (!text.empty() && text.size() < KSqlLexer::TokenText::kMaxChars) {
            EXPECT_EQ(U8(text),
                      U8(std::u16string_view(source.GetTokenText(), static_cast<std::size_t>(source.GetTokenLength()))))
                << "token start and length do not cover the token";
        }
        tokens.push_back({kind, text});
    }
    // This failure does not stop the caller; the tokens read so far go back and will be compared
    // too.
    ADD_FAILURE() << "the lexer did not reach the end";
    return tokens;
}

struct STokenCase {
    const char* name;
    std::u16string text;
    // Without a handler the lexer has only its own rules: "a--b" gives two dash operators and no
    // comment.
    bool with_handler;
    // Decides whether a string token holds its text. When false the token is still returned, with
    // an empty text. Bracketed and backquoted names keep their text either way, and comments are
    // expected empty in either case.
    bool keep;
    std::vector<SToken> tokens;
};

TEST(SqlLexerTest, TokenTable) {
    // Some splits are easy to take for mistakes. "1e-3" is three tokens, since the dash ends the
    // word, and 'it''s' is two strings that touch, so a reader that wants the whole value has to
    // join them. An open "[" name stops at the line feed, while quotes and backquotes run across
    // lines. A block comment that is not closed gives no token at all, only TK_END.
    const STokenCase kCases[] = {
        {"keywords",
         u"SELECT a FROM t WHERE x",
         false,
         false,
         {{TK_KW_SELECT, u"SELECT"},
          {TK_WORD, u"a"},
          {TK_KW_FROM, u"FROM"},
          {TK_WORD, u"t"},
          {TK_KW_WHERE, u"WHERE"},
          {TK_WORD, u"x"}}},
        {"keyword_case_and_extension",
         u"end END eNd ENDING",
         false,
         false,
         {{TK_KW_END, u"end"}, {TK_KW_END, u"END"}, {TK_KW_END, u"eNd"}, {TK_WORD, u"ENDING"}}},
        {"two_words_per_kind",
         u"tran TRANSACTION exec Execute proc",
         false,
         false,
         {{TK_KW_TRANSACTION, u"tran"},
          {TK_KW_TRANSACTION, u"TRANSACTION"},
          {TK_KW_EXECUTE, u"exec"},
          {TK_KW_EXECUTE, u"Execute"},
          {TK_KW_PROC, u"proc"}}},
        {"object_kinds_and_var",
         u"CREATE INDEX ix VAR VARIABLE",
         false,
         false,
         {{TK_KW_CREATE, u"CREATE"},
          {TK_OBJECT_KIND, u"INDEX"},
          {TK_WORD, u"ix"},
          {TK_VAR, u"VAR"},
          {TK_VARIABLE, u"VARIABLE"}}},
        {"dotted_names",
         u"a.b .b dbo.t.c",
         false,
         false,
         {{TK_WORD, u"a.b"}, {TK_WORD, u"."}, {TK_WORD, u"b"}, {TK_WORD, u"dbo.t.c"}}},
        {"operators",
         u"a<=b;c,(d)|{e}^!%",
         false,
         false,
         {{TK_WORD, u"a"},
          {TK_OPERATOR, u"<"},
          {TK_OPERATOR, u"="},
          {TK_WORD, u"b"},
          {TK_SEMICOLON, u";"},
          {TK_WORD, u"c"},
          {TK_OPERATOR, u","},
          {TK_OPERATOR, u"("},
          {TK_WORD, u"d"},
          {TK_OPERATOR, u")"},
          {TK_OPERATOR, u"|"},
          {TK_OPERATOR, u"{"},
          {TK_WORD, u"e"},
          {TK_OPERATOR, u"}"},
          {TK_OPERATOR, u"^"},
          {TK_OPERATOR, u"!"},
          {TK_OPERATOR, u"%"}}},
        {"colons", u": :bind x::int", false, false, {{TK_OPERATOR, u":"}, {TK_WORD, u":bind"}, {TK_WORD, u"x::int"}}},
        {"numbers",
         u"1 2.5 1e-3 0x1F -7",
         false,
         false,
         {{TK_WORD, u"1"},
          {TK_WORD, u"2.5"},
          {TK_WORD, u"1e"},
          {TK_OPERATOR, u"-"},
          {TK_WORD, u"3"},
          {TK_WORD, u"0x1F"},
          {TK_OPERATOR, u"-"},
          {TK_WORD, u"7"}}},
        {"variables_without_handler",
         u"@x @@rowcount $(v) &v",
         false,
         false,
         {{TK_WORD, u"@x"},
          {TK_WORD, u"@@rowcount"},
          {TK_WORD, u"$"},
          {TK_OPERATOR, u"("},
          {TK_WORD, u"v"},
          {TK_OPERATOR, u")"},
          {TK_OPERATOR, u"&"},
          {TK_WORD, u"v"}}},
        {"strings_kept_with_doubled_quotes",
         u"'it''s' \"a b\" N'x'",
         false,
         true,
         {{TK_STRING, u"'it'"}, {TK_STRING, u"'s'"}, {TK_STRING, u"\"a b\""}, {TK_WORD, u"N"}, {TK_STRING, u"'x'"}}},
        {"strings_not_kept",
         u"'it''s' \"a b\" x",
         false,
         false,
         {{TK_STRING, u""}, {TK_STRING, u""}, {TK_STRING, u""}, {TK_WORD, u"x"}}},
        {"single_quote_spans_lines", u"'a\nb;' x", false, true, {{TK_STRING, u"'a\nb;'"}, {TK_WORD, u"x"}}},
        {"double_quote_spans_lines", u"\"abc\nd; e\" f", false, true, {{TK_STRING, u"\"abc\nd; e\""}, {TK_WORD, u"f"}}},
        {"backquote_spans_lines", u"`a\nb;` c", false, false, {{TK_QUOTED_NAME, u"`a\nb;`"}, {TK_WORD, u"c"}}},
        {"unterminated_string", u"x 'abc; d", false, true, {{TK_WORD, u"x"}, {TK_STRING, u"'abc; d"}}},
        {"semicolon_inside_string", u"'a;b';", false, false, {{TK_STRING, u""}, {TK_SEMICOLON, u";"}}},
        {"bracketed_names",
         u"[select] [a]]b;] [x y]",
         false,
         false,
         {{TK_QUOTED_NAME, u"[select]"}, {TK_QUOTED_NAME, u"[a]]b;]"}, {TK_QUOTED_NAME, u"[x y]"}}},
        {"backquoted_names",
         u"`my table`.`c;d`",
         false,
         false,
         {{TK_QUOTED_NAME, u"`my table`"}, {TK_WORD, u"."}, {TK_QUOTED_NAME, u"`c;d`"}}},
        {"unterminated_bracket_ends_at_line_feed",
         u"[ab\n;",
         false,
         false,
         {{TK_QUOTED_NAME, u"[ab"}, {TK_SEMICOLON, u";"}}},
        {"quote_ends_a_word",
         u"dbo.[my table] x\"y\"",
         false,
         true,
         {{TK_WORD, u"dbo."}, {TK_QUOTED_NAME, u"[my table]"}, {TK_WORD, u"x"}, {TK_STRING, u"\"y\""}}},
        {"oracle_q_literals",
         u"q'[it's]' Q'{a'b}' q'!x;y!' q'(\n)'",
         false,
         true,
         {{TK_STRING, u"q'[it's]'"}, {TK_STRING, u"Q'{a'b}'"}, {TK_STRING, u"q'!x;y!'"}, {TK_STRING, u"q'(\n)'"}}},
        {"q_followed_by_plain_string",
         u"q' x' q''",
         false,
         true,
         {{TK_WORD, u"q"}, {TK_STRING, u"' x'"}, {TK_WORD, u"q"}, {TK_STRING, u"''"}}},
        {"unterminated_q_literal", u"q'[abc", false, true, {{TK_STRING, u"q'[abc"}}},
        {"block_comment", u"a /* x;\n */ b", false, false, {{TK_WORD, u"a"}, {TK_COMMENT, u""}, {TK_WORD, u"b"}}},
        {"block_comments_do_not_nest",
         u"/* a /* b */ c */",
         false,
         false,
         {{TK_COMMENT, u""}, {TK_WORD, u"c"}, {TK_OPERATOR, u"*"}, {TK_OPERATOR, u"/"}}},
        {"unterminated_block_comment_ends_the_text", u"a /* x; b", false, false, {{TK_WORD, u"a"}}},
        {"dashes_without_handler",
         u"a--b",
         false,
         false,
         {{TK_WORD, u"a"}, {TK_OPERATOR, u"-"}, {TK_OPERATOR, u"-"}, {TK_WORD, u"b"}}},
        {"line_comment_with_handler",
         u"a -- x; 'y\nb",
         true,
         false,
         {{TK_WORD, u"a"}, {TK_COMMENT, u""}, {TK_WORD, u"b"}}},
        {"slash_line",
         u"SELECT 1\n  /  \r\nSELECT 2",
         false,
         false,
         {{TK_KW_SELECT, u"SELECT"},
          {TK_WORD, u"1"},
          {TK_BATCH_SEPARATOR, u"/"},
          {TK_KW_SELECT, u"SELECT"},
          {TK_WORD, u"2"}}},
        {"slash_line_at_the_end", u"x\n/", false, false, {{TK_WORD, u"x"}, {TK_BATCH_SEPARATOR, u"/"}}},
        {"slash_with_text_is_an_operator",
         u"a\n/ x",
         false,
         false,
         {{TK_WORD, u"a"}, {TK_OPERATOR, u"/"}, {TK_WORD, u"x"}}},
        {"slash_line_inside_a_comment", u"/*\n/\n*/ a", false, false, {{TK_COMMENT, u""}, {TK_WORD, u"a"}}},
        {"batch_separator_word",
         u"select 1\ngo\nGo x G",
         true,
         false,
         {{TK_KW_SELECT, u"select"},
          {TK_WORD, u"1"},
          {TK_BATCH_SEPARATOR, u"go"},
          {TK_BATCH_SEPARATOR, u"Go"},
          {TK_WORD, u"x"},
          {TK_WORD, u"G"}}},
        {"handler_reclassifies_a_word",
         u"mytype MyType2",
         true,
         false,
         {{kMyTypeKind, u"mytype"}, {TK_WORD, u"MyType2"}}},
        {"non_ascii_words",
         u"größe = 'Ä' ДА",
         false,
         true,
         {{TK_WORD, u"größe"}, {TK_OPERATOR, u"="}, {TK_STRING, u"'Ä'"}, {TK_WORD, u"ДА"}}},
        {"blank_text", u" \t\r\n \n", true, false, {}},
        {"empty_text", u"", true, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(U8(c.text));
        // Lexer and handler are new for each source, so neither a position nor a line count is
        // carried from one reading to the next.
        ForEachSource(c.text, [&c](ITextSource& source) {
            KSqlLexer lexer;
            CTestHandler handler(lexer);
            // The handler is built in both cases but passed on only where the row asks for it.
            lexer.Start(&source, c.with_handler ? &handler : nullptr);
            EXPECT_THAT(LexAll(lexer, source, c.keep), testing::ElementsAreArray(c.tokens));
            // Every line feed is counted once, whichever construct holds it.
            EXPECT_EQ(lexer.GetLineCount(), CountLineFeeds(c.text));
            // The end stays the end.
            EXPECT_EQ(lexer.NextToken(c.keep), TK_END);
            // The text of the last real token must not linger once the end is reached.
            EXPECT_TRUE(lexer.GetTokenText().IsEmpty());
        });
    }
}

// The strings and comments of one dialect, each read with that dialect's
// rules and, as a check that the rules are the dialect's own, without them.
TEST(SqlLexerTest, DialectStringAndCommentRules) {
    constexpr unsigned kMySql = SQL_LEX_BACKSLASH_ESCAPES | SQL_LEX_EXECUTABLE_COMMENTS;
    constexpr unsigned kPostgres = SQL_LEX_ESCAPE_STRINGS | SQL_LEX_NESTED_COMMENTS | SQL_LEX_DOLLAR_QUOTES;
    // There is no flag for a handler or for keeping strings, unlike in the table above: the rules
    // reach the lexer through the handler, so it is present in all rows, and the strings are kept.
    struct SCase {
        const char* name;
        unsigned rules;
        std::u16string text;
        std::vector<SToken> tokens;
    };
    // Rows that end in "without_rule" read the same text with rules 0. For 'it\'s; x' y the MySQL
    // rules give one string and the word y; without them the string ends after the backslash, s, a
    // semicolon and x follow as tokens, and the last quote opens a string that runs to the end. A
    // dollar quote closes only at its own tag in the same case, so "$$" and "$F$" are content
    // within "$f$".
    const SCase kCases[] = {
        {"backslash_quote", kMySql, u"'it\\'s; x' y", {{TK_STRING, u"'it\\'s; x'"}, {TK_WORD, u"y"}}},
        {"backslash_quote_without_rule",
         0,
         u"'it\\'s; x' y",
         {{TK_STRING, u"'it\\'"}, {TK_WORD, u"s"}, {TK_SEMICOLON, u";"}, {TK_WORD, u"x"}, {TK_STRING, u"' y"}}},
        {"backslash_backslash_ends",
         kMySql,
         u"'a\\\\'; b",
         {{TK_STRING, u"'a\\\\'"}, {TK_SEMICOLON, u";"}, {TK_WORD, u"b"}}},
        {"backslash_in_double_quotes", kMySql, u"\"a\\\"b\" c", {{TK_STRING, u"\"a\\\"b\""}, {TK_WORD, u"c"}}},
        {"backslash_line_feed", kMySql, u"'a\\\nb' c", {{TK_STRING, u"'a\\\nb'"}, {TK_WORD, u"c"}}},
        {"backslash_at_end", kMySql, u"'a\\", {{TK_STRING, u"'a\\"}}},
        {"executable_comment",
         kMySql,
         u"/*!40101 SET x=1 */;",
         {{TK_WORD, u"/*!40101"},
          {TK_KW_SET, u"SET"},
          {TK_WORD, u"x"},
          {TK_OPERATOR, u"="},
          {TK_WORD, u"1"},
          {TK_WORD, u"*/"},
          {TK_SEMICOLON, u";"}}},
        {"mariadb_executable_comment",
         kMySql,
         u"/*M!100316 a*/",
         {{TK_WORD, u"/*M!100316"}, {TK_WORD, u"a"}, {TK_WORD, u"*/"}}},
        {"executable_comment_without_rule", 0, u"/*!40101 SET x=1 */;", {{TK_COMMENT, u""}, {TK_SEMICOLON, u";"}}},
        {"star_slash_outside_executable_comment",
         kMySql,
         u"a */ b",
         {{TK_WORD, u"a"}, {TK_OPERATOR, u"*"}, {TK_OPERATOR, u"/"}, {TK_WORD, u"b"}}},
        {"escape_string",
         kPostgres,
         u"E'it\\'s; x' e'\\\\';",
         {{TK_STRING, u"E'it\\'s; x'"}, {TK_STRING, u"e'\\\\'"}, {TK_SEMICOLON, u";"}}},
        {"plain_string_keeps_backslash", kPostgres, u"'a\\' b", {{TK_STRING, u"'a\\'"}, {TK_WORD, u"b"}}},
        {"word_ending_in_e", kPostgres, u"some'x'", {{TK_WORD, u"some"}, {TK_STRING, u"'x'"}}},
        {"nested_comment", kPostgres, u"/* a /* b; */ c; */ d", {{TK_COMMENT, u""}, {TK_WORD, u"d"}}},
        {"nested_comment_without_rule",
         0,
         u"/* a /* b; */ c; */ d",
         {{TK_COMMENT, u""},
          {TK_WORD, u"c"},
          {TK_SEMICOLON, u";"},
          {TK_OPERATOR, u"*"},
          {TK_OPERATOR, u"/"},
          {TK_WORD, u"d"}}},
        {"dollar_quote", kPostgres, u"x $$a; 'b$$ y", {{TK_WORD, u"x"}, {TK_STRING, u"$$a; 'b$$"}, {TK_WORD, u"y"}}},
        {"tagged_dollar_quote",
         kPostgres,
         u"$f$ $$; $F$ $f$;",
         {{TK_STRING, u"$f$ $$; $F$ $f$"}, {TK_SEMICOLON, u";"}}},
        {"dollar_parameter", kPostgres, u"$1 $x", {{TK_WORD, u"$1"}, {TK_WORD, u"$x"}}},
        {"dollar_inside_word", kPostgres, u"a$$b", {{TK_WORD, u"a$$b"}}},
        {"unterminated_dollar_quote", kPostgres, u"$$a;\nb", {{TK_STRING, u"$$a;\nb"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(U8(c.text));
        ForEachSource(c.text, [&c](ITextSource& source) {
            KSqlLexer lexer;
            CTestHandler handler(lexer);
            // Set before Start, so that the first token is already read under the row's rules.
            handler.rules = c.rules;
            lexer.Start(&source, &handler);
            // Strings are kept because only their texts show where a string was taken to end.
            EXPECT_THAT(LexAll(lexer, source, /*keep=*/true), testing::ElementsAreArray(c.tokens));
            EXPECT_EQ(lexer.GetLineCount(), CountLineFeeds(c.text));
        });
    }
}

TEST(SqlLexerTest, HandlerSeesWordsVariablesAndCommentText) {
    // The text holds a variable in plain SQL, one inside a comment and one at the very end, where
    // no line feed follows.
    const std::u16string text = u"SELECT ab, c, $(v1) FROM tab -- note $(v2)\nWHERE x = &v3";
    KSqlLexer lexer;
    CTestHandler handler(lexer);
    CStringSource source(text.c_str());
    lexer.Start(&source, &handler);
    // The tokens are not looked at; the calls made to the handler on the way are the result.
    LexAll(lexer, source, false);
    // Keywords and one-character words are not offered to OnWord.
    EXPECT_THAT(handler.words, testing::ElementsAre(u"ab", u"v1", u"tab", u"v3"));
    // The handler receives the text from the variable on, and for a comment from the start of the
    // comment, so variables inside comments can be found as well. The records overlap because the
    // handler stores the rest of the line, not only the name: the first one runs on over FROM and
    // the comment.
    EXPECT_THAT(handler.variables, testing::ElementsAre(u"$(v1) FROM tab -- note $(v2)", u"-- note $(v2)", u"&v3"));
}

// The token text has a fixed limit, but the source's token length doesn't. Code that needs a long
// token whole has to take it from the source, as the two lengths here show.
TEST(SqlLexerTest, LongTokensAreClippedButConsumedWhole) {
    const std::u16string long_word(300, u'w');
    const std::u16string long_string = u"'" + std::u16string(300, u's') + u"'";
    const std::u16string text = long_word + u" " + long_string + u" next";
    KSqlLexer lexer;
    CStringSource source(text.c_str());
    lexer.Start(&source, nullptr);
    ASSERT_EQ(lexer.NextToken(true), TK_WORD);
    EXPECT_EQ(lexer.GetTokenText().GetLength(), KSqlLexer::TokenText::kMaxChars);
    EXPECT_EQ(source.GetTokenLength(), 300);
    ASSERT_EQ(lexer.NextToken(true), TK_STRING);
    EXPECT_EQ(lexer.GetTokenText().GetLength(), KSqlLexer::TokenText::kMaxChars);
    // The 300 characters and both quotes.
    EXPECT_EQ(source.GetTokenLength(), 302);
    ASSERT_EQ(lexer.NextToken(true), TK_WORD);
    // Shows that the clipped string was read up to its closing quote: had reading stopped at the
    // limit, the next token would be the rest of the s characters.
    EXPECT_EQ(U8(lexer.GetTokenText().View()), "next");
}

TEST(SqlLexerTest, CheckLineStartFindsSlashLinesAndScriptCommands) {
    struct SLineCase {
        const char* name;
        std::u16string text;
        // Restricts the check to a lone "/", so that script commands such as "cmd" are passed
        // over.
        bool only_slash;
        // Zero means the line starts with nothing special, and the caller goes on to read it as
        // ordinary tokens.
        int kind;
        std::u16string token_text;
        int position_after; // -1: the position is restored
    };
    // The positions are worked out from the text: in "  /  \nx" the slash is at 2, so reading goes
    // on at 3 with the blanks behind it still unread, and in "  $define x = 1" two blanks and
    // seven characters give 9. A command word ends at an operator as well as at a blank, which
    // "cmd=1" shows.
    const SLineCase kCases[] = {
        {"slash", u"  /  \nx", false, TK_BATCH_SEPARATOR, u"/", 3},
        {"slash_then_text", u"/ x", false, 0, u"", -1},
        {"define_command", u"  $define x = 1\n", false, TK_SCRIPT_COMMAND, u"$define", 9},
        {"cmd_command", u"CMD results grid", false, TK_SCRIPT_COMMAND, u"CMD", 3},
        {"command_ignored_with_only_slash", u"cmd x", true, 0, u"", -1},
        {"command_word_ends_at_operator", u"cmd=1", false, TK_SCRIPT_COMMAND, u"cmd", 3},
        {"ordinary_word", u"select 1", false, 0, u"", -1},
        {"comment_line", u"-- cmd", false, 0, u"", -1},
        {"empty", u"", false, 0, u"", -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KSqlLexer lexer;
        CTestHandler handler(lexer);
        CStringSource source(c.text.c_str());
        lexer.Start(&source, &handler);
        // A count other than zero shows that the check neither adds to it nor starts it again.
        lexer.SetLineCount(5);
        EXPECT_EQ(lexer.CheckLineStart(c.only_slash), c.kind);
        EXPECT_EQ(lexer.GetLineCount(), 5);
        // With kind 0 the token text is left unchecked, as nothing was found that it could hold.
        if (c.kind != 0) {
            EXPECT_EQ(U8(lexer.GetTokenText().View()), U8(c.token_text));
        }
        // When nothing is found the position has to be back at the start, or the blanks and the
        // first word would be lost to the caller. All rows start at 0, so that is the place it
        // returns to.
        EXPECT_EQ(source.GetPosition(), c.position_after < 0 ? 0 : c.position_after);
    }
}

// Shows the order in which a command line is read: CheckLineStart takes the command word,
// ReadRestOfLine its arguments, and NextToken goes on with the following line.
TEST(SqlLexerTest, ScriptCommandLineReadsItsRest) {
    const std::u16string text = u"$DEFINE name = some value  \r\nSELECT";
    KSqlLexer lexer;
    CTestHandler handler(lexer);
    CStringSource source(text.c_str());
    lexer.Start(&source, &handler);
    ASSERT_EQ(lexer.CheckLineStart(false), TK_SCRIPT_COMMAND);
    // The blanks around the arguments and the carriage return are cut off, and the line feed stays
    // in the source.
    lexer.ReadRestOfLine();
    EXPECT_EQ(U8(lexer.GetTokenText().View()), "name = some value");
    EXPECT_EQ(source.Peek(), u'\n');
    // Still 0, because the line feed has not been passed. Whoever steps over it counts it, so it
    // is counted once.
    EXPECT_EQ(lexer.GetLineCount(), 0);
    lexer.SkipLine(); // at the line feed: nothing
    EXPECT_EQ(source.Peek(), u'\n');
    EXPECT_EQ(lexer.NextToken(false), TK_KW_SELECT);
    // NextToken crossed the line feed on its way to SELECT and added it here.
    EXPECT_EQ(lexer.GetLineCount(), 1);
}

TEST(SqlLexerTest, LineLevelReaders) {
    // The text has four line feeds, and the calls below move through it in order, so each expected
    // count and character depends on the calls before it.
    const std::u16string text = u"GO -- rest\nab'c\nd e;\n  \n";
    for (const SSourceKind& kind : kSourceKinds) {
        SCOPED_TRACE(kind.name);
        KSqlLexer lexer;
        CStringSource string_source(text.c_str());
        CPlainSource plain_source(text, kind.max_run, kind.cursor);
        ITextSource& source = kind.plain ? static_cast<ITextSource&>(plain_source) : string_source;
        lexer.Start(&source, nullptr);

        // From within a line this passes the line feed and counts it, which leaves the source on
        // "ab'c". When the source already stands at a line feed it doesn't move, as the test above
        // shows.
        lexer.SkipLine();
        EXPECT_EQ(lexer.GetLineCount(), 1);
        EXPECT_EQ(source.Peek(), u'a');

        // Stops at the terminator, which it steps over; stores what it passed.
        EXPECT_TRUE(lexer.ReadUntil(u'\'', /*store=*/true, /*step_over=*/true, /*stop_at_line_feed=*/true));
        // The quote is stepped over but not stored.
        EXPECT_EQ(U8(lexer.GetTokenText().View()), "ab");
        EXPECT_EQ(source.Peek(), u'c');
        // Stops at the line feed without consuming it.
        EXPECT_TRUE(lexer.ReadUntil(u';', /*store=*/false, /*step_over=*/true, /*stop_at_line_feed=*/true));
        EXPECT_EQ(source.Peek(), u'\n');
        // Crosses lines, counting them.
        EXPECT_TRUE(lexer.ReadUntil(u';', /*store=*/false, /*step_over=*/true, /*stop_at_line_feed=*/false));
        EXPECT_EQ(lexer.GetLineCount(), 2);
        EXPECT_EQ(source.Peek(), u'\n');

        // Already at a line feed, so nothing is skipped, and the result is true because text
        // remains.
        EXPECT_TRUE(lexer.SkipBlanks(/*stop_at_line_feed=*/true));
        EXPECT_EQ(source.Peek(), u'\n');
        // False reports that only blanks were left and the end was reached. The last two line
        // feeds were crossed on the way, so the count goes from 2 to 4.
        EXPECT_FALSE(lexer.SkipBlanks(/*stop_at_line_feed=*/false));
        EXPECT_EQ(lexer.GetLineCount(), 4);
        EXPECT_EQ(lexer.Advance(), u'\0');
        // At the end there is nothing to read, and even with no terminator found this returns
        // false instead of waiting on one.
        EXPECT_FALSE(lexer.ReadUntil(u'x', true, true, false));
    }
}

TEST(SqlLexerTest, SkipToAndSkipWords) {
    const std::u16string text = u"a b.c 'x' ; d e ( f";
    KSqlLexer lexer;
    CStringSource source(text.c_str());
    lexer.Start(&source, nullptr);
    // SkipWords passes over plain words, "a" and "b.c" here, and stops with the first token of
    // another kind as the current one.
    EXPECT_EQ(lexer.SkipWords(), TK_STRING);
    // SkipTo starts behind the current token, so the string isn't looked at again.
    EXPECT_EQ(lexer.SkipTo(TK_SEMICOLON), TK_SEMICOLON);
    EXPECT_EQ(lexer.SkipWords(), TK_OPERATOR);
    // Tests the current token, the one SkipWords stopped at, and does not move the source.
    EXPECT_TRUE(lexer.IsOperator(u'('));
    EXPECT_FALSE(lexer.IsOperator(u')'));
    // A kind that doesn't come up again ends the search at TK_END, so a loop built on SkipTo has
    // to check for it.
    EXPECT_EQ(lexer.SkipTo(TK_SEMICOLON), TK_END);
}

TEST(SqlLexerTest, StatementStartKeywords) {
    KSqlLexer lexer;
    // REPLACE is a keyword but is not taken as the beginning of a statement by the lexer itself,
    // even with no handler.
    EXPECT_FALSE(lexer.IsStatementStart(TK_KW_REPLACE));
    EXPECT_TRUE(lexer.IsStatementStart(TK_KW_SELECT));
    EXPECT_TRUE(lexer.IsStatementStart(TK_KW_DO));
    CTestHandler handler(lexer);
    // From here on a keyword has to pass the lexer's own list and the handler's answer: DO was
    // accepted above and is now refused, and SELECT passes both.
    lexer.SetHandler(&handler);
    EXPECT_TRUE(lexer.IsStatementStart(TK_KW_SELECT));
    EXPECT_FALSE(lexer.IsStatementStart(TK_KW_DO));
    EXPECT_FALSE(lexer.IsStatementStart(TK_WORD));
}

// The lexer is used before Start, so it has no source to ask. Each reader must answer as at the
// end of a text instead of reaching through a null pointer.
TEST(SqlLexerTest, WithoutSourceEverythingIsTheEnd) {
    KSqlLexer lexer;
    EXPECT_EQ(lexer.NextToken(true), TK_END);
    EXPECT_EQ(lexer.BeginToken(), TK_END);
    // The answer is 0 and not TK_END, since this call reports what the line starts with, and that
    // is nothing.
    EXPECT_EQ(lexer.CheckLineStart(false), 0);
    EXPECT_EQ(lexer.Advance(), u'\0');
    EXPECT_FALSE(lexer.SkipBlanks(false));
    EXPECT_FALSE(lexer.ReadUntil(u';', true, true, false));
    // Neither this nor SkipLine returns a value; the test asks only that they come back.
    lexer.ReadRestOfLine();
    lexer.SkipLine();
    EXPECT_EQ(lexer.SkipTo(TK_SEMICOLON), TK_END);
}

TEST(SqlLexerTest, ResetDropsEverything) {
    const std::u16string text = u"a\nb";
    KSqlLexer lexer;
    CStringSource source(text.c_str());
    lexer.Start(&source, nullptr);
    // The statement start and its line are given values other than zero, and reading the text
    // counts a line feed, so the zeros checked after Reset can't be left over from a new lexer.
    lexer.SetStatementStart(3);
    lexer.SetStatementStartLine(2);
    LexAll(lexer, source, false);
    lexer.Reset();
    // Reset lets go of the source as well, so Start has to be called again before the lexer can
    // read anything.
    EXPECT_EQ(lexer.GetSource(), nullptr);
    EXPECT_EQ(lexer.GetHandler(), nullptr);
    EXPECT_EQ(lexer.GetLineCount(), 0);
    EXPECT_EQ(lexer.GetStatementStart(), 0);
    EXPECT_EQ(lexer.GetStatementStartLine(), 0);
    EXPECT_TRUE(lexer.GetTokenText().IsEmpty());
    EXPECT_EQ(lexer.GetTokenKind(), TK_END);
}

TEST(SqlLexerTest, KeywordTableIsSortedAndEveryRowIsFound) {
    int rows = 0;
    // A row with a null keyword ends the table. The loop relies on that row, and on the count only
    // afterwards, so the two can be checked against each other.
    for (const SSqlKeyword* row = SQL_KEYWORD_TABLE; row->keyword; ++row, ++rows) {
        const std::u16string keyword(row->keyword);
        SCOPED_TRACE(U8(keyword));
        // The lengths are written out in the table by hand or by tool, and the order below is
        // built on them, so a wrong one would put the row in the wrong place.
        EXPECT_EQ(row->length, static_cast<int>(keyword.size()));
        if (rows > 0) {
            const SSqlKeyword& previous = row[-1];
            // Shorter words come first, and words of equal length follow in order without regard
            // to case: IF stands before END, and END before SELECT. A new keyword has to be put in
            // at that place and not simply by alphabet.
            const bool ordered = previous.length < row->length ||
                                 (previous.length == row->length && CompareNoCase(previous.keyword, row->keyword) < 0);
            EXPECT_TRUE(ordered) << "out of order after " << U8(previous.keyword);
        }
        std::u16string lower = keyword;
        MakeLowerInPlace(lower.data(), lower.size());
        // Looked up in lower case to show that the spelling in the table doesn't matter.
        EXPECT_EQ(GetKeywordTokenKind(lower.c_str(), row->length), row->kind);
        // Keyword kinds lie between TK_OBJECT_KIND and TK_LAST_KEYWORD, and
        // TK_FIRST_STATEMENT_KEYWORD is not the kind of any word. TK_VAR and TK_VARIABLE are named
        // on their own because the range isn't relied on for them.
        const bool in_range =
            row->kind == TK_VAR || row->kind == TK_VARIABLE ||
            (row->kind >= TK_OBJECT_KIND && row->kind <= TK_LAST_KEYWORD && row->kind != TK_FIRST_STATEMENT_KEYWORD);
        EXPECT_TRUE(in_range);
    }
    // The count leaves out the end row, so the count is also that row's index, which the next two
    // checks use.
    EXPECT_EQ(rows, kSqlKeywordCount);
    EXPECT_EQ(SQL_KEYWORD_TABLE[kSqlKeywordCount].kind, 0);
    EXPECT_EQ(SQL_KEYWORD_TABLE[kSqlKeywordCount].length, 0);

    // Words outside ASCII follow the program's case folding, as the table's
    // order does: U+0130 folds to 'i', U+017F (long s) to nothing in ASCII.
    EXPECT_EQ(GetKeywordTokenKind(u"\u0130F", 2), TK_KW_IF);
    EXPECT_EQ(GetKeywordTokenKind(u"\u017Fet", 3), 0);
    EXPECT_EQ(GetKeywordTokenKind(u"s\u00E9t", 3), 0);
    EXPECT_EQ(GetKeywordTokenKind(u"SELECTED", 6), TK_KW_SELECT); // only the length counts
    // The same characters with their full length are an unknown word, so the beginning of a longer
    // word is not taken for a keyword.
    EXPECT_EQ(GetKeywordTokenKind(u"SELECTED", 8), 0);
    // The shortest and the null input have to come back as 0 too, without a read outside the table
    // or through the pointer.
    EXPECT_EQ(GetKeywordTokenKind(u"S", 1), 0);
    EXPECT_EQ(GetKeywordTokenKind(u"_SELECT", 7), 0);
    EXPECT_EQ(GetKeywordTokenKind(nullptr, 3), 0);
}

TEST(SqlLexerTest, OperatorCharacters) {
    // The colon is not in this list although the lexer returns a lone ":" as TK_OPERATOR, since it
    // may also begin a word such as ":bind". So a token's kind can't be worked out from this
    // function alone.
    const std::u16string operators = u"=;,*/()|+-%&!^<>{}";
    // Goes well past ASCII, so a lookup that cut a character down to its low byte would fail:
    // U+013D would then pass for "=", which is U+003D.
    for (char16_t ch = 1; ch < 0x3000; ++ch) {
        EXPECT_EQ(IsOperatorChar(ch), operators.find(ch) != std::u16string::npos) << static_cast<int>(ch);
    }
    EXPECT_FALSE(IsOperatorChar(u'\0'));
}

} // namespace
