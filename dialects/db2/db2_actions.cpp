// The DB2 dialect's execute, action and GRANT scripts.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/db_object.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/object_script.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// Parameter flags of the column description layout's flags cell, as the
// parameter readers set them; a parameter with neither direction bit is an
// input.
constexpr std::int32_t kParameterOutput = 0x2000;
constexpr std::int32_t kParameterInputOutput = 0x4000;
// Chooses, for z/OS inputs, between a bare ?name and a parameter written with its type and value.
constexpr std::int32_t kParameterCharacter = 0x8;

// The z/OS levels of the operation table, and the LUW level with sub-levels.
constexpr std::int32_t kLastZosLevel = 1;
constexpr std::int32_t kLastNonLuwLevel = 2;
constexpr std::int32_t kLevelLuw9 = 5;

// The columns of the raw parameter rows the signature reads.
constexpr int kSignatureTypeColumn = 2;
constexpr int kSignatureRowKindColumn = 6;

// The types written with an empty length "()" in a signature, which the
// server matches with a parameter of any length.
constexpr std::u16string_view kLengthTypes[] = {u"VARCHAR", u"CHAR",       u"CHARACTER", u"CLOB",
                                                u"BLOB",    u"DBCLOB",     u"BINARY",    u"VARBINARY",
                                                u"GRAPHIC", u"VARGRAPHIC", u"DATALINK",  u"DECIMAL"};

// The editor's fill-in field of a parameter.
CString FillInField(const CString& name, const CString& type) {
    // Name P1 and type INTEGER give "<P1,INTEGER,>"; the place after the second comma is left
    // empty for the value.
    CString field(u"<");
    field += name;
    field += u',';
    field += type;
    field += u",>";
    return field;
}

// Starts another statement of an action script: the parts are one script
// to the caller, which ends the last.
void StartPart(CString& out, int start) {
    // `start` is the length of the text before the script's first part, so whatever the caller had
    // already written does not bring a separator. The first part gets none, each later one closes
    // the part before it.
    if (out.GetLength() > start) {
        out += u";\n";
    }
}

} // namespace

// ---- Execute script -----------------------------------------------------------------------------------------

bool CDB2ServerScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                            SDBDataSet& data_set, DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    // Anything but a procedure is read as a function. The parameter rows must be in data_set
    // before WriteExecScript runs, and a failed read returns false before anything is written to
    // `out`.
    const int operation = object.GetObjectType() == OBJ_PROCEDURE ? OP_PROCEDURE_PARAMETERS : OP_FUNCTION_PARAMETERS;
    if (!RunCatalogOperation(command, object, data_set, operation, 0)) {
        return false;
    }
    return WriteExecScript(out, object, data_set);
}

// Writes the call from parameter rows already read, in row order, without asking the server. Each
// row becomes one argument, whose form depends on its direction flags and on whether the server is
// z/OS.
bool CDB2ServerScriptor::WriteExecScript(CString& out, const SDbObject& object, const SDBDataSet& parameters) {
    const bool procedure = object.GetObjectType() == OBJ_PROCEDURE;
    const bool table_function = !procedure && (object.flags & kObjectFlagTableFunction) != 0;
    const bool zos = VersionLevel <= kLastZosLevel;
    const int count = parameters.GetRowCount();
    const auto name_of = [&parameters](int row) { return CString(TextOrEmpty(parameters.GetText(row, COLDESC_NAME))); };
    const auto type_of = [&parameters](int row) { return CString(TextOrEmpty(parameters.GetText(row, COLDESC_TYPE))); };
    const auto flags_of = [&parameters](int row) { return parameters.GetIntOrZero(row, COLDESC_FLAGS); };
    // Both direction bits must be clear: flags 0x8 are a character input, 0x2008 a character
    // output, which gets no VARIABLE line.
    const auto is_input = [&](int row) { return (flags_of(row) & (kParameterOutput | kParameterInputOutput)) == 0; };
    // z/OS takes the character values of a procedure from VARIABLE lines,
    // which the splitter turns into parameters of their own.
    if (procedure && zos) {
        // These lines have to stand before the CALL that uses their names. A character input P1 of
        // type CHAR gives "VARIABLE P1 = <P1,CHAR,> CHAR".
        for (int row = 0; row < count; ++row) {
            if (is_input(row) && (flags_of(row) & kParameterCharacter) != 0) {
                out += u"VARIABLE ";
                out += name_of(row);
                out += u" = ";
                out += FillInField(name_of(row), type_of(row));
                out += u' ';
                out += type_of(row);
                out += u'\n';
            }
        }
    }
    // The opening chosen here must agree with the ending chosen after the loop: the table function
    // form opens a parenthesis of its own, besides the one of the argument list.
    AppendKeyword(out, procedure ? u"CALL " : table_function ? u"SELECT * FROM TABLE (" : u"SELECT ");
    CString name;
    out += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    out += u" (";
    for (int row = 0; row < count; ++row) {
        if (row > 0) {
            out += u", ";
        }
        const CString parameter = name_of(row);
        const CString type = type_of(row);
        const std::int32_t flags = flags_of(row);
        // Tested before the output bit, so a row holding both (0x6000) is written as INOUT. P1 of
        // type INTEGER gives "?P1$INTEGER$INOUT$<P1,INTEGER,>".
        if ((flags & kParameterInputOutput) != 0) {
            out += u'?';
            out += parameter;
            out += u'$';
            out += type;
            out += u"$INOUT$";
            out += FillInField(parameter, type);
        } else if ((flags & kParameterOutput) != 0) {
            // An output takes no value from the user, so it ends after the direction:
            // "?P1$INTEGER$OUT".
            out += u'?';
            out += parameter;
            out += u'$';
            out += type;
            out += u"$OUT";
        } else if (!zos) {
            // Outside z/OS an input is written straight into the call as a fill-in field, with no
            // parameter marker.
            out += FillInField(parameter, type);
        } else if ((flags & kParameterCharacter) != 0) {
            out += u'?';
            out += parameter;
        } else {
            out += u'?';
            out += parameter;
            out += u'$';
            out += type;
            out += u"$IN$";
            out += FillInField(parameter, type);
        }
    }
    // The table function form closes two parentheses and names its result T. A scalar function
    // needs a FROM clause to be selected, and SYSIBM.SYSDUMMY1 supplies a single row for it.
    out += procedure ? u");\n" : table_function ? u")) as T;\n" : u") FROM SYSIBM.SYSDUMMY1;\n";
    return true;
}

// ---- Action scripts ------------------------------------------------------------------------------------------

bool CDB2ServerScriptor::BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object,
                                           DWORD script_flags) {
    const int start = out.GetLength();
    const OBJECT_TYPE type = object.GetObjectType();
    const bool zos = VersionLevel <= kLastZosLevel;
    const bool routine = type == OBJ_PROCEDURE || type == OBJ_FUNCTION;
    if ((script_flags & SCRIPT_DROP) != 0) {
        // Routines and triggers are absent from this list; their DROP is written under
        // SCRIPT_DROP_BEFORE_CREATE below.
        if (type == OBJ_TABLE || type == OBJ_VIEW || type == OBJ_INDEX || type == OBJ_SEQUENCE || type == OBJ_TYPE ||
            type == OBJ_ALIAS) {
            StartPart(out, start);
            AppendKeyword(out, u"DROP ");
            out += u"<:object_type:> <:[owner.object]:>";
        } else if (type == OBJ_SYNONYM) {
            StartPart(out, start);
            AppendKeyword(out, u"DROP SYNONYM ");
            // A synonym is named without its owner, here and in the SELECT below.
            out += u"<:[object]:>";
        }
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0 && type == OBJ_TABLE) {
        StartPart(out, start);
        if (VersionLevel <= kLastNonLuwLevel || (VersionLevel == kLevelLuw9 && VersionSubLevel == 7)) {
            AppendKeyword(out, u"TRUNCATE TABLE ");
            out += u"<:[owner.object]:>";
            // The LUW grammar requires the word IMMEDIATE; the lower levels are written without
            // it.
            if (VersionLevel == kLevelLuw9) {
                AppendKeyword(out, u" IMMEDIATE");
            }
        } else {
            // Before 9.7 LUW empties a table by replacing it with an empty one.
            AppendKeyword(out, u"ALTER TABLE ");
            out += u"<:[owner.object]:>";
            AppendKeyword(out, u" ACTIVATE NOT LOGGED INITIALLY WITH EMPTY TABLE");
        }
    }
    if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && (routine || type == OBJ_TRIGGER)) {
        StartPart(out, start);
        AppendKeyword(out, u"DROP ");
        out += u"<:object_type:> <:[owner.object]:>";
        // Overloads of a routine are told apart by their parameter types;
        // z/OS has no overloaded procedures.
        if (routine && !(type == OBJ_PROCEDURE && zos)) {
            AppendRoutineSignature(out, command, object);
        }
    }
    // The schema is written quoted as the name is: one of mixed case or
    // with an apostrophe names itself only so.
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        StartPart(out, start);
        AppendKeyword(out, u"SELECT * FROM ");
        out += type == OBJ_SYNONYM ? u"<:[object]:>" : u"<:[owner.object]:>";
    }
    return true;
}

// Appends to `out` and returns the same string. Routines name their object type and have no column
// list; like the DROP above, they carry a signature except for z/OS procedures, so that the grant
// reaches the right overload.
CString& CDB2ServerScriptor::GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) {
    const OBJECT_TYPE type = object.GetObjectType();
    if (type != OBJ_PROCEDURE && type != OBJ_FUNCTION) {
        out += u"<:grant:> <:action:><:columns:> ON <:[owner.object]:>";
        return out;
    }
    out += u"<:grant:> <:action:> ON <:object_type:> <:[owner.object]:>";
    if (!(type == OBJ_PROCEDURE && VersionLevel <= kLastZosLevel)) {
        AppendRoutineSignature(out, command, object);
    }
    return out;
}

// Appends the parameter types in parentheses, read from the catalog. It is best effort: with no
// command, no query or a failed read nothing is added, and the caller is not told. Types that
// normalize to INTEGER and VARCHAR give " (INTEGER, VARCHAR ())".
void CDB2ServerScriptor::AppendRoutineSignature(CString& out, CDbCommand* command, const SDbObject& object) {
    if (command == nullptr) {
        return;
    }
    // The query is made from a copy, so filling an empty owner from the schema leaves the caller's
    // object as it was.
    SDbObject routine = object;
    if (IsEmptyText(routine.owner)) {
        routine.owner = routine.schema;
    }
    const int operation = object.GetObjectType() == OBJ_PROCEDURE ? OP_PROCEDURE_PARAMETERS : OP_FUNCTION_PARAMETERS;
    const char16_t* query = GetObjectQuery(routine, operation);
    if (IsEmptyText(query)) {
        return;
    }
    try {
        if (command->Execute(query, DBEXEC_QUIET)) {
            // Collected apart from `out`, so an exception halfway through the rows leaves no
            // partial signature there. A routine without parameters still gets " ()".
            CString signature(u" (");
            bool first = true;
            while (command->FetchRow(/*trim=*/true)) {
                const CString kind = catalog_values::Text(*command, kSignatureRowKindColumn);
                // Rows of these kinds add no type. They are skipped before `first` is touched, so
                // one that comes first causes no stray comma.
                if (kind.View() == u"C" || kind.View() == u"R") {
                    continue;
                }
                if (!first) {
                    signature += u", ";
                }
                first = false;
                CString type_name = catalog_values::Text(*command, kSignatureTypeColumn);
                type_name.Trim();
                type_name = NormalizeTypeName(type_name);
                signature += type_name;
                // The whole normalized name must match, whatever its case; a type not listed is
                // written bare.
                for (const std::u16string_view length_type : kLengthTypes) {
                    if (EqualsNoCaseView(type_name.View(), length_type)) {
                        signature += u" ()";
                        break;
                    }
                }
            }
            signature += u')';
            out += signature;
        }
    } catch (const DBException&) {
    }
    // Reached after success, a refused query and a caught exception alike, so no cursor stays open
    // on the caller's command.
    command->CloseCursor();
}
