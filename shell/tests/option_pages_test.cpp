// The Scripting, SQL formatter, import/export, Servers and per-DBMS pages of
// the Options dialog on the offscreen platform, against a private settings
// store: flag words as the check boxes show and rebuild them, the SQL log's
// enable rule and folder, the export date style, and what each family's page
// writes to its own section.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "dbaccess/dbms_info.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "shell/option_general.h"
#include "shell/option_scripting.h"
#include "shell/option_servers.h"
#include "shell/options_dlg.h"
#include "shell/tarvon_app.h"
#include "tests/support/stored_option.h"

namespace {

// Reads the text straight from a section and key, so the tests see what was really written and
// under which name, apart from the defaults of a typed setting.
std::u16string Stored(const char16_t* section, const char16_t* key) {
    return StoredOptionText(section, key);
}

// Adds the built-in language texts to the application fixture, after the base class has set up the
// store, so that pages and labels are built with their real wording.
class OptionPagesTest : public CAppTest {
protected:
    void SetUp() override {
        CAppTest::SetUp();
        LoadBuiltInLanguageText();
    }

    // The ids of the page's check boxes and radio buttons that are checked,
    // among `ids`.
    static std::set<int> CheckedAmong(const COptionPageBaseDlg& page, const std::vector<int>& ids) {
        // Being a set, the result doesn't depend on the order of the ids. An id without a button
        // on the page counts as unchecked, so a missing control shows up as a difference and not
        // as a crash.
        std::set<int> checked;
        for (const int id : ids) {
            auto* button = page.ControlAs<QAbstractButton>(id);
            if (button != nullptr && button->isChecked()) {
                checked.insert(id);
            }
        }
        return checked;
    }
};

TEST_F(OptionPagesTest, FlagWordsShowTheirBitsAndAreWrittenBackWithOnlyTheBitsTheControlsOwn) {
    // Each list names all the controls watched for one flag word. A button that is checked without
    // being expected fails the comparison just like one that is missing.
    const std::vector<int> kFormatterIds = {
        IDC_FORMAT_AFTER_SELECT,     IDC_FORMAT_BEFORE_COMMA, IDC_FORMAT_AFTER_COMMA,   IDC_FORMAT_BEFORE_AND_OR,
        IDC_FORMAT_AFTER_AND_OR,     IDC_FORMAT_CASE,         IDC_FORMAT_BLANK_LINE,    IDC_FORMAT_OPERATORS_TIGHT,
        IDC_FORMAT_OPERATORS_SPACED, IDC_FORMAT_LIST_TIGHT,   IDC_FORMAT_LIST_BEFORE,   IDC_FORMAT_LIST_AFTER,
        IDC_FORMAT_LIST_BOTH,        IDC_FORMAT_BRACES_TIGHT, IDC_FORMAT_BRACES_INSIDE, IDC_FORMAT_BRACES_BEFORE,
        IDC_FORMAT_BRACES_BOTH,      IDC_FORMAT_BLOCK_STYLE1, IDC_FORMAT_BLOCK_STYLE2,
    };
    const std::vector<int> kLogIds = {IDC_SCRIPTING_ENABLE_LOG, IDC_SCRIPTING_LOG_DAILY, IDC_SCRIPTING_LOG_MONTHLY,
                                      IDC_SCRIPTING_LOG_PER_SERVER, IDC_SCRIPTING_LOG_RESULTS};
    const std::vector<int> kScriptIds = {IDC_SCRIPTING_USE_DB, IDC_SCRIPTING_ALL_COLUMNS, IDC_SCRIPTING_CURSOR_NO_MOVE};
    const std::vector<int> kExcelIds = {IDC_EXPORT_EXCEL_ZEROES, IDC_EXPORT_EXCEL_DECIMALS, IDC_EXPORT_EXCEL_BIGINT,
                                        IDC_EXPORT_EXCEL_TIMESTAMP};
    // One row is a round trip: the stored word, the buttons it should check, and the word that OK
    // writes back from those buttons.
    const struct {
        const char* name;
        int page_id;
        const SIntSetting* setting;
        int stored;
        const std::vector<int>* ids;
        std::set<int> checked;
        int written;
    } kCases[] = {
        {"log_bits_no_control_owns",
         IDD_OPTIONS_SCRIPTING,
         &kScriptingLogOptions,
         0x17,
         &kLogIds,
         {IDC_SCRIPTING_ENABLE_LOG, IDC_SCRIPTING_LOG_DAILY},
         0x14},
        {"log_monthly_per_server",
         IDD_OPTIONS_SCRIPTING,
         &kScriptingLogOptions,
         0x48,
         &kLogIds,
         {IDC_SCRIPTING_LOG_MONTHLY, IDC_SCRIPTING_LOG_PER_SERVER},
         0x48},
        {"script_bits",
         IDD_OPTIONS_SCRIPTING,
         &kScriptingScriptOptions,
         0x381,
         &kScriptIds,
         {IDC_SCRIPTING_USE_DB, IDC_SCRIPTING_ALL_COLUMNS, IDC_SCRIPTING_CURSOR_NO_MOVE},
         0x380},
        // Before comma, "A = B + C", "A, B, C", "count (A)" and block style 1.
        {"formatter_default",
         IDD_OPTIONS_SQL_FORMATTER,
         &kScriptingSqlFormatter,
         0x14482,
         &kFormatterIds,
         {IDC_FORMAT_BEFORE_COMMA, IDC_FORMAT_OPERATORS_SPACED, IDC_FORMAT_LIST_AFTER, IDC_FORMAT_BRACES_BEFORE,
          IDC_FORMAT_BLOCK_STYLE1},
         0x14482},
        // Two bits of the list group: one button of a group is on, the last.
        {"formatter_other_choices",
         IDD_OPTIONS_SQL_FORMATTER,
         &kScriptingSqlFormatter,
         0x28925,
         &kFormatterIds,
         {IDC_FORMAT_AFTER_SELECT, IDC_FORMAT_AFTER_COMMA, IDC_FORMAT_CASE, IDC_FORMAT_LIST_BOTH,
          IDC_FORMAT_BRACES_BOTH, IDC_FORMAT_BLOCK_STYLE2},
         0x28825},
        {"excel_low_bits_dropped",
         IDD_OPTIONS_IMPORT_EXPORT,
         &kScriptingExcelOptions,
         0xA00F,
         &kExcelIds,
         {IDC_EXPORT_EXCEL_DECIMALS, IDC_EXPORT_EXCEL_TIMESTAMP},
         0xA000},
    };
    // In the first row 0x17 is 0x10 + 0x04 + 0x03: daily and enable are shown, the low 0x03 has no
    // control and is lost, leaving 0x14. In the second formatter row two list buttons compete; the
    // last one wins, so 0x100 falls out and 0x28925 becomes 0x28825.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The value has to be stored before the dialog is prepared, because the page takes its
        // check boxes from the store at that point.
        WriteSetting(*c.setting, c.stored);
        COptionsDlg dialog;
        dialog.Prepare(c.page_id);
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        ASSERT_EQ(page.GetPageId(), c.page_id);
        EXPECT_EQ(CheckedAmong(page, *c.ids), c.checked);
        dialog.accept();
        // The row 0x48 lacks the enable bit 0x04, so its controls are greyed, yet monthly and
        // per-server must survive OK: a disabled box still counts with its check mark.
        EXPECT_EQ(ReadSetting(*c.setting), c.written);
    }
}

TEST_F(OptionPagesTest, ClearingEnableLogGreysTheLogControlsAlsoWhenThePageOpensAgain) {
    // The enable box itself is left out, since it has to stay usable to switch the log on again.
    // The folder edit and its browse button follow the same rule as the flag boxes.
    const int kLogControls[] = {IDC_SCRIPTING_LOG_PER_SERVER, IDC_SCRIPTING_LOG_DAILY, IDC_SCRIPTING_LOG_MONTHLY,
                                IDC_SCRIPTING_LOG_RESULTS,    IDC_SCRIPTING_LOG_DIR,   IDC_SCRIPTING_LOG_DIR_BROWSE};
    // An ASSERT inside a lambda leaves the lambda alone; it doesn't end the test that called it.
    const auto expect_enabled = [&kLogControls](const COptionPageBaseDlg& page, bool enabled) {
        for (const int id : kLogControls) {
            SCOPED_TRACE(id);
            ASSERT_NE(page.Control(id), nullptr);
            EXPECT_EQ(page.Control(id)->isEnabled(), enabled);
        }
    };
    // 0x14 is enable (0x04) plus daily (0x10), so the page opens with all log controls usable.
    WriteSetting(kScriptingLogOptions, 0x14);
    {
        // The inner block destroys this dialog before the next one is made, so the second check
        // can rest on nothing but the stored value.
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_SCRIPTING);
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        expect_enabled(page, true);
        // Uses click() because setChecked() wouldn't emit the clicked signal, which a user's
        // action does.
        page.ControlAs<QAbstractButton>(IDC_SCRIPTING_ENABLE_LOG)->click();
        expect_enabled(page, false);
        dialog.accept();
    }
    // Just the enable bit goes: 0x14 becomes 0x10. The daily choice is kept while greyed and is
    // there again when the log is switched back on.
    EXPECT_EQ(ReadSetting(kScriptingLogOptions), 0x10);
    COptionsDlg dialog;
    dialog.Prepare(IDD_OPTIONS_SCRIPTING);
    expect_enabled(*dialog.GetShownPage(), false);
}

TEST_F(OptionPagesTest, ApplyMakesTheNamedFoldersWithTheirParents) {
    const std::filesystem::path root = m_folder.Root();
    const struct {
        const char* name;
        int page_id;
        int edit;
        std::filesystem::path folder;
    } kCases[] = {
        {"sql_log", IDD_OPTIONS_SCRIPTING, IDC_SCRIPTING_LOG_DIR, root / "logs" / "sql" / "daily"},
        {"script_files", IDD_OPTIONS_GENERAL, IDC_GENERAL_QUERY_DIR, root / "scripts" / "a" / "b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Makes sure that not even the parent exists, so the check after Apply proves that the
        // whole chain of folders was made and not merely its last link.
        ASSERT_FALSE(std::filesystem::exists(c.folder.parent_path()));
        COptionsDlg dialog;
        dialog.Prepare(c.page_id);
        dialog.GetShownPage()->ControlAs<QLineEdit>(c.edit)->setText(QString::fromStdString(c.folder.string()));
        dialog.OnApply();
        EXPECT_TRUE(std::filesystem::is_directory(c.folder));
    }
}

TEST_F(OptionPagesTest, ExportDateStyleShowsItsLabelAndNoSelectionLeavesTheStoredIndexAlone) {
    const struct {
        const char* name;
        int stored;
        const char* shown;
        int written;
    } kCases[] = {
        {"default_style", 3, "yyyy-mm-dd hh:mm:ss", 3},
        {"last_style", 12, "yyyymmdd hh:mm:ss", 12},
        {"past_the_end_row", 13, "", 13},
        {"far_above", 40, "", 40},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kScriptingDateFormatExport, c.stored);
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_IMPORT_EXPORT);
        auto* combo = dialog.GetShownPage()->ControlAs<QComboBox>(IDC_EXPORT_DATE_FORMAT);
        ASSERT_NE(combo, nullptr);
        // Thirteen styles mean valid rows 0 to 12. A stored 13 is therefore the first index
        // without a row, the boundary case in the table.
        EXPECT_EQ(combo->count(), 13);
        // An index of -1 is turned into an empty text explicitly, so the rows without a selection
        // can be compared like the others.
        const QString selected = combo->currentIndex() >= 0 ? combo->currentText() : QString();
        EXPECT_EQ(selected.toStdString(), c.shown);
        dialog.accept();
        // With no row selected the page has no index to write, so 13 and 40 have to come back
        // unchanged instead of turning into -1 or the default.
        EXPECT_EQ(ReadSetting(kScriptingDateFormatExport), c.written);
    }
}

TEST_F(OptionPagesTest, ServersPageWithEveryBoxClearedWritesZeroAndThenNoDevelopmentActionAsks) {
    // 255 sets the low eight bits in both words, which is enough for all six boxes to start
    // checked. Each box therefore really changes when it is cleared.
    WriteSetting(kServersDevOptions, 255);
    WriteSetting(kServersProdOptions, 255);
    CTarvonApp app(m_argc, m_argv);
    // The application reads the restrictive values before the dialog opens. The later
    // confirmations can go through unasked only if ApplyOptions has read the settings again after
    // OK.
    app.LoadSettings();
    const int kChecks[] = {IDC_SERVERS_WARN_DROP,        IDC_SERVERS_WARN_TRUNCATE,      IDC_SERVERS_DISABLE_DROP,
                           IDC_SERVERS_DISABLE_TRUNCATE, IDC_SERVERS_DISABLE_TABLE_EDIT, IDC_SERVERS_DISABLE_DML};
    {
        COptionsDlg dialog;
        // As the main frame makes it: OK makes the application re-read.
        dialog.SetAppliedHandler([&app](bool theme_changed) { app.ApplyOptions(theme_changed); });
        dialog.Prepare(IDD_OPTIONS_SERVERS);
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        for (const int id : kChecks) {
            auto* check = page.ControlAs<QAbstractButton>(id);
            ASSERT_NE(check, nullptr) << id;
            EXPECT_TRUE(check->isChecked()) << id;
            check->setChecked(false);
        }
        dialog.accept(); // makes the application re-read its settings
    }
    EXPECT_EQ(ReadSetting(kServersDevOptions), 0);
    EXPECT_EQ(ReadSetting(kServersProdOptions), 0);

    int asked = 0;
    // While this object lives, message boxes are answered with Yes by the hook and counted, so
    // none waits for a user.
    const KMessageBoxHookScope hook([&asked](const SMessageBoxRequest&) {
        ++asked;
        return IDYES;
    });
    // The bits are tried one at a time, so a single one left set in the application's copy is
    // named by the trace.
    for (const DWORD bit : {0x1u, 0x2u, 0x4u, 0x8u}) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(app.ConfirmRestrictedAction(/*production=*/false, CString(u"?"), bit), IDYES);
        EXPECT_EQ(asked, 0) << "a development action goes ahead without asking";
        // Not refused: the production connection only asks, as any other.
        EXPECT_EQ(app.ConfirmRestrictedAction(/*production=*/true, CString(u"?"), bit), IDYES);
        // The production call may have raised the count, and the next round expects zero again
        // right after its development call.
        asked = 0;
    }
}

TEST_F(OptionPagesTest, EachDbmsFamilyWritesItsOwnSectionEvenWhereFamiliesShareALayout) {
    // Every family starts from zero, so a value found later in a section must have been written by
    // one of the dialogs below.
    for (const SDbmsPageFamily& family : DbmsPageFamilies()) {
        WriteSetting(ForDbms(kDbmsConnectionOptions, FindDbmsInfo(family.dbms_type).key), 0);
    }
    const auto& families = DbmsPageFamilies();
    for (std::size_t index = 0; index < families.size(); ++index) {
        const SDbmsPageFamily& family = families[index];
        const char16_t* section = FindDbmsInfo(family.dbms_type).key;
        SCOPED_TRACE(Utf16ToUtf8(std::u16string_view(section)));
        COptionsDlg dialog;
        dialog.Prepare(family.page_id);
        auto* page = dynamic_cast<CDbmsOptionsPage*>(dialog.GetShownPage());
        ASSERT_NE(page, nullptr);
        // Compares addresses, not contents: families that share a layout look alike, and the page
        // has to be bound to precisely this entry of the table.
        ASSERT_EQ(&page->GetFamily(), &family);
        EXPECT_EQ(std::u16string(page->GetSection()), section);
        // Collects the bits while their boxes are checked, so the expected word comes from the
        // family's own table and needs no second list here.
        DWORD all_bits = 0;
        for (const SDbmsOptionBit& bit : family.bits) {
            auto* check = page->ControlAs<QAbstractButton>(bit.control);
            ASSERT_NE(check, nullptr) << bit.control;
            EXPECT_FALSE(check->isChecked()) << bit.control;
            check->setChecked(true);
            all_bits |= bit.bit;
        }
        // Not every layout has a startup script, so the edit may be missing. The section's own
        // name serves as the script, which makes a text that lands in another section
        // recognisable.
        if (auto* script = page->ControlAs<QPlainTextEdit>(IDC_DBMS_STARTUP_SCRIPT)) {
            script->setPlainText(QString::fromUtf16(section));
        }
        dialog.accept();
        EXPECT_EQ(static_cast<DWORD>(ReadSetting(ForDbms(kDbmsConnectionOptions, section))), all_bits);
        EXPECT_EQ(Stored(section, u"StartupScript"),
                  (family.texts & kDbmsTextStartupScript) != 0 ? std::u16string(section) : std::u16string());
        // Only families still to come are checked: the earlier ones already hold their own values,
        // while these must still be zero and empty after this dialog's OK.
        for (std::size_t later = index + 1; later < families.size(); ++later) {
            const char16_t* other = FindDbmsInfo(families[later].dbms_type).key;
            EXPECT_EQ(ReadSetting(ForDbms(kDbmsConnectionOptions, other)), 0)
                << Utf16ToUtf8(std::u16string_view(other));
            EXPECT_TRUE(Stored(other, u"StartupScript").empty()) << Utf16ToUtf8(std::u16string_view(other));
        }
    }
}

TEST_F(OptionPagesTest, LongMultiLineTextsSurviveOkByteForByte) {
    // The text mixes what a conversion could damage: a bar, a tab, CR LF pairs and a letter
    // outside ASCII. One round is 42 units, so 119 rounds make 4998 and the cut at 5000 leaves
    // "SE" at the end, not half of a line break.
    std::u16string script;
    while (script.size() < 5000) {
        script += u"SET search_path = a|b;\r\n\tSELECT 'x' -- \u00e9\r\n";
    }
    script.resize(5000);
    const struct {
        const char* name;
        SStringSetting setting;
        int open_at;
    } kCases[] = {
        {"script_shown", ForDbms(kDbmsStartupScript, u"PostgreSQL"), IDD_OPTIONS_POSTGRESQL},
        {"script_never_shown", ForDbms(kDbmsStartupScript, u"PostgreSQL"), IDD_OPTIONS_SERVERS},
        {"oracle_script_shown", ForDbms(kDbmsStartupScript, u"Oracle"), IDD_OPTIONS_ORACLE},
        {"drivers_shown", ForDbms(kDbmsOdbcDrivers, u"Hive"), IDD_OPTIONS_HIVE},
    };
    // The second row opens the dialog on another page, so the script is never put into an edit; OK
    // must leave such a text as it was.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteSetting(c.setting, script.c_str()));
        COptionsDlg dialog;
        dialog.Prepare(c.open_at);
        dialog.accept();
        EXPECT_EQ(Stored(c.setting.section, c.setting.key), script);
    }
    // An edited text keeps the stored line breaks.
    COptionsDlg dialog;
    dialog.Prepare(IDD_OPTIONS_POSTGRESQL);
    auto* edit = dialog.GetShownPage()->ControlAs<QPlainTextEdit>(IDC_DBMS_STARTUP_SCRIPT);
    // The edit works with bare line feeds, while the store keeps CR LF, so the page has to convert
    // on the way out.
    edit->setPlainText(QStringLiteral("SET a = 1;\nSET b = 2;"));
    dialog.accept();
    EXPECT_EQ(Stored(u"PostgreSQL", u"StartupScript"), u"SET a = 1;\r\nSET b = 2;");
}

TEST_F(OptionPagesTest, OracleHomesComeFromTheEnvironmentAndTheSettingAndTheStoredHomeIsSelected) {
    const char* saved_home = std::getenv("ORACLE_HOME");
    // Copied at once, because changing the variable may invalidate the pointer that getenv
    // returned. The pointer itself is used afterwards only to tell unset from set.
    const std::string saved = saved_home != nullptr ? saved_home : "";
    const struct {
        const char* name;
        const char* environment; // null: unset
        const char16_t* extra;
        const char16_t* stored;
        std::vector<std::u16string> listed;
        const char16_t* selected;
    } kCases[] = {
        {"no_client", nullptr, u"", u"", {u"Default"}, u"Default"},
        {"extra_homes_trimmed_unquoted_once",
         nullptr,
         u"\"/opt/a\"; /opt/b ;;/opt/a",
         u"/opt/b",
         {u"Default", u"/opt/a", u"/opt/b"},
         u"/opt/b"},
        {"environment_first",
         "/u01/client",
         u"/opt/a",
         u"ORACLE_HOME",
         {u"Default", u"ORACLE_HOME,/u01/client", u"/opt/a"},
         u"ORACLE_HOME,/u01/client"},
        {"stored_home_gone", "", u"/opt/a", u"/opt/z", {u"Default", u"/opt/a"}, u"Default"},
    };
    // In the second row the list splits at the semicolons into a quoted /opt/a, /opt/b with
    // blanks, an empty piece and /opt/a again. Quotes and blanks go, the empty piece and the
    // repeat are dropped, and two homes remain after Default.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Set and unset are different inputs here: the last row sets an empty value, which must
        // add no entry, just like a missing variable.
        if (c.environment != nullptr) {
            setenv("ORACLE_HOME", c.environment, 1);
        } else {
            unsetenv("ORACLE_HOME");
        }
        WriteSetting(kOracleHomes, c.extra);
        WriteSetting(kOracleHome, c.stored);
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_ORACLE);
        auto* combo = dialog.GetShownPage()->ControlAs<QComboBox>(IDC_DBMS_ORACLE_HOME);
        ASSERT_NE(combo, nullptr);
        std::vector<std::u16string> listed;
        for (int entry = 0; entry < combo->count(); ++entry) {
            listed.push_back(combo->itemText(entry).toStdU16String());
        }
        EXPECT_EQ(listed, c.listed);
        // A stored plain ORACLE_HOME has to find the entry that carries the path behind a comma. A
        // stored home that is no longer listed falls back to Default.
        EXPECT_EQ(combo->currentText().toStdU16String(), c.selected);
        dialog.accept();
        // OK stores the text of the selected entry, so the value can change without an edit: an
        // empty one becomes Default, and ORACLE_HOME gains its path.
        EXPECT_EQ(Stored(u"Oracle", u"OracleHome"), c.selected);
    }
    // The environment belongs to the whole process, so later tests would see the last row's value.
    // A variable that was missing at the start is removed again, not left empty.
    if (saved_home != nullptr) {
        setenv("ORACLE_HOME", saved.c_str(), 1);
    } else {
        unsetenv("ORACLE_HOME");
    }
}

} // namespace
