#pragma once
// CFindDialogBase: what the find and the replace dialogs share. Each is a
// modeless dialog of the main frame, made once and hidden (never destroyed)
// when closed, that searches the part the user was in before coming to it:
// the widget that last had the focus outside the dialog. Escape and the
// window's close button end in the dialog's own CloseDialog, which saves its
// histories.
//
// Threads: the window thread only.

#include <QDialog>
#include <QPointer>

#include <initializer_list>

class CComboBoxFlat;
class CMainFrame;
class QCheckBox;
class QCloseEvent;
class QPushButton;
class QVBoxLayout;

class CFindDialogBase : public QDialog {
public:
    ~CFindDialogBase() override;
    CFindDialogBase(const CFindDialogBase&) = delete;
    CFindDialogBase& operator=(const CFindDialogBase&) = delete;

    // Saves the histories and hides the dialog.
    virtual void CloseDialog() = 0;

    // A control to make: where it goes, its id, the language key of its text.
    template <class Control> struct SControl {
        Control** control;
        int id;
        const char16_t* key;
    };

protected:
    // `dialog_id` names the dialog (its object name).
    CFindDialogBase(CMainFrame& frame, int dialog_id);
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // Opening: the widget with the focus now, unless it is the dialog's own,
    // becomes the part to search.
    void RememberFocusWindow();
    // An editable history combo (at most 32 texts, the newest first) named
    // `control_id`.
    CComboBoxFlat* NewHistoryCombo(int control_id);
    // Check boxes, or buttons, one under the other.
    QVBoxLayout* NewColumn(std::initializer_list<SControl<QCheckBox>> checks);
    QVBoxLayout* NewColumn(std::initializer_list<SControl<QPushButton>> buttons);

    CMainFrame& m_frame;
    QPointer<QWidget> m_focus_window;
    bool m_open = false;

private:
    void OnFocusChanged(QWidget* old_widget, QWidget* now);
};
