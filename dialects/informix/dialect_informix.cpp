#include "dialects/informix/dialect_informix.h"

namespace {

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_DATABASE_QUALIFIER | CAP_TRANSACTIONS,
    .QuotingRule = QUOTE_MIXED_CASE,
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
    .ScopedOwnerFilter = true,
};

} // namespace

CInformixSqlScriptor::CInformixSqlScriptor() : CScaffoldScriptor(kTraits) {
}

int CInformixSqlScriptor::ScanStatement() {
    return Lexer.ScanInformixStatement();
}
