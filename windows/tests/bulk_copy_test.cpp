// Bulk copy from the query window, end to end: a connection whose dialect
// has bulk copy (the SQL Server type; no such server runs here, so the
// connection is made offline, with the scripted fake as its command: the
// bulk copy needs only its parameters and dialect), a template naming the
// test tree's child program, and the lines in the messages view.

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "dbaccess/testing/fake_db_command.h"
#include "dialects/dialect_traits.h"
#include "dialects/sql_scriptor.h"
#include "foundation/settings.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/query_import.h"
#include "windows/tests/query_window_fixture.h"

namespace {

class BulkCopyWindow : public CQueryWindowTest {
protected:
    BulkCopyWindow() : CQueryWindowTest(SQueryWindowSetup{"tw_bulk_copy_", /*language_text=*/true}) {
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
        ASSERT_TRUE(m_handler.Connect(DBMS_SQL_SERVER, u"db1", u"sales", u"ann", u"pw-s3cret", u"",
                                      /*start_thread=*/false, /*production=*/false))
            << U8(m_handler.GetResultText()) << ErrorsShown();
        ASSERT_TRUE(m_handler.GetDialect()->HasCapability(CAP_BULK_COPY));
        Open();
        m_table.Set(u"", u"dbo", u"orders", u"", OBJ_TABLE, 0);
    }

    std::string ErrorsShown() {
        std::string text;
        for (const auto& question : m_services.Prompt().GetQuestions()) {
            text += U8(question.text) + "\n";
        }
        return text;
    }

    static std::u16string Child() {
        return Utf8ToUtf16(TW_CONSOLE_CHILD);
    }

    bool WaitForConsoles() {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
        while (m_frame->GetImport().GetRunningConsoleCount() > 0 && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return m_frame->GetImport().GetRunningConsoleCount() == 0;
    }

    bool WaitForMessage(const std::string& text) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
        while (std::chrono::steady_clock::now() < guard) {
            for (const std::string& message : Messages()) {
                if (message == text) {
                    return true;
                }
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return false;
    }

    KFakeDbCommandFactory m_commands;
    SDbObject m_table;
};

TEST_F(BulkCopyWindow, CopyToFileShowsTheProgramsLines) {
    const std::u16string command = u"\"" + Child() + u"\" args <:table:> \"<:file:>\" -U <:user:>";
    WriteSetting(ForDbms(kDbmsBcpOut, u"Microsoft"), command.c_str());
    const std::u16string path = m_folder.Path("my orders.dat");
    ASSERT_TRUE(m_frame->GetImport().RunBulkCopy(m_table, /*to_file=*/true, CString(path.c_str())));
    ASSERT_TRUE(WaitForConsoles());
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_THAT(messages[0], ::testing::EndsWith("orders]"));
    EXPECT_EQ(messages[1], "[" + U8(CString(path.c_str())) + "]");
    EXPECT_EQ(messages[2], "[-U]");
    EXPECT_EQ(messages[3], "[ann]");
    // The lines are shown whole: the text column fits the longest.
    CGridWnd& grid = m_frame->GetMessageView().GetGrid();
    const int text_column = 1;
    EXPECT_GE(grid.GetColumnWidth(text_column), grid.MeasureColumnWidth(text_column, /*collapse_empty=*/false));
}

// The database goes before the table's name as the table's name goes, quoted
// where the server needs it, so a dot or a blank in it cannot split it.
TEST_F(BulkCopyWindow, TheDatabaseIsQuotedAsTheTableIs) {
    const struct {
        const char16_t* database;
        const char* argument;
    } kCases[] = {
        {u"sales", "[sales.dbo.orders]"},
        {u"q1.2024 sales", "[\"q1.2024 sales\".dbo.orders]"},
        {u"say \"hi\"", "[\"say \"\"hi\"\"\".dbo.orders]"},
    };
    const std::u16string command = u"\"" + Child() + u"\" args <:schema:>.<:table:>";
    WriteSetting(ForDbms(kDbmsBcpOut, u"Microsoft"), command.c_str());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argument);
        ASSERT_TRUE(m_handler.SetCurrentDatabase(c.database));
        ASSERT_EQ(m_handler.GetCurrentDatabase(), CString(c.database));
        ASSERT_TRUE(
            m_frame->GetImport().RunBulkCopy(m_table, /*to_file=*/true, CString(m_folder.Path("out.dat").c_str())));
        ASSERT_TRUE(WaitForConsoles());
        EXPECT_THAT(Messages(), ::testing::ElementsAre(c.argument));
    }
}

TEST_F(BulkCopyWindow, PasswordReachesTheProgramOnStandardInput) {
    const std::u16string command = u"\"" + Child() + u"\" stdin";
    WriteSetting(ForDbms(kDbmsBcpIn, u"Microsoft"), command.c_str());
    ASSERT_TRUE(m_frame->GetImport().RunBulkCopy(m_table, /*to_file=*/false, CString(m_folder.Path("in.dat").c_str())));
    ASSERT_TRUE(WaitForConsoles());
    EXPECT_THAT(Messages(), ::testing::ElementsAre("stdin:pw-s3cret"));
}

TEST_F(BulkCopyWindow, MissingProgramGivesOneUnableToStartRow) {
    WriteSetting(ForDbms(kDbmsBcpOut, u"Microsoft"), u"tw_no_such_bcp <:table:> out \"<:file:>\"");
    EXPECT_FALSE(
        m_frame->GetImport().RunBulkCopy(m_table, /*to_file=*/true, CString(m_folder.Path("out.dat").c_str())));
    EXPECT_EQ(m_frame->GetImport().GetRunningConsoleCount(), 0);
    QApplication::processEvents();
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], ::testing::StartsWith("Unable to start tw_no_such_bcp"));
}

TEST_F(BulkCopyWindow, PasswordOnTheCommandLineIsRefused) {
    WriteSetting(ForDbms(kDbmsBcpOut, u"Microsoft"), u"bcp <:table:> out \"<:file:>\" -P <:password:>");
    EXPECT_FALSE(
        m_frame->GetImport().RunBulkCopy(m_table, /*to_file=*/true, CString(m_folder.Path("out.dat").c_str())));
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], ::testing::HasSubstr("<:password:>"));
}

// Closing the window while the program runs ends the program and every
// thread of its console; lines still on their way are dropped.
TEST_F(BulkCopyWindow, ClosingTheWindowWhileTheProgramRunsEndsCleanly) {
    const std::u16string command = u"\"" + Child() + u"\" sleep";
    WriteSetting(ForDbms(kDbmsBcpOut, u"Microsoft"), command.c_str());
    ASSERT_TRUE(m_frame->GetImport().RunBulkCopy(m_table, /*to_file=*/true, CString(m_folder.Path("out.dat").c_str())));
    ASSERT_TRUE(WaitForMessage("ready"));
    EXPECT_EQ(m_frame->GetImport().GetRunningConsoleCount(), 1);
    m_frame.reset();
    QApplication::processEvents();
}

} // namespace
