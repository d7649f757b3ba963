// Fuzz target of the SQL lexer: any text must tokenize to the end without a
// stray read, and the two ways of reading it must agree: the string source
// (scanned in place) and a plain ITextSource (read a short run at a time
// through the interface, as the editor's source is) give the same tokens, the
// same token positions and the same line count, which is the number of line
// feeds in the text. The line-level readers the splitters use and the name
// parser run over the same text.
//
// The first byte chooses the mode: bit 0 attaches a handler (line comments,
// a batch separator, script commands, variable references); bit 1 keeps
// string texts; bit 2 takes the rest as one byte per character (easy for the
// fuzzer to shape into SQL) instead of UTF-16LE units; bits 3 to 7 are the
// handler's string and comment rules (SQL_LEX_*).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialects/qualified_name.h"
#include "dialects/sql_lexer.h"
#include "dialects/tests/plain_text_source.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

[[noreturn]] void Stop(const char* what, const std::u16string& text) {
    std::fprintf(stderr, "%s\n%s\n", what, Utf16ToUtf8(text).c_str());
    std::abort();
}

// Looks at the texts it is handed the way a dialect does: up to the line
// feed, so a pointer that does not reach there is caught by the sanitizer.
class CFuzzHandler : public IParseHandler {
public:
    CFuzzHandler(KSqlLexer& lexer, unsigned rules) : m_lexer(lexer), m_rules(rules) {
    }
    unsigned GetLexRules() override {
        return m_rules;
    }
    bool OnWord(const char16_t* token_text) override {
        if (EqualsNoCaseView(token_text, u"kind")) {
            m_lexer.SetTokenKind(TK_OBJECT_KIND);
        }
        return true;
    }
    bool IsScriptCommand(const char16_t* token_text) override {
        return EqualsNoCaseView(token_text, u"cmd") || EqualsNoCaseView(token_text, u"$define");
    }
    bool IsBatchSeparator(const char16_t* token_text) override {
        return EqualsNoCaseView(token_text, u"GO");
    }
    bool IsCommentStart(const char16_t* text) override {
        return (text[0] == u'-' && text[1] == u'-') || text[0] == u'#';
    }
    bool IsStatementStartKeyword(int keyword_kind) override {
        return keyword_kind != TK_KW_DO;
    }
    void CollectVariable(const char16_t* text) override {
        while (*text != u'\0' && *text != u'\n') {
            m_sum += *text++;
        }
    }

private:
    KSqlLexer& m_lexer;
    unsigned m_rules;
    unsigned m_sum = 0;
};

// The keyword lookup takes a shortcut for ASCII words; it must give what a
// plain search of the table with the program's comparison gives.
void CheckKeywordLookup(std::u16string_view word, const std::u16string& text) {
    int expected = 0;
    for (const SSqlKeyword* row = SQL_KEYWORD_TABLE; row->keyword; ++row) {
        if (static_cast<std::size_t>(row->length) == word.size() && CompareNoCase(row->keyword, word) == 0) {
            expected = row->kind;
        }
    }
    if (GetKeywordTokenKind(word.data(), static_cast<int>(word.size())) != expected) {
        Stop("the keyword lookup disagrees with the table", text);
    }
}

void LexAll(const std::u16string& text, ITextSource& source, bool with_handler, unsigned rules, bool keep,
            std::basic_string<char32_t>& kinds, std::u16string& texts, std::u16string& positions) {
    KSqlLexer lexer;
    CFuzzHandler handler(lexer, rules);
    lexer.Start(&source, with_handler ? &handler : nullptr);
    const int length = static_cast<int>(text.size());
    for (int count = 0;; ++count) {
        if (count > length + 1) {
            Stop("the lexer returned more tokens than the text has characters", text);
        }
        const int kind = lexer.NextToken(keep);
        kinds += static_cast<char32_t>(kind);
        if (kind == TK_END) {
            break;
        }
        const int start = source.GetTokenStart();
        const int token_length = source.GetTokenLength();
        if (start < 0 || token_length <= 0 || start + token_length > length) {
            Stop("a token lies outside the text or is empty", text);
        }
        CheckKeywordLookup(lexer.GetTokenText().View(), text);
        texts += lexer.GetTokenText().View();
        texts += u'\x1';
        positions += static_cast<char16_t>(start & 0xFFFF);
        positions += static_cast<char16_t>(token_length & 0xFFFF);
    }
    if (lexer.GetLineCount() != static_cast<int>(std::count(text.begin(), text.end(), u'\n'))) {
        Stop("the line count differs from the number of line feeds", text);
    }
}

// The splitters' line-level readers: a command check at each line start, the
// rest of the line, the skip to the next line.
void ReadLines(const std::u16string& text, bool with_handler, unsigned rules) {
    KSqlLexer lexer;
    CFuzzHandler handler(lexer, rules);
    CStringSource source(text.c_str());
    lexer.Start(&source, with_handler ? &handler : nullptr);
    for (int guard = 0; source.Peek() != u'\0'; ++guard) {
        if (guard > static_cast<int>(text.size())) {
            Stop("the line readers do not advance", text);
        }
        if (lexer.CheckLineStart(/*only_slash=*/false) == TK_SCRIPT_COMMAND) {
            lexer.ReadRestOfLine();
        }
        lexer.SkipLine();
        if (source.Peek() == u'\n') {
            lexer.Advance();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const bool with_handler = (mode & 1) != 0;
    const bool keep = (mode & 2) != 0;
    const unsigned rules = (mode >> 3) & 0x1Fu;
    std::u16string text;
    if ((mode & 4) != 0) {
        for (std::size_t index = 1; index < size; ++index) {
            text += static_cast<char16_t>(data[index]);
        }
    } else {
        for (std::size_t index = 1; index + 1 < size; index += 2) {
            text += static_cast<char16_t>(data[index] | (data[index + 1] << 8));
        }
    }
    // The string source ends at the first NUL; the plain source must agree.
    text.resize(std::u16string_view(text.c_str()).size());

    CStringSource string_source(text.c_str());
    // Runs of three characters put a run's end inside most tokens.
    // Moved through SkipInRun, and through a cursor as the editor's source is.
    std::basic_string<char32_t> fast_kinds;
    std::u16string fast_texts, fast_positions;
    LexAll(text, string_source, with_handler, rules, keep, fast_kinds, fast_texts, fast_positions);
    for (const bool with_cursor : {false, true}) {
        CPlainSource plain_source(text, /*max_run=*/3, with_cursor);
        std::basic_string<char32_t> plain_kinds;
        std::u16string plain_texts, plain_positions;
        LexAll(text, plain_source, with_handler, rules, keep, plain_kinds, plain_texts, plain_positions);
        if (fast_kinds != plain_kinds || fast_texts != plain_texts || fast_positions != plain_positions) {
            Stop(with_cursor ? "the string source and the plain source with a cursor disagree"
                             : "the string source and the plain source disagree",
                 text);
        }
    }

    ReadLines(text, with_handler, rules);

    SQualifiedName name;
    const int parts = name.Parse(text.c_str());
    if (parts < 0 || parts > SQualifiedName::kMaxParts || !name.name || !name.owner || !name.schema) {
        Stop("a parsed name is out of shape", text);
    }
    KFixedString<256> quoted(std::u16string_view(text).substr(0, 255));
    StripIdentifierQuotes(quoted);
    return 0;
}
