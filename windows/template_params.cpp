#include "windows/template_params.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "dialects/sql_scriptor.h"
#include "dialects/string_literal.h"
#include "foundation/date_time.h"
#include "foundation/sql_types.h"
#include "platform/core/text_case.h"

namespace {

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

CString Trimmed(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return CString(text);
}

// A token from `at` up to the first of `stops`; `stop` is the character that
// ended it, or 0 at the end of the text.
std::u16string_view ReadToken(std::u16string_view text, std::size_t& at, std::u16string_view stops, char16_t& stop) {
    const std::size_t begin = at;
    const std::size_t found = text.find_first_of(stops, at);
    if (found == std::u16string_view::npos) {
        at = text.size();
        stop = 0;
        return text.substr(begin);
    }
    at = found + 1;
    stop = text[found];
    return text.substr(begin, found - begin);
}

// The flag word is 32 bits. Script generators write it as a signed
// decimal (a column's flags with the top bit set come out negative), users
// in hex or unsigned decimal; every one of those forms that fits in 32 bits
// gives its bits. A number that does not fit sets no flag: cutting it down
// to 32 bits would set flags nobody wrote.
int ParseFlags(std::u16string_view token) {
    constexpr std::uint64_t kWordLimit = 0xFFFFFFFFu;
    constexpr std::uint64_t kNegativeLimit = 0x80000000u;
    const CString trimmed = Trimmed(token);
    std::u16string_view digits(trimmed.GetString(), static_cast<std::size_t>(trimmed.GetLength()));
    bool negative = false;
    if (!digits.empty() && (digits[0] == u'-' || digits[0] == u'+')) {
        negative = digits[0] == u'-';
        digits.remove_prefix(1);
    }
    std::uint64_t base = 10;
    if (!negative && digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    const std::uint64_t limit = negative ? kNegativeLimit : kWordLimit;
    std::uint64_t value = 0;
    for (const char16_t ch : digits) {
        std::uint64_t digit = base;
        if (ch >= u'0' && ch <= u'9') {
            digit = static_cast<std::uint64_t>(ch - u'0');
        } else if (base == 16 && ch >= u'a' && ch <= u'f') {
            digit = static_cast<std::uint64_t>(ch - u'a' + 10);
        } else if (base == 16 && ch >= u'A' && ch <= u'F') {
            digit = static_cast<std::uint64_t>(ch - u'A' + 10);
        }
        if (digit >= base) {
            break;
        }
        // Checked before the step, so the value never passes 2^36.
        value = value * base + digit;
        if (value > limit) {
            return 0;
        }
    }
    const auto word = static_cast<std::uint32_t>(negative ? (std::uint64_t{1} << 32) - value : value);
    return static_cast<int>(word);
}

// Reads the placeholder whose "<" is at `open`; false when none starts there.
bool ReadPlaceholder(std::u16string_view text, std::size_t open, STemplatePlaceholder& out) {
    std::size_t at = open + 1;
    char16_t stop = 0;
    std::u16string_view first = ReadToken(text, at, u"|,><\n", stop);
    STemplateParam param;
    if (stop == u'|') {
        param.flags = ParseFlags(first);
        first = ReadToken(text, at, u",>", stop);
    }
    if (stop == u'>') {
        param.name = Trimmed(first);
    } else if (stop == u',') {
        param.name = Trimmed(first);
        const std::u16string_view second = ReadToken(text, at, u",>", stop);
        if (stop == u'>') {
            param.value = CString(second);
        } else if (stop == u',') {
            param.type = Trimmed(second);
            param.value = CString(ReadToken(text, at, u">", stop));
        }
        if (stop != u'>') {
            return false;
        }
    } else {
        return false;
    }
    out.param = std::move(param);
    out.start = static_cast<int>(open);
    out.end = static_cast<int>(at);
    return true;
}

bool IsQuoted(const CString& value) {
    const int length = value.GetLength();
    return length >= 2 && value[0] == u'\'' && value[length - 1] == u'\'';
}

} // namespace

std::vector<STemplatePlaceholder> ScanTemplatePlaceholders(std::u16string_view text) {
    std::vector<STemplatePlaceholder> placeholders;
    std::size_t at = text.find(u'<');
    while (at != std::u16string_view::npos) {
        STemplatePlaceholder placeholder;
        if (ReadPlaceholder(text, at, placeholder)) {
            at = static_cast<std::size_t>(placeholder.end);
            placeholders.push_back(std::move(placeholder));
        } else {
            ++at;
        }
        at = text.find(u'<', at);
    }
    return placeholders;
}

bool AddTemplateParam(std::vector<STemplateParam>& params, const STemplateParam& param) {
    if (param.name.IsEmpty()) {
        return false;
    }
    const bool known = std::any_of(params.begin(), params.end(), [&param](const STemplateParam& existing) {
        return CompareNoCase(existing.name.GetString(), param.name.GetString()) == 0;
    });
    if (known) {
        return false;
    }
    params.push_back(param);
    return true;
}

void CollectTemplateParams(std::u16string_view text, std::vector<STemplateParam>& params) {
    for (const STemplatePlaceholder& placeholder : ScanTemplatePlaceholders(text)) {
        AddTemplateParam(params, placeholder.param);
    }
}

CString TemplateParamSubstitution(const STemplateParam& param, CSQLScriptor* dialect, int date_style) {
    CString subst = param.value;
    if (subst.IsEmpty()) {
        subst = (param.flags & kTemplateParamEmptyDefault) != 0 ? u"DEFAULT" : u"NULL";
    }
    const DSV_TYPE value_type = SqlTypeToValueType(param.type.GetString());
    bool quoted = false;
    if ((value_type == DSV_DATETIME || value_type == DSV_TEXT) && IsQuoted(subst)) {
        subst = subst.Mid(1, subst.GetLength() - 2);
        quoted = true;
    }
    if (value_type == DSV_DATETIME) {
        SDateTime date;
        if (dialect != nullptr && date.Parse(subst.GetString())) {
            KFixedString256 literal;
            subst = dialect->FormatDateTimeLiteral(literal, date, date_style, /*as_timestamp=*/false);
        }
        return subst;
    }
    if (value_type == DSV_TEXT || value_type == DSV_BINARY) {
        const bool keyword =
            CompareNoCase(subst.GetString(), u"NULL") == 0 || CompareNoCase(subst.GetString(), u"DEFAULT") == 0;
        if (quoted || !keyword) {
            // Quoted as the dialect's server reads literals: a backslash
            // there may escape ("C:\new" a line feed, one at the end the
            // closing quote, so the value would run on into the SQL), and a
            // text beyond ASCII may need N'...'.
            return StringLiteral(subst.View(),
                                 dialect != nullptr ? dialect->GetStringLiteralForm() : SStringLiteralForm{});
        }
    }
    return subst;
}

CString ReplaceTemplatePlaceholders(std::u16string_view text, const std::vector<CString>& names,
                                    const std::vector<CString>& substitutions) {
    CString out;
    std::size_t copied = 0;
    for (const STemplatePlaceholder& placeholder : ScanTemplatePlaceholders(text)) {
        const auto found = std::find_if(names.begin(), names.end(), [&placeholder](const CString& name) {
            return CompareNoCase(name.GetString(), placeholder.param.name.GetString()) == 0;
        });
        const auto index = static_cast<std::size_t>(found - names.begin());
        if (found == names.end() || index >= substitutions.size()) {
            continue;
        }
        out += text.substr(copied, static_cast<std::size_t>(placeholder.start) - copied);
        out += substitutions[index];
        copied = static_cast<std::size_t>(placeholder.end);
    }
    out += text.substr(copied);
    return out;
}
