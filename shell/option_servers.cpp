/*
 * Builds the general server options page and one page for each DBMS family, and moves their values
 * to and from the settings store. The family pages share one class: a row of the family table
 * gives the page id, the option bits and a mask of the text fields, and both BuildPage and
 * DoDataExchange follow that row. They must test the same mask bits, since the exchange looks up
 * controls that only BuildPage creates. Values go to the section of the page's own DBMS, so
 * families can use the same bit for different options. The remaining functions search the table,
 * name its nodes and list the Oracle homes.
 */
#include "shell/option_servers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <array>
#include <cassert>
#include <cstdlib>
#include <string>

#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// ---- The Servers page ----------------------------------------------------------------------

// The idle-disconnection choices; the stored index picks the minutes the
// application waits (ConnectionAutoCloseMinutes).
const char16_t* const kAutoCloseChoices[] = {
    u"Never",  u"10minutes", u"20minutes", u"30minutes", u"1hour",
    u"2hours", u"4hours",    u"8hours",    u"16hours",   u"24hours",
};

// Asked before on a development connection ("DevOptions").
const SFlagControl kDevChecks[] = {
    {IDC_SERVERS_WARN_DROP, 0x1, u"WarnDrop"},
    {IDC_SERVERS_WARN_TRUNCATE, 0x2, u"WarnTruncate"},
};
// Refused on a production connection ("ProdOptions").
const SFlagControl kProdChecks[] = {
    {IDC_SERVERS_DISABLE_DROP, 0x1, u"DisableDrop"},
    {IDC_SERVERS_DISABLE_TRUNCATE, 0x2, u"DisableTruncate"},
    {IDC_SERVERS_DISABLE_TABLE_EDIT, 0x4, u"DisableTableEdit"},
    {IDC_SERVERS_DISABLE_DML, 0x8, u"DisableDML"},
};

// ---- The per-DBMS families -----------------------------------------------------------------

constexpr int kCheckAnsiNulls = 1152;
constexpr int kCheckAnsiNullsDefault = 1155;
constexpr int kCheckAnsiPadding = 1157;
constexpr int kCheckAnsiWarnings = 1158;
constexpr int kCheckQuotedIdentifier = 1159;
constexpr int kCheckRowCount = 1289;
constexpr int kCheckAutoCommit = 1277;
constexpr int kCheckCommitOnClose = 1281;
constexpr int kCheckDbmsOutput = 1165;
// One id for two options: Oracle shows its metadata option here and kUseShow its SHOW option, both
// with bit 0x8000. That works because no family lists both, and each page has its own controls.
constexpr int kCheckMetadataOrShow = 1167;
constexpr int kCheckSqlPlus = 1169;
constexpr int kCheckDbaViews = 1172;
constexpr int kCheckUtcToLocal = 1291;
constexpr int kCheckResetOnExecute = 1311;
constexpr int kCheckGroupByUser = 1164;
constexpr int kCheckCharVarchar = 1176;
constexpr int kCheckReadUncommitted = 1278;
constexpr int kCheckIAccess = 1294;
constexpr int kCheckAllSchemas = 1292;

// Shared by several families, so the row count option keeps the same bit, id and caption wherever
// it appears.
constexpr SDbmsOptionBit kRowCount = {0x100000, kCheckRowCount, u"DisplayRowCount"};
constexpr SDbmsOptionBit kUseShow = {0x8000, kCheckMetadataOrShow, u"UseSHOW"};

// The order in each of these arrays is the order on the page, two to a line. Within one array
// neither a bit nor a control id may repeat, because all its options are saved in one word.
constexpr SDbmsOptionBit kSqlServerBits[] = {
    {0x80, kCheckAnsiNulls, u":SET ANSI_NULLS"},
    {0x100, kCheckAnsiNullsDefault, u":SET ANSI_NULLS_DFLT_ON"},
    {0x200, kCheckAnsiPadding, u":SET ANSI_PADDING"},
    {0x400, kCheckAnsiWarnings, u":SET ANSI_WARNINGS"},
    {0x800, kCheckQuotedIdentifier, u":SET QUOTED_IDENTIFIER"},
    kRowCount,
};
// Bits are local to a family: 0x4000 is commit on close here but read uncommitted in the DB2
// arrays. Reading a stored word therefore needs the DBMS it belongs to.
constexpr SDbmsOptionBit kOracleBits[] = {
    {0x2000, kCheckAutoCommit, u"AutoCommitOn"},
    {0x4000, kCheckCommitOnClose, u"CommitOnClose"},
    {0x1000, kCheckDbmsOutput, u"EnableDBMSOUTPUT"},
    {0x8000, kCheckMetadataOrShow, u"UseDBMSMETADATA"},
    kRowCount,
    {0x800000, kCheckSqlPlus, u"SQLPlusScripting"},
    {0x2000000, kCheckDbaViews, u"UseDBAViews"},
    {0x20000000, kCheckUtcToLocal, u"UtcToLocalTimestamps"},
};
// A trailing '*' marks an option that takes effect on the next connect.
constexpr SDbmsOptionBit kSybaseBits[] = {
    {0x80, kCheckAnsiNulls, u":SET ANSINULL*"},
    {0x800, kCheckQuotedIdentifier, u":SET QUOTED_IDENTIFIER*"},
    kRowCount,
    {0x40000, kCheckResetOnExecute, u"ResetOnExecute"},
};
// Used by both SQL Anywhere and Sybase IQ, so a change here alters two pages. Each still saves to
// the section of its own DBMS.
constexpr SDbmsOptionBit kSybaseAnywhereBits[] = {
    {0x80, kCheckAnsiNulls, u":SET ANSINULL*"},
    {0x800, kCheckQuotedIdentifier, u":SET QUOTED_IDENTIFIER*"},
    {0x2000, kCheckAutoCommit, u"AutoCommitOn"},
    {0x4000000, kCheckGroupByUser, u"GroupByUser"},
    {0x40000000, kCheckCharVarchar, u"DistinguishCharVarchar"},
};
constexpr SDbmsOptionBit kDb2Bits[] = {
    {0x2000, kCheckAutoCommit, u"AutoCommitOn"},
    kRowCount,
    {0x4000, kCheckReadUncommitted, u"TxnReadUncommitted"},
};
constexpr SDbmsOptionBit kDb2iSeriesBits[] = {
    {0x2000, kCheckAutoCommit, u"AutoCommitOn"},
    kRowCount,
    {0x4000, kCheckReadUncommitted, u"TxnReadUncommitted"},
    {0x1000000, kCheckIAccess, u"UseiAccess"},
};
constexpr SDbmsOptionBit kMySqlBits[] = {kUseShow, kRowCount};
constexpr SDbmsOptionBit kPostgreSqlBits[] = {kRowCount, {0x8000000, kCheckAllSchemas, u"LoadAllSchemas"}};
constexpr SDbmsOptionBit kRowCountBits[] = {kRowCount};
constexpr SDbmsOptionBit kUseShowBits[] = {kUseShow};

// The pair of text fields that several families below have in common.
constexpr unsigned kOdbcAndScript = kDbmsTextOdbcDrivers | kDbmsTextStartupScript;

// Each row drives a whole page: the DBMS type gives the section, the page id finds the row, the
// bits become check boxes and the mask selects the text fields. DbmsPageNodeKey works out an
// entry's index from its address, so callers must pass on references to these rows and not copies.
const SDbmsPageFamily kFamilies[] = {
    {DBMS_SQL_SERVER, IDD_OPTIONS_SQL_SERVER, kSqlServerBits, kOdbcAndScript | kDbmsTextBcpOut | kDbmsTextBcpIn},
    {DBMS_ORACLE, IDD_OPTIONS_ORACLE, kOracleBits, kDbmsTextOracleHome | kDbmsTextBcpIn | kDbmsTextStartupScript},
    {DBMS_SYBASE_ASE, IDD_OPTIONS_SYBASE, kSybaseBits, kDbmsTextBcpOut | kDbmsTextBcpIn | kDbmsTextStartupScript},
    {DBMS_SQL_ANYWHERE, IDD_OPTIONS_SYBASE_ASA, kSybaseAnywhereBits, kDbmsTextStartupScript},
    {DBMS_SYBASE_IQ, IDD_OPTIONS_SYBASE_IQ, kSybaseAnywhereBits, kDbmsTextStartupScript},
    {DBMS_DB2_LUW, IDD_OPTIONS_DB2_LUW, kDb2Bits, kDbmsTextStartupScript},
    {DBMS_DB2_ZOS, IDD_OPTIONS_DB2_ZOS, kDb2Bits, kDbmsTextStartupScript},
    {DBMS_DB2_ISERIES, IDD_OPTIONS_DB2_ISERIES, kDb2iSeriesBits, kDbmsTextStartupScript},
    {DBMS_MYSQL, IDD_OPTIONS_MYSQL, kMySqlBits, kOdbcAndScript},
    {DBMS_POSTGRESQL, IDD_OPTIONS_POSTGRESQL, kPostgreSqlBits, kOdbcAndScript},
    {DBMS_INFORMIX, IDD_OPTIONS_INFORMIX, kRowCountBits, kOdbcAndScript},
    {DBMS_TERADATA, IDD_OPTIONS_TERADATA, kUseShowBits, kOdbcAndScript | kDbmsTextQcd},
    {DBMS_HIVE, IDD_OPTIONS_HIVE, kUseShowBits, kDbmsTextOdbcDrivers},
    {DBMS_VERTICA, IDD_OPTIONS_VERTICA, kRowCountBits, kOdbcAndScript},
};
// DbmsPageNodeKey builds exactly kDbmsPageFamilyCount keys by indexing kFamilies. Without this
// check a shorter table would be read past its end, and a longer one would have rows without a
// key.
static_assert(std::size(kFamilies) == kDbmsPageFamilyCount, "one registration per family");

constexpr int kStartupScriptLines = 6;
constexpr int kDriverLines = 3;

// Makes an edit of fixed height without line wrapping, so each line of the text takes one row. The
// caller must still register it with AddControl. Six lines at a spacing of 15 with a frame of 1
// give 90 + 2 + 8 = 100 pixels.
QPlainTextEdit* MakeLinesEdit(QWidget* parent, int lines) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 2 * edit->frameWidth() + 8);
    return edit;
}

} // namespace

// ---- Servers -------------------------------------------------------------------------------

COptionServersDlg::COptionServersDlg(QWidget* parent) : COptionPageBaseDlg(IDD_OPTIONS_SERVERS, parent) {
}

// Fills the combo while building, so the entries are there when the first load selects one by
// index. The two groups of check boxes come straight from their tables, in table order.
void COptionServersDlg::BuildPage() {
    auto* keep_alive = new QGroupBox(Caption(u"KeepAlive"), this);
    auto* keep_alive_layout = new QHBoxLayout(keep_alive);
    keep_alive_layout->addWidget(new QLabel(Caption(u"AutoDisconnect"), this));
    QComboBox* auto_close = MakeCombo(IDC_SERVERS_AUTO_CLOSE);
    for (const char16_t* choice : kAutoCloseChoices) {
        auto_close->addItem(Caption(choice));
    }
    keep_alive_layout->addWidget(auto_close, 1);

    auto* dev = new QGroupBox(Caption(u"NonProdOptions"), this);
    auto* dev_layout = new QVBoxLayout(dev);
    for (const SFlagControl& check : kDevChecks) {
        dev_layout->addWidget(MakeCheck(check.id, check.caption_key));
    }
    auto* prod = new QGroupBox(Caption(u"ProdOptions"), this);
    auto* prod_layout = new QVBoxLayout(prod);
    for (const SFlagControl& check : kProdChecks) {
        prod_layout->addWidget(MakeCheck(check.id, check.caption_key));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(keep_alive);
    layout->addWidget(dev);
    layout->addWidget(prod);
    layout->addStretch(1);
}

// On a save both words start at 0 and take their bits from the check boxes, so a bit that neither
// table lists is dropped. Refusing DROP (0x1) and DML (0x8) on production stores 0x9.
void COptionServersDlg::DoDataExchange(bool save) {
    DWORD dev = save ? 0 : static_cast<DWORD>(ReadSetting(kServersDevOptions));
    DWORD prod = save ? 0 : static_cast<DWORD>(ReadSetting(kServersProdOptions));
    ExchangeCombo(save, IDC_SERVERS_AUTO_CLOSE, kComboByIndex, kServersConnectionAutoClose);
    for (const SFlagControl& check : kDevChecks) {
        ExchangeFlagCheck(save, check.id, check.bit, dev);
    }
    for (const SFlagControl& check : kProdChecks) {
        ExchangeFlagCheck(save, check.id, check.bit, prod);
    }
    if (save) {
        WriteSetting(kServersDevOptions, static_cast<int>(dev));
        WriteSetting(kServersProdOptions, static_cast<int>(prod));
    }
}

// ---- The family table ----------------------------------------------------------------------

std::span<const SDbmsPageFamily> DbmsPageFamilies() {
    // A view of the static table, so the rows it gives out stay valid and can be handed to
    // DbmsPageNodeKey.
    return kFamilies;
}

const SDbmsPageFamily* FindDbmsPageFamily(int page_id) {
    for (const SDbmsPageFamily& family : kFamilies) {
        if (family.page_id == page_id) {
            return &family;
        }
    }
    // The id belongs to no family page. Callers have to test for this before using the result.
    return nullptr;
}

// Returns a pointer into strings that are built once, on the first call, and then kept for the
// rest of the program, so the caller neither frees nor copies them.
const char16_t* DbmsPageNodeKey(const SDbmsPageFamily& family) {
    static const std::array<std::u16string, kDbmsPageFamilyCount> kKeys = [] {
        std::array<std::u16string, kDbmsPageFamilyCount> keys;
        for (std::size_t index = 0; index < keys.size(); ++index) {
            // Uses the same ':' prefix as the literal captions in the option tables, followed by
            // the name of the DBMS.
            keys[index] = std::u16string(u":") + FindDbmsInfo(kFamilies[index].dbms_type).name;
        }
        return keys;
    }();
    // The distance from the start of the table is the row's index. A reference to a copied row
    // would give a meaningless one; the assert below catches that, but only in builds that keep
    // asserts.
    const auto index = static_cast<std::size_t>(&family - kFamilies);
    assert(index < kKeys.size() && "a family outside the table");
    return kKeys[index].c_str();
}

// Lists the default home first, then the one from the environment, then the fields of extra_homes
// in their order. Empty and repeated entries are dropped, and the first occurrence keeps its
// place. The result always holds at least the default, which ExchangeOracleHome relies on when it
// falls back to entry 0.
std::vector<CString> ListOracleHomes(const CString& extra_homes) {
    std::vector<CString> homes = {CString(kOracleHomeDefault)};
    // All entries but the default pass through here, so the tests for empty and listed ones cover
    // both sources. The comparison is of the whole text.
    const auto add = [&homes](const CString& entry) {
        if (entry.IsEmpty()) {
            return;
        }
        for (const CString& listed : homes) {
            if (listed == entry) {
                return;
            }
        }
        homes.push_back(entry);
    };
    // Here the client's home is named by the environment, not by a registry.
    if (const char* home = std::getenv("ORACLE_HOME"); home != nullptr && home[0] != '\0') {
        // The entry is a name, a comma and the path: a home of /opt/ora is listed as
        // "ORACLE_HOME,/opt/ora".
        CString entry(u"ORACLE_HOME,");
        entry += Utf8ToUtf16(home);
        add(entry);
    }
    int start = 0;
    // The test is <= so that an empty last field is still visited and then dropped by add. For
    // "A;B", of length 3, start goes 0, 2, 4: the first pass takes A, the second finds no more
    // separators and takes B up to the end, and 4 ends the loop.
    while (start <= extra_homes.GetLength()) {
        int end = extra_homes.Find(u';', start);
        if (end < 0) {
            end = extra_homes.GetLength();
        }
        CString field = extra_homes.Mid(start, end - start);
        // Quotes go before the trim, so blanks just inside them are removed as well.
        field.Remove(u'"');
        field.Trim();
        add(field);
        start = end + 1;
    }
    return homes;
}

// ---- A per-DBMS page -----------------------------------------------------------------------

CDbmsOptionsPage::CDbmsOptionsPage(const SDbmsPageFamily& family, QWidget* parent)
    : COptionPageBaseDlg(family.page_id, parent), m_family(family) {
}

// The settings section of this page's DBMS. DoDataExchange passes it to ForDbms for each setting
// kept per DBMS, which is what separates the families' values.
const char16_t* CDbmsOptionsPage::GetSection() const {
    return FindDbmsInfo(m_family.dbms_type).key;
}

// Creates only what the family's row asks for. Each mask test here has its counterpart in
// DoDataExchange, and a field added under one must be added under the other.
void CDbmsOptionsPage::BuildPage() {
    auto* options = new QGroupBox(Caption(u"ConnectionOptionsGroup"), this);
    auto* options_layout = new QGridLayout(options);
    int index = 0;
    bool any_reconnect = false;
    for (const SDbmsOptionBit& bit : m_family.bits) {
        QAbstractButton* check = MakeCheck(bit.control, bit.caption_key);
        // Looks at the text actually shown, not at the key, so the asterisk has to survive in a
        // translated caption for the note to appear.
        any_reconnect = any_reconnect || check->text().endsWith(QLatin1Char('*'));
        options_layout->addWidget(check, index / 2, index % 2);
        ++index;
    }
    if (any_reconnect) {
        // Rounds up to the first line below the check boxes. Four boxes fill rows 0 and 1 and put
        // the note on row 2; five reach row 2 and put it on row 3.
        options_layout->addWidget(new QLabel(Caption(u"RequiresReconnect"), this), (index + 1) / 2, 0, 1, 2);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(options);

    auto* texts = new QGridLayout;
    int row = 0;
    // Adds one label and control and moves on to the next row. It captures row by reference, so
    // rows stay consecutive whichever fields a family has; it is used only while this function
    // runs.
    const auto add_row = [this, texts, &row](const char16_t* label_key, QWidget* control) {
        texts->addWidget(new QLabel(Caption(label_key), this), row, 0, Qt::AlignTop);
        texts->addWidget(control, row++, 1);
    };
    // One flag stands for three controls, so the Oracle homes, the chosen home and the plan table
    // come and go together.
    if ((m_family.texts & kDbmsTextOracleHome) != 0) {
        add_row(u"OracleHome", MakeCombo(IDC_DBMS_ORACLE_HOME));
        add_row(u"OracleHomes", MakeEdit(IDC_DBMS_ORACLE_HOMES));
        add_row(u"PlanTable", MakeEdit(IDC_DBMS_PLAN_TABLE));
    }
    if ((m_family.texts & kDbmsTextOdbcDrivers) != 0) {
        add_row(u"ODBCDrivers", AddControl(IDC_DBMS_ODBC_DRIVERS, MakeLinesEdit(this, kDriverLines)));
    }
    if ((m_family.texts & kDbmsTextQcd) != 0) {
        add_row(u"QCD", MakeEdit(IDC_DBMS_QCD));
    }
    texts->setColumnStretch(1, 1);
    layout->addLayout(texts);

    if ((m_family.texts & (kDbmsTextBcpOut | kDbmsTextBcpIn)) != 0) {
        // Oracle loads with its own loader and unloads with nothing.
        const bool oracle = (m_family.texts & kDbmsTextOracleHome) != 0;
        auto* bulk = new QGroupBox(Caption(oracle ? u"SQLLoader" : u"BCPOptions"), this);
        auto* bulk_layout = new QGridLayout(bulk);
        int bulk_row = 0;
        if ((m_family.texts & kDbmsTextBcpOut) != 0) {
            bulk_layout->addWidget(new QLabel(Caption(u"Unload"), this), bulk_row, 0);
            bulk_layout->addWidget(MakeEdit(IDC_DBMS_BCP_OUT), bulk_row++, 1);
        }
        // Needs no test of its own: every family in the table with a bulk flag has kDbmsTextBcpIn.
        // A family with only the unload flag would show this edit, but DoDataExchange would not
        // exchange it.
        bulk_layout->addWidget(new QLabel(Caption(u"Load"), this), bulk_row, 0);
        bulk_layout->addWidget(MakeEdit(IDC_DBMS_BCP_IN), bulk_row, 1);
        layout->addWidget(bulk);
    }
    if ((m_family.texts & kDbmsTextStartupScript) != 0) {
        layout->addWidget(new QLabel(Caption(u"StartupScript"), this));
        layout->addWidget(AddControl(IDC_DBMS_STARTUP_SCRIPT, MakeLinesEdit(this, kStartupScriptLines)));
    }
    layout->addStretch(1);
}

// Exchanges the fields the family's mask selects. The option word is read before the check boxes
// on a load and written after everything else on a save, starting from 0. On the SQL Server page,
// ANSI_NULLS (0x80) with the row count (0x100000) is stored as 0x100080.
void CDbmsOptionsPage::DoDataExchange(bool save) {
    DWORD word = save ? 0 : static_cast<DWORD>(ReadSetting(ForDbms(kDbmsConnectionOptions, GetSection())));
    for (const SDbmsOptionBit& bit : m_family.bits) {
        ExchangeFlagCheck(save, bit.control, bit.bit, word);
    }
    if ((m_family.texts & kDbmsTextOracleHome) != 0) {
        ExchangeText(save, IDC_DBMS_ORACLE_HOMES, kOracleHomes);
        ExchangeText(save, IDC_DBMS_PLAN_TABLE, ForDbms(kDbmsPlanTable, GetSection()));
        // Comes with the two edits above under the same flag, which guarantees that BuildPage has
        // made the combo.
        ExchangeOracleHome(save);
    }
    if ((m_family.texts & kDbmsTextOdbcDrivers) != 0) {
        ExchangeLines(save, IDC_DBMS_ODBC_DRIVERS, ForDbms(kDbmsOdbcDrivers, GetSection()));
    }
    if ((m_family.texts & kDbmsTextBcpOut) != 0) {
        ExchangeText(save, IDC_DBMS_BCP_OUT, ForDbms(kDbmsBcpOut, GetSection()));
    }
    if ((m_family.texts & kDbmsTextBcpIn) != 0) {
        ExchangeText(save, IDC_DBMS_BCP_IN, ForDbms(kDbmsBcpIn, GetSection()));
    }
    if ((m_family.texts & kDbmsTextStartupScript) != 0) {
        ExchangeLines(save, IDC_DBMS_STARTUP_SCRIPT, ForDbms(kDbmsStartupScript, GetSection()));
    }
    if ((m_family.texts & kDbmsTextQcd) != 0) {
        ExchangeText(save, IDC_DBMS_QCD, ForDbms(kDbmsQcd, GetSection()));
    }
    if (save) {
        WriteSetting(ForDbms(kDbmsConnectionOptions, GetSection()), static_cast<int>(word));
    }
}

// Exchanges a multi-line text without disturbing its stored line breaks. A load remembers, for
// each control, the stored text and the text the edit gives back for it; a save compares against
// the latter to tell whether the user changed anything.
void CDbmsOptionsPage::ExchangeLines(bool save, int control, const SStringSetting& setting) {
    auto* edit = ControlAs<QPlainTextEdit>(control);
    assert(edit != nullptr && "ExchangeLines on an unregistered control");
    SLoadedLines* loaded = nullptr;
    for (auto& [id, lines] : m_loaded_lines) {
        if (id == control) {
            loaded = &lines;
        }
    }
    if (!save) {
        const QString stored = ToQString(ReadSetting(setting));
        edit->setPlainText(stored);
        // The first load of this control adds its record; later loads reuse it, so there is one
        // per control. The pointer leads into the container and is not kept after this call, since
        // adding another record could move it.
        if (loaded == nullptr) {
            loaded = &m_loaded_lines.emplace_back(control, SLoadedLines{}).second;
        }
        loaded->stored = stored;
        // Read back from the edit, because its line breaks may differ from the stored ones.
        // Comparing with the stored text would make an untouched script look changed.
        loaded->shown = edit->toPlainText();
        return;
    }
    QString text = edit->toPlainText();
    if (loaded != nullptr && text == loaded->shown) {
        // The edit turns CR LF and other breaks into its own; an untouched
        // text keeps exactly what was stored.
        text = loaded->stored;
    } else if (loaded != nullptr && loaded->stored.contains(QStringLiteral("\r\n"))) {
        // A changed text keeps the style of the stored one. If "a\r\nb" was loaded and a line c
        // added, the edit gives "a\nb\nc" and "a\r\nb\r\nc" is written; where the stored text had
        // no CR LF, the plain '\n' stays.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    WriteSetting(setting, FromQString(text).GetString());
}

// Loads the combo with the known homes and selects the stored one, or saves the selected entry's
// full text. The list is rebuilt only on a load and from the stored extra homes, so homes just
// typed into the edit appear after they have been saved and the page is loaded again.
void CDbmsOptionsPage::ExchangeOracleHome(bool save) {
    auto* combo = ControlAs<QComboBox>(IDC_DBMS_ORACLE_HOME);
    if (save) {
        // With nothing selected, as in an empty combo, the stored home is left as it is.
        if (combo->currentIndex() >= 0) {
            WriteSetting(kOracleHome, FromQString(combo->currentText()).GetString());
        }
        return;
    }
    // A repeated load would otherwise append the homes a second time.
    combo->clear();
    for (const CString& home : ListOracleHomes(ReadSetting(kOracleHomes))) {
        combo->addItem(ToQString(home));
    }
    const QString stored = ToQString(ReadSetting(kOracleHome));
    int selected = 0;
    for (int entry = 0; entry < combo->count(); ++entry) {
        // Matches by prefix, so a stored "ORACLE_HOME" finds "ORACLE_HOME,/opt/ora" whatever the
        // path is now. The first match wins; with none, selected stays 0, the default home.
        if (combo->itemText(entry).startsWith(stored)) {
            selected = entry;
            break;
        }
    }
    combo->setCurrentIndex(selected);
}
