/*
 * Turns catalog codes into kind bits, and the bits held back into SQL words by walking a small
 * table and returning the first match.
 */
#include "dialects/constraint_info.h"

namespace {

struct SBitText {
    DWORD bit;
    const char16_t* text;
};

constexpr SBitText kKindTexts[] = {
    {CONSTRAINT_PRIMARY_KEY, u"PRIMARY KEY"}, {CONSTRAINT_UNIQUE, u"UNIQUE"},
    {CONSTRAINT_FOREIGN_KEY, u"FOREIGN KEY"}, {CONSTRAINT_CHECK, u"CHECK"},
    {CONSTRAINT_IDENTITY, u"IDENTITY"},       {CONSTRAINT_INDEX, u"INDEX"},
};

// The order settles which word wins: Flags 0x500 (UNIQUE and CLUSTERED) gives "UNIQUE" with mask
// 0x500, but "CLUSTERED" with mask 0x400.
constexpr SBitText kIndexTexts[] = {
    {INDEX_UNIQUE, u"UNIQUE"},
    {INDEX_BITMAP, u"BITMAP"},
    {INDEX_CLUSTERED, u"CLUSTERED"},
    {INDEX_PRIMARY, u"PRIMARY"},
};

} // namespace

void SConstraintInfo::Reset() {
    *this = SConstraintInfo();
}

// Bits add up over calls, since nothing here clears one; Reset a struct before using it for
// another constraint.
void SConstraintInfo::AddKindFromCode(char16_t code) {
    switch (code) {
    case u'P':
        Flags |= CONSTRAINT_PRIMARY_KEY;
        break;
    case u'U':
        Flags |= CONSTRAINT_UNIQUE;
        break;
    case u'R':
        Flags |= CONSTRAINT_FOREIGN_KEY;
        break;
    case u'I':
        Flags |= CONSTRAINT_INDEX;
        break;
    default:
        break;
    }
}

const char16_t* SConstraintInfo::GetKindText() const {
    for (const SBitText& kind : kKindTexts) {
        if ((Flags & kind.bit) != 0) {
            return kind.text;
        }
    }
    return u"";
}

const char16_t* SConstraintInfo::GetIndexText(DWORD mask) const {
    for (const SBitText& index : kIndexTexts) {
        if ((Flags & mask & index.bit) != 0) {
            return index.text;
        }
    }
    return u"";
}
