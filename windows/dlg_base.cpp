/*
 * Gives a derived dialog its size grip, edge anchoring, one-time placement and an Escape filter.
 * The derived class makes its controls first and then runs InitDialog, which records the present
 * size and starts the anchors.
 */
#include "windows/dlg_base.h"

#include <QKeyEvent>
#include <QScreen>

CDlgBase::CDlgBase(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    // QDialog makes itself a window when given no window type: a page laid
    // into another dialog asks for a plain child widget again.
    if ((flags & Qt::WindowType_Mask) == Qt::Widget) {
        setWindowFlags(Qt::Widget);
    }
    setSizeGripEnabled(m_gripper);
}

CDlgBase::~CDlgBase() = default;

void CDlgBase::AddAnchor(QWidget* control, int left_factor, int top_factor, int right_factor, int bottom_factor) {
    m_anchors.AddControlRecord(control, left_factor, top_factor, right_factor, bottom_factor);
}

void CDlgBase::SetGripper(bool on) {
    m_gripper = on;
    setSizeGripEnabled(on);
}

void CDlgBase::InitDialog() {
    // A second run would take the size the user has since given the dialog as the starting size
    // and move it back to the centre.
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    m_initial_size = size();
    m_anchors.Init(this, /*add_buttons=*/false);
    if (!isWindow()) {
        return;
    }
    // Centred over the parent's window, else on the screen.
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QRect area;
    if (over != nullptr) {
        area = QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
    } else if (const QScreen* screen = this->screen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        // A parent window at (100, 100) sized 800 x 600 has its centre at (499, 399), so a 600 x
        // 420 dialog goes to (199, 189).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void CDlgBase::RejectOnEscape(QWidget* control) {
    // One control is remembered: a later call with another control takes over, and keys of the
    // earlier one pass through unchanged.
    m_escape_control = control;
    control->installEventFilter(this);
}

bool CDlgBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_escape_control && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
