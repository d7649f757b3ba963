#pragma once
// The query window's find commands that the focused script view does not
// answer itself: Find, Find Next and Find Object while the result grid or the
// messages grid has the focus, Find Object in the object list otherwise, and
// the main window's quick-find box on the active script. Made with the
// window; the window itself stays the find dialogs' search source.

#include "platform/core/c_string.h"

class CChildFrame;
class CGridWnd;
class KCommandTable;

class KQueryFind {
public:
    explicit KQueryFind(CChildFrame& frame);
    KQueryFind(const KQueryFind&) = delete;
    KQueryFind& operator=(const KQueryFind&) = delete;

    // Find (57636), FindNext (57640), FindObject (31123) and QuickFind (33187).
    void RegisterCommands(KCommandTable& table);

    // The quick-find box's text chosen: searched in the active script view
    // from its caret, wrapping, the match selected. False when nothing was
    // found (the user was told) or there is no text or script.
    bool QuickFind(const CString& text);
    // The result grid or the messages grid when it holds the focus; null
    // otherwise.
    CGridWnd* GetFocusedGrid() const;

private:
    CChildFrame& m_frame;
};
