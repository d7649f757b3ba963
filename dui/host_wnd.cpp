/*
 * Owns a paint manager and offers it the window's messages first; what it does not handle goes to
 * DefWindowProc.
 */
#include "dui/host_wnd.h"

CUiHostWnd::~CUiHostWnd() {
    if (m_manager.GetRoot() != nullptr) {
        m_manager.Remove(m_manager.GetRoot());
    }
    // Before the manager goes: the widget must not paint through it.
    DeleteWidgetQuietly();
}

const char16_t* CUiHostWnd::GetWindowClassName() const {
    return u"UiHostWnd";
}

QWidget* CUiHostWnd::CreateHost(int width, int height) {
    if (Create(nullptr, 0, 0, 0, 0, width, height) == nullptr) {
        return nullptr;
    }
    // Attaching needs the widget, so it follows a successful Create; on failure the manager is not
    // attached here.
    m_manager.AttachWindow(m_hWnd);
    return m_hWnd;
}

LRESULT CUiHostWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (m_manager.MessageHandler(message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProc(message, wParam, lParam);
}
