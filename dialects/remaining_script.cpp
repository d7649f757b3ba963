/*
 * Tracks progress through a script as an offset; the text itself stays unmodified until replaced
 * or emptied.
 */
#include "dialects/remaining_script.h"

#include <algorithm>
#include <utility>

#include "platform/core/text_case.h"

void KRemainingScript::Assign(CString script) {
    m_script = std::move(script);
    m_offset = 0;
}

void KRemainingScript::Clear() {
    m_script.Empty();
    m_offset = 0;
}

void KRemainingScript::Consume(int count) {
    // A negative count moves nothing; an excessive one stops at the end, keeping GetLength from
    // going negative.
    m_offset += std::clamp(count, 0, GetLength());
}

bool KRemainingScript::IsBlank() const {
    for (const char16_t* cursor = GetText(); *cursor != u'\0'; ++cursor) {
        if (!IsWhiteSpace(*cursor)) {
            return false;
        }
    }
    return true;
}
