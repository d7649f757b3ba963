#pragma once
// The dialect of Vertica (DBMS type 21).

#include "dialects/dialect_delimited.h"

class CVerticaScriptor final : public CDelimitedStubScriptor {
public:
    CVerticaScriptor();
};
