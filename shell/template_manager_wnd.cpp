/*
 * Shows the folders named in a setting as a tree of script templates and sends the chosen one to
 * the active child window. Create builds the tree and FillRootFolders adds the roots; deeper
 * levels are read from disk one at a time, when a folder is expanded or refreshed. Each item
 * stores only its kind and its name, so GetFullPath rebuilds a path from the chain of parents.
 * Menu commands and double clicks pass through OnCommand, which acts on the tree's current item.
 * File text is read through ReadTemplate into m_text, the buffer shared by sending and by
 * GetItemText.
 */
#include "shell/template_manager_wnd.h"
#include "platform/gui/command_registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>
#include <QTreeWidgetItem>

#include <cstdint>
#include <vector>

#include "dbaccess/gui/password_dialogs.h"
#include "foundation/file_reader.h"
#include "foundation/gui/dir_dialog.h"
#include "foundation/gui/shell_context_menu.h"
#include "foundation/settings.h"
#include "framework/new_menu.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/tarvon_app.h"
#include "windows/child_frame.h"

namespace {

// 16 * 1024 * 1024 is 16,777,216 bytes. The first operand is 64-bit, so the whole product is
// computed in that width.
constexpr std::int64_t kTemplateFileByteLimit = std::int64_t{16} * 1024 * 1024;

// The folder, open folder, empty folder and file images, in state order.
const std::vector<QIcon>& StateImages() {
    // Built on the first call, when the application's style can be asked for icons. Being static,
    // the vector keeps its address, which Create hands to the tree.
    static const std::vector<QIcon> images = [] {
        const QStyle* style = QApplication::style();
        return std::vector<QIcon>{style->standardIcon(QStyle::SP_DirClosedIcon),
                                  style->standardIcon(QStyle::SP_DirIcon), style->standardIcon(QStyle::SP_DirOpenIcon),
                                  style->standardIcon(QStyle::SP_FileIcon)};
    }();
    return images;
}

// Uses the same filters as ListFolder, so a folder holding nothing but a hidden file still counts
// as having entries and gets its expand arrow. Change both together.
bool FolderHasEntries(const CString& path) {
    return !QDir(ToQString(path)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Adds a slash only where one is missing: "/t" and "a.sql" give "/t/a.sql", and so does "/t/". An
// empty folder gives the bare name, not a path from the root.
CString JoinPath(const CString& folder, const CString& name) {
    CString path = folder;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/') {
        path += u'/';
    }
    path += name;
    return path;
}

} // namespace

// Entries are trimmed and blank ones dropped, so "/a; /b;;" gives "/a" and "/b". Order and
// duplicates are kept.
std::vector<CString> SplitTemplateFolders(const CString& value) {
    std::vector<CString> folders;
    for (const QString& entry : ToQString(value).split(QLatin1Char(';'))) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty()) {
            folders.push_back(FromQString(trimmed));
        }
    }
    return folders;
}

// Keeps the form SplitTemplateFolders reads: an empty value becomes "/b", while "/a" and "/a;"
// both become "/a;/b".
CString AppendTemplateFolder(const CString& value, const CString& folder) {
    CString result = value;
    if (!result.IsEmpty() && result[result.GetLength() - 1] != u';') {
        result += u';';
    }
    result += folder;
    return result;
}

CTemplateManagerWnd::CTemplateManagerWnd(CTarvonApp* app) : m_app(app) {
}

CTemplateManagerWnd::~CTemplateManagerWnd() {
    // The tree is a widget of its own and may outlive this body, so it is detached first and
    // cannot call back into a handler that is being destroyed.
    if (m_tree != nullptr) {
        m_tree->SetEventHandler(nullptr);
    }
}

// Must succeed before FillRootFolders or any other method that uses the tree without a check. When
// the bar cannot be made, no tree is created.
bool CTemplateManagerWnd::Create(const CString& title, QMainWindow* frame, UINT id) {
    if (!CreateBar(title, frame, id, SCBS_SIZECHILD)) {
        return false;
    }
    m_tree = new CTreeServerCtrl(nullptr);
    m_tree->setObjectName(QString::number(kTemplateTreeId));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->SetOptions(kTreeOwnerDraw | kTreeStateColumn);
    m_tree->SetStateImageList(&StateImages());
    m_tree->SetEventHandler(this);
    m_tree->ApplyThemeColors();
    SetChild(m_tree);
    return true;
}

// A null parent makes a top-level item. The path matters for folders only: the disk is probed once
// here, so a folder that has not been listed can still show an arrow and be expanded.
QTreeWidgetItem* CTemplateManagerWnd::AddItem(QTreeWidgetItem* parent, const CString& text, quintptr data,
                                              const CString& path) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, ToQString(text));
    CTreeServerCtrl::SetItemData(item, data);
    if (data == kTemplateFolderData) {
        item->setChildIndicatorPolicy(FolderHasEntries(path) ? QTreeWidgetItem::ShowIndicator
                                                             : QTreeWidgetItem::DontShowIndicator);
    }
    return item;
}

void CTemplateManagerWnd::FillRootFolders() {
    const std::vector<CString> folders = SplitTemplateFolders(ReadSetting(kGeneralTemplateDir));
    // With no folders configured the tree is left as it stands, not cleared.
    if (folders.empty()) {
        return;
    }
    m_tree->clear();
    for (const CString& folder : folders) {
        // A root's text is its full path, where deeper items carry just a name; GetFullPath
        // depends on this. Clearing the tree deleted the earlier items, so no pointer to one may
        // be kept across this call.
        QTreeWidgetItem* root = AddItem(nullptr, folder, kTemplateFolderData, folder);
        root->setExpanded(true);
    }
}

// Appends one level below the item without removing what is there, so callers must pass an item
// with no children or entries appear twice. Returns the number of entries found.
int CTemplateManagerWnd::ListFolder(QTreeWidgetItem* item, const CString& path) {
    const QFileInfoList entries =
        QDir(ToQString(path))
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    // Holds back repainting until all entries are in and sorted.
    m_tree->setUpdatesEnabled(false);
    for (const QFileInfo& entry : entries) {
        const CString name = FromQString(entry.fileName());
        AddItem(item, name, entry.isDir() ? kTemplateFolderData : kTemplateFileData, JoinPath(path, name));
    }
    m_tree->SortChildren(item);
    m_tree->setUpdatesEnabled(true);
    return static_cast<int>(entries.size());
}

// Climbs from the item to its root, then joins the texts in reverse. For "a.sql" in "sql" under
// the root "/t" the chain is "a.sql", "sql", "/t" and the result "/t/sql/a.sql". Item texts are
// therefore part of the path and cannot be changed for display alone. A null item gives an empty
// string.
CString CTemplateManagerWnd::GetFullPath(const QTreeWidgetItem* item) const {
    if (item == nullptr) {
        return CString();
    }
    std::vector<const QTreeWidgetItem*> chain;
    for (const QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
        chain.push_back(at);
    }
    CString path = FromQString(chain.back()->text(0));
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        path = JoinPath(path, FromQString((*it)->text(0)));
    }
    return path;
}

// Returns true only when the whole file was read, and only then replaces m_text. A folder, a null
// item or a failed read leaves the earlier text in place.
bool CTemplateManagerWnd::ReadTemplate(QTreeWidgetItem* item) {
    if (item == nullptr || CTreeServerCtrl::ItemData(item) != kTemplateFileData) {
        return false;
    }
    SFileReader reader;
    if (!reader.Open(GetFullPath(item).GetString(), /*log_errors=*/true)) {
        return false;
    }
    // A template is a script of a few lines; a file of /proc linked in its
    // place would never end.
    reader.SetByteLimit(kTemplateFileByteLimit);
    // Read into a local first, so a read that fails halfway does not leave partial text in m_text.
    CString text;
    try {
        if (!reader.ReadAll(text)) {
            return false;
        }
    } catch (const SFileException&) {
        return false;
    }
    m_text = text;
    return true;
}

QTreeWidgetItem* CTemplateManagerWnd::Selected() const {
    return m_tree != nullptr ? m_tree->currentItem() : nullptr;
}

// Opening a file sends its path; the other codes send the file's contents, and nothing is sent
// when it cannot be read.
void CTemplateManagerWnd::SendTemplate(WPARAM code) {
    QTreeWidgetItem* item = Selected();
    CTarvonApp* app = m_app;
    if (app == nullptr) {
        return;
    }
    if (code == kChildFrameCodeOpenFile) {
        const CString path = GetFullPath(item);
        // The pointer belongs to a local string and is valid only during this call.
        app->SendToActiveChild(code, reinterpret_cast<LPARAM>(path.GetString()));
        return;
    }
    if (!ReadTemplate(item)) {
        return;
    }
    // This pointer refers to m_text, which the next successful ReadTemplate replaces.
    app->SendToActiveChild(code, reinterpret_cast<LPARAM>(m_text.GetString()));
}

// Depends on the kind of the current item; with nothing selected, only the new file and new root
// folder commands stay enabled. OnCommand applies the same test before it acts.
bool CTemplateManagerWnd::IsCommandEnabled(UINT id) const {
    const QTreeWidgetItem* item = Selected();
    const bool file = item != nullptr && CTreeServerCtrl::ItemData(item) == kTemplateFileData;
    const bool folder = item != nullptr && CTreeServerCtrl::ItemData(item) == kTemplateFolderData;
    switch (id) {
    case ID_TEMPLATE_NEW_FILE:
    case ID_TEMPLATE_NEW_ROOT_FOLDER:
        return true;
    case ID_TEMPLATE_NEW_FOLDER:
    case ID_TEMPLATE_REFRESH:
        return folder;
    case ID_INSERT_TEMPLATE:
    case ID_INSERT_REPLACE_PARAMS:
    case ID_INSERT_IN_NEW_SCRIPT_TAB:
    case ID_TEMPLATE_OPEN_FILE:
        return file;
    default:
        return false;
    }
}

// True means the command was taken here, not that it succeeded: a cancelled name prompt or an
// unreadable template still gives true.
bool CTemplateManagerWnd::OnCommand(UINT id) {
    if (!IsCommandEnabled(id)) {
        return false;
    }
    switch (id) {
    case ID_TEMPLATE_NEW_FILE:
        CreateFileOrFolder(/*file=*/true);
        return true;
    case ID_TEMPLATE_NEW_FOLDER:
        CreateFileOrFolder(/*file=*/false);
        return true;
    case ID_TEMPLATE_NEW_ROOT_FOLDER:
        AddRootFolder();
        return true;
    case ID_TEMPLATE_REFRESH: {
        QTreeWidgetItem* item = Selected();
        // takeChildren only detaches the items, so they must be deleted here. Without this step
        // ListFolder would add every entry a second time. Item was checked to be a folder by
        // IsCommandEnabled, so it is not null.
        qDeleteAll(item->takeChildren());
        ListFolder(item, GetFullPath(item));
        return true;
    }
    case ID_INSERT_TEMPLATE:
        SendTemplate(kChildFrameCodeInsertText);
        return true;
    case ID_INSERT_REPLACE_PARAMS:
        SendTemplate(kChildFrameCodeInsertTemplate);
        return true;
    case ID_INSERT_IN_NEW_SCRIPT_TAB:
        SendTemplate(kChildFrameCodeNewScript);
        return true;
    case ID_TEMPLATE_OPEN_FILE:
        SendTemplate(kChildFrameCodeOpenFile);
        return true;
    default:
        return false;
    }
}

// Creates the entry on disk first, then shows it in the tree. With a file selected, a new file
// goes beside it in the same folder, while a new folder is refused.
bool CTemplateManagerWnd::CreateFileOrFolder(bool file) {
    QTreeWidgetItem* folder = Selected();
    if (folder == nullptr) {
        return false;
    }
    if (CTreeServerCtrl::ItemData(folder) == kTemplateFileData) {
        if (!file) {
            return false;
        }
        folder = folder->parent();
        if (folder == nullptr) {
            return false;
        }
    }
    CInputDlg ask(this);
    ask.m_prompt = CString(u"Name");
    if (ask.exec() != QDialog::Accepted || ask.m_value.IsEmpty()) {
        return false;
    }
    // A name is one entry of the folder, never a way out of it.
    const QString name = ToQString(ask.m_value);
    if (name.contains(QLatin1Char('/')) || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        TwMessageBox(u"Error creating file or folder", MB_OK | MB_ICONSTOP);
        return false;
    }
    const CString path = JoinPath(GetFullPath(folder), ask.m_value);
    const QString qpath = ToQString(path);
    // A name already in use ends the command without a message.
    if (QFileInfo::exists(qpath)) {
        return false;
    }
    bool made = false;
    if (file) {
        QFile created(qpath);
        // NewOnly makes the open fail if the file appeared after the check above, so existing
        // contents are not overwritten. The empty file is closed when the local object goes out of
        // scope.
        made = created.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    } else {
        made = QDir().mkpath(qpath);
    }
    if (!made) {
        TwMessageBox(u"Error creating file or folder", MB_OK | MB_ICONSTOP);
        return false;
    }
    // A folder not listed yet lists the new entry with the rest when it
    // is first expanded.
    if (folder->childCount() > 0 || folder->isExpanded()) {
        // Adding to an unlisted folder would give it a child, and OnItemExpanding, which lists
        // only childless folders, would then never read the others.
        AddItem(folder, ask.m_value, file ? kTemplateFileData : kTemplateFolderData, path);
    }
    // The arrow was decided when the item was made, perhaps while the folder was empty.
    // GetItemState reads this policy too.
    folder->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return true;
}

bool CTemplateManagerWnd::AddRootFolder() {
    CDirDialog picker;
    if (!picker.DoBrowse(this)) {
        return false;
    }
    // The full path is used as the text, as for the roots made by FillRootFolders. The setting is
    // extended as well, so the next fill includes this folder; cancelling the picker changes
    // neither.
    AddItem(nullptr, picker.m_folder, kTemplateFolderData, picker.m_folder);
    WriteSetting(kGeneralTemplateDir,
                 AppendTemplateFolder(ReadSetting(kGeneralTemplateDir), picker.m_folder).GetString());
    return true;
}

// ---- ITreeEvtHandler ------------------------------------------------------------------------

void CTemplateManagerWnd::OnItemExpanding(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* item) {
    // Lists a folder on its first expansion. Once it has children it is not read again until
    // refreshed, while an empty one is read at each expansion.
    if (item != nullptr && CTreeServerCtrl::ItemData(item) == kTemplateFolderData && item->childCount() == 0) {
        ListFolder(item, GetFullPath(item));
    }
}

void CTemplateManagerWnd::OnItemReserved(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/) {
}

void CTemplateManagerWnd::OnSelChanged(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/) {
}

void CTemplateManagerWnd::OnSelChanging(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/) {
}

void CTemplateManagerWnd::OnItemDblClick(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* caret) {
    // A folder only opens or closes, which the tree does itself.
    if (caret != nullptr && CTreeServerCtrl::ItemData(caret) == kTemplateFileData) {
        // The command works on the tree's current item, not on caret, so the two must be the same
        // item here.
        OnCommand(ID_INSERT_TEMPLATE);
    }
}

void CTemplateManagerWnd::OnItemContextMenu(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* item,
                                            const QPoint& screen_point) {
    if (item != nullptr) {
        // The menu's commands and their enabled state look at the current item, so the clicked one
        // has to become current before the menu is shown.
        m_tree->setCurrentItem(item);
    }
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, KCommandRegistry::ForWidget(this))) {
        return;
    }
    CNewMenu* submenu = menu.GetSubMenu(kTemplatesContextPopup);
    QMenu* popup = submenu != nullptr ? submenu->GetMenu() : nullptr;
    if (popup == nullptr) {
        return;
    }
    // This list is a copy, so removing actions from the popup does not shift the indexes. Only the
    // first kTemplatesMenuEntries entries stay.
    const QList<QAction*> actions = popup->actions();
    for (int index = kTemplatesMenuEntries; index < actions.size(); ++index) {
        popup->removeAction(actions[index]);
    }
    // Declared outside the condition so that it lives until the menu has been tracked, and after
    // menu so that it is destroyed before the popup it was given.
    KShellContextMenu shell;
    if (item != nullptr) {
        shell.Create(this, kTemplatesMenuEntries, GetFullPath(item), popup);
    }
    // The chosen command runs through the main frame, which hands the
    // pane's commands back to it.
    menu.TrackSubMenu(kTemplatesContextPopup, screen_point, this, /*return_command=*/false);
}

bool CTemplateManagerWnd::GetItemColors(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/, COLORREF& /*back*/,
                                        COLORREF& /*text*/) {
    return false;
}

// Reads the file from disk at each call and replaces m_text on success. False means the file could
// not be read; a folder is a success with empty text.
bool CTemplateManagerWnd::GetItemText(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* item, CString& text) {
    if (item == nullptr || CTreeServerCtrl::ItemData(item) != kTemplateFileData) {
        // A folder copies and drags nothing.
        text.Empty();
        return true;
    }
    if (!ReadTemplate(item)) {
        return false;
    }
    text = m_text;
    return true;
}

// Orders by kind alone; names play no part, and two items of one kind compare equal. The values
// are unsigned, so subtracting them instead would wrap: 1 - 2 is a huge number, not -1.
int CTemplateManagerWnd::CompareItems(CTreeServerCtrl& /*tree*/, quintptr data1, quintptr data2) {
    return data1 < data2 ? -1 : (data1 > data2 ? 1 : 0);
}

int CTemplateManagerWnd::GetItemState(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* item) {
    if (CTreeServerCtrl::ItemData(item) == kTemplateFileData) {
        return kTemplateStateFile;
    }
    // A folder that has not been listed has no children yet, so its arrow also counts as a sign of
    // contents. Only a folder with neither is shown as empty, whether expanded or not.
    if (item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || item->childCount() > 0) {
        return item->isExpanded() ? kTemplateStateFolderOpen : kTemplateStateFolderClosed;
    }
    return kTemplateStateFolderEmpty;
}

bool CTemplateManagerWnd::OnItemKey(int /*virtual_key*/, int /*count*/) {
    return false;
}

bool CTemplateManagerWnd::GetItemTipText(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/, CString& /*text*/) {
    return false;
}

void CTemplateManagerWnd::DrawItem(CTreeServerCtrl& /*tree*/, QPainter& /*painter*/, QTreeWidgetItem* /*item*/,
                                   const QRect& /*text_rect*/, bool /*selected*/) {
}
