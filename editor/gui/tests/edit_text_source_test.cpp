// The editor's text source: its runs hold exactly the characters that Next
// walks over (the lines and the line feeds between them), and the lexer reads
// a buffer through it as it reads the same text through a string source.

#include "editor/gui/edit_text_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialects/create_scriptor.h"
#include "dialects/sql_lexer.h"
#include "editor/text_buffer.h"

namespace {

struct SSourceCase {
    const char* name;
    std::u16string text;
};

const SSourceCase kTexts[] = {
    {"empty", u""},
    {"one_line", u"select 1"},
    {"empty_lines_between", u"a\n\n\nb"},
    {"ends_with_line_feed", u"select 1;\n"},
    {"only_line_feeds", u"\n\n"},
    {"nul_inside_a_line", std::u16string(u"ab\0cd\nef", 8)},
};

std::unique_ptr<CTextBuffer> MakeBuffer(const std::u16string& text) {
    auto buffer = std::make_unique<CTextBuffer>();
    buffer->InitNew();
    STextPos end;
    buffer->InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
    return buffer;
}

// Walking by runs, skipping 1, 2, 3, ... characters at a time, gives the
// text; a skip short of the run's end leaves the rest of the same run.
std::u16string ReadByRuns(CEditTextSource& source) {
    std::u16string read;
    int step = 1;
    for (STextRun run = source.GetRun(); run.length > 0; run = source.GetRun()) {
        const int count = std::min(step, run.length);
        read.append(run.text, static_cast<std::size_t>(count));
        source.SkipInRun(count, /*token_start=*/-1);
        if (count < run.length) {
            const STextRun rest = source.GetRun();
            EXPECT_EQ(rest.text, run.text + count);
            EXPECT_EQ(rest.length, run.length - count);
        }
        step = step % 3 + 1;
    }
    EXPECT_EQ(source.Peek(), u'\0');
    return read;
}

TEST(EditTextSource, RunsHoldWhatNextWalksOver) {
    for (const SSourceCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CTextBuffer> buffer = MakeBuffer(c.text);

        CEditTextSource by_character(*buffer, 0, 0);
        std::u16string read;
        for (std::size_t index = 0; index < c.text.size(); ++index) {
            read += by_character.Peek();
            EXPECT_EQ(by_character.GetRun().text[0], by_character.Peek());
            by_character.Next();
        }
        EXPECT_EQ(read, c.text);
        EXPECT_EQ(by_character.GetRun().length, 0);
        EXPECT_EQ(by_character.Next(), u'\0');

        CEditTextSource by_run(*buffer, 0, 0);
        EXPECT_EQ(ReadByRuns(by_run), c.text);
        EXPECT_EQ(by_run.GetLine(), by_character.GetLine());
        EXPECT_EQ(by_run.GetPosition(), by_character.GetPosition());
    }
}

// A place in the text as the editor names it: line and character index.
struct SPlace {
    int line;
    int index;
    bool operator==(const SPlace&) const = default;
};

// What the lexer gives for a token, and where the source says the token
// starts and the source stands, asked between the lexer's calls as the
// block matching asks the editor's source.
struct SToken {
    int kind;
    std::u16string text;
    int line_count;
    SPlace start;
    SPlace end;
    bool operator==(const SToken&) const = default;
};

void PrintTo(const SToken& token, std::ostream* out) {
    *out << "{kind " << token.kind << ", lines " << token.line_count << ", from " << token.start.line << ":"
         << token.start.index << " to " << token.end.line << ":" << token.end.index << "}";
}

// The string source's positions count through the whole text.
SPlace PlaceInText(const std::u16string& text, int position) {
    const auto before = text.begin() + position;
    const auto line_start = std::find(std::make_reverse_iterator(before), text.rend(), u'\n').base();
    return {static_cast<int>(std::count(text.begin(), before, u'\n')), static_cast<int>(before - line_start)};
}

template <class FTokenPlace, class FPlace>
std::vector<SToken> LexAll(ITextSource& source, IParseHandler* handler, FTokenPlace token_place, FPlace place) {
    KSqlLexer lexer;
    lexer.Start(&source, handler);
    std::vector<SToken> tokens;
    for (int kind = lexer.NextToken(/*keep_string_text=*/true); kind != TK_END;
         kind = lexer.NextToken(/*keep_string_text=*/true)) {
        tokens.push_back(
            {kind, std::u16string(lexer.GetTokenText().View()), lexer.GetLineCount(), token_place(), place()});
    }
    tokens.push_back({TK_END, u"", lexer.GetLineCount(), {}, place()});
    return tokens;
}

std::vector<SToken> LexString(const std::u16string& text, IParseHandler* handler) {
    CStringSource source(text.c_str());
    return LexAll(
        source, handler, [&] { return PlaceInText(text, source.GetTokenStart()); },
        [&] { return PlaceInText(text, source.GetPosition()); });
}

std::vector<SToken> LexBuffer(const CTextBuffer& buffer, IParseHandler* handler) {
    CEditTextSource source(buffer, 0, 0);
    return LexAll(
        source, handler,
        [&] {
            return SPlace{source.GetTokenLine(), source.GetTokenStart()};
        },
        [&] {
            return SPlace{source.GetLine(), source.GetPosition()};
        });
}

// Tokens that span lines, look ahead across a line's end or end at one,
// and begin or end at the edges of the source's runs (a line's text, the
// line feed after it).
TEST(EditTextSource, LexerReadsTheBufferAsTheString) {
    const struct {
        const char* name;
        DBMS_TYPE dbms;
        std::u16string text;
    } cases[] = {
        {"strings_and_comments_across_lines", DBMS_SQLITE, u"select 'a\nb', \"c\nd\" -- e\n/* f\n*/ x;\n[g]\ny"},
        {"slash_lines_and_q_quotes", DBMS_ORACLE, u"begin\n  x := q'[a\n]'\n;\nend;\n/\nselect 1 from dual\n /  \n"},
        {"look_ahead_at_line_ends", DBMS_ORACLE, u"q\n'x'\n/\n*/ a /\n* b */\nq'\n[c]'"},
        {"dollar_quotes_and_nested_comments", DBMS_POSTGRESQL,
         u"select $$a\n$b$$, /* x /* y\n*/ z */ E'\\'\n' from t\n$tag$\n$tag$"},
        {"executable_comments", DBMS_MYSQL, u"/*!40101 set\nx */ select `a\nb` -- c\n# d\ne"},
        {"empty_lines_and_blank_lines", DBMS_SQL_SERVER, u"\n\nselect\n\n  \n\t\nx\n\n\nGO\n\n"},
        {"crlf_line_ends", DBMS_SQL_SERVER, u"select 'a\r\nb' -- c\r\n/* d\r\n*/ [e]\r\nGO\r\nx\r\n"},
        {"words_and_operators_at_line_ends", DBMS_ORACLE, u"select a\n.b, c.\nd -\n- e\n*\n/\nf;"},
        {"surrogate_pairs", DBMS_POSTGRESQL,
         u"select '\U0001F600\n\U0001F600' \U0001F600x\n\"\U0001F600\" $a$\U0001F600\n$a$"},
        {"dollar_quotes_over_lines", DBMS_POSTGRESQL, u"do $body$\nbegin\n  x := 'a';\n\nend\n$body$;\n$$\n$$"},
        {"open_string_runs_to_the_end", DBMS_SQLITE, u"select 'a\n\nb"},
        {"open_comment_runs_to_the_end", DBMS_POSTGRESQL, u"select /* a /* b */\n\n"},
        {"token_on_the_last_line_without_line_feed", DBMS_SQLITE, u"a\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.dbms);
        const std::unique_ptr<CTextBuffer> buffer = MakeBuffer(c.text);
        // The buffer takes "\r\n" for a line end: the string is what it holds.
        std::u16string held;
        for (int line = 0; line < buffer->GetLineCount(); ++line) {
            if (const int length = buffer->GetLineLength(line); length > 0) {
                held.append(buffer->GetLineText(line), static_cast<std::size_t>(length));
            }
            held += line + 1 < buffer->GetLineCount() ? u"\n" : u"";
        }
        EXPECT_EQ(LexBuffer(*buffer, dialect.get()), LexString(held, dialect.get()));
    }
}

} // namespace
