/*
 * Gives names and values of document nodes their storage, and turns values into numbers and back.
 * A string is one word: copying an owned text goes through AllocateCopy, while copying a borrowed
 * one copies just the pointer, so that copy is valid only as long as the document's buffer. The
 * number setters format into a stack array and hand it to Assign, so their results are owned; the
 * readers work on View and change nothing.
 */
#include "foundation/xml_parser.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/core/number_text.h"

namespace {

// The caller owns the array and must free it with delete[]. Its address is even, which leaves bit
// 0 free for kOwnedMark.
char16_t* AllocateCopy(std::u16string_view text) {
    auto* copy = new char16_t[text.size() + 1];
    std::char_traits<char16_t>::copy(copy, text.data(), text.size());
    copy[text.size()] = u'\0';
    return copy;
}

// Longest number text that ValueAsDouble looks at; a longer run of digits
// adds nothing a double can hold.
constexpr std::size_t kMaxNumberText = 512;
// SetValueNumber writes plain decimals unless they would be longer than this
// (1e-300 and the like), where the exponent form reads back the same.
constexpr std::size_t kMaxFixedNumberText = 64;

} // namespace

SXMLString::SXMLString(const SXMLString& other) : m_word(other.m_word) {
    if (other.IsOwned()) {
        // Replaces the word copied above; sharing it would make both destructors free one buffer.
        m_word = reinterpret_cast<std::uintptr_t>(AllocateCopy(other.View())) | kOwnedMark;
    }
}

SXMLString& SXMLString::operator=(const SXMLString& other) {
    if (this == &other) {
        return *this;
    }
    if (other.IsOwned()) {
        Assign(other.View());
    } else {
        Release();
        m_word = other.m_word;
    }
    return *this;
}

SXMLString& SXMLString::operator=(SXMLString&& other) noexcept {
    if (this != &other) {
        Release();
        m_word = other.m_word;
        // Ownership has moved, so the source must forget the pointer or the text would be freed
        // twice.
        other.m_word = 0;
    }
    return *this;
}

void SXMLString::Assign(std::u16string_view text) {
    if (IsOwned()) {
        auto* buffer = reinterpret_cast<char16_t*>(m_word & ~kOwnedMark);
        // Compares with the current text, not the allocated size: after "hello" is overwritten by
        // "abc", assigning "four" allocates again.
        if (text.size() <= std::char_traits<char16_t>::length(buffer)) {
            // move, not copy: the text may be a part of this very buffer
            std::char_traits<char16_t>::move(buffer, text.data(), text.size());
            buffer[text.size()] = u'\0';
            return;
        }
    }
    // Allocating before Release keeps the old text intact if new throws.
    char16_t* copy = AllocateCopy(text);
    Release();
    m_word = reinterpret_cast<std::uintptr_t>(copy) | kOwnedMark;
}

void SXMLString::Assign(const char16_t* text) {
    Assign(text != nullptr ? std::u16string_view(text) : std::u16string_view());
}

void SXMLString::Release() noexcept {
    if (IsOwned()) {
        delete[] reinterpret_cast<char16_t*>(m_word & ~kOwnedMark);
    }
    m_word = 0;
}

void SXMLString::Borrow(const char16_t* text) noexcept {
    assert(!IsOwned() && "a string that owns its text is never pointed elsewhere");
    // An odd address would read as owned, and Release would then delete[] text inside the
    // document's buffer.
    assert((reinterpret_cast<std::uintptr_t>(text) & kOwnedMark) == 0 && "UTF-16 text is 2-aligned");
    Release();
    m_word = reinterpret_cast<std::uintptr_t>(text);
}

bool SXMLNode::NameEquals(const char16_t* text) const {
    return NameEquals(text != nullptr ? std::u16string_view(text) : std::u16string_view());
}

bool SXMLNode::NameEquals(std::u16string_view text) const {
    return name.View() == text;
}

void SXMLNode::SetValueInt(int number) {
    char16_t text[24];
    value.Assign(std::u16string_view(text, static_cast<std::size_t>(IntToText(number, text))));
}

void SXMLNode::SetValueNumber(double number) {
    char fixed[400];
    const auto result = std::to_chars(fixed, fixed + sizeof fixed, number, std::chars_format::fixed);
    const std::size_t length = static_cast<std::size_t>(result.ptr - fixed);
    // 0.5 is stored as "0.5", but 1e-300 needs 302 characters in fixed form and goes to
    // DoubleToText.
    if (result.ec == std::errc() && length <= kMaxFixedNumberText) {
        std::u16string text(fixed, fixed + length);
        value.Assign(text);
        return;
    }
    char16_t text[32];
    value.Assign(std::u16string_view(text, static_cast<std::size_t>(DoubleToText(number, text))));
}

int SXMLNode::ValueAsInt() const {
    return ParseLeadingInt32(value.View());
}

double SXMLNode::ValueAsDouble() const {
    std::u16string_view text = value.View();
    while (!text.empty() && (text.front() == u' ' || (text.front() >= u'\t' && text.front() <= u'\r'))) {
        text.remove_prefix(1);
    }
    // from_chars reads no '+', and reads only bytes: the number is ASCII.
    if (!text.empty() && text.front() == u'+') {
        text.remove_prefix(1);
        // Without this test "+-5" would read as -5, since from_chars accepts a minus.
        if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
            return 0;
        }
    }
    char narrow[kMaxNumberText];
    std::size_t length = 0;
    // Stopping at non-ASCII matters because the cast drops high bits: U+0135 would become '5'.
    while (length < text.size() && length < kMaxNumberText && text[length] < 0x80) {
        narrow[length] = static_cast<char>(text[length]);
        ++length;
    }
    double number = 0;
    const auto result = std::from_chars(narrow, narrow + length, number);
    // Trailing text is ignored, so "12abc" gives 12; a number out of range such as "1e999" gives
    // 0, not infinity.
    return result.ec == std::errc() ? number : 0;
}
