#include "shell/find_dialog_base.h"

#include <QApplication>
#include <QCloseEvent>

#include "framework/flat_controls.h"
#include "shell/main_frame.h"

CFindDialogBase::CFindDialogBase(CMainFrame& frame, int dialog_id) : QDialog(&frame, Qt::Dialog), m_frame(frame) {
    setObjectName(QString::number(dialog_id));
    setModal(false);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old_widget, QWidget* now) { OnFocusChanged(old_widget, now); });
}

CFindDialogBase::~CFindDialogBase() = default;

void CFindDialogBase::reject() {
    CloseDialog();
}

void CFindDialogBase::closeEvent(QCloseEvent* event) {
    CloseDialog();
    event->accept();
}

void CFindDialogBase::RememberFocusWindow() {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus != this && !isAncestorOf(focus)) {
        m_focus_window = focus;
    }
}

CComboBoxFlat* CFindDialogBase::NewHistoryCombo(int control_id) {
    auto* combo = new CComboBoxFlat(this);
    combo->setObjectName(QString::number(control_id));
    combo->SetHistoryMode(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

void CFindDialogBase::OnFocusChanged(QWidget* old_widget, QWidget* now) {
    // The part the user was in before coming to the dialog is the one to
    // search; the dialog's own controls never are.
    if (now == nullptr || (now != this && !isAncestorOf(now))) {
        return;
    }
    if (old_widget != nullptr && old_widget != this && !isAncestorOf(old_widget) &&
        old_widget->window() != old_widget) {
        m_focus_window = old_widget;
    }
}
