// The DB2 back end's texts and tables, without a client library: the
// connection request of each form, diagnostic texts, the type table, the
// mode, and what the factory makes for the DB2 types.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/db2/tests/db2_test_support.h"
#include "dbaccess/db_backends.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks text building, type mapping and parameter handling with tables of cases and with commands
// that never reach a server. A row of SConnectCase holds the arguments for BuildDB2ConnectRequest,
// followed by the three fields expected in its answer. The loops name the current row through
// SCOPED_TRACE, so a failure can be traced to its case. The later tests make CDB2Env and CDB2cli
// objects directly; the one that tries to connect names a library that cannot be loaded.
struct SConnectCase {
    const char* label;
    int mode;
    const char16_t* server;
    const char16_t* user;
    const char16_t* password;
    const char16_t* options;
    bool use_connect;
    const char* text;
    const char* logged;
};

// In mode 0 a server without port and options yields SQLConnect and an empty text; a port or
// options yield a string for SQLDriverConnect. Mode 1 names the ODBC driver and puts the server
// under SYSTEM. The caller's options are added unchanged at the end.
TEST(DB2ConnectRequest, EachFormAndItsLogLine) {
    // In a braced value a closing brace is doubled and an opening one is not: the password a;b}c{
    // becomes {a;b}}c{}. A null user or password gives an empty field. The mask is six asterisks
    // in each case, even without a password, so it reveals neither length nor braces.
    const SConnectCase cases[] = {
        {"alias without options: SQLConnect", 0, u"SAMPLE", u"db2inst1", u"secret", u"", true, "",
         "SQLConnect: SAMPLE"},
        {"host and port", 0, u"db.example.com:50000", u"db2inst1", u"secret", u"", false,
         "HOSTNAME=db.example.com;PORT=50000;PROTOCOL=TCPIP;UID=db2inst1;PWD=secret;",
         "SQLDriverConnect: HOSTNAME=db.example.com;PORT=50000;PROTOCOL=TCPIP;UID=db2inst1;PWD=******;"},
        {"alias with options", 0, u"SAMPLE", u"u", u"p", u"DATABASE=SAMPLE;", false,
         "HOSTNAME=SAMPLE;PROTOCOL=TCPIP;UID=u;PWD=p;DATABASE=SAMPLE;",
         "SQLDriverConnect: HOSTNAME=SAMPLE;PROTOCOL=TCPIP;UID=u;PWD=******;DATABASE=SAMPLE;"},
        {"no user, no password", 0, u"h:1", nullptr, nullptr, u"", false, "HOSTNAME=h;PORT=1;PROTOCOL=TCPIP;UID=;PWD=;",
         "SQLDriverConnect: HOSTNAME=h;PORT=1;PROTOCOL=TCPIP;UID=;PWD=******;"},
        {"values with ';', '{' and '}' go in braces", 0, u"h:1", u"o'brien;x", u"a;b}c{", u"", false,
         "HOSTNAME=h;PORT=1;PROTOCOL=TCPIP;UID={o'brien;x};PWD={a;b}}c{};",
         "SQLDriverConnect: HOSTNAME=h;PORT=1;PROTOCOL=TCPIP;UID={o'brien;x};PWD=******;"},
        {"iSeries through the ODBC driver", 1, u"AS400", u"QSECOFR", u"pw", u"NAM=1;", false,
         "DRIVER={iSeries Access ODBC Driver};SYSTEM=AS400;UID=QSECOFR;PWD=pw;NAM=1;",
         "SQLDriverConnect: DRIVER={iSeries Access ODBC Driver};SYSTEM=AS400;UID=QSECOFR;PWD=******;NAM=1;"},
        {"non-ASCII user", 0, u"h:1", u"J\u00fcrgen", u"\u00e4\u00f6", u"", false,
         "HOSTNAME=h;PORT=1;PROTOCOL=TCPIP;UID=J\u00fcrgen;PWD=\u00e4\u00f6;",
         "SQLDriverConnect: HOSTNAME=h;PORT=1;PROTOCOL=TCPIP;UID=J\u00fcrgen;PWD=******;"},
    };
    for (const SConnectCase& test : cases) {
        SCOPED_TRACE(test.label);
        const SDB2ConnectRequest request =
            BuildDB2ConnectRequest(test.mode, test.server, test.user, test.password, test.options);
        EXPECT_EQ(test.use_connect, request.use_connect);
        EXPECT_EQ(test.text, U8(request.text));
        EXPECT_EQ(test.logged, U8(request.logged));
        // An empty text is contained in every string, so searching for it would fail the check. A
        // password in the table must not occur elsewhere in its log line; "p" works because the
        // search minds case and that line has only capital P's.
        if (test.password != nullptr && *test.password != u'\0') {
            EXPECT_THAT(U8(request.logged), Not(HasSubstr(U8(CString(test.password)))));
        }
    }
}

// Bracketed tags are removed only at the start of the text, one after another, and the blank after
// the last one stays. Brackets further in, or one that is never closed, are left alone. The line
// is the number after "LINE NUMBER=", and 1 if there is none.
TEST(DB2Diagnostics, TagsRemovedAndLineRead) {
    const struct {
        const char16_t* text;
        const char* shown;
        int line;
    } cases[] = {
        {u"[IBM][CLI Driver][DB2/LINUXX8664] SQL0204N  \"X\" is an undefined name.",
         " SQL0204N  \"X\" is an undefined name.", 1},
        {u"[IBM][CLI Driver][DB2/LINUXX8664] SQL0104N  An unexpected token.  LINE NUMBER=7.  SQLSTATE=42601",
         " SQL0104N  An unexpected token.  LINE NUMBER=7.  SQLSTATE=42601", 7},
        {u"no tags [here] at all", "no tags [here] at all", 1},
        {u"[unclosed tag", "[unclosed tag", 1},
        {u"[a]", "", 1},
        {u"LINE NUMBER=", "LINE NUMBER=", 1},
        {u"LINE NUMBER=99999999999999", "LINE NUMBER=99999999999999", 1000000000},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(U8(CString(test.text)));
        EXPECT_EQ(test.shown, U8(RemoveDiagnosticTags(CString(test.text))));
        // 1000000000 marks the row whose number does not fit an int. For that row only the sign of
        // the result is checked, not its value.
        if (test.line < 1000000000) {
            EXPECT_EQ(test.line, DiagnosticLine(CString(test.text)));
        } else {
            EXPECT_GT(DiagnosticLine(CString(test.text)), 0) << "a huge number never overflows into a negative line";
        }
    }
}

// Each row gives what a driver reports for a column and what the back end must make of it. Kind
// and C type go together, DSV_TEXT with SQL_C_WCHAR for example. The size decides for VARBINARY,
// where 100 is read as text and 2000 as bytes, and the switch decides for TIMESTAMP. Character,
// graphic and decimal types get their size in the name; BLOB and VARBINARY do not.
TEST(DB2TypeTable, KindCTypeFlagsAndTypeName) {
    const struct {
        SQLSMALLINT sql_type;
        SQLULEN size;
        SQLSMALLINT digits;
        bool timestamps_as_text;
        DSV_TYPE kind;
        SQLSMALLINT c_type;
        std::int32_t flags;
        const char* type_name;
    } cases[] = {
        {SQL_DECIMAL, 10, 2, false, DSV_TEXT, SQL_C_WCHAR, kColumnNumericText, "DECIMAL (10, 2)"},
        {SQL_INTEGER, 10, 0, false, DSV_INT, SQL_C_SLONG, 0, "INTEGER"},
        {SQL_SMALLINT, 5, 0, false, DSV_INT, SQL_C_SLONG, 0, "SMALLINT"},
        {SQL_BIGINT, 19, 0, false, DSV_INT64, SQL_C_SBIGINT, 0, "BIGINT"},
        {SQL_DOUBLE, 53, 0, false, DSV_DOUBLE, SQL_C_DOUBLE, 0, "DOUBLE"},
        {SQL_VARCHAR, 40, 0, false, DSV_TEXT, SQL_C_WCHAR, kColumnVarText, "VARCHAR (40)"},
        {SQL_CHAR, 10, 0, false, DSV_TEXT, SQL_C_WCHAR, 0, "CHAR (10)"},
        {-95, 5, 0, false, DSV_TEXT, SQL_C_WCHAR, 0, "GRAPHIC (5)"},
        {-96, 50, 0, false, DSV_TEXT, SQL_C_WCHAR, kColumnVarText, "VARGRAPHIC (50)"},
        {SQL_TYPE_DATE, 10, 0, false, DSV_DATETIME, SQL_C_TYPE_TIMESTAMP, 0, "DATE"},
        {SQL_TYPE_TIMESTAMP, 26, 6, false, DSV_DATETIME, SQL_C_TYPE_TIMESTAMP, kColumnTimestamp, "TIMESTAMP"},
        {SQL_TYPE_TIMESTAMP, 26, 6, true, DSV_TEXT, SQL_C_WCHAR, kColumnTimestamp, "TIMESTAMP"},
        {-98, 1048576, 0, false, DSV_BINARY, SQL_C_BINARY, kColumnHexText | kColumnBinaryXLiteral, "BLOB"},
        {SQL_VARBINARY, 100, 0, false, DSV_TEXT, SQL_C_WCHAR, kColumnHexText | kColumnBinaryXLiteral, "VARBINARY"},
        {SQL_VARBINARY, 2000, 0, false, DSV_BINARY, SQL_C_BINARY, kColumnHexText | kColumnBinaryXLiteral, "VARBINARY"},
        {-97, 16350, 0, false, DSV_BINARY, SQL_C_BINARY, kColumnHexText | kColumnBinaryXLiteral, "LONG VARGRAPHIC"},
        {SQL_LONGVARCHAR, 32700, 0, false, DSV_TEXT, SQL_C_WCHAR, kColumnVarText, "LONG VARCHAR"},
        {-370, 0, 0, false, DSV_TEXT, SQL_C_WCHAR, 0, "XML"},
    };
    for (const auto& test : cases) {
        SDB2Binding record;
        // Comes before the fields are filled, so that a row starts from a fresh record and sets
        // just the inputs it is about.
        record.Reset();
        record.sql_type = test.sql_type;
        record.column_size = test.size;
        record.decimal_digits = test.digits;
        CString name(U16(test.type_name).c_str());
        // The record gets the bare name, "DECIMAL" for "DECIMAL (10, 2)", so the size in the
        // result must have been added by the function under test. Names without " (" are passed
        // whole, "LONG VARCHAR" included.
        const int cut = name.Find(u" (");
        record.type_name.Assign(cut < 0 ? name.View() : name.Left(cut).View());
        SCOPED_TRACE(test.type_name);
        // Works in place: it reads type, size, digits and name from the record and writes kind, C
        // type, flags and the completed name back.
        SetupDB2ColumnType(record, test.timestamps_as_text);
        EXPECT_EQ(test.kind, record.kind);
        EXPECT_EQ(test.c_type, record.c_type);
        // Compared as a whole, so an additional flag fails the row.
        EXPECT_EQ(test.flags, record.flags);
        EXPECT_EQ(test.type_name, U8(CString(record.type_name.View())));
    }
}

TEST(DB2Env, ModeAndFactory) {
    // Mode 1 needs both the iSeries type and the option; either one alone gives 0.
    EXPECT_EQ(0, CDB2Env::ModeOf(DBMS_DB2_LUW, kDB2OptionUseiAccess));
    EXPECT_EQ(0, CDB2Env::ModeOf(DBMS_DB2_ISERIES, 0));
    EXPECT_EQ(1, CDB2Env::ModeOf(DBMS_DB2_ISERIES, kDB2OptionUseiAccess));
    // These are the default names per mode, seen because no SDB2Library is alive in this test.
    EXPECT_EQ("libdb2.so", U8(CDB2Env(0).LibraryFile()));
    EXPECT_EQ("libodbc.so.2", U8(CDB2Env(1).LibraryFile()));
    // All three types get the same option, and only iSeries may react to it.
    for (const DBMS_TYPE type : {DBMS_DB2_LUW, DBMS_DB2_ZOS, DBMS_DB2_ISERIES}) {
        const std::unique_ptr<CDbCommand> command = CreateDb2Command(type, kDB2OptionUseiAccess);
        // The cast gives null if the factory made some other class, and the fatal check stops
        // before the pointer is used.
        auto* db2 = dynamic_cast<CDB2cli*>(command.get());
        ASSERT_NE(nullptr, db2);
        EXPECT_EQ(type, db2->GetDbmsType());
        EXPECT_EQ(type == DBMS_DB2_ISERIES ? 1 : 0, db2->GetEnv().GetMode());
    }
}

TEST(DB2Env, AMissingLibraryFailsTheConnectWithItsFileNamed) {
    SDB2Library library("/nonexistent/libdb2.so");
    // Making the command succeeds even though the library cannot be opened; the failure is
    // reported by Connect.
    CDB2cli command(DBMS_DB2_LUW, 0);
    CString password(u"p");
    EXPECT_FALSE(command.Connect(u"SAMPLE", u"", u"u", password, u"", u""));
    // The message lists the usual file names and not the path set above, so the expected text does
    // not depend on it.
    EXPECT_THAT(MessagesOf(command), HasSubstr("Unable to load x86 DB2 Client library (libdb2.so or libodbc.so.2)"));
    std::vector<SDataSourceEntry> list;
    CString error;
    // Listing data sources needs the library as well; it reports through the error argument, as
    // there is no command to hold messages.
    EXPECT_FALSE(EnumDB2DataSources(list, DBMS_DB2_LUW, error, 0));
    EXPECT_THAT(U8(error), HasSubstr("libdb2.so"));
}

TEST(DB2Parameters, DefinitionsAndInlineTokens) {
    CDB2cli command(DBMS_DB2_LUW, 0);
    // A blank definition stores nothing and returns -1, so the next name still gets position 0.
    EXPECT_EQ(-1, command.FindParameter(u"?a", u"   "));
    // An equals sign before the value is accepted.
    EXPECT_EQ(0, command.FindParameter(u"?a", u"= 42"));
    // The doubled quote belongs to the value, so the literal ends after the s, and the type and
    // direction follow it.
    EXPECT_EQ(1, command.FindParameter(u"?B", u"'it''s' VARCHAR OUT"));
    EXPECT_EQ(0, command.FindParameter(u"?A", u"7")) << "names compare ignoring case; a redefinition keeps its place";
    EXPECT_EQ(1, command.FindParameterIndex(u"?b"));
    // An inline definition is a parameter named by the whole token.
    EXPECT_FALSE(command.SetParameter(u"?x$int$out"));
    EXPECT_EQ(2, command.FindParameterIndex(u"?x$int$out"));
    // A plain name is not created by being used: without a value in the token it stays unknown.
    EXPECT_FALSE(command.SetParameter(u"?unknown"));
    EXPECT_EQ(-1, command.FindParameterIndex(u"?unknown"));
    // Works on a command that was never connected; what matters is its effect on the parameter
    // list.
    command.CloseCursor();
    // A script's VAR definitions hold for the statements after the one that
    // closed; an inline one was its statement's own.
    EXPECT_EQ(0, command.FindParameterIndex(u"?a")) << "closing the cursor keeps a declared parameter";
    EXPECT_EQ(1, command.FindParameterIndex(u"?b"));
    EXPECT_EQ(-1, command.FindParameterIndex(u"?x$int$out")) << "closing the cursor forgets an inline definition";
}

} // namespace
