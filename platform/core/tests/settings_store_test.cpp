/*
 * Exercises a settings store that keeps values under section and key names in one of two file
 * formats: a registry-like text that preserves value types, and an INI file that gives text back.
 * Tests plant raw bytes in a temporary folder or write through one store, then open a second store
 * on the same path or compare the file byte for byte, so they judge what reached the disk. Other
 * tests force refusals and failed writes and check that the earlier file and values survive. A
 * replaceable write hook, shared by the tests, simulates a full disk.
 */
#include "platform/core/settings_store.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/atomic_file.h"
#include "platform/core/text_convert.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using EKind = KSettingsStore::EKind;

// GoogleTest builds a new fixture object for each test, so no test sees files that another one
// left in its folder.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder.
        ASSERT_FALSE(m_folder.Root().empty());
    }
    void TearDown() override {
        // The hook outlives the fixture. A failed ASSERT leaves a test body early, past its own
        // reset, and without this line later tests would go on failing their writes.
        SetAtomicFileWriteHookForTesting(nullptr);
    }

    // The names differ, so a test that loops over both kinds in one folder does not have one store
    // reading the other's file.
    static const char* FileName(EKind kind) {
        return kind == EKind::Ini ? "Tarvon.ini" : "config/settings.txt";
    }

    STempFolder m_folder{"tw_settings_"};
};

// Has the form of write(2) and fails as a full disk does: -1 with errno set, which the store must
// carry into its error text.
ssize_t FailingWrite(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

// What the INI store gives back for a typed value: its text form.
SSettingsValue AsIniText(const SSettingsValue& value) {
    switch (value.type) {
    case ESettingsValueType::Dword:
        // The number is shown as signed: a Dword made from -8 holds 4294967288, but the INI text
        // is "-8".
        return SSettingsValue::String(Utf8ToUtf16(std::to_string(static_cast<std::int32_t>(value.number))));
    case ESettingsValueType::Binary: {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint8_t byte : value.bytes) {
            // The high half of each byte comes first, so the bytes 00 FF 10 7F become "00ff107f".
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
        return SSettingsValue::String(Utf8ToUtf16(hex));
    }
    case ESettingsValueType::String:
        break;
    }
    return value;
}

TEST_F(SettingsStoreTest, ValuesWrittenThenReadAreEqualInBothStores) {
    struct RoundTripCase {
        const char* name;
        std::u16string section;
        std::u16string key;
        SSettingsValue value;
    };
    const std::uint8_t blob[] = {0x00, 0xFF, 0x10, 0x7F};
    // Most of these values hold something the file formats use themselves or could lose:
    // separators, line breaks, blanks at the edges, quotes and backslashes. The look-alike case is
    // the four characters backslash, r, backslash, n, and must not come back as a real line break.
    const RoundTripCase cases[] = {
        {"plain_text", u"Options\\Editor", u"EditorFont", SSettingsValue::String(u"10,Courier,400")},
        {"equals_semicolon_non_ascii", u"Main\\14", u"server one",
         SSettingsValue::String(u"db=a;user=b;Gr\u00FC\u00DFe \u65E5\u672C \U0001D11E")},
        {"dword", u"Options\\Results", u"HotTrack", SSettingsValue::Dword(1)},
        {"negative_int", u"Windows\\MainFrame", u"Left", SSettingsValue::Dword(static_cast<DWORD>(-8))},
        {"binary", u"Setup", u"Blob", SSettingsValue::Binary(blob)},
        {"line_breaks", u"Options\\Hive", u"ODBCDrivers", SSettingsValue::String(u"a;\r\nb;\r\nc\n")},
        {"blank_edges", u"Options\\Scripting", u"FieldDelimiter", SSettingsValue::String(u" \t")},
        {"tab_only", u"Options\\Scripting", u"Tab", SSettingsValue::String(u"\t")},
        {"wrapped_in_quotes", u"Options\\General", u"Quoted", SSettingsValue::String(u"\"x\"")},
        {"escape_look_alike", u"Options\\Scripting", u"RowDelimiter", SSettingsValue::String(u"\\r\\n")},
        {"backslashes_and_quotes", u"Options\\General", u"Path", SSettingsValue::String(u"\" C:\\new\\ \"")},
        {"control_and_lone_surrogate", u"Options\\General", u"Odd", SSettingsValue::String(u"a\x01z\xD800")},
        {"empty", u"Options\\General", u"Empty", SSettingsValue::String(u"")},
        {"at_sign_key", u"Main", u"@", SSettingsValue::String(u"unnamed in INI")},
    };
    for (const EKind kind : {EKind::Registry, EKind::Ini}) {
        fs::create_directories(m_folder.Dir() / "config");
        const std::u16string path = m_folder.Path(FileName(kind));
        {
            // This store is gone before the next one opens, so the values read below can come only
            // from the file.
            KSettingsStore store(kind, path);
            for (const RoundTripCase& c : cases) {
                std::u16string error;
                EXPECT_TRUE(store.SetValue(c.section, c.key, c.value, &error)) << c.name << ": " << Utf16ToUtf8(error);
            }
        }
        KSettingsStore reread(kind, path);
        for (const RoundTripCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == EKind::Ini ? " (INI)" : " (registry)"));
            // The lone surrogate cannot pass through UTF-8; the INI store
            // keeps the rest of the text.
            if (kind == EKind::Ini && std::string(c.name) == "control_and_lone_surrogate") {
                EXPECT_EQ(reread.GetValue(c.section, c.key), SSettingsValue::String(u"a\x01z\xFFFD"));
                continue;
            }
            // The registry store must return the same type as well as the same content; the INI
            // store returns a string in each case.
            const SSettingsValue expected = kind == EKind::Ini ? AsIniText(c.value) : c.value;
            EXPECT_EQ(reread.GetValue(c.section, c.key), expected);
            // One more letter on the key must find nothing, which shows that names are compared
            // whole and not by prefix.
            EXPECT_EQ(reread.GetValue(c.section, c.key + u"x"), std::nullopt);
        }
    }
}

TEST_F(SettingsStoreTest, RegistryStoreKeepsUnnamedAndNamedAtApartAndMatchesIgnoringCase) {
    KSettingsStore store(EKind::Registry, m_folder.Path("settings.txt"));
    // An empty key means the section's unnamed value, while "@" is an ordinary name here. The file
    // can tell them apart because it writes the unnamed one as a bare @ and puts names in quotes.
    ASSERT_TRUE(store.SetValue(u"Main", u"", SSettingsValue::String(u"unnamed")));
    ASSERT_TRUE(store.SetValue(u"Main", u"@", SSettingsValue::String(u"named")));
    // The trailing backslash here and the leading one in the lookup below are both ignored, so the
    // two spellings reach one section.
    ASSERT_TRUE(store.SetValue(u"Windows\\", u"Left", SSettingsValue::Dword(5)));

    KSettingsStore reread(EKind::Registry, m_folder.Path("settings.txt"));
    EXPECT_EQ(reread.GetValue(u"MAIN", u""), SSettingsValue::String(u"unnamed"));
    EXPECT_EQ(reread.GetValue(u"main", u"@"), SSettingsValue::String(u"named"));
    EXPECT_EQ(reread.GetValue(u"\\windows", u"LEFT"), SSettingsValue::Dword(5));
    // The unnamed value is left out of the list of names, although it exists.
    EXPECT_THAT(reread.ListValueNames(u"Main"), ::testing::ElementsAre(u"@"));
}

TEST_F(SettingsStoreTest, RegistryFileHoldsExactlyTheWrittenValues) {
    KSettingsStore store(EKind::Registry, m_folder.Path("config/settings.txt"));
    const std::uint8_t bytes[] = {0xAB, 0x01};
    ASSERT_TRUE(store.SetValue(u"Options\\Editor", u"KeepTabs", SSettingsValue::Dword(1)));
    ASSERT_TRUE(store.SetValue(u"Main", u"LastServerType", SSettingsValue::Dword(0xFFFFFFFF)));
    ASSERT_TRUE(store.SetValue(u"options\\editor", u"EditorFont", SSettingsValue::String(u"10,Courier,400")));
    ASSERT_TRUE(store.SetValue(u"Main", u"", SSettingsValue::String(u"a \"b\"\tc\\d\r\n\u00E9")));
    ASSERT_TRUE(store.SetValue(u"Main\\14", u"srv=1", SSettingsValue::Binary(bytes)));
    // This replaces the value written first, since names match in any case. The entry keeps its
    // place and its first spelling, KeepTabs, as the file text below shows.
    ASSERT_TRUE(store.SetValue(u"Options\\Editor", u"KEEPTABS", SSettingsValue::Dword(0)));
    ASSERT_TRUE(store.DeleteValue(u"Main", u"LastServerType"));
    // A section without values must survive in the file, as a header line alone.
    ASSERT_TRUE(store.CreateSection(u"Theme\\Dark"));

    // Sections and values stand in the order in which they were first written, not sorted. Inside
    // quotes the quote, backslash, tab and line breaks are escaped, while the accented letter goes
    // out as its two UTF-8 bytes. A dword takes eight hexadecimal digits.
    EXPECT_EQ(m_folder.Read("config/settings.txt"),
              "# Tarvon settings: [key] lines, each followed by its values as\n"
              "# \"name\" = sz:\"text\", dword:0000002a or binary:00ff; @ is the key's unnamed value.\n"
              "\n"
              "[Options\\Editor]\n"
              "\"KeepTabs\" = dword:00000000\n"
              "\"EditorFont\" = sz:\"10,Courier,400\"\n"
              "\n"
              "[Main]\n"
              "@ = sz:\"a \\\"b\\\"\\tc\\\\d\\r\\n\xC3\xA9\"\n"
              "\n"
              "[Main\\14]\n"
              "\"srv=1\" = binary:ab01\n"
              "\n"
              "[Theme\\Dark]\n");
    struct stat info {};
    ASSERT_EQ(::stat(m_folder.Native("config/settings.txt").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: only the owner may read or
    // write the settings.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_folder.Native("config").c_str(), &info), 0);
    // The test does not create this folder itself, so the mode is the one the store gives to a
    // folder it makes.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Only direct children are listed, by their last name. Options and Theme have no header of
    // their own; they exist because a deeper path runs through them.
    EXPECT_THAT(store.ListSubSections(u""), ::testing::ElementsAre(u"Options", u"Main", u"Theme"));
    EXPECT_THAT(store.ListSubSections(u"Main"), ::testing::ElementsAre(u"14"));
    EXPECT_TRUE(store.SectionExists(u"theme"));
}

TEST_F(SettingsStoreTest, IniWritesChangeOnlyTheirLinesAndKeepComments) {
    // The file mixes CRLF line ends, comments, blanks around an equals sign and a line that is no
    // value, all of which must come through the writes below.
    m_folder.Put("Tarvon.ini", "; portable settings\r\n"
                               "[Options\\Editor]\r\n"
                               "KeepTabs = 1\r\n"
                               "; the font\r\n"
                               "\r\n"
                               "[Main]\r\n"
                               "junk without equals\r\n"
                               "@=old\r\n");
    KSettingsStore store(EKind::Ini, m_folder.Path("Tarvon.ini"));
    // Only the text after the equals sign changes: the line keeps its spelling and its blanks and
    // becomes "KeepTabs = 0".
    ASSERT_TRUE(store.SetValue(u"options\\editor", u"keeptabs", SSettingsValue::Dword(0)));
    // A new key goes right after the last value line of its section, ahead of the comment and the
    // blank line that follow, and is written without blanks around the equals sign.
    ASSERT_TRUE(store.SetValue(u"Options\\Editor", u"EditorFont", SSettingsValue::String(u"10,Courier,400")));
    // A line break would split the entry in two, so the value is stored in quotes with the break
    // escaped. In an INI file "@" is a key like others.
    ASSERT_TRUE(store.SetValue(u"Main", u"@", SSettingsValue::String(u"two\nlines")));
    ASSERT_TRUE(store.SetValue(u"Main\\14", u"srv", SSettingsValue::String(u"db,user,,0")));
    ASSERT_TRUE(store.CreateSection(u"Empty"));
    // Deleting a value that is not there counts as success and changes nothing.
    ASSERT_TRUE(store.DeleteValue(u"Main\\14", u"missing"));

    EXPECT_EQ(m_folder.Read("Tarvon.ini"), "; portable settings\r\n"
                                           "[Options\\Editor]\r\n"
                                           "KeepTabs = 0\r\n"
                                           "EditorFont=10,Courier,400\r\n"
                                           "; the font\r\n"
                                           "\r\n"
                                           "[Main]\r\n"
                                           "junk without equals\r\n"
                                           "@=\"two\\nlines\"\r\n"
                                           "[Main\\14]\r\n"
                                           "srv=db,user,,0\r\n"
                                           "[Empty]\r\n");
    // The line without an equals sign stays in the file but is not reported as a value.
    EXPECT_THAT(store.ListValueNames(u"MAIN"), ::testing::ElementsAre(u"@"));
}

TEST_F(SettingsStoreTest, IniFileKeepsItsEncoding) {
    struct EncodingCase {
        const char* name;
        std::string before;
        std::u16string value; // of [S] k before the write
        std::string after;    // after writing k = "\u00E9"
    };
    // The UTF-16 texts hold zero bytes, so their length is given: a two-byte mark and eight units
    // of two bytes make 18. In the ANSI case a lone E9 byte is not valid UTF-8, so the file is
    // read as single-byte text and the new value is written as that one byte again.
    const EncodingCase cases[] = {
        {"utf16le_with_bom", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0\n\0", 18), u"\u00E9",
         std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0\n\0", 18)},
        {"utf8_bom", "\xEF\xBB\xBF[S]\nk=\xC3\xA9\n", u"\u00E9", "\xEF\xBB\xBF[S]\nk=\xC3\xA9\n"},
        {"ansi_stays_ansi", "[S]\nk=\xE9t\xE9\n", u"\u00E9t\u00E9", "[S]\nk=\xE9\n"},
        {"utf16be_with_bom", std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0x\0\n", 18), u"x",
         std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE9\0\n", 18)},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.Put("Tarvon.ini", c.before);
        KSettingsStore store(EKind::Ini, m_folder.Path("Tarvon.ini"));
        // Reading comes first, to show that the encoding was recognised before the write has to
        // keep it.
        EXPECT_EQ(store.GetValue(u"S", u"k"), SSettingsValue::String(c.value));
        ASSERT_TRUE(store.SetValue(u"S", u"k", SSettingsValue::String(u"\u00E9")));
        EXPECT_EQ(m_folder.Read("Tarvon.ini"), c.after);
    }
}

// Each file is read, written (a new section, which touches no line of it)
// and read again: every value stays, and the bytes of the file stay as they
// were, the new lines following them in the file's encoding.
TEST_F(SettingsStoreTest, IniValuesAndBytesSurviveAReadAndAWrite) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string name_value;
        std::u16string city_value;
        std::string added; // the bytes the write appends
        const char* warning;
    };
    // The s suffix keeps the zero bytes inside the literal. The city is a surrogate pair in
    // little-endian order: 3D D8 00 DE is D83D DE00, which is U+1F600.
    const std::string utf16 = "\xFF\xFE[\0S\0]\0\r\0\n\0n\0a\0m\0e\0=\0j\0o\0s\0\xE9\0\r\0\n\0"
                              "c\0i\0t\0y\0=\0\x3D\xD8\x00\xDE\r\0\n\0"s;
    // The added lines follow the file's own line ends, CRLF or LF. A file without a final break
    // gets one first, or the new header would join the last line. In Windows-1252 the byte 80 is
    // the euro sign. In the UTF-16 case \000 takes all three octal digits, which leaves the 1
    // after it as a character.
    const Case kCases[] = {
        {"utf8", "[S]\nname=jos\xC3\xA9\ncity=M\xC3\xBCnchen\n", u"jos\u00E9", u"M\u00FCnchen", "[Added]\nn=1\n",
         nullptr},
        {"windows_1252", "[S]\r\nname=jos\xE9\r\ncity=M\xFCnchen\x80\r\n", u"jos\u00E9", u"M\u00FCnchen\u20AC",
         "[Added]\r\nn=1\r\n", nullptr},
        // Mostly UTF-8: the stray byte alone becomes U+FFFD, and its line
        // keeps the byte while it is not written.
        {"utf8_one_stray_byte", "[S]\nname=jos\xC3\xA9\ncity=M\x97nchen\n", u"jos\u00E9", u"M\uFFFDnchen",
         "[Added]\nn=1\n", "line 3: bytes that are not UTF-8 are read as U+FFFD"},
        {"utf8_signature_no_final_break", "\xEF\xBB\xBF[S]\nname=jos\xC3\xA9\ncity=x", u"jos\u00E9", u"x",
         "\n[Added]\nn=1\n", nullptr},
        {"utf16le_signature", utf16, u"jos\u00E9", u"\U0001F600", "[\0A\0d\0d\0e\0d\0]\0\r\0\n\0n\0=\0001\0\r\0\n\0"s,
         nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_folder.Put("Tarvon.ini", c.bytes);
        std::vector<std::string> warnings;
        {
            KSettingsStore store(EKind::Ini, m_folder.Path("Tarvon.ini"),
                                 [&](std::u16string_view message) { warnings.push_back(Utf16ToUtf8(message)); });
            EXPECT_EQ(store.GetValue(u"S", u"name"), SSettingsValue::String(c.name_value));
            EXPECT_EQ(store.GetValue(u"S", u"city"), SSettingsValue::String(c.city_value));
            // Writing the value that is already there must leave its line as it was, byte for
            // byte.
            ASSERT_TRUE(store.SetValue(u"S", u"name", SSettingsValue::String(c.name_value)));
            ASSERT_TRUE(store.SetValue(u"Added", u"n", SSettingsValue::String(u"1")));
        }
        // The old bytes must be an exact prefix of the new file, including the stray byte 97 that
        // was read as U+FFFD.
        EXPECT_EQ(m_folder.Read("Tarvon.ini"), c.bytes + c.added);
        if (c.warning == nullptr) {
            EXPECT_THAT(warnings, ::testing::IsEmpty());
        } else {
            // One matcher in ElementsAre demands exactly one warning over the load and both writes
            // together.
            EXPECT_THAT(warnings, ::testing::ElementsAre(::testing::HasSubstr(c.warning)));
        }
        KSettingsStore again(EKind::Ini, m_folder.Path("Tarvon.ini"));
        EXPECT_EQ(again.GetValue(u"S", u"name"), SSettingsValue::String(c.name_value));
        EXPECT_EQ(again.GetValue(u"S", u"city"), SSettingsValue::String(c.city_value));
        EXPECT_EQ(again.GetValue(u"Added", u"n"), SSettingsValue::String(u"1"));
    }
}

// A write that would make the file read back differently turns the whole
// file into UTF-8, which reads back as the same values, and says so.
TEST_F(SettingsStoreTest, IniBecomesUtf8WhereItsEncodingCouldNotReadBackTheValues) {
    struct Case {
        const char* name;
        std::string before;
        std::u16string key;
        std::u16string value;
        std::string after;
        const char* warning;
    };
    // In the first case the byte 97 is an em dash in Windows-1252, and that encoding has no place
    // for the new character, so both are written as UTF-8. In the second, the write removes the
    // only valid UTF-8 sequence. The lone 97 left behind would make the file read as Windows-1252
    // and turn U+FFFD into an em dash, so U+FFFD itself is stored.
    const Case kCases[] = {
        {"windows_1252_given_a_character_it_cannot_hold", "[S]\nk=jos\xE9\nodd=\x97\n", u"k", u"\u65E5",
         "[S]\nk=\xE6\x97\xA5\nodd=\xE2\x80\x94\n", "now written as UTF-8"},
        {"stray_byte_outnumbers_the_utf8_left", "[S]\nk=jos\xC3\xA9\nodd=\x97\n", u"k", u"x",
         "[S]\nk=x\nodd=\xEF\xBF\xBD\n", "now written as U+FFFD"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_folder.Put("Tarvon.ini", c.before);
        std::vector<std::u16string> before;
        std::vector<std::string> warnings;
        {
            KSettingsStore store(EKind::Ini, m_folder.Path("Tarvon.ini"),
                                 [&](std::u16string_view message) { warnings.push_back(Utf16ToUtf8(message)); });
            // Whatever this key reads as now is the value that must still be read after the
            // conversion.
            const std::optional<SSettingsValue> odd = store.GetValue(u"S", u"odd");
            ASSERT_TRUE(odd.has_value());
            // Loading may already have warned about the stray byte; clearing the list leaves only
            // what the write reports.
            warnings.clear();
            ASSERT_TRUE(store.SetValue(u"S", c.key, SSettingsValue::String(c.value)));
            EXPECT_EQ(m_folder.Read("Tarvon.ini"), c.after);
            EXPECT_THAT(warnings, ::testing::ElementsAre(::testing::HasSubstr(c.warning)));
            KSettingsStore again(EKind::Ini, m_folder.Path("Tarvon.ini"));
            EXPECT_EQ(again.GetValue(u"S", c.key), SSettingsValue::String(c.value));
            EXPECT_EQ(again.GetValue(u"S", u"odd"), odd);
        }
    }
}

TEST_F(SettingsStoreTest, IniRefusesNamesItCannotHold) {
    m_folder.Put("Tarvon.ini", "[S]\nk=v\n");
    KSettingsStore store(EKind::Ini, m_folder.Path("Tarvon.ini"));
    // Each of these would be read back as something else: an equals sign ends the key early, a
    // break splits the line, a bracket starts a section, a semicolon starts a comment, and a
    // leading blank is not part of a key.
    const std::u16string bad_keys[] = {u"a=b", u"two\nlines", u"[x", u";x", u" padded", u""};
    for (const std::u16string& key : bad_keys) {
        SCOPED_TRACE(Utf16ToUtf8(key));
        std::u16string error;
        EXPECT_FALSE(store.SetValue(u"S", key, SSettingsValue::String(u"v"), &error));
        EXPECT_THAT(Utf16ToUtf8(error), ::testing::HasSubstr("cannot be stored"));
    }
    // The bracket would close the section header after S.
    EXPECT_FALSE(store.SetValue(u"S]x", u"k", SSettingsValue::String(u"v")));
    EXPECT_EQ(m_folder.Read("Tarvon.ini"), "[S]\nk=v\n");
}

TEST_F(SettingsStoreTest, GarbageLinesAreSkippedAndReported) {
    // Good and damaged lines alternate, so a fault in one must not cost the next. The bytes on the
    // third line from the end of the damaged run are not UTF-8 at all, and the last lines use CRLF
    // where the others use LF.
    m_folder.Put("settings.txt", "# comment\n"
                                 "\"orphan\" = dword:1\n"
                                 "[Main]\n"
                                 "\"LastServerType\" = dword:0000000e\n"
                                 "this is not a value\n"
                                 "\"bad dword\" = dword:xyz\n"
                                 "\"unterminated = sz:\"abc\n"
                                 "\"odd binary\" = binary:abc\n"
                                 "\"bad escape\" = sz:\"\\q\"\n"
                                 "\xFF\xFE\x01 binary junk\n"
                                 "[Options\\Editor\n"
                                 "   \"Name\"\t=\tsz:\"Gr\xFCn \xC3\xA9\"   \n"
                                 "[Options\\Editor]\r\n"
                                 "\"KeepTabs\" = dword:1\r\n"
                                 "\"Trailing\" = sz:\"x\" junk\n");
    std::vector<std::string> warnings;
    {
        KSettingsStore store(EKind::Registry, m_folder.Path("settings.txt"),
                             [&](std::u16string_view message) { warnings.push_back(Utf16ToUtf8(message)); });
        // The digits are hexadecimal, so 0000000e is 14.
        EXPECT_EQ(store.GetValue(u"Main", u"LastServerType"), SSettingsValue::Dword(14));
        // An invalid UTF-8 byte inside a value becomes U+FFFD; the value stays.
        EXPECT_EQ(store.GetValue(u"Main", u"Name"), SSettingsValue::String(u"Gr\xFFFDn \u00E9"));
        // A dword with fewer than eight digits is accepted, and so is a CRLF line end.
        EXPECT_EQ(store.GetValue(u"Options\\Editor", u"KeepTabs"), SSettingsValue::Dword(1));
        EXPECT_EQ(store.GetValue(u"Main", u"bad dword"), std::nullopt);
        ASSERT_TRUE(store.SetValue(u"Main", u"Added", SSettingsValue::Dword(2)));
    }
    EXPECT_EQ(warnings.size(), 9u);
    EXPECT_THAT(warnings.front(), ::testing::HasSubstr("line 2 skipped"));
    // The write has replaced the file without its damaged lines, so any warning while reading it
    // again is a failure.
    KSettingsStore reread(EKind::Registry, m_folder.Path("settings.txt"),
                          [&](std::u16string_view message) { ADD_FAILURE() << Utf16ToUtf8(message); });
    // Name belongs to Main because the header without its closing bracket was skipped and did not
    // start a new section.
    EXPECT_THAT(reread.ListValueNames(u"Main"), ::testing::ElementsAre(u"LastServerType", u"Name", u"Added"));
    EXPECT_EQ(reread.GetValue(u"Options\\Editor", u"KeepTabs"), SSettingsValue::Dword(1));
}

TEST_F(SettingsStoreTest, FailedWriteLeavesFileAndValuesAsTheyWere) {
    for (const EKind kind : {EKind::Registry, EKind::Ini}) {
        SCOPED_TRACE(kind == EKind::Ini ? "INI" : "registry");
        fs::create_directories(m_folder.Dir() / "config");
        KSettingsStore store(kind, m_folder.Path(FileName(kind)));
        // This write has to succeed before the hook is set, to leave an old value that the
        // failures could damage.
        ASSERT_TRUE(store.SetValue(u"Main", u"kept", SSettingsValue::String(u"old")));
        const std::string before = m_folder.Read(FileName(kind));
        // The folder listing is kept as well as the file's bytes, so that a temporary file left by
        // a failed write shows up.
        const std::vector<std::string> names_before = m_folder.Tree();

        SetAtomicFileWriteHookForTesting(FailingWrite);
        std::u16string error;
        EXPECT_FALSE(store.SetValue(u"Main", u"kept", SSettingsValue::String(u"new"), &error));
        EXPECT_THAT(Utf16ToUtf8(error), ::testing::HasSubstr("No space left"));
        EXPECT_FALSE(store.SetValue(u"Main", u"added", SSettingsValue::String(u"x")));

        // A batch that cannot be saved undoes all of its writes.
        store.BeginBatch();
        // Inside a batch a write changes only the values in memory and succeeds in spite of the
        // hook. The failure appears when EndBatch saves them.
        EXPECT_TRUE(store.SetValue(u"Main", u"kept", SSettingsValue::String(u"batch")));
        EXPECT_TRUE(store.SetValue(u"Other", u"added", SSettingsValue::String(u"batch")));
        EXPECT_FALSE(store.EndBatch(&error));
        // Removed here and not only in TearDown, because the next pass of the loop starts with a
        // write that must succeed.
        SetAtomicFileWriteHookForTesting(nullptr);

        EXPECT_EQ(m_folder.Read(FileName(kind)), before);
        EXPECT_EQ(m_folder.Tree(), names_before);
        EXPECT_EQ(store.GetValue(u"Main", u"kept"), SSettingsValue::String(u"old"));
        EXPECT_EQ(store.GetValue(u"Main", u"added"), std::nullopt);
        // Undoing the batch must also remove the section that it created, not just the value in
        // it.
        EXPECT_FALSE(store.SectionExists(u"Other"));
    }
}

TEST_F(SettingsStoreTest, ConfigFolderBlockedByAFileReportsTheError) {
    // A plain file stands where the path needs a folder, so the folders for the store cannot be
    // made.
    m_folder.Put("config", "I am a file");
    KSettingsStore store(EKind::Registry, m_folder.Path("config/Tarvon/settings.txt"));
    std::u16string error;
    EXPECT_FALSE(store.SetValue(u"Main", u"k", SSettingsValue::Dword(1), &error));
    EXPECT_THAT(Utf16ToUtf8(error), ::testing::HasSubstr("settings folder"));
    EXPECT_EQ(m_folder.Read("config"), "I am a file");
    // The value that could not be saved must not stay readable in memory either.
    EXPECT_EQ(store.GetValue(u"Main", u"k"), std::nullopt);
}

TEST_F(SettingsStoreTest, UnreadableFileIsNeverReplaced) {
    // A folder in the file's place cannot be read as a file even by root, whom permission bits
    // would not stop.
    fs::create_directories(m_folder.Dir() / "settings.txt" / "inside");
    std::vector<std::string> warnings;
    KSettingsStore store(EKind::Registry, m_folder.Path("settings.txt"),
                         [&](std::u16string_view message) { warnings.push_back(Utf16ToUtf8(message)); });
    EXPECT_FALSE(store.GetLoadError().empty());
    ASSERT_EQ(warnings.size(), 1u);
    std::u16string error;
    EXPECT_FALSE(store.SetValue(u"Main", u"k", SSettingsValue::Dword(1), &error));
    // The store does not know what the path holds, so saving would replace content it has not
    // seen. It refuses instead.
    EXPECT_THAT(Utf16ToUtf8(error), ::testing::HasSubstr("cannot be read"));
    EXPECT_TRUE(fs::is_directory(m_folder.Dir() / "settings.txt" / "inside"));
}

// A FIFO in the store file's place is refused at once, not waited on for a
// writer, and never replaced.
TEST_F(SettingsStoreTest, FifoInThePlaceOfTheFileIsRefusedWithoutWaiting) {
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // store that waited would hang the test.
    ASSERT_EQ(::mkfifo(m_folder.Native("settings.txt").c_str(), 0600), 0);
    KSettingsStore store(EKind::Registry, m_folder.Path("settings.txt"));
    EXPECT_THAT(Utf16ToUtf8(store.GetLoadError()), ::testing::HasSubstr("cannot be read"));
    std::u16string error;
    EXPECT_FALSE(store.SetValue(u"Main", u"k", SSettingsValue::Dword(1), &error));
    EXPECT_EQ(fs::status(m_folder.Dir() / "settings.txt").type(), fs::file_type::fifo);
}

// A store file whose status says it is empty and whose reading never ends
// (a file of /proc linked in its place) is read up to the limit and refused
// as too large, and never replaced.
TEST_F(SettingsStoreTest, FileThatNeverEndsIsRefusedAtTheLimit) {
    fs::create_symlink("/proc/self/pagemap", m_folder.Dir() / "settings.txt");
    KSettingsStore store(EKind::Registry, m_folder.Path("settings.txt"));
    // The expected words come from strerror, so the test does not depend on how the C library
    // phrases the error.
    EXPECT_THAT(Utf16ToUtf8(store.GetLoadError()), ::testing::HasSubstr(std::strerror(EFBIG)));
    std::u16string error;
    EXPECT_FALSE(store.SetValue(u"Main", u"k", SSettingsValue::Dword(1), &error));
    // is_symlink looks at the link and not at its target, so this fails if a save had put a
    // regular file in its place.
    EXPECT_TRUE(fs::is_symlink(m_folder.Dir() / "settings.txt"));
}

TEST_F(SettingsStoreTest, WritesOfTwoStoresOnOneFileDoNotUndoEachOther) {
    // Both stores are opened before the first write, so neither has seen the other's values when
    // it starts.
    KSettingsStore first(EKind::Registry, m_folder.Path("settings.txt"));
    KSettingsStore second(EKind::Registry, m_folder.Path("settings.txt"));
    ASSERT_TRUE(first.SetValue(u"Main", u"a", SSettingsValue::Dword(1)));
    // The second store must take in "a" from the file before it saves; writing out just what it
    // knew at the start would drop it. The next line asks the same of the first store for "b".
    ASSERT_TRUE(second.SetValue(u"Main", u"b", SSettingsValue::Dword(2)));
    ASSERT_TRUE(first.SetValue(u"Main", u"c", SSettingsValue::Dword(3)));

    KSettingsStore reread(EKind::Registry, m_folder.Path("settings.txt"));
    EXPECT_THAT(reread.ListValueNames(u"Main"), ::testing::ElementsAre(u"a", u"b", u"c"));
}

// Readers must only ever see whole writes, in order: each value a reader
// sees is one the writer wrote, never older than one it saw before.
TEST_F(SettingsStoreTest, ConcurrentReadersSeeWholeWritesInOrder) {
    constexpr int kWrites = 50;
    constexpr int kReaders = 4;
    for (const EKind kind : {EKind::Registry, EKind::Ini}) {
        SCOPED_TRACE(kind == EKind::Ini ? "INI" : "registry");
        fs::create_directories(m_folder.Dir() / "config");
        KSettingsStore store(kind, m_folder.Path(FileName(kind)));
        // The value must exist before the readers start, because they count a missing one as a
        // fault.
        ASSERT_TRUE(store.SetValue(u"Main", u"count", SSettingsValue::String(u"0")));
        std::atomic<bool> done{false};
        std::atomic<int> faults{0};
        std::vector<std::thread> readers;
        for (int reader_idx = 0; reader_idx < kReaders; ++reader_idx) {
            readers.emplace_back([&] {
                // Each reader keeps its own last value, since order is promised to each thread and
                // not between threads.
                int last_seen = 0;
                while (!done.load(std::memory_order_acquire)) {
                    const auto count = store.GetValue(u"Main", u"count");
                    const auto names = store.ListValueNames(u"Main");
                    // A missing value becomes -1, which is below any last_seen and so is counted
                    // as a fault.
                    const int seen = count ? std::stoi(Utf16ToUtf8(count->text)) : -1;
                    // The name "count" was written first and must stay in front, also after
                    // "other" has been added.
                    if (seen < last_seen || seen > kWrites || names.empty() || names.front() != u"count") {
                        faults.fetch_add(1);
                    }
                    last_seen = seen;
                }
            });
        }
        for (int write_idx = 1; write_idx <= kWrites; ++write_idx) {
            const std::u16string text = Utf8ToUtf16(std::to_string(write_idx));
            // Even numbers are written directly and odd ones in a batch with a second value, so
            // readers meet both ways of saving.
            if (write_idx % 2 == 0) {
                ASSERT_TRUE(store.SetValue(u"Main", u"count", SSettingsValue::String(text)));
                continue;
            }
            store.BeginBatch();
            ASSERT_TRUE(store.SetValue(u"Main", u"count", SSettingsValue::String(text)));
            ASSERT_TRUE(store.SetValue(u"Main", u"other", SSettingsValue::String(text)));
            ASSERT_TRUE(store.EndBatch());
        }
        // The release store pairs with the acquire load in the readers' loop and ends it. The
        // faults are read only after the threads are joined.
        done.store(true, std::memory_order_release);
        for (std::thread& reader : readers) {
            reader.join();
        }
        EXPECT_EQ(faults.load(), 0);
        // A new store reads the file itself, which must hold the last write, 50, and not just the
        // memory of the store that wrote it.
        EXPECT_EQ(KSettingsStore(kind, m_folder.Path(FileName(kind))).GetValue(u"Main", u"count"),
                  SSettingsValue::String(Utf8ToUtf16(std::to_string(kWrites))));
    }
}

} // namespace
