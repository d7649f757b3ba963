/*
 * Makes a new dialect object for a DBMS type and hands its ownership to the caller. The choice
 * sits in a helper that may throw; the public function wraps it and turns a failed allocation into
 * a null pointer, so the result must be tested before use.
 */
#include "dialects/create_scriptor.h"

#include <new>

#include "dialects/anywhere/dialect_anywhere.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/hive/dialect_hive.h"
#include "dialects/informix/dialect_informix.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/odbc/dialect_odbc.h"
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sqlserver/dialect_sqlserver.h"
#include "dialects/sybase/dialect_sybase.h"
#include "dialects/teradata/dialect_teradata.h"
#include "dialects/vertica/dialect_vertica.h"

namespace {

std::unique_ptr<CSQLScriptor> MakeScriptor(DBMS_TYPE dbms_type) {
    switch (dbms_type) {
    case DBMS_SYBASE_ASE:
        return std::make_unique<CSQLSybaseScriptor>();
    case DBMS_ORACLE:
        return std::make_unique<COracleScriptor>();
    case DBMS_SQL_SERVER:
        return std::make_unique<CSQLServerScriptor>();
    case DBMS_MYSQL:
        return std::make_unique<CMySqlScriptor>();
    // The object is made without the type, so it cannot tell from its construction which of the
    // three was asked for.
    case DBMS_DB2_LUW:
    case DBMS_DB2_ZOS:
    case DBMS_DB2_ISERIES:
        return std::make_unique<CDB2ServerScriptor>();
    case DBMS_SQL_ANYWHERE:
    case DBMS_SYBASE_IQ:
        // The flag is true for DBMS_SYBASE_IQ alone; DBMS_SQL_ANYWHERE passes false.
        return std::make_unique<CASASybaseScriptor>(/*is_iq=*/dbms_type == DBMS_SYBASE_IQ);
    case DBMS_POSTGRESQL:
        return std::make_unique<CPostgreSqlScriptor>();
    case DBMS_INFORMIX:
        return std::make_unique<CInformixSqlScriptor>();
    case DBMS_TERADATA:
        return std::make_unique<CTeradataSqlScriptor>();
    case DBMS_HIVE:
        return std::make_unique<CHiveSqlScriptor>();
    case DBMS_VERTICA:
        return std::make_unique<CVerticaScriptor>();
    default:
        return std::make_unique<CODBCScriptor>(dbms_type);
    }
}

} // namespace

std::unique_ptr<CSQLScriptor> CreateScriptor(DBMS_TYPE dbms_type) {
    try {
        // bad_alloc is the one exception caught; another kind thrown by a constructor goes on to
        // the caller.
        return MakeScriptor(dbms_type);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
