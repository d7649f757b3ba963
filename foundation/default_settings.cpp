#include "foundation/default_settings.h"

#include <cstdlib>
#include <span>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "platform/core/process_info.h"
#include "platform/core/text_convert.h"

namespace {

// One default: a text when `text` is set, otherwise the number.
struct SOptionDefault {
    const char16_t* key;
    const char16_t* text;
    int number;
};

constexpr SOptionDefault Int(const char16_t* key, int number) {
    return {key, nullptr, number};
}
constexpr SOptionDefault Text(const char16_t* key, const char16_t* text) {
    return {key, text, 0};
}

constexpr char16_t kResults[] = u"Results";
constexpr char16_t kSetup[] = u"Setup";
constexpr char16_t kGeneral[] = u"General";
constexpr char16_t kEditor[] = u"Editor";
constexpr char16_t kServers[] = u"Servers";
constexpr char16_t kScripting[] = u"Scripting";
constexpr char16_t kScriptingDlg[] = u"ScriptingDlg";

constexpr SOptionDefault kResultsDefaults[] = {
    Text(u"DateFormat", u"Default"),  Text(u"TimeFormat", u"Default"),
    Text(u"FloatFormat", u"Default"), Text(u"ResultGridFont", u"10,Tahoma,400"),
    Int(u"ResultsInGrid", 1),         Int(u"SetGridFocus", 0),
    Int(u"ColumnTypes", 1),           Int(u"HotTrack", 1),
    Int(u"RightAlignedNumbers", 1),   Text(u"RowsLimits", u"10,50,100,500"),
    Int(u"DigitGrouping", 1),         Int(u"TrimTrailingZeroes", 1),
    Int(u"MultiResults", 1),
};

// Usage counters kept by the application.
constexpr SOptionDefault kSetupDefaults[] = {
    Int(u"Queries", 0),
    Int(u"Rows", 0),
};

// The folders come first, from WriteFolderDefaults.
constexpr SOptionDefault kGeneralDefaults[] = {
    Text(u"ScriptFileExt", u"All Files (*.*)=*.*|Script (*.sql,*.qry)=*.sql;*.qry|Table (*.tab)=*.tab|"
                           u"View(*.viw)=*.viw|Procedure (*.prc,*.udf)=*.prc;*.udf|CSV (*.csv)=*.csv|"
                           u"Text (*.txt)=*.txt"),
    Int(u"ShowSystemObjects", 1),
    Int(u"AltWindowLayout", 1),
    Int(u"SessionState", 1),
    Int(u"OpenSessionConnections", 0),
    Int(u"BackupFiles", 0),
    Text(u"Language", u"English"),
};

constexpr SOptionDefault kEditorDefaults[] = {
    Text(u"EditorFont", u"10,Courier,400"),
    Int(u"KeepTabs", 1),
    Int(u"IBeamCursor", 1),
    Int(u"Options", 2555),
    Int(u"VirtualSpaces", 0),
    Int(u"SelectionMargin", 1),
    Int(u"LineNumbers", 1),
    Int(u"AutoIndent", 1),
    Int(u"CapitalizeKeywords", 1),
    Int(u"EnableIntelliSense", 1),
    Int(u"IntelliSenseSysTables", 0),
    Int(u"IntelliSenseSysProcs", 0),
    Int(u"IntelliSenseSchemas", 0),
    Int(u"IntelliSenseAutoComplete", 1),
    Int(u"LineEndStyle", 0),
    Int(u"CompletionOptions", 255),
};

constexpr SOptionDefault kServersDefaults[] = {
    Int(u"ConnectionAutoClose", 0),
    Int(u"DevOptions", 255),
    Int(u"ProdOptions", 255),
};

constexpr SOptionDefault kScriptingDefaults[] = {
    Int(u"IncludeOwner", 1),
    Int(u"IncludeDrop", 1),
    Int(u"IncludeDropProc", 1),
    Int(u"IncludeAlterProc", 1),
    Int(u"IncludePhysicalProps", 1),
    Int(u"DateFormatExport", 3),
    Text(u"FieldDelimiter", u","),
    // The exporter turns this escape form into CR LF.
    Text(u"RowDelimiter", u"\\r\\n"),
    Int(u"QuoteStrings", 0),
    Int(u"QuoteDates", 0),
    Int(u"IncludeColumnNames", 1),
    Int(u"ExcelOptions", 0xF000),
    Int(u"SQLFormatter", 0x14482),
    Int(u"LogOptions", 16),
};

// ScriptDirectory comes first, from WriteScriptDirectoryDefault.
constexpr SOptionDefault kScriptingDlgDefaults[] = {
    Text(u"ScriptFile", u"$(NAME).sql\t$(NAME).sql\t$(SCHEMA).$(NAME).sql"),
    Int(u"ScriptInclude", 0x1021010),
};

// The bulk-copy utilities are started without a shell, so they are named by
// the program names they have here. The password never stands on their
// command line, where every user could read it: without -P the utilities ask
// for it and read it from standard input, where the runner hands it over.
constexpr char16_t kBcpOut[] = u"bcp <:schema:>.<:table:> out \"<:file:>\" -n -S <:server:> -U <:user:>";
constexpr char16_t kBcpIn[] = u"bcp <:schema:>.<:table:> in \"<:file:>\" -n -S <:server:> -U <:user:>";

// The ODBC driver lists are matched by prefix against the installed drivers'
// names, entry by entry, so the names the Linux drivers register under come
// first. Windows names stay after them where they cannot pick a wrong driver:
// SQLite's plain "SQLite" is dropped, as it would also match the old SQLite 2
// driver installed beside the SQLite 3 one.
constexpr SOptionDefault kMicrosoftDefaults[] = {
    Int(u"ConnectionOptions", 0x100000),
    Text(u"ODBCDrivers", u"SQL Server Native Client, SQL Server"),
    Text(u"BCPOut", kBcpOut),
    Text(u"BCPIn", kBcpIn),
};
constexpr SOptionDefault kOracleDefaults[] = {
    Int(u"ConnectionOptions", 0x2101000),
    // sqlldr asks for the password of a USERID without one on standard input.
    Text(u"BCPIn", u"sqlldr CONTROL=<:file:> LOG=<:file:>.log BAD=<:file:>.bad USERID=<:user:>"),
};
constexpr SOptionDefault kIbmDefaults[] = {
    Int(u"ConnectionOptions", 0x102000),
    Text(u"ODBCDrivers", u"IBM DB2 ODBC DRIVER"),
};
constexpr SOptionDefault kDb2zOsDefaults[] = {
    Int(u"ConnectionOptions", 0x106000),
    Text(u"ODBCDrivers", u"IBM DB2 ODBC DRIVER"),
};
constexpr SOptionDefault kDb2iSeriesDefaults[] = {
    Int(u"ConnectionOptions", 0x1102000),
    Text(u"ODBCDrivers", u"iSeries Access ODBC Driver;IBM DB2 ODBC DRIVER"),
};
constexpr SOptionDefault kSybaseDefaults[] = {
    Int(u"ConnectionOptions", 0x100000),
    Text(u"BCPOut", kBcpOut),
    Text(u"BCPIn", kBcpIn),
};
constexpr SOptionDefault kSybaseAnywhereDefaults[] = {
    Int(u"ConnectionOptions", 0x44002000),
    Text(u"ODBCDrivers", u"SQL Anywhere,Adaptive Server Anywhere"),
};
constexpr SOptionDefault kSybaseIqDefaults[] = {
    Int(u"ConnectionOptions", 0x44002000),
    Text(u"ODBCDrivers", u"Adaptive Server IQ,Sybase IQ"),
};
constexpr SOptionDefault kMySqlDefaults[] = {
    Int(u"ConnectionOptions", 0x100000),
    Text(u"ODBCDrivers", u"MariaDB Unicode;MySQL;libmaodbc.so;MySQL ODBC;myodbc5.dll;myodbc5a.dll;myodbc5w.dll"),
};
constexpr SOptionDefault kPostgreSqlDefaults[] = {
    Int(u"ConnectionOptions", 0x100000),
    Text(u"ODBCDrivers", u"PostgreSQL Unicode;psqlodbcw.so;PostgreSQL;PSQLODBC35W.DLL;PSQLODBC30A.DLL"),
};
constexpr SOptionDefault kInformixDefaults[] = {
    Text(u"ODBCDrivers", u"IBM INFORMIX ODBC DRIVER;IBM INFORMIX"),
};
constexpr SOptionDefault kTeradataDefaults[] = {
    Int(u"ConnectionOptions", 0x8000),
    Text(u"QCD", u"QCD"),
    Text(u"ODBCDrivers", u"Teradata;TDATA32.DLL"),
};
constexpr SOptionDefault kVerticaDefaults[] = {
    Int(u"ConnectionOptions", 0x100000),
    Text(u"ODBCDrivers", u"Vertica;vertica_9.1_odbc_3.5.dll;vertica_9.1_odbc_3.5.dll"),
};
constexpr SOptionDefault kKdbDefaults[] = {
    Text(u"ODBCDrivers", u"kdb+;qodbc.dll"),
};
constexpr SOptionDefault kCacheDefaults[] = {
    Text(u"ODBCDrivers", u"InterSystems;CACHEODBC.DLL"),
};
constexpr SOptionDefault kSqliteDefaults[] = {
    Text(u"ODBCDrivers", u"SQLite3;libsqlite3odbc.so;sqlite3odbc.dll;sqliteodbc.dll"),
};
constexpr SOptionDefault kHiveDefaults[] = {
    Int(u"ConnectionOptions", 0x8000),
    Text(u"ODBCDrivers", u"Cloudera ODBC Driver for Apache Hive;\r\nCloudera ODBC Driver for Impala;\r\n"
                         u"Microsoft Hive ODBC Driver;\r\nMapR Hive ODBC Connector"),
};

struct SSectionDefaults {
    const char16_t* section;
    std::span<const SOptionDefault> defaults;
};

constexpr SSectionDefaults kDbmsDefaults[] = {
    {u"Microsoft", kMicrosoftDefaults},
    {u"Oracle", kOracleDefaults},
    {u"IBM", kIbmDefaults},
    {u"DB2zOS", kDb2zOsDefaults},
    {u"DB2iSeries", kDb2iSeriesDefaults},
    {u"Sybase", kSybaseDefaults},
    {u"SybaseAnywhere", kSybaseAnywhereDefaults},
    {u"SybaseIQ", kSybaseIqDefaults},
    {u"MySQL", kMySqlDefaults},
    {u"PostgreSQL", kPostgreSqlDefaults},
    {u"Informix", kInformixDefaults},
    {u"Teradata", kTeradataDefaults},
    {u"Vertica", kVerticaDefaults},
    {u"Kdb", kKdbDefaults},
    {u"Cache", kCacheDefaults},
    {u"SQLite", kSqliteDefaults},
    {u"Hive", kHiveDefaults},
};

// Stores older than this lack the completion options 0x600.
constexpr int kCompletionOptionsVersion = 343;
constexpr int kNewCompletionOptions = 0x600;

constexpr char16_t kProgramFolderName[] = u"Tarvon";

void WriteDefaults(const char16_t* section, std::span<const SOptionDefault> defaults) {
    for (const SOptionDefault& option : defaults) {
        if (option.text != nullptr) {
            DefaultOptionString(section, option.key, option.text);
        } else {
            DefaultOptionInt(section, option.key, option.number);
        }
    }
}

bool IsOptionEmpty(const char16_t* section, const char16_t* key) {
    return ReadOptionString(section, key).IsEmpty();
}

bool IsOptionIntMissing(const char16_t* section, const char16_t* key) {
    return ReadOptionInt(section, key, -1) == -1;
}

CString EnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return CString();
    }
    CString path(Utf8ToUtf16(value));
    path.TrimRight(u'/');
    return path;
}

CString HomeFolder() {
    CString home = EnvironmentPath("HOME");
    if (home.IsEmpty()) {
        const passwd* entry = getpwuid(getuid());
        if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
            home = Utf8ToUtf16(entry->pw_dir);
            home.TrimRight(u'/');
        }
    }
    return home;
}

CString FolderBelowHome(const char* variable, const char16_t* below_home) {
    CString folder = EnvironmentPath(variable);
    if (!folder.IsEmpty()) {
        return folder;
    }
    const CString home = HomeFolder();
    return home.IsEmpty() ? CString() : home + below_home;
}

void WriteFolderOption(const char16_t* key, const CString& path, bool create) {
    WriteOptionString(kGeneral, key, path);
    if (create) {
        CreateFolderPath(path);
    }
}

// The user's working folders. Only the registry store gets them: a portable
// installation keeps its files relative to the program.
void WriteFolderDefaults() {
    if (IsIniMode()) {
        if (IsOptionEmpty(kGeneral, u"SpeedTypingFile")) {
            WriteOptionString(kGeneral, u"SpeedTypingFile", u"SpeedType.xml");
        }
        return;
    }

    const CString documents = GetUserDocumentsFolder();
    if (!documents.IsEmpty()) {
        const CString base = documents + u"/" + kProgramFolderName + u"/";
        if (IsOptionEmpty(kGeneral, u"QueryFileDir")) {
            WriteFolderOption(u"QueryFileDir", base + u"Scripts", /*create=*/true);
            WriteFolderOption(u"ResultsDir", base + u"Results", /*create=*/true);
            WriteFolderOption(u"BackupDir", base + u"Backup", /*create=*/true);
        }
    }

    const CString app_data = GetLocalAppDataFolder();
    if (!app_data.IsEmpty()) {
        const CString config = app_data + u"/" + kProgramFolderName;
        if (IsOptionEmpty(kGeneral, u"ConfigDir")) {
            WriteFolderOption(u"ConfigDir", config, /*create=*/false);
        }
        if (IsOptionEmpty(kGeneral, u"SpeedTypingFile")) {
            WriteFolderOption(u"SpeedTypingFile", config + u"/SpeedType.xml", /*create=*/false);
        }
    }
    const CString config_dir = ReadOptionString(kGeneral, u"ConfigDir");
    if (!config_dir.IsEmpty()) {
        CreateFolderPath(config_dir);
    }

    if (!documents.IsEmpty() && IsOptionEmpty(kGeneral, u"TemplateDir")) {
        WriteFolderOption(u"TemplateDir", documents + u"/" + kProgramFolderName + u"/Templates", /*create=*/true);
    }
}

bool EndsWithSeparator(const CString& path) {
    return !path.IsEmpty() && (path[path.GetLength() - 1] == u'/' || path[path.GetLength() - 1] == u'\\');
}

// The scripting dialog's folder history: the script folder as the current
// choice and first entry, then three folders below it named by server, date
// and schema. The whole list is written however long the folder is; a list
// cut at a fixed length would end in a truncated path.
void WriteScriptDirectoryDefault() {
    if (!IsOptionEmpty(kScriptingDlg, u"ScriptDirectory")) {
        return;
    }
    CString folder = ReadOptionString(kGeneral, u"QueryFileDir");
    if (folder.IsEmpty()) {
        folder = GetProgramFolder();
    }
    if (!folder.IsEmpty() && !EndsWithSeparator(folder)) {
        folder += u'/';
    }
    const CString choices = folder + u"\t" + folder + u"\t" + folder + u"$(SERVER)/$(DATE)\t" + folder +
                            u"$(SERVER)_$(DATE)\t" + folder + u"$(SERVER)/$(DATE)/$(SCHEMA)";
    WriteOptionString(kScriptingDlg, u"ScriptDirectory", choices);
}

} // namespace

CString GetUserDocumentsFolder() {
    return FolderBelowHome("XDG_DOCUMENTS_DIR", u"/Documents");
}

CString GetLocalAppDataFolder() {
    return FolderBelowHome("XDG_DATA_HOME", u"/.local/share");
}

void WriteDefaultSettings() {
    // Settings that cannot be read are never replaced; one message says so
    // instead of one refused write per option.
    const std::u16string load_error = GetProfileStore()->GetLoadError();
    if (!load_error.empty()) {
        KLog(kLogError) << u"The default settings are not written: " << CString(load_error);
        return;
    }
    // One file write for the whole run, and none at all when nothing is
    // missing.
    KSettingsWriteBatch batch;

    WriteDefaults(kResults, kResultsDefaults);

    WriteDefaults(kSetup, kSetupDefaults);
    const int previous_version = ReadOptionInt(kSetup, u"Version", 0);
    if (previous_version != kSettingsVersion) {
        WriteOptionInt(kSetup, u"Version", kSettingsVersion);
    }

    WriteFolderDefaults();
    WriteDefaults(kGeneral, kGeneralDefaults);

    WriteDefaults(kEditor, kEditorDefaults);
    if (previous_version < kCompletionOptionsVersion) {
        const int options = ReadOptionInt(kEditor, u"CompletionOptions", 255);
        WriteOptionInt(kEditor, u"CompletionOptions", options | kNewCompletionOptions);
    }
    if (IsOptionIntMissing(kEditor, u"AutoCompleteKeyword")) {
        WriteOptionInt(kEditor, u"AutoCompleteKeyword", 1);
        WriteOptionInt(kEditor, u"AutoCompleteUser", 1);
        WriteOptionInt(kEditor, u"AutoCompleteSystem", 1);
    }

    if (IsOptionIntMissing(kThemeOptionSection, kThemeCurrentKey)) {
        WriteOptionInt(kThemeOptionSection, kThemeCurrentKey, kThemeDefault);
        SaveThemeDefaults();
    }

    WriteDefaults(kServers, kServersDefaults);
    WriteDefaults(kScripting, kScriptingDefaults);

    WriteScriptDirectoryDefault();
    WriteDefaults(kScriptingDlg, kScriptingDlgDefaults);

    for (const SSectionDefaults& dbms : kDbmsDefaults) {
        WriteDefaults(dbms.section, dbms.defaults);
    }

    batch.Commit();
}
