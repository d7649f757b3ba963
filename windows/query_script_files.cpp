// The query window's script files: opening (from the Open dialog, the
// recent-file list, a drop), finding a file that is open already, Insert
// File, closing the other tabs, the script tab bar's menu and the reload of
// files another program changed.

#include "windows/query_script_files.h"

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <cstdint>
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
#include "windows/command_table.h"
#include "windows/dynamic_menu.h"
#include "windows/query_templates.h"
#include "windows/recent_files.h"
#include "windows/tab_bar_view.h"

namespace {

constexpr char16_t kUnableToLoadFile[] = u"Unable to load file: ";
constexpr char16_t kUnableToReadFile[] = u"Unable to read file: ";
// Insert File reads on the window thread: no more than this.
constexpr std::int64_t kInsertFileByteLimit = std::int64_t{16} * 1024 * 1024;
constexpr std::int64_t kBytesPerMegabyte = 1024 * 1024;
constexpr int kScriptTabsPopup = 16;
// Items of the script tab bar's popup that are its own.
constexpr int kScriptTabsPopupItems = 7;

// The path a file is known by: links resolved and "." and ".." gone; for a
// file that does not exist (yet), its absolute path.
QString CanonicalPath(const CString& path) {
    const QFileInfo info(ToQString(path));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// A pipe, a device, a socket or a folder in a script file's place is not
// read: said in a box that starts with `failure` and the path, with why.
// True when it was refused.
bool RefuseNonScriptFile(const char16_t* failure, const CString& path) {
    const CString reason = NotAScriptFileReason(path.GetString());
    if (reason.IsEmpty()) {
        return false;
    }
    CString text = CString(failure) + path;
    text += u"\r\n\r\n";
    text += reason;
    TwMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// Collects the lines of a file for Insert File.
class KLineCollector final : public IScriptLineSink {
public:
    void AppendLine(std::u16string_view text) override {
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
            if (action->isSeparator()) {
                action->deleteLater();
            }
        }
    }
}

} // namespace

KQueryScriptFiles::KQueryScriptFiles(CChildFrame& frame) : m_frame(frame) {
}

// ---- Opening and finding ----------------------------------------------------------------------

CEditObjView* KQueryScriptFiles::FindOpenScript(const CString& path) const {
    if (path.IsEmpty()) {
        return nullptr;
    }
    const QString wanted = CanonicalPath(path);
    for (int index = 0; index < m_frame.GetScriptCount(); ++index) {
        CEditObjView* view = m_frame.GetScriptView(index);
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

CEditObjView* KQueryScriptFiles::OpenScriptFile(const CString& path, bool add_to_recent, bool quiet) {
    CTabBarView& tabs = m_frame.GetScriptTabs();
    if (path.IsEmpty()) {
        return nullptr;
    }
    if (CEditObjView* open = FindOpenScript(path)) {
        tabs.SelectTab(tabs.FindTabByWindow(open), /*set_focus=*/true);
        return open;
    }
    // A file that is not there (its folder not mounted) or cannot be read
    // gets no tab: the window's only tab, as at the start of a session, could
    // not be closed again and would stay behind as a blank script in the
    // file's name.
    if (RefuseNonScriptFile(kUnableToLoadFile, path)) {
        return nullptr;
    }
    const QFileInfo info(ToQString(path));
    if (!info.isFile() || !info.isReadable()) {
        TwMessageBox(CString(kUnableToLoadFile) + path, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    CEditObjView* view = m_frame.NewScriptTab(FromQString(QFileInfo(ToQString(path)).fileName()), -1);
    if (view == nullptr) {
        return nullptr;
    }
    const QPointer<CEditObjView> alive(view);
    bool cancelled = false;
    if (!view->LoadScript(path, &cancelled, quiet)) {
        if (alive.isNull()) {
            return nullptr;
        }
        // The tab made for the file goes again: a cancelled load leaves the
        // window as it was.
        const int index = tabs.FindTabByWindow(view);
        if (m_frame.GetScriptCount() > 1) {
            m_frame.CloseScriptTab(index, /*activate=*/true);
        }
        if (!cancelled) {
            TwMessageBox(CString(kUnableToLoadFile) + path, MB_OK | MB_ICONEXCLAMATION);
        }
        return nullptr;
    }
    if (add_to_recent) {
        AddRecentFile(path);
    }
    tabs.SetTabText(tabs.FindTabByWindow(view), view->GetTextBuffer()->GetTitle());
    m_frame.GetTemplates().ScanScriptDirectives(view);
    return view;
}

void KQueryScriptFiles::OpenDroppedFiles(const std::vector<CString>& paths) {
    m_frame.GetHost().ActivateFrame();
    for (const CString& path : paths) {
        m_frame.GetHost().OnScriptFileChosen(path);
        OpenScriptFile(path, /*add_to_recent=*/true);
    }
}

std::vector<CString> KQueryScriptFiles::DroppedFiles(const QMimeData* data) {
    std::vector<CString> paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(FromQString(url.toLocalFile()));
        }
    }
    return paths;
}

CEditObjView* KQueryScriptFiles::RestoreScriptFile(const CString& name, const CString& path) {
    CEditObjView* view = OpenScriptFile(path);
    if (view == nullptr) {
        m_unopened_script_files.emplace_back(name, path);
    }
    return view;
}

bool KQueryScriptFiles::OpenScriptFiles() {
    IChildFrameHost& host = m_frame.GetHost();
    const CString filter = host.GetScriptFileFilter();
    KFileDialog dialog(/*open=*/true, u"sql", u"", filter.GetString(), &m_frame);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const CString folder = host.GetScriptFolder();
    if (!folder.IsEmpty()) {
        dialog.setDirectory(ToQString(folder));
    }
    const QPointer<CChildFrame> alive(&m_frame);
    if (dialog.Run() != QDialog::Accepted || alive.isNull()) {
        return false;
    }
    for (const QString& chosen : dialog.selectedFiles()) {
        const CString path = FromQString(chosen);
        host.OnScriptFileChosen(path);
        OpenScriptFile(path, /*add_to_recent=*/true);
    }
    return true;
}

// ---- Saving -----------------------------------------------------------------------------------

bool KQueryScriptFiles::SaveActiveScript(bool save_as) {
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr) {
        return false;
    }
    // The user asked to save: no question whether to.
    if (!view->SaveScript(save_as, /*silent=*/true)) {
        return false;
    }
    CTabBarView& tabs = m_frame.GetScriptTabs();
    const int index = tabs.FindTabByWindow(view);
    if (index >= 0) {
        tabs.SetTabText(index, view->GetTextBuffer()->GetTitle());
    }
    m_frame.GetHost().BroadcastFileChanges();
    return true;
}

// ---- Insert File ------------------------------------------------------------------------------

bool KQueryScriptFiles::InsertScriptFile(const CString& path) {
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr || path.IsEmpty()) {
        return false;
    }
    if (RefuseNonScriptFile(kUnableToReadFile, path)) {
        return false;
    }
    KLineCollector lines;
    SScriptFileInfo info;
    bool too_large = false;
    if (!ReadScriptFile(path.GetString(), lines, info, nullptr, kInsertFileByteLimit, &too_large)) {
        CString text = CString(kUnableToReadFile) + path;
        if (too_large) {
            text.AppendFormat(u"\r\n\r\nThe file is larger than %d MB, the most Insert File takes.",
                              static_cast<int>(kInsertFileByteLimit / kBytesPerMegabyte));
        }
        TwMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    view->InsertText(lines.GetText(), INS_CARET_AFTER);
    view->setFocus();
    return true;
}

bool KQueryScriptFiles::InsertFileFromDialog() {
    const CString filter = m_frame.GetHost().GetScriptFileFilter();
    KFileDialog dialog(/*open=*/true, u"sql", u"", filter.GetString(), &m_frame);
    const CString folder = m_frame.GetHost().GetScriptFolder();
    if (!folder.IsEmpty()) {
        dialog.setDirectory(ToQString(folder));
    }
    const QPointer<CChildFrame> alive(&m_frame);
    if (dialog.Run() != QDialog::Accepted || alive.isNull()) {
        return false;
    }
    return InsertScriptFile(dialog.GetPathName());
}

// ---- Closing ----------------------------------------------------------------------------------

bool KQueryScriptFiles::CloseOtherScriptTabs() {
    CTabBarView& tabs = m_frame.GetScriptTabs();
    CEditObjView* keep = m_frame.GetActiveScriptView();
    if (keep == nullptr) {
        return true;
    }
    for (int index = m_frame.GetScriptCount() - 1; index >= 0; --index) {
        CEditObjView* view = m_frame.GetScriptView(index);
        if (view == nullptr || view == keep) {
            continue;
        }
        tabs.SelectTab(index, /*set_focus=*/false);
        if (!m_frame.CloseScriptTab(index, /*activate=*/false)) {
            return false;
        }
    }
    tabs.SelectTabByWindow(keep);
    keep->setFocus();
    return true;
}

// ---- Files changed on disk --------------------------------------------------------------------

void KQueryScriptFiles::CheckFileChanges() {
    for (int index = 0; index < m_frame.GetScriptCount(); ++index) {
        CEditObjView* view = m_frame.GetScriptView(index);
        if (view == nullptr) {
            continue;
        }
        CTextBuffer& buffer = *view->GetTextBuffer();
        const CString path = buffer.GetFilePath();
        // A file that is gone has nothing to reload; its script keeps its text.
        if (path.IsEmpty() || !QFileInfo::exists(ToQString(path)) || !buffer.IsFileChangedOnDisk()) {
            continue;
        }
        // Something else put in the file's place is not read; the script
        // keeps its text, and the box comes once for it.
        if (RefuseNonScriptFile(kUnableToLoadFile, path)) {
            buffer.SetLastWriteTime(GetScriptFileTime(path.GetString()));
            continue;
        }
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
            continue;
        }
        m_frame.GetTemplates().ScanScriptDirectives(view);
    }
}

// ---- Menus ------------------------------------------------------------------------------------

void KQueryScriptFiles::ShowScriptTabsMenu(const QPoint& screen_point) {
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, m_frame.GetHost().GetCommandRegistry())) {
        return;
    }
    // A fresh copy of the menu each time holds only its own seven items.
    if (CNewMenu* popup = menu.GetSubMenu(kScriptTabsPopup)) {
        QMenu* items = popup->GetMenu();
        while (items != nullptr && items->actions().size() > kScriptTabsPopupItems) {
            items->removeAction(items->actions().back());
        }
    }
    menu.TrackSubMenu(kScriptTabsPopup, screen_point, &m_frame, /*return_command=*/false);
}

void KQueryScriptFiles::FillRecentFilesMenu(QMenu& menu) {
    const CNewMenu* owner = CNewMenu::FromMenu(&menu);
    KCommandRegistry* registry = owner != nullptr ? owner->GetCommandRegistry() : nullptr;
    RemoveDynamicItems(menu);
    if (registry == nullptr) {
        return;
    }
    QAction* first = registry->FindAction(ID_RECENT_FILE_FIRST);
    if (first == nullptr || !menu.actions().contains(first)) {
        return;
    }
    const std::vector<CString> files = ReadRecentFiles();
    const int count = std::min<int>(static_cast<int>(files.size()), ID_RECENT_FILE_LAST - ID_RECENT_FILE_FIRST + 1);
    const QList<QAction*> actions = menu.actions();
    const int at = static_cast<int>(actions.indexOf(first));
    QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
    for (int index = 1; index < count; ++index) {
        QAction& action = registry->GetAction(static_cast<UINT>(ID_RECENT_FILE_FIRST + index), CString(u":"));
        action.setProperty(kDynamicItemProperty, true);
        menu.insertAction(before, &action);
    }
    registry->UpdateActions();
}

void KQueryScriptFiles::HookRecentFilesMenu() {
    if (KCommandRegistry* registry = m_frame.GetHost().GetCommandRegistry()) {
        HookDynamicMenu(*registry, ID_RECENT_FILE_FIRST, &m_frame,
                        [](QMenu& menu, QObject*) { FillRecentFilesMenu(menu); });
    }
}

// ---- Commands ---------------------------------------------------------------------------------

void KQueryScriptFiles::OpenRecentFile(UINT id) {
    const std::vector<CString> files = ReadRecentFiles();
    const size_t entry = id - ID_RECENT_FILE_FIRST;
    if (entry < files.size()) {
        const CString path = files[entry];
        m_frame.GetHost().OnScriptFileChosen(path);
        OpenScriptFile(path, /*add_to_recent=*/true);
    }
}

void KQueryScriptFiles::RegisterCommands(KCommandTable& table) {
    table.SetOwner("script files");
    table.Add({ID_FILE_OPEN}, [this](UINT) { OpenScriptFiles(); });
    table.Add(
        {ID_SAVE_FILE, ID_FILE_SAVE, ID_SAVE_FILE_AS},
        [this](UINT id) { SaveActiveScript(/*save_as=*/id == ID_SAVE_FILE_AS); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_frame.GetActiveScriptView() != nullptr;
            return true;
        });
    table.Add(
        {ID_INSERT_FILE}, [this](UINT) { InsertFileFromDialog(); },
        [this](UINT, SCommandState& state) {
            const CEditObjView* view = m_frame.GetActiveScriptView();
            state.enabled = view != nullptr && view->IsEditable();
            return true;
        });
    table.Add(
        {ID_CLOSE_OTHER_TABS}, [this](UINT) { CloseOtherScriptTabs(); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_frame.GetScriptCount() > 1;
            return true;
        });
    table.AddRange(
        ID_RECENT_FILE_FIRST, ID_RECENT_FILE_LAST, [this](UINT id) { OpenRecentFile(id); },
        [](UINT id, SCommandState& state) {
            const std::vector<CString> files = ReadRecentFiles();
            const size_t entry = id - ID_RECENT_FILE_FIRST;
            if (entry >= files.size()) {
                state.enabled = false;
                state.text = TranslateCaption(u"NoFiles");
                return true;
            }
            // "1 path": the number is the entry's key.
            state.text.Format(u"&%d %s", static_cast<int>(entry + 1), files[entry].GetString());
            state.enabled = true;
            return true;
        });
}
