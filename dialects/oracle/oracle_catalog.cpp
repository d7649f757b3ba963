// The Oracle dialect's catalog operations and its object cache. A session is
// in one schema, which stands for the database: the cache holds the objects
// of that schema, the system objects of SYS, the schemas, and the routines
// of the schema's packages as package members (the package their parent,
// the overload their id), which completion lists after "package.".

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/oracle/dialect_oracle.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// ExecFlags: the session reads the DBA views (the connection asks for them
// and the user may read them).
constexpr DWORD kExecDbaViews = 0x2000000;

// What the cache takes from the schema's list and from the system list.
constexpr DWORD kObjectListMask = 0x1FCFE;
constexpr DWORD kSystemObjectMask = 0x2C06;
// What a schema's loaded list keeps for completion.
constexpr DWORD kSchemaListMask = 0x2C06;

// The packages whose bodies do not compile: their packages are marked
// invalid, as calling them fails.
constexpr char16_t kInvalidPackageBodiesQuery[] =
    u"SELECT OBJECT_NAME FROM SYS.<:SYSVIEW:>_OBJECTS WHERE OWNER = '<:owner:>' AND OBJECT_TYPE = 'PACKAGE BODY' "
    u"AND STATUS != 'VALID' ";
// The routines of the schema's packages, a row each: the row of a
// function's return value (position 0) or of a procedure's first argument
// (position 1, sequence 1, or 0 for a procedure without arguments).
constexpr char16_t kPackageRoutinesQuery[] =
    u"SELECT OWNER, PACKAGE_NAME, OBJECT_NAME, POSITION PF, TO_NUMBER (NVL (OVERLOAD, 0)) FROM SYS.ALL_ARGUMENTS "
    u"WHERE OWNER = '<:owner:>' AND PACKAGE_NAME IS NOT NULL AND (POSITION = 0 OR (POSITION = 1 AND SEQUENCE <= "
    u"POSITION))ORDER BY OWNER, PACKAGE_NAME, OBJECT_NAME";
// The same for one package, of another schema, when completion first asks.
constexpr char16_t kOnePackageRoutinesQuery[] =
    u"SELECT OWNER, PACKAGE_NAME, OBJECT_NAME, POSITION PF, TO_NUMBER (NVL (OVERLOAD, 0)) FROM SYS.ALL_ARGUMENTS "
    u"WHERE OWNER = '<:owner:>' AND PACKAGE_NAME = '<:object:>' AND (POSITION = 0 OR (POSITION = 1 AND SEQUENCE <= "
    u"POSITION))ORDER BY OWNER, PACKAGE_NAME, OBJECT_NAME";

// Object-list rows (blocks 1 and 3).
struct SObjectRow {
    CString name;
    CString owner;
    CString type_text;
    std::int32_t system = 0;
    double altered = 0; // OLE date; 0 for NULL
    bool temporary = false;
    CString target; // a synonym's: owner.name[@link]
    double created = 0;
    CString status;
    CString trigger_status;
    bool partitioned = false; // "YES" in the table views
};
constexpr catalog_rows::SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::owner},
    {3, &SObjectRow::type_text, catalog_rows::EConvert::Trimmed},
    // Numbers and dates are read as such: the text reader refuses them.
    {4, &SObjectRow::system, catalog_rows::EConvert::Integer},
    {5, &SObjectRow::altered, catalog_rows::EConvert::Number},
    {6, &SObjectRow::temporary, catalog_rows::EConvert::Letter, 0, u"Y"},
    {7, &SObjectRow::target},
    {8, &SObjectRow::created, catalog_rows::EConvert::Number},
    {9, &SObjectRow::status},
    {10, &SObjectRow::trigger_status},
    {11, &SObjectRow::partitioned, catalog_rows::EConvert::Letter, 0, u"Y"},
};
constexpr int kObjectRowColumns = 11;

// The object type of a type text of the object lists, and the flag it
// carries (a materialized view is a view); 0 for the others (package and
// type bodies, LOBs, ...).
struct STypeText {
    std::u16string_view text;
    OBJECT_TYPE type;
    std::int32_t flags;
};
constexpr STypeText kTypeTexts[] = {
    {u"TABLE", OBJ_TABLE, 0},       {u"VIEW", OBJ_VIEW, 0},
    {u"SYNONYM", OBJ_SYNONYM, 0},   {u"PROCEDURE", OBJ_PROCEDURE, 0},
    {u"FUNCTION", OBJ_FUNCTION, 0}, {u"PACKAGE", OBJ_PACKAGE, 0},
    {u"TRIGGER", OBJ_TRIGGER, 0},   {u"SEQUENCE", OBJ_SEQUENCE, 0},
    {u"TYPE", OBJ_TYPE, 0},         {u"MATERIALIZED VIEW", OBJ_VIEW, COracleScriptor::kObjectFlagMaterialized},
};

// A date column as a whole day number of the OLE calendar; 0 for NULL.
std::int32_t DayNumber(double ole_date) {
    if (ole_date == 0 || !std::isfinite(ole_date)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::floor(ole_date));
}

// The argument rows of block 201 and 213 that describe a routine.
namespace argument_rows {
constexpr int kName = 1, kType = 2, kOverload = 5, kPosition = 6;
} // namespace argument_rows

// The rows of block 25 (operation 204).
struct SRoutineArgument {
    CString routine;
    std::int32_t overload = 0;
    CString argument; // empty for a return value and for a procedure without arguments
    bool named = false;
    std::int32_t position = 0;
    CString type;
    CString direction;
    std::int32_t function = 0; // 1: a function
};
constexpr catalog_rows::SField<SRoutineArgument> kRoutineArgumentMap[] = {
    {1, &SRoutineArgument::routine},
    {2, &SRoutineArgument::overload, catalog_rows::EConvert::Integer},
    {3, &SRoutineArgument::argument},
    {3, &SRoutineArgument::named, catalog_rows::EConvert::NotNull},
    {4, &SRoutineArgument::position, catalog_rows::EConvert::Integer},
    {5, &SRoutineArgument::type},
    {6, &SRoutineArgument::direction},
    {7, &SRoutineArgument::function, catalog_rows::EConvert::Integer},
};

// Column layout cells of operation 204 besides the name.
constexpr int kRoutineKindColumn = COLDESC_LENGTH;    // PF: 1 function, 0 procedure
constexpr int kRoutineOverloadColumn = COLDESC_SCALE; // the overload; 0 when not overloaded

// Rows of block 26 (operation 209).
struct SDependencyRow {
    CString name;
    CString type;
    std::int32_t direction = 0; // 0 referenced by the object, 1 depending on it
};
constexpr catalog_rows::SField<SDependencyRow> kDependencyMap[] = {
    {1, &SDependencyRow::name},
    {2, &SDependencyRow::type},
    {3, &SDependencyRow::direction, catalog_rows::EConvert::Integer},
};

// What tells the members of one package apart: name, overload and kind.
std::u16string MemberKey(const char16_t* name, std::int32_t overload, OBJECT_TYPE type) {
    std::u16string key(TextOrEmpty(name));
    key += u'\x1';
    const std::string digits = std::to_string(overload);
    key.append(digits.begin(), digits.end());
    key += type == OBJ_FUNCTION ? u'F' : u'P';
    return key;
}

// The owner and name of a synonym's target ("owner.name"; a name without
// an owner keeps the synonym's). False for a target over a database link:
// the local dictionary does not describe a remote object, and a local one of
// the same name would be described in its place.
bool SplitSynonymTarget(const SDbObject& synonym, CString& owner, CString& name) {
    const CString target(TextOrEmpty(synonym.parent));
    if (target.IsEmpty() || target.Find(u'@') >= 0) {
        return false;
    }
    const int dot = target.Find(u'.');
    owner = dot < 0 ? CString(synonym.owner) : target.Left(dot);
    name = dot < 0 ? target : target.Mid(dot + 1);
    return !name.IsEmpty();
}

} // namespace

// ---- Catalog operations ------------------------------------------------------------------------------------

bool COracleScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          int operation, DWORD flags) {
    // The readers may run further operations of their own on the object;
    // they see it with its owner.
    SDbObject target = object;
    if (IsEmptyText(target.owner)) {
        target.owner = target.schema;
    }
    ResetSession(command);
    return RunQueriedOperation(command, target, data_set, operation, flags);
}

void COracleScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& text, int /*operation*/) {
    ReplacePlaceholder(text, u"<:SYSVIEW:>", (ExecFlags & kExecDbaViews) != 0 ? u"DBA" : u"ALL");
}

DWORD COracleScriptor::GetSupportedObjectTypes() {
    return kObjectListMask;
}

bool COracleScriptor::FormatPackageRoutines(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (command == nullptr) {
        return true;
    }
    int row = -1;
    CString routine;
    std::int32_t overload = 0;
    std::int32_t function = 0;
    CString arguments;
    const auto finish = [&]() {
        if (row >= 0) {
            data_set.SetText(row, COLDESC_DDL_SUFFIX, arguments);
            data_set.SetText(row, COLDESC_DDL_TYPE, arguments);
        }
    };
    // The members the cache holds already (loaded with the cache, or by an
    // earlier run) are not entered twice.
    std::unordered_set<std::u16string> cached;
    for (const SDbObject& known : MoreObjects) {
        if (IsPackageMember(known, object.owner, object.name)) {
            cached.insert(MemberKey(known.name, known.id, known.GetObjectType()));
        }
    }
    SDbObject member;
    for (const SRoutineArgument& argument :
         catalog_rows::ReadRecords<SRoutineArgument>(*command, kRoutineArgumentMap)) {
        if (row < 0 || argument.routine.View() != routine.View() || argument.overload != overload ||
            argument.function != function) {
            finish();
            routine = argument.routine;
            overload = argument.overload;
            function = argument.function;
            arguments.Empty();
            row = data_set.AddRow();
            data_set.SetText(row, COLDESC_NAME, routine);
            data_set.SetInt(row, kRoutineKindColumn, function);
            data_set.SetInt(row, kRoutineOverloadColumn, overload);
            // Completion finds the member as the cache load would have
            // entered it.
            const OBJECT_TYPE type = function == 1 ? OBJ_FUNCTION : OBJ_PROCEDURE;
            if (cached.insert(MemberKey(routine, overload, type)).second) {
                member.Init();
                member.Set(object.owner, object.owner, routine, object.name, type, kObjectFlagPackageMember);
                member.id = overload;
                MoreObjects.Insert(member);
            }
        }
        // A return value and the row of a procedure without arguments have
        // no name: they are no argument.
        if (!argument.named) {
            continue;
        }
        if (!arguments.IsEmpty()) {
            arguments += u", ";
        }
        arguments += argument.argument;
        arguments += u' ';
        arguments += argument.type;
        if (argument.direction.GetLength() > 0 && ToUpperChar(argument.direction[0]) == u'O') {
            arguments += u" OUT";
        }
    }
    finish();
    EndCatalogQuery(command);
    return true;
}

bool COracleScriptor::FormatDependencies(CDbCommand* command, SDBDataSet& data_set) {
    if (command == nullptr) {
        return true;
    }
    bool references = false;
    bool dependents = false;
    const auto add_heading = [&data_set](const char16_t* heading) {
        data_set.AddRow();
        data_set.SetText(data_set.AddRow(), 0, heading);
        data_set.AddRow();
    };
    for (const SDependencyRow& used : catalog_rows::ReadRecords<SDependencyRow>(*command, kDependencyMap)) {
        if (used.direction == 0 && !references) {
            references = true;
            add_heading(u"References");
        } else if (used.direction != 0 && !dependents) {
            dependents = true;
            add_heading(u"Dependents");
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, 0, used.name);
        data_set.SetText(row, 1, used.type);
    }
    EndCatalogQuery(command);
    return true;
}

// ---- Object cache --------------------------------------------------------------------------------------------

bool COracleScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                      const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                      DWORD /*flags*/) {
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    SDbObject pattern;
    pattern.Set(database, database, nullptr, nullptr, 0, 0);
    ResetSession(command);
    // Each step stands alone: a list the server refuses (a view the user may
    // not read) leaves the others to load.
    LoadObjectList(command, pattern, OP_OBJECTS, kObjectListMask);
    command->CloseCursor();
    LoadObjectList(command, pattern, OP_SYSTEM_OBJECTS_ALT, kSystemObjectMask);
    command->CloseCursor();
    MarkInvalidPackages(command, pattern);
    LoadRowCounts(command, pattern);
    command->CloseCursor();
    LoadSchemaEntries(command, pattern, filters);
    command->CloseCursor();
    LoadPackageRoutines(command, pattern, kPackageRoutinesQuery);
    // The keys cost a look at every constraint of the schema: they are read
    // when first asked for (GetForeignKeys), with the same answers.
    DeferForeignKeys(pattern, /*detailed=*/false);
    return true;
}

void COracleScriptor::MarkInvalidPackages(CDbCommand* command, const SDbObject& pattern) {
    std::unordered_set<std::u16string> invalid;
    try {
        CString query(kInvalidPackageBodiesQuery);
        SubstitutePlaceholders(pattern, query, 0, NAME_WITH_OWNER);
        if (command->Execute(query, 0)) {
            while (command->FetchRow(/*trim=*/true)) {
                invalid.emplace(catalog_values::Text(*command, 1).View());
            }
        }
    } catch (const DBException&) {
    }
    command->CloseCursor();
    if (invalid.empty()) {
        return;
    }
    const std::u16string_view owner(TextOrEmpty(pattern.owner));
    for (const SDbObject& object : Objects) {
        if (object.GetObjectType() == OBJ_PACKAGE && std::u16string_view(object.owner) == owner &&
            invalid.contains(std::u16string(object.name))) {
            // The flags are no part of the cache's order.
            const_cast<SDbObject&>(object).flags |= kObjectFlagInvalid;
        }
    }
}

void COracleScriptor::LoadPackageRoutines(CDbCommand* command, const SDbObject& pattern, const char16_t* query) {
    if (command == nullptr) {
        return;
    }
    try {
        CString text(query);
        SubstitutePlaceholders(pattern, text, 0, NAME_WITH_OWNER);
        if (command->Execute(text, 0)) {
            SDbObject entry;
            while (command->FetchRow(/*trim=*/true)) {
                const CString owner = catalog_values::Text(*command, 1);
                const CString package = catalog_values::Text(*command, 2);
                const CString name = catalog_values::Text(*command, 3);
                // The first row of a function is its return value, at
                // position 0.
                const bool function = catalog_values::WholeNumber(*command, 4, -1) == 0;
                entry.Init();
                entry.Set(owner, owner, name, package, function ? OBJ_FUNCTION : OBJ_PROCEDURE,
                          kObjectFlagPackageMember);
                entry.id = catalog_values::WholeNumber(*command, 5, 0);
                MoreObjects.Insert(entry);
            }
        }
    } catch (const DBException&) {
    }
    command->CloseCursor();
}

bool COracleScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        OBJECT_TYPE type = 0;
        std::int32_t object_flags = 0;
        for (const STypeText& known : kTypeTexts) {
            if (row.type_text.View() == known.text) {
                type = known.type;
                object_flags = known.flags;
                break;
            }
        }
        if ((type & type_mask) == 0) {
            continue;
        }
        if (type == OBJ_TABLE && row.temporary) {
            object_flags |= kObjectFlagTemporaryTable;
        }
        if (row.system != 0) {
            type |= OBJ_SYSTEM;
            if (EqualsNoCase(row.owner, u"sys")) {
                object_flags |= kObjectFlagSysOwned;
            }
        }
        // A status the list does not know (no dictionary row joined) is no
        // sign of an invalid object.
        if (!row.status.IsEmpty() && ToUpperChar(row.status[0]) != u'V') {
            object_flags |= kObjectFlagInvalid;
        }
        if (!row.trigger_status.IsEmpty() && ToUpperChar(row.trigger_status[0]) == u'D') {
            object_flags |= kObjectFlagTriggerDisabled;
        }
        if (row.partitioned) {
            object_flags |= kObjectFlagPartitioned;
        }
        const bool synonym = type == OBJ_SYNONYM;
        if (synonym && row.owner.View() == u"PUBLIC") {
            object_flags |= kObjectFlagPublicSynonym;
        }
        entry.Init();
        entry.Set(row.owner, row.owner, row.name, synonym ? row.target.GetString() : nullptr, type, object_flags);
        entry.created = DayNumber(row.created);
        entry.altered = DayNumber(row.altered);
        cache.Insert(entry);
    }
    return true;
}

// ---- Completion ------------------------------------------------------------------------------------------------

bool COracleScriptor::DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& /*data_set*/,
                                     const char16_t* /*text*/) {
    ScriptText.Empty();
    if (command == nullptr) {
        return true;
    }
    const OBJECT_TYPE type = object.GetObjectType();
    try {
        if (type == OBJ_TABLE || type == OBJ_VIEW) {
            DescribeColumns(command, object);
        } else if (type == OBJ_SYNONYM) {
            CString owner;
            CString name;
            if (SplitSynonymTarget(object, owner, name)) {
                SDbObject table;
                table.Set(owner, owner, name, nullptr, OBJ_TABLE, 0);
                DescribeColumns(command, table);
            }
        } else if (type == OBJ_PROCEDURE || type == OBJ_FUNCTION) {
            DescribeRoutine(command, object);
        } else if (type == OBJ_PACKAGE) {
            DescribePackage(command, object);
        } else if (type == OBJ_SCHEMA) {
            LoadIntelliSenseObjects(command, &object, MoreObjects, kSchemaListMask);
        }
    } catch (const DBException&) {
        // What was read stands; the object is not asked for again.
    }
    command->CloseCursor();
    return true;
}

void COracleScriptor::DescribeColumns(CDbCommand* command, const SDbObject& table) {
    SDbObject target = table;
    if (IsEmptyText(target.owner)) {
        target.owner = target.schema;
    }
    const char16_t* query = GetObjectQuery(target, OP_COLUMNS);
    if (IsEmptyText(query) || !command->Execute(query, 0)) {
        return;
    }
    while (command->FetchRow(/*trim=*/true)) {
        if (!ScriptText.IsEmpty()) {
            ScriptText += u'!';
        }
        ScriptText += catalog_values::Text(*command, 1);
        ScriptText += u'|';
        ScriptText += catalog_values::Text(*command, 2);
    }
}

void COracleScriptor::DescribeRoutine(CDbCommand* command, const SDbObject& routine) {
    SDbObject target = routine;
    if (IsEmptyText(target.owner)) {
        target.owner = target.schema;
    }
    const bool member = (routine.flags & kObjectFlagPackageMember) != 0;
    const char16_t* query = GetObjectQuery(target, member ? OP_ROUTINE_ARGUMENTS : OP_PROCEDURE_PARAMETERS);
    if (!IsEmptyText(query) && command->Execute(query, 0)) {
        while (command->FetchRow(/*trim=*/true)) {
            // A routine that is not overloaded has no overload number: 0,
            // as its cache entry's id.
            if (catalog_values::WholeNumber(*command, argument_rows::kOverload, 0) != routine.id) {
                continue;
            }
            const CString type = catalog_values::Text(*command, argument_rows::kType);
            if (catalog_values::WholeNumber(*command, argument_rows::kPosition, -1) == 0) {
                ScriptText += type;
                continue;
            }
            if (command->IsNull(argument_rows::kName)) {
                continue; // the row of a procedure without arguments
            }
            ScriptText += u'!';
            ScriptText += catalog_values::Text(*command, argument_rows::kName);
            ScriptText += u' ';
            ScriptText += type;
        }
    }
    if (ScriptText.IsEmpty()) {
        ScriptText = u"!";
    }
}

void COracleScriptor::DescribePackage(CDbCommand* command, const SDbObject& package) {
    SDbObject target = package;
    if (IsEmptyText(target.owner)) {
        target.owner = target.schema;
    }
    const auto members_cached = [&]() {
        for (const SDbObject& member : MoreObjects) {
            if (IsPackageMember(member, target.owner, target.name)) {
                return true;
            }
        }
        return false;
    };
    // The cache load read the members of the current schema's packages;
    // another schema's are read once.
    if (CurrentDatabase.View() != std::u16string_view(target.owner) && !members_cached()) {
        LoadPackageRoutines(command, target, kOnePackageRoutinesQuery);
    }
    const char16_t* last = nullptr;
    for (const SDbObject& member : MoreObjects) {
        if (!IsPackageMember(member, target.owner, target.name)) {
            continue;
        }
        // Overloads are neighbours in the cache: each name once.
        if (last != nullptr && std::u16string_view(last) == std::u16string_view(member.name)) {
            continue;
        }
        if (last != nullptr) {
            ScriptText += u'!';
        }
        ScriptText += member.name;
        last = member.name;
    }
}

bool COracleScriptor::IsPackageMember(const SDbObject& object, const char16_t* owner, const char16_t* package) {
    return (object.flags & kObjectFlagPackageMember) != 0 &&
           std::u16string_view(TextOrEmpty(object.parent)) == std::u16string_view(TextOrEmpty(package)) &&
           std::u16string_view(TextOrEmpty(object.owner)) == std::u16string_view(TextOrEmpty(owner));
}

bool COracleScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    if ((object.flags & kObjectFlagPackageMember) != 0) {
        return false;
    }
    if (scope != nullptr) {
        return !IsEmptyText(scope->owner) && EqualsNoCase(scope->owner, object.owner);
    }
    // Schemas whose names differ by case alone are two schemas.
    if ((flags & (0x1 | 0x4)) != 0 && !CurrentDatabase.IsEmpty() &&
        CurrentDatabase.View() == std::u16string_view(TextOrEmpty(object.owner))) {
        return true;
    }
    return (object.flags & kObjectFlagPublicSynonym) != 0 || object.GetObjectType() == OBJ_OWNER_ENTRY;
}
