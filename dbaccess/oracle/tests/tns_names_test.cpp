// tnsnames.ora: where it is looked for (the search and its log, in temporary
// folders with the environment set for each test) and how its aliases are
// read.

#include "dbaccess/oracle/tns_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dbaccess/tests/log_recorder.h"
#include "platform/core/text_convert.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks two entry points: LoadTnsNames, which searches for the alias file place by place, and
// LoadTnsNamesFile, which reads one given file. The search tests build a client installation in a
// temporary folder, set the environment, run Search and compare the loaded path, the entries and
// the log, whose lines show the order of the places tried. The file tests write bytes to disk and
// compare aliases with their "host:port, service" summaries. In both, the text argument carries
// the path on success and the reason on failure.
constexpr char16_t kNotLocated[] =
    u"Failed to locate TNSNAMES.ORA file.\r\n You still might be able to connect in case of LDAP or NAMESERVER.";

// Summarised as "dbhost:1521, orcl.example.com". It ends with a line break, so an entry appended
// to it starts in the first column, which some of the parse cases depend on.
const std::string kOneEntry = "ORCL =\n"
                              "  (DESCRIPTION =\n"
                              "    (ADDRESS = (PROTOCOL = TCP)(HOST = dbhost)(PORT = 1521))\n"
                              "    (CONNECT_DATA = (SERVICE_NAME = orcl.example.com))\n"
                              "  )\n";

// Standard strings in place of the program's own string type, with a comparison, so that the
// matchers can compare whole entries and print them.
struct SEntry {
    std::u16string name;
    std::u16string description;

    bool operator==(const SEntry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SEntry; without it a failed match would print raw bytes.
void PrintTo(const SEntry& entry, std::ostream* out) {
    *out << "{" << Utf16ToUtf8(entry.name) << ", " << Utf16ToUtf8(entry.description) << "}";
}

// Drops isDsn from the comparison but checks it on the way: an entry read from an alias file must
// not be marked as a DSN.
std::vector<SEntry> Simplify(const std::vector<SDataSourceEntry>& entries) {
    std::vector<SEntry> simple;
    for (const SDataSourceEntry& entry : entries) {
        EXPECT_FALSE(entry.isDsn);
        simple.push_back(SEntry{entry.name.ToStdString(), entry.description.ToStdString()});
    }
    return simple;
}

// Writes the low byte of each unit first, whatever the machine's own byte order: U+00D6 becomes D6
// 00, after the signature FF FE.
std::string Utf16LeWithBom(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A temporary tree and an environment with none of the variables the search
// reads, so the machine's own settings never leak into a test.
class TnsNamesSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        m_environment.Unset("TNS_ADMIN");
        m_environment.Unset("ORACLE_HOME");
        // The default home is the folder of the library the loader finds;
        // an empty folder first keeps a real client out of the search.
        m_environment.Set("LD_LIBRARY_PATH", MakeFolder("empty_library_path"));
    }

    // Makes the folder (and its parents) below the temporary root; its
    // native path.
    std::string MakeFolder(const std::string& relative) {
        std::filesystem::create_directories(m_folder.Dir() / relative);
        return m_folder.Native(relative);
    }
    // Creates the parent folders first, so a test can put a file at any depth in one call. Returns
    // the native path, the form the environment variables and the expected log lines use.
    std::string PutFile(const std::string& relative, const std::string& bytes) {
        MakeFolder(std::filesystem::path(relative).parent_path().string());
        m_folder.Put(relative, bytes);
        return m_folder.Native(relative);
    }
    // A client library file: the search only looks for it.
    std::string MakeClient(const std::string& folder) {
        return PutFile(folder + "/libclntsh.so", "");
    }
    // Gives the log of the whole test so far: Search does not clear it, so after a second search
    // the lines of both are here.
    std::vector<std::u16string> LogTexts() const {
        std::vector<std::u16string> texts;
        for (const SLogRecorder::SEntry& entry : m_log.Entries()) {
            texts.push_back(entry.text);
        }
        return texts;
    }

    // Leaves the file's path or the failure text in m_text. m_entries is not cleared here, so a
    // test that searches twice clears it in between.
    bool Search(const std::string& home) {
        return LoadTnsNames(CStringFromUtf8(home), m_entries, m_text);
    }

    // Declared before m_environment, so the folders are removed only after the object that set
    // variables pointing into them is gone.
    STempFolder m_folder{"tw_tns_"};
    SScopedEnvironment m_environment;
    SLogRecorder m_log;
    std::vector<SDataSourceEntry> m_entries;
    CString m_text;
};

std::u16string U(const std::string& text) {
    return Utf8ToUtf16(text);
}

TEST_F(TnsNamesSearchTest, TnsAdminIsTakenFirstAndNothingElseIsTried) {
    // Every other place holds a file too, with another alias.
    const std::string admin = MakeFolder("Öra'cle admin");
    const std::string file = PutFile("Öra'cle admin/tnsnames.ora", kOneEntry);
    const std::string home = MakeFolder("client/bin");
    MakeClient("client/bin");
    PutFile("client/network/admin/tnsnames.ora", "OTHER=(DESCRIPTION=(HOST=x)(PORT=1))");
    m_environment.Set("ORACLE_HOME", m_folder.Native("client"));
    m_environment.Set("TNS_ADMIN", admin);

    ASSERT_TRUE(Search(home));
    EXPECT_EQ(U(file), m_text.ToStdString());
    EXPECT_THAT(Simplify(m_entries), ::testing::ElementsAre(SEntry{u"ORCL", u"dbhost:1521, orcl.example.com"}));
    // The exact list is what proves that the search stopped: a look at the client folder or at
    // ORACLE_HOME would have added lines.
    EXPECT_THAT(LogTexts(), ::testing::ElementsAre(u"Looking for tnsnames.ora",
                                                   u"Trying environment variable TNS_ADMIN", u"Loading: " + U(file)));
    for (const SLogRecorder::SEntry& entry : m_log.Entries()) {
        EXPECT_EQ(0, entry.level) << Utf16ToUtf8(entry.text);
    }
}

TEST_F(TnsNamesSearchTest, ClientInBinFindsNetworkAdminBesideIt) {
    const std::string home = MakeFolder("client/bin");
    MakeClient("client/bin");
    const std::string file = PutFile("client/network/admin/tnsnames.ora", kOneEntry);
    // TNS_ADMIN is set but leads nowhere. That is logged and the search goes on, unlike a file
    // that exists and cannot be read, which ends it.
    const std::string missing_admin = m_folder.Native("no such folder");
    m_environment.Set("TNS_ADMIN", missing_admin);

    ASSERT_TRUE(Search(home));
    EXPECT_EQ(U(file), m_text.ToStdString());
    EXPECT_EQ(1u, m_entries.size());
    // The trailing slash is part of the prefix, since the log builds its paths directly on it. The
    // parent of client/bin is client/, and network/admin is looked for there, not below bin.
    const std::u16string parent = U(m_folder.Native("client/"));
    EXPECT_THAT(LogTexts(), ::testing::ElementsAre(
                                u"Looking for tnsnames.ora", u"Trying environment variable TNS_ADMIN",
                                u"File referenced by TNS_ADMIN environment variable not found: " + U(missing_admin) +
                                    u"/tnsnames.ora",
                                u"Trying Registry key SOFTWARE\\ORACLE for TNS_ADMIN", u"TNS_ADMIN not set in Registry",
                                u"Trying Oracle Home: " + U(home) + u" " + U(home) + u"/libclntsh.so",
                                u"Trying TNS_ADMIN from: " + U(home) + u"/oracle.key",
                                u"Trying " + parent + u"network/admin/tnsnames.ora directory", u"Loading: " + U(file)));
}

TEST_F(TnsNamesSearchTest, HomeWithTrailingSlashAndOracleKeyStillFindsTheParentsFolder) {
    const std::string home = MakeFolder("client/bin");
    MakeClient("client/bin");
    // The file only has to be noticed: the registry key it names is looked up and reported as not
    // set, and the search moves on to the parent's folders.
    PutFile("client/bin/oracle.key", "SOFTWARE\\ORACLE\\KEY_OraClient19Home1\r\n");
    const std::string file = PutFile("client/network/admin/tnsnames.ora", kOneEntry);

    // The slash must be gone before the parent is taken; otherwise the parent of "client/bin/"
    // could come out as bin itself. The log line looked for below has the home without it.
    ASSERT_TRUE(Search(home + "/"));
    EXPECT_EQ(U(file), m_text.ToStdString());
    const std::vector<std::u16string> log = LogTexts();
    const auto key_line = std::find(log.begin(), log.end(), u"Trying TNS_ADMIN from: " + U(home) + u"/oracle.key");
    // Both checks must stop the test, because the iterator is advanced and then dereferenced.
    ASSERT_NE(log.end(), key_line);
    // The key names a registry key that cannot be read here.
    ASSERT_NE(log.end(), key_line + 1);
    EXPECT_EQ(u"TNS_ADMIN not set in Registry", *(key_line + 1));
}

TEST_F(TnsNamesSearchTest, Net80AndThenOracleHomeVariableAreTriedInTurn) {
    const std::string home = MakeFolder("client/bin");
    MakeClient("client/bin");
    const std::u16string parent = U(m_folder.Native("client/"));
    {
        // With no file in network/admin the search falls through to net80/admin, and the log has
        // to show the failed place as well as the next one.
        const std::string file = PutFile("client/net80/admin/tnsnames.ora", kOneEntry);
        ASSERT_TRUE(Search(home));
        EXPECT_EQ(U(file), m_text.ToStdString());
        const std::vector<std::u16string> log = LogTexts();
        EXPECT_THAT(log, ::testing::Contains(u"File not found in network/admin directory: " + parent +
                                             u"network/admin/tnsnames.ora"));
        EXPECT_THAT(log, ::testing::Contains(u"Trying " + parent + u"net80/admin/tnsnames.ora directory"));
        // Removed so that the second search, with the same home, finds nothing below the client
        // and gets as far as ORACLE_HOME.
        std::filesystem::remove(file);
    }
    const std::string file = PutFile("server home/network/admin/tnsnames.ora", kOneEntry);
    m_environment.Set("ORACLE_HOME", m_folder.Native("server home"));
    // The entries of the first search are still here and would mix with those of the second.
    m_entries.clear();
    ASSERT_TRUE(Search(home));
    EXPECT_EQ(U(file), m_text.ToStdString());
    // The log still holds the first search too, but that one ended at net80, before this place in
    // the order, so the line can only come from the second.
    EXPECT_THAT(LogTexts(), ::testing::Contains(u"Trying ORACLE_HOME environment variable"));
}

TEST_F(TnsNamesSearchTest, NothingFoundLogsEveryPlaceTried) {
    const std::string home = MakeFolder("client/bin");
    MakeClient("client/bin");
    const std::string server_home = MakeFolder("server home");
    // The folder exists but holds no file, so this place is reported as a file not found rather
    // than as a variable that is not set.
    m_environment.Set("ORACLE_HOME", server_home);
    const std::u16string parent = U(m_folder.Native("client/"));

    EXPECT_FALSE(Search(home));
    EXPECT_EQ(std::u16string(kNotLocated), m_text.ToStdString());
    EXPECT_TRUE(m_entries.empty());
    // The one test that fixes the complete order of places. Adding, removing or moving a place in
    // the search changes this list, and the exact lists in the tests above as far as they reach.
    EXPECT_THAT(LogTexts(),
                ::testing::ElementsAre(
                    u"Looking for tnsnames.ora", u"Trying environment variable TNS_ADMIN", u"TNS_ADMIN not set",
                    u"Trying Registry key SOFTWARE\\ORACLE for TNS_ADMIN", u"TNS_ADMIN not set in Registry",
                    u"Trying Oracle Home: " + U(home) + u" " + U(home) + u"/libclntsh.so",
                    u"Trying TNS_ADMIN from: " + U(home) + u"/oracle.key",
                    u"Trying " + parent + u"network/admin/tnsnames.ora directory",
                    u"File not found in network/admin directory: " + parent + u"network/admin/tnsnames.ora",
                    u"Trying " + parent + u"net80/admin/tnsnames.ora directory",
                    u"File not found in net80/admin directory: " + parent + u"net80/admin/tnsnames.ora",
                    u"Trying ORACLE_HOME environment variable",
                    u"File referenced by ORACLE_HOME environment variable not found: " + U(server_home) +
                        u"/network/admin/tnsnames.ora",
                    u"Trying registry SOFTWARE\\ORACLE for ORACLE_HOME", u"ORACLE_HOME not set in Registry"));
}

// The places after the client folder all hang off it: without the library
// in the home the search ends, even with ORACLE_HOME pointing at a file.
TEST_F(TnsNamesSearchTest, HomeWithoutClientLibraryEndsTheSearch) {
    const std::string home = MakeFolder("not a client");
    // This file would be found if the search went on to ORACLE_HOME, so the failure below shows
    // that it did not.
    PutFile("server home/network/admin/tnsnames.ora", kOneEntry);
    m_environment.Set("ORACLE_HOME", m_folder.Native("server home"));

    EXPECT_FALSE(Search(home));
    EXPECT_EQ(std::u16string(kNotLocated), m_text.ToStdString());
    const std::vector<std::u16string> log = LogTexts();
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(log.empty());
    // The two blanks before the path belong to the message.
    EXPECT_EQ(u"Oracle Client Library (libclntsh.so) not found in  " + U(home) + u"/ while resolving tnsnames.ora",
              log.back());
}

TEST_F(TnsNamesSearchTest, EmptyHomeLooksBesideTheLibraryTheLoaderWouldFind) {
    const std::string lib = MakeFolder("instant/lib");
    MakeClient("instant/lib");
    const std::string file = PutFile("instant/network/admin/tnsnames.ora", kOneEntry);
    // The empty folder stays first in the list, so the library has to be found in the second
    // entry. Its folder then serves as the home, and network/admin is looked for beside lib.
    m_environment.Set("LD_LIBRARY_PATH", MakeFolder("empty_library_path") + ":" + lib);

    ASSERT_TRUE(Search(""));
    EXPECT_EQ(U(file), m_text.ToStdString());
    const std::vector<std::u16string> log = LogTexts();
    EXPECT_THAT(log, ::testing::Contains(u"Trying default Oracle Home"));
    EXPECT_THAT(log, ::testing::Contains(u"Trying TNS_ADMIN from: " + U(lib) + u"/oracle.key"));
}

TEST_F(TnsNamesSearchTest, EmptyHomeWithoutAnyLibraryEndsTheSearch) {
    // Relies on SetUp, which leaves only an empty folder in LD_LIBRARY_PATH.
    EXPECT_FALSE(Search(""));
    EXPECT_EQ(std::u16string(kNotLocated), m_text.ToStdString());
    // With an empty home no slash is added, which leaves three blanks in a row: two before the
    // home and one after it.
    EXPECT_EQ(u"Oracle Client Library (libclntsh.so) not found in   while resolving tnsnames.ora", LogTexts().back());
}

TEST_F(TnsNamesSearchTest, FileThatCannotBeReadFailsWithItsPath) {
    // A folder of that name exists, but it is no file to read.
    const std::string admin = MakeFolder("admin");
    // A name that exists but is no regular file counts as found, so the search ends with this path
    // and its reason instead of the general text about a file not located.
    MakeFolder("admin/tnsnames.ora");
    m_environment.Set("TNS_ADMIN", admin);

    EXPECT_FALSE(Search(""));
    const std::u16string expected = u"Failed to load file: " + U(admin) + u"/tnsnames.ora (not a regular file)";
    EXPECT_EQ(expected, m_text.ToStdString());
    // A file that was found and could not be loaded is logged at level 3, while the lines of a
    // successful search are at level 0.
    EXPECT_EQ(3, m_log.LevelOf(expected));
}

// ---- Reading the file ----

struct SParseCase {
    const char* name;
    std::string bytes;
    // Expected in the order of the file; empty when the file gives no entry.
    std::vector<SEntry> entries;
};

TEST(TnsNamesFileTest, EntriesAndTheirDescriptions) {
    // Three rules decide the harder cases. Keys match whole: neither TRANSPORT_CONNECT_TIMEOUT = 3
    // nor GLOBAL_SERVICE_NAME = wrong is taken, giving "h:1530, right". A value that is absent
    // leaves its place empty, so an entry with neither host nor port reads ":, ". Parentheses
    // bound an entry: BROKEN opens two and closes three and is dropped, while OPEN leaves two
    // unclosed and is given up when ORCL starts in the first column. A parenthesis in that column
    // does not start a new entry, as COL0 shows.
    const SParseCase kCases[] = {
        {"five_lines_nested_then_a_fresh_entry",
         kOneEntry +
             "SECOND=(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=h2)(PORT=1522))(CONNECT_DATA=(SERVICE_NAME=s2)))\n",
         {{u"ORCL", u"dbhost:1521, orcl.example.com"}, {u"SECOND", u"h2:1522, s2"}}},
        {"sid_in_place_of_service_name",
         "XE = (DESCRIPTION = (ADDRESS = (HOST = 10.0.0.5)(PORT = 1521))\n"
         "  (CONNECT_DATA = (SID = XE)))\n",
         {{u"XE", u"10.0.0.5:1521, XE"}}},
        {"comment_lines_inside_an_entry",
         "ORCL =\n"
         "# (an old address)\n"
         "  (DESCRIPTION =\n"
         "      # (HOST = old)(PORT = 1)\n"
         "    (ADDRESS = (HOST = new)(PORT = 1521))\n"
         "\n"
         "    (CONNECT_DATA = (SERVICE_NAME = svc)))\n",
         {{u"ORCL", u"new:1521, svc"}}},
        {"timeout_before_port",
         "T = (DESCRIPTION = (TRANSPORT_CONNECT_TIMEOUT = 3)(CONNECT_TIMEOUT=9)\n"
         "  (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1530))\n"
         "  (CONNECT_DATA = (GLOBAL_SERVICE_NAME = wrong)(SERVICE_NAME = right)))\n",
         {{u"T", u"h:1530, right"}}},
        {"keys_in_lower_case_and_crlf",
         "low = (description = (address = (host = h)(port = 1))\r\n"
         "(connect_data = (service_name = s)))\r\n",
         {{u"low", u"h:1, s"}}},
        {"missing_values_stay_empty",
         "BARE = (DESCRIPTION = (ADDRESS = (PROTOCOL = IPC)(KEY = k)))\n",
         {{u"BARE", u":, "}}},
        {"blanks_inside_a_value_are_dropped",
         "B = (DESCRIPTION = (HOST = my host)(PORT = 15 21))\n",
         {{u"B", u"myhost:1521, "}}},
        {"utf8_with_signature_and_non_ascii_alias",
         "\xEF\xBB\xBF\xC3\x96RCL_\xC3\xBC = (DESCRIPTION = (HOST = h)(PORT = 1))\n",
         {{u"ÖRCL_ü", u"h:1, "}}},
        {"utf16_with_signature",
         Utf16LeWithBom(u"ÖRCL =\r\n (DESCRIPTION = (ADDRESS = (HOST = h\u00e9)(PORT = 1521))\r\n"
                        u" (CONNECT_DATA = (SERVICE_NAME = s)))\r\n"),
         {{u"ÖRCL", u"hé:1521, s"}}},
        {"stray_close_drops_only_its_entry",
         "BROKEN = (DESCRIPTION = (HOST = x)))\n" + kOneEntry,
         {{u"ORCL", u"dbhost:1521, orcl.example.com"}}},
        {"truncated_last_entry_is_left_out",
         kOneEntry + "CUT = (DESCRIPTION = (ADDRESS = (HOST = x",
         {{u"ORCL", u"dbhost:1521, orcl.example.com"}}},
        {"entry_without_alias_is_left_out",
         "(DESCRIPTION = (HOST = x)(PORT = 1))\n" + kOneEntry,
         {{u"ORCL", u"dbhost:1521, orcl.example.com"}}},
        {"two_aliases_share_one_description",
         "A.WORLD, ALIAS2 = (DESCRIPTION = (ADDRESS = (HOST = h)(PORT = 1))(CONNECT_DATA = (SERVICE_NAME = s)))\n",
         {{u"A.WORLD", u"h:1, s"}, {u"ALIAS2", u"h:1, s"}}},
        {"unbalanced_entry_ends_at_the_next_alias_in_the_first_column",
         "OPEN = (DESCRIPTION = (ADDRESS = (HOST = x)(PORT = 1)\n" + kOneEntry +
             "THIRD = (DESCRIPTION = (HOST = h3)(PORT = 3))\n",
         {{u"ORCL", u"dbhost:1521, orcl.example.com"}, {u"THIRD", u"h3:3, "}}},
        {"parentheses_in_the_first_column_continue_the_entry",
         "COL0 =\n(DESCRIPTION =\n(ADDRESS = (HOST = h)(PORT = 1))\n)\n",
         {{u"COL0", u"h:1, "}}},
        {"empty_file", "", {}},
    };
    STempFolder folder("tw_tns_file_");
    ASSERT_FALSE(folder.Root().empty());
    // The cases share one path, each writing its own bytes there before it loads.
    for (const SParseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        folder.Put("tnsnames.ora", c.bytes);
        std::vector<SDataSourceEntry> entries;
        CString text;
        // Loading succeeds even when no entry results, as for the empty file: entries that cannot
        // be used are left out and do not fail the load.
        ASSERT_TRUE(LoadTnsNamesFile(CString(folder.Path("tnsnames.ora")), entries, text));
        EXPECT_EQ(folder.Path("tnsnames.ora"), text.ToStdString());
        // Matches count and order, so an extra entry from a broken one would fail the case too.
        EXPECT_THAT(Simplify(entries), ::testing::ElementsAreArray(c.entries));
    }
}

TEST(TnsNamesFileTest, BinaryTailKeepsTheEntriesBeforeIt) {
    // Sixty-four rounds of 256 bytes, 16 KB in all and far below the size limit. As 7 is odd, byte
    // * 7 takes each of the 256 values once per round, and the round shifts the sequence: 0, 7, 14
    // in the first, 1, 8, 15 in the second. So zero bytes, parentheses, equals signs and line
    // breaks all occur, in changing positions.
    std::string junk;
    for (int round = 0; round < 64; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            junk += static_cast<char>((byte * 7 + round) & 0xFF);
        }
    }
    // The entry comes before the junk, not at all, and on both sides of it.
    const std::string kFiles[] = {kOneEntry + junk, junk, kOneEntry + junk + "\n" + kOneEntry};
    STempFolder folder("tw_tns_binary_");
    ASSERT_FALSE(folder.Root().empty());
    for (const std::string& bytes : kFiles) {
        folder.Put("tnsnames.ora", bytes);
        std::vector<SDataSourceEntry> entries;
        CString text;
        ASSERT_TRUE(LoadTnsNamesFile(CString(folder.Path("tnsnames.ora")), entries, text));
        // Only the entry ahead of the junk is promised. What the junk itself yields, and whether
        // the entry after it survives, is left open; the load must just succeed.
        if (bytes.starts_with(kOneEntry)) {
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(CString(u"ORCL"), entries.front().name);
            EXPECT_EQ(CString(u"dbhost:1521, orcl.example.com"), entries.front().description);
        }
    }
}

// What is no alias list is refused at once, with the reason: a pipe nobody
// writes to and a link to a device that never ends would otherwise hold the
// reader for good, and a huge file for long.
TEST(TnsNamesFileTest, FileThatIsNoAliasListIsRefusedWithTheReason) {
    // One megabyte above the limit of 4 MB that the refusal names.
    constexpr std::uintmax_t kOverTheLimit = std::uintmax_t{5} * 1024 * 1024;
    STempFolder folder("tw_tns_refused_");
    ASSERT_FALSE(folder.Root().empty());
    const std::string fifo = folder.Native("fifo.ora");
    // No process opens the other end, so a plain blocking open for reading would wait here. The
    // reader has to look at the type of the file before it opens it or open it without blocking.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string endless = folder.Native("endless.ora");
    // The link itself is harmless to look at; the type that counts is that of its target, a
    // character device.
    std::filesystem::create_symlink("/dev/zero", endless);
    // Starts with a valid entry, so the empty list expected below shows that a file over the limit
    // is refused whole and not read up to the limit.
    folder.Put("huge.ora", kOneEntry);
    // Growing a file this way fills it with zero bytes without writing them out here.
    std::filesystem::resize_file(folder.Native("huge.ora"), kOverTheLimit);
    // A regular file whose status says it is empty and whose reading never
    // ends: stopped at the limit while reading.
    const std::string proc_file = folder.Native("pagemap.ora");
    std::filesystem::create_symlink("/proc/self/pagemap", proc_file);
    const struct {
        std::string path;
        const char16_t* reason;
    } kCases[] = {
        {fifo, u" (not a regular file)"},
        {endless, u" (not a regular file)"},
        {folder.Native("huge.ora"), u" (larger than 4 MB)"},
        {proc_file, u" (larger than 4 MB)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        std::vector<SDataSourceEntry> entries;
        CString text;
        EXPECT_FALSE(LoadTnsNamesFile(CStringFromUtf8(c.path), entries, text));
        // The whole message is compared, so the reason has to follow the path exactly and nothing
        // may come after it.
        EXPECT_EQ(u"Failed to load file: " + U(c.path) + c.reason, text.ToStdString());
        EXPECT_TRUE(entries.empty());
    }
}

TEST(TnsNamesFileTest, MissingFileFailsWithItsPath) {
    STempFolder folder("tw_tns_missing_");
    std::vector<SDataSourceEntry> entries;
    CString text;
    EXPECT_FALSE(LoadTnsNamesFile(CString(folder.Path("none.ora")), entries, text));
    // A file that does not exist gets no reason in parentheses, unlike the refused ones above.
    EXPECT_EQ(u"Failed to load file: " + folder.Path("none.ora"), text.ToStdString());
    EXPECT_TRUE(entries.empty());
}

TEST(TnsNamesFileTest, ExtractTnsValueMatchesWholeKeysOnly) {
    struct SValueCase {
        const char* name;
        const char16_t* entry;
        const char16_t* key;
        const char16_t* expected; // after the summary's "x|"
    };
    // PORT also occurs inside TRANSPORT_CONNECT_TIMEOUT and NAME inside SERVICE_NAME, and neither
    // counts as the key. In (HOST=port)(PORT=7) the first "port" matches in any case but is a
    // value, so the result is 7. Blanks and tabs around the equals sign are skipped and blanks
    // inside a value dropped, so "db host" gives dbhost. A value without a closing parenthesis
    // runs to the end of the text.
    const SValueCase kCases[] = {
        {"plain", u"(PORT=1521)", u"PORT", u"1521"},
        {"port_inside_a_longer_key", u"(TRANSPORT_CONNECT_TIMEOUT=3)(PORT=1522)", u"PORT", u"1522"},
        {"only_the_longer_key", u"(TRANSPORT_CONNECT_TIMEOUT=3)", u"PORT", u""},
        {"name_inside_service_name", u"(SERVICE_NAME=abc)", u"NAME", u""},
        {"key_as_a_value_is_no_key", u"(HOST=port)(PORT=7)", u"PORT", u"7"},
        {"any_case_and_blanks", u"( host =  db host )", u"HOST", u"dbhost"},
        {"tab_before_equals", u"(SID\t=\tXE)", u"SID", u"XE"},
        {"value_to_the_end", u"(PORT=1521", u"PORT", u"1521"},
        {"absent", u"(HOST=h)", u"SID", u""},
        {"empty_key", u"(HOST=h)", u"", u""},
    };
    for (const SValueCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The value is appended to what the summary already holds. The prefix shows that it is
        // kept, and that a key not found, or an empty one, adds nothing at all.
        CString summary(u"x|");
        ExtractTnsValue(CString(c.entry), summary, c.key);
        EXPECT_EQ(std::u16string(u"x|") + c.expected, summary.ToStdString());
    }
}

} // namespace
