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

ICommandTarget* KFrameRouting::ToolWindowFocusTarget(const QWidget& frame) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return nullptr;
    }
    const QWidget* window = focus->window();
    if (window == &frame || window->parentWidget() != &frame || window->windowType() != Qt::Tool) {
        return nullptr;
    }
    return TargetAbove(focus, frame);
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
    connect(m_mdi_area, &QMdiArea::subWindowActivated, this, [this] { UpdateChildMenu(); });
}

CNewMDIFrameWnd::~CNewMDIFrameWnd() {
    // The area outlives this part of the frame and reports its sub-windows'
    // going as activation changes.
    disconnect(m_mdi_area, nullptr, this, nullptr);
}

void CNewMDIFrameWnd::SetChildMenuProvider(FChildMenu provider) {
    m_child_menu = std::move(provider);
    UpdateChildMenu();
}

void CNewMDIFrameWnd::UpdateChildMenu() {
    // The current sub-window rather than the active one: the frame losing
    // the activation to another program keeps the child's menu.
    QMdiSubWindow* current = m_mdi_area->currentSubWindow();
    ShowMenu(current != nullptr && m_child_menu ? m_child_menu(current) : nullptr);
}

bool CNewMDIFrameWnd::OnFrameKey(const SVirtualKeyPress& press) {
    const bool next_key = press.virtual_key == VK_F6 || press.virtual_key == VK_TAB;
    if (!next_key || (press.modifiers & (FCONTROL | FALT)) != FCONTROL) {
        return false;
    }
    if (m_mdi_area->subWindowList().isEmpty()) {
        return false;
    }
    if ((press.modifiers & FSHIFT) != 0) {
        m_mdi_area->activatePreviousSubWindow();
    } else {
        m_mdi_area->activateNextSubWindow();
    }
    return true;
}

QWidget* CNewMDIFrameWnd::ActiveViewRoot() const {
    // The current sub-window, as for the menu: while the frame is not the
    // active window (another program, or the window system still delivering
    // the activation) the area names no active one, and a click on the
    // child's own toolbar would reach no child at all.
    QMdiSubWindow* active = m_mdi_area->currentSubWindow();
    return active != nullptr ? active->widget() : nullptr;
}

ICommandTarget* CNewMDIFrameWnd::ActiveChildTarget() const {
    // The child frame is the sub-window's widget when that is a target.
    QWidget* root = ActiveViewRoot();
    return root != nullptr ? dynamic_cast<ICommandTarget*>(root) : nullptr;
}

CNewMultiDocTemplate::CNewMultiDocTemplate(UINT resource_id, const CString& key, KCommandRegistry* registry)
    : m_resource_id(resource_id), m_key(key) {
    if (resource_id != 0 && !m_menu.LoadMenu(static_cast<int>(resource_id), registry)) {
        m_menu.DestroyMenu();
    }
}

CNewMultiDocTemplate::~CNewMultiDocTemplate() = default;
