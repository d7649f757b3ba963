#pragma once
// What the chosen settings store holds for an option, as its file keeps it:
// for tests that check the form a page or a window wrote (a switch as "1", a
// text with its line breaks), apart from how the program reads it back.

#include <string>
#include <string_view>

#include "foundation/settings.h"

// The option's text ("Options\" + section), an integer in decimal; empty when
// the store has no value.
inline std::u16string StoredOptionText(std::u16string_view section, std::u16string_view key) {
    const auto value = GetProfileStore()->GetValue(u"Options\\" + std::u16string(section), key);
    if (!value) {
        return {};
    }
    if (value->type == ESettingsValueType::Dword) {
        const std::string digits = std::to_string(static_cast<int>(value->number));
        return std::u16string(digits.begin(), digits.end());
    }
    return value->text;
}
