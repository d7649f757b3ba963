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

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "foundation/default_settings.h"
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

namespace {

class OptionPagesTest : public CAppTest {
protected:
    void SetUp() override {
        CAppTest::SetUp();
        LoadBuiltInLanguageText();
    }

    // The ids of the page's check boxes and radio buttons that are checked,
    // among `ids`.
    static std::set<int> CheckedAmong(const COptionPageBaseDlg& page, const std::vector<int>& ids) {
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
    const struct {
        const char* name;
        int page_id;
        const char16_t* key;
        int stored;
        const std::vector<int>* ids;
        std::set<int> checked;
        int written;
    } kCases[] = {
        {"log_bits_no_control_owns",
         IDD_OPTIONS_SCRIPTING,
         u"LogOptions",
         0x17,
         &kLogIds,
         {IDC_SCRIPTING_ENABLE_LOG, IDC_SCRIPTING_LOG_DAILY},
         0x14},
        {"log_monthly_per_server",
         IDD_OPTIONS_SCRIPTING,
         u"LogOptions",
         0x48,
         &kLogIds,
         {IDC_SCRIPTING_LOG_MONTHLY, IDC_SCRIPTING_LOG_PER_SERVER},
         0x48},
        {"script_bits",
         IDD_OPTIONS_SCRIPTING,
         u"ScriptOptions",
         0x381,
         &kScriptIds,
         {IDC_SCRIPTING_USE_DB, IDC_SCRIPTING_ALL_COLUMNS, IDC_SCRIPTING_CURSOR_NO_MOVE},
         0x380},
        // Before comma, "A = B + C", "A, B, C", "count (A)" and block style 1.
        {"formatter_default",
         IDD_OPTIONS_SQL_FORMATTER,
         u"SQLFormatter",
         0x14482,
         &kFormatterIds,
         {IDC_FORMAT_BEFORE_COMMA, IDC_FORMAT_OPERATORS_SPACED, IDC_FORMAT_LIST_AFTER, IDC_FORMAT_BRACES_BEFORE,
          IDC_FORMAT_BLOCK_STYLE1},
         0x14482},
        // Two bits of the list group: one button of a group is on, the last.
        {"formatter_other_choices",
         IDD_OPTIONS_SQL_FORMATTER,
         u"SQLFormatter",
         0x28925,
         &kFormatterIds,
         {IDC_FORMAT_AFTER_SELECT, IDC_FORMAT_AFTER_COMMA, IDC_FORMAT_CASE, IDC_FORMAT_LIST_BOTH,
          IDC_FORMAT_BRACES_BOTH, IDC_FORMAT_BLOCK_STYLE2},
         0x28825},
        {"excel_low_bits_dropped",
         IDD_OPTIONS_IMPORT_EXPORT,
         u"ExcelOptions",
         0xA00F,
         &kExcelIds,
         {IDC_EXPORT_EXCEL_DECIMALS, IDC_EXPORT_EXCEL_TIMESTAMP},
         0xA000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteOptionInt(u"Scripting", c.key, c.stored);
        COptionsDlg dialog;
        dialog.Prepare(c.page_id);
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        ASSERT_EQ(page.GetPageId(), c.page_id);
        EXPECT_EQ(CheckedAmong(page, *c.ids), c.checked);
        dialog.accept();
        EXPECT_EQ(ReadOptionInt(u"Scripting", c.key, -1), c.written);
    }
}

TEST_F(OptionPagesTest, ClearingEnableLogGreysTheLogControlsAlsoWhenThePageOpensAgain) {
    const int kLogControls[] = {IDC_SCRIPTING_LOG_PER_SERVER, IDC_SCRIPTING_LOG_DAILY, IDC_SCRIPTING_LOG_MONTHLY,
                                IDC_SCRIPTING_LOG_RESULTS,    IDC_SCRIPTING_LOG_DIR,   IDC_SCRIPTING_LOG_DIR_BROWSE};
    const auto expect_enabled = [&kLogControls](const COptionPageBaseDlg& page, bool enabled) {
        for (const int id : kLogControls) {
            SCOPED_TRACE(id);
            ASSERT_NE(page.Control(id), nullptr);
            EXPECT_EQ(page.Control(id)->isEnabled(), enabled);
        }
    };
    WriteOptionInt(u"Scripting", u"LogOptions", 0x14);
    {
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_SCRIPTING);
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        expect_enabled(page, true);
        page.ControlAs<QAbstractButton>(IDC_SCRIPTING_ENABLE_LOG)->click();
        expect_enabled(page, false);
        dialog.accept();
    }
    EXPECT_EQ(ReadOptionInt(u"Scripting", u"LogOptions", -1), 0x10);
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
        WriteOptionInt(u"Scripting", u"DateFormatExport", c.stored);
        COptionsDlg dialog;
        dialog.Prepare(IDD_OPTIONS_IMPORT_EXPORT);
        auto* combo = dialog.GetShownPage()->ControlAs<QComboBox>(IDC_EXPORT_DATE_FORMAT);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), 13);
        const QString selected = combo->currentIndex() >= 0 ? combo->currentText() : QString();
        EXPECT_EQ(selected.toStdString(), c.shown);
        dialog.accept();
        EXPECT_EQ(ReadOptionInt(u"Scripting", u"DateFormatExport", -1), c.written);
    }
}

} // namespace
