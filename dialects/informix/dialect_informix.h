#pragma once
// The dialect of Informix (DBMS type 12).

#include "dialects/dialect_scaffold.h"

class CInformixSqlScriptor final : public CScaffoldScriptor {
public:
    CInformixSqlScriptor();

protected:
    int ScanStatement() override;
};
