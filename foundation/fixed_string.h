#pragma once
// KFixedString: the UTF-16 string that hot paths hold by value (generated SQL,
// catalog names, log messages, paths, settings values). All storage is inline;
// nothing allocates, throws or fails. Appends clip at N-1 characters, inserts
// are all-or-nothing, and the text is always NUL-terminated. Callers that care
// about a clip compare the length before and after (AppendText returns the
// count it appended).

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/core/check.h"
#include "platform/core/text_case.h"
#include "platform/core/tw_types.h"

struct SDateTime;

// The process-wide keyword case: true makes generated SQL keywords lower case.
// Set at start-up and after the options dialog from the editor's keyword
// capitalisation option.
void SetKeywordLowerCase(bool lower);
bool IsKeywordLowerCase();

// The program's decimal and thousands separators ('.' and ',' until the
// settings choose others).
char16_t GetDecimalSeparator();
char16_t GetThousandsSeparator();
void SetSeparatorChars(char16_t decimal, char16_t thousands);

namespace fixed_string_detail {
// Non-template work shared by every capacity; each returns the new length.
int AppendDecimal(char16_t* text, int length, int capacity, std::int64_t value);
int AppendUnsignedDecimal(char16_t* text, int length, int capacity, std::uint64_t value);
int AssignDouble(char16_t* text, int capacity, double value);
int AppendSize(char16_t* text, int length, int capacity, std::uint32_t bytes);
int AppendSpecial(char16_t* text, int length, int capacity, int code);
int AppendDateTime(char16_t* text, int length, int capacity, const SDateTime& value, const char16_t* date_format,
                   const char16_t* time_format, unsigned flags);
int FindNoCase(const char16_t* text, int length, int start, const char16_t* pattern, int pattern_length);
} // namespace fixed_string_detail

template <int N> class KFixedString;

// Lets a system call write straight into a KFixedString's characters. The
// owner's length is not valid until Release; a second Release (or the scope
// ending after one) does nothing.
class KFixedStringBuffer {
public:
    KFixedStringBuffer(char16_t* text, int max_chars, std::int32_t* owner_length)
        : m_text(text), m_max_chars(max_chars), m_owner_length(owner_length) {
    }
    KFixedStringBuffer(const KFixedStringBuffer&) = delete;
    KFixedStringBuffer& operator=(const KFixedStringBuffer&) = delete;
    ~KFixedStringBuffer() {
        Release();
    }

    char16_t* GetData() const {
        return m_text;
    }
    // The most characters the writer may store; the buffer holds one more
    // unit for the terminator.
    int GetMaxChars() const {
        return m_max_chars;
    }

    // Measures the text up to its NUL and stores that as the owner's length;
    // returns it (0 when already released). A writer that left no NUL within
    // the room is cut at the room, so the string stays terminated.
    int Release() {
        if (!m_owner_length) {
            return 0;
        }
        int length = 0;
        while (length < m_max_chars && m_text[length] != u'\0') {
            ++length;
        }
        m_text[length] = u'\0';
        *m_owner_length = length;
        m_owner_length = nullptr;
        return length;
    }

private:
    char16_t* m_text;
    int m_max_chars;
    std::int32_t* m_owner_length;
};

template <int N> class KFixedString {
    static_assert(N >= 2, "a fixed string needs room for a character and its terminator");

public:
    static constexpr int kCapacity = N;
    static constexpr int kMaxChars = N - 1;

    KFixedString() {
        text[0] = u'\0';
    }
    KFixedString(const char16_t* source) {
        text[0] = u'\0';
        Assign(source);
    }
    KFixedString(std::u16string_view source) {
        text[0] = u'\0';
        AppendText(source.data(), static_cast<int>(std::min<std::size_t>(source.size(), kMaxChars)));
    }
    // Copies are plain memory (the type stays trivially copyable, so records
    // holding one can live in a KArray).

    const char16_t* GetText() const {
        return text;
    }
    operator const char16_t*() const {
        return text;
    }
    int GetLength() const {
        return length;
    }
    bool IsEmpty() const {
        return length == 0;
    }
    std::u16string_view View() const {
        return {text, static_cast<std::size_t>(length)};
    }
    char16_t operator[](int index) const {
        assert(index >= 0 && index <= length && "fixed string index out of range");
        return text[index];
    }
    KFixedStringBuffer GetBuffer() {
        return KFixedStringBuffer(text, kMaxChars, &length);
    }

    // Appending and assigning.

    int AppendText(const char16_t* source, int count = -1) {
        if (!source) {
            return 0;
        }
        const int room = kMaxChars - length;
        int take;
        if (count < 0) {
            take = 0;
            while (take < room && source[take] != u'\0') {
                ++take;
            }
        } else {
            take = std::min(count, room);
        }
        if (take <= 0) {
            return 0;
        }
        // A GCC 12 false positive: inlined where the source is a literal, it loses the bound take <= room
        // and reports a copy past the end of text or of the source (clang has no -Wstringop-overread).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
        std::memmove(text + length, source, static_cast<std::size_t>(take) * sizeof(char16_t));
#pragma GCC diagnostic pop
        length += take;
        text[length] = u'\0';
        return take;
    }
    KFixedString& Append(const char16_t* source) {
        AppendText(source, -1);
        return *this;
    }
    KFixedString& Append(std::u16string_view source) {
        AppendText(source.data(), static_cast<int>(std::min<std::size_t>(source.size(), kMaxChars)));
        return *this;
    }
    template <int M> KFixedString& Append(const KFixedString<M>& source) {
        AppendText(source.GetText(), source.GetLength());
        return *this;
    }
    KFixedString& Assign(const char16_t* source) {
        length = 0;
        text[0] = u'\0';
        AppendText(source, -1);
        return *this;
    }
    KFixedString& Assign(std::u16string_view source) {
        length = 0;
        text[0] = u'\0';
        return Append(source);
    }
    KFixedString& operator=(const char16_t* source) {
        return Assign(source);
    }
    KFixedString& AppendChar(char16_t ch) {
        if (length < kMaxChars) {
            text[length++] = ch;
            text[length] = u'\0';
        }
        return *this;
    }
    KFixedString& AppendCharRepeat(char16_t ch, int count) {
        if (ch == u'\0' || count <= 0) {
            return *this;
        }
        const int take = std::min(count, kMaxChars - length);
        std::fill_n(text + length, std::max(take, 0), ch);
        if (take > 0) {
            length += take;
            text[length] = u'\0';
        }
        return *this;
    }
    KFixedString& AppendInt(std::int32_t value) {
        length = fixed_string_detail::AppendDecimal(text, length, N, value);
        return *this;
    }
    KFixedString& AppendUInt(std::uint32_t value) {
        length = fixed_string_detail::AppendUnsignedDecimal(text, length, N, value);
        return *this;
    }
    // A byte count in the shortest exact unit: "8K", "1M", "2G", else digits.
    KFixedString& AppendSize(std::uint32_t bytes) {
        length = fixed_string_detail::AppendSize(text, length, N, bytes);
        return *this;
    }
    // Every digit of the value (up to 60 significant), no exponent, the
    // program's decimal separator, trailing fractional zeros removed.
    KFixedString& AssignDouble(double value) {
        length = fixed_string_detail::AssignDouble(text, N, value);
        return *this;
    }
    // Special items 0-11: clear, debug output, CR, LF, CRLF, tab, program
    // path, program folder, path separator, user name, local date and time,
    // computer name. Other codes do nothing.
    KFixedString& AppendSpecial(int code) {
        length = fixed_string_detail::AppendSpecial(text, length, N, code);
        return *this;
    }
    KFixedString& AppendDateTime(const SDateTime& value, const char16_t* date_format, const char16_t* time_format,
                                 unsigned flags) {
        length = fixed_string_detail::AppendDateTime(text, length, N, value, date_format, time_format, flags);
        return *this;
    }
    KFixedString& AppendKeyword(const char16_t* keyword) {
        const int start = length;
        if (AppendText(keyword, -1) > 0 && IsKeywordLowerCase()) {
            MakeLowerInPlace(text + start, static_cast<std::size_t>(length - start));
        }
        return *this;
    }
    KFixedString& ApplyKeywordCase() {
        if (IsKeywordLowerCase()) {
            MakeLowerInPlace(text, static_cast<std::size_t>(length));
        } else {
            MakeUpperInPlace(text, static_cast<std::size_t>(length));
        }
        return *this;
    }
    KFixedString& MakeUpper() {
        MakeUpperInPlace(text, static_cast<std::size_t>(length));
        return *this;
    }
    KFixedString& MakeLower() {
        MakeLowerInPlace(text, static_cast<std::size_t>(length));
        return *this;
    }

    // Inserting, deleting and editing in place.

    KFixedString& Insert(int position, const char16_t* source) {
        if (!source || position < 0 || position > length) {
            return *this;
        }
        const int count = static_cast<int>(std::min<std::size_t>(TextLength(source), N));
        if (count == 0 || length + count > kMaxChars) {
            return *this;
        }
        std::memmove(text + position + count, text + position,
                     static_cast<std::size_t>(length - position + 1) * sizeof(char16_t));
        std::memcpy(text + position, source, static_cast<std::size_t>(count) * sizeof(char16_t));
        length += count;
        return *this;
    }
    KFixedString& InsertChar(int position, char16_t ch) {
        if (position < 0 || position > length || length >= kMaxChars) {
            return *this;
        }
        std::memmove(text + position + 1, text + position,
                     static_cast<std::size_t>(length - position + 1) * sizeof(char16_t));
        text[position] = ch;
        ++length;
        return *this;
    }
    KFixedString& InsertCharRepeat(int position, char16_t ch, int count) {
        for (int index = 0; index < count; ++index) {
            InsertChar(position, ch);
        }
        return *this;
    }
    KFixedString& Delete(int position, int count) {
        if (position < 0 || position >= length || count <= 0) {
            return *this;
        }
        if (count < length - position) {
            // A GCC 12 false positive: with a constant count it reports the move that count >= length - position
            // would make, which the test above excludes (clang has no -Wstringop-overread).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
            std::memmove(text + position, text + position + count,
                         static_cast<std::size_t>(length - position - count + 1) * sizeof(char16_t));
#pragma GCC diagnostic pop
            length -= count;
        } else {
            length = position;
            text[length] = u'\0';
        }
        return *this;
    }
    KFixedString& Remove(const char16_t* pattern) {
        const int pattern_length = static_cast<int>(TextLength(pattern));
        const int found = fixed_string_detail::FindNoCase(text, length, 0, pattern, pattern_length);
        if (found >= 0) {
            Delete(found, pattern_length);
        }
        return *this;
    }
    KFixedString& RemoveChar(char16_t ch) {
        int kept = 0;
        for (int index = 0; index < length; ++index) {
            if (text[index] != ch) {
                text[kept++] = text[index];
            }
        }
        length = kept;
        text[length] = u'\0';
        return *this;
    }
    KFixedString& BlankChar(char16_t ch) {
        std::replace(text, text + length, ch, u' ');
        return *this;
    }
    // Makes a system message fit on one line.
    KFixedString& StripLineBreaks() {
        BlankChar(u'\t');
        BlankChar(u'\n');
        return RemoveChar(u'\r');
    }
    // Replaces every case-insensitive occurrence; inserted text is never
    // searched again, so "a" -> "aa" terminates. When a replacement would not
    // fit, the occurrence is removed and nothing is inserted there.
    KFixedString& ReplaceAll(const char16_t* old_text, const char16_t* new_text) {
        const int old_length = static_cast<int>(TextLength(old_text));
        if (old_length == 0) {
            return *this;
        }
        const int new_length = static_cast<int>(TextLength(new_text));
        int position = 0;
        while (true) {
            const int found = fixed_string_detail::FindNoCase(text, length, position, old_text, old_length);
            if (found < 0) {
                break;
            }
            Delete(found, old_length);
            const int before = length;
            if (new_length > 0) {
                Insert(found, new_text);
            }
            position = found + (length - before);
        }
        return *this;
    }
    // Cuts the string at `new_length`, which must not exceed the length.
    KFixedString& Truncate(int new_length) {
        TW_CHECK_OR_RECOVER(new_length <= length, "Truncate cannot lengthen a fixed string");
        length = std::clamp(new_length, 0, std::min(length, kMaxChars));
        text[length] = u'\0';
        return *this;
    }
    // Stores a character inside the text. An index at or past the length is
    // ignored, so the terminator can never be overwritten.
    KFixedString& SetAt(int index, char16_t ch) {
        if (index >= 0 && index < length) {
            text[index] = ch;
        }
        return *this;
    }
    KFixedString& Trim() {
        TrimRight();
        int start = 0;
        while (start < length && IsWhiteSpace(text[start])) {
            ++start;
        }
        if (start > 0) {
            Delete(0, start);
        }
        return *this;
    }
    KFixedString& TrimRight() {
        while (length > 0 && IsWhiteSpace(text[length - 1])) {
            --length;
        }
        text[length] = u'\0';
        return *this;
    }
    KFixedString& TrimRightChar(char16_t ch) {
        while (length > 0 && text[length - 1] == ch) {
            --length;
        }
        text[length] = u'\0';
        return *this;
    }

    // Searching and comparing.

    int FindChar(int start, char16_t ch) const {
        for (int index = std::max(start, 0); index < length; ++index) {
            if (text[index] == ch) {
                return index;
            }
        }
        return -1;
    }
    int FindCharFromStart(char16_t ch) const {
        return FindChar(0, ch);
    }
    int ReverseFindChar(char16_t ch) const {
        for (int index = length - 1; index >= 0; --index) {
            if (text[index] == ch) {
                return index;
            }
        }
        return -1;
    }
    int Find(const char16_t* pattern) const {
        const std::size_t pattern_length = TextLength(pattern);
        if (pattern_length == 0 || length == 0) {
            return -1;
        }
        const std::size_t found = View().find(std::u16string_view(pattern, pattern_length));
        return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
    }
    int FindNoCase(int start, const char16_t* pattern) const {
        return fixed_string_detail::FindNoCase(text, length, start, pattern, static_cast<int>(TextLength(pattern)));
    }
    int FindInNoCase(const char16_t* haystack) const {
        const std::size_t haystack_length = TextLength(haystack);
        if (haystack_length == 0 || length == 0) {
            return -1;
        }
        return fixed_string_detail::FindNoCase(
            haystack, static_cast<int>(std::min<std::size_t>(haystack_length, INT32_MAX)), 0, text, length);
    }
    bool StartsWithNoCase(const char16_t* prefix) const {
        const std::size_t prefix_length = TextLength(prefix);
        if (prefix_length == 0 || prefix_length > static_cast<std::size_t>(length)) {
            return false;
        }
        return UnitsEqualNoCase(text, prefix, prefix_length);
    }
    bool EndsWithNoCase(const char16_t* suffix) const {
        const std::size_t suffix_length = TextLength(suffix);
        if (suffix_length == 0 || suffix_length > static_cast<std::size_t>(length)) {
            return false;
        }
        return UnitsEqualNoCase(text + length - suffix_length, suffix, suffix_length);
    }
    bool EqualsNoCase(const char16_t* other) const {
        return other && EqualsNoCaseView(View(), std::u16string_view(other));
    }
    // Index just after the last blank or tab (searched from the last
    // character down to the second), 0 when there is none: splits off a
    // trailing word such as a parameter's type.
    int LastWordStart() const {
        for (int index = length - 1; index >= 1; --index) {
            if (text[index] == u' ' || text[index] == u'\t') {
                return index + 1;
            }
        }
        return 0;
    }

private:
    static bool UnitsEqualNoCase(const char16_t* a, const char16_t* b, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            if (a[index] != b[index] && ToUpperChar(a[index]) != ToUpperChar(b[index])) {
                return false;
            }
        }
        return true;
    }

    std::int32_t length = 0;
    char16_t text[N];
};

static_assert(std::is_trivially_copyable_v<KFixedString<64>>);

using KFixedString64 = KFixedString<64>;
using KFixedString256 = KFixedString<256>;
using KFixedString1024 = KFixedString<1024>;
using KFixedString8192 = KFixedString<8192>;

// Builds separated lists ("a, b, c") into a fixed string of capacity 256; the
// items are keywords or names and follow the keyword case.
class KJoiner {
public:
    explicit KJoiner(KFixedString<256>& target) : m_target(&target) {
    }
    void Add(const char16_t* item, const char16_t* separator) {
        if (m_started && separator) {
            m_target->Append(separator);
        }
        m_target->AppendKeyword(item);
        m_started = true;
    }

private:
    KFixedString<256>* m_target;
    bool m_started = false;
};
