/*
 * Exercises the file classes and path helpers against real files in a temporary folder. Text goes
 * out through SFile or WriteTextFile, and the tests mostly compare raw bytes on disk, so a mistake
 * shared by writer and reader cannot cancel itself out. SFileReader supplies the opposite
 * direction, including detection of the encoding. Write failures come from a hook that is global
 * state, so it is installed through a guard that removes it again, and log output is caught by a
 * recorder for as long as that object lives.
 */
#include "foundation/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_reader.h"
#include "foundation/program_path.h"
#include "foundation/tests/file_test_support.h"
#include "platform/core/atomic_file.h"
#include "platform/core/process_info.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::string_literals;

std::u16string Text(const CString& text) {
    return std::u16string(text.View());
}

// Reads a file back the way the program does.
std::u16string ReadBack(const std::u16string& path, ETextEncoding* encoding = nullptr) {
    SFileReader reader;
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns a string. After a failed open the helper therefore carries on, and
    // the caller's comparison fails as well.
    EXPECT_TRUE(reader.Open(path.c_str(), false));
    CString text;
    EXPECT_TRUE(reader.ReadAll(text));
    if (encoding) {
        *encoding = reader.GetEncoding();
    }
    return Text(text);
}

TEST(File, TextWrittenInEachEncodingReadsBackUnchanged) {
    // Each character here has a single-byte ANSI form, for example é as E9, € as 80 and the
    // opening curly quote as 93. The last line has no line break, so the end of the text is tested
    // without one.
    const std::u16string ansi_text = u"SELECT 'café', '€ “quoted”'\r\nFROM t;\r\n-- fin";
    // Goes beyond ANSI on purpose, and U+1F600 takes two UTF-16 units, so surrogate pairs are
    // covered too.
    const std::u16string any_text = u"SELECT '数据', 'Ünïcödé', '\U0001F600'\r\nFROM t;\r\n-- 終";
    struct SRoundTrip {
        const char* name;
        ETextEncoding encoding;
        std::u16string text;
        std::string first_bytes;
    };
    // The UTF-16 prefixes need the s suffix because they contain zero bytes: FF FE 53 00 45 00. A
    // plain literal converted to std::string would stop at the first zero and check only three
    // bytes. The utf8 row has no signature, so the reader has to recognise that encoding from the
    // content.
    const SRoundTrip kCases[] = {
        {"ansi", ETextEncoding::Ansi, ansi_text, "SELECT 'caf\xE9', '\x80 \x93"},
        {"unicode", ETextEncoding::Utf16Le, any_text, "\xFF\xFES\0E\0"s},
        {"unicode_ansi_text", ETextEncoding::Utf16Le, ansi_text, "\xFF\xFES\0E\0"s},
        {"utf8", ETextEncoding::Utf8, any_text, "SELECT '\xE6\x95\xB0"},
        {"utf8_signature", ETextEncoding::Utf8Bom, any_text, "\xEF\xBB\xBFSELECT"},
    };
    STempFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The whole-file form.
        const std::u16string whole = folder.Path(std::string(c.name) + ".whole.sql");
        CString error;
        ASSERT_TRUE(WriteTextFile(whole.c_str(), c.text, c.encoding, &error)) << Utf16ToUtf8(error.View());
        EXPECT_EQ(ReadBytes(Utf16ToUtf8(whole)).substr(0, c.first_bytes.size()), c.first_bytes);
        ETextEncoding detected = ETextEncoding::Undetected;
        EXPECT_EQ(ReadBack(whole, &detected), c.text);
        EXPECT_EQ(detected, c.encoding);

        // The streaming form, a piece at a time, gives the same bytes.
        const std::u16string streamed = folder.Path(std::string(c.name) + ".streamed.sql");
        SFile file;
        ASSERT_TRUE(file.OpenForReplace(streamed.c_str(), false));
        file.SetEncoding(c.encoding);
        // Succeeds for encodings without a signature as well. The byte comparison below shows that
        // it adds nothing to those files, since the whole-file form starts directly with SELECT.
        EXPECT_TRUE(file.WriteSignature());
        // The cut counts UTF-16 units. The longer text has 43, so it is split at 21, just before a
        // closing quote and clear of the surrogate pair at 25 and 26. Check this again when
        // changing the sample text.
        const std::size_t half = c.text.size() / 2;
        EXPECT_TRUE(file.WriteText(std::u16string_view(c.text).substr(0, half)));
        // The second half takes the stream operator, so both ways of writing must share one
        // encoding and one position. The temporary string lives until the end of the statement,
        // which keeps the pointer valid during the call.
        file << std::u16string(c.text.substr(half)).c_str();
        // The file has to be committed before it is read back, because closing without a commit
        // leaves the target untouched.
        EXPECT_TRUE(file.Commit());
        EXPECT_EQ(ReadBytes(Utf16ToUtf8(streamed)), ReadBytes(Utf16ToUtf8(whole)));
        EXPECT_FALSE(file.HasLostCharacters());
    }
}

TEST(File, AnsiModeWritesOneBytePerCharacterAndMarksWhatItCannotHold) {
    STempFolder folder;
    const std::u16string path = folder.Path("ansi.txt");
    SFile file;
    ASSERT_TRUE(file.Open(path.c_str(), /*create=*/true, /*read_only=*/false, false));
    EXPECT_TRUE(file.IsAnsi());
    EXPECT_TRUE(file.WriteText(u"é"));
    EXPECT_FALSE(file.HasLostCharacters());
    // A character without an ANSI form still counts as a successful write. It becomes a question
    // mark, and only HasLostCharacters tells the caller about the loss.
    EXPECT_TRUE(file.WriteText(u"日"));
    EXPECT_TRUE(file.HasLostCharacters());
    // The mode can change in the middle of a file and affects only later writes: the first é is
    // the single byte E9, this next one is E9 00. WriteBOM then puts FF FE at the current
    // position, not at the start of the file.
    file.SetAnsi(false);
    EXPECT_TRUE(file.WriteText(u"é"));
    EXPECT_TRUE(file.WriteBOM());
    file.Close();
    EXPECT_EQ(ReadBytes(folder.Native("ansi.txt")), "\xE9?\xE9\0\xFF\xFE"s);
}

TEST(File, OpenModesSeekAndTruncate) {
    STempFolder folder;
    const std::u16string path = folder.Path("modes.txt");
    SLogRecorder log;
    SFile file;
    EXPECT_FALSE(file.Open(path.c_str(), /*create=*/false, /*read_only=*/false, /*log_errors=*/false));
    EXPECT_FALSE(file.IsOpen());
    // On a file that is not open, writing and seeking report failure, so callers may go on after a
    // failed open without a separate check.
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Seek(SFile::SeekOrigin::End));
    EXPECT_TRUE(log.events.empty());

    ASSERT_TRUE(file.Open(path.c_str(), /*create=*/true, /*read_only=*/false, false));
    EXPECT_TRUE(file.Write("abc", 3));
    // A null buffer with a non-zero count is refused and leaves the content alone, as the final
    // bytes show.
    EXPECT_FALSE(file.Write(nullptr, 1));
    // Writing after a seek overwrites and does not insert: "abc" becomes "Xbc", and the write at
    // the end makes it "Xbcd".
    EXPECT_TRUE(file.SeekToBegin());
    EXPECT_TRUE(file.Write("X", 1));
    EXPECT_TRUE(file.SeekToEnd());
    EXPECT_TRUE(file.Write("d", 1));
    file.Close();
    EXPECT_EQ(ReadBytes(folder.Native("modes.txt")), "Xbcd");

    ASSERT_TRUE(file.Open(path.c_str(), false, /*read_only=*/true, false));
    EXPECT_FALSE(file.Write("e", 1));
    char buffer[8] = {};
    // Asking for more than is left gives a short count, 4 of 8 bytes here. At the end of the file
    // the result is 0, not an error.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);

    // The object still holds the read-only file at this point, so Open must cope with being called
    // on an object already in use.
    ASSERT_TRUE(file.Open(path.c_str(), false, false, false));
    // Without the truncation the three new bytes would cover only part of the old four and leave
    // "newd".
    EXPECT_TRUE(file.Truncate());
    EXPECT_TRUE(file.Write("new", 3));
    file.Close();
    EXPECT_EQ(ReadBytes(folder.Native("modes.txt")), "new");

    // A pipe no process writes to opens at once and reads as empty.
    ASSERT_EQ(::mkfifo(folder.Native("pipe").c_str(), 0600), 0);
    const std::u16string pipe = folder.Path("pipe");
    // An ordinary blocking open of a pipe for reading waits until a writer appears, so a
    // regression here would hang the test and not fail it.
    ASSERT_TRUE(file.Open(pipe.c_str(), false, /*read_only=*/true, false));
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    file.Close();

    // A folder is no file, even for reading.
    EXPECT_FALSE(file.Open(Utf8ToUtf16(folder.Root()).c_str(), false, true, /*log_errors=*/true));
    // Exactly one event is expected because the earlier opens in this test passed false for
    // log_errors. Another logging call added above would upset this count.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].level, kLogWarning);
    EXPECT_EQ(log.events[0].text,
              u"Failed to open file: " + Utf8ToUtf16(folder.Root()) + u" with error: Is a directory");
}

// Behaves like a POSIX write on a full disk: it returns -1 and leaves the reason in errno, from
// which the expected message is made.
ssize_t FailWithDiskFull(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

TEST(File, AFailedReplacementLeavesTheOldFileWhole) {
    STempFolder folder;
    const std::u16string path = folder.Path("script.sql");
    const std::string old_bytes = "SELECT 1;\n";
    WriteBytes(folder.Native("script.sql"), old_bytes);
    WriteBytes(folder.Native("plain"), "not a folder");

    // Removes the hook on every way out of a block, including the early return of a failed ASSERT.
    // If it stayed installed, later tests that replace files would fail too.
    struct SHookGuard {
        SHookGuard() {
            SetAtomicFileWriteHookForTesting(&FailWithDiskFull);
        }
        ~SHookGuard() {
            SetAtomicFileWriteHookForTesting(nullptr);
        }
    };

    {
        SCOPED_TRACE("disk_full_whole_file");
        SHookGuard disk_full;
        CString error;
        EXPECT_FALSE(WriteTextFile(path.c_str(), u"SELECT 2;\n", ETextEncoding::Utf8, &error));
        EXPECT_THAT(Utf16ToUtf8(error.View()), HasSubstr("No space left on device"));
    }
    {
        SCOPED_TRACE("disk_full_streaming");
        SLogRecorder log;
        SHookGuard disk_full;
        // Declared after the guard and therefore destroyed before it, so the file's own cleanup
        // still runs with the failing hook in place.
        SFile file;
        ASSERT_TRUE(file.OpenForReplace(path.c_str(), /*log_errors=*/true));
        EXPECT_FALSE(file.WriteText(u"SELECT 2;\n"));
        CString error;
        // A failed write is remembered: the commit fails too and still gives the original reason.
        // Both failures together produce a single log entry.
        EXPECT_FALSE(file.Commit(&error));
        EXPECT_THAT(Utf16ToUtf8(error.View()), HasSubstr("No space left on device"));
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0].level, kLogError);
    }
    {
        SCOPED_TRACE("closed_without_commit");
        SFile file;
        ASSERT_TRUE(file.OpenForReplace(path.c_str(), false));
        EXPECT_TRUE(file.WriteText(u"half of a new script"));
        file.Close();
    }
    {
        SCOPED_TRACE("parent_is_a_regular_file");
        // "plain" is a regular file, so nothing can be created beneath it. This fails when the
        // target is opened, before any data is written.
        const std::u16string blocked = folder.Path("plain/x.sql");
        CString error;
        EXPECT_FALSE(WriteTextFile(blocked.c_str(), u"x", ETextEncoding::Ansi, &error));
        EXPECT_FALSE(error.IsEmpty());
        SFile file;
        EXPECT_FALSE(file.OpenForReplace(blocked.c_str(), false));
    }
    // Checked once for all the blocks above. The list of names also proves that no failed attempt
    // left a temporary file behind.
    EXPECT_EQ(ReadBytes(folder.Native("script.sql")), old_bytes);
    EXPECT_THAT(folder.Names(), ::testing::UnorderedElementsAre("script.sql", "plain"));

    // Writing in place reports a failed write too.
    SFile full;
    // On Linux this device opens normally but fails every write for lack of space, so no hook is
    // needed.
    ASSERT_TRUE(full.Open(u"/dev/full", false, false, false));
    EXPECT_FALSE(full.WriteText(u"x"));
}

TEST(File, ReplacingANameThatDiffersInCaseReplacesTheExistingFile) {
    STempFolder folder;
    WriteBytes(folder.Native("Tarvon.ini"), "[Setup]\n");
    // Names are matched without regard to case even on a case-sensitive file system. The existing
    // file is replaced and keeps its spelling on disk; a plain write to the new spelling would
    // leave two files side by side.
    EXPECT_TRUE(FileExists(folder.Path("tarvon.INI").c_str()));
    ASSERT_TRUE(WriteTextFile(folder.Path("TARVON.ini").c_str(), u"[Options]\n", ETextEncoding::Ansi));
    EXPECT_THAT(folder.Names(), ElementsAre("Tarvon.ini"));
    EXPECT_EQ(ReadBytes(folder.Native("Tarvon.ini")), "[Options]\n");
}

TEST(File, SmallFileFunctions) {
    struct SCutCase {
        const char* name;
        std::u16string path;
        std::u16string cut;
    };
    // The cut is at the last separator of either kind, so "a\b/c" loses only "/c". A path whose
    // only separator is its first character stays whole, as does one without a separator.
    const SCutCase kCuts[] = {
        {"slash", u"/data/x.sql", u"/data"},     {"backslash", u"C:\\data\\x.sql", u"C:\\data"},
        {"last_of_both", u"a\\b/c", u"a\\b"},    {"no_separator", u"x.sql", u"x.sql"},
        {"only_the_root", u"/x.sql", u"/x.sql"},
    };
    for (const auto& c : kCuts) {
        SCOPED_TRACE(c.name);
        CString path(c.path);
        CutAtLastBackslash(path);
        EXPECT_EQ(Text(path), c.cut);
        KFixedString<256> fixed(c.path);
        CutAtLastBackslash(fixed);
        EXPECT_EQ(std::u16string(fixed.View()), c.cut);
    }

    for (int encoding = -1; encoding <= 6; ++encoding) {
        SCOPED_TRACE(encoding);
        // The index is shifted by one so that -1 can be tested: encoding 0 reads entry 1, "ANSI".
        // Values without a name, here -1, 4 and 6, give an empty string.
        const char16_t* kNames[] = {u"", u"ANSI", u"UNICODE", u"UTF-8", u"UTF-8+bom", u"", u"UTF-16BE", u""};
        EXPECT_EQ(std::u16string(EncodingName(encoding)), kNames[encoding + 1]);
    }

    STempFolder folder;
    const std::u16string deep = folder.Path("a/b/c");
    EXPECT_TRUE(CreateFolderPath(deep.c_str()));
    // Repeating the call succeeds, since a folder that already exists counts as done.
    // CreateEmptyFile below differs: it refuses an existing file.
    EXPECT_TRUE(CreateFolderPath(deep.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Native("a/b/c")));
    EXPECT_FALSE(CreateFolderPath(u""));

    const std::u16string empty = folder.Path("a/empty.txt");
    EXPECT_TRUE(CreateEmptyFile(empty.c_str()));
    EXPECT_FALSE(CreateEmptyFile(empty.c_str()));
    // A regular file in the way makes folder creation fail, whether it stands in the middle of the
    // path or at its end.
    EXPECT_FALSE(CreateFolderPath(folder.Path("a/empty.txt/d").c_str()));
    EXPECT_FALSE(CreateFolderPath(empty.c_str()));
    EXPECT_TRUE(FileExists(empty.c_str()));
    // FileExists is true for folders as well, so it cannot be used to tell the two apart.
    EXPECT_TRUE(FileExists(deep.c_str()));
    EXPECT_TRUE(RemoveFile(empty.c_str()));
    EXPECT_FALSE(RemoveFile(empty.c_str()));
    EXPECT_FALSE(FileExists(empty.c_str()));
}

TEST(ProgramPath, CompletesPathsAgainstTheProgramFolder) {
    const std::u16string program = GetProgramFolder();
    ASSERT_FALSE(program.empty());
    // Starts the search at size - 2 to skip the trailing slash. For "/opt/app/" it begins at index
    // 7, finds the slash at 4 and keeps "/opt/".
    const std::u16string parent = program.substr(0, program.find_last_of(u'/', program.size() - 2) + 1);
    // A folder of our own beside the test program, removed at the end.
    const std::u16string sub = u"file_test_" + Utf8ToUtf16(std::to_string(getpid()));
    struct SCase {
        const char* name;
        std::u16string path;
        const char16_t* default_name;
        std::u16string expected;
    };
    // A default name is appended when the path is empty or, as with "/srv/cfg", when the path is
    // to be taken as a folder. With a null default the last part of the path stays as given. The
    // row with dots passes although its folder does not exist yet.
    const SCase kCases[] = {
        {"file_name_only", u"SpeedType.xml", nullptr, program + u"SpeedType.xml"},
        {"empty_takes_the_default", u"", u"SpeedType.xml", program + u"SpeedType.xml"},
        {"absolute_unchanged", u"/etc/tarvon/x.xml", nullptr, u"/etc/tarvon/x.xml"},
        {"absolute_folder_with_default", u"/srv/cfg", u"SpeedType.xml", u"/srv/cfg/SpeedType.xml"},
        {"file_at_the_root", u"/x.xml", nullptr, u"/x.xml"},
        {"relative_sub_folder", sub + u"/x.xml", nullptr, program + sub + u"/x.xml"},
        {"backslash_separators", sub + u"\\x.xml", nullptr, program + sub + u"/x.xml"},
        {"dots_resolved", u"./" + sub + u"/../" + sub + u"/x.xml", nullptr, program + sub + u"/x.xml"},
        {"parent_folder", u"../cfg", nullptr, parent + u"cfg"},
        {"folder_without_name", sub, nullptr, program + sub},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(MakeProgramRelativePath(c.path.c_str(), c.default_name, /*create=*/false)), c.expected);
    }
    const std::string created = Utf16ToUtf8(program + sub);
    // None of the calls above may touch the disk, as they passed false for create. The next call
    // passes true and makes the folder part of the path.
    EXPECT_FALSE(std::filesystem::exists(created));
    MakeProgramRelativePath((sub + u"/x.xml").c_str(), nullptr, /*create=*/true);
    EXPECT_TRUE(std::filesystem::is_directory(created));
    std::filesystem::remove_all(created);
}

} // namespace
