#include "dialects/sybase/dialect_sybase.h"

#include "dbaccess/db_command.h"
#include "foundation/shared_string_pool.h"

namespace {

// As SQL Server, without the actual plan, and double quotes at every level.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_DATABASE_QUALIFIER | CAP_GO_BATCH_FAMILY | CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_STATISTICS |
                    CAP_PARSE_ONLY | CAP_GRAPHICAL_PLAN | CAP_BULK_COPY | CAP_CHANGE_PASSWORD | CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .BatchSeparator = EBatchSeparator::GoWord,
    .ProcAbbreviation = true,
    .ScopedOwnerFilter = true,
    .Operations = SYBASE_OPERATIONS,
    .CatalogTemplate = kSybaseCatalogTemplate,
    .ServerInfoItems = SYBASE_SERVER_INFO_ITEMS,
};

} // namespace

CSQLSybaseScriptor::CSQLSybaseScriptor()
    : CCatalogScriptor(kTraits), TempDatabase(ObjectStringPool().Intern(u"tempdb")) {
}

// ---- Session ------------------------------------------------------------------------------------------------

void CSQLSybaseScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) {
    CCatalogScriptor::InitSession(command, options, plan_table);
}

bool CSQLSybaseScriptor::DetectServerVersion(CDbCommand* /*command*/, const char16_t* /*database*/,
                                             const char16_t* /*user*/, std::int32_t& /*session_id*/) {
    return true;
}

bool CSQLSybaseScriptor::ExecuteStatement(CDbCommand* /*command*/, SDBDataSet& /*data_set*/,
                                          const char16_t* /*statement*/) {
    return false;
}

void CSQLSybaseScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CSQLSybaseScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CSQLSybaseScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (command != nullptr) {
        return false;
    }
    CurrentDatabase.Assign(name != nullptr ? name : u"");
    return true;
}

const char16_t* CSQLSybaseScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    return CurrentDatabase.GetText();
}

bool CSQLSybaseScriptor::ChangePassword(CDbCommand* /*command*/, const char16_t* /*user*/, CString& /*password*/,
                                        int /*reserved*/) {
    return false;
}

const char16_t* CSQLSybaseScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteQualifiedName(out, object.owner, object.name, flags);
}

DWORD CSQLSybaseScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CSQLSybaseScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'_';
}
