#include "dbaccess/data_sources.h"

#include "dbaccess/db2/db2_env.h"
#include "dbaccess/db_command.h"
#include "dbaccess/oracle/tns_names.h"
#include "dbaccess/sybase/sybase_client.h"
#include "foundation/setting_keys.h"
#include "foundation/settings.h"

namespace {

bool EnumFilteredOdbc(const SDataSourceSettings& settings, std::vector<SDataSourceEntry>& list) {
    // An empty filter would let every data source through: a type whose
    // drivers are not configured lists none of another type's sources.
    if (settings.odbc_drivers.IsEmpty()) {
        return true;
    }
    return EnumOdbcDataSources(list, settings.odbc_drivers.GetString());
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
    settings.odbc_drivers.Trim();
    settings.connection_options = ReadSetting(ForDbms(kDbmsConnectionOptions, info.key));
    if (dbms_type == DBMS_ORACLE) {
        settings.oracle_home = GetOracleHome();
    }
    return settings;
}

bool EnumDataSources(DBMS_TYPE dbms_type, const SDataSourceSettings& settings, std::vector<SDataSourceEntry>& list,
                     bool use_odbc, CString& error) {
    error.Empty();
    switch (dbms_type) {
    case DBMS_SYBASE_ASE:
        return EnumSybaseServers(list, error);
    case DBMS_ORACLE:
        return EnumTnsNames(settings, list, error);
    case DBMS_SQL_SERVER:
        EnumSqlServers(list, error, settings.odbc_drivers.GetString());
        return EnumFilteredOdbc(settings, list);
    case DBMS_ODBC:
        return EnumOdbcDataSources(list, nullptr);
    case DBMS_MYSQL:
    case DBMS_POSTGRESQL:
    case DBMS_TERADATA:
    case DBMS_HIVE:
    case DBMS_VERTICA:
        return EnumFilteredOdbc(settings, list);
    case DBMS_DB2_LUW:
    case DBMS_DB2_ZOS:
    case DBMS_DB2_ISERIES:
        EnumDB2DataSources(list, dbms_type, error, settings.connection_options);
        return EnumFilteredOdbc(settings, list);
    case DBMS_SQL_ANYWHERE:
    case DBMS_SYBASE_IQ:
        if (use_odbc) {
            return EnumFilteredOdbc(settings, list);
        }
        return EnumSybaseServers(list, error);
    case DBMS_INFORMIX:
        EnumInformixSqlHosts(list);
        return EnumFilteredOdbc(settings, list);
    default:
        return false;
    }
}

bool EnumDataSources(DBMS_TYPE dbms_type, std::vector<SDataSourceEntry>& list, bool use_odbc, CString& error) {
    return EnumDataSources(dbms_type, ReadDataSourceSettings(dbms_type), list, use_odbc, error);
}
