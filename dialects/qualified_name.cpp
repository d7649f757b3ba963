/*
 * Reads dotted, optionally quoted object names in three ways: locating one around a position in a
 * line, splitting one into parts, and stripping one pair of quotes. ClosingQuote and IsNameChar
 * set the shared quoting and character rules. Parse copies unquoted parts into the record's own
 * buffer, and points the inherited fields at them only once the whole text has been accepted.
 */
#include "dialects/qualified_name.h"

#include "platform/core/text_case.h"

namespace {

char16_t ClosingQuote(char16_t open) {
    switch (open) {
    case u'[':
        return u']';
    case u'"':
        return u'"';
    case u'`':
        return u'`';
    default:
        // NUL doubles as "not an opening quote", which callers test for. A single quote lands here
        // too, so Parse rejects it outside quotes and FindQualifiedNameAt handles it separately.
        return u'\0';
    }
}

bool IsNameChar(char16_t ch) {
    return IsAlphaNumericChar(ch) || ch == u'#' || ch == u'$' || ch == u'_';
}

// The position after the quoted part that opens at `at` with `close` as its
// closing character; `length` when the quote is left open.
int SkipQuoted(const char16_t* line, int length, int at, char16_t close) {
    for (++at; at < length; ++at) {
        if (line[at] != close) {
            continue;
        }
        if (at + 1 < length && line[at + 1] == close) {
            ++at;
            continue;
        }
        return at + 1;
    }
    return length;
}

bool StartsNamePart(char16_t ch) {
    return IsNameChar(ch) || ClosingQuote(ch) != u'\0';
}

} // namespace

bool FindQualifiedNameAt(const char16_t* line, int length, int pos, int& first, int& last) {
    if (line == nullptr || pos < 0 || pos > length) {
        return false;
    }
    int at = 0;
    while (at < length) {
        const char16_t ch = line[at];
        if (ch == u'\'') {
            at = SkipQuoted(line, length, at, u'\'');
            continue;
        }
        if (ch == u'-' && at + 1 < length && line[at + 1] == u'-') {
            // Names left of the comment have already been tested against `pos`, so nothing further
            // can match.
            return false;
        }
        if (!StartsNamePart(ch)) {
            ++at;
            continue;
        }
        // One name: parts joined by dots.
        const int start = at;
        // StartsNamePart held for line[at], so each pass consumes at least one character and the
        // outer scan cannot stall.
        for (;;) {
            if (const char16_t close = ClosingQuote(line[at]); close != u'\0') {
                at = SkipQuoted(line, length, at, close);
            } else {
                while (at < length && IsNameChar(line[at])) {
                    ++at;
                }
            }
            // The dot joins only when another part follows: "a." ends before its dot.
            if (at + 1 < length && line[at] == u'.' && StartsNamePart(line[at + 1])) {
                ++at;
                continue;
            }
            break;
        }
        // In "select a.b from t" the name spans 7 to 10, so `pos` 10, just after "b", still
        // matches.
        if (pos >= start && pos <= at) {
            first = start;
            last = at;
            return true;
        }
        if (start > pos) {
            return false;
        }
    }
    return false;
}

int SQualifiedName::Parse(const char16_t* text) {
    Init();
    m_buffer.Truncate(0);
    m_part_count = 0;
    m_quoted_parts = 0;
    if (!text) {
        return 0;
    }
    while (IsWhiteSpace(*text)) {
        ++text;
    }

    // Part starts in the buffer; parts past the third are read (and checked)
    // but not stored.
    int part_start[kMaxParts] = {0, 0, 0};
    int parts = 1;
    bool any_char = false;
    int wanted = 0; // characters the stored parts need, NULs included
    const auto store = [&](char16_t ch) {
        // `wanted` counts on even when the buffer is full, which is how clipping is noticed after
        // the loop.
        if (parts <= kMaxParts) {
            m_buffer.AppendChar(ch);
            ++wanted;
        }
    };
    const auto fail = [&]() {
        Init();
        m_buffer.Truncate(0);
        m_quoted_parts = 0;
        return 0;
    };

    for (const char16_t* cursor = text; *cursor != u'\0' && !IsWhiteSpace(*cursor) && *cursor != u';'; ++cursor) {
        const char16_t ch = *cursor;
        any_char = true;
        if (ch == u'.') {
            store(u'\0');
            ++parts;
            if (parts <= kMaxParts) {
                // Offsets are kept until the end, then turned into pointers: "a.b" is stored as a,
                // NUL, b, NUL, with the second part at 2.
                part_start[parts - 1] = m_buffer.GetLength();
            }
            continue;
        }
        if (const char16_t close = ClosingQuote(ch); close != u'\0') {
            if (parts <= kMaxParts) {
                m_quoted_parts |= 1u << (parts - 1);
            }
            // Ends with the cursor on the closing quote, which the outer loop's increment steps
            // over. Dots, blanks and semicolons in here are plain content.
            for (++cursor;; ++cursor) {
                if (*cursor == u'\0') {
                    return fail();
                }
                if (*cursor == close) {
                    if (cursor[1] != close) {
                        break;
                    }
                    ++cursor;
                }
                store(*cursor);
            }
            continue;
        }
        if (!IsNameChar(ch)) {
            return fail();
        }
        store(ch);
    }
    store(u'\0');
    // A clipped name would match the wrong object, so it is refused.
    if (!any_char || wanted > KFixedString<256>::kMaxChars) {
        return fail();
    }
    const int stored_parts = parts < kMaxParts ? parts : kMaxParts;
    const char16_t* base = m_buffer.GetText();
    const char16_t* last = base + part_start[stored_parts - 1];
    // Only the last stored part must be non-empty: "a." fails, while "a..b" returns 3 with an
    // empty owner.
    if (*last == u'\0') {
        return fail();
    }
    name = last;
    if (stored_parts >= 2) {
        owner = base + part_start[stored_parts - 2];
    }
    if (stored_parts == 3) {
        schema = base;
    }
    m_part_count = stored_parts;
    return stored_parts;
}

namespace qualified_name_detail {

bool UnquoteInPlace(char16_t* text, int length) {
    if (!text || length < 2) {
        return false;
    }
    const char16_t close = ClosingQuote(text[0]);
    if (close == u'\0' || text[length - 1] != close) {
        return false;
    }
    // Inside, a closing character must come doubled; a single one means the
    // pair does not enclose the whole text.
    for (int index = 1; index < length - 1; ++index) {
        if (text[index] == close) {
            if (index + 1 >= length - 1 || text[index + 1] != close) {
                return false;
            }
            ++index;
        }
    }
    int out = 0;
    for (int index = 1; index < length - 1; ++index) {
        // `out` stays behind `index`, so writing never overwrites unread characters.
        text[out++] = text[index];
        if (text[index] == close) {
            ++index;
        }
    }
    text[out] = u'\0';
    return true;
}

} // namespace qualified_name_detail
