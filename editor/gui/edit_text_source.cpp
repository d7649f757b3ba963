/*
 * Presents the buffer's lines as one stream of UTF-16 characters, inserting a line feed between
 * lines without copying any text. The state is a line, a position in it, a saved mark and a token
 * start, with the line's text pointer and length cached by Load. A reader takes a run from GetRun
 * and moves the shared cursor by itself; Settle later turns those pointer moves back into line and
 * position. Members that report or change the position therefore settle first, and those that move
 * it also clear the cursor, so that old pointers are not counted twice.
 */
#include "editor/gui/edit_text_source.h"

#include <algorithm>
#include <cassert>

#include "platform/core/text_case.h"

namespace {
constexpr const char16_t* kLineFeed = u"\n";
}

CEditTextSource::CEditTextSource(const CTextBuffer& buffer, int line, int char_index)
    : m_buffer(buffer), m_count(buffer.GetLineCount()) {
    m_line = m_count == 0 ? 0 : std::clamp(line, 0, m_count - 1);
    Load();
    m_pos = std::clamp(char_index, 0, m_length);
    m_token_line = m_mark_line = m_line;
    m_token_pos = m_mark_pos = m_pos;
}

void CEditTextSource::Load() const {
    if (m_count == 0) {
        m_text = u"";
        m_length = 0;
        return;
    }
    m_text = m_buffer.GetLineText(m_line);
    m_length = m_buffer.GetLineLength(m_line);
    if (!m_text) {
        m_text = u"";
        m_length = 0;
    }
}

char16_t CEditTextSource::Peek() const {
    Settle();
    if (m_pos < m_length) {
        return m_text[m_pos];
    }
    return m_line + 1 < m_count ? u'\n' : u'\0';
}

char16_t CEditTextSource::Next() {
    Settle();
    ClearCursor();
    if (m_pos < m_length) {
        ++m_pos;
        return Peek();
    }
    if (m_line + 1 >= m_count) {
        return u'\0';
    }
    ++m_line;
    m_pos = 0;
    Load();
    return Peek();
}

const char16_t* CEditTextSource::GetCurrentText() const {
    Settle();
    if (m_pos < m_length) {
        return m_text + m_pos;
    }
    return m_line + 1 < m_count ? kLineFeed : u"";
}

STextRun CEditTextSource::GetRun() const {
    Settle();
    STextRun run{u"", 0};
    if (m_pos < m_length) {
        run = {m_text + m_pos, m_length - m_pos};
    } else if (m_line + 1 < m_count) {
        run = {kLineFeed, 1};
    }
    if (run.length == 0) {
        ClearCursor();
        return run;
    }
    m_cursor = {run.text, run.text + run.length, nullptr};
    m_cursor_base = run.text;
    return run;
}

// Turns the pointer moves into offsets before touching the fields. The base is moved up to
// `current` and the token pointer cleared, so the next Settle finds nothing pending and the same
// move is not applied again.
void CEditTextSource::TakeCursorMoves() const {
    const int count = static_cast<int>(m_cursor.current - m_cursor_base);
    const int token_start = m_cursor.token_start ? static_cast<int>(m_cursor.token_start - m_cursor_base) : -1;
    const bool left_run = m_cursor.current == m_cursor.end;
    m_cursor.token_start = nullptr;
    m_cursor_base = m_cursor.current;
    MoveInRun(count, token_start);
    // A cursor at the end of its run is dropped, since the next character belongs to another run
    // that only GetRun can supply.
    if (left_run) {
        ClearCursor();
    }
}

void CEditTextSource::SkipInRun(int count, int token_start) {
    Settle();
    ClearCursor();
    MoveInRun(count, token_start);
}

void CEditTextSource::MoveInRun(int count, int token_start) const {
    if (m_pos < m_length) {
        // Within the line's text: the run ends at the line's end, so neither
        // the token start nor the position leaves the line.
        assert(count <= m_length - m_pos && token_start <= m_length - m_pos && "skipped past the end of the run");
        if (token_start >= 0) {
            m_token_line = m_line;
            m_token_pos = m_pos + token_start;
        }
        m_pos += count;
        return;
    }
    // The line feed: one character, after which the next line begins; or
    // the end of the text, an empty run.
    assert(((count <= 1 && token_start <= 1 && m_line + 1 < m_count) || (count == 0 && token_start <= 0)) &&
           "a line feed run holds one character, the end none");
    if (token_start == 0) {
        m_token_line = m_line;
        m_token_pos = m_pos;
    } else if (token_start == 1) {
        m_token_line = m_line + 1;
        m_token_pos = 0;
    }
    if (count == 1) {
        ++m_line;
        m_pos = 0;
        Load();
    }
}

void CEditTextSource::SetPosition(int position) {
    Settle();
    ClearCursor();
    m_pos = std::clamp(position, 0, m_length);
}

bool CEditTextSource::IsEmpty() const {
    for (int line = 0; line < m_count; ++line) {
        const char16_t* text = m_buffer.GetLineText(line);
        const int length = m_buffer.GetLineLength(line);
        for (int idx = 0; idx < length; ++idx) {
            if (!IsWhiteSpace(text[idx])) {
                return false;
            }
        }
    }
    return true;
}

void CEditTextSource::RestoreMark() {
    // Pending moves are settled before the mark overwrites them; the token start stays as it is.
    // Load must follow the change of m_line.
    Settle();
    ClearCursor();
    m_line = m_mark_line;
    m_pos = m_mark_pos;
    Load();
}

const char16_t* CEditTextSource::GetTokenText() const {
    Settle();
    const char16_t* text = m_buffer.GetLineText(m_token_line);
    const int length = m_buffer.GetLineLength(m_token_line);
    if (text && m_token_pos < length) {
        return text + m_token_pos;
    }
    return m_token_line + 1 < m_count ? kLineFeed : u"";
}

int CEditTextSource::GetTokenLength() const {
    Settle();
    if (m_token_line == m_line) {
        return m_pos - m_token_pos;
    }
    // The extra one is the line feed: a token from position 4 of a 10-character line counts 7.
    return m_buffer.GetLineLength(m_token_line) - m_token_pos + 1;
}
