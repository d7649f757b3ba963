#include "foundation/number_separators.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "foundation/fixed_string.h"
#include "platform/core/text_convert.h"

namespace {

constexpr char16_t kDefaultDecimal = u'.';
constexpr char16_t kDefaultThousands = u',';
constexpr char16_t kNoBreakSpace = u'\u00A0';
constexpr char16_t kNarrowNoBreakSpace = u'\u202F';

// Locale data is stored in its locale's character set, nearly always UTF-8.
// A byte that does not start valid UTF-8 comes from a legacy single-byte
// locale, where the ISO 8859 parts agree on the separators (0xA0 is the
// no-break space in all of them).
char16_t FirstCharacter(const char* text) {
    if (!text || *text == '\0') {
        return 0;
    }
    const std::string_view bytes(text);
    char16_t units[8];
    const std::string_view head = bytes.substr(0, 4);
    const std::size_t count = Utf8ToUtf16(head, units);
    if (count > 0 && units[0] != u'\uFFFD') {
        return units[0];
    }
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[0]));
}

} // namespace

bool GetLocaleNumberSeparators(const char* locale_name, char16_t& decimal, char16_t& thousands) {
    decimal = 0;
    thousands = 0;
    locale_t locale = newlocale(LC_NUMERIC_MASK, locale_name ? locale_name : "", locale_t{nullptr});
    if (locale == locale_t{nullptr}) {
        return false;
    }
    decimal = FirstCharacter(nl_langinfo_l(RADIXCHAR, locale));
    thousands = FirstCharacter(nl_langinfo_l(THOUSEP, locale));
    freelocale(locale);
    return true;
}

void SetNumberSeparators(char16_t decimal, char16_t thousands) {
    if (decimal == 0 || thousands == 0) {
        char16_t locale_decimal = 0;
        char16_t locale_thousands = 0;
        GetLocaleNumberSeparators("", locale_decimal, locale_thousands);
        if (decimal == 0) {
            decimal = locale_decimal != 0 ? locale_decimal : kDefaultDecimal;
        }
        if (thousands == 0) {
            thousands = locale_thousands != 0 ? locale_thousands : kDefaultThousands;
        }
    }
    if (thousands == kNoBreakSpace || thousands == kNarrowNoBreakSpace) {
        thousands = u' ';
    }
    SetSeparatorChars(decimal, thousands);
}
