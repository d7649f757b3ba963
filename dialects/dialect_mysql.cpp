/*
 * Supplies only MySQL's constant answers, with backquotes around names; the splitting, including
 * the changeable delimiter, is inherited.
 */
#include "dialects/dialect_mysql.h"

namespace {

// Transactions, text plan and password change.
constexpr DWORD kCapabilities = 0x400014;

} // namespace

const char16_t* CMySqlScriptor::GetDialectString(int index) {
    if (index == DIALECT_QUOTE_PAIR) {
        return u"``";
    }
    if (index == DIALECT_SUBST_OPEN) {
        return u"$(";
    }
    if (index == DIALECT_SUBST_CLOSE) {
        return u")";
    }
    return u"";
}

const SKeywordInfo* CMySqlScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CMySqlScriptor::HasCapability(DWORD capability) {
    // Any shared bit counts: 0x11 gives true through 0x10, though 0x1 is not set.
    return (kCapabilities & capability) != 0;
}
