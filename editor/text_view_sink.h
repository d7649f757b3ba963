#pragma once
// What the text buffer needs of the views attached to it: change and modified
// notifications, and the caret and selection that undo records keep and give
// back. The text views implement it; tests implement it to record calls.

#include "platform/core/tw_types.h"
#include "platform/core/win_types.h"

// A position in the buffer: a line and, depending on the caller, a character
// index or a display column within it.
struct STextPos {
    int x = 0; // character or column
    int y = 0; // line

    friend bool operator==(const STextPos&, const STextPos&) = default;
};

class CUpdateContext;

class ITextViewSink {
public:
    virtual ~ITextViewSink() = default;

    // Called after every change, once the changed lines have been re-parsed.
    // The context (null for a whole-text change) moves stored positions.
    virtual void OnTextUpdate(CUpdateContext* context, DWORD flags, int line) = 0;
    virtual void OnModifiedChanged(bool modified) {
        (void)modified;
    }
    // The tab size changed and every line width was recomputed.
    virtual void OnTabSizeChanged() {
    }

    // Caret (display column) and selection (left = start column, top = start
    // line, right = end column, bottom = end line) as undo records keep them.
    virtual STextPos GetUndoCaret() const {
        return {};
    }
    virtual RECT GetUndoSelection() const {
        return {0, 0, 0, 0};
    }
    virtual bool HasUndoSelection() const {
        return false;
    }
    virtual bool IsColumnSelection() const {
        return false;
    }
    // Undo and redo put the column-block mode back as it was recorded.
    virtual void SetColumnSelection(bool column) {
        (void)column;
    }
};
