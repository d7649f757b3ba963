#include "dialects/mysql/dialect_mysql.h"

#include <algorithm>
#include <map>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_keys.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/client_session_settings.h"
#include "dialects/foreign_key_statements.h"
#include "dialects/object_script.h"
#include "dialects/session_string_rules.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

// clang-format off
constinit const SKeywordInfo MYSQL_KEYWORD_TABLE[kMySqlKeywordCount] = {
    Keyword(u"adddate",           KW_FUNCTION, nullptr),
    Keyword(u"addtime",           KW_FUNCTION, nullptr),
    Keyword(u"AFTER",             KW_RESERVED, nullptr),
    Keyword(u"AUTO_INCREMENT",    KW_RESERVED, nullptr),
    Keyword(u"avg",               KW_FUNCTION, u"number!expr"),
    Keyword(u"BEFORE",            KW_RESERVED, nullptr),
    Keyword(u"BIGINT",            KW_RESERVED, nullptr),
    Keyword(u"BINARY",            KW_RESERVED, nullptr),
    Keyword(u"BIT",               KW_RESERVED, nullptr),
    Keyword(u"BLOB",              KW_RESERVED, nullptr),
    Keyword(u"BOOL",              KW_RESERVED, nullptr),
    Keyword(u"BOOLEAN",           KW_RESERVED, nullptr),
    Keyword(u"CALL",              KW_RESERVED, nullptr),
    Keyword(u"char_length",       KW_FUNCTION, nullptr),
    Keyword(u"CHARSET",           KW_RESERVED, nullptr),
    Keyword(u"coalesce",          KW_FUNCTION, nullptr),
    Keyword(u"COMMENT",           KW_RESERVED, nullptr),
    Keyword(u"concat",            KW_FUNCTION, nullptr),
    Keyword(u"CONDITION",         KW_RESERVED, nullptr),
    Keyword(u"convert",           KW_FUNCTION, nullptr),
    Keyword(u"count",             KW_FUNCTION, u"number![ALL | DISTINCT] expression"),
    Keyword(u"curdate",           KW_FUNCTION, nullptr),
    Keyword(u"CURRENT_DATE",      KW_RESERVED, nullptr),
    Keyword(u"CURRENT_TIME",      KW_RESERVED, nullptr),
    Keyword(u"CURRENT_TIMESTAMP", KW_RESERVED, nullptr),
    Keyword(u"CURRENT_USER",      KW_RESERVED, nullptr),
    Keyword(u"curtime",           KW_FUNCTION, nullptr),
    Keyword(u"DATA",              KW_RESERVED, nullptr),
    Keyword(u"date_add",          KW_FUNCTION, nullptr),
    Keyword(u"date_format",       KW_FUNCTION, nullptr),
    Keyword(u"date_sub",          KW_FUNCTION, nullptr),
    Keyword(u"datediff",          KW_FUNCTION, nullptr),
    Keyword(u"DEFINER",           KW_RESERVED, nullptr),
    Keyword(u"DELIMITER",         KW_RESERVED, nullptr),
    Keyword(u"DETERMINISTIC",     KW_RESERVED, nullptr),
    Keyword(u"EACH",              KW_RESERVED, nullptr),
    Keyword(u"ELSEIF",            KW_RESERVED, nullptr),
    Keyword(u"elt",               KW_FUNCTION, nullptr),
    Keyword(u"ENGINE",            KW_RESERVED, nullptr),
    Keyword(u"ENUM",              KW_RESERVED, nullptr),
    Keyword(u"EVENT",             KW_RESERVED, nullptr),
    Keyword(u"EXIT",              KW_RESERVED, nullptr),
    Keyword(u"EXPLAIN",           KW_RESERVED, nullptr),
    Keyword(u"field",             KW_FUNCTION, nullptr),
    Keyword(u"format",            KW_FUNCTION, nullptr),
    Keyword(u"FOUND",             KW_RESERVED, nullptr),
    Keyword(u"found_rows",        KW_FUNCTION, nullptr),
    Keyword(u"from_unixtime",     KW_FUNCTION, nullptr),
    Keyword(u"FULLTEXT",          KW_RESERVED, nullptr),
    Keyword(u"GLOBAL",            KW_RESERVED, nullptr),
    Keyword(u"group_concat",      KW_FUNCTION, nullptr),
    Keyword(u"HANDLER",           KW_RESERVED, nullptr),
    Keyword(u"ifnull",            KW_FUNCTION, nullptr),
    Keyword(u"instr",             KW_FUNCTION, nullptr),
    Keyword(u"INTERVAL",          KW_RESERVED, nullptr),
    Keyword(u"isnull",            KW_FUNCTION, nullptr),
    Keyword(u"ITERATE",           KW_RESERVED, nullptr),
    Keyword(u"LANGUAGE",          KW_RESERVED, nullptr),
    Keyword(u"last_day",          KW_FUNCTION, nullptr),
    Keyword(u"last_insert_id",    KW_FUNCTION, nullptr),
    Keyword(u"LEAVE",             KW_RESERVED, nullptr),
    Keyword(u"length",            KW_FUNCTION, nullptr),
    Keyword(u"LIMIT",             KW_RESERVED, nullptr),
    Keyword(u"LOCALTIME",         KW_RESERVED, nullptr),
    Keyword(u"LONGBLOB",          KW_RESERVED, nullptr),
    Keyword(u"LONGTEXT",          KW_RESERVED, nullptr),
    Keyword(u"lower",             KW_FUNCTION, nullptr),
    Keyword(u"ltrim",             KW_FUNCTION, nullptr),
    Keyword(u"max",               KW_FUNCTION, u"number!expr"),
    Keyword(u"MEDIUMBLOB",        KW_RESERVED, nullptr),
    Keyword(u"MEDIUMINT",         KW_RESERVED, nullptr),
    Keyword(u"MEDIUMTEXT",        KW_RESERVED, nullptr),
    Keyword(u"min",               KW_FUNCTION, u"number!expr"),
    Keyword(u"MODIFY",            KW_RESERVED, nullptr),
    Keyword(u"month",             KW_FUNCTION, nullptr),
    Keyword(u"now",               KW_FUNCTION, nullptr),
    Keyword(u"nullif",            KW_FUNCTION, u"value!expr1, expr2"),
    Keyword(u"NUMERIC",           KW_RESERVED, nullptr),
    Keyword(u"READS",             KW_RESERVED, nullptr),
    Keyword(u"REGEXP",            KW_RESERVED, nullptr),
    Keyword(u"RENAME",            KW_RESERVED, nullptr),
    Keyword(u"REPEAT",            KW_RESERVED, nullptr),
    Keyword(u"replace",           KW_FUNCTION, nullptr),
    Keyword(u"RESTRICT",          KW_RESERVED, nullptr),
    Keyword(u"ROW",               KW_RESERVED, nullptr),
    Keyword(u"row_count",         KW_FUNCTION, nullptr),
    Keyword(u"rtrim",             KW_FUNCTION, nullptr),
    Keyword(u"SECURITY",          KW_RESERVED, nullptr),
    Keyword(u"SESSION",           KW_RESERVED, nullptr),
    Keyword(u"session_user",      KW_FUNCTION, nullptr),
    Keyword(u"SHOW",              KW_RESERVED, nullptr),
    Keyword(u"SIGNED",            KW_RESERVED, nullptr),
    Keyword(u"SMALLINT",          KW_RESERVED, nullptr),
    Keyword(u"SQL",               KW_RESERVED, nullptr),
    Keyword(u"SQLSTATE",          KW_RESERVED, nullptr),
    Keyword(u"str_to_date",       KW_FUNCTION, nullptr),
    Keyword(u"strcmp",            KW_FUNCTION, nullptr),
    Keyword(u"subdate",           KW_FUNCTION, nullptr),
    Keyword(u"substr",            KW_FUNCTION, nullptr),
    Keyword(u"substring",         KW_FUNCTION, nullptr),
    Keyword(u"sum",               KW_FUNCTION, u"number!expr"),
    Keyword(u"system_user",       KW_FUNCTION, nullptr),
    Keyword(u"TEMPORARY",         KW_RESERVED, nullptr),
    Keyword(u"TEXT",              KW_RESERVED, nullptr),
    Keyword(u"TIME",              KW_RESERVED, nullptr),
    Keyword(u"TIMESTAMP",         KW_RESERVED, nullptr),
    Keyword(u"timestampadd",      KW_FUNCTION, nullptr),
    Keyword(u"timestampdiff",     KW_FUNCTION, nullptr),
    Keyword(u"TINYBLOB",          KW_RESERVED, nullptr),
    Keyword(u"TINYINT",           KW_RESERVED, nullptr),
    Keyword(u"TINYTEXT",          KW_RESERVED, nullptr),
    Keyword(u"to_days",           KW_FUNCTION, nullptr),
    Keyword(u"unix_timestamp",    KW_FUNCTION, nullptr),
    Keyword(u"UNSIGNED",          KW_RESERVED, nullptr),
    Keyword(u"user",              KW_FUNCTION, nullptr),
    Keyword(u"utc_date",          KW_FUNCTION, nullptr),
    Keyword(u"utc_time",          KW_FUNCTION, nullptr),
    Keyword(u"utc_timestamp",     KW_FUNCTION, nullptr),
    Keyword(u"VARBINARY",         KW_RESERVED, nullptr),
    Keyword(u"version",           KW_FUNCTION, nullptr),
    Keyword(u"year",              KW_FUNCTION, nullptr),
    Keyword(u"ZEROFILL",          KW_RESERVED, nullptr),
};
// clang-format on

namespace {

// What the object cache takes from the database's list and from the system list.
constexpr DWORD kSchemaObjectMask = 0x80031C7E;
constexpr DWORD kSystemObjectMask = 0x80000C06;

// The schemas of the system-object list.
constexpr const char16_t* kSystemSchemas[] = {u"information_schema", u"mysql"};

using catalog_rows::EConvert;
using catalog_rows::JoinNames;
using catalog_rows::SCatalogKey;
using catalog_rows::SField;
using catalog_rows::SKeyColumnRow;

// Object-list rows (operations 2 and 3).
struct SObjectRow {
    CString name;
    CString schema;
    CString type; // a table type, a routine type, or "T" for a trigger
    bool system = false;
    double rows = -1.0;
    bool has_rows = false;
    std::int32_t created = 0;
    std::int32_t altered = 0;
};
constexpr int kObjectRowColumns = 7;
constexpr SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::schema},
    {3, &SObjectRow::type},
    {4, &SObjectRow::system, EConvert::Mark},
    {5, &SObjectRow::rows, EConvert::Number, -1.0},
    {5, &SObjectRow::has_rows, EConvert::NotNull},
    {6, &SObjectRow::created, EConvert::Integer},
    {7, &SObjectRow::altered, EConvert::Integer},
};
// The server's table listing (operation 10005): name, type.
struct SListingRow {
    CString name;
    CString type;
};
constexpr int kListingRowColumns = 2;
constexpr SField<SListingRow> kListingMap[] = {{1, &SListingRow::name}, {2, &SListingRow::type}};
// What EXTRA says of a generated column: its kind as the server names it
// ("VIRTUAL", "STORED", "PERSISTENT"; empty for a column that is not
// generated) and the rest of EXTRA, which goes after the column's type as
// it is. MySQL marks an expression default DEFAULT_GENERATED, which no
// CREATE TABLE takes.
struct SGeneratedColumn {
    CString kind;
    CString rest;
};
SGeneratedColumn GeneratedColumn(const CString& extra, const CString& expression) {
    SGeneratedColumn generated;
    std::u16string_view words(extra.View());
    while (!words.empty()) {
        const std::size_t space = words.find(u' ');
        const std::u16string_view word = words.substr(0, space);
        words = space == std::u16string_view::npos ? std::u16string_view() : words.substr(space + 1);
        if (word.empty() || EqualsNoCase(CString(word), u"DEFAULT_GENERATED")) {
            continue;
        }
        const bool kind_word = EqualsNoCase(CString(word), u"VIRTUAL") || EqualsNoCase(CString(word), u"STORED") ||
                               EqualsNoCase(CString(word), u"PERSISTENT");
        if (!expression.IsEmpty() && kind_word && generated.kind.IsEmpty()) {
            generated.kind = CString(word);
            generated.kind.MakeUpper();
            continue;
        }
        if (!expression.IsEmpty() && EqualsNoCase(CString(word), u"GENERATED")) {
            continue;
        }
        if (!generated.rest.IsEmpty()) {
            generated.rest += u' ';
        }
        generated.rest += CString(word);
    }
    return generated;
}

// Column rows (operation 200).
struct SColumnRow {
    CString name;
    CString data_type;
    std::int32_t position = 0;
    CString default_text;
    bool has_default = false;
    bool not_null = false;
    CString column_type;
    CString extra;
    CString generation_expression;
    CString comment;
    CString charset;
    CString collation;
};
constexpr SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name},
    {2, &SColumnRow::data_type},
    {3, &SColumnRow::position, EConvert::Integer},
    {4, &SColumnRow::default_text},
    {4, &SColumnRow::has_default, EConvert::NotNull},
    {5, &SColumnRow::not_null, EConvert::Letter, 0, u"N"},
    {6, &SColumnRow::column_type},
    {8, &SColumnRow::extra},
    {.column = 11, .field = &SColumnRow::generation_expression, .optional = true},
    {.column = 12, .field = &SColumnRow::comment, .optional = true},
    {.column = 9, .field = &SColumnRow::charset, .optional = true},
    {.column = 10, .field = &SColumnRow::collation, .optional = true},
};
// Key rows (operation 210): one per column of a key. Older queries have no
// referential actions.
constexpr SField<SKeyColumnRow> kKeyMap[] = {
    {1, &SKeyColumnRow::name},
    {2, &SKeyColumnRow::kind},
    {3, &SKeyColumnRow::column},
    {4, &SKeyColumnRow::position, EConvert::Integer, 1},
    {5, &SKeyColumnRow::referenced_schema},
    {6, &SKeyColumnRow::referenced_table},
    {7, &SKeyColumnRow::referenced_column},
    {.column = 8, .field = &SKeyColumnRow::delete_rule, .optional = true},
    {.column = 9, .field = &SKeyColumnRow::update_rule, .optional = true},
};
// The server's index listing (operation 10003): one row per column.
struct SIndexRow {
    CString key_name;
    std::int32_t sequence = 1;
    CString column;
    CString collation; // "D" descending
    CString prefix;    // the length of a column prefix, empty for the whole column
    CString index_type;
};
constexpr SField<SIndexRow> kIndexMap[] = {
    {3, &SIndexRow::key_name},
    {4, &SIndexRow::sequence, EConvert::Integer, 1},
    {5, &SIndexRow::column},
    {.column = 6, .field = &SIndexRow::collation, .optional = true},
    {.column = 8, .field = &SIndexRow::prefix, .optional = true},
    {.column = 11, .field = &SIndexRow::index_type, .optional = true},
};
// Check rows (operation 10008), read with their blanks.
struct SCheckRow {
    CString name;
    CString clause;
    bool on_column = false; // level "Column"; else "Table"
};
constexpr SField<SCheckRow> kCheckMap[] = {
    {1, &SCheckRow::name},
    {2, &SCheckRow::clause},
    {3, &SCheckRow::on_column, EConvert::EqualsAnyCase, 0, u"Column"},
};
// Permission rows (operation 208): every one a plain GRANT.
constexpr catalog_rows::SCell kPermissionMap[] = {
    {.column = 0, .layout = PERM_KIND, .convert = EConvert::Keyword, .match = u"GRANT"},
    {.column = 2, .layout = PERM_ACTION},
    {.column = 3, .layout = PERM_GRANTEE},
    {.column = 0, .layout = PERM_COLUMNS},
    {.column = 5, .layout = PERM_GRANTOR},
    {.column = 0, .layout = PERM_GRANT_OPTION, .convert = EConvert::Integer},
};

// Its first column's name: this prefix and the schema.
constexpr std::u16string_view kListingNamePrefix = u"Tables_in_";
// SHOW CREATE PROCEDURE and FUNCTION: the CREATE text.
constexpr int kRoutineTextColumn = 3;
// SHOW CREATE TRIGGER: the statement as written.
constexpr int kTriggerStatementColumn = 3;

// The index layout column that orders the key and index rows, and its
// value for a foreign key.
constexpr int kIndexOrderColumn = 11;
constexpr int kKeyOrderForeign = 8;
constexpr int kIndexReferencedTable = 3;
constexpr int kIndexReferencedColumns = 4;

// clang-format off
constexpr SOperationRow kOperations[] = {
    {OP_DATABASES,            0, {1}},
    {OP_OBJECTS,              0, {2}},
    {OP_SYSTEM_OBJECTS,       0, {3}},
    {OP_PROCESSES,            0, {4}},
    {OP_USERS,                0, {5}},
    {OP_LOGINS,               0, {5}},
    {OP_DATABASE_FILES,       0, {30}},
    {OP_TABLES,               0, {32}},
    {OP_VIEWS,                0, {33}},
    {OP_PROCEDURES,           0, {34}},
    {OP_FUNCTIONS,            0, {35}},
    {OP_TRIGGERS,             0, {36}},
    {OP_COLUMNS,              0, {6}},
    {OP_INDEX_LAYOUT,         0, {7}},
    {OP_MY_INDEXES,           0, {12}},
    {OP_PROCEDURE_PARAMETERS, 0, {8}},
    {OP_FUNCTION_PARAMETERS,  0, {9}},
    {OP_PERMISSIONS,          0, {11}},
    {OP_DEPENDENCIES,         0, {17}},
    {OP_KEY_COLUMNS,          OPERATION_COMPUTED, {0}},
    {OP_FOREIGN_KEY_LIST,     0, {10}},
    {OP_MY_TRIGGER,           0, {13}},
    {OP_MY_CHECKS,            0, {18}},
    {OP_MY_TABLE_COMMENT,     0, {20}},
    {OP_SCRIPT_ORDER,         0, {19}},
    {OP_EXTRA_OBJECTS,        0, {21}},
    {OP_MY_TABLE_LISTING,     0, {14}},
    {OP_MY_ROUTINES_AND_TRIGGERS, 0, {15}},
    {OP_MY_SYSTEM_ROUTINES,   0, {16}},
    {OP_MY_SERVER_STATUS,     0, {40}},
    {OP_MY_GLOBAL_VARIABLES,  0, {41}},
    {OP_MY_SESSION_VARIABLES, 0, {42}},
    {OP_BEGIN_TRANSACTION,    0, {1000}},
    {OP_COMMIT,               0, {1001}},
    {OP_ROLLBACK,             0, {1002}},
    {OP_TABLE_END,            0, {0}},
};

constexpr SServerInfoItem kServerItems[] = {
    {u"Processes",         OP_PROCESSES},
    {u"Server Status",     OP_MY_SERVER_STATUS},
    {u"Global Variables",  OP_MY_GLOBAL_VARIABLES},
    {u"Session Variables", OP_MY_SESSION_VARIABLES},
    {nullptr, 0},
};

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_CHANGE_PASSWORD,
    .CommentStyles = kDelimitedCommentStyles,
    .QuotePair = u"``",
    .VariablePrefix = u"@",
    .BatchSeparator = EBatchSeparator::ScriptDelimiter,
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
    .Keywords = MYSQL_KEYWORD_TABLE,
    .Texts = kSchemaScriptTexts,
    .StringQuote = u"\\",
    // Tables, views, keys, foreign keys, indexes, checks, procedures,
    // functions, triggers, user types and users.
    .SupportedObjectTypes = 0x31C7E,
    .Operations = kOperations,
    .CatalogTemplate = 5,
    .ServerInfoItems = kServerItems,
};

// Integer types whose display width ("int(11)") is not written in scripts.
constexpr const char16_t* kIntegerTypes[] = {u"TINYINT", u"SMALLINT", u"MEDIUMINT", u"INT", u"BIGINT"};
// clang-format on

// A column type as the server lists it ("enum('Small','Large')",
// "decimal(10,2) unsigned zerofill") for a script: its words in keyword case
// and a blank before each opening parenthesis, but only outside its quoted
// values, which the server stores as written ('it''s', 'a(b)', 'Small').
CString ScriptedColumnType(const CString& column_type) {
    CString out;
    return AppendCasedOutsideQuotes(out, column_type.GetString(), IsKeywordLowerCase(),
                                    /*blank_before_parenthesis=*/true);
}

// `schema`.`name` for the server's SHOW CREATE statements: each part in
// backquotes (an inner backquote doubled), so the server shows this object
// whatever the current database and whatever characters or keyword the name
// holds.
CString BackquotedName(const SDbObject& object) {
    auto quoted = [](const char16_t* part) {
        CString text(part != nullptr ? part : u"");
        text.Replace(u"`", u"``");
        return CString(u"`") + text + u"`";
    };
    CString name;
    if (object.owner != nullptr && object.owner[0] != u'\0') {
        name = quoted(object.owner) + u".";
    }
    return name + quoted(object.name);
}

bool ContainsNoCase(const CString& text, const char16_t* part) {
    CString upper = text;
    upper.MakeUpper();
    CString wanted(part);
    wanted.MakeUpper();
    return upper.Find(wanted) >= 0;
}

// A '...' literal of the text that reads back as the text: quotes doubled,
// and backslashes doubled where the session reads them as escapes.
CString QuotedLiteral(const CString& text, bool backslash_escapes) {
    CString literal = text;
    if (backslash_escapes) {
        literal.Replace(u"\\", u"\\\\");
    }
    literal.Replace(u"'", u"''");
    return CString(u"'") + literal + u"'";
}

// Whether the session reads a backslash inside a literal as an escape: so
// unless its sql_mode holds NO_BACKSLASH_ESCAPES. When the server does not
// say, its default (escapes) is assumed.
bool SessionEscapesBackslashes(CDbCommand& command) {
    if (!command.Execute(u"SELECT @@SESSION.sql_mode", DBEXEC_QUIET)) {
        return true;
    }
    bool escapes = true;
    while (command.FetchRow(/*trim=*/true)) {
        escapes = !ContainsNoCase(catalog_values::Text(command, 1), u"NO_BACKSLASH_ESCAPES");
    }
    command.CloseCursor();
    return escapes;
}

// ---- The statement the server shows for a table ----
//
// SHOW CREATE TABLE writes the body's items one a line and the table's
// options after the body's closing parenthesis; the scans below go by
// quotes and parentheses only, so that a comment or default holding a
// comma, a parenthesis or an option's words is read as the text it is.

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCaseView(text.substr(0, prefix.size()), prefix);
}

bool IsQuoteChar(char16_t ch) {
    return ch == u'\'' || ch == u'"' || ch == u'`';
}

// The position after the closing quote of the quoted text that starts at
// `at`; a doubled quote stays inside, and so does a backslash's character in
// a literal when backslashes escape.
std::size_t QuotedEnd(std::u16string_view text, std::size_t at, bool backslash_escapes) {
    const char16_t quote = text[at];
    for (std::size_t pos = at + 1; pos < text.size(); ++pos) {
        if (text[pos] == u'\\' && quote != u'`' && backslash_escapes) {
            ++pos;
            continue;
        }
        if (text[pos] != quote) {
            continue;
        }
        if (pos + 1 < text.size() && text[pos + 1] == quote) {
            ++pos;
            continue;
        }
        return pos + 1;
    }
    return text.size();
}

// The words of `text` separated by blanks outside quotes and parentheses.
std::vector<std::u16string_view> TopLevelWords(std::u16string_view text, bool backslash_escapes) {
    std::vector<std::u16string_view> words;
    std::size_t start = std::u16string_view::npos;
    int depth = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char16_t ch = text[pos];
        if (IsWhiteSpace(ch) && depth == 0) {
            if (start != std::u16string_view::npos) {
                words.push_back(text.substr(start, pos - start));
                start = std::u16string_view::npos;
            }
            ++pos;
            continue;
        }
        if (start == std::u16string_view::npos) {
            start = pos;
        }
        if (IsQuoteChar(ch)) {
            pos = QuotedEnd(text, pos, backslash_escapes);
            continue;
        }
        depth += ch == u'(' ? 1 : ch == u')' ? -1 : 0;
        ++pos;
    }
    if (start != std::u16string_view::npos) {
        words.push_back(text.substr(start));
    }
    return words;
}

// The name in backquotes that starts `text`, its doubled backquotes made
// single; empty when `text` does not start with one.
CString LeadingBackquotedName(std::u16string_view text) {
    if (text.empty() || text[0] != u'`') {
        return CString();
    }
    const std::size_t end = QuotedEnd(text, 0, /*backslash_escapes=*/false);
    CString name(text.substr(1, end > 1 ? end - 2 : 0));
    name.Replace(u"``", u"`");
    return name;
}

// One item of the body: a column that is a row period's start or end, the
// PERIOD line, or a key with a comment.
void ReadShownItem(std::u16string_view item, bool backslash_escapes, SShownTable& shown) {
    if (item.empty()) {
        return;
    }
    if (item[0] == u'`') {
        const std::vector<std::u16string_view> words = TopLevelWords(item, backslash_escapes);
        // "GENERATED ALWAYS AS ROW START" (or END).
        constexpr std::size_t kRowWord = 3;
        constexpr std::size_t kEdgeWord = 4;
        for (std::size_t at = 0; at + kEdgeWord < words.size(); ++at) {
            const std::u16string_view edge = words[at + kEdgeWord];
            if (EqualsNoCaseView(words[at], u"GENERATED") && EqualsNoCaseView(words[at + kRowWord], u"ROW") &&
                (EqualsNoCaseView(edge, u"START") || EqualsNoCaseView(edge, u"END"))) {
                CString clause(u"GENERATED ALWAYS AS ROW ");
                clause += CString(edge).MakeUpper();
                shown.row_periods[std::u16string(LeadingBackquotedName(item).View())] = clause;
            }
        }
        return;
    }
    if (StartsWithNoCase(item, u"PERIOD FOR")) {
        shown.period = CString(item);
        return;
    }
    static constexpr std::u16string_view kKeyWords[] = {u"UNIQUE ", u"FULLTEXT ", u"SPATIAL ", u"KEY ", u"INDEX "};
    const bool primary = StartsWithNoCase(item, u"PRIMARY KEY");
    if (!primary && std::none_of(std::begin(kKeyWords), std::end(kKeyWords),
                                 [item](std::u16string_view word) { return StartsWithNoCase(item, word); })) {
        return;
    }
    const std::vector<std::u16string_view> words = TopLevelWords(item, backslash_escapes);
    CString name(u"PRIMARY");
    if (!primary) {
        const auto quoted = std::find_if(words.begin(), words.end(),
                                         [](std::u16string_view word) { return !word.empty() && word[0] == u'`'; });
        if (quoted == words.end()) {
            return;
        }
        name = LeadingBackquotedName(*quoted);
    }
    const std::u16string key(name.View());
    for (std::size_t at = 0; at < words.size(); ++at) {
        const bool has_next = at + 1 < words.size() && !words[at + 1].empty();
        if (EqualsNoCaseView(words[at], u"COMMENT") && has_next && words[at + 1][0] == u'\'') {
            shown.key_comments[key] = CString(words[at + 1]);
        } else if (EqualsNoCaseView(words[at], u"USING") && has_next) {
            shown.key_types[key] = CString(words[at + 1]);
        } else if (EqualsNoCaseView(words[at], u"IGNORED") && (at == 0 || !EqualsNoCaseView(words[at - 1], u"NOT"))) {
            shown.ignored_keys.push_back(key);
        }
    }
}

// The options after the body: "DEFAULT" dropped, "CHARACTER SET" one word,
// the partitioning from its first word to the end.
void ReadShownTail(std::u16string_view tail, bool backslash_escapes, SShownTable& shown) {
    const std::vector<std::u16string_view> words = TopLevelWords(tail, backslash_escapes);
    for (std::size_t at = 0; at < words.size(); ++at) {
        std::u16string_view word = words[at];
        if (StartsWithNoCase(word, u"PARTITION") || StartsWithNoCase(word, u"/*!")) {
            shown.partitioning =
                CString(TrimBlanksView(tail.substr(static_cast<std::size_t>(word.data() - tail.data()))));
            return;
        }
        if (EqualsNoCaseView(word, u"WITH") && at + 2 < words.size() && EqualsNoCaseView(words[at + 1], u"SYSTEM") &&
            EqualsNoCaseView(words[at + 2], u"VERSIONING")) {
            shown.system_versioning = true;
            at += 2;
            continue;
        }
        if (EqualsNoCaseView(word, u"DEFAULT") && at + 1 < words.size()) {
            word = words[++at];
        }
        CString option(word);
        if (EqualsNoCaseView(word, u"CHARACTER") && at + 1 < words.size()) {
            option += u' ';
            option += CString(words[++at]);
        }
        const int equals = option.Find(u'=');
        const CString name = equals < 0 ? option : option.Left(equals);
        const CString value = equals < 0 ? CString() : option.Mid(equals + 1);
        if (EqualsNoCase(name, u"CHARSET") || EqualsNoCase(name, u"CHARACTER SET")) {
            shown.charset = value;
        } else if (EqualsNoCase(name, u"COLLATE")) {
            shown.collation = value;
        } else if (!EqualsNoCase(name, u"COMMENT")) {
            shown.storage_options.push_back(option);
        }
    }
}

} // namespace

SShownTable ParseShownTable(std::u16string_view statement, bool backslash_escapes) {
    SShownTable shown;
    std::size_t pos = 0;
    while (pos < statement.size() && statement[pos] != u'(') {
        pos = IsQuoteChar(statement[pos]) ? QuotedEnd(statement, pos, backslash_escapes) : pos + 1;
    }
    if (pos >= statement.size()) {
        return shown;
    }
    std::vector<std::u16string_view> items;
    std::size_t item_start = pos + 1;
    int depth = 0;
    while (pos < statement.size()) {
        const char16_t ch = statement[pos];
        if (IsQuoteChar(ch)) {
            pos = QuotedEnd(statement, pos, backslash_escapes);
            continue;
        }
        if (ch == u',' && depth == 1) {
            items.push_back(statement.substr(item_start, pos - item_start));
            item_start = pos + 1;
        } else if (ch == u'(') {
            ++depth;
        } else if (ch == u')' && --depth == 0) {
            items.push_back(statement.substr(item_start, pos - item_start));
            break;
        }
        ++pos;
    }
    if (pos >= statement.size()) {
        return shown;
    }
    shown.read = true;
    for (const std::u16string_view item : items) {
        ReadShownItem(TrimBlanksView(item), backslash_escapes, shown);
    }
    ReadShownTail(statement.substr(pos + 1), backslash_escapes, shown);
    return shown;
}

// ---- Constant answers --------------------------------------------------------------------------------------

CMySqlScriptor::CMySqlScriptor() : CDelimitedCatalogScriptor(kTraits) {
    BackslashEscapesInLiterals = true;
    NulSpelling = ENulSpelling::ConcatChar;
}

unsigned CMySqlScriptor::GetLexRules() {
    const bool escapes = BackslashEscapesInLiterals && !NoBackslashEscapes;
    return SQL_LEX_EXECUTABLE_COMMENTS | SQL_LEX_BACKSLASH_TERMINATORS | (escapes ? SQL_LEX_BACKSLASH_ESCAPES : 0u);
}

// ---- Statement splitting -----------------------------------------------------------------------------------

namespace {

// The split state after the delimiter when the script set NO_BACKSLASH_ESCAPES
// (a delimiter never holds a line feed).
constexpr std::u16string_view kNoBackslashEscapesState = u"\nNO_BACKSLASH_ESCAPES";

bool IsShortDelimiterWord(const char16_t* word) {
    return word != nullptr && word[0] == u'\\' && word[1] == u'd';
}

// The argument of the client's delimiter command at `text` (which runs at
// least to its line's end): after blanks, a quoted text ('', "" or ``, a
// doubled quote standing for one) or a word up to white space. `used` is set
// to the characters read. Empty when there is none, when its quote does not
// close on the line, or when it holds a backslash: the client refuses those
// and keeps its delimiter.
CString ReadDelimiterArgument(const char16_t* text, int& used) {
    int at = 0;
    while (text[at] != u'\n' && text[at] != u'\0' && IsWhiteSpace(text[at])) {
        ++at;
    }
    CString argument;
    const char16_t quote = text[at];
    if (quote == u'\'' || quote == u'"' || quote == u'`') {
        for (++at;; ++at) {
            const char16_t ch = text[at];
            if (ch == u'\0' || ch == u'\n') {
                used = at;
                return CString();
            }
            if (ch == quote && text[at + 1] != quote) {
                ++at;
                break;
            }
            at += ch == quote ? 1 : 0;
            argument.AppendChar(ch);
        }
    } else {
        for (; text[at] != u'\0' && !IsWhiteSpace(text[at]); ++at) {
            argument.AppendChar(text[at]);
        }
    }
    used = at;
    if (argument.View().find(u'\\') != std::u16string_view::npos) {
        return CString();
    }
    return argument;
}

} // namespace

bool CMySqlScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsShortDelimiterWord(token_text) || CDelimitedCatalogScriptor::IsScriptCommand(token_text);
}

CString CMySqlScriptor::GetSplitState() {
    CString state = CDelimitedCatalogScriptor::GetSplitState();
    if (NoBackslashEscapes) {
        state += kNoBackslashEscapesState;
    }
    return state;
}

void CMySqlScriptor::SetSplitState(const CString& state) {
    std::u16string_view delimiter = state.View();
    NoBackslashEscapes = delimiter.ends_with(kNoBackslashEscapesState);
    if (NoBackslashEscapes) {
        delimiter.remove_suffix(kNoBackslashEscapesState.size());
    }
    Delimiter.Assign(delimiter);
}

bool CMySqlScriptor::RunScriptCommand(CString& statement) {
    const bool short_form = IsShortDelimiterWord(Lexer.GetTokenText().GetText());
    if (!short_form && !EqualsNoCaseView(Lexer.GetTokenText().View(), u"DELIMITER")) {
        return CDelimitedCatalogScriptor::RunScriptCommand(statement);
    }
    ITextSource* source = Lexer.GetSource();
    if (short_form) {
        // The line's first word ran on past "\d" where the argument is glued
        // to it ("\d$$").
        source->SetPosition(source->GetTokenStart() + 2);
        Lexer.SetSource(source);
    }
    int used = 0;
    const CString argument = ReadDelimiterArgument(source->GetCurrentText(), used);
    if (short_form && !argument.IsEmpty()) {
        source->SetPosition(source->GetPosition() + used);
        Lexer.SetSource(source);
    } else {
        Lexer.SkipLine();
    }
    if (!argument.IsEmpty()) {
        Delimiter.Assign(argument == u";" ? std::u16string_view() : argument.View());
    }
    return false;
}

void CMySqlScriptor::FinishStatement(CString& statement, int /*end_kind*/) {
    const bool escapes = (GetLexRules() & SQL_LEX_BACKSLASH_ESCAPES) != 0;
    const std::optional<bool> mode = ReadMySqlNoBackslashEscapes(statement.View(), escapes);
    if (mode.has_value()) {
        NoBackslashEscapes = *mode;
    }
}

bool CMySqlScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_WHILE || keyword_kind == TK_KW_LOOP ||
           keyword_kind == TK_KW_REPEAT;
}

// ---- Session -----------------------------------------------------------------------------------------------

bool CMySqlScriptor::DetectServerVersion(CDbCommand* /*command*/, const char16_t* /*server*/, const char16_t* /*user*/,
                                         std::int32_t& /*session_id*/) {
    VersionLevel = 0;
    m_client_settings.Reset();
    return true;
}

void CMySqlScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) {
    CDelimitedCatalogScriptor::InitSession(command, options, plan_table);
    if (command == nullptr) {
        return;
    }
    // A server that does not say keeps its default: backslashes escape.
    if (m_client_settings.ReadAtConnect(*command)) {
        ApplySessionSettings();
    }
}

void CMySqlScriptor::ApplySessionSettings() {
    const bool no_escapes = m_client_settings.Settings().no_backslash_escapes;
    BackslashEscapesInLiterals = !no_escapes;
    NoBackslashEscapes = no_escapes;
}

bool CMySqlScriptor::SendStatement(CDbCommand& command, const char16_t* statement, int flags) {
    m_client_settings.NoteStatement(TextOrEmpty(statement));
    return CDelimitedCatalogScriptor::SendStatement(command, statement, flags);
}

// Also after the executable comments a dump opens and closes with
// ("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */"), whose value the text does not
// say.
void CMySqlScriptor::FollowSession(CDbCommand& command) {
    if (m_client_settings.FollowSession(command)) {
        ApplySessionSettings();
    }
}

bool CMySqlScriptor::SplitWaitsForRun(const CString& statement) {
    return StatementMayChangeSession(EClientSettingsFamily::MySql, statement.View());
}

bool CMySqlScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    if ((ExecFlags & EXEC_TEXT_PLAN) == 0) {
        return SendStatement(*command, statement, DBEXEC_KEEP_ON_ERROR);
    }
    PartText = u"EXPLAIN ";
    PartText += statement;
    return command->Execute(PartText, DBEXEC_KEEP_ON_ERROR);
}

void CMySqlScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CMySqlScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CMySqlScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (IsEmptyText(name)) {
        return true;
    }
    if (command == nullptr) {
        CurrentDatabase.Assign(name);
        return true;
    }
    return SendDatabaseSwitch(command, name, u"USE ", CString());
}

const char16_t* CMySqlScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr || !command->Execute(u"SELECT database()", DBEXEC_QUIET)) {
        return CurrentDatabase.GetText();
    }
    m_server_database.Empty();
    while (command->FetchRow(/*trim=*/true)) {
        m_server_database = catalog_values::Text(*command, 1);
    }
    command->CloseCursor();
    return m_server_database.GetString();
}

bool CMySqlScriptor::ChangePassword(CDbCommand* command, const char16_t* /*user*/, CString& password,
                                    int /*reserved*/) {
    // The statement takes only a quoted literal (no expression, no hex), so
    // how a backslash must be written depends on the session's sql_mode.
    return RunPasswordChange(command, password, [command](const CString& new_password) {
        CString statement(u"SET PASSWORD = PASSWORD(");
        statement += QuotedLiteral(new_password, SessionEscapesBackslashes(*command));
        statement += u")";
        return statement;
    });
}

// ---- Catalog -----------------------------------------------------------------------------------------------

bool CMySqlScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                         int operation, DWORD /*flags*/) {
    return RunQueriedOperation(command, object, data_set, operation);
}

bool CMySqlScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                         int operation, bool runs) {
    switch (operation) {
    case OP_COLUMNS:
        return ReadColumnRows(command, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        if (command->FetchRow(/*trim=*/false) && command->GetColumnCount() >= kRoutineTextColumn) {
            ParseRoutineParameters(catalog_values::Text(*command, kRoutineTextColumn), data_set);
        }
        command->CloseCursor();
        return true;
    case OP_PERMISSIONS:
        return catalog_rows::ReadLayoutRows(*command, kPermissionMap, data_set);
    case OP_INDEX_LAYOUT:
        return ReadIndexRows(command, object, data_set);
    case OP_KEY_COLUMNS:
        return ReadKeyColumns(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CMySqlScriptor::ReadColumnRows(CDbCommand* command, SDBDataSet& data_set) {
    for (const SColumnRow& column : catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap)) {
        const CString& data_type = column.data_type;
        const CString& default_text = column.default_text;
        const SGeneratedColumn generated = GeneratedColumn(column.extra, column.generation_expression);
        const CString& extra = generated.rest;
        const bool has_default = column.has_default && generated.kind.IsEmpty();
        const bool not_null = column.not_null;
        // A system-versioned table's row start and end: the server fills
        // them, and the catalog tells them only as stored generated columns
        // without an expression.
        CString row_period;
        if (m_shown_table != nullptr) {
            m_table_columns.push_back(column.name);
            const auto found = m_shown_table->row_periods.find(std::u16string(column.name.View()));
            if (found != m_shown_table->row_periods.end()) {
                AppendKeyword(row_period, found->second.GetString());
            }
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        data_set.SetInt(row, COLDESC_NUMBER, column.position);
        data_set.SetText(row, COLDESC_TYPE, InKeywordCase(data_type));
        if (has_default) {
            data_set.SetText(row, COLDESC_DEFAULT, default_text);
        }
        data_set.SetText(row, COLDESC_RULE, extra);
        data_set.SetInt(row, COLDESC_FLAGS, not_null ? COLUMN_FLAG_NOT_NULL : 0);

        // Integer types drop their display width ("int(11)"), which says
        // nothing about the values and which newer servers no longer show.
        const bool integer = std::any_of(std::begin(kIntegerTypes), std::end(kIntegerTypes),
                                         [&data_type](const char16_t* name) { return EqualsNoCase(data_type, name); });
        CString full_type;
        if (integer) {
            full_type = data_type;
            if (ContainsNoCase(column.column_type, u"UNSIGNED")) {
                full_type += u" UNSIGNED";
            }
            full_type = InKeywordCase(full_type);
        } else {
            full_type = ScriptedColumnType(column.column_type);
        }
        data_set.SetText(row, COLDESC_DDL_TYPE, full_type);

        CString suffix = ColumnCharset(column.charset, column.collation);
        if (!row_period.IsEmpty()) {
            suffix += u' ';
            suffix += row_period;
            if (!column.comment.IsEmpty()) {
                AppendKeyword(suffix, u" COMMENT ");
                suffix += StringLiteral(column.comment);
            }
            data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
            continue;
        }
        if (!generated.kind.IsEmpty()) {
            AppendKeyword(suffix, u" GENERATED ALWAYS AS (");
            suffix += column.generation_expression;
            suffix += u") ";
            suffix += generated.kind;
        }
        if (not_null) {
            AppendKeyword(suffix, u" NOT NULL");
        }
        if (has_default) {
            suffix += u' ';
            AppendKeyword(suffix, u"DEFAULT");
            suffix += u' ';
            suffix += default_text;
        }
        if (!extra.IsEmpty()) {
            suffix += u' ';
            suffix += extra;
        }
        if (!column.comment.IsEmpty()) {
            AppendKeyword(suffix, u" COMMENT ");
            suffix += StringLiteral(column.comment);
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
    return true;
}

// The key rows (one per column) and the server's listing of the plain
// indexes become one row per key in the index layout, with its definition,
// ordered primary key, unique keys and plain keys, foreign keys. The lists
// of the layout hold the names as they are; the definitions quote the names
// that need it, name a referenced table of another schema (of any schema
// while m_qualify_references is set) with its schema, and carry a foreign key's actions other than the server's default
// RESTRICT, so that the script makes the same key.
bool CMySqlScriptor::ReadIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    std::vector<SCatalogKey> records = catalog_rows::ReadKeys(*command, kKeyMap);
    command->CloseCursor();
    // A key column the table's column list lacks is the hidden row end the
    // server adds to a system-versioned table's unique keys itself; a script
    // that named it would fail.
    if (m_shown_table != nullptr && !m_table_columns.empty()) {
        for (SCatalogKey& record : records) {
            std::erase_if(record.columns, [this](const CString& column) {
                return std::none_of(m_table_columns.begin(), m_table_columns.end(),
                                    [&column](const CString& listed) { return EqualsNoCase(listed, column); });
            });
        }
    }

    // What a plain index's column carries after its name (a prefix length,
    // DESC), by key; and the kind word of a FULLTEXT or SPATIAL index.
    std::map<std::size_t, std::vector<CString>> column_tails;
    std::map<std::size_t, CString> index_kinds;
    const char16_t* index_query = GetObjectQuery(object, OP_MY_INDEXES);
    if (!IsEmptyText(index_query) && command->Execute(index_query, 0)) {
        for (const SIndexRow& row : catalog_rows::ReadRecords<SIndexRow>(*command, kIndexMap)) {
            if (row.sequence == 1 || records.empty()) {
                SCatalogKey& record = records.emplace_back();
                record.name = row.key_name;
                record.kind = u"KEY";
                if (EqualsNoCase(row.index_type, u"FULLTEXT") || EqualsNoCase(row.index_type, u"SPATIAL")) {
                    index_kinds[records.size() - 1] = InKeywordCase(row.index_type) + u' ';
                }
            }
            records.back().columns.push_back(row.column);
            CString tail;
            if (!row.prefix.IsEmpty()) {
                tail = u'(' + row.prefix + u')';
            }
            if (row.collation == u"D") {
                AppendKeyword(tail, u" DESC");
            }
            column_tails[records.size() - 1].push_back(tail);
        }
        command->CloseCursor();
    }

    struct SOrdered {
        int order;
        int index;
    };
    std::vector<SOrdered> order;
    for (int index = 0; index < static_cast<int>(records.size()); ++index) {
        const CString& kind = records[index].kind;
        int key = 2;
        if (EqualsNoCase(kind, u"PRIMARY KEY")) {
            key = 1;
        } else if (EqualsNoCase(kind, u"FOREIGN KEY")) {
            key = kKeyOrderForeign;
        }
        order.push_back({key, index});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const SOrdered& a, const SOrdered& b) { return a.order < b.order; });

    auto quoted = [this](const CString& name) { return QuoteIdentifier(name.View(), u'\0'); };
    for (const SOrdered& entry : order) {
        const SCatalogKey& record = records[entry.index];
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, record.name);
        data_set.SetText(row, INDEX_TABLE, object.name);
        data_set.SetText(row, INDEX_KIND, record.kind);
        data_set.SetText(row, kIndexReferencedTable, record.referenced_table);
        data_set.SetText(row, kIndexReferencedColumns, JoinNames(record.referenced_columns));
        data_set.SetInt(row, INDEX_NO_NAME, 0);
        data_set.SetText(row, INDEX_COLUMNS, JoinNames(record.columns));
        data_set.SetInt(row, kIndexOrderColumn, entry.order);
        CString definition;
        if (entry.order == 1 || entry.order == 8) {
            // A key the server names after its kind alone has no name of its
            // own; a primary key's row then shows none.
            const bool primary = entry.order == 1;
            if (!EqualsNoCase(record.name, primary ? u"PRIMARY" : u"FOREIGN KEY")) {
                AppendKeyword(definition, u"CONSTRAINT ");
                definition += quoted(record.name);
                definition += u' ';
            } else {
                data_set.SetInt(row, INDEX_NO_NAME, 1);
                if (primary) {
                    data_set.SetText(row, INDEX_NAME, u"");
                }
            }
            AppendKeyword(definition, primary ? u"PRIMARY KEY" : u"FOREIGN KEY");
        } else if (EqualsNoCase(record.kind, u"UNIQUE")) {
            AppendKeyword(definition, u"UNIQUE KEY ");
            definition += quoted(record.name);
            data_set.SetText(row, INDEX_UNIQUE, InKeywordCase(CString(u"UNIQUE")));
            data_set.SetInt(row, INDEX_NO_NAME, EqualsNoCase(record.name, u"UNIQUE") ? 1 : 0);
        } else {
            const auto kind = index_kinds.find(static_cast<std::size_t>(entry.index));
            if (kind != index_kinds.end()) {
                definition += kind->second;
            }
            AppendKeyword(definition, u"KEY ");
            definition += quoted(record.name);
        }
        definition += u" (";
        const auto tails = column_tails.find(static_cast<std::size_t>(entry.index));
        if (tails == column_tails.end()) {
            definition += JoinNames(record.columns, quoted);
        } else {
            for (std::size_t column = 0; column < record.columns.size(); ++column) {
                if (column > 0) {
                    definition += u", ";
                }
                definition += quoted(record.columns[column]);
                definition += column < tails->second.size() ? tails->second[column] : CString();
            }
        }
        definition += u')';
        if (m_shown_table != nullptr && entry.order != kKeyOrderForeign) {
            AppendShownKeyOptions(*m_shown_table, std::u16string(record.name.View()), definition);
        }
        if (entry.order == 8) {
            AppendKeyword(definition, u" REFERENCES ");
            if (!record.referenced_schema.IsEmpty() &&
                (m_qualify_references || !EqualsNoCase(record.referenced_schema, object.owner))) {
                definition += quoted(record.referenced_schema);
                definition += u'.';
            }
            definition += quoted(record.referenced_table);
            definition += u" (";
            definition += JoinNames(record.referenced_columns, quoted);
            definition += u')';
            for (const auto& [clause, rule] :
                 {std::pair{u" ON DELETE ", &record.delete_rule}, std::pair{u" ON UPDATE ", &record.update_rule}}) {
                if (!rule->IsEmpty() && !EqualsNoCase(*rule, u"RESTRICT")) {
                    AppendKeyword(definition, clause);
                    AppendKeyword(definition, rule->GetString());
                }
            }
            data_set.SetText(row, kIndexReferencedTable, u"");
            data_set.SetText(row, kIndexReferencedColumns, u"");
        }
        data_set.SetText(row, INDEX_DDL, definition);
    }
    return true;
}

// The row key of an edit: the primary key, else a unique key whose columns
// are all NOT NULL. A unique key over a nullable column lets many rows hold
// NULL there, so one edit could change them all.
bool CMySqlScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, 0)) {
        return false;
    }
    std::vector<CString> unique_keys;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* kind = data_set.GetText(row, INDEX_KIND);
        if (EqualsNoCase(kind, u"PRIMARY KEY")) {
            SetKeyColumnRows(data_set, CString(data_set.GetText(row, INDEX_COLUMNS)));
            return true;
        }
        if (EqualsNoCase(kind, u"UNIQUE")) {
            unique_keys.emplace_back(data_set.GetText(row, INDEX_COLUMNS));
        }
    }
    data_set.Clear();
    data_set.AddColumn(DSV_TEXT, u"Column");
    if (unique_keys.empty()) {
        return true;
    }
    std::vector<CString> nullable;
    if (!ReadNullableColumns(command, object, nullable)) {
        return false;
    }
    for (const CString& columns : unique_keys) {
        SDBDataSet key;
        SetKeyColumnRows(key, columns);
        bool all_not_null = true;
        for (int row = 0; row < key.GetRowCount() && all_not_null; ++row) {
            const CString column = UnquotedName(key.GetText(row, 0));
            all_not_null = std::none_of(nullable.begin(), nullable.end(),
                                        [&column](const CString& name) { return EqualsNoCase(name, column); });
        }
        if (all_not_null) {
            SetKeyColumnRows(data_set, columns);
            for (int row = 0; row < data_set.GetRowCount(); ++row) {
                data_set.SetText(row, 0, UnquotedName(data_set.GetText(row, 0)));
            }
            return true;
        }
    }
    return true;
}

CString CMySqlScriptor::UnquotedName(const char16_t* text) {
    CString name(text != nullptr ? text : u"");
    if (name.GetLength() >= 2 && name[0] == u'`' && name[name.GetLength() - 1] == u'`') {
        name = name.Mid(1, name.GetLength() - 2);
        name.Replace(u"``", u"`");
    }
    return name;
}

bool CMySqlScriptor::ReadNullableColumns(CDbCommand* command, const SDbObject& object, std::vector<CString>& nullable) {
    const auto literal = [](const char16_t* text) {
        CString value(text != nullptr ? text : u"");
        value.Replace(u"\\", u"\\\\");
        value.Replace(u"'", u"''");
        return value;
    };
    CString query(u"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '");
    query += literal(IsEmptyText(object.schema) ? object.owner : object.schema);
    query += u"' AND TABLE_NAME = '";
    query += literal(object.name);
    query += u"' AND IS_NULLABLE = 'YES'";
    if (!command->Execute(query, 0)) {
        return false;
    }
    while (command->FetchRow(/*trim=*/false)) {
        nullable.push_back(command->GetAsString(1));
    }
    command->CloseCursor();
    return true;
}

bool CMySqlScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                     const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                     DWORD /*flags*/) {
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    // Until a database is chosen here the one the cache is loaded for (the
    // session's own) is the current one: the lists offer its objects.
    if (CurrentDatabase.IsEmpty() && !IsEmptyText(database)) {
        CurrentDatabase.Assign(database);
    }
    SDbObject pattern;
    pattern.Set(database, database, nullptr, nullptr, 0, 0);
    // The row counts need every table opened, and then the object list
    // reads the tables' types at no further cost.
    if ((ExecFlags & EXEC_DISPLAY_ROW_COUNT) != 0) {
        LoadObjectList(command, pattern, OP_OBJECTS, kSchemaObjectMask);
        LoadObjectList(command, pattern, OP_SYSTEM_OBJECTS, kSystemObjectMask);
    } else {
        // The objects in the order of the two lists above.
        LoadTableListing(command, pattern, /*system=*/false);
        LoadObjectList(command, pattern, OP_MY_ROUTINES_AND_TRIGGERS, kSchemaObjectMask);
        for (const char16_t* system_schema : kSystemSchemas) {
            SDbObject system_pattern;
            system_pattern.Set(system_schema, system_schema, nullptr, nullptr, 0, 0);
            LoadTableListing(command, system_pattern, /*system=*/true);
        }
        LoadObjectList(command, pattern, OP_MY_SYSTEM_ROUTINES, kSystemObjectMask);
    }
    DeferForeignKeys(pattern, /*detailed=*/false);
    LoadSchemaEntries(command, pattern, filters);
    command->MoreResults();
    return true;
}

void CMySqlScriptor::LoadTableListing(CDbCommand* command, const SDbObject& pattern, bool system) {
    // The object list finds no tables of an empty schema name; the listing
    // would be refused.
    if (IsEmptyText(pattern.schema)) {
        return;
    }
    try {
        const char16_t* query = GetObjectQuery(pattern, OP_MY_TABLE_LISTING);
        if (IsEmptyText(query) || !command->Execute(query, 0) || command->GetColumnCount() < kListingRowColumns) {
            return;
        }
        // The schema as the server spells it, as the object list's
        // TABLE_SCHEMA has it (a server that folds names to lower case folds
        // this one too).
        CString schema(pattern.schema);
        const CString first_column = command->GetColumnName(1);
        if (first_column.View().starts_with(kListingNamePrefix) &&
            first_column.GetLength() > static_cast<int>(kListingNamePrefix.size())) {
            schema = first_column.Mid(static_cast<int>(kListingNamePrefix.size()));
        }
        const DWORD mask = system ? kSystemObjectMask : kSchemaObjectMask;
        SDbObject entry;
        for (const SListingRow& row : catalog_rows::ReadRecords<SListingRow>(*command, kListingMap)) {
            const OBJECT_TYPE type = ListedObjectType(row.type);
            if (type == 0 || (type & mask) == 0) {
                continue;
            }
            entry.Init();
            entry.Set(schema, schema, row.name, nullptr, system ? type | OBJ_SYSTEM : type, 0);
            Objects.Insert(entry);
        }
    } catch (const DBException&) {
    }
}

OBJECT_TYPE CMySqlScriptor::ListedObjectType(const CString& type_text) {
    const char16_t kind = type_text.IsEmpty() ? u'\0' : ToUpperChar(type_text[0]);
    switch (kind) {
    case u'P':
        return OBJ_PROCEDURE;
    case u'S':
        // MariaDB also lists "SYSTEM VERSIONED" tables and "SEQUENCE"s
        // here; neither is a view.
        if (EqualsNoCase(type_text, u"SYSTEM VERSIONED")) {
            return OBJ_TABLE;
        }
        return EqualsNoCase(type_text, u"SEQUENCE") ? 0 : OBJ_VIEW;
    default:
        return ObjectTypeOfKind(kind);
    }
}

bool CMySqlScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    const bool row_counts = (ExecFlags & EXEC_DISPLAY_ROW_COUNT) != 0;
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        OBJECT_TYPE type = ListedObjectType(row.type);
        if (type == 0 || (type & type_mask) == 0) {
            continue;
        }
        if (row.system) {
            type |= OBJ_SYSTEM;
        }
        entry.Init();
        entry.Set(row.schema, row.schema, row.name, nullptr, type, 0);
        if (row_counts && row.has_rows) {
            entry.number = row.rows;
        }
        entry.created = row.created;
        entry.altered = row.altered;
        cache.Insert(entry);
    }
    return true;
}

void CMySqlScriptor::SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int /*operation*/) {
    ReplacePlaceholder(text, u"<:table_statistics:>",
                       (ExecFlags & EXEC_DISPLAY_ROW_COUNT) != 0 ? u"TABLE_ROWS, CREATE_TIME, UPDATE_TIME"
                                                                 : u"NULL, NULL, NULL");
    if (!IsEmptyText(object.schema) && text.Find(u"<:schema_in_backquotes:>") >= 0) {
        SDbObject schema;
        schema.Set(nullptr, nullptr, object.schema, nullptr, 0, 0);
        ReplacePlaceholder(text, u"<:schema_in_backquotes:>", BackquotedName(schema).GetString());
    }
}

// ---- Names and scripts ---------------------------------------------------------------------------------------

const char16_t* CMySqlScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteSchemaQualifiedName(object, out, flags);
}

DWORD CMySqlScriptor::ClassifyName(const char16_t* text, int length) {
    return ClassifyAtVariable(text, length);
}

bool CMySqlScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return IsUnderscoreDollarIdentifierChar(ch, first_position);
}

bool CMySqlScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    return MatchesSchemaOwnerFilter(object, scope, flags);
}

CString& CMySqlScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendSchemaGrantTemplate(out);
}

// clang-format off
constexpr SExtraObjectKind kExtraKinds[] = {
    {u"SEQUENCE", true},
    {u"EVENT",    true},
};
// clang-format on

std::span<const SExtraObjectKind> CMySqlScriptor::GetExtraObjectKinds() {
    return kExtraKinds;
}

bool CMySqlScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                       DWORD script_flags) {
    if (IsExtraObject(object)) {
        if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0) {
            AppendKeyword(out, EqualsNoCase(object.parent, u"EVENT") ? u"DROP EVENT IF EXISTS <:[owner.object]:>"
                                                                     : u"DROP SEQUENCE IF EXISTS <:[owner.object]:>");
            out += GetDialectString(DIALECT_STATEMENT_END);
        }
        // The USE line stays; the statements of tables do not fit.
        script_flags &= ~(SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE | SCRIPT_TRUNCATE | SCRIPT_SELECT_ALL);
    }
    return AppendSchemaActionScript(out, object, script_flags, true);
}

// SHOW CREATE SEQUENCE or EVENT: the statement the server keeps (an
// event's body as written, its schedule and state).
bool CMySqlScriptor::GenerateExtraDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    if (command == nullptr) {
        return false;
    }
    const bool event = EqualsNoCase(object.parent, u"EVENT");
    PartText = event ? u"SHOW CREATE EVENT " : u"SHOW CREATE SEQUENCE ";
    PartText += BackquotedName(object);
    if (!command->Execute(PartText, 0)) {
        return false;
    }
    // The statement's column: "Create Event" is the fourth, "Create Table"
    // of a sequence the second.
    const int column = event ? 4 : 2;
    CString statement;
    while (command->FetchRow(/*trim=*/false)) {
        if (command->GetColumnCount() >= column) {
            statement = catalog_values::Text(*command, column);
        }
    }
    command->CloseCursor();
    if (statement.IsEmpty()) {
        command->AddMessage(u"The object is no longer there", object.name, /*error=*/1, 0);
        return false;
    }
    if (event) {
        AppendRoutineStatement(statement, script_flags);
    } else {
        ScriptText += statement;
        ScriptText += GetDialectString(DIALECT_PART_END);
    }
    return true;
}

// ---- CREATE scripts ------------------------------------------------------------------------------------

bool CMySqlScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                                 DWORD layout_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* terminator = GetDialectString(DIALECT_PART_END);
    if (IsExtraObject(object)) {
        return (script_flags & SCRIPT_CREATE) == 0 || GenerateExtraDDL(command, object, script_flags);
    }
    switch (type) {
    case OBJ_TABLE:
        if ((script_flags & SCRIPT_CREATE) == 0) {
            return true;
        }
        if ((script_flags & SCRIPT_FOREIGN_KEYS) != 0) {
            return GenerateForeignKeys(command, object, data_set, script_flags);
        }
        return GenerateTableDDL(command, object, data_set, script_flags, layout_flags);
    case OBJ_VIEW:
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION: {
        if ((script_flags & SCRIPT_CREATE) == 0) {
            return true;
        }
        data_set.Clear();
        if (command == nullptr) {
            return false;
        }
        PartText = u"SHOW CREATE ";
        PartText += type == OBJ_VIEW ? u"VIEW " : type == OBJ_PROCEDURE ? u"PROCEDURE " : u"FUNCTION ";
        PartText += BackquotedName(object);
        if (!command->Execute(PartText, 0)) {
            return false;
        }
        const int column = type == OBJ_VIEW ? 2 : 3;
        CString statement;
        while (command->FetchRow(/*trim=*/false)) {
            if (command->GetColumnCount() >= column) {
                statement += catalog_values::Text(*command, column);
            }
        }
        command->CloseCursor();
        if (type == OBJ_VIEW) {
            ScriptText += statement;
            ScriptText += terminator;
            return true;
        }
        AppendRoutineStatement(statement, script_flags);
        return true;
    }
    case OBJ_INDEX:
        if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
            return false;
        }
        if (data_set.GetRowCount() > 0) {
            ScriptText = TextOrEmpty(data_set.GetText(0, INDEX_DDL));
            ScriptText += terminator;
        }
        return true;
    case OBJ_TRIGGER:
        return GenerateTriggerDDL(command, object, data_set, script_flags);
    default:
        return true;
    }
}

bool CMySqlScriptor::GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                      DWORD script_flags, DWORD layout_flags) {
    const char16_t* terminator = GetDialectString(DIALECT_PART_END);
    if ((ExecFlags & EXEC_USE_SHOW) != 0) {
        // A refused SHOW CREATE TABLE fails the script with the server's
        // message, as it does for views and routines: a terminator alone
        // would pass for an empty table script.
        PartText = u"SHOW CREATE TABLE ";
        PartText += BackquotedName(object);
        if (command == nullptr || !command->Execute(PartText, 0)) {
            return false;
        }
        while (command->FetchRow(/*trim=*/false)) {
            if (command->GetColumnCount() >= 2) {
                ScriptText += catalog_values::Text(*command, 2);
            }
        }
        command->CloseCursor();
        ScriptText += terminator;
        return true;
    }
    CString indexes;
    const SShownTable shown = ReadShownTable(command, object);
    m_shown_table = &shown;
    m_table_flags = script_flags;
    m_table_columns.clear();
    const bool written = WriteTableBody(command, object, data_set, script_flags, layout_flags, indexes);
    m_shown_table = nullptr;
    m_table_columns.clear();
    if (!written) {
        return false;
    }
    ScriptText += TableOptions(shown, TableComment(command, object), script_flags);
    ScriptText += terminator;
    ScriptText += indexes;
    return true;
}

SShownTable CMySqlScriptor::ReadShownTable(CDbCommand* command, const SDbObject& object) {
    PartText = u"SHOW CREATE TABLE ";
    PartText += BackquotedName(object);
    if (command == nullptr || !command->Execute(PartText, DBEXEC_QUIET)) {
        return SShownTable();
    }
    CString statement;
    while (command->FetchRow(/*trim=*/false)) {
        if (command->GetColumnCount() >= 2) {
            statement = catalog_values::Text(*command, 2);
        }
    }
    command->CloseCursor();
    return ParseShownTable(statement.View(), BackslashEscapesInLiterals && !NoBackslashEscapes);
}

CString CMySqlScriptor::TableOptions(const SShownTable& shown, const CString& comment, DWORD script_flags) const {
    const bool physical = (script_flags & SCRIPT_PHYSICAL) != 0;
    const bool collations = (script_flags & SCRIPT_COLLATIONS) != 0;
    CString clauses;
    auto line = [&clauses](const CString& text) {
        clauses += u"\n\t";
        clauses += text;
    };
    if (physical) {
        for (const CString& option : shown.storage_options) {
            line(option);
        }
    }
    if (!shown.charset.IsEmpty() && (physical || collations)) {
        CString option;
        AppendKeyword(option, u"DEFAULT CHARSET=");
        line(option + shown.charset);
    }
    if (!shown.collation.IsEmpty() && collations) {
        CString option;
        AppendKeyword(option, u"COLLATE=");
        line(option + shown.collation);
    }
    clauses += comment;
    if (shown.system_versioning) {
        CString option;
        AppendKeyword(option, u"WITH SYSTEM VERSIONING");
        line(option);
    }
    if (physical && !shown.partitioning.IsEmpty()) {
        line(shown.partitioning);
    }
    return clauses;
}

// The index type is how the key is stored (SCRIPT_PHYSICAL); the comment
// and whether the optimizer passes the key over belong to the key itself.
void CMySqlScriptor::AppendShownKeyOptions(const SShownTable& shown, const std::u16string& key,
                                           CString& definition) const {
    const auto type = shown.key_types.find(key);
    if (type != shown.key_types.end() && (m_table_flags & SCRIPT_PHYSICAL) != 0) {
        AppendKeyword(definition, u" USING ");
        definition += type->second;
    }
    const auto comment = shown.key_comments.find(key);
    if (comment != shown.key_comments.end()) {
        AppendKeyword(definition, u" COMMENT ");
        definition += comment->second;
    }
    if (std::find(shown.ignored_keys.begin(), shown.ignored_keys.end(), key) != shown.ignored_keys.end()) {
        AppendKeyword(definition, u" IGNORED");
    }
}

CString CMySqlScriptor::ColumnCharset(const CString& charset, const CString& collation) const {
    CString clause;
    if (m_shown_table == nullptr || charset.IsEmpty()) {
        return clause;
    }
    const bool collations = (m_table_flags & SCRIPT_COLLATIONS) != 0 && !collation.IsEmpty();
    const bool other_charset = (m_table_flags & SCRIPT_PHYSICAL) != 0 && !EqualsNoCase(charset, m_shown_table->charset);
    if (!collations && !other_charset) {
        return clause;
    }
    AppendKeyword(clause, u" CHARACTER SET ");
    clause += charset;
    if (collations) {
        AppendKeyword(clause, u" COLLATE ");
        clause += collation;
    }
    return clause;
}

CString CMySqlScriptor::TableComment(CDbCommand* command, const SDbObject& object) {
    const char16_t* query = GetObjectQuery(object, OP_MY_TABLE_COMMENT);
    if (command == nullptr || IsEmptyText(query) || !command->Execute(query, DBEXEC_QUIET)) {
        return CString();
    }
    CString comment;
    while (command->FetchRow(/*trim=*/false)) {
        comment = catalog_values::Text(*command, 1);
    }
    command->CloseCursor();
    if (comment.IsEmpty()) {
        return comment;
    }
    CString clause;
    AppendKeyword(clause, u"\n\tCOMMENT = ");
    return clause + StringLiteral(comment);
}

CString CMySqlScriptor::StringLiteral(const CString& text) const {
    CString literal = text;
    if (BackslashEscapesInLiterals && !NoBackslashEscapes) {
        literal.Replace(u"\\", u"\\\\");
    }
    literal.Replace(u"'", u"''");
    return u'\'' + literal + u'\'';
}

bool CMySqlScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                      DWORD script_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
        return false;
    }
    AddCheckConstraints(command, object, data_set);
    // The PERIOD line of a table's own row-period columns goes with the
    // table's constraints.
    if (m_shown_table != nullptr && !m_shown_table->period.IsEmpty() && data_set.GetRowCount() > 0) {
        CString items(TextOrEmpty(data_set.GetText(0, COLDESC_TABLE_CHECKS)));
        if (!items.IsEmpty()) {
            items += u",\n\t";
        }
        items += m_shown_table->period;
        data_set.SetText(0, COLDESC_TABLE_CHECKS, items);
    }
    return true;
}

bool CMySqlScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                   DWORD script_flags) {
    return ReadKeyLayout(command, object, data_set, script_flags);
}

CCatalogScriptor::EKeyPlace CMySqlScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    if (EqualsNoCase(keys.GetText(row, INDEX_KIND), u"INDEX")) {
        return EKeyPlace::AfterTable;
    }
    return keys.GetIntOrZero(row, kIndexOrderColumn) == kKeyOrderForeign ? EKeyPlace::ForeignKey : EKeyPlace::Body;
}

bool CMySqlScriptor::ReadKeyLayout(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                   DWORD script_flags) {
    // A script that names its table with the schema runs whatever the
    // current database is, so its foreign keys name theirs the same way.
    CString written_name;
    CString plain_name;
    m_qualify_references = !EqualsNoCase(FormatQualifiedName(object, written_name, script_flags | NAME_QUOTED),
                                         FormatQualifiedName(object, plain_name, NAME_QUOTED));
    const bool keys_read = RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
    m_qualify_references = false;
    return keys_read;
}

bool CMySqlScriptor::GenerateForeignKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                         DWORD script_flags) {
    if (!ReadKeyLayout(command, object, data_set, script_flags)) {
        return false;
    }
    CString name;
    const CString table(FormatQualifiedName(object, name, script_flags | NAME_QUOTED));
    AppendForeignKeyStatements(ScriptText, table, data_set, kIndexOrderColumn, kKeyOrderForeign, INDEX_DDL,
                               GetDialectString(DIALECT_PART_END));
    return true;
}

// A check the server keeps on its column's line goes back there, without a
// name (the server names it after the column); every other one is a table
// constraint under its name, in the table's order. A server that cannot
// list them (no such view) leaves the table without.
void CMySqlScriptor::AddCheckConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const char16_t* query = GetObjectQuery(object, OP_MY_CHECKS);
    if (command == nullptr || IsEmptyText(query) || !command->Execute(query, DBEXEC_QUIET)) {
        return;
    }
    CString table_checks;
    for (const auto& [name, clause, on_column] :
         catalog_rows::ReadRecords<SCheckRow>(*command, kCheckMap, nullptr, /*trim=*/false)) {
        int column_row = -1;
        for (int row = 0; on_column && row < data_set.GetRowCount(); ++row) {
            if (CString(TextOrEmpty(data_set.GetText(row, COLDESC_NAME))) == name) {
                column_row = row;
            }
        }
        CString text;
        if (column_row < 0) {
            AppendKeyword(text, u"CONSTRAINT ");
            text += QuoteIdentifier(name.View(), u'\0');
            text += u' ';
        }
        AppendKeyword(text, u"CHECK (");
        text += clause;
        text += u')';
        if (column_row >= 0) {
            CString suffix(TextOrEmpty(data_set.GetText(column_row, COLDESC_DDL_SUFFIX)));
            suffix += u' ';
            suffix += text;
            data_set.SetText(column_row, COLDESC_DDL_SUFFIX, suffix);
            data_set.SetText(column_row, COLDESC_CHECKS, text);
            continue;
        }
        if (!table_checks.IsEmpty()) {
            table_checks += u",\n\t";
        }
        table_checks += text;
    }
    command->CloseCursor();
    if (!table_checks.IsEmpty() && data_set.GetRowCount() > 0) {
        data_set.SetText(0, COLDESC_TABLE_CHECKS, table_checks);
    }
}

// The trigger's statement as it was written, which the server keeps (so
// that the script makes the same trigger, text and all); from a server that
// cannot show it, "CREATE TRIGGER name timing event ON table FOR EACH
// orientation" and the statement. Nothing (and true) when the server does
// not know the trigger.
bool CMySqlScriptor::GenerateTriggerDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        DWORD script_flags) {
    if (command != nullptr) {
        PartText = u"SHOW CREATE TRIGGER ";
        PartText += BackquotedName(object);
        if (command->Execute(PartText, DBEXEC_QUIET)) {
            CString statement;
            while (command->FetchRow(/*trim=*/false)) {
                if (command->GetColumnCount() >= kTriggerStatementColumn) {
                    statement = catalog_values::Text(*command, kTriggerStatementColumn);
                }
            }
            command->CloseCursor();
            if (!statement.IsEmpty()) {
                AppendRoutineStatement(statement, script_flags);
                return true;
            }
        }
    }
    if (!RunCatalogOperation(command, object, data_set, OP_MY_TRIGGER, 0) || data_set.GetRowCount() == 0 ||
        data_set.GetColumnCount() < 8) {
        return true;
    }
    CString statement;
    AppendKeyword(statement, u"CREATE TRIGGER ");
    statement += QuoteIdentifier(object.name, u'\0');
    statement += u' ';
    statement += TextOrEmpty(data_set.GetText(0, 7)); // timing
    statement += u' ';
    statement += TextOrEmpty(data_set.GetText(0, 0)); // event
    AppendKeyword(statement, u" ON ");
    statement += QuoteIdentifier(TextOrEmpty(data_set.GetText(0, 2)), u'\0');
    AppendKeyword(statement, u"\n\tFOR EACH ");
    statement += TextOrEmpty(data_set.GetText(0, 6)); // orientation
    statement += u'\n';
    statement += TextOrEmpty(data_set.GetText(0, 5)); // statement
    AppendRoutineStatement(statement, script_flags);
    return true;
}

// The server's client, like our splitter after a "DELIMITER" line, ends a
// statement at the delimiter wherever it stands outside strings, quoted
// names and comments; the body's own ";" would end the CREATE early. The
// delimiter is one that the statement does not hold, and it stands on a
// line of its own, so a body ending in a "--" comment does not swallow it.
void CMySqlScriptor::AppendRoutineStatement(const CString& statement, DWORD script_flags) {
    if ((script_flags & SCRIPT_CLIENT_DELIMITER) == 0 || statement.Find(u';') < 0) {
        ScriptText += statement;
        ScriptText += GetDialectString(DIALECT_PART_END);
        return;
    }
    CString delimiter(u"$$");
    if (statement.Find(delimiter.GetString()) >= 0) {
        delimiter = u"//";
    }
    while (statement.Find(delimiter.GetString()) >= 0) {
        delimiter += delimiter[0];
    }
    AppendKeyword(ScriptText, u"DELIMITER ");
    ScriptText += delimiter;
    ScriptText += u'\n';
    ScriptText += statement;
    ScriptText += u'\n';
    ScriptText += delimiter;
    ScriptText += u'\n';
    AppendKeyword(ScriptText, u"DELIMITER ;");
    ScriptText += u'\n';
}

bool CMySqlScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                        SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags) {
    return WriteCallExecScript(out, command, object, data_set, script_flags, layout_flags, script_flags, u'\0',
                               EOutputParameters::UserVariables);
}
