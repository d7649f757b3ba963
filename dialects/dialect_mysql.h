#pragma once
// The dialect of MySQL and MariaDB (DBMS type 5).

#include "dialects/dialect_delimited.h"

class CMySqlScriptor final : public CDelimitedScriptor {
public:
    const char16_t* GetDialectString(int index) override;
    const SKeywordInfo* GetKeywordTable(int& count) override;
    bool HasCapability(DWORD capability) override;
};
