#pragma once
// The part of the syntax handler the text buffer calls. The script view
// implements it for its buffer; the full interface (word capitalisation,
// colouring helpers) grows from this one when the script view is written.

#include <vector>

#include "editor/text_view_sink.h"
#include "platform/core/tw_types.h"
#include "platform/core/win_types.h"

// One colour run of a drawn line: it lasts from its start (display column)
// up to the next run's start, the last one to the end of the line.
struct SColorRun {
    int start = 0;
    COLORREF text = 0;             // always applied
    COLORREF back = kDefaultColor; // kDefaultColor: the line's background
};

class ISyntaxHandler {
public:
    virtual ~ISyntaxHandler() = default;

    // Returns the lexer state at the end of the line, given the state at the
    // end of the line before. The buffer calls it with no runs and -1, -1 to
    // learn the state only; the drawing passes runs to colour the visible part.
    virtual DWORD ParseLine(DWORD cookie, const char16_t* text, int line, int length, std::vector<SColorRun>* runs,
                            int first_column, int last_column) = 0;

    // Whether typing a word separator after the word capitalises it, given
    // the view flags (capitalise keywords 0x400, procedures 0x800).
    virtual bool IsCapitalizedWord(const char16_t* word, DWORD view_flags) {
        (void)word;
        (void)view_flags;
        return false;
    }
    // The bracket, block or region the caret is in: (start column, start
    // line) and (end column, end line). False, with -1 positions, when none.
    virtual bool GetMatchRange(STextPos& start, STextPos& end) {
        start = {-1, -1};
        end = {-1, -1};
        return false;
    }
};
