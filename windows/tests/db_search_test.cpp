// Search in Database: the match rule as a table, and the dialog on a
// PostgreSQL database of its own through a query window: case ignored, the
// "*" rule, Stop after the third object, the last search text offered again,
// the scripts of matches in the editor in order, and the command showing the
// matches in the window's result grid.

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/posted_event_hand_over.h"
#include "platform/gui/qt_message_target.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/db_search_dlg.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

TEST(DbSearchMatch, WildcardsAndCase) {
    const struct {
        const char* name;
        const char16_t* pattern;
        const char16_t* script;
        bool match;
    } kCases[] = {
        {"case_ignored", u"hello world", u"SELECT 'HELLO WORLD'", true},
        {"empty_matches_any_script", u"", u"x", true},
        {"empty_script_never", u"", u"", false},
        {"side_by_side", u"hello*world", u"HELLO WORLD", true},
        {"star_stops_at_first_w", u"hello*world", u"HELLO WIDE WORLD", false},
        {"question_mark", u"t?x", u"SELECT tax", true},
        {"absent", u"amount", u"SELECT 1", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DbSearchMatches(CString(c.pattern), CString(c.script)), c.match);
    }
}

class DbSearchPg : public CQueryWindowTest {
protected:
    DbSearchPg() : CQueryWindowTest({.folder_prefix = "tw_db_search_pg_", .language_text = true}) {
    }

    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
        CDbSearchDlg::SearchText().Empty();
        // A database of the test's own: the other tests' objects stay out
        // of the search.
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_POSTGRESQL, m_env)) << U8(m_handler.GetResultText());
        Open();
        m_own = "tw_search_" + std::to_string(getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 24);
        for (char& ch : m_own) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        ASSERT_TRUE(Run(u"DROP DATABASE IF EXISTS " + U16(m_own)));
        ASSERT_TRUE(Run(u"CREATE DATABASE " + U16(m_own)));
        SServerEnv own = m_env;
        own.database = m_own;
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_POSTGRESQL, own)) << U8(m_handler.GetResultText());
        // Searched in type order, then by name: the table, the view, the
        // functions. Three functions hold the words side by side (in three
        // cases), one with a word between them; the table and the view
        // hold neither.
        ASSERT_TRUE(Run(u"CREATE FUNCTION sr_a_near() RETURNS text AS $$SELECT 'HELLO WORLD'::text$$ LANGUAGE sql;\n"
                        u"CREATE FUNCTION sr_b_wide() RETURNS text AS $$SELECT 'HELLO WIDE WORLD'::text$$ "
                        u"LANGUAGE sql;\n"
                        u"CREATE FUNCTION sr_c_near() RETURNS text AS $$SELECT 'hello world'::text$$ LANGUAGE sql;\n"
                        u"CREATE FUNCTION sr_d_near() RETURNS text AS $$SELECT 'Hello World'::text$$ LANGUAGE sql;\n"
                        u"CREATE TABLE sr_orders (id int PRIMARY KEY, amount numeric);\n"
                        u"CREATE VIEW sr_orders_v AS SELECT id FROM sr_orders;"));
        ASSERT_TRUE(m_handler.LoadObjects(m_handler.GetCurrentDatabase().GetString(), nullptr));
    }

    void TearDown() override {
        if (m_frame) {
            SServerEnv back = m_env;
            m_handler.Stop(/*keep_command=*/false);
            // The dialogs made here borrowed the connection; the window's
            // command gives it back itself.
            m_handler.SetOwnerWindow(m_frame->GetHwnd());
            if (ConnectToTestServer(m_handler, DBMS_POSTGRESQL, back)) {
                Run(u"DROP DATABASE IF EXISTS " + U16(m_own));
            }
        }
        CQueryWindowTest::TearDown();
    }

    // Starts a search of `text` in `dialog`; with `stop_after` above 0,
    // Stop is pressed as the completion of that object arrives. Waits for
    // the end.
    void Search(CDbSearchDlg& dialog, const char16_t* text, int stop_after = 0) {
        dialog.GetTextEdit()->setText(QString::fromUtf16(text));
        KCompletionCounter counter(dialog, stop_after);
        dialog.GetStartButton()->click();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (dialog.IsWorking() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_FALSE(dialog.IsWorking());
    }

    static std::vector<std::string> ResultNames(CDbSearchDlg& dialog) {
        std::vector<std::string> names;
        for (int row = 0; row < dialog.GetResults().GetRowCount(); ++row) {
            names.push_back(U8(CString(dialog.GetResults().GetText(row, 0))));
        }
        return names;
    }

    // Sees each completion before the dialog does, and presses Stop as the
    // chosen one arrives: the dialog then handles that object and no other.
    class KCompletionCounter : public QObject {
    public:
        KCompletionCounter(CDbSearchDlg& dialog, int stop_after) : m_dialog(dialog), m_stop_after(stop_after) {
            dialog.installEventFilter(this);
        }
        ~KCompletionCounter() override {
            m_dialog.removeEventFilter(this);
        }
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            TakePostedEventHandOver(event);
            if (event->type() == KMessageEvent::TypeFor(WM_DB_REQUEST_DONE) && ++m_seen == m_stop_after) {
                m_dialog.OnStop();
            }
            return false;
        }

    private:
        CDbSearchDlg& m_dialog;
        int m_stop_after;
        int m_seen = 0;
    };

    SServerEnv m_env;
    std::string m_own;
};

TEST_F(DbSearchPg, CaseIgnoredAndTheStarReachesOnlyToTheNextLetter) {
    CDbSearchDlg dialog(m_handler, m_frame->GetActiveScriptView(), m_frame.get());
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(Search(dialog, u"hello*world"));
    EXPECT_EQ(ResultNames(dialog), (std::vector<std::string>{"sr_a_near", "sr_c_near", "sr_d_near"}));
    EXPECT_EQ(dialog.GetSearchedCount(), 6);
    EXPECT_EQ(U8(CString(dialog.GetResults().GetText(0, 1))), "FUNCTION");
    EXPECT_EQ(U8(CString(dialog.GetResults().GetSqlText())), "Search Results");

    // Lower case finds what the server holds in upper case, and a table.
    ASSERT_NO_FATAL_FAILURE(Search(dialog, u"AMOUNT"));
    EXPECT_EQ(ResultNames(dialog), (std::vector<std::string>{"sr_orders"}));
}

TEST_F(DbSearchPg, StopAfterTheThirdObjectKeepsItsMatchesAndTheTextComesBack) {
    {
        CDbSearchDlg dialog(m_handler, nullptr, m_frame.get());
        dialog.show();
        ASSERT_NO_FATAL_FAILURE(Search(dialog, u"hello*world", /*stop_after=*/3));
        EXPECT_EQ(dialog.GetSearchedCount(), 3);
        // The table, the view and sr_a_near: the later matches stay out.
        EXPECT_EQ(ResultNames(dialog), (std::vector<std::string>{"sr_a_near"}));
        EXPECT_TRUE(dialog.GetStartButton()->isEnabled());
    }
    CDbSearchDlg again(m_handler, nullptr, m_frame.get());
    EXPECT_EQ(again.GetTextEdit()->text(), QStringLiteral("hello*world"));
}

TEST_F(DbSearchPg, ScriptsOfMatchesGoIntoTheEditorInOrder) {
    CEditObjView& view = Script(u"-- found:\n");
    view.SetSelectionRange(STextPos{0, 1}, STextPos{0, 1}, /*caret_at_start=*/false);
    CDbSearchDlg dialog(m_handler, &view, m_frame.get());
    dialog.GetToWindowBox()->setChecked(true);
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(Search(dialog, u"hello world"));
    const std::string text = U8(view.GetTextBuffer()->GetAllText());
    EXPECT_EQ(text.rfind("-- found:", 0), 0u) << text;
    const std::size_t a = text.find("sr_a_near");
    const std::size_t c = text.find("sr_c_near");
    const std::size_t d = text.find("sr_d_near");
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_LT(a, c) << text;
    EXPECT_LT(c, d) << text;
    EXPECT_EQ(text.find("sr_b_wide"), std::string::npos) << text;
    EXPECT_EQ(text.find("sr_orders"), std::string::npos) << text;
}

TEST_F(DbSearchPg, TheCommandShowsTheMatchesInTheResultGrid) {
    // The command runs the dialog modally; a timer plays the user in it.
    bool searched = false;
    QTimer player;
    player.setInterval(20);
    QObject::connect(&player, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CDbSearchDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog->IsWorking()) {
            return;
        }
        if (!searched) {
            searched = true;
            dialog->GetTextEdit()->setText(QStringLiteral("world"));
            dialog->GetStartButton()->click();
            return;
        }
        dialog->reject();
    });
    player.start();
    SCommandState state;
    ASSERT_TRUE(m_frame->OnUpdateCommand(ID_SEARCH_IN_DB, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(m_frame->OnCommand(ID_SEARCH_IN_DB));
    player.stop();
    EXPECT_TRUE(searched);
    EXPECT_EQ(ShownRows(), 4);
    // The window has its connection back: a statement runs and reports.
    EXPECT_TRUE(Run(u"SELECT 1"));
    EXPECT_EQ(ShownRows(), 1);
}

} // namespace
