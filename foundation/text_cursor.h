#pragma once
// KTextCursor: a reader that walks a wide text from left to right. Option
// strings, language files, connection strings, font descriptions and name
// lists are all read with it. The text is not owned; its length is measured
// once, when the cursor is made, and no read ever goes past it.
//
// Every read that meets the end of the text returns false and leaves its
// result empty. Fixed-string results keep at most 255 characters; a longer
// piece is clipped while the position still moves over the whole of it.

#include <cstdint>

#include "foundation/fixed_string.h"
#include "platform/core/c_string.h"

class KTextCursor {
public:
    // A cursor over a writable text: NextLine may cut lines out of it.
    explicit KTextCursor(char16_t* text);
    // A cursor over a read-only text. NextLine must not be called on it.
    explicit KTextCursor(const char16_t* text);

    const char16_t* GetText() const {
        return m_text;
    }
    int GetPos() const {
        return m_pos;
    }
    int GetLength() const {
        return m_length;
    }
    bool AtEnd() const {
        return m_pos >= m_length;
    }

    // A negative position becomes 0; a position at or past the length becomes
    // the last character (0 for an empty text).
    void SetPos(int position);

    // Finds the pattern from the position on, ignoring case. Found: the
    // position moves just past it and the result is true. Otherwise false and
    // the position stays.
    bool SkipPast(const char16_t* pattern);

    // Reads a token ending at one of the delimiter characters, which is
    // consumed and reported in `delimiter` (0 when the text ended the token).
    // Tabs and carriage returns before the token are skipped, and blanks too
    // unless the first delimiter is a blank. A line feed there yields an empty
    // token with the line feed as delimiter. With `parentheses`, a '(' and
    // everything up to the next ')' belong to the token whatever they hold (no
    // nesting). False when the text ends before a token starts.
    bool NextToken(KFixedString<256>& token, const char16_t* delimiters, char16_t& delimiter, bool parentheses);

    // Reads one field of a comma-separated list of integers: blanks before it
    // are skipped, the field ends at a ',' (consumed) or the end, and the first
    // blank inside it ends the number. False at the end, on an empty field (a
    // ',' at the position, which is not consumed), or on a field of more than
    // 127 characters. A field that is not a number reads as 0; values beyond
    // the 32-bit range saturate.
    bool ReadInt(int& value);

    // Copies up to the stop character (consumed, not copied) or the end; with
    // `trim`, white space is removed from both ends.
    bool ReadUntil(CString& result, char16_t stop, bool trim);

    // Cuts the next line out of the text in place and returns its start: every
    // carriage return from the position to the line feed becomes a NUL, and so
    // does the line feed, which the position then passes. Without a line feed
    // the line runs to the end. Null for a null text or at the end.
    char16_t* NextLine();

    // Connection-string lookup: skips past the key (ignoring case), then reads
    // what follows the next '=' up to a ';' or the end, trimmed. False when the
    // key or the '=' is missing. The position stays just past the key.
    bool FindValue(const char16_t* key, KFixedString<256>& value);

    // Copies up to the stop character (consumed) or the end, leaving out every
    // '"'. With `skip_and_trim`, tabs, line feeds, carriage returns and blanks
    // are skipped first and trimmed from the result.
    bool ReadField(KFixedString<256>& field, char16_t stop, bool skip_and_trim);

    // Skips tabs, line feeds, carriage returns and blanks, then copies up to
    // one of the delimiters (consumed; the token is returned as copied) or the
    // end (the token is then trimmed).
    bool ReadToken(KFixedString<256>& token, const char16_t* delimiters);

private:
    void SkipSpaces();

    char16_t* m_text;
    std::int32_t m_pos = 0;
    std::int32_t m_length = 0;
    bool m_writable;
};
