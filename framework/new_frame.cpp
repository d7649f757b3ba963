#include "framework/new_frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>

ICommandTarget* KFrameRouting::TargetAbove(QWidget* widget, const QWidget& boundary) {
    for (QWidget* current = widget; current != nullptr && current != &boundary; current = current->parentWidget()) {
        if (auto* target = dynamic_cast<ICommandTarget*>(current)) {
            return target;
        }
        if (auto* holder = dynamic_cast<ICommandTargetHolder*>(current)) {
            return &holder->GetCommandTarget();
        }
    }
    return nullptr;
}

ICommandTarget* KFrameRouting::FocusTarget(const QWidget& boundary) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !boundary.isAncestorOf(focus)) {
        return nullptr;
    }
    return TargetAbove(focus, boundary);
}

bool KFrameChainTarget::OnCommand(UINT id) {
    return (child != nullptr && child->OnCommand(id)) || (frame != nullptr && frame->OnCommand(id));
}

bool KFrameChainTarget::OnUpdateCommand(UINT id, SCommandState& state) {
    return (child != nullptr && child->OnUpdateCommand(id, state)) ||
           (frame != nullptr && frame->OnUpdateCommand(id, state));
}

bool KFrameChainTarget::OnUpdatePane(UINT id, CString& text) {
    return (child != nullptr && child->OnUpdatePane(id, text)) || (frame != nullptr && frame->OnUpdatePane(id, text));
}

CNewMDIFrameWnd::CNewMDIFrameWnd(QWidget* parent) : CNewFrame<QMainWindow>(parent), m_mdi_area(new QMdiArea(this)) {
    setCentralWidget(m_mdi_area);
}

QWidget* CNewMDIFrameWnd::ActiveViewRoot() const {
    QMdiSubWindow* active = m_mdi_area->activeSubWindow();
    return active != nullptr ? active->widget() : nullptr;
}

ICommandTarget* CNewMDIFrameWnd::ActiveChildTarget() const {
    // The child frame is the sub-window's widget when that is a target.
    QWidget* root = ActiveViewRoot();
    return root != nullptr ? dynamic_cast<ICommandTarget*>(root) : nullptr;
}

CNewMultiDocTemplate::CNewMultiDocTemplate(UINT resource_id, const CString& key)
    : m_resource_id(resource_id), m_key(key) {
    if (resource_id != 0 && !m_menu.LoadMenu(static_cast<int>(resource_id))) {
        m_menu.DestroyMenu();
    }
}

CNewMultiDocTemplate::~CNewMultiDocTemplate() = default;
