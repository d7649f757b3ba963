#include "foundation/setting_keys.h"

#include <string_view>

namespace {

// The bulk-copy utilities are started without a shell, so they are named by
// the program names they have here. The password never stands on their
// command line, where every user could read it: without -P the utilities ask
// for it and read it from standard input, where the runner hands it over.
constexpr char16_t kBcpOut[] = u"bcp <:schema:>.<:table:> out \"<:file:>\" -n -S <:server:> -U <:user:>";
constexpr char16_t kBcpIn[] = u"bcp <:schema:>.<:table:> in \"<:file:>\" -n -S <:server:> -U <:user:>";

constexpr SDbmsDefault Int(const char16_t* dbms, int number) {
    return {dbms, &kDbmsConnectionOptions, number, nullptr, nullptr};
}
constexpr SDbmsDefault Text(const char16_t* dbms, const SDbmsStringSetting& setting, const char16_t* text) {
    return {dbms, nullptr, 0, &setting, text};
}

// The ODBC driver lists are matched by prefix against the installed drivers'
// names, entry by entry, so the names the Linux drivers register under come
// first. Windows names stay after them where they cannot pick a wrong driver:
// SQLite's plain "SQLite" is dropped, as it would also match the old SQLite 2
// driver installed beside the SQLite 3 one.
constexpr SDbmsDefault kDbmsDefaults[] = {
    Int(u"Microsoft", 0x100000),
    Text(u"Microsoft", kDbmsOdbcDrivers, u"SQL Server Native Client, SQL Server"),
    Text(u"Microsoft", kDbmsBcpOut, kBcpOut),
    Text(u"Microsoft", kDbmsBcpIn, kBcpIn),
    Int(u"Oracle", 0x2101000),
    // sqlldr asks for the password of a USERID without one on standard input.
    Text(u"Oracle", kDbmsBcpIn, u"sqlldr CONTROL=<:file:> LOG=<:file:>.log BAD=<:file:>.bad USERID=<:user:>"),
    Int(u"IBM", 0x102000),
    Text(u"IBM", kDbmsOdbcDrivers, u"IBM DB2 ODBC DRIVER"),
    Int(u"DB2zOS", 0x106000),
    Text(u"DB2zOS", kDbmsOdbcDrivers, u"IBM DB2 ODBC DRIVER"),
    Int(u"DB2iSeries", 0x1102000),
    Text(u"DB2iSeries", kDbmsOdbcDrivers, u"iSeries Access ODBC Driver;IBM DB2 ODBC DRIVER"),
    // Quoted identifiers on: the names the dialect writes in double quotes
    // would otherwise be read as strings.
    Int(u"Sybase", 0x100800),
    Text(u"Sybase", kDbmsBcpOut, kBcpOut),
    Text(u"Sybase", kDbmsBcpIn, kBcpIn),
    Int(u"SybaseAnywhere", 0x44002000),
    Text(u"SybaseAnywhere", kDbmsOdbcDrivers, u"SQL Anywhere,Adaptive Server Anywhere"),
    Int(u"SybaseIQ", 0x44002000),
    Text(u"SybaseIQ", kDbmsOdbcDrivers, u"Adaptive Server IQ,Sybase IQ"),
    Int(u"MySQL", 0x100000),
    Text(u"MySQL", kDbmsOdbcDrivers,
         u"MariaDB Unicode;MySQL;libmaodbc.so;MySQL ODBC;myodbc5.dll;myodbc5a.dll;myodbc5w.dll"),
    Int(u"PostgreSQL", 0x100000),
    Text(u"PostgreSQL", kDbmsOdbcDrivers,
         u"PostgreSQL Unicode;psqlodbcw.so;PostgreSQL;PSQLODBC35W.DLL;PSQLODBC30A.DLL"),
    Text(u"Informix", kDbmsOdbcDrivers, u"IBM INFORMIX ODBC DRIVER;IBM INFORMIX"),
    Int(u"Teradata", 0x8000),
    Text(u"Teradata", kDbmsQcd, u"QCD"),
    Text(u"Teradata", kDbmsOdbcDrivers, u"Teradata;TDATA32.DLL"),
    Int(u"Vertica", 0x100000),
    Text(u"Vertica", kDbmsOdbcDrivers, u"Vertica;vertica_9.1_odbc_3.5.dll;vertica_9.1_odbc_3.5.dll"),
    Text(u"Kdb", kDbmsOdbcDrivers, u"kdb+;qodbc.dll"),
    Text(u"Cache", kDbmsOdbcDrivers, u"InterSystems;CACHEODBC.DLL"),
    Text(u"SQLite", kDbmsOdbcDrivers, u"SQLite3;libsqlite3odbc.so;sqlite3odbc.dll;sqliteodbc.dll"),
    Int(u"Hive", 0x8000),
    Text(u"Hive", kDbmsOdbcDrivers,
         u"Cloudera ODBC Driver for Apache Hive;\r\nCloudera ODBC Driver for Impala;\r\n"
         u"Microsoft Hive ODBC Driver;\r\nMapR Hive ODBC Connector"),
};

constexpr SSettingRef I(const SIntSetting& setting) {
    return {&setting, nullptr};
}
constexpr SSettingRef T(const SStringSetting& setting) {
    return {nullptr, &setting};
}

// Within each section the written entries keep the order in which the store
// has always received them.
constexpr SSettingRef kAllSettings[] = {
    T(kResultsDateFormat),
    T(kResultsTimeFormat),
    T(kResultsFloatFormat),
    T(kResultGridFont),
    I(kResultsInGrid),
    I(kResultsSetGridFocus),
    I(kResultsColumnTypes),
    I(kResultsHotTrack),
    I(kResultsRightAlignedNumbers),
    T(kResultsRowsLimits),
    I(kResultsDigitGrouping),
    I(kResultsTrimTrailingZeroes),
    I(kResultsMultiResults),
    I(kResultsDontShowZeroTime),
    I(kResultsDecimalDot),
    I(kResultsTimestampFormat),
    I(kResultsInNewTab),
    I(kResultsRowsLimitOn),
    I(kResultsTabsOnTop),

    I(kSetupQueries),
    I(kSetupRows),
    I(kSetupVersion),

    T(kGeneralQueryFileDir),
    T(kGeneralResultsDir),
    T(kGeneralBackupDir),
    T(kGeneralConfigDir),
    T(kGeneralSpeedTypingFile),
    T(kGeneralTemplateDir),
    T(kGeneralScriptFileExt),
    I(kGeneralShowSystemObjects),
    I(kGeneralAltWindowLayout),
    I(kGeneralSessionState),
    I(kGeneralOpenSessionConnections),
    I(kGeneralBackupFiles),
    T(kGeneralLanguage),
    T(kGeneralFileAssociation),
    T(kGeneralFindStrings),
    T(kGeneralReplaceStrings),
    T(kGeneralFindResult),
    I(kGeneralDiffIgnoreCase),
    I(kGeneralDiffIgnoreSpace),
    I(kGeneralDiffChangesOnly),

    T(kEditorFont),
    I(kEditorKeepTabs),
    I(kEditorIBeamCursor),
    I(kEditorOptions),
    I(kEditorVirtualSpaces),
    I(kEditorSelectionMargin),
    I(kEditorLineNumbers),
    I(kEditorAutoIndent),
    I(kEditorCapitalizeKeywords),
    I(kEditorEnableIntelliSense),
    I(kEditorIntelliSenseSysTables),
    I(kEditorIntelliSenseSysProcs),
    I(kEditorIntelliSenseSchemas),
    I(kEditorIntelliSenseAutoComplete),
    I(kEditorLineEndStyle),
    I(kEditorCompletionOptions),
    T(kEditorPrinterFont),
    I(kEditorCapitalizeProcedures),
    I(kEditorForcePropFont),
    T(kEditorTabSize),
    I(kEditorAutoCompleteKeyword),
    I(kEditorAutoCompleteUser),
    I(kEditorAutoCompleteSystem),

    I(kThemeCurrent),

    I(kServersConnectionAutoClose),
    I(kServersDevOptions),
    I(kServersProdOptions),

    I(kScriptingIncludeOwner),
    I(kScriptingIncludeDrop),
    I(kScriptingIncludeDropProc),
    I(kScriptingIncludeAlterProc),
    I(kScriptingIncludePhysicalProps),
    I(kScriptingDateFormatExport),
    T(kScriptingFieldDelimiter),
    T(kScriptingRowDelimiter),
    I(kScriptingQuoteStrings),
    I(kScriptingQuoteDates),
    I(kScriptingIncludeColumnNames),
    I(kScriptingExcelOptions),
    I(kScriptingSqlFormatter),
    I(kScriptingLogOptions),
    I(kScriptingIncludePermissions),
    I(kScriptingGrantToPublic),
    I(kScriptingIncludeCollation),
    I(kScriptingInNewWindow),
    I(kScriptingScriptOptions),
    T(kScriptingSqlLogDir),
    T(kScriptingExcelTemplates),

    T(kScriptingDlgScriptDirectory),
    T(kScriptingDlgScriptFile),
    I(kScriptingDlgScriptInclude),
    I(kScriptingDlgScriptingOptions),
    I(kScriptingDlgFileEncoding),

    I(kImportDecimalSeparator),
    I(kImportGroupSeparator),

    T(kOracleHome),
    T(kOracleHomes),
};

} // namespace

std::span<const SDbmsDefault> DbmsDefaults() {
    return kDbmsDefaults;
}

SIntSetting ForDbms(const SDbmsIntSetting& setting, const char16_t* dbms_section) {
    SIntSetting bound{dbms_section, setting.key, setting.default_value, setting.range};
    if (dbms_section == nullptr) {
        return bound;
    }
    for (const SDbmsDefault& row : kDbmsDefaults) {
        if (row.int_setting == &setting && std::u16string_view(row.dbms_section) == std::u16string_view(dbms_section)) {
            bound.default_value = row.number;
            bound.start = ESettingStart::Written;
        }
    }
    return bound;
}

SStringSetting ForDbms(const SDbmsStringSetting& setting, const char16_t* dbms_section) {
    SStringSetting bound{dbms_section, setting.key, setting.default_value};
    if (dbms_section == nullptr) {
        return bound;
    }
    for (const SDbmsDefault& row : kDbmsDefaults) {
        if (row.text_setting == &setting &&
            std::u16string_view(row.dbms_section) == std::u16string_view(dbms_section)) {
            bound.default_value = row.text;
            bound.start = ESettingStart::Written;
        }
    }
    return bound;
}

std::span<const SSettingRef> AllSettings() {
    return kAllSettings;
}
