#pragma once
// The dialect of Microsoft SQL Server (DBMS type 3).

#include "dialects/dialect_scaffold.h"

class CSQLServerScriptor final : public CScaffoldScriptor {
public:
    CSQLServerScriptor();

    std::int32_t Version70 = 0; // 1 when the banner names a 7.0 server
};
