#pragma once
// Catalog operations: every catalog question is a numbered operation whose
// meaning is the same in every dialect. A dialect's operation table maps an
// operation and the server's version level (CSQLScriptor::VersionLevel) to a
// query number of its template file (catalog_query_store.h). This header
// holds the table row, the operation ids, and the column layouts of the
// results that the common code and the dialects fill and read.

#include <cstdint>

// ---- Operation table rows ----------------------------------------------------------------------------

inline constexpr int kVersionLevelCount = 7; // levels 0 to 6

// One row of a dialect's operation table (constant data). A table ends with
// the row whose id is OP_TABLE_END; lookups scan from the top and take the
// first row with the id.
struct SOperationRow {
    std::int32_t id;
    std::uint16_t flags;                      // OPERATION_* bits
    std::int16_t queries[kVersionLevelCount]; // query number per version level
};

// SOperationRow::flags.
inline constexpr std::uint16_t OPERATION_IN_OBJECT_DATABASE = 0x1; // run the query in the object's database
inline constexpr std::uint16_t OPERATION_COMPUTED = 0x2;           // no query: the dialect computes it in code

// Query numbers with a meaning of their own.
inline constexpr std::int16_t QUERY_NOT_SUPPORTED = 0; // the operation is not supported at that level
inline constexpr std::int16_t QUERY_EMPTY = -1;        // an empty query: nothing runs

// ---- Operation ids -------------------------------------------------------------------------------------
// Ids of 10000 and above are private to one dialect.

inline constexpr int OP_DATABASES = 1;      // databases (or schemas) of the server
inline constexpr int OP_OBJECTS = 2;        // all objects of a database, as object-list rows
inline constexpr int OP_SYSTEM_OBJECTS = 3; // system objects for the object cache
inline constexpr int OP_TABLES = 4;         // tables, with row counts and storage
inline constexpr int OP_PROCEDURES = 5;
inline constexpr int OP_TRIGGERS = 6;
inline constexpr int OP_VIEWS = 7;
inline constexpr int OP_LOGINS = 8;
inline constexpr int OP_USERS = 9;
inline constexpr int OP_ROLES = 10;
inline constexpr int OP_RULES = 11;
inline constexpr int OP_DEFAULTS = 12;
inline constexpr int OP_DATABASE_FILES = 13; // databases with their files
inline constexpr int OP_SYSTEM_TABLES = 14;
inline constexpr int OP_INDEXES = 15;
inline constexpr int OP_KEYS = 16;
inline constexpr int OP_FUNCTIONS = 17;
inline constexpr int OP_CHECKS = 18;
inline constexpr int OP_SEQUENCES = 19;
inline constexpr int OP_SYNONYMS = 20;
inline constexpr int OP_ALIASES = 21;
inline constexpr int OP_USER_TYPES = 22;
inline constexpr int OP_PACKAGES = 23;
inline constexpr int OP_PACKAGE_BODIES = 24;
inline constexpr int OP_MACROS = 25;
inline constexpr int OP_FOREIGN_KEYS = 26;
inline constexpr int OP_SYSTEM_OBJECTS_ALT = 27; // system objects, for dialects that use it instead of 3
inline constexpr int OP_BEGIN_TRANSACTION = 28;
inline constexpr int OP_COMMIT = 29;
inline constexpr int OP_ROLLBACK = 30;
inline constexpr int OP_PROCESSES = 50;
inline constexpr int OP_LOCKS = 51;
inline constexpr int OP_SERVER_INFO = 52;
inline constexpr int OP_SERVER_VERSION = 53;
inline constexpr int OP_SERVER_CONFIG = 54;
inline constexpr int OP_COLUMNS = 200;              // column description layout
inline constexpr int OP_PROCEDURE_PARAMETERS = 201; // column description layout
inline constexpr int OP_FUNCTION_PARAMETERS = 202;  // column description layout
inline constexpr int OP_MACRO_PARAMETERS = 203;     // column description layout
inline constexpr int OP_PACKAGE_PARAMETERS = 204;   // column description layout
inline constexpr int OP_TABLE_CHECKS = 205;
inline constexpr int OP_COLUMN_DEFAULTS = 206;
inline constexpr int OP_COLUMN_RULES = 207;
inline constexpr int OP_PERMISSIONS = 208;  // permission layout
inline constexpr int OP_DEPENDENCIES = 209; // dependency layout
inline constexpr int OP_INDEX_LAYOUT = 210; // indexes and keys of a table, index layout
inline constexpr int OP_KEY_COLUMNS = 211;  // computed in code by the dialect
inline constexpr int OP_TEMP_COLUMNS = 212; // columns of a temporary table: name and type
inline constexpr int OP_ROUTINE_ARGUMENTS = 213;
inline constexpr int OP_TABLE_STORAGE = 214;
inline constexpr int OP_INDEX_STORAGE = 215;
inline constexpr int OP_FOREIGN_KEY_LIST = 216; // foreign-key relations of the object cache
// The order in which the objects of a schema can be made (script order layout).
inline constexpr int OP_SCRIPT_ORDER = 217;
// The schema's objects of the dialect's extra kinds (extra objects layout).
inline constexpr int OP_EXTRA_OBJECTS = 218;
inline constexpr int OP_TABLE_END = 1000; // the id of a table's end row

// ---- Script order layout (operation 217), the query's own 7 columns -------------------------------------
// One row per object of the schema that needs another of it first. Kinds
// are letters: 'T' table, 'V' view, 'S' sequence, 'F' routine, 'R' trigger.
// An id of 0 is none (the object is known by its kind and name alone).

namespace script_order_rows {
inline constexpr int kKind = 1, kName = 2, kId = 3, kReferencedKind = 4, kReferencedName = 5, kReferencedId = 6,
                     kMark = 7;
// The object is made after the referenced one.
inline constexpr char16_t kMarkNeeds = u'n';
// The object is a sequence that a column of the referenced table makes with
// the table: it is not scripted by itself.
inline constexpr char16_t kMarkMadeByColumn = u'c';
// The object is a table with a foreign key that references the named table
// (empty when that is in another schema): the table is made first, the key
// afterwards.
inline constexpr char16_t kMarkForeignKey = u'k';
// The referenced name holds the routine's argument list, which tells its
// overloads apart.
inline constexpr char16_t kMarkArguments = u'a';
} // namespace script_order_rows

// ---- Extra objects layout (operation 218), the query's own 7 columns ------------------------------------
// One row per object (and per part that goes ahead of its object): the
// kind's name (SExtraObjectKind), the object's name as a list shows it,
// the server's id of it (0 for none), its rank in a run (ScriptRank's scale:
// types 0, sequences 1, tables 2, views 4, routines 5, triggers 6; NULL for
// a kind not scripted), "Y" for a part, and its CREATE and DROP statements
// (dialects that read them per object may leave these NULL).

namespace extra_object_rows {
inline constexpr int kKind = 1, kName = 2, kId = 3, kRank = 4, kPart = 5, kCreate = 6, kDrop = 7;
} // namespace extra_object_rows

// ---- Column description layout (operations 200 to 204), 17 columns ------------------------------------

inline constexpr int COLDESC_NAME = 0;         // column or parameter name
inline constexpr int COLDESC_TYPE = 1;         // base type name
inline constexpr int COLDESC_LENGTH = 2;       // int; -1 prints "max"
inline constexpr int COLDESC_SCALE = 3;        // int
inline constexpr int COLDESC_DEFAULT = 4;      // default value or computed-column expression
inline constexpr int COLDESC_DEFAULT_NAME = 5; // default constraint name, or a bound default
inline constexpr int COLDESC_CHECKS = 6;       // the column's check constraints as DDL
inline constexpr int COLDESC_TABLE_CHECKS = 7; // the table's check constraints (first row only)
inline constexpr int COLDESC_RULE = 8;         // bound rule
inline constexpr int COLDESC_FLAGS = 10;       // int, COLUMN_FLAG_* bits
inline constexpr int COLDESC_COLLATION = 11;
inline constexpr int COLDESC_DDL_SUFFIX = 12; // everything after the type in a CREATE TABLE column line
inline constexpr int COLDESC_DDL_TYPE = 15;   // type as written in DDL ("varchar (20)")
inline constexpr int COLDESC_NUMBER = 16;     // int, a dialect's numeric attribute
inline constexpr int kColumnDescriptionColumns = 17;

// Column flag bits (COLDESC_FLAGS) read by the common code.
inline constexpr std::int32_t COLUMN_FLAG_TIMESTAMP = 0x100; // no NULL / NOT NULL; left out of INSERT templates
inline constexpr std::int32_t COLUMN_FLAG_NOT_NULL = 0x200;
inline constexpr std::int32_t COLUMN_FLAG_IDENTITY = 0x400;
inline constexpr std::int32_t COLUMN_FLAG_OUTPUT = 0x2000;       // output parameter
inline constexpr std::int32_t COLUMN_FLAG_INPUT_OUTPUT = 0x4000; // input-output parameter
inline constexpr std::int32_t COLUMN_FLAG_USER_TYPE = 0x10000;   // type name keeps its case
inline constexpr std::int32_t COLUMN_FLAG_HAS_DEFAULT = 0x20000;
inline constexpr std::int32_t COLUMN_FLAG_UNIQUEIDENTIFIER = 0x40000; // INSERT templates propose "NEWID()"
inline constexpr std::int32_t COLUMN_FLAG_ROWGUIDCOL = 0x80000;
inline constexpr std::int32_t COLUMN_FLAG_COMPUTED = 0x200000; // no type: "AS" and the expression
inline constexpr std::int32_t COLUMN_FLAG_HAS_LENGTH = 0x800000;
inline constexpr std::int32_t COLUMN_FLAG_INHERITED = 0x1000000; // written as a comment
inline constexpr std::int32_t COLUMN_FLAG_SPARSE = 0x4000000;
inline constexpr std::int32_t COLUMN_FLAG_COLUMN_SET = 0x8000000;

// ---- Permission layout (operation 208), 6 columns ---------------------------------------------------

inline constexpr int PERM_KIND = 0;   // "GRANT", "DENY", "REVOKE" ... as the server names it
inline constexpr int PERM_ACTION = 1; // the permission; NULL rows are skipped by the GRANT builders
inline constexpr int PERM_GRANTEE = 2;
inline constexpr int PERM_COLUMNS = 3; // column list, empty for the whole object
inline constexpr int PERM_GRANTOR = 4;
inline constexpr int PERM_GRANT_OPTION = 5; // int, 1 = with grant option
inline constexpr int kPermissionColumns = 6;

// ---- Index layout (operation 210), 12 columns ----------------------------------------------------------
// Columns 0 to 2 text, then three groups of (text, text, int). The generic
// meaning below is how the dialects that share code fill them.

inline constexpr int INDEX_NAME = 0;
inline constexpr int INDEX_TABLE = 1;
inline constexpr int INDEX_KIND = 2;    // "INDEX", "PRIMARY KEY", "FOREIGN KEY" ...
inline constexpr int INDEX_UNIQUE = 4;  // "UNIQUE" or "NONUNIQUE"
inline constexpr int INDEX_NO_NAME = 5; // int, 1 when the server generated the name
inline constexpr int INDEX_COLUMNS = 6; // column list
inline constexpr int INDEX_DDL = 9;     // the definition as DDL
inline constexpr int kIndexLayoutColumns = 12;
