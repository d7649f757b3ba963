#pragma once
// The dialect of Vertica (DBMS type 21).

#include "dialects/dialect_delimited.h"

class CVerticaScriptor final : public CDelimitedScriptor {
public:
    const char16_t* GetDialectString(int index) override;
    const SKeywordInfo* GetKeywordTable(int& count) override;
    bool HasCapability(DWORD capability) override;
};
