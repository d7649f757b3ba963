#pragma once
// The query window's Quick Diff: the script's selection or whole text, and a
// result or its selected block, go to the application's compare slots; the
// second one sent opens the compare window. Made with the window.

#include "platform/core/c_string.h"

class CChildFrame;
class ISelectionRange;
class KCommandTable;
class SDBDataSet;

class KQueryQuickDiff {
public:
    explicit KQueryQuickDiff(CChildFrame& frame);
    KQueryQuickDiff(const KQueryQuickDiff&) = delete;
    KQueryQuickDiff& operator=(const KQueryQuickDiff&) = delete;

    // DiffScriptSel (34016, the selection) and DiffScript (34019, the whole
    // text) of the active script.
    void RegisterCommands(KCommandTable& table);

    // A result (or the grid's selected block of it, `selection` not null)
    // goes to Quick Diff under `title`.
    void AddResult(const SDBDataSet& set, ISelectionRange* selection, const CString& title);

private:
    CChildFrame& m_frame;
};
