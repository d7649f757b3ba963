#pragma once
// CTemplateManagerWnd: the docking pane of SQL template folders. Its roots
// are the folders of the "General"/"TemplateDir" list (";" between them);
// a folder lists its subfolders, then its files, when first expanded. The
// user inserts a template file into the active query window as it is, with
// its parameters replaced, or in a new script tab; opens it; copies or drags
// its text; and creates files, folders and further root folders.
//
// Item data: 0 for a folder, 1 for a file. A root item's text is a folder
// path, any other item's text a name; an item's full path joins them with
// "/".
//
// Threads: the window thread only.

#include "framework/sizing_control_bar.h"
#include "framework/tree_server_ctrl.h"
#include "platform/core/c_string.h"

class CTarvonApp;
class QTreeWidgetItem;

inline constexpr int kTemplateTreeId = 1001;
// The shared context menu of the pane's items.
inline constexpr int kTemplatesContextPopup = 9;
// The entries of that menu the pane keeps before the desktop's own.
inline constexpr int kTemplatesMenuEntries = 7;
inline constexpr quintptr kTemplateFolderData = 0;
inline constexpr quintptr kTemplateFileData = 1;
// State icons of the items.
inline constexpr int kTemplateStateFolderClosed = 0;
inline constexpr int kTemplateStateFolderEmpty = 1;
inline constexpr int kTemplateStateFolderOpen = 2;
inline constexpr int kTemplateStateFile = 3;

// The roots a "TemplateDir" value names: its ";"-separated entries, trimmed,
// the empty ones left out.
std::vector<CString> SplitTemplateFolders(const CString& value);
// The value with `folder` appended, a ";" in front unless the value is empty
// or already ends with one.
CString AppendTemplateFolder(const CString& value, const CString& folder);

class CTemplateManagerWnd : public CSizingControlBarCF, public ITreeEvtHandler {
public:
    // The pane hands templates to the active query window of `app`; without
    // an application (a unit test) it only browses.
    explicit CTemplateManagerWnd(CTarvonApp* app);
    ~CTemplateManagerWnd() override;
    CTemplateManagerWnd(const CTemplateManagerWnd&) = delete;
    CTemplateManagerWnd& operator=(const CTemplateManagerWnd&) = delete;

    // Makes the pane a dock widget of `frame` (not yet docked) with its tree
    // filling it.
    bool Create(const CString& title, QMainWindow* frame, UINT id);

    CTreeServerCtrl& GetTree() {
        return *m_tree;
    }

    // The roots from "General"/"TemplateDir", each listed; an empty value
    // leaves the tree as it is.
    void FillRootFolders();
    // Lists the folder into the item: folders, then files, by name. Returns
    // the number of entries added.
    int ListFolder(QTreeWidgetItem* item, const CString& path);
    // The file of a file item read whole (lines joined with CR LF) into the
    // text buffer; false when it cannot be read.
    bool ReadTemplate(QTreeWidgetItem* item);
    const CString& GetTemplateText() const {
        return m_text;
    }
    CString GetFullPath(const QTreeWidgetItem* item) const;

    // The commands of the pane's menu; each acts on the selected item.
    bool OnCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    // New > File (`file`) or New > Folder: asks for the name and makes it in
    // the selected folder (the folder of a selected file for a file). False
    // when nothing was made.
    bool CreateFileOrFolder(bool file);
    // New > Root Folder: picks a folder, adds it as a root and to the list.
    bool AddRootFolder();

    // ---- ITreeEvtHandler ---------------------------------------------------------
    void OnItemExpanding(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnItemReserved(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnSelChanged(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnSelChanging(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnItemDblClick(CTreeServerCtrl& tree, QTreeWidgetItem* caret) override;
    void OnItemContextMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) override;
    bool GetItemColors(CTreeServerCtrl& tree, QTreeWidgetItem* item, COLORREF& back, COLORREF& text) override;
    bool GetItemText(CTreeServerCtrl& tree, QTreeWidgetItem* item, CString& text) override;
    int CompareItems(CTreeServerCtrl& tree, quintptr data1, quintptr data2) override;
    int GetItemState(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    bool OnItemKey(int virtual_key, int count) override;
    bool GetItemTipText(CTreeServerCtrl& tree, QTreeWidgetItem* item, CString& text) override;
    void DrawItem(CTreeServerCtrl& tree, QPainter& painter, QTreeWidgetItem* item, const QRect& text_rect,
                  bool selected) override;

private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const CString& text, quintptr data, const CString& path);
    QTreeWidgetItem* Selected() const;
    // Reads the selected file and hands its text (or path) to the active
    // query window with that WM_FRAME_COMMAND code.
    void SendTemplate(WPARAM code);

    CTarvonApp* m_app;
    CTreeServerCtrl* m_tree = nullptr;
    CString m_text;
};
