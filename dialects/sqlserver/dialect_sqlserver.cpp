#include "dialects/sqlserver/dialect_sqlserver.h"

namespace {

// No auto-commit command. Square brackets quote names, except on a 6.5
// server (level 0), which knows only double quotes.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_DATABASE_QUALIFIER | CAP_GO_BATCH_FAMILY | CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_STATISTICS |
                    CAP_PARSE_ONLY | CAP_ACTUAL_PLAN | CAP_GRAPHICAL_PLAN | CAP_BULK_COPY | CAP_CHANGE_PASSWORD |
                    CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .QuotePair = u"[]",
    .QuotePairAtLevelZero = u"\"\"",
    .BatchSeparator = EBatchSeparator::GoWord,
    .ProcAbbreviation = true,
    .ScopedOwnerFilter = true,
};

} // namespace

CSQLServerScriptor::CSQLServerScriptor() : CScaffoldScriptor(kTraits) {
}
