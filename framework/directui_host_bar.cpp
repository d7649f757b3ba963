#include "framework/directui_host_bar.h"

CDirectUIHostBar::CDirectUIHostBar(CWindowWnd* window, QWidget* parent)
    : CSizingControlBarCF(parent), m_window(window) {
}

bool CDirectUIHostBar::Create(const CString& title, QMainWindow* frame, UINT id) {
    if (m_window == nullptr || !CreateBar(title, frame, id, SCBS_SIZECHILD)) {
        return false;
    }
    // The bar's layout keeps the child at the client rectangle through every
    // resize, which is what moving it on each size change came to.
    QWidget* const child = m_window->Create(this, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0);
    if (child == nullptr) {
        return false;
    }
    SetChild(child);
    return true;
}
