// The Oracle dialect's catalog readers (columns, parameters, indexes and
// keys, key columns) and its object scripts (CREATE scripts of tables,
// views, indexes, sequences, synonyms and stored code, the action
// statements, execute scripts and the GRANT template).
//
// The readers take the rows of the data dictionary through row maps and keep
// code for what the rows mean together: a column's type text and script
// suffix, a key gathered from its column rows, the checks spread over their
// columns. Names the dictionary gives are written quoted wherever Oracle
// would not read them back as they are (mixed case, blanks, quotes); texts
// the server keeps (defaults, conditions, expressions, sources) are written
// as the server wrote them.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/oracle/dialect_oracle.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;
using catalog_rows::SField;

// What a NULL number reads as.
constexpr double kNoNumber = -2147483647.0;
constexpr std::int32_t kNone = -2147483647;

// ---- Rows of the dictionary queries --------------------------------------------------------------------

// Columns (operation 200). The level-4 query adds the identity and virtual
// column facts; the older one ends before them.
struct SColumnRow {
    CString name;
    CString type;
    std::int32_t char_length = 0;
    std::int32_t precision = kNone;
    std::int32_t scale = kNone;
    CString nullable;
    CString default_text;
    CString identity; // the generation: "ALWAYS" or "BY DEFAULT"; empty for other columns
    bool default_on_null = false;
    bool virtual_column = false;
};
constexpr SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name},
    {2, &SColumnRow::type, EConvert::Trimmed},
    {5, &SColumnRow::char_length, EConvert::Integer},
    {7, &SColumnRow::precision, EConvert::Integer, kNoNumber},
    {8, &SColumnRow::scale, EConvert::Integer, kNoNumber},
    {9, &SColumnRow::nullable, EConvert::Trimmed},
    {10, &SColumnRow::default_text},
    {.column = 12, .field = &SColumnRow::identity, .convert = EConvert::Trimmed, .optional = true},
    {.column = 13,
     .field = &SColumnRow::default_on_null,
     .convert = EConvert::Equals,
     .match = u"YES",
     .optional = true},
    {.column = 14,
     .field = &SColumnRow::virtual_column,
     .convert = EConvert::Equals,
     .match = u"YES",
     .optional = true},
};

// Arguments of a routine (operations 201, 202 and 213).
struct SArgumentRow {
    CString name; // empty for the return value of a function
    bool has_name = false;
    CString data_type;
    CString default_value;
    CString in_out;
    std::int32_t position = 0;
    CString pls_type;
};
constexpr SField<SArgumentRow> kArgumentMap[] = {
    {1, &SArgumentRow::name},
    {1, &SArgumentRow::has_name, EConvert::NotNull},
    {2, &SArgumentRow::data_type, EConvert::Trimmed},
    {3, &SArgumentRow::default_value},
    {4, &SArgumentRow::in_out, EConvert::Trimmed},
    {6, &SArgumentRow::position, EConvert::Integer},
    {.column = 7, .field = &SArgumentRow::pls_type, .convert = EConvert::Trimmed, .optional = true},
};

// Constraints (operation 210's query): one row per column of a constraint.
struct SConstraintRow {
    CString name;
    CString type; // P, U, R, C ...
    CString condition;
    CString referenced_owner;
    CString delete_rule;
    bool disabled = false;
    bool generated = false;
    CString column;
    std::int32_t position = 0;
    CString referenced_column;
    CString referenced_table;
    bool deferrable = false;
    bool deferred = false;
    bool not_validated = false;
};
constexpr SField<SConstraintRow> kConstraintMap[] = {
    {1, &SConstraintRow::name},
    {2, &SConstraintRow::type, EConvert::Trimmed},
    {3, &SConstraintRow::condition},
    {4, &SConstraintRow::referenced_owner},
    {6, &SConstraintRow::delete_rule, EConvert::Trimmed},
    {7, &SConstraintRow::disabled, EConvert::Equals, 0, u"DISABLED"},
    {8, &SConstraintRow::generated, EConvert::Equals, 0, u"GENERATED NAME"},
    {9, &SConstraintRow::column},
    {12, &SConstraintRow::position, EConvert::Integer},
    {13, &SConstraintRow::referenced_column},
    {14, &SConstraintRow::referenced_table},
    {15, &SConstraintRow::deferrable, EConvert::Equals, 0, u"DEFERRABLE"},
    {16, &SConstraintRow::deferred, EConvert::Equals, 0, u"DEFERRED"},
    {17, &SConstraintRow::not_validated, EConvert::Equals, 0, u"NOT VALIDATED"},
};

// Indexes with their storage (operation 215): one row per column.
struct SIndexRow {
    CString name;
    CString uniqueness;
    CString column;
    CString expression; // of a function-based column; only the later query has it
    std::int32_t position = 0;
    CString descend;
    CString tablespace;
    CString initial;
    CString next;
    CString pct_free;
    CString index_type;
};
constexpr SField<SIndexRow> kIndexMap[] = {
    {1, &SIndexRow::name},
    {2, &SIndexRow::uniqueness, EConvert::Trimmed},
    {3, &SIndexRow::column},
    {5, &SIndexRow::position, EConvert::Integer},
    {6, &SIndexRow::descend, EConvert::Trimmed},
    {7, &SIndexRow::tablespace},
    {8, &SIndexRow::initial, EConvert::Trimmed},
    {9, &SIndexRow::next, EConvert::Trimmed},
    {12, &SIndexRow::pct_free, EConvert::Trimmed},
    {15, &SIndexRow::index_type, EConvert::Trimmed},
};
constexpr SField<SIndexRow> kIndexExpressionMap[] = {{4, &SIndexRow::expression}};

// Table storage (operation 214).
struct SStorageRow {
    CString tablespace;
    CString pct_free;
    CString pct_used;
    CString ini_trans;
    CString cache;
    CString logging;
    CString partitioned;
    CString iot_type;
    CString buffer_pool;
    CString temporary;
    CString duration;
    CString row_movement;
};
constexpr SField<SStorageRow> kStorageMap[] = {
    {1, &SStorageRow::tablespace},
    {3, &SStorageRow::pct_free, EConvert::Trimmed},
    {4, &SStorageRow::pct_used, EConvert::Trimmed},
    {5, &SStorageRow::ini_trans, EConvert::Trimmed},
    {14, &SStorageRow::cache, EConvert::Trimmed},
    {17, &SStorageRow::logging, EConvert::Trimmed},
    {18, &SStorageRow::partitioned, EConvert::Trimmed},
    {19, &SStorageRow::iot_type, EConvert::Trimmed},
    {20, &SStorageRow::buffer_pool, EConvert::Trimmed},
    {21, &SStorageRow::temporary, EConvert::Trimmed},
    {.column = 22, .field = &SStorageRow::duration, .convert = EConvert::Trimmed, .optional = true},
    {.column = 23, .field = &SStorageRow::row_movement, .convert = EConvert::Trimmed, .optional = true},
};

// Partitioning of a table (operation 10014): a row per partition, or per
// subpartition of a composite partitioning.
struct SPartitionRow {
    CString type;
    CString count;
    CString sub_type;
    std::int32_t sub_key_count = 0;
    CString sub_default_count;
    CString interval;
    bool has_interval = false;
    CString keys;
    CString sub_name;
    CString sub_tablespace;
    bool has_sub_tablespace = false;
    std::int32_t sub_position = kNone;
    CString sub_keys;
    CString tablespace;
    bool has_tablespace = false;
    CString name;
    CString value_clause;
    CString high_value;
    CString sub_value_clause;
    CString sub_high_value;
};
constexpr SField<SPartitionRow> kPartitionMap[] = {
    {3, &SPartitionRow::type, EConvert::Trimmed},
    {4, &SPartitionRow::count, EConvert::Trimmed},
    {5, &SPartitionRow::sub_type, EConvert::Trimmed},
    {6, &SPartitionRow::sub_key_count, EConvert::Integer},
    {7, &SPartitionRow::sub_default_count, EConvert::Trimmed},
    {8, &SPartitionRow::interval, EConvert::Trimmed},
    {8, &SPartitionRow::has_interval, EConvert::NotNull},
    {9, &SPartitionRow::keys},
    {11, &SPartitionRow::sub_name},
    {13, &SPartitionRow::sub_tablespace},
    {13, &SPartitionRow::has_sub_tablespace, EConvert::NotNull},
    {14, &SPartitionRow::sub_position, EConvert::Integer, kNoNumber},
    {15, &SPartitionRow::sub_keys},
    {16, &SPartitionRow::tablespace},
    {16, &SPartitionRow::has_tablespace, EConvert::NotNull},
    {17, &SPartitionRow::name},
    {18, &SPartitionRow::value_clause, EConvert::Trimmed},
    {19, &SPartitionRow::high_value},
    {20, &SPartitionRow::sub_value_clause, EConvert::Trimmed},
    {21, &SPartitionRow::sub_high_value},
};

// A sequence (its own query).
struct SSequenceRow {
    CString min_value;
    CString max_value;
    CString increment;
    CString cycle;
    CString order;
    CString cache;
    CString last_number;
};
constexpr SField<SSequenceRow> kSequenceMap[] = {
    {1, &SSequenceRow::min_value, EConvert::Trimmed},   {2, &SSequenceRow::max_value, EConvert::Trimmed},
    {3, &SSequenceRow::increment, EConvert::Trimmed},   {4, &SSequenceRow::cycle, EConvert::Trimmed},
    {5, &SSequenceRow::order, EConvert::Trimmed},       {6, &SSequenceRow::cache, EConvert::Trimmed},
    {7, &SSequenceRow::last_number, EConvert::Trimmed},
};

// A synonym (its own query).
struct SSynonymRow {
    CString name;
    CString owner;
    CString table_owner;
    CString table_name;
    CString db_link;
};
constexpr SField<SSynonymRow> kSynonymMap[] = {
    {1, &SSynonymRow::name},       {2, &SSynonymRow::owner},   {3, &SSynonymRow::table_owner},
    {4, &SSynonymRow::table_name}, {5, &SSynonymRow::db_link},
};

// ---- Queries of the readers and scripts -----------------------------------------------------------------

constexpr const char16_t* kColumnCommentsQuery =
    u"SELECT COLUMN_NAME, COMMENTS FROM SYS.ALL_COL_COMMENTS WHERE TABLE_NAME = '<:object:>' AND OWNER = "
    u"'<:owner:>' AND COMMENTS IS NOT NULL";
constexpr const char16_t* kIdentityColumnsQuery =
    u"SELECT COLUMN_NAME FROM SYS.<:SYSVIEW:>_TAB_IDENTITY_COLS WHERE TABLE_NAME='<:object:>' AND OWNER='<:owner:>'";
constexpr const char16_t* kSequenceQuery =
    u"SELECT MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE, LAST_NUMBER FROM "
    u"SYS.<:SYSVIEW:>_SEQUENCES WHERE SEQUENCE_NAME = '<:object:>' AND SEQUENCE_OWNER = '<:owner:>'";
constexpr const char16_t* kSynonymQuery =
    u"SELECT SYNONYM_NAME \"Name\", OWNER, TABLE_OWNER, TABLE_NAME, DB_LINK FROM SYS.<:SYSVIEW:>_SYNONYMS WHERE "
    u"SYNONYM_NAME = '<:object:>' AND OWNER = '<:owner:>'";
constexpr const char16_t* kViewSourceQuery =
    u"SELECT TEXT FROM SYS.<:SYSVIEW:>_VIEWS WHERE VIEW_NAME='<:object:>' AND OWNER='<:owner:>'";
constexpr const char16_t* kMaterializedViewSourceQuery =
    u"SELECT QUERY FROM SYS.<:SYSVIEW:>_MVIEWS WHERE MVIEW_NAME='<:object:>' AND OWNER='<:owner:>'";
constexpr const char16_t* kSourceQuery = u"SELECT TEXT FROM SYS.<:SYSVIEW:>_SOURCE WHERE NAME='<:object:>' AND "
                                         u"OWNER='<:owner:>' AND TYPE=upper('<:object_type:>') ORDER BY LINE";
constexpr const char16_t* kGetDdlQuery =
    u"SELECT DBMS_METADATA.GET_DDL ('<:type:>', '<:object:>', '<:owner:>') FROM DUAL";
constexpr const char16_t* kGetDependentDdlQuery =
    u"SELECT DBMS_METADATA.GET_DEPENDENT_DDL ('<:type:>', '<:object:>', '<:owner:>') FROM DUAL";

constexpr const char16_t* kNoSourceText = u"Cannot retrieve source text for database object";

// Script texts (the dialect's statement and part ends).
constexpr const char16_t* kStatementEnd = u";\n";
constexpr const char16_t* kPartEnd = u";\n\n";

// The dialect's own operation that reads the partitioning of a table.
constexpr int kOperationPartitioning = 10014;

// Execute flag of a statement run only to describe its result's columns.
constexpr int kExecuteDescribeOnly = 4;

// Script flag: a package's body after the package.
constexpr DWORD kScriptPackageBody = 0x400;

// Rows of a DBMS_METADATA answer read at most (there is one).
constexpr int kMetadataRowLimit = 1000;

// ExecFlags read here.
constexpr DWORD kExecMetadata = 0x8000;     // CREATE scripts of tables and views from DBMS_METADATA
constexpr DWORD kExecSlashLines = 0x800000; // a "/" line after each view statement (PL/SQL units always have one)
constexpr DWORD kExecDbaViews = 0x2000000;  // the DBA_ dictionary views in place of the ALL_ ones

// Object flags read here.
constexpr std::int32_t kObjectFlagTemporary = 0x2;    // a global temporary table
constexpr std::int32_t kObjectFlagMaterialized = 0x4; // a materialized view
constexpr std::int32_t kObjectFlagPublic = 0x100000;  // a public synonym

// Parameter flags of the column layout.
constexpr std::int32_t kParameterIn = 0x1000;

// The index layout's kind bits (column 11) and the flags of a constraint
// (kept in column 8).
constexpr int kIndexFlagsColumn = 8;
constexpr int kIndexStorageColumn = 10;
constexpr int kIndexKindColumn = 11;
constexpr std::int32_t kKindPrimaryKey = 1, kKindUnique = 2, kKindForeignKey = 8, kKindIdentity = 32, kKindIndex = 0x40,
                       kKindUniqueIndex = 0x100, kKindBitmapIndex = 0x200;
constexpr std::int32_t kKeyGeneratedName = 0x1000, kKeyDisabled = 0x2000, kKeyNotValidated = 0x4000,
                       kKeyDeferrable = 0x8000, kKeyDeferred = 0x10000;

// Index storage values that are the server's defaults, left out.
constexpr const char16_t* kDefaultInitial = u"65536";
constexpr const char16_t* kDefaultNext = u"1048576";
constexpr const char16_t* kDefaultIndexPctFree = u"10";

// The lowest and highest values of a sequence that none were given for.
constexpr const char16_t* kAscendingMinValue = u"1";
constexpr const char16_t* kAscendingMaxValue = u"999999999999999999999999999";
constexpr const char16_t* kDescendingMinValue = u"-99999999999999999999999999";
constexpr const char16_t* kDescendingMaxValue = u"-1";

// ---- Small helpers ------------------------------------------------------------------------------------------

bool StartsWithNoCase(const CString& text, const char16_t* prefix) {
    return HasPrefixNoCase(prefix, text.GetString());
}

void AppendJoined(CString& list, const char16_t* separator, const CString& item) {
    if (!list.IsEmpty()) {
        list += separator;
    }
    list += item;
}

// A text for a '...' literal: its apostrophes doubled.
CString LiteralText(const CString& text) {
    CString literal(text);
    literal.Replace(u"'", u"''");
    return literal;
}

bool IsStoredCode(OBJECT_TYPE type) {
    return type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_TRIGGER || type == OBJ_PACKAGE ||
           type == OBJ_PACKAGE_BODY || type == OBJ_TYPE || type == OBJ_TYPE_BODY;
}

bool IsMaterializedView(const SDbObject& object) {
    return object.GetObjectType() == OBJ_VIEW && (object.flags & kObjectFlagMaterialized) != 0;
}

bool IsPublicSynonym(const SDbObject& object) {
    return (object.flags & kObjectFlagPublic) != 0 || EqualsNoCase(object.owner, u"PUBLIC");
}

// The owner an object's queries name: its own, else its schema's (a
// session's schema is its owner).
SDbObject WithOwner(const SDbObject& object) {
    SDbObject owned = object;
    if (IsEmptyText(owned.owner)) {
        owned.owner = owned.schema;
    }
    return owned;
}

// The type as a column's script writes it, the length and scale it keeps in
// the layout, and the type name alone (upper case).
struct SColumnType {
    CString name;
    std::int32_t length = 0;
    std::int32_t scale = -1;
    CString written;
};

// NUMBER(38) is what a column declared INTEGER has been since the server
// knew NUMBER, and NUMBER with scale 0 and no precision what INTEGER leaves
// when the precision is free: both are written as declared. Lengths that
// are the type's own (FLOAT's 126 bits, an interval's precisions, which the
// type text carries) are left out, and so is the default of six fractional
// digits of a timestamp.
SColumnType ColumnTypeOf(const SColumnRow& column) {
    SColumnType type;
    CString name = column.type;
    name.Replace(u"(6)", u"");
    const bool character = name == CString(u"CHAR") || name == CString(u"NCHAR") || name == CString(u"VARCHAR2") ||
                           name == CString(u"NVARCHAR2") || name == CString(u"RAW");
    const bool has_precision = column.precision != kNone;
    const bool has_scale = column.scale != kNone;
    if (character) {
        type.length = column.char_length;
    } else {
        type.length = has_precision ? column.precision : 0;
    }
    CString scale_text;
    std::int32_t written_scale = 0;
    if (name == CString(u"NUMBER")) {
        type.scale = has_scale ? column.scale : -1;
        written_scale = has_scale ? column.scale : 0;
        if (has_precision && column.precision == 38 && written_scale == 0) {
            type.length = 0;
        } else if (!has_precision && has_scale && column.scale == 0) {
            name = u"INTEGER";
        } else if (!has_precision && written_scale != 0) {
            // NUMBER(*,2): the scale alone, which a plain NUMBER would lose.
            scale_text = u" (*,";
            AppendInt(scale_text, written_scale);
            scale_text += u')';
        }
    } else if (name == CString(u"FLOAT") && column.precision == 126) {
        type.length = 0;
    } else if (StartsWithNoCase(name, u"INTERVAL")) {
        type.length = 0;
    }
    type.name = InKeywordCase(name);
    type.written = type.name;
    if (type.length != 0) {
        type.written += u" (";
        AppendInt(type.written, type.length);
        // A negative scale rounds to the left of the point: kept as well.
        if (written_scale != 0) {
            type.written += u',';
            AppendInt(type.written, written_scale);
        }
        type.written += u')';
    } else {
        type.written += scale_text;
    }
    return type;
}

// The row of the column of that name; -1 when none.
int RowOfColumn(const SDBDataSet& data_set, const CString& name) {
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (name == CString(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)))) {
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

// The editioning words the server may keep before the kind words of a
// stored-code header.
bool IsEditioningWord(std::u16string_view word) {
    return EqualsNoCaseView(word, u"EDITIONABLE") || EqualsNoCaseView(word, u"NONEDITIONABLE") ||
           EqualsNoCaseView(word, u"EDITIONING");
}

// Where the white space and comments from `pos` end.
int SkipSpaceAndComments(const CString& text, int pos) {
    const int length = text.GetLength();
    while (pos < length) {
        if (IsWhiteSpace(text[pos])) {
            ++pos;
        } else if (text[pos] == u'-' && pos + 1 < length && text[pos + 1] == u'-') {
            while (pos < length && text[pos] != u'\n') {
                ++pos;
            }
        } else if (text[pos] == u'/' && pos + 1 < length && text[pos + 1] == u'*') {
            const int end = text.Find(u"*/", pos + 2);
            pos = end < 0 ? length : end + 2;
        } else {
            break;
        }
    }
    return pos;
}

// The end of the identifier at `pos`: a quoted one with its quotes (a
// doubled quote inside), else letters, digits, "_", "$" and "#"; `pos`
// itself when none begins there.
int IdentifierEnd(const CString& text, int pos) {
    const int length = text.GetLength();
    if (pos < length && text[pos] == u'"') {
        int end = pos + 1;
        while (end < length) {
            if (text[end] == u'"') {
                if (end + 1 < length && text[end + 1] == u'"') {
                    end += 2;
                    continue;
                }
                return end + 1;
            }
            ++end;
        }
        return pos;
    }
    int end = pos;
    while (end < length &&
           (IsAlphaNumericChar(text[end]) || text[end] == u'_' || text[end] == u'$' || text[end] == u'#')) {
        ++end;
    }
    return end;
}

// Each line after the first that starts a statement of its own gets the
// previous statement's ";" at the end of the last line before it that holds
// text.
CString EndMetadataStatements(const CString& text) {
    std::vector<CString> lines;
    int start = 0;
    while (start <= text.GetLength()) {
        int end = text.Find(u'\n', start);
        if (end < 0) {
            end = text.GetLength();
        }
        lines.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const char16_t* word = SkipBlanks(lines[index].GetString());
        bool starts = false;
        for (const char16_t* keyword : {u"ALTER", u"CREATE", u"GRANT"}) {
            const int length = static_cast<int>(TextLength(keyword));
            if (HasPrefixNoCase(keyword, word) && !IsIdentifierChar(word[length])) {
                starts = true;
            }
        }
        if (!starts) {
            continue;
        }
        for (std::size_t before = index; before-- > 0;) {
            if (IsBlankText(lines[before].GetString())) {
                continue;
            }
            lines[before].TrimRight();
            if (!lines[before].IsEmpty() && lines[before][lines[before].GetLength() - 1] != u';') {
                lines[before] += u';';
            }
            break;
        }
    }
    CString joined;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            joined += u'\n';
        }
        joined += lines[index];
    }
    return joined;
}

// One key, constraint or index of the index layout while it is gathered.
struct SKeyEntry {
    CString name;
    CString kind_text;
    CString unique_text; // "UNIQUE" or "BITMAP" for an index
    CString columns;     // the names as the dictionary gives them, for the layout
    CString written;     // the column list of the definition
    CString referenced_owner;
    CString referenced_table;
    CString referenced_columns;
    CString delete_rule;
    CString storage;
    std::int32_t kind = 0;
    std::int32_t flags = 0;
    bool generated = false;
};

} // namespace

// ---- Reading the operations ----------------------------------------------------------------------------

bool COracleScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          int operation, bool runs) {
    switch (operation) {
    case OP_COLUMNS:
        return !runs || FormatColumns(command, object, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        return !runs || FormatParameters(command, data_set);
    case OP_INDEX_LAYOUT:
        return !runs || FormatIndexesAndKeys(command, object, data_set);
    case OP_KEY_COLUMNS:
        return command != nullptr && GetPrimaryKeyColumns(command, object, data_set);
    case OP_PACKAGE_PARAMETERS:
        return FormatPackageRoutines(command, object, data_set);
    case OP_DEPENDENCIES:
        return FormatDependencies(command, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

CString COracleScriptor::FillQuery(const SDbObject& object, const char16_t* query) {
    CString text(query);
    ReplacePlaceholder(text, u"<:SYSVIEW:>", (ExecFlags & kExecDbaViews) != 0 ? u"DBA" : u"ALL");
    SubstitutePlaceholders(WithOwner(object), text, 0, 0);
    return text;
}

namespace {

// Runs a query of a reader or script whose failure costs only its part:
// the rows are read by `read`, and when the server refuses the query its
// messages are taken back out of the command's list. False when refused.
bool RunQuietly(CDbCommand* command, const CString& query, const std::function<void()>& read) {
    if (command == nullptr || query.IsEmpty()) {
        return false;
    }
    const std::size_t kept = command->messages.size();
    bool ran = false;
    try {
        ran = command->Execute(query, DBEXEC_QUIET);
        if (ran) {
            read();
        }
    } catch (const DBException&) {
        ran = false;
    }
    command->CloseCursor();
    if (!ran && command->messages.size() > kept) {
        command->messages.resize(kept);
    }
    return ran;
}

// A column's comment in the column layout (a column the dialects use as
// they need).
constexpr int kColumnComment = 13;

// The check constraints of the constraint rows into the column layout: a
// check of one column without a name of its own as that column's check (a
// NOT NULL, which the server keeps as such a check, is the column's NOT
// NULL already); a named one, or one over several columns, as a check of
// the table on the first row.
void AddColumnChecks(CSQLScriptor& dialect, const std::vector<SConstraintRow>& rows, SDBDataSet& data_set) {
    if (data_set.GetRowCount() == 0) {
        return;
    }
    const auto rows_of = [&rows](const CString& name) {
        return std::count_if(rows.begin(), rows.end(), [&name](const SConstraintRow& other) {
            return other.type == CString(u"C") && other.name == name;
        });
    };
    const SConstraintRow* previous = nullptr;
    for (const SConstraintRow& check : rows) {
        if (check.type != CString(u"C")) {
            continue;
        }
        if (previous != nullptr && previous->name == check.name) {
            continue;
        }
        previous = &check;
        const int column_row = RowOfColumn(data_set, check.column);
        const bool of_column = check.generated && column_row >= 0 && rows_of(check.name) == 1;
        if (of_column && IndexOfNoCase(check.condition, u"IS NOT NULL") >= 0) {
            continue;
        }
        CString text;
        if (!check.generated) {
            AppendKeyword(text, u"CONSTRAINT ");
            text += dialect.QuoteIdentifier(check.name.View(), u'\0');
            text += u' ';
        }
        AppendKeyword(text, u"CHECK (");
        text += check.condition;
        text += u')';
        if (check.disabled) {
            AppendKeyword(text, u" DISABLE");
        }
        if (of_column) {
            AppendCell(data_set, column_row, COLDESC_CHECKS, u" ", text);
        } else {
            AppendCell(data_set, 0, COLDESC_TABLE_CHECKS, u",\n\t", text);
        }
    }
}

} // namespace

// ---- Columns and parameters --------------------------------------------------------------------------------

bool COracleScriptor::FormatColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const std::vector<SColumnRow> columns = catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this);
    EndCatalogQuery(command);
    const bool identities = VersionLevel >= 4;
    for (const SColumnRow& column : columns) {
        const int row = data_set.AddRow();
        const SColumnType type = ColumnTypeOf(column);
        data_set.SetText(row, COLDESC_NAME, column.name);
        data_set.SetText(row, COLDESC_TYPE, type.name);
        data_set.SetInt(row, COLDESC_LENGTH, type.length);
        data_set.SetInt(row, COLDESC_SCALE, type.scale);
        data_set.SetText(row, COLDESC_DDL_TYPE, type.written);
        std::int32_t flags = column.nullable == CString(u"Y") ? 0 : COLUMN_FLAG_NOT_NULL;
        CString expression = column.default_text;
        expression.Trim();
        CString default_text;
        if (identities && !column.identity.IsEmpty()) {
            // The sequence behind the column is the server's own: the
            // clause makes it again.
            AppendKeyword(default_text, u"GENERATED ");
            AppendKeyword(default_text, column.identity);
            if (column.default_on_null) {
                AppendKeyword(default_text, u" ON NULL");
            }
            AppendKeyword(default_text, u" AS IDENTITY");
            flags |= COLUMN_FLAG_IDENTITY;
        } else if (!expression.IsEmpty() && column.virtual_column) {
            AppendKeyword(default_text, u"GENERATED ALWAYS AS (");
            default_text += expression;
            default_text += u')';
        } else if (!expression.IsEmpty()) {
            if (identities && column.default_on_null) {
                AppendKeyword(default_text, u"ON NULL ");
            }
            AppendKeyword(default_text, u"DEFAULT ");
            default_text += expression;
        }
        if (!default_text.IsEmpty()) {
            data_set.SetText(row, COLDESC_DEFAULT, default_text);
            flags |= COLUMN_FLAG_HAS_DEFAULT;
        }
        data_set.SetInt(row, COLDESC_FLAGS, flags);
    }
    if ((OperationFlags & SCRIPT_PLAIN_COLUMNS) == 0) {
        RunQuietly(command, FillQuery(object, kColumnCommentsQuery), [&] {
            while (command->FetchRow(/*trim=*/true)) {
                const int row = RowOfColumn(data_set, catalog_values::Text(*command, 1));
                if (row >= 0) {
                    data_set.SetText(row, kColumnComment, catalog_values::Text(*command, 2));
                }
            }
        });
        const char16_t* checks = GetObjectQuery(WithOwner(object), OP_INDEX_LAYOUT);
        if (!IsEmptyText(checks)) {
            RunQuietly(command, CString(checks), [&] {
                AddColumnChecks(*this, catalog_rows::ReadRecords<SConstraintRow>(*command, kConstraintMap, this),
                                data_set);
            });
        }
    }
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        CString suffix;
        const char16_t* default_text = data_set.GetText(row, COLDESC_DEFAULT);
        if (!IsEmptyText(default_text)) {
            suffix += u' ';
            suffix += default_text;
        }
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & COLUMN_FLAG_NOT_NULL) != 0) {
            AppendKeyword(suffix, u" NOT NULL");
        }
        for (const int column : {COLDESC_CHECKS, 9}) {
            const char16_t* text = data_set.GetText(row, column);
            if (!IsEmptyText(text)) {
                suffix += u' ';
                suffix += text;
            }
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
    return true;
}

bool COracleScriptor::FormatParameters(CDbCommand* command, SDBDataSet& data_set) {
    for (const SArgumentRow& argument : catalog_rows::ReadRecords<SArgumentRow>(*command, kArgumentMap, this)) {
        if (!argument.has_name) {
            continue; // the return value of a function
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, argument.name);
        data_set.SetText(row, COLDESC_TYPE, argument.data_type);
        data_set.SetText(row, COLDESC_DEFAULT, argument.default_value);
        CString text = argument.name;
        text += u' ';
        text += argument.data_type;
        if (!argument.default_value.IsEmpty()) {
            text += u" := ";
            text += argument.default_value;
        }
        data_set.SetText(row, COLDESC_DDL_TYPE, text);
        std::int32_t flags = kParameterIn;
        if (argument.in_out.GetLength() >= 3) {
            const bool out = StartsWithNoCase(argument.in_out, u"O");
            flags = out ? COLUMN_FLAG_OUTPUT : COLUMN_FLAG_INPUT_OUTPUT;
            AppendKeyword(text, out ? u" OUT" : u" INOUT");
        }
        data_set.SetInt(row, COLDESC_FLAGS, flags);
        data_set.SetText(row, COLDESC_DDL_SUFFIX, text);
    }
    EndCatalogQuery(command);
    return true;
}

// ---- Indexes and keys --------------------------------------------------------------------------------

namespace {

// The kind of a constraint row's type letter and its words; 0 for the kinds
// the index layout does not hold (checks and the like).
std::int32_t ConstraintKind(const CString& type, const char16_t*& kind_text) {
    if (type == CString(u"P")) {
        kind_text = u"PRIMARY KEY";
        return kKindPrimaryKey;
    }
    if (type == CString(u"U")) {
        kind_text = u"UNIQUE";
        return kKindUnique;
    }
    if (type == CString(u"R")) {
        kind_text = u"FOREIGN KEY";
        return kKindForeignKey;
    }
    return 0;
}

SKeyEntry* FindEntry(std::vector<SKeyEntry>& entries, const CString& name, bool index, std::int32_t kind) {
    for (SKeyEntry& entry : entries) {
        if (entry.name == name && (index ? entry.kind >= kKindIndex : entry.kind == kind)) {
            return &entry;
        }
    }
    return nullptr;
}

// A constraint's column row: a new key, or one more column of its key.
void AddConstraintRow(CSQLScriptor& dialect, std::vector<SKeyEntry>& entries, const SConstraintRow& row) {
    const char16_t* kind_text = u"";
    const std::int32_t kind = ConstraintKind(row.type, kind_text);
    if (kind == 0) {
        return;
    }
    const CString column = dialect.QuoteIdentifier(row.column.View(), u'\0');
    const CString referenced =
        row.referenced_column.IsEmpty() ? CString() : dialect.QuoteIdentifier(row.referenced_column.View(), u'\0');
    if (SKeyEntry* entry = FindEntry(entries, row.name, /*index=*/false, kind)) {
        AppendJoined(entry->columns, u", ", row.column);
        AppendJoined(entry->written, u", ", column);
        if (!referenced.IsEmpty()) {
            AppendJoined(entry->referenced_columns, u", ", referenced);
        }
        return;
    }
    SKeyEntry& added = entries.emplace_back();
    added.name = row.name;
    added.kind = kind;
    added.kind_text = kind_text;
    added.columns = row.column;
    added.written = column;
    added.referenced_owner = row.referenced_owner;
    added.referenced_table = row.referenced_table;
    added.referenced_columns = referenced;
    added.delete_rule = row.delete_rule;
    added.generated = row.generated;
    added.flags = (row.disabled ? kKeyDisabled : 0) | (row.generated ? kKeyGeneratedName : 0) |
                  (row.deferrable ? kKeyDeferrable : 0) | (row.deferred ? kKeyDeferred : 0) |
                  (row.not_validated ? kKeyNotValidated : 0);
}

// The storage of an index that is not the server's default, after a line
// break; the extents belong in a STORAGE clause, outside which the server
// refuses them.
CString IndexStorage(CSQLScriptor& dialect, const SIndexRow& row) {
    CString parts;
    if (!row.tablespace.IsEmpty()) {
        AppendKeyword(parts, u"TABLESPACE ");
        parts += dialect.QuoteIdentifier(row.tablespace.View(), u'\0');
    }
    if (!row.pct_free.IsEmpty() && row.pct_free != CString(kDefaultIndexPctFree)) {
        AppendJoined(parts, u" ", InKeywordCase(CString(u"PCTFREE ")) + row.pct_free);
    }
    CString extents;
    if (!row.initial.IsEmpty() && row.initial != CString(kDefaultInitial)) {
        AppendJoined(extents, u" ", InKeywordCase(CString(u"INITIAL ")) + row.initial);
    }
    if (!row.next.IsEmpty() && row.next != CString(kDefaultNext)) {
        AppendJoined(extents, u" ", InKeywordCase(CString(u"NEXT ")) + row.next);
    }
    if (!extents.IsEmpty()) {
        AppendJoined(parts, u" ", InKeywordCase(CString(u"STORAGE (")) + extents + u")");
    }
    return parts.IsEmpty() ? CString() : CString(u"\n\t") + parts;
}

// An index's column row: a new index, or one more column of it. A
// function-based column is its expression; a descending column is kept as
// the expression of its quoted name, which is written as a name.
void AddIndexRow(CSQLScriptor& dialect, std::vector<SKeyEntry>& entries, const SIndexRow& row, bool physical) {
    CString expression = row.expression;
    expression.Trim();
    CString plain = row.column;
    CString written = dialect.QuoteIdentifier(row.column.View(), u'\0');
    if (!expression.IsEmpty()) {
        const int length = expression.GetLength();
        const bool quoted_name = length >= 2 && expression[0] == u'"' && expression[length - 1] == u'"' &&
                                 expression.Find(u'"', 1) == length - 1;
        plain = quoted_name ? expression.Mid(1, length - 2) : expression;
        written = quoted_name ? dialect.QuoteIdentifier(plain.View(), u'\0') : expression;
    }
    if (StartsWithNoCase(row.descend, u"D")) {
        AppendKeyword(plain, u" DESC");
        AppendKeyword(written, u" DESC");
    }
    SKeyEntry* entry = FindEntry(entries, row.name, /*index=*/true, 0);
    if (entry != nullptr && row.position != 1) {
        AppendJoined(entry->columns, u", ", plain);
        AppendJoined(entry->written, u", ", written);
        return;
    }
    SKeyEntry& added = entries.emplace_back();
    added.name = row.name;
    added.kind_text = u"INDEX";
    added.kind = kKindIndex;
    if (StartsWithNoCase(row.uniqueness, u"U")) {
        added.kind |= kKindUniqueIndex;
        added.unique_text = u"UNIQUE";
    }
    if (StartsWithNoCase(row.index_type, u"B")) {
        added.kind |= kKindBitmapIndex;
        added.unique_text = u"BITMAP";
    }
    added.columns = plain;
    added.written = written;
    if (physical) {
        added.storage = IndexStorage(dialect, row);
    }
}

// The definition of a key or index of `table` (empty for an identity row).
CString KeyDefinition(CSQLScriptor& dialect, const SKeyEntry& entry, const SDbObject& table, DWORD flags) {
    CString definition;
    if (entry.kind == kKindIdentity) {
        return definition;
    }
    if (entry.kind >= kKindIndex) {
        AppendKeyword(definition, u"CREATE ");
        if (!entry.unique_text.IsEmpty()) {
            AppendKeyword(definition, entry.unique_text);
            definition += u' ';
        }
        AppendKeyword(definition, u"INDEX ");
        definition += dialect.QuoteIdentifier(entry.name.View(), u'\0');
        AppendKeyword(definition, u"\n\tON ");
        definition += dialect.QuoteIdentifier(TextOrEmpty(table.owner), u'\0');
        definition += u'.';
        definition += dialect.QuoteIdentifier(TextOrEmpty(table.name), u'\0');
        definition += u" (";
        definition += entry.written;
        definition += u')';
        return definition;
    }
    if (!entry.generated) {
        AppendKeyword(definition, u"CONSTRAINT ");
        definition += dialect.QuoteIdentifier(entry.name.View(), u'\0');
        definition += u' ';
    }
    AppendKeyword(definition, entry.kind_text);
    definition += u" (";
    definition += entry.written;
    definition += u')';
    if (entry.kind == kKindForeignKey) {
        AppendKeyword(definition, u" REFERENCES ");
        // A table of another schema is named with its owner in any case:
        // without it the key would reference the script's own.
        const bool other_owner = entry.referenced_owner != CString(TextOrEmpty(table.owner));
        if (((flags & SCRIPT_WITH_OWNER) != 0 || other_owner) && !entry.referenced_owner.IsEmpty()) {
            definition += dialect.QuoteIdentifier(entry.referenced_owner.View(), u'\0');
            definition += u'.';
        }
        definition += dialect.QuoteIdentifier(entry.referenced_table.View(), u'\0');
        definition += u" (";
        definition += entry.referenced_columns;
        definition += u')';
        // Without its rule the key would refuse the deletes it cascades.
        if (entry.delete_rule == CString(u"CASCADE") || entry.delete_rule == CString(u"SET NULL")) {
            AppendKeyword(definition, u" ON DELETE ");
            AppendKeyword(definition, entry.delete_rule);
        }
    }
    // The server reads the deferral before the state.
    if ((entry.flags & kKeyDeferrable) != 0) {
        AppendKeyword(definition, u" DEFERRABLE");
    }
    if ((entry.flags & kKeyDeferred) != 0) {
        AppendKeyword(definition, u" INITIALLY DEFERRED");
    }
    if ((entry.flags & kKeyDisabled) != 0) {
        AppendKeyword(definition, u" DISABLE");
    }
    if ((entry.flags & kKeyNotValidated) != 0) {
        AppendKeyword(definition, u" NOVALIDATE");
    }
    return definition;
}

} // namespace

// The constraints come one row per column, the indexes of operation 215
// likewise; a row at position 1 (or the first of a name) starts an entry and
// the others add their columns to it. The entries are written out whole
// once gathered, so that a definition holds every column.
bool COracleScriptor::FormatIndexesAndKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const DWORD flags = OperationFlags;
    std::vector<SKeyEntry> entries;
    for (const SConstraintRow& row : catalog_rows::ReadRecords<SConstraintRow>(*command, kConstraintMap, this)) {
        AddConstraintRow(*this, entries, row);
    }
    EndCatalogQuery(command);

    const SDbObject table = WithOwner(object);
    const char16_t* index_query = GetObjectQuery(table, OP_INDEX_STORAGE);
    if (!IsEmptyText(index_query)) {
        // Only the later query has the expressions of function-based columns.
        const bool expressions = VersionLevel >= 2;
        RunQuietly(command, CString(index_query), [&] {
            while (command->FetchRow(/*trim=*/true)) {
                SIndexRow row;
                catalog_rows::ReadRecord<SIndexRow>(*command, kIndexMap, row, this);
                if (expressions) {
                    catalog_rows::ReadRecord<SIndexRow>(*command, kIndexExpressionMap, row, this);
                }
                AddIndexRow(*this, entries, row, (flags & SCRIPT_PHYSICAL) != 0);
            }
        });
    }
    if (VersionLevel >= 4) {
        RunQuietly(command, FillQuery(table, kIdentityColumnsQuery), [&] {
            while (command->FetchRow(/*trim=*/true)) {
                SKeyEntry& added = entries.emplace_back();
                added.kind_text = u"IDENTITY";
                added.kind = kKindIdentity;
                added.columns = catalog_values::Text(*command, 1);
                added.generated = true;
            }
        });
    }

    std::stable_sort(entries.begin(), entries.end(),
                     [](const SKeyEntry& a, const SKeyEntry& b) { return a.kind < b.kind; });
    for (const SKeyEntry& entry : entries) {
        // The unique keys the server makes for the hidden columns of an
        // object table are no part of its definition.
        if (entry.kind == kKindUnique && entry.generated && StartsWithNoCase(entry.columns, u"SYS_NC")) {
            continue;
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, entry.name);
        data_set.SetText(row, INDEX_TABLE, table.name);
        data_set.SetText(row, INDEX_KIND, entry.kind_text);
        data_set.SetText(row, INDEX_UNIQUE, entry.unique_text);
        data_set.SetInt(row, INDEX_NO_NAME, entry.generated ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, entry.columns);
        data_set.SetInt(row, kIndexFlagsColumn, entry.flags);
        data_set.SetText(row, INDEX_DDL, KeyDefinition(*this, entry, table, flags));
        data_set.SetText(row, kIndexStorageColumn, entry.storage);
        data_set.SetInt(row, kIndexKindColumn, entry.kind);
    }
    return true;
}

bool COracleScriptor::GetPrimaryKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (!RunReaderOperation(command, object, data_set, OP_INDEX_LAYOUT, OperationFlags)) {
        return false;
    }
    const auto find = [&data_set](const std::function<bool(int row)>& matches) {
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (matches(row)) {
                return row;
            }
        }
        return -1;
    };
    const auto of_kind = [&](std::int32_t kind) {
        return find([&](int row) { return data_set.GetIntOrZero(row, kIndexKindColumn) == kind; });
    };
    int chosen = of_kind(kKindPrimaryKey);
    if (chosen < 0) {
        chosen = of_kind(kKindUnique);
    }
    if (chosen < 0) {
        chosen = of_kind(kKindIdentity);
    }
    if (chosen < 0) {
        chosen = find([&](int row) {
            return (data_set.GetIntOrZero(row, kIndexKindColumn) & kKindIndex) != 0 &&
                   EqualsNoCase(data_set.GetText(row, INDEX_UNIQUE), u"UNIQUE");
        });
    }
    if (chosen < 0) {
        return true;
    }
    SetKeyColumnRows(data_set, CString(TextOrEmpty(data_set.GetText(chosen, INDEX_COLUMNS))));
    return true;
}

bool COracleScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags) {
    ColumnComments.Empty();
    if (!RunReaderOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
        return false;
    }
    CString table_name;
    FormatQualifiedName(object, table_name, script_flags | NAME_WITH_OWNER | NAME_QUOTED);
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* comment = data_set.GetText(row, kColumnComment);
        if (IsEmptyText(comment)) {
            continue;
        }
        AppendKeyword(ColumnComments, u"\nCOMMENT ON COLUMN ");
        ColumnComments += table_name;
        ColumnComments += u'.';
        ColumnComments += QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), u'\0');
        AppendKeyword(ColumnComments, u" IS ");
        ColumnComments += u'\'';
        ColumnComments += LiteralText(CString(comment));
        ColumnComments += u"';";
    }
    return true;
}

bool COracleScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                    DWORD script_flags) {
    if (!RunReaderOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
        return false;
    }
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* storage = data_set.GetText(row, kIndexStorageColumn);
        if (!IsEmptyText(storage) && !IsEmptyText(data_set.GetText(row, INDEX_DDL))) {
            CString definition(data_set.GetText(row, INDEX_DDL));
            definition += storage;
            data_set.SetText(row, INDEX_DDL, definition);
        }
    }
    return true;
}

CCatalogScriptor::EKeyPlace COracleScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    const std::int32_t kind = keys.GetIntOrZero(row, kIndexKindColumn);
    if ((kind & kKindIndex) != 0) {
        return EKeyPlace::AfterTable;
    }
    return kind == kKindForeignKey ? EKeyPlace::ForeignKey : EKeyPlace::Body;
}

// ---- Action statements and the GRANT template ---------------------------------------------------------

bool COracleScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                        DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    // The kind's own word, in the keyword case as the words around it.
    const auto statement = [&out](const char16_t* words, const char16_t* kind, const char16_t* name,
                                  const char16_t* tail) {
        AppendKeyword(out, words);
        if (kind != nullptr) {
            AppendKeyword(out, kind);
            out += u' ';
        }
        out += name;
        AppendKeyword(out, tail);
        out += kStatementEnd;
    };
    const char16_t* kind = FindObjectTypeInfo(type).name;
    if ((script_flags & SCRIPT_DROP) != 0) {
        if (type == OBJ_TABLE) {
            statement(u"DROP ", kind, u"<:[owner.object]:>", u" CASCADE CONSTRAINTS");
        } else if (type == OBJ_VIEW && IsMaterializedView(object)) {
            statement(u"DROP MATERIALIZED ", kind, u"<:[owner.object]:>", u"");
        } else if (type == OBJ_SYNONYM && IsPublicSynonym(object)) {
            // A public synonym has no owner to name: without PUBLIC the
            // statement would drop the user's own synonym of that name.
            statement(u"DROP PUBLIC ", kind, u"<:[object]:>", u"");
        } else if (type == OBJ_VIEW || type == OBJ_INDEX || type == OBJ_SEQUENCE || type == OBJ_SYNONYM ||
                   type == OBJ_TYPE) {
            statement(u"DROP ", kind, u"<:[owner.object]:>", u"");
        }
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0 && type == OBJ_TABLE) {
        statement(u"TRUNCATE ", kind, u"<:[owner.object]:>", u"");
    }
    const bool drops_code = (script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && (script_flags & SCRIPT_ALTER) == 0 &&
                            (type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_TRIGGER ||
                             type == OBJ_PACKAGE || type == OBJ_PACKAGE_BODY);
    if (drops_code) {
        statement(u"DROP ", kind, u"<:[owner.object]:>", u"");
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        statement(u"SELECT * FROM ", nullptr, u"<:[owner.object]:>", u"");
    }
    return true;
}

CString& COracleScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    out += u"<:grant:> <:action:><:columns:> ON <:[owner.object]:>";
    return out;
}

// ---- CREATE scripts -------------------------------------------------------------------------------------

bool COracleScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                  DWORD script_flags, DWORD layout_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    if ((ExecFlags & kExecMetadata) != 0 && (type == OBJ_TABLE || type == OBJ_VIEW)) {
        return GenerateDdlWithMetadata(command, object);
    }
    switch (type) {
    case OBJ_TABLE:
        return GenerateTableDDL(command, object, data_set, script_flags, layout_flags);
    case OBJ_VIEW:
        return GenerateViewDDL(command, object, data_set, script_flags);
    case OBJ_INDEX:
        return GenerateIndexDDL(command, object, data_set, script_flags);
    case OBJ_SEQUENCE:
        return GenerateSequenceDDL(command, object, script_flags);
    case OBJ_SYNONYM:
        return GenerateSynonymDDL(command, object);
    default:
        if (IsStoredCode(type)) {
            return (script_flags & SCRIPT_CREATE) == 0 || GenerateSourceDDL(command, object, data_set, script_flags);
        }
        return true;
    }
}

// The storage row comes first: a temporary table says so in its first
// words. The column and key lines are the engine's table body; the
// statements of the indexes, which carry their storage, follow the table
// with the column comments.
bool COracleScriptor::GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags, DWORD layout_flags) {
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    const SDbObject owned = WithOwner(object);
    if ((script_flags & SCRIPT_FOREIGN_KEYS) != 0) {
        if (!ReadTableKeys(command, owned, data_set, script_flags)) {
            return false;
        }
        CString table_name;
        FormatQualifiedName(owned, table_name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (KeyPlace(data_set, row) == EKeyPlace::ForeignKey) {
                AppendKeyword(ScriptText, u"ALTER TABLE ");
                ScriptText += table_name;
                AppendKeyword(ScriptText, u" ADD ");
                ScriptText += TextOrEmpty(data_set.GetText(row, INDEX_DDL));
                ScriptText += kPartEnd;
            }
        }
        return true;
    }
    CString storage;
    CString properties;
    bool temporary = false;
    bool partitioned = false;
    ReadTableStorage(command, owned, data_set, script_flags, storage, properties, temporary, partitioned);
    SDbObject table = owned;
    if (temporary) {
        table.flags |= kObjectFlagTemporary;
    }
    CString indexes;
    if (!WriteTableBody(command, table, data_set, script_flags, layout_flags, indexes)) {
        return false;
    }
    ScriptText += storage;
    if (partitioned) {
        AppendPartitions(command, owned, data_set, script_flags, ScriptText);
    }
    ScriptText.TrimRight();
    ScriptText += properties;
    ScriptText += kPartEnd;
    if (!ColumnComments.IsEmpty()) {
        ScriptText += ColumnComments;
        ScriptText += u'\n';
    }
    if (!indexes.IsEmpty()) {
        ScriptText += indexes;
        ScriptText += u'\n';
    }
    if (!ColumnComments.IsEmpty() || !indexes.IsEmpty()) {
        ScriptText += u'\n';
    }
    ColumnComments.Empty();
    return true;
}

void COracleScriptor::ReadTableStorage(CDbCommand* command, const SDbObject& object, SDBDataSet& /*data_set*/,
                                       DWORD script_flags, CString& storage, CString& properties, bool& temporary,
                                       bool& partitioned) {
    const char16_t* query = GetObjectQuery(object, OP_TABLE_STORAGE);
    if (IsEmptyText(query)) {
        return;
    }
    std::vector<SStorageRow> rows;
    RunQuietly(command, CString(query),
               [&] { rows = catalog_rows::ReadRecords<SStorageRow>(*command, kStorageMap, this); });
    if (rows.empty()) {
        return;
    }
    const SStorageRow& row = rows.front();
    temporary = row.temporary == CString(u"Y");
    partitioned = row.partitioned == CString(u"YES") || row.partitioned == CString(u"Y");
    const auto clause = [&storage](const char16_t* words, const CString& value) {
        storage += u"\n\t";
        AppendKeyword(storage, words);
        storage += value;
    };
    // CACHE and the row movement are table properties: a CREATE TABLE that
    // writes them before its PARTITION BY is refused by the server.
    const auto property = [&properties](const char16_t* words) {
        properties += u"\n\t";
        AppendKeyword(properties, words);
    };
    // The dictionary names the duration SYS$SESSION or SYS$TRANSACTION.
    if (temporary && IndexOfNoCase(row.duration, u"SESSION") >= 0) {
        clause(u"ON COMMIT PRESERVE ROWS", CString());
    }
    if (StartsWithNoCase(row.iot_type, u"I")) {
        clause(u"ORGANIZATION INDEX", CString());
    }
    if ((script_flags & SCRIPT_PHYSICAL) != 0) {
        if (!row.tablespace.IsEmpty()) {
            clause(u"TABLESPACE ", QuoteIdentifier(row.tablespace.View(), u'\0'));
        }
        if (!temporary && StartsWithNoCase(row.logging, u"N")) {
            clause(u"NOLOGGING", CString());
        }
        if (!partitioned) {
            if (!row.pct_free.IsEmpty() && row.pct_free != CString(u"10")) {
                clause(u"PCTFREE ", row.pct_free);
            }
            if (!row.pct_used.IsEmpty() && row.pct_used != CString(u"40") && row.pct_used != CString(u"0")) {
                clause(u"PCTUSED ", row.pct_used);
            }
            if (!row.ini_trans.IsEmpty() && row.ini_trans != CString(u"1")) {
                clause(u"INITRANS ", row.ini_trans);
            }
        }
        if (row.cache == CString(u"Y")) {
            property(u"CACHE");
        }
        if (!temporary && !row.buffer_pool.IsEmpty()) {
            CString pool = row.buffer_pool;
            pool += u')';
            clause(u"STORAGE (BUFFER_POOL ", pool);
        }
    }
    if (StartsWithNoCase(row.row_movement, u"E")) {
        property(u"ENABLE ROW MOVEMENT");
    }
}

// The rows come one per partition, or one per subpartition with the
// partition's columns repeated; the partitions and subpartitions the server
// named itself (SYS_...) are left for it to name again. The INTERVAL clause
// follows the key columns, where the server reads it; a hash partitioning
// is written as its count unless its partitions have names of their own.
void COracleScriptor::AppendPartitions(CDbCommand* command, const SDbObject& object, SDBDataSet& /*data_set*/,
                                       DWORD script_flags, CString& out) {
    const char16_t* query = GetObjectQuery(object, kOperationPartitioning);
    if (IsEmptyText(query)) {
        return;
    }
    std::vector<SPartitionRow> rows;
    RunQuietly(command, CString(query),
               [&] { rows = catalog_rows::ReadRecords<SPartitionRow>(*command, kPartitionMap, this); });
    if (rows.empty()) {
        return;
    }
    const auto named = [](const CString& name) { return !name.IsEmpty() && !StartsWithNoCase(name, u"SYS_"); };
    const SPartitionRow& first = rows.front();
    const bool hash = StartsWithNoCase(first.type, u"H");
    const bool named_hash =
        hash && std::any_of(rows.begin(), rows.end(), [&](const SPartitionRow& row) { return named(row.name); });
    out += u'\n';
    AppendKeyword(out, u"PARTITION BY ");
    AppendKeyword(out, first.type);
    out += u" (";
    out += first.keys;
    out += u')';
    if (first.has_interval) {
        AppendKeyword(out, u" INTERVAL (");
        out += first.interval;
        out += u')';
    }
    if (hash && !named_hash) {
        AppendKeyword(out, u" PARTITIONS ");
        out += first.count;
    }
    if (first.sub_key_count != 0) {
        AppendKeyword(out, u" SUBPARTITION BY ");
        AppendKeyword(out, first.sub_type);
        out += u" (";
        out += first.sub_keys;
        out += u')';
        if (StartsWithNoCase(first.sub_type, u"H")) {
            AppendKeyword(out, u" SUBPARTITIONS ");
            out += first.sub_default_count;
        }
    }
    out += u"\n\t";
    const auto value_clause = [&out](const CString& clause, const CString& high_value) {
        // A hash partition has no values.
        if (clause.IsEmpty()) {
            return;
        }
        out += u' ';
        AppendKeyword(out, clause);
        out += u" (";
        out += high_value;
        out += u')';
    };
    const bool physical = (script_flags & SCRIPT_PHYSICAL) != 0;
    bool any_partition = false;
    bool partition_open = false; // the current partition was written
    bool subpartitions_open = false;
    for (const SPartitionRow& row : rows) {
        const bool starts = row.sub_position == kNone || row.sub_position == 1;
        if (starts) {
            partition_open = named(row.name) && (!hash || named_hash);
            if (partition_open) {
                if (subpartitions_open) {
                    out += u"\n\t\t)";
                    subpartitions_open = false;
                }
                out += any_partition ? u",\n\t" : u"(\n\t";
                any_partition = true;
                AppendKeyword(out, u"PARTITION ");
                out += QuoteIdentifier(row.name.View(), u'\0');
                value_clause(row.value_clause, row.high_value);
                if (physical && row.has_tablespace) {
                    AppendKeyword(out, u" TABLESPACE ");
                    out += QuoteIdentifier(row.tablespace.View(), u'\0');
                }
            }
        }
        if (!partition_open || row.sub_position == kNone || !named(row.sub_name)) {
            continue;
        }
        if (!subpartitions_open) {
            out += u"\n\t\t(\n\t\t";
            subpartitions_open = true;
        } else {
            out += u",\n\t\t";
        }
        AppendKeyword(out, u"SUBPARTITION ");
        out += QuoteIdentifier(row.sub_name.View(), u'\0');
        value_clause(row.sub_value_clause, row.sub_high_value);
        if (physical && row.has_sub_tablespace) {
            AppendKeyword(out, u" TABLESPACE ");
            out += QuoteIdentifier(row.sub_tablespace.View(), u'\0');
        }
    }
    if (subpartitions_open) {
        out += u"\n\t\t)";
    }
    if (any_partition) {
        out += u"\n\t)";
    }
}

bool COracleScriptor::GenerateViewDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                      DWORD script_flags) {
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    const SDbObject view = WithOwner(object);
    const CString query = GetSourceQuery(view);
    if (command == nullptr || !command->Execute(query, 0)) {
        return false;
    }
    CString text;
    while (command->FetchRow(/*trim=*/false)) {
        for (int column = 1; column <= command->GetColumnCount(); ++column) {
            text += catalog_values::Text(*command, column);
        }
    }
    command->CloseCursor();
    text.Trim();

    // The names the view gives its columns, when they are not those its
    // query gives them, are written before the query.
    std::vector<CString> names;
    if (RunReaderOperation(command, view, data_set, OP_COLUMNS, SCRIPT_PLAIN_COLUMNS)) {
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            names.emplace_back(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
        }
    }
    bool with_names = false;
    if (!names.empty()) {
        const std::size_t kept = command->messages.size();
        // The query is only described: wrapped so that the server returns
        // no rows where the back end has no describe-only run.
        CString probe(u"SELECT * FROM (\n");
        probe += text;
        probe += u"\n) WHERE 1 = 0";
        if (command->Execute(probe, DBEXEC_QUIET | kExecuteDescribeOnly) &&
            command->GetColumnCount() == static_cast<int>(names.size())) {
            for (std::size_t index = 0; index < names.size(); ++index) {
                with_names = with_names || command->GetColumnName(static_cast<int>(index)) != names[index];
            }
        }
        command->CloseCursor();
        command->messages.resize(std::min(kept, command->messages.size()));
    }

    CString name;
    FormatQualifiedName(view, name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
    AppendKeyword(ScriptText, IsMaterializedView(view) ? u"CREATE MATERIALIZED VIEW " : u"CREATE OR REPLACE VIEW ");
    ScriptText += name;
    if (with_names) {
        ScriptText += u"\n(";
        for (std::size_t index = 0; index < names.size(); ++index) {
            if (index > 0) {
                ScriptText += u", ";
            }
            ScriptText += QuoteIdentifier(names[index].View(), u'\0');
        }
        ScriptText += u')';
    }
    AppendKeyword(ScriptText, u"\nAS\n");
    ScriptText += text;
    ScriptText += u';';
    if ((ExecFlags & kExecSlashLines) != 0) {
        ScriptText += u"\n/";
    }
    ScriptText += u"\n\n";
    return true;
}

// The keys and indexes are read for the index's table; the index is the
// row of its name (the first row when the table is not known).
bool COracleScriptor::GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags) {
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    SDbObject table = WithOwner(object);
    if (!IsEmptyText(object.parent)) {
        table.name = object.parent;
        table.parent = u"";
        table.type = OBJ_TABLE;
        table.flags = 0;
    }
    if (!RunReaderOperation(command, table, data_set, OP_INDEX_LAYOUT, script_flags)) {
        return false;
    }
    if (data_set.GetRowCount() == 0) {
        return true;
    }
    int found = 0;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (CString(TextOrEmpty(data_set.GetText(row, INDEX_NAME))) == CString(object.name)) {
            found = row;
            break;
        }
    }
    ScriptText += TextOrEmpty(data_set.GetText(found, INDEX_DDL));
    ScriptText += TextOrEmpty(data_set.GetText(found, kIndexStorageColumn));
    ScriptText += kPartEnd;
    return true;
}

bool COracleScriptor::GenerateSequenceDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    const SDbObject sequence = WithOwner(object);
    if (command == nullptr || !command->Execute(FillQuery(sequence, kSequenceQuery), 0)) {
        return false;
    }
    const std::vector<SSequenceRow> rows = catalog_rows::ReadRecords<SSequenceRow>(*command, kSequenceMap, this);
    command->CloseCursor();
    if (rows.empty()) {
        return true;
    }
    const SSequenceRow& row = rows.front();
    const bool ascending = !row.increment.IsEmpty() && row.increment[0] != u'-' && row.increment != CString(u"0");
    const bool descending = !row.increment.IsEmpty() && row.increment[0] == u'-';
    CString name;
    FormatQualifiedName(sequence, name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
    CString& out = ScriptText;
    AppendKeyword(out, u"CREATE SEQUENCE ");
    out += name;
    AppendKeyword(out, u"\n\tSTART WITH ");
    out += row.last_number;
    AppendKeyword(out, u"\n\tINCREMENT BY ");
    out += row.increment;
    if ((ascending && row.min_value == CString(kAscendingMinValue)) ||
        (descending && row.min_value == CString(kDescendingMinValue))) {
        AppendKeyword(out, u"\n\tNOMINVALUE");
    } else {
        AppendKeyword(out, u"\n\tMINVALUE ");
        out += row.min_value;
    }
    if ((ascending && row.max_value == CString(kAscendingMaxValue)) ||
        (descending && row.max_value == CString(kDescendingMaxValue))) {
        AppendKeyword(out, u"\n\tNOMAXVALUE");
    } else {
        AppendKeyword(out, u"\n\tMAXVALUE ");
        out += row.max_value;
    }
    AppendKeyword(out, row.cycle == CString(u"N") ? u"\n\tNOCYCLE" : u"\n\tCYCLE");
    AppendKeyword(out, row.order == CString(u"N") ? u"\n\tNOORDER" : u"\n\tORDER");
    if (row.cache == CString(u"0")) {
        AppendKeyword(out, u"\n\tNOCACHE");
    } else {
        AppendKeyword(out, u"\n\tCACHE ");
        out += row.cache;
    }
    out += kPartEnd;
    return true;
}

bool COracleScriptor::GenerateSynonymDDL(CDbCommand* command, const SDbObject& object) {
    const SDbObject synonym = WithOwner(object);
    if (command == nullptr || !command->Execute(FillQuery(synonym, kSynonymQuery), 0)) {
        return false;
    }
    const std::vector<SSynonymRow> rows = catalog_rows::ReadRecords<SSynonymRow>(*command, kSynonymMap, this);
    command->CloseCursor();
    if (rows.empty()) {
        return true;
    }
    const SSynonymRow& row = rows.front();
    const bool is_public = row.owner == CString(u"PUBLIC");
    CString& out = ScriptText;
    AppendKeyword(out, u"CREATE OR REPLACE");
    if (is_public) {
        AppendKeyword(out, u" PUBLIC");
    }
    AppendKeyword(out, u" SYNONYM ");
    if (!is_public) {
        out += QuoteIdentifier(row.owner.View(), u'\0');
        out += u'.';
    }
    out += QuoteIdentifier(row.name.View(), u'\0');
    AppendKeyword(out, u"\n\tFOR ");
    if (!row.table_owner.IsEmpty()) {
        out += QuoteIdentifier(row.table_owner.View(), u'\0');
        out += u'.';
    }
    out += QuoteIdentifier(row.table_name.View(), u'\0');
    if (!row.db_link.IsEmpty()) {
        out += u'@';
        out += row.db_link;
    }
    out += kPartEnd;
    return true;
}

CString COracleScriptor::GetSourceQuery(const SDbObject& object) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* query = nullptr;
    if (type == OBJ_VIEW) {
        query = IsMaterializedView(object) ? kMaterializedViewSourceQuery : kViewSourceQuery;
    } else if (type == OBJ_SEQUENCE) {
        query = kSequenceQuery;
    } else if (type == OBJ_SYNONYM) {
        query = kSynonymQuery;
    } else if (IsStoredCode(type)) {
        query = kSourceQuery;
    }
    return query == nullptr ? CString() : FillQuery(object, query);
}

bool COracleScriptor::GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        DWORD script_flags) {
    data_set.Clear();
    const SDbObject code = WithOwner(object);
    const CString query = GetSourceQuery(code);
    if (query.IsEmpty()) {
        if (command != nullptr) {
            command->AddMessage(kNoSourceText, u"", 1, 0);
        }
        return false;
    }
    if (command == nullptr || !command->Execute(query, 0)) {
        return false;
    }
    // The lines are kept as the server gives them: a blank may end one.
    CString source;
    while (command->FetchRow(/*trim=*/false)) {
        for (int column = 1; column <= command->GetColumnCount(); ++column) {
            source += catalog_values::Text(*command, column);
        }
    }
    command->CloseCursor();
    if (!IsBlankText(source.GetString())) {
        RewriteSourceHeader(code, source, script_flags);
        ScriptText.TrimRight();
        // Always: a PL/SQL unit runs on past its ";" lines up to a "/" line,
        // so without one whatever the script holds after it would be taken
        // into its body.
        ScriptText += u"\n/\n\n";
    }
    const OBJECT_TYPE type = code.GetObjectType();
    if ((type == OBJ_PACKAGE && (script_flags & kScriptPackageBody) != 0) || type == OBJ_TYPE) {
        SDbObject body = code;
        body.type = (code.type & ~OBJ_TYPE_MASK) | (type == OBJ_PACKAGE ? OBJ_PACKAGE_BODY : OBJ_TYPE_BODY);
        return GenerateSourceDDL(command, body, data_set, script_flags);
    }
    return true;
}

// The name is the identifier after the kind words ("PACKAGE BODY", "TYPE",
// ...): the object's name may well stand inside one of them (a function F,
// a package PACK), and a search for it would write the owner into the
// keyword. An owner the source names already is kept.
void COracleScriptor::RewriteSourceHeader(const SDbObject& object, const CString& source, DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    CString text(source);
    text.TrimLeft();
    AppendKeyword(ScriptText, u"CREATE ");
    if ((script_flags & SCRIPT_ALTER) != 0 && type != OBJ_TYPE && type != OBJ_TYPE_BODY) {
        AppendKeyword(ScriptText, u"OR REPLACE ");
    }
    // The kind words are the type's own ("PACKAGE BODY"): an object may be
    // named like one of them (a package BODY).
    int pos = SkipSpaceAndComments(text, 0);
    const auto word_at = [&text](int at) { return text.View().substr(at, IdentifierEnd(text, at) - at); };
    while (pos < text.GetLength() && text[pos] != u'"' && IsEditioningWord(word_at(pos))) {
        pos = SkipSpaceAndComments(text, IdentifierEnd(text, pos));
    }
    const std::u16string_view kind_words(FindObjectTypeInfo(type).name);
    std::size_t kind_start = 0;
    while (kind_start < kind_words.size()) {
        std::size_t kind_end = kind_words.find(u' ', kind_start);
        if (kind_end == std::u16string_view::npos) {
            kind_end = kind_words.size();
        }
        if (pos >= text.GetLength() || text[pos] == u'"' ||
            !EqualsNoCaseView(word_at(pos), kind_words.substr(kind_start, kind_end - kind_start))) {
            // Not the header the type has: the source is written as it is.
            ScriptText += text;
            return;
        }
        pos = SkipSpaceAndComments(text, IdentifierEnd(text, pos));
        kind_start = kind_end + 1;
    }
    const int name_end = IdentifierEnd(text, pos);
    const int after_name = SkipSpaceAndComments(text, name_end);
    const bool owner_written = after_name < text.GetLength() && text[after_name] == u'.';
    if (name_end == pos || owner_written) {
        ScriptText += text;
        return;
    }
    // The white space before the name shrinks to its first character.
    int space = pos;
    while (space > 0 && IsWhiteSpace(text[space - 1])) {
        --space;
    }
    if (space == pos || space == 0) {
        ScriptText += text;
        return;
    }
    ScriptText += text.Left(space + 1);
    if ((script_flags & SCRIPT_WITH_OWNER) != 0 && !IsEmptyText(object.owner)) {
        ScriptText += QuoteIdentifier(object.owner, u'\0');
        ScriptText += u'.';
    }
    ScriptText += text.Mid(pos);
}

// ---- DBMS_METADATA -----------------------------------------------------------------------------------

bool COracleScriptor::RunMetadataQuery(CDbCommand* command, const char16_t* query, const char16_t* type,
                                       const SDbObject& object, CString& target, int execute_flags) {
    CString text(query);
    ReplacePlaceholder(text, u"<:type:>", type);
    ReplacePlaceholder(text, u"<:owner:>", TextOrEmpty(object.owner));
    ReplacePlaceholder(text, u"<:object:>", TextOrEmpty(object.name));
    SDBDataSet result;
    try {
        if (command == nullptr || !command->Execute(text, execute_flags)) {
            return false;
        }
        command->Fetch(result, kMetadataRowLimit, 0);
    } catch (const DBException&) {
        command->CloseCursor();
        return false;
    }
    command->CloseCursor();
    if (result.GetRowCount() > 0 && result.GetColumnCount() > 0) {
        target += TextOrEmpty(result.GetText(0, 0));
        target.TrimRight();
    }
    return true;
}

void COracleScriptor::AppendMetadataPart(const CString& part) {
    CString text(part);
    text.Trim();
    if (text.IsEmpty()) {
        return;
    }
    ScriptText += u"\n  ";
    ScriptText += EndMetadataStatements(text);
    ScriptText += kStatementEnd;
}

// A table or view has one GET_DDL text; its indexes and grants come as
// dependent texts, which the server refuses (ORA-31608) when there are
// none: that refusal is the normal answer, and says nothing to the user.
bool COracleScriptor::GenerateDdlWithMetadata(CDbCommand* command, const SDbObject& object) {
    const SDbObject owned = WithOwner(object);
    const OBJECT_TYPE type = owned.GetObjectType();
    const char16_t* type_name = nullptr;
    if (type == OBJ_TABLE) {
        type_name = u"TABLE";
    } else if (type == OBJ_VIEW) {
        type_name = IsMaterializedView(owned) ? u"MATERIALIZED_VIEW" : u"VIEW";
    }
    if (type_name == nullptr || command == nullptr) {
        return false;
    }
    CString text;
    if (!RunMetadataQuery(command, kGetDdlQuery, type_name, owned, text, /*execute_flags=*/0)) {
        return false;
    }
    text.Trim();
    ScriptText += text;
    ScriptText += kStatementEnd;
    const auto dependent = [&](const char16_t* kind) {
        const std::size_t kept = command->messages.size();
        CString part;
        if (RunMetadataQuery(command, kGetDependentDdlQuery, kind, owned, part, DBEXEC_QUIET)) {
            AppendMetadataPart(part);
        } else {
            command->messages.resize(std::min(kept, command->messages.size()));
        }
    };
    if (type == OBJ_TABLE) {
        dependent(u"INDEX");
    }
    dependent(u"OBJECT_GRANT");
    return true;
}

// ---- Execute scripts ---------------------------------------------------------------------------------

bool COracleScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                         SDBDataSet& /*data_set*/, DWORD script_flags, DWORD /*layout_flags*/) {
    if ((script_flags & SCRIPT_EXECUTE) == 0 || command == nullptr) {
        return true;
    }
    const SDbObject routine = WithOwner(object);
    const int operation =
        (routine.flags & kObjectFlagPackageMember) != 0 ? OP_ROUTINE_ARGUMENTS : OP_PROCEDURE_PARAMETERS;
    const char16_t* query = GetObjectQuery(routine, operation);
    if (IsEmptyText(query)) {
        return true;
    }
    std::vector<SArgumentRow> arguments;
    if (!RunQuietly(command, CString(query),
                    [&] { arguments = catalog_rows::ReadRecords<SArgumentRow>(*command, kArgumentMap, this); })) {
        return true;
    }
    std::stable_sort(arguments.begin(), arguments.end(),
                     [](const SArgumentRow& a, const SArgumentRow& b) { return a.position < b.position; });
    const bool procedure = routine.GetObjectType() == OBJ_PROCEDURE;
    CString name;
    FormatQualifiedName(routine, name, script_flags | NAME_WITH_OWNER | NAME_QUOTED);
    out += procedure ? InKeywordCase(CString(u"\nBEGIN\n\t")) : InKeywordCase(CString(u"\nSELECT "));
    out += name;
    out += u" (";
    bool first = true;
    for (const SArgumentRow& argument : arguments) {
        if (argument.position <= 0 || !argument.has_name) {
            continue; // the return value
        }
        const bool in_only = argument.in_out.IsEmpty() || argument.in_out == CString(u"IN");
        if (!in_only && !procedure) {
            continue; // a function called from SQL returns nothing through its arguments
        }
        if (!first) {
            out += u", ";
        }
        first = false;
        CString label = argument.name;
        label.MakeLower();
        const CString type = argument.pls_type.IsEmpty() ? argument.data_type : argument.pls_type;
        if (in_only) {
            out += u'<';
            out += TemplateParameterLabel(label.View());
            out += u',';
            out += type;
            out += u",>";
            continue;
        }
        // A bind variable declared in place ("name$type"): the back end
        // returns its value as a result. The "$" ends the name, so the
        // name keeps only what a bind name holds.
        for (int index = 0; index < label.GetLength(); ++index) {
            if (!IsAlphaNumericChar(label[index]) && label[index] != u'_' && label[index] != u'#') {
                label.SetAt(index, u'_');
            }
        }
        out += u':';
        out += label;
        out += u'$';
        out += argument.data_type == CString(u"REF CURSOR") ? CString(u"REFCURSOR") : type;
    }
    out += procedure ? CString(u");\n") + InKeywordCase(CString(u"END")) : InKeywordCase(CString(u") FROM DUAL"));
    out += kStatementEnd;
    return true;
}
