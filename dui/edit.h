#pragma once
// CEditUI: an edit box painted as a frame with its text; while it has the
// focus a child QLineEdit (CEditWnd) lies over it and takes the typing.
// Every change updates the box's text and sends notification 8; the native
// edit closes when it loses the focus (also when the host is resized).

#include "dui/control.h"
#include "dui/window_wnd.h"

class CEditUI;

class CEditWnd : public CWindowWnd {
public:
    CEditWnd() = default;
    // Lays the native edit over the box and gives it the focus.
    void Init(CEditUI* owner);
    void ForgetOwner() {
        m_owner = nullptr;
    }
    const char16_t* GetWindowClassName() const override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(QWidget* window) override;
    QWidget* MakeWidget(QWidget* parent, Qt::WindowFlags flags) override;

private:
    CEditUI* m_owner = nullptr;
};

class CEditUI : public CControlUI {
public:
    // Read-only mode of the mode byte.
    static constexpr BYTE kModeReadOnly = 1;
    // ES_AUTOHSCROLL, the native edit's default style.
    static constexpr UINT kStyleAutoHScroll = 0x80;

    explicit CEditUI(CControlUI* parent);
    ~CEditUI() override;

    UINT GetControlFlags() const override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    void Shutdown() override;

    bool IsReadOnly() const {
        return m_mode == kModeReadOnly;
    }
    void SetReadOnly(bool read_only) {
        m_mode = read_only ? kModeReadOnly : 0;
    }
    UINT GetNativeStyle() const {
        return m_native_style;
    }
    // The native edit while the box is being edited, else null.
    CEditWnd* GetNativeEdit() const {
        return m_native;
    }
    void NativeEditGone() {
        m_native = nullptr;
    }

private:
    void OpenNativeEdit();

    CEditWnd* m_native = nullptr;
    BYTE m_mode = 0;
    UINT m_native_style = kStyleAutoHScroll;
};
