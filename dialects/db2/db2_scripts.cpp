// The DB2 dialect's catalog readers (columns, parameters, permissions,
// dependencies, indexes and keys, key columns) and its object scripts.
//
// The three families (z/OS, iSeries, LUW) answer the same questions from
// different catalogs; their template queries return the same columns at the
// same positions, so one reader serves all three and only the few clauses
// one family lacks or spells its own way test the version level. Names the
// catalog gives are quoted wherever DB2 would not read them back as they
// are; texts the server keeps (defaults, check conditions, routine and view
// bodies) are written as the server wrote them, and remarks go into string
// literals with their apostrophes doubled.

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
#include "dialects/db2/dialect_db2.h"
#include "dialects/object_script.h"
#include "dialects/object_script_support.h"
#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using catalog_rows::EConvert;
using catalog_rows::SField;

// ---- Rows of the catalog queries ---------------------------------------------------------------------------

// Columns of a table or view (operation 200).
struct SColumnRow {
    CString name;
    // Empty, or a schema starting with SYS or QSYS, means a built-in type; any other schema marks
    // a distinct type, whose name keeps its case.
    CString type_schema;
    CString type;
    std::int32_t length = 0;
    std::int32_t scale = 0;
    // On z/OS a character default may arrive here as the bare value without quotes;
    // ProcessColumnRows adds them before the text goes into a script.
    CString default_text;
    CString nullable;
    CString identity;
    CString generated; // the generation code
    CString expression;
    CString remarks;
    // Code page 0 on a character column means FOR BIT DATA. The value -1 stands for "not given",
    // here and as the fallback in kColumnMap, so that a missing code page is not taken for binary
    // data.
    std::int32_t code_page = -1;
};
// The numbers are the column positions of the query's result, and they have to agree with the
// templates of all three families. Name, default and remarks are read without trimming, since
// blanks may belong to them; the code columns are trimmed so that comparisons with single letters
// hold.
constexpr SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name},
    {3, &SColumnRow::type_schema, EConvert::Trimmed},
    {4, &SColumnRow::type, EConvert::Trimmed},
    {5, &SColumnRow::length, EConvert::Integer},
    {6, &SColumnRow::scale, EConvert::Integer},
    {7, &SColumnRow::default_text},
    {8, &SColumnRow::nullable, EConvert::Trimmed},
    {9, &SColumnRow::identity, EConvert::Trimmed},
    {10, &SColumnRow::generated, EConvert::Trimmed},
    {11, &SColumnRow::expression, EConvert::Trimmed},
    {12, &SColumnRow::remarks},
    {13, &SColumnRow::code_page, EConvert::Integer, -1},
};

// Parameters of a routine (operations 201 and 202).
struct SParameterRow {
    // May be empty. ProcessParameterRows then makes up a name such as arg2 for the name cell but
    // keeps it out of the DDL text.
    CString name;
    CString type;
    std::int32_t length = 0;
    std::int32_t scale = 0;
    // P is an input, O an output and B both; R and C mark a row that describes the routine's
    // result instead of a parameter.
    CString row_type;
};
constexpr SField<SParameterRow> kParameterMap[] = {
    {1, &SParameterRow::name, EConvert::Trimmed},     {2, &SParameterRow::type, EConvert::Trimmed},
    {4, &SParameterRow::length, EConvert::Integer},   {5, &SParameterRow::scale, EConvert::Integer},
    {6, &SParameterRow::row_type, EConvert::Trimmed},
};

// Check constraints of a table (operation 10008), one row per column named.
struct SCheckRow {
    CString name;
    CString text;
    // A check over two columns arrives as two rows with the same name and text that differ here.
    // ProcessColumnRows counts them to tell a column check from a table check.
    CString column;
};
constexpr SField<SCheckRow> kCheckMap[] = {
    {1, &SCheckRow::name},
    {2, &SCheckRow::text, EConvert::Trimmed},
    {4, &SCheckRow::column},
};

// The identity attributes of a table's identity column (operation 10009).
struct SIdentityRow {
    // The limits and steps are kept as text and written back as they came, so a value too large
    // for a 32-bit integer loses nothing on the way.
    CString start;
    CString increment;
    CString minimum;
    CString maximum;
    CString cycle;
    std::int32_t cache = 0;
    CString order;
};
constexpr SField<SIdentityRow> kIdentityMap[] = {
    {1, &SIdentityRow::start, EConvert::Trimmed},   {2, &SIdentityRow::increment, EConvert::Trimmed},
    {4, &SIdentityRow::minimum, EConvert::Trimmed}, {5, &SIdentityRow::maximum, EConvert::Trimmed},
    {6, &SIdentityRow::cycle, EConvert::Trimmed},   {7, &SIdentityRow::cache, EConvert::Integer},
    {8, &SIdentityRow::order, EConvert::Trimmed},
};

// Index columns of a table (operation 10012); z/OS and iSeries end at column 10.
struct SIndexColumnRow {
    CString name;
    // D allows duplicates and U is unique. ProcessIndexRows turns U into its own letter I, since U
    // already stands for a unique constraint there.
    CString uniqueness;
    CString schema;
    CString column;
    CString order;
    // The first letter is the one tested: C clusters, X is an XML index, and D is a dimension
    // index that gets no script.
    CString index_type;
    CString reverse_scans;
    std::int32_t pct_free = 0;
    std::int32_t min_pct_used = 0;
    std::int32_t level2_pct_free = 0;
    CString page_split;
    CString compression;
};
// Columns 11 to 13 are optional because the shorter results end before them. The reader also tests
// the column count before it uses these three fields, so their initial values do not reach a
// script.
constexpr SField<SIndexColumnRow> kIndexColumnMap[] = {
    {1, &SIndexColumnRow::name},
    {2, &SIndexColumnRow::uniqueness, EConvert::Trimmed},
    {3, &SIndexColumnRow::schema},
    {4, &SIndexColumnRow::column},
    {6, &SIndexColumnRow::order, EConvert::Trimmed},
    {7, &SIndexColumnRow::index_type, EConvert::Trimmed},
    {8, &SIndexColumnRow::reverse_scans, EConvert::Trimmed},
    {9, &SIndexColumnRow::pct_free, EConvert::Integer},
    {10, &SIndexColumnRow::min_pct_used, EConvert::Integer},
    {.column = 11, .field = &SIndexColumnRow::level2_pct_free, .convert = EConvert::Integer, .optional = true},
    {.column = 12, .field = &SIndexColumnRow::page_split, .convert = EConvert::Trimmed, .optional = true},
    {.column = 13, .field = &SIndexColumnRow::compression, .convert = EConvert::Trimmed, .optional = true},
};

// Table storage of LUW (operation 10006).
struct SStorageRow {
    // R writes WITH RESTRICT ON DROP; other letters write nothing.
    CString drop_rule;
    CString tablespace;
    CString index_tablespace;
    CString long_tablespace;
    // Y captures changes, and L captures them with the long columns included.
    CString data_capture;
    CString log_attribute;
    std::int32_t pct_free = 0;
    CString append_mode;
    CString lock_size;
    CString volatile_mark;
    // R compresses rows, V compresses values and B does both, so B leads to two clauses in
    // AppendTableStorage.
    CString compression;
    // Not trimmed, as it is the user's own text; it ends up in a COMMENT ON TABLE statement after
    // the table.
    CString remarks;
};
constexpr SField<SStorageRow> kStorageMap[] = {
    {3, &SStorageRow::drop_rule, EConvert::Trimmed},        {6, &SStorageRow::tablespace, EConvert::Trimmed},
    {7, &SStorageRow::index_tablespace, EConvert::Trimmed}, {8, &SStorageRow::long_tablespace, EConvert::Trimmed},
    {9, &SStorageRow::data_capture, EConvert::Trimmed},     {11, &SStorageRow::log_attribute, EConvert::Trimmed},
    {12, &SStorageRow::pct_free, EConvert::Integer},        {13, &SStorageRow::append_mode, EConvert::Trimmed},
    {15, &SStorageRow::lock_size, EConvert::Trimmed},       {16, &SStorageRow::volatile_mark, EConvert::Trimmed},
    {18, &SStorageRow::compression, EConvert::Trimmed},     {21, &SStorageRow::remarks},
};

// A sequence (operation 10002).
struct SSequenceRow {
    // This value and the three after it stay text, so that a DECIMAL sequence with limits beyond
    // any integer type is scripted digit for digit.
    CString increment;
    CString start;
    CString maximum;
    CString minimum;
    CString cycle;
    // 0 is scripted as NO CACHE, and any other number as CACHE with that number.
    std::int32_t cache = 0;
    CString order;
    CString type;
    // Used for a DECIMAL or NUMERIC sequence alone; the integer types take no precision.
    CString precision;
};
constexpr SField<SSequenceRow> kSequenceMap[] = {
    {5, &SSequenceRow::increment, EConvert::Trimmed},  {6, &SSequenceRow::start, EConvert::Trimmed},
    {7, &SSequenceRow::maximum, EConvert::Trimmed},    {8, &SSequenceRow::minimum, EConvert::Trimmed},
    {9, &SSequenceRow::cycle, EConvert::Trimmed},      {10, &SSequenceRow::cache, EConvert::Integer},
    {11, &SSequenceRow::order, EConvert::Trimmed},     {13, &SSequenceRow::type, EConvert::Trimmed},
    {16, &SSequenceRow::precision, EConvert::Trimmed},
};

// A routine's attributes (operation 10007).
struct SRoutineRow {
    CString schema;
    CString name;
    CString specific_name;
    // Decides the shape of the script. Q means the text column holds the whole statement, and so
    // does N for a procedure; U is a function sourced on another one, and M a template.
    CString origin;
    // T is a table function, whose result rows become the column list of RETURNS TABLE.
    CString function_type;
    CString language;
    CString source_schema;
    CString source_specific;
    CString deterministic;
    CString external_action;
    CString null_call;
    CString scratchpad;
    // Kept as text and compared with "100", the default length that SCRATCHPAD stands for when no
    // number follows it.
    CString scratchpad_length;
    CString final_call;
    CString parallel;
    CString parameter_style;
    CString fenced;
    CString data_access;
    CString dbinfo;
    CString program_type;
    std::int32_t result_sets = 0;
    CString special_registers;
    CString federated;
    CString thread_safe;
    CString external_name;
    // Either the whole CREATE statement or, for an SQL routine on iSeries, the part that follows
    // the clauses. It is read untrimmed because its blanks and line ends are the user's source.
    CString text;
    CString wlm_environment;
};
// The gaps in the numbering are result columns the scripts do not use. GenerateRoutineDDL reads
// these rows with trimming off in the fetch, so the Trimmed entries are what cleans the codes,
// while the untrimmed names are cut by hand afterwards.
constexpr SField<SRoutineRow> kRoutineMap[] = {
    {1, &SRoutineRow::schema, EConvert::Trimmed},
    {2, &SRoutineRow::name},
    {4, &SRoutineRow::specific_name},
    {7, &SRoutineRow::origin, EConvert::Trimmed},
    {8, &SRoutineRow::function_type, EConvert::Trimmed},
    {10, &SRoutineRow::language, EConvert::Trimmed},
    {11, &SRoutineRow::source_schema, EConvert::Trimmed},
    {12, &SRoutineRow::source_specific},
    {13, &SRoutineRow::deterministic, EConvert::Trimmed},
    {14, &SRoutineRow::external_action, EConvert::Trimmed},
    {15, &SRoutineRow::null_call, EConvert::Trimmed},
    {18, &SRoutineRow::scratchpad, EConvert::Trimmed},
    {19, &SRoutineRow::scratchpad_length, EConvert::Trimmed},
    {20, &SRoutineRow::final_call, EConvert::Trimmed},
    {21, &SRoutineRow::parallel, EConvert::Trimmed},
    {22, &SRoutineRow::parameter_style, EConvert::Trimmed},
    {23, &SRoutineRow::fenced, EConvert::Trimmed},
    {24, &SRoutineRow::data_access, EConvert::Trimmed},
    {25, &SRoutineRow::dbinfo, EConvert::Trimmed},
    {26, &SRoutineRow::program_type, EConvert::Trimmed},
    {28, &SRoutineRow::result_sets, EConvert::Integer},
    {29, &SRoutineRow::special_registers, EConvert::Trimmed},
    {30, &SRoutineRow::federated, EConvert::Trimmed},
    {31, &SRoutineRow::thread_safe, EConvert::Trimmed},
    {45, &SRoutineRow::external_name, EConvert::Trimmed},
    {47, &SRoutineRow::text},
    {49, &SRoutineRow::wlm_environment, EConvert::Trimmed},
};

// A trigger (operation 10000).
struct STriggerRow {
    CString table_schema;
    CString table;
    CString timing;
    CString event;
    CString orientation;
    // On iSeries this is the triggered action alone and GenerateTriggerDDL builds a head for it;
    // for the other families it goes into the script as it stands.
    CString text;
    CString condition;
    // Filled from the same result column as the condition, but with the NotNull conversion. It
    // tells a NULL condition from one that is there, so WHEN is not written for a trigger without
    // a condition.
    bool has_condition = false;
};
constexpr SField<STriggerRow> kTriggerMap[] = {
    {3, &STriggerRow::table_schema, EConvert::Trimmed},
    {4, &STriggerRow::table},
    {5, &STriggerRow::timing, EConvert::Trimmed},
    {6, &STriggerRow::event, EConvert::Trimmed},
    {7, &STriggerRow::orientation, EConvert::Trimmed},
    {9, &STriggerRow::text},
    {11, &STriggerRow::condition},
    {11, &STriggerRow::has_condition, EConvert::NotNull},
};

// ---- Constants ----------------------------------------------------------------------------------------------

// Column flags of this dialect's column layout.
constexpr std::int32_t kFlagCharacterParameter = 0x8;
// Set while the catalog rows are copied and read back when the suffix is built, so the code page
// itself need not be kept in the data set.
constexpr std::int32_t kFlagForBitData = 0x800;
// Marks a procedure parameter of row type P. INOUT and OUT have flags and words of their own; an
// input has this flag and no word in the script.
constexpr std::int32_t kFlagInput = 0x1000;
// Marks the rows of a routine's result. GenerateRoutineDDL uses it to send them to RETURNS instead
// of the parameter list.
constexpr std::int32_t kFlagResult = 0x8000;

// Operation flags.
constexpr DWORD kWithResultRows = 0x10000;

// Column-layout cells this dialect uses for itself.
constexpr int kColumnGeneration = 8; // the generation code
// Holds the generation expression as the catalog gives it, from the first pass of
// ProcessColumnRows to the second, which appends it for columns that are not identities.
constexpr int kColumnExpression = 11;
// ReadTableColumns turns this cell into COMMENT ON COLUMN statements, as a column's remark has no
// place inside CREATE TABLE.
constexpr int kColumnRemarks = 13;

// The definition a key row of the index layout is built from.
struct SKeyDescription {
    CString name;
    CString type; // P, U, F; D, I, X (indexes); M
    // The server named it, so the script leaves the name out and lets the target server choose
    // one.
    bool generated = false;
    // Separates an index from a constraint of the same name: the later rows of the index query add
    // columns to the first kind and leave the second untouched.
    bool from_index = false;
    bool unique_index = false; // an index whose rule is not "D", XML indexes included
    // Name of the key that a foreign key points at. When it is empty, the referenced table's
    // primary key is taken instead.
    CString referenced_key;
    CString referenced_schema;
    CString referenced_table;
    CString delete_rule; // A no action, C cascade, N set null, R restrict, D set default
    CString update_rule; // A no action, R restrict
    CString schema;      // an index's own schema
    CString columns;
    // Columns carried by a unique index without being part of its key; kept apart because they go
    // into their own INCLUDE parenthesis.
    CString include;
    CString referenced_columns;
    // The clauses that follow the column list, gathered while the first row of the index is read;
    // each starts with a blank, so they can be appended as one piece.
    CString options;
};

// AppendXmlPatterns reads this result by position: 1 TYPEMODEL, 2 DATATYPE, 3 HASHED, 4 LENGTH and
// 6 PATTERN. A change in the select list has to be made there too. The query names a SYSCAT view,
// the catalog of the LUW family, which is why it is sent from level 3 on.
constexpr const char16_t* kXmlPatternQuery =
    u"SELECT TYPEMODEL, DATATYPE, HASHED, LENGTH, PATTERNID, PATTERN FROM SYSCAT.INDEXXMLPATTERNS WHERE INDSCHEMA = "
    u"'<:owner:>' and INDNAME = '<:object:>' WITH UR";

// The delete rules of a foreign key that are not the default (no action),
// and the query columns of a foreign key's rules.
constexpr std::pair<const char16_t*, const char16_t*> kDeleteRules[] = {
    {u"C", u" ON DELETE CASCADE"},
    {u"N", u" ON DELETE SET NULL"},
    {u"R", u" ON DELETE RESTRICT"},
    {u"D", u" ON DELETE SET DEFAULT"},
};
// A foreign key query with fewer columns carries no rules. The two rule fields then stay empty,
// and no ON DELETE or ON UPDATE clause is written.
constexpr int kReferenceRuleColumns = 6;

// The identity defaults left out of an identity's options.
constexpr std::int32_t kDefaultIdentityCache = 20;

// ---- Small helpers ------------------------------------------------------------------------------------------

bool StartsWith(const CString& text, char16_t letter) {
    // The emptiness test comes first because reading the first character of an empty text is not
    // allowed.
    return !text.IsEmpty() && text[0] == letter;
}

bool IsOneOf(const CString& text, const char16_t* letters) {
    // The length test matters: an empty text or a longer code such as "AE" matches none of the
    // letters, so callers need no check of their own.
    return text.GetLength() == 1 && IndexOfChar(letters, text[0]) >= 0;
}

void AppendJoined(CString& list, const char16_t* separator, const CString& item) {
    // The test is on the list and not on a counter, so the first item gets no separator in front:
    // "A" and then "B" with ", " give "A, B".
    if (!list.IsEmpty()) {
        list += separator;
    }
    list += item;
}

// A text for a '...' literal: its apostrophes doubled.
CString LiteralText(const CString& text) {
    CString literal(text);
    // O'Neil becomes O''Neil. The caller supplies the outer apostrophes, and the text must not
    // pass through here twice, or they would be doubled again.
    literal.Replace(u"'", u"''");
    return literal;
}

// The owner an object's queries name: its own, else its schema's.
SDbObject WithOwner(const SDbObject& object) {
    SDbObject owned = object;
    if (IsEmptyText(owned.owner)) {
        // The catalog queries filter by owner, and an object may come with its schema alone. The
        // change is made on a copy, so the caller's object stays as it was.
        owned.owner = owned.schema;
    }
    return owned;
}

// " (" length [, scale] ")" of a type; a LOB's length in its size unit.
CString LengthPart(const CString& type, std::int32_t length, std::int32_t scale) {
    CString part;
    // A zero length means the type takes none, so INTEGER gets no parenthesis. VARCHAR with 20
    // gives " (20)", and DECIMAL with 9 and 2 gives " (9,2)"; a scale of 0 is left out, as " (9)"
    // means the same.
    if (length == 0) {
        return part;
    }
    part += u" (";
    // Matches CLOB, BLOB and DBCLOB alike. The test for a positive length keeps a negative number
    // from turning into a huge one in the unsigned cast below.
    if (type.Find(u"LOB") >= 0 && length > 0) {
        KFixedString64 size;
        size.AppendSize(static_cast<std::uint32_t>(length));
        part += size.GetText();
    } else {
        AppendInt(part, length);
        if (scale != 0) {
            part += u',';
            AppendInt(part, scale);
        }
    }
    part += u')';
    return part;
}

// Y, N or anything else: the first clause, the second, or nothing.
void AppendChoice(CString& out, const CString& value, const char16_t* if_yes, const char16_t* if_no) {
    // An unknown or empty flag writes neither clause, so a catalog that lacks the column yields a
    // script without it instead of one that states a guess.
    if (value == CString(u"Y")) {
        AppendKeyword(out, if_yes);
    } else if (value == CString(u"N")) {
        AppendKeyword(out, if_no);
    }
}

void AppendDataAccess(CString& out, const CString& access) {
    // The four letters exclude each other. Any other value, an empty one included, adds no clause
    // and leaves the choice to the server's default.
    if (access == CString(u"C")) {
        AppendKeyword(out, u"\n\tCONTAINS SQL");
    } else if (access == CString(u"M")) {
        AppendKeyword(out, u"\n\tMODIFIES SQL DATA");
    } else if (access == CString(u"N")) {
        AppendKeyword(out, u"\n\tNO SQL");
    } else if (access == CString(u"R")) {
        AppendKeyword(out, u"\n\tREADS SQL DATA");
    }
}

// An external name as the CREATE statement takes it: a plain name (a z/OS
// load module) as it is; anything else ("library!function", a Java method,
// an iSeries program path) only as a string constant.
CString ExternalNameText(const CString& name) {
    // Small letters, dots, slashes and exclamation marks all fail the test: PAYROLL1 is written
    // bare, while mylib!pay becomes 'mylib!pay'. An empty name does not count as plain either.
    const bool plain = !name.IsEmpty() && std::all_of(name.View().begin(), name.View().end(), [](char16_t ch) {
        return (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' || ch == u'#' || ch == u'$' ||
               ch == u'@';
    });
    return plain ? name : CString(u"'") + LiteralText(name) + u"'";
}

SKeyDescription* FindDescription(std::vector<SKeyDescription>& descriptions, const CString& name) {
    // The pointer leads into the vector and is good until the next description is added, which may
    // move the elements. The callers use it within one row and do not keep it.
    for (SKeyDescription& description : descriptions) {
        if (description.name == name) {
            return &description;
        }
    }
    return nullptr;
}

} // namespace

// ---- Names and types ----------------------------------------------------------------------------------------

bool CDB2ServerScriptor::IsGeneratedName(const char16_t* name) const {
    const std::u16string_view text(TextOrEmpty(name));
    // A name of three characters or fewer cannot be the prefix SQL with digits after it, so it
    // counts as the user's own.
    if (text.size() <= 3) {
        return false;
    }
    const auto all_digits = [](std::u16string_view digits) {
        return !digits.empty() &&
               std::all_of(digits.begin(), digits.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
    };
    // Digits are asked for after the prefix so that a user's name is not lost: SQL090512143000
    // counts as generated, while SQLTEST is kept and scripted.
    if (text.substr(0, 3) == u"SQL" && all_digits(text.substr(3))) {
        return true;
    }
    if (AtISeriesLevel() && text.substr(0, 2) == u"Q_") {
        // The digits after the last underscore decide, so Q_MYLIB_ORDERS_00001 is generated and
        // Q_ORDERS is not. The search cannot fail, because the prefix Q_ has an underscore itself.
        const std::size_t last = text.rfind(u'_');
        return all_digits(text.substr(last + 1));
    }
    return false;
}

bool CDB2ServerScriptor::TypeHasLength(const CString& type, bool& character) {
    // These names set character as well as returning true. ProcessColumnRows relies on that for
    // quoting z/OS defaults and for FOR BIT DATA, neither of which applies to the graphic and
    // binary types below.
    for (const char16_t* name : {u"VARCHAR", u"CHAR", u"CHARACTER", u"CLOB"}) {
        if (EqualsNoCase(type, name)) {
            character = true;
            return true;
        }
    }
    // Set before the second list, so the caller gets a definite value even when the type has no
    // length at all.
    character = false;
    for (const char16_t* name : {u"BLOB", u"DBCLOB", u"BINARY", u"VARBINARY", u"GRAPHIC", u"VARGRAPHIC", u"DATALINK"}) {
        if (EqualsNoCase(type, name)) {
            return true;
        }
    }
    return false;
}

CString CDB2ServerScriptor::NormalizeTypeName(const CString& type_name) {
    // clang-format off
    static constexpr const char16_t* kSpellings[][2] = {
        {u"CHARACTER VARYING",                  u"VARCHAR"},
        {u"TIMESTMP",                           u"TIMESTAMP"},
        {u"CHARACTER LARGE OBJECT",             u"CLOB"},
        {u"DOUBLE PRECISION",                   u"DOUBLE"},
        {u"GRAPHIC VARYING",                    u"VARGRAPHIC"},
        {u"VARG",                               u"VARGRAPHIC"},
        {u"BINARY VARYING",                     u"VARBINARY"},
        {u"VARBIN",                             u"VARBINARY"},
        {u"DOUBLE-BYTE CHARACTER LARGE OBJECT", u"DBCLOB"},
    };
    // clang-format on
    for (const auto& spelling : kSpellings) {
        // The whole name has to match, so the order of the table does not matter and VARG does not
        // catch VARGRAPHIC. Names that are not listed come back unchanged, the distinct types
        // among them.
        if (EqualsNoCase(type_name, spelling[0])) {
            return CString(spelling[1]);
        }
    }
    return type_name;
}

// ---- Reading the operations ---------------------------------------------------------------------------------

namespace {

// Closes the command's cursor when a reader ends, also when the server's
// exception passes through it.
class KCursorGuard {
public:
    explicit KCursorGuard(CDbCommand* command) : m_command(command) {
    }
    ~KCursorGuard() {
        // A null command is allowed and means there is nothing to close; ReadOperationResult
        // passes one for operations that are not its own or did not run.
        if (m_command != nullptr) {
            m_command->CloseCursor();
        }
    }
    // Copying is ruled out, as two guards on one command would close its cursor twice, the first
    // time while the other scope may still be reading.
    KCursorGuard(const KCursorGuard&) = delete;
    KCursorGuard& operator=(const KCursorGuard&) = delete;

private:
    // Borrowed, not owned: the command has to outlive the guard.
    CDbCommand* m_command;
};

} // namespace

bool CDB2ServerScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool runs) {
    // These operations arrive with their query already run and their rows waiting. Permissions and
    // key columns are missing here because their readers run queries of their own and close each
    // cursor themselves.
    const bool own_reader = operation == OP_COLUMNS || operation == OP_PROCEDURE_PARAMETERS ||
                            operation == OP_FUNCTION_PARAMETERS || operation == OP_DEPENDENCIES ||
                            operation == OP_INDEX_LAYOUT;
    // Declared before the switch, so it lives until the reader has returned or thrown. For the
    // other operations it holds null and leaves the cursor to whoever reads it.
    const KCursorGuard guard(own_reader && runs ? command : nullptr);
    switch (operation) {
    case OP_COLUMNS:
        // When the query did not run there is nothing to read, and that counts as success with an
        // empty result.
        return !runs || ProcessColumnRows(command, object, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        return !runs || ProcessParameterRows(command, data_set, operation);
    case OP_PERMISSIONS:
        // A computed operation starts its own queries here, so the command itself is needed,
        // whatever runs says.
        if (command == nullptr) {
            return false;
        }
        if (AtISeriesLevel()) {
            return FetchISeriesPermissions(command, object, data_set);
        }
        return ProcessPermissionRows(command, object, data_set);
    case OP_DEPENDENCIES:
        return !runs || ProcessDependencyRows(command, data_set);
    case OP_INDEX_LAYOUT:
        return !runs || ProcessIndexRows(command, object, data_set);
    case OP_KEY_COLUMNS:
        return command != nullptr && ProcessKeyColumnRows(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

// The common path of the follow-up queries: it looks up the text for the operation, runs it and
// calls read once for each row while that row is current. It returns false when the level has no
// query, the server refuses it or an exception ends it. Rows already handed to read before an
// exception stay with the caller. The command must have no open result that is still needed.
bool CDB2ServerScriptor::RunRowsQuery(CDbCommand* command, const SDbObject& object, int operation,
                                      const std::function<void()>& read, bool trim) {
    if (command == nullptr) {
        return false;
    }
    const char16_t* query = GetObjectQuery(WithOwner(object), operation);
    // A level whose cell in the operation table is 0 ends here. The caller sees the same false as
    // for a refused query; ProcessIndexRows looks again at the query text to tell the two apart.
    if (IsEmptyText(query)) {
        return false;
    }
    // Copied so that the text can be changed below without touching what GetObjectQuery returned.
    CString text(query);
    if (operation == OP_DB2_IDENTITY && AtZosLevel() && !CurrentSchemaSupported) {
        // The oldest z/OS catalogs have no PRECISION column.
        text.Replace(u"PRECISION", u"0");
    }
    bool ran = false;
    try {
        ran = command->Execute(text, 0);
        if (ran) {
            while (command->FetchRow(trim)) {
                read();
            }
        }
    } catch (const DBException&) {
        // The exception stops here because many of these queries are extras: a login that may not
        // read one view can still get the rest of a script.
        ran = false;
    }
    // Outside the try block, so the cursor is closed on success, on refusal and after an exception
    // alike, and the next query can use the same command.
    command->CloseCursor();
    return ran;
}

// ---- Columns ------------------------------------------------------------------------------------------------

namespace {

// A check of the table: its first column, and how many more it names.
struct SCheck {
    CString name;
    CString text;
    CString column;
    bool generated = false;
    // Counts rows naming a column other than the first one. Above 0, the check spans several
    // columns and belongs to the table.
    int more_columns = 0;
    // Set once the check is written at its column, so the closing loop does not write it a second
    // time for the table.
    bool used = false;
};

} // namespace

// Works in two passes. The first copies the catalog rows into the data set and settles type,
// length, default and flags; the second writes each column's DDL type and suffix from those cells,
// with the table's checks and identity attributes fetched in between or on the way. Checks that
// fit no single column go into one cell of the first row.
bool CDB2ServerScriptor::ProcessColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    // The rows are read whole and the query is ended before anything else, because the checks and
    // the identity attributes are fetched through the same command.
    const std::vector<SColumnRow> columns = catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap, this);
    EndCatalogQuery(command);
    for (const SColumnRow& column : columns) {
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        CString type = NormalizeTypeName(column.type);
        std::int32_t length = 0;
        std::int32_t scale = 0;
        bool character = false;
        if (TypeHasLength(type, character)) {
            // Length stays 0 for types outside these branches, although the catalog reports a
            // storage size for them; an INTEGER would otherwise come out as INTEGER (4).
            length = column.length;
        } else if (EqualsNoCase(type, u"DECIMAL") || EqualsNoCase(type, u"NUMERIC")) {
            length = column.length;
            scale = column.scale;
        } else if (AtISeriesLevel() && EqualsNoCase(type, u"FLOAT") && (column.length == 4 || column.length == 8)) {
            // The catalog reports both under the one name FLOAT, and the byte length tells them
            // apart: 4 is REAL and 8 is DOUBLE.
            type = column.length == 4 ? u"REAL" : u"DOUBLE";
        }
        std::int32_t flags = 0;
        // A distinct type keeps the case it was created with.
        const bool user_type = !column.type_schema.IsEmpty() && !HasPrefixNoCase(u"SYS", column.type_schema) &&
                               !HasPrefixNoCase(u"QSYS", column.type_schema);
        if (user_type) {
            flags |= COLUMN_FLAG_USER_TYPE;
        } else {
            // Built-in names are keywords and follow the keyword case setting. A distinct type is
            // an identifier, so changing its case could name another type.
            type = InKeywordCase(type);
        }
        data_set.SetText(row, COLDESC_TYPE, type);
        data_set.SetInt(row, COLDESC_LENGTH, length);
        data_set.SetInt(row, COLDESC_SCALE, scale);
        if (!column.default_text.IsEmpty()) {
            CString default_text = column.default_text;
            // Only z/OS keeps a character default as the bare value; the
            // other catalogs keep the default as it was written (a quoted
            // constant, or a special register that quotes would turn into
            // text).
            if (character && AtZosLevel() && !StartsWith(default_text, u'\'')) {
                // A bare N/A becomes 'N/A' and O'Neil becomes 'O''Neil'. A text that already
                // starts with an apostrophe is taken as a finished constant.
                default_text = CString(u"'") + LiteralText(default_text) + u"'";
            }
            data_set.SetText(row, COLDESC_DEFAULT, default_text);
            flags |= COLUMN_FLAG_HAS_DEFAULT;
        }
        // Asked for character types alone, since a number column may also report 0 without being
        // bit data.
        if (character && column.code_page == 0) {
            flags |= kFlagForBitData;
        }
        // Anything but a plain Y counts as NOT NULL, an empty value included.
        if (column.nullable != CString(u"Y")) {
            flags |= COLUMN_FLAG_NOT_NULL;
        }
        if (column.identity == CString(u"Y")) {
            flags |= COLUMN_FLAG_IDENTITY;
        }
        data_set.SetText(row, kColumnGeneration, column.generated);
        if (AtZosLevel() && (flags & COLUMN_FLAG_NOT_NULL) != 0 &&
            (StartsWith(column.generated, u'B') || StartsWith(column.generated, u'Y'))) {
            // Such a column has a system default without any text: the flag is set here although
            // the default cell stays empty, and the suffix gets WITH DEFAULT below.
            flags |= COLUMN_FLAG_HAS_DEFAULT;
        }
        data_set.SetInt(row, COLDESC_FLAGS, flags);
        data_set.SetText(row, kColumnExpression, column.expression);
        data_set.SetText(row, kColumnRemarks, column.remarks);
    }
    // A caller that wants the bare columns stops here with the DDL type filled in, which saves the
    // queries for checks and identity. ReadTableColumns clears the flag because a table script
    // needs the suffixes.
    if ((OperationFlags & SCRIPT_PLAIN_COLUMNS) != 0) {
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            const CString type(TextOrEmpty(data_set.GetText(row, COLDESC_TYPE)));
            data_set.SetText(row, COLDESC_DDL_TYPE,
                             type + LengthPart(type, data_set.GetIntOrZero(row, COLDESC_LENGTH),
                                               data_set.GetIntOrZero(row, COLDESC_SCALE)));
        }
        return true;
    }

    std::vector<SCheck> checks;
    RunRowsQuery(command, object, OP_DB2_TABLE_CHECKS, [&] {
        SCheckRow row;
        catalog_rows::ReadRecord<SCheckRow>(*command, kCheckMap, row, this);
        for (SCheck& check : checks) {
            if (check.name == row.name) {
                // A second row with the same column does not count. AMOUNT alone leaves 0 and the
                // check goes to that column; START_DAY followed by END_DAY gives 1 and makes it a
                // table check.
                if (check.column != row.column) {
                    ++check.more_columns;
                }
                // Leaves the callback for this row, not the method; the next row follows.
                return;
            }
        }
        checks.push_back({row.name, row.text, row.column, IsGeneratedName(row.name), 0, false});
    });

    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const CString name(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
        const CString type(TextOrEmpty(data_set.GetText(row, COLDESC_TYPE)));
        data_set.SetText(row, COLDESC_DDL_TYPE,
                         type + LengthPart(type, data_set.GetIntOrZero(row, COLDESC_LENGTH),
                                           data_set.GetIntOrZero(row, COLDESC_SCALE)));
        // From here on the data set is the source: the flags set in the first pass stand in for
        // the catalog's letters.
        const std::int32_t flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
        const bool not_null = (flags & COLUMN_FLAG_NOT_NULL) != 0;
        CString suffix;
        // The suffix is built in the order of the statement. FOR BIT DATA belongs to the type and
        // so has to come first, before NOT NULL and the rest.
        if ((flags & kFlagForBitData) != 0) {
            AppendKeyword(suffix, u" FOR BIT DATA");
        }
        if (not_null) {
            AppendKeyword(suffix, u" NOT NULL");
        }
        for (SCheck& check : checks) {
            // A check that names a second column is left for the table, since a column's own check
            // may refer to that column alone.
            if (check.used || check.more_columns > 0 || check.column != name) {
                continue;
            }
            // A generated name is dropped, so the script reads CHECK (QTY > 0) instead of carrying
            // a name such as SQL090512143000 to another database.
            if (!check.generated) {
                AppendKeyword(suffix, u" CONSTRAINT ");
                suffix += QuoteIdentifier(check.name.View(), u'\0');
            }
            AppendKeyword(suffix, u" CHECK (");
            suffix += check.text;
            suffix += u')';
            check.used = true;
        }
        const char16_t* default_text = data_set.GetText(row, COLDESC_DEFAULT);
        if (!IsEmptyText(default_text)) {
            AppendKeyword(suffix, u" DEFAULT ");
            suffix += default_text;
        }
        const CString code(TextOrEmpty(data_set.GetText(row, kColumnGeneration)));
        if (AtZosLevel()) {
            // B stands for a system default whether or not the column allows nulls, while Y does
            // so for a NOT NULL column only; a nullable Y column gets no clause.
            if (code == CString(u"B") || (code == CString(u"Y") && not_null)) {
                AppendKeyword(suffix, u" WITH DEFAULT");
            } else if (code == CString(u"L")) {
                AppendKeyword(suffix, u" AS SECURITY LABEL");
            }
        }
        const bool identity = (flags & COLUMN_FLAG_IDENTITY) != 0;
        if (identity || !code.IsEmpty()) {
            if (IsOneOf(code, u"AEI")) {
                // The letter E gives this clause and the timestamp clause below, together
                // GENERATED ALWAYS FOR EACH ROW ON UPDATE AS ROW CHANGE TIMESTAMP; F does the same
                // with BY DEFAULT, and T gives the timestamp part without a GENERATED.
                AppendKeyword(suffix, u" GENERATED ALWAYS");
            } else if (IsOneOf(code, u"DFJ")) {
                AppendKeyword(suffix, u" GENERATED BY DEFAULT");
            }
            if (IsOneOf(code, u"EFT")) {
                AppendKeyword(suffix, u" FOR EACH ROW ON UPDATE AS ROW CHANGE TIMESTAMP");
            }
        }
        if (identity) {
            bool first = true;
            RunRowsQuery(command, object, OP_DB2_IDENTITY, [&] {
                // One identity column takes one set of attributes, so further rows are fetched but
                // passed over.
                if (!first) {
                    return;
                }
                first = false;
                SIdentityRow attributes;
                catalog_rows::ReadRecord<SIdentityRow>(*command, kIdentityMap, attributes, this);
                CString options;
                const auto option = [&options](const char16_t* words, const CString& value) {
                    AppendKeyword(options, words);
                    options += value;
                };
                // The value 1 is the default and is left out here and for the increment. A start
                // of 100 with an increment of 1 and a cache of 20 gives AS IDENTITY (START WITH
                // 100).
                if (!attributes.start.IsEmpty() && attributes.start != CString(u"1")) {
                    option(u" START WITH ", attributes.start);
                }
                if (!attributes.increment.IsEmpty() && attributes.increment != CString(u"1")) {
                    option(u" INCREMENT BY ", attributes.increment);
                }
                if (!attributes.minimum.IsEmpty() && attributes.minimum != CString(u"1")) {
                    option(u" MINVALUE ", attributes.minimum);
                }
                if (!attributes.maximum.IsEmpty() && attributes.maximum != CString(u"65535") &&
                    attributes.maximum != CString(u"2147483647")) {
                    option(u" MAXVALUE ", attributes.maximum);
                }
                if (attributes.cycle == CString(u"Y")) {
                    AppendKeyword(options, u" CYCLE");
                }
                if (attributes.cache != kDefaultIdentityCache && attributes.cache != 0) {
                    CString cache;
                    AppendInt(cache, attributes.cache);
                    option(u" CACHE ", cache);
                }
                if (attributes.order == CString(u"Y")) {
                    AppendKeyword(options, u" ORDER");
                }
                AppendKeyword(suffix, u" AS IDENTITY");
                if (!options.IsEmpty()) {
                    suffix += u" (";
                    // Each option begins with a blank, and Mid(1) drops the first one, so the list
                    // opens with "(START WITH" and not with "( START WITH".
                    suffix += options.Mid(1);
                    suffix += u')';
                }
            });
        } else {
            // An identity has no expression, so this is read for the other columns only. The text
            // goes in as the catalog keeps it, behind the GENERATED clause.
            const char16_t* expression = data_set.GetText(row, kColumnExpression);
            if (!IsEmptyText(expression)) {
                suffix += u' ';
                suffix += expression;
            }
        }
        const char16_t* column_checks = data_set.GetText(row, COLDESC_CHECKS);
        if (!IsEmptyText(column_checks)) {
            suffix += u' ';
            suffix += column_checks;
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }

    // What is left are checks over several columns and those whose column is not among the rows.
    // They are joined with a comma and a line break, ready to stand as lines of the table body.
    CString table_checks;
    for (const SCheck& check : checks) {
        if (check.used) {
            continue;
        }
        CString text;
        if (!check.generated) {
            AppendKeyword(text, u"CONSTRAINT ");
            text += QuoteIdentifier(check.name.View(), u'\0');
            text += u' ';
        }
        AppendKeyword(text, u"CHECK (");
        text += check.text;
        text += u')';
        AppendJoined(table_checks, u",\n\t", text);
    }
    // The checks belong to the table, but the data set has rows for columns only, so the first row
    // carries them all. Without a row there is no place for them.
    if (!table_checks.IsEmpty() && data_set.GetRowCount() > 0) {
        data_set.SetText(0, COLDESC_TABLE_CHECKS, table_checks);
    }
    return true;
}

// ---- Parameters ---------------------------------------------------------------------------------------------

bool CDB2ServerScriptor::ProcessParameterRows(CDbCommand* command, SDBDataSet& data_set, int operation) {
    const std::vector<SParameterRow> parameters =
        catalog_rows::ReadRecords<SParameterRow>(*command, kParameterMap, this);
    EndCatalogQuery(command);
    int number = 0;
    for (const SParameterRow& parameter : parameters) {
        // Counts before result rows are skipped, so a made-up name gives the position in the
        // catalog's list. If a result row comes first and is left out, an unnamed parameter after
        // it is still called arg2.
        ++number;
        std::int32_t flags = 0;
        if (IsOneOf(parameter.row_type, u"RC")) {
            // Lists of parameters leave the result rows out. GenerateRoutineDDL asks for them with
            // this flag, because it needs them for RETURNS.
            if ((OperationFlags & kWithResultRows) == 0) {
                continue;
            }
            flags |= kFlagResult;
        }
        const int row = data_set.AddRow();
        CString name = parameter.name;
        if (name.IsEmpty()) {
            name = u"arg";
            AppendInt(name, number);
        }
        data_set.SetText(row, COLDESC_NAME, name);
        const CString type = NormalizeTypeName(parameter.type);
        data_set.SetText(row, COLDESC_TYPE, type);
        data_set.SetText(row, COLDESC_DEFAULT, u"");
        bool character = false;
        CString text = type;
        if (TypeHasLength(type, character)) {
            // The scale is passed as 0 because none of these types has one.
            text += LengthPart(type, parameter.length, 0);
        } else if (EqualsNoCase(type, u"DECIMAL") || EqualsNoCase(type, u"NUMERIC")) {
            // Unlike LengthPart, this writes the scale even when it is 0, so a parameter reads
            // DECIMAL (9,0).
            text += u" (";
            AppendInt(text, parameter.length);
            text += u',';
            AppendInt(text, parameter.scale);
            text += u')';
        }
        if (character) {
            flags |= kFlagCharacterParameter;
        }
        // The test is on the catalog's name and not on the made-up one. An unnamed result
        // therefore stays a bare type, as RETURNS needs it, while a named result column of a table
        // function keeps its name in front.
        if (!parameter.name.IsEmpty()) {
            text = QuoteIdentifier(parameter.name.View(), u'\0') + u" " + text;
        }
        // Stored before the direction is added: this cell reads TOTAL DECIMAL (9,2) while the
        // suffix cell below reads OUT TOTAL DECIMAL (9,2).
        data_set.SetText(row, COLDESC_DDL_TYPE, text);
        // Functions get no direction words or flags, because their parameters are inputs.
        if (operation == OP_PROCEDURE_PARAMETERS) {
            if (parameter.row_type == CString(u"B")) {
                text = InKeywordCase(CString(u"INOUT ")) + text;
                flags |= COLUMN_FLAG_INPUT_OUTPUT;
            } else if (parameter.row_type == CString(u"O")) {
                text = InKeywordCase(CString(u"OUT ")) + text;
                flags |= COLUMN_FLAG_OUTPUT;
            } else if (parameter.row_type == CString(u"P")) {
                flags |= kFlagInput;
            }
        }
        data_set.SetInt(row, COLDESC_FLAGS, flags);
        data_set.SetText(row, COLDESC_DDL_SUFFIX, text);
    }
    return true;
}

// ---- Permissions --------------------------------------------------------------------------------------------

namespace {

void AddPermission(SDBDataSet& data_set, const char16_t* action, const CString& grantee, const CString& columns,
                   const CString& grantor, bool grant_option) {
    const int row = data_set.AddRow();
    data_set.SetText(row, PERM_KIND, InKeywordCase(CString(u"GRANT")));
    // The action passes through the keyword case, while grantee and grantor are names and stay as
    // the catalog gives them.
    data_set.SetText(row, PERM_ACTION, InKeywordCase(CString(action)));
    data_set.SetText(row, PERM_GRANTEE, grantee);
    data_set.SetText(row, PERM_COLUMNS, columns);
    data_set.SetText(row, PERM_GRANTOR, grantor);
    data_set.SetInt(row, PERM_GRANT_OPTION, grant_option ? 1 : 0);
}

} // namespace

// Tables and views take two queries, whole-table privileges and then column privileges; routines
// take one. Other types add no rows and still succeed, and so does a query the server refuses,
// which leaves its part of the list empty.
bool CDB2ServerScriptor::ProcessPermissionRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const OBJECT_TYPE type = object.GetObjectType();
    if (type == OBJ_TABLE || type == OBJ_VIEW) {
        static constexpr const char16_t* kAuthorities[] = {u"SELECT",     u"INSERT",  u"UPDATE", u"DELETE",
                                                           u"REFERENCES", u"CONTROL", u"ALTER",  u"INDEX"};
        constexpr int kFirstAuthority = 6;
        RunRowsQuery(command, object, OP_DB2_TABLE_PRIVILEGES, [&] {
            const CString grantee = catalog_values::Text(*command, 1);
            const CString grantor = catalog_values::Text(*command, 4);
            for (int index = 0; index < static_cast<int>(std::size(kAuthorities)); ++index) {
                // The order of kAuthorities has to match the result columns, starting at 6: index
                // 0 reads column 6 for SELECT, and index 3 reads column 9 for DELETE.
                const CString value = catalog_values::Text(*command, kFirstAuthority + index);
                // G is held with the grant option and Y without it; any other letter means the
                // privilege is not held and adds no row.
                if (value == CString(u"G") || value == CString(u"Y")) {
                    AddPermission(data_set, kAuthorities[index], grantee, CString(), grantor, value == CString(u"G"));
                }
            }
        });
        // The operation table has no column privilege query below level 3.
        if (VersionLevel >= 3) {
            CString last_grantable;
            CString last_privilege;
            CString last_grantee;
            int last_row = -1;
            RunRowsQuery(command, object, OP_DB2_COLUMN_PRIVILEGES, [&] {
                const CString grantable = catalog_values::Text(*command, 1);
                const CString privilege = catalog_values::Text(*command, 2);
                const CString grantee = catalog_values::Text(*command, 3);
                const CString column = catalog_values::Text(*command, 5);
                const CString quoted = column.IsEmpty() ? CString() : QuoteIdentifier(column.View(), u'\0');
                // The query gives a row per column, and neighbours with the same privilege, grant
                // option and grantee are folded into one: rows for NAME and CITY become a single
                // UPDATE with "NAME, CITY". Only the row before is compared, so this relies on the
                // query's order.
                if (last_row >= 0 && grantable == last_grantable && privilege == last_privilege &&
                    EqualsNoCase(grantee, last_grantee)) {
                    CString columns(TextOrEmpty(data_set.GetText(last_row, PERM_COLUMNS)));
                    AppendJoined(columns, u", ", quoted);
                    data_set.SetText(last_row, PERM_COLUMNS, columns);
                    return;
                }
                const char16_t* action = privilege == CString(u"R") ? u"REFERENCES" : u"UPDATE";
                AddPermission(data_set, action, grantee, quoted, catalog_values::Text(*command, 6),
                              grantable != CString(u"N"));
                // Remembers where the new permission was added, so the next rows can extend its
                // column list.
                last_row = data_set.GetRowCount() - 1;
                last_grantable = grantable;
                last_privilege = privilege;
                last_grantee = grantee;
            });
        }
        return true;
    }
    if (type == OBJ_PROCEDURE || type == OBJ_FUNCTION) {
        RunRowsQuery(command, object, OP_DB2_ROUTINE_PRIVILEGES, [&] {
            // Routines have the single privilege EXECUTE, so one column with the same letters G
            // and Y is enough.
            const CString value = catalog_values::Text(*command, 5);
            if (value == CString(u"G") || value == CString(u"Y")) {
                AddPermission(data_set, u"EXECUTE", catalog_values::Text(*command, 1), CString(),
                              catalog_values::Text(*command, 6), value == CString(u"G"));
            }
        });
    }
    return true;
}

bool CDB2ServerScriptor::FetchISeriesPermissions(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const OBJECT_TYPE type = object.GetObjectType();
    const int operation = (type == OBJ_TABLE || type == OBJ_VIEW) ? OP_DB2_TABLE_PRIVILEGES : OP_DB2_ROUTINE_PRIVILEGES;
    const char16_t* query = GetObjectQuery(WithOwner(object), operation);
    if (IsEmptyText(query)) {
        // A level without a query has no permissions to show, which is no error.
        return true;
    }
    bool read = false;
    try {
        // The rows are left to ReadPermissionRows instead of being unpacked from letter columns.
        // In contrast to ProcessPermissionRows, a refused query is reported to the caller as
        // false.
        read = command->Execute(query, 0) && ReadPermissionRows(command, data_set);
    } catch (const DBException&) {
        read = false;
    }
    command->CloseCursor();
    return read;
}

// ---- Dependencies -------------------------------------------------------------------------------------------

bool CDB2ServerScriptor::ProcessDependencyRows(CDbCommand* command, SDBDataSet& data_set) {
    constexpr int kNameColumn = 0;
    constexpr int kKindColumn = 1;
    bool dependents_started = false;
    bool references_started = false;
    const auto heading = [&data_set](const char16_t* text) {
        // Writes an empty row, the heading in the kind column and another empty row, so the two
        // sections stand apart in the grid.
        data_set.AddRow();
        data_set.SetText(data_set.AddRow(), kKindColumn, text);
        data_set.AddRow();
    };
    while (command->FetchRow(/*trim=*/true)) {
        // Column 4 sorts a row into its section: 0 is an object this one refers to, anything else
        // an object that depends on it. A heading appears when the first row of its kind does, so
        // an empty section shows none.
        const bool dependent = catalog_values::WholeNumber(*command, 4, 0) != 0;
        if (dependent && !dependents_started) {
            dependents_started = true;
            heading(u"Dependents");
        } else if (!dependent && !references_started) {
            references_started = true;
            heading(u"References");
        }
        CString name = catalog_values::Text(*command, 1);
        // The schema may be a blank-padded CHAR column; trimming it keeps the padding from
        // standing in front of the dot.
        name.Trim();
        name += u'.';
        name += catalog_values::Text(*command, 2);
        const CString letter = catalog_values::Text(*command, 3).Trim();
        // clang-format off
        static constexpr const char16_t* kKinds[][2] = {
            {u"A", u"Alias"},     {u"F", u"Function or Procedure"}, {u"G", u"Trigger"},
            {u"I", u"Index"},     {u"N", u"Nickname"},              {u"P", u"Package"},
            {u"R", u"Structured type"}, {u"S", u"Materialized table"}, {u"T", u"Table"},
            {u"V", u"View"},      {u"W", u"Typed View"},
        };
        // clang-format on
        const char16_t* kind = u"";
        // A letter that is not in the table leaves the kind empty, and the object is listed all
        // the same.
        for (const auto& entry : kKinds) {
            if (letter == CString(entry[0])) {
                kind = entry[1];
            }
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, kNameColumn, name);
        data_set.SetText(row, kKindColumn, kind);
    }
    EndCatalogQuery(command);
    return true;
}

// ---- Indexes and keys ---------------------------------------------------------------------------------------

// The constraints come first, one row each; their referenced tables and
// their columns follow from two further queries. The index rows come one
// per column: the first row of a name starts an index and the others add
// their columns. The descriptions are written out whole once gathered.
bool CDB2ServerScriptor::ProcessIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const DWORD flags = OperationFlags;
    const SDbObject table = WithOwner(object);
    std::vector<SKeyDescription> descriptions;
    while (command->FetchRow(/*trim=*/true)) {
        // The reference is good until the next row adds another element, so it is used within this
        // pass only.
        SKeyDescription& added = descriptions.emplace_back();
        added.name = catalog_values::Text(*command, 1);
        added.type = catalog_values::Text(*command, 2).Trim();
        added.generated = IsGeneratedName(added.name);
    }
    // The command has to be free here, since up to three further queries and one more for each
    // foreign key run on it.
    EndCatalogQuery(command);
    const auto quoted = [this](const CString& name) { return QuoteIdentifier(name.View(), u'\0'); };
    // A refused query fails the keys as a whole: going on would write keys
    // and indexes with empty column lists, "PRIMARY KEY ()", that look like
    // a script but cannot run. A level without the query reads nothing.
    const auto read_all = [&](const SDbObject& of, int operation, const std::function<void()>& read) {
        // True when the rows were read, and also when the level has no query for the operation.
        // What is left as false is a query that exists but failed, and that ends the whole
        // reading.
        return RunRowsQuery(command, of, operation, read) || IsEmptyText(GetObjectQuery(WithOwner(of), operation));
    };

    // The three steps run in this order, and the first failure skips the rest. The index step has
    // to be last: it tells a new index from one that belongs to a constraint by looking for the
    // name among the constraints already gathered.
    const bool read =
        read_all(table, OP_DB2_TABLE_FOREIGN_KEYS,
                 [&] {
                     SKeyDescription* key = FindDescription(descriptions, catalog_values::Text(*command, 1));
                     if (key != nullptr) {
                         key->referenced_key = catalog_values::Text(*command, 2);
                         key->referenced_schema = catalog_values::Text(*command, 3).Trim();
                         key->referenced_table = catalog_values::Text(*command, 4);
                         // Checked on the live result, because not every family's query has to
                         // return the two rule columns.
                         if (command->GetColumnCount() >= kReferenceRuleColumns) {
                             key->delete_rule = catalog_values::Text(*command, 5).Trim();
                             key->update_rule = catalog_values::Text(*command, 6).Trim();
                         }
                     }
                 }) &&
        read_all(table, OP_DB2_KEY_COLUMNS,
                 [&] {
                     SKeyDescription* key = FindDescription(descriptions, catalog_values::Text(*command, 1));
                     if (key != nullptr) {
                         // The columns are joined in the order of the rows, which is the order the
                         // key gets in the script.
                         AppendJoined(key->columns, u", ", quoted(catalog_values::Text(*command, 2)));
                     }
                 }) &&
        read_all(table, OP_DB2_INDEX_COLUMNS, [&] {
            SIndexColumnRow row;
            catalog_rows::ReadRecord<SIndexColumnRow>(*command, kIndexColumnMap, row, this);
            const int columns = command->GetColumnCount();
            CString column = quoted(row.column);
            if (row.order == CString(u"D")) {
                AppendKeyword(column, u" DESC");
            }
            SKeyDescription* index = FindDescription(descriptions, row.name);
            // A known name is either an index begun by an earlier row, which takes one more
            // column, or a constraint. In the second case the index is the one behind the
            // constraint, and the row is dropped: the constraint PK_ORDERS brings its index along,
            // and a CREATE INDEX of that name would clash with it.
            if (index != nullptr) {
                if (index->from_index) {
                    // An INCLUDE column goes to its own list and is written without DESC, as it
                    // has no order.
                    AppendJoined(row.order == CString(u"I") ? index->include : index->columns, u", ",
                                 row.order == CString(u"I") ? quoted(row.column) : column);
                }
                return;
            }
            // Nothing is added to the descriptions, so the further rows of such an index reach
            // this test again and are dropped as well.
            if (StartsWith(row.index_type, u'D')) {
                return; // the server's own dimension indexes
            }
            SKeyDescription& added = descriptions.emplace_back();
            added.name = row.name;
            added.from_index = true;
            // A unique index becomes I, because U in this field means a UNIQUE constraint and
            // would be scripted as one.
            added.type = row.uniqueness == CString(u"U") ? CString(u"I") : row.uniqueness;
            // Taken from the catalog's own letter before an XML index replaces the type with X, as
            // its uniqueness could not be told afterwards.
            added.unique_index = row.uniqueness != CString(u"D");
            if (StartsWith(row.index_type, u'X')) {
                added.type = u"X";
            }
            added.columns = column;
            added.schema = row.schema;
            added.schema.Trim();
            CString& options = added.options;
            const auto number = [&options](const char16_t* words, std::int32_t value) {
                // A value of 0 or below means the catalog has none to give, so the clause is left
                // out and the server's default applies.
                if (value > 0) {
                    AppendKeyword(options, words);
                    AppendInt(options, value);
                }
            };
            if (StartsWith(row.index_type, u'C')) {
                AppendKeyword(options, u" CLUSTER");
            }
            number(u" PCTFREE ", row.pct_free);
            number(u" MINPCTUSED ", row.min_pct_used);
            if (row.reverse_scans == CString(u"Y")) {
                AppendKeyword(options, u" ALLOW REVERSE SCANS");
            }
            // The two fields used here come from columns 11 and 12, so at least 12 columns are
            // needed; the compression below comes from column 13 and has its own test.
            if (columns > 11) {
                number(u" LEVEL2PCTFREE ", row.level2_pct_free);
                if (row.page_split == CString(u"H")) {
                    AppendKeyword(options, u" PAGE SPLIT HIGH");
                } else if (row.page_split == CString(u"L")) {
                    AppendKeyword(options, u" PAGE SPLIT LOW");
                }
            }
            if (columns > 12 && row.compression == CString(u"Y")) {
                AppendKeyword(options, u" COMPRESS YES");
            }
        });
    if (!read) {
        return false;
    }

    // A foreign key names the key it references; its columns are that key's.
    for (SKeyDescription& key : descriptions) {
        // The other kinds refer to no table. A foreign key whose target was not found is passed
        // over too, since there would be no table to ask.
        if (key.type != CString(u"F") || key.referenced_table.IsEmpty()) {
            continue;
        }
        SDbObject referenced = table;
        referenced.owner = key.referenced_schema;
        // Both are replaced: the queries go by the owner, and WithOwner falls back on the schema
        // when the owner is empty. Leaving either one would ask in the schema of the table being
        // scripted.
        referenced.schema = key.referenced_schema;
        referenced.name = key.referenced_table;
        const bool referenced_read = read_all(referenced, OP_DB2_KEY_COLUMNS, [&] {
            const CString name = catalog_values::Text(*command, 1);
            // With a key name the rows of that key are taken. Without one, the rows marked P are,
            // so that REFERENCES lists the primary key of the other table.
            const bool of_key = key.referenced_key.IsEmpty() ? catalog_values::Text(*command, 3).Trim() == CString(u"P")
                                                             : name == key.referenced_key;
            if (of_key) {
                AppendJoined(key.referenced_columns, u", ", quoted(catalog_values::Text(*command, 2)));
            }
        });
        if (!referenced_read) {
            return false;
        }
    }

    const bool with_owner = (flags & SCRIPT_WITH_OWNER) != 0;
    // All queries but the XML patterns are done by now, so a failure above leaves no half-written
    // keys in the data set.
    for (const SKeyDescription& key : descriptions) {
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, key.name);
        data_set.SetText(row, INDEX_TABLE, table.name);
        // Tells the reader of the layout that the name in the first cell is the server's and does
        // not appear in the DDL.
        data_set.SetInt(row, INDEX_NO_NAME, key.generated ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, key.columns);
        CString ddl;
        if (key.type == CString(u"P")) {
            data_set.SetText(row, INDEX_KIND, InKeywordCase(CString(u"PRIMARY KEY")));
            // A primary key is unique too, so both cells are filled; users of the layout can then
            // ask for uniqueness without knowing the kinds.
            data_set.SetText(row, INDEX_UNIQUE, InKeywordCase(CString(u"UNIQUE")));
        } else if (key.type == CString(u"U")) {
            data_set.SetText(row, INDEX_KIND, InKeywordCase(CString(u"UNIQUE")));
            data_set.SetText(row, INDEX_UNIQUE, InKeywordCase(CString(u"UNIQUE")));
        } else if (key.type == CString(u"F")) {
            data_set.SetText(row, INDEX_KIND, InKeywordCase(CString(u"FOREIGN KEY")));
        }
        // The three index letters share one statement form, such as CREATE UNIQUE INDEX IX_CUST,
        // then ON ORDERS (CUST_ID) INCLUDE (NAME) PCTFREE 10 on the next line.
        if (IsOneOf(key.type, u"DIX")) {
            data_set.SetText(row, INDEX_KIND, InKeywordCase(CString(u"INDEX")));
            AppendKeyword(ddl, u"CREATE ");
            // An XML index keeps its own uniqueness: its letter says only
            // that it is one.
            if (key.unique_index) {
                AppendKeyword(ddl, u"UNIQUE ");
                data_set.SetText(row, INDEX_UNIQUE, InKeywordCase(CString(u"UNIQUE")));
            }
            AppendKeyword(ddl, u"INDEX ");
            // An index may live in another schema than its table, so its own schema is written
            // here and the table's owner after ON.
            if (with_owner && !key.schema.IsEmpty()) {
                ddl += quoted(key.schema);
                ddl += u'.';
            }
            ddl += quoted(key.name);
            AppendKeyword(ddl, u"\n\tON ");
            if (with_owner) {
                ddl += quoted(CString(table.owner));
                ddl += u'.';
            }
            ddl += quoted(CString(table.name));
            ddl += u" (";
            ddl += key.columns;
            ddl += u')';
            if (!key.include.IsEmpty()) {
                AppendKeyword(ddl, u" INCLUDE (");
                ddl += key.include;
                ddl += u')';
            }
            // The pattern clause has to stand between the column list and the options, so the
            // query runs in the middle of writing the statement. The index is looked up by its own
            // schema and name.
            if (key.type == CString(u"X") && VersionLevel >= 3) {
                SDbObject index = table;
                index.owner = key.schema;
                index.name = key.name;
                AppendXmlPatterns(command, index, ddl);
            }
            // Appended without a separator, because each option already starts with a blank.
            ddl += key.options;
        } else if (key.type == CString(u"M")) {
            // No keyword and no name are written for this type, just the columns, as in (REGION,
            // YEAR). Its kind cell stays empty, and KeyPlace puts a row like that into the table
            // body.
            ddl += u'(';
            ddl += key.columns;
            ddl += u')';
        } else {
            if (!key.generated) {
                AppendKeyword(ddl, u"CONSTRAINT ");
                ddl += quoted(key.name);
                ddl += u' ';
            }
            // Read back from the cell filled above, so the words PRIMARY KEY, UNIQUE and FOREIGN
            // KEY are spelled in one place and already have the keyword case.
            ddl += TextOrEmpty(data_set.GetText(row, INDEX_KIND));
            ddl += u" (";
            ddl += key.columns;
            ddl += u')';
            if (key.type == CString(u"F")) {
                AppendKeyword(ddl, u" REFERENCES ");
                if (with_owner && !key.referenced_schema.IsEmpty()) {
                    ddl += quoted(key.referenced_schema);
                    ddl += u'.';
                }
                ddl += quoted(key.referenced_table);
                // A full line reads CONSTRAINT FK_CUST FOREIGN KEY (CUST_ID) REFERENCES CUSTOMER
                // (ID) ON DELETE CASCADE.
                ddl += u" (";
                ddl += key.referenced_columns;
                ddl += u')';
                // A key that cascades or refuses is scripted as one: left
                // out, it would come back as NO ACTION.
                for (const auto& [rule, words] : kDeleteRules) {
                    if (key.delete_rule == CString(rule)) {
                        AppendKeyword(ddl, words);
                    }
                }
                // RESTRICT is the one update rule that differs from the default, so there is no
                // table of rules as for deletes.
                if (key.update_rule == CString(u"R")) {
                    AppendKeyword(ddl, u" ON UPDATE RESTRICT");
                }
            }
        }
        data_set.SetText(row, INDEX_DDL, ddl);
    }
    return true;
}

// The patterns of an LUW XML index, from their own catalog; nothing when
// the server refuses the query.
void CDB2ServerScriptor::AppendXmlPatterns(CDbCommand* command, const SDbObject& index, CString& ddl) {
    CString query(kXmlPatternQuery);
    // This query is a constant and not a numbered template, so its owner and object placeholders
    // have to be filled in here.
    SubstitutePlaceholders(index, query, 0, 0);
    try {
        if (command->Execute(query, 0)) {
            while (command->FetchRow(/*trim=*/true)) {
                const CString model = catalog_values::Text(*command, 1).Trim();
                const CString data_type = catalog_values::Text(*command, 2).Trim();
                AppendKeyword(ddl, u"\n\tGENERATE KEY USING XMLPATTERN ");
                ddl += u'\'';
                // The pattern is a path expression that may hold apostrophes of its own, so it is
                // escaped before it goes between the outer ones.
                ddl += LiteralText(catalog_values::Text(*command, 6));
                ddl += u'\'';
                AppendKeyword(ddl, u"\n\t  AS SQL ");
                ddl += InKeywordCase(data_type);
                const int length = data_type.GetLength();
                // Looks at the last seven letters, so any type name ending in VARCHAR qualifies.
                // Such a type needs either HASHED or a length, as in VARCHAR (50); other types
                // take neither.
                if (length >= 7 && EqualsNoCase(data_type.Mid(length - 7), u"VARCHAR")) {
                    if (catalog_values::Text(*command, 3).Trim() == CString(u"Y")) {
                        AppendKeyword(ddl, u" HASHED");
                    } else {
                        ddl += u" (";
                        ddl += catalog_values::Text(*command, 4).Trim();
                        ddl += u')';
                    }
                }
                // Q is the one model that skips values which do not convert; every other model
                // rejects them.
                AppendKeyword(ddl, model == CString(u"Q") ? u" IGNORE" : u" REJECT");
                AppendKeyword(ddl, u" INVALID VALUES");
            }
        }
    } catch (const DBException&) {
    }
    command->CloseCursor();
}

bool CDB2ServerScriptor::ProcessKeyColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    // The key columns are drawn from the whole index layout, which is read into data_set first and
    // then gives way to the chosen column list.
    if (!RunReaderOperation(command, object, data_set, OP_INDEX_LAYOUT, OperationFlags)) {
        return false;
    }
    const auto kind_is = [&data_set](int row, const char16_t* kind) {
        return EqualsNoCase(data_set.GetText(row, INDEX_KIND), kind);
    };
    int primary = -1;
    int unique = -1;
    int unique_index = -1;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        // The first primary key is kept. Of several unique constraints or unique indexes the last
        // one wins, as those two are overwritten by each later row.
        if (kind_is(row, u"PRIMARY KEY") && primary < 0) {
            primary = row;
        } else if (kind_is(row, u"UNIQUE")) {
            unique = row;
        } else if (kind_is(row, u"INDEX") && EqualsNoCase(data_set.GetText(row, INDEX_UNIQUE), u"UNIQUE")) {
            unique_index = row;
        }
    }
    // A primary key goes before a unique constraint, and that before a unique index. A table with
    // none of them leaves -1, which gives an empty column list and still succeeds.
    const int chosen = primary >= 0 ? primary : (unique >= 0 ? unique : unique_index);
    // Copied out of the data set first, because the next call is given that same data set to fill.
    const CString columns(chosen >= 0 ? TextOrEmpty(data_set.GetText(chosen, INDEX_COLUMNS)) : u"");
    SetKeyColumnRows(data_set, columns);
    return true;
}

// ---- The table engine's steps -------------------------------------------------------------------------------

bool CDB2ServerScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    // The comments are a member shared with GenerateTableDDL. Emptying them first keeps those of
    // an earlier table out of this one, also when the reading below fails.
    ColumnComments.Empty();
    // The plain-columns flag is taken out because ProcessColumnRows would otherwise stop before it
    // builds the suffixes that CREATE TABLE is made of.
    if (!RunReaderOperation(command, object, data_set, OP_COLUMNS, script_flags & ~SCRIPT_PLAIN_COLUMNS)) {
        return false;
    }
    CString table_name;
    // Formatted once with the same flags as the table's own name, so the comments address the
    // table just as the other statements of the script do.
    FormatQualifiedName(object, table_name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* remarks = data_set.GetText(row, kColumnRemarks);
        if (IsEmptyText(remarks)) {
            continue;
        }
        AppendKeyword(ColumnComments, u"COMMENT ON COLUMN ");
        ColumnComments += table_name;
        ColumnComments += u'.';
        ColumnComments += QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), u'\0');
        AppendKeyword(ColumnComments, u" IS ");
        ColumnComments += u'\'';
        ColumnComments += LiteralText(CString(remarks));
        ColumnComments += u'\'';
        // Each comment is ended as a statement of its own, so the collected text can be put behind
        // the table in one piece.
        ColumnComments += GetDialectString(DIALECT_STATEMENT_END);
    }
    return true;
}

bool CDB2ServerScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags) {
    return RunReaderOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

CCatalogScriptor::EKeyPlace CDB2ServerScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    const char16_t* kind = keys.GetText(row, INDEX_KIND);
    // An index needs a statement after the table, and a foreign key may need tables that do not
    // exist yet. What remains, primary keys, unique constraints and rows without a kind, goes
    // inside the parenthesis.
    if (EqualsNoCase(kind, u"INDEX")) {
        return EKeyPlace::AfterTable;
    }
    return EqualsNoCase(kind, u"FOREIGN KEY") ? EKeyPlace::ForeignKey : EKeyPlace::Body;
}

// ---- CREATE scripts -----------------------------------------------------------------------------------------

bool CDB2ServerScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags, DWORD layout_flags) {
    // The owner is filled in once here, so the generators below can name and query the object
    // without caring whether it came with a schema alone.
    const SDbObject owned = WithOwner(object);
    switch (object.GetObjectType()) {
    case OBJ_TABLE:
        return GenerateTableDDL(command, owned, data_set, script_flags, layout_flags);
    case OBJ_VIEW:
        return GenerateViewDDL(command, owned);
    case OBJ_INDEX:
        return GenerateIndexDDL(command, owned, data_set, script_flags);
    case OBJ_SEQUENCE:
        return GenerateSequenceDDL(command, owned, script_flags);
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION:
        return GenerateRoutineDDL(command, owned, data_set, script_flags);
    case OBJ_TRIGGER:
        return GenerateTriggerDDL(command, owned, script_flags);
    case OBJ_ALIAS:
    case OBJ_SYNONYM: {
        CString name;
        AppendKeyword(ScriptText, u"CREATE ");
        if (object.GetObjectType() == OBJ_ALIAS) {
            AppendKeyword(ScriptText, u"ALIAS ");
            ScriptText += FormatQualifiedName(owned, name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
        } else {
            AppendKeyword(ScriptText, u"SYNONYM ");
            // A synonym is written with its bare name, while an alias carries its owner when that
            // differs or is asked for.
            ScriptText += QuoteIdentifier(TextOrEmpty(owned.name), u'\0');
        }
        AppendKeyword(ScriptText, u" FOR ");
        // The target as the catalog names it, schema and name: each part
        // quoted where DB2 would not read it back as it is.
        ScriptText += QuoteIdentifier(TextOrEmpty(owned.parent), u'.');
        // The target is the parent text that the object cache stores as schema, dot and name.
        ScriptText += GetDialectString(DIALECT_PART_END);
        return true;
    }
    default:
        // Types without a script are no error: the script text just stays as it was.
        return true;
    }
}

// The column and key lines are the engine's table body; the storage
// clauses follow its parenthesis, then the column comments and the index
// statements.
bool CDB2ServerScriptor::GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags, DWORD layout_flags) {
    // A materialized table is skipped because a plain column list would not recreate the query
    // behind it. Without the create flag there is nothing to write either.
    if ((script_flags & SCRIPT_CREATE) == 0 || (object.flags & kObjectFlagMaterialized) != 0) {
        return true;
    }
    if ((script_flags & SCRIPT_FOREIGN_KEYS) != 0) {
        // The pass that adds the foreign keys once every table is there.
        if (!ReadTableKeys(command, object, data_set, script_flags)) {
            return false;
        }
        CString table_name;
        FormatQualifiedName(object, table_name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            // The other keys and the indexes were written with the table in the earlier pass and
            // would fail as duplicates here.
            if (KeyPlace(data_set, row) != EKeyPlace::ForeignKey) {
                continue;
            }
            AppendKeyword(ScriptText, u"ALTER TABLE ");
            ScriptText += table_name;
            AppendKeyword(ScriptText, u" ADD ");
            ScriptText += TextOrEmpty(data_set.GetText(row, INDEX_DDL));
            ScriptText += GetDialectString(DIALECT_PART_END);
        }
        return true;
    }
    CString indexes;
    if (!WriteTableBody(command, object, data_set, script_flags, layout_flags, indexes)) {
        // Columns may have been read before the failure, so their comments are dropped to keep
        // them from reaching another table's script.
        ColumnComments.Empty();
        return false;
    }
    if ((script_flags & SCRIPT_PHYSICAL) != 0 && VersionLevel >= 3) {
        // The storage clauses have to follow the closing parenthesis directly, before the
        // statement is ended below. The operation table has a storage query from level 3 on.
        AppendTableStorage(command, object, script_flags, ScriptText);
    }
    ScriptText += GetDialectString(DIALECT_PART_END);
    if (!ColumnComments.IsEmpty()) {
        ScriptText += ColumnComments;
        ScriptText += u'\n';
    }
    // The index statements were collected while the body was written, and they come last because
    // the table has to exist before they can run.
    ScriptText += indexes;
    ColumnComments.Empty();
    return true;
}

// Adds the clauses in a fixed order, each on its own line, and leaves out what the catalog shows
// as default. When the query fails or gives no row, the table is scripted without storage.
void CDB2ServerScriptor::AppendTableStorage(CDbCommand* command, const SDbObject& object, DWORD script_flags,
                                            CString& out) {
    std::vector<SStorageRow> rows;
    RunRowsQuery(command, object, OP_DB2_TABLE_STORAGE, [&] {
        SStorageRow& row = rows.emplace_back();
        catalog_rows::ReadRecord<SStorageRow>(*command, kStorageMap, row, this);
    });
    if (rows.empty()) {
        return;
    }
    // A table has one storage row; should more come, the first is used.
    const SStorageRow& storage = rows.front();
    const auto clause = [&out](const char16_t* words, const CString& value) {
        AppendKeyword(out, words);
        out += value;
    };
    if (!storage.tablespace.IsEmpty()) {
        clause(u"\n\tIN ", QuoteIdentifier(storage.tablespace.View(), u'\0'));
    }
    if (!storage.index_tablespace.IsEmpty()) {
        clause(u"\n\tINDEX IN ", QuoteIdentifier(storage.index_tablespace.View(), u'\0'));
    }
    if (!storage.long_tablespace.IsEmpty()) {
        clause(u"\n\tLONG IN ", QuoteIdentifier(storage.long_tablespace.View(), u'\0'));
    }
    if (storage.data_capture == CString(u"L")) {
        AppendKeyword(out, u"\n\tDATA CAPTURE CHANGES INCLUDE LONGVAR COLUMNS");
    } else if (storage.data_capture == CString(u"Y")) {
        AppendKeyword(out, u"\n\tDATA CAPTURE CHANGES");
    }
    if (storage.volatile_mark == CString(u"C")) {
        AppendKeyword(out, u"\n\tVOLATILE");
    }
    if (storage.append_mode == CString(u"Y")) {
        AppendKeyword(out, u"\n\tAPPEND ON");
    }
    if (storage.lock_size == CString(u"R")) {
        AppendKeyword(out, u"\n\tLOCKSIZE ROW");
    } else if (storage.lock_size == CString(u"T")) {
        AppendKeyword(out, u"\n\tLOCKSIZE TABLE");
    }
    // B passes this test and the next, so it writes COMPRESS YES and VALUE COMPRESSION.
    if (IsOneOf(storage.compression, u"BR")) {
        AppendKeyword(out, u"\n\tCOMPRESS YES");
    }
    if (IsOneOf(storage.compression, u"VB")) {
        AppendKeyword(out, u"\n\tVALUE COMPRESSION");
    }
    if (storage.drop_rule == CString(u"R")) {
        AppendKeyword(out, u"\n\tWITH RESTRICT ON DROP");
    }
    if (storage.log_attribute == CString(u"1")) {
        AppendKeyword(out, u"\n\tNOT LOGGED INITIALLY");
    }
    if (storage.pct_free > 0) {
        CString value;
        AppendInt(value, storage.pct_free);
        clause(u"\n\tPCTFREE ", value);
    }
    if (!storage.remarks.IsEmpty()) {
        CString name;
        // The comment is a statement of its own, so CREATE TABLE is ended here first. The
        // comment's end is left open on purpose: GenerateTableDDL adds the closing that would have
        // ended the table.
        out += GetDialectString(DIALECT_PART_END);
        AppendKeyword(out, u"COMMENT ON TABLE ");
        out += FormatQualifiedName(object, name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
        AppendKeyword(out, u" IS ");
        out += u'\'';
        out += LiteralText(storage.remarks);
        out += u'\'';
    }
}

// z/OS keeps a long view text in several rows, each a piece of it: the
// pieces are joined as they are, blanks at their ends included.
bool CDB2ServerScriptor::GenerateViewDDL(CDbCommand* command, const SDbObject& object) {
    CString text;
    const bool ran = RunRowsQuery(
        command, object, OP_DB2_VIEW_SOURCE, [&] { text += catalog_values::Text(*command, 5); }, /*trim=*/false);
    // A refused query ends without a report here; the message below is for a query that ran but
    // gave no text.
    if (!ran) {
        return false;
    }
    // No row: the view went, or the login may not read its text. A script
    // of a terminator alone would pass for the view's.
    if (IsBlankText(text)) {
        // Nothing has been added to ScriptText yet, so the caller gets a message and no remains of
        // a script.
        ReportNoDefinition(command, object);
        return false;
    }
    ScriptText += text;
    ScriptText += u";\n\n";
    return true;
}

// An index is scripted from its table's index layout.
bool CDB2ServerScriptor::GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          DWORD script_flags) {
    SDbObject table = object;
    if (!IsEmptyText(object.parent)) {
        // The layout is read for a table, and an index names its table in parent. The copy takes
        // the table's name, while object keeps the index's name for the search below.
        table.name = object.parent;
    }
    if (!RunReaderOperation(command, table, data_set, OP_INDEX_LAYOUT, script_flags)) {
        return false;
    }
    int chosen = data_set.GetRowCount() > 0 ? 0 : -1;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (CString(TextOrEmpty(data_set.GetText(row, INDEX_NAME))) == CString(object.name)) {
            chosen = row;
            break;
        }
    }
    if (chosen >= 0) {
        ScriptText += TextOrEmpty(data_set.GetText(chosen, INDEX_DDL));
        ScriptText += GetDialectString(DIALECT_PART_END);
    }
    return true;
}

bool CDB2ServerScriptor::GenerateSequenceDDL(CDbCommand* command, const SDbObject& object, DWORD /*script_flags*/) {
    std::vector<SSequenceRow> rows;
    RunRowsQuery(command, object, OP_DB2_SEQUENCE_ATTRIBUTES, [&] {
        SSequenceRow& row = rows.emplace_back();
        catalog_rows::ReadRecord<SSequenceRow>(*command, kSequenceMap, row, this);
    });
    // Without a row there are no attributes to write, and the caller is told so before the script
    // text is touched.
    if (rows.empty()) {
        return false;
    }
    const SSequenceRow& sequence = rows.front();
    CString name;
    AppendKeyword(ScriptText, u"CREATE SEQUENCE ");
    // The owner is written whatever the script flags say, which is why that parameter goes unused.
    ScriptText += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    AppendKeyword(ScriptText, u"\n\tAS ");
    ScriptText += InKeywordCase(sequence.type);
    // The decimal types need their precision, as in AS DECIMAL (15). The integer types would be
    // refused with one.
    if (EqualsNoCase(sequence.type, u"DECIMAL") || EqualsNoCase(sequence.type, u"NUMERIC")) {
        ScriptText += u" (";
        ScriptText += sequence.precision;
        ScriptText += u')';
    }
    const auto clause = [this](const char16_t* words, const CString& value) {
        AppendKeyword(ScriptText, words);
        ScriptText += value;
    };
    clause(u"\n\tSTART WITH ", sequence.start);
    clause(u"\n\tINCREMENT BY ", sequence.increment);
    clause(u"\n\tMAXVALUE ", sequence.maximum);
    clause(u"\n\tMINVALUE ", sequence.minimum);
    // Anything but N counts as cycling, and the order line below works the same way; both lines
    // are always written, so the script does not depend on the server's defaults.
    AppendKeyword(ScriptText, sequence.cycle == CString(u"N") ? u"\n\tNO CYCLE" : u"\n\tCYCLE");
    AppendKeyword(ScriptText, sequence.order == CString(u"N") ? u"\n\tNO ORDER" : u"\n\tORDER");
    if (sequence.cache != 0) {
        CString cache;
        AppendInt(cache, sequence.cache);
        clause(u"\n\tCACHE ", cache);
    } else {
        AppendKeyword(ScriptText, u"\n\tNO CACHE");
    }
    ScriptText += u";\n\n";
    return true;
}

// Reads the parameters, then the attributes, and takes one of two ways: a routine whose text is
// the whole statement is written as it stands, while the others are put together clause by clause
// from the catalog's flags.
bool CDB2ServerScriptor::GenerateRoutineDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                            DWORD script_flags) {
    const bool procedure = object.GetObjectType() == OBJ_PROCEDURE;
    // The result rows are asked for as well, and they land in data_set next to the parameters; the
    // flag on each row tells them apart later.
    if (!RunReaderOperation(command, object, data_set, procedure ? OP_PROCEDURE_PARAMETERS : OP_FUNCTION_PARAMETERS,
                            kWithResultRows)) {
        return false;
    }
    std::vector<SRoutineRow> rows;
    RunRowsQuery(
        command, object, OP_DB2_ROUTINE_ATTRIBUTES,
        [&] {
            // Just the first row is kept, as one object has one set of attributes; further rows
            // are fetched and ignored.
            if (rows.empty()) {
                catalog_rows::ReadRecord<SRoutineRow>(*command, kRoutineMap, rows.emplace_back(), this);
            }
        },
        /*trim=*/false);
    // Emptiness covers both a refused query and a routine that is gone, so the return value of the
    // query is not needed.
    if (rows.empty()) {
        return false;
    }
    SRoutineRow& routine = rows.front();
    // Only the body keeps its blanks; the flags and names are read trimmed.
    routine.name.TrimRight();
    routine.specific_name.TrimRight();
    routine.source_specific.TrimRight();
    // The stored text already has its CREATE head, parameters and clauses, so adding anything but
    // the terminator would write them twice.
    if (routine.origin == CString(u"Q") || (procedure && routine.origin == CString(u"N"))) {
        ScriptText += routine.text;
        ScriptText += u";\n\n";
        return true;
    }
    CString parameters;
    CString results;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const CString text(TextOrEmpty(data_set.GetText(row, COLDESC_DDL_SUFFIX)));
        // Results go to RETURNS on one line, and parameters go one per line into the parenthesis.
        if ((data_set.GetIntOrZero(row, COLDESC_FLAGS) & kFlagResult) != 0) {
            AppendJoined(results, u", ", text);
        } else {
            AppendJoined(parameters, u",\n\t\t", text);
        }
    }
    const auto quoted = [this](const CString& name) { return QuoteIdentifier(name.View(), u'\0'); };
    // The first letter is enough to tell SQL from external languages such as C, JAVA or COBOL.
    // External routines need a name and a parameter style; SQL ones have a body instead.
    const bool sql_language = StartsWith(routine.language, u'S');
    CString& out = ScriptText;
    if (procedure) {
        AppendKeyword(out, u"CREATE PROCEDURE ");
        out += quoted(routine.schema);
        out += u'.';
        out += quoted(routine.name);
        out += u" (";
        out += parameters;
        out += u')';
        AppendKeyword(out, u"\n\tLANGUAGE ");
        out += routine.language;
        // z/OS procedures take no SPECIFIC clause, so it is written for the other two families.
        if (!AtZosLevel()) {
            AppendKeyword(out, u"\n\tSPECIFIC ");
            out += quoted(routine.schema);
            out += u'.';
            out += quoted(routine.specific_name);
        }
        if (routine.result_sets > 0) {
            AppendKeyword(out, u"\n\tDYNAMIC RESULT SETS ");
            AppendInt(out, routine.result_sets);
        }
        AppendDataAccess(out, routine.data_access);
        AppendChoice(out, routine.deterministic, u"\n\tDETERMINISTIC", u"\n\tNOT DETERMINISTIC");
        AppendChoice(out, routine.null_call, u"\n\tCALLED ON NULL INPUT", u"\n\tRETURNS NULL ON NULL INPUT");
        if (routine.special_registers == CString(u"I")) {
            AppendKeyword(out, u"\n\tINHERIT SPECIAL REGISTERS");
        }
        AppendChoice(out, routine.federated, u"\n\tFEDERATED", u"\n\tNOT FEDERATED");
        AppendChoice(out, routine.fenced, u"\n\tFENCED", u"\n\tNOT FENCED");
        AppendChoice(out, routine.thread_safe, u" THREADSAFE", u" NOT THREADSAFE");
        AppendChoice(out, routine.dbinfo, u"\n\tDBINFO", u"\n\tNO DBINFO");
        // The clauses in this branch describe code outside the database. An SQL procedure skips
        // them, apart from the external name that z/OS can give one.
        if (!sql_language) {
            AppendKeyword(out, u"\n\tEXTERNAL");
            if (!routine.external_name.IsEmpty()) {
                AppendKeyword(out, u" NAME ");
                out += ExternalNameText(routine.external_name);
            }
            if (!routine.parameter_style.IsEmpty()) {
                AppendKeyword(out, u"\n\tPARAMETER STYLE ");
                out += routine.parameter_style;
            }
            // M and S are the two program types with a word for them, MAIN and SUB; other values
            // leave the clause out.
            if (routine.program_type == CString(u"M") || routine.program_type == CString(u"S")) {
                AppendKeyword(out, u"\n\tPROGRAM TYPE ");
                AppendKeyword(out, routine.program_type == CString(u"M") ? u"MAIN" : u"SUB");
            }
        } else if (AtZosLevel() && !routine.external_name.IsEmpty()) {
            AppendKeyword(out, u"\n\tEXTERNAL NAME ");
            out += ExternalNameText(routine.external_name);
        }
    } else {
        AppendKeyword(out, u"CREATE FUNCTION ");
        // In contrast to the procedure above, a function gets its schema only when the script asks
        // for owners.
        if ((script_flags & SCRIPT_WITH_OWNER) != 0) {
            out += quoted(routine.schema);
            out += u'.';
        }
        out += quoted(routine.name);
        out += u" (";
        out += parameters;
        out += u')';
        AppendKeyword(out, u"\n\tRETURNS ");
        // A table function wraps its result columns in a parenthesis, as in RETURNS TABLE (ID
        // INTEGER, NAME VARCHAR (20)); a scalar one has a bare type.
        if (routine.function_type == CString(u"T")) {
            AppendKeyword(out, u"TABLE (");
            out += results;
            out += u')';
        } else {
            out += results;
        }
        // A sourced function may come without a language, and an empty LANGUAGE clause would not
        // run.
        if (!IsBlankText(routine.language)) {
            AppendKeyword(out, u"\n\tLANGUAGE ");
            out += routine.language;
        }
        AppendKeyword(out, u"\n\tSPECIFIC ");
        out += quoted(routine.specific_name);
        // A sourced function takes its behaviour from the function it names, so the other clauses
        // are written in the second branch alone.
        if (routine.origin == CString(u"U")) {
            AppendKeyword(out, u"\n\tSOURCE ");
            out += quoted(routine.source_schema);
            out += u'.';
            out += quoted(routine.source_specific);
        } else {
            AppendChoice(out, routine.deterministic, u"\n\tDETERMINISTIC", u"\n\tNOT DETERMINISTIC");
            // The catalogs mark an external action "E" or "Y".
            if (routine.external_action == CString(u"E")) {
                AppendKeyword(out, u"\n\tEXTERNAL ACTION");
            } else {
                AppendChoice(out, routine.external_action, u"\n\tEXTERNAL ACTION", u"\n\tNO EXTERNAL ACTION");
            }
            AppendDataAccess(out, routine.data_access);
            AppendChoice(out, routine.null_call, u"\n\tCALLED ON NULL INPUT", u"\n\tRETURNS NULL ON NULL INPUT");
            AppendChoice(out, routine.fenced, u"\n\tFENCED", u"\n\tNOT FENCED");
            AppendChoice(out, routine.parallel, u"\n\tALLOW PARALLEL", u"\n\tDISALLOW PARALLEL");
            if (!sql_language) {
                AppendKeyword(out, u"\n\tEXTERNAL NAME ");
                out += ExternalNameText(routine.external_name);
                if (!routine.parameter_style.IsEmpty()) {
                    AppendKeyword(out, u"\n\tPARAMETER STYLE ");
                    out += routine.parameter_style;
                }
                if (routine.origin == CString(u"M")) {
                    AppendKeyword(out, u"\n\tAS TEMPLATE");
                }
                AppendChoice(out, routine.thread_safe, u" THREADSAFE", u" NOT THREADSAFE");
                if (routine.scratchpad == CString(u"N")) {
                    AppendKeyword(out, u"\n\tNO SCRATCHPAD");
                } else if (routine.scratchpad == CString(u"Y")) {
                    AppendKeyword(out, u"\n\tSCRATCHPAD");
                    // 100 is the default length, so SCRATCHPAD alone says the same; any other
                    // length is written after the word.
                    if (routine.scratchpad_length != CString(u"100")) {
                        out += u' ';
                        out += routine.scratchpad_length;
                    }
                }
                AppendChoice(out, routine.final_call, u"\n\tFINAL CALL", u"\n\tNO FINAL CALL");
                AppendChoice(out, routine.dbinfo, u"\n\tDBINFO", u"\n\tNO DBINFO");
            }
        }
    }
    // Procedures alone get this clause, and it is tied to the value being there instead of to the
    // version level.
    if (procedure && !routine.wlm_environment.IsEmpty()) {
        AppendKeyword(out, u"\n\tWLM ENVIRONMENT ");
        out += routine.wlm_environment;
    }
    // The body has to be the last part, behind all the clauses. On iSeries the catalog keeps it
    // apart from the head, which is why it is added here.
    if (sql_language && AtISeriesLevel()) {
        out += u'\n';
        out += routine.text;
    }
    out += u";\n\n";
    return true;
}

bool CDB2ServerScriptor::GenerateTriggerDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    // Collected in a local text, so a query that fails halfway leaves the script text as it was.
    CString script;
    const bool ran = RunRowsQuery(
        command, object, OP_DB2_TRIGGER_SOURCE,
        [&] {
            STriggerRow trigger;
            catalog_rows::ReadRecord<STriggerRow>(*command, kTriggerMap, trigger, this);
            if (AtISeriesLevel()) {
                // The catalog keeps only the triggered action; the head is
                // made from the trigger's other columns.
                CString name;
                AppendKeyword(script, u"CREATE TRIGGER ");
                // The name buffer is used again for the table below. That works because the
                // formatted name is copied into the script before the next call overwrites it.
                script += FormatQualifiedName(object, name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
                script += u'\n';
                script += InKeywordCase(trigger.timing);
                script += u' ';
                script += InKeywordCase(trigger.event);
                AppendKeyword(script, u" ON ");
                SDbObject table = object;
                // A trigger may sit on a table of another schema, so the table's own schema is put
                // in before its name is formatted.
                table.owner = trigger.table_schema;
                table.name = trigger.table;
                script += FormatQualifiedName(table, name, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
                script += u'\n';
                AppendKeyword(script, u"FOR EACH ");
                script += InKeywordCase(trigger.orientation);
                script += u'\n';
                // Tests the flag and not the text, as a NULL condition and an empty one would look
                // the same once read into a text.
                if (trigger.has_condition) {
                    AppendKeyword(script, u"WHEN ");
                    script += trigger.condition;
                    script += u'\n';
                }
            }
            // With several rows the texts are joined in the order they come, with nothing between
            // them. Trimming is off, so blanks at the ends of a piece survive.
            script += trigger.text;
        },
        /*trim=*/false);
    if (!ran) {
        return false;
    }
    ScriptText += script;
    ScriptText += u";\n\n";
    return true;
}
