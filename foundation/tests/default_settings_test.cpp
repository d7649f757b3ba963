/*
 * Checks what a program start writes into an option store: every default on the first start,
 * nothing on the second, and only what is missing when the user has stored values. An option is
 * described by section, key and value; Store puts it in and ExpectStored reads it back. A test
 * empties the store, may store values and restart, then calls WriteDefaultSettings and looks at
 * the options and folders that result. Main cases run against both the registry store and the INI
 * store, whose folder defaults differ. All paths lie in a sandbox folder set up by the base
 * fixture.
 */
#include "foundation/default_settings.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/settings_detail.h"
#include "foundation/theme_colors.h"
#include "platform/core/process_info.h"
#include "platform/core/text_convert.h"
#include "settings_sandbox.h"

namespace {

// The store's own tests reach its options by key text.
using namespace settings_detail;

// An option as a test states it: an integer, a text, or nothing stored.
struct SOption {
    // Missing is used for expectations only and means that reading the key gives an empty text.
    enum class EKind { Int, Text, Missing };
    const char16_t* section;
    const char16_t* key;
    EKind kind;
    int number = 0;
    std::u16string text;
};

SOption I(const char16_t* section, const char16_t* key, int number) {
    return {section, key, SOption::EKind::Int, number, {}};
}
SOption T(const char16_t* section, const char16_t* key, std::u16string text) {
    return {section, key, SOption::EKind::Text, 0, std::move(text)};
}
SOption Missing(const char16_t* section, const char16_t* key) {
    return {section, key, SOption::EKind::Missing, 0, {}};
}

// Meant for Int and Text options; the lists of stored values contain no Missing ones. A failed
// assertion here leaves only this function, and the calling test goes on.
void Store(const SOption& option) {
    if (option.kind == SOption::EKind::Int) {
        ASSERT_TRUE(WriteOptionInt(option.section, option.key, option.number));
    } else {
        ASSERT_TRUE(WriteOptionString(option.section, option.key, option.text.c_str()));
    }
}

void ExpectStored(const SOption& option) {
    SCOPED_TRACE(Utf16ToUtf8(option.section) + " " + Utf16ToUtf8(option.key));
    switch (option.kind) {
    case SOption::EKind::Int:
        // The fallback is a number that no expectation uses, so a key that was not written fails
        // instead of matching by chance.
        EXPECT_EQ(ReadOptionInt(option.section, option.key, -12345), option.number);
        break;
    case SOption::EKind::Text:
        EXPECT_EQ(ReadOptionString(option.section, option.key).ToStdString(), option.text);
        break;
    case SOption::EKind::Missing:
        // An absent key and a stored empty text look the same here, which suits the store's own
        // rule that a cleared text counts as missing.
        EXPECT_EQ(ReadOptionString(option.section, option.key).ToStdString(), u"");
        break;
    }
}

// Every default that does not depend on the folders, as the program's
// documentation of its options states them.
std::vector<SOption> FixedDefaults() {
    // The tail shared by the bulk-copy commands of Microsoft and Sybase. Its leading blank
    // separates it from the direction before it, giving bcp <:schema:>.<:table:> out "<:file:>" -n
    // and so on.
    const std::u16string bcp_args = u" \"<:file:>\" -n -S <:server:> -U <:user:>";
    // The first-start test also counts the entries per section, so each default must stand here
    // exactly once. A default added to the program but not to this list makes the count of its
    // section differ, and so does an entry listed twice.
    return {
        T(u"Results", u"DateFormat", u"Default"),
        T(u"Results", u"TimeFormat", u"Default"),
        T(u"Results", u"FloatFormat", u"Default"),
        T(u"Results", u"ResultGridFont", u"10,Tahoma,400"),
        I(u"Results", u"ResultsInGrid", 1),
        I(u"Results", u"SetGridFocus", 0),
        I(u"Results", u"ColumnTypes", 1),
        I(u"Results", u"HotTrack", 1),
        I(u"Results", u"RightAlignedNumbers", 1),
        T(u"Results", u"RowsLimits", u"10,50,100,500"),
        I(u"Results", u"DigitGrouping", 1),
        I(u"Results", u"TrimTrailingZeroes", 1),
        I(u"Results", u"MultiResults", 1),
        I(u"Setup", u"Queries", 0),
        I(u"Setup", u"Rows", 0),
        I(u"Setup", u"Version", 60000),
        T(u"General", u"ScriptFileExt",
          u"All Files (*.*)=*.*|Script (*.sql,*.qry)=*.sql;*.qry|Table (*.tab)=*.tab|View(*.viw)=*.viw|"
          u"Procedure (*.prc,*.udf)=*.prc;*.udf|CSV (*.csv)=*.csv|Text (*.txt)=*.txt"),
        I(u"General", u"ShowSystemObjects", 1),
        I(u"General", u"AltWindowLayout", 1),
        I(u"General", u"SessionState", 1),
        I(u"General", u"OpenSessionConnections", 0),
        I(u"General", u"BackupFiles", 0),
        T(u"General", u"Language", u"English"),
        T(u"Editor", u"EditorFont", u"10,Courier,400"),
        I(u"Editor", u"KeepTabs", 1),
        I(u"Editor", u"IBeamCursor", 1),
        I(u"Editor", u"Options", 2555),
        I(u"Editor", u"VirtualSpaces", 0),
        I(u"Editor", u"SelectionMargin", 1),
        I(u"Editor", u"LineNumbers", 1),
        I(u"Editor", u"AutoIndent", 1),
        I(u"Editor", u"CapitalizeKeywords", 1),
        I(u"Editor", u"EnableIntelliSense", 1),
        I(u"Editor", u"IntelliSenseSysTables", 0),
        I(u"Editor", u"IntelliSenseSysProcs", 0),
        I(u"Editor", u"IntelliSenseSchemas", 0),
        I(u"Editor", u"IntelliSenseAutoComplete", 1),
        I(u"Editor", u"LineEndStyle", 0),
        I(u"Editor", u"CompletionOptions", 0x6FF),
        I(u"Editor", u"AutoCompleteKeyword", 1),
        I(u"Editor", u"AutoCompleteUser", 1),
        I(u"Editor", u"AutoCompleteSystem", 1),
        I(u"Theme", u"Current", 0),
        I(u"Servers", u"ConnectionAutoClose", 0),
        I(u"Servers", u"DevOptions", 255),
        I(u"Servers", u"ProdOptions", 255),
        I(u"Scripting", u"IncludeOwner", 1),
        I(u"Scripting", u"IncludeDrop", 1),
        I(u"Scripting", u"IncludeDropProc", 1),
        I(u"Scripting", u"IncludeAlterProc", 1),
        I(u"Scripting", u"IncludePhysicalProps", 1),
        I(u"Scripting", u"DateFormatExport", 3),
        T(u"Scripting", u"FieldDelimiter", u","),
        T(u"Scripting", u"RowDelimiter", u"\\r\\n"),
        I(u"Scripting", u"QuoteStrings", 0),
        I(u"Scripting", u"QuoteDates", 0),
        I(u"Scripting", u"IncludeColumnNames", 1),
        I(u"Scripting", u"ExcelOptions", 61440),
        I(u"Scripting", u"SQLFormatter", 83074),
        I(u"Scripting", u"LogOptions", 16),
        T(u"ScriptingDlg", u"ScriptFile", u"$(NAME).sql\t$(NAME).sql\t$(SCHEMA).$(NAME).sql"),
        I(u"ScriptingDlg", u"ScriptInclude", 16912400),
        I(u"Microsoft", u"ConnectionOptions", 0x100000),
        T(u"Microsoft", u"ODBCDrivers", u"SQL Server Native Client, SQL Server"),
        T(u"Microsoft", u"BCPOut", u"bcp <:schema:>.<:table:> out" + bcp_args),
        T(u"Microsoft", u"BCPIn", u"bcp <:schema:>.<:table:> in" + bcp_args),
        I(u"Oracle", u"ConnectionOptions", 0x2101000),
        T(u"Oracle", u"BCPIn", u"sqlldr CONTROL=<:file:> LOG=<:file:>.log BAD=<:file:>.bad USERID=<:user:>"),
        I(u"IBM", u"ConnectionOptions", 0x102000),
        T(u"IBM", u"ODBCDrivers", u"IBM DB2 ODBC DRIVER"),
        I(u"DB2zOS", u"ConnectionOptions", 0x106000),
        T(u"DB2zOS", u"ODBCDrivers", u"IBM DB2 ODBC DRIVER"),
        I(u"DB2iSeries", u"ConnectionOptions", 0x1102000),
        T(u"DB2iSeries", u"ODBCDrivers", u"iSeries Access ODBC Driver;IBM DB2 ODBC DRIVER"),
        I(u"Sybase", u"ConnectionOptions", 0x100800),
        T(u"Sybase", u"BCPOut", u"bcp <:schema:>.<:table:> out" + bcp_args),
        T(u"Sybase", u"BCPIn", u"bcp <:schema:>.<:table:> in" + bcp_args),
        I(u"SybaseAnywhere", u"ConnectionOptions", 0x44002000),
        T(u"SybaseAnywhere", u"ODBCDrivers", u"SQL Anywhere,Adaptive Server Anywhere"),
        I(u"SybaseIQ", u"ConnectionOptions", 0x44002000),
        T(u"SybaseIQ", u"ODBCDrivers", u"Adaptive Server IQ,Sybase IQ"),
        I(u"MySQL", u"ConnectionOptions", 0x100000),
        T(u"MySQL", u"ODBCDrivers",
          u"MariaDB Unicode;MySQL;libmaodbc.so;MySQL ODBC;myodbc5.dll;myodbc5a.dll;myodbc5w.dll"),
        I(u"PostgreSQL", u"ConnectionOptions", 0x100000),
        T(u"PostgreSQL", u"ODBCDrivers", u"PostgreSQL Unicode;psqlodbcw.so;PostgreSQL;PSQLODBC35W.DLL;PSQLODBC30A.DLL"),
        T(u"Informix", u"ODBCDrivers", u"IBM INFORMIX ODBC DRIVER;IBM INFORMIX"),
        I(u"Teradata", u"ConnectionOptions", 0x8000),
        T(u"Teradata", u"QCD", u"QCD"),
        T(u"Teradata", u"ODBCDrivers", u"Teradata;TDATA32.DLL"),
        I(u"Vertica", u"ConnectionOptions", 0x100000),
        T(u"Vertica", u"ODBCDrivers", u"Vertica;vertica_9.1_odbc_3.5.dll;vertica_9.1_odbc_3.5.dll"),
        T(u"Kdb", u"ODBCDrivers", u"kdb+;qodbc.dll"),
        T(u"Cache", u"ODBCDrivers", u"InterSystems;CACHEODBC.DLL"),
        T(u"SQLite", u"ODBCDrivers", u"SQLite3;libsqlite3odbc.so;sqlite3odbc.dll;sqliteodbc.dll"),
        I(u"Hive", u"ConnectionOptions", 0x8000),
        T(u"Hive", u"ODBCDrivers",
          u"Cloudera ODBC Driver for Apache Hive;\r\nCloudera ODBC Driver for Impala;\r\n"
          u"Microsoft Hive ODBC Driver;\r\nMapR Hive ODBC Connector"),
    };
}

// Builds five choices separated by tabs, the first two both being the bare folder. The folder must
// already end in a slash because the macros follow it directly: /srv/sql/ gives
// /srv/sql/$(SERVER)/$(DATE) as the third choice.
std::u16string ScriptDirectoryChoices(std::u16string folder) {
    return folder + u"\t" + folder + u"\t" + folder + u"$(SERVER)/$(DATE)\t" + folder + u"$(SERVER)_$(DATE)\t" +
           folder + u"$(SERVER)/$(DATE)/$(SCHEMA)";
}

// The option functions take the short section name, but the profile store lists names by full
// path, so Results has to become Options\Results there.
std::u16string OptionSection(const char16_t* section) {
    return u"Options\\" + std::u16string(section);
}

// Adds to the sandbox the paths where the defaults are expected and a check for folders. The path
// helpers return full UTF-16 paths for comparison with stored text, while IsFolder takes a name
// relative to the sandbox.
class DefaultSettingsTest : public SettingsSandbox {
protected:
    void SetUp() override {
        // The base fixture goes first, so that the theme colours are reset with the sandbox
        // already in place.
        SettingsSandbox::SetUp();
        ResetThemeColors();
    }

    std::u16string Documents(const std::string& below) const {
        return m_folder.Path("documents/Tarvon/" + below);
    }
    // Unlike Documents, this adds no slash: an empty argument gives the folder itself, as stored
    // in ConfigDir, and a file name must bring its own, as in /SpeedType.xml.
    std::u16string Data(const std::string& below) const {
        return m_folder.Path("data/Tarvon" + below);
    }
    bool IsFolder(const std::string& name) const {
        return std::filesystem::is_directory(m_folder.Native(name));
    }
};

TEST_F(DefaultSettingsTest, FirstStartWritesEveryDefaultAndTheSecondChangesNothing) {
    for (const bool ini : {false, true}) {
        SCOPED_TRACE(ini ? "INI store" : "registry store");
        StartEmpty(ini);
        WriteDefaultSettings();

        std::vector<SOption> expected = FixedDefaults();
        // The INI store gets no folder options: the speed-typing file is a bare name and the
        // script choices start at the program folder. The registry store gets full paths below the
        // user's documents and data folders.
        if (ini) {
            expected.push_back(T(u"General", u"SpeedTypingFile", u"SpeedType.xml"));
            expected.push_back(T(u"ScriptingDlg", u"ScriptDirectory", ScriptDirectoryChoices(GetProgramFolder())));
        } else {
            expected.push_back(T(u"General", u"QueryFileDir", Documents("Scripts")));
            expected.push_back(T(u"General", u"ResultsDir", Documents("Results")));
            expected.push_back(T(u"General", u"BackupDir", Documents("Backup")));
            expected.push_back(T(u"General", u"ConfigDir", Data("")));
            expected.push_back(T(u"General", u"SpeedTypingFile", Data("/SpeedType.xml")));
            expected.push_back(T(u"General", u"TemplateDir", Documents("Templates")));
            // The script folder is stored without a trailing slash, so one is added here before
            // the choices are built from it.
            expected.push_back(
                T(u"ScriptingDlg", u"ScriptDirectory", ScriptDirectoryChoices(Documents("Scripts") + u"/")));
        }
        // Counts the expected options by full section path, as the store lists them.
        std::map<std::u16string, std::size_t> per_section;
        for (const SOption& option : expected) {
            ExpectStored(option);
            ++per_section[OptionSection(option.section)];
        }
        // Nothing beyond the defaults above.
        for (const auto& [section, count] : per_section) {
            // Every expected option has been found by now, so an equal count means that the
            // section holds no other names.
            EXPECT_EQ(GetProfileStore()->ListValueNames(section).size(), count) << Utf16ToUtf8(section);
        }
        // The theme colours of every keyed row, in all three themes.
        for (const char16_t* section : {u"Theme\\Default", u"Theme\\Light", u"Theme\\Dark"}) {
            // The colours sit in sections of their own below Theme, so they do not add to the
            // count of Theme itself, which holds only Current.
            EXPECT_EQ(GetProfileStore()->ListValueNames(OptionSection(section)).size(), 28u);
        }
        // The fallback 0 differs from both expected colours, so a colour that was not written
        // fails. Here -1 is a real stored value, not a sign that the key is absent.
        EXPECT_EQ(ReadOptionInt(u"Theme\\Default", u"ThemeBackground", 0), -1);
        EXPECT_EQ(ReadOptionInt(u"Theme\\Dark", u"ResultOddRow", 0), 0x323232);

        for (const char* folder : {"documents/Tarvon/Scripts", "documents/Tarvon/Results", "documents/Tarvon/Backup",
                                   "documents/Tarvon/Templates", "data/Tarvon"}) {
            // Checked in both directions: the registry store must have created these folders, and
            // the INI store must have created none of them.
            EXPECT_EQ(IsFolder(folder), !ini) << folder;
        }

        // A second start finds everything in place: the store file is not
        // even rewritten.
        const std::string first = ReadBytes(StorePath());
        // The struct keyword is needed because a function of the same name hides the type.
        struct stat before {};
        ASSERT_EQ(::stat(StorePath().c_str(), &before), 0);
        Restart();
        // The theme colours are reset again, so the second start begins from the same state as the
        // first.
        ResetThemeColors();
        WriteDefaultSettings();
        struct stat after {};
        ASSERT_EQ(::stat(StorePath().c_str(), &after), 0);
        EXPECT_EQ(ReadBytes(StorePath()), first);
        // Equal bytes would not reveal a file written anew with the same content. A save that
        // replaces the old file by a new one changes the inode number, so this shows that no such
        // save took place.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

TEST_F(DefaultSettingsTest, StoredValuesSurviveAStart) {
    struct SStartCase {
        const char* name;
        std::vector<SOption> stored;
        std::vector<SOption> expected;
    };
    // Five copies of this folder, 302 characters each with the slash, make a script choice text of
    // over 1500 characters, enough to expose a fixed-size buffer that cuts it short.
    const std::u16string long_folder = u"/" + std::u16string(300, u'a');
    // A cleared text and a stored -1 both count as missing and get the default back. An older
    // version number adds bits to the completion options, 3 becoming 0x603, while the current
    // version leaves the 3 alone. AutoCompleteKeyword decides for its whole group: without it all
    // three keys are written, even over a stored 0, and with it none is, even if one is missing.
    // Likewise a stored script folder keeps the results and backup folders from being written, and
    // a theme already set up gets no further colours.
    const SStartCase cases[] = {
        {"changed_text_kept", {T(u"Results", u"RowsLimits", u"100,1000")}, {T(u"Results", u"RowsLimits", u"100,1000")}},
        {"cleared_text_restored",
         {T(u"Results", u"RowsLimits", u"")},
         {T(u"Results", u"RowsLimits", u"10,50,100,500")}},
        {"changed_int_kept", {I(u"Results", u"HotTrack", 0)}, {I(u"Results", u"HotTrack", 0)}},
        {"stored_minus_one_is_missing", {I(u"Results", u"HotTrack", -1)}, {I(u"Results", u"HotTrack", 1)}},
        {"completion_options_of_current_version_kept",
         {I(u"Setup", u"Version", 60000), I(u"Editor", u"CompletionOptions", 3)},
         {I(u"Editor", u"CompletionOptions", 3)}},
        {"completion_options_of_old_version_migrated",
         {I(u"Setup", u"Version", 300), I(u"Editor", u"CompletionOptions", 3)},
         {I(u"Editor", u"CompletionOptions", 0x603), I(u"Setup", u"Version", 60000)}},
        {"newer_version_recorded_as_ours", {I(u"Setup", u"Version", 70000)}, {I(u"Setup", u"Version", 60000)}},
        {"auto_complete_keys_written_together",
         {I(u"Editor", u"AutoCompleteUser", 0)},
         {I(u"Editor", u"AutoCompleteKeyword", 1), I(u"Editor", u"AutoCompleteUser", 1),
          I(u"Editor", u"AutoCompleteSystem", 1)}},
        {"auto_complete_keys_kept_with_keyword",
         {I(u"Editor", u"AutoCompleteKeyword", 0), I(u"Editor", u"AutoCompleteUser", 0)},
         {I(u"Editor", u"AutoCompleteKeyword", 0), I(u"Editor", u"AutoCompleteUser", 0),
          Missing(u"Editor", u"AutoCompleteSystem")}},
        {"theme_kept_and_colours_not_rewritten",
         {I(u"Theme", u"Current", 2), I(u"Theme\\Dark", u"ThemeBackground", 0x101010)},
         {I(u"Theme", u"Current", 2), I(u"Theme\\Dark", u"ThemeBackground", 0x101010),
          Missing(u"Theme\\Dark", u"ThemeText"), Missing(u"Theme\\Default", u"ColorKeyword")}},
        {"own_script_folder_kept",
         {T(u"General", u"QueryFileDir", u"/srv/sql")},
         {T(u"General", u"QueryFileDir", u"/srv/sql"), Missing(u"General", u"ResultsDir"),
          Missing(u"General", u"BackupDir"),
          T(u"ScriptingDlg", u"ScriptDirectory", ScriptDirectoryChoices(u"/srv/sql/"))}},
        {"long_script_folder_written_whole",
         {T(u"General", u"QueryFileDir", long_folder + u"/")},
         {T(u"ScriptingDlg", u"ScriptDirectory", ScriptDirectoryChoices(long_folder + u"/"))}},
        {"own_script_choices_kept",
         {T(u"ScriptingDlg", u"ScriptDirectory", u"/mine/")},
         {T(u"ScriptingDlg", u"ScriptDirectory", u"/mine/")}},
    };
    // The expectations are the same for both stores. In the INI store, too, a stored script folder
    // takes the place of the program folder as the base of the script choices.
    for (const bool ini : {false, true}) {
        for (const SStartCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ini ? " (INI store)" : " (registry store)"));
            StartEmpty(ini);
            for (const SOption& option : c.stored) {
                Store(option);
            }
            // Restarting between the two steps makes the stored values look like those left by an
            // earlier run.
            Restart();
            WriteDefaultSettings();
            // Options not listed for a case are not checked; the first-start test covers the full
            // set.
            for (const SOption& option : c.expected) {
                ExpectStored(option);
            }
        }
    }
}

TEST_F(DefaultSettingsTest, OwnConfigFolderIsCreatedAndKept) {
    StartEmpty(/*ini=*/false);
    // The name contains a blank and the folder does not exist yet, so its creation can be checked
    // below.
    const std::u16string own = m_folder.Path("home/my config");
    ASSERT_TRUE(WriteOptionString(u"General", u"ConfigDir", own.c_str()));
    Restart();
    WriteDefaultSettings();
    EXPECT_EQ(ReadOptionString(u"General", u"ConfigDir").ToStdString(), own);
    EXPECT_TRUE(IsFolder("home/my config"));
    // The default data folder is not created when the user has chosen another one, although the
    // speed-typing path below still points into it.
    EXPECT_FALSE(IsFolder("data/Tarvon"));
    // The speed-typing file still gets its own default place.
    EXPECT_EQ(ReadOptionString(u"General", u"SpeedTypingFile").ToStdString(), Data("/SpeedType.xml"));
}

TEST_F(DefaultSettingsTest, UnreadableStoreIsLeftAlone) {
    StartEmpty(/*ini=*/false);
    // A folder in the place of the store file makes reading fail whatever the rights of the user
    // running the test, which withdrawn file permissions would not do for root.
    std::filesystem::create_directories(m_folder.Native("config/settings.txt"));
    Restart();
    WriteDefaultSettings();
    // The folder must still be there: a start that cannot read the store must not replace it, nor
    // create the default folders as if this were a first run.
    EXPECT_TRUE(IsFolder("config/settings.txt"));
    EXPECT_FALSE(IsFolder("documents/Tarvon"));
    EXPECT_FALSE(IsFolder("data/Tarvon"));
}

// Checks the base folders themselves, without the program's own folder that the default paths add
// below them. A variable counts only if it holds an absolute path; when unset or relative, the
// places below the home folder are used.
TEST_F(DefaultSettingsTest, FoldersFollowTheEnvironment) {
    struct SFolderCase {
        const char* name;
        const char* documents;
        const char* data;
        std::string expected_documents;
        std::string expected_data;
    };
    // The trailing slash of /d/docs/ is expected to be gone, so that callers can append a slash
    // and a name without doubling it.
    const SFolderCase cases[] = {
        {"xdg_variables", "/d/docs/", "/d/data", "/d/docs", "/d/data"},
        {"unset_variables", nullptr, nullptr, "home/Documents", "home/.local/share"},
        {"relative_variables_ignored", "docs", "data", "home/Documents", "home/.local/share"},
    };
    // The variables are changed through the sandbox's scoped environment and not directly, which
    // keeps the changes tied to the fixture. Each case sets or unsets both variables, so nothing
    // carries over from the case before.
    SScopedEnvironment& environment = m_sandbox->Environment();
    for (const SFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.documents ? environment.Set("XDG_DOCUMENTS_DIR", c.documents) : environment.Unset("XDG_DOCUMENTS_DIR");
        c.data ? environment.Set("XDG_DATA_HOME", c.data) : environment.Unset("XDG_DATA_HOME");
        // Expected paths that begin with a slash are taken as they stand; the others lie in the
        // sandbox, whose location is known only at run time.
        auto full = [this](const std::string& path) {
            return path.starts_with('/') ? Utf8ToUtf16(path) : m_folder.Path(path);
        };
        EXPECT_EQ(GetUserDocumentsFolder().ToStdString(), full(c.expected_documents));
        EXPECT_EQ(GetLocalAppDataFolder().ToStdString(), full(c.expected_data));
    }
}

} // namespace
