#pragma once
// KRemainingScript: the part of a script that has not been run yet. The
// statement splitter takes statements off its front by moving an offset into
// the script, never by erasing the text before it, so splitting a whole script
// costs time in proportion to its length however many statements it holds.
// The query window keeps one per running script and empties it to cancel.

#include "platform/core/c_string.h"

class KRemainingScript {
public:
    KRemainingScript() = default;
    explicit KRemainingScript(CString script) : m_script(static_cast<CString&&>(script)) {
    }

    // Starts over on another script, nothing of it taken.
    void Assign(CString script);
    // Nothing remains; the script's text is released.
    void Clear();

    // The text not yet taken, NUL-terminated; valid until the next Assign,
    // Clear or change of the script.
    const char16_t* GetText() const {
        return m_script.GetString() + m_offset;
    }
    int GetLength() const {
        return m_script.GetLength() - m_offset;
    }
    // Characters already taken off the script's front.
    int GetOffset() const {
        return m_offset;
    }
    // Takes `count` characters off the front (clamped to what remains).
    void Consume(int count);
    // Only white space remains, or nothing. Reads only up to the first
    // character that is not white space.
    bool IsBlank() const;

private:
    CString m_script;
    int m_offset = 0;
};
