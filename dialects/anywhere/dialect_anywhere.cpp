#include "dialects/anywhere/dialect_anywhere.h"

namespace {

// The only plan is the graphical one. Double quotes at level 0, square
// brackets above.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_GO_BATCH_FAMILY | CAP_TRANSACTIONS | CAP_AUTOCOMMIT | CAP_GRAPHICAL_PLAN | CAP_CHANGE_PASSWORD |
                    CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .QuotePair = u"[]",
    .QuotePairAtLevelZero = u"\"\"",
    .BatchSeparator = EBatchSeparator::GoWord,
};

} // namespace

CASASybaseScriptor::CASASybaseScriptor(bool is_iq) : CScaffoldScriptor(kTraits), IsIQ(is_iq) {
}
