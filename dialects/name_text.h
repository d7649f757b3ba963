#pragma once
// KNameText: a name of any length (the current database or schema a dialect
// keeps) with the part of KFixedString's interface the dialects use on it.
// A fixed capacity would cut a long name, and SQL built from a cut name names
// another object, or none.

#include <string_view>

#include "platform/core/c_string.h"
#include "platform/core/text_case.h"

class KNameText {
public:
    // Null counts as empty.
    KNameText& Assign(const char16_t* text) {
        m_text = text != nullptr ? text : u"";
        return *this;
    }
    KNameText& Assign(std::u16string_view text) {
        m_text = text;
        return *this;
    }
    KNameText& Append(const char16_t* text) {
        m_text += text != nullptr ? text : u"";
        return *this;
    }
    const char16_t* GetText() const {
        return m_text.GetString();
    }
    operator const char16_t*() const {
        return m_text.GetString();
    }
    int GetLength() const {
        return m_text.GetLength();
    }
    bool IsEmpty() const {
        return m_text.IsEmpty();
    }
    std::u16string_view View() const {
        return m_text.View();
    }
    // Equal ignoring case; false against null.
    bool EqualsNoCase(const char16_t* other) const {
        return other != nullptr && EqualsNoCaseView(View(), std::u16string_view(other));
    }

private:
    CString m_text;
};
