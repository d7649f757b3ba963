#include "dialects/hive/dialect_hive.h"

namespace {

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_TABLE_FUNCTIONS,
    .QuotePair = u"``",
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
};

} // namespace

CHiveSqlScriptor::CHiveSqlScriptor() : CScaffoldScriptor(kTraits) {
}
