/*
 * Turns requests for catalog lists, session changes and object scripts into statements for Hive
 * and Impala, and their answers into cache entries, data set rows or script text.
 * DetectServerVersion comes first: it sets the version level and a starting database, on which the
 * later list queries depend. Catalog reads go through RunCatalogOperation, which takes its query
 * from the operation table and reshapes only the column list. Object lists take a separate path
 * through LoadShownList, which fills the cache directly. Scripts grow in the shared ScriptText,
 * while PartText is scratch space that the next statement built there overwrites.
 */
#include "dialects/hive/dialect_hive.h"

#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/keyword_tables.h"
#include "dialects/object_cache.h"
#include "dialects/object_script.h"
#include "dialects/object_script_support.h"
#include "dialects/string_literal.h"
#include "foundation/log.h"
#include "foundation/shared_string_pool.h"
#include "foundation/string_functions.h"

// clang-format off
constinit const SKeywordInfo HIVE_KEYWORD_TABLE[kHiveKeywordCount] = {
    Keyword(u"ARRAY",           KW_RESERVED, nullptr),
    Keyword(u"avg",             KW_FUNCTION, u"number!expr"),
    Keyword(u"AVRO",            KW_RESERVED, nullptr),
    Keyword(u"BIGINT",          KW_RESERVED, nullptr),
    Keyword(u"BINARY",          KW_RESERVED, nullptr),
    Keyword(u"BOOLEAN",         KW_RESERVED, nullptr),
    Keyword(u"CALL",            KW_RESERVED, nullptr),
    Keyword(u"CHARSET",         KW_RESERVED, nullptr),
    Keyword(u"COMMENT",         KW_RESERVED, nullptr),
    Keyword(u"CONDITION",       KW_RESERVED, nullptr),
    Keyword(u"count",           KW_FUNCTION, u"number![ALL | DISTINCT] expression"),
    Keyword(u"DATA",            KW_RESERVED, nullptr),
    Keyword(u"DATABASES",       KW_RESERVED, nullptr),
    Keyword(u"DEFINED",         KW_RESERVED, nullptr),
    Keyword(u"DELIMITED",       KW_RESERVED, nullptr),
    Keyword(u"DESCRIBE",        KW_RESERVED, nullptr),
    Keyword(u"ESCAPED",         KW_RESERVED, nullptr),
    Keyword(u"EXIT",            KW_RESERVED, nullptr),
    Keyword(u"EXPLAIN",         KW_RESERVED, nullptr),
    Keyword(u"EXTERNAL",        KW_RESERVED, nullptr),
    Keyword(u"FIELDS",          KW_RESERVED, nullptr),
    Keyword(u"FORMAT",          KW_RESERVED, nullptr),
    Keyword(u"INPATH",          KW_RESERVED, nullptr),
    Keyword(u"INPUTFORMAT",     KW_RESERVED, nullptr),
    Keyword(u"KEYS",            KW_RESERVED, nullptr),
    Keyword(u"LANGUAGE",        KW_RESERVED, nullptr),
    Keyword(u"LEAVE",           KW_RESERVED, nullptr),
    Keyword(u"LIMIT",           KW_RESERVED, nullptr),
    Keyword(u"LINES",           KW_RESERVED, nullptr),
    Keyword(u"LOCAL",           KW_RESERVED, nullptr),
    Keyword(u"LOCATION",        KW_RESERVED, nullptr),
    Keyword(u"MAP",             KW_RESERVED, nullptr),
    Keyword(u"max",             KW_FUNCTION, u"number!expr"),
    Keyword(u"min",             KW_FUNCTION, u"number!expr"),
    Keyword(u"ORC",             KW_RESERVED, nullptr),
    Keyword(u"OUTPUTFORMAT",    KW_RESERVED, nullptr),
    Keyword(u"OVERWRITE",       KW_RESERVED, nullptr),
    Keyword(u"PARQUET",         KW_RESERVED, nullptr),
    Keyword(u"PARTITIONED",     KW_RESERVED, nullptr),
    Keyword(u"PARTITIONS",      KW_RESERVED, nullptr),
    Keyword(u"RCFILE",          KW_RESERVED, nullptr),
    Keyword(u"REGEXP",          KW_RESERVED, nullptr),
    Keyword(u"ROW",             KW_RESERVED, nullptr),
    Keyword(u"SEQUENCEFILE",    KW_RESERVED, nullptr),
    Keyword(u"SERDE",           KW_RESERVED, nullptr),
    Keyword(u"SERDEPROPERTIES", KW_RESERVED, nullptr),
    Keyword(u"SHOW",            KW_RESERVED, nullptr),
    Keyword(u"SMALLINT",        KW_RESERVED, nullptr),
    Keyword(u"SORTED",          KW_RESERVED, nullptr),
    Keyword(u"STORED",          KW_RESERVED, nullptr),
    Keyword(u"STRING",          KW_RESERVED, nullptr),
    Keyword(u"STRUCT",          KW_RESERVED, nullptr),
    Keyword(u"sum",             KW_FUNCTION, u"number!expr"),
    Keyword(u"TABLES",          KW_RESERVED, nullptr),
    Keyword(u"TBLPROPERTIES",   KW_RESERVED, nullptr),
    Keyword(u"TEMPORARY",       KW_RESERVED, nullptr),
    Keyword(u"TERMINATED",      KW_RESERVED, nullptr),
    Keyword(u"TEXTFILE",        KW_RESERVED, nullptr),
    Keyword(u"TIMESTAMP",       KW_RESERVED, nullptr),
    Keyword(u"TINYINT",         KW_RESERVED, nullptr),
    Keyword(u"UNIONTYPE",       KW_RESERVED, nullptr),
};

// The same query numbers at both levels (Hive, Impala). Keys, parameters,
// foreign keys, database files and permissions have empty queries: the
// server keeps none of them in a form its SHOW statements list.
constinit const SOperationRow HIVE_OPERATIONS[] = {
    {OP_DATABASES,             0,                  {1, 1}},
    {OP_OBJECTS,               0,                  {2, 2}},
    {OP_TABLES,                0,                  {3, 3}},
    {OP_VIEWS,                 0,                  {4, 4}},
    {OP_FUNCTIONS,             0,                  {5, 5}},
    {OP_USERS,                 0,                  {5, 5}},
    {OP_LOGINS,                0,                  {5, 5}},
    {OP_COLUMNS,               0,                  {6, 6}},
    {OP_INDEX_LAYOUT,          0,                  {7, 7}},
    {OP_FUNCTION_PARAMETERS,   0,                  {9, 9}},
    {OP_FOREIGN_KEY_LIST,      0,                  {10, 10}},
    {OP_DATABASE_FILES,        0,                  {30, 30}},
    {OP_PERMISSIONS,           0,                  {11, 11}},
    {OP_KEY_COLUMNS,           OPERATION_COMPUTED, {0, 0}},
    {OP_HIVE_LOCKS,            0,                  {50, 50}},
    {OP_HIVE_TRANSACTIONS,     0,                  {51, 51}},
    {OP_TABLE_END,             0,                  {0, 0}},
};
// clang-format on

namespace {

// The entry with a null text closes the list, so new items go before it.
constexpr SServerInfoItem kServerItems[] = {
    {u"Locks", OP_HIVE_LOCKS},
    {u"Transactions", OP_HIVE_TRANSACTIONS},
    {nullptr, 0},
};

// The constructor hands this record to the base class, which takes the dialect's fixed properties
// from it. The designated initializers have to stay in the member order of SDialectTraits, or the
// code does not compile.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_TABLE_FUNCTIONS,
    .QuotingRule = QUOTE_NON_ASCII,
    .QuotePair = u"``",
    .VariablePrefix = u"@",
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
    .Keywords = HIVE_KEYWORD_TABLE,
    .Texts =
        {
            .DatabaseFolder = u"Schemas",
            .RoutineSeparator = u"(",
            .StatementEnd = u";\n",
            .PartEnd = u";\n\n",
            .ExecLineEnd = u"\n",
        },
    .StringQuote = u"'",
    // Tables, views, indexes, functions and users.
    .SupportedObjectTypes = 0x20826,
    .Operations = HIVE_OPERATIONS,
    .CatalogTemplate = kHiveCatalogTemplate,
    .ServerInfoItems = kServerItems,
};

// DESCRIBE rows: the column's name, its type, its comment.
constexpr int kDescribeName = 1;
// Column numbers start at 1. The third column, the comment, is not read by RunCatalogOperation.
constexpr int kDescribeType = 2;
// Hive spells a nested type out in full, as in struct<a:int,b:array<string>>, so a type can grow
// very long. RunCatalogOperation keeps the first 255 characters; a type of exactly 255 stays
// whole.
constexpr int kMaxTypeLength = 255;

// A part of a name in backquotes, an inner backquote doubled: the server
// then reads any name, a keyword or one holding dots or blanks included.
CString Backquoted(const char16_t* part) {
    // A null part counts as an empty name and gives two backquotes with nothing between them.
    CString text(part != nullptr ? part : u"");
    // The doubling has to come before the outer quotes are added, or those would be doubled too.
    // The name a`b becomes `a``b`.
    text.Replace(u"`", u"``");
    return CString(u"`") + text + u"`";
}

} // namespace

CHiveSqlScriptor::CHiveSqlScriptor() : CCatalogScriptor(kTraits) {
    // The server reads a backslash in '...' and "..." as an escape, and joins
    // adjacent literals: 'O''Brien' is 'O' 'Brien', "OBrien".
    BackslashEscapesInLiterals = true;
    // A quote inside a literal is therefore written with a backslash, as in 'O\'Brien', which the
    // server reads back as one literal with the quote kept.
    StringEscapes = EStringEscapes::BackslashQuote;
}

// The flag is added to the base's rules, so whatever else those ask of the lexer stays in force.
unsigned CHiveSqlScriptor::GetLexRules() {
    // "\'" inside a literal is a quote of the text: a literal must not end
    // there for the split or the colouring, or a ";" after it would cut the
    // statement where the server reads on.
    return CCatalogScriptor::GetLexRules() | SQL_LEX_BACKSLASH_ESCAPES;
}

// Any keyword kind other than these four gives false, BEGIN and CASE included.
bool CHiveSqlScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_WHILE || keyword_kind == TK_KW_LOOP ||
           keyword_kind == TK_KW_REPEAT;
}

// ---- Session -----------------------------------------------------------------------------------------------

bool CHiveSqlScriptor::DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* /*user*/,
                                           std::int32_t& /*session_id*/) {
    // Level 0 is set before anything can return, so a missing command or a version text without
    // the word Impala leaves the server treated as Hive.
    VersionLevel = kHiveLevel;
    // The connection opened the login's database, and the server is never
    // asked which one is current: without it the lists would name none.
    if (CurrentDatabase.IsEmpty() && !IsEmptyText(database)) {
        // Filled only while empty, so a second detection keeps the database already known. It
        // stands before the command check and so works without a command too.
        CurrentDatabase.Assign(database);
    }
    if (command == nullptr) {
        return true;
    }
    const CString version(TextOrEmpty(command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)));
    // The search is done on an upper-case copy because Find tells cases apart: a text holding
    // "impalad" becomes "IMPALAD" and gives level 1. The original spelling is kept for the log.
    CString upper = version;
    upper.MakeUpper();
    if (upper.Find(u"IMPALA") >= 0) {
        VersionLevel = kImpalaLevel;
    }
    KLog(0) << u"Connected To: " << version;
    return true;
}

bool CHiveSqlScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    // The plan is asked for statement by statement: the flag is read on each call, and without it
    // the text goes to the server unchanged.
    if ((ExecFlags & EXEC_TEXT_PLAN) == 0) {
        return command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
    }
    // With the flag set, SELECT 1 is sent as EXPLAIN SELECT 1. PartText is overwritten before
    // `statement` is read, so the caller must not pass a pointer into PartText.
    PartText = u"EXPLAIN ";
    PartText += statement;
    return command->Execute(PartText, DBEXEC_KEEP_ON_ERROR);
}

// Nothing to switch in the session: ExecuteStatement asks for a plan by putting EXPLAIN before the
// statement.
void CHiveSqlScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

// Sends nothing, so the settings and the current database of the session stay as the last
// statements left them.
void CHiveSqlScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CHiveSqlScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    // There is nothing to send in either case, and true lets the caller go on; CurrentDatabase is
    // not touched.
    if (IsEmptyText(name) || command == nullptr) {
        return true;
    }
    return SendDatabaseSwitch(command, name, u"USE ", CString());
}

const char16_t* CHiveSqlScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    // The pointer leads into CurrentDatabase itself, so a caller that needs the name after a
    // database switch has to copy it first.
    return CurrentDatabase.GetText();
}

bool CHiveSqlScriptor::ChangePassword(CDbCommand* command, const char16_t* /*user*/, CString& password,
                                      int /*reserved*/) {
    // The lambda only builds the statement, from the new password that RunPasswordChange passes to
    // it. With the backslash form of literals, the password a'b gives SET PASSWORD =
    // PASSWORD('a\'b').
    return RunPasswordChange(command, password, [this](const CString& new_password) {
        return CString(u"SET PASSWORD = PASSWORD(") + StringLiteral(new_password.View(), GetStringLiteralForm()) + u")";
    });
}

// ---- Catalog -----------------------------------------------------------------------------------------------

bool CHiveSqlScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           int operation, DWORD /*flags*/) {
    // Null and blank mean different things here. Null is an operation this dialect does not
    // support, which is reported and fails; blank is a list known to be empty, such as the foreign
    // keys, which succeeds without rows.
    const char16_t* query = PrepareOperationResult(object, data_set, operation);
    if (query == nullptr) {
        ReportUnsupportedOperation(command, operation);
        return false;
    }
    // The template's empty blocks stand for lists the server does not keep.
    if (IsBlankText(query)) {
        // This return comes before the command is tested, so an empty list succeeds even without a
        // command.
        return true;
    }
    if (command == nullptr || !command->Execute(query, 0)) {
        return false;
    }
    // Only the column list needs rebuilding, because the DESCRIBE columns do not stand where the
    // COLDESC fields are expected. Every other result is copied as the server gives it.
    if (operation != OP_COLUMNS) {
        return command->Fetch(data_set, 0, 0);
    }
    while (command->FetchRow(/*trim=*/true)) {
        CString type = catalog_values::Text(*command, kDescribeType);
        if (type.GetLength() > kMaxTypeLength) {
            type = type.Left(kMaxTypeLength);
        }
        // The case is changed after the cut, so both type fields below get the same shortened
        // text.
        type = InKeywordCase(type);
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, catalog_values::Text(*command, kDescribeName));
        data_set.SetText(row, COLDESC_TYPE, type);
        // DESCRIBE gives the type complete with its length or precision, as in decimal(10,2), so
        // the text shown and the text for a CREATE statement are the same.
        data_set.SetText(row, COLDESC_DDL_TYPE, type);
        // The three DESCRIBE columns carry no further property of the column, so no flag can be
        // set.
        data_set.SetInt(row, COLDESC_FLAGS, 0);
    }
    command->CloseCursor();
    return true;
}

bool CHiveSqlScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                       const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                       DWORD /*flags*/) {
    // When the base declines to start the load, nothing is read and the call still counts as done.
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    // Falls back on the database noted at connection or by a later switch. If that is empty as
    // well, LoadShownList skips tables and views and loads only the functions.
    if (IsEmptyText(database)) {
        database = CurrentDatabase.GetText();
    }
    SDbObject pattern;
    // A database is both owner and schema in this dialect, so its name is given twice.
    pattern.Set(database, database, nullptr, nullptr, 0, 0);
    // This step takes no name filters: they are applied only by LoadSchemaEntries below, so the
    // object lists are loaded in full.
    LoadIntelliSenseObjects(command, &pattern, Objects, 0);
    LoadSchemaEntries(command, pattern, filters);
    command->CloseCursor();
    return true;
}

bool CHiveSqlScriptor::LoadObjectRows(CDbCommand* /*command*/, KObjectCache& /*cache*/, DWORD /*type_mask*/) {
    return true;
}

bool CHiveSqlScriptor::LoadIntelliSenseObjects(CDbCommand* command, const SDbObject* scope, KObjectCache& cache,
                                               DWORD /*type_mask*/) {
    if (command == nullptr) {
        return true;
    }
    SDbObject pattern;
    if (scope != nullptr) {
        pattern.Set(scope->schema, scope->schema, nullptr, nullptr, 0, 0);
    }
    // The three lists share one command and so run one after the other. LoadShownList handles its
    // own DBException, so a server that refuses the list of views still gets its functions loaded.
    LoadShownList(command, pattern, OP_TABLES, OBJ_TABLE, cache);
    LoadShownList(command, pattern, OP_VIEWS, OBJ_VIEW, cache);
    LoadShownList(command, pattern, OP_FUNCTIONS, OBJ_FUNCTION, cache);
    command->CloseCursor();
    return true;
}

void CHiveSqlScriptor::LoadShownList(CDbCommand* command, const SDbObject& scope, int operation, OBJECT_TYPE type,
                                     KObjectCache& cache) {
    // Without a database the SHOW statement would name none.
    if (type != OBJ_FUNCTION && IsEmptyText(scope.schema)) {
        return;
    }
    // A DBException ends this list only. Entries inserted before it stay in the cache, and the
    // caller is not told that the list is short.
    try {
        const char16_t* query = GetObjectQuery(scope, operation);
        if (IsBlankText(query) || !command->Execute(query, 0)) {
            return;
        }
        const bool function = type == OBJ_FUNCTION;
        SDbObject entry;
        while (command->FetchRow(/*trim=*/true)) {
            const CString name = catalog_values::Text(*command, 1);
            // One entry object serves all rows, so it is cleared first, lest a field of the
            // previous row carry over.
            entry.Init();
            if (function) {
                // Built-in functions belong to no database.
                entry.Set(nullptr, nullptr, name, nullptr, type | OBJ_SYSTEM, kHiveBuiltinFunction);
            } else {
                // The database is stored in the entry so that AppendShowCreate can later qualify
                // the name without asking which database is current.
                entry.Set(scope.schema, scope.schema, name, nullptr, type, 0);
            }
            cache.Insert(entry);
        }
    } catch (const DBException&) {
    }
}

void CHiveSqlScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/,
                                                     int /*operation*/) {
}

// ---- Names -------------------------------------------------------------------------------------------------

const char16_t* CHiveSqlScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteSchemaQualifiedName(object, out, flags);
}

// No prefix gives a name a special kind here: "#t" and "@v" both get 0, whereas
// ClassifyGoBatchName sorts them as a temporary table and a variable.
DWORD CHiveSqlScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

// A bare name is ASCII letters, digits and '_' after the first character
// (QUOTE_NON_ASCII in the record quotes the rest).
bool CHiveSqlScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    // Answers only for characters beyond letters and digits; 'a' gives false as well, so the
    // caller has to accept those itself. By this rule a_b can stand bare, while _ab needs quotes.
    return ch == u'_' && !first_position;
}

bool CHiveSqlScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    // The built-in functions belong to no database and stand in every list.
    if (scope == nullptr && (object.flags & kHiveBuiltinFunction) != 0) {
        return true;
    }
    // A built-in function gets here only when a scope is given, and then has to pass the same
    // schema test as other objects.
    return MatchesSchemaOwnerFilter(object, scope, flags);
}

CString& CHiveSqlScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendSchemaGrantTemplate(out);
}

// ---- Scripts -----------------------------------------------------------------------------------------------

bool CHiveSqlScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                         DWORD script_flags) {
    return AppendSchemaActionScript(out, object, script_flags, true);
}

bool CHiveSqlScriptor::AppendShowCreate(CDbCommand* command, const SDbObject& object, const char16_t* kind) {
    if (command == nullptr) {
        return false;
    }
    // The object's database and name, each quoted: the server shows this
    // object whatever database is current and whatever the name holds.
    const char16_t* database = !IsEmptyText(object.owner) ? object.owner : object.schema;
    // An object orders in database sales gives SHOW CREATE TABLE `sales`.`orders`.
    PartText = u"SHOW CREATE ";
    PartText += kind;
    PartText += u' ';
    // With neither owner nor schema the name stands alone, and the server looks for it in the
    // current database.
    if (!IsEmptyText(database)) {
        PartText += Backquoted(database);
        PartText += u'.';
    }
    PartText += Backquoted(object.name);
    if (!command->Execute(PartText, 0)) {
        return false;
    }
    // The answer is gathered apart from ScriptText, so an empty answer leaves the script built so
    // far unchanged.
    CString text;
    // Rows are read untrimmed to keep the indentation of the server's text. Hive sends one row per
    // line of the statement, Impala the whole statement in one row; the loop serves both.
    while (command->FetchRow(/*trim=*/false)) {
        text += catalog_values::Text(*command, 1);
        text += GetDialectString(DIALECT_EXEC_LINE_END);
    }
    command->CloseCursor();
    // The server accepted the statement but gave no text. That is reported as a failure, since the
    // terminator alone would look like a finished script.
    if (IsBlankText(text)) {
        ReportNoDefinition(command, object);
        return false;
    }
    ScriptText += text;
    // The text already ends with a line break from the loop, so the ";" lands on a line of its
    // own.
    AppendKeyword(ScriptText, GetDialectString(DIALECT_PART_END));
    return true;
}

namespace {

// DESCRIBE FUNCTION EXTENDED lines: "Function class:<class>",
// "Function type:<BUILTIN | PERSISTENT | TEMPORARY>", "Resource:<uri>".
constexpr std::u16string_view kFunctionClassLine = u"Function class:";
constexpr std::u16string_view kFunctionTypeLine = u"Function type:";
constexpr std::u16string_view kResourceLine = u"Resource:";

// The USING clause's kind of a resource, by its file's extension.
const char16_t* ResourceKind(const CString& uri) {
    // A lower-case copy lets UDF.JAR match too. The view below points into this copy, which
    // therefore has to live until the function returns.
    CString lower = uri;
    lower.MakeLower();
    const std::u16string_view view = lower.View();
    if (view.ends_with(u".jar")) {
        return u"JAR";
    }
    // ".tar.gz" needs its own entry, since lib.tar.gz does not end with ".tar". A plain ".gz", a
    // script or a name without extension falls through to FILE.
    for (const std::u16string_view archive : {u".zip", u".tar", u".tgz", u".tar.gz"}) {
        if (view.ends_with(archive)) {
            return u"ARCHIVE";
        }
    }
    return u"FILE";
}

// The function's name, each part quoted: the server's list names a
// permanent function "db.name" and a built-in with its name alone.
CString QualifiedFunctionName(const SDbObject& object) {
    CString database(!IsEmptyText(object.owner) ? object.owner : TextOrEmpty(object.schema));
    CString name(TextOrEmpty(object.name));
    if (database.IsEmpty()) {
        // Functions cached by LoadShownList carry no database, so it is taken from the name:
        // sales.to_eur becomes `sales`.`to_eur`, where quoting it whole would ask for one function
        // with a dot in its name. Only the first dot splits, and a leading dot does not count.
        if (const int dot = name.Find(u'.'); dot > 0) {
            // The database has to be cut off before the name is shortened, because `dot` is a
            // position in the full name.
            database = name.Left(dot);
            name = name.Mid(dot + 1);
        }
    }
    return database.IsEmpty() ? Backquoted(name) : Backquoted(database) + u'.' + Backquoted(name);
}

} // namespace

bool CHiveSqlScriptor::AppendFunctionScript(CDbCommand* command, const SDbObject& object) {
    if (command == nullptr) {
        return false;
    }
    const CString name = QualifiedFunctionName(object);
    const CString statement = u"DESCRIBE FUNCTION EXTENDED " + name;
    if (!command->Execute(statement, 0)) {
        return false;
    }
    CString function_class;
    CString function_type;
    std::vector<CString> resources;
    // Lines are told apart by their exact prefix, case included, and may come in any order;
    // description and usage lines match none and are passed over. There may be several resource
    // lines, which keep their order.
    while (command->FetchRow(/*trim=*/true)) {
        const CString line = catalog_values::Text(*command, 1);
        const std::u16string_view view = line.View();
        if (view.starts_with(kFunctionClassLine)) {
            // The view points into `line`, which is gone at the next row, so the value is copied.
            // "Function class:org.example.Udf" leaves org.example.Udf.
            function_class = CString(view.substr(kFunctionClassLine.size()));
        } else if (view.starts_with(kFunctionTypeLine)) {
            function_type = CString(view.substr(kFunctionTypeLine.size()));
        } else if (view.starts_with(kResourceLine)) {
            resources.emplace_back(view.substr(kResourceLine.size()));
        }
    }
    command->CloseCursor();
    // A blank may follow the colon in the server's line. Left in, it would make the comparison
    // with PERSISTENT fail and end up inside the class literal.
    function_class.Trim();
    function_type.Trim();
    // A built-in or temporary function has no CREATE statement the server
    // would take back; one that does not say what it is cannot be written.
    if (!EqualsNoCase(function_type, u"PERSISTENT") || function_class.IsEmpty()) {
        CString text(u"The function ");
        text += name;
        text += function_type.IsEmpty() ? CString(u" cannot be scripted: the server does not say how it was created.")
                                        : u" cannot be scripted: the server lists it as " + function_type +
                                              u", and only a permanent function has a CREATE FUNCTION statement.";
        // The server answered without an error, so the reason has to be added here; otherwise the
        // caller would get false and no message to show.
        command->AddMessage(text, nullptr, 1, 0);
        return false;
    }
    // The keyword case is applied to fixed words only. The name and the class go in as the server
    // gave them, since Java class names are case-sensitive.
    ScriptText += InKeywordCase(CString(u"CREATE FUNCTION "));
    ScriptText += name;
    ScriptText += InKeywordCase(CString(u" AS "));
    AppendStringLiteral(ScriptText, function_class.View(), GetStringLiteralForm());
    for (std::size_t index = 0; index < resources.size(); ++index) {
        CString uri = resources[index];
        // Trimmed before ResourceKind looks at it, because a trailing blank would hide the
        // extension and turn a JAR into a FILE.
        uri.Trim();
        // USING appears once and later resources follow a comma: a.jar and b.txt give USING JAR
        // 'a.jar', FILE 'b.txt'. Without resources the clause is left out.
        ScriptText += index == 0 ? InKeywordCase(CString(u" USING ")) : CString(u", ");
        ScriptText += InKeywordCase(CString(ResourceKind(uri)));
        ScriptText += u' ';
        AppendStringLiteral(ScriptText, uri.View(), GetStringLiteralForm());
    }
    AppendKeyword(ScriptText, GetDialectString(DIALECT_PART_END));
    return true;
}

bool CHiveSqlScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                   DWORD script_flags, DWORD layout_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* terminator = GetDialectString(DIALECT_PART_END);
    switch (type) {
    case OBJ_TABLE: {
        // Nothing is written when no CREATE is asked for, and that counts as success; views and
        // functions follow the same rule.
        if ((script_flags & SCRIPT_CREATE) == 0) {
            return true;
        }
        // A refused SHOW CREATE TABLE fails the script with the server's
        // message: a terminator alone would pass for an empty table script.
        if ((ExecFlags & EXEC_USE_SHOW) != 0) {
            return AppendShowCreate(command, object, u"TABLE");
        }
        CString after;
        if (!WriteTableBody(command, object, data_set, script_flags, layout_flags, after)) {
            return false;
        }
        AppendKeyword(ScriptText, terminator);
        return true;
    }
    case OBJ_VIEW:
        if ((script_flags & SCRIPT_CREATE) == 0) {
            return true;
        }
        // AppendShowCreate writes to ScriptText alone, so rows left from an earlier read are
        // removed here, lest they be taken for this view's.
        data_set.Clear();
        // The server's grammar has no SHOW CREATE VIEW: SHOW CREATE TABLE
        // answers for a view with its CREATE VIEW statement.
        return AppendShowCreate(command, object, u"TABLE");
    case OBJ_FUNCTION:
        if ((script_flags & SCRIPT_CREATE) == 0) {
            return true;
        }
        data_set.Clear();
        return AppendFunctionScript(command, object);
    case OBJ_INDEX:
        if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
            return false;
        }
        if (data_set.GetRowCount() > 0) {
            // The index statement replaces ScriptText, where the table, view and function branches
            // append to it. Only the first row is used; without rows the script stays as it was
            // and the result is still true.
            ScriptText = TextOrEmpty(data_set.GetText(0, INDEX_DDL));
            AppendKeyword(ScriptText, terminator);
        }
        return true;
    // Other types, such as users, have no script here: the result is true with nothing written.
    default:
        return true;
    }
}

bool CHiveSqlScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        DWORD script_flags) {
    return RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags);
}

bool CHiveSqlScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags) {
    // This is the operation GenerateDDL uses for an index. If its query is blank, there are no
    // rows and the result is true, so a table without key information can still be scripted.
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

// The answer is the same for each key, whatever its row holds. GenerateDDL does not append the
// `after` text it passes to WriteTableBody, so placing a key outside the body would need a change
// there too.
CCatalogScriptor::EKeyPlace CHiveSqlScriptor::KeyPlace(const SDBDataSet& /*keys*/, int /*row*/) {
    return EKeyPlace::Body;
}

bool CHiveSqlScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                          SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags) {
    return WriteCallExecScript(out, command, object, data_set, script_flags, layout_flags, /*name_flags=*/0, u'.',
                               EOutputParameters::UserVariables);
}
