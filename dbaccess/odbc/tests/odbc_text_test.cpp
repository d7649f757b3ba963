// The text work of the ODBC back end that needs no driver: connection texts,
// where named parameters occur, catalog pseudo-statements, message lines and
// the mapping of SQL types.

#include <cstring>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_binding.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/odbc/odbc_connection_text.h"
#include "dbaccess/odbc/odbc_parameter_scan.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// A value goes into braces when it holds a semicolon or a brace or starts with a blank; an equals
// sign alone does not call for them, and an empty value stays bare. Inside the braces a closing
// brace is doubled, so a}b becomes {a}}b}, while an opening brace is left single, as in {a{b}.
TEST(OdbcConnectionTextTest, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* name;
        const char16_t* value;
        const char16_t* quoted;
    };
    const Case kCases[] = {
        {"plain", u"secret", u"secret"},
        {"empty", u"", u""},
        {"semicolon", u"pa;ss", u"{pa;ss}"},
        {"open_brace", u"a{b", u"{a{b}"},
        {"close_brace_doubled", u"a}b", u"{a}}b}"},
        {"leading_blank", u" x", u"{ x}"},
        {"equals_is_fine", u"a=b", u"a=b"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(QuoteConnectionValue(c.value)), U8(c.quoted));
        // Whatever is quoted reads back as the value.
        CString text;
        AppendConnectionAttribute(text, u"PWD", c.value);
        // A second attribute follows the first directly, so AppendConnectionAttribute has to end
        // its own with a semicolon.
        text += u"UID=u;";
        CString value;
        // The key is written as PWD and asked for as pwd: lookup ignores case. A failed lookup
        // ends the test here, since the value compared next would mean nothing.
        ASSERT_TRUE(FindConnectionValue(text, u"pwd", value));
        EXPECT_EQ(U8(value), U8(c.value));
        // Finding UID shows that the reader left the quoted value at the right place. With pa;ss
        // the semicolon inside the braces must not end the attribute, and with a}b the doubled
        // brace must not end the value.
        ASSERT_TRUE(FindConnectionValue(text, u"UID", value));
        EXPECT_EQ(U8(value), "u");
    }
}

// The mask is six asterisks whatever the password's length, so the logged text does not give the
// length away. The key keeps its spelling, the other attributes stay as they were, and a final
// semicolon appears only where the text had one.
TEST(OdbcConnectionTextTest, HidesEveryPassword) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* logged;
    };
    // In the braced case the value runs from the opening brace to the single closing one: the
    // semicolon and the doubled brace within belong to the password. A cut at the first semicolon
    // would leave cr}}et} readable in the log.
    const Case kCases[] = {
        {"plain", u"SERVER=h;UID=u;PWD=secret;", u"SERVER=h;UID=u;PWD=******;"},
        {"braced_with_semicolon", u"UID=u;PWD={se;cr}}et};X=1", u"UID=u;PWD=******;X=1"},
        {"password_key_last", u"A=1;Password=abc", u"A=1;Password=******"},
        {"two_of_them", u"PWD=a;pwd=b;", u"PWD=******;pwd=******;"},
        {"none", u"SERVER=h;", u"SERVER=h;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(HideConnectionPassword(c.text)), U8(c.logged));
    }
}

TEST(OdbcConnectionTextTest, RemovesTheDriverAttributeOnly) {
    // The braced value goes as a whole, its inner semicolon included, and the key is compared
    // without case but in full, so MYDRIVER survives.
    EXPECT_EQ(U8(RemoveConnectionAttribute(u"DRIVER={My; Driver};Fetch=10;MYDRIVER=x", u"driver")),
              "Fetch=10;MYDRIVER=x");
    // Blanks at the ends of the remaining text are trimmed, but the one between the value and its
    // semicolon stays.
    EXPECT_EQ(U8(RemoveConnectionAttribute(u" A=1 ; DRIVER=x", u"DRIVER")), "A=1 ;");
}

TEST(OdbcConnectionTextTest, BuildsTheTextOfEachType) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        const char16_t* driver;
        const char16_t* server;
        const char16_t* database;
        const char16_t* user;
        const char16_t* password;
        const char16_t* options;
        const char16_t* text;
    };
    // Empty fields yield no attribute. A port after the server's colon becomes an attribute of its
    // own, or for KDB part of the DSN, where a PORT from the options serves too: q with PORT=5001
    // gives DSN=q:5001. For SQLite a database wins over the server; without one, a server that
    // looks like a path becomes DATABASE and a plain name becomes DSN. Options come last, lose any
    // DRIVER attribute and gain a missing final semicolon; a DELIMIDENT among them replaces the
    // Informix default.
    const Case kCases[] = {
        {"postgres_host_and_port", DBMS_POSTGRESQL, u"", u"db.local:5433", u"sales", u"ann", u"pw", u"",
         u"SERVER=db.local;PORT=5433;DATABASE=sales;UID=ann;PWD=pw;"},
        {"driver_manager_names_the_driver", DBMS_MYSQL, u"MariaDB Unicode", u"h", u"", u"", u"", u"",
         u"DRIVER={MariaDB Unicode};SERVER=h;"},
        {"password_with_semicolon", DBMS_MYSQL, u"", u"h", u"", u"u", u"a;b", u"", u"SERVER=h;UID=u;PWD={a;b};"},
        {"options_without_driver", DBMS_POSTGRESQL, u"", u"h", u"", u"", u"", u"DRIVER=/x.so;Fetch=9",
         u"SERVER=h;Fetch=9;"},
        {"sqlite_file_alone", DBMS_SQLITE, u"", u"ignored", u"/tmp/a b.db", u"", u"", u"", u"DATABASE=/tmp/a b.db;"},
        {"sqlite_data_source", DBMS_SQLITE, u"", u"MyFile", u"", u"", u"", u"", u"DSN=MyFile;"},
        {"sqlite_path_as_source", DBMS_SQLITE, u"", u"/tmp/a b.db", u"", u"", u"", u"", u"DATABASE=/tmp/a b.db;"},
        {"informix_service", DBMS_INFORMIX, u"", u"ifx:9088", u"", u"", u"", u"",
         u"HOST=ifx;SERVICE=9088;DELIMIDENT=y;"},
        {"informix_delimident_from_options", DBMS_INFORMIX, u"", u"ifx", u"", u"", u"", u"delimident=n",
         u"SERVER=ifx;delimident=n;"},
        {"kdb_port_from_options", DBMS_KDB, u"", u"q", u"", u"", u"", u"PORT=5001", u"DSN=q:5001;PORT=5001;"},
        {"teradata", DBMS_TERADATA, u"", u"td", u"", u"", u"", u"", u"DBCNAME=td;"},
        {"hive", DBMS_HIVE, u"", u"hv:10000", u"", u"", u"", u"", u"HOST=hv;PORT=10000;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SOdbcConnectText request;
        request.dbms_type = c.type;
        request.driver_name = c.driver;
        request.server = c.server;
        request.database = c.database;
        request.user = c.user;
        request.password = c.password;
        request.options = c.options;
        EXPECT_EQ(U8(BuildConnectionText(request)), U8(c.text));
    }
}

TEST(OdbcConnectionTextTest, DriverAttributesPerDriver) {
    struct Case {
        const char* name;
        const char16_t* file;
        const char16_t* options;
        const char16_t* attributes;
    };
    // The driver is known by its library's file name, with or without a folder before it. Each
    // default is left out on its own when the user's options already set that key, compared
    // without case: usedeclarefetch=0 drops UseDeclareFetch=1 but keeps Fetch=4096. An unknown
    // driver gets no attributes.
    const Case kCases[] = {
        {"psqlodbc", u"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", u"", u"UseDeclareFetch=1;Fetch=4096;"},
        {"psqlodbc_user_choice_kept", u"psqlodbca.so", u"usedeclarefetch=0", u"Fetch=4096;"},
        {"sqlite3", u"libsqlite3odbc.so", u"", u"StepAPI=1;"},
        {"mariadb", u"libmaodbc.so", u"", u"NO_CACHE=1;CHARSET=utf8mb4;"},
        {"mariadb_charset_kept", u"libmaodbc.so", u"charset=latin1", u"NO_CACHE=1;"},
        {"other", u"libtdsodbc.so", u"", u""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(DriverAttributes(ClassifyDriverFile(c.file), c.options)), U8(c.attributes));
    }
}

TEST(OdbcParameterScanTest, FindsWholeTokensOutsideLiterals) {
    struct Case {
        const char* name;
        DBMS_TYPE type;
        const char16_t* sql;
        const char16_t* replaced;
    };
    // Names carry their prefix character, and :id is also the start of :id2 and :identity, so a
    // match must end where the token ends. Matching ignores case: :ID is an occurrence of :id.
    const std::vector<CString> names = {u":id", u":name", u"@p"};
    // What counts as a literal or comment depends on the DBMS type. In MySQL the backslash in
    // 'a\':id' keeps the quote from ending the string, so that :id is text. PostgreSQL does this
    // only in E'...' strings: 'x\' ends at its second quote and the :id after it is a parameter.
    // PostgreSQL comments also nest, so after two openings the first closing mark still leaves the
    // scan inside. An unterminated string reaches to the end of the statement.
    const Case kCases[] = {
        {"each_occurrence", DBMS_ODBC, u"SELECT :id, :ID WHERE x = :name", u"SELECT ?, ? WHERE x = ?"},
        {"inside_string", DBMS_ODBC, u"SELECT ':id', :id", u"SELECT ':id', ?"},
        {"doubled_quote", DBMS_ODBC, u"SELECT 'it''s :id', :id", u"SELECT 'it''s :id', ?"},
        {"quoted_identifier", DBMS_ODBC, u"SELECT \":id\", `:id`", u"SELECT \":id\", `:id`"},
        {"line_comment", DBMS_ODBC, u"SELECT 1 -- :id\n, :id", u"SELECT 1 -- :id\n, ?"},
        {"block_comment", DBMS_ODBC, u"SELECT /* :id */ :id", u"SELECT /* :id */ ?"},
        {"longer_name", DBMS_ODBC, u"SELECT :id2, :identity, :id", u"SELECT :id2, :identity, ?"},
        {"cast_is_no_parameter", DBMS_POSTGRESQL, u"SELECT x::id, :id::int", u"SELECT x::id, ?::int"},
        {"inside_a_name", DBMS_ODBC, u"SELECT a@p, @p", u"SELECT a@p, ?"},
        {"backslash_escape", DBMS_MYSQL, u"SELECT 'a\\':id', :id", u"SELECT 'a\\':id', ?"},
        {"hash_comment", DBMS_MYSQL, u"SELECT 1 # :id\n+ :id", u"SELECT 1 # :id\n+ ?"},
        {"brackets", DBMS_SQL_SERVER, u"SELECT [@p], @p", u"SELECT [@p], ?"},
        {"dollar_quote", DBMS_POSTGRESQL, u"SELECT $q$ :id $q$, $$:id$$, :id", u"SELECT $q$ :id $q$, $$:id$$, ?"},
        {"escape_string", DBMS_POSTGRESQL, u"SELECT E'it\\'s :id', 'x\\', :id", u"SELECT E'it\\'s :id', 'x\\', ?"},
        {"nested_comment", DBMS_POSTGRESQL, u"SELECT /* a /* :id */ :id */ :id", u"SELECT /* a /* :id */ :id */ ?"},
        {"unterminated_string", DBMS_ODBC, u"SELECT :id, ':id", u"SELECT ?, ':id"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::u16string_view sql(c.sql);
        // Occurrences describe places in this very text, so the replacement below must be given
        // the same one. Everything between them, literals and comments included, is passed on
        // unchanged.
        const auto occurrences = FindParameterOccurrences(sql, names, SqlQuotingOf(c.type));
        EXPECT_EQ(U8(ReplaceParameterOccurrences(sql, occurrences)), U8(c.replaced));
    }
}

TEST(OdbcParameterScanTest, ReportsWhichNameEachMarkerStandsFor) {
    const std::vector<CString> names = {u"@a", u"@ab"};
    // Here @a is the beginning of @ab, so taking the first name that fits would report 0 for all
    // three. The occurrences come in text order, as ODBC numbers its markers by position, and a
    // name used twice is reported twice.
    const auto found = FindParameterOccurrences(u"@ab + @a + @ab", names, SSqlQuoting{});
    // The size is asserted first because the lines below index into the result.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].parameter, 1);
    EXPECT_EQ(found[1].parameter, 0);
    EXPECT_EQ(found[2].parameter, 1);
}

TEST(OdbcCatalogCallTest, TakesTheCallApart) {
    struct Case {
        const char* name;
        const char16_t* text;
        bool parsed;
        EOdbcCatalogCall call;
        const char* arguments; // '|' between, '-' for an absent one
    };
    // Success and the kind of call are separate answers: "=select count(*) from t" has the equals
    // sign and a parenthesis, so it is taken apart with * as its first argument, yet names no
    // catalog function and gives None. Without the equals sign or the parenthesis parsing fails.
    // Only the word before the parenthesis chooses the call. Bare arguments lose their outer
    // blanks and a bare NULL means absent; a quoted one keeps its blanks, commas and parentheses,
    // has doubled quotes made single, and 'NULL' is a name.
    const Case kCases[] = {
        {"tables", u"=SQLTables (NULL, NULL, NULL)", true, EOdbcCatalogCall::Tables, "-|-|-"},
        {"columns_schema_table", u"=SQLColumns (NULL, public, orders)", true, EOdbcCatalogCall::Columns,
         "-|public|orders"},
        {"empty_argument", u"=SQLPrimaryKeys(, s ,t)", true, EOdbcCatalogCall::PrimaryKeys, "|s|t"},
        {"fewer_arguments", u"=SQLStatistics(c)", true, EOdbcCatalogCall::Statistics, "c|-|-"},
        {"procedure_columns_not_procedures", u"=SQLProcedureColumns(a,b,c)", true, EOdbcCatalogCall::ProcedureColumns,
         "a|b|c"},
        {"argument_cannot_choose", u"=SQLColumns(NULL, NULL, SQLTables)", true, EOdbcCatalogCall::Columns,
         "-|-|SQLTables"},
        {"unclosed", u"=SQLTables(a, b", true, EOdbcCatalogCall::Tables, "a|b|-"},
        {"no_parentheses", u"=SQLTables", false, EOdbcCatalogCall::None, "-|-|-"},
        {"plain_sql", u"=select count(*) from t", true, EOdbcCatalogCall::None, "*|-|-"},
        {"no_equals", u"SQLTables(a,b,c)", false, EOdbcCatalogCall::None, "-|-|-"},
        {"empty_list_three_empty", u"=SQLColumns(,,)", true, EOdbcCatalogCall::Columns, "||"},
        // Names come as literals: whole, whatever they hold.
        {"literal_names", u"=SQLColumns('a,b', 'it''s', 'x)y')", true, EOdbcCatalogCall::Columns, "a,b|it's|x)y"},
        {"literal_null_is_a_name", u"=SQLColumns(NULL, 'NULL', ' t ')", true, EOdbcCatalogCall::Columns, "-|NULL| t "},
        {"empty_literal", u"=SQLPrimaryKeys('', NULL, 'o''')", true, EOdbcCatalogCall::PrimaryKeys, "|-|o'"},
        {"unclosed_literal", u"=SQLTables('a, b", true, EOdbcCatalogCall::Tables, "a, b|-|-"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts as a real call, not None, so the cases expecting None prove that the parser
        // writes it, even when it returns false.
        EOdbcCatalogCall call = EOdbcCatalogCall::Tables;
        SOdbcCatalogArgument arguments[3];
        EXPECT_EQ(ParseCatalogCall(c.text, call, arguments), c.parsed);
        EXPECT_EQ(call, c.call);
        std::string joined;
        // Joins the three arguments into one text to compare. An absent argument shows as a dash
        // and an empty one as nothing, so "|s|t" and "-|s|t" stay distinct.
        for (int arg_idx = 0; arg_idx < 3; ++arg_idx) {
            joined += arg_idx > 0 ? "|" : "";
            joined += arguments[arg_idx].is_null ? "-" : U8(arguments[arg_idx].text);
        }
        EXPECT_EQ(joined, c.arguments);
    }
}

TEST(OdbcMessageLineTest, ReadsTheLineWordFollowedByANumber) {
    struct Case {
        const char* name;
        const char16_t* text;
        int line;
    };
    const Case kCases[] = {
        {"mariadb", u"... near 'where x' at line 3", 3},
        {"capitals", u"Syntax error on LINE 12: x", 12},
        {"word_inside_another", u"near 'deadline' at line 4", 4},
        {"no_number", u"line of text", 0},
        {"none", u"relation does not exist", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindMessageLine(c.text), c.line);
    }
}

TEST(OdbcBindingTest, MapsSqlTypes) {
    struct Case {
        const char* name;
        SQLSMALLINT sql_type;
        const char16_t* type_name;
        std::int32_t attribute_flags; // from the column's attributes
        SQLULEN size;
        SQLSMALLINT digits;
        DSV_TYPE kind;
        SQLSMALLINT c_type;
        const char16_t* shown_type;
        std::int32_t flags;
    };
    // The declared name can overrule the SQL type: a timestamp named INTERVAL is read as text, and
    // a binary named timestamp is a row version shown as hex text. A type the driver calls text
    // counts as numeric only when its first word is exactly a decimal name, so DECIMALS (8) stays
    // plain text. Length or precision is added to the shown name where it tells something: NUMERIC
    // (10, 2) and VARCHAR (40) have it, while a size of 0x7FFFFFFF adds none.
    const Case kCases[] = {
        {"decimal", SQL_DECIMAL, u"NUMERIC", 0, 10, 2, DSV_TEXT, SQL_C_WCHAR, u"NUMERIC (10, 2)", kColumnNumericText},
        {"money", SQL_DECIMAL, u"MONEY", kColumnMoney, 19, 4, DSV_TEXT, SQL_C_WCHAR, u"MONEY",
         kColumnNumericText | kColumnMoney},
        {"unsigned_int", SQL_INTEGER, u"INT", kColumnUnsigned, 10, 0, DSV_INT, SQL_C_ULONG, u"INT", kColumnUnsigned},
        {"bigint", SQL_BIGINT, u"INT8", 0, 19, 0, DSV_INT64, SQL_C_SBIGINT, u"INT8", 0},
        {"double_unsigned_dropped", SQL_DOUBLE, u"FLOAT8", kColumnUnsigned, 17, 0, DSV_DOUBLE, SQL_C_DOUBLE, u"FLOAT8",
         0},
        {"time", SQL_TYPE_TIME, u"TIME", 0, 8, 0, DSV_DATETIME, SQL_C_TYPE_TIMESTAMP, u"TIME", 0},
        {"timestamp", SQL_TYPE_TIMESTAMP, u"TIMESTAMP", 0, 26, 6, DSV_DATETIME, SQL_C_TYPE_TIMESTAMP, u"TIMESTAMP",
         kColumnTimestamp},
        // Seven fraction digits (100 ns) are held by a date-time as well.
        {"timestamp_of_hundred_nanoseconds", SQL_TYPE_TIMESTAMP, u"datetime2", 0, 27, 7, DSV_DATETIME,
         SQL_C_TYPE_TIMESTAMP, u"datetime2", kColumnTimestamp},
        {"interval_as_text", SQL_TYPE_TIMESTAMP, u"INTERVAL", 0, 26, 6, DSV_TEXT, SQL_C_WCHAR, u"INTERVAL", 0},
        {"varbinary", SQL_VARBINARY, u"BYTEA", 0, 0, 0, DSV_BINARY, SQL_C_BINARY, u"BYTEA", kColumnHexText},
        {"rowversion", SQL_BINARY, u"timestamp", 0, 8, 0, DSV_TEXT, SQL_C_WCHAR, u"timestamp",
         kColumnHexText | kColumnRowVersion | kColumnTimestamp},
        {"char", SQL_CHAR, u"BPCHAR", 0, 10, 0, DSV_TEXT, SQL_C_WCHAR, u"BPCHAR (10)", 0},
        {"varchar", SQL_WVARCHAR, u"VARCHAR", 0, 40, 0, DSV_TEXT, SQL_C_WCHAR, u"VARCHAR (40)", kColumnVarText},
        {"unlimited_text", SQL_WLONGVARCHAR, u"TEXT", 0, 0x7FFFFFFF, 0, DSV_TEXT, SQL_C_WCHAR, u"TEXT", kColumnVarText},
        {"guid", SQL_GUID, u"UUID", 0, 36, 0, DSV_TEXT, SQL_C_WCHAR, u"UUID", kColumnGuid},
        // SQLite's driver calls a declared DECIMAL text; its name says number.
        {"decimal_called_text", SQL_WVARCHAR, u"DECIMAL", 0, 10, 0, DSV_TEXT, SQL_C_WCHAR, u"DECIMAL",
         kColumnNumericText | kColumnVarText},
        {"dec_called_narrow_text", SQL_VARCHAR, u"DEC", 0, 5, 0, DSV_TEXT, SQL_C_WCHAR, u"DEC",
         kColumnNumericText | kColumnVarText},
        {"numeric_with_scale_called_text", SQL_WLONGVARCHAR, u"NUMERIC(12, 4)", 0, 12, 0, DSV_TEXT, SQL_C_WCHAR,
         u"NUMERIC(12, 4)", kColumnNumericText | kColumnVarText},
        {"decimals_word_is_text", SQL_WVARCHAR, u"DECIMALS", 0, 8, 0, DSV_TEXT, SQL_C_WCHAR, u"DECIMALS (8)",
         kColumnVarText},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SODBCBinding record;
        record.sql_type = c.sql_type;
        record.type_name = c.type_name;
        // Flags go in holding what the column's attributes said and come out completed or reduced:
        // kColumnMoney gains kColumnNumericText, and kColumnUnsigned is kept for an integer but
        // dropped for a double.
        record.flags = c.attribute_flags;
        record.column_size = c.size;
        record.decimal_digits = c.digits;
        // Reads the fields set above and rewrites type_name and flags in place, so the record must
        // be filled before the call, and calling it again would start from the changed name. The
        // second argument is the C type to use for text columns.
        ChooseValueType(record, SQL_C_WCHAR);
        EXPECT_EQ(record.kind, c.kind);
        EXPECT_EQ(record.c_type, c.c_type);
        EXPECT_EQ(U8(CString(record.type_name.GetText())), U8(c.shown_type));
        EXPECT_EQ(record.flags, c.flags);
    }
    // Only the SQL type is set here; the character type passed in alone decides how the text is
    // read.
    SODBCBinding narrow;
    narrow.sql_type = SQL_VARCHAR;
    ChooseValueType(narrow, SQL_C_CHAR);
    EXPECT_EQ(narrow.c_type, SQL_C_CHAR) << "a library without W functions reads text as UTF-8";
}

// A date-time parameter binds its fraction in nanoseconds and declares a
// seventh digit only when the value has one, so a driver neither cuts the
// 100-ns digit nor meets more digits than other servers take.
TEST(OdbcBindingTest, BindsADateTimeParameterDownToTheTick) {
    struct Case {
        const char* name;
        const char16_t* text;
        SQLUINTEGER fraction;
        SQLSMALLINT digits;
    };
    // The fraction is in nanoseconds, so .1234567 of a second is 123456700 and the last tick alone
    // is 100. Seven digits are declared only if the seventh is not zero; otherwise it is six, even
    // for a whole second without a fraction.
    const Case kCases[] = {
        {"hundred_nanoseconds", u"2024-05-06 07:08:09.1234567", 123456700, 7},
        {"last_tick_alone", u"2024-05-06 07:08:09.0000001", 100, 7},
        {"microseconds", u"2024-05-06 07:08:09.123456", 123456000, 6},
        {"whole_second", u"2024-05-06 07:08:09", 0, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SParameterDefinition parsed;
        parsed.value = c.text;
        parsed.kind = DSV_DATETIME;
        SODBCBinding record;
        // The kind set in parsed, not the look of the text, makes this a timestamp; the text is
        // converted into the record's own value buffer.
        DefineParameter(record, u"stamp", parsed, SQL_C_WCHAR);
        // Must hold before the value is read, because the next line views the buffer as a
        // timestamp structure and would misread any other type.
        ASSERT_EQ(record.c_type, SQL_C_TYPE_TIMESTAMP);
        const SQL_TIMESTAMP_STRUCT stamp = record.Value<SQL_TIMESTAMP_STRUCT>();
        EXPECT_EQ(stamp.year, 2024);
        EXPECT_EQ(stamp.second, 9);
        EXPECT_EQ(stamp.fraction, c.fraction);
        EXPECT_EQ(record.decimal_digits, c.digits);
    }
}

// PostgreSQL writes money in its lc_monetary's currency form; the number
// kept is the amount to the cent, whatever the locale's signs and groups.
TEST(OdbcBindingTest, ReadsMoneyUnderAnyLocalesCurrencyForm) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char* number;
    };
    // Point and comma change roles with the locale, so their position has to tell: in 1.234,56 the
    // comma comes last with two digits after it and is the decimal point, whereas in 1,235 three
    // digits follow and it only groups. Parentheses mean negative. The first amount has nineteen
    // digits, more than a double keeps exactly, which is why the result is text. Without any digit
    // the result is empty.
    const Case kCases[] = {
        {"beyond_a_double", u"-$92,233,720,368,547,758.08", "-92233720368547758.08"},
        {"plain", u"$12.50", "12.50"},
        {"comma_point_after", u"1.234,56 \u20AC", "1234.56"},
        {"negative_in_parentheses", u"($5.00)", "-5.00"},
        {"no_fraction_digits", u"\uFFE51,235", "1235"},
        {"no_digits", u"$", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(MoneyNumberText(c.text)), c.number);
    }
}

// The row loop reads an INTEGER column's digits (up to eight) as one word
// from the bound element; it must take and refuse exactly the texts the
// digit-by-digit reader does, whatever lies after the text in the element.
TEST(OdbcBindingTest, ReadsSqliteIntegerDigitsByWordsAsByDigits) {
    struct Case {
        const char* name;
        const char* text;
        bool integer;
        std::int64_t value;
    };
    // Lengths lie on both sides of eight and sixteen digits, where reading by words of eight moves
    // on to another word. The colon and the slash are the characters just after 9 and just before
    // 0, which a careless range check would let in. Only the form in which an integer is normally
    // printed is taken, so 007, -0 and +1 are refused. The smallest value is accepted although its
    // digits without the sign exceed the largest.
    const Case kCases[] = {
        {"zero", "0", true, 0},
        {"one_digit", "7", true, 7},
        {"eight_digits", "12345678", true, 12345678},
        {"nine_digits", "123456789", true, 123456789},
        {"sixteen_digits", "9999999999999999", true, 9999999999999999},
        {"seventeen_digits", "12345678901234567", true, 12345678901234567},
        {"largest", "9223372036854775807", true, 9223372036854775807},
        {"smallest", "-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"negative", "-42", true, -42},
        {"beyond_64_bits", "9223372036854775808", false, 0},
        {"leading_zero", "007", false, 0},
        {"negative_zero", "-0", false, 0},
        {"real", "2.5", false, 0},
        {"exponent", "1e5", false, 0},
        {"colon_after_nine", "12:4", false, 0},
        {"slash_before_zero", "1/2", false, 0},
        {"blank", " 1", false, 0},
        {"plus", "+1", false, 0},
        {"sign_alone", "-", false, 0},
        {"empty", "", false, 0},
        {"text", "abc", false, 0},
    };
    // The size of the element, handed to the reader along with the text's length. It has to exceed
    // the longest text here, twenty characters, by at least the NUL.
    constexpr std::size_t kRoom = 32;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Bytes after the text's NUL that are digits must not be read as
        // part of it.
        char element[kRoom];
        std::memset(element, '9', sizeof(element));
        const std::size_t length = std::strlen(c.text);
        // Copies the NUL too and leaves the nines after it: for "7" the element holds 7, NUL, then
        // thirty nines.
        std::memcpy(element, c.text, length + 1);
        std::int64_t value = -1;
        EXPECT_EQ(ReadSqliteIntegerTextIn(element, length, kRoom, value), c.integer);
        // On refusal the content of value is not checked, so callers should rely on the returned
        // flag first.
        if (c.integer) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Every character in every place of texts of 1 to 17 characters: both
    // readers agree.
    for (std::size_t length = 1; length <= 17; ++length) {
        for (std::size_t place = 0; place < length; ++place) {
            // Starts at 1 because a zero byte would be a NUL inside the stated length. With 153
            // pairs of length and place and 255 codes, the loops try 39015 texts.
            for (int code = 1; code < 256; ++code) {
                char element[kRoom];
                // The order of the writes matters: fives everywhere, threes over the text, then
                // the character under test, then the NUL. Length 3, place 1 and code x give 3x3,
                // NUL, and fives to the end. As the filler differs from the text's digits, reading
                // too far would change the value.
                std::memset(element, '5', sizeof(element));
                std::memset(element, '3', length);
                // Codes above 127 become negative where char is signed, so digit checks are tried
                // with such values as well.
                element[place] = static_cast<char>(code);
                element[length] = '\0';
                std::int64_t by_digits = -1;
                std::int64_t by_words = -1;
                const bool read_by_digits = ReadSqliteIntegerText(element, length, by_digits);
                const bool read_by_words = ReadSqliteIntegerTextIn(element, length, kRoom, by_words);
                // Stops at the first difference; going on could repeat the same failure thousands
                // of times. The values are compared only after both readers are known to have
                // accepted the text.
                ASSERT_EQ(read_by_words, read_by_digits)
                    << "length " << length << " place " << place << " code " << code;
                if (read_by_digits) {
                    ASSERT_EQ(by_words, by_digits) << "length " << length << " place " << place << " code " << code;
                }
            }
        }
    }
}

// SQLite's affinity of a declared type, by the rules of its datatype page
// taken in their order, and the words of a compound SELECT, which a name
// holding them does not count as.
TEST(OdbcBindingTest, TellsWhereSqliteKeepsDigitsAsIntegers) {
    struct Case {
        const char* name;
        const char16_t* text;
        bool expected; // integer affinity; a compound possible
    };
    // The order of the rules decides names that fit several: CHARINT contains both CHAR and INT,
    // and FLOATING POINT contains INT within POINT, and in both INT wins. Numeric affinity counts
    // as true too, since SQLite also stores whole-number digits as integers there; a column with
    // no declared type does not.
    const Case kAffinities[] = {
        {"integer", u"INTEGER", true},
        {"int_before_char", u"CHARINT", true},
        {"int_before_floa", u"FLOATING POINT", true},
        {"numeric", u"NUMERIC", true},
        {"boolean_is_numeric", u"BOOLEAN", true},
        {"decimal", u"DECIMAL", true},
        {"text", u"VARCHAR", false},
        {"clob", u"CLOB", false},
        {"blob", u"BLOB", false},
        {"no_type", u"", false},
        {"real", u"REAL", false},
        {"double", u"DOUBLE PRECISION", false},
    };
    for (const Case& c : kAffinities) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasSqliteIntegerAffinity(c.text), c.expected);
    }
    // The answer is only that a compound is possible: a quoted name "union" gives true although no
    // compound is there. VALUES counts as well, since its rows can mix types, as (1) and ('1') do.
    // Words are matched whole and without case, with the underscore as part of a word, so reunion,
    // except_date and union_id do not count.
    const Case kStatements[] = {
        {"union_all", u"SELECT i FROM t\nunion all SELECT '1'", true},
        {"intersect", u"SELECT i FROM t INTERSECT SELECT 1", true},
        {"except_in_a_subquery", u"SELECT * FROM (SELECT i FROM t EXCEPT SELECT 1)", true},
        {"quoted_name", u"SELECT \"union\" FROM t", true},
        {"rows_of_values", u"SELECT * FROM (VALUES (1), ('1'))", true},
        {"names_holding_the_words", u"SELECT reunion, except_date, union_id FROM t", false},
        {"plain", u"SELECT i FROM t WHERE i > 1 ORDER BY i", false},
    };
    for (const Case& c : kStatements) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayHoldSqliteCompound(c.text), c.expected);
    }
}

} // namespace
