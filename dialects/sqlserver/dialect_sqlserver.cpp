#include "dialects/sqlserver/dialect_sqlserver.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"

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

} // namespace

CSQLServerScriptor::CSQLServerScriptor() : CCatalogScriptor(kTraits) {
}

// ---- Session -----------------------------------------------------------------------------------------------
// TODO(h-mssql-session): the bodies below are placeholders.

bool CSQLServerScriptor::DetectServerVersion(CDbCommand* /*command*/, const char16_t* /*server*/,
                                             const char16_t* /*user*/, std::int32_t& /*session_id*/) {
    VersionLevel = 1;
    return true;
}

bool CSQLServerScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    return command != nullptr && command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
}

void CSQLServerScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) {
    CCatalogScriptor::InitSession(command, options, plan_table);
}

void CSQLServerScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CSQLServerScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CSQLServerScriptor::SetCurrentDatabase(CDbCommand* /*command*/, const char16_t* name) {
    CurrentDatabase.Assign(name);
    return true;
}

const char16_t* CSQLServerScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    return CurrentDatabase;
}

bool CSQLServerScriptor::ChangePassword(CDbCommand* /*command*/, const char16_t* /*user*/, CString& /*password*/,
                                        int /*reserved*/) {
    return false;
}

// ---- Catalog and object cache ------------------------------------------------------------------------------

bool CSQLServerScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, DWORD /*flags*/) {
    return RunQueriedOperation(command, object, data_set, operation);
}

bool CSQLServerScriptor::LoadObjectCache(CDbCommand* command, const char16_t* /*database*/,
                                         const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                         DWORD /*flags*/) {
    return StartObjectCacheLoad(command);
}

bool CSQLServerScriptor::LoadObjectRows(CDbCommand* /*command*/, KObjectCache& /*cache*/, DWORD /*type_mask*/) {
    return false;
}

void CSQLServerScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/,
                                                       int /*operation*/) {
}

// ---- Names -------------------------------------------------------------------------------------------------

const char16_t* CSQLServerScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD /*flags*/) {
    out = object.name;
    return out;
}

DWORD CSQLServerScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CSQLServerScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'_';
}

CString& CSQLServerScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return out;
}
