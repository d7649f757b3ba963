// The Teradata dialect's catalog readers (columns, parameters, indexes and
// keys) and its object scripts. Views, routines, triggers and macros are
// scripted from SHOW; tables from SHOW TABLE or from the catalog.

#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/object_script_support.h"
#include "dialects/teradata/dialect_teradata.h"
#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

// clang-format off
// The PERIOD rows close their own parenthesis after the length part
// (kTdKind* of the element type).
constinit const STeradataTypeInfo TERADATA_TYPE_TABLE[kTeradataTypeCount + 1] = {
    {u"++", u"TD_ANYTYPE",        nullptr,              u"TD_ANYTYPE",                kTdKindPlain},
    {u"AI", u"ARRAY",             nullptr,              u"ARRAY",                     kTdKindPlain},
    {u"AT", u"TIME",              nullptr,              u"TIME",                      kTdKindFraction},
    {u"BF", u"BYTE",              nullptr,              u"BYTE",                      kTdKindLength},
    {u"BO", u"BLOB",              nullptr,              u"BLOB",                      kTdKindLob},
    {u"BV", u"VARBYTE",           nullptr,              u"VARBYTE",                   kTdKindLength},
    {u"CF", u"CHAR",              nullptr,              u"CHAR",                      kTdKindLength},
    {u"CO", u"CLOB",              nullptr,              u"CLOB",                      kTdKindLob},
    {u"CV", u"VARCHAR",           nullptr,              u"VARCHAR",                   kTdKindLength},
    {u"D",  u"DECIMAL",           nullptr,              u"DECIMAL",                   kTdKindDecimal},
    {u"DA", u"DATE",              nullptr,              u"DATE",                      kTdKindPlain},
    {u"DH", u"INTERVAL DAY",      u") TO HOUR",         u"INTERVAL DAY TO HOUR",      kTdKindInterval},
    {u"DM", u"INTERVAL DAY",      u") TO MINUTE",       u"INTERVAL DAY TO MINUTE",    kTdKindInterval},
    {u"DS", u"INTERVAL DAY",      u") TO SECOND (",     u"INTERVAL DAY TO SECOND",    kTdKindDecimal},
    {u"DY", u"INTERVAL DAY",      nullptr,              u"INTERVAL DAY",              kTdKindInterval},
    {u"F",  u"FLOAT",             nullptr,              u"FLOAT",                     kTdKindPlain},
    {u"GF", u"GRAPHIC",           nullptr,              u"GRAPHIC",                   kTdKindLength},
    {u"GV", u"VARGRAPHIC",        nullptr,              u"VARGRAPHIC",                kTdKindLength},
    {u"HM", u"INTERVAL HOUR",     u") TO MINUTE",       u"INTERVAL HOUR TO MINUTE",   kTdKindInterval},
    {u"HR", u"INTERVAL HOUR",     nullptr,              u"INTERVAL HOUR",             kTdKindInterval},
    {u"HS", u"INTERVAL HOUR",     u") TO SECOND (",     u"INTERVAL HOUR TO SECOND",   kTdKindDecimal},
    {u"I",  u"INTEGER",           nullptr,              u"INTEGER",                   kTdKindPlain},
    {u"I1", u"BYTEINT",           nullptr,              u"BYTEINT",                   kTdKindPlain},
    {u"I2", u"SMALLINT",          nullptr,              u"SMALLINT",                  kTdKindPlain},
    {u"I8", u"BIGINT",            nullptr,              u"BIGINT",                    kTdKindPlain},
    {u"MI", u"INTERVAL MINUTE",   nullptr,              u"INTERVAL MINUTE",           kTdKindInterval},
    {u"MO", u"INTERVAL MONTH",    nullptr,              u"INTERVAL MONTH",            kTdKindInterval},
    {u"MS", u"INTERVAL MINUTE",   u") TO SECOND (",     u"INTERVAL MINUTE TO SECOND", kTdKindDecimal},
    {u"SC", u"INTERVAL SECOND",   nullptr,              u"INTERVAL SECOND",           kTdKindDecimal},
    {u"SZ", u"TIMESTAMP",         u") WITH TIME ZONE",  u"TIMESTAMP WITH TIME ZONE",  kTdKindFraction},
    {u"TS", u"TIMESTAMP",         nullptr,              u"TIMESTAMP",                 kTdKindFraction},
    {u"TZ", u"TIME",              u") WITH TIME ZONE",  u"TIME WITH TIME ZONE",       kTdKindFraction},
    {u"XM", u"XML",               nullptr,              u"XML",                       kTdKindPlain},
    {u"YM", u"INTERVAL YEAR",     u") TO MONTH",        u"INTERVAL YEAR TO MONTH",    kTdKindInterval},
    {u"YR", u"INTERVAL YEAR",     nullptr,              u"INTERVAL YEAR",             kTdKindInterval},
    {u"UT", nullptr,              nullptr,              u"",                          kTdKindNone},
    {u"PD", u"PERIOD(DATE)",      nullptr,              u"PERIOD(DATE)",              kTdKindPlain},
    {u"PM", u"PERIOD(TIMESTAMP",  u") WITH TIME ZONE",  u"PERIOD(TIMESTAMP WITH TIME ZONE)", kTdKindFraction},
    {u"PS", u"PERIOD(TIMESTAMP",  nullptr,              u"PERIOD(TIMESTAMP)",         kTdKindFraction},
    {u"PT", u"PERIOD(TIME",       u") WITH TIME ZONE",  u"PERIOD(TIME WITH TIME ZONE)", kTdKindFraction},
    {u"N",  u"NUMBER",            nullptr,              u"NUMBER",                    kTdKindNumber},
    {nullptr, nullptr,            nullptr,              u"",                          kTdKindNone},
};
// clang-format on

namespace {

// Query 6 columns (operations 200 to 203).
constexpr int kColName = 1, kColType = 2, kColId = 3, kColUdtName = 4, kColLength = 5, kColDigits = 6, kColFraction = 7,
              kColNullable = 8, kColParameterType = 9, kColDefault = 10, kColConstraint = 11, kColCharType = 12,
              kColIdentity = 13, kColUpperCase = 15;

// Query 7 columns (operation 210) and query 13 columns (operation 10004).
constexpr int kIdxNumber = 1, kIdxPosition = 2, kIdxName = 3, kIdxType = 4, kIdxUnique = 5, kIdxColumn = 6;
constexpr int kFkId = 1, kFkName = 2, kFkChildColumn = 3, kFkParentDb = 4, kFkParentTable = 5, kFkParentColumn = 6;

// Largest sizes of a LOB: written without a size.
constexpr std::int32_t kLargestLob = 2097088000;
// Half of kLargestLob, because FillColumnRow halves the length of columns with character type 2:
// 2097088000 / 2 = 1048544000. Change the two together.
constexpr std::int32_t kLargestUnicodeLob = 1048544000;

// Marks a parameter that is neither output nor input-output. GenerateExecScript does not test it;
// such parameters reach its last branch because the other two flags are clear.
constexpr std::int32_t kFlagInput = 0x1000;
// The index layout's own column holding the description's kind.
constexpr int kIndexKindColumn = 11;
// The kind is stored in kIndexKindColumn of each layout row, where it is the sort key and is read
// back by KeyPlace and ProcessKeyColumnRows.
constexpr std::int32_t kKindPrimaryKey = 1, kKindUnique = 2, kKindForeignKey = 8, kKindIndex = 64;
// These bits live in SKeyDescription while ProcessIndexRows runs. Unique and generated name get
// result columns of their own; the primary index bit shows up just in the DDL text.
constexpr std::int32_t kBitUnique = 0x100, kBitPrimaryIndex = 0x800, kBitGeneratedName = 0x1000;

// True for the PERIOD rows whose name leaves a parenthesis open, such as PERIOD(TIMESTAMP.
// PERIOD(DATE) is complete in the table and has the plain kind, so the kind test keeps it out.
bool IsPeriodType(const STeradataTypeInfo& type) {
    return type.name != nullptr && std::u16string_view(type.name).starts_with(u"PERIOD(") &&
           type.kind == kTdKindFraction;
}

// The text must be non-null and end in a zero character. Reaching that end inside the prefix gives
// false, so a text shorter than the prefix is not read past its end.
bool StartsWithNoCase(const char16_t* text, std::u16string_view prefix) {
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (text[index] == u'\0' || ToUpperChar(text[index]) != ToUpperChar(prefix[index])) {
            return false;
        }
    }
    return true;
}

// One key or index, gathered from one or more catalog rows. The name and both column lists are
// stored already quoted; ref_schema and ref_table stay raw until the DDL is written and are filled
// for foreign keys alone.
struct SKeyDescription {
    std::int32_t kind = kKindIndex;
    std::int32_t bits = 0;
    CString name;
    CString columns;
    CString ref_schema;
    CString ref_table;
    CString ref_columns;
};

// The result serves as the DDL keyword of a constraint and as the INDEX_KIND text. A unique index
// still reads INDEX here; its uniqueness is kept in INDEX_UNIQUE.
const char16_t* KindName(std::int32_t kind) {
    switch (kind) {
    case kKindPrimaryKey:
        return u"PRIMARY KEY";
    case kKindUnique:
        return u"UNIQUE";
    case kKindForeignKey:
        return u"FOREIGN KEY";
    default:
        return u"INDEX";
    }
}

void AddListItem(CString& list, const CString& item) {
    if (!list.IsEmpty()) {
        list += u", ";
    }
    list += item;
}

} // namespace

// Scans the table row by row without regard to case. A null or unknown code runs the loop to its
// end and yields the row after the last counted one, which has a null name, so callers get a valid
// reference and must check the name, not the row.
const STeradataTypeInfo& CTeradataSqlScriptor::FindTypeInfo(const char16_t* code) {
    int row = 0;
    for (; row < kTeradataTypeCount; ++row) {
        if (code != nullptr && EqualsNoCase(TERADATA_TYPE_TABLE[row].code, code)) {
            break;
        }
    }
    return TERADATA_TYPE_TABLE[row];
}

const char16_t* CTeradataSqlScriptor::CharacterSetName(int code) {
    switch (code) {
    case 1:
        return u"LATIN";
    case 2:
        return u"UNICODE";
    case 3:
        return u"KANJISJIS";
    case 4:
        return u"GRAPHIC";
    case 5:
        return u"KANJI1";
    default:
        // Zero and negative codes mean that nothing is to be written, while a positive code
        // outside the list, such as 7, is reported as UNKNOWN.
        return code > 0 ? u"UNKNOWN" : u"";
    }
}

// ---- Readers ------------------------------------------------------------------------------------------------

bool CTeradataSqlScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                               int operation, bool runs) {
    // Take the flags and clear the member before dispatching. An operation started without
    // RunCatalogOperation then sees 0 rather than leftovers, and the nested run in
    // ProcessKeyColumnRows can set flags of its own.
    const DWORD flags = m_operation_flags;
    m_operation_flags = 0;
    switch (operation) {
    case OP_DEPENDENCIES:
        // The operation table gives this one the empty query, so there are no rows to read and the
        // data set is left as it is.
        return true;
    case OP_COLUMNS:
        return ProcessColumnRows(command, object, data_set, flags);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
    case OP_MACRO_PARAMETERS:
        return ProcessParameterRows(command, object, data_set);
    case OP_INDEX_LAYOUT:
        return ProcessIndexRows(command, object, data_set, flags);
    case OP_KEY_COLUMNS:
        // This operation is marked as computed and has no query number; the handler gets its rows
        // by running the index layout.
        return ProcessKeyColumnRows(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

// Converts the row the command stands on, so a fetch must have succeeded first. It serves columns
// and parameters alike, since both come from query 6. The type text is built from the table's
// name, the numbers that its kind calls for, and the suffix.
void CTeradataSqlScriptor::FillColumnRow(CDbCommand* command, SDBDataSet& data_set, int row, bool is_column) {
    CDbCommand& c = *command;
    data_set.SetInt(row, COLDESC_NUMBER, catalog_values::WholeNumber(c, kColId, 0));
    const CString name = catalog_values::Text(c, kColName);
    data_set.SetText(row, COLDESC_NAME, name);
    const CString code = catalog_values::Text(c, kColType);
    const STeradataTypeInfo& type = FindTypeInfo(code.GetString());
    data_set.SetText(row, COLDESC_TYPE, type.base);

    KFixedString256 text;
    std::int32_t length = 0;
    // A user-defined type is written by its own name alone, and its length stays 0. The digits,
    // fraction and length are read for built-in types only.
    if (c.IsNull(kColUdtName)) {
        const std::int32_t digits = catalog_values::WholeNumber(c, kColDigits, 0);
        const std::int32_t fraction = catalog_values::WholeNumber(c, kColFraction, 0);
        if (type.kind == kTdKindLob || type.kind == kTdKindLength) {
            length = catalog_values::WholeNumber(c, kColLength, 0);
            // Character type 2 is UNICODE, with two bytes to a character, so the length is halved
            // to count characters: a VARCHAR of length 200 is written as VARCHAR (100).
            if (!c.IsNull(kColCharType) && catalog_values::WholeNumber(c, kColCharType, 0) == 2) {
                length /= 2;
            }
        }
        // The UT row and the row for unknown codes have no name, which leaves the text empty.
        if (type.name != nullptr) {
            text.Append(type.name);
        }
        if (type.kind > kTdKindPlain) {
            text.Append(u" (");
        }
        switch (type.kind) {
        case kTdKindLob:
            // Both largest sizes are compared because the length may have been halved above.
            if (length != kLargestLob && length != kLargestUnicodeLob) {
                text.Append(u" (");
                text.AppendSize(static_cast<std::uint32_t>(length));
                text.AppendChar(u')');
            }
            break;
        case kTdKindLength:
            text.AppendInt(length);
            break;
        case kTdKindInterval:
            text.AppendInt(digits);
            // A suffix begins with the parenthesis that closes the digits: DH with 4 digits gives
            // INTERVAL DAY (4) TO HOUR.
            if (type.suffix != nullptr) {
                text.Append(type.suffix);
            }
            break;
        case kTdKindDecimal:
            text.AppendInt(digits);
            // With a suffix the fraction gets a second pair of parentheses, closed here: DS with 4
            // and 2 gives INTERVAL DAY (4) TO SECOND (2). Without one, both numbers share a pair
            // that is closed after the switch: DECIMAL (10, 2).
            if (type.suffix != nullptr) {
                text.Append(type.suffix);
                text.AppendInt(fraction);
                text.AppendChar(u')');
            } else {
                text.Append(u", ");
                text.AppendInt(fraction);
            }
            break;
        case kTdKindFraction:
            text.AppendInt(fraction);
            if (type.suffix != nullptr) {
                text.Append(type.suffix);
            }
            break;
        case kTdKindNumber:
            // A digits value of -128 is written as a star and the fraction is dropped, giving
            // NUMBER (*). Other values are written out, as in NUMBER (38, 2).
            if (digits == -128) {
                text.AppendChar(u'*');
            } else {
                text.AppendInt(digits);
                text.Append(u", ");
                text.AppendInt(fraction);
            }
            break;
        default:
            break;
        }
        // Closes the parenthesis opened before the switch. Rows with a suffix are left out,
        // because the suffix has closed it already.
        if (type.kind > kTdKindPlain && type.suffix == nullptr) {
            text.AppendChar(u')');
        }
        // The PERIOD name itself opened one more parenthesis. PM with fraction 6 becomes
        // PERIOD(TIMESTAMP (6) WITH TIME ZONE), the last character coming from here.
        if (IsPeriodType(type)) {
            text.AppendChar(u')');
        }
        // Applied before any name is added, so that the keyword case setting cannot change the
        // spelling of a user-defined type or a parameter.
        text.ApplyKeywordCase();
    } else {
        text.Append(catalog_values::Text(c, kColUdtName).GetString());
    }
    data_set.SetInt(row, COLDESC_LENGTH, length);

    CString written;
    // A parameter's DDL text starts with its name, as in "p1 INTEGER". For a column the text is
    // the type alone, and the name is found in COLDESC_NAME.
    if (!is_column) {
        written = name;
        written += u' ';
    }
    written += text.GetText();
    data_set.SetText(row, COLDESC_DDL_TYPE, written);

    std::int32_t flags = 0;
    if (is_column) {
        data_set.SetText(row, COLDESC_DEFAULT, catalog_values::Text(c, kColDefault));
        data_set.SetText(row, COLDESC_CHECKS, catalog_values::Text(c, kColConstraint));
        const bool not_null = catalog_values::Text(c, kColNullable) == u"N";
        if (!c.IsNull(kColIdentity)) {
            // The rule field carries the identity code, which ProcessColumnRows reads back to
            // choose between ALWAYS and BY DEFAULT.
            data_set.SetText(row, COLDESC_RULE, catalog_values::Text(c, kColIdentity));
            flags |= COLUMN_FLAG_IDENTITY;
        }
        if (not_null) {
            flags |= COLUMN_FLAG_NOT_NULL;
        }
    } else {
        const CString kind = catalog_values::Text(c, kColParameterType);
        // B is input-output and O is output. Any other text, an empty one included, counts as
        // input.
        flags = kind == u"B" ? COLUMN_FLAG_INPUT_OUTPUT : (kind == u"O" ? COLUMN_FLAG_OUTPUT : kFlagInput);
    }
    data_set.SetInt(row, COLDESC_FLAGS, flags);
}

// Works in two passes. The first reads every row into data_set; the second adds the DDL suffixes
// and runs further queries on the same command. Those queries would end the column cursor, so the
// passes cannot be merged.
bool CTeradataSqlScriptor::ProcessColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             DWORD flags) {
    while (command->FetchRow(/*trim=*/true)) {
        const int row = data_set.AddRow();
        FillColumnRow(command, data_set, row, /*is_column=*/true);
        // Character set and casing are gathered for tables alone; columns of other objects keep an
        // empty COLDESC_COLLATION.
        if (object.GetObjectType() != OBJ_TABLE) {
            continue;
        }
        CString characters;
        const std::int32_t char_type = catalog_values::WholeNumber(*command, kColCharType, 0);
        if (char_type > 0) {
            characters = u"CHARACTER SET ";
            characters += CharacterSetName(char_type);
        }
        const CString upper = catalog_values::Text(*command, kColUpperCase);
        // A missing value is treated as N, which adds no casing words. Character type 1 with the
        // letter U gives "CHARACTER SET LATIN UC"; type 0 with C gives just "CS".
        const char16_t letter = upper.IsEmpty() ? u'N' : upper[0];
        const char16_t* casing = letter == u'U' ? u"UC" : letter == u'C' ? u"CS" : letter == u'B' ? u"UC CS" : nullptr;
        if (casing != nullptr) {
            if (!characters.IsEmpty()) {
                characters += u' ';
            }
            characters += casing;
        }
        data_set.SetText(row, COLDESC_COLLATION, characters);
    }
    // Callers that ask for plain columns stop here and get neither DDL suffixes nor table checks,
    // which also saves the extra queries.
    if ((flags & SCRIPT_PLAIN_COLUMNS) != 0) {
        return true;
    }
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const std::int32_t column_flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
        // The suffix is everything that follows the type in the column's DDL, in this order: NOT
        // NULL, identity, default, checks, character set. Each part brings its own leading space.
        CString suffix;
        if ((column_flags & COLUMN_FLAG_NOT_NULL) != 0) {
            AppendKeyword(suffix, u" NOT NULL");
        }
        if ((column_flags & COLUMN_FLAG_IDENTITY) != 0) {
            suffix += u" GENERATED ";
            const char16_t* kind = TextOrEmpty(data_set.GetText(row, COLDESC_RULE));
            if (EqualsNoCase(kind, u"GA")) {
                AppendKeyword(suffix, u"ALWAYS ");
            } else if (EqualsNoCase(kind, u"GD")) {
                AppendKeyword(suffix, u"BY DEFAULT ");
            }
            AppendKeyword(suffix, u"AS IDENTITY");
            // The query is built from the object, not from the column, and one row of its result
            // is used. If there is no query, or it fails or returns nothing, the clause ends at AS
            // IDENTITY.
            const char16_t* query = GetObjectQuery(object, OP_TD_IDENTITY_OPTIONS);
            if (query != nullptr && command->Execute(query, 0) && command->FetchRow(/*trim=*/true)) {
                const CString start = catalog_values::Text(*command, 1);
                const CString minimum = catalog_values::Text(*command, 2);
                const CString maximum = catalog_values::Text(*command, 3);
                const CString increment = catalog_values::Text(*command, 4);
                const CString cycle = catalog_values::Text(*command, 5);
                CString options;
                // Values are compared as text, and those equal to the literals tested here are
                // left out. With a start of 100 and the others matching, the clause ends in AS
                // IDENTITY (START WITH 100).
                if (!start.IsEmpty() && start != u"1") {
                    AppendKeyword(options, u" START WITH ");
                    options += start;
                }
                if (!increment.IsEmpty() && increment != u"1") {
                    AppendKeyword(options, u" INCREMENT BY ");
                    options += increment;
                }
                if (!minimum.IsEmpty() && minimum != u"-2147483647") {
                    AppendKeyword(options, u" MINVALUE ");
                    options += minimum;
                }
                if (!maximum.IsEmpty() && maximum != u"2147483647") {
                    AppendKeyword(options, u" MAXVALUE ");
                    options += maximum;
                }
                if (!cycle.IsEmpty() && (cycle[0] == u'Y' || cycle[0] == u'y')) {
                    AppendKeyword(options, u" CYCLE");
                }
                if (!options.IsEmpty()) {
                    // The options stand in parentheses after AS IDENTITY.
                    suffix += u" (";
                    // Each option begins with a space. Skipping the first character drops the one
                    // that would follow the parenthesis, so " CYCLE" becomes (CYCLE).
                    suffix += options.GetString() + 1;
                    suffix += u')';
                }
            }
            // The cursor is closed whether or not a row came back, because the command is used
            // again for the table checks.
            if (query != nullptr) {
                command->CloseCursor();
            }
        }
        // The order of this list is the order in the DDL. Only the default needs a keyword in
        // front; the other two fields already hold complete clauses. An empty field adds nothing,
        // not even a space.
        for (const int column : {COLDESC_DEFAULT, COLDESC_CHECKS, COLDESC_COLLATION}) {
            const char16_t* text = data_set.GetText(row, column);
            if (IsEmptyText(text)) {
                continue;
            }
            suffix += u' ';
            if (column == COLDESC_DEFAULT) {
                AppendKeyword(suffix, u"DEFAULT ");
            }
            suffix += text;
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
    // Checks belong to the table rather than to a column, so they are joined into one text and
    // kept on row 0. That is why at least one row is required. A failing query leaves the field
    // unset and the columns are still returned.
    const char16_t* checks_query = GetObjectQuery(object, OP_TABLE_CHECKS);
    if (checks_query != nullptr && data_set.GetRowCount() > 0 && command->Execute(checks_query, 0)) {
        CString checks;
        while (command->FetchRow(/*trim=*/true)) {
            if (!checks.IsEmpty()) {
                checks += u",\n\t";
            }
            checks += catalog_values::Text(*command, 1);
        }
        command->CloseCursor();
        data_set.SetText(0, COLDESC_TABLE_CHECKS, checks);
    }
    return true;
}

// Keeps the catalog's row order, which becomes the argument order in GenerateExecScript. An O row
// is dropped for a function but kept as an output parameter for a procedure or macro.
bool CTeradataSqlScriptor::ProcessParameterRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    const bool function = object.GetObjectType() == OBJ_FUNCTION;
    while (command->FetchRow(/*trim=*/true)) {
        const CString kind = catalog_values::Text(*command, kColParameterType);
        // R and S rows describe a function's result, not a parameter.
        if (kind == u"R" || kind == u"S" || (function && kind == u"O")) {
            continue;
        }
        FillColumnRow(command, data_set, data_set.AddRow(), /*is_column=*/false);
    }
    return true;
}

// Gathers the indexes first, then the foreign keys through a second query on the same command, and
// finally writes one row with finished DDL for each key found.
bool CTeradataSqlScriptor::ProcessIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                            DWORD flags) {
    std::vector<SKeyDescription> keys;
    while (command->FetchRow(/*trim=*/true)) {
        // Position 1 starts a new key, so the rows of an index must arrive together and in
        // position order: positions 1, 2, 1 make a key of two columns and a key of one. The test
        // for an empty vector guarantees that keys.back() below has an element even if the first
        // row has another position.
        if (keys.empty() || catalog_values::WholeNumber(*command, kIdxPosition, 0) == 1) {
            SKeyDescription& key = keys.emplace_back();
            const CString name = catalog_values::Text(*command, kIdxName);
            // An index without a name is marked as generated, which suppresses the CONSTRAINT
            // clause and sets INDEX_NO_NAME.
            if (name.IsEmpty()) {
                key.bits |= kBitGeneratedName;
            } else {
                key.name = QuoteIdentifier(name.View(), u'.');
            }
            const CString type = catalog_values::Text(*command, kIdxType);
            // K and U are constraints that change the kind. P stays an ordinary index and just
            // gains the PRIMARY word. Other codes leave the default, a plain index.
            if (type == u"K") {
                key.kind = kKindPrimaryKey;
            } else if (type == u"U") {
                key.kind = kKindUnique;
            } else if (type == u"P") {
                key.bits |= kBitPrimaryIndex;
            }
            if (catalog_values::Text(*command, kIdxUnique) == u"Y") {
                key.bits |= kBitUnique;
            }
        }
        AddListItem(keys.back().columns, QuoteIdentifier(catalog_values::Text(*command, kIdxColumn).View(), u'\0'));
    }
    (void)kIdxNumber;
    const char16_t* foreign_query = GetObjectQuery(object, OP_TD_TABLE_FOREIGN_KEYS);
    // The index rows have been read to the end, so the command is free to run this. If the query
    // cannot run, the layout simply has no foreign keys.
    if (foreign_query != nullptr && command->Execute(foreign_query, 0)) {
        CString previous_id;
        bool first = true;
        while (command->FetchRow(/*trim=*/true)) {
            const CString id = catalog_values::Text(*command, kFkId);
            // A change of id starts the next foreign key, so the rows of one key must be adjacent.
            // The separate first flag is needed because an empty id would equal the initial
            // previous_id, and keys.back() would then be an index or not exist.
            if (first || id != previous_id) {
                first = false;
                previous_id = id;
                SKeyDescription& key = keys.emplace_back();
                key.kind = kKindForeignKey;
                const CString name = catalog_values::Text(*command, kFkName);
                if (name.IsEmpty()) {
                    key.bits |= kBitGeneratedName;
                } else {
                    key.name = QuoteIdentifier(name.View(), u'.');
                }
                // The parent table is taken from the first row of the key; later rows add column
                // pairs only. The two lists therefore grow in step, and the first child column
                // refers to the first parent column.
                key.ref_schema = catalog_values::Text(*command, kFkParentDb);
                key.ref_table = catalog_values::Text(*command, kFkParentTable);
            }
            SKeyDescription& key = keys.back();
            AddListItem(key.columns, QuoteIdentifier(catalog_values::Text(*command, kFkChildColumn).View(), u'\0'));
            AddListItem(key.ref_columns,
                        QuoteIdentifier(catalog_values::Text(*command, kFkParentColumn).View(), u'\0'));
        }
        command->CloseCursor();
    }
    CString table;
    FormatQualifiedName(object, table, flags | NAME_QUOTED);
    for (const SKeyDescription& key : keys) {
        const bool generated = (key.bits & kBitGeneratedName) != 0;
        CString ddl;
        // Constraints take the form CONSTRAINT name KIND (columns), and a foreign key goes on with
        // REFERENCES table (columns). These texts are meant for the body of CREATE TABLE, where
        // KeyPlace puts them.
        if (key.kind != kKindIndex) {
            if (!generated) {
                AppendKeyword(ddl, u"CONSTRAINT ");
                ddl += key.name;
                ddl += u' ';
            }
            AppendKeyword(ddl, KindName(key.kind));
            ddl += u" (";
            ddl += key.columns;
            ddl += u')';
            if (key.kind == kKindForeignKey) {
                AppendKeyword(ddl, u" REFERENCES ");
                // The parent's database is written only when owners are asked for and the catalog
                // supplied one.
                if ((flags & SCRIPT_WITH_OWNER) != 0 && !key.ref_schema.IsEmpty()) {
                    ddl += QuoteIdentifier(key.ref_schema.View(), u'\0');
                    ddl += u'.';
                }
                ddl += QuoteIdentifier(key.ref_table.View(), u'\0');
                ddl += u" (";
                ddl += key.ref_columns;
                ddl += u')';
            }
        } else {
            // Index words come in the order UNIQUE, PRIMARY, INDEX. With both bits set, a name ix
            // and columns a and b, and quoting aside, the text is UNIQUE PRIMARY INDEX ix (a, b).
            KFixedString256 words;
            KJoiner joiner(words);
            if ((key.bits & kBitUnique) != 0) {
                joiner.Add(u"UNIQUE", u" ");
            }
            if ((key.bits & kBitPrimaryIndex) != 0) {
                joiner.Add(u"PRIMARY", u" ");
            }
            joiner.Add(u"INDEX", u" ");
            ddl = words.GetText();
            if (!key.name.IsEmpty()) {
                ddl += u' ';
                ddl += key.name;
            }
            ddl += u" (";
            ddl += key.columns;
            ddl += u')';
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, key.name);
        data_set.SetText(row, INDEX_TABLE, table);
        data_set.SetText(row, INDEX_KIND, KindName(key.kind));
        data_set.SetText(row, 3, u"");
        // ProcessKeyColumnRows compares this text with UNIQUE to find unique indexes, so the two
        // must stay the same.
        data_set.SetText(row, INDEX_UNIQUE, (key.bits & kBitUnique) != 0 ? u"UNIQUE" : u"");
        data_set.SetInt(row, INDEX_NO_NAME, generated ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, key.columns);
        data_set.SetText(row, INDEX_DDL, ddl);
        data_set.SetInt(row, kIndexKindColumn, key.kind);
    }
    // Brings rows of one kind together. Callers that go by row position, such as the index script
    // using row 0 and the last match in ProcessKeyColumnRows, depend on this order.
    data_set.SortByColumn(kIndexKindColumn, false);
    return true;
}

// Finds the columns that identify a row of the table. It loads the whole index layout into
// data_set, picks one key, and then replaces the contents with a single column that holds one name
// per row.
bool CTeradataSqlScriptor::ProcessKeyColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, 0)) {
        return false;
    }
    // Returns the last matching row, or -1 when none matches, so among several keys of the same
    // kind the last one in the sorted layout wins.
    auto last_of = [&](auto matches) {
        int found = -1;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (matches(row)) {
                found = row;
            }
        }
        return found;
    };
    auto kind_is = [&](std::int32_t kind) {
        return [&data_set, kind](int row) { return data_set.GetIntOrZero(row, kIndexKindColumn) == kind; };
    };
    // Preference runs from the primary key to a unique constraint and then to a unique index. Each
    // later step is tried only if the earlier ones found nothing.
    int chosen = last_of(kind_is(kKindPrimaryKey));
    if (chosen < 0) {
        chosen = last_of(kind_is(kKindUnique));
    }
    if (chosen < 0) {
        chosen = last_of([&data_set](int row) {
            return data_set.GetIntOrZero(row, kIndexKindColumn) == kKindIndex &&
                   EqualsNoCase(TextOrEmpty(data_set.GetText(row, INDEX_UNIQUE)), u"UNIQUE");
        });
    }
    if (chosen < 0) {
        return true;
    }
    // The list must be copied before Clear, since the text it is taken from belongs to the data
    // set.
    const CString list(TextOrEmpty(data_set.GetText(chosen, INDEX_COLUMNS)));
    data_set.Clear();
    data_set.AddColumn(DSV_TEXT, u"Column");
    int start = 0;
    // For "a, b" the passes take "a" from 0 to 1 and " b" from 2 to 4; start then becomes 5, past
    // the length of 4, and the loop ends. Empty entries are skipped below. The names keep the
    // quoting given by ProcessIndexRows.
    while (start <= list.GetLength()) {
        int end = list.Find(u',', start);
        if (end < 0) {
            end = list.GetLength();
        }
        CString entry = list.Mid(start, end - start);
        entry.Trim();
        // Cuts a sort direction from the entry, so "c1 DESC" becomes "c1". The length test
        // requires at least one character in front of the five that are removed.
        if (entry.GetLength() > 5 && EqualsNoCase(entry.GetString() + entry.GetLength() - 5, u" DESC")) {
            entry = entry.Left(entry.GetLength() - 5);
            entry.Trim();
        }
        if (!entry.IsEmpty()) {
            data_set.SetText(data_set.AddRow(), 0, entry);
        }
        start = end + 1;
    }
    return true;
}

bool CTeradataSqlScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                            DWORD script_flags) {
    // The script flags reach ProcessColumnRows this way, where SCRIPT_PLAIN_COLUMNS cuts the work
    // short.
    return RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags);
}

bool CTeradataSqlScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                         DWORD script_flags) {
    // Fills data_set with layout rows, whose kind column is what KeyPlace looks at.
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

CCatalogScriptor::EKeyPlace CTeradataSqlScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    // Teradata writes indexes after the closing parenthesis of the column list, so GenerateDDL
    // adds them there. Primary, unique and foreign keys go inside it.
    return keys.GetIntOrZero(row, kIndexKindColumn) == kKindIndex ? EKeyPlace::AfterTable : EKeyPlace::Body;
}

// ---- Object scripts -----------------------------------------------------------------------------------------

bool CTeradataSqlScriptor::RunShow(CDbCommand* command, const CString& statement, CString& text) {
    // Emptied first, so that a refused statement does not leave the text of an earlier object,
    // which matters for the shared PartText.
    text.Empty();
    if (command == nullptr || !command->Execute(statement, 0)) {
        return false;
    }
    // Rows are joined exactly as they arrive. Trimming them would lose blanks at a row's edge and
    // could run two words together.
    while (command->FetchRow(/*trim=*/false)) {
        text += catalog_values::Text(*command, 1);
    }
    command->CloseCursor();
    return true;
}

void CTeradataSqlScriptor::AppendShowText(CString& out, const SDbObject& object, const CString& show_text,
                                          DWORD script_flags) {
    const char16_t* text = show_text.GetString();
    // Leading white space is skipped because the test for CREATE looks at the first character. It
    // is also left out of the output.
    while (*text != u'\0' && IsWhiteSpace(*text)) {
        ++text;
    }
    const OBJECT_TYPE type = object.GetObjectType();
    const bool replaceable = type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_TRIGGER || type == OBJ_MACRO;
    // Altering one of these objects means replacing it, so the first word is exchanged: CREATE
    // MACRO m becomes REPLACE MACRO m. Text that begins with anything else is appended unchanged.
    if (replaceable && (script_flags & SCRIPT_ALTER) != 0 && StartsWithNoCase(text, u"CREATE")) {
        AppendKeyword(out, u"REPLACE");
        // 6 is the length of CREATE; the blank after it is kept from the server's text.
        out += text + 6;
        return;
    }
    out += text;
}

bool CTeradataSqlScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags, DWORD layout_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    // Without SCRIPT_CREATE there is nothing to write and the call succeeds. Indexes are exempt
    // and are scripted regardless of that flag.
    if ((script_flags & SCRIPT_CREATE) == 0 && type != OBJ_INDEX) {
        return true;
    }
    switch (type) {
    case OBJ_TABLE: {
        // This flag chooses the server's own text over a script assembled from the catalog. The
        // SHOW TABLE text is added as it came, with no terminator put on.
        if ((ExecFlags & kTdExecShowTable) != 0) {
            // With its database, so the server shows this table whatever
            // database the session is in.
            CString name;
            FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
            CString text;
            // A refused SHOW leaves the server's message on the command.
            if (!RunShow(command, CString(u"SHOW TABLE ") + name, text)) {
                return false;
            }
            // The statement ran but returned no text, so there is no server message to rely on and
            // the failure has to be reported here.
            if (IsBlankText(text)) {
                ReportNoDefinition(command, object);
                return false;
            }
            ScriptText += text;
            ScriptText += u"\n\n";
            return true;
        }
        CString after;
        if (!WriteTableBody(command, object, data_set, script_flags, layout_flags, after)) {
            return false;
        }
        bool first = true;
        // The loop expects data_set to hold the index layout once WriteTableBody returns. It picks
        // the rows placed after the table and puts a comma before each but the first, so two
        // indexes read "PRIMARY INDEX (a)," and "INDEX (b)" on lines of their own.
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (KeyPlace(data_set, row) != EKeyPlace::AfterTable || IsEmptyText(data_set.GetText(row, INDEX_DDL))) {
                continue;
            }
            if (!first) {
                ScriptText += u',';
            }
            first = false;
            ScriptText += u"\n\t";
            ScriptText += data_set.GetText(row, INDEX_DDL);
        }
        // The closing part comes after the indexes, because they still belong to the CREATE TABLE
        // statement.
        AppendKeyword(ScriptText, GetDialectString(DIALECT_PART_END));
        return true;
    }
    case OBJ_VIEW:
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION:
    case OBJ_TRIGGER:
    case OBJ_MACRO: {
        data_set.Clear();
        CString statement(u"SHOW ");
        statement += FindObjectTypeInfo(type).name;
        statement += u' ';
        // With its database: the same name in the session's database is
        // another object.
        CString name;
        statement += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
        if (!RunShow(command, statement, PartText)) {
            return false;
        }
        if (IsBlankText(PartText)) {
            ReportNoDefinition(command, object);
            return false;
        }
        AppendShowText(ScriptText, object, PartText, script_flags);
        // Blank space is trimmed before the last character is checked. Otherwise a text ending in
        // a semicolon and a line break would get a second semicolon.
        ScriptText.TrimRight();
        if (ScriptText.IsEmpty() || ScriptText[ScriptText.GetLength() - 1] != u';') {
            ScriptText += u';';
        }
        ScriptText += u"\n\n";
        return true;
    }
    case OBJ_INDEX:
        if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
            return false;
        }
        if (data_set.GetRowCount() > 0) {
            // Only the first layout row is scripted. An object without rows adds nothing and still
            // counts as success.
            ScriptText += TextOrEmpty(data_set.GetText(0, INDEX_DDL));
            AppendKeyword(ScriptText, GetDialectString(DIALECT_PART_END));
        }
        return true;
    default:
        return true;
    }
}

// Writes a call template in which each input argument is a field to fill in. The parameters come
// from query 6 through ProcessParameterRows, so result rows of functions are already gone.
bool CTeradataSqlScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                              SDBDataSet& data_set, DWORD script_flags, DWORD /*layout_flags*/) {
    const OBJECT_TYPE type = object.GetObjectType();
    const int operation = type == OBJ_MACRO      ? OP_MACRO_PARAMETERS
                          : type == OBJ_FUNCTION ? OP_FUNCTION_PARAMETERS
                                                 : OP_PROCEDURE_PARAMETERS;
    // If the parameters cannot be read, out stays untouched and the result is still true.
    if (!RunCatalogOperation(command, object, data_set, operation, script_flags)) {
        return true;
    }
    if (type == OBJ_PROCEDURE) {
        AppendKeyword(out, u"CALL");
    } else if (type == OBJ_FUNCTION) {
        // The flag bit selects the form that reads from the function as from a table.
        AppendKeyword(out, (object.flags & 8) != 0 ? u"SELECT * FROM" : u"SELECT");
    } else {
        AppendKeyword(out, u"EXECUTE");
    }
    out += u' ';
    CString name;
    out += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    // A macro without parameters is executed by name alone. Procedures and functions keep their
    // parentheses even when these are empty.
    const bool parentheses = type != OBJ_MACRO || data_set.GetRowCount() > 0;
    if (parentheses) {
        out += u" (";
    }
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (row > 0) {
            out += u", ";
        }
        const CString parameter(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
        const CString type_name(TextOrEmpty(data_set.GetText(row, COLDESC_TYPE)));
        const std::int32_t flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
        // For a parameter p1 of type INTEGER the field is "<p1,INTEGER,>". The type is the base
        // name, without length or digits.
        CString field(u"<");
        field += parameter;
        field += u',';
        field += type_name;
        field += u",>";
        // Outputs become markers instead of fields: "?p1$INTEGER$OUT". An input-output parameter
        // gets both, the marker followed by the field that supplies its value:
        // "?p1$INTEGER$INOUT$<p1,INTEGER,>".
        if ((flags & COLUMN_FLAG_OUTPUT) != 0) {
            out += u'?';
            out += parameter;
            out += u'$';
            out += type_name;
            out += u"$OUT";
        } else if ((flags & COLUMN_FLAG_INPUT_OUTPUT) != 0) {
            out += u'?';
            out += parameter;
            out += u'$';
            out += type_name;
            out += u"$INOUT$";
            out += field;
        } else {
            out += field;
        }
    }
    if (parentheses) {
        out += u')';
    }
    out += GetDialectString(DIALECT_STATEMENT_END);
    return true;
}

// Appends one templated statement for each requested action, in the order of the tests, so a USE
// line comes before whatever follows it. The names are left as placeholders and object serves only
// to test the type.
bool CTeradataSqlScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                             DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    if ((script_flags & SCRIPT_USE) != 0) {
        AppendUseLine(out, u"DATABASE <:schema:>");
    }
    // Covers tables and views; the drop for routines, triggers and macros is tied to the flag
    // tested further down.
    if ((script_flags & SCRIPT_DROP) != 0 && (type == OBJ_TABLE || type == OBJ_VIEW)) {
        AppendKeyword(out, u"DROP <:object_type:> <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0) {
        AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
        out += end;
    }
    // With SCRIPT_ALTER the drop is left out, since AppendShowText then turns CREATE into REPLACE
    // and the existing object is replaced in place.
    if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && (script_flags & SCRIPT_ALTER) == 0 &&
        (type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_TRIGGER || type == OBJ_MACRO)) {
        AppendKeyword(out, u"DROP <:object_type:> <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        AppendKeyword(out, u"SELECT * FROM <:[owner.object]:>");
        out += end;
    }
    return true;
}

CString& CTeradataSqlScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& object) {
    // A grant on a procedure or function names the object type after the action, as in ON
    // PROCEDURE in Teradata's syntax. Other objects go without it and may carry a column list
    // instead.
    if ((object.GetObjectType() & (OBJ_PROCEDURE | OBJ_FUNCTION)) != 0) {
        return AppendKeyword(out, u"<:grant:> <:action:> <:object_type:> ON <:[owner.object]:>");
    }
    return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}
