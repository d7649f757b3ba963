/*
 * Sets a query window inside an MDI child frame and installs the factories that make such frames
 * for the editor template. Calls from the MDI side go down to m_query, while the query window's
 * requests come back up through the host methods and are answered from m_services.app or from
 * GetMainFrame(). Either of those can be null, and the methods then return a default or do
 * nothing. The frame factory builds each frame on the connection of a CTarvonDoc and hands it out
 * only after Create() has succeeded.
 */
#include "shell/query_window_factory.h"

#include "foundation/default_settings.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMetaObject>
#include <QShowEvent>

#include "foundation/default_settings.h"
#include "foundation/file.h"
#include "platform/core/check.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_text.h"
#include "shell/doc_templates.h"
#include "shell/generate_script_options_dlg.h"
#include "shell/login_dialog.h"
#include "shell/main_frame.h"
#include "shell/results_frame.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"

// The services are copied, so the struct passed in may go away, but the objects it points to must
// outlive the frame. The query window receives the document's connection and this frame as its
// host. A constructor cannot return a result, so the step that can fail is left to Create().
CQueryChildWnd::CQueryChildWnd(CTarvonDoc& document, const SProgramServices& services, QWidget* parent)
    : CMDIChildBaseWnd(parent), m_services(services) {
    m_query = new CChildFrame(document.GetConnection(), this, document.IsRestored());
    setWidget(m_query);
}

CQueryChildWnd::~CQueryChildWnd() {
    // The query window uses the document's connection to its end, and the
    // document goes with this frame's destroyed() signal, which Qt sends
    // before it deletes the children: the query window goes first.
    delete m_query;
    m_query = nullptr;
}

bool CQueryChildWnd::Create() {
    return m_query->Create();
}

bool CQueryChildWnd::SaveModifiedScripts(bool prompt) {
    // The two flags have opposite senses: prompt true becomes for_session false, the value
    // closeEvent passes for an ordinary close.
    return m_query->SaveModifiedScripts(!prompt);
}

bool CQueryChildWnd::IsClosingSessionWindows() {
    const CTarvonApp* app = m_services.app;
    return app != nullptr && app->IsClosingSessionWindows();
}

CString CQueryChildWnd::GetConnectionCaption() {
    return m_query->GetConnectionCaption();
}

bool CQueryChildWnd::CanSaveInSession() {
    return true;
}

bool CQueryChildWnd::SaveSessionState(SXMLNodeRef element) {
    // Both parts share one element, the frame's first. If the frame's part fails, the query
    // window's is not attempted and the whole call reports false. LoadSessionState keeps the same
    // order.
    return CMDIChildBaseWnd::SaveSessionState(element) && m_query->SaveSessionState(element);
}

bool CQueryChildWnd::LoadSessionState(SXMLNodeRef element) {
    return CMDIChildBaseWnd::LoadSessionState(element) && m_query->LoadSessionState(element);
}

COLORREF CQueryChildWnd::GetListItemTextColor() {
    return m_query->GetListItemTextColor();
}

LRESULT CQueryChildWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages for the child frame (the main frame's idle tick, commands sent
    // to the active child, settings) belong to the query window.
    return m_query->OnMessage(message, wParam, lParam);
}

void CQueryChildWnd::OnFrameTitleChanged(const CString& title) {
    setWindowTitle(ToQString(title));
}

void CQueryChildWnd::CloseFrame() {
    // As a posted close: the command that asks for it finishes first.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

int CQueryChildWnd::GetAutoCloseMinutes() {
    CTarvonApp* app = m_services.app;
    return app != nullptr ? app->GetIdleCloseMinutes() : kConnectionAutoCloseNever;
}

std::vector<int> CQueryChildWnd::GetRowLimitChoices() {
    CTarvonApp* app = m_services.app;
    return app != nullptr ? app->GetRowLimits() : std::vector<int>();
}

bool CQueryChildWnd::GetDefaultColumnFormats(SCellFormat& number_format, SCellFormat& date_time_format) {
    CTarvonApp* app = m_services.app;
    if (app == nullptr) {
        // On false neither argument has been written, so the caller's own formats stand.
        return false;
    }
    number_format = app->GetNumberFormat();
    date_time_format = app->GetDateTimeFormat();
    return true;
}

std::optional<DWORD> CQueryChildWnd::GetFormatterFlags() {
    const CTarvonApp* app = m_services.app;
    // nullopt means there is no application to ask, which keeps that case apart from an
    // application whose flags are 0.
    return app != nullptr ? std::optional<DWORD>(app->GetFormatterFlags()) : std::nullopt;
}

CString CQueryChildWnd::GetScriptFileFilter() {
    const CTarvonApp* app = m_services.app;
    return app != nullptr ? app->GetScriptFileFilter() : CString();
}

CString CQueryChildWnd::GetScriptFolder() {
    // With no script folder in the settings (a portable profile), scripts go
    // to the user's documents, not wherever the program was started from.
    const CString folder = GetCurrentDir();
    return folder.IsEmpty() ? GetUserDocumentsFolder() : folder;
}

void CQueryChildWnd::OnScriptSavedAs(const CString& path) {
    SetCurrentDirFromPath(path);
}

void CQueryChildWnd::AddQueries(int count) {
    if (CTarvonApp* app = m_services.app) {
        app->AddQueries(count);
    }
}

void CQueryChildWnd::AddRows(int count) {
    if (CTarvonApp* app = m_services.app) {
        app->AddRows(count);
    }
}

bool CQueryChildWnd::ConnectWithDialog(KConnectionHandler& connection) {
    auto* document = dynamic_cast<CTarvonDoc*>(GetDocument());
    // The login runs on the document, so it is refused unless the caller's connection is the very
    // object the document owns; the test compares addresses, not server names. A missing document
    // gives a null cast and ends here too.
    if (document == nullptr || &document->GetConnection() != &connection) {
        return false;
    }
    // The server stays the window's; the database and the user may change.
    return document->ConnectWithDialog(connection.GetDbmsType(), connection.GetServer().GetString(),
                                       LOGIN_FIXED | LOGIN_FIXED_EDITABLE);
}

void CQueryChildWnd::OnScriptFileChosen(const CString& path) {
    SetCurrentDirFromPath(path);
}

void CQueryChildWnd::AddToHistory(const CString& sql, int rows_affected, int milliseconds) {
    CTarvonApp* app = m_services.app;
    // Unlike the counters in AddQueries and AddRows, which skip silently, a missing application is
    // reported here as a failed check before the statement is dropped.
    if (!TW_CHECK_OR_RECOVER(app != nullptr, "a query window ran a statement outside the application")) {
        return;
    }
    app->AddToHistory(sql, rows_affected, milliseconds);
}

void CQueryChildWnd::AddToQuickDiff(const CString& text, const SDBDataSet* set, const CString& title) {
    CTarvonApp* app = m_services.app;
    if (!TW_CHECK_OR_RECOVER(app != nullptr, "a query window sent a result to Quick Diff outside the application")) {
        return;
    }
    app->AddToQuickDiff(text, set, title);
}

CString CQueryChildWnd::GetSqlLogFolder() {
    const CTarvonApp* app = m_services.app;
    return app != nullptr ? app->GetSqlLogFolder() : CString();
}

CString CQueryChildWnd::GetExportFolder() {
    const CTarvonApp* app = m_services.app;
    // A results folder left empty in the options counts as not set, so the host's default folder
    // is used and nothing is created.
    if (app == nullptr || app->GetFolder(kFolderResults).IsEmpty()) {
        return IChildFrameHost::GetExportFolder();
    }
    const CString& folder = app->GetFolder(kFolderResults);
    // A folder that cannot be made fails the workbook's open, whose message
    // names the path and the reason.
    CreateFolderPath(folder.GetString());
    return folder;
}

SFavorites* CQueryChildWnd::GetFavorites(const CString& key, bool create) {
    CTarvonApp* app = m_services.app;
    return app != nullptr ? app->GetFavorites(key, create) : nullptr;
}

void CQueryChildWnd::UpdateFavoriteObject(const SDbObject& object, const CString& key, bool add) {
    if (CTarvonApp* app = m_services.app) {
        app->UpdateFavoriteObject(object, key, add);
    }
}

void CQueryChildWnd::OnPasswordChanged(KConnectionHandler& connection, const CString& old_password) {
    UpdateRegisteredPassword(connection, old_password.GetString());
}

int CQueryChildWnd::ConfirmRestrictedAction(bool production, const CString& text, DWORD flag_bit) {
    if (CTarvonApp* app = m_services.app) {
        return app->ConfirmRestrictedAction(production, text, flag_bit);
    }
    return IChildFrameHost::ConfirmRestrictedAction(production, text, flag_bit);
}

DWORD CQueryChildWnd::GetProdOptions() {
    const CTarvonApp* app = m_services.app;
    return app != nullptr ? static_cast<DWORD>(app->GetProdOptions()) : IChildFrameHost::GetProdOptions();
}

CString CQueryChildWnd::GetQuickFindText() {
    const CMainFrame* frame = GetMainFrame();
    return frame != nullptr ? frame->GetQuickFindText() : CString();
}

DWORD CQueryChildWnd::GetScriptFlags() {
    const CTarvonApp* app = m_services.app;
    return app != nullptr ? app->GetScriptFlags() : IChildFrameHost::GetScriptFlags();
}

void CQueryChildWnd::BroadcastFileChanges() {
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) {
        return;
    }
    // findChildren searches the whole widget tree, so targets nested deep inside other MDI
    // children are reached as well as the frame's direct children. Widgets that are not message
    // targets fail the cast and are skipped.
    for (QWidget* child : frame->findChildren<QWidget*>()) {
        if (auto* target = dynamic_cast<KQtMessageTarget*>(child)) {
            SendMessage(target->GetHwnd(), WM_CHECK_FILE_CHANGES, 0, 0);
        }
    }
}

void CQueryChildWnd::ActivateFrame() {
    if (QMdiArea* area = mdiArea()) {
        area->setActiveSubWindow(this);
    }
}

void CQueryChildWnd::OnConnectionStateChanged() {
    if (CMainFrame* frame = GetMainFrame()) {
        frame->SelectConnectionWindow(nullptr);
    }
}

void CQueryChildWnd::OnChildActivate() {
    CMDIChildBaseWnd::OnChildActivate();
    // This is the query window's own ActivateFrame, not the method of the same name in this class,
    // which would ask the MDI area to activate the window again.
    m_query->ActivateFrame();
}

void CQueryChildWnd::showEvent(QShowEvent* event) {
    CMDIChildBaseWnd::showEvent(event);
    // Only the first show resets the title; hiding and showing the window later leaves the title
    // alone.
    if (!m_shown) {
        // Whoever opened the window may have titled it; the title is the
        // connection's.
        m_shown = true;
        m_query->UpdateTitle();
    }
}

void CQueryChildWnd::closeEvent(QCloseEvent* event) {
    // Closed by a session command, the session has kept its unsaved scripts.
    if (!m_query->SaveModifiedScripts(/*for_session=*/IsClosingSessionWindows())) {
        event->ignore();
        return;
    }
    // The entry is removed only once the scripts question is settled, so a close the user cancels
    // leaves the window in the main frame's list.
    if (CMainFrame* frame = GetMainFrame()) {
        frame->RemoveConnectionWindow(this);
    }
    CMDIChildBaseWnd::closeEvent(event);
}

// The document factory keeps only the application pointer and asks for its main frame each time a
// document is made, so a main frame created after this call is still found. The frame factory
// keeps its own copy of the services.
void InstallQueryWindowFactory(CDocTemplate& editor_template, const SProgramServices& services) {
    editor_template.SetDocumentFactory([app = services.app]() -> std::unique_ptr<CDocBase> {
        auto document = std::make_unique<CTarvonDoc>();
        document->SetDialogParent(app != nullptr ? app->GetMainFrame() : nullptr);
        return document;
    });
    editor_template.SetFrameFactory([services](CDocBase& document) -> QWidget* {
        // The query window needs a CTarvonDoc for its connection; a document of another type gets
        // no frame.
        auto* query_document = dynamic_cast<CTarvonDoc*>(&document);
        if (query_document == nullptr) {
            return nullptr;
        }
        auto* frame = new CQueryChildWnd(*query_document, services);
        if (!frame->Create()) {
            // The frame has no parent yet, so nothing else would delete it when Create() fails.
            delete frame;
            return nullptr;
        }
        return frame;
    });
}

bool InstallQueryWindowFactory(KDocTemplateRegistry& registry, const SProgramServices& services) {
    CDocTemplate* editor = registry.FindDocTemplate(kTemplateEditor);
    if (editor == nullptr) {
        return false;
    }
    InstallQueryWindowFactory(*editor, services);
    return true;
}

bool CQueryChildWnd::HasOptions() {
    // RunOptions goes through the main frame and does nothing without one, so options are offered
    // only when there is one.
    return GetMainFrame() != nullptr;
}

void CQueryChildWnd::RunOptions(int page_id) {
    if (CMainFrame* frame = GetMainFrame()) {
        frame->RunOptions(page_id);
    }
}

bool CQueryChildWnd::HasGenerateScripts() {
    return true;
}

std::optional<CString> CQueryChildWnd::RunGenerateScripts(KConnectionHandler& connection, const CString& database,
                                                          CTextEditView* view) {
    CGenerateScriptOptionsDlg dialog(this);
    if (!dialog.Run(&connection, database, view)) {
        // An empty string means there is no script to open, whether the dialog did not go through
        // or the conditions below are not met. This override never returns nullopt.
        return CString();
    }
    const DWORD options = dialog.GetScriptingOptions();
    // A path is returned only for a single output file that exists. With kGenScriptOpenAfter alone
    // and the file on disk, the caller gets its path; add kGenScriptFilePerObject and it gets an
    // empty string, since no one file holds the result.
    if ((options & kGenScriptOpenAfter) != 0 && (options & kGenScriptFilePerObject) == 0 &&
        FileExists(dialog.GetOutputPath().GetString())) {
        return dialog.GetOutputPath();
    }
    return CString();
}

bool CQueryChildWnd::ShowQueryPlan(int dbms_type, SDBDataSet& result) {
    CMainFrame* frame = GetMainFrame();
    return frame != nullptr && frame->ShowQueryPlan(dbms_type, result);
}

bool CQueryChildWnd::OpenResultsWindow() {
    CTarvonApp* app = m_services.app;
    // The leading :: is required: inside the class the plain name finds this member, which hides
    // the free function and takes no argument.
    return app != nullptr && ::OpenResultsWindow(*app);
}
