#pragma once
// KLastError: the system's error code and its text, captured right after a
// failed call so that a message can name the cause. Callers append the text
// to messages that end in " with error: ".

#include "foundation/fixed_string.h"
#include "platform/core/tw_types.h"

class KLastError {
public:
    // Takes the calling thread's errno. Call it before anything else can
    // change errno.
    void Capture();
    // Takes an error number that a call returned rather than left in errno
    // (the pthread and posix_spawn families).
    void Capture(DWORD error_code);

    const char16_t* GetText() const {
        return text.GetText();
    }

    // The system's text for the code on one line (tabs and line feeds become
    // blanks, carriage returns are removed), empty when the code is 0.
    KFixedString<256> text;
    DWORD code = 0;
};
