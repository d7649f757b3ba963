#include "dialects/postgresql/dialect_postgresql.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/plan_guard.h"
#include "dialects/postgresql/postgresql_client_commands.h"
#include "dialects/postgresql/postgresql_question_marks.h"
#include "dialects/session_string_rules.h"
#include "dialects/splitter_support.h"
#include "dialects/statement_effects.h"
#include "dialects/string_literal.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

// clang-format off
constinit const SKeywordInfo POSTGRESQL_KEYWORD_TABLE[kPostgreSqlKeywordCount] = {
    Keyword(u"AFTER",               KW_RESERVED, nullptr),
    Keyword(u"ANYARRAY",            KW_RESERVED, nullptr),
    Keyword(u"ANYELEMENT",          KW_RESERVED, nullptr),
    Keyword(u"ARRAY",               KW_RESERVED, nullptr),
    Keyword(u"avg",                 KW_FUNCTION, u"number!expr"),
    Keyword(u"BEFORE",              KW_RESERVED, nullptr),
    Keyword(u"BIGINT",              KW_RESERVED, nullptr),
    Keyword(u"BIGSERIAL",           KW_RESERVED, nullptr),
    Keyword(u"BOOL",                KW_RESERVED, nullptr),
    Keyword(u"BOOLEAN",             KW_RESERVED, nullptr),
    Keyword(u"BOX",                 KW_RESERVED, nullptr),
    Keyword(u"BTREE",               KW_RESERVED, nullptr),
    Keyword(u"BYTEA",               KW_RESERVED, nullptr),
    Keyword(u"CACHE",               KW_RESERVED, nullptr),
    Keyword(u"char_length",         KW_FUNCTION, u"int!string"),
    Keyword(u"CHARACTER",           KW_RESERVED, nullptr),
    Keyword(u"clock_timestamp",     KW_FUNCTION, nullptr),
    Keyword(u"coalesce",            KW_FUNCTION, nullptr),
    Keyword(u"count",               KW_FUNCTION, nullptr),
    Keyword(u"CURRENT_CATALOG",     KW_RESERVED, nullptr),
    Keyword(u"current_database",    KW_FUNCTION, nullptr),
    Keyword(u"CURRENT_DATE",        KW_RESERVED, nullptr),
    Keyword(u"CURRENT_SCHEMA",      KW_BUILTIN_VARIABLE, nullptr),
    Keyword(u"CURRENT_TIME",        KW_RESERVED, nullptr),
    Keyword(u"CURRENT_TIMESTAMP",   KW_RESERVED, nullptr),
    Keyword(u"CURRENT_USER",        KW_RESERVED, nullptr),
    Keyword(u"currval",             KW_FUNCTION, nullptr),
    Keyword(u"date_part",           KW_FUNCTION, nullptr),
    Keyword(u"DAY",                 KW_RESERVED, nullptr),
    Keyword(u"EACH",                KW_RESERVED, nullptr),
    Keyword(u"ELSIF",               KW_RESERVED, nullptr),
    Keyword(u"ENUM",                KW_RESERVED, nullptr),
    Keyword(u"EXCEPTION",           KW_RESERVED, nullptr),
    Keyword(u"EXIT",                KW_RESERVED, nullptr),
    Keyword(u"FALSE",               KW_RESERVED, nullptr),
    Keyword(u"format_type",         KW_FUNCTION, nullptr),
    Keyword(u"generate_subscripts", KW_FUNCTION, nullptr),
    Keyword(u"HOUR",                KW_RESERVED, nullptr),
    Keyword(u"IMMUTABLE",           KW_RESERVED, nullptr),
    Keyword(u"INCREMENT",           KW_RESERVED, nullptr),
    Keyword(u"INHERITS",            KW_RESERVED, nullptr),
    Keyword(u"INOUT",               KW_RESERVED, nullptr),
    Keyword(u"INT2VECTOR",          KW_RESERVED, nullptr),
    Keyword(u"INTERNAL",            KW_RESERVED, nullptr),
    Keyword(u"INTERVAL",            KW_RESERVED, nullptr),
    Keyword(u"LANGUAGE",            KW_RESERVED, nullptr),
    Keyword(u"lastval",             KW_FUNCTION, nullptr),
    Keyword(u"length",              KW_FUNCTION, nullptr),
    Keyword(u"LIMIT",               KW_RESERVED, nullptr),
    Keyword(u"LOCALTIME",           KW_RESERVED, nullptr),
    Keyword(u"LOCALTIMESTAMP",      KW_RESERVED, nullptr),
    Keyword(u"LOOP",                KW_RESERVED, nullptr),
    Keyword(u"ltrim",               KW_FUNCTION, u"text!string [, characters]"),
    Keyword(u"max",                 KW_FUNCTION, u"number!expr"),
    Keyword(u"MAXVALUE",            KW_RESERVED, nullptr),
    Keyword(u"min",                 KW_FUNCTION, u"number!expr"),
    Keyword(u"MINUTE",              KW_RESERVED, nullptr),
    Keyword(u"MINVALUE",            KW_RESERVED, nullptr),
    Keyword(u"MONEY",               KW_RESERVED, nullptr),
    Keyword(u"nextval",             KW_FUNCTION, nullptr),
    Keyword(u"NOTICE",              KW_RESERVED, nullptr),
    Keyword(u"now",                 KW_FUNCTION, nullptr),
    Keyword(u"nullif",              KW_FUNCTION, u"value!value1, value2"),
    Keyword(u"NUMERIC",             KW_RESERVED, nullptr),
    Keyword(u"OFFSET",              KW_RESERVED, nullptr),
    Keyword(u"OID",                 KW_RESERVED, nullptr),
    Keyword(u"OIDS",                KW_RESERVED, nullptr),
    Keyword(u"OIDVECTOR",           KW_RESERVED, nullptr),
    Keyword(u"PERFORM",             KW_RESERVED, nullptr),
    Keyword(u"PLPGSQL",             KW_RESERVED, nullptr),
    Keyword(u"PREPARE",             KW_RESERVED, nullptr),
    Keyword(u"QUERY",               KW_RESERVED, nullptr),
    Keyword(u"RAISE",               KW_RESERVED, nullptr),
    Keyword(u"RANDOMLY",            KW_RESERVED, nullptr),
    Keyword(u"RECORD",              KW_RESERVED, nullptr),
    Keyword(u"REGCLASS",            KW_RESERVED, nullptr),
    Keyword(u"REGPROC",             KW_RESERVED, nullptr),
    Keyword(u"REGTYPE",             KW_RESERVED, nullptr),
    Keyword(u"REPLACE",             KW_RESERVED, nullptr),
    Keyword(u"RETURNING",           KW_RESERVED, nullptr),
    Keyword(u"ROW",                 KW_RESERVED, nullptr),
    Keyword(u"row_number",          KW_FUNCTION, nullptr),
    Keyword(u"rtrim",               KW_FUNCTION, u"text!string [, characters]"),
    Keyword(u"SECOND",              KW_RESERVED, nullptr),
    Keyword(u"SEQUENCE",            KW_RESERVED, nullptr),
    Keyword(u"SERIAL",              KW_RESERVED, nullptr),
    Keyword(u"SESSION_USER",        KW_RESERVED, nullptr),
    Keyword(u"SETOF",               KW_RESERVED, nullptr),
    Keyword(u"SHOW",                KW_RESERVED, nullptr),
    Keyword(u"SMALLINT",            KW_RESERVED, nullptr),
    Keyword(u"SQL",                 KW_RESERVED, nullptr),
    Keyword(u"START",               KW_RESERVED, nullptr),
    Keyword(u"STATEMENT",           KW_RESERVED, nullptr),
    Keyword(u"STRICT",              KW_RESERVED, nullptr),
    Keyword(u"substring",           KW_FUNCTION, u"text!string [FROM start] [FOR count]"),
    Keyword(u"sum",                 KW_FUNCTION, u"number!expr"),
    Keyword(u"TEXT",                KW_RESERVED, nullptr),
    Keyword(u"TIME",                KW_RESERVED, nullptr),
    Keyword(u"timeofday",           KW_FUNCTION, nullptr),
    Keyword(u"TIMESTAMP",           KW_RESERVED, nullptr),
    Keyword(u"TIMESTAMPTZ",         KW_RESERVED, nullptr),
    Keyword(u"TIMETZ",              KW_RESERVED, nullptr),
    Keyword(u"to_char",             KW_FUNCTION, nullptr),
    Keyword(u"to_date",             KW_FUNCTION, nullptr),
    Keyword(u"to_number",           KW_FUNCTION, nullptr),
    Keyword(u"to_timestamp",        KW_FUNCTION, nullptr),
    Keyword(u"to_tsquery",          KW_FUNCTION, nullptr),
    Keyword(u"to_tsvector",         KW_FUNCTION, nullptr),
    Keyword(u"TRUE",                KW_RESERVED, nullptr),
    Keyword(u"USING",               KW_RESERVED, nullptr),
    Keyword(u"VARIADIC",            KW_RESERVED, nullptr),
    Keyword(u"VARYING",             KW_RESERVED, nullptr),
    Keyword(u"version",             KW_FUNCTION, nullptr),
    Keyword(u"VOID",                KW_RESERVED, nullptr),
    Keyword(u"VOLATILE",            KW_RESERVED, nullptr),
    Keyword(u"WITHOUT",             KW_RESERVED, nullptr),
    Keyword(u"YEAR",                KW_RESERVED, nullptr),
    Keyword(u"ZONE",                KW_RESERVED, nullptr),
};
// clang-format on

namespace {

// What the object cache takes from the schema's list and from the system list.
constexpr DWORD kSchemaObjectMask = 0x800318FE;
constexpr DWORD kSystemObjectMask = 0x80000C06;

// server_version_num up to which the catalog queries of level 0 apply (9.1).
constexpr std::int32_t kLevelOneAfter = 90199;
constexpr std::int32_t kUndetectedVersion = 90000;

// Object flags of the cache entries.
constexpr std::int32_t kObjectFlagTemporary = 0x1;
constexpr std::int32_t kObjectFlagCatalog = 0x10000; // a pg_catalog object: in scope everywhere
constexpr std::int32_t kObjectFlagWithOids = 0x20000;

// Owner filter bits that ask for the objects of the current schema.
constexpr DWORD kFilterCurrentSchema = 0x1 | 0x4;

// Object-list rows (operations 2, 3 and 10006).
struct SObjectRow {
    CString name;
    CString schema;
    CString kind; // a kind letter (CCatalogScriptor::ObjectTypeOfKind; L temporary table, Q sequence, S view)
    bool system = false;
    double rows = -1.0;
    bool has_rows = false;
    CString specific_name;
    std::int32_t oid = 0;
    bool with_oids = false;
};
constexpr int kObjectRowColumns = 8;
constexpr catalog_rows::SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::schema},
    {3, &SObjectRow::kind},
    {4, &SObjectRow::system, catalog_rows::EConvert::Mark},
    {5, &SObjectRow::rows, catalog_rows::EConvert::Number, -1.0},
    {5, &SObjectRow::has_rows, catalog_rows::EConvert::NotNull},
    {6, &SObjectRow::specific_name},
    {7, &SObjectRow::oid, catalog_rows::EConvert::Integer},
    {8, &SObjectRow::with_oids, catalog_rows::EConvert::Positive},
};

// clang-format off
// Operation table: query numbers for version levels 0 (up to 9.1) and 1.
constexpr SOperationRow kOperations[] = {
    {OP_DATABASES,                  0, {1, 1}},
    {OP_OBJECTS,                    0, {2, 2}},
    {OP_SYSTEM_OBJECTS,             0, {3, 3}},
    {OP_PG_ALL_SCHEMA_OBJECTS,      0, {17, 17}},
    {OP_USERS,                      0, {5, 5}},
    {OP_DATABASE_FILES,             0, {5, 5}},
    {OP_TABLES,                     0, {30, 30}},
    {OP_VIEWS,                      0, {31, 31}},
    {OP_FUNCTIONS,                  0, {32, 32}},
    {OP_TRIGGERS,                   0, {33, 33}},
    {OP_SEQUENCES,                  0, {34, 34}},
    {OP_COLUMNS,                    0, {6, 6}},
    {OP_PROCEDURE_PARAMETERS,       0, {8, 8}},
    {OP_FUNCTION_PARAMETERS,        0, {8, 8}},
    {OP_INDEX_LAYOUT,               0, {7, 7}},
    {OP_PG_INDEXES,                 0, {11, 11}},
    {OP_PG_FUNCTION_ATTRIBUTES,     0, {12, 12}},
    {OP_PG_TRIGGER,                 0, {13, 35}},
    {OP_PG_VIEW_DEFINITION,         0, {14, 14}},
    {OP_PG_CHECKS,                  0, {15, 15}},
    {OP_PG_PARENTS,                 0, {16, 16}},
    {OP_PG_GREENPLUM_STORAGE,       0, {18, 18}},
    {OP_PG_GREENPLUM_DISTRIBUTION,  0, {19, 19}},
    {OP_PERMISSIONS,                0, {20, 20}},
    {OP_SCRIPT_ORDER,               0, {22, 22}},
    {OP_EXTRA_OBJECTS,              0, {26, 26}},
    {OP_DEPENDENCIES,               0, {21, 21}},
    {OP_KEY_COLUMNS,                OPERATION_COMPUTED, {0, 0}},
    {OP_FOREIGN_KEY_LIST,           0, {10, 10}},
    {OP_PROCESSES,                  0, {40, 40}},
    {OP_LOCKS,                      0, {41, 41}},
    {OP_PG_BLOCKING_SESSIONS,       0, {50, 51}},
    {OP_PG_DATABASE_LOAD,           0, {52, 52}},
    {OP_PG_TABLE_SIZE,              0, {53, 53}},
    {OP_PG_AGGREGATE,               0, {23, 23}},
    {OP_PG_TYPE_DEFINITION,         0, {24, 24}},
    {OP_PG_RELATION_COMMENTS,       0, {25, 25}},
    {OP_PG_TABLE_ATTRIBUTES,        0, {27, 27}},
    {OP_BEGIN_TRANSACTION,          0, {1000, 1000}},
    {OP_COMMIT,                     0, {1001, 1001}},
    {OP_ROLLBACK,                   0, {1002, 1002}},
    {OP_TABLE_END,                  0, {0, 0}},
};

constexpr SServerInfoItem kServerItems[] = {
    {u"Processes",         OP_PROCESSES},
    {u"Locks",             OP_LOCKS},
    {u"Blocking Sessions", OP_PG_BLOCKING_SESSIONS},
    {u"Database Load",     OP_PG_DATABASE_LOAD},
    {u"Table Size",        OP_PG_TABLE_SIZE},
    {nullptr, 0},
};

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_ACTUAL_PLAN | CAP_CHANGE_PASSWORD,
    .QuotingRule = QUOTE_MIXED_CASE | QUOTE_UPPER_CASE,
    .VariablePrefix = u"l_",
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
    .Keywords = POSTGRESQL_KEYWORD_TABLE,
    .Texts = kSchemaScriptTexts,
    .StringQuote = u"'",
    // Tables, views, keys, foreign keys, indexes, checks, sequences,
    // functions, triggers, user types and users.
    .SupportedObjectTypes = 0x318FE,
    .Operations = kOperations,
    .CatalogTemplate = 11,
    .ServerInfoItems = kServerItems,
};

// Long type names as information_schema writes them, and the short ones
// completion shows.
constexpr struct { const char16_t* long_name; const char16_t* short_name; } kTypeNames[] = {
    {u"CHARACTER VARYING",           u"VARCHAR"},
    {u"BOOLEAN",                     u"BOOL"},
    {u"TIMESTAMP WITHOUT TIME ZONE", u"TIMESTAMP"},
    {u"TIMESTAMP WITH TIME ZONE",    u"TIMESTAMPTZ"},
    {u"TIME WITHOUT TIME ZONE",      u"TIME"},
    {u"TIME WITH TIME ZONE",         u"TIMETZ"},
};
// clang-format on

// The first schema of a search_path text ("a, public") as the server names
// it: without blanks, a quoted name without its double quotes, an unquoted
// one in lower case as the server folds it; `rest` gets the text after its
// comma (empty when it was the only one). A path is compared element by
// element and names exactly: schema "pub" is not at the head of "public, a",
// nor "Sales" at the head of "sales".
CString FirstPathElement(const CString& path, CString& rest) {
    const int comma = path.Find(u',');
    CString head = comma < 0 ? path : path.Left(comma);
    rest = comma < 0 ? CString() : path.Mid(comma + 1);
    head.Trim();
    if (head.GetLength() >= 2 && head[0] == u'"' && head[head.GetLength() - 1] == u'"') {
        head = head.Mid(1, head.GetLength() - 2);
        head.Replace(u"\"\"", u"\"");
        return head;
    }
    // The server folds only ASCII letters of an unquoted name.
    for (int index = 0; index < head.GetLength(); ++index) {
        if (head[index] >= u'A' && head[index] <= u'Z') {
            head.SetAt(index, static_cast<char16_t>(head[index] - u'A' + u'a'));
        }
    }
    return head;
}

// Column 1 of every row of a query; the last row's value wins (`rows`, when
// given, counts them). False when the query fails.
bool ReadLastValue(CDbCommand& command, const char16_t* query, CString& value, int flags = DBEXEC_QUIET,
                   int* rows = nullptr) {
    if (!command.Execute(query, flags)) {
        return false;
    }
    while (command.FetchRow(/*trim=*/true)) {
        value = catalog_values::Text(command, 1);
        if (rows != nullptr) {
            ++*rows;
        }
    }
    command.CloseCursor();
    return true;
}

} // namespace

// ---- Constant answers --------------------------------------------------------------------------------------

CPostgreSqlScriptor::CPostgreSqlScriptor() : CCatalogScriptor(kTraits) {
    // A session may turn standard_conforming_strings off (old dumps, a
    // script's SET, a role's setting) where the program cannot see it: the
    // escape string reads the same either way.
    StringEscapes = EStringEscapes::EscapeString;
}

bool CPostgreSqlScriptor::HasCapability(DWORD capability) {
    const bool all_schemas = (ExecFlags & EXEC_LOAD_ALL_SCHEMAS) != 0;
    return CSQLScriptor::HasCapability(capability) || (all_schemas && (capability & CAP_QUALIFIED_NAMES) != 0);
}

bool CPostgreSqlScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_WHILE || keyword_kind == TK_KW_LOOP ||
           keyword_kind == TK_KW_REPEAT;
}

CString CPostgreSqlScriptor::NormalizeTypeName(const CString& type_name) {
    for (const auto& names : kTypeNames) {
        if (EqualsNoCase(type_name, names.long_name)) {
            return CString(names.short_name);
        }
    }
    return type_name;
}

// ---- Statement splitting -----------------------------------------------------------------------------------

namespace {

// The split state while standard_conforming_strings is off (on: empty).
constexpr std::u16string_view kEscapingStringsState = u"standard_conforming_strings=off";
// The first server version whose INSERT takes OVERRIDING SYSTEM VALUE.
constexpr std::int32_t kOverridingSinceVersion = 100000;

} // namespace

unsigned CPostgreSqlScriptor::GetLexRules() {
    return SQL_LEX_ESCAPE_STRINGS | SQL_LEX_NESTED_COMMENTS | SQL_LEX_DOLLAR_QUOTES |
           (StandardConformingStrings ? 0u : SQL_LEX_QUOTE_ESCAPES);
}

CString CPostgreSqlScriptor::GetSplitState() {
    return StandardConformingStrings ? CString() : CString(kEscapingStringsState);
}

void CPostgreSqlScriptor::SetSplitState(const CString& state) {
    StandardConformingStrings = state.View() != kEscapingStringsState;
}

int CPostgreSqlScriptor::ScanStatement() {
    return Lexer.ScanPostgresStatement();
}

// psql's backslash commands become statements of their own, the whole line,
// for PlanStatement to pass over or refuse; they never reach the server.
bool CPostgreSqlScriptor::RunScriptCommand(CString& statement) {
    const KSqlLexer::TokenText& word = Lexer.GetTokenText();
    if (!IsPsqlCommand(word.View())) {
        return CCatalogScriptor::RunScriptCommand(statement);
    }
    statement = CString(word.View());
    const char16_t* rest = Lexer.GetSource()->GetCurrentText();
    int length = 0;
    while (rest[length] != u'\0' && rest[length] != u'\n') {
        ++length;
    }
    while (length > 0 && IsWhiteSpace(rest[length - 1])) {
        --length;
    }
    statement.Append(rest, length);
    Lexer.ReadRestOfLine();
    return true;
}

void CPostgreSqlScriptor::FinishStatement(CString& statement, int /*end_kind*/) {
    const std::optional<bool> conforming = ReadPgStandardConformingStrings(statement.View());
    if (conforming.has_value()) {
        StandardConformingStrings = *conforming;
    }
}

// ---- Session -----------------------------------------------------------------------------------------------

bool CPostgreSqlScriptor::DetectServerVersion(CDbCommand* command, const char16_t* /*server*/, const char16_t* /*user*/,
                                              std::int32_t& /*session_id*/) {
    VersionLevel = 0;
    ServerVersionNumber = kUndetectedVersion;
    IsGreenplum = false;
    SessionDatabase.Empty();
    SessionUser.Empty();
    m_schema_command = nullptr; // a new session: its schema is read anew
    m_client_settings.Reset();
    m_volatility.Clear();
    if (command == nullptr) {
        return true;
    }
    // SHOW rather than a SELECT from pg_settings: psqlodbc runs a SELECT
    // through a cursor (two round trips) and describes its columns by
    // reading their source view's definition from the catalog (a query of
    // its own, 4 ms on a fresh session). A server without the setting
    // refuses the SHOW, where the SELECT found no row: the version stays
    // undetected either way.
    CString setting;
    if (ReadLastValue(*command, u"SHOW server_version_num", setting)) {
        const char16_t* start = SkipBlanks(setting.GetString());
        if (IsDecimalDigit(*start)) {
            const double number = ParseNumber(start);
            if (number > 0 && number < 2147483647.0) {
                ServerVersionNumber = static_cast<std::int32_t>(number);
            }
        }
    }
    if (ServerVersionNumber > kLevelOneAfter) {
        VersionLevel = 1;
    }
    if (command->Execute(u"SELECT version (), pg_catalog.current_database (), session_user", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            CString banner = catalog_values::Text(*command, 1);
            banner.MakeUpper();
            if (banner.Find(u"GREENPLUM") >= 0) {
                IsGreenplum = true;
            }
            SessionDatabase = catalog_values::Text(*command, 2);
            SessionUser = catalog_values::Text(*command, 3);
        }
        command->CloseCursor();
    }
    // The database's, the role's or the server's settings hold from the
    // first statement on (ALTER DATABASE d SET standard_conforming_strings
    // = off), whatever the driver asked for.
    if (m_client_settings.ReadAtConnect(*command)) {
        ApplySessionSettings(*command);
    }
    return true;
}

void CPostgreSqlScriptor::ApplySessionSettings(const CDbCommand& command) {
    const SSessionSettings& settings = m_client_settings.Settings();
    StandardConformingStrings = settings.standard_conforming_strings;
    m_session_schema = settings.schema;
    m_schema_command = &command;
}

void CPostgreSqlScriptor::FollowSession(CDbCommand& command) {
    if (m_client_settings.FollowSession(command)) {
        // A read the server refused (a failed transaction) leaves the
        // settings read before, which such a statement did not change.
        ApplySessionSettings(command);
    }
}

// A statement whose calls are all of functions already known not to be
// volatile is split past at once; one with a call not yet known waits, and
// the worker asks the catalog when it sends it.
bool CPostgreSqlScriptor::SplitWaitsForRun(const CString& statement) {
    const SPgSessionEffect effect = PgSessionEffect(statement.View());
    return effect.kind == ESessionEffect::Statement ||
           (effect.kind == ESessionEffect::Calls && !m_volatility.AllStable(effect.calls));
}

bool CPostgreSqlScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    if (const SStatementPlan plan = PlanStatement(statement); plan.step != SStatementPlan::EStep::kSend) {
        return RunStatementPlan(*command, plan);
    }
    if ((ExecFlags & (EXEC_TEXT_PLAN | EXEC_ACTUAL_PLAN)) == 0) {
        return SendStatement(*command, statement, DBEXEC_KEEP_ON_ERROR);
    }
    // EXPLAIN ANALYZE runs the statement.
    if ((ExecFlags & EXEC_ACTUAL_PLAN) != 0) {
        if (!ReadsDataOnly(statement, this)) {
            ReportActualPlanNotRun(command);
            return false;
        }
        if (!ConfirmActualPlanRun(*command, FunctionsThatMayChange(*command, statement))) {
            return false;
        }
    }
    PartText = u"EXPLAIN ";
    if ((ExecFlags & EXEC_ACTUAL_PLAN) != 0) {
        PartText += u"ANALYZE ";
    }
    PartText += u"VERBOSE ";
    PartText += statement;
    return SendStatement(*command, PartText, DBEXEC_KEEP_ON_ERROR);
}

// psql's own lines and the data it sends with COPY ... FROM STDIN never
// reach the server as SQL, whichever route carries them: a line that changes
// nothing here is passed over, one that would run something elsewhere or
// decide what runs is refused (a script's run follows the conditionals
// itself, before the statement gets here), and COPY data is loaded as
// INSERT statements.
SStatementPlan CPostgreSqlScriptor::PlanStatement(const char16_t* statement) {
    const std::u16string_view text = TextOrEmpty(statement);
    SStatementPlan plan;
    if (IsPsqlCommand(text)) {
        plan.note = PsqlRefusal(text, SessionDatabase, SessionUser);
        if (!plan.note.IsEmpty()) {
            plan.step = SStatementPlan::EStep::kRefuse;
            return plan;
        }
        plan.step = SStatementPlan::EStep::kSkip;
        plan.note = u"Skipped the psql command ";
        plan.note += text;
        plan.aside = PsqlEncodingNote(text);
        return plan;
    }
    const std::optional<SPgCopyFromStdin> copy = ReadCopyFromStdin(text);
    if (!copy.has_value()) {
        return plan;
    }
    plan.step = SStatementPlan::EStep::kRefuse;
    if (!copy->data_follows) {
        // The server would wait for data that nothing sends.
        plan.note = u"COPY ";
        plan.note += copy->target;
        plan.note += u" FROM STDIN came without its data lines (the lines after it, up to a line \\. alone), so it "
                     u"was not sent.";
        return plan;
    }
    if (!copy->plain_text) {
        plan.note = u"Only COPY ... FROM STDIN in the text format without options (as pg_dump writes it) is loaded "
                    u"here; the data lines of this COPY were skipped.";
        return plan;
    }
    plan.step = SStatementPlan::EStep::kLoad;
    int rows = 0;
    for (SPgInsertBatch& batch :
         CopyDataAsInserts(*copy, /*overriding=*/ServerVersionNumber >= kOverridingSinceVersion, kCopyBatchChars)) {
        rows += batch.rows;
        plan.parts.push_back({std::move(batch.sql), batch.rows});
    }
    plan.note = u"COPY ";
    AppendInt(plan.note, rows);
    return plan;
}

std::vector<CString> CPostgreSqlScriptor::FunctionsThatMayChange(CDbCommand& command, const char16_t* statement) {
    return m_volatility.Volatile(command, PgCalledFunctionNames(TextOrEmpty(statement)));
}

// The statement's '?' are looked for as the driver looks for them, whatever
// the session's string rules. Every route's statement is noted, so the
// session is read back after one that may have changed it, whichever window
// sent it.
bool CPostgreSqlScriptor::SendStatement(CDbCommand& command, const char16_t* statement, int flags) {
    const SPgSessionEffect effect = PgSessionEffect(TextOrEmpty(statement));
    if (effect.changes_routines) {
        m_volatility.Clear();
    }
    // A function the catalog marks immutable or stable changes no setting:
    // an INSERT that calls now() costs no question after it.
    if (m_client_settings.IsFollowing() &&
        (effect.kind == ESessionEffect::Statement ||
         (effect.kind == ESessionEffect::Calls && !m_volatility.Volatile(command, effect.calls).empty()))) {
        m_client_settings.NoteChange();
    }
    return SendPostgreSqlStatement(command, statement, flags, PostgreSqlLexRules());
}

void CPostgreSqlScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CPostgreSqlScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CPostgreSqlScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (IsEmptyText(name)) {
        return true;
    }
    if (command == nullptr) {
        // Offline there is no path to change; the schema is remembered for
        // the names the dialect writes.
        CurrentDatabase.Assign(name);
        return true;
    }
    CString path;
    if (!ReadLastValue(*command, u"SHOW search_path", path, /*flags=*/0)) {
        return true;
    }
    CString rest = path;
    const CString head = FirstPathElement(path, rest);
    if (head == name) {
        // Nothing to send, but the schema asked for is the current one now.
        CurrentDatabase.Assign(name);
        return true;
    }
    if (CurrentDatabase.IsEmpty() || head != CurrentDatabase.GetText()) {
        rest = path;
    }
    // The schema goes in as a quoted name, so that a name with a comma, a
    // quote or capitals neither breaks the statement nor names another
    // schema.
    CString tail;
    if (!CString(rest).Trim().IsEmpty()) {
        tail = u',';
        tail += rest;
    }
    m_schema_command = nullptr; // the path moves: the schema is asked anew
    return SendDatabaseSwitch(command, name, u"SET search_path=", tail);
}

// The server's current schema: the first of the search_path that exists,
// which is what an unqualified name finds (until the program puts a schema
// at the head of the path, CurrentDatabase is empty); none when no schema of
// the path exists. It is read at connect and read back after a statement that
// may have moved it (a SET search_path, a function, CREATE SCHEMA), with the
// session's other settings, so the window's title and the log's header cost
// no round trip of their own between statements.
const char16_t* CPostgreSqlScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr) {
        return CurrentDatabase.GetText();
    }
    if (command != m_schema_command) {
        CString schema;
        int rows = 0;
        if (!ReadLastValue(*command, u"SELECT current_schema()", schema, DBEXEC_QUIET, &rows)) {
            return CurrentDatabase.GetText();
        }
        // No row at all tells nothing of the path: the known schema stands,
        // and is not asked for again until the session may have moved it.
        m_session_schema = rows == 0 ? CString(CurrentDatabase.GetText()) : schema;
        m_schema_command = command;
    }
    // An empty path (a dump's set_config('search_path', '', false)) or one
    // naming no schema that exists leaves the session without a current
    // schema: unqualified names find nothing, and the window must not claim
    // otherwise.
    return m_session_schema.GetString();
}

bool CPostgreSqlScriptor::ChangePassword(CDbCommand* command, const char16_t* user, CString& password,
                                         int /*reserved*/) {
    return RunPasswordChange(command, password, [this, user](const CString& new_password) {
        const CString quoted_user = QuoteIdentifier(TextOrEmpty(user), u'\0');
        CString statement(u"ALTER USER ");
        statement += quoted_user;
        statement += u" WITH PASSWORD ";
        AppendStringLiteral(statement, new_password.View(), GetStringLiteralForm());
        return statement;
    });
}

// ---- Catalog -----------------------------------------------------------------------------------------------

bool CPostgreSqlScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                              int operation, DWORD flags) {
    m_operation_flags = flags; // the readers of postgresql_scripts.cpp follow the script flags
    if (command != nullptr &&
        (operation == OP_BEGIN_TRANSACTION || operation == OP_COMMIT || operation == OP_ROLLBACK)) {
        // The driver keeps its own account of the session's transaction: a
        // BEGIN, COMMIT or ROLLBACK sent as text behind its back (a ROLLBACK
        // with none open above all) leaves that account wrong, and a failing
        // statement afterwards leaves the session in an aborted transaction.
        // The driver's own calls keep it right: auto-commit off begins, the
        // end of the transaction turns it on again.
        data_set.Clear();
        m_client_settings.NoteTransactionEnd(); // SET LOCAL ends with it
        if (operation == OP_BEGIN_TRANSACTION) {
            command->Control(DBCTL_TRANSACTION_MODE, 0, nullptr, nullptr, nullptr);
        } else {
            command->Control(operation == OP_COMMIT ? DBCTL_COMMIT : DBCTL_ROLLBACK, 0, nullptr, nullptr, nullptr);
            command->Control(DBCTL_TRANSACTION_MODE, kConnectionOptionAutocommit, nullptr, nullptr, nullptr);
        }
        return true;
    }
    return RunQueriedOperation(command, object, data_set, operation);
}

bool CPostgreSqlScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                          const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                          DWORD /*flags*/) {
    m_ahead.clear();
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    CString schema(database != nullptr ? database : u"");
    if (schema.IsEmpty()) {
        // Before any schema was chosen the lists would name no schema at all
        // and come back empty; the server's own current schema stands in.
        ReadLastValue(*command, u"SELECT current_schema()", schema);
    }
    // Until a schema is chosen the lists take the cache's schema as the
    // current one and offer its objects.
    m_cache_schema = schema;
    SDbObject pattern;
    pattern.Set(schema, schema, nullptr, nullptr, 0, 0);
    const int list = (ExecFlags & EXEC_LOAD_ALL_SCHEMAS) != 0 ? OP_PG_ALL_SCHEMA_OBJECTS : OP_OBJECTS;
    LoadObjectLists(command, pattern, list, kSchemaObjectMask, kSystemObjectMask, filters);
    return true;
}

bool CPostgreSqlScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    const bool row_counts = (ExecFlags & EXEC_DISPLAY_ROW_COUNT) != 0;
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        std::int32_t object_flags = 0;
        const char16_t letter = row.kind.IsEmpty() ? u'\0' : row.kind[0];
        OBJECT_TYPE type = 0;
        switch (letter) {
        case u'L':
            type = OBJ_TABLE;
            object_flags = kObjectFlagTemporary;
            break;
        case u'Q':
            type = OBJ_SEQUENCE;
            break;
        case u'S':
            type = OBJ_VIEW;
            break;
        case u'Y':
            type = OBJ_TYPE;
            break;
        default:
            type = ObjectTypeOfKind(letter);
            break;
        }
        if ((type & type_mask) == 0) {
            continue;
        }
        if (row.system) {
            type |= OBJ_SYSTEM;
            if (EqualsNoCase(row.schema, u"pg_catalog")) {
                object_flags |= kObjectFlagCatalog;
            }
        }
        if (row.with_oids) {
            object_flags |= kObjectFlagWithOids;
        }
        entry.Init();
        entry.Set(row.schema, row.schema, row.name, row.specific_name, type, object_flags);
        if (row_counts && row.has_rows) {
            entry.number = row.rows;
        }
        entry.id = row.oid;
        cache.Insert(entry);
    }
    return true;
}

// ---- Names -------------------------------------------------------------------------------------------------

void CPostgreSqlScriptor::AppendSpecialDoubleLiteral(CString& out, double value) {
    AppendCastFloatWord(out, value);
}

const char16_t* CPostgreSqlScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    if (object.GetObjectType() == OBJ_OWNER_ENTRY) {
        return WriteQualifiedName(out, nullptr, object.name, flags);
    }
    return WriteSchemaQualifiedName(object, out, flags);
}

DWORD CPostgreSqlScriptor::ClassifyName(const char16_t* text, int length) {
    if (text == nullptr || length < 2 || text[0] != u'$' || text[length - 1] == u'$') {
        return 0;
    }
    return KW_LOCAL_VARIABLE;
}

bool CPostgreSqlScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return IsUnderscoreDollarIdentifierChar(ch, first_position);
}

bool CPostgreSqlScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    if (scope != nullptr) {
        // Catalog names on both sides: schemas sales and "Sales" are two.
        return !IsEmptyText(scope->owner) && CString(scope->owner) == TextOrEmpty(object.owner);
    }
    const bool current = CurrentDatabase.IsEmpty() ? EqualsNoCase(m_cache_schema.GetString(), TextOrEmpty(object.owner))
                                                   : CurrentDatabase.EqualsNoCase(object.owner);
    if ((flags & kFilterCurrentSchema) != 0 && (current || (ExecFlags & EXEC_LOAD_ALL_SCHEMAS) != 0)) {
        return true;
    }
    return (object.flags & kObjectFlagCatalog) != 0 || object.GetObjectType() == OBJ_OWNER_ENTRY;
}
