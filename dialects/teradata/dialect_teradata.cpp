/*
 * Adapts the shared catalog scriptor to Teradata by overriding how scripts are split, statements
 * run, databases switched, and names and literals written. Splitting goes through
 * GetNextStatement, which lends its command to OnWord, while ScanStatement leaves a flag that
 * FinishStatement reads. ExecuteStatement picks one of three routes from ExecFlags: captured plan,
 * EXPLAIN text or plain execution. CurrentDatabase is remembered at login and by
 * SetCurrentDatabase, and MatchesOwnerFilter compares owners with it. Several methods build their
 * SQL in the shared PartText buffer, so its content lasts only until the next of them runs.
 */
#include "dialects/teradata/dialect_teradata.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/date_styles.h"
#include "dialects/splitter_support.h"
#include "foundation/date_time.h"
#include "foundation/string_functions.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

// Handed to the base class by the constructor. Designated initializers must follow the declaration
// order of SDialectTraits, so a new entry goes where its field is declared, not at the end.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_GRAPHICAL_PLAN | CAP_CHANGE_PASSWORD,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    // Bare names are compared without regard to case, so only the
    // characters decide.
    .QuotingRule = QUOTE_NON_ASCII,
    .VariablePrefix = u"l_",
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
    .Keywords = TERADATA_KEYWORD_TABLE,
    .Texts =
        {
            .DatabaseFolder = u"Databases",
            .RoutineSeparator = u"(",
            .StatementEnd = u";\n",
            .PartEnd = u";\n\n",
            .ExecLineEnd = u"\n",
        },
    .StringQuote = u"'",
    .SupportedObjectTypes = OBJ_TABLE | OBJ_VIEW | OBJ_KEY | OBJ_FOREIGN_KEY | OBJ_INDEX | OBJ_CHECK | OBJ_PROCEDURE |
                            OBJ_FUNCTION | OBJ_TRIGGER | OBJ_TYPE | OBJ_USER | OBJ_MACRO,
    .Operations = TERADATA_OPERATIONS,
    .CatalogTemplate = kTeradataCatalogTemplate,
    .ServerInfoItems = TERADATA_SERVER_INFO_ITEMS,
};

constexpr const char16_t* kNoPlanText = u"Unable to generate Explain Plan";

// The terminator test comes first, so a text shorter than the prefix fails at its end and nothing
// past it is read. An empty prefix matches.
bool StartsWithNoCase(const char16_t* text, std::u16string_view prefix) {
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (text[index] == u'\0' || ToUpperChar(text[index]) != ToUpperChar(prefix[index])) {
            return false;
        }
    }
    return true;
}

// Tries the prefix test at each position, so the word also matches inside a longer one. An empty
// text gives false, even for an empty word.
bool ContainsNoCase(const char16_t* text, std::u16string_view word) {
    for (const char16_t* at = text; *at != u'\0'; ++at) {
        if (StartsWithNoCase(at, word)) {
            return true;
        }
    }
    return false;
}

// The line number a compilation error row names: the digits after its first "(".
int ErrorLine(const CString& text) {
    // A text with "(L4)" gives 4: the scan starts at the parenthesis and skips the "L". Without a
    // parenthesis, or without digits after it, the line is 0.
    const int open = text.Find(u'(');
    if (open < 0) {
        return 0;
    }
    const char16_t* at = text.GetString() + open;
    while (*at != u'\0' && !IsDecimalDigit(*at)) {
        ++at;
    }
    int line = 0;
    // The limit is tested before each multiplication, so the largest result is 999999999, which
    // fits a 32-bit int; digits beyond that are ignored.
    while (IsDecimalDigit(*at) && line < 100000000) {
        line = line * 10 + (*at - u'0');
        ++at;
    }
    return line;
}

} // namespace

CTeradataSqlScriptor::CTeradataSqlScriptor() : CCatalogScriptor(kTraits) {
}

// ---- Splitting ----------------------------------------------------------------------------------------------

bool CTeradataSqlScriptor::OnWord(const char16_t* token_text) {
    return MarkQuestionParameter(ParameterCommand, token_text);
}

bool CTeradataSqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement,
                                            KRemainingScript& remaining, bool enable_variables) {
    // Has to live until the split returns, because OnWord reads ParameterCommand while the words
    // are being scanned.
    const KCommandScope parameters(ParameterCommand, command);
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

int CTeradataSqlScriptor::ScanStatement() {
    // Cleared for each statement; otherwise one procedure would make FinishStatement add a ";" to
    // the statements after it.
    m_saw_procedure = false;
    return Lexer.ScanBlockStatement(/*stop_at_var=*/false, m_saw_procedure, EBeginBlocks::kCompoundStatements);
}

void CTeradataSqlScriptor::FinishStatement(CString& statement, int /*end_kind*/) {
    if (m_saw_procedure) {
        statement += u';';
    }
}

// ---- Session ------------------------------------------------------------------------------------------------

void CTeradataSqlScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) {
    CCatalogScriptor::InitSession(command, options, plan_table);
    // An empty setting keeps the present name, which is "QCD" until a session names another.
    if (!IsEmptyText(plan_table)) {
        QcdName = plan_table;
    }
}

// The login's database is the session's default one: the connection named it.
bool CTeradataSqlScriptor::DetectServerVersion(CDbCommand* /*command*/, const char16_t* database,
                                               const char16_t* /*user*/, std::int32_t& /*session_id*/) {
    // No query is sent and the result is true in each case; session_id keeps the value the caller
    // gave it.
    VersionLevel = 0;
    if (!IsEmptyText(database)) {
        CurrentDatabase.Assign(database);
    }
    return true;
}

// The graphical plan is tested first, so it wins when both plan flags are set. On success the rows
// stay on the command for the caller to fetch.
bool CTeradataSqlScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr || statement == nullptr) {
        return false;
    }
    if ((ExecFlags & EXEC_GRAPHICAL_PLAN) != 0) {
        // The statement is only captured, never run. The database is the
        // user's setting: a name the server would not read plain (a blank,
        // a quote) is quoted, so the capture reaches that database and
        // nothing else reaches the server.
        const CString qcd = QuoteIdentifier(QcdName.View(), u'\0');
        // With no usable name the INSERT below is skipped, query_id stays empty, and control ends
        // at the no-plan message.
        if (qcd.IsEmpty()) {
            ReportNameFault(command);
            ClearNameFault();
        }
        // The capture answers the id of the query it captured; the plan
        // read back is that one query's (the first id, should it answer
        // more).
        CString query_id;
        PartText = u"INSERT EXPLAIN INTO ";
        PartText += qcd;
        PartText += u' ';
        PartText += statement;
        if (!qcd.IsEmpty() && command->Execute(PartText, 0)) {
            // Reads on after the id is found, so that all rows and result sets are consumed before
            // the same command runs the plan query.
            do {
                while (command->FetchRow(/*trim=*/true)) {
                    if (query_id.IsEmpty()) {
                        AppendInt64(query_id, command->GetAsInt(1));
                    }
                }
            } while (command->MoreResults());
        }
        const char16_t* plan_query = GetOperationQuery(OP_TD_GRAPHICAL_PLAN);
        // An empty id means the capture failed or returned no row; there is then no plan to read
        // back.
        if (!query_id.IsEmpty() && plan_query != nullptr) {
            PartText = plan_query;
            ReplacePlaceholder(PartText, u"<:QUERYNO:>", query_id);
            ReplacePlaceholder(PartText, u"<:QCD:>", QcdName);
            command->resultKind = RESULT_KIND_XML_PLAN;
            if (command->Execute(PartText, 0)) {
                return true;
            }
        }
        command->AddMessage(kNoPlanText, u"", 1, 0);
        return false;
    }
    CString text;
    if ((ExecFlags & EXEC_TEXT_PLAN) != 0) {
        text = u"EXPLAIN ";
    }
    text += statement;
    const bool ran = command->Execute(text, DBEXEC_KEEP_ON_ERROR);
    const char16_t* start = SkipBlanks(statement);
    // FetchRow stands last because it consumes a row: only a CREATE or REPLACE naming PROCEDURE
    // that returned columns gets that far, and other statements keep their first row. The loop
    // below starts with the row fetched here.
    if (ran && (StartsWithNoCase(start, u"CREATE") || StartsWithNoCase(start, u"REPLACE")) &&
        ContainsNoCase(start, u"PROCEDURE") && command->GetColumnCount() > 0 && command->FetchRow(/*trim=*/true)) {
        // A procedure that does not compile comes back as rows of its errors.
        do {
            const CString error = catalog_values::Text(*command, 1);
            command->AddMessage(error, u"", 1, ErrorLine(error));
        } while (command->FetchRow(/*trim=*/true));
        // The server accepted the request, but rows came back as compile errors, so the statement
        // counts as failed.
        return false;
    }
    return ran;
}

// Nothing to switch on the server: ExecuteStatement applies the plan mode to each statement from
// ExecFlags.
void CTeradataSqlScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CTeradataSqlScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CTeradataSqlScriptor::SendDatabaseStatement(CDbCommand* command, const char16_t* name) {
    if (IsEmptyText(name)) {
        return true;
    }
    PartText = u"DATABASE ";
    PartText += QuoteIdentifier(name, u'\0');
    // Without a command the finished statement is still left in PartText.
    if (command == nullptr) {
        return true;
    }
    if (!command->Execute(PartText, DBEXEC_QUIET)) {
        return false;
    }
    // Reads off whatever rows the statement returned, leaving none pending on the command.
    while (command->FetchRow(/*trim=*/true)) {
    }
    return true;
}

bool CTeradataSqlScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (!SendDatabaseStatement(command, name)) {
        return false;
    }
    // Reached only after the server accepted the name, so a refusal keeps the old one. An empty or
    // null name sends nothing and clears the remembered database.
    CurrentDatabase.Assign(name != nullptr ? name : u"");
    return true;
}

// The pointer refers to a member buffer, CurrentDatabase or PartText, so copy the text before
// calling a method that changes it. A failed query gives an empty text, and the remembered name is
// not updated from the server's answer.
const char16_t* CTeradataSqlScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr) {
        return CurrentDatabase.GetText();
    }
    PartText.Empty();
    if (command->Execute(u"SELECT DATABASE", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            PartText = catalog_values::Text(*command, 1);
        }
    }
    return PartText.GetString();
}

// The server takes a password as a name or as a string in double quotes, in
// which a double quote is doubled; a quoted one keeps every character.
bool CTeradataSqlScriptor::ChangePassword(CDbCommand* command, const char16_t* user, CString& password,
                                          int /*reserved*/) {
    return RunPasswordChange(command, password, [this, user](const CString& new_password) {
        CString statement(u"MODIFY USER ");
        statement += QuoteIdentifier(TextOrEmpty(user), u'\0');
        statement += u" AS PASSWORD = \"";
        for (int index = 0; index < new_password.GetLength(); ++index) {
            // The password a"b is thus sent as "a""b"; without the doubling its quote would end
            // the string early.
            if (new_password[index] == u'"') {
                statement += u'"';
            }
            statement += new_password[index];
        }
        statement += u'"';
        return statement;
    });
}

// ---- Names and literals -------------------------------------------------------------------------------------

const char16_t* CTeradataSqlScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteSchemaQualifiedName(object, out, flags);
}

const char16_t* CTeradataSqlScriptor::FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                                            bool as_timestamp) {
    // Keeps the style inside the table: a negative one becomes 3, and one above 13 becomes 13.
    const SDateStyle& row = GetDateStyle(style < 0 ? 3 : (style > 13 ? 13 : style));
    const char16_t* date_picture = GetDateFormatEntry(row.DateFormat).picture;
    out.Truncate(0);
    out.Append(u"CAST ('");
    // The style decides only the date part here. The time picture is fixed, and the FORMAT mask
    // has to describe the same layout as the text, so change both together; "B" in the mask stands
    // for the blank between date and time.
    if (as_timestamp) {
        out.AppendDateTime(value, date_picture, u"HH:mm:ssf", kDateTimeAppend);
        out.Append(u"' AS TIMESTAMP(6) FORMAT '");
        out.Append(row.DateMask2);
        out.Append(u"BHH:MI:SSDS(6)')");
        return out.GetText();
    }
    const bool has_date = value.HasDate();
    const bool has_time = !has_date || value.HasTime();
    out.AppendDateTime(value, has_date ? date_picture : nullptr,
                       has_time ? GetTimeFormatEntry(row.TimeFormat).picture : nullptr,
                       kDateTimeAppend | kDateTimeOmitZeroTime);
    out.Append(u"' AS DATE FORMAT '");
    if (has_date) {
        out.Append(row.DateMask2);
    }
    if (has_date && has_time) {
        out.AppendChar(u'B');
    }
    if (has_time) {
        out.Append(row.TimeMask2);
    }
    out.Append(u"')");
    return out.GetText();
}

DWORD CTeradataSqlScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

// Answers only for the extra characters: letters and digits get false here, and the position makes
// no difference.
bool CTeradataSqlScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'#' || ch == u'$' || ch == u'_';
}

// In Teradata procedures each of these opens a block closed by its own END form, such as END IF or
// END LOOP.
bool CTeradataSqlScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_FOR || keyword_kind == TK_KW_WHILE ||
           keyword_kind == TK_KW_LOOP || keyword_kind == TK_KW_REPEAT;
}

// The word before a name narrows what it can be: Teradata runs macros with EXECUTE and procedures
// with CALL. An unlisted word leaves all three kinds possible.
DWORD CTeradataSqlScriptor::RoutineKindToObjectType(int keyword_kind) {
    switch (keyword_kind) {
    case TK_KW_FROM:
    case TK_KW_SELECT:
        return OBJ_FUNCTION;
    case TK_KW_CALL:
        return OBJ_PROCEDURE;
    case TK_KW_EXECUTE:
        return OBJ_MACRO;
    default:
        return OBJ_PROCEDURE | OBJ_FUNCTION | OBJ_MACRO;
    }
}

bool CTeradataSqlScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    // A given scope decides alone, without flags or current database; a scope that has no owner
    // matches nothing.
    if (scope != nullptr) {
        return !IsEmptyText(scope->owner) && EqualsNoCase(scope->owner, TextOrEmpty(object.owner));
    }
    if ((object.GetObjectType() & OBJ_OWNER_ENTRY) != 0) {
        return true;
    }
    // Either bit of 0x5 is enough: flags 0x1 or 0x4 go on to the owner comparison, while 0x2 alone
    // is refused.
    return (flags & 0x5) != 0 && EqualsNoCase(TextOrEmpty(object.owner), CurrentDatabase.GetText());
}
