#pragma once
// CDirectUIHostBar: a docking bar whose client area is one window of
// windowless controls (CWindowWnd). Nothing in the program makes one: it is
// the way a host docks a tree of such controls beside its other panes.
//
// Threads: the window thread only.

#include "dui/window_wnd.h"
#include "framework/sizing_control_bar.h"

class CDirectUIHostBar : public CSizingControlBarCF {
public:
    // `window` is the control window the bar hosts; its owner keeps it.
    explicit CDirectUIHostBar(CWindowWnd* window, QWidget* parent = nullptr);

    // The bar's own creation first, then the control window as a visible
    // child that always fills the client area. False when either fails.
    bool Create(const CString& title, QMainWindow* frame, UINT id);

    CWindowWnd* GetWindow() const {
        return m_window;
    }

private:
    CWindowWnd* m_window;
};
