/*
 * Gathers the data sources a DBMS type can offer by running one or two listers over the same list.
 * ReadDataSourceSettings takes the type's settings from the store first, and the switch in
 * EnumDataSources then chooses the listers and hands each what it needs from them. Where two run,
 * the first one's result is dropped and only its text in error remains, so the ODBC step that
 * follows has to add to that text, not replace it.
 */
#include "dbaccess/data_sources.h"

#include "dbaccess/db2/db2_env.h"
#include "dbaccess/db_command.h"
#include "dbaccess/oracle/tns_names.h"
#include "dbaccess/sybase/sybase_client.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"

namespace {

// The ODBC lister's reason for a file it could not read goes after an
// earlier lister's.
bool EnumOdbc(std::vector<SDataSourceEntry>& list, const char16_t* driver_list, CString& error,
              const std::atomic<bool>* stop) {
    // A text of its own keeps an earlier lister's reason intact, whatever the ODBC lister does to
    // the string it is given.
    CString odbc_error;
    const bool listed = EnumOdbcDataSources(list, driver_list, odbc_error, stop);
    if (!odbc_error.IsEmpty()) {
        if (!error.IsEmpty()) {
            error += u'\n';
        }
        error += odbc_error;
    }
    return listed;
}

bool EnumFilteredOdbc(const SDataSourceSettings& settings, std::vector<SDataSourceEntry>& list, CString& error,
                      const std::atomic<bool>* stop) {
    // An empty filter would let every data source through: a type whose
    // drivers are not configured lists none of another type's sources.
    if (settings.odbc_drivers.IsEmpty()) {
        // Listing nothing here counts as success; a reason that an earlier lister left in error
        // still stands.
        return true;
    }
    return EnumOdbc(list, settings.odbc_drivers.GetString(), error, stop);
}

bool EnumTnsNames(const SDataSourceSettings& settings, std::vector<SDataSourceEntry>& list, CString& error) {
    // On success the lister's text is the path of the file it read, which is
    // no error.
    CString text;
    if (LoadTnsNames(settings.oracle_home, list, text)) {
        return true;
    }
    error = text;
    return false;
}

} // namespace

SDataSourceSettings ReadDataSourceSettings(DBMS_TYPE dbms_type) {
    SDataSourceSettings settings;
    const SDbmsInfo& info = FindDbmsInfo(dbms_type);
    if (info.type == DBMS_DEFAULT) {
        // No row, no section to read.
        return settings;
    }
    settings.odbc_drivers = ReadSetting(ForDbms(kDbmsOdbcDrivers, info.key));
    // A setting of nothing but blanks must count as empty, or EnumFilteredOdbc would pass it on as
    // a filter.
    settings.odbc_drivers.Trim();
    settings.connection_options = ReadSetting(ForDbms(kDbmsConnectionOptions, info.key));
    if (dbms_type == DBMS_ORACLE) {
        settings.oracle_home = GetOracleHome();
    }
    return settings;
}

bool EnumDataSources(DBMS_TYPE dbms_type, const SDataSourceSettings& settings, std::vector<SDataSourceEntry>& list,
                     bool use_odbc, CString& error, const std::atomic<bool>* stop) {
    // EnumOdbc appends to this text, so a reason left from the caller's previous call would
    // otherwise stay in front of the new one.
    error.Empty();
    switch (dbms_type) {
    case DBMS_SYBASE_ASE:
        return EnumSybaseServers(list, error);
    case DBMS_ORACLE:
        return EnumTnsNames(settings, list, error);
    case DBMS_SQL_SERVER:
        EnumSqlServers(list, error, settings.odbc_drivers.GetString());
        return EnumFilteredOdbc(settings, list, error, stop);
    case DBMS_ODBC:
        // The null filter stands for no filter at all, which is why this case goes round
        // EnumFilteredOdbc.
        return EnumOdbc(list, nullptr, error, stop);
    case DBMS_MYSQL:
    case DBMS_POSTGRESQL:
    case DBMS_TERADATA:
    case DBMS_HIVE:
    case DBMS_VERTICA:
        return EnumFilteredOdbc(settings, list, error, stop);
    case DBMS_DB2_LUW:
    case DBMS_DB2_ZOS:
    case DBMS_DB2_ISERIES:
        EnumDB2DataSources(list, dbms_type, error, settings.connection_options);
        return EnumFilteredOdbc(settings, list, error, stop);
    case DBMS_SQL_ANYWHERE:
    case DBMS_SYBASE_IQ:
        // Only these two types look at use_odbc; the other cases ignore it.
        if (use_odbc) {
            return EnumFilteredOdbc(settings, list, error, stop);
        }
        return EnumSybaseServers(list, error);
    case DBMS_INFORMIX:
        EnumInformixSqlHosts(list);
        return EnumFilteredOdbc(settings, list, error, stop);
    default:
        return false;
    }
}

bool EnumDataSources(DBMS_TYPE dbms_type, std::vector<SDataSourceEntry>& list, bool use_odbc, CString& error) {
    return EnumDataSources(dbms_type, ReadDataSourceSettings(dbms_type), list, use_odbc, error);
}
