#pragma once
// The dialect of Apache Hive and Impala (DBMS type 20).

#include "dialects/dialect_scaffold.h"

class CHiveSqlScriptor final : public CScaffoldScriptor {
public:
    CHiveSqlScriptor();
};
