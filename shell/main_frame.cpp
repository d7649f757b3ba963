/*
 * Runs the program's MDI main window: it builds the toolbar, status bar, side panes and the list
 * of open connection windows, then routes commands and messages to them. The constructor makes no
 * widgets, so Create has to succeed before the frame is used, and many methods test their members
 * for null for that reason. Commands enter through OnCommand, while OnUpdateCommand reports
 * whether they are enabled or checked. Requests from other windows or another process arrive in
 * OnMessage, where longer work is posted for later instead of being done inside the sender's call.
 * Closing asks the child windows first and saves placement and history once they agree.
 */
#include "shell/main_frame.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "dbaccess/gui/password_dialogs.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/gui/font_cache.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "foundation/scramble.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/menu_bar.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/status_bar.h"
#include "platform/core/check.h"
#include "platform/core/resources.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/app_log_wnd.h"
#include "shell/command_line.h"
#include "shell/edit_replace_dlg.h"
#include "shell/find_text_dlg.h"
#include "shell/login_dialog.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/options_dlg.h"
#include "shell/quick_connect_dlg.h"
#include "shell/session_files.h"
#include "shell/tarvon_app.h"
#include "shell/template_manager_wnd.h"
#include "windows/history_wnd.h"

namespace {

// The widths, in pixels, that the two combo boxes get when Create places them in the toolbar.
constexpr int kConnectionListWidth = 300;
constexpr int kQuickFindWidth = 150;
constexpr int kConnectionFontPoints = 8;
constexpr int kToolButtonSize = 24;
constexpr int kToolImageSize = 16;
constexpr int kMaxToolTipLength = 79;
// The popup of the shared context menus that lists the recent sessions.
constexpr int kRecentSessionPopup = 32;
// One width per column of the connection list. Create walks the array by its size, so adding an
// entry sets up a further column without a change there.
const int kConnectionColumnWidths[] = {200, 100, 100};
// Cascaded windows step at least this far; up to this many tiled windows
// share one row or column.
constexpr int kCascadeLeastStep = 20;
// TileWindows reads this as an inclusive limit: three windows still share one direction, a fourth
// starts the grid.
constexpr int kTileSingleLineMost = 3;
// The property of a Window popup that holds where its list of windows starts.
constexpr const char* kWindowListAt = "tw_window_list_at";

// The status bar panes, each sized by its sample text.
const SStatusIndicator kIndicators[] = {
    {ID_SEPARATOR, u""},
    {33121, u"Sum: 000,000,000,000,000,000.00 Avg: 000,000,000.00"},
    {37150, u"Ln: 000000 Col: 000"},
    {37143, u"00000x000"},
    {37148, u"R/W"},
    {37149, u"CR/LF"},
    {37151, u"UTF8+BOM"},
    {59140, u"OVR"},
};

// Walks a menu description depth first and records the language key of each command that has both
// an id and a key. emplace leaves an id that is already in the map alone, so the first key found
// for a command wins over later ones, including keys the caller put in before the walk.
void AddMenuKeys(const std::vector<SMenuTemplateItem>& items, std::unordered_map<UINT, CString>& keys) {
    for (const SMenuTemplateItem& item : items) {
        if (item.kind == SMenuTemplateItem::EKind::Popup) {
            AddMenuKeys(item.items, keys);
        } else if (item.kind == SMenuTemplateItem::EKind::Command && item.command_id != 0 && !item.key.empty()) {
            // A leading '.' only adds " ..." to the caption.
            const std::u16string_view key =
                item.key.front() == u'.' ? std::u16string_view(item.key).substr(1) : std::u16string_view(item.key);
            keys.emplace(item.command_id, CString(std::u16string(key).c_str()));
        }
    }
}

// The language key of a command, which stands for the command's string
// resource: the key its toolbar button or menu item names, toolbars first
// (their keys are the ones written for tips and prompts); empty when no
// description names the command.
CString CommandKey(UINT id) {
    // Built on the first call and kept until the program ends. It holds language keys and not
    // translated texts, so callers still look the text up through LangText at the time they need
    // it.
    static const std::unordered_map<UINT, CString> keys = [] {
        std::unordered_map<UINT, CString> found;
        for (const int toolbar : {IDR_TOOLBAR_MAINFRAME, IDR_TOOLBAR_EDITOR, IDR_TOOLBAR_SERVER, IDR_TOOLBAR_DATAC}) {
            SToolBarDescription parsed;
            CString error;
            // A toolbar whose description is absent or does not parse is skipped. Its commands can
            // still get a key from another toolbar or from the menus below.
            if (HRSRC resource = FindResource(kResourceTypeToolBar, toolbar);
                resource != nullptr && ParseToolBarDescription(LoadResourceText(resource), parsed, error)) {
                for (const SToolBarButton& button : parsed.buttons) {
                    if (button.id != 0 && !button.tip_key.IsEmpty()) {
                        found.emplace(button.id, button.tip_key);
                    }
                }
            }
        }
        // The menus come after the toolbars because emplace does not replace: a command named in
        // both keeps its toolbar key.
        for (const int menu : {IDR_MENU_MAINFRAME, IDR_MENU_EDITOR, IDR_MENU_RESULTS, IDR_MENU_SERVER, IDR_MENU_DATAC,
                               IDR_MENU_QUERYPLAN, IDR_MENU_CONTEXT}) {
            SMenuTemplate parsed;
            std::string error;
            if (LoadMenuTemplate(menu, parsed, error)) {
                AddMenuKeys(parsed.items, found);
            }
        }
        return found;
    }();
    const auto found = keys.find(id);
    return found != keys.end() ? found->second : CString();
}

} // namespace

// ---- The closing walk ---------------------------------------------------------------

bool CloseChildFrames(const std::vector<SChildCloseEntry>& entries, bool to_session, bool session_command,
                      const std::function<ESessionSave()>& save_session) {
    // Every answer is collected before anything closes: a frame closed
    // while a later one refuses could not be brought back.
    bool allowed = true;
    // The flag is needed beside the number, since a group may itself be numbered -1. Just the
    // latest refusing group is remembered, so the entries of one group have to stand next to each
    // other for the skip to work.
    int refused_group = -1;
    bool group_refused = false;
    std::vector<QPointer<QWidget>> asked;
    std::vector<QPointer<QWidget>> others;
    for (const SChildCloseEntry& entry : entries) {
        if (entry.frame == nullptr) {
            continue;
        }
        // Frames that cannot go into a session are not asked here. They are set aside and closed
        // once the others have agreed and the session step was not cancelled.
        if (!entry.can_save_in_session) {
            others.emplace_back(entry.frame);
            continue;
        }
        // One refusal speaks for the whole group, so the user is not asked again for its other
        // frames. With groups 1, 1, 2 and a refusal at the first entry, the second is skipped and
        // the third is still asked.
        if (group_refused && entry.group == refused_group) {
            continue;
        }
        // An entry without a callback has nothing to save and counts as agreement.
        const bool agreed = !entry.save_modified_scripts || entry.save_modified_scripts(to_session);
        if (!agreed) {
            allowed = false;
            group_refused = true;
            refused_group = entry.group;
            continue;
        }
        // Without a session command this list stays empty, and the session frames are left open by
        // this function even when the session was saved.
        if (session_command) {
            asked.emplace_back(entry.frame);
        }
    }
    // Up to here nothing was closed or written to the session, so a refusal leaves the set of open
    // windows untouched.
    if (!allowed) {
        return false;
    }
    // The session is written before anything closes: a save the user
    // cancels leaves every window as it was.
    const ESessionSave saved = save_session ? save_session() : ESessionSave::kNotSaved;
    if (saved == ESessionSave::kCancelled) {
        return false;
    }
    // Closing one frame can destroy another one. The QPointer turns null in that case, so each is
    // tested just before its turn.
    for (const QPointer<QWidget>& frame : others) {
        if (frame) {
            frame->close();
        }
    }
    // Session frames close only after a save that took place. With kNotSaved, which is also the
    // result when no callback is given, the function still returns true but leaves them open.
    if (saved == ESessionSave::kSaved) {
        for (const QPointer<QWidget>& frame : asked) {
            if (frame) {
                frame->close();
            }
        }
    }
    return true;
}

// ---- Construction -------------------------------------------------------------------

CMainFrame::CMainFrame(const SProgramServices& services, QWidget* parent)
    : CNewMDIFrameWnd(parent), KQtMessageTarget(static_cast<QObject&>(*this)), m_services(services) {
    // Has to come before Create, which fetches the registry once and hands it to the toolbar and
    // the context menus.
    if (m_services.commands != nullptr) {
        SetCommandRegistry(m_services.commands);
    }
    setObjectName(u"TarvonMDIFrame"_qs);
}

// The shared find state and the command registry hold lambdas that capture this frame. Both are
// cleared here, so that a later find request or menu highlight does not call into a destroyed
// object.
CMainFrame::~CMainFrame() {
    CloseFindDialogs();
    CEditObjView::SharedFind().open_dialog = nullptr;
    // Menus may still close while the frame goes; there is no pane to tell.
    GetCommandRegistry().SetMenuSelectHandler(nullptr);
    DetachHwnd();
}

// Builds the frame's parts in an order they depend on: the toolbar first, because the connection
// list and the quick-find box are placed inside it later. Returns false when the toolbar cannot be
// loaded or one of the two boxes finds no place; the steps after the failure are then not run, so
// the find hook and the idle timer are not set up.
bool CMainFrame::Create() {
    KCommandRegistry& registry = GetCommandRegistry();

    m_tool_bar = new CNewToolBar(this);
    m_tool_bar->setObjectName(u"MainToolBar"_qs);
    m_tool_bar->SetCommandRegistry(&registry);
    if (!m_tool_bar->LoadToolBar(IDR_TOOLBAR_MAINFRAME)) {
        return false;
    }
    m_tool_bar->SetSizes(QSize(kToolButtonSize, kToolButtonSize), QSize(kToolImageSize, kToolImageSize));
    m_tool_bar->SetDropDown(ID_NEW_CONNECTION);
    m_tool_bar->SetDropDown(ID_LOAD_SESSION);
    // Runs when the user opens a drop-down, long after Create has ended. That is why it may use
    // m_context_menu, which is loaded further down.
    m_tool_bar->SetDropDownHandler([this](UINT id, KNewToolButton& button) {
        if (id == ID_NEW_CONNECTION) {
            OnQuickConnect();
        }
        // The recent-session list.
        if (id == ID_LOAD_SESSION) {
            // The popup is null when the context menus could not be loaded. Otherwise it is
            // refilled at each opening, so it shows the sessions as they are now.
            CNewMenu* popup = m_context_menu.GetSubMenu(kRecentSessionPopup);
            CTarvonApp* app = m_services.app;
            if (popup != nullptr && app != nullptr) {
                app->FillRecentSessionMenu(*popup);
            }
            m_context_menu.TrackSubMenu(kRecentSessionPopup, button.mapToGlobal(button.rect().bottomLeft()), this,
                                        /*return_command=*/false);
        }
    });
    addToolBar(Qt::TopToolBarArea, m_tool_bar);
    // After the framework's own slot, which puts the window kind's menu up.
    connect(&GetMdiArea(), &QMdiArea::subWindowActivated, this, [this] { HookWindowMenu(); });
    // The signal connected above reports later activations; the menu that is already up needs this
    // direct call.
    HookWindowMenu();

    m_status_bar = new CNewStatusBar(this);
    m_status_bar->SetIndicators(kIndicators);
    // The command runs from the event loop after the double click has been handled, so a command
    // that opens a dialog does not do so inside the pane's mouse handler. With the frame as the
    // timer's context, the call is dropped if the frame is destroyed first.
    m_status_bar->SetPaneDoubleClickHandler(
        [this](UINT id) { QTimer::singleShot(0, this, [this, id] { GetCommandRegistry().Execute(id); }); });
    setStatusBar(m_status_bar);
    // The panes follow the active view as the menus and buttons do: on idle.
    connect(&registry.GetIdleTimer(), &QTimer::timeout, this, [this] { UpdateStatusPanes(); });
    registry.SetMenuSelectHandler([this](UINT id) { OnMenuSelect(id); });

    // The shared context menus; a missing description leaves the windows
    // without context menus but is no reason to refuse the start.
    if (m_context_menu.LoadMenu(IDR_MENU_CONTEXT, &registry)) {
        m_context_menu.LoadToolBar();
    }

    m_history = new CHistoryWnd(this);
    m_history->hide();

    m_connections = new CComboColumnBox(this);
    m_connections->setObjectName(u"ActiveConnections"_qs);
    m_connections->setMaxVisibleItems(30);
    const SFontEntry& normal = GetFontCache().GetFont(this, kConnectionFontPoints, u"Tahoma", FW_NORMAL);
    m_connections->SetNormalFont(normal.font);
    m_connections->SetBoldFont(GetFontCache().GetBoldFont(normal).font);
    for (int column = 0; column < static_cast<int>(std::size(kConnectionColumnWidths)); ++column) {
        m_connections->SetColumnWidth(column, kConnectionColumnWidths[column]);
    }
    // The rows keep just a window pointer as their data. Their colours, text and image are asked
    // from the frame through GetItemDisplay when a row is drawn.
    m_connections->SetItemSource(this);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex.
    // SelectConnectionWindow can therefore move the selection without activating a window in
    // return.
    connect(m_connections, &QComboBox::activated, this, [this] { OnSelectConnectionWindow(); });
    if (!m_tool_bar->SetHostedControl(ID_ACTIVE_CONNECTIONS, m_connections, kConnectionListWidth)) {
        return false;
    }
    m_quick_find = new CComboBoxFlat(this);
    m_quick_find->setObjectName(u"QuickFind"_qs);
    m_quick_find->SetHistoryMode(true);
    if (!m_tool_bar->SetHostedControl(ID_QUICK_FIND, m_quick_find, kQuickFindWidth)) {
        return false;
    }
    // The box is the command's source: the chosen text goes to the active
    // query window as the command does, the focus staying in the box so
    // that Enter finds the next match.
    connect(m_quick_find, &QComboBox::activated, this, [this] { GetCommandRegistry().Execute(ID_QUICK_FIND); });

    EnableDocking();

    // Escape is no key of the key table: during a run it cancels the query.
    if (KFrameKeys* keys = GetFrameKeys()) {
        keys->SetFrameAccelerators({ACCEL{FVIRTKEY, VK_ESCAPE, static_cast<WORD>(ID_CANCEL_QUERY)}});
    }

    // Lets the editor views open the find dialogs without knowing the frame. The destructor takes
    // the hook out again.
    CEditObjView::SharedFind().open_dialog = [this](int kind) { OpenFindDialog(kind); };

    // Unlike the registry's idle timer, which refreshes the status panes, this one sends a
    // periodic tick to the connection windows. It starts last, when the list that OnIdleTick reads
    // exists.
    m_idle_timer = new QTimer(this);
    m_idle_timer->setObjectName(u"IDLE_TIMER_ID"_qs);
    m_idle_timer->setInterval(kIdleTimerPeriodMs);
    connect(m_idle_timer, &QTimer::timeout, this, [this] { OnIdleTick(); });
    m_idle_timer->start();
    return true;
}

// ---- The active-connections list ---------------------------------------------------

int CMainFrame::FindConnectionItem(const CMDIChildBaseWnd* window) const {
    // Finds a row by comparing pointer values and does not look into the window, so it can also be
    // asked about a pointer whose window may be gone. Returns -1 for a null window, for one not
    // listed, and before the list is created.
    if (m_connections == nullptr || window == nullptr) {
        return -1;
    }
    for (int index = 0; index < m_connections->count(); ++index) {
        if (m_connections->GetItemData(index) == reinterpret_cast<std::intptr_t>(window)) {
            return index;
        }
    }
    return -1;
}

// Makes the list follow the given window and adds a row the first time a window with a connection
// caption appears. A null window changes no selection and just repaints, which shows texts or
// colours that have changed meanwhile.
void CMainFrame::SelectConnectionWindow(CMDIChildBaseWnd* window) {
    if (m_connections == nullptr) {
        return;
    }
    if (window == nullptr) {
        m_connections->update();
        return;
    }
    const int listed = FindConnectionItem(window);
    if (listed >= 0) {
        // Setting the same index again is avoided; the row is already the current one.
        if (m_connections->currentIndex() != listed) {
            m_connections->setCurrentIndex(listed);
        }
        return;
    }
    // A window without a caption has no connection to show. It gets no row, and the box is left
    // with no selection instead of naming some other window.
    const CString caption = window->GetConnectionCaption();
    if (caption.IsEmpty()) {
        m_connections->setCurrentIndex(-1);
        return;
    }
    m_connections->addItem(ToQString(caption));
    // addItem appends, so the new row is the last one: with two rows before, the new index is 2.
    // The pointer has to be stored in that row, since FindConnectionItem would otherwise not
    // recognise the window and a second row would be added.
    const int added = m_connections->count() - 1;
    m_connections->SetItemData(added, reinterpret_cast<std::intptr_t>(window));
    m_connections->setCurrentIndex(added);
}

// Has to be called before the window is destroyed: the rows hold plain pointers, and the idle
// tick, the theme change and the row drawing go through them. The repaint also happens for a
// window that was not listed.
void CMainFrame::RemoveConnectionWindow(CMDIChildBaseWnd* window) {
    const int listed = FindConnectionItem(window);
    if (listed >= 0) {
        m_connections->removeItem(listed);
    }
    if (m_connections != nullptr) {
        m_connections->update();
    }
}

// Returns a copy in row order, so a caller can walk it while rows are added or removed. The copy
// does not keep the windows alive.
std::vector<CMDIChildBaseWnd*> CMainFrame::GetConnectionWindows() const {
    std::vector<CMDIChildBaseWnd*> windows;
    if (m_connections == nullptr) {
        return windows;
    }
    for (int index = 0; index < m_connections->count(); ++index) {
        windows.push_back(reinterpret_cast<CMDIChildBaseWnd*>(m_connections->GetItemData(index)));
    }
    return windows;
}

CComboColumnBox& CMainFrame::GetConnectionList() {
    // May be called once Create has made the list. Callers that can run earlier have to test for
    // that themselves, because a reference cannot say that there is none.
    assert(m_connections != nullptr && "the frame was not created");
    return *m_connections;
}

// Selects the row and brings its window to the front. An index outside the list, such as the -1 of
// an empty selection, is ignored.
void CMainFrame::ActivateConnectionItem(int index) {
    if (m_connections == nullptr || index < 0 || index >= m_connections->count()) {
        return;
    }
    m_connections->setCurrentIndex(index);
    auto* window = reinterpret_cast<CMDIChildBaseWnd*>(m_connections->GetItemData(index));
    if (window == nullptr) {
        return;
    }
    // A minimised window is restored first; activating it alone would leave it as an icon.
    if (window->isMinimized()) {
        window->showNormal();
    }
    GetMdiArea().setActiveSubWindow(window);
}

void CMainFrame::OnSelectConnectionWindow() {
    if (m_connections != nullptr) {
        ActivateConnectionItem(m_connections->currentIndex());
    }
}

// The windows Next and Previous Connection Window step through: every
// window of the area (query windows, explorers, compare windows, minimised
// or not), in the order they were opened; the last is followed by the first.
std::vector<QMdiSubWindow*> CMainFrame::SteppedWindows() const {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : GetMdiArea().subWindowList(QMdiArea::CreationOrder)) {
        // isHidden tells whether the window itself was hidden, so windows still count while the
        // whole frame is not shown. Minimised ones are not hidden and stay in the list.
        if (!window->isHidden()) {
            windows.push_back(window);
        }
    }
    return windows;
}

// Moves by one window in opening order, wrapping at both ends. Nothing happens with fewer than two
// windows.
void CMainFrame::StepConnectionWindow(int step) {
    const std::vector<QMdiSubWindow*> windows = SteppedWindows();
    const int count = static_cast<int>(windows.size());
    if (count < 2) {
        return;
    }
    // currentSubWindow still answers while the focus is in a widget outside the area, such as a
    // toolbar box, where activeSubWindow may give null. If the current window is not among those
    // stepped through, counting starts at the first.
    const auto found = std::find(windows.begin(), windows.end(), GetMdiArea().currentSubWindow());
    const int current = found != windows.end() ? static_cast<int>(found - windows.begin()) : 0;
    // Adding count keeps the sum from going negative before the remainder is taken. With 3
    // windows, stepping back from 0 gives (0 - 1 + 3) % 3 = 2, the last one; stepping on from 2
    // gives 6 % 3 = 0. This holds for steps no larger than count.
    QMdiSubWindow* window = windows[static_cast<std::size_t>((current + step + count) % count)];
    if (window->isMinimized()) {
        window->showNormal();
    }
    GetMdiArea().setActiveSubWindow(window);
}

// The Window menu lists the open windows after its own entries, as an MDI
// frame's does: a number, the window's title, a check at the current one.
// Each menu the bar shows (the frame's, a window kind's) has a Window popup
// of its own, the one that holds Cascade; it is filled as it opens.
void CMainFrame::HookWindowMenu() {
    // Called after each window activation, because the bar may then show another menu. Without a
    // menu bar of the expected class or a menu in it there is nothing to hook.
    auto* bar = dynamic_cast<CNewMenuBar*>(menuWidget());
    CNewMenu* menu = bar != nullptr ? bar->GetNewMenu() : nullptr;
    if (menu == nullptr) {
        return;
    }
    for (int position = 0; position < menu->GetMenuItemCount(); ++position) {
        CNewMenu* popup = menu->GetSubMenu(position);
        QMenu* widget = popup != nullptr ? popup->GetMenu() : nullptr;
        // The property also marks a popup that has been hooked. Without this test each activation
        // would connect aboutToShow once more and the list would be rebuilt several times per
        // opening.
        if (widget == nullptr || widget->property(kWindowListAt).isValid()) {
            continue;
        }
        bool window_menu = false;
        for (int item = 0; item < popup->GetMenuItemCount() && !window_menu; ++item) {
            window_menu = popup->GetItemData(item)->m_command_id == static_cast<UINT>(ID_WINDOW_CASCADE);
        }
        if (window_menu) {
            // Stores the number of the popup's own entries before a window is added.
            // FillWindowList treats that position as the border, so a fixed entry appended after
            // this point would be removed with the old list.
            widget->setProperty(kWindowListAt, popup->GetMenuItemCount());
            connect(widget, &QMenu::aboutToShow, this, [this, popup] { FillWindowList(*popup); });
        }
    }
}

// Rebuilds the list of windows each time the popup opens. What lies behind the stored border is
// deleted from the end, so the positions of the remaining entries do not shift; then the separator
// and the present windows are added. With no windows the separator is left out too.
void CMainFrame::FillWindowList(CNewMenu& popup) {
    QMenu* widget = popup.GetMenu();
    const int list_at = widget->property(kWindowListAt).toInt();
    while (popup.GetMenuItemCount() > list_at) {
        popup.DeleteMenu(static_cast<UINT>(popup.GetMenuItemCount() - 1), MF_BYPOSITION);
    }
    const std::vector<QMdiSubWindow*> windows = SteppedWindows();
    if (windows.empty()) {
        return;
    }
    popup.AppendODMenu(CString(), MF_SEPARATOR, 0);
    // The list stops at kWindowListMost entries, the size of the id range that OnCommand and
    // OnUpdateCommand recognise. Windows beyond it can still be reached by stepping.
    for (std::size_t index = 0; index < windows.size() && index < static_cast<std::size_t>(kWindowListMost); ++index) {
        CString text;
        // The number shown starts at 1 and the id offset at 0: the third window reads 3 and has
        // the id ID_WINDOW_LIST_FIRST + 2. The & makes the digit the entry's access key.
        text.Format(u":&%d ", static_cast<int>(index + 1));
        text += FromQString(windows[index]->windowTitle());
        popup.AppendODMenu(text, 0, static_cast<UINT>(ID_WINDOW_LIST_FIRST + static_cast<int>(index)));
    }
}

void CMainFrame::OnNextConnectionWindow() {
    StepConnectionWindow(1);
}

void CMainFrame::OnPrevConnectionWindow() {
    StepConnectionWindow(-1);
}

// ---- The Window menu -----------------------------------------------------------------

namespace {

// The sub-windows an arrangement moves: those shown, minimised or not as
// asked, in the order they were opened.
std::vector<QMdiSubWindow*> ShownSubWindows(const QMdiArea& area, bool minimized) {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
        // isVisible is stricter than the isHidden test in SteppedWindows: a window inside a frame
        // that is not shown does not count here.
        if (window->isVisible() && window->isMinimized() == minimized) {
            windows.push_back(window);
        }
    }
    return windows;
}

// A maximised window takes the whole area; an arrangement needs them all in
// their normal state.
void RestoreMaximized(const std::vector<QMdiSubWindow*>& windows) {
    for (QMdiSubWindow* window : windows) {
        if (window->isMaximized()) {
            window->showNormal();
        }
    }
}

} // namespace

void CMainFrame::CascadeWindows() {
    QMdiArea& area = GetMdiArea();
    const std::vector<QMdiSubWindow*> windows = ShownSubWindows(area, /*minimized=*/false);
    RestoreMaximized(windows);
    // Each window one title bar lower and to the right of the one before,
    // the active one last (on top); back to the top left when the next one
    // would leave the area.
    const int step = std::max(kCascadeLeastStep, area.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QSize domain = area.viewport()->size();
    QMdiSubWindow* active = area.activeSubWindow();
    std::vector<QMdiSubWindow*> ordered;
    for (QMdiSubWindow* window : windows) {
        if (window != active) {
            ordered.push_back(window);
        }
    }
    // The active window may be minimised and so not part of the arrangement. It is then not moved,
    // though it is activated again at the end.
    if (active != nullptr && std::find(windows.begin(), windows.end(), active) != windows.end()) {
        ordered.push_back(active);
    }
    QPoint at(0, 0);
    for (QMdiSubWindow* window : ordered) {
        // The preferred size is cut to the area and then raised to the window's minimum. The
        // minimum has the last word, so in a small area a window may still be larger than the
        // area.
        const QSize size = window->sizeHint().boundedTo(domain).expandedTo(window->minimumSizeHint());
        // In an 800 by 600 area with windows of 500 by 400 and a step of 20, the offsets run from
        // 0 to 200, since 200 + 400 just fits. The twelfth window would need 620 in height and
        // starts again at the top left.
        if (at.x() + size.width() > domain.width() || at.y() + size.height() > domain.height()) {
            at = QPoint(0, 0);
        }
        window->setGeometry(QRect(at, size));
        window->raise();
        at += QPoint(step, step);
    }
    if (active != nullptr) {
        area.setActiveSubWindow(active);
    }
}

// Divides the area among the shown windows that are not minimised, in opening order. Horizontally,
// three windows become three full-width rows; otherwise they become three full-height columns.
void CMainFrame::TileWindows(bool horizontally) {
    QMdiArea& area = GetMdiArea();
    const std::vector<QMdiSubWindow*> windows = ShownSubWindows(area, /*minimized=*/false);
    if (windows.empty()) {
        return;
    }
    RestoreMaximized(windows);
    // Up to three windows share the area in one direction; more make a grid
    // whose lines (rows when tiling horizontally, columns otherwise) hold
    // as even a share as they can, the first lines the fewer windows.
    const int count = static_cast<int>(windows.size());
    // The grid gets the square root of the count, rounded up, as its number of lines: 4 windows
    // make 2 lines, 5 make 3, and 10 make 4.
    const int lines = count <= kTileSingleLineMost ? count : static_cast<int>(std::ceil(std::sqrt(count)));
    const QRect domain(QPoint(0, 0), area.viewport()->size());
    int placed = 0;
    for (int line = 0; line < lines; ++line) {
        // Shares the windows still to be placed among the lines still to be filled. Five windows
        // in three lines give 5 / 3 = 1, then 4 / 2 = 2, then 2 / 1 = 2, so the division comes out
        // even at the last line and no window is left over.
        const int in_line = (count - placed) / (lines - line);
        for (int cell = 0; cell < in_line; ++cell) {
            QRect rect;
            if (horizontally) {
                // Both edges are computed from the full size instead of adding up a rounded
                // height. A height of 100 in three lines gives the edges 0, 33, 66 and 100, so
                // neighbours meet without a gap and the last line reaches the border.
                const int top = domain.height() * line / lines;
                const int bottom = domain.height() * (line + 1) / lines;
                const int left = domain.width() * cell / in_line;
                const int right = domain.width() * (cell + 1) / in_line;
                rect = QRect(left, top, right - left, bottom - top);
            } else {
                const int left = domain.width() * line / lines;
                const int right = domain.width() * (line + 1) / lines;
                const int top = domain.height() * cell / in_line;
                const int bottom = domain.height() * (cell + 1) / in_line;
                rect = QRect(left, top, right - left, bottom - top);
            }
            windows[static_cast<std::size_t>(placed)]->setGeometry(rect);
            ++placed;
        }
    }
}

void CMainFrame::ArrangeIcons() {
    QMdiArea& area = GetMdiArea();
    const std::vector<QMdiSubWindow*> icons = ShownSubWindows(area, /*minimized=*/true);
    // Left to right along the bottom, a row higher when a row is full.
    const QSize domain = area.viewport()->size();
    // The point holds the bottom edge of the current row, not the top of an icon. It starts at the
    // lower border of the area.
    QPoint at(0, domain.height());
    int row_height = 0;
    for (QMdiSubWindow* icon : icons) {
        const QSize size = icon->size();
        // The test for x above 0 keeps an icon wider than the area from starting a new row when
        // its row is still empty. With icons of 200 in a width of 500, the third would reach 600
        // and moves up a row.
        if (at.x() > 0 && at.x() + size.width() > domain.width()) {
            at = QPoint(0, at.y() - row_height);
            row_height = 0;
        }
        // The first icon of a row sets the height by which that row is placed and the next one is
        // raised.
        if (at.x() == 0) {
            row_height = size.height();
        }
        icon->move(at.x(), at.y() - row_height);
        at.rx() += size.width();
    }
}

// Fills in how one row of the connection list looks, asking the window behind it. A row whose
// pointer is null or no longer listed keeps the values it came with; the lookup has to stand
// before the first call on the window.
void CMainFrame::GetItemDisplay(SComboItemInfo* info) {
    auto* window = reinterpret_cast<CMDIChildBaseWnd*>(info->item_data);
    if (window == nullptr || FindConnectionItem(window) < 0) {
        return;
    }
    info->back_color = window->GetListItemBackColor();
    info->text_color = window->GetListItemTextColor();
    int image = info->image_index;
    // The text is kept in a member because info receives a pointer into it, which must still be
    // valid when the list draws. It holds until the next call replaces it.
    m_item_text = window->GetListItemText(image);
    info->text = m_item_text.GetString();
    info->image_index = image;
    // A row is bold when its window gives no text colour of its own.
    info->bold = info->text_color == kDefaultColor ? 1 : 0;
}

void CMainFrame::OnIdleTick() {
    // Posted, not sent: a busy query window handles the tick when it next
    // reads its queue.
    for (CMDIChildBaseWnd* window : GetConnectionWindows()) {
        if (window != nullptr) {
            PostMessage(window->GetHwnd(), WM_FRAME_COMMAND, kFrameCommandIdleMinute, 0);
        }
    }
}

// ---- Status bar and texts -----------------------------------------------------------

void CMainFrame::SetStatusText(const CString& text) {
    // Pane 0 is the separator entry at the head of kIndicators, the one used for messages. Texts
    // that arrive before Create has made the bar are dropped.
    if (m_status_bar != nullptr) {
        m_status_bar->SetPaneText(0, text);
    }
}

CString CMainFrame::GetMessageString(UINT id) {
    const CString key = CommandKey(id);
    return key.IsEmpty() ? CString() : MessagePromptOf(LangText(key));
}

// Takes the part after the last bar of a language text as the status prompt. "Save|Save file|Saves
// the active file" gives "Saves the active file". A text with no bar, or with its sole bar at the
// very start, has no prompt and gives an empty string.
CString CMainFrame::MessagePromptOf(const CString& text) {
    const int bar = text.ReverseFind(u'|');
    if (bar <= 0) {
        return {};
    }
    CString prompt = text.Mid(bar + 1);
    prompt.Trim();
    return prompt;
}

CString CMainFrame::GetToolTipText(UINT id) {
    const CString key = CommandKey(id);
    return key.IsEmpty() ? CString() : ToolTipOf(LangText(key), id);
}

// Takes the part between the first and the second bar as the tip and adds the command's shortcut
// in brackets. "Save|Save file|Saves the active file" becomes "Save file (Ctrl+S)" when that key
// is assigned. With one bar the rest of the text is used, with none the whole text.
CString CMainFrame::ToolTipOf(const CString& lang_text, UINT id) {
    CString text = lang_text;
    // The search starts at the second character, so a bar at the very beginning does not count as
    // a separator.
    const int first = text.Find(u'|', 1);
    if (first > 0) {
        const int next = text.Find(u'|', first + 1);
        text = next < 0 ? text.Mid(first + 1) : text.Mid(first + 1, next - first - 1);
    }
    text.Trim();
    CString shortcut;
    if (GetAcceleratorText(id, shortcut) && !shortcut.IsEmpty()) {
        text += u" (";
        text += shortcut;
        text += u')';
    }
    // The limit applies to the finished tip, so a long text can lose its shortcut.
    return text.Left(kMaxToolTipLength);
}

// ---- Commands and messages ----------------------------------------------------------

void CMainFrame::OnRegisterServer() {
    CLogin login(nullptr, this);
    login.Run(DBMS_NONE, nullptr, 0);
}

int CMainFrame::RunOptions(int page_id) {
    COptionsDlg options(this);
    if (CTarvonApp* app = m_services.app) {
        // The handler runs while the dialog may still be open. It captures the application pointer
        // and not the frame, and has the frame refreshed just when the theme has changed.
        options.SetAppliedHandler([app](bool theme_changed) { app->ApplyOptions(/*refresh_frame=*/theme_changed); });
    }
    return options.RunAtPage(page_id);
}

// Returns true for a command the frame has taken, even if there was nothing to do, and false for
// one it does not handle.
bool CMainFrame::OnCommand(UINT id) {
    switch (id) {
    case ID_REGISTER_SERVER:
        OnRegisterServer();
        return true;
    case ID_OPTIONS:
        RunOptions(IDD_OPTIONS_GENERAL);
        return true;
    case ID_NEXT_CONNECTION_WINDOW:
        OnNextConnectionWindow();
        return true;
    case ID_PREV_CONNECTION_WINDOW:
        OnPrevConnectionWindow();
        return true;
    case ID_ACTIVE_CONNECTIONS:
        OnSelectConnectionWindow();
        return true;
    case ID_VIEW_TOOLBAR:
        ToggleBar(m_tool_bar);
        return true;
    case ID_VIEW_STATUS_BAR:
        ToggleBar(m_status_bar);
        return true;
    case ID_WINDOW_CASCADE:
        CascadeWindows();
        return true;
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_TILE_VERT:
        TileWindows(/*horizontally=*/id == ID_WINDOW_TILE_HORZ);
        return true;
    case ID_WINDOW_ARRANGE:
        ArrangeIcons();
        return true;
    case ID_VIEW_APP_LOG:
        OnViewAppLog();
        return true;
    case ID_Q_CONNECT:
        OnQuickConnect();
        return true;
    case ID_TEMPLATES:
        ToggleFileBrowser();
        return true;
    case ID_INSERT_TEMPLATE:
    case ID_INSERT_REPLACE_PARAMS:
    case ID_INSERT_IN_NEW_SCRIPT_TAB:
    case ID_TEMPLATE_OPEN_FILE:
    case ID_TEMPLATE_REFRESH:
    case ID_TEMPLATE_NEW_FILE:
    case ID_TEMPLATE_NEW_FOLDER:
    case ID_TEMPLATE_NEW_ROOT_FOLDER:
        // The file browser pane is made on first use. Until then its commands count as not
        // handled.
        return m_templates != nullptr && m_templates->OnCommand(id);
    case ID_SQL_HISTORY:
        // At the mouse, whether the command came from a menu, a button or
        // a key.
        if (m_history != nullptr) {
            m_history->ShowAt(QCursor::pos());
        }
        return true;
    default:
        // Turns an id of the window list back into a position in SteppedWindows, the same order
        // FillWindowList numbered them in. The list is read anew, so a window closed since the
        // popup was filled may leave the index past the end; the command is then taken without
        // effect.
        if (id >= ID_WINDOW_LIST_FIRST && id < ID_WINDOW_LIST_FIRST + kWindowListMost) {
            const std::vector<QMdiSubWindow*> windows = SteppedWindows();
            const std::size_t index = id - ID_WINDOW_LIST_FIRST;
            if (index < windows.size()) {
                if (windows[index]->isMinimized()) {
                    windows[index]->showNormal();
                }
                GetMdiArea().setActiveSubWindow(windows[index]);
            }
            return true;
        }
        return false;
    }
}

// Sets the state of the commands the frame knows and returns true for them; the rest give false
// and leave the state as it was. Conditions here should be kept in step with those in OnCommand.
bool CMainFrame::OnUpdateCommand(UINT id, SCommandState& state) {
    switch (id) {
    case ID_REGISTER_SERVER:
    case ID_ACTIVE_CONNECTIONS:
    case ID_OPTIONS:
    case ID_Q_CONNECT:
        state.enabled = true;
        return true;
    case ID_VIEW_APP_LOG:
        state.enabled = m_services.app != nullptr;
        return true;
    case ID_TEMPLATES:
        state.enabled = true;
        state.checked = m_templates != nullptr && m_templates->isVisible();
        return true;
    case ID_INSERT_TEMPLATE:
    case ID_INSERT_REPLACE_PARAMS:
    case ID_INSERT_IN_NEW_SCRIPT_TAB:
    case ID_TEMPLATE_OPEN_FILE:
    case ID_TEMPLATE_REFRESH:
    case ID_TEMPLATE_NEW_FILE:
    case ID_TEMPLATE_NEW_FOLDER:
    case ID_TEMPLATE_NEW_ROOT_FOLDER:
        state.enabled = m_templates != nullptr && m_templates->IsCommandEnabled(id);
        return true;
    case ID_SQL_HISTORY:
        state.enabled = m_history != nullptr;
        return true;
    case ID_VIEW_TOOLBAR:
        // isHidden matches the test in ToggleBar, so the check mark and the next toggle agree even
        // while the frame itself is not shown.
        state.checked = m_tool_bar != nullptr && !m_tool_bar->isHidden();
        return true;
    case ID_VIEW_STATUS_BAR:
        state.checked = m_status_bar != nullptr && !m_status_bar->isHidden();
        return true;
    case ID_NEXT_CONNECTION_WINDOW:
    case ID_PREV_CONNECTION_WINDOW:
        state.enabled = SteppedWindows().size() > 1;
        return true;
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_TILE_VERT:
    case ID_WINDOW_ARRANGE:
        state.enabled = !GetMdiArea().subWindowList().isEmpty();
        return true;
    default:
        if (id >= ID_WINDOW_LIST_FIRST && id < ID_WINDOW_LIST_FIRST + kWindowListMost) {
            const std::vector<QMdiSubWindow*> windows = SteppedWindows();
            const std::size_t index = id - ID_WINDOW_LIST_FIRST;
            state.enabled = index < windows.size();
            // The bounds test stands first, so windows is not read past its end when the list has
            // become shorter.
            state.checked = state.enabled && windows[index] == GetMdiArea().currentSubWindow();
            return true;
        }
        break;
    }
    return false;
}

// Creates the pane on first use and afterwards just shows it again. The unique_ptr deletes the
// pane if Create fails, and m_app_log stays null, so the next command makes a new attempt.
void CMainFrame::OnViewAppLog() {
    CTarvonApp* app = m_services.app;
    TW_CHECK(app != nullptr, "the application log pane shows the application's log");
    if (m_app_log == nullptr) {
        auto pane = std::make_unique<CAppLogWnd>(app->GetLogDataSet());
        if (!pane->Create(CString(LangText(u"ApplicationLog")), this, kAppLogPaneId)) {
            return;
        }
        m_app_log = pane.release();
        addDockWidget(Qt::BottomDockWidgetArea, m_app_log);
    }
    // Waiting log entries are moved into the data before the pane is synchronised; otherwise it
    // would open without the latest ones.
    app->DrainLogQueue();
    m_app_log->show();
    m_app_log->SyncWithData();
}

void CMainFrame::ToggleFileBrowser() {
    if (m_templates == nullptr) {
        auto pane = std::make_unique<CTemplateManagerWnd>(m_services.app);
        if (!pane->Create(CString(LangText(u"FileBrowser")), this, kTemplatePaneId)) {
            return;
        }
        m_templates = pane.release();
        addDockWidget(Qt::LeftDockWidgetArea, m_templates);
        // Hidden on purpose: the toggle at the end shows a hidden pane, so the first command opens
        // it. Without this line a new pane that was already showing would be hidden at once.
        m_templates->hide();
        m_templates->FillRootFolders();
    }
    m_templates->setVisible(m_templates->isHidden());
}

void CMainFrame::OnQuickConnect() {
    // One list at a time; a second request while it is open changes nothing. The pointer is
    // cleared by DestroyQuickConnect.
    if (m_quick_connect != nullptr) {
        return;
    }
    // The list opens 2 pixels below the connection button, or at the frame's top left corner if
    // the toolbar has no such button.
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (const KNewToolButton* button = m_tool_bar != nullptr ? m_tool_bar->FindButton(ID_NEW_CONNECTION) : nullptr) {
        at = button->mapToGlobal(QPoint(0, button->height() + 2));
    }
    m_quick_connect = new DlgQuickConnect(this, GetHwnd());
    m_quick_connect->ShowAt(at);
}

// The pointer is cleared at once although the object is deleted later, so OnFrameCommand ignores
// messages that still arrive and a new list can be opened straight away.
void CMainFrame::DestroyQuickConnect() {
    if (m_quick_connect != nullptr) {
        // It may be the sender of the message being handled.
        m_quick_connect->deleteLater();
        m_quick_connect = nullptr;
    }
}

// Handles the choice made in the quick-connect list, with the row number in row_param. The list
// closes in each case: a row outside the data, such as -1, closes it and does nothing more.
// Without an open list the message is ignored.
void CMainFrame::OnFrameCommand(WPARAM code, LPARAM row_param) {
    if (m_quick_connect == nullptr) {
        return;
    }
    const SDBDataSet& rows = m_quick_connect->GetRows();
    const int row = static_cast<int>(row_param);
    const bool has_row = row >= 0 && row < rows.GetRowCount();
    // The row's fields outlive the popup, which goes first.
    const DBMS_TYPE dbms_type = has_row ? rows.GetInt(row, kQuickColumnDbmsType) : DBMS_NONE;
    const CString server = has_row ? CString(rows.GetText(row, kQuickColumnServer)) : CString();
    const CString database = has_row ? CString(rows.GetText(row, kQuickColumnDatabase)) : CString();
    const CString user = has_row ? CString(rows.GetText(row, kQuickColumnUser)) : CString();
    const CString scrambled = has_row ? CString(rows.GetText(row, kQuickColumnPassword)) : CString();
    const CString options = has_row ? CString(rows.GetText(row, kQuickColumnOptions)) : CString();
    const bool production = has_row && rows.GetInt(row, kQuickColumnProduction) > 0;
    DestroyQuickConnect();
    if (!has_row) {
        return;
    }
    if (code == kQuickConnectConnect) {
        CString password;
        // A stored password is used as it is kept. The user is asked just when a user name is
        // present without one; with neither, there is no one to ask for and the empty value is
        // passed on. Cancelling the question opens no window, and the list is already gone by
        // then.
        if (!scrambled.IsEmpty() || user.IsEmpty()) {
            UnscrambleHex(password, scrambled.GetString());
        } else {
            CInputDlg ask(this);
            ask.m_password = true;
            ask.m_prompt = CString(u" Please type password for: ") + user + u" on " + server;
            if (ask.exec() != QDialog::Accepted) {
                return;
            }
            password = ask.m_value;
        }
        CTarvonApp* app = m_services.app;
        TW_CHECK(app != nullptr, "the quick-connect list opens query windows through the application");
        app->OpenQueryWindow(dbms_type, server.GetString(), database.GetString(), user.GetString(),
                             password.GetString(), options.GetString(), /*direct=*/true, production);
    } else if (code == kQuickConnectEdit) {
        // Editing opens the login dialog with the row's server type and server name filled in as
        // its start values.
        CLogin login(nullptr, this);
        login.Run(dbms_type, server.GetString(), 0);
    }
}

void CMainFrame::ToggleBar(QWidget* bar) {
    if (bar != nullptr) {
        bar->setVisible(bar->isHidden());
    }
}

// Receives the window messages that event passes on. Of these, WM_COPYDATA has an answer the
// sender waits for; the others, and messages not known here, return 0.
LRESULT CMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_RUN_COMMAND_LINE:
        OnRunCommandLine();
        return 0;
    case WM_APP_LOG_PENDING:
        if (CTarvonApp* app = m_services.app) {
            app->DrainLogQueue();
        }
        if (m_app_log != nullptr) {
            m_app_log->SyncWithData();
        }
        return 0;
    case WM_FRAME_COMMAND:
        OnFrameCommand(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

LRESULT CMainFrame::OnCopyData(const COPYDATASTRUCT* data) {
    // Emptied first, so a message without data does not leave an earlier command line to be run
    // again.
    m_received_command_line.Empty();
    if (data != nullptr && data->lpData != nullptr) {
        const auto* text = static_cast<const char16_t*>(data->lpData);
        // The size is given in bytes: 12 bytes are 6 characters. The loop stops there or at a null
        // character, whichever comes first, so the text need not be terminated. It is copied
        // because the sender's buffer is valid just during this message.
        const DWORD length = data->cbData / sizeof(char16_t);
        for (DWORD index = 0; index < length && text[index] != u'\0'; ++index) {
            m_received_command_line += text[index];
        }
    }
    // Run once the sender has its answer and has gone.
    PostMessage(GetHwnd(), WM_RUN_COMMAND_LINE, 0, 0);
    return TRUE;
}

// Carries out the line that OnCopyData stored. With the O switch the frame comes to the front and
// the file opens in the active window; an O without a path does nothing. Other lines go to the
// application whole, and an empty one is ignored.
void CMainFrame::OnRunCommandLine() {
    CTarvonApp* app = m_services.app;
    if (app == nullptr) {
        return;
    }
    const KCommandLine line(m_received_command_line);
    if (line.HasSwitch(u'O')) {
        const CString path = line.GetSwitchValue(u'O');
        if (!path.IsEmpty()) {
            if (isMinimized()) {
                showNormal();
            }
            raise();
            activateWindow();
            app->OpenFileInActiveWindow(path);
        }
        return;
    }
    if (!m_received_command_line.IsEmpty()) {
        app->RunCommandLine(m_received_command_line);
    }
}

bool CMainFrame::event(QEvent* event) {
    // Messages sent or posted to the frame arrive as Qt events and are taken out before the
    // ordinary event handling.
    if (HandleMessageEvent(event)) {
        return true;
    }
    // The frame words the prompts of highlighted commands itself
    // (OnMenuSelect); Qt's own status tips, empty for every action, would
    // clear the prompt of any menu opened from the menu bar.
    if (event->type() == QEvent::StatusTip) {
        return true;
    }
    if (event->type() == QEvent::WindowActivate) {
        // Files may have changed while another program had the focus.
        SendToDescendants(WM_CHECK_FILE_CHANGES);
    }
    if (event->type() == QEvent::ThemeChange) {
        // The system's settings changed: the connection windows re-read what
        // depends on them, and the toolbar keeps its button sizes.
        for (CMDIChildBaseWnd* window : GetConnectionWindows()) {
            PostMessage(window->GetHwnd(), WM_FRAME_COMMAND, kFrameCommandSettingsChanged, 0);
        }
        if (m_tool_bar != nullptr) {
            m_tool_bar->SetSizes(QSize(kToolButtonSize, kToolButtonSize), QSize(kToolImageSize, kToolImageSize));
        }
    }
    // Activation and theme changes are passed on after the frame's own work, as the framework has
    // its own handling of them.
    return CNewMDIFrameWnd::event(event);
}

void CMainFrame::SendToDescendants(UINT message) {
    for (QWidget* widget : findChildren<QWidget*>()) {
        // The message interface is a separate base beside QWidget, so a cross cast is needed to
        // find the widgets that have it. findChildren searches all levels below the frame.
        if (auto* target = dynamic_cast<KQtMessageTarget*>(widget)) {
            SendMessage(target->GetHwnd(), message, 0, 0);
        }
    }
}

void CMainFrame::SavePlacement() {
    WINDOWPLACEMENT placement;
    // Saves the size the frame has when it is not maximised, so restoring it later gives a
    // sensible size. Where Qt has no valid normal geometry, the present one is used.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    // Right and bottom are computed as start plus size because a Windows rectangle excludes them,
    // while QRect::right() is one less: left 100 and width 800 must give 900, not 899.
    placement.rcNormalPosition = {normal.left(), normal.top(), normal.left() + normal.width(),
                                  normal.top() + normal.height()};
    placement.showCmd = isMaximized() ? SW_SHOWMAXIMIZED : 1;
    SaveWindowPlacement(placement, kMainFramePlacementName);
}

// ---- Closing ------------------------------------------------------------------------

void CMainFrame::SaveHistory() {
    if (m_history == nullptr) {
        return;
    }
    CString error;
    // A failure is logged and not shown, so it does not hold up the closing of the program.
    if (!m_history->ReadWriteHistoryFile(BuildConfigFilePath(kHistoryFileName), /*save=*/true, &error)) {
        KLog(kLogError) << error;
    }
}

// Used when no session handler is set. As no save callback is passed, windows that can be saved in
// a session are asked about their scripts but stay open here; the remaining child windows are
// closed. Returns false if one of them refuses.
bool CMainFrame::CloseOwnChildFrames(bool session_command) {
    std::vector<SChildCloseEntry> entries;
    for (QMdiSubWindow* sub_window : GetMdiArea().subWindowList(QMdiArea::CreationOrder)) {
        auto* child = dynamic_cast<CMDIChildBaseWnd*>(sub_window);
        if (child == nullptr) {
            continue;
        }
        SChildCloseEntry entry;
        entry.frame = child;
        entry.can_save_in_session = child->CanSaveInSession();
        // The question to one window may run a dialog during which another is destroyed. A window
        // that is gone has nothing left to save and counts as agreement.
        QPointer<CMDIChildBaseWnd> guarded(child);
        entry.save_modified_scripts = [guarded](bool to_session) {
            return guarded.isNull() || guarded->SaveModifiedScripts(!to_session);
        };
        entries.push_back(std::move(entry));
    }
    return CloseChildFrames(entries, /*to_session=*/false, session_command, nullptr);
}

// Asks the child windows first, through the session handler if one is set. On a refusal the event
// is ignored and the idle timer keeps running, so the frame works on as before. On agreement the
// timer stops and placement and history are saved before m_on_close_accepted runs, so what that
// callback does finds them already written.
void CMainFrame::closeEvent(QCloseEvent* event) {
    const bool allowed = m_close_session_windows ? m_close_session_windows(/*session_command=*/false)
                                                 : CloseOwnChildFrames(/*session_command=*/false);
    // Whatever the answer, the quick-connect list goes.
    DestroyQuickConnect();
    if (!allowed) {
        event->ignore();
        return;
    }
    if (m_idle_timer != nullptr) {
        m_idle_timer->stop();
    }
    SavePlacement();
    SaveHistory();
    CloseFindDialogs();
    if (m_on_close_accepted) {
        m_on_close_accepted();
    }
    event->accept();
}
