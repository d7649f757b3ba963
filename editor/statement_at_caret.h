#pragma once
// The statement of a script that holds a position, as the connection's
// dialect splits the script. Execute Statement runs exactly this character
// range, so that a neighbouring statement on the same line (perhaps one that
// changes data) never runs with it, and Select SQL Block selects it.
//
// The whole script is split from its start with the dialect's own splitter
// (the one the query window runs the text through), so script commands such
// as a delimiter change, comments and quoted text are read as they are when
// the script runs; splitting stops at the statement found.

#include "platform/core/c_string.h"

class CSQLScriptor;
class CTextBuffer;

struct SStatementRange {
    bool found = false;
    // Character positions in the buffer: the statement's first character and
    // the position just after its last one (its terminator, such as ";" or a
    // "GO" line, not included).
    int first_line = -1;
    int first_char = 0;
    int end_line = -1;
    int end_char = 0;
    // The buffer's text of the range, lines joined by the separator.
    CString text;
};

// The statement whose range, with its terminator and the blanks before it,
// holds the position (line, character index); a position in the white space
// or comments between two statements belongs to the one after it. Nothing is
// found (found false, first_line -1) on an empty or blank script, after the
// last statement, or when the splitter fails. Script commands that define
// substitution variables are run on the dialect as the splitter meets them.
SStatementRange FindStatementAt(CSQLScriptor& dialect, const CTextBuffer& buffer, int line, int char_index,
                                const char16_t* separator = u"\n");
