// Client commands, script variables and template blocks in the running
// program: scripts run with F5 in the query window on the demo database, their
// CMD lines acting on the window (result mode, exports, messages, result tabs,
// grouping), variables asked for before their statement goes to the server,
// and a loaded script's template block run from the toolbar's combo.

#include "tests/support/program_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/combo_column_box.h"
#include "grid/data_set_view.h"
#include "grid/export/excel_automation.h"
#include "grid/file_dialog.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/db_message_view.h"
#include "windows/dlg_template_params.h"
#include "windows/query_templates.h"
#include "windows/result_view.h"
#include "windows/result_view_text.h"
#include "windows/tab_bar_view.h"

namespace {

// The workbook's sheet names as openpyxl reads them, blank-separated, or ""
// when no Python has openpyxl.
std::string SheetNames(const std::string& path) {
    const std::string command = "python3 -c 'import sys, openpyxl; "
                                "print(\" \".join(openpyxl.load_workbook(sys.argv[1]).sheetnames))' '" +
                                path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !got) {
        return "";
    }
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class ClientCommandsProgram : public CProgramTest {
protected:
    void TearDown() override {
        CResultView::SetFileOpenerForTesting(nullptr);
        CProgramTest::TearDown();
    }
    // Opens the file at `path` as the user does: Ctrl+O, the file chosen in
    // the open dialog.
    void OpenWithCtrlO(const std::string& path) {
        KFileDialog::SetExecHookForTesting([&path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        FocusScript();
        PressKey(Qt::Key_O, Qt::ControlModifier);
        KFileDialog::SetExecHookForTesting(nullptr);
    }
    std::string ShownCell(int row, int column) {
        return U8(Query().GetResults().GetGrid().GetCellText(row, column));
    }
    std::vector<std::string> ResultTabTexts() {
        CTabBarView& tabs = Query().GetResultTabs();
        std::vector<std::string> texts;
        for (int index = 0; index < tabs.GetTabCount(); ++index) {
            texts.push_back(U8(tabs.GetTabText(index)));
        }
        return texts;
    }
    // Answers the next variable prompt from the event loop the modal dialog
    // runs: each row's value in turn, or Cancel when `values` is empty. The
    // rows the dialog asked for are recorded.
    void AnswerPrompt(std::vector<CString> values) {
        m_prompt_rows.clear();
        auto* timer = new QTimer(&Frame());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, timer, values] {
            auto* dialog = qobject_cast<CDlgTemplateParams*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            for (int row = 0; row < dialog->GetRowCount(); ++row) {
                SCellFormat format;
                m_prompt_rows.push_back(U8(CString(dialog->GetCellText(row, kParamColumnName, format))));
            }
            if (values.empty()) {
                dialog->reject();
                return;
            }
            dialog->GetGrid()->EndCellEdit();
            for (int row = 0; row < static_cast<int>(values.size()); ++row) {
                dialog->SetCellText(dialog->GetGrid(), row, kParamColumnValue, values[row].GetString());
            }
            dialog->GetOkButton()->click();
        });
        timer->start();
    }

    std::vector<std::string> m_prompt_rows;
};

TEST_F(ClientCommandsProgram, ResultModeAndMessagesFollowTheirCommands) {
    ASSERT_TRUE(RunScript(CString(u"CMD RESULTS text\n"
                                  u"SELECT 'alpha' AS word;\n"
                                  u"CMD PRINT_MESSAGE 'done'\n")));
    EXPECT_FALSE(Query().IsResultsInGrid());
    std::string text = U8(Query().GetTextResults().GetText());
    EXPECT_NE(text.find("alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("done"), std::string::npos) << text;
    EXPECT_EQ(text.find("'done'"), std::string::npos) << text;
    // One counters line: the SELECT's; the commands have none.
    std::size_t counters = 0;
    for (std::size_t at = text.find("Rows affected"); at != std::string::npos;
         at = text.find("Rows affected", at + 1)) {
        ++counters;
    }
    EXPECT_EQ(counters, 1u) << text;

    ASSERT_TRUE(RunScript(CString(u"CMD RESULTS_ONLY Y\nSELECT 'beta' AS word;")));
    text = U8(Query().GetTextResults().GetText());
    EXPECT_NE(text.find("beta"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rows affected"), std::string::npos) << text;

    ASSERT_TRUE(
        RunScript(CString(u"CMD RESULTS grid\nCMD RESULTS_ONLY N\nCMD PRINT_MESSAGE 'back'\nSELECT 'gamma' AS word;")));
    EXPECT_TRUE(Query().IsResultsInGrid());
    EXPECT_EQ(ShownCell(0, 0), "gamma");
    EXPECT_EQ(Messages(), std::vector<std::string>{"back"});
}

TEST_F(ClientCommandsProgram, ExportsTakeTheNextResultInsteadOfTheGrid) {
    std::vector<std::string> opened;
    CResultView::SetFileOpenerForTesting([&opened](const CString& path) { opened.push_back(U8(path)); });
    const std::string csv = m_sandbox.DocumentsDir() + "/regions.csv";
    ASSERT_TRUE(RunScript(CString(u"SELECT 'shown' AS kept;\n"
                                  u"CMD EXPORT excel TAB = Sales FORMAT = SMART\n"
                                  u"SELECT 'North' AS region, 10 AS amount UNION ALL SELECT 'South', 7;\n"
                                  u"CMD EXPORT file ") +
                          CString(U16(csv).c_str()) +
                          CString(u"\nSELECT 'East' AS region;\n"
                                  u"CMD DIFF Before\n"
                                  u"SELECT 1 AS a UNION ALL SELECT 2;\n")));
    // The grid still shows the first result: the others went elsewhere.
    EXPECT_EQ(ShownRows(), 1);
    EXPECT_EQ(ShownCell(0, 0), "shown");

    const CString workbook = Query().GetTemplates().GetLastWorkbookPath();
    ASSERT_FALSE(workbook.IsEmpty());
    EXPECT_EQ(opened, std::vector<std::string>{U8(workbook)});
    SDBDataSet read;
    read.AddColumn(DSV_TEXT, u"region");
    read.AddColumn(DSV_TEXT, u"amount");
    CString error;
    ASSERT_TRUE(KExcelAutomation::ReadSelection(workbook.GetString(), read, error)) << U8(error);
    ASSERT_EQ(read.GetRowCount(), 2);
    EXPECT_EQ(U8(CString(read.GetValueText(0, 0))), "North");
    EXPECT_EQ(U8(CString(read.GetValueText(1, 1))), "7");
    const std::string sheets = SheetNames(U8(workbook));
    if (!sheets.empty()) {
        EXPECT_EQ(sheets, "Sales");
    }
    std::filesystem::remove(U8(workbook));

    std::ifstream file(csv);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_NE(content.str().find("East"), std::string::npos) << content.str();

    const CTarvonApp::SQuickDiffSlot& left = App().GetQuickDiffSlot(0);
    EXPECT_EQ(U8(left.title), "Before");
    EXPECT_EQ(left.data.GetRowCount(), 2);
}

TEST_F(ClientCommandsProgram, ResultTabCommandsNameAndChooseTheTabs) {
    ASSERT_TRUE(ExitProgram());
    WriteSetting(kResultsMultiResults, 1);
    StartProgram();
    ASSERT_TRUE(Query().IsPerStatementTabs());
    ASSERT_TRUE(RunScript(CString(u"CMD result_new Regions\n"
                                  u"SELECT 'North' AS region, 10 AS amount UNION ALL SELECT 'North', 5 UNION ALL "
                                  u"SELECT 'South', 7;\n"
                                  u"CMD FORMAT group region total amount\n"
                                  u"CMD result_new Other\n"
                                  u"SELECT 1 AS one;\n"
                                  u"CMD result_name Single\n")));
    std::vector<std::string> tabs = ResultTabTexts();
    ASSERT_GE(tabs.size(), 3u);
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "Regions"), tabs.end());
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "Single"), tabs.end());
    EXPECT_EQ(std::find(tabs.begin(), tabs.end(), "Other"), tabs.end()) << "renamed";
    EXPECT_EQ(tabs.back(), "Messages");

    CTabBarView& bar = Query().GetResultTabs();
    auto* regions = static_cast<VDataSet*>(bar.GetTabData(bar.FindTabByText(CString(u"Regions"))));
    ASSERT_NE(regions, nullptr);
    EXPECT_TRUE(regions->IsGrouped());

    // result_current empties the tab and its results land there.
    ASSERT_TRUE(RunScript(CString(u"CMD result_current Regions\nSELECT 'only' AS word;\nCMD FORMAT transpose\n")));
    regions = static_cast<VDataSet*>(bar.GetTabData(bar.FindTabByText(CString(u"Regions"))));
    ASSERT_NE(regions, nullptr);
    EXPECT_FALSE(regions->IsGrouped());
    EXPECT_EQ(regions->GetResultSetCount(), 1);
    EXPECT_TRUE(regions->IsTransposed());
    EXPECT_EQ(Query().GetResults().GetShownResultView(), regions);
}

TEST_F(ClientCommandsProgram, VariablesAreAskedForAndCancelEndsTheScript) {
    AnswerPrompt({CString(u"41")});
    ASSERT_TRUE(RunScript(CString(u"$DEFINE base = \nSELECT $(base) + 1 AS answer;")));
    EXPECT_EQ(m_prompt_rows, std::vector<std::string>{"base"});
    EXPECT_EQ(ShownCell(0, 0), "42");

    // The value stays for the next statements: no prompt, the same answer.
    ASSERT_TRUE(RunScript(CString(u"SELECT $(base) * 2 AS twice;")));
    EXPECT_EQ(ShownCell(0, 0), "82");

    // Edit Script Variables from the Editor menu sets it anew.
    AnswerPrompt({CString(u"1")});
    ASSERT_TRUE(RunCommand(ID_EDIT_SCRIPT_VARIABLES));
    EXPECT_EQ(m_prompt_rows, std::vector<std::string>{"base"});
    ASSERT_TRUE(RunScript(CString(u"SELECT $(base) + 1 AS answer;")));
    EXPECT_EQ(ShownCell(0, 0), "2");

    // Cancel: the statement is not sent and nothing after it runs.
    AnswerPrompt({});
    ASSERT_TRUE(RunScript(CString(u"CREATE TABLE var_probe (a INTEGER);\n"
                                  u"INSERT INTO var_probe VALUES ($(missing));\n"
                                  u"INSERT INTO var_probe VALUES (3);\n")));
    EXPECT_EQ(m_prompt_rows, std::vector<std::string>{"missing"});
    ASSERT_TRUE(RunScript(CString(u"SELECT COUNT(*) AS n FROM var_probe;")));
    EXPECT_EQ(ShownCell(0, 0), "0");
}

// A variable whose value holds its own reference 1,100 times would multiply
// the statement beyond every limit within one round of expansion: the run
// ends with a message, nothing of it is sent, and the window goes on.
TEST_F(ClientCommandsProgram, SelfMultiplyingVariableEndsTheRunWithAMessage) {
    CString script(u"$define x: ");
    for (int count = 0; count < 1100; ++count) {
        script += u"$(x)";
    }
    script += u"\nCREATE TABLE grown_probe AS SELECT '$(x)' AS v;\nCREATE TABLE after_probe (a INTEGER);";
    ASSERT_TRUE(RunScript(script));
    const std::vector<std::string> messages = Messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        return text.find("not run") != std::string::npos;
    })) << ::testing::PrintToString(messages);
    ASSERT_TRUE(
        RunScript(CString(u"SELECT COUNT(*) AS n FROM sqlite_master WHERE name IN ('grown_probe', 'after_probe');")));
    EXPECT_EQ(ShownCell(0, 0), "0");
}

TEST_F(ClientCommandsProgram, ALoadedScriptsBlockRunsFromTheToolbarCombo) {
    const std::string path = m_sandbox.DocumentsDir() + "/blocks.sql";
    {
        std::ofstream out(path);
        out << "SELECT 'before' AS part;\n"
               "-- {{ Monthly\n"
               "SELECT 'monthly' AS part;\n"
               "-- }}\n"
               "SELECT 'after' AS part;\n";
    }
    OpenWithCtrlO(path);
    CComboColumnBox* combo = Query().GetTemplates().GetTemplateCombo();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0).toStdString(), "Monthly");
    EXPECT_TRUE(combo->isVisible());
    EXPECT_TRUE(combo->isEnabled());

    // Choosing it with the keyboard, as the user does.
    combo->setFocus(Qt::TabFocusReason);
    Pump();
    PressKey(Qt::Key_Down);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownRows(), 1);
    EXPECT_EQ(ShownCell(0, 0), "monthly");

    // A run of text that begins with a block's header registers the block
    // and sends only the lines after it.
    ASSERT_TRUE(RunScript(CString(u"-- {{ Weekly\nSELECT 'weekly' AS part;")));
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(ShownCell(0, 0), "weekly");
}

// A title that other blocks' titles hold runs its own block: each entry of the
// combo, chosen in turn with the keyboard, runs the block of exactly that
// title, whichever block comes first in the script. Titles that differ only in
// case are blocks of their own.
TEST_F(ClientCommandsProgram, EachComboEntryRunsTheBlockOfItsOwnTitle) {
    const std::string path = m_sandbox.DocumentsDir() + "/titles.sql";
    std::ofstream(path) << "-- {{ Monthly report\nSELECT 'report' AS part;\n-- }}\n"
                           "-- {{ Monthly\nSELECT 'monthly' AS part;\n-- }}\n"
                           "-- {{ MONTH\nSELECT 'month' AS part;\n-- }}\n"
                           "-- {{ monthly\nSELECT 'lower' AS part;\n-- }}\n";
    OpenWithCtrlO(path);
    CComboColumnBox* combo = Query().GetTemplates().GetTemplateCombo();
    ASSERT_NE(combo, nullptr);
    struct SCase {
        const char* title;
        const char* runs;
    };
    const SCase kCases[] = {
        {"Monthly report", "report"},
        {"Monthly", "monthly"},
        {"MONTH", "month"},
        {"monthly", "lower"},
    };
    ASSERT_EQ(combo->count(), static_cast<int>(std::size(kCases)));
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.title);
        combo->setFocus(Qt::TabFocusReason);
        Pump();
        PressKey(Qt::Key_Down);
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_EQ(combo->currentText().toStdString(), c.title);
        EXPECT_EQ(ShownCell(0, 0), c.runs);
    }
}

} // namespace
