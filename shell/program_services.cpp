// How the program's parts are connected.
//
// Handed in: CTarvonApp makes one SProgramServices (program_services.h) with
// the application, its command registry and its document templates, and hands
// it to the main frame (CMainFrame's constructor) and to every frame factory
// of the templates (query window, server explorer, compare window, results
// and plan windows), which pass it to the frames they make. A window's menus
// are loaded with the registry of the window they serve: the main frame's and
// its children's with the one in the value, a top-level results or plan
// window with its own, a context menu with KCommandRegistry::ForWidget; no
// menu falls back to a registry it was not given.
//
// Nothing asks for the application or the main frame process-wide: the main
// frame hands its services to the dialogs and panes it makes (find and
// replace, options, the template folders, the Quick Diff drop area); an MDI
// child reaches the main frame whose MDI area holds it
// (CMDIChildBaseWnd::GetMainFrame) and the application through that frame's
// services; a query document shows its login dialog over the window its
// template hands it; the menus every query window shares keep the query
// window activated last themselves.
//
// Still process-wide, each for a reason of its own:
// - Reached from worker threads, which hold no window: installed here by
//   InstallServices before any window exists, removed by ~CTarvonApp, and a
//   use before the setter fails a check naming it. A unit test installs its
//   own (SScopedServices of tests/support, KUserPromptScope,
//   KSyncRequestWaitScope).
//     SetUserPrompt (platform/core)          password, input and error prompts
//     SetSyncRequestWait (dbaccess/handler)  how a window thread waits for a synchronous request
//     MarkWindowThread (platform/core)       the thread that must not enter a client library
// - Asked by widgets of the layers below the shell, which are built by
//   windows that know nothing of the application (a grid cell, a key press):
//   installed here as well, or by every GUI test binary's main.
//     InstallPasswordDialogs (dbaccess/gui)  the dialogs behind the prompt
//     InstallCellEditors (grid)              CGridWnd::SetCellEditorFactory: the in-place cell editors
//     SetCellIconLookup (foundation/gui)     the images of cells whose format names an icon
//     InstallQtKeyStateProvider (platform/gui) Ctrl and Shift as Qt sees them
// - The process's own data, loaded once at start-up in InitInstance's order
//   and only read afterwards: ChooseSettingsStore, LoadBuiltInLanguageText,
//   InitUiFonts, CMenuTheme::EnsureCurrent, LoadToolbarImages,
//   LoadBuiltInCellStyles, LoadCatalogQueryTemplates (a language text never
//   loaded shows its key in place of the text, so a missing load is seen).
// - Display options every menu, grid and text of the process shares, set
//   from the settings by LoadSettings and ApplyOptions: SetNumberSeparators,
//   SetKeywordLowerCase, SetThemeColor and the current theme,
//   CNewMenu::SetShowShortcutTexts / SetSelectDisabled / SetFadedIcons /
//   SetAcceleratorTable, SetDefaultColumnFormats, KFileDialog::SetEncoding.
// - Caches that hold no state of the user's (fonts, icon sets, the menu
//   style, the window each command registry serves).
//
// Test hooks, named ...ForTesting and empty in the program (empty means the
// real behaviour): SetMessageBoxHookForTesting, SetAtomicFileWriteHookForTesting,
// SetPrintPreviewExecHookForTesting, SetDbCommandFactoryForTesting,
// SetDialectFactoryForTesting, SDynBuffer::SetDataLimitForTesting,
// CDirDialog::SetExecHookForTesting, KFileDialog::SetExecHookForTesting,
// CHyperLink::SetUrlOpenerForTesting, CColorPickerCB::SetColorDialogHookForTesting,
// COptionsResultDlg::SetFontDialogHookForTesting, CResultView::SetFileOpenerForTesting,
// CTarvonDoc::SetLoginConnectForTesting, SetStringPoolRefusalForTesting.
//
// tools/count_globals.py lists every mutable variable of static storage in
// the production code.

#include <QPixmap>

#include <memory>
#include <string_view>

#include "dbaccess/gui/password_dialogs.h"
#include "dbaccess/gui/qt_sync_request_wait.h"
#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/ui_resources.h"
#include "grid/cell_editors.h"
#include "platform/core/window_thread.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_key_state.h"
#include "platform/gui/qt_user_prompt.h"
#include "shell/tarvon_app.h"

namespace {

// A cell format names its icon as an image spec of the toolbar image lists
// ("S12"); the image is scaled to the cell.
QPixmap LookupCellIcon(HCELLICON icon, int size) {
    const SIconPair* image = icon != nullptr ? ImageFromSpec(std::u16string_view(icon)) : nullptr;
    if (image == nullptr || image->icon.isNull()) {
        return QPixmap();
    }
    return image->icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

void CTarvonApp::InstallServices() {
    // The thread that makes the windows runs them: from here on it must not
    // enter a client library or a live object cache (window_thread.h).
    MarkWindowThread();
    InstallQtKeyStateProvider();
    SUserPromptDialogs dialogs;
    InstallPasswordDialogs(dialogs);
    dialogs.show_error = [](const CString& text) { TwMessageBox(text, MB_OK | MB_ICONSTOP); };
    dialogs.ask_yes_no = [](const CString& text) { return TwMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES; };
    m_user_prompt = std::make_shared<KQtUserPrompt>(std::move(dialogs));
    SetUserPrompt(m_user_prompt);
    SetSyncRequestWait(std::make_shared<KQtSyncRequestWait>());
    InstallCellEditors();
    SetCellIconLookup(&LookupCellIcon);
}
