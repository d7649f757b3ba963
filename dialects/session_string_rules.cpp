#include "dialects/session_string_rules.h"

#include <cstddef>

#include "platform/core/text_case.h"

// Both readers walk the statement's text by hand rather than with the
// splitter's lexer: they run while the splitter's lexer still holds the
// line counts of the statement just cut, which its caller reads next.

namespace {

using Text = std::u16string_view;
constexpr std::size_t kNone = Text::npos;

bool IsWordChar(char16_t ch) {
    return IsIdentifierChar(ch) || ch == u'@' || ch == u'.' || ch == u'$' || ch == u'`' || ch == u'"';
}

Text Trim(Text text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// From `at`, past white space and comments ("--", "/* */", and "#" where
// `hash_comments`).
std::size_t SkipSpace(Text text, std::size_t at, bool hash_comments) {
    while (at < text.size()) {
        const char16_t ch = text[at];
        const char16_t next = at + 1 < text.size() ? text[at + 1] : u'\0';
        if (IsWhiteSpace(ch)) {
            ++at;
        } else if ((ch == u'-' && next == u'-') || (ch == u'#' && hash_comments)) {
            const std::size_t end = text.find(u'\n', at);
            at = end == kNone ? text.size() : end + 1;
        } else if (ch == u'/' && next == u'*') {
            const std::size_t end = text.find(u"*/", at + 2);
            at = end == kNone ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// The word at `at` (letters, digits, "_", "@", ".", "$" and name quotes).
Text WordAt(Text text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsWordChar(text[end])) {
        ++end;
    }
    return text.substr(at, end - at);
}

// A name without its quotes: "`sql_mode`" reads as "sql_mode".
bool IsName(Text word, Text name) {
    if (word.size() >= 2 && (word.front() == u'`' || word.front() == u'"') && word.back() == word.front()) {
        word = word.substr(1, word.size() - 2);
    }
    return EqualsNoCaseView(word, name);
}

// The end of the quoted text opening at `at`: a doubled quote stands for
// one, and with `backslash` a backslash takes the next character.
std::size_t QuotedEnd(Text text, std::size_t at, bool backslash) {
    const char16_t quote = text[at];
    for (std::size_t index = at + 1; index < text.size(); ++index) {
        if (text[index] == u'\\' && backslash) {
            ++index;
        } else if (text[index] == quote) {
            if (index + 1 < text.size() && text[index + 1] == quote) {
                ++index;
                continue;
            }
            return index + 1;
        }
    }
    return text.size();
}

// Calls `visit(index)` for each comma or "=" outside quotes and parentheses
// until it returns true; returns that index, or kNone.
template <class Visit> std::size_t FindOutsideQuotes(Text text, bool backslash, Visit visit) {
    int depth = 0;
    for (std::size_t index = 0; index < text.size();) {
        const char16_t ch = text[index];
        if (ch == u'\'' || ch == u'"' || ch == u'`') {
            index = QuotedEnd(text, index, backslash && ch != u'`');
            continue;
        }
        if (ch == u'(') {
            ++depth;
        } else if (ch == u')' && depth > 0) {
            --depth;
        } else if ((ch == u',' || ch == u'=') && depth == 0 && visit(index)) {
            return index;
        }
        ++index;
    }
    return kNone;
}

// The pieces of `text` between the commas outside quotes and parentheses.
template <class Visit> void ForEachListItem(Text text, bool backslash, Visit visit) {
    std::size_t start = 0;
    FindOutsideQuotes(text, backslash, [&](std::size_t index) {
        if (text[index] == u',') {
            visit(text.substr(start, index - start));
            start = index + 1;
        }
        return false;
    });
    visit(text.substr(start));
}

// The position of the first "=" outside quotes and parentheses, or kNone.
std::size_t AssignmentAt(Text text, bool backslash) {
    return FindOutsideQuotes(text, backslash, [&](std::size_t index) { return text[index] == u'='; });
}

// The splitters ask about every statement they cut: most begin with a
// letter that rules them out at once. "/" and "-" may open a comment, "#" is
// one to MySQL.
bool StartsLikeSet(Text text) {
    if (text.empty()) {
        return false;
    }
    switch (text.front()) {
    case u'S':
    case u's':
    case u'R':
    case u'r':
    case u'/':
    case u'-':
    case u'#':
        return true;
    default:
        return false;
    }
}

// ---- MySQL ----

constexpr Text kNoBackslashEscapes = u"NO_BACKSLASH_ESCAPES";

// A string literal's text names the mode among its comma-separated words.
bool LiteralNamesMode(Text literal) {
    bool named = false;
    ForEachListItem(literal, /*backslash=*/false,
                    [&named](Text item) { named = named || EqualsNoCaseView(Trim(item), kNoBackslashEscapes); });
    return named;
}

// What a value makes of the mode: on, off, or unknown (computed from a
// variable).
std::optional<bool> ReadModeValue(Text value, bool backslash) {
    value = Trim(value);
    if (EqualsNoCaseView(value, u"DEFAULT") || value == u"0") {
        return false;
    }
    bool names_mode = false;
    int literals = 0;
    bool only_literal = false;
    for (std::size_t index = 0; index < value.size();) {
        const char16_t ch = value[index];
        if (ch != u'\'' && ch != u'"') {
            ++index;
            continue;
        }
        const std::size_t end = QuotedEnd(value, index, backslash);
        const bool closed = end - index >= 2 && value[end - 1] == ch;
        names_mode = names_mode || LiteralNamesMode(value.substr(index + 1, end - index - (closed ? 2 : 1)));
        only_literal = index == 0 && end == value.size();
        ++literals;
        index = end;
    }
    if (names_mode) {
        // REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '') takes it out.
        return !EqualsNoCaseView(WordAt(value, 0), u"REPLACE");
    }
    if (literals == 1 && only_literal) {
        return false;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> ReadMySqlNoBackslashEscapes(std::u16string_view statement, bool backslash_escapes) {
    Text text = Trim(statement);
    if (!StartsLikeSet(text)) {
        return std::nullopt;
    }
    // "/*!40101 SET ... */", as dumps write their session settings.
    if (text.starts_with(u"/*!") || text.starts_with(u"/*M!")) {
        std::size_t at = text.find(u'!') + 1;
        while (at < text.size() && IsDecimalDigit(text[at])) {
            ++at;
        }
        text = text.substr(at);
        if (text.ends_with(u"*/")) {
            text.remove_suffix(2);
        }
    }
    std::size_t at = SkipSpace(text, 0, /*hash_comments=*/true);
    const Text verb = WordAt(text, at);
    if (!IsName(verb, u"SET")) {
        return std::nullopt;
    }
    at = SkipSpace(text, at + verb.size(), /*hash_comments=*/true);
    if (IsName(WordAt(text, at), u"STATEMENT")) {
        return std::nullopt; // SET STATEMENT ... FOR: that statement only
    }
    std::optional<bool> result;
    bool global = false; // a scope word holds for the assignments after it
    ForEachListItem(text.substr(at), backslash_escapes, [&](Text item) {
        const std::size_t equals = AssignmentAt(item, backslash_escapes);
        if (equals == kNone) {
            return;
        }
        Text target = Trim(item.substr(0, equals));
        if (target.ends_with(u":")) {
            target = Trim(target.substr(0, target.size() - 1));
        }
        Text name = WordAt(target, 0);
        if (IsName(name, u"GLOBAL") || IsName(name, u"SESSION") || IsName(name, u"LOCAL")) {
            global = IsName(name, u"GLOBAL");
            target = Trim(target.substr(name.size()));
            name = WordAt(target, 0);
        }
        if (name.size() != target.size()) {
            return;
        }
        bool this_global = global;
        if (name.starts_with(u"@@")) {
            name.remove_prefix(2);
            this_global = false;
            for (const Text scope : {Text(u"global."), Text(u"session."), Text(u"local.")}) {
                if (name.size() > scope.size() && EqualsNoCaseView(name.substr(0, scope.size()), scope)) {
                    this_global = scope == u"global.";
                    name.remove_prefix(scope.size());
                }
            }
        }
        if (this_global || !IsName(name, u"sql_mode")) {
            return;
        }
        const std::optional<bool> value = ReadModeValue(item.substr(equals + 1), backslash_escapes);
        if (value.has_value()) {
            result = value;
        }
    });
    return result;
}

// ---- PostgreSQL ----

namespace {

// A boolean setting's value as the server reads it: on, off, true, false,
// yes, no, 1, 0, and the unambiguous beginnings of the words.
std::optional<bool> ReadBoolean(Text value) {
    if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'') {
        value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    const auto begins = [value](Text word) {
        return value.size() <= word.size() && EqualsNoCaseView(value, word.substr(0, value.size()));
    };
    if (EqualsNoCaseView(value, u"on") || value == u"1" || EqualsNoCaseView(value, u"DEFAULT") || begins(u"true") ||
        begins(u"yes")) {
        return true;
    }
    if ((value.size() >= 2 && begins(u"off")) || value == u"0" || begins(u"false") || begins(u"no")) {
        return false;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> ReadPgStandardConformingStrings(std::u16string_view statement) {
    const Text text = Trim(statement);
    if (!StartsLikeSet(text)) {
        return std::nullopt;
    }
    constexpr Text kSetting = u"standard_conforming_strings";
    std::size_t at = SkipSpace(text, 0, /*hash_comments=*/false);
    const Text verb = WordAt(text, at);
    const bool reset = IsName(verb, u"RESET");
    if (!reset && !IsName(verb, u"SET")) {
        return std::nullopt;
    }
    at = SkipSpace(text, at + verb.size(), /*hash_comments=*/false);
    Text name = WordAt(text, at);
    if (reset) {
        const bool ends = SkipSpace(text, at + name.size(), /*hash_comments=*/false) == text.size();
        if (ends && (IsName(name, u"ALL") || IsName(name, kSetting))) {
            return true;
        }
        return std::nullopt;
    }
    if (IsName(name, u"LOCAL")) {
        return std::nullopt;
    }
    if (IsName(name, u"SESSION")) {
        at = SkipSpace(text, at + name.size(), /*hash_comments=*/false);
        name = WordAt(text, at);
    }
    if (!IsName(name, kSetting)) {
        return std::nullopt;
    }
    at = SkipSpace(text, at + name.size(), /*hash_comments=*/false);
    if (at < text.size() && text[at] == u'=') {
        ++at;
    } else if (IsName(WordAt(text, at), u"TO")) {
        at += 2;
    } else {
        return std::nullopt;
    }
    at = SkipSpace(text, at, /*hash_comments=*/false);
    std::size_t end = at;
    if (end < text.size() && text[end] == u'\'') {
        end = QuotedEnd(text, end, /*backslash=*/false);
    } else {
        end += WordAt(text, at).size();
    }
    if (SkipSpace(text, end, /*hash_comments=*/false) != text.size()) {
        return std::nullopt;
    }
    return ReadBoolean(text.substr(at, end - at));
}
