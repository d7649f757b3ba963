#pragma once
// CreateScriptor: the dialect of a connection, chosen by its DBMS type.

#include <memory>

#include "dbaccess/dbms_info.h"
#include "dialects/sql_scriptor.h"

// One family per server kind (the three DB2 types share one, so do SQL
// Anywhere and IQ); the generic ODBC dialect, which keeps the type, for every
// other type, unknown numbers included. Null when memory runs out.
std::unique_ptr<CSQLScriptor> CreateScriptor(DBMS_TYPE dbms_type);
