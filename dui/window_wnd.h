#pragma once
// CWindowWnd: an object with a window of its own. The window is a Qt widget
// made by Create; its events come to the virtual HandleMessage as the
// messages of ui_defs.h, so a class written as a message handler works on
// it unchanged. When the widget goes away, OnFinalMessage is called.

#include <QPointer>
#include <QWidget>

#include "dui/ui_defs.h"

class QTimer;

// Window styles Create understands.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;

class CWindowWnd {
public:
    CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;
    // Destroys the window without calling OnFinalMessage.
    virtual ~CWindowWnd();

    QWidget* GetHWND() const {
        return m_hWnd;
    }

    virtual const char16_t* GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const;

    // Makes the window: a child of `parent` with WS_CHILD, else a top-level
    // window (WS_POPUP: frameless and never activated, owned by `parent`).
    // Returns null when the widget cannot be made.
    QWidget* Create(QWidget* parent, DWORD style, DWORD ex_style, int x, int y, int width, int height);
    QWidget* CreateInRect(QWidget* parent, DWORD style, DWORD ex_style, const RECT& rect);
    // Delivers WM_CLOSE from the event loop.
    void Close();
    void HideWindow();
    void ShowWindow(bool show = true);
    // Destroys the window now (OnFinalMessage runs).
    void DestroyWindow();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Called by the window's widget for each message.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    // Called by the widget as it goes away.
    void WidgetDestroyed();

protected:
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // What an unhandled message does: WM_CLOSE destroys the window.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(QWidget* window);
    // The widget that stands for the window; a subclass that wraps a Qt
    // control makes that control here.
    virtual QWidget* MakeWidget(QWidget* parent, Qt::WindowFlags flags);
    // Deletes the widget without OnFinalMessage (for destructors).
    void DeleteWidgetQuietly();

    QWidget* m_hWnd = nullptr;
};

// The widget of a CWindowWnd that draws itself: it turns Qt's events into
// messages. Paint messages carry the painter (wParam) and the update
// rectangle (lParam, a RECT*).
class KWindowHostWidget : public QWidget {
    Q_OBJECT
public:
    KWindowHostWidget(CWindowWnd* owner, QWidget* parent, Qt::WindowFlags flags);
    ~KWindowHostWidget() override;
    void Detach() {
        m_owner = nullptr;
    }
    // Starts the hover timer unless one runs; WM_MOUSEHOVER follows.
    void TrackHover(int milliseconds);
    void CancelHover();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);

    CWindowWnd* m_owner;
    QTimer* m_hover_timer = nullptr;
    QPoint m_last_point;
};

// The modifiers and buttons of a mouse event as a message's wParam.
WPARAM MouseWParam(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
