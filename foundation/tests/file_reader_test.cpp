/*
 * Checks how SFileReader turns the bytes of a file into UTF-16 lines: which encoding it settles
 * on, how it rejoins characters and line ends cut by a block boundary, and how it reports
 * failures. Most table cases are written byte for byte to a temporary folder and read back through
 * ReadLines, which drains the reader first and then collects the encoding and the counters that
 * build up during reading. Utf16LeBytes prepares the UTF-16 input. The last test calls the
 * detection functions directly on bytes in memory.
 */
#include "foundation/file_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tests/file_test_support.h"
#include "platform/core/text_convert.h"

namespace {

using ::testing::ElementsAreArray;
using namespace std::string_literals;

// Writes the low byte first whatever the machine's own byte order, so U+20AC becomes AC 20. No
// signature is added; cases that want one put FF FE in front themselves.
std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct SReadResult {
    std::vector<std::u16string> lines;
    ETextEncoding encoding = ETextEncoding::Undetected;
    int line_feeds = 0;
    int carriage_returns = 0;
    int crlf_pairs = 0;
    bool last_line_ended = false;
};

SReadResult ReadLines(const std::u16string& path) {
    SReadResult result;
    SFileReader reader;
    // ASSERT_TRUE cannot be used in a function that returns a value. If the open fails, the first
    // ReadLine throws SFileException, so the loop does not run on a closed file.
    EXPECT_TRUE(reader.Open(path.c_str(), /*log_errors=*/false));
    CString line;
    while (reader.ReadLine(line)) {
        // The same CString is refilled by the next ReadLine, so the text is copied out here.
        result.lines.emplace_back(line.View());
    }
    // Taken after the loop, because encoding and counters are settled by reading: before it they
    // would describe no lines at all.
    result.encoding = reader.GetEncoding();
    result.line_feeds = reader.GetLineFeedCount();
    result.carriage_returns = reader.GetCarriageReturnCount();
    result.crlf_pairs = reader.GetCrLfCount();
    result.last_line_ended = reader.LastLineEnded();
    return result;
}

struct SDetectCase {
    const char* name;
    std::string bytes;
    // Ansi is the expected answer for empty and pure ASCII files too, and for bytes that break the
    // UTF-8 rules, such as C0, which cannot start a character. Such bytes are read as
    // Windows-1252, so 80 becomes the euro sign. A signature cut short is plain text: a lone FF
    // gives "ÿ".
    ETextEncoding encoding;
    std::vector<std::u16string> lines;
};

TEST(FileReader, DetectsTheEncodingOfEveryKindOfFile) {
    // Short texts of other scripts without line ends, so only the statistics
    // of their bytes can tell them apart from ANSI.
    const std::u16string chinese =
        u"数据库连接已建立查询执行完毕结果集包含多行数据请检查输出窗口中的消息日志文件已保存";
    const std::u16string korean = u"데이터베이스에연결되었습니다쿼리실행이완료되었습니다";
    const std::u16string russian = u"Подключение к базе данных установлено";
    // Puts the deciding byte behind 5001 bytes of plain ASCII, counting the line feed, so the
    // encoding cannot be judged from the start of the file. C3 A9 there means UTF-8, while E9
    // followed by a line feed means ANSI.
    const std::string ascii_block(5000, 'a');
    // Literals with NUL bytes carry the s suffix, since a plain literal would end at the first
    // NUL. Some signatures stand in a literal of their own because a hex escape would swallow a
    // following letter such as "a" or "c". In the odd-length case, FF FE 61 00 62 holds one whole
    // unit, "a", and the half unit left over becomes U+FFFD instead of vanishing.
    const SDetectCase kCases[] = {
        {"utf16_signature", "\xFF\xFE" + Utf16LeBytes(u"ab\r\nc"), ETextEncoding::Utf16Le, {u"ab", u"c"}},
        {"utf16_latin_without_signature",
         Utf16LeBytes(u"SELECT 1;\r\nGO\r\n"),
         ETextEncoding::Utf16Le,
         {u"SELECT 1;", u"GO"}},
        {"utf16_chinese_without_signature", Utf16LeBytes(chinese), ETextEncoding::Utf16Le, {chinese}},
        {"utf16_chinese_lines_without_signature",
         Utf16LeBytes(chinese + u"\r\n" + chinese),
         ETextEncoding::Utf16Le,
         {chinese, chinese}},
        {"utf16_korean_without_signature", Utf16LeBytes(korean), ETextEncoding::Utf16Le, {korean}},
        {"utf16_russian_without_signature", Utf16LeBytes(russian), ETextEncoding::Utf16Le, {russian}},
        {"utf16_one_character", Utf16LeBytes(u"a"), ETextEncoding::Utf16Le, {u"a"}},
        {"utf16_odd_length_keeps_a_mark",
         "\xFF\xFE"
         "a\0b"s,
         ETextEncoding::Utf16Le,
         {u"a\uFFFD"}},
        {"utf8_signature",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\n",
         ETextEncoding::Utf8Bom,
         {u"café"}},
        // After EF BB BF these bytes would pass the UTF-16 statistics too.
        {"utf8_signature_beats_utf16_statistics",
         "\xEF\xBB\xBF\0A\0B\0C\0D\0"s,
         ETextEncoding::Utf8Bom,
         {u"\0A\0B\0C\0D\0"s}},
        {"utf16be_signature", "\xFE\xFF\0a\0\r\0\n\x20\xAC"s, ETextEncoding::Utf16Be, {u"a", u"\u20AC"}},
        {"utf16be_odd_length_keeps_a_mark", "\xFE\xFF\0a\0"s, ETextEncoding::Utf16Be, {u"a\uFFFD"}},
        {"utf16_signature_cut_in_half", "\xFF", ETextEncoding::Ansi, {u"ÿ"}},
        {"utf8_signature_cut_short", "\xEF\xBB", ETextEncoding::Ansi, {u"ï»"}},
        {"pure_ascii", "select 1\n", ETextEncoding::Ansi, {u"select 1"}},
        {"utf8", "caf\xC3\xA9\n", ETextEncoding::Utf8, {u"café"}},
        {"utf8_only_character", "\xC3\xA9", ETextEncoding::Utf8, {u"é"}},
        {"latin1", "caf\xE9\n", ETextEncoding::Ansi, {u"café"}},
        {"windows_1252_punctuation", "\x80 \x93q\x94", ETextEncoding::Ansi, {u"€ “q”"}},
        {"overlong_lead_is_ansi", "a\xC0\xAF", ETextEncoding::Ansi, {u"aÀ¯"}},
        {"stray_continuation_is_ansi", "x\xA9y\xC3\xA9", ETextEncoding::Ansi, {u"x©yÃ©"}},
        {"utf8_after_an_ascii_block",
         ascii_block + "\n\xC3\xA9\n",
         ETextEncoding::Utf8,
         {std::u16string(5000, u'a'), u"é"}},
        {"latin1_after_an_ascii_block",
         ascii_block + "\n\xE9\n",
         ETextEncoding::Ansi,
         {std::u16string(5000, u'a'), u"é"}},
        {"empty", "", ETextEncoding::Ansi, {}},
    };
    STempFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases reuse one file name, but ReadLines makes a new reader each time, so no
        // detection state carries over.
        WriteBytes(folder.Native("case"), c.bytes);
        const SReadResult read = ReadLines(folder.Path("case"));
        EXPECT_EQ(read.encoding, c.encoding);
        EXPECT_THAT(read.lines, ElementsAreArray(c.lines));
    }
}

TEST(FileReader, DecodesCharactersCutByTheBlockBoundary) {
    // Taken from the reader itself, so the cuts stay on the boundary if the block size changes.
    constexpr std::size_t kBlock = SFileReader::kBlockSize;
    struct SCharCase {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const SCharCase kChars[] = {
        {"two_bytes", "\xC3\xA9", u"é"},
        {"three_bytes", "\xE2\x82\xAC", u"€"},
        {"four_bytes_surrogate_pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    const std::string kSignature = "\xEF\xBB\xBF";
    STempFolder folder;
    for (const auto& c : kChars) {
        for (const bool signed_file : {false, true}) {
            // Every position from the character ending just before the
            // boundary to the character starting just after it.
            for (std::size_t before = 0; before <= c.utf8.size(); ++before) {
                SCOPED_TRACE(std::string(c.name) + (signed_file ? " signed" : "") + " bytes before boundary " +
                             std::to_string(before));
                const std::string prefix = signed_file ? kSignature : std::string();
                // The signature takes up room in the first block, so it is subtracted as well. For
                // the three-byte euro sign with before = 1 and no signature, the filler is kBlock
                // - 1 long: E2 is the last byte of the first block, and 82 AC open the second.
                const std::size_t filler = kBlock - prefix.size() - before;
                // The second copy follows directly, so bytes lost or repeated while rejoining the
                // first would spoil it. The third, after the line feed, shows that the next line
                // starts cleanly.
                std::string bytes = prefix + std::string(filler, 'x') + c.utf8 + c.utf8 + "\n" + c.utf8;
                WriteBytes(folder.Native("boundary"), bytes);
                const SReadResult read = ReadLines(folder.Path("boundary"));
                // Without a signature the first block may hold nothing but ASCII and a cut
                // character. That must not be taken for a broken sequence, which would make the
                // file ANSI.
                EXPECT_EQ(read.encoding, signed_file ? ETextEncoding::Utf8Bom : ETextEncoding::Utf8);
                const std::u16string first = std::u16string(filler, u'x') + c.utf16 + c.utf16;
                EXPECT_THAT(read.lines, ElementsAreArray({first, c.utf16}));
            }
        }
    }

    // A surrogate pair split between two UTF-16 blocks.
    const std::u16string pair = u"\U0001F600";
    // Signature and filler make kBlock / 2 - 1 units, so the high surrogate is the last unit of
    // the first block and the low surrogate opens the second.
    std::u16string text(kBlock / 2 - 2, u'y'); // the signature takes one unit
    text += pair + u"\r\nz";
    WriteBytes(folder.Native("utf16"), "\xFF\xFE" + Utf16LeBytes(text));
    EXPECT_THAT(ReadLines(folder.Path("utf16")).lines,
                ElementsAreArray({std::u16string(kBlock / 2 - 2, u'y') + pair, std::u16string(u"z")}));
}

TEST(FileReader, EndsLinesAtLfCrLfAndLoneCr) {
    const std::size_t kBlock = SFileReader::kBlockSize;
    struct SLineCase {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> lines;
        int line_feeds;
        int carriage_returns;
        // A CR LF pair counts in all three numbers. The "mixed" case has 2 line feeds, 2 carriage
        // returns and 1 pair, so 2 + 2 - 1 = 3 line ends, and the unended "d" makes the fourth
        // line.
        int crlf_pairs;
        // False when text follows the last line end, even a single NUL, as in "nul_kept".
        bool last_line_ended;
    };
    // With kBlock - 1 letters in front, the CR is the last byte of the first block. The reader has
    // to look into the next block before it knows whether an LF belongs to it; treating the two as
    // separate ends would add an empty line. In CR CR LF the first CR stands alone and the second
    // one pairs up.
    const SLineCase kCases[] = {
        {"mixed", "a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}, 2, 2, 1, false},
        {"final_line_end_adds_no_line", "a\n", {u"a"}, 1, 0, 0, true},
        {"empty_lines_kept", "a\n\n\r\r\n", {u"a", u"", u"", u""}, 3, 2, 1, true},
        {"nul_kept", "abc\0def\n\0"s, {u"abc\0def"s, u"\0"s}, 1, 0, 0, false},
        {"crlf_split_by_the_block",
         std::string(kBlock - 1, 'q') + "\r\nr",
         {std::u16string(kBlock - 1, u'q'), u"r"},
         1,
         1,
         1,
         false},
        {"lone_cr_at_the_block_end",
         std::string(kBlock - 1, 'q') + "\rr",
         {std::u16string(kBlock - 1, u'q'), u"r"},
         0,
         1,
         0,
         false},
        {"cr_at_the_file_end", "a\r", {u"a"}, 0, 1, 0, true},
        {"crlf_at_the_block_end",
         std::string(kBlock - 1, 'q') + "\r\n",
         {std::u16string(kBlock - 1, u'q')},
         1,
         1,
         1,
         true},
    };
    STempFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder.Native("lines"), c.bytes);
        const SReadResult read = ReadLines(folder.Path("lines"));
        EXPECT_THAT(read.lines, ElementsAreArray(c.lines));
        EXPECT_EQ(read.line_feeds, c.line_feeds);
        EXPECT_EQ(read.carriage_returns, c.carriage_returns);
        EXPECT_EQ(read.crlf_pairs, c.crlf_pairs);
        EXPECT_EQ(read.last_line_ended, c.last_line_ended);
    }
}

TEST(FileReader, ReadAllJoinsLinesWithCrLfAndRewindStartsOver) {
    STempFolder folder;
    WriteBytes(folder.Native("all"), "a\r\nb\rc\nd\n");
    SFileReader reader;
    ASSERT_TRUE(reader.Open(folder.Path("all").c_str(), false));
    CString all;
    EXPECT_TRUE(reader.ReadAll(all));
    // The different line ends all come out as CR LF, and the end after "d" is dropped because CR
    // LF is put between lines, not after them.
    EXPECT_EQ(std::u16string(all.View()), u"a\r\nb\r\nc\r\nd");

    reader.Rewind();
    // Rewind forgets the detected encoding as well as the position, so it is worked out again on
    // the next read.
    EXPECT_EQ(reader.GetEncoding(), ETextEncoding::Undetected);
    CString line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(std::u16string(line.View()), u"a");
    // The first pass met 3 line feeds. A count of 1 shows that Rewind cleared them and that the
    // counter follows the lines handed out, not the whole block loaded.
    EXPECT_EQ(reader.GetLineFeedCount(), 1);

    WriteBytes(folder.Native("empty"), "");
    // The reader still has the previous file open, so Open must be able to replace it.
    ASSERT_TRUE(reader.Open(folder.Path("empty").c_str(), false));
    // Old text shows whether ReadAll clears its output: an empty file is a success with an empty
    // result.
    all = u"stale";
    EXPECT_TRUE(reader.ReadAll(all));
    EXPECT_TRUE(all.IsEmpty());
}

TEST(FileReader, ReportsAClosedFileAndAFailedRead) {
    SFileReader reader;
    CString text = u"stale";
    // On a closed reader ReadAll returns false and empties the text, while ReadLine throws, since
    // its false already means the end of the file.
    EXPECT_FALSE(reader.ReadAll(text));
    EXPECT_TRUE(text.IsEmpty());
    try {
        reader.ReadLine(text);
        // Reached only if ReadLine did not throw; without it the test would pass silently.
        ADD_FAILURE() << "no exception for a closed file";
    } catch (const SFileException& error) {
        EXPECT_EQ(error.code, SFileException::kNotOpen);
    }

    // This process's own memory opens as a file, but reading its unmapped
    // first page fails, also for root.
    ASSERT_TRUE(reader.Open(u"/proc/self/mem", false));
    try {
        reader.ReadLine(text);
        ADD_FAILURE() << "no exception for a failed read";
    } catch (const SFileException& error) {
        EXPECT_EQ(error.code, SFileException::kReadFailed);
    }
}

TEST(FileReader, OpensANameThatDiffersOnlyInCaseAndLogsAMissingFile) {
    STempFolder folder;
    std::filesystem::create_directory(folder.Native("Lang"));
    WriteBytes(folder.Native("Lang/English.lng"), "IDS_OK=OK\n");
    SFileReader reader;
    // Both the folder and the file name differ in case from what is on disk, so the lookup has to
    // ignore case in more than the last part of the path.
    ASSERT_TRUE(reader.Open(folder.Path("lang/english.LNG").c_str(), false));
    CString line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(std::u16string(line.View()), u"IDS_OK=OK");

    // Created after the successful open, so the one event expected below comes from the missing
    // file.
    SLogRecorder log;
    const std::u16string missing = folder.Path("Lang/German.lng");
    EXPECT_FALSE(reader.Open(missing.c_str(), /*log_errors=*/true));
    // Ends the test on a wrong count, because the lines below index the first event.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].level, kLogWarning);
    // The message gives the path exactly as it was asked for, followed by the system's text for
    // the error.
    EXPECT_EQ(log.events[0].text, u"Failed to open file: " + missing + u" with error: No such file or directory");
}

TEST(FileReader, EncodingProbes) {
    struct SProbeCase {
        const char* name;
        std::string bytes;
        // True unless the bytes contain a complete multi-byte character and nothing invalid. A cut
        // sequence alone proves nothing, so "a" E2 stays ANSI, while C3 A9 before a cut sequence
        // settles it as UTF-8.
        bool ansi;
        // The number of bytes still needed to finish a character cut at the end: E2 starts three
        // bytes, so 2 are missing, and F0 9F 98 lacks 1. F5 is counted like the start of four
        // bytes and gives 3, although it makes the text ANSI.
        int utf8_tail;
    };
    const SProbeCase kCases[] = {
        {"ascii", "select", true, 0},
        {"complete_utf8", "caf\xC3\xA9", false, 0},
        {"utf8_cut_after_lead_of_three", "a\xE2", true, 2},
        {"utf8_cut_after_two_of_four", "ab\xF0\x9F", true, 2},
        {"utf8_then_cut_sequence", "\xC3\xA9\xF0\x9F\x98", false, 1},
        {"continuation_bytes_only", "\x80\x80", true, 0},
        {"latin1", "caf\xE9!", true, 0},
        {"byte_above_f4", "\xC3\xA9\xF5", true, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsAnsiText(c.bytes.data(), c.bytes.size()), c.ansi);
        EXPECT_EQ(Utf8TailLength(c.bytes.data(), c.bytes.size()), c.utf8_tail);
    }
    // "Bush hid the facts" and its kind: ASCII is never taken for UTF-16.
    const std::string ascii = "Bush hid the facts";
    EXPECT_FALSE(IsUtf16LeText(ascii.data(), ascii.size(), nullptr));
    // The "a" after E9 is written as an escape of its own, because a plain letter there would be
    // read as a further hex digit.
    const std::string latin = "SELECT nom, pr\xE9nom FROM clients WHERE ville = 'Montr\xE9\x61l' -- caf\xE9 cr\xE8me";
    EXPECT_FALSE(IsUtf16LeText(latin.data(), latin.size(), nullptr));
    // Chinese in UTF-8 is a run of bytes above 7F with no ASCII between them, which must not pass
    // for UTF-16 units either.
    const std::string utf8 = Utf16ToUtf8(u"数据库连接已建立查询执行完毕结果集包含多行数据");
    EXPECT_FALSE(IsUtf16LeText(utf8.data(), utf8.size(), nullptr));
}

} // namespace
