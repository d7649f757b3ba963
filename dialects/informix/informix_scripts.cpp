// The Informix dialect's catalog readers (columns, checks, indexes and keys,
// privileges, routine parameters) and its object scripts.

#include <algorithm>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/informix/dialect_informix.h"
#include "dialects/object_script.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;

// GenerateSourceDDL reports this in two cases: the operation has no query, or the query ran and
// the joined text was blank.
constexpr const char16_t* kNoSourceText = u"Cannot retrieve source text for database object";

// ---- Encoded column types ----------------------------------------------------------------------------------
// syscolumns.coltype: the base type in the low byte, 0x100 for NOT NULL.
// collength: a length, or two numbers in its two bytes (precision and
// scale, maximum and minimum, or the start and end qualifiers of a
// DATETIME or INTERVAL in the low byte's two halves).
constexpr std::int32_t kNotNullBit = 0x100;
// Masking removes the NOT NULL bit and whatever else stands above the low byte: a coltype of 0x10D
// is base type 13, kVarchar, declared NOT NULL.
constexpr std::int32_t kBaseTypeMask = 0xFF;
// Names just the base types that need special handling, for their length text or for quoting a
// literal default. A type missing here gets no length text, and its literal default is written
// without apostrophes.
enum EBaseType : std::int32_t {
    kChar = 0,
    kDecimal = 5,
    kMoney = 8,
    kDateTime = 10,
    kText = 12,
    kVarchar = 13,
    kInterval = 14,
    kNchar = 15,
    kNvarchar = 16,
    kLvarchar = 43,
};
// A VARCHAR collength above this has a nonzero high byte, which means that a minimum size is
// stored beside the maximum.
constexpr std::int32_t kShortVarcharMax = 255;
// In the scale byte of a DECIMAL or MONEY this value marks a type without a fixed scale, so the
// precision is written alone.
constexpr std::int32_t kFloatingScale = 255;

// The qualifier of a DATETIME or INTERVAL code; empty for a code with none.
const char16_t* QualifierName(std::int32_t code) {
    // The index is the qualifier code itself. Whole fields take the even codes 0 to 10, with empty
    // entries between them, and from 11 on each code is one more fraction digit: 4 is DAY, 10 is
    // SECOND, 13 is FRACTION(3). Removing an empty entry would shift the names after it.
    static constexpr const char16_t* kNames[] = {
        u"YEAR",        u"",
        u"MONTH",       u"",
        u"DAY",         u"",
        u"HOUR",        u"",
        u"MINUTE",      u"",
        u"SECOND",      u"FRACTION(1)",
        u"FRACTION(2)", u"FRACTION(3)",
        u"FRACTION(4)", u"FRACTION(5)",
    };
    // Codes cut from four bits reach 15 at most, the last entry; the test keeps other values from
    // reading outside the array.
    return code >= 0 && code < static_cast<std::int32_t>(std::size(kNames)) ? kNames[code] : u"";
}

// An INTERVAL's collength holds the digits of the whole value in its high
// byte: the leading field's digits are those less the digits of the fields
// after it, each qualifier step one digit (two codes a field, one a
// fraction digit). The precision is written where it is not the default
// (4 for YEAR, 2 for the others), so the column is made again as it was.
constexpr std::int32_t kYearCode = 0;
constexpr std::int32_t kYearDefaultDigits = 4;
constexpr std::int32_t kFieldDefaultDigits = 2;
constexpr std::int32_t kMaxLeadingDigits = 9;
constexpr std::int32_t kFirstFractionCode = 11;

// For a collength of 0x094A the start is 4 (DAY), the end 10 (SECOND) and the total 9 digits. The
// fields after DAY take 10 - 4 = 6 of them, which leaves 3, so "(3)" is added and the type reads
// DAY(3) TO SECOND.
void AppendLeadingPrecision(CString& text, std::int32_t encoded_length) {
    const std::int32_t start = (encoded_length >> 4) & 0xF;
    const std::int32_t end = encoded_length & 0xF;
    const std::int32_t digits = ((encoded_length >> 8) & 0xFF) - (end - start);
    const std::int32_t default_digits = start == kYearCode ? kYearDefaultDigits : kFieldDefaultDigits;
    // Nothing is written for a start that is itself a fraction, for a count outside 1 to 9, or for
    // the default. 0x0468, HOUR TO MINUTE with 4 digits, leaves 4 - 2 = 2, the default, so it
    // stays plain.
    if (start >= kFirstFractionCode || digits < 1 || digits > kMaxLeadingDigits || digits == default_digits) {
        return;
    }
    text += u'(';
    AppendInt(text, digits);
    text += u')';
}

// Decides how DefaultOf writes a literal default: as a quoted string for these types, as bare text
// for the rest. kText belongs here although InformixTypeLength gives it no length.
bool IsCharacterType(std::int32_t base) {
    return base == kChar || base == kText || base == kVarchar || base == kNchar || base == kNvarchar ||
           base == kLvarchar;
}

// Works on a copy and changes the case of the whole text, following the keyword case setting. It
// suits keywords and type names, not identifiers or literals, whose case carries meaning.
CString KeywordCased(const CString& text) {
    CString cased(text);
    return IsKeywordLowerCase() ? cased.MakeLower() : cased.MakeUpper();
}

// A text as a '...' literal, its apostrophes doubled.
CString Literal(const CString& text) {
    // The doubling comes before the outer apostrophes are added, or those would be doubled as
    // well. O'Brien becomes 'O''Brien'.
    CString doubled(text);
    doubled.Replace(u"'", u"''");
    CString literal(u"'");
    literal += doubled;
    literal += u'\'';
    return literal;
}

// The separator goes in only when the list already has text, so there is none at the front. An
// empty item added to an empty list leaves it empty, and the next item still gets no separator.
void AppendJoined(CString& list, const char16_t* separator, const CString& item) {
    if (!list.IsEmpty()) {
        list += separator;
    }
    list += item;
}

// ---- Column rows (operation 200) ---------------------------------------------------------------------------

struct SColumnRow {
    CString name;
    CString base_type;
    // Holds the base type and the NOT NULL bit together. Mask it with kBaseTypeMask before
    // comparing it with EBaseType.
    std::int32_t encoded_type = 0;
    std::int32_t number = 0;
    std::int32_t encoded_length = 0;
    // When this is filled it replaces the base type, and it wins over distinct_name; see
    // ReadColumns.
    CString extended_name;
    CString distinct_name;
    CString default_kind;
    CString default_value; // as stored, blanks included
};
constexpr catalog_rows::SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name, EConvert::Trimmed},
    {2, &SColumnRow::base_type, EConvert::Trimmed},
    {3, &SColumnRow::encoded_type, EConvert::Integer},
    {4, &SColumnRow::number, EConvert::Integer},
    {5, &SColumnRow::encoded_length, EConvert::Integer},
    {6, &SColumnRow::extended_name, EConvert::Trimmed},
    {7, &SColumnRow::distinct_name, EConvert::Trimmed},
    {8, &SColumnRow::default_kind, EConvert::Trimmed},
    {9, &SColumnRow::default_value},
};

// Numeric literals are stored with a prefix of their own before the value:
// a text longer than seven characters whose seventh is a blank holds the
// value after that blank.
constexpr int kStoredPrefixLength = 7;

// An empty result means that the column has no default. Kind N is different: it returns the word
// NULL, which is not empty, so the column is marked as having a default. Kind L is the one that
// uses the stored value; the other known letters stand for a keyword.
CString DefaultOf(const SColumnRow& column) {
    const std::u16string_view kind = column.default_kind.View();
    if (kind.size() != 1) {
        return CString();
    }
    switch (kind[0]) {
    case u'C':
        return KeywordCased(CString(u"CURRENT"));
    case u'N':
        return KeywordCased(CString(u"NULL"));
    case u'S':
        return KeywordCased(CString(u"DBSERVERNAME"));
    case u'T':
        return KeywordCased(CString(u"TODAY"));
    case u'U':
        return KeywordCased(CString(u"USER"));
    case u'L':
        break;
    default:
        return CString();
    }
    CString value = column.default_value;
    // For a character type only the blanks at the end go, because blanks in front are part of the
    // value. A stored value of nothing but blanks becomes the empty literal ''.
    if (IsCharacterType(column.encoded_type & kBaseTypeMask)) {
        value.TrimRight();
        return Literal(value);
    }
    // Six characters, a blank and "42" make nine characters with a blank at index 6, so the text
    // from index 7 on, "42", is kept. A plain "42" is too short to have the prefix and passes
    // through unchanged.
    if (value.GetLength() > kStoredPrefixLength && value[kStoredPrefixLength - 1] == u' ') {
        value = value.Mid(kStoredPrefixLength);
    }
    value.Trim();
    return value;
}

// ---- Check rows (operation 10004) ---------------------------------------------------------------------------

struct SCheckRow {
    CString name;
    std::int32_t column = 0; // 0: no column
    CString part;            // a piece of the text, blanks kept: pieces join as stored
    std::int32_t sequence = 0;
};
constexpr catalog_rows::SField<SCheckRow> kCheckMap[] = {
    {1, &SCheckRow::name, EConvert::Trimmed},
    {2, &SCheckRow::column, EConvert::Integer},
    {3, &SCheckRow::part},
    {4, &SCheckRow::sequence, EConvert::Integer},
};

// One check constraint: its text on each column it reads.
struct SCheck {
    CString name;
    // Distinct column numbers in the order they were first seen. The first one also decides which
    // rows supply the text, so its place must not change while rows are being read.
    std::vector<std::int32_t> columns;
    CString text;
};

// ---- Index rows (operation 210) -----------------------------------------------------------------------------

constexpr int kIndexColumnFirst = 8;
// With the first column at 8, the index's columns are read from result columns 8 to 17. An unused
// position is NULL and is skipped.
constexpr int kIndexColumnCount = 10;

// One row of the index query as read, before any DDL is made. The first letter of the kind later
// decides whether the row is a primary key, a unique constraint, a foreign key or a plain index.
struct SIndexRow {
    CString index_name;
    CString unique;
    CString cluster;
    CString constraint_name;
    CString kind;
    std::vector<CString> columns; // "name" or "name DESC"
};

// The side of a foreign key that the index query does not give. ReadIndexes joins it to its index
// row by constraint name, so both queries must return that name in the same form.
struct SForeignKeyRow {
    CString name;
    CString referenced_owner;
    CString referenced_table;
    CString delete_rule;
    std::vector<CString> referenced_columns;
};
constexpr int kReferencedColumnFirst = 5;
constexpr int kReferencedColumnCount = 4;

// Index layout columns of this reader (catalog_operations.h names the
// common ones).
constexpr int kIndexCluster = 3;     // "CLUSTER"; a foreign key's referenced table while it is built
constexpr int kIndexReferenced = 4;  // "UNIQUE"; a foreign key's referenced columns while it is built
constexpr int kIndexOnDelete = 7;    // " ON DELETE CASCADE"
// These numbers do two jobs: ReadIndexes sorts by them, so their order is the order of the script,
// and KeyPlace reads them back to decide where a definition goes. Changing a value can move keys
// around in the table script.
constexpr int kIndexKindNumber = 11; // 1 primary key, 2 unique, 8 foreign key, 64 index
constexpr std::int32_t kKindPrimary = 1;
constexpr std::int32_t kKindUnique = 2;
constexpr std::int32_t kKindForeign = 8;
constexpr std::int32_t kKindIndex = 64;

// An entry is completed here before it goes to the data set, so that the entries can be sorted by
// number first.
struct SKeyLayoutRow {
    CString name;
    CString kind;
    CString cluster;
    CString unique;
    // True when the server made up the name. The name is then left out of the DDL, and the layout
    // row says so through INDEX_NO_NAME.
    bool generated = false;
    CString columns;        // as the catalog lists them, for the key-column reader
    CString quoted_columns; // as the DDL writes them
    CString referenced_table;
    CString referenced_columns;
    CString on_delete;
    CString ddl;
    std::int32_t number = 0;
};

// The parameter flags that leave a parameter out of a call.
constexpr std::int32_t kReturnValueFlag = 0x8000;

} // namespace

// ---- Type text and names ------------------------------------------------------------------------------------

CString InformixTypeLength(std::int32_t encoded_type, std::int32_t encoded_length) {
    // The byte split below is used only by types that pack two numbers into collength. The other
    // types with a length take the value whole, so a length above 255 is kept as it is.
    const std::int32_t base = encoded_type & kBaseTypeMask;
    const std::int32_t low = encoded_length & 0xFF;
    const std::int32_t high = (encoded_length >> 8) & 0xFF;
    CString text;
    switch (base) {
    case kChar:
    case kNchar:
    case kNvarchar:
    case kLvarchar:
        text = u" (";
        AppendInt(text, encoded_length);
        text += u')';
        break;
    case kVarchar:
        text = u" (";
        // 100 gives " (100)". 2660, which is 0x0A64, holds the maximum 100 in its low byte and the
        // minimum 10 in its high byte, and gives " (100, 10)".
        if (encoded_length <= kShortVarcharMax) {
            AppendInt(text, encoded_length);
        } else {
            AppendInt(text, low);
            text += u", ";
            AppendInt(text, high);
        }
        text += u')';
        break;
    case kDecimal:
    case kMoney:
        text = u" (";
        AppendInt(text, high);
        // 0x1002 is precision 16 and scale 2, written " (16, 2)"; 0x10FF has the floating mark in
        // place of a scale and is written " (16)".
        if (low != kFloatingScale) {
            text += u", ";
            AppendInt(text, low);
        }
        text += u')';
        break;
    case kDateTime:
    case kInterval:
        // The start qualifier is in bits 4 to 7 and the end qualifier in bits 0 to 3: a low byte
        // of 0x0A reads " YEAR TO SECOND". For an INTERVAL the leading precision belongs directly
        // after the start qualifier, so it is added before " TO ".
        text = u" ";
        text += QualifierName((encoded_length >> 4) & 0xF);
        if (base == kInterval) {
            AppendLeadingPrecision(text, encoded_length);
        }
        text += u" TO ";
        text += QualifierName(encoded_length & 0xF);
        break;
    default:
        break;
    }
    return text;
}

// For letter c and table id 105, "c105_12" and "C105_12" are generated names, while "c1051_3" is
// not, because the underscore must follow the id directly.
bool IsInformixGeneratedName(const char16_t* name, char16_t letter, std::int32_t table_id) {
    // An unknown table id, 0 or less, makes the answer false, so the name is treated as one a user
    // chose and is written into the script. The empty test also makes name[0] and name + 1 valid
    // to read.
    if (IsEmptyText(name) || table_id <= 0 || (name[0] != letter && name[0] != ToUpperChar(letter))) {
        return false;
    }
    CString prefix;
    AppendInt(prefix, table_id);
    prefix += u'_';
    return std::u16string_view(name + 1).starts_with(prefix.View());
}

// ---- Reading the operations ----------------------------------------------------------------------------

bool CInformixSqlScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                               int operation, bool runs) {
    // When runs is false, the cases that fetch from the command return true without touching it,
    // and the data set is left as it was. Operations without a case here go to the base class
    // reader.
    switch (operation) {
    case OP_COLUMNS:
        return !runs || ReadColumns(command, object, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS: {
        if (!runs) {
            return true;
        }
        // The parameter list is read from the routine's text, whose parts
        // are joined as stored: a list longer than one part stays whole.
        CString text;
        while (command->FetchRow(/*trim=*/false)) {
            text += catalog_values::Text(*command, 1);
        }
        // All parts are in the text by now, so the query is ended before the parameter list is
        // parsed out of it.
        EndCatalogQuery(command);
        ParseRoutineParameters(text, data_set);
        return true;
    }
    case OP_PERMISSIONS:
        return !runs || ReadPrivileges(command, data_set);
    case OP_DEPENDENCIES:
        return true;
    case OP_INDEX_LAYOUT:
        return !runs || ReadIndexes(command, object, data_set);
    case OP_KEY_COLUMNS:
        // This operation has no query of its own, so runs is not looked at. ReadKeyColumns starts
        // the index layout operation itself and therefore needs a command.
        return command != nullptr && ReadKeyColumns(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

// True can mean that a result is waiting or that nothing ran. Callers have to check
// GetOperationQuery for an empty query before they fetch, as AddCheckConstraints and ReadIndexes
// do.
bool CInformixSqlScriptor::RunSubQuery(CDbCommand* command, const SDbObject& object, int operation) {
    const char16_t* query = GetObjectQuery(object, operation);
    if (IsEmptyText(query)) {
        return true;
    }
    return ExecuteCatalogQuery(command, query, 0);
}

// ---- Columns ------------------------------------------------------------------------------------------------

bool CInformixSqlScriptor::ReadColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    // Untrimmed: a stored default keeps the blanks its form is read by.
    const std::vector<SColumnRow> columns =
        catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this, /*trim=*/false);
    // The rows are all in memory before this point. The check query further down runs on the same
    // command, so it can start only after this one has ended.
    EndCatalogQuery(command);
    for (const SColumnRow& column : columns) {
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        data_set.SetInt(row, COLDESC_NUMBER, column.number);
        CString type;
        CString written;
        // An extended type's name comes first, then a distinct type's, and both are written
        // without a length. Only the base type gets the text decoded from its encoded length, as
        // CHAR with 20 becomes CHAR (20).
        if (!column.extended_name.IsEmpty()) {
            type = column.extended_name;
            written = type;
        } else if (!column.distinct_name.IsEmpty()) {
            type = column.distinct_name;
            written = type;
        } else {
            type = column.base_type;
            written = type;
            written += InformixTypeLength(column.encoded_type, column.encoded_length);
        }
        // Two forms are stored: the bare type name in keyword case, and the type for the DDL,
        // which keeps the catalog's own case and includes the length.
        data_set.SetText(row, COLDESC_TYPE, KeywordCased(type));
        data_set.SetText(row, COLDESC_DDL_TYPE, written);
        std::int32_t flags = 0;
        if ((column.encoded_type & kNotNullBit) != 0) {
            flags |= COLUMN_FLAG_NOT_NULL;
        }
        const CString default_text = DefaultOf(column);
        if (!default_text.IsEmpty()) {
            flags |= COLUMN_FLAG_HAS_DEFAULT;
            data_set.SetText(row, COLDESC_DEFAULT, default_text);
        }
        data_set.SetInt(row, COLDESC_FLAGS, flags);
    }
    // The flags are those RunCatalogOperation stored for this call. With plain columns the names,
    // types, flags and defaults are already set, but the check query is not run and the DDL suffix
    // is left unset, since AddCheckConstraints builds it.
    if ((m_operation_flags & SCRIPT_PLAIN_COLUMNS) != 0) {
        return true;
    }
    return AddCheckConstraints(command, object, data_set);
}

// Each column's suffix: its default before its constraints (the server
// reads a DEFAULT after NOT NULL as an error), then NOT NULL and its own
// checks. A check on several columns, or on none, is the table's.
bool CInformixSqlScriptor::AddCheckConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (!RunSubQuery(command, object, OP_IFX_TABLE_CHECKS)) {
        return false;
    }
    std::vector<SCheck> checks;
    // Without a query there is no result to fetch. The method still goes on, because the suffixes
    // at its end also carry DEFAULT and NOT NULL.
    if (!IsEmptyText(GetOperationQuery(OP_IFX_TABLE_CHECKS))) {
        // Untrimmed: a blank that ends one stored part belongs to the text.
        const std::vector<SCheckRow> rows =
            catalog_rows::ReadRecords<SCheckRow>(*command, kCheckMap, this, /*trim=*/false);
        EndCatalogQuery(command);
        // Each check's parts on the first column it reads.
        for (const SCheckRow& row : rows) {
            // Rows are grouped by constraint name, and the checks keep the order in which their
            // names first appear.
            auto found =
                std::find_if(checks.begin(), checks.end(), [&](const SCheck& check) { return check.name == row.name; });
            if (found == checks.end()) {
                found = checks.insert(checks.end(), SCheck{row.name, {row.column}, CString()});
            }
            if (std::find(found->columns.begin(), found->columns.end(), row.column) == found->columns.end()) {
                found->columns.push_back(row.column);
            }
            // A check that reads several columns comes back with its text once for each of them.
            // With columns 2 and 5 and a text of two parts there are four rows, and only the two
            // for column 2 are joined. Parts are added in the order they arrive, so the query has
            // to return them in sequence.
            if (row.column == found->columns.front()) {
                found->text += row.part.View();
            }
        }
        for (SCheck& check : checks) {
            // Trimming waits until all parts are joined; done part by part, it would lose blanks
            // between words.
            check.text.Trim();
        }
    }

    // Has one entry per row of the data set, under the same index. The data set must therefore
    // hold this table's columns and gain no rows until the suffixes are written.
    std::vector<CString> column_checks(static_cast<std::size_t>(data_set.GetRowCount()));
    CString table_checks;
    for (const SCheck& check : checks) {
        CString definition;
        AppendKeyword(definition, u"CHECK ");
        definition += check.text;
        // A name the server made up is left out, so the server can choose a new one when the
        // script runs. A chosen name follows the text, as in CHECK (qty > 0) CONSTRAINT ck_qty.
        // The test depends on object.id being the table's id.
        if (!IsInformixGeneratedName(check.name, u'c', object.id)) {
            AppendKeyword(definition, u" CONSTRAINT ");
            definition += QuoteIdentifier(check.name.View(), u'\0');
        }
        // Stays -1 for a table check. The column is looked up by its catalog number, not by its
        // position, because the numbers need not match the row indexes. A single column that is
        // not among the rows also leaves its check with the table.
        int row = -1;
        if (check.columns.size() == 1 && check.columns.front() > 0) {
            for (int at = 0; at < data_set.GetRowCount(); ++at) {
                if (data_set.GetIntOrZero(at, COLDESC_NUMBER) == check.columns.front()) {
                    row = at;
                    break;
                }
            }
        }
        if (row < 0) {
            AppendJoined(table_checks, u",\n\t", definition);
            continue;
        }
        AppendJoined(column_checks[static_cast<std::size_t>(row)], u", ", definition);
        data_set.SetText(row, COLDESC_CHECKS, check.text);
    }

    // Builds what follows the type in CREATE TABLE, for example " DEFAULT 0 NOT NULL CHECK (qty >
    // 0)". Each piece brings its own leading blank, so the suffix can be put straight after the
    // type, and it is empty when the column has none of them.
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        CString suffix;
        const char16_t* default_text = data_set.GetText(row, COLDESC_DEFAULT);
        if (!IsEmptyText(default_text)) {
            AppendKeyword(suffix, u" DEFAULT ");
            suffix += default_text;
        }
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & COLUMN_FLAG_NOT_NULL) != 0) {
            AppendKeyword(suffix, u" NOT NULL");
        }
        if (!column_checks[static_cast<std::size_t>(row)].IsEmpty()) {
            suffix += u' ';
            suffix += column_checks[static_cast<std::size_t>(row)];
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
    // The data set has no place for text about the whole table, so the first column's row carries
    // it. Code that writes the table's checks has to look at row 0.
    if (!table_checks.IsEmpty() && data_set.GetRowCount() > 0) {
        data_set.SetText(0, COLDESC_TABLE_CHECKS, table_checks);
    }
    return true;
}

// ---- Indexes and keys ------------------------------------------------------------------------------------------

bool CInformixSqlScriptor::ReadIndexes(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    std::vector<SIndexRow> rows;
    while (command->FetchRow(/*trim=*/true)) {
        SIndexRow& row = rows.emplace_back();
        row.index_name = catalog_values::Text(*command, 1);
        row.unique = catalog_values::Text(*command, 3);
        row.cluster = catalog_values::Text(*command, 4);
        row.constraint_name = catalog_values::Text(*command, 5);
        row.kind = catalog_values::Text(*command, 7);
        const int count = command->GetColumnCount();
        // The loop stops at the result's real column count, so a query that returns fewer column
        // positions is still read correctly. NULL positions are left out, which keeps blank names
        // out of the column lists.
        for (int column = kIndexColumnFirst; column < kIndexColumnFirst + kIndexColumnCount && column <= count;
             ++column) {
            if (!command->IsNull(column)) {
                row.columns.push_back(catalog_values::Text(*command, column));
            }
        }
    }
    EndCatalogQuery(command);

    std::vector<SForeignKeyRow> foreign_keys;
    // The second query is run only if some row is a foreign key, so a table without one costs a
    // single query. The index query has ended by then, since both use the same command.
    const bool has_foreign_keys =
        std::any_of(rows.begin(), rows.end(), [](const SIndexRow& row) { return row.kind.View().starts_with(u'F'); });
    if (has_foreign_keys && !IsEmptyText(GetOperationQuery(OP_IFX_TABLE_FOREIGN_KEYS))) {
        if (!RunSubQuery(command, object, OP_IFX_TABLE_FOREIGN_KEYS)) {
            return false;
        }
        while (command->FetchRow(/*trim=*/true)) {
            SForeignKeyRow& key = foreign_keys.emplace_back();
            key.name = catalog_values::Text(*command, 1);
            key.referenced_owner = catalog_values::Text(*command, 2);
            key.referenced_table = catalog_values::Text(*command, 3);
            key.delete_rule = catalog_values::Text(*command, 4);
            const int count = command->GetColumnCount();
            for (int column = kReferencedColumnFirst;
                 column < kReferencedColumnFirst + kReferencedColumnCount && column <= count; ++column) {
                if (!command->IsNull(column)) {
                    key.referenced_columns.push_back(catalog_values::Text(*command, column));
                }
            }
        }
        EndCatalogQuery(command);
    }

    // A listed column is "name" or "name DESC": the name is quoted, the
    // order word is kept.
    const auto quote_column = [this](const CString& column) {
        const std::u16string_view text = column.View();
        constexpr std::u16string_view kDesc = u" DESC";
        // "amount DESC" is split so that only "amount" is quoted; quoting the whole would make the
        // order word part of the name. The length test also keeps the subtraction from going below
        // zero and leaves at least one character for the name.
        if (text.size() > kDesc.size() && EqualsNoCaseView(text.substr(text.size() - kDesc.size()), kDesc)) {
            CString quoted = QuoteIdentifier(text.substr(0, text.size() - kDesc.size()), u'\0');
            AppendKeyword(quoted, u" DESC");
            return quoted;
        }
        return QuoteIdentifier(text, u'\0');
    };

    CString table_name;
    // Of the operation's flags only the owner flag is passed on, and quoting is added. CREATE
    // INDEX uses this name; key constraints are written inside the table and do not need it.
    FormatQualifiedName(object, table_name, (m_operation_flags & NAME_WITH_OWNER) | NAME_QUOTED);
    std::vector<SKeyLayoutRow> keys;
    for (const SIndexRow& row : rows) {
        SKeyLayoutRow& key = keys.emplace_back();
        key.kind = row.kind;
        key.cluster = row.cluster;
        key.unique = row.unique;
        for (const CString& column : row.columns) {
            // Two lists are kept side by side: the catalog's own text, which ReadKeyColumns later
            // reads from the layout, and the quoted form, which goes into the DDL.
            AppendJoined(key.columns, u", ", column);
            AppendJoined(key.quoted_columns, u", ", quote_column(column));
        }
        const char16_t letter = row.kind.IsEmpty() ? u'\0' : ToUpperChar(row.kind[0]);
        // A plain index goes by its index name. For a key the constraint name is used, as that is
        // the name the DDL has to give back.
        key.name = letter == u'I' ? row.index_name : row.constraint_name;
        // Primary and unique keys share the letter u, foreign keys have r. A plain index gets no
        // letter, so its name is not treated as generated and CREATE INDEX writes it.
        const char16_t name_letter = letter == u'F' ? u'r' : letter == u'P' || letter == u'U' ? u'u' : u'\0';
        key.generated = name_letter != u'\0' && IsInformixGeneratedName(key.name, name_letter, object.id);
        CString constraint_part;
        if (!key.generated) {
            AppendKeyword(constraint_part, u" CONSTRAINT ");
            constraint_part += QuoteIdentifier(key.name.View(), u'\0');
        }
        switch (letter) {
        case u'P':
            // A named key gives PRIMARY KEY (id) CONSTRAINT pk_orders; with a generated name the
            // text ends at the closing parenthesis. This is a clause for the table body, not a
            // statement of its own.
            AppendKeyword(key.ddl, u"PRIMARY KEY");
            key.ddl += u" (";
            key.ddl += key.quoted_columns;
            key.ddl += u')';
            key.ddl += constraint_part;
            key.number = kKindPrimary;
            break;
        case u'U':
            AppendKeyword(key.ddl, u"UNIQUE");
            key.ddl += u" (";
            key.ddl += key.quoted_columns;
            key.ddl += u')';
            key.ddl += constraint_part;
            // Set here whatever the catalog's own unique column holds, so the layout shows each
            // unique constraint as UNIQUE.
            key.unique = u"UNIQUE";
            key.number = kKindUnique;
            break;
        case u'F': {
            const auto found = std::find_if(foreign_keys.begin(), foreign_keys.end(),
                                            [&](const SForeignKeyRow& fk) { return fk.name == key.name; });
            if (found != foreign_keys.end()) {
                const bool with_owner = (m_operation_flags & NAME_WITH_OWNER) != 0;
                // The referenced table gets its owner only when the operation asked for owners, in
                // line with the table name above. The null owner leaves it out.
                WriteQualifiedName(key.referenced_table, with_owner ? found->referenced_owner.GetString() : nullptr,
                                   found->referenced_table, NAME_QUOTED);
                for (const CString& column : found->referenced_columns) {
                    AppendJoined(key.referenced_columns, u", ", QuoteIdentifier(column.View(), u'\0'));
                }
                // Only rule C adds a clause; with any other value the constraint is written
                // without ON DELETE.
                if (found->delete_rule == u"C") {
                    AppendKeyword(key.on_delete, u" ON DELETE CASCADE");
                }
            }
            AppendKeyword(key.ddl, u"FOREIGN KEY");
            key.ddl += u" (";
            key.ddl += key.quoted_columns;
            key.ddl += u')';
            AppendKeyword(key.ddl, u" REFERENCES ");
            key.ddl += key.referenced_table;
            key.ddl += u" (";
            key.ddl += key.referenced_columns;
            key.ddl += u')';
            key.ddl += key.on_delete;
            key.ddl += constraint_part;
            key.cluster.Empty();
            key.unique.Empty();
            key.number = kKindForeign;
            break;
        }
        case u'I':
            // A whole statement, unlike the key clauses above, such as CREATE UNIQUE INDEX ix_a,
            // then ON orders (a, b DESC) on the next line. KeyPlace sends it after the table for
            // that reason.
            AppendKeyword(key.ddl, u"CREATE ");
            if (!key.unique.IsEmpty()) {
                AppendKeyword(key.ddl, u"UNIQUE ");
            }
            if (!key.cluster.IsEmpty()) {
                AppendKeyword(key.ddl, u"CLUSTER ");
            }
            AppendKeyword(key.ddl, u"INDEX ");
            key.ddl += QuoteIdentifier(key.name.View(), u'\0');
            AppendKeyword(key.ddl, u"\n\tON ");
            key.ddl += table_name;
            key.ddl += u" (";
            key.ddl += key.quoted_columns;
            key.ddl += u')';
            key.number = kKindIndex;
            break;
        default:
            break;
        }
    }
    // Primary key, unique keys, foreign keys and indexes follow in that order. The sort is stable,
    // so entries of one kind keep the order of the catalog query.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SKeyLayoutRow& a, const SKeyLayoutRow& b) { return a.number < b.number; });

    // A new data set has no columns yet, as when ReadKeyColumns passes one in. The layout has to
    // exist before the rows below set their cells.
    if (data_set.GetColumnCount() < kIndexLayoutColumns) {
        data_set.Clear();
        AddIndexLayout(data_set);
    }
    for (const SKeyLayoutRow& key : keys) {
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, key.name);
        data_set.SetText(row, INDEX_TABLE, TextOrEmpty(object.name));
        data_set.SetText(row, INDEX_KIND, key.kind);
        data_set.SetText(row, kIndexCluster, key.number == kKindForeign ? CString() : key.cluster);
        data_set.SetText(row, kIndexReferenced, key.number == kKindForeign ? CString() : key.unique);
        data_set.SetInt(row, INDEX_NO_NAME, key.generated ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, key.columns);
        data_set.SetText(row, kIndexOnDelete, key.on_delete);
        data_set.SetText(row, INDEX_DDL, key.ddl);
        data_set.SetInt(row, kIndexKindNumber, key.number);
    }
    return true;
}

// Runs the index layout into a data set of its own, so that the caller's receives nothing but the
// key columns. The nested RunCatalogOperation puts m_operation_flags back when it returns.
bool CInformixSqlScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    SDBDataSet keys;
    if (!RunCatalogOperation(command, object, keys, OP_INDEX_LAYOUT, m_operation_flags)) {
        return false;
    }
    // -1 means not found. The loop does not stop at a match, so among several unique constraints
    // or unique indexes the last row is the one kept.
    int primary = -1;
    int unique = -1;
    int unique_index = -1;
    for (int row = 0; row < keys.GetRowCount(); ++row) {
        const char16_t* kind = keys.GetText(row, INDEX_KIND);
        if (EqualsNoCase(kind, u"PRIMARY KEY")) {
            primary = row;
        } else if (EqualsNoCase(kind, u"UNIQUE")) {
            unique = row;
        } else if (EqualsNoCase(kind, u"INDEX") && EqualsNoCase(keys.GetText(row, kIndexReferenced), u"UNIQUE")) {
            unique_index = row;
        }
    }
    const int chosen = primary >= 0 ? primary : unique >= 0 ? unique : unique_index;
    // Without any key the list is empty, and the operation still succeeds. Names are passed as the
    // catalog gives them, unquoted.
    SetKeyColumnRows(data_set, chosen >= 0 ? CString(keys.GetText(chosen, INDEX_COLUMNS)) : CString());
    return true;
}

// ---- Privileges -------------------------------------------------------------------------------------------------

// A privilege letter in upper case is one the grantee may grant on.
bool CInformixSqlScriptor::ReadPrivileges(CDbCommand* command, SDBDataSet& data_set) {
    if (data_set.GetColumnCount() < kPermissionColumns) {
        data_set.Clear();
        AddPermissionLayout(data_set);
    }
    const CString grant = KeywordCased(CString(u"GRANT"));
    while (command->FetchRow(/*trim=*/true)) {
        const CString grantor = catalog_values::Text(*command, 1);
        const CString grantee = catalog_values::Text(*command, 2);
        const CString letters = catalog_values::Text(*command, 3);
        // One catalog row can give several result rows: "Si" becomes SELECT with the grant option
        // and INSERT without it.
        for (const char16_t letter : letters.View()) {
            const char16_t* action = nullptr;
            switch (ToUpperChar(letter)) {
            case u'S':
                action = u"SELECT";
                break;
            case u'U':
                action = u"UPDATE";
                break;
            case u'I':
                action = u"INSERT";
                break;
            case u'D':
                action = u"DELETE";
                break;
            case u'E':
                action = u"EXECUTE";
                break;
            default:
                break;
            }
            // Characters that stand for none of the five actions, such as a placeholder in an
            // unused position, add no row.
            if (action == nullptr) {
                continue;
            }
            const int row = data_set.AddRow();
            data_set.SetText(row, PERM_KIND, grant);
            data_set.SetText(row, PERM_ACTION, action);
            data_set.SetText(row, PERM_GRANTEE, grantee);
            data_set.SetText(row, PERM_COLUMNS, u"");
            data_set.SetText(row, PERM_GRANTOR, grantor);
            data_set.SetInt(row, PERM_GRANT_OPTION, letter >= u'A' && letter <= u'Z' ? 1 : 0);
        }
    }
    EndCatalogQuery(command);
    return true;
}

// ---- The table script's parts -------------------------------------------------------------------------------------

bool CInformixSqlScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                            DWORD script_flags) {
    // Going through RunCatalogOperation, not straight to ReadColumns, is what puts the script
    // flags into m_operation_flags, where the reader looks for SCRIPT_PLAIN_COLUMNS.
    return RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags);
}

bool CInformixSqlScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                         DWORD script_flags) {
    // The script flags take the same way here; ReadIndexes tests them for NAME_WITH_OWNER.
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

// A plain index is a statement of its own and has to wait until the table exists. Foreign keys are
// reported apart from the primary and unique keys, which go into the table's body.
CCatalogScriptor::EKeyPlace CInformixSqlScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    const std::int32_t number = keys.GetIntOrZero(row, kIndexKindNumber);
    if (number == kKindIndex) {
        return EKeyPlace::AfterTable;
    }
    return number == kKindForeign ? EKeyPlace::ForeignKey : EKeyPlace::Body;
}

SDbObject CInformixSqlScriptor::TableOf(const SDbObject& object) {
    SDbObject table = object;
    if (object.GetObjectType() == OBJ_INDEX && !IsEmptyText(object.parent)) {
        table.Set(object.schema, object.owner, object.parent, nullptr, OBJ_TABLE, 0);
        // The copy still carries the index's id, which must not pass for the table's. If the table
        // is not in the object cache the id stays 0, and IsInformixGeneratedName then takes every
        // constraint name as chosen by a user.
        table.id = 0;
        SDbObject pattern;
        pattern.Set(object.schema, object.owner, object.parent, nullptr, OBJ_TABLE, 0);
        if (const SDbObject* cached = FindObject(pattern)) {
            table.id = cached->id;
        }
    }
    return table;
}

// ---- Scripts ----------------------------------------------------------------------------------------------------

bool CInformixSqlScriptor::BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object,
                                             DWORD script_flags) {
    // The flags are tested one after another, so a call with several set gets several statements,
    // in the order drop, truncate, select. The object's name and type are written as placeholders,
    // which this method does not fill in.
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    if ((script_flags & SCRIPT_DROP) != 0 && (type == OBJ_TABLE || type == OBJ_VIEW || type == OBJ_SYNONYM)) {
        AppendKeyword(out, u"DROP <:object_type:> ");
        out += u"<:[owner.object]:>";
        out += end;
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0 && type == OBJ_TABLE) {
        AppendKeyword(out, u"TRUNCATE TABLE ");
        out += u"<:[owner.object]:>";
        out += end;
    }
    if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && type == OBJ_FUNCTION) {
        // Functions may be overloaded: the drop names this one by its
        // parameter types.
        SDBDataSet parameters;
        CString types;
        if (RunCatalogOperation(command, object, parameters, OP_FUNCTION_PARAMETERS, script_flags)) {
            for (int row = 0; row < parameters.GetRowCount(); ++row) {
                // A return value is listed among the parameters but is not part of what tells
                // overloads apart, so its type is left out. Two integer parameters and a return
                // value give two types in the parentheses.
                if ((parameters.GetIntOrZero(row, COLDESC_FLAGS) & kReturnValueFlag) == 0) {
                    AppendJoined(types, u", ", CString(TextOrEmpty(parameters.GetText(row, COLDESC_TYPE))));
                }
            }
        }
        AppendKeyword(out, u"DROP <:object_type:> ");
        out += u"<:[owner.object]:> (";
        out += types;
        out += u')';
        out += end;
    } else if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && type == OBJ_TRIGGER) {
        AppendKeyword(out, u"DROP <:object_type:> ");
        out += u"<:[owner.object]:>";
        out += end;
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        AppendKeyword(out, u"SELECT * FROM ");
        out += u"<:[owner.object]:>";
        out += end;
    }
    return true;
}

bool CInformixSqlScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags, DWORD layout_flags) {
    // Without the create flag there is nothing to write, and that counts as success.
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    const char16_t* part_end = GetDialectString(DIALECT_PART_END);
    switch (object.GetObjectType()) {
    case OBJ_TABLE: {
        // Collects the text that must follow the table. It is added after the table's part end, so
        // that the CREATE INDEX statements do not run into CREATE TABLE.
        CString indexes;
        if (!WriteTableBody(command, object, data_set, script_flags, layout_flags, indexes)) {
            return false;
        }
        ScriptText += part_end;
        ScriptText += indexes;
        return true;
    }
    case OBJ_VIEW:
        return GenerateSourceDDL(command, object, data_set, OP_IFX_VIEW_SOURCE);
    case OBJ_TRIGGER:
        return GenerateSourceDDL(command, object, data_set, OP_IFX_TRIGGER_SOURCE);
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION:
        return GenerateSourceDDL(command, object, data_set, OP_IFX_ROUTINE_SOURCE);
    case OBJ_INDEX:
        return GenerateIndexDDL(command, object, data_set, script_flags);
    case OBJ_SYNONYM: {
        CString name;
        AppendKeyword(ScriptText, u"CREATE SYNONYM ");
        ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
        AppendKeyword(ScriptText, u" FOR ");
        // A synonym keeps the name it stands for in its parent field.
        ScriptText += QuoteIdentifier(TextOrEmpty(object.parent), u'.');
        ScriptText += part_end;
        return true;
    }
    default:
        return true;
    }
}

bool CInformixSqlScriptor::GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation) {
    data_set.Clear();
    const char16_t* query = GetObjectQuery(object, operation);
    if (IsEmptyText(query)) {
        if (command != nullptr) {
            // The failure has to be reported here, since no query ran that could have left a
            // message. The command carries the message, so without one the method just returns
            // false.
            command->AddMessage(kNoSourceText, object.name, 1, 0);
        }
        return false;
    }
    if (command == nullptr || !ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    // The text is kept in fixed-size parts, one row each: joined untrimmed,
    // as a blank may end a part.
    CString source;
    while (command->FetchRow(/*trim=*/false)) {
        source += catalog_values::Text(*command, 1);
    }
    EndCatalogQuery(command);
    // A text the user may not read comes back empty: an empty script would
    // pass for the object's.
    source.TrimRight();
    if (IsBlankText(source)) {
        command->AddMessage(kNoSourceText, object.name, 1, 0);
        return false;
    }
    // A stored text may end with its own ";"; the part end writes one.
    if (source.View().ends_with(u';')) {
        source = source.Left(source.GetLength() - 1);
        source.TrimRight();
    }
    ScriptText += source;
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

bool CInformixSqlScriptor::GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                            DWORD script_flags) {
    // The layout operation works on a table, so an index is first replaced by the table it belongs
    // to. An object that is not an index is passed on as it is.
    const SDbObject table = TableOf(object);
    if (!RunCatalogOperation(command, table, data_set, OP_INDEX_LAYOUT, script_flags)) {
        return false;
    }
    // A table without keys or indexes gives an empty script and no error. The return also guards
    // the choice of row 0 below, which needs at least one row.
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
    ScriptText += TextOrEmpty(data_set.GetText(found, INDEX_DDL));
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

bool CInformixSqlScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                              SDBDataSet& data_set, DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    const bool function = object.GetObjectType() == OBJ_FUNCTION;
    // If the parameters cannot be read, the script stays as it was and the method still returns
    // true. Flags of 0 are enough, since the parameter reader does not look at them.
    if (!RunCatalogOperation(command, object, data_set, function ? OP_FUNCTION_PARAMETERS : OP_PROCEDURE_PARAMETERS,
                             0)) {
        return true;
    }
    AppendKeyword(out, function ? u"EXECUTE FUNCTION " : u"EXECUTE PROCEDURE ");
    CString name;
    out += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    out += u" (";
    bool first = true;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        // Only values the caller supplies belong in the parentheses. Skipped rows do not touch
        // first, so a return value listed ahead of the parameters causes no leading comma.
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & (COLUMN_FLAG_OUTPUT | kReturnValueFlag)) != 0) {
            continue;
        }
        if (!first) {
            out += u", ";
        }
        first = false;
        CString parameter = TextOrEmpty(data_set.GetText(row, COLDESC_NAME));
        // An unnamed parameter is numbered by its row, counting skipped rows too: the third row
        // becomes param3 even if the first was a return value.
        if (parameter.IsEmpty()) {
            parameter = u"param";
            AppendInt(parameter, row + 1);
        }
        // Each argument is written as a template field of name, type and an empty value, for
        // example <id,INTEGER,>, and the fields are joined with commas.
        out += u'<';
        out += TemplateParameterLabel(QuoteIdentifier(parameter.View(), u'\0').View());
        out += u',';
        out += TextOrEmpty(data_set.GetText(row, COLDESC_TYPE));
        out += u",>";
    }
    out += u')';
    out += GetDialectString(DIALECT_STATEMENT_END);
    return true;
}
