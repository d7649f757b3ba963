#pragma once
// The frame template: a main window (or any QMainWindow kind) that carries
// the program's menus and bars and routes commands. Every menu item and
// toolbar button is an action of the frame's command registry
// (platform/gui/command_registry.h); the frame supplies the registry's
// routing chain: the view with the focus, then the active child frame and
// the frame itself, then the active document, then the application.
//
// EnableDocking lets bars dock at the given sides and makes the frame paint
// its dock space with the menu background brush, so the empty dock space
// continues the look of the bars; a menu bar given with SetMenuBarToolBar
// keeps a row of its own at its side.
//
// LoadFrame gives the frame its menu, shown on a CNewMenuBar (a QMenuBar,
// always on a row of its own). CNewMDIFrameWnd adds the MDI area whose
// active sub-window holds the active view. CNewMultiDocTemplate is a
// document template's key, resource id and shared menu.
//
// Threads: the window thread only.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

#include "framework/dock_bar.h"
#include "framework/frame_keys.h"
#include "framework/menu_bar.h"
#include "framework/new_menu.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_text.h"

class QMdiArea;
class QMdiSubWindow;

// Routing helpers shared by every instance of the template.
class KFrameRouting {
public:
    // The innermost command target at or above the focus widget, looking no
    // further up than `boundary` (which is not itself returned); null when
    // the focus is outside `boundary`.
    static ICommandTarget* FocusTarget(const QWidget& boundary);
    // The innermost command target at or above `widget`, up to `boundary`.
    static ICommandTarget* TargetAbove(QWidget* widget, const QWidget& boundary);
    // The innermost command target at or above the focus widget when the
    // focus is in a tool window of `frame` (one whose parent is the frame,
    // as SQL History is); null otherwise.
    static ICommandTarget* ToolWindowFocusTarget(const QWidget& frame);
};

// The frame slot of the chain: the active child frame first, then the frame.
class KFrameChainTarget : public ICommandTarget {
public:
    ICommandTarget* child = nullptr;
    ICommandTarget* frame = nullptr;

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    bool OnUpdatePane(UINT id, CString& text) override;
};

template <class TBase> class CNewFrame : public TBase, public ICommandTarget {
public:
    explicit CNewFrame(QWidget* parent = nullptr) : TBase(parent) {
    }
    ~CNewFrame() override {
        m_keys.reset();
        // The menu bar lets go of the menu before the menu goes.
        if (auto* bar = dynamic_cast<CNewMenuBar*>(this->menuWidget())) {
            bar->SetMenu(nullptr);
        }
        if (m_shared_registry != nullptr) {
            // The program's registry outlives the frame; its widgets go now.
            m_shared_registry->SetWindow(nullptr);
        }
        m_menu.DestroyMenu();
        m_registry.reset();
    }

    // Loads the frame's menu from the menu description `menu_id` (its
    // captions translated, its items the actions of this frame's registry,
    // GetCommandRegistry) and shows it on the frame's menu bar; `title`
    // becomes the window title. Returns false, leaving the frame without a
    // menu, when the description is missing or malformed.
    bool LoadFrame(int menu_id, const CString& title) {
        this->setWindowTitle(ToQString(title));
        if (!m_menu.LoadMenu(menu_id, &GetCommandRegistry())) {
            m_menu.DestroyMenu();
            return false;
        }
        auto* bar = new CNewMenuBar(this);
        bar->SetMenu(&m_menu);
        this->setMenuBar(bar);
        InstallFrameKeys();
        return true;
    }
    CNewMenu& GetFrameMenu() {
        return m_menu;
    }
    // The menu the menu bar shows: the frame's own, or `menu` (a document
    // template's shared menu) while one of its windows is active; null puts
    // the frame's own back.
    void ShowMenu(CNewMenu* menu) {
        if (auto* bar = dynamic_cast<CNewMenuBar*>(this->menuWidget())) {
            CNewMenu* shown = menu != nullptr ? menu : &m_menu;
            if (bar->GetNewMenu() != shown) {
                bar->SetMenu(shown);
            }
        }
    }
    // The keys of the frame's window (made by LoadFrame); null before.
    KFrameKeys* GetFrameKeys() const {
        return m_keys.get();
    }

    // The frame's registry: the one the program handed it, else one made on
    // first use whose routing chain is this frame's and which lives as long
    // as the frame.
    KCommandRegistry& GetCommandRegistry() {
        if (m_shared_registry != nullptr) {
            return *m_shared_registry;
        }
        if (!m_registry) {
            m_registry = std::make_unique<KCommandRegistry>([this] { return GetCommandChain(); });
            m_registry->SetWindow(this);
        }
        return *m_registry;
    }

    // A registry the program made before the frame (so that menus made
    // earlier, the document templates', share its actions); its chain
    // provider asks this frame's GetCommandChain. Set before LoadFrame.
    void SetCommandRegistry(KCommandRegistry* registry) {
        m_shared_registry = registry;
        if (registry != nullptr) {
            registry->SetWindow(this);
        }
    }

    // The routing chain right now.
    virtual SCommandChain GetCommandChain() {
        SCommandChain chain;
        QWidget* view_root = ActiveViewRoot();
        chain.view = KFrameRouting::FocusTarget(view_root != nullptr ? *view_root : static_cast<QWidget&>(*this));
        if (chain.view == nullptr) {
            // A tool window's own commands (its context menu's items) come
            // before the active view's while it has the focus.
            chain.view = KFrameRouting::ToolWindowFocusTarget(*this);
        }
        if (chain.view == nullptr && view_root != nullptr) {
            chain.view = KFrameRouting::TargetAbove(view_root, *view_root->parentWidget());
        }
        m_frame_target.child = ActiveChildTarget();
        if (m_frame_target.child == chain.view) {
            m_frame_target.child = nullptr;
        }
        m_frame_target.frame = this;
        chain.frame = &m_frame_target;
        chain.document = m_document_provider ? m_document_provider() : nullptr;
        chain.application = m_application;
        return chain;
    }

    // The document of the active view, asked afresh for every command.
    void SetDocumentProvider(std::function<ICommandTarget*()> provider) {
        m_document_provider = std::move(provider);
    }
    // The last node of every chain.
    void SetApplicationTarget(ICommandTarget* application) {
        m_application = application;
    }

    // Bars may dock at `areas`; the dock space is painted with the menu
    // background brush from now on.
    void EnableDocking(Qt::DockWidgetAreas areas = Qt::AllDockWidgetAreas) {
        m_docking_enabled = true;
        m_dock_areas = areas;
        this->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                             QMainWindow::AllowTabbedDocks);
        this->update();
    }
    bool IsDockingEnabled() const {
        return m_docking_enabled;
    }
    Qt::DockWidgetAreas GetDockAreas() const {
        return m_dock_areas;
    }

    // The menu bar shown as a docked toolbar, whose row stays its own.
    void SetMenuBarToolBar(QToolBar* menu_bar) {
        m_menu_bar = menu_bar;
        ScheduleMenuBarRow();
    }
    // Re-establishes the menu bar's row now; the frame also does it after
    // every layout change.
    bool KeepMenuBarRow() {
        return m_menu_bar != nullptr && CNewDockBar::KeepMenuBarRow(*this, *m_menu_bar);
    }

    // The frame's own command handlers: none by default.
    bool OnCommand(UINT) override {
        return false;
    }
    bool OnUpdateCommand(UINT, SCommandState&) override {
        return false;
    }

protected:
    // The widget that holds the active view (the active MDI sub-window's
    // widget); null when the views are the frame's own children.
    virtual QWidget* ActiveViewRoot() const {
        return nullptr;
    }
    // The active child frame's command target; null when there is none.
    virtual ICommandTarget* ActiveChildTarget() const {
        return nullptr;
    }
    // A key of the frame itself, before the key table's commands; true when
    // it was used. None by default.
    virtual bool OnFrameKey(const SVirtualKeyPress& /*press*/) {
        return false;
    }

    void paintEvent(QPaintEvent* event) override {
        if (m_docking_enabled) {
            QPainter painter(this);
            if (CNewDockBar::EraseBackground(painter, *this, *this, event->rect())) {
                return;
            }
        }
        TBase::paintEvent(event);
    }

    bool event(QEvent* event) override {
        const bool result = TBase::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded) {
            ScheduleMenuBarRow();
        }
        return result;
    }

private:
    void InstallFrameKeys() {
        if (m_keys) {
            return;
        }
        m_keys = std::make_unique<KFrameKeys>(*this, GetCommandRegistry());
        m_keys->SetSystemKeyHandler([this](const SVirtualKeyPress& press) { return OnFrameKey(press); });
        // While the menu bar tracks the keyboard the keys are the bar's.
        m_keys->SetKeysEnabled([this] {
            auto* bar = dynamic_cast<CNewMenuBar*>(this->menuWidget());
            return bar == nullptr || bar->GetMode() == CNewMenuBar::kModeIdle;
        });
    }

    // Bars have their new places only once the layout has run, so the row
    // check waits for the event loop.
    void ScheduleMenuBarRow() {
        if (m_menu_bar == nullptr || m_row_check_pending) {
            return;
        }
        m_row_check_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_row_check_pending = false;
            KeepMenuBarRow();
        });
    }

    std::unique_ptr<KCommandRegistry> m_registry;
    std::unique_ptr<KFrameKeys> m_keys;
    KCommandRegistry* m_shared_registry = nullptr;
    CNewMenu m_menu;
    KFrameChainTarget m_frame_target;
    std::function<ICommandTarget*()> m_document_provider;
    ICommandTarget* m_application = nullptr;
    bool m_docking_enabled = false;
    Qt::DockWidgetAreas m_dock_areas = Qt::NoDockWidgetArea;
    QPointer<QToolBar> m_menu_bar;
    bool m_row_check_pending = false;
};

// A single-document frame (the floating result and plan frames).
using CNewFrameWnd = CNewFrame<QMainWindow>;

// The MDI frame: its central widget is the MDI area, and the active
// sub-window's widget holds the active view.
class CNewMDIFrameWnd : public CNewFrame<QMainWindow> {
public:
    // The menu shown while a sub-window is the current one; null for the
    // frame's own.
    using FChildMenu = std::function<CNewMenu*(QMdiSubWindow* child)>;

    explicit CNewMDIFrameWnd(QWidget* parent = nullptr);
    ~CNewMDIFrameWnd() override;

    QMdiArea& GetMdiArea() const {
        return *m_mdi_area;
    }
    // Each time the current sub-window changes the menu bar shows the
    // provider's menu for it, or the frame's own when there is none.
    void SetChildMenuProvider(FChildMenu provider);
    // Brings the menu bar in line with the current sub-window now.
    void UpdateChildMenu();

protected:
    QWidget* ActiveViewRoot() const override;
    ICommandTarget* ActiveChildTarget() const override;
    // The MDI area's own keys: Ctrl+F6 and Ctrl+Tab activate the next
    // sub-window, with Shift the previous one.
    bool OnFrameKey(const SVirtualKeyPress& press) override;

private:
    QMdiArea* m_mdi_area;
    FChildMenu m_child_menu;
};

// A document template: its key ("Editor", "Server", "Results", "DataC",
// "QueryPlan"), its resource id and its shared menu, loaded from the menu
// description of that id and owned by the template. The document, frame and
// view classes stay with the application's template registry.
class CNewMultiDocTemplate {
public:
    // A template whose menu description is missing has no shared menu. The
    // menu's items are actions of `registry` (the one of the frame that
    // shows the menu), own actions when it is null.
    CNewMultiDocTemplate(UINT resource_id, const CString& key, KCommandRegistry* registry);
    ~CNewMultiDocTemplate();
    CNewMultiDocTemplate(const CNewMultiDocTemplate&) = delete;
    CNewMultiDocTemplate& operator=(const CNewMultiDocTemplate&) = delete;

    UINT GetResourceId() const {
        return m_resource_id;
    }
    const CString& GetKey() const {
        return m_key;
    }
    // The shared menu; null when it could not be loaded.
    CNewMenu* GetSharedMenu() {
        return m_menu.GetMenu() != nullptr ? &m_menu : nullptr;
    }

private:
    UINT m_resource_id;
    CString m_key;
    CNewMenu m_menu;
};
