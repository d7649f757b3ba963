#include "dialects/sqlserver/dialect_sqlserver.h"

#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/go_batch_names.h"
#include "dialects/plan_guard.h"
#include "dialects/statement_effects.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

constexpr SServerInfoItem kServerItems[] = {
    {u"Processes", OP_PROCESSES},
    {u"Locks", OP_LOCKS},
    {u"*", 0},
    {u"Server Version", OP_SERVER_VERSION},
    {u"Server Config", OP_SERVER_CONFIG},
    {u"Server Info", OP_SERVER_INFO},
    {u"*", 0},
    {u"Tables", OP_TABLES},
    {u"Procedures", OP_PROCEDURES},
    {u"Functions", OP_FUNCTIONS},
    {u"User Data Types", OP_USER_TYPES},
    {nullptr, 0},
};

constexpr SScriptTexts kTexts{
    .DatabaseFolder = u"Databases",
    .RoutineSeparator = u" ",
    .DefaultOwner = u"dbo",
    .StatementEnd = u"\nGO\n",
    .PartEnd = u"\nGO\n\n",
    .ExecLineEnd = u"\r\n",
};

// No auto-commit command. Square brackets quote names, except on a 6.5
// server (level 0), which knows only double quotes.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_DATABASE_QUALIFIER | CAP_GO_BATCH_FAMILY | CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_STATISTICS |
                    CAP_PARSE_ONLY | CAP_ACTUAL_PLAN | CAP_GRAPHICAL_PLAN | CAP_BULK_COPY | CAP_CHANGE_PASSWORD |
                    CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .QuotePair = u"[]",
    .QuotePairAtLevelZero = u"\"\"",
    .VariablePrefix = u"@",
    .BatchSeparator = EBatchSeparator::GoWord,
    // The server nests block comments: a "GO" line inside one is comment.
    .LexRules = SQL_LEX_NESTED_COMMENTS,
    .Keywords = SQLSERVER_KEYWORD_TABLE,
    .ProcAbbreviation = true,
    .ScopedOwnerFilter = true,
    .Texts = kTexts,
    .StringQuote = u"'",
    // Sequences are added from level 5 (GetSupportedObjectTypes).
    .SupportedObjectTypes = 0x31F7E,
    .Operations = SQLSERVER_OPERATIONS,
    .CatalogTemplate = kSqlServerCatalogTemplate,
    .ServerInfoItems = kServerItems,
};

// What the object cache takes from the database's list (sequences from level
// 5 on) and from the system list.
constexpr DWORD kObjectListMask = 0x80031F7E;
constexpr DWORD kObjectListMaskWithSequences = 0x80031FFE;
constexpr DWORD kSystemObjectMask = 0x80000C06;

// The longest banner that is read.
constexpr int kBannerChars = 255;

// The banner's tests, in order, each later match overriding an earlier one
// (an upper-case banner is searched). Only "6.5" may stand at the very start:
// the others are version numbers after a blank, so a build number or a date
// does not pass for one.
struct SBannerRule {
    const char16_t* text;
    bool anywhere;
    std::int32_t level;
    std::int32_t version70; // -1: unchanged
};
constexpr SBannerRule kBannerRules[] = {
    {u"6.5", true, 0, 0},    {u" 7.", false, 1, 1},   {u" 8.", false, 1, -1},
    {u" 9.", false, 2, -1},  {u" 10.", false, 4, -1}, {u" 11.", false, 5, -1},
    {u" 12.", false, 5, -1}, {u" 13.", false, 5, -1}, {u"AZURE", false, 3, -1},
};

// Object-list rows (operations 2 and 3).
struct SObjectRow {
    CString name;
    CString owner;
    CString code; // the server's type code: U, V, P, FN, TR, ...
    bool system = false;
    CString database;
    std::int32_t id = 0;
    std::int32_t created = 0;
    std::int32_t parent = 0;
    std::int32_t altered = 0;
};
constexpr int kObjectRowColumns = 9;
constexpr catalog_rows::SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::owner},
    {3, &SObjectRow::code, catalog_rows::EConvert::Trimmed},
    // A number: read as one, not through the text reader, which a number
    // column refuses (and a refusal a row costs as much as the rest of the row).
    {4, &SObjectRow::system, catalog_rows::EConvert::Positive},
    {5, &SObjectRow::database},
    {6, &SObjectRow::id, catalog_rows::EConvert::Integer},
    {7, &SObjectRow::created, catalog_rows::EConvert::Integer},
    {8, &SObjectRow::parent, catalog_rows::EConvert::Integer},
    {9, &SObjectRow::altered, catalog_rows::EConvert::Integer},
};

// A text as an N'...' literal: the apostrophes doubled so the text can
// neither end the literal nor add SQL after it, and Unicode so no character
// is lost to the server's code page.
void AppendUnicodeLiteral(CString& out, const CString& text) {
    CString doubled = text;
    doubled.Replace(u"'", u"''");
    out += u"N'";
    out += doubled;
    out += u'\'';
}

bool IsRoutine(OBJECT_TYPE type) {
    return type == OBJ_PROCEDURE || type == OBJ_FUNCTION;
}

} // namespace

CSQLServerScriptor::CSQLServerScriptor() : CCatalogScriptor(kTraits) {
    NationalTextLiterals = true;
}

// ---- Session -----------------------------------------------------------------------------------------------

bool CSQLServerScriptor::DetectServerVersion(CDbCommand* command, const char16_t* /*server*/, const char16_t* /*user*/,
                                             std::int32_t& session_id) {
    VersionLevel = 1;
    Version70 = 0;
    if (command == nullptr) {
        return true;
    }
    CString banner;
    if (command->Execute(u"SELECT @@version", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            banner = catalog_values::Text(*command, 1).Left(kBannerChars);
            CString upper = banner;
            upper.MakeUpper();
            for (const SBannerRule& rule : kBannerRules) {
                if (upper.Find(rule.text, rule.anywhere ? 0 : 1) < 0) {
                    continue;
                }
                VersionLevel = rule.level;
                if (rule.version70 >= 0) {
                    Version70 = rule.version70;
                }
            }
        }
        command->CloseCursor();
    }
    LogServerBanner(banner);
    if (command->Execute(u"SELECT @@spid", DBEXEC_QUIET)) {
        while (command->FetchRow(/*trim=*/true)) {
            session_id = catalog_values::WholeNumber(*command, 1, session_id);
        }
        command->CloseCursor();
    }
    return true;
}

// The plan modes are session options (SetPlanMode): the statement runs as
// it is.
// A plan request never changes data: under a SHOWPLAN option the server
// refused the statement would run, and the actual plan is had only by
// running it.
bool CSQLServerScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    if (m_plan_refused && (ExecFlags & (EXEC_TEXT_PLAN | EXEC_GRAPHICAL_PLAN)) != 0) {
        command->AddMessage(u"The server refused the plan option: the statement was not sent, as it would have run "
                            u"instead of being planned.",
                            nullptr, 1, 0);
        return false;
    }
    if ((ExecFlags & EXEC_ACTUAL_PLAN) != 0 && !ReadsDataOnly(statement, this)) {
        ReportActualPlanNotRun(command);
        return false;
    }
    return command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
}

void CSQLServerScriptor::SendSessionStatement(CDbCommand* command, const CString& statement) {
    if (command != nullptr && !statement.IsEmpty()) {
        command->Execute(statement, DBEXEC_CLOSE | DBEXEC_QUIET);
    }
}

void CSQLServerScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* /*plan_table*/) {
    const DWORD new_flags = static_cast<DWORD>(options);
    const bool was_quoted = (ExecFlags & EXEC_QUOTED_IDENTIFIER) != 0;
    const bool quoted = (new_flags & EXEC_QUOTED_IDENTIFIER) != 0;
    ExecFlags = new_flags;
    if (was_quoted != quoted) {
        SendSessionStatement(command, quoted ? u"SET QUOTED_IDENTIFIER ON\n" : u"SET QUOTED_IDENTIFIER OFF\n");
    }
}

// A SHOWPLAN option must be the only statement of its batch (the server
// refuses the whole batch otherwise, and the statement would then run for
// real instead of being planned), so it goes on its own. It is switched on
// before the other options and off after them: while NOEXEC is on the server
// compiles a batch without running it, and a SHOWPLAN statement would stay
// unrun.
void CSQLServerScriptor::SetPlanMode(CDbCommand* command, bool off) {
    if (command == nullptr) {
        return;
    }
    const char16_t* state = off ? u" OFF\n" : u" ON\n";
    CString plan;
    if ((ExecFlags & (EXEC_TEXT_PLAN | EXEC_GRAPHICAL_PLAN)) != 0) {
        const bool xml = (ExecFlags & EXEC_GRAPHICAL_PLAN) != 0 && VersionLevel >= 2;
        plan = xml ? u"SET SHOWPLAN_XML" : u"SET SHOWPLAN_ALL";
        plan += state;
        if (xml && off) {
            command->resultKind = RESULT_KIND_XML_PLAN;
        }
    }
    CString options;
    if ((ExecFlags & EXEC_ACTUAL_PLAN) != 0) {
        options += u"SET STATISTICS PROFILE";
        options += state;
    }
    if ((ExecFlags & EXEC_PARSE_ONLY) != 0) {
        options += u"SET NOEXEC";
        options += state;
    }
    if ((ExecFlags & EXEC_STATISTICS) != 0) {
        options += u"SET STATISTICS TIME";
        options += state;
        options += u"SET STATISTICS IO";
        options += state;
    }
    if (off) {
        SendSessionStatement(command, options);
        SendSessionStatement(command, plan);
        m_plan_refused = false;
        return;
    }
    m_plan_refused = !plan.IsEmpty() && !command->Execute(plan, DBEXEC_CLOSE | DBEXEC_QUIET);
    SendSessionStatement(command, options);
}

// Catalog queries run before every statement of the user's could limit them.
void CSQLServerScriptor::ResetSession(CDbCommand* command) {
    SendSessionStatement(command, u"SET ROWCOUNT 0");
}

bool CSQLServerScriptor::SendUse(CDbCommand* command, const char16_t* name, int flags) {
    const CString quoted = QuoteIdentifier(TextOrEmpty(name), u'\0');
    if (quoted.IsEmpty()) {
        ReportNameFault(command);
        ClearNameFault();
        return false;
    }
    PartText = u"USE ";
    PartText += quoted;
    return command->Execute(PartText, flags);
}

bool CSQLServerScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (IsEmptyText(name)) {
        return true;
    }
    if (command != nullptr && !SendUse(command, name, DBEXEC_CLOSE)) {
        return false;
    }
    CurrentDatabase.Assign(name);
    return true;
}

const char16_t* CSQLServerScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr || (!command->TakeDatabaseChanged() && !CurrentDatabase.IsEmpty())) {
        return CurrentDatabase.GetText();
    }
    if (!command->Execute(u"SELECT db_name ()", DBEXEC_QUIET)) {
        return CurrentDatabase.GetText();
    }
    while (command->FetchRow(/*trim=*/true)) {
        CurrentDatabase.Assign(catalog_values::Text(*command, 1).GetString());
    }
    command->CloseCursor();
    return CurrentDatabase.GetText();
}

bool CSQLServerScriptor::ChangePassword(CDbCommand* command, const char16_t* /*user*/, CString& password,
                                        int /*reserved*/) {
    // The prompt leaves the current password as the user typed it in
    // `password` before the statement is written.
    return RunPasswordChange(command, password, [&password](const CString& new_password) {
        CString statement(u"sp_password ");
        AppendUnicodeLiteral(statement, password);
        statement += u", ";
        AppendUnicodeLiteral(statement, new_password);
        return statement;
    });
}

const SDbObject* CSQLServerScriptor::FindTempObject(const char16_t* name) {
    return FindOrAddTempTable(Objects, name, kObjectFlagTemporary);
}

std::optional<SDbObject> CSQLServerScriptor::TempObjectEntry(const char16_t* name) const {
    return TempTableEntry(name, kObjectFlagTemporary);
}

// ---- Catalog and object cache ------------------------------------------------------------------------------

CString CSQLServerScriptor::OperationDatabase(CDbCommand* command, const SDbObject& object, int operation) {
    const SOperationRow* row = FindOperationRow(operation);
    if (command == nullptr || row == nullptr || (row->flags & OPERATION_IN_OBJECT_DATABASE) == 0 ||
        IsEmptyText(object.schema) || IsEmptyText(GetOperationQuery(operation))) {
        return CString();
    }
    // Where the session is: the database an enclosing operation switched
    // to, else the current one, asked for when it is not known yet.
    CString session = m_operation_database;
    if (session.IsEmpty()) {
        session = GetCurrentDatabase(command);
    }
    // Without knowing where the session is it could not be switched back.
    if (session.IsEmpty() || EqualsNoCase(session, object.schema)) {
        return CString();
    }
    return CString(object.schema);
}

bool CSQLServerScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, DWORD flags) {
    m_operation_flags = flags;
    ResetSession(command);
    const CString database = OperationDatabase(command, object, operation);
    if (database.IsEmpty()) {
        return RunQueriedOperation(command, object, data_set, operation);
    }
    // A database the session cannot enter gives no rows of another one's.
    if (!SendUse(command, database, DBEXEC_CLOSE)) {
        return false;
    }
    const CString outer = m_operation_database;
    m_operation_database = database;
    const auto switch_back = [&]() {
        m_operation_database = outer;
        SendUse(command, outer.IsEmpty() ? CurrentDatabase.GetText() : outer.GetString(), DBEXEC_CLOSE | DBEXEC_QUIET);
    };
    bool done = false;
    try {
        done = RunQueriedOperation(command, object, data_set, operation);
    } catch (...) {
        switch_back();
        throw;
    }
    switch_back();
    return done;
}

bool CSQLServerScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                         const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                         DWORD /*flags*/) {
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    SDbObject pattern;
    pattern.Set(database, nullptr, nullptr, nullptr, 0, 0);
    ResetSession(command);
    LoadObjectList(command, pattern, OP_OBJECTS, VersionLevel >= 5 ? kObjectListMaskWithSequences : kObjectListMask);

    // Before 2005 the system objects are read from master; the session
    // comes back to the database it was in.
    const bool from_master = VersionLevel < 2 && !IsEmptyText(GetOperationQuery(OP_SYSTEM_OBJECTS));
    const CString back = CurrentDatabase.IsEmpty() ? CString(database) : CString(CurrentDatabase.GetText());
    if (!from_master || SetCurrentDatabase(command, u"master")) {
        LoadObjectList(command, pattern, OP_SYSTEM_OBJECTS, kSystemObjectMask);
        if (from_master) {
            SetCurrentDatabase(command, back);
        }
    }

    LoadRowCounts(command, pattern);
    LoadNamedEntries(command, pattern, OP_RULES, OBJ_RULE, /*owner_column=*/2, /*name_column=*/1);
    if (VersionLevel == 0) {
        LoadNamedEntries(command, pattern, OP_DEFAULTS, OBJ_DEFAULT, /*owner_column=*/2, /*name_column=*/1);
    }
    LoadNamedEntries(command, pattern, OP_USER_TYPES, OBJ_TYPE, /*owner_column=*/1, /*name_column=*/2);
    // The detailed key rows cost as much as the object list: they are read
    // when first asked for (GetForeignKeys), with the same answers.
    DeferForeignKeys(pattern, /*detailed=*/true);
    LoadSchemaEntries(command, pattern, filters);
    AddOwnerEntries(Objects, database);
    return true;
}

void CSQLServerScriptor::LoadNamedEntries(CDbCommand* command, const SDbObject& pattern, int operation,
                                          OBJECT_TYPE type, int owner_column, int name_column) {
    try {
        const char16_t* query = GetObjectQuery(pattern, operation);
        if (IsEmptyText(query) || !command->Execute(query, 0)) {
            return;
        }
        SDbObject entry;
        while (command->FetchRow(/*trim=*/true)) {
            const CString owner = catalog_values::Text(*command, owner_column);
            const CString name = catalog_values::Text(*command, name_column);
            // A type of dbo or sys is named without its owner.
            const bool owner_optional =
                type == OBJ_TYPE && (EqualsNoCase(owner, u"dbo") || EqualsNoCase(owner, u"sys"));
            entry.Init();
            entry.Set(pattern.schema, owner, name, nullptr, type, owner_optional ? kObjectFlagOwnerOptional : 0);
            Objects.Insert(entry);
        }
        command->CloseCursor();
    } catch (const DBException&) {
    }
}

// Type codes of the object lists. A default with a parent belongs to a
// column (a DEFAULT constraint), as does one the server named itself; only
// the defaults made by CREATE DEFAULT are objects of their own. "TT" is a
// table type's own table, which is neither a function nor anything a list
// shows.
bool CSQLServerScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        const std::u16string_view code = row.code.View();
        OBJECT_TYPE type = 0;
        std::int32_t object_flags = 0;
        if (code == u"U") {
            type = OBJ_TABLE;
        } else if (code == u"S") {
            type = (type_mask & OBJ_SYSTEM) != 0 ? OBJ_TABLE | OBJ_SYSTEM : 0;
        } else if (code.starts_with(u'V')) {
            type = OBJ_VIEW;
        } else if (code == u"P" || code == u"X") {
            type = OBJ_PROCEDURE;
        } else if (code == u"FN" || code == u"FS" || code == u"FT") {
            type = OBJ_FUNCTION;
        } else if (code == u"TR") {
            type = OBJ_TRIGGER;
        } else if (code == u"IF" || (code.starts_with(u'T') && code != std::u16string_view(u"TT"))) {
            type = OBJ_FUNCTION;
            object_flags = kObjectFlagTableFunction;
        } else if (code == u"D" && row.parent == 0 && !IsSystemGeneratedName(row.name, row.id)) {
            type = OBJ_DEFAULT;
        }
        if ((type & type_mask & OBJ_TYPE_MASK) == 0) {
            continue;
        }
        const bool routine = IsRoutine(type & OBJ_TYPE_MASK);
        if (row.system) {
            type |= OBJ_SYSTEM;
            if (routine) {
                object_flags |= kObjectFlagSystemRoutine;
            }
        }
        if (EqualsNoCase(row.owner, u"dbo") || (routine && EqualsNoCase(row.owner, u"sys"))) {
            object_flags |= kObjectFlagOwnerOptional;
        }
        entry.Init();
        entry.Set(row.database, row.owner, row.name, nullptr, type, object_flags);
        entry.id = row.id;
        entry.created = row.created;
        entry.altered = row.altered;
        cache.Insert(entry);
    }
    return true;
}

void CSQLServerScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& text, int operation) {
    ReplacePlaceholder(text, u"<:user_name:>", VersionLevel >= 2 ? u"SCHEMA_NAME" : u"USER_NAME");
    // 7.0 has no column collations; the 2000 query of level 1 asks for them.
    if (VersionLevel == 1 && Version70 != 0 && operation >= OP_COLUMNS && operation <= OP_FUNCTION_PARAMETERS) {
        text.Replace(u"C.collation", u"''");
    }
    // The lines marked "--2008" read columns that exist from 2008 on.
    if (VersionLevel >= 4 && (operation == OP_COLUMNS || operation == OP_INDEX_LAYOUT)) {
        text.Replace(u"--2008", u"");
    }
    // 6.5 knows no Unicode literals: its names are in the server's code page.
    ReplacePlaceholder(text, u"<:u:>", VersionLevel == 0 ? u"" : u"N");
}

DWORD CSQLServerScriptor::GetSupportedObjectTypes() {
    return VersionLevel >= 5 ? Traits().SupportedObjectTypes | OBJ_SEQUENCE : Traits().SupportedObjectTypes;
}

// ---- Names -------------------------------------------------------------------------------------------------

const char16_t* CSQLServerScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    // A schema or owner entry is a name of its own, not an object of an owner.
    const bool entry = type == OBJ_SCHEMA || type == OBJ_OWNER_ENTRY;
    const bool with_owner = !entry && !IsEmptyText(object.owner) &&
                            ((flags & NAME_WITH_OWNER) != 0 || (object.flags & kObjectFlagOwnerOptional) == 0);
    // Each part is quoted on its own, so a name holding a '.' or a '|' stays
    // one name.
    return WriteQualifiedName(out, with_owner ? object.owner : nullptr, object.name, flags & NAME_QUOTED);
}

DWORD CSQLServerScriptor::ClassifyName(const char16_t* text, int length) {
    const DWORD kind = ClassifyGoBatchName(text, length);
    if (kind != 0 || text == nullptr || length <= 0) {
        return kind;
    }
    return IsSqlServerReservedWord(std::u16string_view(text, static_cast<std::size_t>(length))) ? KW_RESERVED : 0;
}

bool CSQLServerScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return ch == u'#' || ch == u'_' || ((ch == u'@' || ch == u'$') && !first_position);
}

CString& CSQLServerScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}
