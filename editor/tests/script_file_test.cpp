/*
 * Drives the loading and saving of scripts against real files in a temporary folder. Tests put
 * exact bytes on disk, read them into a text buffer or a collecting sink, and compare the lines,
 * the encoding, the line-end mode and the bytes that a save writes back. Saves start from an
 * in-memory line source or from a buffer, and a refused or failed one must leave the old file and
 * the buffer's text as they were. Faults come from file modes, links, files under /proc and a
 * write hook, which stays set until a test takes it out again.
 */
#include "editor/script_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/text_buffer.h"
#include "platform/core/atomic_file.h"
#include "platform/core/text_convert.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Feeds the saver from memory, so a save can be tested without a buffer. Tests pass it as a
// temporary, which lives until the end of the full expression and so outlasts the save call it is
// an argument of.
class SVectorLines : public IScriptLineSource {
public:
    explicit SVectorLines(std::vector<std::u16string> lines) : m_lines(std::move(lines)) {
    }
    int GetLineCount() const override {
        return static_cast<int>(m_lines.size());
    }
    // The view points into the stored string and is good as long as this object lives. The index
    // is not checked, so it must lie between 0 and the line count less one.
    std::u16string_view GetLine(int line) const override {
        return m_lines[static_cast<std::size_t>(line)];
    }

private:
    std::vector<std::u16string> m_lines;
};

// Copies each line it is handed into a string of its own, so the lines can be compared after the
// read has ended.
class SCollectedLines : public IScriptLineSink {
public:
    void AppendLine(std::u16string_view text) override {
        lines.emplace_back(text);
    }
    std::vector<std::u16string> lines;
};

std::vector<std::u16string> BufferLines(const CTextBuffer& buffer) {
    std::vector<std::u16string> lines;
    for (int line_idx = 0; line_idx < buffer.GetLineCount(); ++line_idx) {
        // The string is built from pointer and length, not up to a terminator, so a NUL character
        // inside a line is kept and compared.
        lines.emplace_back(buffer.GetLineText(line_idx), static_cast<std::size_t>(buffer.GetLineLength(line_idx)));
    }
    return lines;
}

// Loads the bytes as a script, the way a user opens one.
void LoadBytes(const STempFolder& folder, const std::string& name, const std::string& bytes, CTextBuffer& buffer) {
    folder.Put(name, bytes);
    ASSERT_TRUE(buffer.LoadFromFile(folder.Path(name).c_str()));
    buffer.SetFilePath(CString(folder.Path(name)));
}

// Inserts at the very start of the buffer, so text typed later stands first: v2 and a space typed
// into v1 give v2 v1. The length is counted up to the first NUL, so the text cannot hold one.
void Type(CTextBuffer& buffer, const char16_t* text) {
    STextPos end{};
    ASSERT_TRUE(buffer.InsertText(0, 0, 0, text, static_cast<int>(std::char_traits<char16_t>::length(text)), end));
}

// A FILETIME is split into two 32-bit halves, and times a few seconds apart may share the high
// one, so both are compared.
bool SameTime(FILETIME a, FILETIME b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Sets the access and modification times to a whole second, so a test can change a file's time
// without waiting for the clock.
void SetMtime(const std::string& native, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), times, 0), 0);
}

// The mask keeps the permission bits with set-id and sticky and drops the file type. EXPECT is
// used because ASSERT cannot stand in a function that returns a value; if stat fails, the zeroed
// struct gives 0.
mode_t ModeOf(const std::string& native) {
    struct stat info {};
    EXPECT_EQ(::stat(native.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(ScriptFile, SavedTextReadsBackInEveryEncodingAndLineEnding) {
    // "é" and "€" are in the ANSI code page, so every encoding can hold the
    // text, and their bytes tell UTF-8 from ANSI on the way back.
    const std::vector<std::u16string> text = {u"SELECT 'café'", u"", u"-- 5 €", u"\tFROM t;"};
    struct Case {
        const char* name;
        int encoding;
        int line_ending;
        // The mode expected after the load. It differs from the one asked for just in the default
        // cases, since the default writes plain line feeds and the file can show no more than
        // that.
        int read_line_ending;
    };
    const Case kCases[] = {
        {"ansi_default", kScriptEncodingAnsi, kLineEndingDefault, kLineEndingLf},
        {"ansi_crlf", kScriptEncodingAnsi, kLineEndingCrLf, kLineEndingCrLf},
        {"ansi_lf", kScriptEncodingAnsi, kLineEndingLf, kLineEndingLf},
        {"utf16_default", kScriptEncodingUtf16Le, kLineEndingDefault, kLineEndingLf},
        {"utf16_crlf", kScriptEncodingUtf16Le, kLineEndingCrLf, kLineEndingCrLf},
        {"utf16_lf", kScriptEncodingUtf16Le, kLineEndingLf, kLineEndingLf},
        {"utf8_default", kScriptEncodingUtf8, kLineEndingDefault, kLineEndingLf},
        {"utf8_crlf", kScriptEncodingUtf8, kLineEndingCrLf, kLineEndingCrLf},
        {"utf8_lf", kScriptEncodingUtf8, kLineEndingLf, kLineEndingLf},
        {"utf8bom_default", kScriptEncodingUtf8Bom, kLineEndingDefault, kLineEndingLf},
        {"utf8bom_crlf", kScriptEncodingUtf8Bom, kLineEndingCrLf, kLineEndingCrLf},
        {"utf8bom_lf", kScriptEncodingUtf8Bom, kLineEndingLf, kLineEndingLf},
    };
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = folder.Path(std::string(c.name) + ".sql");
        SScriptSaveRequest request;
        request.path = path.c_str();
        request.encoding = c.encoding;
        request.line_ending = c.line_ending;
        SScriptSaveOutcome outcome;
        ASSERT_TRUE(SaveScriptFile(request, SVectorLines(text), outcome)) << Utf16ToUtf8(outcome.error_text.View());

        CTextBuffer buffer;
        ASSERT_TRUE(buffer.LoadFromFile(path.c_str()));
        EXPECT_THAT(BufferLines(buffer), ElementsAreArray(text));
        // The encoding has to be recovered from the bytes alone, as nothing else is handed from
        // the save to the load. UTF-8 with and without a signature count as two encodings here.
        EXPECT_EQ(buffer.GetEncoding(), c.encoding);
        EXPECT_EQ(buffer.GetLineEnding(), c.read_line_ending);
        EXPECT_FALSE(buffer.IsModified());

        // Saved again as it was read, the file is the same byte for byte.
        const std::string first = ReadBytes(Utf16ToUtf8(path));
        CString error;
        // A null backup folder means no backup is made, and Keep writes in the encoding the buffer
        // took from the load.
        ASSERT_TRUE(buffer.SaveToFile(path.c_str(), nullptr, kScriptEncodingKeep, error));
        EXPECT_EQ(ReadBytes(Utf16ToUtf8(path)), first);
    }
}

TEST(ScriptFile, WritesSignatureLinesAndBreaksExactly) {
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int encoding;
        int line_ending;
        // The UTF-16 cases give their length because the bytes hold NULs, where a string made from
        // a bare literal would end. For A and B with CRLF that is 2 signature bytes and 4 units of
        // 2 bytes, 10 in all.
        std::string bytes;
    };
    const Case kCases[] = {
        {"utf16_one_line_no_break",
         {u"AB"},
         kScriptEncodingUtf16Le,
         kLineEndingCrLf,
         std::string("\xFF\xFE"
                     "A\0B\0",
                     6)},
        {"utf16_crlf",
         {u"A", u"B"},
         kScriptEncodingUtf16Le,
         kLineEndingCrLf,
         std::string("\xFF\xFE"
                     "A\0\r\0\n\0B\0",
                     10)},
        {"utf8bom_lf", {u"é", u"x"}, kScriptEncodingUtf8Bom, kLineEndingLf, "\xEF\xBB\xBF\xC3\xA9\nx"},
        {"utf8_crlf", {u"é", u"x"}, kScriptEncodingUtf8, kLineEndingCrLf, "\xC3\xA9\r\nx"},
        {"utf8_default_is_lf", {u"é", u"x"}, kScriptEncodingUtf8, kLineEndingDefault, "\xC3\xA9\nx"},
        {"ansi_euro", {u"€", u"x"}, kScriptEncodingAnsi, kLineEndingLf, "\x80\nx"},
        {"empty_lines_only_breaks", {u"", u"", u""}, kScriptEncodingUtf8, kLineEndingCrLf, "\r\n\r\n"},
        {"no_lines", {}, kScriptEncodingUtf8Bom, kLineEndingCrLf, "\xEF\xBB\xBF"},
    };
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    // A break is written between lines and not after the last one, so three empty lines give two
    // breaks. A source with no lines still gets the signature of its encoding.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = folder.Path(c.name);
        SScriptSaveRequest request;
        request.path = path.c_str();
        request.encoding = c.encoding;
        request.line_ending = c.line_ending;
        SScriptSaveOutcome outcome;
        ASSERT_TRUE(SaveScriptFile(request, SVectorLines(c.lines), outcome));
        EXPECT_EQ(folder.Read(c.name), c.bytes);
    }
}

TEST(ScriptFile, DetectsEncodingAndLineEndingOnLoad) {
    // The load stages the text in blocks of some ten thousand characters:
    // a line longer than a block, and many lines over several blocks.
    const std::string long_line(100000, 'x');
    std::string many_bytes;
    std::vector<std::u16string> many_lines;
    for (int line_idx = 0; line_idx < 5000; ++line_idx) {
        many_lines.push_back(u"select " + Utf8ToUtf16(std::to_string(line_idx)) + u" from some_table");
        many_bytes += Utf16ToUtf8(many_lines.back()) + "\r\n";
    }
    many_lines.emplace_back(); // after the final break
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> lines;
        int encoding;
        int line_ending;
    };
    // A final break opens one more, empty line, so a and b with a line feed each load as three
    // lines. A file without breaks, even an empty one, gets the LF mode. A lone E9 byte is not
    // valid UTF-8, so that file is read as ANSI, while C3 A9 is read as UTF-8.
    const Case kCases[] = {
        {"lf_only", "a\nb\n", {u"a", u"b", u""}, kScriptEncodingUtf8, kLineEndingLf},
        {"no_break", "select 1", {u"select 1"}, kScriptEncodingUtf8, kLineEndingLf},
        {"crlf", "a\r\nb", {u"a", u"b"}, kScriptEncodingUtf8, kLineEndingCrLf},
        {"lone_cr_only", "a\rb", {u"a", u"b"}, kScriptEncodingUtf8, kLineEndingCr},
        {"utf16be_signature", std::string("\xFE\xFF\0x\0\n", 6), {u"x", u""}, kScriptEncodingUtf16Be, kLineEndingLf},
        {"utf8_by_content", "caf\xC3\xA9", {u"café"}, kScriptEncodingUtf8, kLineEndingLf},
        {"utf8_signature", "\xEF\xBB\xBFx", {u"x"}, kScriptEncodingUtf8Bom, kLineEndingLf},
        {"utf16_signature", std::string("\xFF\xFEx\0", 4), {u"x"}, kScriptEncodingUtf16Le, kLineEndingLf},
        {"ansi_high_byte", "caf\xE9", {u"café"}, kScriptEncodingAnsi, kLineEndingLf},
        {"empty_file", "", {u""}, kScriptEncodingUtf8, kLineEndingLf},
        {"line_longer_than_a_block",
         "a\n" + long_line + "\nb",
         {u"a", Utf8ToUtf16(long_line), u"b"},
         kScriptEncodingUtf8,
         kLineEndingLf},
        {"lines_over_many_blocks", many_bytes, many_lines, kScriptEncodingUtf8, kLineEndingCrLf},
    };
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CTextBuffer buffer;
        LoadBytes(folder, c.name, c.bytes, buffer);
        EXPECT_THAT(BufferLines(buffer), ElementsAreArray(c.lines));
        EXPECT_EQ(buffer.GetEncoding(), c.encoding);
        EXPECT_EQ(buffer.GetLineEnding(), c.line_ending);
    }
    // With nothing counted there is no most frequent kind, and the answer is LF.
    EXPECT_EQ(DetectLineEnding(/*crlf_pairs=*/0, /*lone_line_feeds=*/0, /*lone_carriage_returns=*/0), kLineEndingLf);
}

// Text joined from parts with line ends of their own comes out with one
// kind, and breaks the same lines as the editor's load of either text.
TEST(ScriptFile, TextHandedOnTakesOneLineEndAndKeepsItsLines) {
    struct Case {
        const char* name;
        std::u16string text;
        int line_ending;
        std::u16string expected;
    };
    // A carriage return and a line feed side by side are one break. In a, CR, CR, LF, b the first
    // CR therefore stands alone and the next two characters form a pair, which makes two breaks
    // with an empty line between them.
    const Case kCases[] = {
        {"mixed_to_lf", u"a\r\nb\nc\rd", kLineEndingDefault, u"a\nb\nc\nd"},
        {"cr_before_crlf", u"a\r\r\nb", kLineEndingLf, u"a\n\nb"},
        {"breaks_at_both_ends", u"\r\nx\r", kLineEndingLf, u"\nx\n"},
        {"no_break", u"select 1", kLineEndingLf, u"select 1"},
        {"lf_to_crlf", u"a\nb\r\n", kLineEndingCrLf, u"a\r\nb\r\n"},
    };
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CString out = WithLineEnds(c.text, c.line_ending);
        EXPECT_EQ(std::u16string(out.View()), c.expected);
        CTextBuffer before;
        CTextBuffer after;
        LoadBytes(folder, std::string(c.name) + "_before", Utf16ToUtf8(c.text), before);
        LoadBytes(folder, std::string(c.name) + "_after", Utf16ToUtf8(out.View()), after);
        // Converting the ends must not add, drop or join a line, so the text before and after the
        // change has to load as the same lines.
        EXPECT_EQ(BufferLines(before), BufferLines(after));
    }
}

// The text that runs is the file's as written: a line keeps the break the
// file held after it, whatever the mode. A break the user makes takes the
// mode; a break the user joins away goes, and the joined line keeps the
// break of the line it ends with.
TEST(ScriptFile, TheTextAsWrittenKeepsEachLinesOwnBreakThroughEdits) {
    STempFolder folder;
    CTextBuffer buffer;
    LoadBytes(folder, "mixed.sql", "SELECT 'a\r\nb\rc';\nSELECT 2;\n", buffer);
    // The file holds one CRLF, one lone CR and two LFs, so LF is the mode although the first break
    // is a CRLF.
    ASSERT_EQ(buffer.GetLineEnding(), kLineEndingLf);
    // Takes the text from the first character to the end of the last line. The last line is empty
    // here, as the file ends in a break, and reaching it is what brings the final break into the
    // result.
    const auto as_written = [&buffer] {
        CString text;
        const int last = buffer.GetLineCount() - 1;
        buffer.GetTextAsWritten(0, 0, last, buffer.GetLineLength(last), text, u"\n");
        return Utf16ToUtf8(text.View());
    };
    EXPECT_EQ(as_written(), "SELECT 'a\r\nb\rc';\nSELECT 2;\n");

    STextPos end{};
    ASSERT_TRUE(buffer.InsertText(0, 8, 0, u"x\r\ny", 4, end));
    EXPECT_EQ(as_written(), "SELECT 'x\nya\r\nb\rc';\nSELECT 2;\n") << "the typed break takes the mode";
    ASSERT_TRUE(buffer.DeleteText(STextPos{1, 2}, STextPos{0, 3}));
    EXPECT_EQ(as_written(), "SELECT 'x\nya\r\nbc';\nSELECT 2;\n") << "the joined line keeps the later break";
    // A part of the text, as a selection runs.
    CString part;
    buffer.GetTextAsWritten(1, 1, 2, 2, part, u"\n");
    EXPECT_EQ(Utf16ToUtf8(part.View()), "a\r\nbc");
}

// A file loaded and saved without an edit, as the editor's Save does it: the
// bytes come back as they were, except where the table says otherwise (and
// then the load said so).
TEST(ScriptFile, LoadAndSaveGiveTheFileBackByteForByte) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string in;
        std::string out; // empty: the same as `in`
        int encoding;
        int line_ending;
        bool mixed;
        // How many characters the load had to read as U+FFFD. Of the bytes FF, FE and 80 in the
        // declared UTF-8 case none is valid where it stands, so the count is 3 and each is saved
        // as EF BF BD.
        int replaced;
    };
    // Inputs with NUL bytes carry the s suffix, which keeps the literal's full length. Some
    // literals are broken before a d because a hex escape takes in the hex digits that follow, and
    // d is one.
    const Case kCases[] = {
        {"lf_final_break", "select 1\nfrom t\n", "", kScriptEncodingUtf8, kLineEndingLf, false, 0},
        {"lf_no_final_break", "select 1\nfrom t", "", kScriptEncodingUtf8, kLineEndingLf, false, 0},
        {"crlf_final_break", "select 1\r\nfrom t\r\n", "", kScriptEncodingUtf8, kLineEndingCrLf, false, 0},
        {"crlf_no_final_break", "a\r\n\r\nb", "", kScriptEncodingUtf8, kLineEndingCrLf, false, 0},
        {"cr_final_break", "select 1\rfrom t\r", "", kScriptEncodingUtf8, kLineEndingCr, false, 0},
        {"cr_no_final_break", "a\rb", "", kScriptEncodingUtf8, kLineEndingCr, false, 0},
        {"only_a_break", "\r\n", "", kScriptEncodingUtf8, kLineEndingCrLf, false, 0},
        {"empty", "", "", kScriptEncodingUtf8, kLineEndingLf, false, 0},
        {"nul_bytes_ascii", "select 1\0 from t\n\0\n"s, "", kScriptEncodingUtf8, kLineEndingLf, false, 0},
        {"nul_bytes_utf8", "caf\xC3\xA9\0 x\r\n"s, "", kScriptEncodingUtf8, kLineEndingCrLf, false, 0},
        {"utf8_signature", "\xEF\xBB\xBFx\ny", "", kScriptEncodingUtf8Bom, kLineEndingLf, false, 0},
        {"utf16le_signature", "\xFF\xFEx\0\r\0\n\0\0\0\r\0\n\0"s, "", kScriptEncodingUtf16Le, kLineEndingCrLf, false,
         0},
        {"utf16be_signature", "\xFE\xFF\0x\0\n\0\xE9\x20\xAC"s, "", kScriptEncodingUtf16Be, kLineEndingLf, false, 0},
        {"utf16be_cr", "\xFE\xFF\0a\0\r\0b\0\r"s, "", kScriptEncodingUtf16Be, kLineEndingCr, false, 0},
        // Half a unit at the end cannot be kept: it reads as U+FFFD.
        {"utf16le_odd_length", "\xFF\xFEx\0y"s, "\xFF\xFEx\0\xFD\xFF"s, kScriptEncodingUtf16Le, kLineEndingLf, false,
         1},
        {"utf16be_odd_length", "\xFE\xFF\0x\0"s, "\xFE\xFF\0x\xFF\xFD"s, kScriptEncodingUtf16Be, kLineEndingLf, false,
         1},
        // Mixed line ends: the mode is the most frequent, and every line
        // keeps the break the file held after it.
        {"mixed_mostly_crlf", "a\r\nb\nc\r\nd\n", "", kScriptEncodingUtf8, kLineEndingCrLf, true, 0},
        {"mixed_mostly_lf", "a\nb\r\nc\nd\re", "", kScriptEncodingUtf8, kLineEndingLf, true, 0},
        {"mixed_mostly_cr", "a\rb\rc\nd", "", kScriptEncodingUtf8, kLineEndingCr, true, 0},
        {"mixed_tie_takes_crlf", "a\nb\r\nc", "", kScriptEncodingUtf8, kLineEndingCrLf, true, 0},
        {"mixed_in_declared_charset", "SET client_encoding = 'LATIN2';\nSELECT 'a\r\n\xA3\rb';\n", "",
         kScriptEncodingCharset, kLineEndingLf, true, 0},
        {"utf16le_without_signature", "s\0e\0l\0e\0c\0t\0 \0001\0\r\0\n\0"s,
         "\xFF\xFEs\0e\0l\0e\0c\0t\0 \0001\0\r\0\n\0"s, kScriptEncodingUtf16Le, kLineEndingCrLf, false, 0},
        // A file that declares its encoding is read and written in it.
        {"declared_latin2",
         "SET client_encoding = 'LATIN2';\nSELECT '\xA3\xF3"
         "d\xBC';\n",
         "", kScriptEncodingCharset, kLineEndingLf, false, 0},
        {"declared_cp1250_crlf",
         "/*!40101 SET NAMES cp1250 */;\r\nSELECT '\xA3\xF3"
         "d\x9F';",
         "", kScriptEncodingCharset, kLineEndingCrLf, false, 0},
        {"declared_latin1_c1_bytes", "SET client_encoding = 'LATIN1';\nSELECT '\x80\x85\x99';\n", "",
         kScriptEncodingCharset, kLineEndingLf, false, 0},
        // Declared UTF-8 with raw bytes: UTF-8 throughout, never Windows-1252.
        {"declared_utf8_raw_bytes", "/*!40101 SET NAMES utf8mb4 */;\nSELECT 'Zo\xC3\xAB', '\x01\xFF\xFE\x80';\n",
         "/*!40101 SET NAMES utf8mb4 */;\nSELECT 'Zo\xC3\xAB', '\x01\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD';\n",
         kScriptEncodingUtf8, kLineEndingLf, false, 3},
    };
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CTextBuffer buffer;
        LoadBytes(folder, c.name, c.in, buffer);
        EXPECT_EQ(buffer.GetEncoding(), c.encoding);
        EXPECT_EQ(buffer.GetLineEnding(), c.line_ending);
        CString error;
        ASSERT_TRUE(buffer.SaveToFile(folder.Path(c.name).c_str(), nullptr, kScriptEncodingKeep, error))
            << Utf16ToUtf8(error.View());
        EXPECT_EQ(folder.Read(c.name), c.out.empty() ? c.in : c.out);

        SCollectedLines lines;
        SScriptFileInfo info;
        // The save above may have changed the file, so the input is put back before it is read a
        // second time through the sink.
        folder.Put(c.name, c.in);
        ASSERT_TRUE(ReadScriptFile(folder.Path(c.name).c_str(), lines, info));
        EXPECT_EQ(info.mixed_line_ends, c.mixed);
        EXPECT_EQ(info.replaced_characters, c.replaced);
        // The user hears of exactly the files a save changes.
        EXPECT_EQ(info.notice.IsEmpty(), c.out.empty()) << Utf16ToUtf8(info.notice.View());
    }
}

// The encoding a dump's own line declares decides how its bytes read, each
// family's names as its client reads them: MariaDB's latin1 is
// Windows-1252, PostgreSQL's LATIN1 is ISO-8859-1.
TEST(ScriptFile, TheDeclaredEncodingDecidesHowTheBytesRead) {
    const struct {
        const char* name;
        std::string head; // the line that declares it
        // Equal bytes stand under different declarations on purpose: 80 is the control character
        // U+0080 under PostgreSQL's LATIN1 but the euro sign under MariaDB's latin1 and where
        // nothing is declared.
        std::string bytes;
        std::u16string text;
        const char* pane; // the charset the buffer keeps; empty: none
    } kCases[] = {
        {"pg_latin2", "SET client_encoding = 'LATIN2';",
         "\xA3\xF3"
         "d\xBC \xBF\xF3\xB3\xE6",
         u"Łódź żółć", "ISO-8859-2"},
        {"pg_win1250", "SET client_encoding = 'WIN1250';",
         "\xA3\xF3"
         "d\x9F \xBF\xF3\xB3\xE6",
         u"Łódź żółć", "CP1250"},
        {"pg_latin9", "SET client_encoding = 'LATIN9';", "\xA4 \xA6\xA8 \xBD", u"€ Šš œ", "ISO-8859-15"},
        {"pg_win1251", "SET client_encoding TO 'WIN1251';", "\xcf\xf0\xe8\xe2\xe5\xf2", u"Привет", "CP1251"},
        {"pg_latin1_c1", "SET client_encoding = 'LATIN1';", "\x80\x85\x99\xEB", u"\u0080\u0085\u0099ë", "ISO-8859-1"},
        {"psql_encoding_line", "\\encoding latin2",
         "\xA3\xF3"
         "d\xBC",
         u"Łódź", "ISO-8859-2"},
        {"mariadb_latin2", "/*!40101 SET NAMES latin2 */;",
         "\xA3\xF3"
         "d\xBC",
         u"Łódź", "ISO-8859-2"},
        {"mariadb_cp1251", "/*!40101 SET NAMES cp1251 */;", "\xcf\xf0\xe8", u"При", "CP1251"},
        {"mariadb_latin1_is_1252", "/*!40101 SET NAMES latin1 */;", "\x80 \xEB", u"€ ë", ""},
        {"mariadb_utf8mb4", "/*!40101 SET NAMES utf8mb4 */;", "Zo\xC3\xAB \xFF", u"Zoë \uFFFD", ""},
        {"undeclared", "SELECT 1;", "\x80 \xEB", u"€ ë", ""},
    };
    STempFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CTextBuffer buffer;
        LoadBytes(folder, c.name, c.head + "\nSELECT '" + c.bytes + "';\n", buffer);
        ASSERT_GE(buffer.GetLineCount(), 2);
        EXPECT_EQ(std::u16string(buffer.GetLineText(1), static_cast<std::size_t>(buffer.GetLineLength(1))),
                  u"SELECT '" + c.text + u"';");
        EXPECT_EQ(buffer.GetCharset(), c.pane);
    }
}

// A character the declared encoding cannot hold is never written as a
// stand-in: the save is refused, the character named, the file left whole.
TEST(ScriptFile, ASaveInTheDeclaredEncodingRefusesACharacterItCannotHold) {
    STempFolder folder;
    const std::string bytes = "SET client_encoding = 'LATIN2';\nSELECT '\xA3';\n";
    CTextBuffer buffer;
    LoadBytes(folder, "latin2.sql", bytes, buffer);
    // Makes sure that the declaration was followed; in UTF-8 the euro sign would fit and the save
    // would not be refused.
    ASSERT_EQ(buffer.GetEncoding(), kScriptEncodingCharset);
    STextPos end{};
    ASSERT_TRUE(buffer.InsertText(1, 8, 0, u"€", 1, end));
    SScriptSaveRequest request;
    const std::u16string path = folder.Path("latin2.sql");
    request.path = path.c_str();
    request.encoding = kScriptEncodingKeep;
    SScriptSaveOutcome outcome;
    EXPECT_FALSE(SaveBufferToFile(buffer, request, outcome));
    EXPECT_EQ(outcome.result, EScriptSaveResult::NotRepresentable);
    // Line and character are counted from 0 and give the place of the inserted euro sign, so a
    // caller can lead the user to it.
    EXPECT_EQ(outcome.lost_line, 1);
    EXPECT_EQ(outcome.lost_char, 8);
    EXPECT_EQ(folder.Read("latin2.sql"), bytes);
}

// What runs of a file's text: refused, with the line named, where the file
// holds bytes the text cannot stand for, or was read by a guess.
TEST(ScriptFile, TextThatCannotGoAsTheFileHoldsItIsNamed) {
    const struct {
        const char* name;
        std::u16string text;
        int encoding;
        // Tells whether the load replaced bytes. It separates a U+FFFD that stands for lost bytes,
        // which stops the run, from one that the user typed, which may go.
        bool replaced;
        const char* reason; // a part of the reason; empty: it may run
    } kCases[] = {
        {"utf8", u"SELECT 'Zoë';", kScriptEncodingUtf8, false, ""},
        {"replaced_byte", u"SELECT 1;\nSELECT '\uFFFD';", kScriptEncodingUtf8, true, "Line 12 holds bytes"},
        {"typed_replacement_character", u"SELECT '\uFFFD';", kScriptEncodingUtf8, false, ""},
        {"declared_charset", u"SET client_encoding = 'LATIN2';\nSELECT 'Ł';", kScriptEncodingCharset, false, ""},
        {"ansi_declared_1252", u"/*!40101 SET NAMES latin1 */;\nSELECT '€';", kScriptEncodingAnsi, false, ""},
        {"ansi_undeclared", u"SELECT 'ZoÃ«';\nSELECT '€';", kScriptEncodingAnsi, false,
         "Line 12 holds bytes that are not UTF-8, and the file does not say its encoding"},
        {"ansi_declared_other", u"SELECT 1;\nSET client_encoding = 'MULE_INTERNAL';", kScriptEncodingAnsi, false,
         "line 3 says it is MULE_INTERNAL"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The text runs from the buffer's line 10 (0-based) on; the file's
        // head is its own first lines.
        const std::u16string head = u"SELECT 0;\n" + c.text;
        const std::string reason =
            Utf16ToUtf8(UnsendableFileTextReason(c.text, 10, c.encoding, c.replaced, head).View());
        // An empty reason is compared exactly, because a search for an empty substring would
        // succeed on whatever text came back.
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_THAT(reason, HasSubstr(c.reason));
        }
    }
}

TEST(ScriptFile, KeepsNulCharactersAndTheEmptyLineAfterTheFinalBreak) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    CTextBuffer buffer;
    using namespace std::string_literals;
    LoadBytes(folder, "nul.sql", "select '\0' from t\n"s, buffer);
    // The expected line needs the s suffix, as a plain literal would end at its NUL.
    EXPECT_THAT(BufferLines(buffer), ElementsAre(u"select '\0' from t"s, u""));
}

TEST(ScriptFile, SavesAnyTextAsUtf16BeAndReadsItBack) {
    // The emoji needs a surrogate pair and the other character has two nonzero bytes, so a wrong
    // byte order or a split pair would show.
    const std::vector<std::u16string> text = {u"SELECT '\U0001F600 \u65E5'", u"", u"x"};
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    const std::u16string path = folder.Path("be.sql");
    SScriptSaveRequest request;
    request.path = path.c_str();
    request.encoding = kScriptEncodingUtf16Be;
    request.line_ending = kLineEndingCrLf;
    SScriptSaveOutcome outcome;
    ASSERT_TRUE(SaveScriptFile(request, SVectorLines(text), outcome));
    // After the signature FE FF the high byte comes first, so S and E are written as 00 53 00 45.
    EXPECT_THAT(folder.Read("be.sql"), ::testing::StartsWith(std::string("\xFE\xFF\0S\0E", 6)));
    CTextBuffer buffer;
    ASSERT_TRUE(buffer.LoadFromFile(path.c_str()));
    EXPECT_THAT(BufferLines(buffer), ElementsAreArray(text));
    EXPECT_EQ(buffer.GetEncoding(), kScriptEncodingUtf16Be);
}

TEST(ScriptFile, FailedLoadLeavesTheBufferAsItWas) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    CTextBuffer buffer;
    // The text uses CRLF, not the LF that an empty file gets, so a failed load that reset the mode
    // would be noticed.
    LoadBytes(folder, "kept.sql", "select 1\r\nfrom dual", buffer);
    ASSERT_EQ(::mkdir(folder.Native("a_folder").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::u16string path;
    };
    const Case kCases[] = {
        {"missing_file", folder.Path("missing.sql")},
        {"folder", folder.Path("a_folder")},
        // Opens, then fails its first read with an I/O error.
        {"read_fails", u"/proc/self/mem"},
    };
    // The same buffer goes through the failures one after the other; each must leave its lines and
    // its line-end mode untouched.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(buffer.LoadFromFile(c.path.c_str()));
        EXPECT_THAT(BufferLines(buffer), ElementsAre(u"select 1", u"from dual"));
        EXPECT_EQ(buffer.GetLineEnding(), kLineEndingCrLf);
    }
}

// A read stops at its limit while reading, whatever size the file's status
// gives (a file of /proc reads as empty and never ends), and a progress that
// says stop stops it also inside a line that never ends; the buffer keeps
// its text, and only the limit reports the file as too large.
TEST(ScriptFile, LoadStopsAtItsLimitWhileReading) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    CTextBuffer buffer;
    LoadBytes(folder, "kept.sql", "select 1", buffer);
    folder.Put("ten.sql", "0123456789");
    // The link gives a file under /proc an ordinary name in the folder, and the load follows it.
    ASSERT_EQ(::symlink("/proc/self/pagemap", folder.Native("endless.sql").c_str()), 0);
    constexpr std::int64_t kMegabyte = 1024 * 1024;
    // Returning true lets the read go on; this one says stop as soon as a megabyte has been read.
    const ScriptReadProgress stop_soon = [](std::int64_t bytes_read, std::int64_t) { return bytes_read < kMegabyte; };
    struct Case {
        const char* name;
        std::u16string path;
        std::int64_t max_bytes;
        ScriptReadProgress progress;
        bool loads;
        bool too_large;
    };
    // The limit itself is still allowed: ten bytes load with a limit of 10 and are refused with 9.
    const Case kCases[] = {
        {"at_the_limit", folder.Path("ten.sql"), 10, nullptr, true, false},
        {"past_the_limit", folder.Path("ten.sql"), 9, nullptr, false, true},
        {"endless_file_at_the_limit", folder.Path("endless.sql"), 4 * kMegabyte, nullptr, false, true},
        {"endless_file_stopped", folder.Path("endless.sql"), kScriptFileByteLimit, stop_soon, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CTextBuffer fresh;
        // A load that should succeed goes into a fresh buffer, so the kept one still has its text
        // for the check below. The loads that should fail are aimed at the kept buffer.
        CTextBuffer& target = c.loads ? fresh : buffer;
        // Starts as the opposite of what is expected, so the load has to write the flag in the
        // false case as well as in the true one.
        bool too_large = !c.too_large;
        EXPECT_EQ(target.LoadFromFile(c.path.c_str(), nullptr, c.progress, c.max_bytes, &too_large), c.loads);
        EXPECT_EQ(too_large, c.too_large);
        EXPECT_THAT(BufferLines(buffer), ElementsAre(u"select 1"));
    }
}

TEST(ScriptFile, BackupNamesTakeTheFirstFreeNumber) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    // The third field of a SYSTEMTIME is the day of the week and the fourth the day of the month,
    // so this is 2024-03-05, a Tuesday.
    const SYSTEMTIME date{2024, 3, 2, 5, 0, 0, 0, 0};
    // Deep enough that the name runs past 256 characters, where a fixed
    // buffer would clip the number and search forever.
    std::string deep = "bak";
    // The path grows by 21 characters a round from the 3 of bak and stops at 318. It is built from
    // many short folders because a single name may not be longer than 255 bytes.
    while (deep.size() < 300) {
        deep += "/level_of_some_length";
    }
    // This also makes the bak folder itself, which the shorter cases use.
    ASSERT_TRUE(std::filesystem::create_directories(folder.Dir() / deep));
    struct Case {
        const char* name;
        std::string backup_dir;
        std::string target;
        std::vector<std::string> existing;
        std::string expected; // relative to the folder; empty: no name
    };
    // The number goes before the last extension, or at the end where there is none. In the last
    // case 250 letters with .2024-03-05.1.sql come to 267 bytes, more than a file name can hold,
    // so the call returns false and leaves the name empty.
    const Case kCases[] = {
        {"first", "bak", "/x/sales.sql", {}, "bak/sales.2024-03-05.1.sql"},
        {"trailing_separator", "bak/", "sales.sql", {}, "bak/sales.2024-03-05.1.sql"},
        {"next_after_two",
         "bak",
         "/x/sales.sql",
         {"bak/sales.2024-03-05.1.sql", "bak/sales.2024-03-05.2.sql"},
         "bak/sales.2024-03-05.3.sql"},
        {"gap_is_reused", "bak", "/x/sales.sql", {"bak/sales.2024-03-05.2.sql"}, "bak/sales.2024-03-05.1.sql"},
        {"no_extension", "bak", "C:\\x\\notes", {}, "bak/notes.2024-03-05.1"},
        {"last_dot_only", "bak", "/x/a.b.sql", {}, "bak/a.b.2024-03-05.1.sql"},
        {"long_path", deep, "/x/sales.sql", {deep + "/sales.2024-03-05.1.sql"}, deep + "/sales.2024-03-05.2.sql"},
        {"name_too_long", "bak", "/x/" + std::string(250, 'n') + ".sql", {}, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : c.existing) {
            folder.Put(name, "old");
        }
        CString name;
        // Just the file name of the target is used, cut after a slash or a backslash; its folder
        // does not have to exist.
        const bool found = MakeBackupName(folder.Path(c.backup_dir).c_str(), Utf8ToUtf16(c.target).c_str(), date, name);
        EXPECT_EQ(found, !c.expected.empty());
        EXPECT_EQ(Utf16ToUtf8(name.View()), c.expected.empty() ? "" : folder.Native(c.expected));
        // The cases share the bak folder, so old backups are removed or the next case would start
        // at a higher number.
        for (const auto& existing : c.existing) {
            std::filesystem::remove(folder.Native(existing));
        }
    }
}

TEST(ScriptFile, SavesOverTheOwnFileKeepNumberedBackups) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    // The folder has to be there before the save: a missing backup folder makes the save fail.
    ASSERT_EQ(::mkdir(folder.Native("bak").c_str(), 0755), 0);
    CTextBuffer buffer;
    LoadBytes(folder, "sales.sql", "v1", buffer);
    const std::u16string path = folder.Path("sales.sql");
    const std::u16string backup_dir = folder.Path("bak");
    CString error;
    Type(buffer, u"v2 ");
    // The backup is the file as it was on disk before this save. The first one therefore holds v1,
    // and the one made by the next save holds v2 v1.
    ASSERT_TRUE(buffer.SaveToFile(path.c_str(), backup_dir.c_str(), kScriptEncodingKeep, error));
    Type(buffer, u"v3 ");
    ASSERT_TRUE(buffer.SaveToFile(path.c_str(), backup_dir.c_str(), kScriptEncodingKeep, error));
    // Under a new name: no backup of anything.
    ASSERT_TRUE(buffer.SaveToFile(folder.Path("other.sql").c_str(), backup_dir.c_str(), kScriptEncodingKeep, error));

    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Dir() / "bak")) {
        backups.push_back(entry.path().filename().string());
    }
    // A folder is listed in no fixed order; sorted by name, the backup with number 1 comes first.
    std::sort(backups.begin(), backups.end());
    // Two files, not three, show that the save under the new name made no backup. The count is an
    // ASSERT because both entries are indexed below.
    ASSERT_EQ(backups.size(), 2u);
    // The date is matched by its shape, as the save uses the day on which the test runs.
    EXPECT_THAT(backups[0], ::testing::MatchesRegex(R"(sales\.[0-9]{4}-[0-9]{2}-[0-9]{2}\.1\.sql)"));
    EXPECT_THAT(backups[1], ::testing::MatchesRegex(R"(sales\.[0-9]{4}-[0-9]{2}-[0-9]{2}\.2\.sql)"));
    EXPECT_EQ(folder.Read("bak/" + backups[0]), "v1");
    EXPECT_EQ(folder.Read("bak/" + backups[1]), "v2 v1");
    EXPECT_EQ(folder.Read("sales.sql"), "v3 v2 v1");
    EXPECT_EQ(folder.Read("other.sql"), "v3 v2 v1");
}

TEST(ScriptFile, RefusedSavesLeaveTheOldFileAndTheBufferModified) {
    struct Case {
        const char* name;
        // Prepares the folder; returns the path to save to.
        std::string (*prepare)(const STempFolder& folder);
        const char* backup_dir;
        const char* error_start;
        const char* error_part;
    };
    const Case kCases[] = {
        {"read_only_target",
         [](const STempFolder& folder) {
             ::chmod(folder.Native("old.sql").c_str(), 0444);
             return std::string("old.sql");
         },
         nullptr, "Unable to save file: ", "\r\nFile is write protected"},
        {"backup_folder_missing", [](const STempFolder&) { return std::string("old.sql"); }, "no_such_folder",
         "Unable to backup file. Backup directory does not exist: ", "no_such_folder/"},
        {"parent_is_a_file", [](const STempFolder&) { return std::string("old.sql/new.sql"); }, nullptr,
         "Unable to save file: ", "\r\nUnable to create temp file: "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since preparing one may leave the file write protected.
        STempFolder folder;
        ASSERT_FALSE(folder.Root().empty());
        CTextBuffer buffer;
        LoadBytes(folder, "old.sql", "old text", buffer);
        Type(buffer, u"new ");
        // Has to run before the folder is listed and the save is tried, so the listing shows the
        // state that the save finds.
        const std::string target = c.prepare(folder);
        // Where the case has no backup folder, the save gets an empty string, which asks for no
        // backup just as null does.
        const std::u16string backup_dir = c.backup_dir != nullptr ? folder.Path(c.backup_dir) : std::u16string();
        const std::vector<std::string> before = folder.Names();
        CString error;
        EXPECT_FALSE(buffer.SaveToFile(folder.Path(target).c_str(), backup_dir.c_str(), kScriptEncodingKeep, error));
        const std::string message = Utf16ToUtf8(error.View());
        // Searching backwards from position 0 can match at the start alone, so the result 0 means
        // that the message begins with this text.
        EXPECT_EQ(message.rfind(c.error_start, 0), 0u) << message;
        EXPECT_THAT(message, HasSubstr(c.error_part));
        EXPECT_EQ(folder.Read("old.sql"), "old text");
        EXPECT_EQ(folder.Names(), before); // no temporary file anywhere
        EXPECT_TRUE(buffer.IsModified());
        EXPECT_THAT(BufferLines(buffer), ElementsAre(u"new old text"));
    }
}

// Stands in for the system's write and fails as a full disk would, with -1 and errno set to
// ENOSPC.
ssize_t FailingWrite(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

TEST(ScriptFile, FailedWriteLeavesTheOldFileWhole) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    CTextBuffer buffer;
    LoadBytes(folder, "old.sql", "old text", buffer);
    Type(buffer, u"new ");
    SetAtomicFileWriteHookForTesting(&FailingWrite);
    CString error;
    // The result is kept and checked after the hook is taken out, so a failed check cannot leave
    // the failing write in place for the tests that follow.
    const bool saved = buffer.SaveToFile(folder.Path("old.sql").c_str(), nullptr, kScriptEncodingUtf8, error);
    SetAtomicFileWriteHookForTesting(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_THAT(Utf16ToUtf8(error.View()), HasSubstr("Unable to save file: "));
    EXPECT_THAT(Utf16ToUtf8(error.View()), HasSubstr(std::strerror(ENOSPC)));
    EXPECT_EQ(folder.Read("old.sql"), "old text");
    // The target alone is left, so the half-made temporary file has been removed.
    EXPECT_THAT(folder.Names(), ElementsAre("old.sql"));
    EXPECT_TRUE(buffer.IsModified());
    // The encoding asked for is kept even though the save failed.
    EXPECT_EQ(buffer.GetEncoding(), kScriptEncodingUtf8);
}

// A global, because the write hook is a plain function that cannot carry state of its own.
std::string g_temporary_folder;

// Finds out where the saver's temporary file lies while it is still open, then passes the data on
// to the real write so that the save completes.
ssize_t RecordingWrite(int fd, const void* data, std::size_t size) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096] = {};
    // The link under /proc/self/fd leads to the open file's path. readlink adds no terminator, so
    // the buffer is zeroed and its last byte held back.
    if (::readlink(link, path, sizeof path - 1) > 0) {
        g_temporary_folder = std::filesystem::path(path).parent_path().string();
    }
    return ::write(fd, data, size);
}

TEST(ScriptFile, SavesThroughATemporaryBesideTheTargetKeepingModeAndLinks) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    ASSERT_EQ(::mkdir(folder.Native("real").c_str(), 0755), 0);
    folder.Put("real/target.sql", "old");
    ASSERT_EQ(::chmod(folder.Native("real/target.sql").c_str(), 0640), 0);
    // The link's target is relative and lies in a subfolder, so the folder of the link and the
    // folder of the file differ and the saver's choice between them can be seen.
    ASSERT_EQ(::symlink("real/target.sql", folder.Native("link.sql").c_str()), 0);

    CTextBuffer buffer;
    LoadBytes(folder, "link.sql", "old", buffer);
    Type(buffer, u"new ");
    // Emptied first, so a folder left from an earlier save cannot pass the check.
    g_temporary_folder.clear();
    SetAtomicFileWriteHookForTesting(&RecordingWrite);
    CString error;
    const bool saved = buffer.SaveToFile(folder.Path("link.sql").c_str(), nullptr, kScriptEncodingAnsi, error);
    SetAtomicFileWriteHookForTesting(nullptr);
    ASSERT_TRUE(saved) << Utf16ToUtf8(error.View());
    // The temporary has to stand beside the real file, not beside the link: a rename stays within
    // one file system, and renaming over the link would put a plain file in its place.
    EXPECT_EQ(g_temporary_folder, folder.Native("real"));
    struct stat link_info {};
    // lstat looks at the link itself; stat would follow it and describe the target.
    ASSERT_EQ(::lstat(folder.Native("link.sql").c_str(), &link_info), 0);
    EXPECT_TRUE(S_ISLNK(link_info.st_mode));
    EXPECT_EQ(folder.Read("real/target.sql"), "new old");
    // A new file would get its mode from the process defaults, so the old file's 0640 has to be
    // carried over to the one that takes its place.
    EXPECT_EQ(ModeOf(folder.Native("real/target.sql")), 0640u);
    EXPECT_FALSE(buffer.IsModified());
    // The save marks the current undo position as the saved one, which is how the buffer can tell
    // whether later edits differ from the file.
    EXPECT_EQ(buffer.GetSavedPosition(), buffer.GetUndoPosition());
}

TEST(ScriptFile, AnsiSaveReportsCharactersItCannotHold) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    CTextBuffer buffer;
    LoadBytes(folder, "old.sql", "select 1\nfrom t", buffer);
    STextPos end{};
    ASSERT_TRUE(buffer.InsertText(1, 2, 2, u"日本", 2, end));

    CString error;
    EXPECT_FALSE(buffer.SaveToFile(folder.Path("old.sql").c_str(), nullptr, kScriptEncodingAnsi, error));
    EXPECT_THAT(Utf16ToUtf8(error.View()), HasSubstr("ANSI"));
    EXPECT_EQ(folder.Read("old.sql"), "select 1\nfrom t");
    EXPECT_THAT(folder.Names(), ElementsAre("old.sql"));

    SScriptSaveRequest request;
    const std::u16string path = folder.Path("old.sql");
    request.path = path.c_str();
    // Keep means ANSI here, although the file was loaded as UTF-8: the save refused above has
    // already changed the buffer's encoding to the one asked for.
    request.encoding = kScriptEncodingKeep;
    SScriptSaveOutcome outcome;
    EXPECT_FALSE(SaveBufferToFile(buffer, request, outcome));
    EXPECT_EQ(outcome.result, EScriptSaveResult::NotRepresentable);
    EXPECT_EQ(outcome.lost_line, 1);
    // The first of the two characters is reported, at character 2 counted from 0.
    EXPECT_EQ(outcome.lost_char, 2);

    // The caller may accept the loss, or offer UTF-8, which holds everything.
    request.accept_ansi_loss = true;
    ASSERT_TRUE(SaveBufferToFile(buffer, request, outcome));
    // One question mark is written for each character lost. The loss is in the file and not in the
    // buffer, so the UTF-8 save below can still write both characters, three bytes each.
    EXPECT_EQ(folder.Read("old.sql"), "select 1\nfr??om t");
    request.accept_ansi_loss = false;
    request.encoding = kScriptEncodingUtf8;
    ASSERT_TRUE(SaveBufferToFile(buffer, request, outcome));
    EXPECT_EQ(folder.Read("old.sql"), "select 1\nfr\xE6\x97\xA5\xE6\x9C\xACom t");
}

TEST(ScriptFile, ReadOnlyFilesLoadReadOnly) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    struct Case {
        const char* name;
        mode_t mode;
        bool read_only;
    };
    const Case kCases[] = {
        {"writable", 0644, false},
        {"owner_only_writes", 0200, false},
        {"no_write_bit", 0444, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        folder.Put(c.name, "x");
        ASSERT_EQ(::chmod(folder.Native(c.name).c_str(), c.mode), 0);
        CTextBuffer buffer;
        ASSERT_TRUE(buffer.LoadFromFile(folder.Path(c.name).c_str()));
        EXPECT_EQ(buffer.IsReadOnly(), c.read_only);
        // The flag set by the load and the answer of the separate check must agree for the same
        // file.
        EXPECT_EQ(IsFileWriteProtected(folder.Path(c.name).c_str()), c.read_only);
    }
}

TEST(ScriptFile, ChangeOnDiskIsReportedOnce) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    folder.Put("s.sql", "x");
    SetMtime(folder.Native("s.sql"), 1700000000);
    CTextBuffer buffer;
    LoadBytes(folder, "s.sql", "x", buffer);
    // Loading has written the file anew with the present time, so the time is set back and handed
    // to the buffer, which gives the steps a known start.
    SetMtime(folder.Native("s.sql"), 1700000000);
    buffer.SetLastWriteTime(CTextBuffer::GetFileTime(folder.Path("s.sql").c_str()));

    struct Step {
        const char* name;
        void (*change)(const STempFolder& folder);
        bool changed;
    };
    // The steps run in order on one buffer, and each builds on the last. Asking stores the time
    // that was found, so a touched file is reported once and the next question says no. A missing
    // file counts as time zero, which makes the removal one more change that is reported once.
    const Step kSteps[] = {
        {"untouched", [](const STempFolder&) {}, false},
        {"touched", [](const STempFolder& folder) { SetMtime(folder.Native("s.sql"), 1700000100); }, true},
        {"asked_again", [](const STempFolder&) {}, false},
        {"removed", [](const STempFolder& folder) { std::filesystem::remove(folder.Native("s.sql")); }, true},
        {"still_removed", [](const STempFolder&) {}, false},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.name);
        step.change(folder);
        EXPECT_EQ(buffer.IsFileChangedOnDisk(), step.changed);
    }
    EXPECT_TRUE(SameTime(buffer.GetLastWriteTime(), FILETIME{0, 0}));
    // 1700000000 s after 1970 in 100-ns ticks after 1601.
    const unsigned long long ticks = 1700000000ull * 10000000ull + 116444736000000000ull;
    folder.Put("t.sql", "x");
    SetMtime(folder.Native("t.sql"), 1700000000);
    EXPECT_TRUE(SameTime(CTextBuffer::GetFileTime(folder.Path("t.sql").c_str()),
                         FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)}));
}

TEST(ScriptFile, SaveStoresTheNewFileTime) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    CTextBuffer buffer;
    LoadBytes(folder, "s.sql", "x", buffer);
    Type(buffer, u"y");
    CString error;
    ASSERT_TRUE(buffer.SaveToFile(folder.Path("s.sql").c_str(), nullptr, kScriptEncodingKeep, error));
    // Without the new time the buffer would compare the file with the time from before the save
    // and report its own write as a change made by someone else.
    EXPECT_TRUE(SameTime(buffer.GetLastWriteTime(), CTextBuffer::GetFileTime(folder.Path("s.sql").c_str())));
    EXPECT_FALSE(buffer.IsFileChangedOnDisk());
}

TEST(ScriptFile, ReadsLinesThroughASink) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    folder.Put("s.sql", "a\r\nb\r\n");
    SCollectedLines sink;
    SScriptFileInfo info;
    ASSERT_TRUE(ReadScriptFile(folder.Path("s.sql").c_str(), sink, info));
    // The sink gets the lines without their breaks, and the empty line after the final break is
    // handed over too.
    EXPECT_THAT(sink.lines, ElementsAre(u"a", u"b", u""));
    EXPECT_EQ(info.line_ending, kLineEndingCrLf);
    EXPECT_EQ(info.encoding, kScriptEncodingUtf8) << "ASCII alone reads as UTF-8";
}

} // namespace
