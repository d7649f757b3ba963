#pragma once
// The data sources the connection dialog offers for a DBMS type: each type
// asks the listers of the client interfaces that serve it, in a fixed order,
// and they all append to one list:
//
//   1                   the Open Client directory's servers
//   2                   the aliases of tnsnames.ora, found from the Oracle home
//   3                   SQL Server instances on the network, then the ODBC
//                       data sources of the type's drivers
//   4                   every ODBC data source
//   5, 11, 15, 20, 21   the ODBC data sources of the type's drivers
//   6, 9, 10            the DB2 client's data sources, then the ODBC data
//                       sources of the type's drivers
//   7, 8                with "use ODBC" the ODBC data sources of the type's
//                       drivers, else the Open Client directory's servers
//   12                  the Informix SqlHosts entries, then the ODBC data
//                       sources of the type's drivers
//
// The result is the last lister's: an earlier lister that failed leaves its
// reason in the error text while the list goes on (each reason a line).
// Window thread (the client libraries load on first use), or a thread of the
// asker's own that gives a stop flag: then a pipe in place of an ODBC
// data-source file is waited on until the flag is set (EnumOdbcDataSources).

#include <atomic>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "platform/core/c_string.h"

// What the listers need from the type's settings.
struct SDataSourceSettings {
    CString odbc_drivers;       // the type's "ODBCDrivers": the filter of its ODBC data sources
    int connection_options = 0; // the type's "ConnectionOptions": picks the DB2 client's mode
    CString oracle_home;        // the Oracle home (GetOracleHome); empty for the loader's search
};

// The type's settings as the store holds them now (the family's defaults
// where it holds none).
SDataSourceSettings ReadDataSourceSettings(DBMS_TYPE dbms_type);

// Appends the type's data sources to `list` with the settings given. False,
// with nothing appended and `error` empty, for a type no lister serves;
// otherwise the last lister's result, `error` holding the reason of any
// lister that failed (empty when none did). An empty "ODBCDrivers" lists no
// ODBC data source for the type (only type 4 lists them all).
bool EnumDataSources(DBMS_TYPE dbms_type, const SDataSourceSettings& settings, std::vector<SDataSourceEntry>& list,
                     bool use_odbc, CString& error, const std::atomic<bool>* stop = nullptr);

// The same with the type's settings read from the store.
bool EnumDataSources(DBMS_TYPE dbms_type, std::vector<SDataSourceEntry>& list, bool use_odbc, CString& error);
