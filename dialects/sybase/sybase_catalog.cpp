// The ASE dialect's catalog operations and object cache.

#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/go_batch_names.h"
#include "dialects/sybase/dialect_sybase.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// Object-list rows (operation 2 and the system procedures).
struct SObjectRow {
    CString name;
    CString owner;
    CString code; // the server's type code: U, V, P, SF, TR, ...
    bool system = false;
    CString database;
    std::int32_t id = 0;
    std::int32_t created = 0; // crdate as a day number, its whole part
    std::int32_t sysstat2 = 0;
    std::int32_t second = 0; // column 9; 0 when NULL
};
constexpr int kObjectRowColumns = 9;
constexpr catalog_rows::SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::owner},
    {3, &SObjectRow::code, catalog_rows::EConvert::Trimmed},
    {4, &SObjectRow::system, catalog_rows::EConvert::Positive},
    {5, &SObjectRow::database},
    {6, &SObjectRow::id, catalog_rows::EConvert::Integer},
    {7, &SObjectRow::created, catalog_rows::EConvert::Integer},
    {8, &SObjectRow::sysstat2, catalog_rows::EConvert::Integer},
    {9, &SObjectRow::second, catalog_rows::EConvert::Integer},
};

// sysstat2 bits of sysobjects and the object flags they give.
struct SStatusFlag {
    std::int32_t status_bit;
    std::int32_t object_flag;
};
constexpr SStatusFlag kSysstat2Flags[] = {
    {0x400, 0x80},  // a proxy table
    {0x800, 0x100}, // a proxy table made by CREATE EXISTING TABLE
    {0x10, 0x200},  // a procedure of chained transaction mode
    {0x20, 0x400},  // a procedure of any transaction mode
};

// The system procedures live in a database of their own: the template's
// query of them, in the layout of the object list.
constexpr int kSystemProceduresQuery = 2;
constexpr DWORD kSystemProcedureMask = OBJ_TABLE | OBJ_VIEW | OBJ_PROCEDURE;

// Index and key rows (operations 15 and 16): name, table, status, status2,
// and the segment of an index.
struct SIndexRow {
    CString name;
    CString table;
    std::int32_t status = 0;
    std::int32_t status2 = 0;
    CString segment;
};
constexpr catalog_rows::SField<SIndexRow> kIndexMap[] = {
    {1, &SIndexRow::name},
    {2, &SIndexRow::table},
    {3, &SIndexRow::status, catalog_rows::EConvert::Integer},
    {4, &SIndexRow::status2, catalog_rows::EConvert::Integer},
    {5, &SIndexRow::segment, catalog_rows::EConvert::Text, 0, u"", /*optional=*/true},
};
constexpr std::int32_t kIndexStatusUnique = 0x2;
constexpr std::int32_t kIndexStatusClustered = 0x10;
constexpr std::int32_t kIndexStatusPrimaryKey = 0x800;
constexpr std::int32_t kIndexStatus2Clustered = 0x200; // a clustered index of a data-only-locked table

// The object type of an object-list type code; 0 for a code the cache does
// not keep. "PR" is a prepared statement's plan, nothing to list.
OBJECT_TYPE ObjectTypeOfCode(std::u16string_view code) {
    if (code.empty() || code == u"PR") {
        return 0;
    }
    switch (code[0]) {
    case u'P':
    case u'X':
        return OBJ_PROCEDURE;
    case u'S':
        return code == u"SF" ? OBJ_FUNCTION : OBJ_TABLE | OBJ_SYSTEM;
    case u'T':
        return OBJ_TRIGGER;
    case u'U':
        return OBJ_TABLE;
    case u'V':
        return OBJ_VIEW;
    default:
        return 0;
    }
}

} // namespace

CString CSQLSybaseScriptor::OperationDatabase(CDbCommand* command, const SDbObject& object, int operation) {
    const SOperationRow* row = FindOperationRow(operation);
    if (command == nullptr || row == nullptr || (row->flags & OPERATION_IN_OBJECT_DATABASE) == 0 ||
        IsEmptyText(object.schema) || IsEmptyText(GetOperationQuery(operation))) {
        return CString();
    }
    // Where the session is: the database an enclosing operation switched
    // to, else the current one, asked for when it is not known yet.
    CString session = m_operation_database;
    if (session.IsEmpty()) {
        session = GetCurrentDatabase(command);
    }
    // Without knowing where the session is it could not be switched back.
    if (session.IsEmpty() || EqualsNoCase(session, object.schema)) {
        return CString();
    }
    return CString(object.schema);
}

bool CSQLSybaseScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, DWORD flags) {
    ResetSession(command);
    const KQuotedNamesScope quoted_names(*this, command, object);
    const auto run = [&]() {
        if (operation != OP_INDEXES && operation != OP_KEYS) {
            return RunQueriedOperation(command, object, data_set, operation, flags);
        }
        bool runs = false;
        if (!StartCatalogOperation(command, object, data_set, operation, runs)) {
            return false;
        }
        return !runs || ReadIndexList(command, data_set, operation == OP_KEYS);
    };
    const CString database = OperationDatabase(command, object, operation);
    if (database.IsEmpty()) {
        return run();
    }
    // A database the session cannot enter gives no rows of another one's.
    if (!SendUse(command, database, DBEXEC_CLOSE | DBEXEC_QUIET)) {
        return false;
    }
    const CString outer = m_operation_database;
    m_operation_database = database;
    const auto switch_back = [&]() {
        m_operation_database = outer;
        SendUse(command, outer.IsEmpty() ? CurrentDatabase.GetText() : outer.GetString(), DBEXEC_CLOSE | DBEXEC_QUIET);
    };
    bool done = false;
    try {
        done = run();
    } catch (...) {
        switch_back();
        throw;
    }
    switch_back();
    return done;
}

bool CSQLSybaseScriptor::ReadIndexList(CDbCommand* command, SDBDataSet& data_set, bool keys) {
    data_set.Clear();
    const int name_column = data_set.AddColumn(DSV_TEXT, keys ? u"Key Name" : u"Index Name");
    const int table_column = data_set.AddColumn(DSV_TEXT, u"Table");
    const int first_column = data_set.AddColumn(DSV_TEXT, keys ? u"Primary" : u"Clustered");
    const int second_column = data_set.AddColumn(DSV_TEXT, keys ? u"Clustered" : u"Unique");
    const int segment_column = keys ? -1 : data_set.AddColumn(DSV_TEXT, u"Segment");
    for (const SIndexRow& index : catalog_rows::ReadRecords<SIndexRow>(*command, kIndexMap)) {
        const bool clustered =
            (index.status & kIndexStatusClustered) != 0 || (index.status2 & kIndexStatus2Clustered) != 0;
        const int row = data_set.AddRow();
        data_set.SetText(row, name_column, index.name);
        data_set.SetText(row, table_column, index.table);
        if (keys) {
            data_set.SetText(row, first_column,
                             (index.status & kIndexStatusPrimaryKey) != 0 ? u"PRIMARY KEY" : u"UNIQUE");
            data_set.SetText(row, second_column, clustered ? u"CLUSTERED" : u"NONCLUSTERED");
        } else {
            data_set.SetText(row, first_column, clustered ? u"CLUSTERED" : u"NON-CLUSTERED");
            data_set.SetText(row, second_column, (index.status & kIndexStatusUnique) != 0 ? u"UNIQUE" : u"NON-UNIQUE");
            data_set.SetText(row, segment_column, index.segment);
        }
    }
    EndCatalogQuery(command);
    return true;
}

// Every step stands alone: a list the server refuses leaves the others.
bool CSQLSybaseScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                         const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                         DWORD /*flags*/) {
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    SDbObject pattern;
    pattern.Set(database, nullptr, nullptr, nullptr, 0, 0);
    ResetSession(command);
    const KQuotedNamesScope quoted_names(*this, command, pattern);
    LoadObjectList(command, pattern, OP_OBJECTS, GetSupportedObjectTypes());
    try {
        const char16_t* query = GetCatalogQuery(kSystemProceduresQuery);
        if (!IsEmptyText(query) && command->Execute(query, 0)) {
            LoadObjectRows(command, Objects, kSystemProcedureMask);
        }
    } catch (const DBException&) {
    }
    try {
        LoadRowCounts(command, pattern);
    } catch (const DBException&) {
    }
    LoadNamedEntries(command, pattern, OP_DEFAULTS, OBJ_DEFAULT, /*owner_column=*/2, /*name_column=*/1);
    LoadNamedEntries(command, pattern, OP_RULES, OBJ_RULE, /*owner_column=*/2, /*name_column=*/1);
    LoadNamedEntries(command, pattern, OP_USER_TYPES, OBJ_TYPE, /*owner_column=*/1, /*name_column=*/2);
    // The detailed key rows cost as much as the object list: they are read
    // when first asked for (GetForeignKeys), with the same answers.
    DeferForeignKeys(pattern, /*detailed=*/true);
    try {
        LoadSchemaEntries(command, pattern, filters);
    } catch (const DBException&) {
    }
    AddOwnerEntries(Objects, database);
    return true;
}

void CSQLSybaseScriptor::LoadNamedEntries(CDbCommand* command, const SDbObject& pattern, int operation,
                                          OBJECT_TYPE type, int owner_column, int name_column) {
    try {
        const char16_t* query = GetObjectQuery(pattern, operation);
        if (IsEmptyText(query) || !command->Execute(query, 0)) {
            return;
        }
        SDbObject entry;
        while (command->FetchRow(/*trim=*/true)) {
            const CString owner = catalog_values::Text(*command, owner_column);
            const CString name = catalog_values::Text(*command, name_column);
            entry.Init();
            entry.Set(pattern.schema, owner, name, nullptr, type,
                      EqualsNoCase(owner, u"dbo") ? kObjectFlagOwnerOptional : 0);
            Objects.Insert(entry);
        }
        command->CloseCursor();
    } catch (const DBException&) {
    }
}

bool CSQLSybaseScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        OBJECT_TYPE type = ObjectTypeOfCode(row.code.View());
        // A system table is listed only where the mask asks for system objects.
        if ((type & type_mask & OBJ_TYPE_MASK) == 0 || (type & ~type_mask & OBJ_SYSTEM) != 0) {
            continue;
        }
        const bool dbo = EqualsNoCase(row.owner, u"dbo");
        std::int32_t object_flags = 0;
        if (row.system) {
            type |= OBJ_SYSTEM;
            if ((type & OBJ_TYPE_MASK) == OBJ_PROCEDURE && dbo) {
                object_flags |= kObjectFlagSystemRoutine;
            }
        } else if (dbo) {
            object_flags |= kObjectFlagOwnerOptional;
        }
        for (const SStatusFlag& status : kSysstat2Flags) {
            if ((row.sysstat2 & status.status_bit) != 0) {
                object_flags |= status.object_flag;
            }
        }
        entry.Init();
        entry.Set(row.database, row.owner, row.name, nullptr, type, object_flags);
        entry.id = row.id;
        entry.created = row.created;
        entry.altered = row.second;
        cache.Insert(entry);
    }
    return true;
}

const SDbObject* CSQLSybaseScriptor::FindTempObject(const char16_t* name) {
    return FindOrAddTempTable(Objects, name, kObjectFlagTemporary);
}

std::optional<SDbObject> CSQLSybaseScriptor::TempObjectEntry(const char16_t* name) const {
    return TempTableEntry(name, kObjectFlagTemporary);
}

// The temporary database is filled for every object: only the queries about
// "#" tables name it, and a placeholder left in would be sent as it is.
void CSQLSybaseScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& text, int operation) {
    ReplacePlaceholder(text, u"<:TEMP_DB:>", TempDatabase);
    // The logical page size: a global of its own from 12.5 on, where the
    // older one stays at the 2 KB of the virtual pages.
    ReplacePlaceholder(text, u"<:page_size:>", VersionLevel >= 1 ? u"@@maxpagesize" : u"@@pagesize");
    // The LOB compression level came with 15.7.
    if (operation == OP_ASE_TABLE_STORAGE && VersionLevel == 3 && ReleaseMark < 7) {
        text.Replace(u"O.lobcomp_lvl", u"0");
    }
}
