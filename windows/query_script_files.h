#pragma once
// The query window's script files: opening (from the Open dialog, the
// recent-file list, a drop, the session), finding a file that is open
// already, saving, Insert File, closing the other tabs, the script tab
// bar's menu and the reload of files another program changed. Made with the
// window, whose script tabs hold the files.

#include <utility>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CChildFrame;
class CEditObjView;
class KCommandTable;
class QMenu;
class QMimeData;
class QPoint;

class KQueryScriptFiles {
public:
    explicit KQueryScriptFiles(CChildFrame& frame);
    KQueryScriptFiles(const KQueryScriptFiles&) = delete;
    KQueryScriptFiles& operator=(const KQueryScriptFiles&) = delete;

    // Open, Save, Save As, Insert File, Close Other Tabs and the recent
    // files (ID_RECENT_FILE_FIRST..ID_RECENT_FILE_LAST).
    void RegisterCommands(KCommandTable& table);

    // The tab that has the file (FindOpenScript), else a new tab after the
    // current one with the file loaded and, with `add_to_recent`, the path
    // first in the recent-file list; null when it cannot be read (the user
    // was told). `quiet`: for a run from the command line, what a save would
    // change is logged and shown in no box.
    CEditObjView* OpenScriptFile(const CString& path, bool add_to_recent = false, bool quiet = false);
    // The script tab whose file is the file at `path`: the two paths are
    // compared as canonical paths (links resolved), with case, as the file
    // system tells names apart. Null when no tab has it.
    CEditObjView* FindOpenScript(const CString& path) const;
    // The OpenFile command: an Open dialog for one or more script files,
    // each opened as by OpenScriptFile. False when the dialog was cancelled.
    bool OpenScriptFiles();
    // The SaveFile and SaveFileAs commands on the active script: on success
    // the tab takes the file's title and every window hears that files
    // changed. False when nothing was saved (cancelled or failed; the user
    // was told why).
    bool SaveActiveScript(bool save_as);
    // CloseOtherTabs: every script tab but the current one closes, the
    // modified ones saved first; stops at the first refused save (false).
    bool CloseOtherScriptTabs();
    // Insert File: the file's text, read with its encoding detected, goes in
    // at the caret of the active script view. False when it cannot be read
    // (the user was told) or there is no script view.
    bool InsertScriptFile(const CString& path);
    // WM_CHECK_FILE_CHANGES: each script whose file's last-write time changed
    // since it was loaded or saved asks to be reloaded; Yes reloads it.
    void CheckFileChanges();
    // Dropped files: the window comes to the front and each file opens as by
    // OpenScriptFile, added to the recent files.
    void OpenDroppedFiles(const std::vector<CString>& paths);
    // The local files of a drag or drop; empty when it carries none.
    static std::vector<CString> DroppedFiles(const QMimeData* data);

    // A script file of the session: opened as by OpenScriptFile; when it
    // cannot be (a folder not mounted now), kept with its tab name for the
    // next session and null.
    CEditObjView* RestoreScriptFile(const CString& name, const CString& path);
    // The session's script files that could not be opened (name, path):
    // written back with the session, so a file that comes back later is not
    // lost from it.
    const std::vector<std::pair<CString, CString>>& GetUnopenedScriptFiles() const {
        return m_unopened_script_files;
    }

    // The script tab bar's context menu (popup 16 of the shared menus).
    void ShowScriptTabsMenu(const QPoint& screen_point);
    // The recent-file entries after the first one put into `menu` (which
    // holds ID_RECENT_FILE_FIRST), as many as the list has.
    static void FillRecentFilesMenu(QMenu& menu);
    // The menus of the main frame that hold the recent files are filled
    // each time they open.
    void HookRecentFilesMenu();

private:
    // Insert File's Open dialog.
    bool InsertFileFromDialog();
    void OpenRecentFile(UINT id);

    CChildFrame& m_frame;
    std::vector<std::pair<CString, CString>> m_unopened_script_files;
};
