#pragma once
// The Servers node of the Options dialog: COptionServersDlg (section
// "Servers": idle disconnection and the rules for development and production
// connections) and CDbmsOptionsPage, one page per DBMS family below it.
//
// The per-DBMS pages are one class driven by a table (option_servers.cpp):
// each family names its DBMS type, whose descriptor gives the node text and
// the settings section, the bits of its "ConnectionOptions" word with their
// check boxes, and which texts it keeps. Families that share a layout (the
// two Sybase Anywhere families, the three DB2 families) are separate rows,
// so each writes its own section.
//
// Threads: the window thread only.

#include <cstddef>
#include <span>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "shell/option_page_base.h"

inline constexpr int IDC_SERVERS_AUTO_CLOSE = 1228;
inline constexpr int IDC_SERVERS_WARN_DROP = 1313;
inline constexpr int IDC_SERVERS_WARN_TRUNCATE = 1314;
inline constexpr int IDC_SERVERS_DISABLE_DROP = 1320;
inline constexpr int IDC_SERVERS_DISABLE_TRUNCATE = 1322;
inline constexpr int IDC_SERVERS_DISABLE_TABLE_EDIT = 1323;
inline constexpr int IDC_SERVERS_DISABLE_DML = 1324;

inline constexpr int IDC_DBMS_ODBC_DRIVERS = 1285;
inline constexpr int IDC_DBMS_BCP_OUT = 1288;
inline constexpr int IDC_DBMS_BCP_IN = 1293;
inline constexpr int IDC_DBMS_STARTUP_SCRIPT = 1319;
inline constexpr int IDC_DBMS_ORACLE_HOME = 1230;
inline constexpr int IDC_DBMS_ORACLE_HOMES = 1241;
inline constexpr int IDC_DBMS_PLAN_TABLE = 1502;
inline constexpr int IDC_DBMS_QCD = 1287;

// The text the Oracle home list starts with: no home of its own.
inline constexpr char16_t kOracleHomeDefault[] = u"Default";

class COptionServersDlg : public COptionPageBaseDlg {
public:
    explicit COptionServersDlg(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Servers";
    }

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
};

// One check box of a family's "ConnectionOptions" word.
struct SDbmsOptionBit {
    DWORD bit;
    int control;
    const char16_t* caption_key; // ":" before a literal text
};

// The texts a family's page keeps, as bits of SDbmsPageFamily::texts.
inline constexpr unsigned kDbmsTextOdbcDrivers = 0x1;
inline constexpr unsigned kDbmsTextBcpOut = 0x2;
inline constexpr unsigned kDbmsTextBcpIn = 0x4;
inline constexpr unsigned kDbmsTextStartupScript = 0x8;
// The home list, the extra homes and the plan table.
inline constexpr unsigned kDbmsTextOracleHome = 0x10;
inline constexpr unsigned kDbmsTextQcd = 0x20;

struct SDbmsPageFamily {
    DBMS_TYPE dbms_type;
    int page_id;
    std::span<const SDbmsOptionBit> bits;
    unsigned texts;
};

// The per-DBMS families in tree order.
inline constexpr std::size_t kDbmsPageFamilyCount = 14;
std::span<const SDbmsPageFamily> DbmsPageFamilies();
// The family of that page id; null for any other id.
const SDbmsPageFamily* FindDbmsPageFamily(int page_id);
// The tree node of the family's page: its DBMS's display name, as a literal
// caption key (":" + name) that lives as long as the program.
const char16_t* DbmsPageNodeKey(const SDbmsPageFamily& family);

// The entries of the Oracle home list: "Default", then "ORACLE_HOME,<folder>"
// when the environment names one, then each field of `extra_homes` (split at
// ';', double quotes dropped, blanks trimmed); an entry is listed once.
std::vector<CString> ListOracleHomes(const CString& extra_homes);

class CDbmsOptionsPage : public COptionPageBaseDlg {
public:
    CDbmsOptionsPage(const SDbmsPageFamily& family, QWidget* parent = nullptr);

    const char16_t* GetSection() const override;
    const SDbmsPageFamily& GetFamily() const {
        return m_family;
    }

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;

private:
    // A multi-line text: loaded as stored; saved unchanged when the user did
    // not edit it, else with the stored text's line breaks (CR LF or LF).
    void ExchangeLines(bool save, int control, const SStringSetting& setting);
    void ExchangeOracleHome(bool save);

    const SDbmsPageFamily& m_family;
    // What each multi-line edit was loaded with: the store's text and the
    // edit's text right after loading.
    struct SLoadedLines {
        QString stored;
        QString shown;
    };
    std::vector<std::pair<int, SLoadedLines>> m_loaded_lines;
};

// The maker of the page of family `index` of DbmsPageFamilies().
template <int index> COptionPageBaseDlg* MakeDbmsOptionsPage(QWidget* parent) {
    return new CDbmsOptionsPage(DbmsPageFamilies()[index], parent);
}
