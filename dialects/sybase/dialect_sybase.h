#pragma once
// The dialect of Sybase ASE (DBMS type 1).

#include "dialects/dialect_scaffold.h"

class CSQLSybaseScriptor final : public CScaffoldScriptor {
public:
    CSQLSybaseScriptor();

    std::int32_t ReleaseMark = 0; // 5 for a 15.5 banner, 7 for 15.7; else 0
    const char16_t* TempDatabase; // interned name of the session's temporary database; "tempdb" until known
};
