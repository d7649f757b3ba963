#include "dialects/sybase/dialect_sybase.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/go_batch_names.h"
#include "foundation/shared_string_pool.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

constexpr SScriptTexts kTexts{
    .DatabaseFolder = u"Databases",
    .RoutineSeparator = u" ",
    .DefaultOwner = u"dbo",
    .StatementEnd = u"\nGO\n",
    .PartEnd = u"\nGO\n\n",
    .ExecLineEnd = u"\n",
};

// As SQL Server, without the actual plan, and double quotes at every level.
// Functions are added from 15.0 on (GetSupportedObjectTypes).
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_DATABASE_QUALIFIER | CAP_GO_BATCH_FAMILY | CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_STATISTICS |
                    CAP_PARSE_ONLY | CAP_GRAPHICAL_PLAN | CAP_BULK_COPY | CAP_CHANGE_PASSWORD | CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .VariablePrefix = u"@",
    .BatchSeparator = EBatchSeparator::GoWord,
    // The server nests block comments: a "GO" line inside one is comment.
    .LexRules = SQL_LEX_NESTED_COMMENTS,
    .Keywords = SYBASE_KEYWORD_TABLE,
    .ProcAbbreviation = true,
    .ScopedOwnerFilter = true,
    .Texts = kTexts,
    .StringQuote = u"'",
    .SupportedObjectTypes = 0x3177E,
    .Operations = SYBASE_OPERATIONS,
    .CatalogTemplate = kSybaseCatalogTemplate,
    .ServerInfoItems = SYBASE_SERVER_INFO_ITEMS,
};

// The connection option ":SET ANSINULL*".
constexpr DWORD kAnsiNullOption = 0x80;

// The longest banner that is read.
constexpr int kBannerChars = 255;

// A plan message this short is a blank line of the plan.
constexpr int kShortestPlanLine = 3;

// A text as a '...' literal with its apostrophes doubled, so the text can
// neither end the literal nor add SQL after it.
void AppendLiteral(CString& out, const CString& text) {
    CString doubled = text;
    doubled.Replace(u"'", u"''");
    out += u'\'';
    out += doubled;
    out += u'\'';
}

} // namespace

CSQLSybaseScriptor::CSQLSybaseScriptor()
    : CCatalogScriptor(kTraits), TempDatabase(ObjectStringPool().Intern(u"tempdb")) {
}

// ---- Session ------------------------------------------------------------------------------------------------

void CSQLSybaseScriptor::SendSessionStatement(CDbCommand* command, const char16_t* statement) {
    if (command != nullptr && !IsEmptyText(statement)) {
        command->Execute(statement, DBEXEC_CLOSE | DBEXEC_QUIET);
    }
}

void CSQLSybaseScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* /*plan_table*/) {
    ExecFlags = static_cast<DWORD>(options);
    CString text;
    if ((ExecFlags & EXEC_QUOTED_IDENTIFIER) != 0) {
        text += u"SET QUOTED_IDENTIFIER ON\n";
    }
    if ((ExecFlags & kAnsiNullOption) != 0) {
        text += u"SET ANSINULL ON\n";
    }
    SendSessionStatement(command, text);
}

// Each test overrides the ones before it: a 15.0.3 banner names "15." and
// then "15.0". The release mark is looked for after the first character,
// where a release number stands, not a build date.
bool CSQLSybaseScriptor::DetectServerVersion(CDbCommand* command, const char16_t* /*database*/,
                                             const char16_t* /*user*/, std::int32_t& session_id) {
    VersionLevel = 0;
    ReleaseMark = 0;
    if (command == nullptr) {
        return true;
    }
    CString banner;
    if (command->Execute(u"select @@version", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            banner = catalog_values::Text(*command, 1).Left(kBannerChars);
            CString upper = banner;
            upper.MakeUpper();
            if (upper.Find(u"12.5") >= 0) {
                VersionLevel = 1;
            }
            if (upper.Find(u"15.") >= 0) {
                VersionLevel = 3;
                if (upper.Find(u"15.0") >= 0) {
                    VersionLevel = 2;
                }
                if (upper.Find(u"15.5", 1) >= 0) {
                    ReleaseMark = 5;
                }
                if (upper.Find(u"15.7", 1) >= 0) {
                    ReleaseMark = 7;
                }
            }
            if (upper.Find(u"16.0") >= 0) {
                VersionLevel = 2;
            }
        }
        command->CloseCursor();
    }
    LogServerBanner(banner);
    // The temporary database is the server's choice per session; a server
    // that does not answer keeps "tempdb".
    if (command->Execute(u"select db_name(@@TEMPDBID)", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            const CString name = catalog_values::Text(*command, 1);
            if (!name.IsEmpty()) {
                TempDatabase = ObjectStringPool().Intern(name.GetString());
            }
        }
        command->CloseCursor();
    }
    if (command->Execute(u"select @@spid", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            session_id = catalog_values::WholeNumber(*command, 1, session_id);
        }
        command->CloseCursor();
    }
    return true;
}

// The plan forms send the statement under NOEXEC, where the server compiles
// it and shows its plan without running it: the text plan under SHOWPLAN,
// read from the server's messages, the XML plan as the final plan kept for
// showplan_in_xml. NOEXEC goes on last (while it is on no SET would run)
// and off before the plan options, also when the statement failed: a
// session left under NOEXEC would run nothing more. A server that refuses
// NOEXEC is not sent the statement: the plan cannot be had without running
// it, and a plan request never changes data.
bool CSQLSybaseScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    if ((ExecFlags & (EXEC_TEXT_PLAN | EXEC_GRAPHICAL_PLAN)) == 0) {
        return command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
    }
    const bool xml = VersionLevel > 1 && (ExecFlags & EXEC_GRAPHICAL_PLAN) != 0;
    const char16_t* plan_on = xml ? u"SET plan FOR show_final_plan_xml TO message ON" : u"SET SHOWPLAN ON";
    const char16_t* plan_off = xml ? u"SET plan FOR show_final_plan_xml off" : u"SET SHOWPLAN OFF";
    // Under a parse-only run NOEXEC is on already, and would keep the plan
    // option from running.
    if ((ExecFlags & EXEC_PARSE_ONLY) != 0) {
        SendSessionStatement(command, u"SET NOEXEC OFF");
    }
    SendSessionStatement(command, plan_on);
    if (!command->Execute(u"SET NOEXEC ON", DBEXEC_CLOSE | DBEXEC_QUIET)) {
        SendSessionStatement(command, plan_off);
        command->AddMessage(u"The server refused NOEXEC, without which the plan cannot be had without running the "
                            u"statement: the statement was not sent.",
                            nullptr, 1, 0);
        return false;
    }
    const bool done = command->Execute(statement, 0);
    if (done && !xml) {
        data_set.Clear();
        const int column = data_set.AddColumn(DSV_TEXT, u"EXECUTION PLAN");
        for (const SDbMessage& message : command->messages) {
            if (message.text.GetLength() < kShortestPlanLine) {
                continue;
            }
            CString line = message.text;
            line.Replace(u"\n", u" ");
            data_set.SetText(data_set.AddRow(), column, line);
        }
    }
    SendSessionStatement(command, u"SET NOEXEC OFF");
    if (xml) {
        if (done && command->Execute(u"SELECT showplan_in_xml(0)", DBEXEC_QUIET)) {
            data_set.Clear();
            command->Fetch(data_set, 0, 0);
        }
        command->resultKind = RESULT_KIND_XML_PLAN;
    }
    SendSessionStatement(command, plan_off);
    if (done) {
        // The plan lines are the result, not messages of the statement.
        command->messages.clear();
    }
    return done;
}

void CSQLSybaseScriptor::SetPlanMode(CDbCommand* command, bool off) {
    CString text;
    if ((ExecFlags & EXEC_PARSE_ONLY) != 0) {
        text += off ? u"SET NOEXEC OFF\n" : u"SET NOEXEC ON\n";
    }
    if ((ExecFlags & EXEC_STATISTICS) != 0) {
        text += off ? u"SET STATISTICS IO, TIME OFF\n" : u"SET STATISTICS IO, TIME ON\n";
    }
    SendSessionStatement(command, text);
}

// A ROWCOUNT the user's script left set would cut every catalog list short.
void CSQLSybaseScriptor::ResetSession(CDbCommand* command) {
    SendSessionStatement(command, u"SET ROWCOUNT 0");
}

bool CSQLSybaseScriptor::SendUse(CDbCommand* command, const char16_t* name, int flags) {
    const CString quoted = QuoteIdentifier(TextOrEmpty(name), u'\0');
    if (quoted.IsEmpty()) {
        ReportNameFault(command);
        ClearNameFault();
        return false;
    }
    PartText = u"use ";
    PartText += quoted;
    if (!command->Execute(PartText, flags)) {
        return false;
    }
    while (command->FetchRow(/*trim=*/false)) {
    }
    command->CloseCursor();
    return true;
}

bool CSQLSybaseScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (IsEmptyText(name)) {
        return true;
    }
    if (command != nullptr) {
        SDbObject database;
        database.Set(name, nullptr, nullptr, nullptr, 0, 0);
        const KQuotedNamesScope quoted_names(*this, command, database);
        if (!SendUse(command, name, DBEXEC_QUIET)) {
            return false;
        }
    }
    CurrentDatabase.Assign(name);
    return true;
}

const char16_t* CSQLSybaseScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr || (!command->TakeDatabaseChanged() && !CurrentDatabase.IsEmpty())) {
        return CurrentDatabase.GetText();
    }
    if (!command->Execute(u"select db_name ()", DBEXEC_QUIET)) {
        return CurrentDatabase.GetText();
    }
    while (command->FetchRow(/*trim=*/true)) {
        CurrentDatabase.Assign(catalog_values::Text(*command, 1).GetString());
    }
    command->CloseCursor();
    return CurrentDatabase.GetText();
}

bool CSQLSybaseScriptor::ChangePassword(CDbCommand* command, const char16_t* /*user*/, CString& password,
                                        int /*reserved*/) {
    // The prompt leaves the current password as the user typed it in
    // `password` before the statement is written.
    return RunPasswordChange(command, password, [&password](const CString& new_password) {
        CString statement(u"sp_password ");
        AppendLiteral(statement, password);
        statement += u", ";
        AppendLiteral(statement, new_password);
        return statement;
    });
}

// ---- Quoted identifiers ---------------------------------------------------------------------------------------

CSQLSybaseScriptor::KQuotedNamesScope::KQuotedNamesScope(CSQLSybaseScriptor& dialect, CDbCommand* command,
                                                         const SDbObject& object)
    : m_dialect(dialect) {
    if (command == nullptr || (dialect.ExecFlags & EXEC_QUOTED_IDENTIFIER) != 0 || dialect.m_quoted_names_depth > 0 ||
        !dialect.NeedsQuotedNames(object)) {
        return;
    }
    SendSessionStatement(command, u"SET QUOTED_IDENTIFIER ON");
    m_command = command;
    ++dialect.m_quoted_names_depth;
}

CSQLSybaseScriptor::KQuotedNamesScope::~KQuotedNamesScope() {
    if (m_command == nullptr) {
        return;
    }
    --m_dialect.m_quoted_names_depth;
    try {
        SendSessionStatement(m_command, u"SET QUOTED_IDENTIFIER OFF");
    } catch (...) {
        // A lost connection keeps nothing to switch back; a destructor
        // must not throw.
    }
}

bool CSQLSybaseScriptor::NeedsQuotedNames(const SDbObject& object) {
    for (const char16_t* part : {object.schema, object.owner, object.name}) {
        if (!IsEmptyText(part) && QuoteIdentifier(part, u'\0').Find(u'"') >= 0) {
            return true;
        }
    }
    return false;
}

void CSQLSybaseScriptor::BuildScriptPrologue(CString& out, const CString& script) {
    const std::u16string_view text = script.View();
    const std::size_t source_start = static_cast<std::size_t>(m_source_start);
    const std::size_t source_end = source_start + static_cast<std::size_t>(m_source_length);
    char16_t quote = 0; // the quote of the literal or name being read
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at >= source_start && at < source_end) {
            at = source_end - 1;
            continue;
        }
        const char16_t ch = text[at];
        if (quote != 0) {
            quote = ch == quote ? 0 : quote; // a doubled quote closes and opens again
            continue;
        }
        if (ch == u'"') {
            out += u"SET QUOTED_IDENTIFIER ON";
            out += GetDialectString(DIALECT_PART_END);
            break;
        }
        if (ch == u'\'') {
            quote = ch;
        } else if (ch == u'-' && at + 1 < text.size() && text[at + 1] == u'-') {
            const std::size_t line_end = text.find(u'\n', at);
            at = line_end == std::u16string_view::npos ? text.size() : line_end;
        } else if (ch == u'/' && at + 1 < text.size() && text[at + 1] == u'*') {
            const std::size_t comment_end = text.find(u"*/", at + 2);
            at = comment_end == std::u16string_view::npos ? text.size() : comment_end + 1;
        }
    }
    m_source_start = 0;
    m_source_length = 0;
}

// ---- Names --------------------------------------------------------------------------------------------------

// The database is never part of the name: the session's database is where
// the name is read.
const char16_t* CSQLSybaseScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    const bool with_owner = !IsEmptyText(object.owner) &&
                            ((flags & NAME_WITH_OWNER) != 0 || (object.flags & kObjectFlagOwnerOptional) == 0);
    return WriteQualifiedName(out, with_owner ? object.owner : nullptr, object.name, flags & NAME_QUOTED);
}

DWORD CSQLSybaseScriptor::ClassifyName(const char16_t* text, int length) {
    return ClassifyGoBatchName(text, length);
}

// A bare name beginning with "@" is read as a variable, and one beginning
// with "$" is no name; "#" first names a temporary table either way.
bool CSQLSybaseScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return ch == u'#' || ch == u'_' || ((ch == u'@' || ch == u'$') && !first_position);
}

bool CSQLSybaseScriptor::IsStatementStartKeyword(int keyword_kind) {
    return keyword_kind != TK_KW_DO && keyword_kind != TK_KW_EXCEPTION;
}

DWORD CSQLSybaseScriptor::GetSupportedObjectTypes() {
    return VersionLevel >= 2 ? Traits().SupportedObjectTypes | OBJ_FUNCTION : Traits().SupportedObjectTypes;
}
