#include "dialects/text_source.h"

#include <algorithm>

#include "platform/core/text_case.h"

void CStringSource::SetPosition(int position) {
    if (position <= 0) {
        m_position = 0;
        return;
    }
    // Positions already walked over or checked are inside the text; anything
    // further is checked once, so a splitter that jumps back and forth never
    // rescans and no caller can put the source past the terminating NUL.
    if (position <= m_position || position <= m_checked_end) {
        m_position = position;
        return;
    }
    int index = std::max(m_position, m_checked_end);
    while (index < position && m_text[index] != u'\0') {
        ++index;
    }
    m_checked_end = index;
    m_position = index;
}

namespace {
constexpr int kMaxRunLength = 4096;
}

STextRun CStringSource::GetRun() const {
    const char16_t* start = m_text + m_position;
    int length = 0;
    while (length < kMaxRunLength && start[length] != u'\0') {
        if (start[length++] == u'\n') {
            break;
        }
    }
    return {start, length};
}

bool CStringSource::IsEmpty() const {
    for (const char16_t* cursor = m_text; *cursor != u'\0'; ++cursor) {
        if (!IsWhiteSpace(*cursor)) {
            return false;
        }
    }
    return true;
}
