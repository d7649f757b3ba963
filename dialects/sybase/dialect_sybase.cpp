#include "dialects/sybase/dialect_sybase.h"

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
};

} // namespace

CSQLSybaseScriptor::CSQLSybaseScriptor()
    : CScaffoldScriptor(kTraits), TempDatabase(ObjectStringPool().Intern(u"tempdb")) {
}
