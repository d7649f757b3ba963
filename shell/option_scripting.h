#pragma once
// The three pages of the Options dialog that keep section "Scripting":
// CScriptingOptionsPage (what object scripts hold, and the SQL log),
// CBeautifyOptionsPage (the SQL formatter's flag word) and
// CImportExportOptionsPage (export date style, delimiters, quoting, XML and
// worksheet export). Their flag words are rebuilt from the check boxes when
// saved, so a bit no control owns is written as 0.
//
// Threads: the window thread only.

#include "shell/option_page_base.h"

// Scripting page: object scripts.
inline constexpr int IDC_SCRIPTING_DROP = 1151;
inline constexpr int IDC_SCRIPTING_DROP_PROC = 1153;
inline constexpr int IDC_SCRIPTING_ALTER_PROC = 1156;
inline constexpr int IDC_SCRIPTING_PERMISSIONS = 1063;
inline constexpr int IDC_SCRIPTING_GRANT_PUBLIC = 1064;
inline constexpr int IDC_SCRIPTING_OWNER = 1065;
inline constexpr int IDC_SCRIPTING_PHYSICAL_PROPS = 1175;
inline constexpr int IDC_SCRIPTING_NEW_TAB = 1170;
inline constexpr int IDC_SCRIPTING_COLLATION = 1068;
// Scripting page: bits of "ScriptOptions".
inline constexpr int IDC_SCRIPTING_USE_DB = 1067;
inline constexpr int IDC_SCRIPTING_ALL_COLUMNS = 1070;
inline constexpr int IDC_SCRIPTING_CURSOR_NO_MOVE = 1071;
// Scripting page: the SQL log, bits of "LogOptions" and its folder.
inline constexpr int IDC_SCRIPTING_ENABLE_LOG = 1326;
inline constexpr int IDC_SCRIPTING_LOG_DAILY = 1077;
inline constexpr int IDC_SCRIPTING_LOG_MONTHLY = 1312;
inline constexpr int IDC_SCRIPTING_LOG_PER_SERVER = 1075;
inline constexpr int IDC_SCRIPTING_LOG_RESULTS = 1080;
inline constexpr int IDC_SCRIPTING_LOG_DIR = 1072;
inline constexpr int IDC_SCRIPTING_LOG_DIR_BROWSE = 1305;

// SQL formatter page: one control per bit of "SQLFormatter".
inline constexpr int IDC_FORMAT_AFTER_SELECT = 1263;
inline constexpr int IDC_FORMAT_BEFORE_COMMA = 1259;
inline constexpr int IDC_FORMAT_AFTER_COMMA = 1260;
inline constexpr int IDC_FORMAT_BEFORE_AND_OR = 1261;
inline constexpr int IDC_FORMAT_AFTER_AND_OR = 1262;
inline constexpr int IDC_FORMAT_CASE = 1264;
inline constexpr int IDC_FORMAT_BLANK_LINE = 1265;
inline constexpr int IDC_FORMAT_OPERATORS_TIGHT = 1266;
inline constexpr int IDC_FORMAT_OPERATORS_SPACED = 1267;
inline constexpr int IDC_FORMAT_LIST_TIGHT = 1269;
inline constexpr int IDC_FORMAT_LIST_BEFORE = 1270;
inline constexpr int IDC_FORMAT_LIST_AFTER = 1271;
inline constexpr int IDC_FORMAT_LIST_BOTH = 1272;
inline constexpr int IDC_FORMAT_BRACES_TIGHT = 1273;
inline constexpr int IDC_FORMAT_BRACES_INSIDE = 1274;
inline constexpr int IDC_FORMAT_BRACES_BEFORE = 1275;
inline constexpr int IDC_FORMAT_BRACES_BOTH = 1276;
inline constexpr int IDC_FORMAT_BLOCK_STYLE1 = 1279;
inline constexpr int IDC_FORMAT_BLOCK_STYLE2 = 1280;

// Import/export page.
inline constexpr int IDC_EXPORT_DATE_FORMAT = 1025;
inline constexpr int IDC_EXPORT_ROW_DELIMITER = 1258;
inline constexpr int IDC_EXPORT_FIELD_DELIMITER = 1255;
inline constexpr int IDC_EXPORT_QUOTE_STRINGS = 1256;
inline constexpr int IDC_EXPORT_QUOTE_DATES = 1257;
inline constexpr int IDC_EXPORT_COLUMN_NAMES = 1069;
inline constexpr int IDC_EXPORT_XML_ATTRIBUTES = 1074;
inline constexpr int IDC_EXPORT_EXCEL_ZEROES = 1405;
inline constexpr int IDC_EXPORT_EXCEL_DECIMALS = 1406;
inline constexpr int IDC_EXPORT_EXCEL_BIGINT = 1407;
inline constexpr int IDC_EXPORT_EXCEL_TIMESTAMP = 1408;
inline constexpr int IDC_EXPORT_EXCEL_TEMPLATES = 1501;

class CScriptingOptionsPage : public COptionPageBaseDlg {
public:
    explicit CScriptingOptionsPage(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Scripting";
    }
    // Writes the controls, then makes the log folder the store now names
    // with its missing parents; a folder that cannot be made is left for the
    // log writer to report.
    void Apply() override;

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;

private:
    // The log's own controls follow "Enable SQL Log".
    void EnableLogControls();
};

class CBeautifyOptionsPage : public COptionPageBaseDlg {
public:
    explicit CBeautifyOptionsPage(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Scripting";
    }

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
};

class CImportExportOptionsPage : public COptionPageBaseDlg {
public:
    explicit CImportExportOptionsPage(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Scripting";
    }

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
};
