/*
 * Loads language texts from strings, from the built-in English resource and from files, and checks
 * what a lookup then returns. All of them feed one shared table, and a later load is merged over
 * what it already holds. Lookups ignore case and fall back to the key when there is no text, which
 * is how the tests recognise a missing entry. The table outlives a single test, so the fixture
 * empties it before and after each one.
 */
#include "foundation/lang_text.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file_test_support.h"
#include "platform/core/resources.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"

namespace {

class LangTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLanguageTextForTesting();
    }
    void TearDown() override {
        ResetLanguageTextForTesting();
    }
};

// Turns a null result into a visible marker, since building a std::u16string from a null pointer
// is undefined behaviour.
std::u16string Text(const char16_t* key) {
    const char16_t* text = LangText(key);
    return text != nullptr ? std::u16string(text) : std::u16string(u"<null>");
}

TEST_F(LangTextTest, LinesOfTheTextFormat) {
    struct Lookup {
        const char16_t* key;
        std::u16string text;
    };
    struct LineCase {
        const char* name;
        std::u16string input;
        std::vector<Lookup> lookups;
    };
    // With "K=" in front the line is 300 units long; keeping 255 of them leaves 255 - 2 = 253 for
    // the text.
    const std::u16string long_text(298, u'x');
    // The cut at 255 would fall between the halves of U+1D11E.
    const std::u16string cut_pair = u"P=" + std::u16string(252, u'y') + u"\U0001D11E" + u"zz";
    // In cut_pair the two halves sit at offsets 254 and 255, so keeping 255 units would split
    // them; the whole pair goes and 252 units of text remain. In the colon row the lookup gives
    // the key without its colon, although a line for that key was parsed.
    const LineCase cases[] = {
        {"menu_entry",
         u"  Undo = &Undo | Undo | Undo the last action",
         {{u"Undo", u"&Undo | Undo | Undo the last action"}}},
        {"equals_in_text", u"a=b=c", {{u"a", u"b=c"}}},
        {"no_key", u"=x", {{u"x", u"x"}}},
        {"no_equals", u"x", {{u"x", u"x"}}},
        {"comment", u"# a = b\n #b=c", {{u"# a", u"# a"}, {u"a", u"a"}, {u"#b", u"#b"}}},
        {"line_break_escape", u"Msg = Line one\\nLine two", {{u"Msg", u"Line one\r\nLine two"}}},
        {"export_char_info_keeps_escapes", u"exportcharinfo = Use \\t, \\n", {{u"ExportCharInfo", u"Use \\t, \\n"}}},
        {"blank_lines_and_crlf", u"\r\n\r\n \t \r\nK = v \t\r\nL=w\r\n", {{u"K", u"v"}, {u"L", u"w"}}},
        {"key_with_spaces", u"Key With Spaces = text", {{u"key with spaces", u"text"}}},
        {"keys_ignore_case", u"Undo = x", {{u"UNDO", u"x"}, {u"undo", u"x"}}},
        {"later_line_replaces", u"K = one\nk = two", {{u"K", u"two"}}},
        {"empty_text_keeps_earlier", u"K = one\nK =   \t", {{u"K", u"one"}}},
        {"colon_key_is_literal", u":Grid(1) = translated", {{u":Grid(1)", u"Grid(1)"}}},
        {"missing_key", u"K = v", {{u"NoSuchKey", u"NoSuchKey"}, {u"", u""}}},
        {"long_line_keeps_255", u"K=" + long_text, {{u"K", std::u16string(253, u'x')}}},
        {"cut_never_splits_a_pair", cut_pair, {{u"P", std::u16string(252, u'y')}}},
        {"non_ascii", u"Stop = Abbruch \u00E4\u00F6\u00FC \u65E5", {{u"stop", u"Abbruch \u00E4\u00F6\u00FC \u65E5"}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLanguageTextForTesting();
        ParseLanguageText(c.input.c_str());
        for (const Lookup& lookup : c.lookups) {
            EXPECT_EQ(Text(lookup.key), lookup.text) << Utf16ToUtf8(lookup.key);
        }
    }
    EXPECT_EQ(LangText(nullptr), nullptr);
    const char16_t* missing = u"Missing";
    // Compares addresses, not contents: a missing key comes back as the caller's own pointer, so
    // the result lives no longer than that key.
    EXPECT_EQ(LangText(missing), missing);
    ParseLanguageText(nullptr);
}

// The blanks before the bar go as well, and a text without a bar is used whole. A colon key is cut
// the same way, so ":Fixed | caption" gives "Fixed".
TEST_F(LangTextTest, CaptionsTakeThePartBeforeTheFirstBar) {
    ParseLanguageText(u"NewConnect = &New Connection...  | New Connection | Open a connection\nPlain = Text");
    EXPECT_EQ(TranslateCaption(u"NewConnect"), u"&New Connection...");
    EXPECT_EQ(TranslateCaption(u"Plain"), u"Text");
    EXPECT_EQ(TranslateCaption(u"Untranslated"), u"Untranslated");
    EXPECT_EQ(TranslateCaption(u":Fixed | caption"), u"Fixed");
}

TEST_F(LangTextTest, BuiltInEnglishTextLoads) {
    ASSERT_TRUE(LoadBuiltInLanguageText());
    EXPECT_EQ(TranslateCaption(u"Undo"), u"&Undo");
    EXPECT_EQ(Text(u"QueryIsRunning"), u"\r\n*** Query execution in progress ***");
    EXPECT_EQ(Text(u"ExportCharInfo"), u"* Use \\t for Tab, \\r for Carriage Return, \\n for Line Feed");

    // Every entry of the resource made it into the table.
    const std::string_view resource = LoadResourceText(FindResource(kResourceTypeLanguage, IDR_LANG_ENGLISH));
    const std::u16string text = Utf8ToUtf16(resource);
    int keys = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // On a last line without a line break find gives npos; min turns that into the end of the
        // text, and start then passes it.
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        const std::u16string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find(u'=');
        if (line.empty() || line[0] == u'#' || equals == std::u16string::npos) {
            continue;
        }
        ++keys;
        EXPECT_LE(line.size(), 255u) << Utf16ToUtf8(line);
        // Trims the blanks before the equals sign. In "Undo = &Undo" equals is 5, the last
        // non-blank before it is at 3, so the key is 4 units long.
        const std::u16string key = line.substr(0, line.find_last_not_of(u' ', equals - 1) + 1);
        // If nothing but spaces followed the equals sign, substr would throw, so the test also
        // demands a text for each entry.
        std::u16string expected = line.substr(line.find_first_not_of(u' ', equals + 1));
        // The search resumes at the replaced spot, which no longer holds a backslash, so it cannot
        // match the same escape twice. ExportCharInfo is skipped because its escapes stay as
        // written.
        for (std::size_t escape = expected.find(u"\\n"); escape != std::u16string::npos && key != u"ExportCharInfo";
             escape = expected.find(u"\\n", escape)) {
            expected.replace(escape, 2, u"\r\n");
        }
        EXPECT_EQ(Text(key.c_str()), expected) << Utf16ToUtf8(key);
    }
    EXPECT_GT(keys, 50);
}

TEST_F(LangTextTest, LanguageFileReplacesEnglishKeyByKey) {
    STempFolder folder;
    ASSERT_TRUE(LoadBuiltInLanguageText());
    // The literal is split after \xBC because a hex escape takes in all hex digits that follow,
    // and the c of "ckg" is one.
    WriteBytes(folder.Native("Deutsch.lng"), "# Deutsch\nUndo = &R\xC3\xBC"
                                             "ckg\xC3\xA4ngig | R\n"
                                             "Cancel =\nNewKey = Neu\n");
    // The name is matched ignoring case when the exact one is missing.
    ASSERT_TRUE(LoadLanguageFile(folder.Path("deutsch.LNG").c_str()));
    EXPECT_EQ(TranslateCaption(u"Undo"), u"&R\u00FCckg\u00E4ngig");
    EXPECT_EQ(Text(u"Cancel"), u"Cancel");
    EXPECT_EQ(Text(u"OK"), u"OK");
    EXPECT_EQ(Text(u"newkey"), u"Neu");
    EXPECT_EQ(Text(u"FindInGrid"), u"Find in Grid");
}

TEST_F(LangTextTest, LanguageFilesInEveryEncodingAndDamagedOnes) {
    struct EncodingCase {
        const char* name;
        std::string bytes;
        std::vector<std::pair<const char16_t*, std::u16string>> lookups;
    };
    // The bytes FF and FE each become one U+FFFD, the cut sequence E2 82 becomes a single one, and
    // a lone C3 must not swallow the line break after it. The ansi row has no valid multi-byte
    // sequence and reads as Windows-1252, where 80 is the euro sign. The UTF-16 row states its
    // length, 16, because its zero bytes would otherwise end the string early.
    const EncodingCase cases[] = {
        {"utf8_invalid_bytes_replaced",
         "A = gr\xC3\xBC\xC3\x9F\n"
         "B = bad \xFF\xFE byte\n"
         "C = cut \xE2\x82\n"
         "D = after \xE2\x82\xAC\n",
         {{u"A", u"gr\u00FC\u00DF"}, {u"B", u"bad \xFFFD\xFFFD byte"}, {u"C", u"cut \xFFFD"}, {u"D", u"after \u20AC"}}},
        {"invalid_byte_in_a_key",
         "Title = \xC3\xA9\xC3\xA9\n\xC3\n\xFFKey = v\nNext = w\n",
         {{u"Title", u"\u00E9\u00E9"}, {u"\xFFFDKey", u"v"}, {u"Next", u"w"}}},
        {"utf8_bom", "\xEF\xBB\xBFK = \xC3\xA9t\xC3\xA9\n", {{u"K", u"\u00E9t\u00E9"}}},
        {"utf16le_bom",
         std::string("\xFF\xFEK\0=\0\xE9\0\n\0L\0=\0\x2C\x20", 16),
         {{u"K", u"\u00E9"}, {u"L", u"\u202C"}}},
        {"ansi", "K = \xE9t\xE9 \x80\nL = x\n", {{u"K", u"\u00E9t\u00E9 \u20AC"}, {u"L", u"x"}}},
        {"empty_file", "", {{u"K", u"K"}}},
    };
    STempFolder folder;
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // K and L occur in several rows, so a text left from an earlier one could hide a failure.
        ResetLanguageTextForTesting();
        WriteBytes(folder.Native("Test.lng"), c.bytes);
        ASSERT_TRUE(LoadLanguageFile(folder.Path("Test.lng").c_str()));
        for (const auto& [key, text] : c.lookups) {
            EXPECT_EQ(Text(key), text) << Utf16ToUtf8(key);
        }
    }
}

TEST_F(LangTextTest, MissingFileChangesNothing) {
    STempFolder folder;
    ParseLanguageText(u"K = v");
    SLogRecorder log;
    EXPECT_FALSE(LoadLanguageFile(folder.Path("Missing.lng").c_str()));
    EXPECT_FALSE(LoadLanguageFile(folder.Path("").c_str()));
    EXPECT_EQ(Text(u"K"), u"v");
    ASSERT_FALSE(log.events.empty());
    EXPECT_THAT(Utf16ToUtf8(log.events[0].text), ::testing::HasSubstr("Missing.lng"));
}

// Worker threads look texts up while the window thread loads a language:
// each lookup sees the old table or the new one, never a half-built one.
TEST_F(LangTextTest, ReadersDuringReloadSeeWholeTables) {
    constexpr int kReloads = 200;
    constexpr int kReaders = 3;
    ParseLanguageText(u"Stable = same\nFlip = 0");
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int reader_idx = 0; reader_idx < kReaders; ++reader_idx) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire)) {
                // The text is copied after LangText has returned, so a reload in between must
                // leave the old text readable.
                const std::u16string stable = LangText(u"stable");
                const std::u16string flip = LangText(u"FLIP");
                // Getting "FLIP" back would mean that the key was missing for a moment.
                if (stable != u"same" || flip.empty() || flip == u"FLIP") {
                    faults.fetch_add(1);
                }
            }
        });
    }
    // No reload mentions Stable, so its text has to be carried over 200 times, while a new Extra
    // key each round makes the table grow.
    for (int reload_idx = 1; reload_idx <= kReloads; ++reload_idx) {
        const std::u16string text = u"Flip = " + Utf8ToUtf16(std::to_string(reload_idx)) + u"\nExtra" +
                                    Utf8ToUtf16(std::to_string(reload_idx)) + u" = x";
        ParseLanguageText(text.c_str());
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(Text(u"Flip"), u"200");
}

} // namespace
