/*
 * Pins down two shortcut tables: the text view's own accelerators, fetched by resource id, and the
 * program-wide table, whose records add a category and a description to a binding and end at a
 * null category. Lookups are tested in both directions, from key to command and from command to
 * keys, and so is the text shown for a command. Keys are compared as a pair of virtual key and
 * modifier bits, so flags that do not change the key press play no part. The expected lists are
 * complete, so a binding that is added, moved or dropped has to be changed here too.
 */
#include "editor/editor_key_table.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "resources/resource_ids.h"

namespace {

using KeyChord = std::pair<int, int>; // virtual key, modifier bits

// Drops the flag bits that are not modifiers. The view's entries carry FVIRTKEY and FNOINVERT, and
// without the mask they would not equal the plain pairs in the expected lists, such as VK_BACK
// with 0.
KeyChord ChordOf(const ACCEL& accel) {
    return {accel.key, accel.fVirt & kAccelModifierMask};
}

// The found-or-not result is ignored, since a command without a key leaves the text empty and the
// compare with the expected text then fails.
std::u16string ShortcutText(int command) {
    KFixedString256 text;
    GetAcceleratorText(theEditorKeyTable, command, text);
    return std::u16string(text.View());
}

TEST(EditorKeyTableTest, TablesHaveTheirShape) {
    EXPECT_EQ(LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL).size(), 71u);
    // An id that names no accelerator table gives an empty list, not an error.
    EXPECT_TRUE(LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL + 1).empty());
    for (const ACCEL& accel : theTextViewAccelerators) {
        // Masking with both bits and comparing with both demands that the two are set together; a
        // test for a nonzero result would pass with one of them.
        EXPECT_EQ(accel.fVirt & (FVIRTKEY | FNOINVERT), FVIRTKEY | FNOINVERT) << accel.key;
    }
    // The loop stops one short of the size because the last record is the terminator, whose
    // category is null. A null found earlier would cut the table short for its readers, which stop
    // there.
    for (int record_idx = 0; record_idx + 1 < kEditorKeyTableSize; ++record_idx) {
        const SEditorKeyBinding& record = theEditorKeyTable[record_idx];
        SCOPED_TRACE(record_idx);
        // These two are ASSERTs because the lines after them read the first character through the
        // pointers.
        ASSERT_NE(record.category, nullptr);
        ASSERT_NE(record.description, nullptr);
        EXPECT_NE(record.category[0], u'\0');
        EXPECT_NE(record.description[0], u'\0');
        EXPECT_NE(record.accel.key, 0);
        EXPECT_NE(record.accel.cmd, 0);
        EXPECT_EQ(record.accel.fVirt & FVIRTKEY, FVIRTKEY);
    }
    EXPECT_EQ(theEditorKeyTable[kEditorKeyTableSize - 1].category, nullptr);
    EXPECT_EQ(KeyTableAccelerators(theEditorKeyTable).size(), 104u);
}

TEST(EditorKeyTableTest, ViewTableBindsEachKeyOnce) {
    std::set<KeyChord> seen;
    // A lookup by key gives back one command, so a second entry for the same key and modifiers
    // could not be told apart from the first. The insert reports false for such a repeat.
    for (const ACCEL& accel : theTextViewAccelerators) {
        // The flags are a byte, which a stream would print as a character; the cast makes it a
        // number.
        EXPECT_TRUE(seen.insert(ChordOf(accel)).second) << "key " << accel.key << " flags " << int(accel.fVirt);
    }
}

// The program-wide table repeats a key only where the result grid and the
// script give it different meanings, or where the frame and the query window
// both save; no binding is repeated whole.
TEST(EditorKeyTableTest, ProgramTableRepeatsOnlyContextKeys) {
    // Groups the commands under their key. An insert that reports false means the same key is
    // bound to the same command twice, which is an error even for the keys that may repeat.
    std::map<KeyChord, std::set<int>> commands_by_key;
    for (const ACCEL& accel : KeyTableAccelerators(theEditorKeyTable)) {
        EXPECT_TRUE(commands_by_key[ChordOf(accel)].insert(accel.cmd).second)
            << "key " << accel.key << " bound twice to " << accel.cmd;
    }
    std::map<KeyChord, std::set<int>> repeated;
    // Keeps the keys with two or more different commands, so what is left can be compared whole
    // with the allowed list.
    for (const auto& [chord, commands] : commands_by_key) {
        if (commands.size() > 1) {
            repeated.insert({chord, commands});
        }
    }
    // The compare works both ways: a newly shared key fails the test until it is listed here, and
    // so does a listed key that is no longer shared.
    const std::map<KeyChord, std::set<int>> expected = {
        {{'C', FCONTROL}, {ID_EDIT_COPY, ID_GRID_COPY}},
        {{'C', FCONTROL | FSHIFT}, {ID_COMMENT_OUT, ID_COPY_WITH_COL_NAMES}},
        {{'D', FCONTROL}, {ID_DIFF_SCRIPT_SEL, ID_DIFF_GRID_SEL}},
        {{'S', FCONTROL}, {ID_SAVE_FILE, ID_FILE_SAVE}},
    };
    EXPECT_EQ(repeated, expected);
}

TEST(EditorKeyTableTest, ViewKeysGiveTheirCommands) {
    struct ViewKeyCase {
        const char* name;
        int virtual_key;
        int modifiers;
        // Commands are given as numbers, not by their resource names, so a renumbered resource id
        // fails here as well. A command of 0 means that the table has no binding for the key.
        int command;
    };
    // Every entry of the view's table, then keys it leaves to others.
    const ViewKeyCase kCases[] = {
        {"Ctrl+A", 'A', FCONTROL, 57642},
        {"Ctrl+B", 'B', FCONTROL, 33000},
        {"Ctrl+Shift+B", 'B', FCONTROL | FSHIFT, 33252},
        {"Ctrl+C", 'C', FCONTROL, 57634},
        {"Alt+C", 'C', FALT, 37132},
        {"Ctrl+Shift+C", 'C', FCONTROL | FSHIFT, 37157},
        {"Ctrl+D", 'D', FCONTROL, 34016},
        {"Ctrl+F", 'F', FCONTROL, 57636},
        {"Ctrl+G", 'G', FCONTROL, 33397},
        {"Ctrl+H", 'H', FCONTROL, 57641},
        {"Ctrl+Shift+L", 'L', FCONTROL | FSHIFT, 37163},
        {"Ctrl+M", 'M', FCONTROL, 33395},
        {"Ctrl+R", 'R', FCONTROL, 57644},
        {"Ctrl+Shift+R", 'R', FCONTROL | FSHIFT, 37158},
        {"Ctrl+Shift+U", 'U', FCONTROL | FSHIFT, 37162},
        {"Ctrl+V", 'V', FCONTROL, 57637},
        {"Ctrl+Alt+V", 'V', FCONTROL | FALT, 37153},
        {"Ctrl+Shift+V", 'V', FCONTROL | FSHIFT, 37131},
        {"Shift+Alt+V", 'V', FALT | FSHIFT, 37152},
        {"Ctrl+Num +", VK_ADD, FCONTROL, 33458},
        {"Backspace", VK_BACK, 0, 37101},
        {"Ctrl+Backspace", VK_BACK, FCONTROL, 37141},
        {"Alt+Backspace", VK_BACK, FALT, 57643},
        {"Shift+Backspace", VK_BACK, FSHIFT, 37101},
        {"Delete", VK_DELETE, 0, 37154},
        {"Ctrl+Delete", VK_DELETE, FCONTROL, 37142},
        {"Shift+Delete", VK_DELETE, FSHIFT, 57635},
        {"Ctrl+Shift+Delete", VK_DELETE, FCONTROL | FSHIFT, 37166},
        {"Ctrl+Down", VK_DOWN, FCONTROL, 37118},
        {"Shift+Down", VK_DOWN, FSHIFT, 37116},
        {"Ctrl+Shift+Down", VK_DOWN, FCONTROL | FSHIFT, 37134},
        {"End", VK_END, 0, 37123},
        {"Ctrl+End", VK_END, FCONTROL, 37129},
        {"Shift+End", VK_END, FSHIFT, 37124},
        {"Ctrl+Shift+End", VK_END, FCONTROL | FSHIFT, 37130},
        {"F2", VK_F2, 0, 37138},
        {"Ctrl+F2", VK_F2, FCONTROL, 37137},
        {"Shift+F2", VK_F2, FSHIFT, 37139},
        {"Ctrl+Shift+F2", VK_F2, FCONTROL | FSHIFT, 37140},
        {"F3", VK_F3, 0, 57640},
        {"Shift+F3", VK_F3, FSHIFT, 37155},
        {"F7", VK_F7, 0, 37160},
        {"F8", VK_F8, 0, 37161},
        {"F9", VK_F9, 0, 37159},
        {"Home", VK_HOME, 0, 37125},
        {"Ctrl+Home", VK_HOME, FCONTROL, 37127},
        {"Shift+Home", VK_HOME, FSHIFT, 37126},
        {"Ctrl+Shift+Home", VK_HOME, FCONTROL | FSHIFT, 37128},
        {"Insert", VK_INSERT, 0, 37104},
        {"Ctrl+Insert", VK_INSERT, FCONTROL, 57634},
        {"Shift+Insert", VK_INSERT, FSHIFT, 57637},
        {"Ctrl+Left", VK_LEFT, FCONTROL, 37109},
        {"Shift+Left", VK_LEFT, FSHIFT, 37106},
        {"Ctrl+Shift+Left", VK_LEFT, FCONTROL | FSHIFT, 37110},
        {"Page Down", VK_NEXT, 0, 37121},
        {"Shift+Page Down", VK_NEXT, FSHIFT, 37122},
        {"Page Up", VK_PRIOR, 0, 37119},
        {"Shift+Page Up", VK_PRIOR, FSHIFT, 37120},
        {"Ctrl+Right", VK_RIGHT, FCONTROL, 37111},
        {"Shift+Right", VK_RIGHT, FSHIFT, 37108},
        {"Ctrl+Shift+Right", VK_RIGHT, FCONTROL | FSHIFT, 37112},
        {"Ctrl+Space", VK_SPACE, FCONTROL, 37167},
        {"Ctrl+Num -", VK_SUBTRACT, FCONTROL, 33459},
        {"Tab", VK_TAB, 0, 37102},
        {"Shift+Tab", VK_TAB, FSHIFT, 37103},
        {"Ctrl+Up", VK_UP, FCONTROL, 37117},
        {"Shift+Up", VK_UP, FSHIFT, 37114},
        {"Ctrl+Shift+Up", VK_UP, FCONTROL | FSHIFT, 37133},
        {"Ctrl+X", 'X', FCONTROL, 57635},
        {"Ctrl+Y", 'Y', FCONTROL, 37156},
        {"Ctrl+Z", 'Z', FCONTROL, 57643},
        {"plain Down", VK_DOWN, 0, 0},
        {"plain Left", VK_LEFT, 0, 0},
        {"plain Right", VK_RIGHT, 0, 0},
        {"plain Up", VK_UP, 0, 0},
        {"Ctrl+Alt+Shift+V", 'V', FCONTROL | FALT | FSHIFT, 0},
        {"plain A", 'A', 0, 0},
        {"F5", VK_F5, 0, 0},
        {"Ctrl+Enter", VK_RETURN, FCONTROL, 0},
        {"Ctrl+main-block plus", VK_OEM_PLUS, FCONTROL, 0},
    };
    const auto table = LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL);
    // The modifiers must match exactly. V is bound with Ctrl, Ctrl+Shift, Ctrl+Alt and Shift+Alt,
    // yet with the three modifiers together it gives 0. In the same way the arrows are bound with
    // Ctrl or Shift but not alone, and the plus of the number pad is another key than the plus of
    // the main block.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindAcceleratorCommand(table, c.virtual_key, static_cast<BYTE>(c.modifiers)), c.command);
    }
}

TEST(EditorKeyTableTest, ExtraFlagBitsDoNotChangeTheMatch) {
    const auto table = LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL);
    // The flags of a table entry may be passed as they stand: FVIRTKEY and FNOINVERT are ignored,
    // and Ctrl+Z is still found.
    EXPECT_EQ(FindAcceleratorCommand(table, 'Z', FCONTROL | FVIRTKEY | FNOINVERT), ID_EDIT_UNDO);
}

TEST(EditorKeyTableTest, CommandsFindTheirViewKeys) {
    struct CommandKeysCase {
        const char* name;
        int command;
        // The order counts, as the vectors are compared item by item: the keys must come in the
        // order of the table, where Alt+Backspace stands before Ctrl+Z. A command that the view
        // does not bind gives an empty list.
        std::vector<KeyChord> keys;
    };
    const CommandKeysCase kCases[] = {
        {"backspace", ID_EDIT_BACKSPACE, {{VK_BACK, 0}, {VK_BACK, FSHIFT}}},
        {"undo", ID_EDIT_UNDO, {{VK_BACK, FALT}, {'Z', FCONTROL}}},
        {"copy", ID_EDIT_COPY, {{'C', FCONTROL}, {VK_INSERT, FCONTROL}}},
        {"paste", ID_EDIT_PASTE, {{'V', FCONTROL}, {VK_INSERT, FSHIFT}}},
        {"zoom in", ID_ZOOM_IN, {{VK_ADD, FCONTROL}}},
        {"not in the view", ID_EXECUTE, {}},
    };
    const auto table = LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<KeyChord> keys;
        for (const ACCEL& accel : FindCommandAccelerators(table, c.command)) {
            keys.push_back(ChordOf(accel));
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(EditorKeyTableTest, EveryCommandHasItsShortcutText) {
    struct ShortcutCase {
        const char* name;
        int command;
        // Where a command has several keys they are joined with a comma and a space in table
        // order, as in Ctrl+X, Shift+Delete. Two commands may show the same text: 34016 and 34017
        // both read Ctrl+D.
        std::u16string_view text;
    };
    // Modifiers read Ctrl, Shift, Alt whatever order the binding was written in.
    const ShortcutCase kCases[] = {
        {"Auto Suggest", 37167, u"Ctrl+Space"},
        {"Block Selection", 37132, u"Alt+C"},
        {"Clear All Bookmarks", 37140, u"Ctrl+Shift+F2"},
        {"Copy", 57634, u"Ctrl+C, Ctrl+Insert"},
        {"Cut", 57635, u"Ctrl+X, Shift+Delete"},
        {"Delete All", 37166, u"Ctrl+Shift+Delete"},
        {"Delete Line", 37156, u"Ctrl+Y"},
        {"Delete Word Left", 37141, u"Ctrl+Backspace"},
        {"Delete Word Right", 37142, u"Ctrl+Delete"},
        {"Char Left Extend", 37106, u"Shift+Left"},
        {"Char Right Extend", 37108, u"Shift+Right"},
        {"Line Start Extend", 37126, u"Shift+Home"},
        {"LineDownExtend", 37116, u"Shift+Down"},
        {"Line End Extend", 37124, u"Shift+End"},
        {"Line Up Extend", 37114, u"Shift+Up"},
        {"Text Start Extend", 37128, u"Ctrl+Shift+Home"},
        {"Text End Extend", 37130, u"Ctrl+Shift+End"},
        {"Word Left Extend", 37110, u"Ctrl+Shift+Left"},
        {"Word Right Extend", 37112, u"Ctrl+Shift+Right"},
        {"Find", 57636, u"Ctrl+F"},
        {"Find Previous", 37155, u"Shift+F3"},
        {"Next Bookmark", 37138, u"F2"},
        {"Previous Bookmark", 37139, u"Shift+F2"},
        {"Line Start", 37125, u"Home"},
        {"Line End", 37123, u"End"},
        {"Paste", 57637, u"Ctrl+V, Shift+Insert"},
        {"Paste Alt", 37131, u"Ctrl+Shift+V"},
        {"Redo", 57644, u"Ctrl+R"},
        {"Find Next", 57640, u"F3"},
        {"Replace", 57641, u"Ctrl+H"},
        {"LineScrollUp", 37118, u"Ctrl+Down"},
        {"Line Scroll Down", 37117, u"Ctrl+Up"},
        {"Select All", 57642, u"Ctrl+A"},
        {"Ins/Ovr", 37104, u"Insert"},
        {"Text Start", 37127, u"Ctrl+Home"},
        {"Text End", 37129, u"Ctrl+End"},
        {"Toggle Bookmark", 37137, u"Ctrl+F2"},
        {"Undo", 57643, u"Alt+Backspace, Ctrl+Z"},
        {"Word Left", 37109, u"Ctrl+Left"},
        {"Word Right", 37111, u"Ctrl+Right"},
        {"Comment Selection", 37157, u"Ctrl+Shift+C"},
        {"Paste As Block", 37152, u"Shift+Alt+V"},
        {"Paste As Block (Fill)", 37153, u"Ctrl+Alt+V"},
        {"Go to Line", 33397, u"Ctrl+G"},
        {"List Tables", 37160, u"F7"},
        {"List Procedures", 37161, u"F8"},
        {"List Functions", 37159, u"F9"},
        {"Mark All", 33395, u"Ctrl+M"},
        {"Select SQL Block", 33000, u"Ctrl+B"},
        {"Select Block", 33252, u"Ctrl+Shift+B"},
        {"Selection To Lower", 37163, u"Ctrl+Shift+L"},
        {"Selection To Upper", 37162, u"Ctrl+Shift+U"},
        {"Uncomment Selection", 37158, u"Ctrl+Shift+R"},
        {"Quick Diff Selection", 34016, u"Ctrl+D"},
        {"Quick Diff Script", 34019, u"Ctrl+Shift+Q"},
        {"Quick Diff Grid Sel", 34017, u"Ctrl+D"},
        {"Quick Diff Results", 34018, u"Ctrl+Shift+D"},
        {"Focus Results", 34030, u"Ctrl+1"},
        {"Focus Object View", 34031, u"Ctrl+2"},
        {"Focus Editor", 34032, u"Ctrl+3"},
        {"Copy (grid)", 33302, u"Ctrl+C"},
        {"Copy Column Name", 33001, u"Ctrl+Alt+C"},
        {"Copy with Headers", 33276, u"Ctrl+Shift+C"},
        {"Close Result Tab", 34008, u"Ctrl+Shift+W"},
        {"Execute", 32601, u"F5, Ctrl+Shift+F5, Ctrl+E, Ctrl+Shift+E"},
        {"Execute Block", 32604, u"Shift+F5"},
        {"Parse Query", 34035, u"Ctrl+F5"},
        {"Execute Line", 32602, u"Ctrl+Enter"},
        {"Execute Statement", 32603, u"Shift+Enter"},
        {"Rerun Query", 34020, u"Ctrl+K"},
        {"Show History", 33180, u"Ctrl+Shift+H"},
        {"Format SQL", 33256, u"Ctrl+J"},
        {"Template Parameters", 33102, u"Ctrl+Shift+M"},
        {"New Script", 32805, u"Ctrl+N"},
        {"New Result Tab", 34009, u"Ctrl+Shift+N"},
        {"Save", 32804, u"Ctrl+S"},
        {"Save As", 32796, u"Ctrl+Shift+S"},
        {"Object Properties", 34007, u"Alt+F1"},
        {"Script Object in New", 34006, u"Alt+F2"},
        {"Locate", 34005, u"Alt+F3"},
        {"Max/Restore Editor", 33383, u"F11"},
        {"Show/Hide Objects", 33384, u"Shift+F11"},
        {"Max/Restore Results", 33385, u"Ctrl+F11"},
        {"Begin Transaction", 33267, u"F12"},
        {"Commit Transaction", 33268, u"Ctrl+F12"},
        {"Rollback Transaction", 33270, u"Ctrl+Shift+F12"},
        {"Object Refresh", 32860, u"F4"},
        {"Insert Template", 33100, u"Ctrl+Shift+Insert"},
        {"Next Script", 32973, u"Ctrl+Page Down"},
        {"Previous Script", 32974, u"Ctrl+Page Up"},
        {"Close", 34038, u"Ctrl+W"},
        {"Open Script", 57601, u"Ctrl+O"},
        {"Print", 57607, u"Ctrl+P"},
        {"Save Script", 57603, u"Ctrl+S"},
        {"New Connection", 32866, u"Ctrl+Q"},
        {"Find Object", 31123, u"Ctrl+Shift+F"},
        {"Contents", 57670, u"F1"},
    };
    // A set, because a command with several keys appears several times in the list and must count
    // once.
    std::set<int> bound_commands;
    for (const ACCEL& accel : KeyTableAccelerators(theEditorKeyTable)) {
        bound_commands.insert(accel.cmd);
    }
    // Makes sure no bound command is left out of the cases. The 97 commands account for the 104
    // bindings of the shape test: Copy, Cut, Paste and Undo have two keys each, which adds 4, and
    // Execute has four, which adds 3.
    EXPECT_EQ(bound_commands.size(), std::size(kCases));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortcutText(c.command), c.text);
    }
}

TEST(EditorKeyTableTest, CommandWithoutKeyHasNoText) {
    // The text starts out filled to show that a failed lookup clears it; otherwise the caller
    // could show the shortcut of another command. Zoom in has a key in the view's table but none
    // in the program-wide one that is asked here.
    KFixedString256 text(u"left over");
    EXPECT_FALSE(GetAcceleratorText(theEditorKeyTable, ID_ZOOM_IN, text));
    EXPECT_TRUE(text.IsEmpty());
    // A null table is taken as one without bindings.
    EXPECT_FALSE(GetAcceleratorText(nullptr, ID_EDIT_COPY, text));
}

// Readers stop at the null category and pass over records with an empty one;
// a binding that is not a virtual key shows as its character.
TEST(EditorKeyTableTest, ShortcutTextHonoursTheRecordKinds) {
    // Four of the records share command 100, so the kind of record alone decides what is shown.
    // Reading the first would add Ctrl+K, and reading past the null category would add F6. The
    // question mark has no FVIRTKEY bit, so it is taken as a character and not looked up as a key
    // name.
    const SEditorKeyBinding table[] = {
        {u"", u"hidden", {FVIRTKEY | FCONTROL, 'K', 100}},
        {u"Edit", u"shown", {FVIRTKEY | FALT | FSHIFT, VK_NEXT, 100}},
        {u"Edit", u"character", {FCONTROL, u'?', 100}},
        {nullptr, nullptr, {0, 0, 0}},
        {u"Edit", u"after the end", {FVIRTKEY, VK_F6, 100}},
    };
    KFixedString256 text;
    EXPECT_TRUE(GetAcceleratorText(table, 100, text));
    EXPECT_EQ(text.View(), u"Shift+Alt+Page Down, Ctrl+?");
}

} // namespace
