// Substitution variables: "$DEFINE" lines, the references the lexer reports
// while a script is split, and their expansion before a statement is sent.
//
// Expansion builds the new statement in one pass per round (the text between
// references is copied once, never shifted by inserts), and repeats rounds
// only while a round replaced something, so that a value may refer to other
// variables. A value that refers to itself would never stop growing: the
// rounds are bounded in number, and the growth is bounded as the text is
// built, reference by reference: a value holding many references multiplies
// the text within one round, so a check between rounds comes too late.

#include "dialects/sql_scriptor.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include "foundation/exception.h"
#include "foundation/shared_string_pool.h"
#include "foundation/sql_types.h"
#include "foundation/string_functions.h"
#include "platform/core/process_info.h"
#include "platform/core/system_time.h"
#include "platform/core/text_case.h"

namespace {

constexpr int kMaxVariableName = 63;
// A closing text further than this from its opening text closes no name.
constexpr int kMaxReferenceSearch = 255;
// Rounds of expansion per pair of texts: how deep values may nest.
constexpr int kMaxExpansionRounds = 8;
// Characters that expansion may add to a statement in all.
constexpr int kMaxExpansionGrowth = 16 * 1024 * 1024;

constexpr const char16_t* kDefineOpenText = u"$(";
constexpr const char16_t* kDefineCloseText = u")";

// Expansion results of ExpandVariablesOnce.
constexpr int kExpandReplaced = 0x1;
constexpr int kExpandMissing = 0x2;
constexpr int kExpandTooLong = 0x4;

bool IsVariableNameChar(char16_t ch) {
    return IsAlphaNumericChar(ch) || ch == u'_';
}

int TextLengthOf(const char16_t* text) {
    return text == nullptr ? 0 : static_cast<int>(std::u16string_view(text).size());
}

bool StartsWithNoCase(const char16_t* text, const char16_t* prefix) {
    for (int index = 0; prefix[index] != u'\0'; ++index) {
        if (text[index] == u'\0' || ToUpperChar(text[index]) != ToUpperChar(prefix[index])) {
            return false;
        }
    }
    return true;
}

const char16_t* Intern(std::u16string_view text) {
    return InternString(CString(text).GetString());
}

// A text between single quotes, its own quotes doubled.
CString QuotedLiteral(std::u16string_view text) {
    CString quoted(u'\'');
    for (const char16_t ch : text) {
        quoted += ch;
        if (ch == u'\'') {
            quoted += ch;
        }
    }
    quoted += u'\'';
    return quoted;
}

// A random (version 4) UUID in upper case, as 8-4-4-4-12 hex digits.
CString NewUuidText() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    high = (high & ~std::uint64_t{0xF000}) | 0x4000;
    low = (low & ~(std::uint64_t{0xC} << 60)) | (std::uint64_t{0x8} << 60);
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    CString text;
    const auto append_hex = [&](std::uint64_t value, int digits) {
        for (int digit = digits - 1; digit >= 0; --digit) {
            text += kHex[(value >> (digit * 4)) & 0xF];
        }
    };
    append_hex(high >> 32, 8);
    text += u'-';
    append_hex(high >> 16, 4);
    text += u'-';
    append_hex(high, 4);
    text += u'-';
    append_hex(low >> 48, 4);
    text += u'-';
    append_hex(low, 12);
    return text;
}

SDateTime LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SDateTime value;
    value.FromSystemTime(now);
    return value;
}

// Finds `pattern` in text[from, length); -1 when absent.
int FindFrom(const char16_t* text, int length, int from, const char16_t* pattern, int pattern_length) {
    const std::u16string_view view(text, static_cast<std::size_t>(length));
    const std::size_t found = view.find(std::u16string_view(pattern, static_cast<std::size_t>(pattern_length)),
                                        static_cast<std::size_t>(from));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

} // namespace

bool CSQLScriptor::IsBuiltInVariableName(std::u16string_view name) {
    for (const char16_t* built_in : {u"TODAY", u"NOW", u"CURRENT_SCHEMA", u"USER", u"NEW_UUID"}) {
        if (EqualsNoCaseView(name, built_in)) {
            return true;
        }
    }
    return false;
}

CString CSQLScriptor::BuiltInValue(std::u16string_view name, int date_style) {
    if (EqualsNoCaseView(name, u"CURRENT_SCHEMA")) {
        return QuotedLiteral(CurrentDatabase.View());
    }
    if (EqualsNoCaseView(name, u"USER")) {
        return QuotedLiteral(GetCurrentUserName());
    }
    if (EqualsNoCaseView(name, u"NEW_UUID")) {
        return QuotedLiteral(NewUuidText().View());
    }
    SDateTime moment = LocalNow();
    if (EqualsNoCaseView(name, u"TODAY")) {
        moment.SetTime(0, 0, 0, 0);
    }
    KFixedString256 literal;
    return FormatDateTimeLiteral(literal, moment, date_style, /*as_timestamp=*/false);
}

SSubstVariable* CSQLScriptor::FindVariable(std::u16string_view name) {
    for (SSubstVariable& variable : Variables) {
        if (EqualsNoCaseView(name, variable.Name)) {
            return &variable;
        }
    }
    return nullptr;
}

bool CSQLScriptor::CollectVariableReference(const char16_t* text) {
    if (!VariablesEnabled || text == nullptr) {
        return false;
    }
    const char16_t* open_text = GetDialectString(DIALECT_SUBST_OPEN);
    const char16_t* close_text = GetDialectString(DIALECT_SUBST_CLOSE);
    if (IsEmptyText(open_text) || !StartsWithNoCase(text, open_text)) {
        open_text = GetDialectString(DIALECT_SUBST_OPEN2);
        close_text = GetDialectString(DIALECT_SUBST_CLOSE2);
        if (IsEmptyText(open_text) || !StartsWithNoCase(text, open_text)) {
            return false;
        }
    }
    const char16_t* name = text + TextLengthOf(open_text);
    int length = 0;
    if (IsEmptyText(close_text)) {
        while (IsVariableNameChar(name[length])) {
            ++length;
        }
    } else {
        // The text runs at least to the end of its line; the name must close
        // on that line.
        while (name[length] != close_text[0]) {
            if (name[length] == u'\0' || name[length] == u'\n' || length == kMaxReferenceSearch) {
                return false;
            }
            ++length;
        }
    }
    if (length == 0) {
        return false;
    }
    const std::u16string_view found(name, static_cast<std::size_t>(std::min(length, kMaxVariableName)));
    if (SSubstVariable* variable = FindVariable(found)) {
        variable->Referenced = true;
        return true;
    }
    Variables.Add(SSubstVariable{Intern(found), InternString(nullptr), InternString(nullptr), InternString(nullptr),
                                 open_text, IsEmptyText(close_text) ? InternString(nullptr) : close_text,
                                 /*Ask=*/false, /*BuiltIn=*/false, /*Referenced=*/true});
    return true;
}

void CSQLScriptor::DefineVariable() {
    ITextSource* source = Lexer.GetSource();
    if (source == nullptr || !Lexer.SkipBlanks(/*stop_at_line_feed=*/true)) {
        return;
    }
    const char16_t* name_text = source->GetCurrentText();
    int name_length = 0;
    while (::IsIdentifierChar(name_text[name_length])) {
        ++name_length;
    }
    if (name_length == 0) {
        return;
    }
    const CString name(name_text, std::min(name_length, kMaxVariableName));
    for (int index = 0; index < name_length; ++index) {
        Lexer.Advance();
    }

    // The rest of the line, and of the next lines while a line ends with a
    // backslash (the backslashes dropped).
    CString rest;
    for (;;) {
        const char16_t* line = source->GetCurrentText();
        int length = 0;
        while (line[length] != u'\0' && line[length] != u'\n') {
            ++length;
        }
        int kept = length;
        while (kept > 0 && IsWhiteSpace(line[kept - 1])) {
            --kept;
        }
        const bool continued = kept > 0 && line[kept - 1] == u'\\';
        while (kept > 0 && line[kept - 1] == u'\\') {
            --kept;
        }
        rest.Append(line, continued ? kept : length);
        for (int index = 0; index < length; ++index) {
            Lexer.Advance();
        }
        if (!continued || source->Peek() != u'\n') {
            break;
        }
        Lexer.Advance();
    }
    rest.Trim();

    CString type_word;
    const int last_blank = std::max(rest.ReverseFind(u' '), rest.ReverseFind(u'\t'));
    const CString last_word = rest.Mid(last_blank + 1);
    if (!last_word.IsEmpty() && SqlTypeToValueType(last_word.GetString()) != DSV_NONE) {
        type_word = last_word;
        rest = rest.Left(last_blank + 1);
        rest.Trim();
    }
    bool ask = false;
    if (!rest.IsEmpty() && rest[0] == u':') {
        rest.Delete(0);
    } else if (!rest.IsEmpty() && rest[0] == u'=') {
        rest.Delete(0);
        ask = true;
    }
    rest.Trim();
    ask = ask || rest.IsEmpty();

    SSubstVariable* variable = FindVariable(name.View());
    if (variable == nullptr) {
        Variables.Add(SSubstVariable{InternString(name.GetString()), InternString(type_word.GetString()),
                                     InternString(rest.GetString()), InternString(ask ? nullptr : rest.GetString()),
                                     kDefineOpenText, kDefineCloseText, ask, /*BuiltIn=*/false,
                                     /*Referenced=*/false});
        return;
    }
    if (!VariablesEnabled) {
        return;
    }
    if (!type_word.IsEmpty()) {
        variable->TypeWord = InternString(type_word.GetString());
    }
    variable->DefaultText = InternString(rest.GetString());
    variable->Value = InternString(ask ? nullptr : rest.GetString());
    variable->Ask = ask;
}

int CSQLScriptor::ExpandVariablesOnce(CString& statement, int date_style, const char16_t* open_text,
                                      const char16_t* close_text, int max_length) {
    const int open_length = TextLengthOf(open_text);
    const int close_length = TextLengthOf(close_text);
    if (open_length == 0 || Variables.IsEmpty()) {
        return 0;
    }
    const char16_t* text = statement.GetString();
    const int length = statement.GetLength();
    CString expanded;
    int copied = 0; // text before this is in `expanded` already
    bool replaced = false;
    int result = 0;
    int next_close = -1;
    for (int found = FindFrom(text, length, 0, open_text, open_length); found >= 0;) {
        const int name_start = found + open_length;
        int name_end = name_start;
        int reference_end = name_start;
        if (close_length == 0) {
            while (name_end < length && IsVariableNameChar(text[name_end])) {
                ++name_end;
            }
            reference_end = name_end;
        } else {
            // The first closing text after each name: found again only once
            // a name starts past the last one, so the search stays linear.
            if (next_close < name_start) {
                next_close = FindFrom(text, length, name_start, close_text, close_length);
            }
            if (next_close < 0) {
                break;
            }
            name_end = next_close;
            reference_end = next_close + close_length;
        }
        const std::u16string_view name(text + name_start, static_cast<std::size_t>(name_end - name_start));
        SSubstVariable* variable = name.empty() ? nullptr : FindVariable(name);
        if (variable == nullptr) {
            found = FindFrom(text, length, name_start, open_text, open_length);
            continue;
        }
        CString value;
        if (IsBuiltInVariableName(name)) {
            // Answered by the program, never asked for, and no replacement
            // that calls for another round.
            value = BuiltInValue(name, date_style);
            variable->Ask = false;
            variable->BuiltIn = true;
        } else if (variable->Ask || IsEmptyText(variable->Value)) {
            variable->Ask = true;
            variable->Referenced = true;
            result |= kExpandMissing;
            found = FindFrom(text, length, reference_end, open_text, open_length);
            continue;
        } else {
            value = variable->Value;
            result |= kExpandReplaced;
        }
        const std::int64_t grown = static_cast<std::int64_t>(expanded.GetLength()) + (found - copied) +
                                   value.GetLength() + (length - reference_end);
        if (grown > max_length) {
            return result | kExpandTooLong;
        }
        if (!replaced) {
            expanded.Preallocate(length + value.GetLength());
            replaced = true;
        }
        expanded.Append(text + copied, found - copied);
        expanded += value;
        copied = reference_end;
        found = FindFrom(text, length, reference_end, open_text, open_length);
    }
    if (replaced) {
        expanded.Append(text + copied, length - copied);
        statement = std::move(expanded);
    }
    return result;
}

bool CSQLScriptor::ExpandVariables(CString& statement, int date_style) {
    const int max_length = statement.GetLength() + std::min(kMaxExpansionGrowth, INT32_MAX - statement.GetLength());
    bool missing = false;
    const int pairs[2][2] = {{DIALECT_SUBST_OPEN, DIALECT_SUBST_CLOSE}, {DIALECT_SUBST_OPEN2, DIALECT_SUBST_CLOSE2}};
    for (const auto& pair : pairs) {
        const char16_t* open_text = GetDialectString(pair[0]);
        const char16_t* close_text = GetDialectString(pair[1]);
        if (IsEmptyText(open_text)) {
            continue;
        }
        for (int round = 0; round < kMaxExpansionRounds; ++round) {
            const int result = ExpandVariablesOnce(statement, date_style, open_text, close_text, max_length);
            if ((result & kExpandTooLong) != 0) {
                CString message;
                message.Format(u"Substitution variables would add more than %d characters to the statement; it is "
                               u"not run. A variable whose value refers to itself grows without end.",
                               kMaxExpansionGrowth);
                throw KException(message);
            }
            missing = missing || (result & kExpandMissing) != 0;
            if ((result & kExpandReplaced) == 0) {
                break;
            }
        }
    }
    return missing;
}
