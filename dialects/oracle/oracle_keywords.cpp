// The Oracle dialect's keywords: SQL and PL/SQL words, its data types, the
// built-in functions with their parameter tips ("return type!parameter!..."),
// and the cursor attributes and session values the editor marks.

#include "dialects/keyword_tables.h"
#include "dialects/oracle/dialect_oracle.h"

// clang-format off
constinit const SKeywordInfo ORACLE_KEYWORD_TABLE[kOracleKeywordCount] = {
    Keyword(u"abs",                    KW_FUNCTION,                                    u"n!n"),
};
// clang-format on
