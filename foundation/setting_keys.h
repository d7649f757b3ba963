#pragma once
// The schema of the program's options: one typed entry per setting, naming
// its section (below "Options\"), its key, its default and, for the option
// pages, the values it may take. Every reader, the defaults writer and the
// option pages name a setting by its entry, so a misspelt key is a compile
// error rather than a silent read of some default.
//
// A default is what the running program uses when the store has no value:
// for an entry the defaults writer stores at start (ESettingStart::Written)
// that is the value it writes, so a reader that runs before the writer, or
// without it, sees what the user sees.
//
// Options kept once per database family ("Options\" + the family's key) are
// families of entries (SDbmsIntSetting, SDbmsStringSetting); ForDbms binds
// one to a family's section with that family's own default.

#include <climits>
#include <span>

// ---- Entry types --------------------------------------------------------------------------

// The values an integer setting may take, both ends included.
struct SIntRange {
    int min = INT_MIN;
    int max = INT_MAX;

    constexpr bool Contains(int value) const {
        return value >= min && value <= max;
    }
};

// Any integer: flag words and counters.
inline constexpr SIntRange kAnyInt{};
// A check box: 0 or 1.
inline constexpr SIntRange kSwitch{0, 1};

// Whether the defaults writer stores the entry's default at each start when
// the store lacks it (an integer reading -1 or a text reading empty counts as
// lacking), or leaves it to the readers.
enum class ESettingStart { Read, Written };

struct SIntSetting {
    const char16_t* section;
    const char16_t* key;
    int default_value;
    SIntRange range = kAnyInt;
    ESettingStart start = ESettingStart::Read;
};

struct SStringSetting {
    const char16_t* section;
    const char16_t* key;
    const char16_t* default_value = u"";
    ESettingStart start = ESettingStart::Read;
};

// A font kept as text such as "10,Courier,400" (foundation/option_font.h).
struct SFontSetting : SStringSetting {};

// A run of text entries of one section keyed by a prefix and a number from 1:
// "File1", "File2" ... up to `count`.
struct SNumberedStringSetting {
    const char16_t* section;
    const char16_t* key_prefix;
    int count;
};

// A setting kept once per database family, in the section named by the
// family's settings key.
struct SDbmsIntSetting {
    const char16_t* key;
    int default_value;
    SIntRange range = kAnyInt;
};
struct SDbmsStringSetting {
    const char16_t* key;
    const char16_t* default_value = u"";
};

inline constexpr ESettingStart kWritten = ESettingStart::Written;

// ---- Results ------------------------------------------------------------------------------

inline constexpr char16_t kResultsSection[] = u"Results";
inline constexpr SStringSetting kResultsDateFormat{kResultsSection, u"DateFormat", u"Default", kWritten};
inline constexpr SStringSetting kResultsTimeFormat{kResultsSection, u"TimeFormat", u"Default", kWritten};
inline constexpr SStringSetting kResultsFloatFormat{kResultsSection, u"FloatFormat", u"Default", kWritten};
inline constexpr SFontSetting kResultGridFont{{kResultsSection, u"ResultGridFont", u"10,Tahoma,400", kWritten}};
inline constexpr SIntSetting kResultsInGrid{kResultsSection, u"ResultsInGrid", 1, kSwitch, kWritten};
inline constexpr SIntSetting kResultsSetGridFocus{kResultsSection, u"SetGridFocus", 0, kSwitch, kWritten};
inline constexpr SIntSetting kResultsColumnTypes{kResultsSection, u"ColumnTypes", 1, kSwitch, kWritten};
inline constexpr SIntSetting kResultsHotTrack{kResultsSection, u"HotTrack", 1, kSwitch, kWritten};
inline constexpr SIntSetting kResultsRightAlignedNumbers{kResultsSection, u"RightAlignedNumbers", 1, kSwitch, kWritten};
inline constexpr SStringSetting kResultsRowsLimits{kResultsSection, u"RowsLimits", u"10,50,100,500", kWritten};
inline constexpr SIntSetting kResultsDigitGrouping{kResultsSection, u"DigitGrouping", 1, kSwitch, kWritten};
inline constexpr SIntSetting kResultsTrimTrailingZeroes{kResultsSection, u"TrimTrailingZeroes", 1, kSwitch, kWritten};
inline constexpr SIntSetting kResultsMultiResults{kResultsSection, u"MultiResults", 1, kSwitch, kWritten};
inline constexpr SIntSetting kResultsDontShowZeroTime{kResultsSection, u"DontShowZeroTime", 0, kSwitch};
inline constexpr SIntSetting kResultsDecimalDot{kResultsSection, u"DecimalDot", 0, kSwitch};
inline constexpr SIntSetting kResultsTimestampFormat{kResultsSection, u"TimestampFormat", 0, kSwitch};
inline constexpr SIntSetting kResultsInNewTab{kResultsSection, u"ResultInNewTab", 0, kSwitch};
inline constexpr SIntSetting kResultsRowsLimitOn{kResultsSection, u"RowsLimitOn", 0, kSwitch};
inline constexpr SIntSetting kResultsTabsOnTop{kResultsSection, u"TabsOnTop", 0, kSwitch};

// ---- Setup: the usage counters and the settings version ------------------------------------

inline constexpr char16_t kSetupSection[] = u"Setup";
inline constexpr SIntSetting kSetupQueries{kSetupSection, u"Queries", 0, kAnyInt, kWritten};
inline constexpr SIntSetting kSetupRows{kSetupSection, u"Rows", 0, kAnyInt, kWritten};
// Written by the defaults writer with the current version, not as a default.
inline constexpr SIntSetting kSetupVersion{kSetupSection, u"Version", 0};

// ---- General ------------------------------------------------------------------------------

inline constexpr char16_t kGeneralSection[] = u"General";
// The user's folders: the defaults writer fills them from the desktop's
// folders in registry mode, before the written defaults below.
inline constexpr SStringSetting kGeneralQueryFileDir{kGeneralSection, u"QueryFileDir"};
inline constexpr SStringSetting kGeneralResultsDir{kGeneralSection, u"ResultsDir"};
inline constexpr SStringSetting kGeneralBackupDir{kGeneralSection, u"BackupDir"};
inline constexpr SStringSetting kGeneralConfigDir{kGeneralSection, u"ConfigDir"};
inline constexpr SStringSetting kGeneralSpeedTypingFile{kGeneralSection, u"SpeedTypingFile"};
inline constexpr SStringSetting kGeneralTemplateDir{kGeneralSection, u"TemplateDir"};
inline constexpr SStringSetting kGeneralScriptFileExt{
    kGeneralSection, u"ScriptFileExt",
    u"All Files (*.*)=*.*|Script (*.sql,*.qry)=*.sql;*.qry|Table (*.tab)=*.tab|"
    u"View(*.viw)=*.viw|Procedure (*.prc,*.udf)=*.prc;*.udf|CSV (*.csv)=*.csv|"
    u"Text (*.txt)=*.txt",
    kWritten};
inline constexpr SIntSetting kGeneralShowSystemObjects{kGeneralSection, u"ShowSystemObjects", 1, kSwitch, kWritten};
inline constexpr SIntSetting kGeneralAltWindowLayout{kGeneralSection, u"AltWindowLayout", 1, kSwitch, kWritten};
inline constexpr SIntSetting kGeneralSessionState{kGeneralSection, u"SessionState", 1, kSwitch, kWritten};
inline constexpr SIntSetting kGeneralOpenSessionConnections{kGeneralSection, u"OpenSessionConnections", 0, kSwitch,
                                                            kWritten};
inline constexpr SIntSetting kGeneralBackupFiles{kGeneralSection, u"BackupFiles", 0, kSwitch, kWritten};
inline constexpr SStringSetting kGeneralLanguage{kGeneralSection, u"Language", u"English", kWritten};
inline constexpr SStringSetting kGeneralFileAssociation{kGeneralSection, u"FileAssociation"};
inline constexpr SStringSetting kGeneralFindStrings{kGeneralSection, u"FindStrings"};
inline constexpr SStringSetting kGeneralReplaceStrings{kGeneralSection, u"ReplaceStrings"};
inline constexpr SStringSetting kGeneralFindResult{kGeneralSection, u"FindResult"};
inline constexpr SIntSetting kGeneralDiffIgnoreCase{kGeneralSection, u"DiffIgnoreCase", 1, kSwitch};
inline constexpr SIntSetting kGeneralDiffIgnoreSpace{kGeneralSection, u"DiffIgnoreSpace", 1, kSwitch};
inline constexpr SIntSetting kGeneralDiffChangesOnly{kGeneralSection, u"DiffChangesOnly", 1, kSwitch};

// ---- Editor -------------------------------------------------------------------------------

inline constexpr char16_t kEditorSection[] = u"Editor";
inline constexpr SFontSetting kEditorFont{{kEditorSection, u"EditorFont", u"10,Courier,400", kWritten}};
// Printing falls back to the printer's own default font while this is empty.
inline constexpr SFontSetting kEditorPrinterFont{{kEditorSection, u"PrinterFont"}};
inline constexpr SIntSetting kEditorKeepTabs{kEditorSection, u"KeepTabs", 1, kSwitch, kWritten};
inline constexpr SIntSetting kEditorIBeamCursor{kEditorSection, u"IBeamCursor", 1, kSwitch, kWritten};
inline constexpr SIntSetting kEditorOptions{kEditorSection, u"Options", 2555, kAnyInt, kWritten};
inline constexpr SIntSetting kEditorVirtualSpaces{kEditorSection, u"VirtualSpaces", 0, kSwitch, kWritten};
inline constexpr SIntSetting kEditorSelectionMargin{kEditorSection, u"SelectionMargin", 1, kSwitch, kWritten};
inline constexpr SIntSetting kEditorLineNumbers{kEditorSection, u"LineNumbers", 1, kSwitch, kWritten};
inline constexpr SIntSetting kEditorAutoIndent{kEditorSection, u"AutoIndent", 1, kSwitch, kWritten};
inline constexpr SIntSetting kEditorCapitalizeKeywords{kEditorSection, u"CapitalizeKeywords", 1, kSwitch, kWritten};
inline constexpr SIntSetting kEditorEnableIntelliSense{kEditorSection, u"EnableIntelliSense", 1, kSwitch, kWritten};
inline constexpr SIntSetting kEditorIntelliSenseSysTables{kEditorSection, u"IntelliSenseSysTables", 0, kSwitch,
                                                          kWritten};
inline constexpr SIntSetting kEditorIntelliSenseSysProcs{kEditorSection, u"IntelliSenseSysProcs", 0, kSwitch, kWritten};
inline constexpr SIntSetting kEditorIntelliSenseSchemas{kEditorSection, u"IntelliSenseSchemas", 0, kSwitch, kWritten};
inline constexpr SIntSetting kEditorIntelliSenseAutoComplete{kEditorSection, u"IntelliSenseAutoComplete", 1, kSwitch,
                                                             kWritten};
// 0 follows the file, 1 writes CR LF, 2 writes LF.
inline constexpr SIntSetting kEditorLineEndStyle{kEditorSection, u"LineEndStyle", 0, {0, 2}, kWritten};
// The completion keys (0xFF) and both hover tips (0x600): a store written
// before the tips existed gets their bits added at its first start.
inline constexpr SIntSetting kEditorCompletionOptions{kEditorSection, u"CompletionOptions", 0x6FF, kAnyInt, kWritten};
inline constexpr SIntSetting kEditorCapitalizeProcedures{kEditorSection, u"CapitalizeProcedures", 0, kSwitch};
inline constexpr SIntSetting kEditorForcePropFont{kEditorSection, u"ForcePropFont", 0, kSwitch};
// Text, as the tab size combo stores it; an empty text is a size of 4.
inline constexpr SStringSetting kEditorTabSize{kEditorSection, u"TabSize"};
// The three are written together, all on, when the first is missing (a
// store written before automatic completion had any of them).
inline constexpr SIntSetting kEditorAutoCompleteKeyword{kEditorSection, u"AutoCompleteKeyword", 1, kSwitch};
inline constexpr SIntSetting kEditorAutoCompleteUser{kEditorSection, u"AutoCompleteUser", 1, kSwitch};
inline constexpr SIntSetting kEditorAutoCompleteSystem{kEditorSection, u"AutoCompleteSystem", 1, kSwitch};

// ---- Theme --------------------------------------------------------------------------------

// The chosen theme: 0 default, 1 light, 2 dark (foundation/theme_colors.h).
// Written with every theme's colours when missing.
inline constexpr SIntSetting kThemeCurrent{u"Theme", u"Current", 0, {0, 2}};

// ---- Servers ------------------------------------------------------------------------------

inline constexpr char16_t kServersSection[] = u"Servers";
// An index into the idle-disconnection choices of the servers page.
inline constexpr SIntSetting kServersConnectionAutoClose{kServersSection, u"ConnectionAutoClose", 0, {0, 9}, kWritten};
inline constexpr SIntSetting kServersDevOptions{kServersSection, u"DevOptions", 255, kAnyInt, kWritten};
inline constexpr SIntSetting kServersProdOptions{kServersSection, u"ProdOptions", 255, kAnyInt, kWritten};
// Seconds a connect may take before the client gives up on a server that
// accepted the connection and never answers.
inline constexpr SIntSetting kServersLoginTimeout{kServersSection, u"LoginTimeout", 15, {1, 3600}};

// ---- Scripting ----------------------------------------------------------------------------

inline constexpr char16_t kScriptingSection[] = u"Scripting";
inline constexpr SIntSetting kScriptingIncludeOwner{kScriptingSection, u"IncludeOwner", 1, kSwitch, kWritten};
inline constexpr SIntSetting kScriptingIncludeDrop{kScriptingSection, u"IncludeDrop", 1, kSwitch, kWritten};
inline constexpr SIntSetting kScriptingIncludeDropProc{kScriptingSection, u"IncludeDropProc", 1, kSwitch, kWritten};
inline constexpr SIntSetting kScriptingIncludeAlterProc{kScriptingSection, u"IncludeAlterProc", 1, kSwitch, kWritten};
inline constexpr SIntSetting kScriptingIncludePhysicalProps{kScriptingSection, u"IncludePhysicalProps", 1, kSwitch,
                                                            kWritten};
// An index into the date styles (dialects/date_styles.h).
inline constexpr SIntSetting kScriptingDateFormatExport{kScriptingSection, u"DateFormatExport", 3, {0, 12}, kWritten};
inline constexpr SStringSetting kScriptingFieldDelimiter{kScriptingSection, u"FieldDelimiter", u",", kWritten};
// The exporter turns this escape form into CR LF.
inline constexpr SStringSetting kScriptingRowDelimiter{kScriptingSection, u"RowDelimiter", u"\\r\\n", kWritten};
// 0 none, 1 single quotes, 2 double quotes.
inline constexpr SIntSetting kScriptingQuoteStrings{kScriptingSection, u"QuoteStrings", 0, {0, 2}, kWritten};
inline constexpr SIntSetting kScriptingQuoteDates{kScriptingSection, u"QuoteDates", 0, {0, 2}, kWritten};
inline constexpr SIntSetting kScriptingIncludeColumnNames{kScriptingSection, u"IncludeColumnNames", 1, kAnyInt,
                                                          kWritten};
inline constexpr SIntSetting kScriptingExcelOptions{kScriptingSection, u"ExcelOptions", 0xF000, kAnyInt, kWritten};
inline constexpr SIntSetting kScriptingSqlFormatter{kScriptingSection, u"SQLFormatter", 0x14482, kAnyInt, kWritten};
inline constexpr SIntSetting kScriptingLogOptions{kScriptingSection, u"LogOptions", 16, kAnyInt, kWritten};
inline constexpr SIntSetting kScriptingIncludePermissions{kScriptingSection, u"IncludePermissions", 0, kSwitch};
inline constexpr SIntSetting kScriptingGrantToPublic{kScriptingSection, u"GrantToPublic", 0, kSwitch};
inline constexpr SIntSetting kScriptingIncludeCollation{kScriptingSection, u"IncludeCollation", 0, kSwitch};
inline constexpr SIntSetting kScriptingInNewWindow{kScriptingSection, u"ScriptInNewWindow", 0, kSwitch};
inline constexpr SIntSetting kScriptingScriptOptions{kScriptingSection, u"ScriptOptions", 0};
inline constexpr SStringSetting kScriptingSqlLogDir{kScriptingSection, u"SQLLogDir"};
inline constexpr SStringSetting kScriptingExcelTemplates{kScriptingSection, u"ExcelTemplates"};

// ---- The scripting dialog -----------------------------------------------------------------

inline constexpr char16_t kScriptingDlgSection[] = u"ScriptingDlg";
// The folder history; the defaults writer fills it from the script folder.
inline constexpr SStringSetting kScriptingDlgScriptDirectory{kScriptingDlgSection, u"ScriptDirectory"};
inline constexpr SStringSetting kScriptingDlgScriptFile{kScriptingDlgSection, u"ScriptFile",
                                                        u"$(NAME).sql\t$(NAME).sql\t$(SCHEMA).$(NAME).sql", kWritten};
inline constexpr SIntSetting kScriptingDlgScriptInclude{kScriptingDlgSection, u"ScriptInclude", 0x1021010, kAnyInt,
                                                        kWritten};
inline constexpr SIntSetting kScriptingDlgScriptingOptions{kScriptingDlgSection, u"ScriptingOptions", 0};
// An ETextEncoding (foundation/file.h); UTF-8 without signature by default.
inline constexpr SIntSetting kScriptingDlgFileEncoding{kScriptingDlgSection, u"FileEncoding", 2};

// ---- Import -------------------------------------------------------------------------------

// A separator's character code: -1 takes the program's own, 0 is a file
// without digit groups.
inline constexpr SIntSetting kImportDecimalSeparator{u"Import", u"DecimalSeparator", -1};
inline constexpr SIntSetting kImportGroupSeparator{u"Import", u"GroupSeparator", -1};

// ---- Recent files -------------------------------------------------------------------------

inline constexpr SNumberedStringSetting kRecentFiles{u"Recent File List", u"File", 16};

// ---- Database families --------------------------------------------------------------------

inline constexpr char16_t kOracleSection[] = u"Oracle";
inline constexpr SStringSetting kOracleHome{kOracleSection, u"OracleHome"};
inline constexpr SStringSetting kOracleHomes{kOracleSection, u"OracleHomes"};

inline constexpr SDbmsIntSetting kDbmsConnectionOptions{u"ConnectionOptions", 0};
inline constexpr SDbmsStringSetting kDbmsOdbcDrivers{u"ODBCDrivers"};
inline constexpr SDbmsStringSetting kDbmsBcpOut{u"BCPOut"};
inline constexpr SDbmsStringSetting kDbmsBcpIn{u"BCPIn"};
inline constexpr SDbmsStringSetting kDbmsQcd{u"QCD"};
inline constexpr SDbmsStringSetting kDbmsPlanTable{u"PlanTable"};
inline constexpr SDbmsStringSetting kDbmsStartupScript{u"StartupScript"};

// One family's own default of a family setting: a number for an integer
// setting, a text for a text setting. The defaults writer writes every row.
struct SDbmsDefault {
    const char16_t* dbms_section;
    const SDbmsIntSetting* int_setting;
    int number;
    const SDbmsStringSetting* text_setting;
    const char16_t* text;
};

// The defaults of every family that has its own, in the order they are
// written (setting_keys.cpp).
std::span<const SDbmsDefault> DbmsDefaults();

// The entry of the family setting in the family's section, with the family's
// own default when it has one. `dbms_section` must outlive the entry (the
// families' keys are static texts).
SIntSetting ForDbms(const SDbmsIntSetting& setting, const char16_t* dbms_section);
SStringSetting ForDbms(const SDbmsStringSetting& setting, const char16_t* dbms_section);

// ---- The whole schema ---------------------------------------------------------------------

// One entry of the schema, an integer or a text (a font counts as a text).
struct SSettingRef {
    const SIntSetting* int_setting = nullptr;
    const SStringSetting* text_setting = nullptr;

    const char16_t* Section() const {
        return int_setting != nullptr ? int_setting->section : text_setting->section;
    }
    const char16_t* Key() const {
        return int_setting != nullptr ? int_setting->key : text_setting->key;
    }
    ESettingStart Start() const {
        return int_setting != nullptr ? int_setting->start : text_setting->start;
    }
};

// Every fixed entry above, in the order the defaults writer writes them.
std::span<const SSettingRef> AllSettings();
