// The SQL Anywhere and IQ dialect's readers of the detailed catalog
// operations (columns, parameters, permissions, dependencies, keys and
// indexes, row-identifying columns) and the scripts it writes (CREATE, the
// action statements, execute scripts).
//
// The readers take the query rows through row maps and keep code for what
// the rows mean together: a column's type text and script suffix, a key's
// definition. Texts the server keeps (defaults, checks, sources) are
// written as the server wrote them; names are quoted as needed.

#include <algorithm>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;
using catalog_rows::SField;

// Column and parameter rows (operations 200 to 202): the parameter queries
// end with the parameter's type and modes where the column queries have 0,
// 'N', 'N'.
struct SColumnRow {
    CString name;
    CString domain_name;
    std::int32_t domain = 0;
    std::int32_t width = 0;
    std::int32_t scale = 0;
    CString nulls; // 'Y' nullable
    std::int32_t user_type = 0;
    CString user_type_name;
    std::int32_t id = 0;
    CString default_value;
    CString check;
    CString remarks;
    CString mode_in;  // 'Y' for IN and INOUT parameters
    CString mode_out; // 'Y' for OUT and INOUT parameters
};
constexpr SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name},
    {2, &SColumnRow::domain_name, EConvert::Trimmed},
    {3, &SColumnRow::domain, EConvert::Integer},
    {4, &SColumnRow::width, EConvert::Integer},
    {5, &SColumnRow::scale, EConvert::Integer},
    {6, &SColumnRow::nulls, EConvert::Trimmed},
    {7, &SColumnRow::user_type, EConvert::Integer},
    {8, &SColumnRow::user_type_name, EConvert::Trimmed},
    {9, &SColumnRow::id, EConvert::Integer},
    {10, &SColumnRow::default_value},
    {11, &SColumnRow::check},
    {12, &SColumnRow::remarks},
    {.column = 14, .field = &SColumnRow::mode_in, .convert = EConvert::Trimmed, .optional = true},
    {.column = 15, .field = &SColumnRow::mode_out, .convert = EConvert::Trimmed, .optional = true},
};

// Named table checks (operation 205): an empty name is one the server made up.
struct SCheckRow {
    CString name;
    CString text;
};
constexpr SField<SCheckRow> kCheckMap[] = {{1, &SCheckRow::name}, {2, &SCheckRow::text}};

// Permission rows (operation 208): one per grantee of the object, a letter
// per privilege: 'Y' granted, 'G' with grant option, 'R' revoked, 'N' none.
struct SPermissionRow {
    CString grantor;
    CString grantee;
    CString privileges[7];
};
constexpr SField<SPermissionRow> kPermissionMap[] = {
    {1, &SPermissionRow::grantor},
    {2, &SPermissionRow::grantee},
};
// Query columns of the privileges, in the order of their actions.
constexpr int kPrivilegeColumns[] = {5, 6, 7, 8, 10, 11, 12};
constexpr const char16_t* kPrivilegeActions[] = {u"SELECT", u"INSERT",     u"DELETE", u"UPDATE",
                                                 u"ALTER",  u"REFERENCES", u"EXECUTE"};

// Dependency rows (operation 209).
struct SDependencyRow {
    CString referenced;
    CString referenced_kind;
    CString dependent;
    CString dependent_kind;
};
constexpr SField<SDependencyRow> kDependencyMap[] = {
    {1, &SDependencyRow::referenced},
    {2, &SDependencyRow::referenced_kind},
    {3, &SDependencyRow::dependent},
    {4, &SDependencyRow::dependent_kind},
};
constexpr int kDependencyName = 0, kDependencyKind = 1, kDependentName = 2, kDependentKind = 3;

// Key and index rows (operation 210), one per index of the table.
struct SIndexRow {
    CString name;
    CString constraint_name;
    bool has_constraint_name = false;
    CString generated; // 'Y': the server named the constraint
    CString owner;
    CString table;
    std::int32_t category = 0; // 1 primary key, 2 foreign key, 3 index or unique constraint
    std::int32_t unique = 0;   // 1 unique index, 2 unique constraint
    CString columns;           // "a,b DESC" as the catalog lists them
    CString referenced_owner;
    CString referenced_table;
    CString referenced_columns;
    CString on_update; // a foreign key's actions; empty or RESTRICT: none written
    CString on_delete;
    CString clustered;  // 'Y'
    CString index_type; // IQ: HG, LF, WD, ...; empty when none
};
constexpr SField<SIndexRow> kIndexMap[] = {
    {1, &SIndexRow::name},
    {2, &SIndexRow::constraint_name},
    {2, &SIndexRow::has_constraint_name, EConvert::NotNull},
    {3, &SIndexRow::generated, EConvert::Trimmed},
    {4, &SIndexRow::owner},
    {5, &SIndexRow::table},
    {6, &SIndexRow::category, EConvert::Integer},
    {7, &SIndexRow::unique, EConvert::Integer},
    {8, &SIndexRow::columns},
    {9, &SIndexRow::referenced_owner},
    {10, &SIndexRow::referenced_table},
    {11, &SIndexRow::referenced_columns},
    {12, &SIndexRow::on_update, EConvert::Trimmed},
    {13, &SIndexRow::on_delete, EConvert::Trimmed},
    {17, &SIndexRow::clustered, EConvert::Trimmed},
    {.column = 20, .field = &SIndexRow::index_type, .convert = EConvert::Trimmed, .optional = true},
};

// Index categories and unique kinds of the catalog.
constexpr std::int32_t kCategoryPrimaryKey = 1, kCategoryForeignKey = 2, kCategoryIndex = 3;
constexpr std::int32_t kUniqueIndex = 1, kUniqueConstraint = 2;
// The index layout's order key (rows sorted by it) and clustered mark.
constexpr int kIndexOrderColumn = 11;
constexpr int kIndexClusteredColumn = 3;
constexpr std::int32_t kOrderPrimaryKey = 1, kOrderUnique = 2, kOrderForeignKey = 3, kOrderIndex = 4;

// Domain ids whose width is the type's length; the national ones count
// bytes, two to a character. Numeric and decimal take the scale too.
constexpr std::int32_t kSizedDomains[] = {3, 7, 8, 9, 11, 27, 28, 30, 33, 34, 35};
constexpr std::int32_t kNationalDomains[] = {33, 34, 35};
constexpr std::int32_t kDomainNumeric = 3, kDomainDecimal = 27;
constexpr std::int32_t kDomainTimestampNoNulls = 13; // written without NULL or NOT NULL
// Numeric of the largest precision is how the catalog shows a plain
// "numeric": no length is written for it.
constexpr std::int32_t kPlainNumericWidth = 126, kPlainNumericScale = 38;
// The column layout's remarks (read, never scripted) and its mark of an IN
// parameter.
constexpr int kColumnRemarks = 13;
constexpr std::int32_t kColumnFlagInput = 0x1000;
// User types that are the server's own and written in keyword case.
constexpr std::int32_t kBuiltinUserTypes[] = {108, 109};

// The server names the IQ indexes of its own columns so; none is listed.
constexpr const char16_t* kIqColumnIndexPrefix = u"ASIQ_IDX_T";

constexpr const char16_t* kNoSourceText = u"Cannot retrieve source text for database object";

constexpr const char16_t* kDropIfExists =
    u"IF OBJECT_ID ('<:[owner.object]:>') IS NOT NULL\n\tDROP <:object_type:> <:[owner.object]:>";

template <std::size_t N> bool Contains(const std::int32_t (&values)[N], std::int32_t value) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

bool StartsWithYes(const CString& text) {
    return !text.IsEmpty() && ToUpperChar(text.GetString()[0]) == u'Y';
}

// A text for a '...' literal: its apostrophes doubled.
CString LiteralText(const char16_t* text) {
    CString literal(TextOrEmpty(text));
    literal.Replace(u"'", u"''");
    return literal;
}

bool IsRoutine(OBJECT_TYPE type) {
    return type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_TRIGGER;
}

// A column's or parameter's type, length, scale and flags into its result
// row; returns the type as a script writes it ("numeric (10,2)").
CString ReadColumnType(const SColumnRow& column, SDBDataSet& data_set, int row) {
    const bool user_type = column.user_type > 0;
    const bool builtin_name = !user_type || Contains(kBuiltinUserTypes, column.user_type);
    CString type_name = user_type ? column.user_type_name : column.domain_name;
    if (builtin_name) {
        type_name = InKeywordCase(type_name);
    }
    std::int32_t length = 0;
    std::int32_t scale = 0;
    if (!user_type && Contains(kSizedDomains, column.domain)) {
        length = Contains(kNationalDomains, column.domain) ? column.width / 2 : column.width;
        if (column.domain == kDomainNumeric || column.domain == kDomainDecimal) {
            scale = column.scale;
            if (column.width == kPlainNumericWidth && column.scale == kPlainNumericScale) {
                length = 0;
                scale = 0;
            }
        }
    }
    std::int32_t flags = builtin_name ? 0 : COLUMN_FLAG_USER_TYPE;
    if (column.domain == kDomainTimestampNoNulls && !user_type) {
        flags |= COLUMN_FLAG_TIMESTAMP;
    }
    if (!column.default_value.IsEmpty()) {
        if (EqualsNoCase(column.default_value, u"autoincrement")) {
            flags |= COLUMN_FLAG_IDENTITY;
        } else {
            flags |= COLUMN_FLAG_HAS_DEFAULT;
            data_set.SetText(row, COLDESC_DEFAULT, column.default_value);
        }
    }
    if (!column.check.IsEmpty()) {
        data_set.SetText(row, COLDESC_CHECKS, column.check);
    }
    if (!column.remarks.IsEmpty()) {
        data_set.SetText(row, kColumnRemarks, column.remarks);
    }
    if (!StartsWithYes(column.nulls)) {
        flags |= COLUMN_FLAG_NOT_NULL;
    }
    const bool in = StartsWithYes(column.mode_in);
    const bool out = StartsWithYes(column.mode_out);
    if (in) {
        flags |= out ? COLUMN_FLAG_INPUT_OUTPUT : kColumnFlagInput;
    } else if (out) {
        flags |= COLUMN_FLAG_OUTPUT;
    }
    data_set.SetText(row, COLDESC_TYPE, type_name);
    data_set.SetInt(row, COLDESC_LENGTH, length);
    data_set.SetInt(row, COLDESC_SCALE, scale);
    data_set.SetInt(row, COLDESC_FLAGS, flags);
    data_set.SetInt(row, COLDESC_NUMBER, column.id);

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

// What a column line carries after its type.
CString ColumnSuffix(const SDBDataSet& data_set, int row) {
    const std::int32_t flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
    CString suffix;
    if ((flags & COLUMN_FLAG_HAS_DEFAULT) != 0) {
        AppendKeyword(suffix, u" DEFAULT ");
        suffix += TextOrEmpty(data_set.GetText(row, COLDESC_DEFAULT));
    }
    if ((flags & COLUMN_FLAG_IDENTITY) != 0) {
        AppendKeyword(suffix, u" IDENTITY");
    }
    if ((flags & COLUMN_FLAG_TIMESTAMP) == 0) {
        if ((flags & COLUMN_FLAG_NOT_NULL) != 0) {
            AppendKeyword(suffix, u" NOT");
        }
        AppendKeyword(suffix, u" NULL");
    }
    const char16_t* check = data_set.GetText(row, COLDESC_CHECKS);
    if (!IsEmptyText(check)) {
        suffix += u' ';
        suffix += check;
    }
    return suffix;
}

// A referential action as a clause: nothing for none and for RESTRICT, the
// server's default.
void AppendAction(CString& out, const char16_t* clause, const CString& action) {
    if (action.IsEmpty() || EqualsNoCase(action, u"RESTRICT")) {
        return;
    }
    AppendKeyword(out, clause);
    AppendKeyword(out, action.GetString());
}

// One row of the index layout before the rows are sorted.
struct SKeyEntry {
    CString name;
    CString table;
    const char16_t* kind;
    bool clustered;
    bool unique_index;
    bool named;
    CString columns;
    CString definition;
    std::int32_t order;
};

SDbObject TableOf(const SDbObject& object) {
    SDbObject table = object;
    if (object.GetObjectType() == OBJ_INDEX && !IsEmptyText(object.parent)) {
        table.name = object.parent;
        table.parent = nullptr;
        table.type = OBJ_TABLE;
    }
    return table;
}

// A comma-separated column list as the catalog gives it ("a,b DESC"), each
// name quoted as needed, joined by ", ".
CString QuoteColumnList(CSQLScriptor& dialect, const CString& columns) {
    CString list;
    int start = 0;
    while (start <= columns.GetLength()) {
        int comma = columns.Find(u',', start);
        if (comma < 0) {
            comma = columns.GetLength();
        }
        CString part = columns.Mid(start, comma - start);
        part.Trim();
        start = comma + 1;
        if (part.IsEmpty()) {
            continue;
        }
        const char16_t* order = nullptr;
        for (const char16_t* suffix : {u" DESC", u" ASC"}) {
            const int length = static_cast<int>(std::char_traits<char16_t>::length(suffix));
            if (part.GetLength() > length && EqualsNoCase(part.Mid(part.GetLength() - length), suffix)) {
                order = suffix;
                part = part.Left(part.GetLength() - length);
                break;
            }
        }
        if (!list.IsEmpty()) {
            list += u", ";
        }
        list += dialect.QuoteIdentifier(part.View(), u'\0');
        if (order != nullptr && order[1] == u'D') {
            AppendKeyword(list, order);
        }
    }
    return list;
}

// What a key or index is beside its name and columns.
struct SKeyMarks {
    bool unique = false; // a unique index
    bool clustered = false;
    bool named = false; // the user named the constraint
};

// The definition of a key as a line of a table's body, or of an index as a
// statement of its own.
CString KeyDefinition(CSQLScriptor& dialect, const SIndexRow& index, const CString& name, const char16_t* kind,
                      std::int32_t order, const SKeyMarks& marks) {
    CString table = dialect.QuoteIdentifier(index.owner.View(), u'\0');
    table += u'.';
    table += dialect.QuoteIdentifier(index.table.View(), u'\0');
    CString definition;
    if (order == kOrderIndex) {
        AppendKeyword(definition, u"CREATE");
        if (marks.unique) {
            AppendKeyword(definition, u" UNIQUE");
        }
        if (marks.clustered) {
            AppendKeyword(definition, u" CLUSTERED");
        }
        if (!index.index_type.IsEmpty()) {
            definition += u' ';
            AppendKeyword(definition, index.index_type.GetString());
        }
        AppendKeyword(definition, u" INDEX ");
        definition += dialect.QuoteIdentifier(name.View(), u'\0');
        definition += u"\n\t";
        AppendKeyword(definition, u"ON ");
        definition += table;
    } else {
        if (marks.named) {
            AppendKeyword(definition, u"CONSTRAINT ");
            definition += dialect.QuoteIdentifier(name.View(), u'\0');
            definition += u' ';
        }
        AppendKeyword(definition, kind);
        if (marks.clustered && order != kOrderForeignKey) {
            definition += u' ';
            AppendKeyword(definition, u"CLUSTERED");
        }
    }
    definition += u" (";
    definition += QuoteColumnList(dialect, index.columns);
    definition += u')';
    if (order == kOrderForeignKey) {
        AppendKeyword(definition, u" REFERENCES ");
        definition += dialect.QuoteIdentifier(index.referenced_owner.View(), u'\0');
        definition += u'.';
        definition += dialect.QuoteIdentifier(index.referenced_table.View(), u'\0');
        definition += u" (";
        definition += QuoteColumnList(dialect, index.referenced_columns);
        definition += u')';
        AppendAction(definition, u" ON UPDATE ", index.on_update);
        AppendAction(definition, u" ON DELETE ", index.on_delete);
    }
    return definition;
}

} // namespace

// ---- Reading the operations ----------------------------------------------------------------------------

bool CASASybaseScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool runs) {
    if (!runs && operation != OP_KEY_COLUMNS) {
        return true;
    }
    switch (operation) {
    case OP_COLUMNS:
        return ReadColumns(command, data_set, /*parameters=*/false);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        return ReadColumns(command, data_set, /*parameters=*/true);
    case OP_PERMISSIONS:
        return ReadPermissions(command, data_set);
    case OP_DEPENDENCIES:
        return ReadDependencies(command, object, data_set);
    case OP_INDEX_LAYOUT:
        return ReadIndexes(command, data_set);
    case OP_KEY_COLUMNS:
        return command != nullptr && ReadKeyColumns(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CASASybaseScriptor::ReadColumns(CDbCommand* command, SDBDataSet& data_set, bool parameters) {
    const std::vector<SColumnRow> columns = catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this);
    EndCatalogQuery(command);
    for (const SColumnRow& column : columns) {
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        const CString type = ReadColumnType(column, data_set, row);
        if (!parameters) {
            data_set.SetText(row, COLDESC_DDL_TYPE, type);
            data_set.SetText(row, COLDESC_DDL_SUFFIX, ColumnSuffix(data_set, row));
            continue;
        }
        CString text = QuoteIdentifier(column.name.View(), u'\0');
        text += u' ';
        text += type;
        data_set.SetText(row, COLDESC_DDL_TYPE, text);
        const std::int32_t flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
        if ((flags & COLUMN_FLAG_OUTPUT) != 0) {
            AppendKeyword(text, u" OUT");
        } else if ((flags & COLUMN_FLAG_INPUT_OUTPUT) != 0) {
            AppendKeyword(text, u" INOUT");
        }
        if ((flags & COLUMN_FLAG_HAS_DEFAULT) != 0) {
            AppendKeyword(text, u" DEFAULT ");
            text += column.default_value;
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, text);
    }
    return true;
}

// A privilege granted with grant option is a GRANT whose grant option is
// set: the GRANT writer adds WITH GRANT OPTION after the grantee.
bool CASASybaseScriptor::ReadPermissions(CDbCommand* command, SDBDataSet& data_set) {
    SPermissionRow grant;
    while (command->FetchRow(/*trim=*/true)) {
        catalog_rows::ReadRecord<SPermissionRow>(*command, kPermissionMap, grant);
        const int columns = command->GetColumnCount();
        for (std::size_t index = 0; index < std::size(kPrivilegeColumns); ++index) {
            if (kPrivilegeColumns[index] > columns) {
                continue;
            }
            const CString mark = catalog_values::Text(*command, kPrivilegeColumns[index]);
            const char16_t letter = mark.IsEmpty() ? u'N' : ToUpperChar(mark.GetString()[0]);
            if (letter == u'N') {
                continue;
            }
            const int row = data_set.AddRow();
            const char16_t* kind = letter == u'R' ? u"REVOKE" : (letter == u'Y' || letter == u'G') ? u"GRANT" : u"";
            data_set.SetText(row, PERM_KIND, InKeywordCase(CString(kind)));
            data_set.SetText(row, PERM_ACTION, InKeywordCase(CString(kPrivilegeActions[index])));
            data_set.SetText(row, PERM_GRANTEE, grant.grantee);
            data_set.SetText(row, PERM_COLUMNS, u"");
            data_set.SetText(row, PERM_GRANTOR, grant.grantor);
            data_set.SetInt(row, PERM_GRANT_OPTION, letter == u'G' ? 1 : 0);
        }
    }
    EndCatalogQuery(command);
    return true;
}

bool CASASybaseScriptor::ReadDependencies(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const std::vector<SDependencyRow> rows = catalog_rows::ReadRecords<SDependencyRow>(*command, kDependencyMap);
    EndCatalogQuery(command);
    const int heading = data_set.AddRow();
    data_set.SetText(heading, kDependencyName, u"References");
    data_set.SetText(heading, kDependentName, u"Dependents");
    data_set.AddRow();
    for (const SDependencyRow& used : rows) {
        const int row = data_set.AddRow();
        if (EqualsNoCase(used.referenced, TextOrEmpty(object.name))) {
            data_set.SetText(row, kDependentName, used.dependent);
            data_set.SetText(row, kDependentKind, used.dependent_kind);
        } else {
            data_set.SetText(row, kDependencyName, used.referenced);
            data_set.SetText(row, kDependencyKind, used.referenced_kind);
        }
    }
    return true;
}

bool CASASybaseScriptor::ReadIndexes(CDbCommand* command, SDBDataSet& data_set) {
    const std::vector<SIndexRow> indexes = catalog_rows::ReadRecords<SIndexRow>(*command, kIndexMap, this);
    EndCatalogQuery(command);
    std::vector<SKeyEntry> entries;
    for (const SIndexRow& index : indexes) {
        const bool unique_constraint = index.category == kCategoryIndex && index.unique == kUniqueConstraint;
        if ((unique_constraint && StartsWithYes(index.generated) && !index.has_constraint_name) ||
            HasPrefixNoCase(kIqColumnIndexPrefix, index.name)) {
            continue;
        }
        const bool named = EqualsNoCase(index.generated, u"N");
        const bool clustered = StartsWithYes(index.clustered);
        const CString& name = index.has_constraint_name ? index.constraint_name : index.name;
        const char16_t* kind = u"INDEX";
        std::int32_t order = kOrderIndex;
        if (index.category == kCategoryPrimaryKey) {
            kind = u"PRIMARY KEY";
            order = kOrderPrimaryKey;
        } else if (index.category == kCategoryForeignKey) {
            kind = u"FOREIGN KEY";
            order = kOrderForeignKey;
        } else if (unique_constraint) {
            kind = u"UNIQUE";
            order = kOrderUnique;
        }
        const bool unique_index = index.category == kCategoryIndex && index.unique == kUniqueIndex;
        const CString definition = KeyDefinition(*this, index, name, kind, order,
                                                 {.unique = unique_index, .clustered = clustered, .named = named});
        entries.push_back(SKeyEntry{.name = name,
                                    .table = index.owner + u"." + index.table,
                                    .kind = kind,
                                    .clustered = clustered,
                                    .unique_index = unique_index,
                                    .named = named,
                                    .columns = index.columns,
                                    .definition = definition,
                                    .order = order});
    }
    // Keys first, in the order a table's body lists them; the server's order
    // within each kind.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SKeyEntry& left, const SKeyEntry& right) { return left.order < right.order; });
    for (const SKeyEntry& entry : entries) {
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, entry.name);
        data_set.SetText(row, INDEX_TABLE, entry.table);
        data_set.SetText(row, INDEX_KIND, InKeywordCase(CString(entry.kind)));
        data_set.SetText(row, kIndexClusteredColumn,
                         InKeywordCase(CString(entry.clustered ? u"CLUSTERED" : u"NONCLUSTERED")));
        data_set.SetText(row, INDEX_UNIQUE, entry.unique_index ? InKeywordCase(CString(u"UNIQUE")) : CString());
        data_set.SetInt(row, INDEX_NO_NAME, entry.named ? 0 : 1);
        data_set.SetText(row, INDEX_COLUMNS, entry.columns);
        data_set.SetText(row, INDEX_DDL, entry.definition);
        data_set.SetInt(row, kIndexOrderColumn, entry.order);
    }
    return true;
}

// The columns that pick out one row of the table for an edit: the
// autoincrement ones, else the primary key's, else the last unique key's.
bool CASASybaseScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const char16_t* query = GetObjectQuery(object, OP_ASA_AUTOINCREMENT);
    if (IsEmptyText(query)) {
        return false;
    }
    if (!ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    std::vector<CString> identities;
    while (command->FetchRow(/*trim=*/true)) {
        identities.push_back(catalog_values::Text(*command, 1));
    }
    EndCatalogQuery(command);
    if (!identities.empty()) {
        for (const CString& column : identities) {
            data_set.SetText(data_set.AddRow(), 0, column);
        }
        return true;
    }
    if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, 0)) {
        return false;
    }
    int chosen = -1;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const std::int32_t order = data_set.GetIntOrZero(row, kIndexOrderColumn);
        if (order == kOrderPrimaryKey) {
            chosen = row;
            break;
        }
        if (order == kOrderUnique || !IsEmptyText(data_set.GetText(row, INDEX_UNIQUE))) {
            chosen = row;
        }
    }
    if (chosen >= 0) {
        SetKeyColumnRows(data_set, CString(TextOrEmpty(data_set.GetText(chosen, INDEX_COLUMNS))));
    }
    return true;
}

bool CASASybaseScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
        return false;
    }
    const char16_t* query = GetObjectQuery(object, OP_TABLE_CHECKS);
    if (IsEmptyText(query) || data_set.GetRowCount() == 0) {
        return true;
    }
    // A table script without its checks would pass for a whole one.
    if (!ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    CString checks;
    for (const SCheckRow& check : catalog_rows::ReadRecords<SCheckRow>(*command, kCheckMap, this)) {
        if (check.text.IsEmpty()) {
            continue;
        }
        if (!checks.IsEmpty()) {
            checks += u",\n\t";
        }
        if (!check.name.IsEmpty()) {
            AppendKeyword(checks, u"CONSTRAINT ");
            checks += QuoteIdentifier(check.name.View(), u'\0');
            checks += u' ';
        }
        checks += check.text;
    }
    EndCatalogQuery(command);
    if (!checks.IsEmpty()) {
        data_set.SetText(0, COLDESC_TABLE_CHECKS, checks);
    }
    return true;
}

bool CASASybaseScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags) {
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

CCatalogScriptor::EKeyPlace CASASybaseScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    switch (keys.GetIntOrZero(row, kIndexOrderColumn)) {
    case kOrderIndex:
        return EKeyPlace::AfterTable;
    case kOrderForeignKey:
        return EKeyPlace::ForeignKey;
    default:
        return EKeyPlace::Body;
    }
}

// ---- Scripts ----------------------------------------------------------------------------------------------

CString& CASASybaseScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}

bool CASASybaseScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                           DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    if ((script_flags & SCRIPT_DROP) != 0) {
        if (type == OBJ_TABLE || type == OBJ_VIEW) {
            AppendKeyword(out, kDropIfExists);
            out += end;
        } else if (type == OBJ_INDEX) {
            // The index of that name on its own table: the name alone could
            // be another table's index. Written whole here, so no name goes
            // through the placeholders of the action part.
            const SDbObject table = TableOf(object);
            CString table_name;
            AppendKeyword(out, u"IF EXISTS (SELECT 1 FROM SYS.SYSINDEXES WHERE iname = '");
            out += LiteralText(object.name);
            AppendKeyword(out, u"' AND tname = '");
            out += LiteralText(table.name);
            AppendKeyword(out, u"' AND creator = '");
            out += LiteralText(table.owner);
            out += u"')\n\t";
            AppendKeyword(out, u"DROP INDEX ");
            out += FormatQualifiedName(table, table_name, NAME_WITH_OWNER | NAME_QUOTED);
            out += u'.';
            out += QuoteIdentifier(TextOrEmpty(object.name), u'\0');
            out += end;
        }
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0 && type == OBJ_TABLE) {
        AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && IsRoutine(type)) {
        AppendKeyword(out, kDropIfExists);
        out += end;
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        AppendKeyword(out, u"SELECT * FROM <:[owner.object]:>");
        out += end;
    }
    return true;
}

bool CASASybaseScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags, DWORD layout_flags) {
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    const char16_t* part_end = GetDialectString(DIALECT_PART_END);
    switch (object.GetObjectType()) {
    case OBJ_TABLE: {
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
        if ((object.flags & kAnywhereFlagPreserveRows) != 0) {
            ScriptText += u"\n\t";
            AppendKeyword(ScriptText, u"ON COMMIT PRESERVE ROWS");
        }
        ScriptText += part_end;
        ScriptText += indexes;
        return true;
    }
    case OBJ_VIEW:
        return GenerateSourceDDL(command, object, data_set, OP_ASA_VIEW_SOURCE);
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION:
        return GenerateSourceDDL(command, object, data_set, OP_ASA_ROUTINE_SOURCE);
    case OBJ_TRIGGER:
        return GenerateSourceDDL(command, object, data_set, OP_ASA_TRIGGER_SOURCE);
    case OBJ_INDEX:
        return GenerateIndexDDL(command, object, data_set, script_flags);
    default:
        return true;
    }
}

bool CASASybaseScriptor::GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           int operation) {
    data_set.Clear();
    const char16_t* query = GetObjectQuery(object, operation);
    if (command == nullptr || IsEmptyText(query) || !ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    // A long text may come in pieces, one row each: joined untrimmed, as a
    // blank may end a piece.
    CString source;
    while (command->FetchRow(/*trim=*/false)) {
        source += catalog_values::Text(*command, 1);
    }
    EndCatalogQuery(command);
    // A hidden object, or one the user may not read, has no text: an empty
    // script would pass for the object's.
    if (IsBlankText(source)) {
        command->AddMessage(kNoSourceText, object.name, 1, 0);
        return false;
    }
    ScriptText += SkipBlanks(source.GetString());
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

bool CASASybaseScriptor::GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    if (!RunCatalogOperation(command, TableOf(object), data_set, OP_INDEX_LAYOUT, script_flags)) {
        return false;
    }
    if (data_set.GetRowCount() == 0) {
        return true;
    }
    // The layout lists every key and index of the table: the one of this
    // name, else the first.
    int found = 0;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (std::u16string_view(TextOrEmpty(data_set.GetText(row, INDEX_NAME))) ==
            std::u16string_view(TextOrEmpty(object.name))) {
            found = row;
            break;
        }
    }
    ScriptText += TextOrEmpty(data_set.GetText(found, INDEX_DDL));
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

// A procedure is called inside a block that declares a variable for each
// output parameter and selects them afterwards; a function is selected.
bool CASASybaseScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                            SDBDataSet& data_set, DWORD /*script_flags*/, DWORD layout_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_PROCEDURE_PARAMETERS, 0)) {
        return true;
    }
    const int rows = data_set.GetColumnCount() > COLDESC_DDL_TYPE ? data_set.GetRowCount() : 0;
    auto is_output = [&](int row) { return (data_set.GetIntOrZero(row, COLDESC_FLAGS) & COLUMN_FLAG_OUTPUT) != 0; };
    auto quoted_name = [&](int row) {
        return QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), u'\0');
    };
    const bool procedure = object.GetObjectType() == OBJ_PROCEDURE;
    CString outputs;
    if (procedure) {
        AppendKeyword(out, u"BEGIN");
        for (int row = 0; row < rows; ++row) {
            if (!is_output(row)) {
                continue;
            }
            out += u"\n  ";
            AppendKeyword(out, u"DECLARE ");
            out += TextOrEmpty(data_set.GetText(row, COLDESC_DDL_TYPE));
            out += u';';
            if (!outputs.IsEmpty()) {
                outputs += u", ";
            }
            outputs += quoted_name(row);
        }
        if (!outputs.IsEmpty()) {
            out += u'\n';
        }
        out += u"\n  ";
        AppendKeyword(out, u"CALL ");
    } else {
        AppendKeyword(out, u"SELECT ");
    }
    CString name;
    out += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    out += u" (";
    for (int row = 0; row < rows; ++row) {
        if (row > 0) {
            out += GetListSeparator(layout_flags, u", ");
        }
        if (is_output(row)) {
            out += quoted_name(row);
            continue;
        }
        out += u'<';
        out += TemplateParameterLabel(quoted_name(row).View());
        out += u',';
        out += TextOrEmpty(data_set.GetText(row, COLDESC_TYPE));
        out += u",>";
    }
    out += u");\n";
    if (!outputs.IsEmpty()) {
        out += u"  ";
        AppendKeyword(out, u"SELECT ");
        out += outputs;
        out += u";\n";
    }
    if (procedure) {
        AppendKeyword(out, u"END");
        out += u'\n';
    }
    out += u'\n';
    return true;
}
