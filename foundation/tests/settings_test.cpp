#include "foundation/settings.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file_test_support.h"
#include "foundation/settings_detail.h"
#include "platform/core/atomic_file.h"
#include "platform/core/text_convert.h"
#include "tests/support/settings_sandbox.h"

namespace {

// The store's own tests reach its options by key text.
using namespace settings_detail;

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every test runs on its own program and configuration folders, chosen
// through the environment as the program would at start-up.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        m_sandbox.emplace(m_folder.Root());
    }
    void TearDown() override {
        SetAtomicFileWriteHookForTesting(nullptr);
        m_sandbox.reset();
    }

    void ChooseIni() {
        WriteBytes(m_folder.Native("program/tarvon.INI"), "");
        ChooseSettingsStore();
        ASSERT_TRUE(IsIniMode());
    }
    void ChooseRegistry() {
        ChooseSettingsStore();
        ASSERT_FALSE(IsIniMode());
    }
    std::string IniText() const {
        return ReadBytes(m_folder.Native("program/tarvon.INI"));
    }
    std::string RegistryText() const {
        return ReadBytes(m_folder.Native("config/settings.txt"));
    }

    STempFolder m_folder;
    std::optional<SSettingsSandbox> m_sandbox;
};

TEST_F(SettingsTest, StoreIsTheIniFileWhenOneExistsElseTheConfigFolder) {
    ChooseRegistry();
    EXPECT_EQ(GetProfileStore()->GetPath(), m_folder.Path("config/settings.txt"));
    EXPECT_EQ(GetRegistryStore(), GetProfileStore());

    ChooseIni();
    // The name is matched ignoring case, as on the system it comes from.
    EXPECT_EQ(GetProfileStore()->GetPath(), m_folder.Path("program/tarvon.INI"));
    EXPECT_EQ(GetRegistryStore()->GetPath(), m_folder.Path("config/settings.txt"));
}

TEST_F(SettingsTest, ConfigFolderFollowsTheEnvironment) {
    struct FolderCase {
        const char* name;
        const char* tarvon_config_home;
        const char* xdg_config_home;
        std::u16string expected;
    };
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const FolderCase cases[] = {
        {"own_variable_wins", "/tmp/own", "/tmp/xdg", u"/tmp/own/"},
        {"xdg_config_home", nullptr, "/tmp/xdg/", u"/tmp/xdg/Tarvon/"},
        {"relative_xdg_is_ignored", nullptr, "relative", Utf8ToUtf16(home) + u"/.config/Tarvon/"},
        {"default", nullptr, nullptr, Utf8ToUtf16(home) + u"/.config/Tarvon/"},
    };
    SScopedEnvironment& environment = m_sandbox->Environment();
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.tarvon_config_home ? environment.Set("TARVON_CONFIG_HOME", c.tarvon_config_home)
                             : environment.Unset("TARVON_CONFIG_HOME");
        c.xdg_config_home ? environment.Set("XDG_CONFIG_HOME", c.xdg_config_home)
                          : environment.Unset("XDG_CONFIG_HOME");
        EXPECT_EQ(GetSettingsConfigFolder().ToStdString(), c.expected);
    }
}

TEST_F(SettingsTest, OptionsWrittenThenReadAreEqualInBothModes) {
    for (const bool ini : {false, true}) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        ini ? ChooseIni() : ChooseRegistry();
        EXPECT_TRUE(WriteOptionInt(u"Editor", u"KeepTabs", 1));
        EXPECT_TRUE(WriteOptionInt(u"Editor", u"Options", -2555));
        EXPECT_TRUE(WriteOptionInt(nullptr, u"Bare", 5));
        EXPECT_TRUE(WriteOptionString(u"General", u"Language", u"Deutsch \u00E4=;x"));
        EXPECT_TRUE(WriteOptionString(nullptr, u"LastSession", u"/home/u/s.state"));
        EXPECT_TRUE(WriteOptionString(u"Scripting", u"RowDelimiter", u"\\r\\n"));
        EXPECT_TRUE(WriteProfileValue(u"Main", u"", u"unnamed"));
        EXPECT_TRUE(WriteOptionString(u"General", u"Numeric", u" 42 apples"));
        EXPECT_TRUE(WriteOptionString(u"General", u"NotNumeric", u"apples"));

        EXPECT_EQ(ReadOptionInt(u"Editor", u"KeepTabs", 0), 1);
        EXPECT_EQ(ReadOptionInt(u"editor", u"OPTIONS", 0), -2555);
        EXPECT_EQ(ReadOptionInt(nullptr, u"Bare", 0), 5);
        EXPECT_EQ(ReadOptionInt(u"Editor", u"Missing", 77), 77);
        EXPECT_EQ(ReadOptionString(u"General", u"Language"), u"Deutsch \u00E4=;x");
        EXPECT_EQ(ReadOptionString(nullptr, u"LastSession"), u"/home/u/s.state");
        EXPECT_EQ(ReadProfileString(u"Main", u"LastSession"), u"/home/u/s.state");
        EXPECT_EQ(ReadOptionString(u"Scripting", u"RowDelimiter"), u"\\r\\n");
        EXPECT_EQ(ReadProfileString(u"Main", u""), u"unnamed");
        EXPECT_EQ(ReadOptionString(u"General", u"Missing"), u"");
        // Values of the other type convert.
        EXPECT_EQ(ReadOptionInt(u"General", u"Numeric", -1), 42);
        EXPECT_EQ(ReadOptionInt(u"General", u"NotNumeric", -1), -1);
        EXPECT_EQ(ReadOptionString(u"Editor", u"Options"), u"-2555");
    }
    // The unnamed value is the INI entry "@" and the registry key's own value.
    EXPECT_THAT(IniText(), HasSubstr("[Main]\nLastSession=/home/u/s.state\n@=unnamed\n"));
    EXPECT_THAT(RegistryText(), HasSubstr("[Main]\n\"LastSession\" = sz:\"/home/u/s.state\"\n@ = sz:\"unnamed\"\n"));
    EXPECT_THAT(IniText(), HasSubstr("[Options\\Editor]\nKeepTabs=1\nOptions=-2555\n"));
}

// A portable settings file in UTF-8 with one stray byte, started on and
// written to: every UTF-8 value stays, the stray byte reads as U+FFFD, and
// the file's other bytes stay as they were.
TEST_F(SettingsTest, PortableIniWithAStrayByteKeepsItsUtf8Values) {
    const std::string before = "[Options\\General]\r\n"
                               "Name=jos\xC3\xA9\r\n"
                               "City=M\x97nchen\r\n"
                               "[Options\\Editor]\r\n"
                               "EditorFont=10,Fran\xC3\xA7"
                               "ais,400\r\n";
    WriteBytes(m_folder.Native("program/tarvon.INI"), before);
    ChooseSettingsStore();
    ASSERT_TRUE(IsIniMode());
    EXPECT_EQ(ReadOptionString(u"General", u"Name"), u"jos\u00E9");
    EXPECT_EQ(ReadOptionString(u"General", u"City"), u"M\uFFFDnchen");
    EXPECT_TRUE(WriteOptionInt(u"General", u"Count", 1));
    EXPECT_EQ(IniText(), "[Options\\General]\r\n"
                         "Name=jos\xC3\xA9\r\n"
                         "City=M\x97nchen\r\n"
                         "Count=1\r\n"
                         "[Options\\Editor]\r\n"
                         "EditorFont=10,Fran\xC3\xA7"
                         "ais,400\r\n");
    ChooseSettingsStore();
    EXPECT_EQ(ReadOptionString(u"General", u"Name"), u"jos\u00E9");
    EXPECT_EQ(ReadOptionString(u"Editor", u"EditorFont"), u"10,Fran\u00E7ais,400");
}

TEST_F(SettingsTest, DefaultsFillOnlyMissingValues) {
    for (const bool ini : {false, true}) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        ini ? ChooseIni() : ChooseRegistry();
        WriteOptionInt(u"Editor", u"Zero", 0);
        WriteOptionInt(u"Editor", u"MinusOne", -1);
        WriteOptionString(u"Results", u"Kept", u"100,1000");
        WriteOptionString(u"Results", u"Cleared", u"");

        DefaultOptionInt(u"Editor", u"Zero", 9);
        DefaultOptionInt(u"Editor", u"MinusOne", 9);
        DefaultOptionInt(u"Editor", u"Missing", 9);
        DefaultOptionString(u"Results", u"Kept", u"10,50");
        DefaultOptionString(u"Results", u"Cleared", u"10,50");
        DefaultOptionString(u"Results", u"Missing", u"10,50");

        EXPECT_EQ(ReadOptionInt(u"Editor", u"Zero", -5), 0);
        EXPECT_EQ(ReadOptionInt(u"Editor", u"MinusOne", -5), 9);
        EXPECT_EQ(ReadOptionInt(u"Editor", u"Missing", -5), 9);
        EXPECT_EQ(ReadOptionString(u"Results", u"Kept"), u"100,1000");
        EXPECT_EQ(ReadOptionString(u"Results", u"Cleared"), u"10,50");
        EXPECT_EQ(ReadOptionString(u"Results", u"Missing"), u"10,50");
    }
}

TEST_F(SettingsTest, ValueNamesAreListedWhole) {
    // Far more than the 4096 characters a fixed listing buffer would hold.
    constexpr int kServers = 300;
    for (const bool ini : {false, true}) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        ini ? ChooseIni() : ChooseRegistry();
        {
            KSettingsWriteBatch batch;
            for (int server_idx = 0; server_idx < kServers; ++server_idx) {
                const std::u16string name =
                    u"server-with-a-rather-long-name-number-" + Utf8ToUtf16(std::to_string(server_idx));
                WriteProfileValue(u"Main\\14", name.c_str(), u"db,user,,0");
            }
            WriteProfileValue(u"Main\\14", u"", u"unnamed");
            ASSERT_TRUE(batch.Commit());
        }
        KArray<const char16_t*> names;
        names.Add(u"stale");
        ASSERT_TRUE(ListProfileValueNames(u"Main\\14", names));
        ASSERT_EQ(names.GetCount(), kServers);
        EXPECT_EQ(std::u16string(names[0]), u"server-with-a-rather-long-name-number-0");
        EXPECT_EQ(std::u16string(names[kServers - 1]), u"server-with-a-rather-long-name-number-299");

        DeleteProfileValue(u"Main\\14", u"server-with-a-rather-long-name-number-0");
        EXPECT_EQ(ReadProfileString(u"Main\\14", u"server-with-a-rather-long-name-number-0"), u"");
        ListProfileValueNames(u"Main\\14", names);
        // INI mode keeps the entry with an empty text; readers skip it.
        EXPECT_EQ(names.GetCount(), ini ? kServers : kServers - 1);
    }
}

TEST_F(SettingsTest, ListingAMissingSectionCreatesItsKeyInRegistryMode) {
    ChooseRegistry();
    KArray<const char16_t*> names;
    EXPECT_TRUE(ListProfileValueNames(u"Main\\7", names));
    EXPECT_EQ(names.GetCount(), 0);
    KRegKey key;
    EXPECT_TRUE(key.Open(HKEY_CURRENT_USER, u"Software\\Tarvon\\Main\\7"));
}

TEST_F(SettingsTest, LastServerTypeAndWindowPlacement) {
    ChooseRegistry();
    int server_type = 0;
    EXPECT_FALSE(ReadLastServerType(server_type));
    EXPECT_EQ(server_type, -1);
    WriteLastServerType(u"Main", 14);
    EXPECT_TRUE(ReadLastServerType(server_type));
    EXPECT_EQ(server_type, 14);

    WINDOWPLACEMENT placement;
    placement.showCmd = 1;
    placement.rcNormalPosition = RECT{1, 2, 3, 4};
    EXPECT_FALSE(RestoreMainFramePlacement(placement));
    EXPECT_EQ(placement.rcNormalPosition, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(placement.flags, 0u);

    WINDOWPLACEMENT saved;
    saved.showCmd = SW_SHOWMAXIMIZED;
    saved.rcNormalPosition = RECT{-8, 10, 1200, 900};
    ASSERT_TRUE(SaveWindowPlacement(saved, kMainFramePlacementName));
    EXPECT_TRUE(RestoreMainFramePlacement(placement));
    EXPECT_EQ(placement.rcNormalPosition, saved.rcNormalPosition);
    EXPECT_EQ(placement.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(placement.flags, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(ReadProfileInt(u"Windows\\MainFrame", u"Left", 0), -8);
}

TEST_F(SettingsTest, RegKeyWorksOnTheRegistryStore) {
    ChooseRegistry();
    KRegKey key;
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, u"Software\\Tarvon\\Tools"));
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, u"Software\\Tarvon\\Tools\\Sub"));
    EXPECT_TRUE(key.SetDefaultString(u"open \"%1\""));
    WriteProfileValue(u"Tools\\Sub", u"Named", u"value");
    WriteProfileInt(u"Tools\\Sub", u"Number", 3);

    KRegKey parent;
    ASSERT_TRUE(parent.Open(HKEY_CURRENT_USER, u"software\\TARVON\\Tools"));
    KRegKey child;
    ASSERT_TRUE(child.OpenSub(parent, u"sub"));
    CString text;
    EXPECT_TRUE(child.QueryStringValue(u"", text));
    EXPECT_EQ(text, u"open \"%1\"");
    EXPECT_FALSE(child.QueryStringValue(u"Number", text)); // a DWORD, not a string
    EXPECT_TRUE(text.IsEmpty());

    char16_t buffer[6];
    EXPECT_TRUE(child.QueryString(u"Named", buffer, sizeof buffer));
    EXPECT_EQ(std::u16string(buffer), u"value");
    EXPECT_FALSE(child.QueryString(u"", buffer, sizeof buffer)); // does not fit

    int index = 0;
    std::vector<std::u16string> names;
    while (const char16_t* name = child.EnumValueName(index)) {
        names.emplace_back(name);
    }
    EXPECT_THAT(names, ElementsAre(u"Named", u"Number"));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(parent.EnumKey(buffer, 6, 0));
    EXPECT_EQ(std::u16string(buffer), u"Sub");
    EXPECT_FALSE(parent.EnumKey(buffer, 6, 1));

    EXPECT_TRUE(child.DeleteValue(u"Named"));
    EXPECT_EQ(ReadProfileString(u"Tools\\Sub", u"Named"), u"");

    KRegKey closed;
    EXPECT_FALSE(closed.SetDefaultString(u"x"));
    EXPECT_FALSE(closed.QueryStringValue(u"", text));
    EXPECT_EQ(closed.EnumValueName(index), nullptr);
    EXPECT_FALSE(child.OpenSub(closed, u"x"));
    // Nothing else of the system registry exists here.
    EXPECT_FALSE(key.Create(HKEY_CLASSES_ROOT, u"Tarvon.Document.1\\shell\\open\\command"));
    EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ODBC\\ODBCINST.INI"));
    EXPECT_FALSE(key.Create(HKEY_CURRENT_USER, u"Software\\Other"));
    EXPECT_FALSE(key.Create(HKEY_CURRENT_USER, u"Software\\TarvonX"));
}

TEST_F(SettingsTest, FailedWritesAreReportedAndLogged) {
    std::filesystem::remove(m_folder.Native("config"));
    WriteBytes(m_folder.Native("config"), "a file where the folder should be");
    ChooseRegistry();
    SLogRecorder log;
    EXPECT_FALSE(WriteOptionInt(u"Editor", u"KeepTabs", 1));
    EXPECT_THAT(Utf16ToUtf8(GetLastSettingsError().View()), HasSubstr("settings folder"));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].level, kLogError);
    EXPECT_THAT(Utf16ToUtf8(log.events[0].text), HasSubstr("Failed to save settings: "));
    EXPECT_EQ(ReadOptionInt(u"Editor", u"KeepTabs", -1), -1);
    EXPECT_EQ(ReadBytes(m_folder.Native("config")), "a file where the folder should be");

    unlink(m_folder.Native("config").c_str());
    EXPECT_TRUE(WriteOptionInt(u"Editor", u"KeepTabs", 1));
    EXPECT_TRUE(GetLastSettingsError().IsEmpty());
}

TEST_F(SettingsTest, GarbageInTheStoreIsLoggedAndSkipped) {
    WriteBytes(m_folder.Native("config/settings.txt"), "[Options\\Editor]\n\"KeepTabs\" = dword:1\nnonsense\n");
    SLogRecorder log;
    ChooseRegistry();
    EXPECT_EQ(ReadOptionInt(u"Editor", u"KeepTabs", 0), 1);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].level, kLogWarning);
    EXPECT_THAT(Utf16ToUtf8(log.events[0].text), HasSubstr("line 3 skipped"));
}

// Strings come back by value: a reader on one thread keeps its text whatever
// other threads read or write meanwhile.
TEST_F(SettingsTest, ThreadsReadOptionsWhileOneWrites) {
    constexpr int kWrites = 30;
    constexpr int kReaders = 3;
    ChooseRegistry();
    WriteOptionString(u"General", u"Text", u"value-0");
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int reader_idx = 0; reader_idx < kReaders; ++reader_idx) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire)) {
                const CString first = ReadOptionString(u"General", u"Text");
                const CString second = ReadOptionString(nullptr, u"Other");
                if (!first.View().starts_with(u"value-") || !second.IsEmpty()) {
                    faults.fetch_add(1);
                }
            }
        });
    }
    for (int write_idx = 1; write_idx <= kWrites; ++write_idx) {
        const std::u16string text = u"value-" + Utf8ToUtf16(std::to_string(write_idx));
        ASSERT_TRUE(WriteOptionString(u"General", u"Text", text.c_str()));
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(ReadOptionString(u"General", u"Text"), u"value-30");
}

} // namespace
