/*
 * Keeps track of the widget outside the dialog that last had the focus, and makes the parts its
 * find and replace dialogs are built from. RememberFocusWindow samples the focus on request, while
 * OnFocusChanged follows the application's signal, so m_focus_window stays right when the user
 * moves back and forth with the dialog open. Escape and the close button both go through the
 * virtual CloseDialog.
 */
#include "shell/find_dialog_base.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/lang_text.h"
#include "framework/flat_controls.h"
#include "platform/gui/qt_text.h"
#include "shell/main_frame.h"

namespace {

// Each new control is stored through the caller's pointer, so the member it names is null until
// this has run. The controls are children of `parent`, which deletes them.
template <class Control>
QVBoxLayout* MakeColumn(QWidget* parent, std::initializer_list<CFindDialogBase::SControl<Control>> controls) {
    auto* column = new QVBoxLayout();
    for (const auto& control : controls) {
        *control.control = new Control(ToQString(TranslateCaption(control.key)), parent);
        (*control.control)->setObjectName(QString::number(control.id));
        column->addWidget(*control.control);
    }
    return column;
}

} // namespace

CFindDialogBase::CFindDialogBase(CMainFrame& frame, int dialog_id) : QDialog(&frame, Qt::Dialog), m_frame(frame) {
    setObjectName(QString::number(dialog_id));
    setModal(false);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old_widget, QWidget* now) { OnFocusChanged(old_widget, now); });
}

CFindDialogBase::~CFindDialogBase() = default;

// QDialog's own reject would only hide the dialog, and the histories would not be saved.
void CFindDialogBase::reject() {
    CloseDialog();
}

void CFindDialogBase::closeEvent(QCloseEvent* event) {
    CloseDialog();
    event->accept();
}

void CFindDialogBase::RememberFocusWindow() {
    QWidget* focus = QApplication::focusWidget();
    // A null focus or one inside the dialog leaves the earlier part remembered.
    if (focus != nullptr && focus != this && !isAncestorOf(focus)) {
        m_focus_window = focus;
    }
}

CComboBoxFlat* CFindDialogBase::NewHistoryCombo(int control_id) {
    auto* combo = new CComboBoxFlat(this);
    combo->setObjectName(QString::number(control_id));
    combo->SetHistoryMode(true);
    // Keeps Qt from adding the typed text by itself on Enter; texts enter the history by explicit
    // calls.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

QVBoxLayout* CFindDialogBase::NewColumn(std::initializer_list<SControl<QCheckBox>> checks) {
    return MakeColumn(this, checks);
}

QVBoxLayout* CFindDialogBase::NewColumn(std::initializer_list<SControl<QPushButton>> buttons) {
    return MakeColumn(this, buttons);
}

void CFindDialogBase::OnFocusChanged(QWidget* old_widget, QWidget* now) {
    // The part the user was in before coming to the dialog is the one to
    // search; the dialog's own controls never are.
    if (now == nullptr || (now != this && !isAncestorOf(now))) {
        return;
    }
    // A top-level window that held the focus itself is no part to search, so it is passed over.
    if (old_widget != nullptr && old_widget != this && !isAncestorOf(old_widget) &&
        old_widget->window() != old_widget) {
        m_focus_window = old_widget;
    }
}
