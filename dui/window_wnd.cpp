/*
 * Gives a message-handling object a real Qt widget for its window. Create makes the widget, keeps
 * it in m_hWnd and sends WM_CREATE; the host widget then packs Qt events into message, wParam and
 * lParam and passes them through Send to the owner's Dispatch and HandleMessage. Owner and widget
 * hold plain pointers to each other, so whichever goes first must cut the link: the owner detaches
 * the host before deleting it, and the host's destructor reports through WidgetDestroyed. The
 * default WM_CLOSE leaves deletion to the event loop, while DestroyWindow deletes at once.
 */
#include "dui/window_wnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "platform/gui/key_map.h"

// Left button held with Ctrl gives MK_LBUTTON | MK_CONTROL. Buttons and modifiers not tested here,
// such as the middle button or Alt, leave no bit.
WPARAM MouseWParam(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM value = 0;
    if ((buttons & Qt::LeftButton) != 0) {
        value |= MK_LBUTTON;
    }
    if ((buttons & Qt::RightButton) != 0) {
        value |= MK_RBUTTON;
    }
    if ((modifiers & Qt::ShiftModifier) != 0) {
        value |= MK_SHIFT;
    }
    if ((modifiers & Qt::ControlModifier) != 0) {
        value |= MK_CONTROL;
    }
    return value;
}

CWindowWnd::~CWindowWnd() {
    DeleteWidgetQuietly();
}

// Detaching the host first makes its destructor find no owner, so WidgetDestroyed and
// OnFinalMessage are not reached. That matters when this runs from a destructor, where the derived
// part of the object is already gone.
void CWindowWnd::DeleteWidgetQuietly() {
    if (m_hWnd == nullptr) {
        return;
    }
    if (auto* host = qobject_cast<KWindowHostWidget*>(m_hWnd)) {
        host->Detach();
    }
    QWidget* widget = m_hWnd;
    m_hWnd = nullptr;
    delete widget;
}

UINT CWindowWnd::GetClassStyle() const {
    return 0;
}

QWidget* CWindowWnd::MakeWidget(QWidget* parent, Qt::WindowFlags flags) {
    return new KWindowHostWidget(this, parent, flags);
}

QWidget* CWindowWnd::Create(QWidget* parent, DWORD style, DWORD ex_style, int x, int y, int width, int height) {
    Qt::WindowFlags flags;
    QWidget* widget_parent = parent;
    if ((style & WS_CHILD) == 0) {
        flags = Qt::Window;
        // WS_POPUP is tested first, so it wins over WS_EX_TOOLWINDOW when both are set. A WS_CHILD
        // window skips this block and keeps empty flags.
        if ((style & WS_POPUP) != 0) {
            // A drop-down: frameless, above its owner, never taking the
            // activation from it.
            flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
        } else if ((ex_style & WS_EX_TOOLWINDOW) != 0) {
            flags = Qt::Tool;
        }
    }
    QWidget* widget = MakeWidget(widget_parent, flags);
    if (widget == nullptr) {
        return nullptr;
    }
    if ((style & WS_POPUP) != 0) {
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // Stored before the geometry and WM_CREATE, so handlers that run during either can already
    // reach the window through GetHWND.
    m_hWnd = widget;
    widget->setGeometry(x, y, width, height);
    Dispatch(WM_CREATE, 0, 0);
    // The WM_CREATE handler may have destroyed the window. WidgetDestroyed has then cleared
    // m_hWnd, so the member is read again here instead of the local pointer, and the caller gets
    // null.
    if ((style & WS_VISIBLE) != 0 && m_hWnd != nullptr) {
        m_hWnd->show();
    }
    return m_hWnd;
}

QWidget* CWindowWnd::CreateInRect(QWidget* parent, DWORD style, DWORD ex_style, const RECT& rect) {
    // The right and bottom edges lie just outside the rectangle: {10, 20, 110, 70} makes a window
    // of 100 by 50.
    return Create(parent, style, ex_style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void CWindowWnd::Close() {
    if (m_hWnd == nullptr) {
        return;
    }
    QPointer<QWidget> widget = m_hWnd;
    // The widget is the timer's context, so Qt drops the call if the widget is deleted first. The
    // comparison also skips it when m_hWnd no longer names that widget.
    QTimer::singleShot(0, widget, [this, widget] {
        if (widget != nullptr && m_hWnd == widget) {
            Dispatch(WM_CLOSE, 0, 0);
        }
    });
}

void CWindowWnd::HideWindow() {
    if (m_hWnd != nullptr) {
        m_hWnd->hide();
    }
}

void CWindowWnd::ShowWindow(bool show) {
    if (m_hWnd != nullptr) {
        m_hWnd->setVisible(show);
    }
}

void CWindowWnd::DestroyWindow() {
    if (m_hWnd == nullptr) {
        return;
    }
    QWidget* widget = m_hWnd;
    delete widget; // the widget's destructor ends in WidgetDestroyed
}

// m_hWnd is cleared before OnFinalMessage, so the handler sees an object without a window and a
// second call returns early. When the host's destructor calls this, the widget passed on is
// already being destroyed and serves to identify the window, not to be used as a live host.
void CWindowWnd::WidgetDestroyed() {
    QWidget* old = m_hWnd;
    if (old == nullptr) {
        return;
    }
    m_hWnd = nullptr;
    OnFinalMessage(old);
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return Dispatch(message, wParam, lParam);
}

LRESULT CWindowWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(message, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWindowWnd::DefWindowProc(UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE && m_hWnd != nullptr) {
        // Destroyed from the event loop: the message may come from inside
        // one of the widget's own handlers.
        QWidget* widget = m_hWnd;
        // Hiding takes effect at once, although the widget lives until the event loop deletes it.
        // For a host widget the hide also sends WM_CANCELMODE, so the owner still receives
        // messages here.
        widget->hide();
        widget->deleteLater();
    }
    return 0;
}

void CWindowWnd::OnFinalMessage(QWidget*) {
}

// ---- The host widget ---------------------------------------------------------

KWindowHostWidget::KWindowHostWidget(CWindowWnd* owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_owner(owner) {
    // Without tracking, Qt reports moves only while a button is held, and plain pointer movement
    // would send no WM_MOUSEMOVE.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background for such a widget, so the WM_PAINT handler must fill the
    // whole update rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hover_timer = new QTimer(this);
    // One TrackHover call gives at most one WM_MOUSEHOVER, sent with the point of the last move or
    // press.
    m_hover_timer->setSingleShot(true);
    connect(m_hover_timer, &QTimer::timeout, this,
            [this] { Send(WM_MOUSEHOVER, 0, MakeLParam(m_last_point.x(), m_last_point.y())); });
}

KWindowHostWidget::~KWindowHostWidget() {
    if (m_owner != nullptr) {
        CWindowWnd* owner = m_owner;
        // Cleared before the call, so Send drops whatever would reach the owner while
        // OnFinalMessage runs or after it.
        m_owner = nullptr;
        owner->WidgetDestroyed();
    }
}

LRESULT KWindowHostWidget::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_owner != nullptr ? m_owner->Dispatch(message, wParam, lParam) : 0;
}

void KWindowHostWidget::TrackHover(int milliseconds) {
    m_hover_timer->start(milliseconds);
}

void KWindowHostWidget::CancelHover() {
    m_hover_timer->stop();
}

bool KWindowHostWidget::event(QEvent* event) {
    // The owner hears of it before Qt's own handling, and the event still goes on to QWidget.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) {
        Send(WM_CANCELMODE, 0, 0);
    }
    return QWidget::event(event);
}

void KWindowHostWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    // QRect::right() is left + width - 1, while a RECT's right edge is exclusive. An area at 10 of
    // width 5 must give 15, not 14.
    RECT update{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    // Painter and rectangle live on this stack frame, so a handler must not keep either pointer
    // after it returns.
    Send(WM_PAINT, reinterpret_cast<WPARAM>(&painter), reinterpret_cast<LPARAM>(&update));
}

void KWindowHostWidget::resizeEvent(QResizeEvent*) {
    Send(WM_SIZE, 0, MakeLParam(width(), height()));
}

void KWindowHostWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_last_point = point;
    // The hit code travels in wParam and the widget point in lParam, and handlers must read them
    // from there. It goes out before WM_MOUSEMOVE for the same point.
    Send(WM_SETCURSOR, HTCLIENT, MakeLParam(point.x(), point.y()));
    Send(WM_MOUSEMOVE, MouseWParam(event->buttons(), event->modifiers()), MakeLParam(point.x(), point.y()));
}

void KWindowHostWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_last_point = point;
    UINT message = 0;
    if (event->button() == Qt::LeftButton) {
        message = WM_LBUTTONDOWN;
    } else if (event->button() == Qt::RightButton) {
        message = WM_RBUTTONDOWN;
    } else {
        return;
    }
    Send(message, MouseWParam(event->buttons(), event->modifiers()), MakeLParam(point.x(), point.y()));
}

void KWindowHostWidget::mouseReleaseEvent(QMouseEvent* event) {
    // A right release sends nothing; the menu request comes separately through contextMenuEvent.
    // Qt's buttons() leaves out the button just released, so WM_LBUTTONUP carries no MK_LBUTTON
    // for it.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    Send(WM_LBUTTONUP, MouseWParam(event->buttons(), event->modifiers()), MakeLParam(point.x(), point.y()));
}

void KWindowHostWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    Send(WM_LBUTTONDBLCLK, MouseWParam(event->buttons(), event->modifiers()), MakeLParam(point.x(), point.y()));
}

void KWindowHostWidget::wheelEvent(QWheelEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    const int delta = event->angleDelta().y();
    // The signed delta sits in the high word: -120 becomes 0xFF88, then 0xFF880000 plus the button
    // bits. Without the step through WORD its sign bits would spread above that word. Unlike the
    // move and button messages, the point sent is in screen coordinates.
    const WPARAM wparam = (static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(delta))) << 16) |
                          MouseWParam(event->buttons(), event->modifiers());
    Send(WM_MOUSEWHEEL, wparam, MakeLParam(global.x(), global.y()));
}

void KWindowHostWidget::keyPressEvent(QKeyEvent* event) {
    const SVirtualKeyPress press = VirtualKeyFromEvent(*event);
    if (press.virtual_key != 0) {
        Send(WM_KEYDOWN, static_cast<WPARAM>(press.virtual_key), 0);
    }
    const QString text = event->text();
    for (QChar ch : text) {
        // WM_CHAR follows WM_KEYDOWN. Control characters other than CR and Tab are dropped, so
        // Backspace (0x08) arrives only as a key. A character outside the BMP arrives as two
        // messages, one per surrogate.
        if (ch.unicode() >= 0x20 || ch.unicode() == u'\r' || ch.unicode() == u'\t') {
            Send(WM_CHAR, ch.unicode(), 0);
        }
    }
}

void KWindowHostWidget::keyReleaseEvent(QKeyEvent* event) {
    const SVirtualKeyPress press = VirtualKeyFromEvent(*event);
    if (press.virtual_key != 0) {
        Send(WM_KEYUP, static_cast<WPARAM>(press.virtual_key), 0);
    }
}

void KWindowHostWidget::focusOutEvent(QFocusEvent*) {
    Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(QApplication::focusWidget()), 0);
}

void KWindowHostWidget::leaveEvent(QEvent*) {
    // Stopped first, so no WM_MOUSEHOVER can follow for a pointer that has left.
    CancelHover();
    Send(WM_MOUSELEAVE, 0, 0);
}

void KWindowHostWidget::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint global = event->globalPos();
    Send(WM_CONTEXTMENU, 0, MakeLParam(global.x(), global.y()));
}

void KWindowHostWidget::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps Qt from closing the widget itself. The owner's WM_CLOSE handling
    // decides, and by default that is DefWindowProc.
    event->ignore();
    Send(WM_CLOSE, 0, 0);
}

bool KWindowHostWidget::focusNextPrevChild(bool) {
    // Tab and Shift+Tab are keys for the controls (the window wants all keys).
    return false;
}
