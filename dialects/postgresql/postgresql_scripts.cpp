// The PostgreSQL dialect's object descriptions and scripts: the readers that
// turn the catalog rows of columns, routine parameters, keys and indexes into
// the common layouts, and the CREATE, DROP and execute scripts built from
// them. A script must recreate the object as the server holds it, so every
// text the server gives back (a default, a check clause, a routine body, an
// index definition) is written as the server wrote it; only type names are
// shortened and put in keyword case.

#include "dialects/postgresql/dialect_postgresql.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dialects/catalog/catalog_keys.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/foreign_key_statements.h"
#include "dialects/object_script.h"
#include "dialects/string_literal.h"
#include "dialects/text_source.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;
using catalog_rows::JoinNames;
using catalog_rows::SCatalogKey;
using catalog_rows::SField;
using catalog_rows::SKeyColumnRow;

// Function attributes (operation 10001), read with their blanks.
struct SFunctionRow {
    CString return_type;
    CString return_type_schema;
    CString source;
    CString external_name;
    CString language;
    CString volatility;
    bool strict = false;
    bool security_definer = false;
    bool returns_set = false;
    CString sql_body;
    CString kind;
    CString arguments;
    CString comment;
    CString options;
};
constexpr SField<SFunctionRow> kFunctionMap[] = {
    {1, &SFunctionRow::return_type},
    {2, &SFunctionRow::return_type_schema},
    {5, &SFunctionRow::source},
    {6, &SFunctionRow::external_name},
    {7, &SFunctionRow::language},
    {8, &SFunctionRow::volatility},
    {9, &SFunctionRow::strict, EConvert::Letter, 0, u"Y"},
    {10, &SFunctionRow::security_definer, EConvert::Letter, 0, u"Y"},
    {11, &SFunctionRow::returns_set, EConvert::Letter, 0, u"Y"},
    {12, &SFunctionRow::sql_body},
    {13, &SFunctionRow::kind, EConvert::Trimmed},
    {14, &SFunctionRow::arguments},
    {15, &SFunctionRow::comment},
    {16, &SFunctionRow::options},
};

// An aggregate's row (operation 10012).
struct SAggregateRow {
    CString state_function;
    CString state_type;
    CString state_space;
    CString final_function;
    bool final_extra = false;
    CString combine_function;
    CString serial_function;
    CString deserial_function;
    CString initial_value;
    bool has_initial_value = false;
    CString sort_operator;
    CString kind;
    CString moving_function;
    CString moving_inverse;
    CString moving_type;
    CString moving_space;
    CString moving_final;
    bool moving_final_extra = false;
    CString moving_initial_value;
    bool has_moving_initial_value = false;
    CString parallel;
};
constexpr SField<SAggregateRow> kAggregateMap[] = {
    {1, &SAggregateRow::state_function},
    {2, &SAggregateRow::state_type},
    {3, &SAggregateRow::state_space},
    {4, &SAggregateRow::final_function},
    {5, &SAggregateRow::final_extra, EConvert::Letter, 0, u"Y"},
    {6, &SAggregateRow::combine_function},
    {7, &SAggregateRow::serial_function},
    {8, &SAggregateRow::deserial_function},
    {9, &SAggregateRow::initial_value},
    {9, &SAggregateRow::has_initial_value, EConvert::NotNull},
    {10, &SAggregateRow::sort_operator},
    {11, &SAggregateRow::kind, EConvert::Trimmed},
    {12, &SAggregateRow::moving_function},
    {13, &SAggregateRow::moving_inverse},
    {14, &SAggregateRow::moving_type},
    {15, &SAggregateRow::moving_space},
    {16, &SAggregateRow::moving_final},
    {17, &SAggregateRow::moving_final_extra, EConvert::Letter, 0, u"Y"},
    {18, &SAggregateRow::moving_initial_value},
    {18, &SAggregateRow::has_moving_initial_value, EConvert::NotNull},
    {19, &SAggregateRow::parallel, EConvert::Trimmed},
};

// A type's row (operation 10013).
struct STypeRow {
    CString kind;
    CString definition;
    CString comment;
};
constexpr SField<STypeRow> kTypeMap[] = {
    {1, &STypeRow::kind, EConvert::Trimmed},
    {2, &STypeRow::definition},
    {3, &STypeRow::comment},
};

// What came of reading an object's one catalog row.
enum class ERowRead {
    NotRun, // no query for the object, or the server refused it (its messages are in the command)
    NoRow,  // the query ran and found nothing
    Read,   // the record holds the first row
};

// Runs `query` and reads its first row, untrimmed, into `record` as `map`
// says. The cursor is closed when the query ran; `record` is left as it was
// unless the result is Read.
template <class Record>
ERowRead ReadFirstRecord(CDbCommand* command, const char16_t* query, int exec_flags,
                         std::type_identity_t<std::span<const SField<Record>>> map, Record& record) {
    if (command == nullptr || IsEmptyText(query) || !command->Execute(query, exec_flags)) {
        return ERowRead::NotRun;
    }
    const bool found = command->FetchRow(/*trim=*/false);
    if (found) {
        catalog_rows::ReadRecord<Record>(*command, map, record);
    }
    command->CloseCursor();
    return found ? ERowRead::Read : ERowRead::NoRow;
}

// Trigger rows (operation 10002), counting from 0 in the fetched set.
namespace trigger_columns {
constexpr int kEvent = 0, kTableSchema = 1, kTable = 2, kCondition = 4, kStatement = 5, kOrientation = 6, kTiming = 7,
              kUpdateColumns = 8, kEnabled = 9, kComment = 10;
constexpr int kCount = 8;
} // namespace trigger_columns

// Parameter mode flags (COLDESC_FLAGS) besides the common output ones.
constexpr std::int32_t kParameterInput = 0x1000;
constexpr std::int32_t kParameterResultColumn = 0x8000; // a column of RETURNS TABLE

// The index layout column that holds a row's order key.
constexpr int kIndexOrderColumn = 11;
// Order keys of the key and index rows.
constexpr int kOrderPrimaryKey = 0, kOrderUnique = 1, kOrderForeignKey = 2, kOrderIndex = 3;

// Type oids with rules of their own.
constexpr std::int32_t kOidInt2 = 21, kOidInt4 = 23, kOidInt8 = 20, kOidDate = 1082, kOidInterval = 1186;
// The datetime precision a type has when none is written.
constexpr std::int32_t kDefaultDatetimePrecision = 6;
// A precision radix of 2 marks a binary type (integers, floats): no precision is written.
constexpr std::int32_t kBinaryRadix = 2;

// From this server_version_num on, a sequence's limits live in pg_sequence.
constexpr std::int32_t kSequenceCatalogSince = 100000;

// A sequence's minimum, maximum, increment, last value, cache size, cycle
// flag, called flag, type, start and comment.
constexpr const char16_t* kSequenceQueryOld =
    u"SELECT min_value, max_value, increment_by, last_value, cache_value, "
    u"CASE WHEN is_cycled THEN 'YES' ELSE 'NO' END, is_called, 'bigint', start_value, "
    u"pg_catalog.obj_description('<:[owner.object]:>'::regclass, 'pg_class') FROM <:[owner.object]:>";
constexpr const char16_t* kSequenceQuery =
    u"SELECT s.seqmin, s.seqmax, s.seqincrement, q.last_value, s.seqcache, "
    u"CASE WHEN s.seqcycle THEN 'YES' ELSE 'NO' END, q.is_called, pg_catalog.format_type(s.seqtypid, NULL), "
    u"s.seqstart, pg_catalog.obj_description(s.seqrelid, 'pg_class') FROM <:[owner.object]:> q, "
    u"pg_catalog.pg_sequence s WHERE s.seqrelid = '<:[owner.object]:>'::regclass";
struct SSequenceRow {
    CString minimum;
    CString maximum;
    CString increment;
    CString last;
    CString cache;
    bool cycles = false;
    CString type = CString(u"bigint"); // the old query has no type and no start
    CString start;
    bool described = false;
    CString comment;
};
constexpr SField<SSequenceRow> kSequenceMap[] = {
    {1, &SSequenceRow::minimum},
    {2, &SSequenceRow::maximum},
    {3, &SSequenceRow::increment},
    {4, &SSequenceRow::last},
    {5, &SSequenceRow::cache},
    {6, &SSequenceRow::cycles, EConvert::Letter, 0, u"Y"},
    {.column = 8, .field = &SSequenceRow::type, .optional = true},
    {.column = 9, .field = &SSequenceRow::start, .optional = true},
    {.column = 9, .field = &SSequenceRow::described, .convert = EConvert::Present, .optional = true},
    {.column = 10, .field = &SSequenceRow::comment, .optional = true},
};
// The smallest and largest value of each type a sequence may have: the
// limits it takes when none is given (counting up: 1 and the largest;
// counting down: the smallest and -1).
constexpr struct {
    const char16_t* type;
    const char16_t* minimum;
    const char16_t* maximum;
} kSequenceTypes[] = {
    {u"bigint", u"-9223372036854775808", u"9223372036854775807"},
    {u"integer", u"-2147483648", u"2147483647"},
    {u"smallint", u"-32768", u"32767"},
};

// From this server_version_num on, tables may be partitioned.
constexpr std::int32_t kPartitionsSince = 100000;
// A table's partition key, its bound as a partition, and the schema and name
// of the table it is a partition of.
constexpr const char16_t* kPartitionQuery =
    u"SELECT pg_catalog.pg_get_partkeydef(c.oid), pg_catalog.pg_get_expr(c.relpartbound, c.oid), pn.nspname, "
    u"p.relname FROM pg_catalog.pg_class c "
    u"LEFT JOIN pg_catalog.pg_inherits i ON i.inhrelid = c.oid AND c.relispartition "
    u"LEFT JOIN pg_catalog.pg_class p ON p.oid = i.inhparent "
    u"LEFT JOIN pg_catalog.pg_namespace pn ON pn.oid = p.relnamespace "
    u"WHERE c.oid = <:table_oid:>";

// Table scripts asked for this soon after one another on a session are a
// run, whose later tables are read ahead; rows read ahead are used this
// long at most; a run reads this many tables first, twice as many each
// next time, up to the most.
constexpr std::chrono::milliseconds kTableRunGap{500};
constexpr std::chrono::milliseconds kAheadLifetime{3000};
constexpr std::size_t kFirstTablesAhead = 16;
constexpr std::size_t kMostTablesAhead = 64;

// The key query's positions (block 7) and the same for many tables at once.
constexpr const char16_t* kKeySeriesPosition = u"generate_series(1, array_upper(con.conkey, 1)) AS position";
constexpr const char16_t* kKeyConstraintRows = u"FROM pg_catalog.pg_constraint con\n";
constexpr const char16_t* kKeyConstraintPositions =
    u"FROM pg_catalog.pg_constraint con CROSS JOIN LATERAL pg_catalog.unnest(con.conkey) "
    u"WITH ORDINALITY AS tw_key(attnum, position)\n";

// The key of a table read ahead: its schema and name.
std::pair<std::u16string, std::u16string> AheadKey(const SDbObject& table) {
    return {std::u16string(TextOrEmpty(table.schema)), std::u16string(TextOrEmpty(table.name))};
}

// The session's Execute count where the back end counts them (ODBC), else 0.
std::uint64_t ExecuteCount(CDbCommand* command) {
    const auto* odbc = dynamic_cast<const CODBCDynamic*>(command);
    return odbc != nullptr ? odbc->ExecuteCount() : 0;
}

bool SameText(const char16_t* a, const char16_t* b) {
    return std::u16string_view(TextOrEmpty(a)) == std::u16string_view(TextOrEmpty(b));
}

// From these server_version_num on: procedures, identity columns, generated
// columns, and the default of one argument.
constexpr std::int32_t kProceduresSince = 110000;
constexpr std::int32_t kIdentityColumnsSince = 100000;
constexpr std::int32_t kGeneratedColumnsSince = 120000;
constexpr std::int32_t kArgumentDefaultSince = 90400;
constexpr std::int32_t kCollationsSince = 90100;
// From these server_version_num on, an aggregate and a trigger can be
// replaced in place.
constexpr int kReplaceAggregateSince = 120000;
constexpr int kReplaceTriggerSince = 140000;

// From this server_version_num on, a SQL function may have a SQL-standard
// body (BEGIN ATOMIC ... END, RETURN ...), kept parsed in prosqlbody with an
// empty prosrc.
constexpr std::int32_t kSqlBodiesSince = 140000;
// From this server_version_num on, a routine has a planner support function
// (and since 9.6 a parallel safety).
constexpr std::int32_t kRoutineSupportSince = 120000;
// From this server_version_num on, to_regclass finds a table by its name
// without failing when there is none.
constexpr std::int32_t kToRegclassSince = 90400;
// From this server_version_num on, tables have no oids and the OIDS storage
// parameter is gone: WITH (OIDS = FALSE) says nothing, WITH (OIDS = TRUE)
// fails.
constexpr std::int32_t kOidsObsoleteSince = 120000;

// A column's collation where it is not its type's, qualified unless it is
// one of pg_catalog. The subquery runs only for such a column.
constexpr const char16_t* kColumnCollation =
    u"CASE WHEN a.attcollation <> t.typcollation THEN (SELECT CASE WHEN cn.nspname = 'pg_catalog' THEN '' "
    u"ELSE quote_ident(cn.nspname) || '.' END || quote_ident(co.collname) "
    u"FROM pg_catalog.pg_collation co JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace "
    u"WHERE co.oid = a.attcollation) END";

// The options of an identity column's sequence that differ from those the
// column's type and the direction give, as "GENERATED ... AS IDENTITY (...)"
// writes them; NULL for other columns and when all are the defaults.
constexpr const char16_t* kIdentityOptions =
    u"CASE WHEN a.attidentity IN ('a', 'd') THEN (SELECT NULLIF(pg_catalog.concat_ws(' ', "
    u"CASE WHEN s.seqstart <> CASE WHEN s.seqincrement > 0 THEN s.seqmin ELSE s.seqmax END "
    u"THEN 'START WITH ' || s.seqstart END, "
    u"CASE WHEN s.seqincrement <> 1 THEN 'INCREMENT BY ' || s.seqincrement END, "
    u"CASE WHEN s.seqmin <> CASE WHEN s.seqincrement > 0 THEN 1 ELSE lim.lo END THEN 'MINVALUE ' || s.seqmin END, "
    u"CASE WHEN s.seqmax <> CASE WHEN s.seqincrement > 0 THEN lim.hi ELSE -1 END THEN 'MAXVALUE ' || s.seqmax END, "
    u"CASE WHEN s.seqcache <> 1 THEN 'CACHE ' || s.seqcache END, CASE WHEN s.seqcycle THEN 'CYCLE' END), '') "
    u"FROM pg_catalog.pg_depend dep JOIN pg_catalog.pg_sequence s ON s.seqrelid = dep.objid "
    u"CROSS JOIN LATERAL (SELECT CASE s.seqtypid WHEN 21 THEN -32768 WHEN 23 THEN -2147483648 "
    u"ELSE -9223372036854775808 END AS lo, CASE s.seqtypid WHEN 21 THEN 32767 WHEN 23 THEN 2147483647 "
    u"ELSE 9223372036854775807 END AS hi) lim "
    u"WHERE dep.classid = 'pg_catalog.pg_class'::pg_catalog.regclass AND dep.refobjid = a.attrelid "
    u"AND dep.refobjsubid = a.attnum AND dep.deptype = 'i') END";

// A routine's kind ("p" for a procedure, "a" for an aggregate).
constexpr const char16_t* kRoutineKindQuery =
    u"SELECT <:routine_kind:> FROM pg_catalog.pg_proc p "
    u"JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
    u"WHERE n.nspname = '<:schema:>' AND p.proname || '_' || p.oid::text = '<:object_parent:>'";

bool StartsWithLetter(const CString& text, char16_t letter) {
    return !text.IsEmpty() && ToUpperChar(text[0]) == letter;
}

bool ContainsNoCase(const CString& text, const char16_t* part) {
    return IndexOfNoCase(text.GetString(), part) >= 0;
}

// " (arguments)" naming a routine among its overloads; an aggregate of no
// arguments is written "(*)".
CString RoutineSignature(const CString& arguments, bool aggregate) {
    return u" (" + (arguments.IsEmpty() && aggregate ? CString(u"*") : arguments) + u')';
}

// `text` as a string literal that reads the same whatever the session's
// standard_conforming_strings: E'...' when it holds a backslash.
CString StringLiteral(const CString& text) {
    return ::StringLiteral(text.View(), SStringLiteralForm{EStringEscapes::EscapeString});
}

void AppendListItem(CString& list, const CString& item, const char16_t* separator = u", ") {
    if (!list.IsEmpty()) {
        list += separator;
    }
    list += item;
}

// The type names of pg_catalog are written in keyword case; a type of the
// user's keeps the case it was created with.
bool IsCatalogType(const CString& type_schema) {
    return type_schema.IsEmpty() || EqualsNoCase(type_schema, u"pg_catalog");
}

// An array's element type as the catalog names it ("_int4" gives "int4");
// int2 is written as smallint.
CString ElementTypeName(const CString& array_type_name) {
    CString element = array_type_name;
    if (!element.IsEmpty() && element[0] == u'_') {
        element = element.Mid(1);
    }
    if (element == u"int2") {
        return CString(u"smallint");
    }
    return element;
}

// The first "::" outside strings, quoted names and parentheses; -1 when none.
int TopLevelCast(const CString& text) {
    int depth = 0;
    char16_t quote = 0;
    for (int index = 0; index < text.GetLength(); ++index) {
        const char16_t ch = text[index];
        if (quote != 0) {
            quote = ch == quote ? 0 : quote;
            continue;
        }
        if (ch == u'\'' || ch == u'"') {
            quote = ch;
        } else if (ch == u'(') {
            ++depth;
        } else if (ch == u')') {
            --depth;
        } else if (ch == u':' && depth == 0 && index + 1 < text.GetLength() && text[index + 1] == u':') {
            return index;
        }
    }
    return -1;
}

// A default as a value to show ("'x'::text" gives "'x'").
CString WithoutCast(const CString& value) {
    const int cast = TopLevelCast(value);
    return cast < 0 ? value : value.Left(cast);
}

// A dollar-quote tag that the body cannot end early: the body followed by
// the tag holds the tag first at its end.
CString DollarTag(const CString& body) {
    CString tag(u"$$");
    for (int attempt = 0;; ++attempt) {
        const CString joined = body + tag;
        if (joined.Find(tag.GetString()) == body.GetLength()) {
            return tag;
        }
        tag = u"$body";
        if (attempt > 0) {
            AppendInt(tag, attempt);
        }
        tag += u'$';
    }
}

// One row of the column query (operation 200).
struct SCatalogColumn {
    CString name;
    CString data_type;
    CString type_name;
    CString type_schema;
    CString full_type; // with the modifier, as the server writes it
    std::int32_t type_oid = 0;
    CString default_text;
    CString nullable;
    CString length; // empty when NULL, as are precision and scale
    CString precision;
    CString scale;
    std::int32_t radix = 0;
    std::int32_t datetime_precision = kDefaultDatetimePrecision; // also when NULL
    std::int32_t inheritance_count = 0;
    std::int32_t position = 0;
    CString identity; // "a" always, "d" by default
    bool generated = false;
    CString collation;        // when it is not the type's
    CString identity_options; // an identity's sequence options that differ from the defaults
};

// Column rows (operation 200). Servers of older releases answer without the
// identity and generated marks and the collation.
constexpr SField<SCatalogColumn> kColumnMap[] = {
    {1, &SCatalogColumn::name},
    {2, &SCatalogColumn::data_type},
    {3, &SCatalogColumn::type_name},
    {4, &SCatalogColumn::position, EConvert::Integer},
    {5, &SCatalogColumn::default_text},
    {6, &SCatalogColumn::nullable},
    {7, &SCatalogColumn::length},
    {8, &SCatalogColumn::precision},
    {9, &SCatalogColumn::scale},
    {10, &SCatalogColumn::radix, EConvert::Integer},
    {11, &SCatalogColumn::datetime_precision, EConvert::Integer, kDefaultDatetimePrecision},
    {12, &SCatalogColumn::type_oid, EConvert::Integer},
    {13, &SCatalogColumn::full_type},
    {14, &SCatalogColumn::inheritance_count, EConvert::Integer},
    {15, &SCatalogColumn::type_schema},
    {.column = 16, .field = &SCatalogColumn::identity, .optional = true},
    {.column = 17, .field = &SCatalogColumn::generated, .convert = EConvert::Equals, .match = u"s", .optional = true},
    {.column = 18, .field = &SCatalogColumn::collation, .optional = true},
    {.column = 19, .field = &SCatalogColumn::identity_options, .optional = true},
};

// A column whose default draws from the sequence named after its table and
// itself is what SERIAL creates. A quoted name stands in the default with
// its quotes.
bool IsSerialColumn(const char16_t* table, const SCatalogColumn& column) {
    if (column.type_oid != kOidInt4 && column.type_oid != kOidInt8 && column.type_oid != kOidInt2) {
        return false;
    }
    CString own_sequence(table);
    own_sequence += u'_';
    own_sequence += column.name;
    own_sequence += u"_seq'::";
    CString unquoted_default = column.default_text;
    unquoted_default.Remove(u'"');
    return ContainsNoCase(column.default_text, u"nextval('") && unquoted_default.Find(own_sequence.GetString()) >= 0;
}

// The column's type as the column rows name it (`type`) and as a CREATE
// TABLE writes it (returned); `normalized` is the data type in its short
// form. A type of the user's sets COLUMN_FLAG_USER_TYPE.
CString DescribeColumnType(const SCatalogColumn& column, const CString& normalized, bool serial, CString& type,
                           std::int32_t& column_flags) {
    if (!IsCatalogType(column.type_schema)) {
        // Written as the server names it: quoted where it must be, with its
        // schema where it is not in the path, with its modifier (a domain's
        // length is the base type's).
        type = column.data_type;
        column_flags |= COLUMN_FLAG_USER_TYPE;
        return column.full_type;
    }
    if (serial) {
        type = InKeywordCase(CString(column.type_oid == kOidInt8   ? u"BIGSERIAL"
                                     : column.type_oid == kOidInt4 ? u"SERIAL"
                                                                   : u"SMALLSERIAL"));
        return type;
    }
    if (normalized == u"ARRAY") {
        // The element's modifier ("(30)" of varchar(30)[]) stays with it.
        const CString element = ElementTypeName(column.type_name);
        type = element + u" []";
        CString full_type = element;
        const int open = column.full_type.Find(u'(');
        const int close = open < 0 ? -1 : column.full_type.Find(u')', open);
        if (close > open) {
            full_type += u' ';
            full_type += column.full_type.Mid(open, close - open + 1);
        }
        return full_type + u" []";
    }
    type = InKeywordCase(normalized);
    if (column.type_oid == kOidInterval) {
        CString full_type = InKeywordCase(column.full_type);
        full_type.Replace(u"(", u" (");
        return full_type;
    }
    CString full_type = type;
    if (!column.length.IsEmpty()) {
        full_type += u" (";
        full_type += column.length;
        full_type += u')';
    }
    if (!column.precision.IsEmpty() && column.radix != kBinaryRadix) {
        full_type += u" (";
        full_type += column.precision;
        if (ParseNumber(column.scale.GetString()) > 0) {
            full_type += u", ";
            full_type += column.scale;
        }
        full_type += u')';
    }
    // A date has precision 0 and nothing to write; a time or timestamp of
    // precision 0 keeps it.
    if (column.datetime_precision != kDefaultDatetimePrecision && column.type_oid != kOidDate) {
        full_type += u" (";
        AppendInt(full_type, column.datetime_precision);
        full_type += u')';
    }
    return full_type;
}

// Everything after the type in the column's line but its checks. An
// identity column draws from a sequence of its own, which the clause makes
// again; a generated column's expression is no default.
CString ColumnSuffix(const SCatalogColumn& column, std::int32_t column_flags) {
    CString suffix;
    if (!column.collation.IsEmpty()) {
        AppendKeyword(suffix, u" COLLATE ");
        suffix += column.collation;
    }
    if ((column_flags & COLUMN_FLAG_NOT_NULL) != 0) {
        AppendKeyword(suffix, u" NOT NULL");
    }
    if (column.identity == u"a" || column.identity == u"d") {
        AppendKeyword(suffix, column.identity == u"a" ? u" GENERATED ALWAYS AS IDENTITY"
                                                      : u" GENERATED BY DEFAULT AS IDENTITY");
        if (!column.identity_options.IsEmpty()) {
            suffix += u" (";
            AppendKeyword(suffix, column.identity_options);
            suffix += u')';
        }
    } else if (column.generated && !column.default_text.IsEmpty()) {
        AppendKeyword(suffix, u" GENERATED ALWAYS AS (");
        suffix += column.default_text;
        AppendKeyword(suffix, u") STORED");
    } else if (!column.default_text.IsEmpty()) {
        suffix += u' ';
        AppendKeyword(suffix, u"DEFAULT");
        suffix += u' ';
        suffix += column.default_text;
    }
    return suffix;
}

// Key rows (operation 210): one per column of a key, in the key's order;
// the names quoted as needed.
constexpr SField<SKeyColumnRow> kKeyMap[] = {
    {1, &SKeyColumnRow::name},
    {2, &SKeyColumnRow::kind},
    {3, &SKeyColumnRow::column, EConvert::Name},
    {4, &SKeyColumnRow::position, EConvert::Integer, 1},
    {5, &SKeyColumnRow::referenced_table, EConvert::Name},
    {6, &SKeyColumnRow::referenced_schema},
    {7, &SKeyColumnRow::referenced_column, EConvert::Name},
    {8, &SKeyColumnRow::match},
    {9, &SKeyColumnRow::update_rule},
    {10, &SKeyColumnRow::delete_rule},
    {11, &SKeyColumnRow::timing, EConvert::Text, 0, u"", /*optional=*/true},
};

// Parameter rows (operations 201 and 202).
struct SParameterRow {
    CString name;
    CString data_type;
    CString type_schema;
    CString type_name;
    CString mode;
    CString default_value;
};
constexpr SField<SParameterRow> kParameterMap[] = {
    {1, &SParameterRow::name},      {2, &SParameterRow::data_type}, {3, &SParameterRow::type_schema},
    {4, &SParameterRow::type_name}, {5, &SParameterRow::mode},      {6, &SParameterRow::default_value},
};

// One key of a table while its rows are collected.
struct SKeyRecord {
    CString name;
    CString kind;
    CString referenced_table;
    CString match_clauses;
    CString columns;
    CString referenced_columns;
    CString timing;
};

CString QuotedName(CSQLScriptor& dialect, const CString& text) {
    return dialect.QuoteIdentifier(text.View(), u'\0');
}

int KeyOrder(const SKeyRecord& record) {
    return record.kind == u"PRIMARY KEY" ? kOrderPrimaryKey
           : record.kind == u"UNIQUE"    ? kOrderUnique
                                         : kOrderForeignKey;
}

// A foreign key the server named after its kind has no name of its own.
bool IsUnnamedKey(const SKeyRecord& record) {
    return KeyOrder(record) == kOrderForeignKey && EqualsNoCase(record.name, u"FOREIGN KEY");
}

// " MATCH ...", " ON UPDATE ..." and " ON DELETE ..." where they are not
// the defaults (MATCH SIMPLE, NO ACTION).
CString ReferentialClauses(const CString& match, const CString& update_rule, const CString& delete_rule) {
    CString clauses;
    const std::pair<const char16_t*, const CString*> parts[] = {
        {u" MATCH ", &match}, {u" ON UPDATE ", &update_rule}, {u" ON DELETE ", &delete_rule}};
    for (const auto& [keyword, value] : parts) {
        if (!value->IsEmpty() && !StartsWithLetter(*value, u'N')) {
            AppendKeyword(clauses, keyword);
            clauses += *value;
        }
    }
    return clauses;
}

// The keys of the key query's result, current in the command (left open
// for the caller to end). A referenced table of another schema, or any with
// `with_owner`, is named with its schema.
std::vector<SKeyRecord> ReadKeyRecords(CSQLScriptor& dialect, CDbCommand& command, const SDbObject& object,
                                       bool with_owner) {
    std::vector<SKeyRecord> records;
    for (const SCatalogKey& key : catalog_rows::ReadKeys(command, kKeyMap, &dialect)) {
        SKeyRecord& record = records.emplace_back();
        record.name = key.name;
        record.kind = key.kind;
        record.columns = JoinNames(key.columns);
        record.timing = key.timing;
        if (KeyOrder(record) == kOrderForeignKey) {
            if (with_owner || !EqualsNoCase(key.referenced_schema, object.owner)) {
                record.referenced_table = QuotedName(dialect, key.referenced_schema) + u".";
            }
            record.referenced_table += key.referenced_table;
            record.referenced_columns = JoinNames(key.referenced_columns);
            record.match_clauses = ReferentialClauses(key.match, key.update_rule, key.delete_rule);
        }
    }
    return records;
}

// "CONSTRAINT name PRIMARY KEY (...)", "... UNIQUE (...)" or "... FOREIGN
// KEY (...) REFERENCES table (...)" and its clauses.
CString KeyDefinition(CSQLScriptor& dialect, const SKeyRecord& record) {
    const int order = KeyOrder(record);
    CString definition;
    if (!IsUnnamedKey(record)) {
        AppendKeyword(definition, u"CONSTRAINT ");
        definition += QuotedName(dialect, record.name);
        definition += u' ';
    }
    AppendKeyword(definition, order == kOrderPrimaryKey ? u"PRIMARY KEY"
                              : order == kOrderUnique   ? u"UNIQUE"
                                                        : u"FOREIGN KEY");
    definition += u" (";
    definition += record.columns;
    definition += u')';
    if (order == kOrderForeignKey) {
        AppendKeyword(definition, u" REFERENCES ");
        definition += record.referenced_table;
        definition += u" (";
        definition += record.referenced_columns;
        definition += u')';
        definition += record.match_clauses;
    }
    if (!record.timing.IsEmpty()) {
        definition += u' ';
        AppendKeyword(definition, record.timing);
    }
    return definition;
}

// The indexes that are no key's, after the keys, from the index query's
// result current in the command: the server's definition, and the text
// between its first parentheses as the column list.
struct SIndexRow {
    CString name;
    CString definition;
};
constexpr SField<SIndexRow> kIndexMap[] = {{1, &SIndexRow::name}, {2, &SIndexRow::definition}};

void AddIndexRows(CDbCommand& command, const SDbObject& object, const std::vector<SKeyRecord>& keys,
                  SDBDataSet& data_set) {
    for (const auto& [name, definition] : catalog_rows::ReadRecords<SIndexRow>(command, kIndexMap)) {
        // clang 14, which the fuzz build uses, cannot capture a structured
        // binding: the predicate takes a plain reference.
        const CString& index_name = name;
        const bool is_key = std::any_of(keys.begin(), keys.end(), [&index_name](const SKeyRecord& key) {
            return EqualsNoCase(key.name, index_name);
        });
        if (is_key) {
            continue;
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, name);
        data_set.SetText(row, INDEX_TABLE, object.name);
        data_set.SetText(row, INDEX_KIND, InKeywordCase(CString(u"INDEX")));
        data_set.SetInt(row, INDEX_NO_NAME, 0);
        data_set.SetInt(row, kIndexOrderColumn, kOrderIndex);
        data_set.SetText(row, INDEX_DDL, definition);
        if (definition.Find(u"UNIQUE", 1) >= 0) {
            data_set.SetText(row, INDEX_UNIQUE, InKeywordCase(CString(u"UNIQUE")));
        }
        const int open = definition.Find(u'(');
        const int close = open < 0 ? -1 : definition.Find(u')', open);
        if (close > open) {
            data_set.SetText(row, INDEX_COLUMNS, definition.Mid(open + 1, close - open - 1));
        }
    }
}

// Check rows (operation 10004): one per column a check reads, or one with
// no column.
struct SCheckRow {
    CString name;
    CString column;
    bool has_column = false;
    CString clause;
};
constexpr SField<SCheckRow> kCheckMap[] = {
    {2, &SCheckRow::name},
    {3, &SCheckRow::column},
    {3, &SCheckRow::has_column, EConvert::NotNull},
    {4, &SCheckRow::clause},
};

// Parent rows (operation 10005).
struct SParentRow {
    CString schema;
    CString name;
};
constexpr SField<SParentRow> kParentMap[] = {{1, &SParentRow::schema}, {2, &SParentRow::name}};

// One check constraint of a table.
struct SCheckRecord {
    CString name;
    CString clause;
    std::set<CString> columns;
    bool spent = false;
};

// The table's oid as an expression: to_regclass of its quoted, qualified
// name where the server has it (an index lookup when the query starts, no
// planning), else a lookup by name. Both give NULL for a table that is not
// there, so a query finds no rows for it rather than failing.
CString TableOidExpression(const SDbObject& object, bool to_regclass) {
    const auto literal = [](const CString& text) { return StringLiteral(text); };
    const auto quoted_name = [](const char16_t* text) {
        CString name(TextOrEmpty(text));
        name.Replace(u"\"", u"\"\"");
        CString quoted(u"\"");
        quoted += name;
        quoted += u'"';
        return quoted;
    };
    CString expression;
    if (to_regclass && !IsEmptyText(object.schema) && !IsEmptyText(object.name)) {
        expression = u"pg_catalog.to_regclass(";
        expression += literal(quoted_name(object.schema) + u'.' + quoted_name(object.name));
        expression += u")";
        return expression;
    }
    expression = u"(SELECT c.oid FROM pg_catalog.pg_class c WHERE c.relnamespace = "
                 u"(SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = ";
    expression += literal(CString(TextOrEmpty(object.schema)));
    expression += u") AND c.relname = ";
    expression += literal(CString(TextOrEmpty(object.name)));
    expression += u")";
    return expression;
}

} // namespace

// ---- Readers -------------------------------------------------------------------------------------------------

bool CPostgreSqlScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                              int operation, bool runs) {
    switch (operation) {
    case OP_COLUMNS:
        return ReadColumnRows(command, object, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        return ReadParameterRows(command, data_set);
    case OP_INDEX_LAYOUT:
        return ReadKeyRows(command, object, data_set);
    case OP_KEY_COLUMNS:
        return ReadKeyColumns(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CPostgreSqlScriptor::ReadColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const DWORD flags = m_operation_flags;
    for (SCatalogColumn& column : catalog_rows::ReadRecords<SCatalogColumn>(*command, kColumnMap)) {
        const bool serial = IsSerialColumn(object.name, column);
        if (serial) {
            column.default_text.Empty();
        }
        std::int32_t column_flags = 0;
        CString type;
        const CString full_type =
            DescribeColumnType(column, NormalizeTypeName(column.data_type), serial, type, column_flags);
        if (column.inheritance_count > 0) {
            column_flags |= COLUMN_FLAG_INHERITED;
        }
        if (StartsWithLetter(column.nullable, u'N')) {
            column_flags |= COLUMN_FLAG_NOT_NULL;
        }
        if (column.identity == u"a" || column.identity == u"d") {
            column_flags |= COLUMN_FLAG_IDENTITY;
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        data_set.SetText(row, COLDESC_TYPE, type);
        if (!column.default_text.IsEmpty()) {
            data_set.SetText(row, COLDESC_DEFAULT, column.default_text);
        }
        if (!column.collation.IsEmpty()) {
            data_set.SetText(row, COLDESC_COLLATION, column.collation);
        }
        data_set.SetInt(row, COLDESC_FLAGS, column_flags);
        data_set.SetText(row, COLDESC_DDL_TYPE, full_type);
        data_set.SetText(row, COLDESC_DDL_SUFFIX, ColumnSuffix(column, column_flags));
        data_set.SetInt(row, COLDESC_NUMBER, column.position);
    }
    EndCatalogQuery(command);
    if ((flags & SCRIPT_PLAIN_COLUMNS) == 0) {
        AddCheckConstraints(command, object, data_set);
    }
    return true;
}

// A check over one column goes into that column's line, under its own name;
// every other one is a table constraint on row 0. Names are kept, so the
// constraints come back as they were.
void CPostgreSqlScriptor::AddCheckConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const char16_t* query = GetObjectQuery(object, OP_PG_CHECKS);
    if (IsEmptyText(query) || !ExecuteCatalogQuery(command, query, 0)) {
        return;
    }
    std::vector<SCheckRecord> checks;
    for (const SCheckRow& row : catalog_rows::ReadRecords<SCheckRow>(*command, kCheckMap)) {
        if (checks.empty() || checks.back().name != row.name) {
            SCheckRecord& record = checks.emplace_back();
            record.name = row.name;
            record.clause = row.clause;
        }
        if (row.has_column) {
            checks.back().columns.insert(row.column);
        }
    }
    EndCatalogQuery(command);

    auto constraint_text = [this](const SCheckRecord& check) {
        CString text;
        AppendKeyword(text, u"CONSTRAINT ");
        text += QuoteIdentifier(check.name.View(), u'\0');
        AppendKeyword(text, u" CHECK ");
        text += check.clause;
        return text;
    };
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const CString column(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
        CString suffix(TextOrEmpty(data_set.GetText(row, COLDESC_DDL_SUFFIX)));
        CString clauses;
        for (SCheckRecord& check : checks) {
            if (check.spent || check.columns.size() != 1 || *check.columns.begin() != column) {
                continue;
            }
            check.spent = true;
            suffix += u' ';
            suffix += constraint_text(check);
            AppendListItem(clauses, check.clause, u" ");
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
        if (!clauses.IsEmpty()) {
            data_set.SetText(row, COLDESC_CHECKS, clauses);
        }
    }
    CString table_checks;
    for (const SCheckRecord& check : checks) {
        if (!check.spent) {
            AppendListItem(table_checks, constraint_text(check), u",\n\t");
        }
    }
    if (!table_checks.IsEmpty() && data_set.GetRowCount() > 0) {
        data_set.SetText(0, COLDESC_TABLE_CHECKS, table_checks);
    }
}

bool CPostgreSqlScriptor::ReadParameterRows(CDbCommand* command, SDBDataSet& data_set) {
    for (const auto& [name, data_type, type_schema, type_name, mode, default_value] :
         catalog_rows::ReadRecords<SParameterRow>(*command, kParameterMap)) {
        const int row = data_set.AddRow();
        CString type;
        if (data_type == u"ARRAY") {
            type = ElementTypeName(type_name) + u" []";
        } else if (data_type == u"USER-DEFINED") {
            type = type_name;
        } else {
            type = NormalizeTypeName(data_type);
            if (IsCatalogType(type_schema)) {
                type = InKeywordCase(type);
            }
        }
        CString declared;
        if (mode == u"VARIADIC") {
            AppendKeyword(declared, u"VARIADIC ");
        }
        if (!name.IsEmpty()) {
            declared += QuoteIdentifier(name.View(), u'\0');
            declared += u' ';
        }
        declared += type;

        std::int32_t flags = kParameterInput;
        CString written;
        if (mode == u"R") {
            flags = kParameterResultColumn;
        } else if (mode == u"OUT") {
            flags = COLUMN_FLAG_OUTPUT;
            AppendKeyword(written, u"OUT ");
        } else if (mode == u"INOUT") {
            flags = COLUMN_FLAG_INPUT_OUTPUT;
            AppendKeyword(written, u"INOUT ");
        }
        written += declared;
        // The signature keeps the default as the server wrote it; the
        // default shown in execute scripts is the value without its cast.
        if (!default_value.IsEmpty()) {
            written += u" = ";
            written += default_value;
            data_set.SetText(row, COLDESC_DEFAULT, WithoutCast(default_value));
        }
        data_set.SetText(row, COLDESC_NAME, name);
        data_set.SetText(row, COLDESC_TYPE, type);
        data_set.SetInt(row, COLDESC_FLAGS, flags);
        data_set.SetText(row, COLDESC_DDL_SUFFIX, written);
        data_set.SetText(row, COLDESC_DDL_TYPE, declared);
    }
    EndCatalogQuery(command);
    return true;
}

bool CPostgreSqlScriptor::ReadKeyRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    std::vector<SKeyRecord> records =
        ReadKeyRecords(*this, *command, object, (m_operation_flags & SCRIPT_WITH_OWNER) != 0);
    EndCatalogQuery(command);
    std::stable_sort(records.begin(), records.end(),
                     [](const SKeyRecord& a, const SKeyRecord& b) { return KeyOrder(a) < KeyOrder(b); });
    for (const SKeyRecord& record : records) {
        const int row = data_set.AddRow();
        const int order = KeyOrder(record);
        data_set.SetText(row, INDEX_NAME, record.name);
        data_set.SetText(row, INDEX_TABLE, object.name);
        data_set.SetText(row, INDEX_KIND, record.kind);
        data_set.SetInt(row, INDEX_NO_NAME, IsUnnamedKey(record) ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, record.columns);
        data_set.SetInt(row, kIndexOrderColumn, order);
        if (order == kOrderUnique) {
            data_set.SetText(row, INDEX_UNIQUE, InKeywordCase(CString(u"UNIQUE")));
        }
        data_set.SetText(row, INDEX_DDL, KeyDefinition(*this, record));
    }
    const char16_t* index_query = GetObjectQuery(object, OP_PG_INDEXES);
    if (!IsEmptyText(index_query) && ExecuteCatalogQuery(command, index_query, 0)) {
        AddIndexRows(*command, object, records, data_set);
        EndCatalogQuery(command);
    }
    return true;
}

// The row key of an edit: the primary key, else a unique constraint, else a
// unique index, over plain columns that are all NOT NULL and without a
// predicate. A nullable column lets many rows hold NULL there, and a partial
// index says nothing of the rows outside it: either would let one edit
// change several rows. Columns come in key order, unquoted.
bool CPostgreSqlScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    data_set.Clear();
    data_set.AddColumn(DSV_TEXT, u"Column");
    if (command == nullptr) {
        return true;
    }
    constexpr std::int32_t kIncludedColumnsSince = 110000;
    const char16_t* key_count = ServerVersionNumber >= kIncludedColumnsSince ? u"i.indnkeyatts" : u"i.indnatts";
    CString query(u"SELECT a.attname FROM (SELECT i.indrelid, i.indkey, ");
    query += key_count;
    query += u" AS key_count FROM pg_catalog.pg_index i LEFT JOIN pg_catalog.pg_constraint k "
             u"ON k.conindid = i.indexrelid AND k.conrelid = i.indrelid AND k.contype IN ('p', 'u') "
             u"WHERE i.indrelid = ";
    query += TableOidExpression(object, ServerVersionNumber >= kToRegclassSince);
    query += u" AND i.indisunique AND i.indisvalid AND i.indimmediate AND i.indpred IS NULL AND i.indexprs IS NULL "
             u"AND NOT EXISTS (SELECT 1 FROM pg_catalog.generate_series(0, ";
    query += key_count;
    query += u" - 1) p JOIN pg_catalog.pg_attribute n ON n.attrelid = i.indrelid AND n.attnum = i.indkey[p.p] "
             u"WHERE NOT n.attnotnull) "
             u"ORDER BY i.indisprimary DESC, k.oid IS NULL, ";
    query += key_count;
    query += u", i.indexrelid LIMIT 1) x "
             u"CROSS JOIN pg_catalog.generate_series(0, x.key_count - 1) p "
             u"JOIN pg_catalog.pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = x.indkey[p.p] "
             u"ORDER BY p.p";
    if (!ExecuteCatalogQuery(command, query, 0)) {
        return false;
    }
    while (command->FetchRow(/*trim=*/false)) {
        data_set.SetText(data_set.AddRow(), 0, command->GetAsString(1));
    }
    EndCatalogQuery(command);
    return true;
}

// ---- CREATE scripts ------------------------------------------------------------------------------------------

// clang-format off
constexpr SExtraObjectKind kExtraKinds[] = {
    {u"SCHEMA",                    true},
    {u"EXTENSION",                 true},
    {u"COLLATION",                 true},
    {u"TEXT SEARCH DICTIONARY",    true},
    {u"TEXT SEARCH CONFIGURATION", true},
    {u"BASE TYPE",                 true},
    {u"OPERATOR",                  true},
    {u"OPERATOR FAMILY",           true},
    {u"OPERATOR CLASS",            true},
    {u"CAST",                      true},
    {u"STATISTICS",                true},
    {u"ROW LEVEL SECURITY",        true},
    {u"POLICY",                    true},
    {u"RULE",                      true},
    {u"EVENT TRIGGER",             true},
    {u"CONVERSION",                false},
    {u"TEXT SEARCH PARSER",        false},
    {u"TEXT SEARCH TEMPLATE",      false},
    {u"FOREIGN TABLE",             false},
};
// clang-format on

std::span<const SExtraObjectKind> CPostgreSqlScriptor::GetExtraObjectKinds() {
    return kExtraKinds;
}

// The object's row of the schema's list: its kind, oid and whether it is
// the part that goes ahead tell it from every other row.
int CPostgreSqlScriptor::ReadExtraObjectText(CDbCommand* command, const SDbObject& object, bool drop, CString& text,
                                             CString* grants) {
    const char16_t* list = GetObjectQuery(object, OP_EXTRA_OBJECTS);
    if (IsEmptyText(list)) {
        return static_cast<int>(ERowRead::NotRun);
    }
    CString query(u"SELECT x.create_text, x.drop_text, x.grant_text FROM (");
    query += list;
    query += u") x WHERE x.kind = ";
    query += StringLiteral(CString(object.parent));
    query.AppendFormat(u" AND x.objid = %u AND (x.part IS NOT NULL) = %s", static_cast<std::uint32_t>(object.id),
                       (object.flags & kExtraObjectPart) != 0 ? u"true" : u"false");
    struct SExtraRow {
        CString create;
        CString drop;
        CString grants;
    };
    static constexpr SField<SExtraRow> kExtraMap[] = {
        {1, &SExtraRow::create},
        {2, &SExtraRow::drop},
        {3, &SExtraRow::grants},
    };
    SExtraRow row;
    const ERowRead read = ReadFirstRecord(command, query.GetString(), 0, kExtraMap, row);
    if (read == ERowRead::Read) {
        text = drop ? row.drop : row.create;
        if (grants != nullptr) {
            *grants = row.grants;
        }
    }
    return static_cast<int>(read);
}

bool CPostgreSqlScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                      DWORD script_flags, DWORD layout_flags) {
    if (IsExtraObject(object)) {
        CString text;
        CString grants;
        const int read = ReadExtraObjectText(command, object, /*drop=*/false, text, &grants);
        if (read == static_cast<int>(ERowRead::NotRun)) {
            return false;
        }
        if (read == static_cast<int>(ERowRead::NoRow)) {
            command->AddMessage(u"The object is no longer there", object.name, /*error=*/1, 0);
            return false;
        }
        if (!text.IsEmpty()) {
            ScriptText += text;
            ScriptText += u"\n\n";
        }
        if ((script_flags & SCRIPT_GRANTS) != 0 && !grants.IsEmpty()) {
            ScriptText += grants;
            ScriptText += u"\n\n";
        }
        return true;
    }
    switch (object.GetObjectType()) {
    case OBJ_TABLE:
        if ((script_flags & SCRIPT_FOREIGN_KEYS) != 0) {
            return GenerateForeignKeys(command, object, data_set, script_flags);
        }
        return GenerateTableDDL(command, object, data_set, script_flags, layout_flags);
    case OBJ_VIEW:
        return GenerateViewDDL(command, object, data_set, script_flags);
    case OBJ_INDEX:
        if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
            return false;
        }
        if (data_set.GetRowCount() > 0) {
            ScriptText = TextOrEmpty(data_set.GetText(0, INDEX_DDL));
            ScriptText += GetDialectString(DIALECT_PART_END);
        }
        return true;
    case OBJ_SEQUENCE:
        return GenerateSequenceDDL(command, object, script_flags);
    case OBJ_FUNCTION:
    case OBJ_PROCEDURE:
        return GenerateFunctionDDL(command, object, data_set, script_flags);
    case OBJ_TRIGGER:
        return GenerateTriggerDDL(command, object, data_set, script_flags);
    case OBJ_TYPE:
        return GenerateTypeDDL(command, object, script_flags);
    default:
        return true;
    }
}

CString CPostgreSqlScriptor::PartitionQuery(const SDbObject& object) {
    CString query(kPartitionQuery);
    SubstitutePlaceholders(object, query, 0, NAME_WITH_OWNER);
    return query;
}

// psqlodbc sends a text of several statements as it is, in one round trip,
// and keeps all their results; a single SELECT it runs through a cursor, in
// two. The server plans each query of the batch as it would alone.
std::vector<CString> CPostgreSqlScriptor::TableScriptQueries(const SDbObject& object, DWORD script_flags,
                                                             const char16_t* table_oid) {
    const char16_t* own_oid = m_table_oid_override;
    m_table_oid_override = table_oid;
    std::vector<CString> queries;
    if (ServerVersionNumber >= kPartitionsSince) {
        queries.push_back(PartitionQuery(object));
    }
    std::vector<int> operations{OP_COLUMNS};
    if ((script_flags & SCRIPT_PLAIN_COLUMNS) == 0) {
        operations.push_back(OP_PG_CHECKS);
    }
    if (IsGreenplum) {
        operations.push_back(OP_PG_GREENPLUM_DISTRIBUTION);
    }
    for (const int operation : {OP_INDEX_LAYOUT, OP_PG_INDEXES, OP_PG_PARENTS, OP_PG_GREENPLUM_STORAGE}) {
        operations.push_back(operation);
    }
    if ((script_flags & SCRIPT_PLAIN_COLUMNS) == 0) {
        operations.push_back(OP_PG_RELATION_COMMENTS);
        operations.push_back(OP_PG_TABLE_ATTRIBUTES);
    }
    for (const int operation : operations) {
        const char16_t* query = GetObjectQuery(object, operation);
        if (IsEmptyText(query)) {
            queries.clear();
            break;
        }
        queries.emplace_back(query);
        // For many tables at once the key positions come from unnest WITH
        // ORDINALITY, which the planner sizes by the key: the series in the
        // select list counts as a thousand rows a key, and at a few tables
        // the estimate passes the cost at which the server compiles the
        // query (JIT), a second and more.
        if (table_oid != nullptr && operation == OP_INDEX_LAYOUT &&
            (queries.back().Replace(kKeySeriesPosition, u"tw_key.position") != 1 ||
             queries.back().Replace(kKeyConstraintRows, kKeyConstraintPositions) != 1)) {
            queries.clear();
            break;
        }
    }
    m_table_oid_override = own_oid;
    return queries;
}

void CPostgreSqlScriptor::OpenTableBatch(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    CloseTableBatch(command);
    if (command == nullptr) {
        return;
    }
    std::vector<CString> queries = TableScriptQueries(object, script_flags, nullptr);
    if (queries.empty()) {
        return;
    }
    CString text;
    for (const CString& query : queries) {
        if (!text.IsEmpty()) {
            text += u";\n";
        }
        text += query;
    }
    // Quiet: a refused batch leaves the messages as they were, and the
    // queries sent one by one report for themselves.
    if (!command->Execute(text, DBEXEC_QUIET)) {
        return;
    }
    m_batch = std::move(queries);
    m_batch_next = 0;
    m_batch_open = true;
}

void CPostgreSqlScriptor::CloseTableBatch(CDbCommand* command) {
    if (m_batch_open && command != nullptr) {
        command->CloseCursor();
    }
    m_batch_open = false;
    m_batch.clear();
    m_batch_next = 0;
}

bool CPostgreSqlScriptor::ExecuteCatalogQuery(CDbCommand* command, const char16_t* query, int flags) {
    if (m_batch_open && m_batch_next < m_batch.size() && m_batch[m_batch_next] == query) {
        // The first result is current after the batch's Execute; each later
        // one follows the one before.
        const bool current = m_batch_next == 0 || command->MoreResults();
        if (current && command->GetColumnCount() > 0) {
            ++m_batch_next;
            if ((flags & DBEXEC_QUIET) == 0) {
                // As a query sent by itself leaves them.
                command->messages.clear();
                command->sqlText = query;
            }
            return true;
        }
    }
    if (m_batch_open) {
        CloseTableBatch(command);
    }
    return command->Execute(query, flags);
}

void CPostgreSqlScriptor::EndCatalogQuery(CDbCommand* command) {
    if (!m_batch_open) {
        command->CloseCursor();
    }
}

// A partition takes its columns, keys and indexes from the table it is a
// partition of: its script names that table and its bound.
bool CPostgreSqlScriptor::ReadPartitioning(CDbCommand* command, const SDbObject& object, SPartitioning& partitioning) {
    if (command == nullptr || ServerVersionNumber < kPartitionsSince) {
        return false;
    }
    if (!ExecuteCatalogQuery(command, PartitionQuery(object), DBEXEC_QUIET)) {
        return false;
    }
    static constexpr SField<SPartitioning> kPartitionMap[] = {
        {1, &SPartitioning::key},
        {2, &SPartitioning::bound},
        {3, &SPartitioning::parent_schema},
        {4, &SPartitioning::parent},
    };
    for (const SPartitioning& row : catalog_rows::ReadRecords<SPartitioning>(*command, kPartitionMap)) {
        partitioning = row;
    }
    EndCatalogQuery(command);
    return true;
}

bool CPostgreSqlScriptor::GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           DWORD script_flags, DWORD layout_flags) {
    // A run of table scripts: nothing else ran on the session since the
    // last one, which ended a moment ago, and the rows read ahead are fresh.
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t executes = ExecuteCount(command);
    const bool in_run = command != nullptr && command == m_ahead_command && executes != 0 &&
                        executes == m_ahead_executes && script_flags == m_ahead_flags &&
                        now - m_last_table_end < kTableRunGap;
    if (!in_run || now - m_ahead_read > kAheadLifetime) {
        m_ahead.clear();
    }
    if (!in_run) {
        m_ahead_size = 0;
        m_ahead_refused = false;
    }
    bool result = false;
    bool written = false;
    if (in_run && command != nullptr) {
        auto found = m_ahead.find(AheadKey(object));
        if (found == m_ahead.end()) {
            // Tables asked for in another order than the cache's leave most
            // rows read ahead unused: the rest of the run reads each table
            // by itself.
            m_ahead_refused = m_ahead_refused || m_ahead.size() * 2 > m_ahead_batch;
            m_ahead.clear();
            if (!m_ahead_refused && ReadTablesAhead(command, object, script_flags)) {
                found = m_ahead.find(AheadKey(object));
            }
        }
        if (found != m_ahead.end()) {
            std::vector<SCatalogResult> results = std::move(found->second);
            m_ahead.erase(found);
            written = ReplayTableDDL(command, results, object, data_set, script_flags, layout_flags, result);
        }
    }
    if (!written) {
        // The batch ends with the script, also when a reader throws: a
        // result left open must not answer a later query of the same text.
        struct SBatchScope {
            CPostgreSqlScriptor& dialect;
            CDbCommand* command;
            ~SBatchScope() {
                dialect.CloseTableBatch(command);
            }
        } scope{*this, command};
        OpenTableBatch(command, object, script_flags);
        result = WriteTableDDL(command, object, data_set, script_flags, layout_flags);
    }
    m_ahead_command = command;
    m_ahead_executes = ExecuteCount(command);
    m_ahead_flags = script_flags;
    m_last_table_end = std::chrono::steady_clock::now();
    return result;
}

bool CPostgreSqlScriptor::ReadTablesAhead(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    if (ServerVersionNumber < kToRegclassSince || IsGreenplum || IsEmptyText(object.schema) ||
        IsEmptyText(object.name)) {
        return false;
    }
    // This table and those after it in the cache, of its schema.
    m_ahead_size = std::clamp<std::size_t>(m_ahead_size * 2, kFirstTablesAhead, kMostTablesAhead);
    std::vector<const SDbObject*> tables;
    bool found = false;
    for (const SDbObject& entry : Objects) {
        if (entry.GetObjectType() != OBJ_TABLE || entry.IsSystem() || !SameText(entry.schema, object.schema)) {
            continue;
        }
        if (!found) {
            found = SameText(entry.name, object.name);
            if (!found) {
                continue;
            }
        }
        tables.push_back(&entry);
        if (tables.size() >= m_ahead_size) {
            break;
        }
    }
    if (tables.size() < 2) {
        return false;
    }
    constexpr const char16_t* kOidColumn = u"tw_ahead.table_oid";
    const std::vector<CString> lateral = TableScriptQueries(object, script_flags, kOidColumn);
    if (lateral.empty()) {
        return false;
    }
    std::vector<std::vector<SCatalogResult>> results(tables.size());
    for (std::size_t table_idx = 0; table_idx < tables.size(); ++table_idx) {
        const std::vector<CString> queries = TableScriptQueries(*tables[table_idx], script_flags, nullptr);
        if (queries.size() != lateral.size()) {
            return false;
        }
        results[table_idx].resize(queries.size());
        for (std::size_t query_idx = 0; query_idx < queries.size(); ++query_idx) {
            results[table_idx][query_idx].query = queries[query_idx];
        }
    }
    // Each query once for all the tables: their oids in cache order, each
    // table's rows in the query's own order (numbered inside it), and the
    // table's and the row's numbers as the last two columns.
    CString oids;
    for (const SDbObject* table : tables) {
        if (!oids.IsEmpty()) {
            oids += u", ";
        }
        oids += TableOidExpression(*table, /*to_regclass=*/true);
        oids += u"::pg_catalog.oid";
    }
    CString text;
    for (const CString& query : lateral) {
        if (!text.IsEmpty()) {
            text += u";\n";
        }
        text += u"SELECT tw_rows.*, tw_ahead.ord FROM pg_catalog.unnest(ARRAY[";
        text += oids;
        text += u"]) WITH ORDINALITY AS tw_ahead(table_oid, ord) CROSS JOIN LATERAL (SELECT tw_query.*, "
                u"pg_catalog.row_number() OVER () AS tw_row FROM (\n";
        text += query;
        text += u"\n) tw_query) tw_rows ORDER BY tw_ahead.ord, tw_rows.tw_row";
    }
    constexpr int kKeyColumns = 2;
    try {
        if (!command->Execute(text, DBEXEC_QUIET)) {
            return false;
        }
        for (std::size_t query_idx = 0; query_idx < lateral.size(); ++query_idx) {
            if (query_idx > 0 && !command->MoreResults()) {
                command->CloseCursor();
                return false;
            }
            const int count = command->GetColumnCount();
            const int columns = count - kKeyColumns;
            if (columns <= 0) {
                command->CloseCursor();
                return false;
            }
            std::vector<CString> names;
            for (int column = 0; column < columns; ++column) {
                names.push_back(command->GetColumnName(column));
            }
            for (std::vector<SCatalogResult>& table_results : results) {
                table_results[query_idx].column_names = names;
            }
            std::vector<SCatalogCell::EKind> kinds;
            while (command->FetchRow(/*trim=*/true)) {
                const std::int32_t ord = catalog_values::WholeNumber(*command, count, 0);
                if (ord < 1 || static_cast<std::size_t>(ord) > results.size()) {
                    continue;
                }
                std::vector<std::vector<SCatalogCell>>& rows =
                    results[static_cast<std::size_t>(ord - 1)][query_idx].rows;
                ReadCatalogCells(*command, columns, kinds, rows.emplace_back());
            }
        }
        command->CloseCursor();
    } catch (const DBException&) {
        command->CloseCursor();
        return false;
    }
    for (std::size_t table_idx = 0; table_idx < tables.size(); ++table_idx) {
        m_ahead[AheadKey(*tables[table_idx])] = std::move(results[table_idx]);
    }
    m_ahead_batch = tables.size();
    m_ahead_read = std::chrono::steady_clock::now();
    return true;
}

bool CPostgreSqlScriptor::ReplayTableDDL(CDbCommand* command, std::vector<SCatalogResult>& results,
                                         const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                                         DWORD layout_flags, bool& result) {
    const int mark = ScriptText.GetLength();
    CCatalogReplayCommand replay(results, command->GetDbmsType());
    bool written = false;
    try {
        written = WriteTableDDL(&replay, object, data_set, script_flags, layout_flags);
    } catch (const DBException&) {
        written = false;
    }
    if (!written || replay.Missed()) {
        ScriptText = ScriptText.Left(mark);
        m_ahead.clear();
        return false;
    }
    result = written;
    return true;
}

bool CPostgreSqlScriptor::WriteTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        DWORD script_flags, DWORD layout_flags) {
    const char16_t* terminator = GetDialectString(DIALECT_PART_END);
    SPartitioning partitioning;
    ReadPartitioning(command, object, partitioning);
    if (!partitioning.bound.IsEmpty() && !partitioning.parent.IsEmpty()) {
        AppendKeyword(ScriptText, u"CREATE TABLE ");
        CString name;
        ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
        AppendKeyword(ScriptText, u" PARTITION OF ");
        ScriptText += RelatedTableName(object, partitioning.parent_schema, partitioning.parent, script_flags);
        ScriptText += u"\n\t";
        ScriptText += partitioning.bound;
        AppendPartitionKey(partitioning);
        ScriptText += terminator;
        if ((script_flags & SCRIPT_PLAIN_COLUMNS) == 0) {
            ScriptText += RelationComments(command, object, script_flags);
            ScriptText += TableAttributes(command, object, script_flags, /*foreign_keys=*/false);
        }
        return true;
    }
    CString indexes;
    if (!WriteTableBody(command, object, data_set, script_flags, layout_flags, indexes)) {
        return false;
    }
    ScriptText += InheritsClause(command, object, script_flags);
    AppendPartitionKey(partitioning);
    ScriptText += WithClause(command, object);
    ScriptText += m_distribution;
    ScriptText += terminator;
    ScriptText += indexes;
    if ((script_flags & SCRIPT_PLAIN_COLUMNS) == 0) {
        ScriptText += RelationComments(command, object, script_flags);
        ScriptText += TableAttributes(command, object, script_flags, /*foreign_keys=*/false);
    }
    return true;
}

bool CPostgreSqlScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           DWORD script_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
        return false;
    }
    m_distribution = IsGreenplum ? DistributionClause(command, object, data_set) : CString();
    return true;
}

bool CPostgreSqlScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        DWORD script_flags) {
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

CCatalogScriptor::EKeyPlace CPostgreSqlScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    const std::int32_t order = keys.GetIntOrZero(row, kIndexOrderColumn);
    return order == kOrderIndex        ? EKeyPlace::AfterTable
           : order == kOrderForeignKey ? EKeyPlace::ForeignKey
                                       : EKeyPlace::Body;
}

bool CPostgreSqlScriptor::GenerateForeignKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                              DWORD script_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
        return false;
    }
    CString name;
    const CString table(FormatQualifiedName(object, name, script_flags | NAME_QUOTED));
    AppendForeignKeyStatements(ScriptText, table, data_set, kIndexOrderColumn, kOrderForeignKey, INDEX_DDL,
                               GetDialectString(DIALECT_PART_END));
    ScriptText += TableAttributes(command, object, script_flags, /*foreign_keys=*/true);
    return true;
}

CString CPostgreSqlScriptor::RelatedTableName(const SDbObject& object, const CString& schema, const CString& name,
                                              DWORD script_flags) {
    SDbObject table;
    table.Set(schema, schema, name, nullptr, OBJ_TABLE, 0);
    // Schema names differ by case alone: only the same schema may be left out.
    const DWORD name_flags = schema.Compare(TextOrEmpty(object.owner)) == 0 ? script_flags : NAME_WITH_OWNER;
    CString text;
    FormatQualifiedName(table, text, name_flags | NAME_QUOTED);
    return text;
}

void CPostgreSqlScriptor::AppendPartitionKey(const SPartitioning& partitioning) {
    if (!partitioning.key.IsEmpty()) {
        AppendKeyword(ScriptText, u"\n\tPARTITION BY ");
        ScriptText += partitioning.key;
    }
}

CString CPostgreSqlScriptor::InheritsClause(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    const char16_t* query = GetObjectQuery(object, OP_PG_PARENTS);
    if (IsEmptyText(query) || !ExecuteCatalogQuery(command, query, 0)) {
        return CString();
    }
    CString parents;
    for (const auto& [schema, name] : catalog_rows::ReadRecords<SParentRow>(*command, kParentMap)) {
        AppendListItem(parents, RelatedTableName(object, schema, name, script_flags));
    }
    EndCatalogQuery(command);
    if (parents.IsEmpty()) {
        return parents;
    }
    CString clause;
    AppendKeyword(clause, u"\n\tINHERITS (");
    clause += parents;
    clause += u')';
    return clause;
}

CString CPostgreSqlScriptor::DistributionClause(CDbCommand* command, const SDbObject& object, SDBDataSet& columns) {
    const char16_t* query = GetObjectQuery(object, OP_PG_GREENPLUM_DISTRIBUTION);
    if (IsEmptyText(query) || !ExecuteCatalogQuery(command, query, 0)) {
        return CString();
    }
    bool found = false;
    bool random = true;
    CString key;
    while (command->FetchRow(/*trim=*/true)) {
        found = true;
        random = command->IsNull(1);
        key = catalog_values::Text(*command, 1);
    }
    EndCatalogQuery(command);
    if (!found) {
        return CString();
    }
    CString clause;
    if (random) {
        AppendKeyword(clause, u"\n\tDISTRIBUTED RANDOMLY");
        return clause;
    }
    CString names;
    int start = 0;
    while (start >= 0) {
        const CString part = key.Tokenize(u"{},", start);
        if (start < 0) {
            break;
        }
        const char16_t* digits = SkipBlanks(part.GetString());
        if (!IsDecimalDigit(*digits)) {
            continue;
        }
        const int number = static_cast<int>(ParseNumber(digits));
        if (number >= 1 && number <= columns.GetRowCount()) {
            AppendListItem(names, QuoteIdentifier(TextOrEmpty(columns.GetText(number - 1, COLDESC_NAME)), u'\0'));
        }
    }
    AppendKeyword(clause, u"\n\tDISTRIBUTED BY (");
    clause += names;
    clause += u')';
    return clause;
}

CString CPostgreSqlScriptor::WithClause(CDbCommand* command, const SDbObject& object) {
    constexpr std::int32_t kObjectFlagWithOids = 0x20000;
    const bool with_oids = (object.flags & kObjectFlagWithOids) != 0;
    const CString options = StorageOptions(command, object);
    CString clause;
    if (with_oids || ServerVersionNumber < kOidsObsoleteSince) {
        AppendKeyword(clause, u"\n\tWITH (OIDS = ");
        AppendKeyword(clause, with_oids ? u"TRUE" : u"FALSE");
        clause += options;
        clause += u')';
        return clause;
    }
    if (options.IsEmpty()) {
        return clause;
    }
    // The options come as a list to follow the OIDS item: ", A = x, B = y".
    constexpr std::size_t kLeadingSeparator = 2;
    AppendKeyword(clause, u"\n\tWITH (");
    clause += CString(options.View().substr(kLeadingSeparator));
    clause += u')';
    return clause;
}

CString CPostgreSqlScriptor::StorageOptions(CDbCommand* command, const SDbObject& object) {
    const char16_t* query = GetObjectQuery(object, OP_PG_GREENPLUM_STORAGE);
    if (IsEmptyText(query) || !ExecuteCatalogQuery(command, query, 0)) {
        return CString();
    }
    // Option name, the keyword written, and the values it takes by first
    // letter (null: the value as it is).
    struct SOption {
        const char16_t* name;
        const char16_t* keyword;
        char16_t letter;
        const char16_t* if_letter;
        const char16_t* otherwise;
    };
    static constexpr SOption kOptions[] = {
        {u"appendonly", u", APPENDONLY = ", u'T', u"TRUE", u"FALSE"},
        {u"orientation", u", ORIENTATION = ", u'C', u"COLUMN", u"ROW"},
        {u"compresstype", u", COMPRESSTYPE = ", u'Z', u"ZLIB", u"QUICKLZ"},
        {u"compresslevel", u", COMPRESSLEVEL = ", 0, nullptr, nullptr},
        {u"blocksize", u", BLOCKSIZE = ", 0, nullptr, nullptr},
    };
    std::map<CString, CString> values;
    while (command->FetchRow(/*trim=*/true)) {
        CString name = catalog_values::Text(*command, 1);
        values[name.MakeLower()] = catalog_values::Text(*command, 2);
    }
    EndCatalogQuery(command);
    CString text;
    for (const SOption& option : kOptions) {
        const auto found = values.find(CString(option.name));
        if (found == values.end() || found->second.IsEmpty()) {
            continue;
        }
        AppendKeyword(text, option.keyword);
        if (option.if_letter == nullptr) {
            text += found->second;
        } else {
            AppendKeyword(text, StartsWithLetter(found->second, option.letter) ? option.if_letter : option.otherwise);
        }
    }
    return text;
}

// The definition as the server prints it, with a line break before each
// FROM keyword that does not begin a line already; a FROM inside a string
// or a quoted name is text and stays as it is.
bool CPostgreSqlScriptor::GenerateViewDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    data_set.Clear();
    const char16_t* query = GetObjectQuery(object, OP_PG_VIEW_DEFINITION);
    if (IsEmptyText(query)) {
        if (command != nullptr) {
            command->AddMessage(u"Cannot retrieve source text for database object", u"", /*error=*/1, 0);
        }
        return false;
    }
    if (command == nullptr || !command->Execute(query, 0)) {
        return false;
    }
    CString definition;
    bool materialized = false;
    CString options;
    CString check_option;
    constexpr int kOptionsColumn = 3;
    constexpr int kCheckOptionColumn = 4;
    while (command->FetchRow(/*trim=*/false)) {
        definition += catalog_values::Text(*command, 1);
        materialized = command->GetColumnCount() >= 2 && catalog_values::Text(*command, 2) == u"m";
        if (command->GetColumnCount() >= kCheckOptionColumn) {
            options = catalog_values::Text(*command, kOptionsColumn);
            check_option = catalog_values::Text(*command, kCheckOptionColumn);
        }
    }
    command->CloseCursor();
    definition.TrimRight();
    definition.TrimRight(u';');

    // (start of the blanks before the keyword, start of the keyword)
    std::vector<std::pair<int, int>> breaks;
    CStringSource source(definition.GetString());
    KSqlLexer lexer;
    lexer.Start(&source, this);
    for (int kind = lexer.NextToken(/*keep_string_text=*/false); kind != TK_END;
         kind = lexer.NextToken(/*keep_string_text=*/false)) {
        if (kind != TK_KW_FROM) {
            continue;
        }
        const int keyword = source.GetTokenStart();
        int blanks = keyword;
        while (blanks > 0 && (definition[blanks - 1] == u' ' || definition[blanks - 1] == u'\t')) {
            --blanks;
        }
        if (blanks > 0 && definition[blanks - 1] != u'\n') {
            breaks.emplace_back(blanks, keyword);
        }
    }
    for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
        definition.Delete(at->first, at->second - at->first);
        definition.Insert(at->first, u'\n');
    }
    CString name;
    // A materialized view cannot be replaced in place.
    AppendKeyword(ScriptText, materialized ? u"CREATE MATERIALIZED VIEW " : u"CREATE OR REPLACE VIEW ");
    ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    // A view's options (security_barrier, security_invoker) say what it is;
    // a materialized view's are storage parameters, physical properties.
    if (!options.IsEmpty() && (!materialized || (script_flags & SCRIPT_PHYSICAL) != 0)) {
        AppendKeyword(ScriptText, u" WITH (");
        ScriptText += options;
        ScriptText += u')';
    }
    AppendKeyword(ScriptText, u" AS\n");
    ScriptText += definition;
    if (!check_option.IsEmpty()) {
        AppendKeyword(ScriptText, u"\n\tWITH ");
        AppendKeyword(ScriptText, check_option);
        AppendKeyword(ScriptText, u" CHECK OPTION");
    }
    ScriptText += GetDialectString(DIALECT_PART_END);
    ScriptText += RelationComments(command, object, script_flags, materialized);
    if (materialized) {
        ScriptText += MaterializedViewIndexes(command, object);
    }
    return true;
}

CString CPostgreSqlScriptor::MaterializedViewIndexes(CDbCommand* command, const SDbObject& object) {
    CString query(u"SELECT pg_catalog.pg_get_indexdef(x.indexrelid), pg_catalog.quote_ident(n.nspname) || '.' || "
                  u"pg_catalog.quote_ident(i.relname), pg_catalog.obj_description(x.indexrelid, 'pg_class') "
                  u"FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid "
                  u"JOIN pg_catalog.pg_namespace n ON n.oid = i.relnamespace WHERE x.indrelid = ");
    query += TableOidExpression(object, ServerVersionNumber >= kToRegclassSince);
    query += u" ORDER BY i.relname";
    if (command == nullptr || !command->Execute(query, DBEXEC_QUIET)) {
        return CString();
    }
    struct SMatviewIndexRow {
        CString definition;
        CString name;
        CString comment;
    };
    static constexpr SField<SMatviewIndexRow> kMap[] = {
        {1, &SMatviewIndexRow::definition},
        {2, &SMatviewIndexRow::name},
        {3, &SMatviewIndexRow::comment},
    };
    const char16_t* end = GetDialectString(DIALECT_PART_END);
    CString out;
    for (const SMatviewIndexRow& row :
         catalog_rows::ReadRecords<SMatviewIndexRow>(*command, kMap, nullptr, /*trim=*/false)) {
        out += row.definition;
        out += end;
        if (!row.comment.IsEmpty()) {
            AppendKeyword(out, u"COMMENT ON INDEX ");
            out += row.name;
            AppendKeyword(out, u" IS ");
            out += StringLiteral(row.comment);
            out += end;
        }
    }
    command->CloseCursor();
    return out;
}

bool CPostgreSqlScriptor::GenerateSequenceDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    if (command == nullptr) {
        return false;
    }
    CString query(ServerVersionNumber >= kSequenceCatalogSince ? kSequenceQuery : kSequenceQueryOld);
    SubstitutePlaceholders(object, query, 0, NAME_WITH_OWNER);
    if (!command->Execute(query, 0)) {
        return false;
    }
    CString name;
    const CString qualified(FormatQualifiedName(object, name, script_flags | NAME_QUOTED));
    for (const auto& [minimum, maximum, increment, last, cache, cycles, type, read_start, described, comment] :
         catalog_rows::ReadRecords<SSequenceRow>(*command, kSequenceMap)) {
        const CString start = described ? read_start : minimum;
        AppendKeyword(ScriptText, u"CREATE SEQUENCE ");
        ScriptText += qualified;
        auto clause = [this](const char16_t* keyword, const CString& value) {
            ScriptText += u"\n\t";
            AppendKeyword(ScriptText, keyword);
            ScriptText += value;
        };
        // The limits are written where they differ from those the type and
        // the direction give.
        const auto* limits = &kSequenceTypes[0];
        for (const auto& known : kSequenceTypes) {
            if (type == known.type) {
                limits = &known;
            }
        }
        const bool descending = !increment.IsEmpty() && increment[0] == u'-';
        if (!type.IsEmpty() && type != kSequenceTypes[0].type) {
            clause(u"AS ", InKeywordCase(type));
        }
        if (minimum != (descending ? limits->minimum : u"1")) {
            clause(u"MINVALUE ", minimum);
        }
        if (maximum != (descending ? u"-1" : limits->maximum)) {
            clause(u"MAXVALUE ", maximum);
        }
        if (increment != u"1") {
            clause(u"INCREMENT ", increment);
        }
        // A sequence starts at its minimum, counting down at its maximum,
        // unless it was told otherwise.
        if (start != (descending ? maximum : minimum)) {
            clause(u"START WITH ", start);
        }
        if (cycles) {
            ScriptText += u"\n\t";
            AppendKeyword(ScriptText, u"CYCLE");
        }
        // The current value is shown, not set: a comment line, which the
        // terminator must not follow on that line.
        const bool current_shown = last != minimum;
        if (current_shown) {
            clause(u"-- START ", last);
        }
        const bool cache_shown = cache != u"1";
        if (cache_shown) {
            clause(u"CACHE ", cache);
        }
        if (current_shown && !cache_shown) {
            ScriptText += u'\n';
        }
        ScriptText += GetDialectString(DIALECT_PART_END);
        // The column it belongs to, if any, is the table's to say (ALTER
        // SEQUENCE ... OWNED BY after that table's CREATE).
        if (!comment.IsEmpty()) {
            AppendKeyword(ScriptText, u"COMMENT ON SEQUENCE ");
            ScriptText += qualified;
            AppendKeyword(ScriptText, u" IS ");
            ScriptText += StringLiteral(comment);
            ScriptText += GetDialectString(DIALECT_PART_END);
        }
    }
    command->CloseCursor();
    // The common grant scripts leave sequences out: their rights come here.
    if ((script_flags & SCRIPT_GRANTS) != 0) {
        SDBDataSet rights;
        if (RunCatalogOperation(command, object, rights, OP_PERMISSIONS, script_flags)) {
            for (int row = 0; row < rights.GetRowCount(); ++row) {
                if (rights.IsNull(row, PERM_ACTION)) {
                    continue;
                }
                const CString kind(TextOrEmpty(rights.GetText(row, PERM_KIND)));
                AppendKeyword(ScriptText, kind);
                ScriptText += u' ';
                AppendKeyword(ScriptText, rights.GetText(row, PERM_ACTION));
                AppendKeyword(ScriptText, u" ON SEQUENCE ");
                ScriptText += qualified;
                AppendKeyword(ScriptText, EqualsNoCase(kind, u"REVOKE") ? u" FROM " : u" TO ");
                ScriptText += QuoteIdentifier(TextOrEmpty(rights.GetText(row, PERM_GRANTEE)), u'\0');
                if (rights.GetIntOrZero(row, PERM_GRANT_OPTION) == 1) {
                    AppendKeyword(ScriptText, u" WITH GRANT OPTION");
                }
                ScriptText += GetDialectString(DIALECT_PART_END);
            }
        }
    }
    return true;
}

void CPostgreSqlScriptor::BuildSessionSetup(CString& out, CDbCommand* command, const SDbObject& object) {
    const CString schema(object.owner);
    // The schemas the session reaches, in the order it looks in them; those
    // it cannot reach (a missing schema, "$user" without one) are left out.
    std::vector<CString> path;
    if (command != nullptr &&
        command->Execute(u"SELECT s FROM pg_catalog.unnest(pg_catalog.current_schemas(false)) WITH ORDINALITY "
                         u"AS u(s, n) ORDER BY n",
                         DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/false)) {
            path.push_back(catalog_values::Text(*command, 1));
        }
        command->CloseCursor();
    }
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    AppendKeyword(out, u"SET check_function_bodies = false");
    out += end;
    if (!schema.IsEmpty() && schema != u"public") {
        AppendKeyword(out, u"CREATE SCHEMA IF NOT EXISTS ");
        out += QuotedName(*this, schema);
        out += end;
    }
    AppendKeyword(out, u"SET search_path = ");
    CString list;
    if (!schema.IsEmpty()) {
        list = QuotedName(*this, schema);
    }
    for (const CString& other : path) {
        if (other != schema) {
            AppendListItem(list, QuotedName(*this, other));
        }
    }
    out += list.IsEmpty() ? CString(u"public") : list;
    out += end;
    out += u'\n';
}

bool CPostgreSqlScriptor::GenerateFunctionDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                              DWORD script_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_FUNCTION_PARAMETERS, script_flags)) {
        return false;
    }
    CString parameters;
    CString result_columns;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const CString written(TextOrEmpty(data_set.GetText(row, COLDESC_DDL_SUFFIX)));
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & kParameterResultColumn) != 0) {
            AppendListItem(result_columns, written);
        } else {
            AppendListItem(parameters, written);
        }
    }
    SFunctionRow attributes;
    const ERowRead read =
        ReadFirstRecord(command, GetObjectQuery(object, OP_PG_FUNCTION_ATTRIBUTES), 0, kFunctionMap, attributes);
    if (read == ERowRead::NoRow) {
        // The list names a routine by its identity, which a DROP and CREATE
        // of the same name does not keep.
        CString message;
        FormatQualifiedName(object, message, NAME_WITH_OWNER | NAME_QUOTED);
        message += u": the routine is no longer there as the object list shows it (dropped, or made again); "
                   u"refresh the object list";
        command->AddMessage(message.GetString(), object.name, /*error=*/1, 0);
    }
    if (read != ERowRead::Read) {
        return false;
    }
    const auto& [return_type_name, return_type_schema, source, external_name, language, volatility, strict, definer,
                 returns_set, sql_body, kind, arguments, comment, options] = attributes;
    if (kind == u"a") {
        return GenerateAggregateDDL(command, object, arguments, script_flags) &&
               AppendComment(object, u"AGGREGATE", RoutineSignature(arguments, /*aggregate=*/true), comment,
                             script_flags);
    }
    CString return_type = NormalizeTypeName(return_type_name);
    if (IsCatalogType(return_type_schema)) {
        return_type = InKeywordCase(return_type);
    }

    // A procedure returns nothing and has no volatility of its own.
    const bool procedure = kind == u"p" || object.GetObjectType() == OBJ_PROCEDURE;
    CString name;
    AppendKeyword(ScriptText, procedure ? u"CREATE OR REPLACE PROCEDURE " : u"CREATE OR REPLACE FUNCTION ");
    ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    ScriptText += u" (";
    ScriptText += parameters;
    ScriptText += u')';
    if (!procedure) {
        AppendKeyword(ScriptText, u"\n\tRETURNS ");
        if (!result_columns.IsEmpty()) {
            AppendKeyword(ScriptText, u"TABLE (");
            ScriptText += result_columns;
            ScriptText += u')';
        } else {
            if (returns_set) {
                AppendKeyword(ScriptText, u"SETOF ");
            }
            ScriptText += return_type;
        }
    }
    if (sql_body.IsEmpty()) {
        AppendKeyword(ScriptText, u"\nAS ");
        AppendFunctionSource(source, external_name);
    }
    AppendKeyword(ScriptText, u"\nLANGUAGE ");
    ScriptText += language;
    if (kind == u"w") {
        AppendKeyword(ScriptText, u" WINDOW");
    }
    if (!procedure) {
        if (StartsWithLetter(volatility, u'Y')) {
            AppendKeyword(ScriptText, u" IMMUTABLE");
        } else if (StartsWithLetter(volatility, u'S')) {
            AppendKeyword(ScriptText, u" STABLE");
        }
        if (strict) {
            AppendKeyword(ScriptText, u" STRICT");
        }
    }
    if (definer) {
        AppendKeyword(ScriptText, u" SECURITY DEFINER");
    }
    if (!options.IsEmpty()) {
        // The settings come on lines of their own.
        if (options[0] != u'\n') {
            ScriptText += u' ';
        }
        ScriptText += options;
    }
    // A SQL-standard body is parsed when the routine is made, whatever
    // check_function_bodies says: it goes last, as the server wrote it.
    if (!sql_body.IsEmpty()) {
        ScriptText += u'\n';
        ScriptText += sql_body;
    }
    ScriptText += GetDialectString(DIALECT_PART_END);
    return AppendComment(object, procedure ? u"PROCEDURE" : u"FUNCTION",
                         RoutineSignature(arguments, /*aggregate=*/false), comment, script_flags);
}

void CPostgreSqlScriptor::AppendFunctionSource(const CString& source, const CString& external_name) {
    if (!external_name.IsEmpty()) {
        // A C function names its library and symbol as two literals.
        ScriptText += StringLiteral(external_name);
        ScriptText += u", ";
        ScriptText += StringLiteral(source);
    } else {
        // The body goes in unchanged between dollar quotes whose tag it does
        // not hold, whatever its language and its own quotes.
        const CString tag = DollarTag(source);
        ScriptText += tag;
        ScriptText += source;
        ScriptText += tag;
    }
}

bool CPostgreSqlScriptor::GenerateAggregateDDL(CDbCommand* command, const SDbObject& object, const CString& arguments,
                                               DWORD script_flags) {
    SAggregateRow row;
    const ERowRead read = ReadFirstRecord(command, GetObjectQuery(object, OP_PG_AGGREGATE), 0, kAggregateMap, row);
    if (read == ERowRead::NoRow) {
        command->AddMessage(u"Cannot retrieve the definition of the aggregate", u"", /*error=*/1, 0);
    }
    if (read != ERowRead::Read) {
        return false;
    }

    CString options;
    auto option = [&options](const char16_t* keyword, const CString& value) {
        if (value.IsEmpty()) {
            return;
        }
        options += u",\n\t";
        AppendKeyword(options, keyword);
        options += u" = ";
        options += value;
    };
    auto flag = [&options](const char16_t* keyword, bool set) {
        if (set) {
            options += u",\n\t";
            AppendKeyword(options, keyword);
        }
    };
    option(u"SFUNC", row.state_function);
    option(u"STYPE", row.state_type);
    option(u"SSPACE", row.state_space);
    option(u"FINALFUNC", row.final_function);
    flag(u"FINALFUNC_EXTRA", row.final_extra);
    option(u"COMBINEFUNC", row.combine_function);
    option(u"SERIALFUNC", row.serial_function);
    option(u"DESERIALFUNC", row.deserial_function);
    option(u"INITCOND", row.has_initial_value ? StringLiteral(row.initial_value) : CString());
    option(u"SORTOP", row.sort_operator);
    option(u"MSFUNC", row.moving_function);
    option(u"MINVFUNC", row.moving_inverse);
    option(u"MSTYPE", row.moving_type);
    option(u"MSSPACE", row.moving_space);
    option(u"MFINALFUNC", row.moving_final);
    flag(u"MFINALFUNC_EXTRA", row.moving_final_extra);
    option(u"MINITCOND", row.has_moving_initial_value ? StringLiteral(row.moving_initial_value) : CString());
    flag(u"HYPOTHETICAL", row.kind == u"h");
    option(u"PARALLEL", row.parallel == u"s"   ? CString(u"SAFE")
                        : row.parallel == u"r" ? CString(u"RESTRICTED")
                                               : CString());
    CString name;
    AppendKeyword(ScriptText, ServerVersionNumber >= kReplaceAggregateSince ? u"CREATE OR REPLACE AGGREGATE "
                                                                            : u"CREATE AGGREGATE ");
    ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    ScriptText += RoutineSignature(arguments, /*aggregate=*/true);
    ScriptText += u" (\n\t";
    // Every aggregate has a state function and type: the list starts with them.
    ScriptText += options.Mid(3);
    ScriptText += u"\n)";
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

bool CPostgreSqlScriptor::AppendComment(const SDbObject& object, const char16_t* kind, const CString& signature,
                                        const CString& comment, DWORD script_flags) {
    if (comment.IsEmpty()) {
        return true;
    }
    CString name;
    AppendKeyword(ScriptText, u"COMMENT ON ");
    AppendKeyword(ScriptText, kind);
    ScriptText += u' ';
    ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    ScriptText += signature;
    AppendKeyword(ScriptText, u" IS ");
    ScriptText += StringLiteral(comment);
    ScriptText += GetDialectString(DIALECT_PART_END);
    return true;
}

// The server lists a trigger once per event; the events are joined again
// with OR.
bool CPostgreSqlScriptor::GenerateTriggerDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             DWORD script_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_PG_TRIGGER, script_flags) || data_set.GetRowCount() == 0 ||
        data_set.GetColumnCount() < trigger_columns::kCount) {
        return true;
    }
    CString events;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        CString event(TextOrEmpty(data_set.GetText(row, trigger_columns::kEvent)));
        if (events.Find(event.GetString()) >= 0) {
            continue;
        }
        const char16_t* columns = data_set.GetColumnCount() > trigger_columns::kUpdateColumns
                                      ? data_set.GetText(row, trigger_columns::kUpdateColumns)
                                      : nullptr;
        if (EqualsNoCase(event, u"UPDATE") && !IsEmptyText(columns)) {
            AppendKeyword(event, u" OF ");
            event += columns;
        }
        AppendListItem(events, event, u" OR ");
    }
    CString name;
    AppendKeyword(ScriptText,
                  ServerVersionNumber >= kReplaceTriggerSince ? u"CREATE OR REPLACE TRIGGER " : u"CREATE TRIGGER ");
    ScriptText += QuoteIdentifier(object.name, u'\0');
    ScriptText += u"\n\t";
    ScriptText += TextOrEmpty(data_set.GetText(0, trigger_columns::kTiming));
    ScriptText += u' ';
    ScriptText += events;
    AppendKeyword(ScriptText, u" ON ");
    SDbObject table;
    const char16_t* schema = TextOrEmpty(data_set.GetText(0, trigger_columns::kTableSchema));
    table.Set(schema, schema, TextOrEmpty(data_set.GetText(0, trigger_columns::kTable)), nullptr, OBJ_TABLE, 0);
    ScriptText += FormatQualifiedName(table, name, script_flags | NAME_QUOTED);
    AppendKeyword(ScriptText, u"\n\tFOR EACH ");
    ScriptText += TextOrEmpty(data_set.GetText(0, trigger_columns::kOrientation));
    const char16_t* condition = data_set.GetText(0, trigger_columns::kCondition);
    if (!IsEmptyText(condition)) {
        AppendKeyword(ScriptText, u"\n\tWHEN (");
        ScriptText += condition;
        ScriptText += u')';
    }
    ScriptText += IsEmptyText(condition) ? u" " : u"\n\t";
    ScriptText += TextOrEmpty(data_set.GetText(0, trigger_columns::kStatement));
    ScriptText += GetDialectString(DIALECT_PART_END);
    // A trigger is made enabled: one that fires only on replicas, always, or
    // never says so after its CREATE.
    const char16_t* enabled = data_set.GetColumnCount() > trigger_columns::kEnabled
                                  ? TextOrEmpty(data_set.GetText(0, trigger_columns::kEnabled))
                                  : u"";
    const char16_t* state = *enabled == u'D'   ? u" DISABLE TRIGGER "
                            : *enabled == u'R' ? u" ENABLE REPLICA TRIGGER "
                            : *enabled == u'A' ? u" ENABLE ALWAYS TRIGGER "
                                               : nullptr;
    CString table_name;
    FormatQualifiedName(table, table_name, NAME_WITH_OWNER | NAME_QUOTED);
    if (state != nullptr) {
        AppendKeyword(ScriptText, u"ALTER TABLE ");
        ScriptText += table_name;
        AppendKeyword(ScriptText, state);
        ScriptText += QuoteIdentifier(object.name, u'\0');
        ScriptText += GetDialectString(DIALECT_PART_END);
    }
    const char16_t* comment = data_set.GetColumnCount() > trigger_columns::kComment
                                  ? data_set.GetText(0, trigger_columns::kComment)
                                  : nullptr;
    if (!IsEmptyText(comment)) {
        AppendKeyword(ScriptText, u"COMMENT ON TRIGGER ");
        ScriptText += QuoteIdentifier(object.name, u'\0');
        AppendKeyword(ScriptText, u" ON ");
        ScriptText += table_name;
        AppendKeyword(ScriptText, u" IS ");
        ScriptText += StringLiteral(CString(comment));
        ScriptText += GetDialectString(DIALECT_PART_END);
    }
    return true;
}

bool CPostgreSqlScriptor::GenerateTypeDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    STypeRow row;
    const ERowRead read = ReadFirstRecord(command, GetObjectQuery(object, OP_PG_TYPE_DEFINITION), 0, kTypeMap, row);
    if (read == ERowRead::NotRun) {
        return false;
    }
    if (read == ERowRead::NoRow || row.definition.IsEmpty()) {
        command->AddMessage(u"Cannot retrieve the definition of the type", u"", /*error=*/1, 0);
        return false;
    }
    const char16_t* kind = row.kind == u"d" ? u"DOMAIN" : u"TYPE";
    CString name;
    AppendKeyword(ScriptText, u"CREATE ");
    AppendKeyword(ScriptText, kind);
    ScriptText += u' ';
    ScriptText += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    ScriptText += u' ';
    ScriptText += row.definition;
    ScriptText += GetDialectString(DIALECT_PART_END);
    return AppendComment(object, kind, CString(), row.comment, script_flags);
}

char16_t CPostgreSqlScriptor::TypeKind(CDbCommand* command, const SDbObject& object) {
    STypeRow row;
    ReadFirstRecord(command, GetObjectQuery(object, OP_PG_TYPE_DEFINITION), DBEXEC_QUIET, kTypeMap, row);
    return row.kind.IsEmpty() ? u'\0' : row.kind[0];
}

// The comments go after the script as statements of their own; the query
// is one of the table batch's (TableScriptQueries), so a table's costs no
// round trip of its own.
CString CPostgreSqlScriptor::RelationComments(CDbCommand* command, const SDbObject& object, DWORD script_flags,
                                              bool materialized) {
    const char16_t* query = GetObjectQuery(object, OP_PG_RELATION_COMMENTS);
    if (command == nullptr || IsEmptyText(query) || !ExecuteCatalogQuery(command, query, DBEXEC_QUIET)) {
        return CString();
    }
    struct SCommentRow {
        CString column;
        CString comment;
    };
    static constexpr SField<SCommentRow> kCommentMap[] = {
        {1, &SCommentRow::column},
        {2, &SCommentRow::comment},
    };
    CString name;
    FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    const char16_t* end = GetDialectString(DIALECT_PART_END);
    CString out;
    for (const SCommentRow& row : catalog_rows::ReadRecords<SCommentRow>(*command, kCommentMap, nullptr,
                                                                         /*trim=*/false)) {
        if (row.column.IsEmpty()) {
            AppendKeyword(out, materialized                         ? u"COMMENT ON MATERIALIZED VIEW "
                               : object.GetObjectType() == OBJ_VIEW ? u"COMMENT ON VIEW "
                                                                    : u"COMMENT ON TABLE ");
            out += name;
        } else {
            AppendKeyword(out, u"COMMENT ON COLUMN ");
            out += name;
            out += u'.';
            out += QuotedName(*this, row.column);
        }
        AppendKeyword(out, u" IS ");
        out += StringLiteral(row.comment);
        out += end;
    }
    EndCatalogQuery(command);
    return out;
}

CString CPostgreSqlScriptor::TableAttributes(CDbCommand* command, const SDbObject& object, DWORD script_flags,
                                             bool foreign_keys) {
    const char16_t* query = GetObjectQuery(object, OP_PG_TABLE_ATTRIBUTES);
    if (command == nullptr || IsEmptyText(query) || !ExecuteCatalogQuery(command, query, DBEXEC_QUIET)) {
        return CString();
    }
    struct SAttributeRow {
        CString statement;
        CString kind;
    };
    static constexpr SField<SAttributeRow> kAttributeMap[] = {
        {1, &SAttributeRow::statement},
        {2, &SAttributeRow::kind},
    };
    // The comments on foreign keys wait for the keys, which a run of table
    // scripts adds once every table is there; a table script that holds its
    // foreign keys writes them too.
    const bool keys_here = (script_flags & SCRIPT_NO_FOREIGN_KEYS) == 0;
    const bool physical = (script_flags & SCRIPT_PHYSICAL) != 0;
    // Greenplum's storage parameters are the table's WITH clause already.
    const bool parameters = physical && !IsGreenplum;
    const char16_t* end = GetDialectString(DIALECT_PART_END);
    CString out;
    for (const SAttributeRow& row : catalog_rows::ReadRecords<SAttributeRow>(*command, kAttributeMap, nullptr,
                                                                             /*trim=*/false)) {
        const char16_t kind = row.kind.IsEmpty() ? u'A' : row.kind[0];
        const bool wanted = foreign_keys ? kind == u'F'
                                         : (kind == u'A' || kind == u'C' || (kind == u'P' && physical) ||
                                            (kind == u'S' && parameters) || (kind == u'F' && keys_here));
        if (!wanted || row.statement.IsEmpty()) {
            continue;
        }
        // The statements come with their ";", which the terminator stands for.
        CString statement = row.statement;
        statement.TrimRight(u';');
        out += statement;
        out += end;
    }
    EndCatalogQuery(command);
    return out;
}

// ---- Execute, action and grant scripts ---------------------------------------------------------------------

bool CPostgreSqlScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                             SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags) {
    const int operation = object.GetObjectType() == OBJ_PROCEDURE ? OP_PROCEDURE_PARAMETERS : OP_FUNCTION_PARAMETERS;
    // A procedure is called, and its output parameters take a NULL in the call.
    const bool procedure = IsProcedure(command, object);
    if (!RunCatalogOperation(command, object, data_set, operation, script_flags)) {
        return true;
    }
    CString call;
    CString name;
    call += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    call += u" (";
    const char16_t* separator = GetListSeparator(layout_flags, u", ");
    bool returns_columns = false;
    int position = 0;
    bool first = true;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const bool output =
            (data_set.GetIntOrZero(row, COLDESC_FLAGS) & (COLUMN_FLAG_OUTPUT | kParameterResultColumn)) != 0;
        if (output && !procedure) {
            returns_columns = true;
            continue;
        }
        ++position;
        if (!first) {
            call += separator;
        }
        first = false;
        if (output) {
            AppendKeyword(call, u"NULL");
            continue;
        }
        call += u'<';
        const char16_t* parameter = data_set.GetText(row, COLDESC_NAME);
        if (IsEmptyText(parameter)) {
            call += u'$';
            AppendInt(call, position);
        } else {
            call += TemplateParameterLabel(QuoteIdentifier(parameter, u'\0').View());
        }
        call += u',';
        call += TextOrEmpty(data_set.GetText(row, COLDESC_TYPE));
        call += u',';
        call += TextOrEmpty(data_set.GetText(row, COLDESC_DEFAULT));
        call += u'>';
    }
    call += u')';
    AppendKeyword(out, procedure ? u"CALL " : u"SELECT ");
    if (returns_columns) {
        AppendKeyword(out, u"* FROM ");
    }
    out += call;
    out += GetDialectString(DIALECT_STATEMENT_END);
    return true;
}

CString CPostgreSqlScriptor::ArgumentTypeList(CDbCommand* command, const SDbObject& object) {
    SDBDataSet parameters;
    CString list(u" (");
    if (command != nullptr && RunCatalogOperation(command, object, parameters, OP_FUNCTION_PARAMETERS, 0)) {
        bool first = true;
        for (int row = 0; row < parameters.GetRowCount(); ++row) {
            const std::int32_t flags = parameters.GetIntOrZero(row, COLDESC_FLAGS);
            if ((flags & kParameterResultColumn) != 0) {
                continue;
            }
            if (!first) {
                list += u", ";
            }
            first = false;
            if ((flags & COLUMN_FLAG_INPUT_OUTPUT) != 0) {
                AppendKeyword(list, u"INOUT ");
            } else if ((flags & COLUMN_FLAG_OUTPUT) != 0) {
                AppendKeyword(list, u"OUT ");
            }
            list += TextOrEmpty(parameters.GetText(row, COLDESC_TYPE));
        }
    }
    list += u')';
    return list;
}

bool CPostgreSqlScriptor::BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object,
                                            DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    if (IsExtraObject(object)) {
        CString text;
        if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && command != nullptr &&
            ReadExtraObjectText(command, object, /*drop=*/true, text) == static_cast<int>(ERowRead::Read) &&
            !text.IsEmpty()) {
            out += text;
            out += u'\n';
        }
        script_flags &= ~(SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE | SCRIPT_TRUNCATE | SCRIPT_SELECT_ALL);
    }
    // A drop names the object with its schema, whatever the names of the
    // rest of the script: left to the search path, it would drop another
    // schema's object of the name where this one is missing.
    CString dropped;
    FormatQualifiedName(object, dropped, NAME_WITH_OWNER | NAME_QUOTED);
    // A script that goes on to CREATE OR REPLACE the object keeps it: a drop
    // would take its rights, its comment and the objects that use it along,
    // and give it a new identity. A drop pass without the CREATE still drops.
    const bool replaced = (script_flags & SCRIPT_CREATE) != 0;
    if ((script_flags & SCRIPT_DROP) != 0 && (type == OBJ_TABLE || type == OBJ_VIEW)) {
        // Each object is dropped by its own kind: DROP VIEW fails on a
        // materialized view and leaves it, and all that uses it, standing.
        const bool materialized = type == OBJ_VIEW && IsMaterializedView(command, object);
        if (type == OBJ_TABLE || materialized || !replaced) {
            AppendKeyword(out,
                          materialized ? u"DROP MATERIALIZED VIEW IF EXISTS " : u"DROP <:object_type:> IF EXISTS ");
            out += dropped;
            out += end;
        }
    }
    // A drop pass takes a sequence too, after the tables that draw from it;
    // a script of the sequence alone keeps it and the value it stands at.
    if ((script_flags & SCRIPT_DROP) != 0 && type == OBJ_SEQUENCE && !replaced) {
        AppendKeyword(out, u"DROP SEQUENCE IF EXISTS ");
        out += dropped;
        out += end;
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0) {
        AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0) {
        const char16_t kind = type == OBJ_PROCEDURE  ? u'p'
                              : type == OBJ_FUNCTION ? RoutineKind(command, object)
                                                     : u'\0';
        const bool replaceable = kind != u'a' || ServerVersionNumber >= kReplaceAggregateSince;
        if ((type == OBJ_FUNCTION || type == OBJ_PROCEDURE) && !(replaced && replaceable)) {
            AppendKeyword(out, kind == u'p'   ? u"DROP PROCEDURE IF EXISTS "
                               : kind == u'a' ? u"DROP AGGREGATE IF EXISTS "
                                              : u"DROP FUNCTION IF EXISTS ");
            out += dropped;
            out += ArgumentTypeList(command, object);
            out += end;
        } else if (type == OBJ_TYPE) {
            AppendKeyword(out, TypeKind(command, object) == u'd' ? u"DROP DOMAIN IF EXISTS " : u"DROP TYPE IF EXISTS ");
            out += dropped;
            out += end;
        } else if (type == OBJ_TRIGGER && !(replaced && ServerVersionNumber >= kReplaceTriggerSince)) {
            // A trigger's name is not qualified; its table says which one.
            AppendKeyword(out, u"DROP TRIGGER IF EXISTS <:[object]:>");
            SDBDataSet rows;
            if (command != nullptr && RunCatalogOperation(command, object, rows, OP_PG_TRIGGER, script_flags) &&
                rows.GetRowCount() > 0 && rows.GetColumnCount() >= trigger_columns::kCount) {
                SDbObject table;
                const char16_t* schema = TextOrEmpty(rows.GetText(0, trigger_columns::kTableSchema));
                table.Set(schema, schema, TextOrEmpty(rows.GetText(0, trigger_columns::kTable)), nullptr, OBJ_TABLE, 0);
                CString name;
                AppendKeyword(out, u" ON ");
                out += FormatQualifiedName(table, name, NAME_WITH_OWNER | NAME_QUOTED);
            }
            out += end;
        }
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        AppendKeyword(out, u"SELECT * FROM <:[owner.object]:>");
        out += end;
    }
    return true;
}

bool CPostgreSqlScriptor::IsMaterializedView(CDbCommand* command, const SDbObject& object) {
    if (command == nullptr || IsEmptyText(object.name)) {
        return false;
    }
    CString query(u"SELECT c.relkind FROM pg_catalog.pg_class c WHERE c.oid = ");
    query += TableOidExpression(object, ServerVersionNumber >= kToRegclassSince);
    if (!command->Execute(query, DBEXEC_QUIET)) {
        return false;
    }
    bool materialized = false;
    while (command->FetchRow(/*trim=*/true)) {
        materialized = catalog_values::Text(*command, 1) == u"m";
    }
    command->CloseCursor();
    return materialized;
}

CString& CPostgreSqlScriptor::GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) {
    const OBJECT_TYPE type = object.GetObjectType();
    if (type == OBJ_TYPE) {
        return AppendKeyword(out, u"<:grant:> <:action:> ON TYPE <:[owner.object]:>");
    }
    if (type != OBJ_FUNCTION && type != OBJ_PROCEDURE) {
        return AppendKeyword(out, u"<:grant:> <:action:><:columns:> ON <:[owner.object]:>");
    }
    AppendKeyword(out, IsProcedure(command, object)
                           ? u"<:grant:> <:action:><:columns:> ON PROCEDURE <:[owner.object]:>"
                           : u"<:grant:> <:action:><:columns:> ON FUNCTION <:[owner.object]:>");
    out += ArgumentTypeList(command, object);
    return out;
}

bool CPostgreSqlScriptor::IsProcedure(CDbCommand* command, const SDbObject& object) {
    if (object.GetObjectType() == OBJ_PROCEDURE) {
        return true;
    }
    return ServerVersionNumber >= kProceduresSince && RoutineKind(command, object) == u'p';
}

char16_t CPostgreSqlScriptor::RoutineKind(CDbCommand* command, const SDbObject& object) {
    if (object.GetObjectType() != OBJ_FUNCTION || command == nullptr || IsEmptyText(object.parent)) {
        return u'\0';
    }
    CString query(kRoutineKindQuery);
    SubstitutePlaceholders(object, query, 0, NAME_WITH_OWNER);
    if (!command->Execute(query, DBEXEC_QUIET)) {
        return u'\0';
    }
    char16_t kind = u'\0';
    while (command->FetchRow(/*trim=*/true)) {
        const CString text = catalog_values::Text(*command, 1);
        kind = text.IsEmpty() ? u'\0' : text[0];
    }
    command->CloseCursor();
    return kind;
}

// The catalog columns that newer servers have are asked for only there.
void CPostgreSqlScriptor::SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int /*operation*/) {
    if (text.Find(u"<:table_oid:>") >= 0) {
        ReplacePlaceholder(text, u"<:table_oid:>",
                           m_table_oid_override != nullptr
                               ? m_table_oid_override
                               : TableOidExpression(object, ServerVersionNumber >= kToRegclassSince).GetString());
    }
    ReplacePlaceholder(text, u"<:has_oids:>",
                       ServerVersionNumber >= kOidsObsoleteSince ? u"0" : u"CASE WHEN c.relhasoids THEN 1 ELSE 0 END");
    ReplacePlaceholder(text, u"<:identity_mark:>",
                       ServerVersionNumber >= kIdentityColumnsSince ? u"a.attidentity" : u"''");
    ReplacePlaceholder(text, u"<:identity_options:>",
                       ServerVersionNumber >= kIdentityColumnsSince ? kIdentityOptions : u"NULL");
    ReplacePlaceholder(text, u"<:generated_mark:>",
                       ServerVersionNumber >= kGeneratedColumnsSince ? u"a.attgenerated" : u"''");
    ReplacePlaceholder(text, u"<:column_collation:>",
                       ServerVersionNumber >= kCollationsSince ? kColumnCollation : u"NULL");
    ReplacePlaceholder(text, u"<:sql_body:>",
                       ServerVersionNumber >= kSqlBodiesSince
                           ? u"CASE WHEN p.prosqlbody IS NOT NULL THEN pg_catalog.pg_get_function_sqlbody(p.oid) END"
                           : u"NULL");
    ReplacePlaceholder(text, u"<:routine_kind:>",
                       ServerVersionNumber >= kProceduresSince
                           ? u"p.prokind::text"
                           : u"CASE WHEN p.proisagg THEN 'a' WHEN p.proiswindow THEN 'w' ELSE 'f' END");
    // A routine's options that are not the defaults: the server's own
    // functions cost 1, the others 100; a set returns 1000 rows.
    ReplacePlaceholder(
        text, u"<:routine_options:>",
        ServerVersionNumber >= kRoutineSupportSince
            ? u"CASE WHEN p.proleakproof THEN 'LEAKPROOF' END, "
              u"CASE p.proparallel WHEN 's' THEN 'PARALLEL SAFE' WHEN 'r' THEN 'PARALLEL RESTRICTED' END, "
              u"CASE WHEN p.procost <> CASE WHEN l.lanname IN ('internal', 'c') THEN 1 ELSE 100 END "
              u"THEN 'COST ' || p.procost END, "
              u"CASE WHEN p.proretset AND p.prorows <> 1000 THEN 'ROWS ' || p.prorows END, "
              u"CASE WHEN p.prosupport <> 0 THEN 'SUPPORT ' || p.prosupport::pg_catalog.regproc::text END"
            : u"CASE WHEN p.procost <> CASE WHEN l.lanname IN ('internal', 'c') THEN 1 ELSE 100 END "
              u"THEN 'COST ' || p.procost END, "
              u"CASE WHEN p.proretset AND p.prorows <> 1000 THEN 'ROWS ' || p.prorows END");
    ReplacePlaceholder(text, u"<:argument_default:>",
                       ServerVersionNumber >= kArgumentDefaultSince
                           ? u"pg_catalog.pg_get_function_arg_default(p.oid, a.position)"
                           : u"NULL");
}
