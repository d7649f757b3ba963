#pragma once
// CDB2Env: the DB2 call-level interface library of one command. Its entry
// points are the ODBC ones, so it is the ODBC back end's CODBCDriver (entry
// points resolved once, W forms, the environment handle) with one more word:
// the mode. Mode 0 loads the DB2 client library (libdb2.so); mode 1, for DB2
// for iSeries with the connection option "UseiAccess", the ODBC driver
// manager (libodbc.so.2), which reaches the iSeries Access ODBC driver by
// name. A library that loaded stays loaded.
//
// EnumDB2DataSources lists the data sources the library knows for the
// connection dialog.

#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "dbaccess/odbc/odbc_driver.h"
#include "platform/core/c_string.h"

// The connection-option bit that sends DB2 for iSeries through the iSeries
// Access ODBC driver.
inline constexpr int kDB2OptionUseiAccess = 0x1000000;
// The environment attribute set in mode 1 (the iSeries driver's own).
inline constexpr SQLINTEGER kDB2iSeriesEnvAttribute = 10004;

class CDB2Env : public CODBCDriver {
public:
    explicit CDB2Env(int mode = 0) : m_mode(mode) {
    }

    // 1 for DB2 for iSeries with kDB2OptionUseiAccess, else 0.
    static int ModeOf(DBMS_TYPE dbms_type, int connection_options);
    int GetMode() const {
        return m_mode;
    }

    // The file the mode loads: libdb2.so, or libodbc.so.2 in mode 1; the
    // file the tests named instead, while they name one.
    CString LibraryFile() const;
    // The failure text of a library that does not load or lacks entry points.
    static CString LoadFailureText();

    // Loads the library (failures logged at level 3) and resolves its entry
    // points. True at once when done before. False with the reason in
    // `error`: LoadFailureText and the loader's text, or the missing entry
    // points.
    bool Load(CString& error);
    // Allocates the environment once (ODBC 3); in mode 1 also sets
    // kDB2iSeriesEnvAttribute to 1. False when the library refuses.
    bool Init();

private:
    int m_mode = 0;
};

// Tests only: the library file every CDB2Env loads from now on, whatever its
// mode (a driver or driver manager standing in for the DB2 client); an empty
// text restores the mode's own file. Any thread.
void SetDB2LibraryForTesting(const char16_t* file);

// The data sources of the DB2 types, entries with isDsn false, names trimmed.
// Through the client library's SQLDataSources in mode 0. In mode 1 the
// iSeries environments would come from the settings of the iSeries client,
// which this platform does not keep: the list stays empty. False with
// `error` set when the library or its environment is not available.
bool EnumDB2DataSources(std::vector<SDataSourceEntry>& list, DBMS_TYPE dbms_type, CString& error,
                        int connection_options);
