#pragma once
// The query window's part of the main window's status bar: which view's
// panes show, the grid's panes with the Sum of its selected block, and the
// commands a double click on a pane sends. Made with the window; the status
// bar asks on idle, through the window, while the window is the active one.

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class CChildFrame;
class CTextView;
class KCommandTable;

class KQueryStatusPanes {
public:
    explicit KQueryStatusPanes(CChildFrame& frame);
    KQueryStatusPanes(const KQueryStatusPanes&) = delete;
    KQueryStatusPanes& operator=(const KQueryStatusPanes&) = delete;

    // A double click on a pane runs the pane's id as a command: Go To Line
    // (line and column), overwrite mode (OVR), column mode (the selection
    // pane) and read-only (R/W) of the pane view. Each is claimed only while
    // the pane view is a text view that has the mode.
    void RegisterCommands(KCommandTable& table);

    // The view whose panes the status bar shows: the text view that has the
    // focus, none while the focus is in the results or the object list (the
    // grid's panes show), else the active script view.
    CTextView* GetPaneView() const;
    // A pane's text: the pane view's own panes, else the grid's row and
    // column, selection and Sum. False for a pane the window leaves empty.
    bool GetPaneText(UINT id, CString& text);
    // The Sum pane is computed again when next asked: the window was
    // activated, the selection changed, a filter ran or a new result came.
    void MarkSumStale() {
        m_sum_stale = true;
    }

private:
    CChildFrame& m_frame;
    bool m_sum_stale = false;
    // The Sum pane as last computed.
    CString m_sum_text;
};
