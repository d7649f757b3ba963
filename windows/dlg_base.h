#pragma once
// CDlgBase: the resizable dialog base of the object dialogs, their pages and
// the script dialogs. A derived dialog places its controls at fixed places in
// its starting size, as a dialog template would, and names with AddAnchor the
// edges of each control that follow the dialog when the user resizes it
// (KDialogAnchors); the starting size is the smallest. A dialog that stands
// on its own shows a size grip in its bottom-right corner; a page laid into
// another dialog clears the gripper flag.
//
// Window thread only.

#include <QDialog>

#include "framework/dialog_anchors.h"

class CDlgBase : public QDialog {
public:
    // `flags` Qt::Widget makes a child (a page) rather than a window.
    explicit CDlgBase(QWidget* parent, Qt::WindowFlags flags = Qt::Dialog);
    ~CDlgBase() override;
    CDlgBase(const CDlgBase&) = delete;
    CDlgBase& operator=(const CDlgBase&) = delete;

    // The number of the dialog template the dialog stands for.
    virtual int GetTemplateId() const = 0;

    // Registers a child with the anchoring: each factor (0 or 1) says whether
    // that edge follows the dialog's change of width (left, right) or height
    // (top, bottom). Nothing before InitDialog has run.
    void AddAnchor(QWidget* control, int left_factor, int top_factor, int right_factor, int bottom_factor);
    // The same with all four edges following: the control fills what the
    // dialog gains.
    void AddAnchorAllSides(QWidget* control) {
        AddAnchor(control, 0, 0, 1, 1);
    }
    KDialogAnchors& GetAnchors() {
        return m_anchors;
    }

    bool HasGripper() const {
        return m_gripper;
    }
    void SetGripper(bool on);

    // Escape pressed while `control` has the focus cancels the dialog (the
    // grids keep Escape for themselves: it ends an edit there).
    void RejectOnEscape(QWidget* control);

    // The dialog's size when InitDialog ran.
    QSize GetInitialSize() const {
        return m_initial_size;
    }

protected:
    // The base initialisation, once, after the derived dialog made its
    // controls at their starting places: the anchoring takes the dialog's
    // present size as the smallest, and a dialog of its own is centred over
    // its parent window.
    void InitDialog();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KDialogAnchors m_anchors;
    QWidget* m_escape_control = nullptr;
    bool m_gripper = true;
    bool m_initialised = false;
    QSize m_initial_size;
};
