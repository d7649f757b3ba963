#pragma once
// The part of the syntax handler the text buffer calls. The script view
// implements it for its buffer; the full interface (word capitalisation,
// colouring helpers) grows from this one when the script view is written.

#include <vector>

#include "platform/core/tw_types.h"

struct SColorRun;

class ISyntaxHandler {
public:
    virtual ~ISyntaxHandler() = default;

    // Returns the lexer state at the end of the line, given the state at the
    // end of the line before. The buffer calls it with no runs and -1, -1 to
    // learn the state only; the drawing passes runs to colour the visible part.
    virtual DWORD ParseLine(DWORD cookie, const char16_t* text, int line, int length, std::vector<SColorRun>* runs,
                            int first_column, int last_column) = 0;
};
