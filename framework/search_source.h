#pragma once
// ISearchSource: what a window that holds searchable parts (the query
// window's script tabs and result grid, the explorer's tree) hands to the
// find and replace dialogs. The dialogs never learn what the parts are: they
// walk them in tab order, find the part that owns the window the user was
// in, and ask the source to bring a hit to the front.

#include "foundation/searchable.h"
#include "platform/core/c_string.h"

class QWidget;

class ISearchSource {
public:
    virtual ~ISearchSource() = default;

    // The part after `after` in tab order; the first for null, null after
    // the last.
    virtual ISearchable* GetNextSearchable(ISearchable* after) = 0;
    // The part that owns the window (the window itself or one of its
    // ancestors); null when none of the source's parts does.
    virtual ISearchable* GetSearchableOf(QWidget* window) = 0;
    // Makes the part's tab current, gives it the focus and selects the hit
    // (for a script the whole line, for a grid the cell at row `line`,
    // column `position`). A part the source no longer has is ignored.
    virtual void ActivateSearchHit(ISearchable* part, int line, int position) = 0;
    // The caption hit locations show.
    virtual CString GetSearchCaption() = 0;
};
