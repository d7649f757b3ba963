#include "dialects/vertica/dialect_vertica.h"

namespace {

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_CHANGE_PASSWORD,
    .CommentStyles = kDelimitedCommentStyles,
    .QuotePair = u"``",
    .BatchSeparator = EBatchSeparator::ScriptDelimiter,
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
};

} // namespace

CVerticaScriptor::CVerticaScriptor() : CDelimitedStubScriptor(kTraits) {
}
