#pragma once
// The query window in the application: CQueryChildWnd is the MDI child
// frame of an "Editor" document. It holds the query window (CChildFrame,
// windows/child_frame.h) as its widget, answers the child-frame hooks (save
// questions, connection caption, session part, active-connections entry)
// from it, and gives the query window what it needs from the application
// and the main frame (IChildFrameHost).
//
// InstallQueryWindowFactory plugs the frame into the "Editor" template, so
// that CTarvonApp::OpenQueryWindow opens real query windows.
//
// Threads: the window thread only.

#include "shell/mdi_child_base_wnd.h"
#include "shell/program_services.h"
#include "windows/child_frame.h"

class CDocTemplate;
class CTarvonDoc;
class KDocTemplateRegistry;

class CQueryChildWnd : public CMDIChildBaseWnd, public IChildFrameHost {
public:
    // What the query window asks of the application goes to `services.app`;
    // without one it runs on its own defaults.
    CQueryChildWnd(CTarvonDoc& document, const SProgramServices& services, QWidget* parent = nullptr);
    ~CQueryChildWnd() override;

    // Builds the query window; false when it could not be made.
    bool Create();
    CChildFrame& GetQueryWindow() {
        return *m_query;
    }

    // ---- CMDIChildBaseWnd ----
    bool SaveModifiedScripts(bool prompt) override;
    bool IsClosingSessionWindows() override;
    CString GetConnectionCaption() override;
    bool CanSaveInSession() override;
    bool SaveSessionState(SXMLNodeRef element) override;
    bool LoadSessionState(SXMLNodeRef element) override;
    COLORREF GetListItemTextColor() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- IChildFrameHost ----
    void OnFrameTitleChanged(const CString& title) override;
    void CloseFrame() override;
    int GetAutoCloseMinutes() override;
    void BroadcastFileChanges() override;
    void ActivateFrame() override;
    void OnConnectionStateChanged() override;
    std::vector<int> GetRowLimitChoices() override;
    bool GetDefaultColumnFormats(SCellFormat& number_format, SCellFormat& date_time_format) override;
    std::optional<DWORD> GetFormatterFlags() override;
    CString GetScriptFileFilter() override;
    CString GetScriptFolder() override;
    void OnScriptSavedAs(const CString& path) override;
    void AddQueries(int count) override;
    void AddRows(int count) override;
    bool ConnectWithDialog(KConnectionHandler& connection) override;
    void OnScriptFileChosen(const CString& path) override;
    KCommandRegistry* GetCommandRegistry() override {
        return m_services.commands;
    }
    CString GetQuickFindText() override;
    bool HasOptions() override;
    void RunOptions(int page_id) override;
    void AddToHistory(const CString& sql, int rows_affected, int milliseconds) override;
    CString GetSqlLogFolder() override;
    // The results folder of the options, made when missing.
    CString GetExportFolder() override;
    void AddToQuickDiff(const CString& text, const SDBDataSet* set, const CString& title) override;
    bool ShowQueryPlan(int dbms_type, SDBDataSet& result) override;
    bool OpenResultsWindow() override;
    SFavorites* GetFavorites(const CString& key, bool create) override;
    void UpdateFavoriteObject(const SDbObject& object, const CString& key, bool add) override;
    std::optional<CString> RunGenerateScripts(KConnectionHandler& connection, const CString& database,
                                              CTextEditView* view) override;
    bool HasGenerateScripts() override;
    void OnPasswordChanged(KConnectionHandler& connection, const CString& old_password) override;
    int ConfirmRestrictedAction(bool production, const CString& text, DWORD flag_bit) override;
    DWORD GetScriptFlags() override;
    DWORD GetProdOptions() override;

protected:
    void OnChildActivate() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CChildFrame* m_query = nullptr;
    SProgramServices m_services;
    bool m_shown = false;
};

// Makes the "Editor" template open CQueryChildWnd frames, each handed
// `services`, and make documents whose login dialog shows over the main frame
// of the services' application.
void InstallQueryWindowFactory(CDocTemplate& editor_template, const SProgramServices& services);
// The same for the registry's "Editor" template; false when it has none.
bool InstallQueryWindowFactory(KDocTemplateRegistry& registry, const SProgramServices& services);
