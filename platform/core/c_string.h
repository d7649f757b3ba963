#pragma once
// CString: the program's unbounded UTF-16 string. Copy-on-write: copies share
// one reference-counted block (counted atomically, so copies may cross
// threads), and the first write to a shared block makes a private copy.
// Positions are 0-based code-unit indexes; "not found" is -1. Every position
// and count argument is clamped to the string, as the design's framework did,
// so no argument can read or write outside the text: a negative position
// counts as 0, one past the end as the end, and a negative count as 0.
// A default or emptied CString points at one shared static empty text and
// allocates nothing. Growth is geometric, so appending a character in a loop
// costs O(1) on average. A length past about 2^30 units fails as
// std::bad_alloc.

#include <compare>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/text_format.h"
#include "platform/core/tw_types.h"

class CString {
public:
    CString() noexcept;
    CString(const char16_t* text); // null gives the empty string
    CString(const char16_t* text, int length);
    CString(std::u16string_view text);
    CString(char16_t ch, int repeat = 1);
    CString(const CString& other) noexcept;
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char16_t* text);
    CString& operator=(std::u16string_view text);
    CString& operator=(char16_t ch);

    int GetLength() const noexcept;
    int GetAllocLength() const noexcept; // characters the block holds without growing; 0 for the empty text
    bool IsEmpty() const noexcept;
    void Empty() noexcept;                      // releases the block
    const char16_t* GetString() const noexcept; // never null, always NUL-terminated
    operator const char16_t*() const noexcept {
        return GetString();
    }
    std::u16string_view View() const noexcept;
    std::u16string ToStdString() const;

    char16_t GetAt(int index) const; // asserts 0 <= index < length
    char16_t operator[](int index) const {
        return GetAt(index);
    }
    void SetAt(int index, char16_t ch); // asserts 0 <= index < length

    CString& operator+=(const CString& text);
    CString& operator+=(const char16_t* text);
    CString& operator+=(std::u16string_view text);
    CString& operator+=(char16_t ch);
    void Append(const char16_t* text, int length);
    void AppendChar(char16_t ch);

    int Compare(const char16_t* text) const;       // ordinal: <0, 0, >0
    int CompareNoCase(const char16_t* text) const; // CompareNoCase of text_case.h

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char16_t* set) const;
    CString SpanExcluding(const char16_t* set) const;

    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* text, int start = 0) const; // empty text: -1
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* set) const;

    // Each returns the new length, or for Replace/Remove the number of changes.
    int Insert(int index, char16_t ch);
    int Insert(int index, const char16_t* text);
    int Delete(int index, int count = 1);
    int Replace(char16_t old_ch, char16_t new_ch);                   // old_ch == new_ch: 0, text unchanged
    int Replace(const char16_t* old_text, const char16_t* new_text); // case-sensitive; empty old: 0
    int Remove(char16_t ch);

    // White space here is what the design calls white space: tab, line feed,
    // carriage return and blank.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char16_t ch);
    CString& TrimLeft(char16_t ch);
    CString& TrimRight(char16_t ch);
    CString& TrimLeft(const char16_t* set);
    CString& TrimRight(const char16_t* set);

    CString& MakeUpper(); // the locale-independent table of text_case.h
    CString& MakeLower();
    CString& MakeReverse(); // a surrogate pair stays a pair

    // Next token after `start` delimited by any of `delimiters`; empty and
    // start = -1 when no token is left (also for a start outside the text).
    // Null or empty delimiters give the rest of the text as one token.
    CString Tokenize(const char16_t* delimiters, int& start) const;

    // printf-style formatting with Windows meanings; see text_format.h.
    template <typename... Args> void Format(const char16_t* format, const Args&... args) {
        const FormatArg packed[] = {FormatArg(args)..., FormatArg()};
        FormatArgs(format, packed, sizeof...(Args));
    }
    template <typename... Args> void AppendFormat(const char16_t* format, const Args&... args) {
        const FormatArg packed[] = {FormatArg(args)..., FormatArg()};
        AppendFormatArgs(format, packed, sizeof...(Args));
    }
    void FormatArgs(const char16_t* format, const FormatArg* args, int count);
    void AppendFormatArgs(const char16_t* format, const FormatArg* args, int count);

    // Direct writing: GetBuffer returns room for at least `min_length` units
    // plus a NUL (contents kept); ReleaseBuffer sets the length (-1 measures
    // up to the first NUL, clamped to the room given).
    char16_t* GetBuffer(int min_length = 0);
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int new_length = -1);
    void Preallocate(int length);

    friend bool operator==(const CString& a, const CString& b) noexcept;
    friend bool operator==(const CString& a, const char16_t* b) noexcept;
    friend bool operator<(const CString& a, const CString& b) noexcept; // ordinal, for ordered containers
    // Ordinal as well. Without it a three-way comparison goes through the
    // conversion to a pointer, so std::pair and std::tuple keys holding a
    // CString would order by address.
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept;

private:
    struct Block;
    Block* block() const noexcept;
    static char16_t* AllocateText(int capacity);      // a block of refcount 1, length 0
    static void ReleaseText(char16_t* text) noexcept; // drops one count; the empty text is ignored
    bool HasPrivateRoom(int capacity) const noexcept; // unshared block with room for `capacity`
    void MakeUnique(int min_capacity);
    void SetLength(int length);
    void AssignUnits(const char16_t* text, int length);
    void AppendUnits(const char16_t* text, int length);
    void InsertUnits(int index, const char16_t* text, int length);

    char16_t* m_text; // points into a Block after its header, or at the shared empty text
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char16_t* b);
CString operator+(const char16_t* a, const CString& b);
CString operator+(const CString& a, char16_t b);
CString operator+(char16_t a, const CString& b);
inline bool operator!=(const CString& a, const CString& b) noexcept {
    return !(a == b);
}
inline bool operator!=(const CString& a, const char16_t* b) noexcept {
    return !(a == b);
}
