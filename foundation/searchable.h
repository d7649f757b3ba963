#pragma once
// ISearchable: what the find and replace dialogs call on a searchable part of a
// window (a script editor, a result grid, the server tree). The dialogs never
// know what they search; the part answers through these five operations.
// Qt-free and in the foundation so the editor, the grid and the tree, which are
// peers, implement it without depending on one another.

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

// Find flags, shared with the find and replace dialogs.
inline constexpr unsigned kFindMatchCase = 0x001;
inline constexpr unsigned kFindWholeWord = 0x002;
inline constexpr unsigned kFindUp = 0x004;
inline constexpr unsigned kFindWildcards = 0x008;
inline constexpr unsigned kFindSelectMatch = 0x010;
inline constexpr unsigned kFindFromCaret = 0x020;
inline constexpr unsigned kFindInSelection = 0x040;
inline constexpr unsigned kFindReplaceAll = 0x080;
inline constexpr unsigned kFindWrap = 0x100;

class ISearchable {
public:
    virtual ~ISearchable() = default;

    // Searches from `start` (x column, y line; for a grid x column, y row) and
    // fills `hit` with the found position. With kFindReplaceAll it replaces
    // every match and answers their number; otherwise the length of the
    // match, 0 when none.
    virtual int Find(const CString& text, const CString& replacement, POINT& start, unsigned flags, POINT& hit) = 0;
    // The text of a line; parts without lines answer "".
    virtual CString GetLineText(int line, int column) {
        (void)line;
        (void)column;
        return CString();
    }
    virtual void SetFocus() = 0;
    // Puts text into the part in place of its selection; false when it cannot.
    virtual bool InsertText(const CString& text) {
        (void)text;
        return false;
    }
    virtual CString GetFileName() {
        return CString();
    }
};
