#include "dialects/sql_lexer.h"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <type_traits>

#include "platform/core/text_case.h"

// The lexer is a one-token-at-a-time scanner without states of its own: every
// construct that spans characters (a string, a quoted name, a comment, a word)
// is read to its end by one loop, chosen by the token's first character:
//
//   first character            reads                          kind
//   blank, tab, CR             skipped (BeginToken)           -
//   "/*"                       to "*/" (nested: to the "*/"   TK_COMMENT
//                              of its own level)
//   "/*!", "/*M!" (executable) the opener and version          TK_WORD
//   "*/" ending one            itself                         TK_WORD
//   handler's comment start    to the line feed               TK_COMMENT
//   line feed                  "/" line check, then go on     (TK_BATCH_SEPARATOR)
//   ';'                        itself                         TK_SEMICOLON
//   operator character         itself                         TK_OPERATOR
//   '.'                        itself                         TK_WORD
//   q'<d>, nq'<d>              to <d>' (across lines)         TK_STRING
//   E'  (escape strings)       to '\'' with "\" escapes        TK_STRING
//   $tag$ (dollar quotes)      to the same $tag$              TK_STRING
//   '\''                       to '\'' (across lines)         TK_STRING
//   '"'                        to '"' (across lines)          TK_STRING
//   '['                        to ']' (across lines with GO   TK_QUOTED_NAME
//                              lines, else to the line feed)
//   '`'                        to '`' (across lines)          TK_QUOTED_NAME
//   anything else              a word, to white space, an     keyword kind,
//                              operator or a quote            TK_WORD, or the
//                                                             handler's say
//
// The dialect's rules (SQL_LEX_*) choose the rows marked so, and backslash
// escapes inside '..' and "..". A quote or name left open runs to the end of
// the text, as the servers' own clients read it: a line feed ends none.
//
// The loops are written once as templates over the source type. With the
// final CStringSource they compile to pointer walks, and the loops that run
// longest (words, strings, comments) have string-source versions that scan
// the characters in place and copy the token text in one piece. Any other
// ITextSource (the editor's line buffer) is read through a run reader, which
// walks the source's runs (its lines) with a pointer and calls the source only
// at a run's end and around the token start. Every line feed the lexer moves over is counted, whichever loop moves
// over it, so the splitters can map statements to editor lines.

// Sorted by length, then by text in the CompareNoCase order (all the words
// are ASCII capitals, so that is plain alphabetical order within a length).
constexpr SSqlKeyword SQL_KEYWORD_TABLE[kSqlKeywordCount + 1] = {
    {TK_KW_AS, u"AS", 2},
    {TK_KW_BY, u"BY", 2},
    {TK_KW_DO, u"DO", 2},
    {TK_KW_IF, u"IF", 2},
    {TK_KW_IS, u"IS", 2},
    {TK_KW_ON, u"ON", 2},
    {TK_KW_OR, u"OR", 2},
    {TK_KW_AND, u"AND", 3},
    {TK_KW_END, u"END", 3},
    {TK_KW_FOR, u"FOR", 3},
    {TK_KW_SET, u"SET", 3},
    {TK_KW_USE, u"USE", 3},
    {TK_VAR, u"VAR", 3},
    {TK_KW_CALL, u"CALL", 4},
    {TK_KW_CASE, u"CASE", 4},
    {TK_KW_ELSE, u"ELSE", 4},
    {TK_KW_EXECUTE, u"EXEC", 4},
    {TK_KW_FROM, u"FROM", 4},
    {TK_KW_INTO, u"INTO", 4},
    {TK_OBJECT_KIND, u"JAVA", 4},
    {TK_KW_JOIN, u"JOIN", 4},
    {TK_KW_LOOP, u"LOOP", 4},
    {TK_KW_OPEN, u"OPEN", 4},
    {TK_KW_PROC, u"PROC", 4},
    {TK_OBJECT_KIND, u"ROLE", 4},
    {TK_KW_THEN, u"THEN", 4},
    {TK_KW_TRANSACTION, u"TRAN", 4},
    {TK_OBJECT_KIND, u"TYPE", 4},
    {TK_OBJECT_KIND, u"USER", 4},
    {TK_KW_VIEW, u"VIEW", 4},
    {TK_KW_WHEN, u"WHEN", 4},
    {TK_KW_WITH, u"WITH", 4},
    {TK_KW_ALTER, u"ALTER", 5},
    {TK_KW_BEGIN, u"BEGIN", 5},
    {TK_KW_ELSIF, u"ELSIF", 5},
    {TK_KW_GROUP, u"GROUP", 5},
    {TK_OBJECT_KIND, u"INDEX", 5},
    {TK_KW_MACRO, u"MACRO", 5},
    {TK_KW_ORDER, u"ORDER", 5},
    {TK_OBJECT_KIND, u"PFILE", 5},
    {TK_KW_TABLE, u"TABLE", 5},
    {TK_KW_UNION, u"UNION", 5},
    {TK_KW_WHERE, u"WHERE", 5},
    {TK_KW_WHILE, u"WHILE", 5},
    {TK_KW_CREATE, u"CREATE", 6},
    {TK_KW_CURSOR, u"CURSOR", 6},
    {TK_KW_DELETE, u"DELETE", 6},
    {TK_KW_HAVING, u"HAVING", 6},
    {TK_KW_INSERT, u"INSERT", 6},
    {TK_KW_REPEAT, u"REPEAT", 6},
    {TK_OBJECT_KIND, u"SCHEMA", 6},
    {TK_KW_SELECT, u"SELECT", 6},
    {TK_OBJECT_KIND, u"SPFILE", 6},
    {TK_KW_UPDATE, u"UPDATE", 6},
    {TK_KW_VALUES, u"VALUES", 6},
    {TK_KW_BETWEEN, u"BETWEEN", 7},
    {TK_OBJECT_KIND, u"CLUSTER", 7},
    {TK_OBJECT_KIND, u"CONTEXT", 7},
    {TK_KW_DECLARE, u"DECLARE", 7},
    {TK_KW_DEFAULT, u"DEFAULT", 7},
    {TK_KW_EXECUTE, u"EXECUTE", 7},
    {TK_OBJECT_KIND, u"LIBRARY", 7},
    {TK_OBJECT_KIND, u"OUTLINE", 7},
    {TK_KW_PACKAGE, u"PACKAGE", 7},
    {TK_OBJECT_KIND, u"PROFILE", 7},
    {TK_KW_REPLACE, u"REPLACE", 7},
    {TK_KW_TRIGGER, u"TRIGGER", 7},
    {TK_OBJECT_KIND, u"DATABASE", 8},
    {TK_KW_FUNCTION, u"FUNCTION", 8},
    {TK_OBJECT_KIND, u"OPERATOR", 8},
    {TK_OBJECT_KIND, u"ROLLBACK", 8},
    {TK_OBJECT_KIND, u"SEQUENCE", 8},
    {TK_VARIABLE, u"VARIABLE", 8},
    {TK_OBJECT_KIND, u"DIMENSION", 9},
    {TK_OBJECT_KIND, u"DIRECTORY", 9},
    {TK_KW_EXCEPTION, u"EXCEPTION", 9},
    {TK_OBJECT_KIND, u"INDEXTYPE", 9},
    {TK_KW_PROCEDURE, u"PROCEDURE", 9},
    {TK_OBJECT_KIND, u"TABLESPACE", 10},
    {TK_OBJECT_KIND, u"CONTROLFILE", 11},
    {TK_KW_TRANSACTION, u"TRANSACTION", 11},
    {0, nullptr, 0},
};

namespace {

constexpr int kMaxKeywordLength = 11;
constexpr int kBitsPerLetter = 5;

// A word of ASCII letters packed into one number, five bits a letter (A = 1),
// the first letter highest. Every keyword is made of letters and at most 11
// long (55 bits), and within one length the packed numbers sort as the texts
// do, so a word is found by comparing numbers instead of texts.
constexpr std::uint64_t PackLetters(const char16_t* text, int length) {
    std::uint64_t key = 0;
    for (int index = 0; index < length; ++index) {
        key = (key << kBitsPerLetter) | static_cast<std::uint64_t>((text[index] | 0x20) - u'a' + 1);
    }
    return key;
}

// Where each length's rows begin, the packed form of every row, and which
// first letters each length has: most words are rejected by the letter mask
// without a look at the table, and the rest are searched only among the rows
// of their own length.
struct SKeywordIndex {
    int group_start[kMaxKeywordLength + 2] = {};
    unsigned first_letters[kMaxKeywordLength + 1] = {};
    std::uint64_t packed[kSqlKeywordCount] = {};
};

constexpr SKeywordIndex BuildKeywordIndex() {
    SKeywordIndex index;
    int row = 0;
    for (int length = 0; length <= kMaxKeywordLength; ++length) {
        index.group_start[length] = row;
        while (row < kSqlKeywordCount && SQL_KEYWORD_TABLE[row].length == length) {
            index.first_letters[length] |= 1u << (SQL_KEYWORD_TABLE[row].keyword[0] - u'A');
            index.packed[row] = PackLetters(SQL_KEYWORD_TABLE[row].keyword, length);
            ++row;
        }
    }
    index.group_start[kMaxKeywordLength + 1] = row;
    return index;
}

constexpr SKeywordIndex kKeywordIndex = BuildKeywordIndex();
static_assert(kKeywordIndex.group_start[kMaxKeywordLength + 1] == kSqlKeywordCount,
              "the keyword table must be sorted by length, none longer than kMaxKeywordLength");

constexpr bool PackedKeysAscend() {
    for (int row = 1; row < kSqlKeywordCount; ++row) {
        if (SQL_KEYWORD_TABLE[row].length == SQL_KEYWORD_TABLE[row - 1].length &&
            kKeywordIndex.packed[row] <= kKeywordIndex.packed[row - 1]) {
            return false;
        }
    }
    return true;
}
static_assert(PackedKeysAscend(), "the keywords of one length must be sorted and unique");

// The binary search of the table with the program's case-insensitive order,
// for words with characters outside ASCII (whose case folding may still meet
// an ASCII letter).
int FindKeywordNoCase(const char16_t* text, int length) {
    const std::u16string_view word(text, static_cast<std::size_t>(length));
    const SSqlKeyword* first_row = SQL_KEYWORD_TABLE + kKeywordIndex.group_start[length];
    const SSqlKeyword* last_row = SQL_KEYWORD_TABLE + kKeywordIndex.group_start[length + 1];
    const auto row_text = [](const SSqlKeyword& row) {
        return std::u16string_view(row.keyword, static_cast<std::size_t>(row.length));
    };
    const SSqlKeyword* found =
        std::lower_bound(first_row, last_row, word, [&](const SSqlKeyword& row, std::u16string_view key) {
            return CompareNoCase(row_text(row), key) < 0;
        });
    if (found == last_row || CompareNoCase(row_text(*found), word) != 0) {
        return 0;
    }
    return found->kind;
}

// ASCII character classes. A word runs until a character with kEndsWord.
enum : unsigned char {
    kEndsWord = 0x01,
    kOperator = 0x02,
    kBlank = 0x04, // white space other than the line feed
};

constexpr std::u16string_view kOperatorChars = u"=;,*/()|+-%&!^<>{}";

struct SCharClasses {
    unsigned char flags[128] = {};
};

constexpr SCharClasses BuildCharClasses() {
    SCharClasses classes;
    for (const char16_t ch : kOperatorChars) {
        classes.flags[ch] |= kOperator | kEndsWord;
    }
    for (const char16_t ch : std::u16string_view(u" \t\r")) {
        classes.flags[ch] |= kBlank | kEndsWord;
    }
    for (const char16_t ch : std::u16string_view(u"\n'\"[`")) {
        classes.flags[ch] |= kEndsWord;
    }
    classes.flags[0] |= kEndsWord;
    return classes;
}

constexpr SCharClasses kCharClasses = BuildCharClasses();

inline bool HasClass(char16_t ch, unsigned char flag) {
    return ch < 128 && (kCharClasses.flags[ch] & flag) != 0;
}
inline bool IsWordChar(char16_t ch) {
    return !HasClass(ch, kEndsWord);
}
inline bool IsLineBlank(char16_t ch) {
    return HasClass(ch, kBlank);
}

using TokenText = KSqlLexer::TokenText;

// Appends a piece of the source to the token text, clipping it at the token
// capacity.
inline void AppendClipped(TokenText& text, const char16_t* start, std::ptrdiff_t count) {
    const int room = TokenText::kMaxChars - text.GetLength();
    if (room > 0 && count > 0) {
        text.AppendText(start, static_cast<int>(std::min<std::ptrdiff_t>(count, room)));
    }
}

// --- Primitives over any source, one character at a time. ---

// Moves on one character, counting a line feed it steps over.
template <class Source> char16_t Step(Source& source, int& line_count) {
    if (source.Peek() == u'\n') {
        ++line_count;
    }
    return source.Next();
}

template <class Source> char16_t LookAhead(Source& source, int offset) {
    char16_t ch = source.Peek();
    if (offset == 0 || ch == u'\0') {
        return ch;
    }
    source.SaveMark();
    for (int index = 0; index < offset && ch != u'\0'; ++index) {
        ch = source.Next();
    }
    source.RestoreMark();
    return ch;
}

// Skips blanks, tabs and carriage returns; returns the character it stops at.
template <class Source> char16_t SkipLineBlanks(Source& source) {
    char16_t ch = source.Peek();
    while (IsLineBlank(ch)) {
        ch = source.Next();
    }
    return ch;
}

template <class Source> void ReadWord(Source& source, TokenText& text) {
    for (char16_t ch = source.Peek(); IsWordChar(ch); ch = source.Next()) {
        text.AppendChar(ch);
    }
}

// From an opening quote to its closing character (stepped over), or to the
// line feed (not consumed) when the quote ends there, or to the end. With
// `doubled_close`, two closing characters stand for one inside the quote;
// with `backslash`, a backslash takes the character after it (a quote, a
// line feed, another backslash) into the quote. True when the closing
// character was found.
template <class Source>
bool ReadQuoted(Source& source, TokenText& text, int& line_count, char16_t close, bool store, bool stop_at_line_feed,
                bool doubled_close, bool backslash) {
    if (store) {
        text.AppendChar(source.Peek());
    }
    char16_t ch = source.Next();
    for (;;) {
        if (ch == u'\0') {
            return false;
        }
        if (ch == u'\\' && backslash) {
            if (store) {
                text.AppendChar(ch);
            }
            ch = source.Next();
            if (ch == u'\0') {
                return false;
            }
            if (ch == u'\n') {
                ++line_count;
            }
            if (store) {
                text.AppendChar(ch);
            }
            ch = source.Next();
            continue;
        }
        if (ch == close) {
            if (store) {
                text.AppendChar(ch);
            }
            ch = source.Next();
            if (!doubled_close || ch != close) {
                return true;
            }
            if (store) {
                text.AppendChar(ch);
            }
            ch = source.Next();
            continue;
        }
        if (ch == u'\n') {
            if (stop_at_line_feed) {
                return false;
            }
            ++line_count;
        }
        if (store) {
            text.AppendChar(ch);
        }
        ch = source.Next();
    }
}

// After "/*": up to and over the next "*/", or with `nested` over the "*/"
// that closes the comment's own level. False when the text ends first.
template <class Source> bool ReadBlockComment(Source& source, int& line_count, bool nested) {
    int depth = 1;
    for (char16_t ch = source.Peek(); ch != u'\0';) {
        if (ch == u'*') {
            ch = source.Next();
            if (ch == u'/') {
                ch = source.Next();
                if (--depth == 0) {
                    return true;
                }
            }
            continue;
        }
        if (ch == u'/' && nested) {
            ch = source.Next();
            if (ch == u'*') {
                ++depth;
                ch = source.Next();
            }
            continue;
        }
        ch = Step(source, line_count);
    }
    return false;
}

// Up to the line feed or the end; the line feed stays.
template <class Source> void ReadToLineEnd(Source& source) {
    for (char16_t ch = source.Peek(); ch != u'\0' && ch != u'\n';) {
        ch = source.Next();
    }
}

// At the "q" of q'<d>, or with `at` 1 at the "n" of the national nq'<d>.
template <class Source> bool IsQLiteralStart(Source& source, int at = 0) {
    if (LookAhead(source, at + 1) != u'\'') {
        return false;
    }
    const char16_t delimiter = LookAhead(source, at + 2);
    return delimiter != u'\0' && delimiter != u'\'' && !IsWhiteSpace(delimiter);
}

// At the "q" of q'<d>...<d>': to the closing delimiter and quote, across
// lines. False when the text ends first.
template <class Source> bool ReadQLiteral(Source& source, TokenText& text, int& line_count, bool store) {
    for (int index = 0; index < 2; ++index) {
        if (store) {
            text.AppendChar(source.Peek());
        }
        source.Next();
    }
    const char16_t close = QuoteDelimiterClose(source.Peek());
    if (store) {
        text.AppendChar(source.Peek());
    }
    char16_t ch = source.Next();
    while (ch != u'\0') {
        if (ch == close && LookAhead(source, 1) == u'\'') {
            if (store) {
                text.AppendChar(ch);
                text.AppendChar(u'\'');
            }
            source.Next();
            source.Next();
            return true;
        }
        if (store) {
            text.AppendChar(ch);
        }
        ch = Step(source, line_count);
    }
    return false;
}

// At a "/": the rest of the line holds only blanks.
template <class Source> bool IsSlashLine(Source& source) {
    source.SaveMark();
    char16_t ch = source.Next();
    while (IsLineBlank(ch)) {
        ch = source.Next();
    }
    source.RestoreMark();
    return ch == u'\0' || ch == u'\n';
}

// At a line's first character after its blanks: the line holds "go" (any
// case) or "/" and after it only blanks and comments that close on the line,
// as the sqlite3 shell reads a terminator line ("go;" is SQL to it). The
// length of the word, or 0; the source does not move.
template <class Source> int TerminatorLineWordLength(Source& source) {
    const char16_t first = source.Peek();
    if (first != u'/' && first != u'g' && first != u'G') {
        return 0;
    }
    source.SaveMark();
    int length = 1;
    char16_t ch = source.Next();
    if (first != u'/') {
        length = (ch == u'o' || ch == u'O') ? 2 : 0;
        ch = source.Next();
    }
    while (length > 0 && ch != u'\0' && ch != u'\n') {
        if (IsLineBlank(ch)) {
            ch = source.Next();
            continue;
        }
        const char16_t second = source.Next();
        if (ch == u'-' && second == u'-') {
            break;
        }
        if (ch != u'/' || second != u'*') {
            length = 0;
            break;
        }
        // A block comment must close on the line.
        ch = source.Next();
        for (char16_t previous = u'\0'; !(previous == u'*' && ch == u'/'); ch = source.Next()) {
            if (ch == u'\0' || ch == u'\n') {
                length = 0;
                break;
            }
            previous = ch;
        }
        if (length > 0) {
            ch = source.Next();
        }
    }
    source.RestoreMark();
    return length;
}

// At a line's first character after its blanks: the line is a batch
// separator line as the batch tools read one: "go" (any case), optionally a
// repeat count from 1 to kMaxGoRepeat, then only blanks or a "--" comment.
// "go;", "go x" and a "go" further along a line are SQL. The length of the
// word and its count ("go 5" is 4), or 0; the source does not move.
template <class Source> int GoLineLength(Source& source) {
    const char16_t first = source.Peek();
    if (first != u'g' && first != u'G') {
        return 0;
    }
    source.SaveMark();
    char16_t ch = source.Next();
    int length = (ch == u'o' || ch == u'O') ? 2 : 0;
    ch = source.Next();
    int blanks = 0;
    while (length > 0 && IsLineBlank(ch)) {
        ++blanks;
        ch = source.Next();
    }
    std::int64_t count = 0;
    int digits = 0;
    while (length > 0 && blanks > 0 && ch >= u'0' && ch <= u'9' && count <= kMaxGoRepeat) {
        count = count * 10 + (ch - u'0');
        ++digits;
        ch = source.Next();
    }
    if (digits > 0) {
        length = (count >= 1 && count <= kMaxGoRepeat) ? length + blanks + digits : 0;
    }
    while (length > 0 && IsLineBlank(ch)) {
        ch = source.Next();
    }
    const bool line_ends = ch == u'\0' || ch == u'\n' || (ch == u'-' && source.Next() == u'-');
    source.RestoreMark();
    return line_ends ? length : 0;
}

// The first word of a line for the script-command check: up to white space,
// an operator character or the end (quotes do not end it).
template <class Source> void ReadLineWord(Source& source, TokenText& text) {
    for (char16_t ch = source.Peek(); ch != u'\0' && !IsWhiteSpace(ch) && !IsOperatorChar(ch); ch = source.Next()) {
        text.AppendChar(ch);
    }
}

// --- The same loops over a string source, scanning in place. ---

char16_t LookAhead(CStringSource& source, int offset) {
    return source.PeekAt(offset);
}

char16_t SkipLineBlanks(CStringSource& source) {
    const char16_t* start = source.GetCurrentText();
    const char16_t* cursor = start;
    while (IsLineBlank(*cursor)) {
        ++cursor;
    }
    source.SkipKnown(static_cast<int>(cursor - start));
    return *cursor;
}

void ReadWord(CStringSource& source, TokenText& text) {
    const char16_t* start = source.GetCurrentText();
    const char16_t* cursor = start;
    while (IsWordChar(*cursor)) {
        ++cursor;
    }
    AppendClipped(text, start, cursor - start);
    source.SkipKnown(static_cast<int>(cursor - start));
}

bool ReadQuoted(CStringSource& source, TokenText& text, int& line_count, char16_t close, bool store,
                bool stop_at_line_feed, bool doubled_close, bool backslash) {
    const char16_t* start = source.GetCurrentText();
    const char16_t* cursor = start + 1;
    bool closed = false;
    int lines = 0;
    for (;; ++cursor) {
        const char16_t ch = *cursor;
        if (ch == u'\\' && backslash) {
            if (cursor[1] == u'\0') {
                continue; // the NUL ends the loop next
            }
            if (cursor[1] == u'\n') {
                ++lines;
            }
            ++cursor;
            continue;
        }
        if (ch == close) {
            if (doubled_close && cursor[1] == close) {
                ++cursor;
                continue;
            }
            ++cursor;
            closed = true;
            break;
        }
        if (ch == u'\0') {
            break;
        }
        if (ch == u'\n') {
            if (stop_at_line_feed) {
                break;
            }
            ++lines;
        }
    }
    if (store) {
        AppendClipped(text, start, cursor - start);
    }
    line_count += lines;
    source.SkipKnown(static_cast<int>(cursor - start));
    return closed;
}

bool ReadBlockComment(CStringSource& source, int& line_count, bool nested) {
    const char16_t* start = source.GetCurrentText();
    const char16_t* cursor = start;
    bool closed = false;
    int lines = 0;
    int depth = 1;
    for (;; ++cursor) {
        const char16_t ch = *cursor;
        if (ch == u'*' && cursor[1] == u'/') {
            ++cursor;
            if (--depth == 0) {
                ++cursor;
                closed = true;
                break;
            }
            continue;
        }
        if (ch == u'/' && cursor[1] == u'*' && nested) {
            ++cursor;
            ++depth;
            continue;
        }
        if (ch == u'\0') {
            break;
        }
        if (ch == u'\n') {
            ++lines;
        }
    }
    line_count += lines;
    source.SkipKnown(static_cast<int>(cursor - start));
    return closed;
}

void ReadToLineEnd(CStringSource& source) {
    const char16_t* start = source.GetCurrentText();
    const char16_t* cursor = start;
    while (*cursor != u'\0' && *cursor != u'\n') {
        ++cursor;
    }
    source.SkipKnown(static_cast<int>(cursor - start));
}

// Length of the dollar-quote tag that begins the text ("$$", "$body$"), or 0
// when it begins with none ("$1", "$x"). The text runs at least to its line's
// end, and a tag never spans lines.
int DollarTagLength(const char16_t* text) {
    if (text[0] != u'$') {
        return 0;
    }
    int length = 1;
    if (IsAlphaChar(text[length]) || text[length] == u'_' || text[length] >= 0x80) {
        while (IsAlphaNumericChar(text[length]) || text[length] == u'_' || text[length] >= 0x80) {
            ++length;
        }
    }
    return text[length] == u'$' ? length + 1 : 0;
}

// The text begins with the tag (of `length` characters), compared exactly;
// the text's NUL or line feed stops the comparison.
bool StartsWithTag(const char16_t* text, const char16_t* tag, int length) {
    for (int index = 0; index < length; ++index) {
        if (text[index] != tag[index]) {
            return false;
        }
    }
    return true;
}

// --- Any other source, read a run at a time. ---

// The lexer's view of a source that is not a string source (the editor's line
// buffer): it walks the source's current run with a pointer and calls the
// source only where the run ends, and before anything that needs the source's
// own state (positions, the mark), to which it first hands over the
// characters it has walked. The token start is kept as a pointer and handed
// over with them. A reader lives for one call of the lexer and hands
// everything over when it ends, so between calls the source stands where the
// lexer does and anyone may read it.
//
// A source with a cursor (ITextSource::GetCursor, the editor's) is handed
// over to by writing the cursor, which also holds the place in the run for
// the next call's reader: a token then costs no call of the source at all.
// Any other source gets SkipInRun, and the place is kept in the lexer
// (SRunPlace): a token costs one call, the hand-over at its end.
//
// Within a run the cursor is short of the run's end; at the end of the text
// the run is empty and the cursor is on a NUL of its own, so Peek is one load.
class CRunReader {
public:
    CRunReader(ITextSource& source, STextCursor* shared, SRunPlace& place)
        : m_source(source), m_shared(shared), m_place(place) {
        if (shared) {
            if (shared->end && shared->current != shared->end) {
                m_cursor = m_run_start = shared->current;
                m_end = shared->end;
                return;
            }
        } else if (place.cursor) {
            m_cursor = m_run_start = place.cursor;
            m_end = place.end;
            return;
        }
        Load();
    }
    ~CRunReader() {
        if (m_shared && m_run_start != kEndOfText) {
            // HandOver's cursor case, without the test whether anything moved.
            m_shared->current = m_cursor;
            if (m_token_start) {
                m_shared->token_start = m_token_start;
            }
            return;
        }
        Sync();
        if (!m_shared) {
            m_place = {m_cursor, m_end};
        }
    }
    CRunReader(const CRunReader&) = delete;
    CRunReader& operator=(const CRunReader&) = delete;

    char16_t Peek() const {
        return *m_cursor;
    }
    char16_t Next() {
        if (m_cursor == m_end) {
            return u'\0';
        }
        if (++m_cursor == m_end) {
            NextRun();
        }
        return *m_cursor;
    }
    // The run is the text from the current character on.
    const char16_t* GetCurrentText() const {
        return m_cursor;
    }
    int GetPosition() {
        Sync();
        return m_source.GetPosition();
    }
    void SetPosition(int position) {
        Sync();
        m_source.SetPosition(position);
        Load();
    }
    void SaveMark() {
        Sync();
        m_source.SaveMark();
    }
    void RestoreMark() {
        if (m_token_start) {
            Sync();
        }
        m_source.RestoreMark();
        Load();
    }
    void BeginToken() {
        m_token_start = m_cursor;
    }
    // The token start at a character of the run at or after the current one.
    void BeginTokenAt(const char16_t* start) {
        assert(start >= m_cursor && start <= m_end && "the token start lies outside the run");
        m_token_start = start;
    }

    // The character `offset` places on, or 0 when the text ends (or a NUL
    // stands) before it: within the run by the pointer, past it by the
    // source's mark as the one-character path does.
    char16_t PeekAt(int offset) {
        const std::ptrdiff_t room = m_end - m_cursor;
        for (int index = 0; index < offset; ++index) {
            if (index >= room) {
                return PeekBeyondRun(offset);
            }
            if (m_cursor[index] == u'\0') {
                return u'\0';
            }
        }
        return offset < room ? m_cursor[offset] : PeekBeyondRun(offset);
    }

    // The rest of the current run, for loops that scan it in place; then
    // SkipKnown with how far they went (at most to its end).
    const char16_t* GetRunEnd() const {
        return m_end;
    }
    void SkipKnown(std::ptrdiff_t count) {
        m_cursor += count;
        if (m_cursor == m_end && count > 0) {
            NextRun();
        }
    }
    // SkipKnown's two cases apart, for the loops that know which they met:
    // a character short of the run's end, or the end of a run not empty.
    void MoveInRun(const char16_t* to) {
        assert(to >= m_cursor && to < m_end && "moved out of the run");
        m_cursor = to;
    }
    void LeaveRun() {
        assert(m_cursor != m_end && "the end of the text has no run to leave");
        m_cursor = m_end;
        NextRun();
    }

private:
    static constexpr const char16_t* kEndOfText = u"";

    // Hands the characters walked over, and the token start, to the source.
    void Sync() {
        if (m_cursor != m_run_start || m_token_start) {
            HandOver(m_cursor);
        }
    }
    void HandOver(const char16_t* upto) {
        // The end of the text is no run of the source's: its cursor is
        // cleared there.
        if (m_shared && m_run_start != kEndOfText) {
            m_shared->current = upto;
            if (m_token_start) {
                m_shared->token_start = m_token_start;
            }
            m_run_start = upto;
            m_token_start = nullptr;
            return;
        }
        const int token_start = m_token_start ? static_cast<int>(m_token_start - m_run_start) : -1;
        m_source.SkipInRun(static_cast<int>(upto - m_run_start), token_start);
        m_run_start = upto;
        m_token_start = nullptr;
    }
    void Load() {
        const STextRun run = m_source.GetRun();
        if (run.length <= 0) {
            m_cursor = m_end = m_run_start = kEndOfText;
            return;
        }
        m_cursor = m_run_start = run.text;
        m_end = run.text + run.length;
    }
    __attribute__((noinline)) void NextRun() {
        HandOver(m_end);
        Load();
    }
    __attribute__((noinline)) char16_t PeekBeyondRun(int offset) {
        Sync();
        m_source.SaveMark();
        char16_t ch = m_source.Peek();
        for (int index = 0; index < offset && ch != u'\0'; ++index) {
            ch = m_source.Next();
        }
        m_source.RestoreMark();
        Load();
        return ch;
    }

    ITextSource& m_source;
    STextCursor* m_shared;
    SRunPlace& m_place;
    // Set by the constructor, from the place kept or from the source.
    const char16_t* m_run_start;
    const char16_t* m_cursor;
    const char16_t* m_end;
    // Set by BeginToken until handed over; inside the current run, and may
    // lie ahead of the cursor.
    const char16_t* m_token_start = nullptr;
};

char16_t LookAhead(CRunReader& source, int offset) {
    return source.PeekAt(offset);
}

// The two loops every token runs, scanning each run in place as the string
// source's versions scan the text.
__attribute__((always_inline)) inline char16_t SkipLineBlanks(CRunReader& source) {
    for (;;) {
        const char16_t* start = source.GetCurrentText();
        const char16_t* const end = source.GetRunEnd();
        const char16_t* cursor = start;
        while (cursor < end && IsLineBlank(*cursor)) {
            ++cursor;
        }
        if (cursor < end) {
            source.MoveInRun(cursor);
            return *cursor;
        }
        if (start == end) {
            return u'\0';
        }
        source.LeaveRun();
    }
}

__attribute__((always_inline)) inline void ReadWord(CRunReader& source, TokenText& text) {
    for (;;) {
        const char16_t* start = source.GetCurrentText();
        const char16_t* const end = source.GetRunEnd();
        const char16_t* cursor = start;
        while (cursor < end && IsWordChar(*cursor)) {
            ++cursor;
        }
        AppendClipped(text, start, cursor - start);
        if (cursor < end) {
            source.MoveInRun(cursor);
            return;
        }
        if (start == end) {
            return;
        }
        source.LeaveRun();
    }
}

// Strings, quoted names and comments run over many characters and often over
// lines: each run is scanned in place up to the first character that needs a
// decision, and only a decision that looks past the run's end (a closing
// quote that may be doubled, a backslash, a "*" before a "/") takes a step
// through the reader. They read as the one-character loops above do.
bool ReadQuoted(CRunReader& source, TokenText& text, int& line_count, char16_t close, bool store,
                bool stop_at_line_feed, bool doubled_close, bool backslash) {
    if (store) {
        text.AppendChar(source.Peek());
    }
    source.Next();
    for (;;) {
        const char16_t* start = source.GetCurrentText();
        const char16_t* const end = source.GetRunEnd();
        const char16_t* cursor = start;
        while (cursor < end && *cursor != close && *cursor != u'\n' && *cursor != u'\0' &&
               (*cursor != u'\\' || !backslash)) {
            ++cursor;
        }
        if (store) {
            AppendClipped(text, start, cursor - start);
        }
        source.SkipKnown(cursor - start);
        if (start == end) {
            return false;
        }
        if (cursor == end) {
            continue;
        }
        char16_t ch = *cursor;
        if (ch == u'\0') {
            return false;
        }
        if (ch == close) {
            if (store) {
                text.AppendChar(ch);
            }
            ch = source.Next();
            if (!doubled_close || ch != close) {
                return true;
            }
        } else if (ch == u'\n') {
            if (stop_at_line_feed) {
                return false;
            }
            ++line_count;
        } else {
            // A backslash takes the character after it, whatever it is.
            if (store) {
                text.AppendChar(ch);
            }
            ch = source.Next();
            if (ch == u'\0') {
                return false;
            }
            if (ch == u'\n') {
                ++line_count;
            }
        }
        if (store) {
            text.AppendChar(ch);
        }
        source.Next();
    }
}

bool ReadBlockComment(CRunReader& source, int& line_count, bool nested) {
    int depth = 1;
    for (;;) {
        const char16_t* start = source.GetCurrentText();
        const char16_t* const end = source.GetRunEnd();
        const char16_t* cursor = start;
        bool closed = false;
        while (cursor < end) {
            const char16_t ch = *cursor;
            const bool opener = ch == u'/' && nested;
            if (ch == u'*' || opener) {
                if (cursor + 1 == end) {
                    break; // the pair may go on in the next run
                }
                if (cursor[1] != (opener ? u'*' : u'/')) {
                    ++cursor;
                    continue;
                }
                cursor += 2;
                if (opener) {
                    ++depth;
                } else if (--depth == 0) {
                    closed = true;
                    break;
                }
                continue;
            }
            if (ch == u'\0') {
                break;
            }
            if (ch == u'\n') {
                ++line_count;
            }
            ++cursor;
        }
        source.SkipKnown(cursor - start);
        if (closed) {
            return true;
        }
        if (start == end) {
            return false;
        }
        if (cursor == end) {
            continue;
        }
        // A NUL, or a "*" or "/" that ends the run: one step looks past it.
        const char16_t ch = source.Peek();
        if (ch == u'\0') {
            return false;
        }
        const char16_t next = source.Next();
        if (ch == u'*' && next == u'/') {
            source.Next();
            if (--depth == 0) {
                return true;
            }
        } else if (ch == u'/' && next == u'*') {
            source.Next();
            ++depth;
        }
    }
}

void ReadToLineEnd(CRunReader& source) {
    for (;;) {
        const char16_t* start = source.GetCurrentText();
        const char16_t* const end = source.GetRunEnd();
        const char16_t* cursor = start;
        while (cursor < end && *cursor != u'\0' && *cursor != u'\n') {
            ++cursor;
        }
        source.SkipKnown(cursor - start);
        if (cursor < end || start == end) {
            return;
        }
    }
}

// At "/*": an executable comment "/*!" or "/*M!" begins here.
template <class Source> bool IsExecutableCommentStart(Source& source) {
    const char16_t third = LookAhead(source, 2);
    return third == u'!' || (third == u'M' && LookAhead(source, 3) == u'!');
}

// Runs `work` on a run reader over the source. Kept out of line so that the
// string source's calls do not carry the reader's frame.
template <class Work>
__attribute__((noinline)) decltype(auto) OnRunReader(ITextSource* source, STextCursor* cursor, SRunPlace& place,
                                                     Work& work) {
    CRunReader reader(*source, cursor, place);
    return work(reader);
}

// Runs `work` on the string source when there is one (the fast path), else on
// a run reader over the general source.
template <class Work>
decltype(auto) OnSource(CStringSource* string_source, ITextSource* source, STextCursor* cursor, SRunPlace& place,
                        Work&& work) {
    if (string_source) {
        return work(*string_source);
    }
    return OnRunReader(source, cursor, place, work);
}

} // namespace

int GetKeywordTokenKind(const char16_t* text, int length) {
    if (!text || length < 2 || length > kMaxKeywordLength) {
        return 0;
    }
    // Within ASCII only letters can match, and their case is one bit; any
    // other character sends the word to the table's own comparison.
    std::uint64_t key = 0;
    for (int index = 0; index < length; ++index) {
        const char16_t ch = text[index];
        const unsigned letter = static_cast<unsigned>((ch | 0x20) - u'a');
        if (ch >= 0x80) {
            return FindKeywordNoCase(text, length);
        }
        if (letter >= 26) {
            return 0;
        }
        if (index == 0 && (kKeywordIndex.first_letters[length] & (1u << letter)) == 0) {
            return 0;
        }
        key = (key << kBitsPerLetter) | (letter + 1);
    }
    const std::uint64_t* first_key = kKeywordIndex.packed + kKeywordIndex.group_start[length];
    const std::uint64_t* last_key = kKeywordIndex.packed + kKeywordIndex.group_start[length + 1];
    const std::uint64_t* found = std::lower_bound(first_key, last_key, key);
    if (found == last_key || *found != key) {
        return 0;
    }
    return SQL_KEYWORD_TABLE[found - kKeywordIndex.packed].kind;
}

bool IsOperatorChar(char16_t ch) {
    return HasClass(ch, kOperator);
}

void KSqlLexer::Reset() {
    m_source = nullptr;
    m_string_source = nullptr;
    m_source_cursor = nullptr;
    ForgetRun();
    m_handler = nullptr;
    m_rules = 0;
    m_in_executable_comment = false;
    m_line_count = 0;
    m_statement_start_line = 0;
    m_statement_start = 0;
    m_token_text.Truncate(0);
    m_token_kind = TK_END;
}

void KSqlLexer::SetSource(ITextSource* source) {
    m_source = source;
    ForgetRun();
    m_string_source = dynamic_cast<CStringSource*>(source);
    m_source_cursor = source && !m_string_source ? source->GetCursor() : nullptr;
}

__attribute__((always_inline)) inline int KSqlLexer::ClassifyWord() {
    const int length = m_token_text.GetLength();
    if (length == 1 && m_token_text[0] == u':') {
        return m_token_kind = TK_OPERATOR;
    }
    const int keyword = GetKeywordTokenKind(m_token_text.GetText(), length);
    if (keyword != 0) {
        return m_token_kind = keyword;
    }
    m_token_kind = TK_WORD;
    if (!m_handler || length <= 1) {
        return TK_WORD;
    }
    // A "GO" separator is found at its line's start (CheckLineStart); here
    // it is a name like any other.
    if ((m_rules & SQL_LEX_GO_LINES) == 0 && m_handler->IsBatchSeparator(m_token_text.GetText())) {
        return m_token_kind = TK_BATCH_SEPARATOR;
    }
    m_handler->OnWord(m_token_text.GetText());
    return m_token_kind;
}

// BeginTokenIn and ClassifyWord run once per token; folding them into the
// token loop is worth a fifth of the time of a pass over a script.
template <class Source> __attribute__((always_inline)) inline int KSqlLexer::BeginTokenIn(Source& source) {
    const char16_t ch = SkipLineBlanks(source);
    if (ch == u'\0') {
        return TK_END;
    }
    source.BeginToken();
    if (ch == u'/' && LookAhead(source, 1) == u'*') {
        if ((m_rules & SQL_LEX_EXECUTABLE_COMMENTS) && IsExecutableCommentStart(source)) {
            return 0;
        }
        source.Next();
        source.Next();
        return ReadBlockComment(source, m_line_count, (m_rules & SQL_LEX_NESTED_COMMENTS) != 0) ? TK_COMMENT : TK_END;
    }
    if (!m_handler || !m_handler->IsCommentStart(source.GetCurrentText())) {
        return 0;
    }
    m_handler->CollectVariable(source.GetCurrentText());
    ReadToLineEnd(source);
    return TK_COMMENT;
}

template <class Source> int KSqlLexer::CheckLineStartIn(Source& source, bool only_slash) {
    if constexpr (std::is_same_v<Source, CRunReader>) {
        // A line that starts with no "/" within the run (nearly every line)
        // is answered from the run: the token start goes after the blanks
        // and nothing moves, as the round trip below would leave it.
        if (only_slash || !m_handler) {
            const char16_t* cursor = source.GetCurrentText();
            const char16_t* const end = source.GetRunEnd();
            while (cursor < end && IsLineBlank(*cursor)) {
                ++cursor;
            }
            if (cursor < end && *cursor != u'/' &&
                ((m_rules & (SQL_LEX_TERMINATOR_LINES | SQL_LEX_GO_LINES)) == 0 ||
                 (*cursor != u'g' && *cursor != u'G'))) {
                source.BeginTokenAt(cursor);
                return 0;
            }
        }
    }
    const int position = source.GetPosition();
    const int line_count = m_line_count;
    const char16_t ch = SkipLineBlanks(source);
    source.BeginToken();
    if (ch == u'/' && IsSlashLine(source)) {
        source.Next();
        m_token_text.Assign(u"/");
        return TK_BATCH_SEPARATOR;
    }
    if (m_rules & SQL_LEX_TERMINATOR_LINES) {
        const int length = TerminatorLineWordLength(source);
        if (length > 0) {
            m_token_text.Truncate(0);
            for (int index = 0; index < length; ++index) {
                m_token_text.AppendChar(source.Peek());
                source.Next();
            }
            // The comments after it go with the line.
            ReadToLineEnd(source);
            return TK_BATCH_SEPARATOR;
        }
    }
    if (m_rules & SQL_LEX_GO_LINES) {
        const int length = GoLineLength(source);
        if (length > 0) {
            m_token_text.Truncate(0);
            for (int index = 0; index < length; ++index) {
                m_token_text.AppendChar(source.Peek());
                source.Next();
            }
            return TK_BATCH_SEPARATOR;
        }
    }
    if (!only_slash && m_handler) {
        m_token_text.Truncate(0);
        ReadLineWord(source, m_token_text);
        if (!m_token_text.IsEmpty() && m_handler->IsScriptCommand(m_token_text.GetText())) {
            return TK_SCRIPT_COMMAND;
        }
        m_token_text.Truncate(0);
    }
    source.SetPosition(position);
    m_line_count = line_count;
    return 0;
}

template <class Source> int KSqlLexer::NextTokenIn(Source& source, bool keep_string_text) {
    m_token_kind = TK_END;
    m_token_text.Truncate(0);
    int begun = BeginTokenIn(source);
    if (begun != 0) {
        return m_token_kind = begun;
    }
    for (;;) {
        const char16_t ch = source.Peek();
        if ((ch == u'$' || ch == u'&') && m_handler) {
            m_handler->CollectVariable(source.GetCurrentText());
        }
        if (ch == u'$' && (m_rules & SQL_LEX_DOLLAR_QUOTES)) {
            const int tag_length = DollarTagLength(source.GetCurrentText());
            if (tag_length > 0) {
                // The tag is copied: the editor's source moves to another line.
                const TokenText tag(std::u16string_view(source.GetCurrentText(), static_cast<std::size_t>(tag_length)));
                ReadDollarBody(source, tag.GetText(), tag_length, keep_string_text);
                return m_token_kind = TK_STRING;
            }
        }
        switch (ch) {
        case u';':
            m_token_text.AppendChar(ch);
            source.Next();
            return m_token_kind = TK_SEMICOLON;
        case u'.':
            m_token_text.AppendChar(ch);
            source.Next();
            return m_token_kind = TK_WORD;
        case u'\n': {
            Step(source, m_line_count);
            const int line_kind = CheckLineStartIn(source, /*only_slash=*/true);
            if (line_kind != 0) {
                return m_token_kind = line_kind;
            }
            m_token_text.Truncate(0);
            begun = BeginTokenIn(source);
            if (begun != 0) {
                return m_token_kind = begun;
            }
            continue;
        }
        case u'n':
        case u'N': {
            // The national form of the q-quote: nothing in it is SQL either.
            const char16_t after = LookAhead(source, 1);
            if ((after == u'q' || after == u'Q') && IsQLiteralStart(source, 1)) {
                if (keep_string_text) {
                    m_token_text.AppendChar(ch);
                }
                source.Next();
                ReadQLiteral(source, m_token_text, m_line_count, keep_string_text);
                return m_token_kind = TK_STRING;
            }
            break;
        }
        case u'q':
        case u'Q':
            if (IsQLiteralStart(source)) {
                ReadQLiteral(source, m_token_text, m_line_count, keep_string_text);
                return m_token_kind = TK_STRING;
            }
            break;
        case u'e':
        case u'E':
            if ((m_rules & SQL_LEX_ESCAPE_STRINGS) && LookAhead(source, 1) == u'\'') {
                if (keep_string_text) {
                    m_token_text.AppendChar(ch);
                }
                source.Next();
                ReadQuoted(source, m_token_text, m_line_count, u'\'', keep_string_text, /*stop_at_line_feed=*/false,
                           /*doubled_close=*/false, /*backslash=*/true);
                return m_token_kind = TK_STRING;
            }
            break;
        case u'\'':
        case u'"':
            ReadQuoted(source, m_token_text, m_line_count, ch, keep_string_text, /*stop_at_line_feed=*/false,
                       /*doubled_close=*/false,
                       (m_rules & SQL_LEX_BACKSLASH_ESCAPES) != 0 ||
                           (ch == u'\'' && (m_rules & SQL_LEX_QUOTE_ESCAPES) != 0));
            return m_token_kind = TK_STRING;
        case u'[':
            // "]]" inside brackets is an escaped "]", not the end of the name.
            // The GO families' servers keep a line feed in a bracketed name,
            // and their batch tools read a "GO" line inside one as part of
            // the name; elsewhere a bracket left open ends at its line.
            ReadQuoted(source, m_token_text, m_line_count, u']', /*store=*/true,
                       /*stop_at_line_feed=*/(m_rules & SQL_LEX_GO_LINES) == 0,
                       /*doubled_close=*/true, /*backslash=*/false);
            return m_token_kind = TK_QUOTED_NAME;
        case u'`':
            ReadQuoted(source, m_token_text, m_line_count, u'`', /*store=*/true, /*stop_at_line_feed=*/false,
                       /*doubled_close=*/false, /*backslash=*/false);
            return m_token_kind = TK_QUOTED_NAME;
        case u'/':
            if ((m_rules & SQL_LEX_EXECUTABLE_COMMENTS) && LookAhead(source, 1) == u'*' &&
                ReadExecutableCommentStart(source)) {
                return m_token_kind = TK_WORD;
            }
            break;
        case u'*':
            if (m_in_executable_comment && LookAhead(source, 1) == u'/') {
                m_token_text.Assign(u"*/");
                source.Next();
                source.Next();
                m_in_executable_comment = false;
                return m_token_kind = TK_WORD;
            }
            break;
        default:
            break;
        }
        if (IsOperatorChar(ch)) {
            m_token_text.AppendChar(ch);
            source.Next();
            return m_token_kind = TK_OPERATOR;
        }
        // BeginToken has skipped blanks and the end; every other character
        // not dispatched above is a word character.
        assert(IsWordChar(ch) && "the lexer must consume a character per token");
        ReadWord(source, m_token_text);
        return ClassifyWord();
    }
}

template <class Source> bool KSqlLexer::ReadExecutableCommentStart(Source& source) {
    if (!IsExecutableCommentStart(source)) {
        return false;
    }
    // "/*", "M" when there, "!", then the version the server compares with.
    char16_t ch = source.Peek();
    while (ch != u'!') {
        m_token_text.AppendChar(ch);
        ch = source.Next();
    }
    m_token_text.AppendChar(ch);
    ch = source.Next();
    while (ch >= u'0' && ch <= u'9') {
        m_token_text.AppendChar(ch);
        ch = source.Next();
    }
    m_in_executable_comment = true;
    return true;
}

// The body is text, not SQL: only the same tag ends it. Substitution variable
// references in it are still collected.
template <class Source>
bool KSqlLexer::ReadDollarBody(Source& source, const char16_t* tag, int tag_length, bool store) {
    for (int index = 0; index < tag_length; ++index) {
        if (store) {
            m_token_text.AppendChar(source.Peek());
        }
        source.Next();
    }
    for (char16_t ch = source.Peek(); ch != u'\0'; ch = Step(source, m_line_count)) {
        if (store) {
            m_token_text.AppendChar(ch);
        }
        if (ch != u'$' && ch != u'&') {
            continue;
        }
        if (m_handler) {
            m_handler->CollectVariable(source.GetCurrentText());
        }
        if (ch == u'$' && StartsWithTag(source.GetCurrentText(), tag, tag_length)) {
            for (int index = 0; index < tag_length; ++index) {
                if (store && index > 0) {
                    m_token_text.AppendChar(source.Peek());
                }
                source.Next();
            }
            return true;
        }
    }
    return false;
}

int KSqlLexer::NextToken(bool keep_string_text) {
    if (!m_source) {
        m_token_text.Truncate(0);
        return m_token_kind = TK_END;
    }
    return OnSource(m_string_source, m_source, m_source_cursor, m_run_place,
                    [&](auto& source) { return NextTokenIn(source, keep_string_text); });
}

int KSqlLexer::BeginToken() {
    if (!m_source) {
        return TK_END;
    }
    return OnSource(m_string_source, m_source, m_source_cursor, m_run_place,
                    [&](auto& source) { return BeginTokenIn(source); });
}

int KSqlLexer::CheckLineStart(bool only_slash) {
    if (!m_source) {
        return 0;
    }
    return OnSource(m_string_source, m_source, m_source_cursor, m_run_place,
                    [&](auto& source) { return CheckLineStartIn(source, only_slash); });
}

char16_t KSqlLexer::Advance() {
    if (!m_source) {
        return u'\0';
    }
    return OnSource(m_string_source, m_source, m_source_cursor, m_run_place,
                    [&](auto& source) { return Step(source, m_line_count); });
}

bool KSqlLexer::SkipBlanks(bool stop_at_line_feed) {
    if (!m_source) {
        return false;
    }
    return OnSource(m_string_source, m_source, m_source_cursor, m_run_place, [&](auto& source) {
        for (char16_t ch = source.Peek();; ch = Step(source, m_line_count)) {
            if (ch == u'\0') {
                return false;
            }
            if (!IsWhiteSpace(ch) || (ch == u'\n' && stop_at_line_feed)) {
                return true;
            }
        }
    });
}

bool KSqlLexer::ReadUntil(char16_t terminator, bool store, bool step_over, bool stop_at_line_feed) {
    if (!m_source) {
        return false;
    }
    return OnSource(m_string_source, m_source, m_source_cursor, m_run_place, [&](auto& source) {
        for (char16_t ch = source.Peek();; ch = Step(source, m_line_count)) {
            if (ch == u'\0') {
                return false;
            }
            if (ch == terminator) {
                if (step_over) {
                    Step(source, m_line_count);
                }
                return true;
            }
            if (ch == u'\n' && stop_at_line_feed) {
                return true;
            }
            if (store) {
                m_token_text.AppendChar(ch);
            }
        }
    });
}

void KSqlLexer::ReadRestOfLine() {
    m_token_text.Truncate(0);
    if (!m_source) {
        return;
    }
    OnSource(m_string_source, m_source, m_source_cursor, m_run_place, [&](auto& source) {
        SkipLineBlanks(source);
        for (char16_t ch = source.Peek(); ch != u'\0' && ch != u'\n'; ch = source.Next()) {
            m_token_text.AppendChar(ch);
        }
    });
    m_token_text.TrimRight();
}

bool KSqlLexer::SkipDashComment() {
    if (!m_source || m_source->Peek() != u'-') {
        return false;
    }
    return OnSource(m_string_source, m_source, m_source_cursor, m_run_place, [&](auto& source) {
        if (LookAhead(source, 1) != u'-') {
            return false;
        }
        source.BeginToken();
        ReadToLineEnd(source);
        return true;
    });
}

void KSqlLexer::SkipLine() {
    if (!m_source) {
        return;
    }
    OnSource(m_string_source, m_source, m_source_cursor, m_run_place, [&](auto& source) {
        if (source.Peek() == u'\n') {
            return;
        }
        ReadToLineEnd(source);
        Step(source, m_line_count);
    });
}

int KSqlLexer::SkipTo(int kind) {
    int current;
    do {
        current = NextToken(/*keep_string_text=*/false);
    } while (current != kind && current != TK_END);
    return current;
}

int KSqlLexer::SkipWords() {
    int current;
    do {
        current = NextToken(/*keep_string_text=*/false);
    } while (current == TK_WORD);
    return current;
}

bool KSqlLexer::IsStatementStart(int kind) const {
    if (kind < TK_FIRST_STATEMENT_KEYWORD) {
        return false;
    }
    return !m_handler || m_handler->IsStatementStartKeyword(kind);
}

char16_t QuoteDelimiterClose(char16_t open) {
    switch (open) {
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'(':
        return u')';
    case u'<':
        return u'>';
    default:
        return open;
    }
}
