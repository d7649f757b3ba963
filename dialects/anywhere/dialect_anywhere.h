#pragma once
// The dialect of Sybase SQL Anywhere (DBMS type 7) and Sybase IQ (type 8).

#include "dialects/dialect_scaffold.h"

class CASASybaseScriptor final : public CScaffoldScriptor {
public:
    explicit CASASybaseScriptor(bool is_iq);

    bool IsIQ; // the connection is to Sybase IQ
};
