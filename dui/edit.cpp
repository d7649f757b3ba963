/*
 * Lets the user type into a painted edit box by laying a real QLineEdit over it while it has the
 * focus. The box opens the native edit from its focus and button events; the widget sends text
 * changes, Tab and focus loss to its CEditWnd as window messages, and that object writes the text
 * back into the box. The box and the CEditWnd point at each other, so the side that ends first
 * must cut the link: OnFinalMessage clears the box's pointer, while Shutdown cuts both before it
 * destroys the window.
 */
#include "dui/edit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "dui/paint_manager.h"
#include "dui/ui_render.h"
#include "foundation/gui/ui_resources.h"
#include "platform/core/virtual_keys.h"

namespace {

// The native edit: a QLineEdit whose changes, Tab and focus loss come to
// its CEditWnd as messages.
class KNativeEdit : public QLineEdit {
public:
    KNativeEdit(CEditWnd* owner, QWidget* parent) : QLineEdit(parent), m_owner(owner) {
        connect(this, &QLineEdit::textChanged, this, [this] {
            if (m_owner != nullptr) {
                m_owner->Dispatch(WM_COMMAND, static_cast<WPARAM>(EN_CHANGE) << 16, reinterpret_cast<LPARAM>(this));
            }
        });
    }
    ~KNativeEdit() override {
        // The pointer is cleared before the call, so nothing that happens while the widget dies
        // can dispatch to the owner again.
        if (m_owner != nullptr) {
            CWindowWnd* owner = m_owner;
            m_owner = nullptr;
            owner->WidgetDestroyed();
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Tab && m_owner != nullptr && m_owner->Dispatch(WM_KEYDOWN, VK_TAB, 0) != 0) {
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        // The base class goes first, because the dispatch makes the owner close this widget.
        QLineEdit::focusOutEvent(event);
        if (m_owner != nullptr) {
            m_owner->Dispatch(WM_KILLFOCUS, 0, 0);
        }
    }
    // Refusing the move keeps Qt from using up Tab, so the key arrives in keyPressEvent.
    bool focusNextPrevChild(bool) override {
        return false;
    }

private:
    CEditWnd* m_owner;
};

} // namespace

const char16_t* CEditWnd::GetWindowClassName() const {
    return u"EditWnd";
}

QWidget* CEditWnd::MakeWidget(QWidget* parent, Qt::WindowFlags) {
    return new KNativeEdit(this, parent);
}

void CEditWnd::Init(CEditUI* owner) {
    CPaintManagerUI* manager = owner->GetManager();
    if (manager == nullptr || manager->GetPaintWindow() == nullptr) {
        return;
    }
    const RECT& box = owner->GetPos();
    // A box of 100 to 200 across and 20 to 46 down gives 101 to 199 and 23 to 43.
    const RECT rect{box.left + 1, box.top + 3, box.right - 1, box.bottom - 3};
    if (CreateInRect(manager->GetPaintWindow(), WS_CHILD | owner->GetNativeStyle(), 0, rect) == nullptr) {
        return;
    }
    auto* edit = static_cast<QLineEdit*>(m_hWnd);
    edit->setFont(UiFontByIndex(kUiFontMessage));
    edit->setFrame(false);
    edit->setText(QString::fromUtf16(owner->GetText().GetString()));
    edit->setTextMargins(2, 0, 2, 0);
    edit->selectAll();
    edit->setEnabled(owner->IsEnabled());
    edit->setReadOnly(owner->IsReadOnly());
    // Set only now: filling the text above is no change of the user's.
    m_owner = owner;
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
}

LRESULT CEditWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KILLFOCUS:
        Close();
        return 0;
    case WM_COMMAND:
        // Without an owner, as during Init or after ForgetOwner, a change is dropped.
        if (((wParam >> 16) & 0xFFFF) == EN_CHANGE && m_owner != nullptr && m_hWnd != nullptr) {
            m_owner->SetText(CString(static_cast<QLineEdit*>(m_hWnd)->text().toStdU16String()));
            m_owner->SendNotify(UINOTIFY_TEXTCHANGED);
            m_owner->Invalidate();
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_TAB && m_owner != nullptr) {
            if (CPaintManagerUI* manager = m_owner->GetManager()) {
                manager->SetNextTabControl(m_owner);
            }
            // Nonzero tells keyPressEvent that the key is used up.
            return 1;
        }
        return 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

// Deletes the object, so it must come from new, as in OpenNativeEdit.
void CEditWnd::OnFinalMessage(QWidget*) {
    if (m_owner != nullptr) {
        m_owner->Invalidate();
        m_owner->NativeEditGone();
    }
    delete this;
}

CEditUI::CEditUI(CControlUI* parent) : CControlUI(parent) {
}

CEditUI::~CEditUI() {
    Shutdown();
}

void CEditUI::Shutdown() {
    if (m_native == nullptr) {
        return;
    }
    // Both links are cut before the window goes, so OnFinalMessage leaves this box alone; a second
    // call, as from the destructor, finds null and returns.
    CEditWnd* native = m_native;
    m_native = nullptr;
    native->ForgetOwner();
    native->DestroyWindow();
}

UINT CEditUI::GetControlFlags() const {
    return IsEnabled() ? m_flags | UIFLAG_TABSTOP | UIFLAG_SETCURSOR : m_flags;
}

SIZE CEditUI::EstimateSize(SIZE) {
    // The 6 matches the 3 pixels that Init takes off at the top and at the bottom.
    return SIZE{0, UiTextMetricsByIndex(kUiFontMessage).tmHeight + 6};
}

void CEditUI::DoPaint(QPainter* dc, CPaintManagerUI*, const RECT&) {
    if (dc == nullptr) {
        return;
    }
    DrawEditFrame(*dc, m_pos, m_text.GetString(), m_state, m_native_style, /*frame_only=*/false);
}

void CEditUI::OpenNativeEdit() {
    auto* native = new CEditWnd;
    // Stored before Init, which moves the focus: a focus event arriving meanwhile finds an edit
    // and opens no second one.
    m_native = native;
    native->Init(this);
    if (native->GetHWND() == nullptr) {
        m_native = nullptr;
        delete native;
    }
}

void CEditUI::Event(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_SETCURSOR:
        if (IsEnabled()) {
            if (CPaintManagerUI* manager = GetManager()) {
                manager->SetCursorShape(Qt::IBeamCursor);
            }
            return;
        }
        break;
    case UIEVENT_WINDOWSIZE:
        if (m_native != nullptr) {
            if (CPaintManagerUI* manager = GetManager()) {
                manager->SetFocus(nullptr);
            }
        }
        break;
    case UIEVENT_FOCUS:
        if (event.wParam != 0 && IsEnabled() && m_native == nullptr) {
            OpenNativeEdit();
        }
        break;
    case UIEVENT_BUTTONDOWN:
        // Covers a box that still has the focus though its native edit has closed.
        if (IsFocused() && m_native == nullptr) {
            OpenNativeEdit();
            return;
        }
        break;
    default:
        break;
    }
    CControlUI::Event(event);
}
