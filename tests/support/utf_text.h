#pragma once
// U8 and U16: the program's UTF-16 text as UTF-8 std::string and back, for
// comparing with narrow literals and for failure messages. Qt-free, so any
// test binary can use it.

#include <string>
#include <string_view>

#include "platform/core/c_string.h"
#include "platform/core/text_convert.h"

inline std::string U8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

inline std::string U8(const CString& text) {
    return Utf16ToUtf8(text.View());
}

// A null pointer reads as the empty text, as CString takes it.
inline std::string U8(const char16_t* text) {
    return text != nullptr ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

inline std::u16string U16(std::string_view text) {
    return Utf8ToUtf16(text);
}
