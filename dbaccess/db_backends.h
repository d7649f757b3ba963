#pragma once
// The constructors of the four back ends, one function each. CreateDbCommand
// chooses among them by DBMS type; each back end defines its own function.
// Until a back end is built, its function (in backends_unavailable.cpp)
// returns a CUnavailableCommand whose Connect fails with a clear message.

#include <memory>

#include "dbaccess/db_command.h"

// ODBC drivers, loaded directly or through the driver manager. `driver_list`
// is the type's "ODBCDrivers" option: names or files separated by ';' or ','.
std::unique_ptr<CDbCommand> CreateOdbcCommand(DBMS_TYPE dbms_type, const CString& driver_list);
// The Oracle Call Interface, from `oracle_home` or the search path when empty.
std::unique_ptr<CDbCommand> CreateOracleCommand(DBMS_TYPE dbms_type, const CString& oracle_home);
// The IBM DB2 CLI, for the three DB2 types.
std::unique_ptr<CDbCommand> CreateDb2Command(DBMS_TYPE dbms_type, int connection_options);
// Sybase Open Client CT-Lib, for Sybase ASE, SQL Anywhere and IQ.
std::unique_ptr<CDbCommand> CreateSybaseCommand(DBMS_TYPE dbms_type);
