#pragma once
// The part of the syntax handler the text buffer calls. The script view
// implements it for its buffer; the full interface (word capitalisation,
// colouring helpers) grows from this one when the script view is written.

#include <vector>

#include "editor/text_view_sink.h"
#include "foundation/intelli_sink.h"
#include "platform/core/c_string.h"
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

    // ---- Completion (the script view answers; nothing here) ----------------------------------
    // Fills the sink for the word before the caret (which starts at
    // `position`), the typed trigger (0, '.', blank or ',') and the mode (1
    // typing, 2 Ctrl+Space, 3 the List commands); answers the items added.
    virtual int FillCompletionList(STextPos position, const CString& word, char16_t trigger, int mode,
                                   IIntelliSenseSink& sink) {
        (void)position;
        (void)word;
        (void)trigger;
        (void)mode;
        (void)sink;
        return 0;
    }
    // The parameter tip's signature for the word ('!' between the parts);
    // false when none. The word may be rewritten in its proper spelling.
    virtual bool GetParameterTip(CString& word, char16_t trigger, CString& signature) {
        (void)word;
        (void)trigger;
        (void)signature;
        return false;
    }
    // The text a chosen item inserts.
    virtual void FormatCompletionItem(CString& text, IntelliData data, bool after_dot) {
        (void)text;
        (void)data;
        (void)after_dot;
    }
    // Whether the typed character accepts the selected item.
    virtual bool IsCompletionTrigger(char16_t ch) {
        (void)ch;
        return false;
    }
    // The expansion of a speed-typing shortcut; false when the word is none.
    virtual bool FindSpeedTyping(const CString& word, CString& text) {
        (void)word;
        (void)text;
        return false;
    }
    // A shortcut call with its arguments expanded; false when it is none.
    virtual bool ExpandSpeedTypingCall(const CString& call, char16_t ch, CString& text) {
        (void)call;
        (void)ch;
        (void)text;
        return false;
    }
};
