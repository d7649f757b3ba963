/*
 * Holds what the database back ends share: the message list rendered as text, defaults for two
 * optional queries, and the choice of back end. CreateDbCommand asks an installed test factory
 * first, then turns away types without a descriptor, then picks by type, reading the Oracle home
 * or the ODBC driver list from the settings as needed. The factory is shared between threads and
 * sits behind a mutex; a command's messages have no lock here.
 */
#include "dbaccess/db_command.h"

#include <mutex>

#include "dbaccess/db_backends.h"
#include "foundation/settings.h"
#include "foundation/string_functions.h"

CDbCommand::CDbCommand() = default;

CDbCommand::~CDbCommand() = default;

bool CDbCommand::HasParameter(const char16_t* /*name*/) const {
    return false;
}

bool CDbCommand::TakeDatabaseChanged() {
    return false;
}

SDbMessage& CDbCommand::AddMessage(const char16_t* text, const char16_t* source, int error, int line) {
    SDbMessage& message = messages.emplace_back();
    message.text = text;
    message.source = source;
    message.error = error;
    message.line = line;
    return message;
}

// The text lives in resultText, which Control also clears, so copy it to keep it. "Bad name" with
// source "p1" becomes "Bad name (p1)" and CR LF; the list itself is left untouched.
const CString& CDbCommand::GetMessagesText() {
    resultText.Empty();
    for (const SDbMessage& message : messages) {
        resultText += message.text;
        if (!message.source.IsEmpty()) {
            resultText += u" (";
            resultText += message.source;
            resultText += u')';
        }
        resultText += u"\r\n";
    }
    return resultText;
}

namespace {

std::mutex g_factory_mutex;
DbCommandFactory g_test_factory;

} // namespace

void SetDbCommandFactoryForTesting(DbCommandFactory factory) {
    std::lock_guard lock(g_factory_mutex);
    g_test_factory = std::move(factory);
}

std::unique_ptr<CDbCommand> CreateDbCommand(DBMS_TYPE dbms_type, const char16_t* options, int connection_options) {
    DbCommandFactory test_factory;
    {
        // Copied under the lock but called after its release: a factory that calls back into
        // CreateDbCommand would otherwise lock this non-recursive mutex twice.
        std::lock_guard lock(g_factory_mutex);
        test_factory = g_test_factory;
    }
    if (test_factory) {
        return test_factory(dbms_type, options, connection_options);
    }
    const SDbmsInfo& info = FindDbmsInfo(dbms_type);
    if (info.type == DBMS_DEFAULT) {
        // No descriptor, no settings section and no dialect: nothing could
        // connect, so the caller reports the type as unsupported.
        return nullptr;
    }
    switch (dbms_type) {
    case DBMS_SYBASE_ASE:
        return CreateSybaseCommand(dbms_type);
    case DBMS_ORACLE:
        return CreateOracleCommand(dbms_type, GetOracleHome());
    case DBMS_DB2_LUW:
    case DBMS_DB2_ZOS:
    case DBMS_DB2_ISERIES:
        return CreateDb2Command(dbms_type, connection_options);
    case DBMS_SQL_ANYWHERE:
    case DBMS_SYBASE_IQ:
        if (IndexOfNoCase(options, u"UseODBC") < 0) {
            return CreateSybaseCommand(dbms_type);
        }
        break;
    default:
        break;
    }
    return CreateOdbcCommand(dbms_type, ReadSetting(ForDbms(kDbmsOdbcDrivers, info.key)));
}

CString GetOracleHome() {
    CString home = ReadSetting(kOracleHome);
    home.Trim();
    if (home.CompareNoCase(u"Default") == 0) {
        return CString();
    }
    // "name,folder": the configured home's name before the folder.
    const int comma = home.Find(u',');
    // "home1,C:\ora;" ends as "C:\ora"; without a comma the whole text is the folder.
    if (comma >= 0) {
        home = home.Mid(comma + 1);
    }
    home.Remove(u';');
    home.Trim();
    return home;
}
