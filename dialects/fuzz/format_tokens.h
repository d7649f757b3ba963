#pragma once
// The formatter's promise about tokens, as its tests and its fuzz target check
// it: the dialect's lexer reads the same tokens from a text and from its
// formatting. The same kinds, and the same texts, except that a keyword or a
// function name may differ in case. Comments count as tokens; the white space
// around a comment's text is not compared (a line comment may carry its
// line's carriage return, and indents move). One exception: the lexer checks
// for a "/" line only after a line feed, so a separator "/" that the
// formatter moves to the top of the text reads back as an operator there (the
// splitters check the first line themselves).

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_case.h"

struct SFormatToken {
    int kind;
    std::u16string text;
};

// The lexer's tokens with their texts as written, without the white space
// around them.
inline std::vector<SFormatToken> FormatTokens(CSQLScriptor& dialect, const std::u16string& text) {
    CStringSource source(text.c_str());
    KSqlLexer lexer;
    lexer.Start(&source, &dialect);
    std::vector<SFormatToken> tokens;
    for (int kind = lexer.NextToken(false); kind != TK_END; kind = lexer.NextToken(false)) {
        std::u16string_view token(source.GetTokenText(), static_cast<std::size_t>(source.GetTokenLength()));
        while (!token.empty() && IsWhiteSpace(token.back())) {
            token.remove_suffix(1);
        }
        while (!token.empty() && IsWhiteSpace(token.front())) {
            token.remove_prefix(1);
        }
        tokens.push_back({kind, std::u16string(token)});
    }
    return tokens;
}

inline bool IsSlashToken(const SFormatToken& token) {
    return (token.kind == TK_OPERATOR || token.kind == TK_BATCH_SEPARATOR) && token.text == u"/";
}

// `first`: the tokens are the first of their texts.
inline bool SameFormatToken(CSQLScriptor& dialect, const SFormatToken& before, const SFormatToken& after, bool first) {
    if (first && IsSlashToken(before) && IsSlashToken(after)) {
        return true;
    }
    if (before.kind != after.kind) {
        return false;
    }
    if (before.text == after.text) {
        return true;
    }
    const bool keyword =
        before.kind >= TK_OBJECT_KIND ||
        (before.kind == TK_WORD && dialect.LookupKeyword(before.text.c_str(), static_cast<int>(before.text.size())));
    return keyword && CompareNoCase(before.text, after.text) == 0;
}

// Where the tokens of a text and of its formatting part.
struct STokenParting {
    std::size_t index; // the first token that differs, or the shorter list's length
    std::vector<SFormatToken> before;
    std::vector<SFormatToken> after;
};

// Nothing when the promise holds.
inline std::optional<STokenParting> FindTokenParting(CSQLScriptor& dialect, const std::u16string& input,
                                                     const std::u16string& output) {
    STokenParting parting{0, FormatTokens(dialect, input), FormatTokens(dialect, output)};
    const std::size_t count = std::min(parting.before.size(), parting.after.size());
    for (; parting.index < count; ++parting.index) {
        const std::size_t index = parting.index;
        if (!SameFormatToken(dialect, parting.before[index], parting.after[index], /*first=*/index == 0)) {
            return parting;
        }
    }
    if (parting.before.size() != parting.after.size()) {
        return parting;
    }
    return std::nullopt;
}
