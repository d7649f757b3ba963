#include "dialects/anywhere/dialect_anywhere.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/go_batch_names.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

constexpr SScriptTexts kTexts{
    .DatabaseFolder = u"Schemas",
    .RoutineSeparator = u" ",
    .DefaultOwner = u"dbo",
    .StatementEnd = u"\nGO\n",
    .PartEnd = u"\nGO\n\n",
    .ExecLineEnd = u"\n",
};

// The only plan is the graphical one. Double quotes at level 0 (IQ 12.5),
// square brackets above.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_GO_BATCH_FAMILY | CAP_TRANSACTIONS | CAP_AUTOCOMMIT | CAP_GRAPHICAL_PLAN | CAP_CHANGE_PASSWORD |
                    CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .QuotePair = u"[]",
    .QuotePairAtLevelZero = u"\"\"",
    .VariablePrefix = u"@",
    .BatchSeparator = EBatchSeparator::GoWord,
    .Keywords = ANYWHERE_KEYWORD_TABLE,
    .Texts = kTexts,
    .StringQuote = u"'",
    .SupportedObjectTypes = 0x21C26,
    .Operations = ANYWHERE_OPERATIONS,
    .CatalogTemplate = kAnywhereCatalogTemplate,
    .ServerInfoItems = ANYWHERE_SERVER_INFO_ITEMS,
};

// The longest banner that is read.
constexpr int kBannerChars = 255;

constexpr std::int32_t kObjectFlagTemporary = 0x1; // a "#" table of the session

// Session options the connection's flags ask for, sent as one batch.
constexpr DWORD kExecAnsiNull = 0x80;
struct SSessionOption {
    DWORD flag;
    const char16_t* statement;
};
constexpr SSessionOption kSessionOptions[] = {
    {EXEC_QUOTED_IDENTIFIER, u"SET TEMPORARY OPTION QUOTED_IDENTIFIER=ON;"},
    {kExecAnsiNull, u"SET TEMPORARY OPTION ANSINULL=ON;"},
    {EXEC_DISTINGUISH_CHAR_VARCHAR, u"SET TEMPORARY OPTION ODBC_DISTINGUISH_CHAR_AND_VARCHAR=ON"},
};

// A text as the inside of a '...' literal: its apostrophes doubled, so it
// can neither end the literal nor add SQL after it.
CString LiteralText(const char16_t* text) {
    CString literal(TextOrEmpty(text));
    literal.Replace(u"'", u"''");
    return literal;
}

bool Contains(const CString& upper_banner, const char16_t* text) {
    return upper_banner.Find(text) >= 0;
}

} // namespace

CASASybaseScriptor::CASASybaseScriptor(bool is_iq) : CCatalogScriptor(kTraits), IsIQ(is_iq) {
    NationalTextLiterals = true;
}

// ---- Session -----------------------------------------------------------------------------------------------

bool CASASybaseScriptor::DetectServerVersion(CDbCommand* command, const char16_t* /*server*/, const char16_t* /*user*/,
                                             std::int32_t& session_id) {
    // A server whose banner says nothing is taken for the latest of its kind.
    VersionLevel = IsIQ ? kAnywhereLevelIQ : kAnywhereLevelASA;
    if (command == nullptr) {
        return true;
    }
    CString banner;
    if (command->Execute(u"select @@version", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            banner = catalog_values::Text(*command, 1).Left(kBannerChars);
            CString upper = banner;
            upper.MakeUpper();
            if (!IsIQ) {
                if (Contains(upper, u"9.0.")) {
                    VersionLevel = kAnywhereLevelASA9;
                }
                continue;
            }
            VersionLevel = kAnywhereLevelIQ;
            if (Contains(upper, u"12.5.") || Contains(upper, u"12.4.")) {
                VersionLevel = kAnywhereLevelIQ125;
            }
            if (Contains(upper, u"15.") || Contains(upper, u"16.")) {
                VersionLevel = kAnywhereLevelIQ15;
            }
        }
        command->CloseCursor();
    }
    LogServerBanner(banner);
    if (command->Execute(u"select connection_property ('Number')", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            session_id = catalog_values::WholeNumber(*command, 1, session_id);
        }
        command->CloseCursor();
    }
    if (VersionLevel == kAnywhereLevelIQ125) {
        command->Execute(u"SET option Quoted_identifier = ON", DBEXEC_CLOSE | DBEXEC_QUIET);
    }
    return true;
}

void CASASybaseScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* /*plan_table*/) {
    if (options >= 0) {
        ExecFlags = static_cast<DWORD>(options);
    } else if ((static_cast<DWORD>(options) & EXEC_AUTOCOMMIT) != 0) {
        ExecFlags ^= EXEC_AUTOCOMMIT;
    }
    if (command == nullptr) {
        return;
    }
    command->Control(DBCTL_TRANSACTION_MODE, static_cast<int>(ExecFlags), nullptr, nullptr, nullptr);
    CString statements;
    for (const SSessionOption& option : kSessionOptions) {
        if ((ExecFlags & option.flag) != 0) {
            statements += option.statement;
        }
    }
    if (!statements.IsEmpty()) {
        command->Execute(statements, DBEXEC_CLOSE | DBEXEC_QUIET);
    }
}

bool CASASybaseScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    if ((ExecFlags & EXEC_GRAPHICAL_PLAN) == 0) {
        return command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
    }
    // The statement is a literal of the plan query: a quote of its own
    // (a string literal in it) must not end that literal.
    PartText = u"SELECT GRAPHICAL_PLAN ('";
    PartText += LiteralText(statement);
    PartText += u"')";
    try {
        command->resultKind = RESULT_KIND_XML_PLAN;
        return command->Execute(PartText, 0);
    } catch (const DBException&) {
        return false;
    }
}

void CASASybaseScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CASASybaseScriptor::ResetSession(CDbCommand* /*command*/) {
}

// The owner is kept whole: a cut name would make another owner current.
bool CASASybaseScriptor::SetCurrentDatabase(CDbCommand* /*command*/, const char16_t* name) {
    CurrentDatabase.Assign(name);
    return true;
}

const char16_t* CASASybaseScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr || GroupsByUser()) {
        return CurrentDatabase.GetText();
    }
    PartText.Empty();
    if (command->Execute(u"select db_property ('Name')", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            PartText = catalog_values::Text(*command, 1);
        }
        command->CloseCursor();
    }
    return PartText.GetString();
}

bool CASASybaseScriptor::IsCurrentDatabase(const SDbObject& object) {
    if (!GroupsByUser()) {
        return true;
    }
    return EqualsNoCase(TextOrEmpty(object.owner), CurrentDatabase.GetText());
}

bool CASASybaseScriptor::ChangePassword(CDbCommand* command, const char16_t* /*user*/, CString& password,
                                        int /*reserved*/) {
    const char16_t* procedure = IsIQ ? u"sp_iqpassword '" : u"sp_password '";
    // The prompt leaves the current password as the user typed it in
    // `password` before the statement is written.
    return RunPasswordChange(command, password, [&password, procedure](const CString& new_password) {
        CString statement(procedure);
        statement += LiteralText(password);
        statement += u"', '";
        statement += LiteralText(new_password);
        statement += u'\'';
        return statement;
    });
}

const SDbObject* CASASybaseScriptor::FindTempObject(const char16_t* name) {
    return FindOrAddTempTable(Objects, name, kObjectFlagTemporary);
}

std::optional<SDbObject> CASASybaseScriptor::TempObjectEntry(const char16_t* name) const {
    return TempTableEntry(name, kObjectFlagTemporary);
}

// IQ 12.5 reads a bracket as an ordinary character: the template's brackets
// become double quotes there. The template text is turned before any name
// goes in, so a bracket inside a name stays the name's own.
const char16_t* CASASybaseScriptor::GetCatalogQuery(int query_number) {
    const char16_t* query = CCatalogScriptor::GetCatalogQuery(query_number);
    if (query == nullptr || VersionLevel != kAnywhereLevelIQ125) {
        return query;
    }
    auto found = m_level_zero_queries.find(query_number);
    if (found == m_level_zero_queries.end()) {
        CString text(query);
        text.Replace(u'[', u'"');
        text.Replace(u']', u'"');
        found = m_level_zero_queries.emplace(query_number, text).first;
    }
    return found->second.GetString();
}
