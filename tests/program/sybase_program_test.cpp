// The running program against the Sybase families it meets through the fake
// Open Client libraries (tests/support/fake_ctlib/), loaded by the back end
// from $SYBASE/lib as it loads a real client: an ASE and a SQL Anywhere
// server entered in the login dialog's own fields, a script of GO batches
// with the server's messages beside its rows, a statement the server holds
// on to cancelled with Escape, the text plan's statements around the user's,
// and, on the real client library of the machine, a connect to a port where
// nothing listens. The fake is the library the program loaded in this
// process, so the test scripts it through a second open of the same file.

#include "tests/program/bulk_copy_drive.h"
#include "tests/program/object_list_drive.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/sybase/sybase_client.h"
#include "dbaccess/sybase/tests/fake_ctlib_server.h"
#include "grid/data_set_view.h"
#include "platform/core/dynamic_library.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "tests/program/login_drive.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/utf_text.h"

namespace {

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The statements the fake received, in order.
std::vector<std::string> SentStatements(const std::string& sent) {
    std::vector<std::string> statements;
    const std::string separator = "\n--\n";
    std::size_t start = 0;
    for (std::size_t end = sent.find(separator); end != std::string::npos; end = sent.find(separator, start)) {
        statements.push_back(sent.substr(start, end - start));
        start = end + separator.size();
    }
    return statements;
}

// A loopback port that nothing listens on: one the system just handed out
// and that was closed again.
int UnusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// What the ASE server answers: a query of awkward values, a PRINT, a
// failing statement, one that runs until cancelled and the text plan's
// session statements with the plan's messages.
constexpr const char* kAseFixture = R"(exact SELECT id, name FROM people
result
column id int
column name varchar(40)
row 1 'Grüße'
row 2 'O''Brien'
row 3 NULL
row 4 ''
exact PRINT 'half way'
info 01000 0 half way
exact SELECT nope FROM people
error 42000 207 line=1 Invalid column name 'nope'.
exact WAITFOR DELAY '01:00:00'
sleep 3600000
exact SET SHOWPLAN ON
exact SET NOEXEC ON
exact SET NOEXEC OFF
exact SET SHOWPLAN OFF
exact SET ROWCOUNT 0
exact SELECT name FROM people WHERE id = 1
info 01000 6201 QUERY PLAN FOR STATEMENT 1 (at line 1).
info 01000 6245 STEP 1
info 01000 6207 The type of query is SELECT.
info 01000 0 ROOT:EMIT Operator
info 01000 0 |SCAN Operator
info 01000 0 |  FROM TABLE
info 01000 0 |  people
)";

class SybaseProgram : public CObjectListProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady()) << "the fake client library did not load from " << m_fake.Folder();
        const CString loaded = CSybaseClient::Instance().ClientLibraryPath();
        if (!loaded.IsEmpty() && !loaded.View().starts_with(CStringFromUtf8(TW_FAKE_CTLIB_NEW).View())) {
            GTEST_SKIP() << "another client library is loaded in this process already (run this test on its own)";
        }
        m_environment.Set("SYBASE", TW_FAKE_CTLIB_NEW);
        m_environment.Unset("SYBASE_OCS");
        CObjectListProgramTest::SetUp();
    }
    void TearDown() override {
        CObjectListProgramTest::TearDown();
        if (m_fake.IsReady()) {
            EXPECT_EQ("", m_fake.Text("problems"));
        }
    }

    void ActivateFrame() {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Pump();
    }
    // The server entered in the login dialog as the user enters it, the
    // window that opens made the active one; false when none opened.
    bool LoginThroughTheDialog(DBMS_TYPE type, const std::string& server, const std::string& user,
                               const std::string& password) {
        QMdiSubWindow* before = ActiveChild();
        LoginWithFields(type, server, "", user, password);
        if (!RunCommand(ID_NEW_CONNECTION)) {
            return false;
        }
        ActivateFrame();
        return ActiveChild() != nullptr && ActiveChild() != before;
    }
    CQueryChildWnd* OpenAseWindow() {
        return OpenConnectedWindow(DBMS_SYBASE_ASE, u"ASE_ONE", u"", u"sa", u"it's secret");
    }
    std::vector<std::string> Sent() const {
        return SentStatements(m_fake.Text("sent"));
    }

    SScopedEnvironment m_environment;
    SFakeCtlib m_fake;
};

// An ASE server and a SQL Anywhere server entered in the login dialog's
// fields (type, server, user, password, then Return) each connect through
// the client $SYBASE names, with the user and password as typed, and F5
// shows a query's rows in the grid.
TEST_F(SybaseProgram, LoginDialogConnectsEachFamilyAndF5ShowsTheRows) {
    const struct {
        const char* name;
        DBMS_TYPE type;
        std::string fixture;
    } kCases[] = {
        {"ASE", DBMS_SYBASE_ASE, kAseFixture},
        {"SQL Anywhere", DBMS_SQL_ANYWHERE, std::string("dbms-name SQL Anywhere\n") + kAseFixture},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_fake.Reset();
        ASSERT_EQ("", m_fake.Script(c.fixture));
        m_boxes.clear();
        ASSERT_TRUE(LoginThroughTheDialog(c.type, "SRV_\xc3\x9c",
                                          "Gr\xc3\xbc\xc3\x9f"
                                          "er",
                                          "it's secret"))
            << Boxes();
        auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetConnection().GetDbmsType(), c.type);
        ASSERT_TRUE(document->GetConnection().IsIdle()) << Boxes() << Join(Messages());
        EXPECT_EQ("SRV_\xc3\x9c", m_fake.Text("server"));
        EXPECT_EQ("it's secret", m_fake.Text("password"));

        ASSERT_TRUE(RunScript(CString(u"SELECT id, name FROM people")));
        auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
        ASSERT_NE(shown, nullptr) << Join(Messages()) << m_fake.Text("sent");
        ASSERT_EQ(shown->GetResultSetCount(), 1) << Join(Messages());
        SDBDataSet& rows = *shown->GetResultSet(0);
        ASSERT_EQ(rows.GetRowCount(), 4);
        EXPECT_EQ(U8(rows.GetValueText(0, 1)), "Gr\xc3\xbc\xc3\x9f"
                                               "e");
        EXPECT_EQ(U8(rows.GetValueText(1, 1)), "O'Brien");
        EXPECT_TRUE(rows.IsNull(2, 1));
        EXPECT_FALSE(rows.IsNull(3, 1)) << "an empty text is no NULL";
        EXPECT_TRUE(m_boxes.empty()) << Boxes();
    }
}

// A script of GO batches runs batch by batch with F5: the PRINT's text and
// the failing batch's error with the line the server gave show in the messages, the query's
// rows in the grid, and each batch reached the server on its own.
TEST_F(SybaseProgram, F5RunsGoBatchesWithTheServersMessagesAndRows) {
    ASSERT_EQ("", m_fake.Script(kAseFixture));
    ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
    ASSERT_TRUE(
        RunScript(CString(u"SELECT id, name FROM people\nGO\nPRINT 'half way'\ngo\nSELECT nope FROM people\nGO\n")));
    const std::string messages = Join(Messages());
    EXPECT_THAT(messages, ::testing::HasSubstr("half way")) << messages;
    EXPECT_THAT(messages, ::testing::HasSubstr("Invalid column name 'nope'.")) << messages;
    EXPECT_THAT(messages, ::testing::HasSubstr("Error 207, Line 1")) << messages;
    EXPECT_EQ(ShownRows(), 4) << messages;
    EXPECT_THAT(Sent(),
                ::testing::IsSupersetOf({std::string("SELECT id, name FROM people"), std::string("PRINT 'half way'")}))
        << m_fake.Text("sent");
}

// ASE nests block comments: the GO lines inside a comment that holds
// another are comment, and the DELETE between them is never a batch.
TEST_F(SybaseProgram, F5KeepsAGoLineInsideANestedComment) {
    ASSERT_EQ("", m_fake.Script(kAseFixture));
    ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
    ASSERT_TRUE(RunScript(CString(u"SELECT id, name FROM people\n/* a /* b */\nGO\nDELETE FROM victim\nGO */\nGO\n"
                                  u"PRINT 'half way'\nGO\n")));
    const std::vector<std::string> sent = Sent();
    EXPECT_THAT(sent, ::testing::Contains(::testing::StartsWith("SELECT id, name FROM people\n/* a /* b */")))
        << m_fake.Text("sent");
    EXPECT_THAT(sent, ::testing::Contains(std::string("PRINT 'half way'"))) << m_fake.Text("sent");
    EXPECT_THAT(sent, ::testing::Not(::testing::Contains(::testing::StartsWith("DELETE")))) << m_fake.Text("sent");
}

// A statement the server holds on to is ended by Escape (the client's
// cancel with attention), the window answers and runs the next statement.
TEST_F(SybaseProgram, EscapeCancelsAWaitingStatementAndTheNextOneRuns) {
    ASSERT_EQ("", m_fake.Script(kAseFixture));
    ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
    SetScriptText(CString(u"WAITFOR DELAY '01:00:00'"));
    FocusScript();
    PressKey(Qt::Key_F5);
    while (!m_fake.WaitUntilRunning(10)) {
        ASSERT_TRUE(Query().IsQueryRunning()) << Join(Messages()) << Boxes();
        Pump(10);
    }
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitForRunEnd()) << "the statement still runs";
    EXPECT_THAT(m_fake.Text("cancels"), ::testing::HasSubstr(std::to_string(ct::CS_CANCEL_ATTN)))
        << m_fake.Text("cancels");

    ASSERT_TRUE(RunScript(CString(u"SELECT id, name FROM people")));
    EXPECT_EQ(ShownRows(), 4) << Join(Messages());
}

// The text plan: SHOWPLAN goes on, then NOEXEC, the statement runs under
// them and both go off again in the opposite order; the plan's messages are
// what the window shows.
TEST_F(SybaseProgram, TextPlanRunsTheStatementUnderShowplanAndNoexec) {
    ASSERT_EQ("", m_fake.Script(kAseFixture));
    ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
    ASSERT_TRUE(RunCommand(ID_ESTIMATED_QUERY_PLAN));
    ASSERT_TRUE(Frame().GetCommandRegistry().QueryState(ID_ESTIMATED_QUERY_PLAN).checked);
    const std::size_t before = Sent().size();
    ASSERT_TRUE(RunScript(CString(u"SELECT name FROM people WHERE id = 1")));
    std::vector<std::string> sent = Sent();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    // The window's own session statements around a run are no part of the plan.
    std::erase(sent, std::string("SET ROWCOUNT 0"));
    std::erase(sent, std::string("select db_name ()"));
    EXPECT_THAT(sent, ::testing::ElementsAre("SET SHOWPLAN ON", "SET NOEXEC ON", "SELECT name FROM people WHERE id = 1",
                                             "SET NOEXEC OFF", "SET SHOWPLAN OFF"))
        << m_fake.Text("sent");
    auto* shown = dynamic_cast<VDataSet*>(Query().GetResults().GetGrid().GetDataSource());
    ASSERT_NE(shown, nullptr) << Join(Messages());
    ASSERT_EQ(shown->GetResultSetCount(), 1) << Join(Messages());
    SDBDataSet& plan = *shown->GetResultSet(0);
    std::string lines;
    for (int row = 0; row < plan.GetRowCount(); ++row) {
        lines += U8(plan.GetValueText(row, 0)) + "\n";
    }
    EXPECT_THAT(lines, ::testing::HasSubstr("QUERY PLAN FOR STATEMENT 1 (at line 1).")) << lines;
    EXPECT_THAT(lines, ::testing::HasSubstr("|SCAN Operator")) << lines;
}

// The ASE catalog of a 15.7 server in the database "shop": the object
// query's rows, a table named with an apostrophe and a non-ASCII letter
// among them, the statements it does not script answered without rows.
constexpr const char* kAseCatalogFixture = R"(exact select @@version
result
column banner varchar(255)
row 'Adaptive Server Enterprise/15.7/EBF 25000 SMP SP130/P/x86_64/Enterprise Linux/ase157sp13x/1/64-bit/FBO/Mon Jan 1 00:00:00 2024'
exact select db_name ()
result
column name varchar(30)
row 'shop'
regex SELECT o\.name 'Name', u\.name 'Owner', o\.type 'Type', 0 'IsSystem', 'shop' 'DbName', o\.id, o\.crdate, o\.sysstat2, NULL\s+FROM shop\.\.sysobjects o, shop\.\.sysusers u\s+WHERE u\.uid = o\.uid\s+ORDER BY o\.name\s*
result
column Name varchar(255)
column Owner varchar(30)
column Type char(2)
column IsSystem int
column DbName varchar(30)
column id int
column crdate datetime
column sysstat2 int
column extra int
row 'active_customers' 'dbo' 'V ' 0 'shop' 1001 '2024-02-29 13:45:00.000000' 0 NULL
row 'add_order' 'dbo' 'P ' 0 'shop' 1002 '2024-02-29 13:45:00.000000' 0 NULL
row 'customers' 'dbo' 'U ' 0 'shop' 1003 '2024-02-29 13:45:00.000000' 8192 NULL
row 'o''brien_größe' 'sales' 'U ' 0 'shop' 1004 '2024-03-01 08:00:00.000000' 0 NULL
row 'my.table' 'dbo' 'U ' 0 'shop' 1005 '2024-03-01 08:00:00.000000' 0 NULL
regex [\s\S]*
count 0
)";

// The object list of a connected ASE window shows the tables, views and
// procedures of the catalog's object query, each in its folder, a name with
// an apostrophe and a non-ASCII letter as the catalog gave it, after its
// owner when that is not dbo.
TEST_F(SybaseProgram, ObjectListShowsTheCatalogsTablesViewsAndProcedures) {
    ASSERT_EQ("", m_fake.Script(kAseCatalogFixture));
    ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
    ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
    const struct {
        OBJECT_TYPE type;
        std::vector<std::string> names;
    } kFolders[] = {
        {OBJ_TABLE,
         {"customers", "my.table",
          "sales.o'brien_gr\xc3\xb6\xc3\x9f"
          "e"}},
        {OBJ_VIEW, {"active_customers"}},
        {OBJ_PROCEDURE, {"add_order"}},
    };
    for (const auto& folder : kFolders) {
        SCOPED_TRACE(folder.type);
        ASSERT_GE(List().FindFolderIndex(folder.type), 0);
        const std::vector<std::string> texts = ItemTexts(folder.type);
        EXPECT_EQ(texts.size(), folder.names.size()) << Join(texts) << m_fake.Text("sent");
        for (const std::string& name : folder.names) {
            EXPECT_NE(Item(folder.type, name), nullptr) << name << "\n" << Join(texts);
        }
    }
    EXPECT_THAT(m_fake.Text("sent"), ::testing::HasSubstr("FROM shop..sysobjects o, shop..sysusers u"))
        << m_fake.Text("sent");
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// Asking for a plan never runs the statement: both plan forms of a 15.7
// server (the text plan and the XML plan) send the DELETE only under
// NOEXEC, which the fake, as the server, compiles without running.
TEST_F(SybaseProgram, PlansOfADeleteRunNothing) {
    for (const UINT command : {ID_ESTIMATED_QUERY_PLAN, ID_GRAPHICAL_QUERY_PLAN}) {
        SCOPED_TRACE(command);
        m_fake.Reset();
        ASSERT_EQ("", m_fake.Script(kAseCatalogFixture));
        ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
        ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
        ASSERT_TRUE(RunCommand(command));
        ASSERT_TRUE(Frame().GetCommandRegistry().QueryState(command).checked);
        ASSERT_TRUE(RunScript(CString(u"DELETE FROM orders WHERE id = 1")));
        EXPECT_THAT(m_fake.Text("sent"), ::testing::HasSubstr("DELETE FROM orders WHERE id = 1"));
        EXPECT_THAT(m_fake.Text("ran"), ::testing::Not(::testing::HasSubstr("DELETE")))
            << m_fake.Text("sent") << Join(Messages());
        // The session runs again afterwards: NOEXEC went off.
        EXPECT_THAT(SentStatements(m_fake.Text("sent")), ::testing::Contains("SET NOEXEC OFF"));
    }
}

// What the catalog answers for a table: its two columns (the key NOT NULL,
// a nullable text with an inline default holding an apostrophe), the named
// primary key of the key query and its details, and no checks, rules or
// computed columns. The queries are matched with the table's name as it
// lands in their literals (@ID@), each part quoted where the server would
// not read it bare, the apostrophe doubled, so a name sent otherwise finds
// no answer. The key query's 31 pairs of name and order come from
// AseKeyQueryAnswer.
constexpr const char* kAseTableScriptTemplate =
    R"(regex SELECT C\.name, T\.name, C\.type, C\.length, T\.variable, .* FROM shop\.\.syscolumns C, shop\.\.systypes T WHERE C\.id = @ID@ .*
result
column name varchar(255)
column type_name varchar(255)
column type tinyint
column length int
column variable bit
column prec tinyint
column scale tinyint
column colid smallint
column usertype smallint
column status tinyint
column status2 int
row 'OrderNo' 'int' 56 4 0 NULL NULL 1 7 0 0
row 'Größe' 'varchar' 39 20 1 NULL NULL 2 2 8 0
regex SELECT U\.name \+ '\.' \+ D\.name, C\.colid, M\.text, D\.id .*@ID@.*
result
column name varchar(511)
column colid smallint
column text varchar(255)
column id int
row 'sales.o''brien_Gr_1056003762' 2 'DEFAULT  ''d''''or'' ' 1056003762
regex SELECT O\.name, K\.colid, M\.text, K\.constrid .*@ID@.*
result
column name varchar(255)
column colid smallint
column text varchar(255)
column constrid int
regex SELECT U\.name \+ '\.' \+ R\.name, C\.colid, '', R\.id .*@ID@.*
result
column name varchar(511)
column colid smallint
column text varchar(255)
column id int
regex SELECT C\.colid, M\.text FROM shop\.\.syscolumns C, shop\.\.syscomments M WHERE C\.id = @ID@.*
result
column colid smallint
column text varchar(255)
regex SELECT I\.name, I\.status, I\.status2, S\.name, I\.indid, .*@ID@.*
result
column name varchar(255)
column status smallint
column status2 smallint
column segment varchar(255)
column indid smallint
column id int
column fill_factor smallint
column maxrowsperpage smallint
row 'pk_OBrien' 2066 2 'default' 1 1004 0 0
)";

// The table script fixture for one table: @ID@ replaced by the pattern of
// its OBJECT_ID call as the queries must send it.
std::string AseTableScriptFixture(const std::string& object_id) {
    std::string fixture = kAseTableScriptTemplate;
    for (std::size_t at = fixture.find("@ID@"); at != std::string::npos; at = fixture.find("@ID@", at)) {
        fixture.replace(at, 4, object_id);
        at += object_id.size();
    }
    return fixture;
}

// The key query's answer: one row of the primary key's column and its
// order, the other 30 pairs NULL.
std::string AseKeyQueryAnswer(const std::string& index_col, const std::string& object_id) {
    std::string fixture = "regex SELECT index_col\\('" + index_col + "', I\\.indid, 1\\), .*" + object_id + ".*";
    fixture += "\nresult\n";
    std::string row = "row 'OrderNo' 'A'";
    for (int pair = 1; pair <= 31; ++pair) {
        fixture +=
            "column c" + std::to_string(pair) + " varchar(255)\ncolumn o" + std::to_string(pair) + " varchar(4)\n";
        if (pair > 1) {
            row += " NULL NULL";
        }
    }
    return fixture + row + "\n";
}

// Script Create on a table of the object list, chosen from its context
// menu as the user chooses it: the columns with their types, nullability
// and inline default, the named primary key in the body, the owner and the
// name quoted, read by the level-3 catalog queries whose literals quote the
// name's parts for the server's name reader (a dot in the name stays in
// it). The script turns quoted identifiers on first.
TEST_F(SybaseProgram, ScriptCreateOfATableFromTheObjectList) {
    const struct {
        const char* item;
        std::string object_id; // the pattern of the OBJECT_ID call the queries send
        std::string index_col; // the pattern of the key query's name
        std::string name;      // as the script writes it
        std::string literal;   // as the drop test writes it
    } kCases[] = {
        {"sales.o'brien_gr\xc3\xb6\xc3\x9f"
         "e",
         R"(OBJECT_ID\('shop\.sales\."o''brien_größe"'\))", R"(sales\."o''brien_größe")",
         "sales.\"o'brien_gr\xc3\xb6\xc3\x9f"
         "e\"",
         "sales.\"o''brien_gr\xc3\xb6\xc3\x9f"
         "e\""},
        {"my.table", R"(OBJECT_ID\('shop\.dbo\."my\.table"'\))", R"(dbo\."my\.table")", "dbo.\"my.table\"",
         "dbo.\"my.table\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.item);
        m_fake.Reset();
        ASSERT_EQ("", m_fake.Script(kAseCatalogFixture));
        ASSERT_EQ("", m_fake.Script(AseTableScriptFixture(c.object_id)));
        ASSERT_EQ("", m_fake.Script(AseKeyQueryAnswer(c.index_col, c.object_id)));
        ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
        ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
        QTreeWidgetItem* table = Item(OBJ_TABLE, c.item);
        ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
        SetScriptText(CString());
        const std::size_t before = Sent().size();
        ASSERT_TRUE(ChooseOnItem(table, ID_SCRIPT_CREATE)) << Boxes();
        std::vector<std::string> sent = Sent();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(ScriptText(), "SET QUOTED_IDENTIFIER ON\n"
                                "GO\n"
                                "\n"
                                "IF OBJECT_ID ('" +
                                    c.literal +
                                    "') IS NOT NULL\n"
                                    "\tDROP TABLE " +
                                    c.name +
                                    "\n"
                                    "GO\n"
                                    "\n"
                                    "CREATE TABLE " +
                                    c.name +
                                    "\n"
                                    "\t(\n"
                                    "\t  OrderNo INT NOT NULL\n"
                                    "\t, Gr\xc3\xb6\xc3\x9f"
                                    "e   VARCHAR (20) DEFAULT 'd''or' NULL\n"
                                    "\t, CONSTRAINT pk_OBrien PRIMARY KEY (OrderNo) ON 'default'\n"
                                    "\t)\n"
                                    "GO\n"
                                    "\n")
            << Join(sent) << Join(Messages());
        // Columns, keys, index details, then defaults, checks, rules and
        // computed columns each asked of the server.
        for (const char* query :
             {"SELECT C.name, T.name, C.type", "SELECT\n       index_col('",
              "SELECT I.name, I.status, I.status2, S.name", "SELECT U.name + '.' + D.name",
              "SELECT O.name, K.colid, M.text", "SELECT U.name + '.' + R.name", "SELECT C.colid, M.text"}) {
            EXPECT_TRUE(
                std::ranges::any_of(sent, [&](const std::string& statement) { return statement.starts_with(query); }))
                << query << "\n"
                << Join(sent);
        }
        EXPECT_TRUE(m_boxes.empty()) << Boxes();
    }
}

// Bulk Copy to and from File on a table of another owner whose name holds
// an apostrophe and non-ASCII letters, chosen from its menu: the bcp first
// on the PATH gets the database, the owner and the name as the server reads
// them, the direction, the server and the user, the password only on
// standard input; its lines show, and a failing run's exit status after them.
TEST_F(SybaseProgram, BulkCopyFromATablesMenuRunsTheBcpOnThePath) {
    ASSERT_EQ("", m_fake.Script(kAseCatalogFixture));
    ASSERT_NE(OpenAseWindow(), nullptr) << Boxes();
    ASSERT_TRUE(Query().GetConnection().IsIdle()) << Boxes();
    const struct {
        const char* name;
        UINT command;
        const char* direction;
        bool saving;
        int exit_status;
        const char* end_line;
    } kCases[] = {
        {"unload", ID_BULK_UNLOAD_TO_FILE, "out", true, 0, nullptr},
        {"a failing load", ID_BULK_LOAD_FROM_FILE, "in", false, 1, "bcp ended with exit status 1."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SScriptedBcp bcp;
        bcp.Install(c.exit_status);
        const std::string file = bcp.Folder() + "/gr\xc3\xb6\xc3\x9f"
                                                "e.dat";
        std::ofstream(file) << "1\tfirst\n";
        bool saving = !c.saving;
        SScriptedBcp::AcceptNextFileDialog(file, &saving);
        QTreeWidgetItem* table = Item(OBJ_TABLE, "sales.o'brien_gr\xc3\xb6\xc3\x9f"
                                                 "e");
        ASSERT_NE(table, nullptr) << Join(ItemTexts(OBJ_TABLE));
        ASSERT_TRUE(ChooseOnItem(table, c.command)) << Boxes();
        ASSERT_TRUE(SScriptedBcp::WaitForBulkCopies(Query()));
        EXPECT_EQ(saving, c.saving);
        ASSERT_TRUE(bcp.Ran()) << Join(Messages());
        EXPECT_THAT(bcp.Arguments(), ::testing::ElementsAre("shop.sales.\"o'brien_gr\xc3\xb6\xc3\x9f"
                                                            "e\"",
                                                            c.direction, file, "-n", "-S", "ASE_ONE", "-U", "sa"));
        EXPECT_EQ(bcp.StandardInput(), "it's secret\n");
        EXPECT_THAT(bcp.Environment(), ::testing::Not(::testing::HasSubstr("it's secret")));
        std::vector<std::string> messages = Messages();
        if (c.end_line != nullptr) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), c.end_line);
            messages.pop_back();
        }
        const std::string error_line = "scripted bcp: status " + std::to_string(c.exit_status);
        EXPECT_THAT(messages, ::testing::UnorderedElementsAre("Starting copy...", error_line));
        EXPECT_TRUE(m_boxes.empty()) << Boxes();
    }
}

// On the machine's own client library (the older single library, with a
// configuration of its own): a connect to a port where nothing listens
// shows the client's message, opens no window, and the program goes on.
// The fake and this library cannot both be loaded in one process, and a
// library that loaded stays loaded: run after the fake's tests it skips,
// and ctest runs it in a process of its own.
class SybaseRealClientProgram : public CProgramTest {
protected:
    void SetUp() override {
        if (FindLibraryFile(u"libct.so.4").IsEmpty()) {
            GTEST_SKIP() << "no libct.so.4 is installed";
        }
        if (!CSybaseClient::Instance().ClientLibraryPath().IsEmpty()) {
            GTEST_SKIP() << "a client library is loaded in this process already (run this test on its own)";
        }
        m_environment.Set("FREETDSCONF", m_conf.Native("freetds.conf"));
        m_environment.Unset("SYBASE");
        m_environment.Unset("SYBASE_OCS");
        std::ofstream(m_conf.Native("freetds.conf")) << "[global]\n\ttds version = 5.0\n\tlogin timeout = 5\n";
        CProgramTest::SetUp();
    }
    std::string Boxes() {
        std::string text;
        for (const CString& box : m_boxes) {
            text += U8(box) + "\n";
        }
        return text;
    }

    STempFolder m_conf{"tw_freetds_"};
    SScopedEnvironment m_environment;
};

TEST_F(SybaseRealClientProgram, AFailedConnectShowsTheClientsMessageAndTheWindowGoesOn) {
    QMdiSubWindow* demo = ActiveChild();
    // A login dialog the failed connect shows again is cancelled; one still
    // connecting is left to end its connect.
    QTimer closer;
    closer.setInterval(20);
    int logins = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
            login != nullptr && logins > 0 && !login->IsConnecting()) {
            login->reject();
        }
    });
    LoginWithFields(DBMS_SYBASE_ASE, "127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "", "sa", "it's secret");
    QTimer::singleShot(0, [&] { ++logins; });
    closer.start();
    RunCommand(ID_NEW_CONNECTION);
    closer.stop();
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    Pump();
    EXPECT_EQ(ActiveChild(), demo) << Boxes();
    EXPECT_THAT(Boxes(), ::testing::HasSubstr("Server not available or failed to connect.")) << Boxes();
    // The client library's own reason comes before the back end's text.
    const std::string boxes = Boxes();
    const std::size_t reason = boxes.find("Unable to connect: ");
    ASSERT_NE(reason, std::string::npos) << boxes;
    EXPECT_LT(reason, boxes.find("Server not available or failed to connect.")) << boxes;
    EXPECT_TRUE(CSybaseClient::Instance().ClientLibraryPath().View().ends_with(u"libct.so.4"));

    SetScriptText(CString(u"SELECT 1;"));
    Script().setFocus(Qt::MouseFocusReason);
    Pump();
    QTest::keyClick(Window(), Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownRows(), 1);
}

} // namespace
