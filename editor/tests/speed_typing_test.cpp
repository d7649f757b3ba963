// The speed-typing table: its file read and written back, shortcuts split
// from their parameter lists, texts found and calls expanded.

#include "editor/speed_typing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// The table under test is one global, theSpeedTypingMap, so entries would leak from one test into
// the next. The fixture empties it after each test, and since GoogleTest builds a new fixture
// object per test, the files of one test stay apart from those of another.
class SpeedTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no path is built on an empty
        // root.
        ASSERT_FALSE(m_folder.Root().empty());
    }
    void TearDown() override {
        theSpeedTypingMap.Clear();
    }
    CString PathOf(const char* name) const {
        return CString(m_folder.Path(name));
    }
    // Names come in the map's own iteration order, so comparing the lists checks sorting as well
    // as content.
    static std::vector<std::u16string> Shortcuts() {
        std::vector<std::u16string> names;
        for (const SDbObject& entry : theSpeedTypingMap) {
            names.push_back(FormatSpeedTypingShortcut(entry).ToStdString());
        }
        return names;
    }

    STempFolder m_folder{"tw_speed_typing_"};
};

TEST_F(SpeedTypingTest, SavedRowsAreReadBackAndRowsWithoutShortcutDropped) {
    // The rows are deliberately out of order. The blank shortcut must vanish, "  ssf " must come
    // back as "ssf", and the last text holds the characters that XML has to escape.
    const std::vector<SpeedTypingRow> rows = {
        {CString(u"sel (t, c)"), CString(u"SELECT $(c) FROM $(t)")},
        {CString(u""), CString(u"a text without a shortcut")},
        {CString(u"  ssf "), CString(u"SELECT * FROM ^")},
        {CString(u"Grüße"), CString(u"-- <&\"'>")},
    };
    CString error;
    ASSERT_TRUE(SaveSpeedTypingFile(rows, PathOf("SpeedType.xml"), error));
    // Saving also fills the map. Its names are kept before the map is cleared, so the second list
    // can only come from the file.
    const std::vector<std::u16string> saved = Shortcuts();
    theSpeedTypingMap.Clear();
    LoadSpeedTypingFile(PathOf("SpeedType.xml"));
    EXPECT_EQ(Shortcuts(), saved);
    EXPECT_EQ(Shortcuts(), (std::vector<std::u16string>{u"Grüße", u"sel (t, c)", u"ssf"}));
    CString text;
    // The lookup must fold case beyond ASCII: ü matches Ü here.
    ASSERT_TRUE(FindSpeedTypingText(CString(u"GRÜßE"), nullptr, text));
    EXPECT_EQ(text.ToStdString(), u"-- <&\"'>");
}

TEST_F(SpeedTypingTest, FilesThatAreNoTableLeaveItEmptyAndUntouched) {
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"damaged", "<SPEED_TYPING><ITEM><N>a</N><V>b</V>"},
        {"another root", "<OTHER><ITEM><N>a</N><V>b</V></ITEM></OTHER>"},
        {"not XML", "sel = SELECT"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        theSpeedTypingMap.Clear();
        // An old entry is planted before each load, so an empty map afterwards proves that a
        // failed load discards what was there.
        SDbObject stale;
        stale.Set(u"", u"old", u"stale", u"", OBJ_SPEED_TYPING, 0);
        theSpeedTypingMap.Insert(stale);
        WriteBytes(m_folder.Native("bad.xml"), c.bytes);
        LoadSpeedTypingFile(PathOf("bad.xml"));
        EXPECT_TRUE(theSpeedTypingMap.IsEmpty());
        // Loading must not rewrite a file it could not use.
        EXPECT_EQ(ReadBytes(m_folder.Native("bad.xml")), c.bytes);
    }
    LoadSpeedTypingFile(PathOf("missing.xml"));
    EXPECT_TRUE(theSpeedTypingMap.IsEmpty());
}

TEST_F(SpeedTypingTest, AnUnwritableFileIsReportedAndTheEntriesKept) {
    // A folder that does not exist cannot take the file, whoever runs the
    // test.
    const CString path = CString(m_folder.Path("no such folder/SpeedType.xml"));
    CString error;
    EXPECT_FALSE(SaveSpeedTypingFile({{CString(u"x"), CString(u"y")}}, path, error));
    // Find returning 0 means the message starts with this text; the path may stand anywhere in it.
    EXPECT_EQ(error.Find(u"Failed to save file: "), 0);
    EXPECT_GE(error.Find(path.GetString()), 0);
    // The row reaches the map although writing failed, so it stays usable in memory.
    EXPECT_EQ(Shortcuts(), (std::vector<std::u16string>{u"x"}));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("no such folder")));
}

TEST_F(SpeedTypingTest, ShortcutsExpandWithTheirArguments) {
    CString error;
    // Arguments bind by position: in sel(Orders, Id), Orders replaces $(t) and Id replaces both
    // uses of $(c), though the text names c first.
    ASSERT_TRUE(SaveSpeedTypingFile({{CString(u"sel(t, c)"), CString(u"SELECT $(c) FROM $(t) WHERE $(c) > 0")},
                                     {CString(u"ssf"), CString(u"SELECT * FROM ^")}},
                                    PathOf("SpeedType.xml"), error));
    const struct {
        const char* name;
        const char16_t* typed;
        bool call; // ExpandSpeedTypingCallText, else FindSpeedTypingText
        bool found;
        const char16_t* text;
    } kCases[] = {
        {"a call fills both fields", u"sel(Orders, Id)", true, true, u"SELECT Id FROM Orders WHERE Id > 0"},
        {"line breaks before an argument are skipped", u"sel(Orders,\r\n  Id)", true, true,
         u"SELECT Id FROM Orders WHERE Id > 0"},
        {"a missing argument leaves its field", u"sel(Orders)", true, true, u"SELECT $(c) FROM Orders WHERE $(c) > 0"},
        {"a shortcut without parameters is no call", u"ssf(x)", true, false, nullptr},
        {"a name without its arguments is no call", u"sel", true, false, nullptr},
        {"the bare name of a shortcut with parameters stays", u"sel", false, true, u"sel"},
        {"a shortcut's text, case ignored", u"SSF", false, true, u"SELECT * FROM ^"},
        {"an unknown word", u"nothing", false, false, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CString text;
        const bool found = c.call ? ExpandSpeedTypingCallText(CString(c.typed), text)
                                  : FindSpeedTypingText(CString(c.typed), nullptr, text);
        // A mismatch ends the test here, so the null text of a case that expects no match is never
        // turned into a string.
        ASSERT_EQ(found, c.found);
        if (found) {
            EXPECT_EQ(text.ToStdString(), std::u16string(c.text));
        }
    }
    CString tip;
    ASSERT_TRUE(GetSpeedTypingTip(CString(u"sel"), tip));
    // The tip lists the parameters without the name or parentheses, the first one set between
    // exclamation marks.
    EXPECT_EQ(tip.ToStdString(), u"!t! c");
}

} // namespace
