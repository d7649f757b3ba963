#pragma once
// CUiHostWnd: the plain host of a control tree: a window whose messages go
// to its paint manager first. A host builds its tree and hands the root to
// GetManager().AttachRoot; the tree is released with the host.

#include "dui/paint_manager.h"
#include "dui/window_wnd.h"

class CUiHostWnd : public CWindowWnd {
public:
    CUiHostWnd() = default;
    ~CUiHostWnd() override;

    const char16_t* GetWindowClassName() const override;
    CPaintManagerUI& GetManager() {
        return m_manager;
    }
    // Makes a top-level window of the size and attaches the manager.
    QWidget* CreateHost(int width, int height);

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CPaintManagerUI m_manager;
};
