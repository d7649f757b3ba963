// How the program's parts are connected: every process-wide service the
// libraries below the shell use, and where the running program installs it.
// This file is the one place that installs the services; the list below is
// the whole inventory of process-wide accessors, so that a new one is added
// here with its kind.
//
// Installed here, by CTarvonApp::InstallServices at start-up, before any
// window exists (removed again by ~CTarvonApp where noted). Using one before
// it is installed asserts with a message naming the setter, so a missing
// call shows in the first test that reaches it; a unit test installs its own
// (SScopedServices of tests/support, KUserPromptScope, KSyncRequestWaitScope,
// SetCellEditorFactory, SetCellIconLookup, SetKeyStateProvider).
//   SetUserPrompt (platform/core)        password, input and error prompts from worker threads (removed at exit)
//   SetSyncRequestWait (dbaccess)        how a window thread waits for a synchronous request (removed at exit)
//   InstallPasswordDialogs (dbaccess/gui) the dialogs behind the prompt
//   InstallCellEditors (grid)            CGridWnd::SetCellEditorFactory: the in-place cell editors
//   SetCellIconLookup (foundation/gui)   the images of cells whose format names an icon
//   InstallQtKeyStateProvider (platform/gui) SetKeyStateProvider: Ctrl and Shift as Qt sees them (every GUI
//                                        test binary installs it too, in tests/support/qt_test_main.cpp)
//
// Installed where their owner is made, handed over when it exists:
//   CNewMenu::SetCommandRegistry         the first frame made (CNewFrame) hands over its command registry;
//                                        child frames take it from there for their toolbars
//   InstallQueryWindowFactory (shell)    CreateDocTemplates plugs the query window into the "Editor" template
//   SetLogTarget (tarvon_app.cpp)        CreateMainFrame: where log records are announced
//   the execution history (CHistoryWnd)  made by CMainFrame::Create; LoadExecutionHistory reads its file and
//                                        gives it SendToActiveChild for Execute and Paste to Script (a command
//                                        without it fails a check); query windows add to it through
//                                        CQueryChildWnd (IChildFrameHost::AddToHistory, CTarvonApp::AddToHistory,
//                                        which fails a check before the main frame exists); the main frame
//                                        writes its file when a close is accepted
//   the SQL log folder                   LoadSettings caches "SQLLogDir"; query windows ask CQueryChildWnd
//                                        (IChildFrameHost::GetSqlLogFolder), and an empty folder logs nothing
//
// Loaded data, read at start-up in InitInstance's order:
//   ChooseSettingsStore, LoadBuiltInLanguageText, InitUiFonts, CMenuTheme::EnsureCurrent, LoadToolbarImages,
//   LoadBuiltInCellStyles, LoadCatalogQueryTemplates
//   (a language text never loaded shows its key in place of the text, so a missing load is seen, not silent)
//
// Values from the settings with a default of their own (LoadSettings, ApplyOptions, the windows that own them):
//   SetNumberSeparators / SetSeparatorChars, SetKeywordLowerCase, SetThemeColor and the current theme,
//   CNewMenu::SetShowShortcutTexts / SetSelectDisabled / SetFadedIcons, CNewMenu::SetAcceleratorTable (the
//   built-in editor key table unless changed), SetDefaultColumnFormats (the query window, from the settings),
//   KFileDialog::SetEncoding (the user's last choice)
//
// Test hooks, empty in the program (empty means the real behaviour):
//   SetMessageBoxHook, SetAtomicFileWriteHookForTesting, SetPrintPreviewExecHook, SetDbCommandFactoryForTesting,
//   SetDialectFactoryForTesting, SDynBuffer::SetDataLimitForTesting, CDirDialog::SetExecHook,
//   CHyperLink::SetUrlOpener, CColorPickerCombo::SetColorDialogHook, CTarvonDoc::SetLoginConnectForTesting

#include <QPixmap>

#include <memory>
#include <string_view>

#include "dbaccess/gui/password_dialogs.h"
#include "dbaccess/gui/qt_sync_request_wait.h"
#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/ui_resources.h"
#include "grid/cell_editors.h"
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
