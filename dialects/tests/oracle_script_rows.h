/*
 * Builds in-memory result sets that stand in for the answers to Oracle dictionary queries. A test
 * describes each column, constraint, index column, partition or argument in a small struct whose
 * defaults cover the ordinary case, and a builder turns the list into rows and hands them to
 * FixtureRows with a string naming the result columns. Values are matched to names by order alone,
 * so a row and its string must be edited together. The query numbers tell a test which query those
 * rows answer at a given version level. Nothing is shared between the builders.
 */
#pragma once
// Data-dictionary rows for the Oracle readers' and scripts' tests, in the
// columns the template file's queries give them (written from the server's
// documentation of ALL_TAB_COLS, ALL_CONSTRAINTS with ALL_CONS_COLUMNS,
// ALL_INDEXES with ALL_IND_COLUMNS and ALL_IND_EXPRESSIONS, ALL_TABLES and
// ALL_PART_TABLES with their partitions), and the queries the dialect sends
// by their numbers.

#include <vector>

#include "dialects/catalog_operations.h"
#include "tests/support/catalog_fixture.h"

namespace oracle_rows {

inline constexpr int kOracleTemplate = 2;
// The dialect's own operation that reads the partitioning of a table.
inline constexpr int kOperationPartitioning = 10014;

// Query numbers by operation and version level (0 to 4).
inline int ColumnsQuery(int level) {
    // The switch point differs from one operation to the next, so a level has to go through each
    // function separately. Level 1, for example, gives 40 here, 28 for parameters, 41 for
    // arguments, 22 for storage and 29 for indexes.
    return level >= 4 ? 19 : 40;
}
inline int ParametersQuery(int level) {
    return level >= 2 ? 23 : 28;
}
inline int ArgumentsQuery(int level) {
    return level >= 2 ? 24 : 41;
}
// A plain constant, like kPartitionsQuery, because the number does not depend on the level.
inline constexpr int kKeysQuery = 20;
inline int StorageQuery(int level) {
    return level >= 1 ? 22 : 31;
}
inline int IndexesQuery(int level) {
    return level >= 2 ? 30 : 29;
}
inline constexpr int kPartitionsQuery = 73;

// ---- Columns (query 40, and 19 from level 4 with three more columns) ------------------------------------

struct SColumn {
    // Fields without a default come first and must be given. A field inserted between existing
    // ones would shift the values of any initialiser that lists them by position, so new fields
    // belong at the end.
    const char16_t* name;
    const char16_t* type;
    // The SFakeValue fields can be NULL, while the plain string fields always carry text. Left
    // alone, length, precision and scale are all NULL, as for a type declared without them.
    SFakeValue char_length = kNull;
    SFakeValue precision = kNull;
    SFakeValue scale = kNull;
    const char16_t* nullable = u"Y";
    SFakeValue default_text = kNull;
    // This field and the two flags after it reach the rows only from level 4; at lower levels
    // ColumnRows drops them silently.
    SFakeValue identity = kNull; // "ALWAYS", "BY DEFAULT"
    const char16_t* default_on_null = u"NO";
    const char16_t* virtual_column = u"NO";
};

inline SFixtureRows ColumnRows(int level, const std::vector<SColumn>& columns) {
    std::vector<std::vector<SFakeValue>> rows;
    // COLUMN_ID comes from the order of the list and is raised before use, so the first column
    // gets 1 and the third gets 3. A test that needs gaps or another order cannot get it through
    // this builder.
    int id = 0;
    for (const SColumn& column : columns) {
        // The first eleven values are common to both queries. The type modifier and type owner are
        // always NULL, and the data length is 22 for every column whatever its type, so a test
        // must not rely on that length.
        std::vector<SFakeValue> row{CString(column.name),
                                    CString(column.type),
                                    kNull,
                                    kNull,
                                    column.char_length,
                                    22,
                                    column.precision,
                                    column.scale,
                                    CString(column.nullable),
                                    column.default_text,
                                    ++id};
        // This threshold has to agree with the one that picks the spec below and with
        // ColumnsQuery. At level 3 a row has 11 values for 11 names, at level 4 it has 14 for 14;
        // changing one test alone would leave values without names or names without values.
        if (level >= 4) {
            row.push_back(column.identity);
            row.push_back(CString(column.default_on_null));
            row.push_back(CString(column.virtual_column));
        }
        rows.push_back(std::move(row));
    }
    const char* const spec =
        level >= 4 ? "COLUMN_NAME, DATA_TYPE, DATA_TYPE_MOD, DATA_TYPE_OWNER, CHAR_LENGTH:int, DATA_LENGTH:int, "
                     "DATA_PRECISION:int, DATA_SCALE:int, NULLABLE, DATA_DEFAULT, COLUMN_ID:int, GENERATION_TYPE, "
                     "DEFAULT_ON_NULL, VIRTUAL_COLUMN"
                   : "COLUMN_NAME, DATA_TYPE, DATA_TYPE_MOD, DATA_TYPE_OWNER, CHAR_LENGTH:int, DATA_LENGTH:int, "
                     "DATA_PRECISION:int, DATA_SCALE:int, NULLABLE, DATA_DEFAULT, COLUMN_ID:int";
    return FixtureRows(spec, std::move(rows));
}

// ---- Constraints (query 20): one row per column --------------------------------------------------------

struct SConstraint {
    // A constraint over several columns is given as several entries with the same name and
    // positions 1, 2 and so on. Nothing here groups or checks them, so the constraint-wide fields
    // should be repeated alike in each entry.
    const char16_t* name;
    const char16_t* type; // P, U, R, C
    const char16_t* column;
    int position = 1;
    SFakeValue condition = kNull;
    // The three referenced fields matter for a foreign key (type R) and stay NULL otherwise. For a
    // composite key, each entry names the referenced column that pairs with its own column.
    SFakeValue referenced_owner = kNull;
    SFakeValue referenced_column = kNull;
    SFakeValue referenced_table = kNull;
    const char16_t* generated = u"USER NAME";
    const char16_t* status = u"ENABLED";
    const char16_t* deferrable = u"NOT DEFERRABLE";
    const char16_t* deferred = u"IMMEDIATE";
    const char16_t* validated = u"VALIDATED";
    const char16_t* delete_rule = u"NO ACTION";
};

inline SFixtureRows ConstraintRows(const char16_t* owner, const char16_t* table,
                                   const std::vector<SConstraint>& constraints) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SConstraint& c : constraints) {
        // The owner and table are the same for the whole list, so one call describes the
        // constraints of one table. R_CONSTRAINT_NAME is always NULL, which leaves the referenced
        // table and column as the only description of the target.
        rows.push_back({CString(c.name), CString(c.type), c.condition, c.referenced_owner, kNull,
                        CString(c.delete_rule), CString(c.status), CString(c.generated), CString(c.column),
                        CString(table), CString(owner), c.position, c.referenced_column, c.referenced_table,
                        CString(c.deferrable), CString(c.deferred), CString(c.validated)});
    }
    return FixtureRows("CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, R_CONSTRAINT_NAME, DELETE_RULE, "
                       "STATUS, GENERATED, COLUMN_NAME, TABLE_NAME, OWNER, POSITION:int, R_COLUMN_NAME, R_TABLE_NAME, "
                       "DEFERRABLE, DEFERRED, VALIDATED",
                       std::move(rows));
}

// ---- Indexes with storage (queries 29 and 30): one row per column ---------------------------------------

struct SIndexColumn {
    const char16_t* name;
    // Still required when expression is set, since both go into the row as separate values.
    const char16_t* column;
    // Not counted automatically: the second column of an index needs an explicit 2, otherwise both
    // rows claim position 1.
    int position = 1;
    SFakeValue expression = kNull;
    const char16_t* uniqueness = u"NONUNIQUE";
    const char16_t* descend = u"ASC";
    const char16_t* index_type = u"NORMAL";
    SFakeValue tablespace = CString(u"USERS");
    SFakeValue initial = 65536;
    SFakeValue next = 1048576;
    SFakeValue pct_free = 10;
};

inline SFixtureRows IndexRows(const std::vector<SIndexColumn>& columns) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SIndexColumn& c : columns) {
        // The same row layout serves both index queries, so there is no level parameter. The
        // extent limits and transaction counts are fixed, while tablespace, extent sizes and free
        // percentage can be set to NULL or another value by the test.
        rows.push_back({CString(c.name), CString(c.uniqueness), CString(c.column), c.expression, c.position,
                        CString(c.descend), c.tablespace, c.initial, c.next, 1, 2147483645, c.pct_free, 2, 255,
                        CString(c.index_type)});
    }
    return FixtureRows("INDEX_NAME, UNIQUENESS, COLUMN_NAME, COLUMN_EXPRESSION, COLUMN_POSITION:int, DESCEND, "
                       "TABLESPACE_NAME, INITIAL_EXTENT:int, NEXT_EXTENT:int, MIN_EXTENTS:int, MAX_EXTENTS:int, "
                       "PCT_FREE:int, INI_TRANS:int, MAX_TRANS:int, INDEX_TYPE",
                       std::move(rows));
}

// ---- Table storage (queries 22 and 31) ---------------------------------------------------------------------

struct SStorage {
    SFakeValue tablespace = CString(u"USERS");
    SFakeValue pct_free = 10;
    SFakeValue pct_used = kNull;
    SFakeValue ini_trans = 1;
    // The flag is left-padded with blanks to five characters, as Oracle pads it in its table
    // views. Trimming it here would stop the tests from exercising padded input; the degree in
    // StorageRows is padded to ten for the same reason.
    const char16_t* cache = u"    N";
    const char16_t* logging = u"YES";
    const char16_t* partitioned = u"NO";
    SFakeValue iot_type = kNull;
    SFakeValue buffer_pool = CString(u"DEFAULT");
    const char16_t* temporary = u"N";
    SFakeValue duration = kNull;
    const char16_t* row_movement = u"DISABLED";
};

inline SFixtureRows StorageRows(const SStorage& s) {
    // Always exactly one row, as storage is described per table. The cluster name, the percentage
    // increase and both freelist values are NULL and cannot be changed through SStorage.
    return FixtureRows("TABLESPACE_NAME, CLUSTER_NAME, PCT_FREE:int, PCT_USED:int, INI_TRANS:int, MAX_TRANS:int, "
                       "INITIAL_EXTENT:int, NEXT_EXTENT:int, MIN_EXTENTS:int, MAX_EXTENTS:int, PCT_INCREASE:int, "
                       "FREELISTS:int, FREELIST_GROUPS:int, CACHE, TABLE_LOCK, DEGREE, LOGGING, PARTITIONED, "
                       "IOT_TYPE, BUFFER_POOL, TEMPORARY, DURATION, ROW_MOVEMENT",
                       {{s.tablespace,
                         kNull,
                         s.pct_free,
                         s.pct_used,
                         s.ini_trans,
                         255,
                         65536,
                         1048576,
                         1,
                         2147483645,
                         kNull,
                         kNull,
                         kNull,
                         CString(s.cache),
                         CString(u"ENABLED"),
                         CString(u"         1"),
                         CString(s.logging),
                         CString(s.partitioned),
                         s.iot_type,
                         s.buffer_pool,
                         CString(s.temporary),
                         s.duration,
                         CString(s.row_movement)}});
}

// ---- Partitioning (query 73): a row per partition, or per subpartition --------------------------------------

struct SPartition {
    // With subpartitions, each entry stands for one subpartition and repeats its parent's name,
    // value clause, high value and tablespace. The sub fields keep their NULL defaults when the
    // table has only one level.
    const char16_t* name;
    SFakeValue value_clause;
    SFakeValue high_value;
    SFakeValue tablespace = CString(u"USERS");
    SFakeValue sub_name = kNull;
    SFakeValue sub_position = kNull;
    SFakeValue sub_value_clause = kNull;
    SFakeValue sub_high_value = kNull;
    SFakeValue sub_tablespace = kNull;
};

struct SPartitioning {
    const char16_t* type;
    // Given by the test, not taken from the list size, because the two differ with subpartitions:
    // two partitions of two subpartitions each make four entries but a count of 2.
    int count;
    const char16_t* keys;
    SFakeValue interval = kNull;
    const char16_t* sub_type = u"NONE";
    int sub_key_count = 0;
    int sub_default_count = 0;
    SFakeValue sub_keys = kNull;
};

inline SFixtureRows PartitionRows(const SPartitioning& p, const std::vector<SPartition>& partitions) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SPartition& part : partitions) {
        // The table-wide values are copied into every row, so an empty partition list yields no
        // rows and loses the partitioning type and keys as well. The table is always T in schema
        // OWNER, so a test has to use those names if it matches on them. The columns named c10 and
        // c12 are placeholders that hold NULL and keep the later values in their places.
        rows.push_back({CString(u"T"),       CString(u"OWNER"),
                        CString(p.type),     p.count,
                        CString(p.sub_type), p.sub_key_count,
                        p.sub_default_count, p.interval,
                        CString(p.keys),     kNull,
                        part.sub_name,       kNull,
                        part.sub_tablespace, part.sub_position,
                        p.sub_keys,          part.tablespace,
                        CString(part.name),  part.value_clause,
                        part.high_value,     part.sub_value_clause,
                        part.sub_high_value});
    }
    return FixtureRows("TABLE_NAME, OWNER, PARTITIONING_TYPE, PARTITION_COUNT:int, SUBPARTITIONING_TYPE, "
                       "SUBPARTITIONING_KEY_COUNT:int, DEF_SUBPARTITION_COUNT:int, INTERVAL, KEY_COLUMNS, c10, "
                       "SUBPARTITION_NAME, c12, SUB_TABLESPACE, SUBPARTITION_POSITION:int, SUB_KEY_COLUMNS, "
                       "TABLESPACE_NAME, PARTITION_NAME, VALUE_CLAUSE, HIGH_VALUE, SUB_VALUE_CLAUSE, SUB_HIGH_VALUE",
                       std::move(rows));
}

// ---- Arguments (queries 23, 24, 28 and 41) -------------------------------------------------------------------

struct SArgument {
    SFakeValue name; // NULL for a function's return value
    const char16_t* data_type;
    const char16_t* in_out = u"IN";
    // Taken as given, so each further argument needs its own number.
    int position = 1;
    SFakeValue default_value = kNull;
    SFakeValue pls_type = kNull;
};

inline SFixtureRows ArgumentRows(const std::vector<SArgument>& arguments) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SArgument& a : arguments) {
        // OVERLOAD is always NULL, so one list should describe a single routine; arguments of two
        // overloads could not be told apart. DATA_LENGTH is NULL too, and the same eight columns
        // serve all four query numbers.
        rows.push_back(
            {a.name, CString(a.data_type), a.default_value, CString(a.in_out), kNull, a.position, a.pls_type, kNull});
    }
    return FixtureRows("ARGUMENT_NAME, DATA_TYPE, DEFAULT_VALUE, IN_OUT, OVERLOAD, POSITION:int, PLS_TYPE, "
                       "DATA_LENGTH:int",
                       std::move(rows));
}

} // namespace oracle_rows
