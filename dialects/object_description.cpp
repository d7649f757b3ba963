// What completion knows of an object's members: the signature of a table's
// columns or a routine's parameters, and the objects of a schema that the
// object cache of the current database does not hold.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/dialect_traits.h"
#include "dialects/object_script.h"
#include "dialects/sql_scriptor.h"
#include "foundation/string_functions.h"

namespace {

// Both masks are tested with a bit AND, so one test covers several object types. kSchemaListTypes
// is the two joined: 0x6 | 0x200C00 = 0x200C06.
constexpr DWORD kTableOrView = 0x6;
constexpr DWORD kRoutines = 0x200C00;
// What a schema's loaded list keeps: tables, views and routines.
constexpr DWORD kSchemaListTypes = 0x200C06;
// A temporary table: its columns come from the dialect's own query.
constexpr std::int32_t kObjectFlagTemporary = 0x1;

} // namespace

// The answer is left in ScriptText or, for a schema, in MoreObjects. Columns read as
// "id|int!name|text"; parameters come as one text each, with the mark in front. The result is true
// even without a command or after a DBException, so a caller cannot tell a failure from an object
// without members.
bool CSQLScriptor::DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                  const char16_t* /*text*/) {
    ScriptText.Empty();
    if (command == nullptr) {
        return true;
    }
    const OBJECT_TYPE type = object.GetObjectType();
    try {
        if ((type & kTableOrView) != 0) {
            const char16_t* temp_query =
                (object.flags & kObjectFlagTemporary) != 0 ? GetObjectQuery(object, OP_TEMP_COLUMNS) : nullptr;
            // Without a query of the dialect's own, a temporary table takes the catalog path below
            // like any other. A query that exists but fails to execute does not fall back to it.
            if (!IsEmptyText(temp_query)) {
                if (command->Execute(temp_query, 0)) {
                    while (command->FetchRow(/*trim=*/true)) {
                        // The mark goes between entries only, so the text never starts with one.
                        if (!ScriptText.IsEmpty()) {
                            ScriptText += u'!';
                        }
                        ScriptText += catalog_values::Text(*command, 1);
                        ScriptText += u'|';
                        ScriptText += NormalizeTypeName(catalog_values::Text(*command, 2));
                    }
                }
            } else if (RunCatalogOperation(command, object, data_set, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS)) {
                for (int row = 0; row < data_set.GetRowCount(); ++row) {
                    if (!ScriptText.IsEmpty()) {
                        ScriptText += u'!';
                    }
                    ScriptText += TextOrEmpty(data_set.GetText(row, COLDESC_NAME));
                    ScriptText += u'|';
                    ScriptText += TextOrEmpty(data_set.GetText(row, COLDESC_DDL_TYPE));
                }
            }
        } else if ((type & kRoutines) != 0) {
            // Any type in the mask that is neither exactly a procedure nor exactly a function is
            // asked for as a macro.
            const int operation = type == OBJ_PROCEDURE  ? OP_PROCEDURE_PARAMETERS
                                  : type == OBJ_FUNCTION ? OP_FUNCTION_PARAMETERS
                                                         : OP_MACRO_PARAMETERS;
            if (RunCatalogOperation(command, object, data_set, operation, 0)) {
                for (int row = 0; row < data_set.GetRowCount(); ++row) {
                    // Unlike the column list, the first entry has the mark too: one parameter
                    // gives "!" and its text, none gives an empty text.
                    ScriptText += u'!';
                    ScriptText += TextOrEmpty(data_set.GetText(row, COLDESC_DDL_TYPE));
                }
            }
        } else if (type == OBJ_SCHEMA) {
            // This call handles its own DBException, so the owner entries are still added when the
            // load fails.
            LoadIntelliSenseObjects(command, &object, MoreObjects, kSchemaListTypes);
            if (HasCapability(CAP_DATABASE_QUALIFIER)) {
                AddOwnerEntries(MoreObjects, object.schema);
            }
        }
    } catch (const DBException&) {
        // What was read stands; the object is not asked for again.
    }
    // Placed after the catch, so the cursor is closed also when reading broke off halfway.
    command->CloseCursor();
    return true;
}

// False means only that the command or scope was null. True says the load was tried, not that the
// cache gained anything: an empty query, a failed one and a DBException all end in true.
bool CSQLScriptor::LoadIntelliSenseObjects(CDbCommand* command, const SDbObject* scope, KObjectCache& cache,
                                           DWORD type_mask) {
    if (command == nullptr || scope == nullptr) {
        return false;
    }
    ResetSession(command);
    try {
        const char16_t* query = GetObjectQuery(*scope, OP_OBJECTS);
        if (!IsEmptyText(query) && command->Execute(query, 0)) {
            LoadObjectRows(command, cache, type_mask);
        }
    } catch (const DBException&) {
    }
    command->CloseCursor();
    return true;
}
