#pragma once
// SQualifiedName: an object name of up to three dotted parts, parsed into an
// SDbObject pattern for the object-cache lookups (completion, describing the
// object under the caret). The parts live in the record's own buffer, and the
// pattern's text fields point into it: after Parse, `name` is the last part,
// `owner` the one before it, `schema` the first of three; `parent` is empty
// and the type word and flags are 0. A field without a part is empty, never
// null.
//
// Because the fields point into the record itself, it cannot be copied; make
// a new one and parse again, or copy the SDbObject part, which stays valid
// only as long as this record does.

#include "dbaccess/db_object.h"
#include "foundation/fixed_string.h"

struct SQualifiedName : SDbObject {
    static constexpr int kMaxParts = 3;

    SQualifiedName() = default;
    SQualifiedName(const SQualifiedName&) = delete;
    SQualifiedName& operator=(const SQualifiedName&) = delete;

    // Parses `text`: leading white space is skipped; the name ends at white
    // space, a ';' or the end. Parts are separated by '.'; a part is made of
    // letters, digits, '#', '$' and '_', or quoted in [..], ".." or `..`,
    // whose contents are taken as they are (a doubled closing character
    // stands for one). A fourth and later part is dropped.
    // Returns the number of parts (1 to 3). Returns 0 for a null or empty
    // text, a character that belongs in no name, a missing closing quote, an
    // empty last part, or a name too long for the buffer (255 characters,
    // separators included); the fields are then all empty.
    int Parse(const char16_t* text);

    int GetPartCount() const {
        return m_part_count;
    }
    // Whether the part in `name` (`owner`) was written in quotes, wholly or in
    // part: a server that folds bare names reads it as it stands.
    bool IsNameQuoted() const {
        return IsPartQuoted(m_part_count - 1);
    }
    bool IsOwnerQuoted() const {
        return IsPartQuoted(m_part_count - 2);
    }

private:
    bool IsPartQuoted(int part) const {
        return part >= 0 && (m_quoted_parts & (1u << part)) != 0;
    }

    // The parts, one after another, each ended by a NUL.
    KFixedString<256> m_buffer;
    int m_part_count = 0;
    unsigned m_quoted_parts = 0; // bit n: part n (from the first) held a quote
};

// The dotted name around position `pos` of the `length` characters at
// `line`, as Parse reads names: plain parts and quoted ones, which may hold
// blanks, dots and doubled closing characters ("Mixed Case", "a""b",
// sales."Order Items"). A name that ends right at `pos` counts, as the word
// before a caret does. Text in single quotes and after "--" holds no name.
// Returns false, leaving `first` and `last` untouched, when `pos` is in no
// name; else sets them to the name's first and one-past-last positions. A
// quote left open runs to the end of the line.
bool FindQualifiedNameAt(const char16_t* line, int length, int pos, int& first, int& last);

namespace qualified_name_detail {
// Removes one enclosing pair of quotes from `length` characters at `text` and
// writes the result (NUL-terminated) in place. False, and the text untouched,
// when the text is not one quoted identifier.
bool UnquoteInPlace(char16_t* text, int length);
} // namespace qualified_name_detail

// Removes one enclosing pair of square brackets, double quotes or backquotes,
// turning a doubled closing character inside into one: "[a]]b]" gives "a]b".
// A text that is not one quoted identifier is left as it is, so "[a].[b]" and
// "\"x\" y \"z\"" stay whole. Returns true when a pair was removed.
template <int N> bool StripIdentifierQuotes(KFixedString<N>& name) {
    const int length = name.GetLength();
    KFixedStringBuffer buffer = name.GetBuffer();
    return qualified_name_detail::UnquoteInPlace(buffer.GetData(), length);
}
