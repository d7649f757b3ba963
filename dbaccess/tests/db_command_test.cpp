/*
 * Checks how commands collect messages, which back end CreateDbCommand picks for a database type
 * and its options, how the Oracle home setting is read, and how a command behaves when it cannot
 * connect. CUnavailableCommand serves as a concrete command that needs no client library. Failures
 * are observed through the command's messages and return values, and in one case through the log
 * as well. Tests that depend on settings use the sandbox fixture and call StartEmpty before
 * anything reads or writes them. A factory installed for testing stays in force until it is
 * cleared, so the test that installs one removes it again.
 */
#include "dbaccess/db_command.h"

#include <gtest/gtest.h>

#include "dbaccess/backends_unavailable.h"
#include "dbaccess/db2/db2_command.h"
#include "dbaccess/sybase/sybase_command.h"
#include "dbaccess/tests/log_recorder.h"
#include "foundation/settings.h"
#include "foundation/tests/settings_sandbox.h"
#include "platform/core/text_convert.h"

namespace {

// Each message becomes one line ending in CR LF, with its source in parentheses when there is one.
// A null or empty source adds nothing, and a null text counts as empty, which leaves " (p)".
// GetMessagesText and resultText have to agree.
TEST(DbCommandTest, MessagesAsText) {
    struct Message {
        const char16_t* text;
        const char16_t* source;
    };
    struct Case {
        const char* name;
        std::vector<Message> messages;
        std::u16string text;
    };
    const Case kCases[] = {
        {"none", {}, u""},
        {"statement", {{u"Invalid object name 'x'.", nullptr}}, u"Invalid object name 'x'.\r\n"},
        {"procedure", {{u"Divide by zero", u"usp_load"}}, u"Divide by zero (usp_load)\r\n"},
        {"two", {{u"one", u""}, {u"two", u"p"}}, u"one\r\ntwo (p)\r\n"},
        {"null_text", {{nullptr, u"p"}}, u" (p)\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CUnavailableCommand command(DBMS_ODBC, u"ODBC");
        for (const Message& message : c.messages) {
            command.AddMessage(message.text, message.source, 1, 0);
        }
        EXPECT_EQ(command.GetMessagesText().ToStdString(), c.text);
        EXPECT_EQ(command.resultText.ToStdString(), c.text);
    }
}

TEST(DbCommandTest, AnAddedMessageCanBeExtended) {
    CUnavailableCommand command(DBMS_ODBC, u"ODBC");
    // The returned reference is the stored message itself, so text and error changed through it
    // show up in the command's list.
    SDbMessage& message = command.AddMessage(u"Deadlock", nullptr, 0, 1);
    message.text += u". Error 1205";
    message.error = 1;
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(command.messages[0].text, u"Deadlock. Error 1205");
    EXPECT_EQ(command.messages[0].error, 1);
    EXPECT_TRUE(command.messages[0].source.IsEmpty());
    // Adding a message does not by itself report a change of database.
    EXPECT_FALSE(command.TakeDatabaseChanged());
}

class DbCommandSettingsTest : public SettingsSandbox {};

TEST_F(DbCommandSettingsTest, CreateDbCommandChoosesTheBackEnd) {
    StartEmpty(/*ini=*/false);
    struct Case {
        const char* name;
        int type;
        const char16_t* options;
        const char16_t* backend; // null: no command
    };
    // UseODBC matters for SQL Anywhere and IQ, where it is found in any case and among other
    // options, as in "Charset=utf8;UseODBC=1"; without it they use Open Client. SQL Server,
    // PostgreSQL and SQLite get ODBC whatever the options here, and null options are accepted.
    // Types with no back end of their own give no command at all.
    const Case kCases[] = {
        {"ase", DBMS_SYBASE_ASE, u"", u"Sybase Open Client"},
        {"oracle", DBMS_ORACLE, u"", u"OCI"},
        {"db2_luw", DBMS_DB2_LUW, u"", u"DB2 CLI"},
        {"db2_zos", DBMS_DB2_ZOS, u"", u"DB2 CLI"},
        {"db2_iseries", DBMS_DB2_ISERIES, u"", u"DB2 CLI"},
        {"anywhere_ctlib", DBMS_SQL_ANYWHERE, u"", u"Sybase Open Client"},
        {"anywhere_odbc_any_case", DBMS_SQL_ANYWHERE, u"useodbc", u"ODBC"},
        {"iq_odbc_in_options", DBMS_SYBASE_IQ, u"Charset=utf8;UseODBC=1", u"ODBC"},
        {"iq_ctlib", DBMS_SYBASE_IQ, u"Charset=utf8", u"Sybase Open Client"},
        {"sql_server", DBMS_SQL_SERVER, u"", u"ODBC"},
        {"postgresql", DBMS_POSTGRESQL, u"UseODBC", u"ODBC"},
        {"sqlite", DBMS_SQLITE, nullptr, u"ODBC"},
        {"none", DBMS_NONE, u"", nullptr},
        {"default", DBMS_DEFAULT, u"", nullptr},
        {"solid_sub_dialect", DBMS_SOLIDDB, u"", nullptr},
        {"access_sub_dialect", DBMS_ACCESS, u"", nullptr},
        {"unknown", 99, u"", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CDbCommand> command = CreateDbCommand(c.type, c.options, 0);
        if (c.backend == nullptr) {
            EXPECT_EQ(command, nullptr);
            continue;
        }
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->GetDbmsType(), c.type);
        // Null unless the command is the placeholder for a back end left out of the build, so a
        // null result is what the ODBC and OCI cases expect.
        const auto* unavailable = dynamic_cast<const CUnavailableCommand*>(command.get());
        if (CString(c.backend) == u"DB2 CLI") {
            EXPECT_NE(dynamic_cast<const CDB2cli*>(command.get()), nullptr) << "the DB2 back end is built";
            continue;
        }
        if (CString(c.backend) == u"ODBC" || CString(c.backend) == u"OCI") {
            EXPECT_EQ(unavailable, nullptr) << "the ODBC and Oracle back ends are built";
            continue;
        }
        if (CString(c.backend) == u"Sybase Open Client") {
            EXPECT_NE(dynamic_cast<const SybOC_Connection*>(command.get()), nullptr);
            continue;
        }
        ASSERT_NE(unavailable, nullptr);
        EXPECT_EQ(unavailable->GetUnavailableMessage(),
                  CString(u"The ") + c.backend + u" back end is not available in this build.");
    }
}

TEST_F(DbCommandSettingsTest, TheOracleTypeWithoutAClientLibraryRefusesWithTheLoadText) {
    StartEmpty(/*ini=*/false);
    // Only the part after the comma, without the semicolon, is the folder: /nonexistent/oracle
    // 'home'. It has to appear in that form in the load error below.
    ASSERT_TRUE(WriteSetting(kOracleHome, u"Client 19,/nonexistent/oracle 'home';"));
    const std::unique_ptr<CDbCommand> command = CreateDbCommand(DBMS_ORACLE, u"", 0);
    // A missing client library does not stop the command from being created; the failure is
    // reported by Connect, through its return value and the messages.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetDbmsType(), DBMS_ORACLE);
    CString password(u"tiger");
    EXPECT_FALSE(command->Connect(u"orcl", u"", u"scott", password, u"Tarvon", u""));
    ASSERT_FALSE(command->messages.empty());
    EXPECT_TRUE(command->messages[0].text.View().starts_with(
        u"Failed to load x86 Oracle Client library (libclntsh.so)\r\nfrom: /nonexistent/oracle 'home'"))
        << Utf16ToUtf8(command->messages[0].text.View());
    EXPECT_EQ(command->messages[0].error, 1);
    // A failed connect leaves the caller's password as it was.
    EXPECT_EQ(password, u"tiger");
    // Nothing runs on a session that never opened.
    EXPECT_FALSE(command->Execute(u"SELECT 1 FROM dual", 0));
    EXPECT_EQ(command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr), nullptr);
    // Cancel succeeds even without a session, as there is nothing to stop.
    EXPECT_TRUE(command->Cancel());
}

// The name up to the first comma is cut off, semicolons are removed and blanks trimmed; "Default"
// in any case means no folder. Trimming has to follow the removal: "Home , /u01/app ;" becomes "
// /u01/app ;", then " /u01/app ", then "/u01/app". Trimming first would leave the blank that stood
// before the semicolon.
TEST_F(DbCommandSettingsTest, OracleHome) {
    StartEmpty(/*ini=*/false);
    struct Case {
        const char* name;
        const char16_t* option;
        const char16_t* home;
    };
    const Case kCases[] = {
        {"unset", u"", u""},
        {"default", u"Default", u""},
        {"default_any_case", u" dEFAULT ", u""},
        {"name_comma_folder_semicolon", u"OraClient19Home1,/opt/oracle/client;", u"/opt/oracle/client"},
        {"only_first_comma_cut", u"a,b,c", u"b,c"},
        {"semicolons_removed", u"/opt/ora;cle;", u"/opt/oracle"},
        {"blanks_trimmed", u"  /opt/oracle  ", u"/opt/oracle"},
        {"blank_after_comma", u"Home , /u01/app ;", u"/u01/app"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteSetting(kOracleHome, c.option));
        EXPECT_EQ(GetOracleHome().ToStdString(), c.home);
    }
}

TEST(DbCommandTest, AnUnavailableBackEndFailsToConnectWithAClearMessage) {
    // Has to exist before Connect runs, as the test looks up the level of the line logged there.
    SLogRecorder log;
    CUnavailableCommand command(DBMS_ORACLE, u"Oracle client");
    CString password(u"tiger");
    EXPECT_FALSE(command.Connect(u"orcl", u"", u"scott", password, u"Tarvon", u""));
    const char16_t* expected = u"The Oracle client back end is not available in this build.";
    ASSERT_EQ(command.messages.size(), 1u);
    EXPECT_EQ(command.messages[0].text, expected);
    EXPECT_EQ(command.messages[0].error, 1);
    EXPECT_EQ(log.LevelOf(expected), kLogError);
    EXPECT_EQ(password, u"tiger");

    // Nothing else pretends to work.
    EXPECT_FALSE(command.Execute(u"SELECT 1 FROM dual", DBEXEC_KEEP_ON_ERROR));
    // The statement is recorded although Execute refuses it, and the refusal adds no second
    // message.
    EXPECT_EQ(command.sqlText, u"SELECT 1 FROM dual");
    EXPECT_EQ(command.messages.size(), 1u);
    EXPECT_FALSE(command.FetchRow(false));
    EXPECT_FALSE(command.MoreResults());
    // Reading a value throws, so a caller cannot mistake the missing result for an empty one.
    EXPECT_THROW(command.GetAsString(1), DBException);
    EXPECT_EQ(command.Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr), nullptr);
}

TEST(DbCommandTest, AnInstalledFactoryReplacesTheBackEnds) {
    int calls = 0;
    // The factory gets the type, options and connection options just as the caller passed them.
    SetDbCommandFactoryForTesting([&](DBMS_TYPE type, const char16_t* options, int connection_options) {
        ++calls;
        EXPECT_EQ(std::u16string_view(options), u"opts");
        EXPECT_EQ(connection_options, 0x2000);
        // The lambda's return type is deduced from this line, so the pointer is converted to the
        // base class here.
        return std::unique_ptr<CDbCommand>(std::make_unique<CUnavailableCommand>(type, u"test"));
    });
    // DBMS_NONE normally gives no command, so a result that is not null shows that the factory
    // replaces the whole choice of back end.
    const std::unique_ptr<CDbCommand> faked = CreateDbCommand(DBMS_NONE, u"opts", 0x2000);
    // Cleared before the first ASSERT, which leaves the test when it fails. A factory still
    // installed then would hold a reference to the local counter and be called by later tests.
    SetDbCommandFactoryForTesting({});
    ASSERT_NE(faked, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CreateDbCommand(DBMS_NONE, u"opts", 0), nullptr);
}

} // namespace
