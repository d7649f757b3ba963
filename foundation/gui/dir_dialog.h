#pragma once
// The folder picker: a directory-mode file dialog that starts in the given
// folder and returns the chosen one. Its caption is the language text
// "SelectDirectory"; the title line above the folders is the title member
// (" " as constructed, the language text "Open" when it is empty).

#include <functional>

#include "platform/core/c_string.h"

class QFileDialog;
class QWidget;

class CDirDialog {
public:
    CDirDialog();

    // Shows the dialog. True when a folder was chosen: m_folder (and
    // m_display_name) then hold its path. False, with m_folder unchanged, when
    // the user cancelled, or when a root folder is set that does not exist.
    bool DoBrowse(QWidget* parent = nullptr);

    // Runs the dialog in place of exec() (tests); an empty hook restores
    // exec(). The hook returns QDialog::Accepted or Rejected.
    using ExecHook = std::function<int(QFileDialog& dialog)>;
    static void SetExecHookForTesting(ExecHook hook);

    CString m_display_name;
    // Where browsing is rooted; empty for the whole file system. The dialog
    // starts here when no initial folder is given.
    CString m_root;
    // The initial folder on the way in (trailing blanks trimmed), the chosen
    // one on the way out.
    CString m_folder;
    CString m_title;
    // No shell image list here: always -1.
    int m_image_index = -1;
    bool m_status_text = false;
};
