// The SQL Anywhere and IQ dialect's catalog operations, object cache and
// names.

#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;
using catalog_rows::SField;

// The completion filter bit that asks for the objects reached without an
// owner ("dbo"'s).
constexpr DWORD kFilterOwnerOptional = 0x4;

// What the object cache takes from the object list.
constexpr DWORD kObjectListMask = 0x21C26;

// Object-list rows (operations 2 and 10002).
struct SObjectRow {
    CString name;
    CString owner;
    CString code; // B table, G global temporary table, M materialized view, V view, P procedure, F function, T trigger
    bool system = false;
    std::int32_t id = 0;
    std::int32_t created = 0;
    std::int32_t altered = 0;
    std::int32_t commit_action = -1; // a global temporary table's: 0 ON COMMIT PRESERVE ROWS
};
constexpr int kObjectRowColumns = 8;
constexpr SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::owner},
    {3, &SObjectRow::code, EConvert::Trimmed},
    {4, &SObjectRow::system, EConvert::Positive},
    {6, &SObjectRow::id, EConvert::Integer},
    {7, &SObjectRow::created, EConvert::Integer},
    {8, &SObjectRow::altered, EConvert::Integer},
    {.column = 9, .field = &SObjectRow::commit_action, .convert = EConvert::Integer, .fallback = -1, .optional = true},
};

// Foreign-key rows of the cache (operation 216): the column pairs of a key
// in one text, "a IS b,c IS d".
struct SForeignKeyRow {
    CString role;
    CString owner;
    CString table;
    CString referenced_owner;
    CString referenced_table;
    CString columns;
};
constexpr SField<SForeignKeyRow> kForeignKeyMap[] = {
    {1, &SForeignKeyRow::role},
    {2, &SForeignKeyRow::owner},
    {3, &SForeignKeyRow::table},
    {4, &SForeignKeyRow::referenced_owner},
    {5, &SForeignKeyRow::referenced_table},
    {6, &SForeignKeyRow::columns},
};

// The type and flags of an object-list row's code; type 0 skips the row.
void TypeOfCode(const SObjectRow& row, OBJECT_TYPE& type, std::int32_t& flags) {
    type = 0;
    flags = 0;
    const std::u16string_view code = row.code.View();
    if (code.empty()) {
        return;
    }
    switch (code[0]) {
    case u'B':
        type = OBJ_TABLE;
        return;
    case u'F':
        type = OBJ_FUNCTION;
        return;
    case u'G':
        type = OBJ_TABLE;
        flags = row.commit_action == 0 ? kAnywhereFlagPreserveRows | kAnywhereFlagGlobalTemporary
                                       : kAnywhereFlagGlobalTemporary;
        return;
    case u'M':
        type = OBJ_VIEW;
        flags = kAnywhereFlagMaterialized;
        return;
    case u'P':
        type = code.size() > 1 && code[1] == u'R' ? 0 : OBJ_PROCEDURE;
        return;
    case u'T':
        type = code.size() == 1 ? OBJ_TRIGGER : 0;
        return;
    case u'V':
        type = OBJ_VIEW;
        return;
    default:
        return;
    }
}

} // namespace

// ---- Catalog operations ------------------------------------------------------------------------------------

bool CASASybaseScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, DWORD /*flags*/) {
    // Owners fill the schema list.
    if (operation == OP_DATABASES && GroupsByUser()) {
        operation = OP_USERS;
    }
    return RunQueriedOperation(command, object, data_set, operation);
}

// Owners and their schemas are one and the same here: the template's
// placeholders name the owner, and nothing is the dialect's own.
void CASASybaseScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/,
                                                       int /*operation*/) {
}

// ---- Object cache ------------------------------------------------------------------------------------------

bool CASASybaseScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                         const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                         DWORD /*flags*/) {
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    SDbObject pattern;
    pattern.Set(database, nullptr, nullptr, nullptr, 0, 0);
    LoadObjectList(command, pattern, OP_ASA_ALL_OBJECTS, kObjectListMask);
    // Every owner gets its entry: the objects' schema is their owner, not the
    // database.
    AddOwnerEntries(Objects, nullptr);
    LoadAnywhereForeignKeys(command, pattern);
    return true;
}

bool CASASybaseScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        // Every field is read again but the commit action, which an older
        // list does not have.
        row.commit_action = -1;
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        OBJECT_TYPE type = 0;
        std::int32_t object_flags = 0;
        TypeOfCode(row, type, object_flags);
        if ((type & type_mask & OBJ_TYPE_MASK) == 0) {
            continue;
        }
        if (row.system) {
            type |= OBJ_SYSTEM;
        }
        if (EqualsNoCase(row.owner, u"dbo")) {
            object_flags |= kAnywhereFlagOwnerDbo;
        }
        entry.Init();
        entry.Set(row.owner, row.owner, row.name, nullptr, type, object_flags);
        entry.id = row.id;
        entry.created = row.created;
        entry.altered = row.altered;
        cache.Insert(entry);
    }
    return true;
}

void CASASybaseScriptor::LoadAnywhereForeignKeys(CDbCommand* command, const SDbObject& pattern) {
    try {
        const char16_t* query = GetObjectQuery(pattern, OP_FOREIGN_KEY_LIST);
        if (IsEmptyText(query) || !command->Execute(query, 0)) {
            return;
        }
        auto find_table = [this](const CString& owner, const CString& name) -> const SDbObject* {
            SDbObject key;
            key.Init();
            key.name = name.GetString();
            key.owner = owner.GetString();
            return Objects.FindScoped(key);
        };
        for (const SForeignKeyRow& row : catalog_rows::ReadRecords<SForeignKeyRow>(*command, kForeignKeyMap)) {
            const SDbObject* table = find_table(row.owner, row.table);
            const SDbObject* referenced = find_table(row.referenced_owner, row.referenced_table);
            if (table == nullptr || referenced == nullptr) {
                continue;
            }
            // The pairs read as one list: foreign, primary, foreign, ...
            CString pairs = row.columns;
            pairs.Replace(u" IS ", u",");
            CString columns;
            CString referenced_columns;
            int item = 0;
            int start = 0;
            while (start <= pairs.GetLength()) {
                int comma = pairs.Find(u',', start);
                if (comma < 0) {
                    comma = pairs.GetLength();
                }
                CString part = pairs.Mid(start, comma - start);
                part.Trim();
                CString& list = item % 2 == 0 ? columns : referenced_columns;
                if (!list.IsEmpty()) {
                    list += u',';
                }
                list += part;
                ++item;
                start = comma + 1;
            }
            SForeignKey& key = AddForeignKey(ForeignKeys, row.role, table, referenced);
            key.SetColumns(columns);
            key.SetReferencedColumns(referenced_columns);
        }
        command->CloseCursor();
    } catch (const DBException&) {
    }
}

bool CASASybaseScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    if (scope != nullptr) {
        return !IsEmptyText(scope->owner) && EqualsNoCase(scope->owner, object.owner);
    }
    if (object.GetObjectType() == OBJ_OWNER_ENTRY) {
        return true;
    }
    if (GroupsByUser() && EqualsNoCase(TextOrEmpty(object.owner), CurrentDatabase.GetText())) {
        return true;
    }
    return (flags & kFilterOwnerOptional) != 0 && (object.flags & kAnywhereFlagOwnerDbo) != 0;
}

// ---- Names -------------------------------------------------------------------------------------------------

// The owner goes with the name when asked for, when it is not "dbo" (whose
// objects every user reaches by name alone) and asked for then, and always
// for a system object. An empty owner is never written: ".name" would be no
// name at all.
const char16_t* CASASybaseScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    const bool system = object.IsSystem();
    const bool wanted = (flags & NAME_WITH_OWNER) != 0 ||
                        ((flags & NAME_OWNER_IF_OTHER) != 0 && (object.flags & kAnywhereFlagOwnerDbo) == 0) || system;
    const bool with_owner = wanted && !IsEmptyText(object.owner);
    return WriteQualifiedName(out, with_owner ? object.owner : nullptr, object.name, flags & NAME_QUOTED);
}

// One '@' starts a local variable; "@@" a global one, which the keyword
// table knows.
DWORD CASASybaseScriptor::ClassifyName(const char16_t* text, int length) {
    if (text == nullptr || length < 2) {
        return 0;
    }
    return text[0] == u'@' && text[1] != u'@' ? KW_LOCAL_VARIABLE : 0;
}

bool CASASybaseScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'#' || ch == u'$' || ch == u'@' || ch == u'_';
}
