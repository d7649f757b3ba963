// The query window's script files: opening (from the Open dialog, the
// recent-file list, a drop), finding a file that is open already, Insert
// File, closing the other tabs, the script tab bar's menu and the reload of
// files another program changed.

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <string>

#include "editor/gui/edit_obj_view.h"
#include "editor/script_file.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/lang_text.h"
#include "framework/new_menu.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/recent_files.h"
#include "windows/tab_bar_view.h"

namespace {

constexpr char16_t kUnableToLoadFile[] = u"Unable to load file: ";
constexpr char16_t kUnableToReadFile[] = u"Unable to read file: ";
// The popup's position among the submenus of the context menu resource. ShowScriptTabsMenu trims
// and shows the popup by this same index, so it has to follow any reordering of the resource.
constexpr int kScriptTabsPopup = 16;
// Items of the script tab bar's popup that are its own.
constexpr int kScriptTabsPopupItems = 7;
// Marks the actions a dynamic menu put in, so the next filling takes them
// out again.
constexpr char kDynamicItemProperty[] = "tw_dynamic_item";
// Set on a menu once its aboutToShow signal is connected, so that further query windows do not
// connect it again and fill it several times.
constexpr char kDynamicHookProperty[] = "tw_dynamic_hooked";
// The query window activated last, kept by each menu every query window
// shares (a QPointer<QObject>, null once that window is gone).
constexpr char kActiveFrameProperty[] = "tw_active_frame";

// The path a file is known by: links resolved and "." and ".." gone; for a
// file that does not exist (yet), its absolute path.
QString CanonicalPath(const CString& path) {
    const QFileInfo info(ToQString(path));
    const QString canonical = info.canonicalFilePath();
    // Qt returns an empty canonical path for a file that does not exist, hence the second choice.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Collects the lines of a file for Insert File.
class KLineCollector final : public IScriptLineSink {
public:
    void AppendLine(std::u16string_view text) override {
        // The break goes before each line but the first, so "a" and "b" give "a\nb" with none at
        // the end. Counting lines instead of testing for empty text keeps a blank first line: ""
        // and "b" give "\nb".
        if (m_lines > 0) {
            m_text += u"\n";
        }
        m_text += CString(text);
        ++m_lines;
    }
    const CString& GetText() const {
        return m_text;
    }

private:
    CString m_text;
    int m_lines = 0;
};

// Removes what an earlier filling put into the menu.
void RemoveDynamicItems(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->property(kDynamicItemProperty).toBool()) {
            menu.removeAction(action);
            // Separators belong to one filling and are deleted; the other marked actions come from
            // the command registry, which hands them out again at the next filling.
            if (action->isSeparator()) {
                action->deleteLater();
            }
        }
    }
}

} // namespace

// ---- Opening and finding ----------------------------------------------------------------------

CEditObjView* CChildFrame::FindOpenScript(const CString& path) const {
    // Compares resolved paths on both sides, so a script opened through a link is found by its
    // real path, too. An empty path matches nothing, as scripts without a file have one as well.
    if (path.IsEmpty()) {
        return nullptr;
    }
    const QString wanted = CanonicalPath(path);
    for (int index = 0; index < GetScriptCount(); ++index) {
        CEditObjView* view = GetScriptView(index);
        if (view == nullptr) {
            continue;
        }
        const CString& file = view->GetTextBuffer()->GetFilePath();
        if (!file.IsEmpty() && CanonicalPath(file) == wanted) {
            return view;
        }
    }
    return nullptr;
}

// Brings the tab to the front if the file is open already; otherwise makes a tab, loads the file
// into it and scans its directives. Returns null when the load failed or was cancelled.
CEditObjView* CChildFrame::OpenScriptFile(const CString& path, bool add_to_recent) {
    if (path.IsEmpty()) {
        return nullptr;
    }
    if (CEditObjView* open = FindOpenScript(path)) {
        m_script_tabs->SelectTab(m_script_tabs->FindTabByWindow(open), /*set_focus=*/true);
        return open;
    }
    CEditObjView* view = NewScriptTab(FromQString(QFileInfo(ToQString(path)).fileName()), -1);
    if (view == nullptr) {
        return nullptr;
    }
    // The view may be destroyed while the load is going on; the pointer tells whether it may still
    // be used afterwards.
    const QPointer<CEditObjView> alive(view);
    bool cancelled = false;
    if (!view->LoadScript(path, &cancelled)) {
        if (alive.isNull()) {
            return nullptr;
        }
        // The tab made for the file goes again: a cancelled load leaves the
        // window as it was.
        const int index = m_script_tabs->FindTabByWindow(view);
        // The window keeps at least one script tab, so when the new tab is the only one it stays
        // open.
        if (GetScriptCount() > 1) {
            CloseScriptTab(index, /*activate=*/true);
        }
        if (!cancelled) {
            TwMessageBox(CString(kUnableToLoadFile) + path, MB_OK | MB_ICONEXCLAMATION);
        }
        return nullptr;
    }
    // Reached after a successful load, so a file that could not be read does not enter the recent
    // list. A file that was open already returned earlier and does not move up in it.
    if (add_to_recent) {
        AddRecentFile(path);
    }
    m_script_tabs->SetTabText(m_script_tabs->FindTabByWindow(view), view->GetTextBuffer()->GetTitle());
    ScanScriptDirectives(view);
    return view;
}

// Each path goes through the host's notice and OpenScriptFile, the same way a choice from the
// recent-file menu does. A file that fails to load does not keep the following ones from opening.
void CChildFrame::OpenDroppedFiles(const std::vector<CString>& paths) {
    m_host->ActivateFrame();
    for (const CString& path : paths) {
        m_host->OnScriptFileChosen(path);
        OpenScriptFile(path, /*add_to_recent=*/true);
    }
}

// One local file among the dragged items is enough to accept the drag; dropEvent sorts out the
// rest.
void CChildFrame::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void CChildFrame::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data == nullptr || !data->hasUrls()) {
        event->ignore();
        return;
    }
    std::vector<CString> paths;
    // Web addresses dropped together with files are passed over. If no local file is left, the
    // drop is refused.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(FromQString(url.toLocalFile()));
        }
    }
    if (paths.empty()) {
        event->ignore();
        return;
    }
    // Accepted before the files are opened, because opening may stop at a message box while the
    // source of the drag waits for the answer.
    event->acceptProposedAction();
    OpenDroppedFiles(paths);
}

// ---- Insert File ------------------------------------------------------------------------------

bool CChildFrame::InsertScriptFile(const CString& path) {
    CEditObjView* view = GetActiveScriptView();
    if (view == nullptr || path.IsEmpty()) {
        return false;
    }
    // The file is collected in memory first, so a read that fails halfway inserts nothing into the
    // script.
    KLineCollector lines;
    SScriptFileInfo info;
    if (!ReadScriptFile(path.GetString(), lines, info)) {
        TwMessageBox(CString(kUnableToReadFile) + path, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    view->InsertText(lines.GetText(), INS_CARET_AFTER);
    view->setFocus();
    return true;
}

bool CChildFrame::InsertFileFromDialog() {
    const CString filter = m_host->GetScriptFileFilter();
    KFileDialog dialog(/*open=*/true, u"sql", u"", filter.GetString(), this);
    const CString folder = m_host->GetScriptFolder();
    if (!folder.IsEmpty()) {
        dialog.setDirectory(ToQString(folder));
    }
    // This window may be destroyed while the file dialog is open; the member call below needs it
    // alive.
    const QPointer<CChildFrame> alive(this);
    if (dialog.Run() != QDialog::Accepted || alive.isNull()) {
        return false;
    }
    return InsertScriptFile(dialog.GetPathName());
}

// ---- Closing ----------------------------------------------------------------------------------

bool CChildFrame::CloseOtherScriptTabs() {
    // Returns false as soon as one tab refuses to close; tabs closed until then stay closed.
    // Without an active script there is nothing to keep, and nothing is closed.
    CEditObjView* keep = GetActiveScriptView();
    if (keep == nullptr) {
        return true;
    }
    // Goes from the last tab to the first, so closing one does not shift those still to be
    // visited. With tabs 0 to 3 and tab 1 kept, the order is 3, 2, 0.
    for (int index = GetScriptCount() - 1; index >= 0; --index) {
        CEditObjView* view = GetScriptView(index);
        if (view == nullptr || view == keep) {
            continue;
        }
        // The tab is shown before it is closed, so if the close is refused the user is looking at
        // the script concerned.
        m_script_tabs->SelectTab(index, /*set_focus=*/false);
        if (!CloseScriptTab(index, /*activate=*/false)) {
            return false;
        }
    }
    // Found by its window, since its index has changed if tabs before it were closed.
    m_script_tabs->SelectTabByWindow(keep);
    keep->setFocus();
    return true;
}

// ---- Files changed on disk --------------------------------------------------------------------

void CChildFrame::CheckFileChanges() {
    for (int index = 0; index < GetScriptCount(); ++index) {
        CEditObjView* view = GetScriptView(index);
        if (view == nullptr) {
            continue;
        }
        CTextBuffer& buffer = *view->GetTextBuffer();
        // A copy, not a reference into the buffer, because the path is used again after the reload
        // has worked on that buffer.
        const CString path = buffer.GetFilePath();
        // A file that is gone has nothing to reload; its script keeps its text.
        if (path.IsEmpty() || !QFileInfo::exists(ToQString(path)) || !buffer.IsFileChangedOnDisk()) {
            continue;
        }
        // The question box runs an event loop in which the tab may be closed. The loop reads the
        // script count and the view afresh at each step for the same reason.
        const QPointer<CEditObjView> alive(view);
        CString question = path;
        question += u"\r\n\r\n";
        question += LangText(u"FileChanged");
        if (TwMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES || alive.isNull()) {
            continue;
        }
        bool cancelled = false;
        if (!view->LoadScript(path, &cancelled)) {
            if (!cancelled) {
                TwMessageBox(CString(kUnableToLoadFile) + path, MB_OK | MB_ICONEXCLAMATION);
            }
            // A failed or cancelled reload moves on to the next script; the tab is not closed,
            // unlike in OpenScriptFile.
            continue;
        }
        ScanScriptDirectives(view);
    }
}

// ---- Menus ------------------------------------------------------------------------------------

void CChildFrame::ShowScriptTabsMenu(const QPoint& screen_point) {
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, m_host->GetCommandRegistry())) {
        return;
    }
    // A fresh copy of the menu each time holds only its own seven items.
    if (CNewMenu* popup = menu.GetSubMenu(kScriptTabsPopup)) {
        QMenu* items = popup->GetMenu();
        // Takes entries off the end until seven are left, so a popup with ten loses its last
        // three. The popup's own items must therefore come first in the resource.
        while (items != nullptr && items->actions().size() > kScriptTabsPopupItems) {
            items->removeAction(items->actions().back());
        }
    }
    menu.TrackSubMenu(kScriptTabsPopup, screen_point, this, /*return_command=*/false);
}

void CChildFrame::FillRecentFilesMenu(QMenu& menu) {
    // The registry is taken from the menu, not from a query window, so the list can be filled even
    // when the window activated last is gone.
    const CNewMenu* owner = CNewMenu::FromMenu(&menu);
    KCommandRegistry* registry = owner != nullptr ? owner->GetCommandRegistry() : nullptr;
    RemoveDynamicItems(menu);
    if (registry == nullptr) {
        return;
    }
    QAction* first = registry->FindAction(ID_RECENT_FILE_FIRST);
    // The first recent entry is a fixed item. It marks the place for the others and stays when
    // there are no files, to show the "NoFiles" caption.
    if (first == nullptr || !menu.actions().contains(first)) {
        return;
    }
    const std::vector<CString> files = ReadRecentFiles();
    // Limited to the number of command ids set aside for recent files; entries beyond that get no
    // menu item.
    const int count = std::min<int>(static_cast<int>(files.size()), ID_RECENT_FILE_LAST - ID_RECENT_FILE_FIRST + 1);
    const QList<QAction*> actions = menu.actions();
    const int at = static_cast<int>(actions.indexOf(first));
    // Null when the first entry is the last item of the menu; insertAction then appends. Inserting
    // before the same action each time keeps the files in list order.
    QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
    // Starts at 1 because the fixed item shows file 0: three files add two actions.
    for (int index = 1; index < count; ++index) {
        // The caption is a placeholder; OnUpdateFileCommand supplies the number and path when the
        // registry updates its actions below.
        QAction& action = registry->GetAction(static_cast<UINT>(ID_RECENT_FILE_FIRST + index), CString(u":"));
        action.setProperty(kDynamicItemProperty, true);
        menu.insertAction(before, &action);
    }
    registry->UpdateActions();
}

// Connects the recent-file and admin menus so they are filled just before they open. A menu is
// found through the action that is fixed in it. Later calls from other windows redirect the admin
// menu to themselves.
void CChildFrame::HookDynamicMenus() {
    KCommandRegistry* registry = m_host->GetCommandRegistry();
    if (registry == nullptr) {
        return;
    }
    for (const UINT id : {UINT(ID_RECENT_FILE_FIRST), UINT(ID_ADMIN_FIRST)}) {
        QAction* action = registry->FindAction(id);
        if (action == nullptr) {
            continue;
        }
        for (QObject* owner : action->associatedObjects()) {
            auto* menu = qobject_cast<QMenu*>(owner);
            if (menu == nullptr) {
                continue;
            }
            // Stored before the check for an earlier hook, since a menu that is hooked already
            // still has to learn which window is active now.
            menu->setProperty(kActiveFrameProperty, QVariant::fromValue(QPointer<QObject>(this)));
            if (menu->property(kDynamicHookProperty).toBool()) {
                continue;
            }
            menu->setProperty(kDynamicHookProperty, true);
            // The menu is the context object, so the connection ends with it. The lambda holds no
            // pointer to this window, because the shared menu can outlive it.
            QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, id] {
                // Read when the menu opens, not when it was hooked, so the window activated last
                // is served. If that one is gone the pointer is null and the admin menu is left as
                // it is.
                const QPointer<QObject> active = menu->property(kActiveFrameProperty).value<QPointer<QObject>>();
                if (id == ID_RECENT_FILE_FIRST) {
                    FillRecentFilesMenu(*menu);
                } else if (auto* frame = dynamic_cast<CChildFrame*>(active.data())) {
                    frame->FillAdminMenu(*menu);
                }
            });
        }
    }
}

// ---- Commands ---------------------------------------------------------------------------------

bool CChildFrame::OnFileCommand(UINT id) {
    if (id >= ID_RECENT_FILE_FIRST && id <= ID_RECENT_FILE_LAST) {
        // The list is read again at the time of the command. An entry beyond its end does nothing
        // but still counts as handled, as the id belongs to this range.
        const std::vector<CString> files = ReadRecentFiles();
        const size_t entry = id - ID_RECENT_FILE_FIRST;
        if (entry < files.size()) {
            const CString path = files[entry];
            m_host->OnScriptFileChosen(path);
            OpenScriptFile(path, /*add_to_recent=*/true);
        }
        return true;
    }
    switch (id) {
    case ID_INSERT_FILE:
        InsertFileFromDialog();
        return true;
    case ID_CLOSE_OTHER_TABS:
        CloseOtherScriptTabs();
        return true;
    default:
        return false;
    }
}

bool CChildFrame::OnUpdateFileCommand(UINT id, SCommandState& state) {
    if (id >= ID_RECENT_FILE_FIRST && id <= ID_RECENT_FILE_LAST) {
        const std::vector<CString> files = ReadRecentFiles();
        const size_t entry = id - ID_RECENT_FILE_FIRST;
        // Entry 0 of an empty list ends up here and shows the "NoFiles" caption in the menu's
        // fixed item.
        if (entry >= files.size()) {
            state.enabled = false;
            state.text = TranslateCaption(u"NoFiles");
            return true;
        }
        // "1 path": the number is the entry's key.
        state.text.Format(u"&%d %s", static_cast<int>(entry + 1), files[entry].GetString());
        state.enabled = true;
        return true;
    }
    switch (id) {
    case ID_INSERT_FILE:
        // Both checks matter: there may be no active script, and one that cannot be edited must
        // not receive the file's text.
        state.enabled = GetActiveScriptView() != nullptr && GetActiveScriptView()->IsEditable();
        return true;
    case ID_CLOSE_OTHER_TABS:
        state.enabled = GetScriptCount() > 1;
        return true;
    default:
        return false;
    }
}
