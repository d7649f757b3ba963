// The ASE dialect's catalog readers (columns, parameters, permissions,
// dependencies, indexes and keys, row identifiers) and its object scripts
// (CREATE, the action statements, execute scripts).
//
// The readers take the query rows through row maps and keep code for what
// the rows mean together: a column's type text and script suffix, a key's
// definition from its column pairs and its status words. Every text the
// server gives back (a default, a check, a view's source) is written as the
// server keeps it; names are quoted as needed, and a name or segment that
// goes into a '...' literal of a system procedure call has its apostrophes
// doubled. No generated text has a fixed capacity: a key list or a binding
// list is written whole however long it grows.

#include <algorithm>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/sybase/dialect_sybase.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;
using catalog_rows::SField;

// Column and parameter rows (operations 200 to 202). Precision and scale are
// NULL for the types that take none (kNone).
constexpr std::int32_t kNone = -1;
struct SColumnRow {
    CString name;
    CString type_name;
    std::int32_t length = 0;
    std::int32_t variable = 0;
    std::int32_t precision = kNone;
    std::int32_t scale = kNone;
    std::int32_t id = 0;
    std::int32_t user_type = 0;
    std::int32_t status = 0;
    std::int32_t status2 = 0;
};
constexpr SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name},
    {2, &SColumnRow::type_name, EConvert::Trimmed},
    {4, &SColumnRow::length, EConvert::Integer},
    {5, &SColumnRow::variable, EConvert::Integer},
    {6, &SColumnRow::precision, EConvert::Integer, kNone},
    {7, &SColumnRow::scale, EConvert::Integer, kNone},
    {8, &SColumnRow::id, EConvert::Integer},
    {9, &SColumnRow::user_type, EConvert::Integer},
    {10, &SColumnRow::status, EConvert::Integer},
    {.column = 11, .field = &SColumnRow::status2, .convert = EConvert::Integer, .optional = true},
};

// Defaults (operation 206), checks (205) and rules (207): an object, the
// column it belongs to (0 for a check of the table), a text, the object's id.
struct SConstraintRow {
    CString name;
    std::int32_t column = 0;
    CString text;
    std::int32_t id = 0;
};
constexpr SField<SConstraintRow> kConstraintMap[] = {
    {1, &SConstraintRow::name, EConvert::Trimmed},
    {2, &SConstraintRow::column, EConvert::Integer},
    {3, &SConstraintRow::text},
    {4, &SConstraintRow::id, EConvert::Integer},
};
// Computed columns (operation 10000).
struct SComputedRow {
    std::int32_t column = 0;
    CString text;
};
constexpr SField<SComputedRow> kComputedMap[] = {
    {1, &SComputedRow::column, EConvert::Integer},
    {2, &SComputedRow::text},
};

// Permission rows (operation 208).
struct SPermissionRow {
    std::int32_t protect_type = 0;
    std::int32_t action = 0;
    std::int32_t user_id = 0;
    CString action_name;
    CString user;
    CString column;
    bool has_column = false;
    CString grantor;
};
constexpr SField<SPermissionRow> kPermissionMap[] = {
    {1, &SPermissionRow::protect_type, EConvert::Integer}, {2, &SPermissionRow::action, EConvert::Integer},
    {3, &SPermissionRow::user_id, EConvert::Integer},      {4, &SPermissionRow::action_name, EConvert::Trimmed},
    {5, &SPermissionRow::user, EConvert::Trimmed},         {6, &SPermissionRow::column, EConvert::Trimmed},
    {6, &SPermissionRow::has_column, EConvert::NotNull},   {7, &SPermissionRow::grantor, EConvert::Trimmed},
};

// Index details (operation 10007), in the order of the key query's rows.
struct SIndexDetailRow {
    CString name;
    std::int32_t status = 0;
    std::int32_t status2 = 0;
    CString segment;
    std::int32_t index_id = 0;
    std::int32_t table_id = 0;
    std::int32_t fill_factor = 0;
    std::int32_t max_rows_per_page = 0;
};
constexpr SField<SIndexDetailRow> kIndexDetailMap[] = {
    {1, &SIndexDetailRow::name, EConvert::Trimmed},        {2, &SIndexDetailRow::status, EConvert::Integer},
    {3, &SIndexDetailRow::status2, EConvert::Integer},     {4, &SIndexDetailRow::segment, EConvert::Trimmed},
    {5, &SIndexDetailRow::index_id, EConvert::Integer},    {6, &SIndexDetailRow::table_id, EConvert::Integer},
    {7, &SIndexDetailRow::fill_factor, EConvert::Integer}, {8, &SIndexDetailRow::max_rows_per_page, EConvert::Integer},
};

// Foreign keys of a table (operation 10001).
struct SForeignKeyRow {
    CString name;
    std::int32_t id = 0;
    CString referenced_database;
    CString referenced_owner;
    CString referenced_table;
    CString columns;
    CString referenced_columns;
};
constexpr SField<SForeignKeyRow> kForeignKeyMap[] = {
    {1, &SForeignKeyRow::name, EConvert::Trimmed},
    {2, &SForeignKeyRow::id, EConvert::Integer},
    {3, &SForeignKeyRow::referenced_database, EConvert::Trimmed},
    {4, &SForeignKeyRow::referenced_owner, EConvert::Trimmed},
    {5, &SForeignKeyRow::referenced_table, EConvert::Trimmed},
    {6, &SForeignKeyRow::columns},
    {7, &SForeignKeyRow::referenced_columns},
};

// Storage attributes of a table (operation 10008). The size attributes are
// NULL (kNone) where the server keeps none.
struct SStorageRow {
    std::int32_t sysstat2 = 0;
    std::int32_t sysstat3 = 0;
    std::int32_t lob_compression = 0;
    CString segment;
    bool has_segment = false;
    std::int32_t max_rows_per_page = kNone;
    std::int32_t expected_row_size = kNone;
    std::int32_t reserve_page_gap = kNone;
    std::int32_t identity_gap = kNone;
};
constexpr SField<SStorageRow> kStorageMap[] = {
    {2, &SStorageRow::sysstat2, EConvert::Integer},
    {3, &SStorageRow::sysstat3, EConvert::Integer},
    {4, &SStorageRow::lob_compression, EConvert::Integer},
    {8, &SStorageRow::segment, EConvert::Trimmed},
    {8, &SStorageRow::has_segment, EConvert::NotNull},
    {9, &SStorageRow::max_rows_per_page, EConvert::Integer, kNone},
    {10, &SStorageRow::expected_row_size, EConvert::Integer, kNone},
    {11, &SStorageRow::reserve_page_gap, EConvert::Integer, kNone},
    {12, &SStorageRow::identity_gap, EConvert::Integer, kNone},
};

// The remote object of a proxy table (query 256).
struct SProxyRow {
    CString location;
    std::int32_t kind = 1; // object_info2: 1 (or NULL) a table, else a procedure
};
constexpr SField<SProxyRow> kProxyMap[] = {
    {1, &SProxyRow::location},
    {4, &SProxyRow::kind, EConvert::Integer, 1},
};

// User type ids: above this a type of the database's own; 80 timestamp;
// the types whose length the column's length gives (34 and 35 count
// two bytes a character).
constexpr std::int32_t kLastSystemType = 100;
constexpr std::int32_t kTypeTimestamp = 80;
constexpr std::int32_t kTypeChar = 1;
constexpr std::int32_t kLengthTypes[] = {1, 2, 3, 4, 24, 25, 34, 35};
constexpr std::int32_t kVariableTypes[] = {3, 24, 34};
constexpr std::int32_t kWideTypes[] = {34, 35};

// Column status bits, and the status2 of an output parameter.
constexpr std::int32_t kStatusNullable = 0x8, kStatusIdentity = 0x80;
constexpr std::int32_t kStatus2Output = 2;

// Index status words.
constexpr std::int32_t kIndexIgnoreDupKey = 0x1, kIndexUnique = 0x2, kIndexIgnoreDupRow = 0x4;
constexpr std::int32_t kIndexClustered = 0x10, kIndexAllowDupRow = 0x40, kIndexSortedData = 0x200;
constexpr std::int32_t kIndexPrimaryKey = 0x800;
constexpr std::int32_t kIndex2Constraint = 0x2, kIndex2Clustered = 0x200;

// Table status words.
constexpr std::int32_t kLockAllPages = 0x2000, kLockDataPages = 0x4000, kLockDataRows = 0x8000;
constexpr std::int32_t kCompressRow = 0x1000, kCompressPage = 0x2000, kCompressLob = 0x800;

// The index layout's own columns: the clustering word, the fill-factor
// statement and the order key of the rows.
constexpr int kIndexClusteredColumn = 3;
constexpr int kIndexFillFactorColumn = 10;
constexpr int kIndexOrderColumn = 11;
constexpr int kOrderPrimaryKey = 0, kOrderUnique = 1, kOrderIndex = 3;
// Key column pairs of the key query: 31 (name, order).
constexpr int kKeyColumnPairs = 31;

// The dependency layout's columns.
constexpr int kDependencyName = 0, kDependencyType = 1, kDependencyColumn = 2;

// Object flags (the temporary mark is the dialect's own).
constexpr std::int32_t kObjectFlagProxy = 0x80, kObjectFlagExisting = 0x100;
constexpr std::int32_t kObjectFlagChained = 0x200, kObjectFlagAnyMode = 0x400;

// The action statements.
constexpr const char16_t* kDropIfExists =
    u"IF OBJECT_ID ('<:[owner.object]:>') IS NOT NULL\n\tDROP <:object_type:> <:[owner.object]:>";
// The index of that name on its own table: sysindexes names the indexes of
// every table, and keeps the names as they are, without quotes.
constexpr const char16_t* kDropIndex = u"IF EXISTS (SELECT name FROM sysindexes WHERE name = '<:object:>' AND id = "
                                       u"OBJECT_ID('<:[table]:>'))\n\tDROP INDEX <:[table]:>.<:[object]:>";

constexpr const char16_t* kNoSourceText = u"Cannot retrieve source text for database object";

bool Contains(const std::int32_t* first, const std::int32_t* last, std::int32_t value) {
    return std::find(first, last, value) != last;
}

// A text for a '...' literal: its apostrophes doubled.
CString LiteralText(const CString& text) {
    CString literal(text);
    literal.Replace(u"'", u"''");
    return literal;
}

void AppendJoined(CString& list, const char16_t* separator, const CString& item) {
    if (!list.IsEmpty()) {
        list += separator;
    }
    list += item;
}

// The result row of a column id; -1 when none.
int RowOfColumn(const SDBDataSet& data_set, std::int32_t column) {
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (data_set.GetIntOrZero(row, COLDESC_NUMBER) == column) {
            return row;
        }
    }
    return -1;
}

void AppendCell(SDBDataSet& data_set, int row, int column, const char16_t* separator, const CString& text) {
    CString joined(TextOrEmpty(data_set.GetText(row, column)));
    AppendJoined(joined, separator, text);
    data_set.SetText(row, column, joined);
}

void AddColumnFlags(SDBDataSet& data_set, int row, std::int32_t flags) {
    data_set.SetInt(row, COLDESC_FLAGS, data_set.GetIntOrZero(row, COLDESC_FLAGS) | flags);
}

// The unsigned types as the catalog names them, and as a script writes them.
CString UnsignedTypeName(const CString& name) {
    if (name.IsEmpty() || name[0] != u'U') {
        return name;
    }
    for (const auto& [stored, written] :
         {std::pair{u"UINT", u"UNSIGNED INT"}, std::pair{u"UBIGINT", u"UNSIGNED BIGINT"},
          std::pair{u"USMALLINT", u"UNSIGNED SMALLINT"}}) {
        if (EqualsNoCase(name, stored)) {
            return CString(written);
        }
    }
    return name;
}

// A column's or parameter's type, length, scale and flags into its result
// row; returns the type as a script writes it ("varchar (30)").
CString ReadColumnType(const SColumnRow& column, SDBDataSet& data_set, int row) {
    const bool user_defined = column.user_type > kLastSystemType;
    const bool timestamp = column.user_type == kTypeTimestamp;
    CString type_name = UnsignedTypeName(column.type_name);
    if (!user_defined && !timestamp) {
        type_name = InKeywordCase(type_name);
    }
    std::int32_t length = 0;
    std::int32_t scale = 0;
    if (user_defined) {
        // The type's own definition carries its length.
    } else if (column.variable != 0 ||
               Contains(std::begin(kVariableTypes), std::end(kVariableTypes), column.user_type)) {
        if (Contains(std::begin(kLengthTypes), std::end(kLengthTypes), column.user_type)) {
            length = column.length;
            if (Contains(std::begin(kWideTypes), std::end(kWideTypes), column.user_type)) {
                length /= 2;
            }
        }
    } else if (column.user_type == kTypeChar) {
        length = column.length;
    } else {
        if (column.precision != kNone) {
            length = column.precision;
        }
        if (column.scale != kNone) {
            scale = column.scale;
        }
    }
    std::int32_t flags = 0;
    if (timestamp) {
        flags |= COLUMN_FLAG_TIMESTAMP;
    }
    if ((column.status & kStatusNullable) == 0) {
        flags |= COLUMN_FLAG_NOT_NULL;
    }
    if ((column.status & kStatusIdentity) != 0) {
        flags |= COLUMN_FLAG_IDENTITY;
    }
    if (user_defined) {
        flags |= COLUMN_FLAG_USER_TYPE;
    }
    if (column.status2 == kStatus2Output) {
        flags |= COLUMN_FLAG_OUTPUT;
    }
    data_set.SetText(row, COLDESC_TYPE, type_name);
    data_set.SetInt(row, COLDESC_LENGTH, length);
    data_set.SetInt(row, COLDESC_SCALE, scale);
    data_set.SetInt(row, COLDESC_FLAGS, flags);

    CString text = type_name;
    if (length != 0) {
        text += u" (";
        AppendInt(text, length);
        if (scale != 0) {
            text += u',';
            AppendInt(text, scale);
        }
        text += u')';
    }
    return text;
}

// A default as the catalog keeps it: "DEFAULT value" for one declared with
// its column (the value returned), a CREATE DEFAULT for a default object
// bound to it (null returned).
bool InlineDefault(const CString& stored, CString& value) {
    CString text(stored);
    text.Trim();
    constexpr int kWordLength = 7;
    if (text.GetLength() < kWordLength || !EqualsNoCase(text.Left(kWordLength), u"DEFAULT") ||
        (text.GetLength() > kWordLength && !IsWhiteSpace(text[kWordLength]) && text[kWordLength] != u'(' &&
         text[kWordLength] != u'\'')) {
        return false;
    }
    value = text.Mid(kWordLength);
    value.TrimLeft();
    return true;
}

// The text begins with the word, in any letter case.
bool StartsWithWord(const char16_t* text, const char16_t* word) {
    const int length = static_cast<int>(TextLength(word));
    for (int index = 0; index < length; ++index) {
        if (text[index] == u'\0' || ToUpperChar(text[index]) != ToUpperChar(word[index])) {
            return false;
        }
    }
    const char16_t next = text[length];
    return next == u'\0' || IsWhiteSpace(next) || next == u'(';
}

// The server names a constraint it was not given a name for after the
// object it belongs to: the object's id in decimal stands in the name.
bool IsServerNamed(const CString& name, std::int32_t id) {
    if (id <= 0) {
        return false;
    }
    CString digits;
    AppendInt(digits, id);
    return name.Find(digits) >= 0;
}

// The storage clause of an index or key: "\n\tWITH" and its options when it
// has any, and the segment it lives on.
CString IndexStorageClause(const SIndexDetailRow& detail) {
    CString options;
    auto add = [&](const char16_t* keyword, bool set, std::int32_t value = 0) {
        if (!set) {
            return;
        }
        CString item;
        AppendKeyword(item, keyword);
        if (value != 0) {
            AppendInt(item, value);
        }
        AppendJoined(options, u", ", item);
    };
    add(u"FILLFACTOR = ", detail.fill_factor != 0, detail.fill_factor);
    add(u"MAX_ROWS_PER_PAGE = ", detail.max_rows_per_page != 0, detail.max_rows_per_page);
    add(u"IGNORE_DUP_KEY", (detail.status & kIndexIgnoreDupKey) != 0);
    add(u"SORTED_DATA", (detail.status & kIndexSortedData) != 0);
    add(u"IGNORE_DUP_ROW", (detail.status & kIndexIgnoreDupRow) != 0);
    add(u"ALLOW_DUP_ROW", (detail.status & kIndexAllowDupRow) != 0);
    CString clause;
    if (!options.IsEmpty()) {
        AppendKeyword(clause, u"\n\tWITH ");
        clause += options;
    }
    AppendKeyword(clause, u" ON '");
    clause += LiteralText(detail.segment);
    clause += u'\'';
    return clause;
}

// The statement that keeps an index's fill factor for its later rebuilds;
// empty without one. The procedure takes "table.index" in one literal, each
// part quoted as the server reads a name from text (`target`).
CString FillFactorStatement(const CString& target, const SIndexDetailRow& detail) {
    CString statement;
    if (detail.fill_factor == 0) {
        return statement;
    }
    statement = u"sp_chgattribute '";
    statement += LiteralText(target);
    statement += u"', 'fillfactor', ";
    AppendInt(statement, detail.fill_factor);
    return statement;
}

} // namespace

// ---- Reading the operations ----------------------------------------------------------------------------

bool CSQLSybaseScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool runs) {
    switch (operation) {
    case OP_COLUMNS:
        return !runs || ReadColumns(command, object, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        return !runs || ReadParameters(command, data_set);
    case OP_PERMISSIONS:
        return !runs || ReadPermissions(command, data_set);
    case OP_DEPENDENCIES:
        return !runs || ReadDependencies(command, data_set);
    case OP_INDEX_LAYOUT:
        return !runs || ReadIndexes(command, object, data_set);
    case OP_KEY_COLUMNS:
        return command != nullptr && ReadKeyColumns(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CSQLSybaseScriptor::ReadSubQuery(CDbCommand* command, const SDbObject& object, int operation,
                                      const std::function<void()>& read) {
    const char16_t* query = GetObjectQuery(object, operation);
    if (IsEmptyText(query)) {
        return true;
    }
    if (!ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    read();
    EndCatalogQuery(command);
    return true;
}

bool CSQLSybaseScriptor::ReadNumberedQuery(CDbCommand* command, const SDbObject& object, int number, int operation,
                                           const std::function<void()>& read) {
    const char16_t* query = GetCatalogQuery(number);
    if (IsEmptyText(query) || command == nullptr) {
        return false;
    }
    // The queries name the object's database; an object without one is the
    // current database's.
    SDbObject in_database = object;
    if (IsEmptyText(object.schema) && !CurrentDatabase.IsEmpty()) {
        in_database.schema = CurrentDatabase.GetText();
    }
    CString text(query);
    SubstitutePlaceholders(in_database, text, operation, NAME_WITH_OWNER);
    if (!ExecuteCatalogQuery(command, text, 0)) {
        return false;
    }
    read();
    EndCatalogQuery(command);
    return true;
}

// ---- Columns and parameters --------------------------------------------------------------------------------

bool CSQLSybaseScriptor::ReadColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const std::vector<SColumnRow> columns = catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this);
    EndCatalogQuery(command);
    for (const SColumnRow& column : columns) {
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        data_set.SetInt(row, COLDESC_NUMBER, column.id);
        data_set.SetText(row, COLDESC_DDL_TYPE, ReadColumnType(column, data_set, row));
    }
    if ((OperationFlags & SCRIPT_PLAIN_COLUMNS) != 0) {
        return true;
    }
    AddColumnConstraints(command, object, data_set);

    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const std::int32_t flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
        const char16_t* value = data_set.GetText(row, COLDESC_DEFAULT);
        CString suffix;
        if ((flags & COLUMN_FLAG_COMPUTED) != 0) {
            // No type stands between: the name's padding is the blank. The
            // catalog keeps the definition with its AS; one kept without
            // gets it, or the line would read as a column of that type.
            if (!StartsWithWord(TextOrEmpty(value), u"AS")) {
                AppendKeyword(suffix, u"AS ");
            }
            suffix += TextOrEmpty(value);
            data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
            continue;
        }
        if (!IsEmptyText(value)) {
            AppendKeyword(suffix, u" DEFAULT ");
            suffix += value;
        }
        if ((flags & COLUMN_FLAG_IDENTITY) != 0 && (flags & COLUMN_FLAG_USER_TYPE) == 0) {
            AppendKeyword(suffix, u" IDENTITY");
        }
        if ((flags & COLUMN_FLAG_TIMESTAMP) == 0) {
            AppendKeyword(suffix, (flags & COLUMN_FLAG_NOT_NULL) != 0 ? u" NOT NULL" : u" NULL");
        }
        const char16_t* checks = data_set.GetText(row, COLDESC_CHECKS);
        if (!IsEmptyText(checks)) {
            suffix += u' ';
            suffix += checks;
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
    return true;
}

// Each step stands alone: a query the server refuses (a login without the
// right to read syscomments) leaves the others' findings in place.
void CSQLSybaseScriptor::AddColumnConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    try {
        ReadSubQuery(command, object, OP_COLUMN_DEFAULTS, [&] {
            for (const SConstraintRow& def : catalog_rows::ReadRecords<SConstraintRow>(*command, kConstraintMap)) {
                const int row = RowOfColumn(data_set, def.column);
                if (row < 0) {
                    continue;
                }
                CString value;
                if (InlineDefault(def.text, value)) {
                    data_set.SetText(row, COLDESC_DEFAULT, value);
                } else {
                    data_set.SetText(row, COLDESC_DEFAULT_NAME, def.name);
                }
                AddColumnFlags(data_set, row, COLUMN_FLAG_HAS_DEFAULT);
            }
        });
    } catch (const DBException&) {
    }

    try {
        ReadSubQuery(command, object, OP_TABLE_CHECKS, [&] {
            // A long check comes in several rows of one constraint id.
            std::vector<SConstraintRow> checks;
            for (SConstraintRow& part : catalog_rows::ReadRecords<SConstraintRow>(*command, kConstraintMap, this,
                                                                                  /*trim=*/false)) {
                if (!checks.empty() && checks.back().id == part.id) {
                    checks.back().text += part.text;
                } else {
                    checks.push_back(std::move(part));
                }
            }
            for (SConstraintRow& check : checks) {
                check.text.Trim();
                const int row = check.column != 0 ? RowOfColumn(data_set, check.column) : -1;
                if (row >= 0) {
                    AppendCell(data_set, row, COLDESC_CHECKS, u" ", check.text);
                } else if (data_set.GetRowCount() > 0) {
                    AppendCell(data_set, 0, COLDESC_TABLE_CHECKS, u",\n\t", check.text);
                }
            }
        });
    } catch (const DBException&) {
    }

    try {
        ReadSubQuery(command, object, OP_COLUMN_RULES, [&] {
            for (const SConstraintRow& rule : catalog_rows::ReadRecords<SConstraintRow>(*command, kConstraintMap)) {
                const int row = RowOfColumn(data_set, rule.column);
                if (row >= 0 && !rule.name.IsEmpty()) {
                    data_set.SetText(row, COLDESC_RULE, rule.name);
                }
            }
        });
    } catch (const DBException&) {
    }

    try {
        ReadSubQuery(command, object, OP_ASE_COMPUTED_COLUMNS, [&] {
            for (const SComputedRow& computed :
                 catalog_rows::ReadRecords<SComputedRow>(*command, kComputedMap, this, /*trim=*/false)) {
                const int row = RowOfColumn(data_set, computed.column);
                if (row < 0) {
                    continue;
                }
                CString text(TextOrEmpty(data_set.GetText(row, COLDESC_DEFAULT)));
                text += computed.text;
                data_set.SetText(row, COLDESC_DEFAULT, text);
                AddColumnFlags(data_set, row, COLUMN_FLAG_COMPUTED);
            }
        });
    } catch (const DBException&) {
    }
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & COLUMN_FLAG_COMPUTED) != 0) {
            CString text(TextOrEmpty(data_set.GetText(row, COLDESC_DEFAULT)));
            text.Trim();
            data_set.SetText(row, COLDESC_DEFAULT, text);
        }
    }
}

bool CSQLSybaseScriptor::ReadParameters(CDbCommand* command, SDBDataSet& data_set) {
    const std::vector<SColumnRow> parameters = catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this);
    EndCatalogQuery(command);
    for (const SColumnRow& parameter : parameters) {
        // The other rows of a routine are its result columns.
        if (parameter.name.IsEmpty() || parameter.name[0] != u'@') {
            continue;
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, parameter.name);
        data_set.SetInt(row, COLDESC_NUMBER, parameter.id);
        CString text = parameter.name;
        text += u' ';
        text += ReadColumnType(parameter, data_set, row);
        data_set.SetText(row, COLDESC_DDL_TYPE, text);
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & COLUMN_FLAG_OUTPUT) != 0) {
            AppendKeyword(text, u" OUT");
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, text);
    }
    return true;
}

// ---- Permissions and dependencies ------------------------------------------------------------------------

// A grant on several columns comes as one row per column, together.
bool CSQLSybaseScriptor::ReadPermissions(CDbCommand* command, SDBDataSet& data_set) {
    const std::vector<SPermissionRow> rows = catalog_rows::ReadRecords<SPermissionRow>(*command, kPermissionMap);
    EndCatalogQuery(command);
    const SPermissionRow* group = nullptr;
    int row = -1;
    for (const SPermissionRow& permission : rows) {
        if (group == nullptr || group->protect_type != permission.protect_type || group->action != permission.action ||
            group->user_id != permission.user_id) {
            group = &permission;
            row = data_set.AddRow();
            const char16_t* kind = permission.protect_type == 0   ? u"GRANT WITH GRANT"
                                   : permission.protect_type == 1 ? u"GRANT"
                                   : permission.protect_type == 2 ? u"REVOKE"
                                                                  : u"";
            data_set.SetText(row, PERM_KIND, kind);
            data_set.SetText(row, PERM_ACTION, InKeywordCase(permission.action_name));
            data_set.SetText(row, PERM_GRANTEE, permission.user);
            data_set.SetText(row, PERM_GRANTOR, permission.grantor);
            data_set.SetInt(row, PERM_GRANT_OPTION, 0);
        }
        if (permission.has_column) {
            AppendCell(data_set, row, PERM_COLUMNS, u", ", permission.column);
        }
    }
    return true;
}

// sp_depends answers with what the object uses, then what uses it; a
// result without columns is a message that there is nothing.
bool CSQLSybaseScriptor::ReadDependencies(CDbCommand* command, SDBDataSet& data_set) {
    bool copied = false;
    bool first = true;
    bool more = true;
    while (more) {
        const int columns = command->GetColumnCount();
        if (columns > 0) {
            if (!first) {
                data_set.AddRow();
            }
            data_set.SetText(data_set.AddRow(), kDependencyName, first ? u"References" : u"Dependents");
            data_set.AddRow();
            while (command->FetchRow(/*trim=*/true)) {
                copied = true;
                const int row = data_set.AddRow();
                data_set.SetText(row, kDependencyName, catalog_values::Text(*command, 1));
                if (columns >= 2) {
                    data_set.SetText(row, kDependencyType, catalog_values::Text(*command, 2));
                }
                if (columns == 3) {
                    data_set.SetText(row, kDependencyColumn, catalog_values::Text(*command, 3));
                }
            }
        }
        first = false;
        more = command->MoreResults();
    }
    EndCatalogQuery(command);
    if (!copied) {
        data_set.ClearRows();
    }
    return true;
}

// ---- Indexes and keys ----------------------------------------------------------------------------------------

CString CSQLSybaseScriptor::QuoteOwnerAndName(const char16_t* owner_and_name) {
    const CString whole(TextOrEmpty(owner_and_name));
    const int dot = whole.Find(u'.');
    if (dot < 0) {
        return QuoteIdentifier(whole.View(), u'\0');
    }
    CString quoted = QuoteIdentifier(whole.Left(dot).View(), u'\0');
    quoted += u'.';
    quoted += QuoteIdentifier(whole.Mid(dot + 1).View(), u'\0');
    return quoted;
}

SDbObject CSQLSybaseScriptor::TableOf(const SDbObject& object) const {
    SDbObject table = object;
    if (object.GetObjectType() == OBJ_INDEX && !IsEmptyText(object.parent)) {
        table.name = object.parent;
        table.type = OBJ_TABLE;
    }
    return table;
}

CString CSQLSybaseScriptor::QuoteNameList(const CString& names, bool quoted) {
    CString list;
    int start = 0;
    while (start <= names.GetLength()) {
        int comma = names.Find(u',', start);
        if (comma < 0) {
            comma = names.GetLength();
        }
        CString part = names.Mid(start, comma - start);
        part.Trim();
        if (!part.IsEmpty()) {
            AppendJoined(list, u", ", quoted ? QuoteIdentifier(part.View(), u'\0') : part);
        }
        start = comma + 1;
    }
    return list;
}

bool CSQLSybaseScriptor::ReadIdentityColumns(CDbCommand* command, const SDbObject& object,
                                             std::vector<CString>& columns) {
    return ReadNumberedQuery(command, object, kIdentityColumnsQuery, 0, [&] {
        while (command->FetchRow(/*trim=*/true)) {
            columns.push_back(catalog_values::Text(*command, 1));
        }
    });
}

// The key query gives each index's columns as pairs of name and order, the
// detail query its name and status words, both in index id order.
bool CSQLSybaseScriptor::ReadIndexes(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    struct SKeyList {
        CString names;  // as the catalog names them, joined by ", "
        CString quoted; // quoted as needed, for the definition
    };
    std::vector<SKeyList> lists;
    const int column_count = command->GetColumnCount();
    while (command->FetchRow(/*trim=*/true)) {
        SKeyList& list = lists.emplace_back();
        for (int pair = 0; pair < kKeyColumnPairs && 2 * pair + 2 <= column_count; ++pair) {
            const int name_column = 2 * pair + 1;
            if (command->IsNull(name_column)) {
                break;
            }
            const CString name = catalog_values::Text(*command, name_column);
            const CString order = catalog_values::Text(*command, name_column + 1);
            const bool descending = !order.IsEmpty() && order[0] != u'A';
            CString item = name;
            CString quoted = QuoteIdentifier(name.View(), u'\0');
            if (descending) {
                item += u" DESC";
                quoted += u" DESC";
            }
            AppendJoined(list.names, u", ", item);
            AppendJoined(list.quoted, u", ", quoted);
        }
    }
    EndCatalogQuery(command);

    std::vector<SIndexDetailRow> details;
    if (!ReadSubQuery(command, object, OP_ASE_INDEX_DETAILS,
                      [&] { details = catalog_rows::ReadRecords<SIndexDetailRow>(*command, kIndexDetailMap, this); })) {
        return false;
    }

    const DWORD flags = OperationFlags;
    const bool storage = (flags & SCRIPT_PHYSICAL) != 0;
    const SDbObject table = TableOf(object);
    CString table_name;
    FormatQualifiedName(table, table_name, flags | NAME_QUOTED);
    struct SIndexEntry {
        CString name;
        const char16_t* kind;
        bool clustered;
        bool unique;
        bool generated;
        CString columns;
        CString ddl;
        CString fill_factor;
        int order;
    };
    std::vector<SIndexEntry> entries;
    const int count = static_cast<int>(std::min(lists.size(), details.size()));
    for (int index = 0; index < count; ++index) {
        const SIndexDetailRow& detail = details[index];
        const bool constraint = (detail.status2 & kIndex2Constraint) != 0;
        const bool primary = constraint && (detail.status & kIndexPrimaryKey) != 0;
        const bool clustered = (detail.status & kIndexClustered) != 0 || (detail.status2 & kIndex2Clustered) != 0;
        const bool unique = (detail.status & kIndexUnique) != 0;
        const char16_t* kind = primary ? u"PRIMARY KEY" : constraint ? u"UNIQUE" : u"INDEX";
        const int order = primary ? kOrderPrimaryKey : constraint ? kOrderUnique : kOrderIndex;
        const bool generated = constraint && IsServerNamed(detail.name, detail.table_id);
        const CString name = QuoteIdentifier(detail.name.View(), u'\0');

        CString ddl;
        if (constraint) {
            if (!generated) {
                AppendKeyword(ddl, u"CONSTRAINT ");
                ddl += name;
                ddl += u' ';
            }
            AppendKeyword(ddl, kind);
            if (!primary && clustered) {
                AppendKeyword(ddl, u" CLUSTERED");
            } else if (primary && !clustered) {
                AppendKeyword(ddl, u" NONCLUSTERED");
            }
        } else {
            AppendKeyword(ddl, u"CREATE ");
            if (unique) {
                AppendKeyword(ddl, u"UNIQUE ");
            }
            AppendKeyword(ddl, clustered ? u"CLUSTERED" : u"NONCLUSTERED");
            AppendKeyword(ddl, u" INDEX ");
            ddl += name;
            AppendKeyword(ddl, u"\n\tON ");
            ddl += table_name;
        }
        ddl += u" (";
        ddl += lists[index].quoted;
        ddl += u')';
        CString fill_factor;
        if (storage) {
            ddl += IndexStorageClause(detail);
            CString target = QuoteIdentifier(TextOrEmpty(table.name), u'\0');
            target += u'.';
            target += name;
            fill_factor = FillFactorStatement(target, detail);
        }
        entries.push_back(SIndexEntry{detail.name, kind, clustered, unique, generated, lists[index].names,
                                      std::move(ddl), std::move(fill_factor), order});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SIndexEntry& a, const SIndexEntry& b) { return a.order < b.order; });
    for (const SIndexEntry& entry : entries) {
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, entry.name);
        data_set.SetText(row, INDEX_TABLE, table_name);
        data_set.SetText(row, INDEX_KIND, entry.kind);
        data_set.SetText(row, kIndexClusteredColumn, entry.clustered ? u"CLUSTERED" : u"NONCLUSTERED");
        data_set.SetText(row, INDEX_UNIQUE, entry.unique ? u"UNIQUE" : u"");
        data_set.SetInt(row, INDEX_NO_NAME, entry.generated ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, entry.columns);
        data_set.SetText(row, INDEX_DDL, entry.ddl);
        data_set.SetText(row, kIndexFillFactorColumn, entry.fill_factor);
        data_set.SetInt(row, kIndexOrderColumn, entry.order);
    }

    if (!AddForeignKeyRows(command, object, table_name, data_set)) {
        return false;
    }

    std::vector<CString> identities;
    if (!ReadIdentityColumns(command, table, identities)) {
        return false;
    }
    for (const CString& column : identities) {
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, u"");
        data_set.SetText(row, INDEX_KIND, u"IDENTITY");
        data_set.SetText(row, INDEX_COLUMNS, column);
        data_set.SetInt(row, INDEX_NO_NAME, 1);
        data_set.SetText(row, INDEX_DDL, u"");
    }
    return true;
}

// A foreign key's rows name its columns joined by commas, with a comma for
// each of the sixteen places the key leaves empty.
bool CSQLSybaseScriptor::AddForeignKeyRows(CDbCommand* command, const SDbObject& object, const CString& table_name,
                                           SDBDataSet& data_set) {
    const DWORD flags = OperationFlags;
    return ReadSubQuery(command, object, OP_ASE_TABLE_FOREIGN_KEYS, [&] {
        for (const SForeignKeyRow& key :
             catalog_rows::ReadRecords<SForeignKeyRow>(*command, kForeignKeyMap, this, /*trim=*/false)) {
            const bool generated = IsServerNamed(key.name, key.id);
            CString columns = QuoteNameList(key.columns);
            const CString names = QuoteNameList(key.columns, /*quoted=*/false);
            CString ddl;
            if (!generated) {
                AppendKeyword(ddl, u"CONSTRAINT ");
                ddl += QuoteIdentifier(key.name.View(), u'\0');
                ddl += u' ';
            }
            AppendKeyword(ddl, u"FOREIGN KEY (");
            ddl += columns;
            AppendKeyword(ddl, u") REFERENCES ");
            // A table of another database is named with its database,
            // or the key would point to one of this database.
            if (!key.referenced_database.IsEmpty()) {
                ddl += QuoteIdentifier(key.referenced_database.View(), u'\0');
                ddl += u'.';
                if (!key.referenced_owner.IsEmpty()) {
                    ddl += QuoteIdentifier(key.referenced_owner.View(), u'\0');
                }
                ddl += u'.';
            } else if ((flags & SCRIPT_WITH_OWNER) != 0 && !key.referenced_owner.IsEmpty()) {
                ddl += QuoteIdentifier(key.referenced_owner.View(), u'\0');
                ddl += u'.';
            }
            ddl += QuoteIdentifier(key.referenced_table.View(), u'\0');
            ddl += u" (";
            ddl += QuoteNameList(key.referenced_columns);
            ddl += u')';
            const int row = data_set.AddRow();
            data_set.SetText(row, INDEX_NAME, key.name);
            data_set.SetText(row, INDEX_TABLE, table_name);
            data_set.SetText(row, INDEX_KIND, u"FOREIGN KEY");
            data_set.SetInt(row, INDEX_NO_NAME, generated ? 1 : 0);
            data_set.SetText(row, INDEX_COLUMNS, names);
            data_set.SetText(row, INDEX_DDL, ddl);
        }
    });
}

// The columns that pick out one row of the table for an edit: the identity
// columns, else the primary key's, else a unique key's; none when the table
// has neither, as any other choice could pick out several rows.
bool CSQLSybaseScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    std::vector<CString> identities;
    if (!ReadIdentityColumns(command, object, identities)) {
        return false;
    }
    if (!identities.empty()) {
        for (const CString& column : identities) {
            data_set.SetText(data_set.AddRow(), 0, column);
        }
        return true;
    }
    if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, OperationFlags)) {
        return false;
    }
    int chosen = -1;
    int unique_constraint = -1;
    int unique_index = -1;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* kind = data_set.GetText(row, INDEX_KIND);
        if (EqualsNoCase(kind, u"PRIMARY KEY")) {
            chosen = row;
            break;
        }
        if (EqualsNoCase(kind, u"UNIQUE")) {
            unique_constraint = row;
        } else if (EqualsNoCase(kind, u"INDEX") && EqualsNoCase(data_set.GetText(row, INDEX_UNIQUE), u"UNIQUE")) {
            unique_index = row;
        }
    }
    if (chosen < 0) {
        chosen = unique_constraint >= 0 ? unique_constraint : unique_index;
    }
    const CString columns(chosen >= 0 ? TextOrEmpty(data_set.GetText(chosen, INDEX_COLUMNS)) : u"");
    SetKeyColumnRows(data_set, columns);
    return true;
}

// ---- The table script --------------------------------------------------------------------------------------

bool CSQLSybaseScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    m_bind_statements.Empty();
    if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
        return false;
    }
    // Bound defaults and rules are no part of the table's statement: the
    // binding procedures run after it and its indexes, one batch each.
    // Both procedures read their names from text: each part is quoted where
    // the server would not read it bare, so "my.table" stays one table.
    const char16_t* part_end = GetDialectString(DIALECT_PART_END);
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        CString column = QuoteIdentifier(TextOrEmpty(object.name), u'\0');
        column += u'.';
        column += QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), u'\0');
        for (const auto& [procedure, layout_column] :
             {std::pair{u"sp_bindefault '", COLDESC_DEFAULT_NAME}, std::pair{u"sp_bindrule '", COLDESC_RULE}}) {
            const char16_t* bound = data_set.GetText(row, layout_column);
            if (IsEmptyText(bound)) {
                continue;
            }
            m_bind_statements += procedure;
            m_bind_statements += LiteralText(QuoteOwnerAndName(bound));
            m_bind_statements += u"', '";
            m_bind_statements += LiteralText(column);
            m_bind_statements += u'\'';
            m_bind_statements += part_end;
        }
    }
    return true;
}

bool CSQLSybaseScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags) {
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

CCatalogScriptor::EKeyPlace CSQLSybaseScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    const char16_t* kind = keys.GetText(row, INDEX_KIND);
    if (EqualsNoCase(kind, u"INDEX")) {
        return EKeyPlace::AfterTable;
    }
    return EqualsNoCase(kind, u"FOREIGN KEY") ? EKeyPlace::ForeignKey : EKeyPlace::Body;
}

void CSQLSybaseScriptor::AppendStorageClauses(CDbCommand* command, const SDbObject& object) {
    std::vector<SStorageRow> rows;
    try {
        ReadSubQuery(command, object, OP_ASE_TABLE_STORAGE,
                     [&] { rows = catalog_rows::ReadRecords<SStorageRow>(*command, kStorageMap, this); });
    } catch (const DBException&) {
    }
    for (const SStorageRow& storage : rows) {
        if ((storage.sysstat2 & kLockAllPages) != 0) {
            AppendKeyword(ScriptText, u"\n\tLOCK ALLPAGES");
        } else if ((storage.sysstat2 & kLockDataPages) != 0) {
            AppendKeyword(ScriptText, u"\n\tLOCK DATAPAGES");
        } else if ((storage.sysstat2 & kLockDataRows) != 0) {
            AppendKeyword(ScriptText, u"\n\tLOCK DATAROWS");
        }
        CString options;
        auto add = [&](const char16_t* keyword, std::int32_t value) {
            if (value > 0) {
                CString item;
                AppendKeyword(item, keyword);
                AppendInt(item, value);
                AppendJoined(options, u", ", item);
            }
        };
        add(u"MAX_ROWS_PER_PAGE = ", storage.max_rows_per_page);
        add(u"EXP_ROW_SIZE = ", storage.expected_row_size);
        add(u"RESERVEPAGEGAP = ", storage.reserve_page_gap);
        add(u"IDENTITY_GAP = ", storage.identity_gap);
        for (const auto& [bit, keyword] :
             {std::pair{kCompressRow, u"COMPRESSION = ROW"}, std::pair{kCompressPage, u"COMPRESSION = PAGE"}}) {
            if ((storage.sysstat3 & bit) != 0) {
                CString item;
                AppendKeyword(item, keyword);
                AppendJoined(options, u", ", item);
            }
        }
        if ((storage.sysstat3 & kCompressLob) != 0) {
            CString item;
            AppendKeyword(item, u"LOB_COMPRESSION = ");
            AppendInt(item, storage.lob_compression);
            AppendJoined(options, u", ", item);
        }
        if (!options.IsEmpty()) {
            AppendKeyword(ScriptText, u"\n\tWITH ");
            ScriptText += options;
        }
        if (storage.has_segment) {
            AppendKeyword(ScriptText, u"\n\tON '");
            ScriptText += LiteralText(storage.segment);
            ScriptText += u'\'';
        }
    }
}

void CSQLSybaseScriptor::AppendProxyLocation(CDbCommand* command, const SDbObject& object) {
    std::vector<SProxyRow> rows;
    try {
        ReadNumberedQuery(command, object, kProxyLocationQuery, 0,
                          [&] { rows = catalog_rows::ReadRecords<SProxyRow>(*command, kProxyMap, this); });
    } catch (const DBException&) {
    }
    for (const SProxyRow& proxy : rows) {
        AppendKeyword(ScriptText, u"\n\tEXTERNAL ");
        AppendKeyword(ScriptText, proxy.kind == 1 ? u"TABLE" : u"PROCEDURE");
        AppendKeyword(ScriptText, u" AT '");
        ScriptText += LiteralText(proxy.location);
        ScriptText += u'\'';
    }
}

bool CSQLSybaseScriptor::GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags, DWORD layout_flags) {
    const char16_t* part_end = GetDialectString(DIALECT_PART_END);
    if ((script_flags & SCRIPT_FOREIGN_KEYS) != 0) {
        if (!ReadTableKeys(command, object, data_set, script_flags)) {
            return false;
        }
        CString table_name;
        FormatQualifiedName(object, table_name, script_flags | NAME_QUOTED);
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (KeyPlace(data_set, row) == EKeyPlace::ForeignKey) {
                AppendKeyword(ScriptText, u"ALTER TABLE ");
                ScriptText += table_name;
                AppendKeyword(ScriptText, u" ADD ");
                ScriptText += TextOrEmpty(data_set.GetText(row, INDEX_DDL));
                ScriptText += part_end;
            }
        }
        return true;
    }
    CString indexes;
    if (!WriteTableBody(command, object, data_set, script_flags, layout_flags, indexes)) {
        return false;
    }
    if ((script_flags & SCRIPT_PHYSICAL) != 0) {
        AppendStorageClauses(command, object);
    }
    if ((object.flags & (kObjectFlagProxy | kObjectFlagExisting)) != 0) {
        AppendProxyLocation(command, object);
    }
    ScriptText += part_end;
    // The indexes and the fill factors of the keys, in the layout's order.
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (KeyPlace(data_set, row) == EKeyPlace::AfterTable) {
            ScriptText += TextOrEmpty(data_set.GetText(row, INDEX_DDL));
            ScriptText += part_end;
        }
        const char16_t* fill_factor = data_set.GetText(row, kIndexFillFactorColumn);
        if (!IsEmptyText(fill_factor)) {
            ScriptText += fill_factor;
            ScriptText += part_end;
        }
    }
    ScriptText += m_bind_statements;
    m_bind_statements.Empty();
    return true;
}

// ---- Scripts ----------------------------------------------------------------------------------------------

bool CSQLSybaseScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags, DWORD layout_flags) {
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    m_source_start = 0;
    m_source_length = 0;
    const KOperationFlagsScope scope(OperationFlags, script_flags);
    const KQuotedNamesScope quoted_names(*this, command, object);
    bool done = true;
    switch (object.GetObjectType()) {
    case OBJ_TABLE:
        done = GenerateTableDDL(command, object, data_set, script_flags, layout_flags);
        break;
    case OBJ_VIEW:
    case OBJ_RULE:
    case OBJ_DEFAULT:
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION:
    case OBJ_TRIGGER:
        done = GenerateSourceDDL(command, object, data_set, script_flags);
        break;
    case OBJ_INDEX:
        done = GenerateIndexDDL(command, object, data_set);
        break;
    default:
        break;
    }
    return done;
}

bool CSQLSybaseScriptor::GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           DWORD script_flags) {
    data_set.Clear();
    // A long text is kept in pieces, one row each: joined untrimmed, as a
    // blank may end a piece.
    CString source;
    if (!ReadNumberedQuery(command, object, kSourceTextQuery, 0, [&] {
            while (command->FetchRow(/*trim=*/false)) {
                source += catalog_values::Text(*command, 1);
            }
        })) {
        return false;
    }
    // Text hidden by its owner, or one the login may not read, is no text:
    // an empty script would pass for the object's.
    if (IsBlankText(source)) {
        command->AddMessage(kNoSourceText, object.name, 1, 0);
        return false;
    }
    m_source_start = ScriptText.GetLength();
    ScriptText += SkipBlanks(source.GetString());
    m_source_length = ScriptText.GetLength() - m_source_start;
    const char16_t* part_end = GetDialectString(DIALECT_PART_END);
    ScriptText += part_end;
    const OBJECT_TYPE type = object.GetObjectType();
    if ((type == OBJ_PROCEDURE || type == OBJ_FUNCTION) &&
        (object.flags & (kObjectFlagChained | kObjectFlagAnyMode)) != 0) {
        CString name;
        ScriptText += u"sp_procxmode ";
        ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
        ScriptText += u", ";
        ScriptText += (object.flags & kObjectFlagChained) != 0 ? u"chained" : u"anymode";
        ScriptText += part_end;
    }
    return true;
}

bool CSQLSybaseScriptor::GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (!RunCatalogOperation(command, TableOf(object), data_set, OP_INDEX_LAYOUT, OperationFlags)) {
        return false;
    }
    if (data_set.GetRowCount() == 0) {
        return true;
    }
    // The layout lists every key and index of the table: the one of this
    // name, else the first.
    int found = 0;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (EqualsNoCase(data_set.GetText(row, INDEX_NAME), object.name)) {
            found = row;
            break;
        }
    }
    ScriptText = TextOrEmpty(data_set.GetText(found, INDEX_DDL));
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

bool CSQLSybaseScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                           DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    m_source_start = 0;
    m_source_length = 0;
    if ((script_flags & SCRIPT_USE) != 0) {
        AppendUseLine(out, u"USE <:schema:>");
    }
    if ((script_flags & SCRIPT_DROP) != 0) {
        if (type == OBJ_TABLE || type == OBJ_VIEW || type == OBJ_RULE || type == OBJ_DEFAULT) {
            AppendKeyword(out, kDropIfExists);
            out += end;
        } else if (type == OBJ_INDEX) {
            CString statement;
            AppendKeyword(statement, kDropIndex);
            CString table_name;
            ReplacePlaceholder(statement, u"<:[table]:>",
                               FormatQualifiedName(TableOf(object), table_name, script_flags | NAME_QUOTED));
            out += statement;
            out += end;
        }
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0) {
        AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 &&
        (type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_TRIGGER)) {
        AppendKeyword(out, kDropIfExists);
        out += end;
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        AppendKeyword(out, u"SELECT * FROM ");
        out += (object.flags & kObjectFlagTemporary) != 0 ? u"<:[object]:>" : u"<:[schema]:>.<:[owner.object]:>";
        out += end;
    }
    return true;
}

bool CSQLSybaseScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                            SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags) {
    return BuildExecScript(out, command, object, data_set, script_flags, layout_flags);
}

CString& CSQLSybaseScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}
