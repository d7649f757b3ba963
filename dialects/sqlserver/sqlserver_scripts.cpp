// The SQL Server dialect's readers of the detailed catalog operations
// (columns, parameters, indexes and keys, dependencies, key columns) and the
// scripts it writes (CREATE, the action statements, execute scripts).
//
// The readers take the query rows through row maps and keep code for what
// the rows mean together: a column's type text and script suffix, an index
// gathered from its column rows, the headings of a dependency list. Every
// text the server gives back (a default, a check, a filter, a module's
// source) is written as the server wrote it; names are quoted as needed.

#include <algorithm>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;
using catalog_rows::SField;

// Column and parameter rows (operations 200 to 202). The parameter queries
// and the older column queries end earlier; the 2008 columns come last.
struct SColumnRow {
    // Empty on one row of a function's parameter query, the return value, which ReadParameters
    // skips.
    CString name;
    // Trimmed on reading, since ReadColumnType compares the whole name with "timestamp" and
    // "uniqueidentifier" and writes it straight into the script, where padding would show.
    CString type_name;
    std::int32_t length = 0; // precision or length; -1 for max
    std::int32_t scale = 0;
    // The number by which the default, check, rule and computed-column rows refer to their column.
    // It is stored in COLDESC_NUMBER, where RowOfColumn looks it up.
    std::int32_t id = 0;
    // Equal to base_type when the column uses the type directly, different when it uses an alias
    // type. The comparison decides whether a sized type's length is written.
    std::int32_t user_type = 0; // the column's own type
    std::int32_t base_type = 0; // the user type id of the type's row; 0 in the 6.5 and 2000 queries
    // A set of bits read through the kStatus masks: 0x8 nullable, 0x40 output, 0x80 identity. A
    // status of 0x88 is a nullable identity column.
    std::int32_t status = 0;
    CString collation;
    // Seed and increment stay text, so that a script repeats the digits the server sent.
    // WriteColumnSuffixes turns them into numbers only to compare them with 1.
    CString seed;
    CString increment;
    bool rowguidcol = false;
    // Sparse and column set count only from VersionLevel 4 on; ReadColumnType ignores both below
    // that level.
    bool sparse = false;
    bool column_set = false;
};
// The numbers are positions in the query's result, counted from 1; the gaps (3 to 5 and 12 to 15)
// are result columns not read here. The entries from 16 on are optional so that one map serves
// both the column queries and the shorter parameter queries. A change to a query's column order
// has to be matched here.
constexpr SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name},
    {2, &SColumnRow::type_name, EConvert::Trimmed},
    {6, &SColumnRow::length, EConvert::Integer},
    {7, &SColumnRow::scale, EConvert::Integer},
    {8, &SColumnRow::id, EConvert::Integer},
    {9, &SColumnRow::user_type, EConvert::Integer},
    {10, &SColumnRow::base_type, EConvert::Integer},
    {11, &SColumnRow::status, EConvert::Integer},
    {.column = 16, .field = &SColumnRow::collation, .optional = true},
    {.column = 17, .field = &SColumnRow::seed, .optional = true},
    {.column = 18, .field = &SColumnRow::increment, .optional = true},
    {.column = 19, .field = &SColumnRow::rowguidcol, .convert = EConvert::Positive, .optional = true},
    {.column = 20, .field = &SColumnRow::sparse, .convert = EConvert::Positive, .optional = true},
    {.column = 21, .field = &SColumnRow::column_set, .convert = EConvert::Positive, .optional = true},
};

// Default constraints and bound defaults (operation 206).
struct SDefaultRow {
    // Used only for a bound default, whose name is written with its schema in front when there is
    // one.
    CString schema;
    CString name;
    std::int32_t parent = 0; // 0: a default object bound to the column
    std::int32_t column = 0;
    // Written right after the keyword DEFAULT with nothing added around it.
    CString definition;
    // Goes with the name to IsSystemGeneratedName, which decides whether the constraint's name is
    // written at all.
    std::int32_t id = 0;
};
constexpr SField<SDefaultRow> kDefaultMap[] = {
    {1, &SDefaultRow::schema},
    {2, &SDefaultRow::name},
    {3, &SDefaultRow::parent, EConvert::Integer},
    {4, &SDefaultRow::column, EConvert::Integer},
    {5, &SDefaultRow::definition},
    {6, &SDefaultRow::id, EConvert::Integer},
};
// Check constraints (operation 205).
struct SCheckRow {
    CString name;
    std::int32_t column = 0; // 0 (no such column): a check of the table
    // Follows the keyword CHECK as it stands: no parentheses are added, so the ones the grammar
    // asks for have to come with the server's text.
    CString definition;
    std::int32_t id = 0;
};
constexpr SField<SCheckRow> kCheckMap[] = {
    {1, &SCheckRow::name},
    {2, &SCheckRow::column, EConvert::Integer},
    {3, &SCheckRow::definition},
    {4, &SCheckRow::id, EConvert::Integer},
};
// Bound rules (operation 207).
struct SRuleRow {
    CString name;
    std::int32_t column = 0;
};
constexpr SField<SRuleRow> kRuleMap[] = {{1, &SRuleRow::name}, {2, &SRuleRow::column, EConvert::Integer}};
// Computed columns (operation 10001).
struct SComputedRow {
    std::int32_t column = 0;
    CString definition;
    // Adds PERSISTED behind the definition, inside the same cell.
    bool persisted = false;
};
constexpr SField<SComputedRow> kComputedMap[] = {
    {1, &SComputedRow::column, EConvert::Integer},
    {2, &SComputedRow::definition},
    {3, &SComputedRow::persisted, EConvert::Positive},
};

// Index rows from 2005 on (operation 210): one per column of an index or key.
struct SIndexRow {
    CString name;
    std::int32_t ordinal = 0; // 1 starts an index; 0 an included column
    // Unquoted, as the catalog holds it; ReadIndexes quotes it before adding it to a list.
    CString column;
    // This flag, not the ordinal, decides whether the column goes to the INCLUDE list or to the
    // key list.
    bool included = false;
    bool descending = false;
    // Only the value 1 is tested; every other type counts as not clustered.
    std::int32_t type = 0; // 1 clustered
    bool primary_key = false;
    bool unique = false;
    bool unique_constraint = false;
    bool ignore_dup_key = false;
    // Written only when above 0, since 0 is the server's own default.
    std::int32_t fill_factor = 0;
    bool padded = false;
    // Both lock settings start at 1, the server's default of locks allowed. IndexOptions writes
    // them only when they are 0, so a value that is not given adds no option.
    std::int32_t row_locks = 1;
    std::int32_t page_locks = 1;
    bool system_named = false;
    bool has_filter = false;
    CString filter;
};
// Result columns 6, 8, 12 and 18 are not read. The filter columns are optional because filtered
// indexes came with SQL Server 2008, and the reader also takes the rows of 2005.
constexpr SField<SIndexRow> kIndexMap[] = {
    {1, &SIndexRow::name},
    {2, &SIndexRow::ordinal, EConvert::Integer},
    {3, &SIndexRow::column},
    {4, &SIndexRow::included, EConvert::Positive},
    {5, &SIndexRow::descending, EConvert::Positive},
    {7, &SIndexRow::type, EConvert::Integer},
    {9, &SIndexRow::primary_key, EConvert::Positive},
    {10, &SIndexRow::unique, EConvert::Positive},
    {11, &SIndexRow::unique_constraint, EConvert::Positive},
    {13, &SIndexRow::ignore_dup_key, EConvert::Positive},
    {14, &SIndexRow::fill_factor, EConvert::Integer},
    {15, &SIndexRow::padded, EConvert::Positive},
    {16, &SIndexRow::row_locks, EConvert::Integer, 1},
    {17, &SIndexRow::page_locks, EConvert::Integer, 1},
    {19, &SIndexRow::system_named, EConvert::Positive},
    {.column = 20, .field = &SIndexRow::has_filter, .convert = EConvert::Positive, .optional = true},
    {.column = 21, .field = &SIndexRow::filter, .optional = true},
};
// Foreign-key rows from 2005 on (operation 10000): one per column.
struct SForeignKeyRow {
    CString name;
    // 1 on a key's first column, which makes ReadIndexes start a new entry.
    std::int32_t ordinal = 0;
    CString column;
    CString referenced_schema;
    CString referenced_table;
    CString referenced_column;
    CString delete_action; // empty: none given
    CString update_action;
    bool not_for_replication = false;
};
// The two actions are trimmed so that a blank-padded value counts as empty and writes no ON DELETE
// or ON UPDATE.
constexpr SField<SForeignKeyRow> kForeignKeyMap[] = {
    {1, &SForeignKeyRow::name},
    {2, &SForeignKeyRow::ordinal, EConvert::Integer},
    {3, &SForeignKeyRow::column},
    {4, &SForeignKeyRow::referenced_schema},
    {5, &SForeignKeyRow::referenced_table},
    {6, &SForeignKeyRow::referenced_column},
    {7, &SForeignKeyRow::delete_action, EConvert::Trimmed},
    {8, &SForeignKeyRow::update_action, EConvert::Trimmed},
    {9, &SForeignKeyRow::not_for_replication, EConvert::Positive},
};
// Index and key rows before 2005 (operation 210): one per index, its key
// columns joined by commas.
struct SIndex2000Row {
    CString name;
    CString table;
    CString kind; // "PRIMARY KEY", "UNIQUE", "INDEX" or "Unknown"
    // Copied into a CREATE INDEX statement as it stands when not empty. For a key only the
    // comparison with "CLUSTERED" matters.
    CString clustered;
    // Either empty or the word to write between CREATE and INDEX; it is copied, not interpreted.
    CString unique;
    std::int32_t id = 0;
    // May end in a comma and a blank, which ReadIndexes2000 trims off before it shows or quotes
    // the list.
    CString columns;
};
constexpr SField<SIndex2000Row> kIndex2000Map[] = {
    {1, &SIndex2000Row::name},      {2, &SIndex2000Row::table},  {3, &SIndex2000Row::kind},
    {4, &SIndex2000Row::clustered}, {5, &SIndex2000Row::unique}, {6, &SIndex2000Row::id, EConvert::Integer},
    {7, &SIndex2000Row::columns},
};
// Foreign keys before 2005 (operation 10000): one per key.
struct SForeignKey2000Row {
    CString name;
    std::int32_t id = 0;
    CString referenced_table; // owner and name joined by '|'
    CString columns;
    CString referenced_columns;
    // A flag is enough for the older servers: cascading is the one action besides doing nothing
    // that these rows report, so there are no action words to carry.
    bool delete_cascade = false;
    bool update_cascade = false;
    bool not_for_replication = false;
};
constexpr SField<SForeignKey2000Row> kForeignKey2000Map[] = {
    {1, &SForeignKey2000Row::name},
    {2, &SForeignKey2000Row::id, EConvert::Integer},
    {4, &SForeignKey2000Row::referenced_table},
    {5, &SForeignKey2000Row::columns},
    {6, &SForeignKey2000Row::referenced_columns},
    {7, &SForeignKey2000Row::delete_cascade, EConvert::Positive},
    {8, &SForeignKey2000Row::update_cascade, EConvert::Positive},
    {9, &SForeignKey2000Row::not_for_replication, EConvert::Positive},
};
// Referenced and referencing entities (operation 209 from 2008 on).
struct SEntityRow {
    // Any value other than 0 counts as referencing, both for the heading and for the choice of the
    // heading's flag.
    std::int32_t direction = 0; // 0 referenced by this object, 1 referencing it
    CString schema;
    CString name;
    CString minor_name;
    CString kind;
};
constexpr SField<SEntityRow> kEntityMap[] = {
    {1, &SEntityRow::direction, EConvert::Integer},
    {2, &SEntityRow::schema},
    {3, &SEntityRow::name},
    {4, &SEntityRow::minor_name},
    {5, &SEntityRow::kind},
};

// Type ids whose length or scale the type text carries.
constexpr std::int32_t kTypeTime = 41, kTypeDateTime2 = 42, kTypeDateTimeOffset = 43;
// These carry two numbers, the precision in length and the digits after the point in scale.
constexpr std::int32_t kTypeDecimal = 106, kTypeNumeric = 108;
constexpr std::int32_t kSizedTypes[] = {165, 167, 173,
                                        175, 231, 239}; // varbinary, varchar, binary, char, nvarchar, nchar
// The 2000 queries' user type ids: 1 to 4 char, varchar, binary, varbinary;
// 10 and 24 to 26 numeric and decimal.
constexpr std::int32_t kLastSized2000Type = 4;
// The older rows have base_type 0, so for them ReadColumnType tests the column's own user type
// against this list.
constexpr std::int32_t kNumeric2000Types[] = {10, 24, 25, 26};
// Built-in types have user type ids up to this.
constexpr std::int32_t kLastBuiltinType = 256;
// The fractional-second digits a time type has when none are written.
constexpr std::int32_t kDefaultTimeScale = 7;
// Column status bits.
constexpr std::int32_t kStatusNullable = 0x8, kStatusOutput = 0x40, kStatusIdentity = 0x80;

// The index layout's kind number (sorting the rows) and its identity rows.
constexpr int kIndexKindColumn = 11;
constexpr int kIndexClusteredColumn = 3;
// Lies between the foreign keys' 8 and the indexes' 64, so that sorting by the kind number leaves
// the identity rows where ReadIndexes puts them.
constexpr int kKindIdentity = 32;

// The dependency layout's columns.
constexpr int kDependencyName = 0, kDependencyType = 1, kDependencyColumn = 2, kDependencyFourth = 3;

// Queries of the readers' own, against the compatibility views every
// version has.
constexpr const char16_t* kIdentityQuery =
    u"SELECT name 'col_name', status 'Status' FROM <:[schema]:>..syscolumns WHERE id = "
    u"OBJECT_ID(<:u:>'<:[s.o.n]:>') AND (status & 0x80) = 0x80";
// Ends in an open AND. ReadKeyColumns completes it with one of the two status tests and then the
// tail, so none of the three parts is a query alone.
constexpr const char16_t* kKeyColumnsQueryHead =
    u"SELECT COL_NAME(K.id, K.colid) FROM <:[schema]:>..sysindexes I, <:[schema]:>..sysindexkeys K WHERE I.id = "
    u"OBJECT_ID(<:u:>'<:[s.o.n]:>') AND ";
// Index ids repeat from table to table, so the join needs both the table id and the index id.
// Ordering by keyno returns the columns in key order.
constexpr const char16_t* kKeyColumnsQueryTail = u" AND K.id = I.id AND K.indid = I.indid ORDER BY K.keyno";
constexpr const char16_t* kPrimaryKeyTest = u"(I.status & 0x800) = 0x800";
constexpr const char16_t* kUniqueKeyTest = u"(I.status & 0x1000) = 0x1000";

// The action statements.
constexpr const char16_t* kDropIfExists =
    u"IF OBJECT_ID (<:u:>'<:[owner.object]:>') IS NOT NULL\n\tDROP <:object_type:> <:[owner.object]:>";
// The index of that name on its own table; sysindexes names indexes of
// every table, so the name alone could drop another table's.
constexpr const char16_t* kDropIndex =
    u"IF EXISTS (SELECT name FROM sysindexes WHERE name = <:u:>'<:object:>' AND id = "
    u"OBJECT_ID(<:u:>'<:[table]:>'))\n\tDROP INDEX <:[table]:>.<:[object]:>";

constexpr const char16_t* kNoSourceText = u"Cannot retrieve source text for database object";

// The types that SCRIPT_DROP_BEFORE_CREATE drops ahead of their source and whose CREATE becomes
// ALTER under SCRIPT_ALTER. Views, rules and defaults are not among them: BuildActionScript drops
// those on SCRIPT_DROP.
bool IsRoutine(OBJECT_TYPE type) {
    return type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_TRIGGER;
}

bool Contains(const std::int32_t* first, const std::int32_t* last, std::int32_t value) {
    return std::find(first, last, value) != last;
}

// A text for a '...' literal: its apostrophes doubled.
CString LiteralText(const CString& text) {
    CString literal(text);
    // The name it's becomes it''s. A single apostrophe would end the literal early and leave the
    // rest of the name as statement text.
    literal.Replace(u"'", u"''");
    return literal;
}

constexpr char16_t kLastAsciiUnit = 0x7F;

// A name for a procedure that reads it from text, as a literal: N'...' where
// `national` and the name holds a character beyond ASCII, which a plain
// literal would carry in the server's code page only.
void AppendNameLiteral(CString& out, const CString& name, bool national) {
    const std::u16string_view view = name.View();
    // Callers pass `national` as false at VersionLevel 0, where the literal stays plain whatever
    // the name holds. At other levels a pure ASCII name stays plain too, so the prefix appears
    // only where it changes something.
    if (national && std::any_of(view.begin(), view.end(), [](char16_t ch) { return ch > kLastAsciiUnit; })) {
        out += u'N';
    }
    out += u'\'';
    // The name may be quoted as an identifier already. That quoting stays as it is; only
    // apostrophes are doubled, because here the name is the content of a string.
    out += LiteralText(name);
    out += u'\'';
}

// A referential action as the catalog names it ("SET_NULL") as the
// statement writes it ("SET NULL").
CString ActionWords(const CString& action) {
    CString words(action);
    words.Replace(u'_', u' ');
    return words;
}

// The separator goes in only when the list already holds text, so lists get none at the start or
// the end: "a" and then "b" with ", " gives "a, b". Callers need no test for the first item.
void AppendJoined(CString& list, const char16_t* separator, const CString& item) {
    if (!list.IsEmpty()) {
        list += separator;
    }
    list += item;
}

// Where the white space and comments ahead of a module's first word end.
const char16_t* SkipBlanksAndComments(const char16_t* text) {
    // Blanks and comments can alternate, so each round skips the blanks and then at most one
    // comment, until something else stands there. For a line comment, a block comment and then
    // CREATE, the result points at the C. The text itself is never changed, so callers can measure
    // the distance from its start.
    for (;;) {
        text = SkipBlanks(text);
        if (text[0] == u'-' && text[1] == u'-') {
            const char16_t* next = NextLineStart(text);
            // No next line means that the comment runs to the end of the text. The result is then
            // the terminating zero, not null, so StartsWithWord can read it and simply finds no
            // word.
            if (next == nullptr) {
                return text + TextLength(text);
            }
            text = next;
            continue;
        }
        if (text[0] != u'/' || text[1] != u'*') {
            return text;
        }
        // Block comments nest.
        int depth = 0;
        do {
            if (text[0] == u'/' && text[1] == u'*') {
                ++depth;
                text += 2;
            } else if (text[0] == u'*' && text[1] == u'/') {
                --depth;
                text += 2;
            } else {
                ++text;
            }
        } while (depth > 0 && *text != u'\0');
    }
}

// Compares without regard to case and asks for a whole word: "create proc" starts with CREATE,
// "CREATED" does not.
bool StartsWithWord(const char16_t* text, const char16_t* word) {
    const int length = static_cast<int>(TextLength(word));
    for (int index = 0; index < length; ++index) {
        // The test for the terminating zero comes first, so a text shorter than the word ends the
        // loop without a read past its end. When the loop completes, text[length] is at most that
        // zero.
        if (text[index] == u'\0' || ToUpperChar(text[index]) != ToUpperChar(word[index])) {
            return false;
        }
    }
    return !IsIdentifierChar(text[length]);
}

// The result row of a column id; -1 when none.
int RowOfColumn(const SDBDataSet& data_set, std::int32_t column) {
    // Column ids cannot serve as row numbers: ids keep gaps when columns are dropped, so ids 1 and
    // 3 may be rows 0 and 1. An id of 0, as a table check carries, matches no column and gives -1.
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (data_set.GetIntOrZero(row, COLDESC_NUMBER) == column) {
            return row;
        }
    }
    return -1;
}

void AppendCell(SDBDataSet& data_set, int row, int column, const char16_t* separator, const CString& text) {
    // A cell without text counts as empty, so the first text goes in without a separator and the
    // same call serves first and later additions.
    CString joined(TextOrEmpty(data_set.GetText(row, column)));
    AppendJoined(joined, separator, text);
    data_set.SetText(row, column, joined);
}

// Adds to the flags already in the cell. It has to run after ReadColumnType, which sets the whole
// cell and would wipe out anything added before.
void AddColumnFlags(SDBDataSet& data_set, int row, std::int32_t flags) {
    data_set.SetInt(row, COLDESC_FLAGS, data_set.GetIntOrZero(row, COLDESC_FLAGS) | flags);
}

// A column's or parameter's type, length, scale and flags into its result
// row; returns the type as a script writes it ("VARCHAR (max)").
CString ReadColumnType(const SColumnRow& column, bool for_column, int version_level, SDBDataSet& data_set, int row) {
    // A base type of 0, as the older queries give, counts as built-in too. Built-in names follow
    // the keyword case setting; a user's type name is kept letter by letter, as a case-sensitive
    // database would not find it otherwise.
    const bool builtin = column.base_type <= kLastBuiltinType;
    const CString type_name = builtin ? InKeywordCase(column.type_name) : column.type_name;
    std::int32_t length = 0;
    std::int32_t scale = 0;
    std::int32_t flags = 0;
    const std::int32_t base = column.base_type;
    if (base == kTypeTime || base == kTypeDateTime2 || base == kTypeDateTimeOffset) {
        // The digits of the seconds' fraction, written unless they are the
        // type's own; datetime2(0) writes its 0.
        if (column.scale != kDefaultTimeScale) {
            // The digits go into length, not scale, so that the text carries a single number: a
            // datetime2 of scale 3 becomes datetime2 (3), and one of scale 7 stays plain
            // datetime2.
            length = column.scale;
            // A length of 0 otherwise means that nothing is written in parentheses. The flag tells
            // a real 0 from that, for the text built below and for later readers of the row.
            flags |= column.scale == 0 ? COLUMN_FLAG_HAS_LENGTH : 0;
        }
    } else if (base == kTypeDecimal || base == kTypeNumeric) {
        // Precision 10 and scale 2 give decimal (10, 2). With scale 0 only the precision is
        // written, decimal (18), which means the same to the server.
        length = column.length;
        scale = column.scale;
    } else if (Contains(std::begin(kSizedTypes), std::end(kSizedTypes), base)) {
        // An alias type has its length in its own definition.
        if (column.user_type == base) {
            length = column.length;
        }
    } else if (base == 0) {
        // Without a base type the column's own user type decides, in a numbering of its own:
        // varchar is 2 here and 167 above. A type in neither group keeps length 0 and is written
        // without parentheses.
        if (column.user_type >= 1 && column.user_type <= kLastSized2000Type) {
            length = column.length;
        } else if (Contains(std::begin(kNumeric2000Types), std::end(kNumeric2000Types), column.user_type)) {
            length = column.length;
            scale = column.scale;
        }
    }
    if (!builtin) {
        flags |= COLUMN_FLAG_USER_TYPE;
    }
    // The status bit says nullable while the flag says the opposite, so it is the absence of the
    // bit that sets the flag.
    if ((column.status & kStatusNullable) == 0) {
        flags |= COLUMN_FLAG_NOT_NULL;
    }
    if ((column.status & kStatusIdentity) != 0) {
        flags |= COLUMN_FLAG_IDENTITY;
    }
    if ((column.status & kStatusOutput) != 0) {
        flags |= COLUMN_FLAG_OUTPUT;
    }
    // Told by name and not by id, so that the rows without a base type are recognized too.
    // WriteColumnSuffixes leaves the nullability off such a column.
    if (EqualsNoCase(column.type_name, u"timestamp")) {
        flags |= COLUMN_FLAG_TIMESTAMP;
    }
    if (EqualsNoCase(column.type_name, u"uniqueidentifier")) {
        flags |= COLUMN_FLAG_UNIQUEIDENTIFIER;
    }
    if (for_column) {
        // The test is below 256, not up to it as for `builtin`: a base type of exactly 256 is
        // cased like a built-in type but gets no collation. An empty collation leaves the cell
        // untouched.
        if (column.base_type < kLastBuiltinType && !column.collation.IsEmpty()) {
            data_set.SetText(row, COLDESC_COLLATION, column.collation);
        }
        if (column.rowguidcol) {
            flags |= COLUMN_FLAG_ROWGUIDCOL;
        }
        if (version_level >= 4) {
            flags |= (column.sparse ? COLUMN_FLAG_SPARSE : 0) | (column.column_set ? COLUMN_FLAG_COLUMN_SET : 0);
        }
    }
    data_set.SetText(row, COLDESC_TYPE, type_name);
    data_set.SetInt(row, COLDESC_LENGTH, length);
    data_set.SetInt(row, COLDESC_SCALE, scale);
    // Sets the whole cell. The default and computed flags are added only later, by
    // AddColumnConstraints.
    data_set.SetInt(row, COLDESC_FLAGS, flags);

    CString text = type_name;
    // Length 50 gives "(50)", -1 gives "(max)", and a length of 0 without the flag gives no
    // parentheses. The scale is written only inside this block, so it never appears without a
    // first number.
    if (length != 0 || (flags & COLUMN_FLAG_HAS_LENGTH) != 0) {
        text += u" (";
        if (length == -1) {
            text += u"max";
        } else {
            AppendInt(text, length);
        }
        if (scale != 0) {
            text += u", ";
            AppendInt(text, scale);
        }
        text += u')';
    }
    return text;
}

// The index layout's kind numbers, in the order of its rows.
constexpr int kKindPrimaryKey = 1, kKindUnique = 2, kKindForeignKey = 8, kKindIndex = 64;

// One index or key of the 2005 reader, gathered from its column rows.
struct SKeyEntry {
    int kind = kKindIndex;
    // Quoted once when the entry is made. The foreign-key loop compares it with the quoted name of
    // the next row, so both sides must stay quoted.
    CString name; // quoted
    bool clustered = false;
    bool unique = false;
    // The name is then left out of a key's definition, and the server makes up a fresh one when
    // the script runs, instead of fixing an invented name or clashing with an existing one.
    bool generated = false; // the server made up the name
    CString columns;        // quoted, joined by ", "
    CString included;       // an index's included columns
    CString suffix;         // WHERE, WITH options; a foreign key's actions
    CString referenced_schema;
    CString referenced_table;
    // Grows by one name with each row, together with `columns`, so the n-th name here is the one
    // the n-th key column refers to.
    CString referenced_columns;
};

// The words serve twice: as the kind cell that KeyPlace compares and as SQL inside a key's
// definition. Changing one changes both.
const char16_t* KindName(int kind) {
    switch (kind) {
    case kKindPrimaryKey:
        return u"PRIMARY KEY";
    case kKindUnique:
        return u"UNIQUE";
    case kKindForeignKey:
        return u"FOREIGN KEY";
    case kKindIdentity:
        return u"IDENTITY";
    default:
        return u"INDEX";
    }
}

// The index options a script repeats: those that differ from the server's
// defaults.
CString IndexOptions(const SIndexRow& row) {
    // The result holds the options without WITH or parentheses, and is empty when nothing differs,
    // so that the caller can leave out the whole clause. A padded index with fill factor 80 gives
    // "PAD_INDEX = ON, FILLFACTOR = 80".
    CString options;
    if (row.padded) {
        AppendJoined(options, u", ", CString(u"PAD_INDEX = ON"));
    }
    if (row.fill_factor > 0) {
        CString fill(u"FILLFACTOR = ");
        AppendInt(fill, row.fill_factor);
        AppendJoined(options, u", ", fill);
    }
    if (row.ignore_dup_key) {
        AppendJoined(options, u", ", CString(u"IGNORE_DUP_KEY = ON"));
    }
    if (row.row_locks == 0) {
        AppendJoined(options, u", ", CString(u"ALLOW_ROW_LOCKS = OFF"));
    }
    if (row.page_locks == 0) {
        AppendJoined(options, u", ", CString(u"ALLOW_PAGE_LOCKS = OFF"));
    }
    return options;
}

} // namespace

// ---- Reading the operations ----------------------------------------------------------------------------

bool CSQLServerScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool runs) {
    // With `runs` false the column, parameter, dependency and index cases return true without
    // touching the command. The key columns disregard `runs`: their reader sends queries of its
    // own and needs only a command.
    switch (operation) {
    case OP_COLUMNS:
        return !runs || ReadColumns(command, object, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        return !runs || ReadParameters(command, data_set);
    case OP_DEPENDENCIES:
        if (!runs) {
            return true;
        }
        // The two readers expect differently shaped results: several result sets in the older
        // form, one list with a direction on every row in the newer.
        return VersionLevel < 4 ? ReadDependencies(command, data_set) : ReadReferencedEntities(command, data_set);
    case OP_INDEX_LAYOUT:
        if (!runs) {
            return true;
        }
        // From level 2 on the rows come one per index column and have to be gathered; below it
        // each row is a whole index with its columns in one text.
        return VersionLevel >= 2 ? ReadIndexes(command, object, data_set) : ReadIndexes2000(command, object, data_set);
    case OP_KEY_COLUMNS:
        return command != nullptr && ReadKeyColumns(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CSQLServerScriptor::ReadSubQuery(CDbCommand* command, const SDbObject& object, int operation,
                                      const std::function<void()>& read) {
    const char16_t* query = GetObjectQuery(object, operation);
    // No query for this operation is no failure: `read` is not called and the result is true, so
    // the caller goes on with what it has.
    if (IsEmptyText(query)) {
        return true;
    }
    // Runs on the caller's own command, so the caller must have ended its previous query first.
    // `read` is called only for a query that ran, and fetches the rows itself; the query is ended
    // here afterwards.
    if (!ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    read();
    EndCatalogQuery(command);
    return true;
}

bool CSQLServerScriptor::ReadFirstColumn(CDbCommand* command, const SDbObject& object, const char16_t* query,
                                         std::vector<CString>& values) {
    // The queries name the table's database; an object without one is the
    // current database's.
    SDbObject in_database = object;
    if (IsEmptyText(object.schema) && !CurrentDatabase.IsEmpty()) {
        in_database.schema = CurrentDatabase.GetText();
    }
    CString text(query);
    // The queries passed in are texts with placeholders, filled here from the copy, so that the
    // current database's name gets in without changing the caller's object.
    SubstitutePlaceholders(in_database, text, 0, NAME_WITH_OWNER);
    if (!ExecuteCatalogQuery(command, text, 0)) {
        return false;
    }
    // Values are appended and the list is not cleared, so a caller that tries several queries in
    // turn can tell from an empty list that none has given anything yet.
    while (command->FetchRow(/*trim=*/true)) {
        values.push_back(catalog_values::Text(*command, 1));
    }
    EndCatalogQuery(command);
    return true;
}

// ---- Columns and parameters --------------------------------------------------------------------------------

bool CSQLServerScriptor::ReadColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    // All rows are taken into memory and the query is ended before the rows are worked on, because
    // AddColumnConstraints sends further queries on the same command.
    const std::vector<SColumnRow> columns = catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this);
    EndCatalogQuery(command);
    std::vector<CString> seeds;
    std::vector<CString> increments;
    for (const SColumnRow& column : columns) {
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        data_set.SetInt(row, COLDESC_NUMBER, column.id);
        data_set.SetText(row, COLDESC_DDL_TYPE,
                         ReadColumnType(column, /*for_column=*/true, VersionLevel, data_set, row));
        // Seeds and increments are kept beside the data set, one entry per row in the same order.
        // WriteColumnSuffixes finds them by row number, so every row added here needs its entry,
        // with or without an identity.
        seeds.push_back(column.seed);
        increments.push_back(column.increment);
    }
    // Plain columns stop here: no constraint queries are sent, and the suffix cells are not
    // filled.
    if ((m_operation_flags & SCRIPT_PLAIN_COLUMNS) != 0) {
        return true;
    }
    if (!AddColumnConstraints(command, object, data_set)) {
        return false;
    }
    // Comes last, as the suffixes are put together from the cells and flags that the constraint
    // queries have just filled in.
    WriteColumnSuffixes(data_set, seeds, increments);
    return true;
}

// A query of the constraints the server refuses fails the columns: a table
// script without its defaults or checks would pass for a whole one.
bool CSQLServerScriptor::AddColumnConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    // Four queries follow: defaults, checks, rules, computed columns. The computed ones have to
    // come after the defaults, as both write COLDESC_DEFAULT and the expression must be what
    // remains there.
    if (!ReadSubQuery(command, object, OP_COLUMN_DEFAULTS, [&] {
            for (const SDefaultRow& def : catalog_rows::ReadRecords<SDefaultRow>(*command, kDefaultMap, this)) {
                const int row = RowOfColumn(data_set, def.column);
                if (row < 0) {
                    continue;
                }
                // A default constraint belongs to the column's line and is stored as finished
                // text, such as CONSTRAINT DF_a DEFAULT ((0)). A bound default object is stored by
                // name only, in another cell, and ReadTableColumns makes a sp_bindefault call of
                // it.
                if (def.parent != 0) {
                    CString text;
                    // A name the server made up is left out, so that the script does not turn it
                    // into a chosen one.
                    if (!IsSystemGeneratedName(def.name, def.id)) {
                        AppendKeyword(text, u"CONSTRAINT ");
                        text += QuoteIdentifier(def.name.View(), u'\0');
                        text += u' ';
                    }
                    AppendKeyword(text, u"DEFAULT ");
                    text += def.definition;
                    data_set.SetText(row, COLDESC_DEFAULT, text);
                } else {
                    CString bound;
                    if (!def.schema.IsEmpty()) {
                        bound = QuoteIdentifier(def.schema.View(), u'\0');
                        bound += u'.';
                    }
                    bound += QuoteIdentifier(def.name.View(), u'\0');
                    data_set.SetText(row, COLDESC_DEFAULT_NAME, bound);
                }
                // Set for both forms, so the flag alone does not tell a constraint from a bound
                // default; the two cells do.
                AddColumnFlags(data_set, row, COLUMN_FLAG_HAS_DEFAULT);
            }
        })) {
        return false;
    }

    if (!ReadSubQuery(command, object, OP_TABLE_CHECKS, [&] {
            for (const SCheckRow& check : catalog_rows::ReadRecords<SCheckRow>(*command, kCheckMap, this)) {
                CString text;
                if (!IsSystemGeneratedName(check.name, check.id)) {
                    AppendKeyword(text, u"CONSTRAINT ");
                    text += QuoteIdentifier(check.name.View(), u'\0');
                    text += u' ';
                }
                AppendKeyword(text, u"CHECK ");
                text += check.definition;
                // A check of the whole table carries column 0, finds no row and gets -1, which
                // sends it to the table's own list below.
                const int row = RowOfColumn(data_set, check.column);
                if (row >= 0) {
                    // A column can have several checks; they share one cell, separated by commas,
                    // and close the column's line.
                    AppendCell(data_set, row, COLDESC_CHECKS, u", ", text);
                } else if (data_set.GetRowCount() > 0) {
                    // Table checks have no row of their own and gather in the first row's cell,
                    // each on a new line of the table body. The test on the row count covers a
                    // table that gave no columns, where there is no row 0.
                    AppendCell(data_set, 0, COLDESC_TABLE_CHECKS, u",\n\t", text);
                }
            }
        })) {
        return false;
    }

    if (!ReadSubQuery(command, object, OP_COLUMN_RULES, [&] {
            for (const SRuleRow& rule : catalog_rows::ReadRecords<SRuleRow>(*command, kRuleMap, this)) {
                const int row = RowOfColumn(data_set, rule.column);
                if (row >= 0 && !rule.name.IsEmpty()) {
                    // Only the name is stored, with no flag and no part in the suffix: a rule is
                    // bound by a separate statement after the table.
                    data_set.SetText(row, COLDESC_RULE, QuoteIdentifier(rule.name.View(), u'\0'));
                }
            }
        })) {
        return false;
    }

    if (!ReadSubQuery(command, object, OP_MS_COMPUTED_COLUMNS, [&] {
            for (const SComputedRow& computed : catalog_rows::ReadRecords<SComputedRow>(*command, kComputedMap, this)) {
                const int row = RowOfColumn(data_set, computed.column);
                if (row < 0) {
                    continue;
                }
                // The expression takes the place of a default in the cell, and the COMPUTED flag
                // tells WriteColumnSuffixes to read it so. A persisted (a+b) is stored as (a+b)
                // PERSISTED and ends up as the suffix AS (a+b) PERSISTED.
                CString text = computed.definition;
                if (computed.persisted) {
                    AppendKeyword(text, u" PERSISTED");
                }
                data_set.SetText(row, COLDESC_DEFAULT, text);
                AddColumnFlags(data_set, row, COLUMN_FLAG_COMPUTED);
            }
        })) {
        return false;
    }
    return true;
}

// The parts of a column line follow the order the server's grammar gives
// them: SPARSE before the default and the nullability, ROWGUIDCOL before the
// checks, and the checks last, as a second one follows a comma. A column
// set is declared by its clause alone: the server takes no nullability for it.
void CSQLServerScriptor::WriteColumnSuffixes(SDBDataSet& data_set, const std::vector<CString>& seeds,
                                             const std::vector<CString>& increments) {
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const std::int32_t flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
        const char16_t* value = data_set.GetText(row, COLDESC_DEFAULT);
        CString suffix;
        // The expression is the entire suffix. The row is finished here, so none of the later
        // parts, such as IDENTITY or NULL, can follow it.
        if ((flags & COLUMN_FLAG_COMPUTED) != 0) {
            AppendKeyword(suffix, u" AS ");
            suffix += TextOrEmpty(value);
            data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
            continue;
        }
        // Tested before the other parts, because a column set takes its clause alone; going on
        // would add a nullability to it.
        if ((flags & COLUMN_FLAG_COLUMN_SET) != 0) {
            AppendKeyword(suffix, u" COLUMN_SET FOR ALL_SPARSE_COLUMNS");
            data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
            continue;
        }
        const char16_t* collation = data_set.GetText(row, COLDESC_COLLATION);
        // Written only on request. Without the clause the new column takes the collation of the
        // database in which the script runs.
        if ((m_operation_flags & SCRIPT_COLLATIONS) != 0 && !IsEmptyText(collation)) {
            AppendKeyword(suffix, u" COLLATE ");
            suffix += collation;
        }
        if ((flags & COLUMN_FLAG_SPARSE) != 0) {
            AppendKeyword(suffix, u" SPARSE");
        }
        // The cell already begins with DEFAULT or with the constraint's name, so only a blank is
        // put in front. Every part of the suffix brings its own leading blank, so that the whole
        // can follow the type directly: DEFAULT ('x') NOT NULL, for example.
        if (!IsEmptyText(value)) {
            suffix += u' ';
            suffix += value;
        }
        if ((flags & COLUMN_FLAG_IDENTITY) != 0) {
            AppendKeyword(suffix, u" IDENTITY");
            // Guards the two lists, which are filled by ReadColumns: a row without an entry is
            // treated like one with an empty seed and writes a plain IDENTITY.
            const bool known = row < static_cast<int>(seeds.size()) && row < static_cast<int>(increments.size());
            const CString seed = known ? seeds[row] : CString();
            const CString increment = known ? increments[row] : CString();
            // IDENTITY alone means a seed and increment of 1, so numbers are written only when at
            // least one differs. Seed 100 and increment 5 give IDENTITY (100,5), seed 1 and
            // increment 1 give IDENTITY, and so does a pair of which either text is empty.
            if (!seed.IsEmpty() && !increment.IsEmpty() &&
                (ParseNumber(seed.GetString()) != 1 || ParseNumber(increment.GetString()) != 1)) {
                suffix += u" (";
                suffix += seed;
                suffix += u',';
                suffix += increment;
                suffix += u')';
            }
        }
        // Nullability is always spelled out, NULL as well as NOT NULL, since what a bare column
        // means depends on settings of the session and the database. A timestamp column is the
        // exception and gets neither.
        if ((flags & COLUMN_FLAG_TIMESTAMP) == 0) {
            AppendKeyword(suffix, (flags & COLUMN_FLAG_NOT_NULL) != 0 ? u" NOT NULL" : u" NULL");
        }
        if ((flags & COLUMN_FLAG_ROWGUIDCOL) != 0) {
            AppendKeyword(suffix, u" ROWGUIDCOL");
        }
        const char16_t* checks = data_set.GetText(row, COLDESC_CHECKS);
        if (!IsEmptyText(checks)) {
            suffix += u' ';
            suffix += checks;
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
}

bool CSQLServerScriptor::ReadParameters(CDbCommand* command, SDBDataSet& data_set) {
    // The parameter queries share the columns' row map, but the type is read with `for_column`
    // false, so collation, ROWGUIDCOL, sparse and column set stay out.
    const std::vector<SColumnRow> parameters = catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this);
    EndCatalogQuery(command);
    for (const SColumnRow& parameter : parameters) {
        // A function's return value is the row without a name.
        if (parameter.name.IsEmpty()) {
            continue;
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, parameter.name);
        data_set.SetInt(row, COLDESC_NUMBER, parameter.id);
        CString text = parameter.name;
        text += u' ';
        text += ReadColumnType(parameter, /*for_column=*/false, VersionLevel, data_set, row);
        data_set.SetText(row, COLDESC_DDL_TYPE, text);
        // The flag is read back from the row, where ReadColumnType has just stored it. An output
        // parameter @total of type int has "@total int" as its type cell and "@total int OUT" as
        // its suffix.
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & COLUMN_FLAG_OUTPUT) != 0) {
            AppendKeyword(text, u" OUT");
        }
        // Unlike a column's suffix this is the whole declaration, with name and type; the type
        // cell holds the same text without OUT.
        data_set.SetText(row, COLDESC_DDL_SUFFIX, text);
    }
    return true;
}

// ---- Indexes and keys ----------------------------------------------------------------------------------------

SDbObject CSQLServerScriptor::TableOf(const SDbObject& object) const {
    // An index is named by its own name with the table as its parent; the result is a copy that
    // names the table and keeps everything else. Any other object, and an index without a parent,
    // comes back as it is.
    SDbObject table = object;
    if (object.GetObjectType() == OBJ_INDEX && !IsEmptyText(object.parent)) {
        table.name = object.parent;
        table.type = OBJ_TABLE;
    }
    return table;
}

CString CSQLServerScriptor::QuoteNameList(const CString& names) {
    CString list;
    int start = 0;
    // The end of the text counts as a last comma, hence the test with <=. For "a, b" the first
    // round cuts at 1 and takes "a"; the second finds no comma, cuts at 4 and takes " b", trimmed
    // to "b"; then start is 5 and the loop ends.
    while (start <= names.GetLength()) {
        int comma = names.Find(u',', start);
        if (comma < 0) {
            comma = names.GetLength();
        }
        CString part = names.Mid(start, comma - start);
        part.Trim();
        // Empty parts, as a trailing comma leaves, are dropped and do not become empty quoted
        // names.
        if (!part.IsEmpty()) {
            AppendJoined(list, u", ", QuoteIdentifier(part.View(), u'\0'));
        }
        start = comma + 1;
    }
    return list;
}

// Rows of one index arrive together, its key columns by their ordinal and
// its included columns (ordinal 0) after them; a key's definition is
// written as the server keeps it, in the server's own words.
bool CSQLServerScriptor::ReadIndexes(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const DWORD flags = m_operation_flags;
    std::vector<SKeyEntry> entries;
    for (const SIndexRow& row : catalog_rows::ReadRecords<SIndexRow>(*command, kIndexMap, this)) {
        // Ordinal 1 marks the first key column of the next index. The test for an empty list lets
        // any first row open an entry, so that entries.back() below always has one to return.
        if (row.ordinal == 1 || entries.empty()) {
            SKeyEntry& entry = entries.emplace_back();
            entry.name = QuoteIdentifier(row.name.View(), u'\0');
            // The order of the tests matters: a primary key is also unique, and only what is
            // neither a primary key nor a unique constraint is scripted as an index of its own.
            entry.kind = row.primary_key ? kKindPrimaryKey : row.unique_constraint ? kKindUnique : kKindIndex;
            entry.clustered = row.type == 1;
            entry.unique = row.unique;
            entry.generated = row.system_named;
            if (VersionLevel >= 4 && row.has_filter) {
                // The filter is added before the options, as CREATE INDEX takes WHERE ahead of
                // WITH. Both come from the entry's first row only; the later rows of the index add
                // columns.
                entry.suffix += u"\n\tWHERE ";
                entry.suffix += row.filter;
            }
            // Options go in only with SCRIPT_PHYSICAL; otherwise the text stays empty and no WITH
            // clause is written.
            const CString options = (flags & SCRIPT_PHYSICAL) != 0 ? IndexOptions(row) : CString();
            if (!options.IsEmpty()) {
                entry.suffix += u"\n\tWITH (";
                entry.suffix += options;
                entry.suffix += u')';
            }
        }
        SKeyEntry& entry = entries.back();
        CString column = QuoteIdentifier(row.column.View(), u'\0');
        if (row.included) {
            AppendJoined(entry.included, u", ", column);
            continue;
        }
        // Only key columns have a direction; the included ones have left the loop body above.
        // Ascending is the default and is not written.
        if (row.descending) {
            column += u" DESC";
        }
        AppendJoined(entry.columns, u", ", column);
    }
    // Ended before the foreign keys are asked for, as they are read through the same command.
    EndCatalogQuery(command);

    if (!ReadSubQuery(command, object, OP_MS_TABLE_FOREIGN_KEYS, [&] {
            for (const SForeignKeyRow& row :
                 catalog_rows::ReadRecords<SForeignKeyRow>(*command, kForeignKeyMap, this)) {
                CString name = QuoteIdentifier(row.name.View(), u'\0');
                // The entries already hold the indexes of the first loop, so the last one may not
                // be a foreign key at all; the kind is tested for that. The name catches a new key
                // whose first row does not carry ordinal 1.
                if (row.ordinal == 1 || entries.empty() || entries.back().kind != kKindForeignKey ||
                    entries.back().name != name) {
                    SKeyEntry& entry = entries.emplace_back();
                    entry.kind = kKindForeignKey;
                    entry.name = std::move(name);
                    entry.referenced_schema = row.referenced_schema;
                    entry.referenced_table = row.referenced_table;
                    if (!row.delete_action.IsEmpty()) {
                        entry.suffix += u" ON DELETE ";
                        entry.suffix += ActionWords(row.delete_action);
                    }
                    if (!row.update_action.IsEmpty()) {
                        entry.suffix += u" ON UPDATE ";
                        entry.suffix += ActionWords(row.update_action);
                    }
                    if (row.not_for_replication) {
                        entry.suffix += u" NOT FOR REPLICATION";
                    }
                }
                SKeyEntry& entry = entries.back();
                // Runs for every row, including the one that has just opened the entry, and adds
                // one column to each of the two lists so that they stay in step.
                AppendJoined(entry.columns, u", ", QuoteIdentifier(row.column.View(), u'\0'));
                AppendJoined(entry.referenced_columns, u", ", QuoteIdentifier(row.referenced_column.View(), u'\0'));
            }
        })) {
        return false;
    }

    // Orders by kind number: primary key 1, unique 2, foreign key 8, index 64. The sort is stable,
    // so entries of one kind keep the order in which the server sent them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SKeyEntry& a, const SKeyEntry& b) { return a.kind < b.kind; });
    const SDbObject table = TableOf(object);
    CString table_name;
    FormatQualifiedName(table, table_name, flags | NAME_QUOTED);
    // Fills one result row for keys and indexes alike, so the two loops below differ only in the
    // definition they build. The names and the column list are stored quoted.
    auto add_row = [&](const SKeyEntry& entry, const CString& ddl) {
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, entry.name);
        data_set.SetText(row, INDEX_TABLE, table_name);
        data_set.SetText(row, INDEX_KIND, KindName(entry.kind));
        data_set.SetText(row, kIndexClusteredColumn, entry.clustered ? u"CLUSTERED" : u"");
        data_set.SetText(row, INDEX_UNIQUE, entry.unique ? u"UNIQUE" : u"");
        data_set.SetInt(row, INDEX_NO_NAME, entry.generated ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, entry.columns);
        data_set.SetText(row, INDEX_DDL, ddl);
        data_set.SetInt(row, kIndexKindColumn, entry.kind);
    };
    // The entries are walked twice, keys here and plain indexes at the end, so that the identity
    // rows can be added in between.
    for (const SKeyEntry& entry : entries) {
        if (entry.kind == kKindIndex) {
            continue;
        }
        CString ddl;
        // Without the name the definition begins directly with the kind, which is a valid unnamed
        // constraint.
        if (!entry.generated) {
            ddl += u"CONSTRAINT ";
            ddl += entry.name;
            ddl += u' ';
        }
        ddl += KindName(entry.kind);
        if (entry.kind == kKindForeignKey) {
            ddl += u" (";
            ddl += entry.columns;
            ddl += u") REFERENCES ";
            // Another schema's table is named with its schema whatever the
            // flags: without it the key would point to one of the table's own.
            if (!entry.referenced_schema.IsEmpty() &&
                ((flags & SCRIPT_WITH_OWNER) != 0 || !EqualsNoCase(entry.referenced_schema, table.owner))) {
                // Example: a key of a table owned by dbo that refers to a table of schema sales is
                // written with "sales." in front even without SCRIPT_WITH_OWNER, while one that
                // refers to another dbo table then gets the bare name.
                ddl += QuoteIdentifier(entry.referenced_schema.View(), u'\0');
                ddl += u'.';
            }
            ddl += QuoteIdentifier(entry.referenced_table.View(), u'\0');
            ddl += u" (";
            ddl += entry.referenced_columns;
            ddl += u')';
        } else {
            // A primary key is clustered and a unique constraint nonclustered unless the statement
            // says otherwise, so only the departure is written: PRIMARY KEY NONCLUSTERED or UNIQUE
            // CLUSTERED.
            if (entry.kind == kKindPrimaryKey && !entry.clustered) {
                ddl += u" NONCLUSTERED";
            } else if (entry.kind == kKindUnique && entry.clustered) {
                ddl += u" CLUSTERED";
            }
            ddl += u" (";
            ddl += entry.columns;
            ddl += u')';
        }
        // For a foreign key the suffix holds its actions, for the other keys the WITH options.
        ddl += entry.suffix;
        add_row(entry, ddl);
    }
    // The identity columns sort between the keys and the indexes.
    if (!AddIdentityRows(command, table, data_set, kKindIdentity)) {
        return false;
    }
    for (const SKeyEntry& entry : entries) {
        if (entry.kind != kKindIndex) {
            continue;
        }
        // An index's definition is a complete statement that names its table, while a key's is a
        // clause for a table body or an ALTER TABLE. KeyPlace tells callers which of the two they
        // have by the kind.
        CString ddl(u"CREATE");
        if (entry.unique) {
            ddl += u" UNIQUE";
        }
        if (entry.clustered) {
            ddl += u" CLUSTERED";
        }
        ddl += u" INDEX ";
        ddl += entry.name;
        ddl += u"\n\tON ";
        ddl += table_name;
        ddl += u" (";
        ddl += entry.columns;
        ddl += u')';
        // INCLUDE stands between the key columns and the suffix, since the grammar takes it before
        // WHERE and WITH.
        if (!entry.included.IsEmpty()) {
            ddl += u"\n\tINCLUDE (";
            ddl += entry.included;
            ddl += u')';
        }
        ddl += entry.suffix;
        add_row(entry, ddl);
    }
    return true;
}

bool CSQLServerScriptor::AddIdentityRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int kind) {
    std::vector<CString> columns;
    // `object` has to be the table: the query looks the name up with OBJECT_ID and would find no
    // columns under an index's name. Both index readers pass the result of TableOf.
    if (!ReadFirstColumn(command, object, kIdentityQuery, columns)) {
        return false;
    }
    for (const CString& column : columns) {
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, u"");
        data_set.SetText(row, INDEX_KIND, u"IDENTITY");
        data_set.SetText(row, INDEX_COLUMNS, column);
        // An identity is no constraint and has no name or definition of its own; the row only
        // reports which column it is.
        data_set.SetInt(row, INDEX_NO_NAME, 1);
        data_set.SetText(row, INDEX_DDL, u"");
        // ReadIndexes2000 passes 0 and so leaves the kind number unset, as it does in all its
        // other rows.
        if (kind != 0) {
            data_set.SetInt(row, kIndexKindColumn, kind);
        }
    }
    return true;
}

bool CSQLServerScriptor::ReadIndexes2000(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const DWORD flags = m_operation_flags;
    const std::vector<SIndex2000Row> indexes = catalog_rows::ReadRecords<SIndex2000Row>(*command, kIndex2000Map, this);
    // The rows are in memory by now; the command has to be free for the foreign-key and identity
    // queries below.
    EndCatalogQuery(command);
    const SDbObject table = TableOf(object);
    CString table_name;
    FormatQualifiedName(table, table_name, flags | NAME_QUOTED);
    for (const SIndex2000Row& index : indexes) {
        CString columns = index.columns;
        // Takes every trailing comma and blank off, so "a, b, " becomes "a, b" for the cell and
        // for the quoted list.
        columns.TrimRight(u", ");
        const bool generated = IsSystemGeneratedName(index.name, index.id);
        const bool is_index = EqualsNoCase(index.kind, u"INDEX");
        const bool clustered = EqualsNoCase(index.clustered, u"CLUSTERED");
        CString ddl;
        if (is_index) {
            ddl += u"CREATE";
            // The server's words are copied in, so a row with UNIQUE and CLUSTERED gives CREATE
            // UNIQUE CLUSTERED INDEX, and empty texts add neither a word nor a second blank.
            if (!index.unique.IsEmpty()) {
                ddl += u' ';
                ddl += index.unique;
            }
            if (!index.clustered.IsEmpty()) {
                ddl += u' ';
                ddl += index.clustered;
            }
            ddl += u" INDEX ";
            ddl += QuoteIdentifier(index.name.View(), u'\0');
            ddl += u"\n\tON ";
            ddl += table_name;
        } else {
            if (!generated) {
                ddl += u"CONSTRAINT ";
                ddl += QuoteIdentifier(index.name.View(), u'\0');
                ddl += u' ';
            }
            // The kind's own text is the constraint's keyword. The clustering is then added only
            // where it departs from the default, the same rule as in ReadIndexes.
            ddl += index.kind;
            if (clustered && EqualsNoCase(index.kind, u"UNIQUE")) {
                ddl += u" CLUSTERED";
            } else if (!clustered && EqualsNoCase(index.kind, u"PRIMARY KEY")) {
                ddl += u" NONCLUSTERED";
            }
        }
        ddl += u" (";
        ddl += QuoteNameList(columns);
        ddl += u')';
        const int row = data_set.AddRow();
        // Stored unquoted here, while ReadIndexes stores the quoted name; GenerateIndexDDL
        // compares with both forms for that reason.
        data_set.SetText(row, INDEX_NAME, index.name);
        data_set.SetText(row, INDEX_TABLE, index.table);
        data_set.SetText(row, INDEX_KIND, index.kind);
        data_set.SetText(row, kIndexClusteredColumn, index.clustered);
        data_set.SetText(row, INDEX_UNIQUE, index.unique);
        data_set.SetInt(row, INDEX_NO_NAME, generated ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, columns);
        data_set.SetText(row, INDEX_DDL, ddl);
    }

    if (!ReadSubQuery(command, object, OP_MS_TABLE_FOREIGN_KEYS, [&] {
            for (const SForeignKey2000Row& key :
                 catalog_rows::ReadRecords<SForeignKey2000Row>(*command, kForeignKey2000Map, this)) {
                const bool generated = IsSystemGeneratedName(key.name, key.id);
                CString columns = key.columns;
                columns.TrimRight(u", ");
                CString ddl;
                if (!generated) {
                    ddl += u"CONSTRAINT ";
                    ddl += QuoteIdentifier(key.name.View(), u'\0');
                    ddl += u' ';
                }
                ddl += u"FOREIGN KEY (";
                ddl += QuoteNameList(columns);
                ddl += u") REFERENCES ";
                // The text "dbo|orders" is written as dbo.orders and "|orders" as orders alone,
                // both parts quoted separately. A text without a bar is taken as the table's name.
                const int bar = key.referenced_table.Find(u'|');
                if (bar >= 0) {
                    if (bar > 0) {
                        ddl += QuoteIdentifier(key.referenced_table.Left(bar).View(), u'\0');
                        ddl += u'.';
                    }
                    ddl += QuoteIdentifier(key.referenced_table.Mid(bar + 1).View(), u'\0');
                } else {
                    ddl += QuoteIdentifier(key.referenced_table.View(), u'\0');
                }
                ddl += u" (";
                // Needs no trimming first, as QuoteNameList drops an empty last part; `columns` is
                // trimmed above because it is also stored in a cell.
                ddl += QuoteNameList(key.referenced_columns);
                ddl += u')';
                if (key.delete_cascade) {
                    ddl += u" ON DELETE CASCADE";
                }
                if (key.update_cascade) {
                    ddl += u" ON UPDATE CASCADE";
                }
                if (key.not_for_replication) {
                    ddl += u" NOT FOR REPLICATION";
                }
                const int row = data_set.AddRow();
                data_set.SetText(row, INDEX_NAME, key.name);
                data_set.SetText(row, INDEX_TABLE, table.name);
                data_set.SetText(row, INDEX_KIND, u"FOREIGN KEY");
                data_set.SetInt(row, INDEX_NO_NAME, generated ? 1 : 0);
                data_set.SetText(row, INDEX_COLUMNS, columns);
                data_set.SetText(row, INDEX_DDL, ddl);
            }
        })) {
        return false;
    }
    // Given the table and not the object asked for, which may be an index.
    return AddIdentityRows(command, table, data_set, 0);
}

// ---- Dependencies and key columns ----------------------------------------------------------------------

// sp_depends answers with up to two results: the objects this one uses
// (name, type, updated, selected, column) and the objects that use it
// (name, type). Either may be missing.
bool CSQLServerScriptor::ReadDependencies(CDbCommand* command, SDBDataSet& data_set) {
    // Tells whether any result had a row; headings alone do not count.
    bool found = false;
    bool more = true;
    while (more) {
        // Taken anew for each result, since the two have different widths. The width is also what
        // names a result: three columns or more are the objects used, fewer the users. The order
        // cannot tell, as the first result may be absent.
        const int columns = command->GetColumnCount();
        data_set.SetText(data_set.AddRow(), kDependencyName, columns >= 3 ? u"References" : u"Dependents");
        // An empty row under the heading. With one object in each result the rows are heading,
        // empty, object, empty, heading, empty, object: seven in all.
        data_set.AddRow();
        while (command->FetchRow(/*trim=*/true)) {
            found = true;
            const int row = data_set.AddRow();
            data_set.SetText(row, kDependencyName, catalog_values::Text(*command, 1));
            if (columns >= 2) {
                data_set.SetText(row, kDependencyType, catalog_values::Text(*command, 2));
            }
            // Asked for only when the result has a fifth column; the narrower result has no column
            // names to show.
            if (columns >= 5) {
                data_set.SetText(row, kDependencyColumn, catalog_values::Text(*command, 5));
            }
        }
        more = command->MoreResults();
        if (more) {
            data_set.AddRow();
        }
    }
    EndCatalogQuery(command);
    if (!found) {
        // Takes the headings away again, so that an object without dependencies gives an empty
        // data set.
        data_set.ClearRows();
    }
    return true;
}

bool CSQLServerScriptor::ReadReferencedEntities(CDbCommand* command, SDBDataSet& data_set) {
    bool referenced_heading = false;
    bool referencing_heading = false;
    for (const SEntityRow& entity : catalog_rows::ReadRecords<SEntityRow>(*command, kEntityMap, this)) {
        // A reference to one of the two flags, so that setting it below marks the right direction.
        // Each heading is written once, ahead of the first row of its direction; the rows
        // therefore have to arrive grouped by direction to stand under their own heading.
        bool& heading = entity.direction != 0 ? referencing_heading : referenced_heading;
        if (!heading) {
            heading = true;
            data_set.SetText(data_set.AddRow(), kDependencyName,
                             entity.direction != 0 ? u"Referenced By" : u"References");
            data_set.AddRow();
        }
        // The four cells take schema, name, minor name and kind from left to right, which differs
        // from the name, type and column of the older reader.
        const int row = data_set.AddRow();
        data_set.SetText(row, kDependencyName, entity.schema);
        data_set.SetText(row, kDependencyType, entity.name);
        data_set.SetText(row, kDependencyColumn, entity.minor_name);
        data_set.SetText(row, kDependencyFourth, entity.kind);
    }
    EndCatalogQuery(command);
    return true;
}

// The columns that pick out one row of the table for an edit.
bool CSQLServerScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    std::vector<CString> columns;
    // Goes from the strongest key to the weakest and stops at the first that gives columns: the
    // primary key, then unique keys, then the identity column below. With none of them the data
    // set stays empty and the result is still true; false means that a query failed.
    for (const char16_t* test : {kPrimaryKeyTest, kUniqueKeyTest}) {
        CString query(kKeyColumnsQueryHead);
        query += test;
        query += kKeyColumnsQueryTail;
        if (!ReadFirstColumn(command, object, query, columns)) {
            return false;
        }
        if (!columns.empty()) {
            break;
        }
    }
    // Reached with an empty list only when neither key query gave a column.
    if (columns.empty() && !ReadFirstColumn(command, object, kIdentityQuery, columns)) {
        return false;
    }
    for (const CString& column : columns) {
        data_set.SetText(data_set.AddRow(), 0, column);
    }
    return true;
}

bool CSQLServerScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    // Emptied before anything can fail, so that statements left from another table never get into
    // this one's script.
    m_bind_statements.Empty();
    if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
        return false;
    }
    // Bound defaults and rules are no part of the table's statement: the
    // binding procedures run after it, one batch each.
    CString table_name;
    // At level 0 the binding procedures get the bare table name, unquoted; later levels get the
    // quoted name, qualified as the flags ask.
    if (VersionLevel == 0) {
        table_name = object.name;
    } else {
        FormatQualifiedName(object, table_name, script_flags | NAME_QUOTED);
    }
    const char16_t* part_end = GetDialectString(DIALECT_PART_END);
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        // Names the column in the form the procedures take, table and column joined by a point, as
        // in dbo.orders.state.
        CString column(table_name);
        column += u'.';
        column += QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), u'\0');
        // Both kinds of binding run through the same steps: the cell of the row gives the bound
        // object's name, the pair gives the procedure. Both cells are filled by
        // AddColumnConstraints; an empty one means nothing is bound.
        for (const auto& [procedure, layout_column] :
             {std::pair{u"sp_bindefault ", COLDESC_DEFAULT_NAME}, std::pair{u"sp_bindrule ", COLDESC_RULE}}) {
            const char16_t* bound = data_set.GetText(row, layout_column);
            if (IsEmptyText(bound)) {
                continue;
            }
            m_bind_statements += procedure;
            // The result reads like sp_bindefault 'dbo.zero', 'dbo.orders.state'. Both names are
            // already quoted as identifiers and go into a string literal here.
            AppendNameLiteral(m_bind_statements, CString(bound), /*national=*/VersionLevel > 0);
            m_bind_statements += u", ";
            AppendNameLiteral(m_bind_statements, column, /*national=*/VersionLevel > 0);
            m_bind_statements += part_end;
        }
    }
    return true;
}

bool CSQLServerScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags) {
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

CCatalogScriptor::EKeyPlace CSQLServerScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    const char16_t* kind = keys.GetText(row, INDEX_KIND);
    // An index's definition is a statement of its own that needs the table to exist. Foreign keys
    // are told apart so that they can be added once the tables they refer to are there; all other
    // kinds go into the table's body.
    if (EqualsNoCase(kind, u"INDEX")) {
        return EKeyPlace::AfterTable;
    }
    return EqualsNoCase(kind, u"FOREIGN KEY") ? EKeyPlace::ForeignKey : EKeyPlace::Body;
}

// ---- Scripts ----------------------------------------------------------------------------------------------

bool CSQLServerScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                           DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    if ((script_flags & SCRIPT_USE) != 0) {
        AppendUseLine(out, u"USE <:schema:>");
    }
    // No drop is written when the script alters: ALTER needs the existing object and would fail
    // after it.
    const bool drops_routine =
        (script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && (script_flags & SCRIPT_ALTER) == 0 && IsRoutine(type);
    if ((script_flags & SCRIPT_DROP) != 0 && type == OBJ_INDEX) {
        CString statement;
        AppendKeyword(statement, kDropIndex);
        SDbObject table = TableOf(object);
        CString table_name;
        // The table is filled in here because it is not the object itself but the one TableOf
        // finds for the index. The other placeholders stay in the text.
        ReplacePlaceholder(statement, u"<:[table]:>",
                           FormatQualifiedName(table, table_name, script_flags | NAME_QUOTED));
        out += statement;
        out += end;
    } else if (((script_flags & SCRIPT_DROP) != 0 &&
                (type == OBJ_TABLE || type == OBJ_VIEW || type == OBJ_RULE || type == OBJ_DEFAULT)) ||
               drops_routine) {
        // Serves tables, views, rules, defaults and routines alike, since the type's word is a
        // placeholder too. Added with its placeholders unreplaced.
        out += kDropIfExists;
        out += end;
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0 && type == OBJ_TABLE) {
        AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        AppendKeyword(out, u"SELECT * FROM ");
        // A temporary object is selected by its bare name, without database or owner.
        if ((object.flags & kObjectFlagTemporary) != 0) {
            out += u"<:[object]:>";
        } else if (EqualsNoCase(object.owner, u"INFORMATION_SCHEMA") || IsEmptyText(object.schema)) {
            out += u"<:[owner.object]:>";
        } else {
            // "db.name" would read the database as a schema: the owner goes
            // between, "dbo" too, or the user's default schema ("db..name").
            out += u"<:[schema]:>.";
            if (IsEmptyText(object.owner)) {
                // Supplies the second point of the form with an empty owner: with database sales
                // and table orders the text is sales..orders, and with owner dbo it is
                // sales.dbo.orders.
                out += u'.';
            }
            CString name;
            out += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
        }
        out += end;
    }
    return true;
}

bool CSQLServerScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags, DWORD layout_flags) {
    // Without SCRIPT_CREATE there is nothing to write, and that counts as success.
    if ((script_flags & SCRIPT_CREATE) == 0) {
        return true;
    }
    const char16_t* part_end = GetDialectString(DIALECT_PART_END);
    switch (object.GetObjectType()) {
    case OBJ_TABLE: {
        // A run with SCRIPT_FOREIGN_KEYS writes the foreign keys alone and returns before the
        // table's body. A key can refer to a table that is created later in a script, so the keys
        // are kept apart as ALTER TABLE statements.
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
                    // The cell holds a clause such as CONSTRAINT FK_a FOREIGN KEY (a) REFERENCES b
                    // (id), which fits right behind ADD.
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
        // The table's statement is closed first; the indexes and then the bindings follow, since
        // both need the table to exist.
        ScriptText += part_end;
        ScriptText += indexes;
        ScriptText += m_bind_statements;
        // The bindings are written once. Left in place, they could be repeated behind another
        // table's script.
        m_bind_statements.Empty();
        return true;
    }
    case OBJ_VIEW:
    case OBJ_RULE:
    case OBJ_DEFAULT:
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION:
    case OBJ_TRIGGER:
        return GenerateModuleDDL(command, object, data_set, script_flags);
    case OBJ_INDEX:
        return GenerateIndexDDL(command, object, data_set, script_flags);
    default:
        // Other types have no script here; the result is true and ScriptText is unchanged.
        return true;
    }
}

bool CSQLServerScriptor::GenerateModuleDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           DWORD script_flags) {
    data_set.Clear();
    const char16_t* query = GetObjectQuery(object, OP_MS_MODULE_SOURCE);
    if (IsEmptyText(query)) {
        // The message is reported through the command, so without one the failure shows only in
        // the result.
        if (command != nullptr) {
            command->AddMessage(kNoSourceText, object.name, 1, 0);
        }
        return false;
    }
    if (command == nullptr || !ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    // Older servers keep a long text in pieces, one row each: joined
    // untrimmed, as a blank may end a piece.
    CString source;
    // A piece may end in the middle of a line or a word, so the pieces are joined with nothing
    // between them, in the order of the rows.
    while (command->FetchRow(/*trim=*/false)) {
        source += catalog_values::Text(*command, 1);
    }
    EndCatalogQuery(command);
    // An encrypted module, or one the user may not read, has no text: an
    // empty script would pass for the object's.
    if (IsBlankText(source)) {
        command->AddMessage(kNoSourceText, object.name, 1, 0);
        return false;
    }
    // Writes the source to ScriptText itself, with its header adjusted where needed; only the end
    // of the part remains to be added.
    AdjustRoutineHeader(object, source, script_flags);
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

bool CSQLServerScriptor::GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
        return false;
    }
    // A table without keys or indexes leaves the script as it is and is no failure.
    if (data_set.GetRowCount() == 0) {
        return true;
    }
    // The layout lists every key and index of the table: the one of this
    // name, else the first.
    const CString quoted = QuoteIdentifier(TextOrEmpty(object.name), u'\0');
    // Row 0 is the answer when no name matches; the count tested above makes sure that it exists.
    int found = 0;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* name = data_set.GetText(row, INDEX_NAME);
        // Compared in both forms, because the newer reader stores the quoted name and the older
        // one the bare name.
        if (EqualsNoCase(name, quoted) || EqualsNoCase(name, object.name)) {
            found = row;
            break;
        }
    }
    ScriptText += TextOrEmpty(data_set.GetText(found, INDEX_DDL));
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

void CSQLServerScriptor::AdjustRoutineHeader(const SDbObject& object, const CString& source, DWORD script_flags) {
    // White space ahead of the source is dropped in every case. Comments are kept.
    const char16_t* text = SkipBlanks(source.GetString());
    const OBJECT_TYPE type = object.GetObjectType();
    // A default's text may be the bare value without a statement around it. Then the header is
    // supplied, and a text of 0 becomes CREATE DEFAULT dbo.zero AS 0. A text that already begins
    // with CREATE, after any comments, goes on to the common path.
    if (type == OBJ_DEFAULT && !StartsWithWord(SkipBlanksAndComments(text), u"CREATE")) {
        CString name;
        AppendKeyword(ScriptText, u"CREATE DEFAULT ");
        ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
        AppendKeyword(ScriptText, u" AS ");
        ScriptText += text;
        return;
    }
    const char16_t* word = SkipBlanksAndComments(text);
    // Only a source whose first word after comments is CREATE is rewritten; a CREATE later in the
    // text is left alone. Anything else is written as it stands, even under SCRIPT_ALTER.
    if (IsRoutine(type) && (script_flags & SCRIPT_ALTER) != 0 && StartsWithWord(word, u"CREATE")) {
        // Comments ahead of the statement stay where they are.
        ScriptText += CString(text, static_cast<int>(word - text));
        AppendKeyword(ScriptText, u"ALTER");
        // Skips the six letters of CREATE, which the test above has found there in whatever case,
        // so "create proc p" goes on after ALTER with " proc p" and the rest of the source is
        // unchanged.
        ScriptText += word + 6;
        return;
    }
    ScriptText += text;
}

bool CSQLServerScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                            SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags) {
    return BuildExecScript(out, command, object, data_set, script_flags, layout_flags);
}
