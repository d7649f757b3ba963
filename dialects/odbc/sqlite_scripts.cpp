// The generic ODBC dialect's scripts of SQLite objects. SQLite keeps the
// statement each table, view, index and trigger was made with in its schema
// table, as the user wrote it (only "CREATE ... " is put in a standard form),
// and its own shell's schema listing prints those texts. A script made of
// them gives back the same schema, where one written from the driver's
// catalog answers would lose checks, collations and the original layout.

#include "dialects/odbc/dialect_odbc.h"

#include <string_view>

#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/object_script.h"

namespace {

// sqlite_master is the schema table's name that every SQLite release
// knows. A table comes with its indexes (those it makes itself have no
// text) and then its triggers, in the order they were made.
constexpr const char16_t* kSchemaQuery =
    u"SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND ((type IN ('table', 'view') AND name = '<:name:>') "
    u"OR (type IN ('index', 'trigger') AND tbl_name = '<:name:>' AND '<:kind:>' = 'table')) "
    u"ORDER BY CASE type WHEN 'index' THEN 1 WHEN 'trigger' THEN 2 ELSE 0 END, rowid";

// A virtual table's module makes tables of its own for the table's data
// (FTS5's "docs_data", "docs_idx" ..., R*Tree's "shape_node" ...); SQLite
// names them "shadow" tables in its table list (from release 3.37; an older
// one cannot say, and its tables are scripted as any other).
constexpr const char16_t* kShadowQuery =
    u"SELECT count(*) FROM pragma_table_list WHERE name = '<:name:>' AND type = 'shadow'";

constexpr const char16_t* kNoSchemaText = u"The database keeps no CREATE statement for ";
// Names SQLite keeps for itself, and those of its statistics tables.
constexpr std::u16string_view kInternalPrefix = u"sqlite_";
constexpr std::u16string_view kStatisticsPrefix = u"sqlite_stat";

} // namespace

bool CODBCScriptor::GenerateSqliteDDL(CDbCommand* command, const SDbObject& object) {
    const OBJECT_TYPE type = object.GetObjectType();
    if (command == nullptr || (type != OBJ_TABLE && type != OBJ_VIEW)) {
        if (command != nullptr) {
            command->AddMessage(u"Scripting for this type of object is not supported by SQLite connections",
                                object.name, 1, -1);
        }
        return false;
    }
    const std::u16string_view name(object.name);
    if (name.starts_with(kInternalPrefix)) {
        // SQLite's own tables cannot be made by name: ANALYZE makes the
        // statistics tables (empty, as the shell's own dump does), and the
        // others come with what uses them (sqlite_sequence with the first
        // AUTOINCREMENT table).
        if (name.starts_with(kStatisticsPrefix)) {
            AppendKeyword(ScriptText, u"ANALYZE sqlite_master");
            ScriptText += GetDialectString(DIALECT_PART_END);
            return true;
        }
        ScriptText += u"-- ";
        ScriptText += object.name;
        ScriptText += u" is made by SQLite with the tables that use it.\r\n";
        return true;
    }
    if (type == OBJ_TABLE && IsSqliteShadowTable(command, object)) {
        // Made again by the CREATE VIRTUAL TABLE of its owner; a CREATE of
        // its own would fail there as "already exists".
        ScriptText += u"-- ";
        ScriptText += object.name;
        ScriptText += u" is made by SQLite with the virtual table that uses it.\r\n";
        return true;
    }
    CString query(kSchemaQuery);
    // The placeholders stand inside literals: their quotes are doubled there.
    ReplacePlaceholder(query, u"<:name:>", object.name);
    ReplacePlaceholder(query, u"<:kind:>", type == OBJ_TABLE ? u"table" : u"view");
    if (!command->Execute(query, 0)) {
        return false;
    }
    const char16_t* end = GetDialectString(DIALECT_PART_END);
    int statements = 0;
    while (command->FetchRow(/*trim=*/false)) {
        ScriptText += catalog_values::Text(*command, 1);
        ScriptText += end;
        ++statements;
    }
    command->CloseCursor();
    if (statements == 0) {
        command->AddMessage(kNoSchemaText, object.name, 1, -1);
        return false;
    }
    return true;
}

bool CODBCScriptor::IsSqliteShadowTable(CDbCommand* command, const SDbObject& object) {
    CString query(kShadowQuery);
    ReplacePlaceholder(query, u"<:name:>", object.name);
    if (!command->Execute(query, DBEXEC_QUIET)) {
        return false;
    }
    bool shadow = false;
    while (command->FetchRow(/*trim=*/true)) {
        shadow = catalog_values::Text(*command, 1) != CString(u"0");
    }
    command->CloseCursor();
    return shadow;
}
