#pragma once
// The query window on a real connection, offscreen, as the windows tests
// build it: a private settings store holding the default settings (the
// driver lists), the process services a connection prompts through, the
// connection handler, a host that records what the window tells the
// application, and the window itself, opened by Open() once the test has
// connected. Tests that run scripts type them into a new tab (Script), run
// them as the user would (Run) and read what the window showed (Messages,
// ShownRows).

#include <QAction>
#include <QApplication>
#include <QSize>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "framework/new_toolbar.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/favorites_store.h"
#include "windows/history_wnd.h"
#include "windows/query_object_list.h"
#include "windows/result_view.h"

// Records what the window told the application and answers its questions;
// every answer left as it is is the one of a window without a host.
struct SRecordingHost : IChildFrameHost {
    void OnFrameTitleChanged(const CString& title) override {
        last_title = title;
    }
    void CloseFrame() override {
        ++close_requests;
    }
    int GetAutoCloseMinutes() override {
        return auto_close_minutes;
    }
    void OnConnectionStateChanged() override {
        ++state_changes;
    }
    std::vector<int> GetRowLimitChoices() override {
        return row_limits;
    }
    std::optional<DWORD> GetFormatterFlags() override {
        return formatter_flags;
    }
    void AddQueries(int count) override {
        queries += count;
    }
    void AddRows(int count) override {
        rows += count;
    }
    void AddToHistory(const CString& sql, int rows_affected, int milliseconds) override {
        if (history != nullptr) {
            history->AddItem(sql, rows_affected, milliseconds);
        }
    }
    CString GetSqlLogFolder() override {
        return sql_log_folder;
    }
    SFavorites* GetFavorites(const CString& key, bool create) override {
        return favorites != nullptr ? favorites->GetFavorites(key, create) : nullptr;
    }
    void UpdateFavoriteObject(const SDbObject& object, const CString& key, bool add) override {
        if (favorites != nullptr) {
            favorites->UpdateFavoriteObject(object, key, add,
                                            [this](const CString& changed, const SDbObject& stored, bool added) {
                                                if (frame != nullptr) {
                                                    frame->GetObjectList().OnFavoriteChanged(changed, stored, added);
                                                }
                                            });
        }
    }

    CString last_title;
    int close_requests = 0;
    int state_changes = 0;
    int auto_close_minutes = IChildFrameHost().GetAutoCloseMinutes();
    std::vector<int> row_limits;
    std::optional<DWORD> formatter_flags;
    int queries = 0;
    int rows = 0;
    // Where the window's statements go; none: nowhere.
    CHistoryWnd* history = nullptr;
    // The favourites the window keeps, and the window told of their changes;
    // none: the window keeps none.
    KFavoritesStore* favorites = nullptr;
    CChildFrame* frame = nullptr;
    CString sql_log_folder;
};

inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether the toolbar shows the command's button (a hidden button's place
// goes too).
inline bool Shown(CNewToolBar& bar, UINT id) {
    for (QAction* action : bar.actions()) {
        if (bar.widgetForAction(action) == bar.FindButton(id)) {
            return action->isVisible();
        }
    }
    return false;
}

// What differs between the suites before a test starts.
struct SQueryWindowSetup {
    // Names the test's temporary folder, so a folder left behind by a crash
    // shows whose it was.
    const char* folder_prefix;
    // The built-in texts, for tests that compare statuses and messages.
    bool language_text = false;
    // Each script tab owns its result view ("MultiResults" off).
    bool result_view_per_tab = false;
};

class CQueryWindowTest : public ::testing::Test {
protected:
    static constexpr int kRunTimeoutSeconds = 60;

    explicit CQueryWindowTest(const SQueryWindowSetup& setup) : m_setup(setup), m_folder(setup.folder_prefix) {
    }

    void SetUp() override {
        if (m_setup.language_text) {
            LoadBuiltInLanguageText();
        }
        ASSERT_FALSE(m_folder.Root().empty());
        m_store.emplace(m_folder.Root());
        WriteDefaultSettings(); // the driver lists
        if (m_setup.result_view_per_tab) {
            WriteSetting(kResultsMultiResults, 0);
        }
    }
    void TearDown() override {
        m_frame.reset();
        m_handler.Stop(/*keep_command=*/false);
        m_store.reset();
    }

    // Connects the handler, with its worker, to a new SQLite file of that
    // name in the test's folder (m_database).
    void ConnectToSqliteFile(const std::string& name = "query.db") {
        m_database = m_folder.Path(name);
        ASSERT_TRUE(m_handler.Connect(DBMS_SQLITE, u"lite", m_database.c_str(), u"", u"", u"", /*start_thread=*/true,
                                      /*production=*/false))
            << U8(m_handler.GetResultText());
    }

    // The window on the handler's connection, shown at m_frame_size.
    CChildFrame& Open(bool restoring = false) {
        m_frame = std::make_unique<CChildFrame>(m_handler, &m_host, restoring);
        EXPECT_TRUE(m_frame->Create());
        m_frame->resize(m_frame_size);
        m_frame->show();
        QApplication::processEvents();
        return *m_frame;
    }

    // A new script tab holding `text`; the lines from `select_from` to the
    // end are selected when it is 0 or more.
    CEditObjView& Script(const std::u16string& text, int select_from = -1) {
        CEditObjView* view = m_frame->NewScriptTab(CString(), -1);
        EXPECT_NE(view, nullptr);
        view->InsertText(CString(text.c_str()), INS_NO_UNDO);
        if (select_from >= 0) {
            const int last = view->GetTextBuffer()->GetLineCount() - 1;
            view->SetSelectionRange(STextPos{0, select_from},
                                    STextPos{view->GetTextBuffer()->GetLineLength(last), last},
                                    /*caret_at_start=*/false);
        }
        return *view;
    }

    // Runs the event loop while the window's run goes on; the bound only
    // guards a hung test.
    bool WaitWhileRunning(int seconds = kRunTimeoutSeconds) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_frame->IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !m_frame->IsQueryRunning();
    }

    // Executes `text` in a new script tab as the user would and waits for
    // the end of the run.
    bool Run(const std::u16string& text, int select_from = -1) {
        Script(text, select_from);
        if (!m_frame->OnCommand(ID_EXECUTE)) {
            return false;
        }
        return WaitWhileRunning();
    }

    int ShownRows() {
        IGridData* data = m_frame->GetResults().GetGrid().GetDataSource();
        return data != nullptr ? data->GetRowCount() : -1;
    }
    // The texts of the messages pane, top to bottom.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        SCellFormat format;
        CDBMessageView& messages = m_frame->GetMessageView();
        for (int row = 0; row < messages.GetRowCount(); ++row) {
            texts.push_back(U8(CString(messages.GetCellText(row, kMessageColumnText, format))));
        }
        return texts;
    }

    const SQueryWindowSetup m_setup;
    STempFolder m_folder;
    std::optional<SSettingsSandbox> m_store;
    std::u16string m_database;
    SScopedServices m_services; // outlives the handler
    KConnectionHandler m_handler;
    SRecordingHost m_host;
    QSize m_frame_size{1200, 800};
    std::unique_ptr<CChildFrame> m_frame;
};
