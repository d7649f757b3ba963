/*
 * Holds two constant key tables and the lookups over them. Small constexpr builders turn a
 * modifier set, a key and a command into ACCEL entries, so both arrays are plain data. One group
 * of functions searches a span of entries in either direction, from key to command or from command
 * to keys. The other group reads a table that ends in a null category, reduces it to ACCEL entries
 * and writes them as shortcut text. The tables are independent: a key changed in one keeps its old
 * meaning in the other until that is edited too.
 */
#include "editor/editor_key_table.h"

#include "resources/resource_ids.h"

namespace {

// These are the ACCEL flag bits themselves, so combining them with | gives the modifier part of
// fVirt directly. With the Win32 values, kCtrl | kShift is 8 | 4 = 12. kNone adds no bit and marks
// a key pressed alone.
constexpr BYTE kNone = 0;
constexpr BYTE kCtrl = FCONTROL;
constexpr BYTE kShift = FSHIFT;
constexpr BYTE kAlt = FALT;

// Both the key and the command are cut to 16 bits, the width of the ACCEL fields. A command id
// above 65535 would lose its high bits here, and the lookups, which compare with a full int, would
// then not find it.
constexpr ACCEL ViewKey(BYTE modifiers, int virtual_key, int command) {
    // The | operator yields an int, and braces refuse a narrowing conversion of a value that is
    // not constant, so the casts are required. FVIRTKEY makes the key a virtual-key code; for
    // letters and digits that is the code of the capital letter or the digit, hence 'A' and '1' in
    // the tables.
    return {static_cast<BYTE>(FVIRTKEY | FNOINVERT | modifiers), static_cast<WORD>(virtual_key),
            static_cast<WORD>(command)};
}

// Differs from ViewKey in leaving out FNOINVERT, so entries for the same key in the two tables are
// not equal bit for bit. Compare them through the modifier mask, not by the whole of fVirt. The
// two strings are kept as pointers, which suits the literals used below.
constexpr SEditorKeyBinding Bind(const char16_t* category, const char16_t* description, BYTE modifiers, int virtual_key,
                                 int command) {
    return {category,
            description,
            {static_cast<BYTE>(FVIRTKEY | modifiers), static_cast<WORD>(virtual_key), static_cast<WORD>(command)}};
}

// Reads the first character of the category, so the caller must rule out a null category before
// calling. An empty category hides only its own record; the records after it still count.
bool IsUsableRecord(const SEditorKeyBinding& record) {
    return record.category[0] != u'\0';
}

} // namespace

// Sorted by key name, so that a new binding is easy to check against its
// neighbours. The plain arrow keys are missing on purpose: the view moves the
// caret for them in its own key handler.
const ACCEL theTextViewAccelerators[kTextViewAcceleratorCount] = {
    ViewKey(kCtrl, 'A', ID_EDIT_SELECT_ALL),
    ViewKey(kCtrl, 'B', ID_SELECT_SQL_BLOCK),
    ViewKey(kCtrl | kShift, 'B', ID_SELECT_TEXT_BLOCK),
    ViewKey(kCtrl, 'C', ID_EDIT_COPY),
    ViewKey(kAlt, 'C', ID_COLUMN_MODE),
    ViewKey(kCtrl | kShift, 'C', ID_COMMENT_OUT),
    ViewKey(kCtrl, 'D', ID_DIFF_SCRIPT_SEL),
    ViewKey(kCtrl, 'F', ID_EDIT_FIND),
    ViewKey(kCtrl, 'G', ID_GO_TO_LINE),
    ViewKey(kCtrl, 'H', ID_EDIT_REPLACE),
    ViewKey(kCtrl | kShift, 'L', ID_MAKE_LOWERCASE),
    ViewKey(kCtrl, 'M', ID_MARK_ALL),
    ViewKey(kCtrl, 'R', ID_EDIT_REDO),
    ViewKey(kCtrl | kShift, 'R', ID_REMOVE_COMMENTS),
    ViewKey(kCtrl | kShift, 'U', ID_MAKE_UPPERCASE),
    ViewKey(kCtrl, 'V', ID_EDIT_PASTE),
    ViewKey(kCtrl | kAlt, 'V', ID_PASTE_AS_COLUMN_BLOCK_FILL),
    ViewKey(kCtrl | kShift, 'V', ID_PASTE_GRID_ALT),
    ViewKey(kAlt | kShift, 'V', ID_PASTE_AS_COLUMN_BLOCK),
    ViewKey(kCtrl, VK_ADD, ID_ZOOM_IN),
    ViewKey(kNone, VK_BACK, ID_EDIT_BACKSPACE),
    ViewKey(kCtrl, VK_BACK, ID_EDIT_DELETE_WORD_BACK),
    ViewKey(kAlt, VK_BACK, ID_EDIT_UNDO),
    ViewKey(kShift, VK_BACK, ID_EDIT_BACKSPACE),
    ViewKey(kNone, VK_DELETE, ID_EDIT_DELETE),
    ViewKey(kCtrl, VK_DELETE, ID_EDIT_DELETE_WORD),
    ViewKey(kShift, VK_DELETE, ID_EDIT_CUT),
    ViewKey(kCtrl | kShift, VK_DELETE, ID_CLEAR_WINDOW),
    ViewKey(kCtrl, VK_DOWN, ID_EDIT_SCROLL_DOWN),
    ViewKey(kShift, VK_DOWN, ID_EDIT_LINE_DOWN_EXTEND),
    ViewKey(kCtrl | kShift, VK_DOWN, ID_EDIT_MOVE_LINE_DOWN),
    ViewKey(kNone, VK_END, ID_EDIT_LINE_END),
    ViewKey(kCtrl, VK_END, ID_EDIT_TEXT_END),
    ViewKey(kShift, VK_END, ID_EDIT_LINE_END_EXTEND),
    ViewKey(kCtrl | kShift, VK_END, ID_EDIT_TEXT_END_EXTEND),
    ViewKey(kNone, VK_F2, ID_NEXT_BOOKMARK),
    ViewKey(kCtrl, VK_F2, ID_TOGGLE_BOOKMARK),
    ViewKey(kShift, VK_F2, ID_PREV_BOOKMARK),
    ViewKey(kCtrl | kShift, VK_F2, ID_CLEAR_BOOKMARKS),
    ViewKey(kNone, VK_F3, ID_EDIT_FIND_NEXT),
    ViewKey(kShift, VK_F3, ID_FIND_PREVIOUS),
    ViewKey(kNone, VK_F7, ID_LIST_TABLES),
    ViewKey(kNone, VK_F8, ID_LIST_PROCS),
    ViewKey(kNone, VK_F9, ID_LIST_SYSTEM_FUNCS),
    ViewKey(kNone, VK_HOME, ID_EDIT_HOME),
    ViewKey(kCtrl, VK_HOME, ID_EDIT_TEXT_BEGIN),
    ViewKey(kShift, VK_HOME, ID_EDIT_HOME_EXTEND),
    ViewKey(kCtrl | kShift, VK_HOME, ID_EDIT_TEXT_BEGIN_EXTEND),
    ViewKey(kNone, VK_INSERT, ID_EDIT_SWITCH_OVRMODE),
    ViewKey(kCtrl, VK_INSERT, ID_EDIT_COPY),
    ViewKey(kShift, VK_INSERT, ID_EDIT_PASTE),
    ViewKey(kCtrl, VK_LEFT, ID_EDIT_WORD_LEFT),
    ViewKey(kShift, VK_LEFT, ID_EDIT_CHAR_LEFT_EXTEND),
    ViewKey(kCtrl | kShift, VK_LEFT, ID_EDIT_WORD_LEFT_EXTEND),
    ViewKey(kNone, VK_NEXT, ID_EDIT_PAGE_DOWN),
    ViewKey(kShift, VK_NEXT, ID_EDIT_PAGE_DOWN_EXTEND),
    ViewKey(kNone, VK_PRIOR, ID_EDIT_PAGE_UP),
    ViewKey(kShift, VK_PRIOR, ID_EDIT_PAGE_UP_EXTEND),
    ViewKey(kCtrl, VK_RIGHT, ID_EDIT_WORD_RIGHT),
    ViewKey(kShift, VK_RIGHT, ID_EDIT_CHAR_RIGHT_EXTEND),
    ViewKey(kCtrl | kShift, VK_RIGHT, ID_EDIT_WORD_RIGHT_EXTEND),
    ViewKey(kCtrl, VK_SPACE, ID_COMPLETE_WORD),
    ViewKey(kCtrl, VK_SUBTRACT, ID_ZOOM_OUT),
    ViewKey(kNone, VK_TAB, ID_EDIT_TAB),
    ViewKey(kShift, VK_TAB, ID_EDIT_UNTAB),
    ViewKey(kCtrl, VK_UP, ID_EDIT_SCROLL_UP),
    ViewKey(kShift, VK_UP, ID_EDIT_LINE_UP_EXTEND),
    ViewKey(kCtrl | kShift, VK_UP, ID_EDIT_MOVE_LINE_UP),
    ViewKey(kCtrl, 'X', ID_EDIT_CUT),
    ViewKey(kCtrl, 'Y', ID_DELETE_CURRENT_LINE),
    ViewKey(kCtrl, 'Z', ID_EDIT_UNDO),
};

// Several keys appear twice on purpose: the same key means one thing in the
// script and another in the result grid (Ctrl+C, Ctrl+Shift+C, Ctrl+D), and
// Ctrl+S saves in both the query window and the frame. Each menu shows the
// key beside its own command.
const SEditorKeyBinding theEditorKeyTable[kEditorKeyTableSize] = {
    Bind(u"Edit", u"Auto Suggest", kCtrl, VK_SPACE, ID_COMPLETE_WORD),
    Bind(u"Edit", u"Block Selection", kAlt, 'C', ID_COLUMN_MODE),
    Bind(u"Edit", u"Clear All Bookmarks", kCtrl | kShift, VK_F2, ID_CLEAR_BOOKMARKS),
    Bind(u"Edit", u"Copy", kCtrl, 'C', ID_EDIT_COPY),
    Bind(u"Edit", u"Copy", kCtrl, VK_INSERT, ID_EDIT_COPY),
    Bind(u"Edit", u"Cut", kCtrl, 'X', ID_EDIT_CUT),
    Bind(u"Edit", u"Cut", kShift, VK_DELETE, ID_EDIT_CUT),
    Bind(u"Edit", u"Delete All", kCtrl | kShift, VK_DELETE, ID_CLEAR_WINDOW),
    Bind(u"Edit", u"Delete Line", kCtrl, 'Y', ID_DELETE_CURRENT_LINE),
    Bind(u"Edit", u"Delete Word Left", kCtrl, VK_BACK, ID_EDIT_DELETE_WORD_BACK),
    Bind(u"Edit", u"Delete Word Right", kCtrl, VK_DELETE, ID_EDIT_DELETE_WORD),
    Bind(u"Cursor", u"Char Left Extend", kShift, VK_LEFT, ID_EDIT_CHAR_LEFT_EXTEND),
    Bind(u"Cursor", u"Char Right Extend", kShift, VK_RIGHT, ID_EDIT_CHAR_RIGHT_EXTEND),
    Bind(u"Cursor", u"Line Start Extend", kShift, VK_HOME, ID_EDIT_HOME_EXTEND),
    Bind(u"Cursor", u"LineDownExtend", kShift, VK_DOWN, ID_EDIT_LINE_DOWN_EXTEND),
    Bind(u"Cursor", u"Line End Extend", kShift, VK_END, ID_EDIT_LINE_END_EXTEND),
    Bind(u"Cursor", u"Line Up Extend", kShift, VK_UP, ID_EDIT_LINE_UP_EXTEND),
    Bind(u"Cursor", u"Text Start Extend", kCtrl | kShift, VK_HOME, ID_EDIT_TEXT_BEGIN_EXTEND),
    Bind(u"Cursor", u"Text End Extend", kCtrl | kShift, VK_END, ID_EDIT_TEXT_END_EXTEND),
    Bind(u"Cursor", u"Word Left Extend", kCtrl | kShift, VK_LEFT, ID_EDIT_WORD_LEFT_EXTEND),
    Bind(u"Cursor", u"Word Right Extend", kCtrl | kShift, VK_RIGHT, ID_EDIT_WORD_RIGHT_EXTEND),
    Bind(u"Search", u"Find", kCtrl, 'F', ID_EDIT_FIND),
    Bind(u"Search", u"Find Previous", kShift, VK_F3, ID_FIND_PREVIOUS),
    Bind(u"Edit", u"Next Bookmark", kNone, VK_F2, ID_NEXT_BOOKMARK),
    Bind(u"Edit", u"Previous Bookmark", kShift, VK_F2, ID_PREV_BOOKMARK),
    Bind(u"Cursor", u"Line Start", kNone, VK_HOME, ID_EDIT_HOME),
    Bind(u"Cursor", u"Line End", kNone, VK_END, ID_EDIT_LINE_END),
    Bind(u"Edit", u"Paste", kCtrl, 'V', ID_EDIT_PASTE),
    Bind(u"Edit", u"Paste", kShift, VK_INSERT, ID_EDIT_PASTE),
    Bind(u"Edit", u"Paste Alt", kCtrl | kShift, 'V', ID_PASTE_GRID_ALT),
    Bind(u"Edit", u"Redo", kCtrl, 'R', ID_EDIT_REDO),
    Bind(u"Search", u"Find Next", kNone, VK_F3, ID_EDIT_FIND_NEXT),
    Bind(u"Search", u"Replace", kCtrl, 'H', ID_EDIT_REPLACE),
    Bind(u"Cursor", u"LineScrollUp", kCtrl, VK_DOWN, ID_EDIT_SCROLL_DOWN),
    Bind(u"Cursor", u"Line Scroll Down", kCtrl, VK_UP, ID_EDIT_SCROLL_UP),
    Bind(u"Selection", u"Select All", kCtrl, 'A', ID_EDIT_SELECT_ALL),
    Bind(u"Edit", u"Ins/Ovr", kNone, VK_INSERT, ID_EDIT_SWITCH_OVRMODE),
    Bind(u"Cursor", u"Text Start", kCtrl, VK_HOME, ID_EDIT_TEXT_BEGIN),
    Bind(u"Cursor", u"Text End", kCtrl, VK_END, ID_EDIT_TEXT_END),
    Bind(u"Edit", u"Toggle Bookmark", kCtrl, VK_F2, ID_TOGGLE_BOOKMARK),
    Bind(u"Edit", u"Undo", kAlt, VK_BACK, ID_EDIT_UNDO),
    Bind(u"Edit", u"Undo", kCtrl, 'Z', ID_EDIT_UNDO),
    Bind(u"Cursor", u"Word Left", kCtrl, VK_LEFT, ID_EDIT_WORD_LEFT),
    Bind(u"Cursor", u"Word Right", kCtrl, VK_RIGHT, ID_EDIT_WORD_RIGHT),
    Bind(u"Edit", u"Comment Selection", kCtrl | kShift, 'C', ID_COMMENT_OUT),
    Bind(u"Edit", u"Paste As Block", kAlt | kShift, 'V', ID_PASTE_AS_COLUMN_BLOCK),
    Bind(u"Edit", u"Paste As Block (Fill)", kCtrl | kAlt, 'V', ID_PASTE_AS_COLUMN_BLOCK_FILL),
    Bind(u"Search", u"Go to Line", kCtrl, 'G', ID_GO_TO_LINE),
    Bind(u"Misc", u"List Tables", kNone, VK_F7, ID_LIST_TABLES),
    Bind(u"Misc", u"List Procedures", kNone, VK_F8, ID_LIST_PROCS),
    Bind(u"Misc", u"List Functions", kNone, VK_F9, ID_LIST_SYSTEM_FUNCS),
    Bind(u"Misc", u"Mark All", kCtrl, 'M', ID_MARK_ALL),
    Bind(u"Selection", u"Select SQL Block", kCtrl, 'B', ID_SELECT_SQL_BLOCK),
    Bind(u"Selection", u"Select Block", kCtrl | kShift, 'B', ID_SELECT_TEXT_BLOCK),
    Bind(u"Edit", u"Selection To Lower", kCtrl | kShift, 'L', ID_MAKE_LOWERCASE),
    Bind(u"Selection", u"Selection To Upper", kCtrl | kShift, 'U', ID_MAKE_UPPERCASE),
    Bind(u"Edit", u"Uncomment Selection", kCtrl | kShift, 'R', ID_REMOVE_COMMENTS),
    Bind(u"Edit", u"Quick Diff Selection", kCtrl, 'D', ID_DIFF_SCRIPT_SEL),
    Bind(u"Edit", u"Quick Diff Script", kCtrl | kShift, 'Q', ID_DIFF_SCRIPT),
    Bind(u"Edit", u"Quick Diff Grid Sel", kCtrl, 'D', ID_DIFF_GRID_SEL),
    Bind(u"Edit", u"Quick Diff Results", kCtrl | kShift, 'D', ID_DIFF_RESULTS),
    Bind(u"File", u"Focus Results", kCtrl, '1', ID_FOCUS_RESULTS),
    Bind(u"File", u"Focus Object View", kCtrl, '2', ID_FOCUS_OBJECT_VIEW),
    Bind(u"File", u"Focus Editor", kCtrl, '3', ID_FOCUS_EDITOR),
    Bind(u"Edit", u"Copy", kCtrl, 'C', ID_GRID_COPY),
    Bind(u"File", u"Copy Column Name", kCtrl | kAlt, 'C', ID_COPY_COL_NAMES),
    Bind(u"File", u"Copy with Headers", kCtrl | kShift, 'C', ID_COPY_WITH_COL_NAMES),
    Bind(u"File", u"Close Result Tab", kCtrl | kShift, 'W', ID_CLOSE_RESULT_TAB),
    Bind(u"Misc", u"Execute", kNone, VK_F5, ID_EXECUTE),
    Bind(u"Misc", u"Execute Block", kShift, VK_F5, ID_EXEC_BLOCK),
    Bind(u"Misc", u"Parse Query", kCtrl, VK_F5, ID_PARSE),
    Bind(u"Misc", u"Execute", kCtrl | kShift, VK_F5, ID_EXECUTE),
    Bind(u"Misc", u"Execute", kCtrl, 'E', ID_EXECUTE),
    Bind(u"Misc", u"Execute to New Tab", kCtrl | kShift, 'E', ID_EXECUTE),
    Bind(u"Misc", u"Execute Line", kCtrl, VK_RETURN, ID_EXEC_LINE),
    Bind(u"Misc", u"Execute Statement", kShift, VK_RETURN, ID_EXEC_STATEMENT),
    Bind(u"Misc", u"Rerun Query", kCtrl, 'K', ID_RERUN_QUERY),
    Bind(u"Misc", u"Show History", kCtrl | kShift, 'H', ID_SQL_HISTORY),
    Bind(u"Misc", u"Format SQL", kCtrl, 'J', ID_FORMAT_SQL),
    Bind(u"Misc", u"Template Parameters", kCtrl | kShift, 'M', ID_REPLACE_TEMPLATE_PARAMETERS),
    Bind(u"File", u"New Script", kCtrl, 'N', ID_NEW_FILE),
    Bind(u"File", u"New Result Tab", kCtrl | kShift, 'N', ID_NEW_RESULT_TAB),
    Bind(u"File", u"Save", kCtrl, 'S', ID_SAVE_FILE),
    Bind(u"File", u"Save As", kCtrl | kShift, 'S', ID_SAVE_FILE_AS),
    Bind(u"Misc", u"Object Properties", kAlt, VK_F1, ID_OBJECT_PROPERTIES),
    Bind(u"Misc", u"Script Object in New", kAlt, VK_F2, ID_SCRIPT_OBJECT_IN_NEW),
    Bind(u"Misc", u"Locate", kAlt, VK_F3, ID_LOCATE_OBJECT),
    Bind(u"Misc", u"Max/Restore Editor", kNone, VK_F11, ID_TOGGLE_MAX_EDITOR),
    Bind(u"Misc", u"Show/Hide Objects", kShift, VK_F11, ID_SHOW_HIDE_OBJECTS),
    Bind(u"Misc", u"Max/Restore Results", kCtrl, VK_F11, ID_TOGGLE_MAX_RESULTS),
    Bind(u"Misc", u"Begin Transaction", kNone, VK_F12, ID_BEGIN_TRANSACTION),
    Bind(u"Misc", u"Commit Transaction", kCtrl, VK_F12, ID_COMMIT_TRAN),
    Bind(u"Misc", u"Rollback Transaction", kCtrl | kShift, VK_F12, ID_ROLLBACK),
    Bind(u"File", u"Object Refresh", kNone, VK_F4, ID_REFRESH_OBJECT_LIST),
    Bind(u"File", u"Insert Template", kCtrl | kShift, VK_INSERT, ID_TEMPLATES),
    Bind(u"File", u"Next Script", kCtrl, VK_NEXT, ID_NEXT_TAB),
    Bind(u"File", u"Previous Script", kCtrl, VK_PRIOR, ID_PREV_TAB),
    Bind(u"File", u"Close", kCtrl, 'W', ID_CLOSE_SCRIPT),
    Bind(u"File", u"Open Script", kCtrl, 'O', ID_FILE_OPEN),
    Bind(u"Misc", u"Print", kCtrl, 'P', ID_FILE_PRINT),
    Bind(u"File", u"Save Script", kCtrl, 'S', ID_FILE_SAVE),
    Bind(u"File", u"New Connection", kCtrl, 'Q', ID_NEW_CONNECTION),
    Bind(u"Search", u"Find Object", kCtrl | kShift, 'F', ID_FIND_OBJECT),
    Bind(u"Misc", u"Contents", kNone, VK_F1, ID_HELP),
    {nullptr, nullptr, {0, 0, 0}},
};

// Hands out a view of the constant array, not a copy. The span stays valid for the whole run of
// the program and the caller has nothing to release.
std::span<const ACCEL> LoadEditorAccelerators(int resource_id) {
    if (resource_id != IDR_TEXT_VIEW_ACCEL) {
        // An empty span can go straight into the searches below: they then find no command and no
        // entries, so callers need no separate check.
        return {};
    }
    // The span takes its length from the array type, so it follows kTextViewAcceleratorCount
    // without a count being repeated here.
    return theTextViewAccelerators;
}

// The modifiers must match as a whole, not merely be included. In the view's table Ctrl+B gives
// ID_SELECT_SQL_BLOCK and Ctrl+Shift+B gives ID_SELECT_TEXT_BLOCK, while Ctrl+Shift+Alt+B gives 0.
// The order of entries matters only for a table that binds the same combination twice, where the
// earlier one wins.
WORD FindAcceleratorCommand(std::span<const ACCEL> table, int virtual_key, BYTE modifiers) {
    // Masking both sides keeps FVIRTKEY and FNOINVERT out of the comparison; otherwise an entry
    // made by ViewKey would not equal a bare FCONTROL.
    const BYTE wanted = modifiers & kAccelModifierMask;
    for (const ACCEL& entry : table) {
        // An entry without FVIRTKEY holds a character code, which could equal an unrelated
        // virtual-key code by chance, so it is passed over. The key is compared exactly: a
        // lower-case 'c' is 0x63, the virtual key of numpad 3, and does not find the entry for
        // 'C'.
        if ((entry.fVirt & FVIRTKEY) != 0 && entry.key == virtual_key && (entry.fVirt & kAccelModifierMask) == wanted) {
            return entry.cmd;
        }
    }
    // Zero doubles as the answer for no match, so a table searched here must not use 0 as a
    // command id. A plain arrow key ends here with the view's table.
    return 0;
}

// The reverse of FindAcceleratorCommand. It goes on after the first match because a command may
// have several keys: in the view's table ID_EDIT_CUT yields Shift+Delete and then Ctrl+X.
std::vector<ACCEL> FindCommandAccelerators(std::span<const ACCEL> table, int command) {
    std::vector<ACCEL> found;
    for (const ACCEL& entry : table) {
        if (entry.cmd == command) {
            // The entry is copied with all its flags, so the result does not depend on how long
            // the table lives.
            found.push_back(entry);
        }
    }
    return found;
}

// Drops category and description and keeps the bindings. Keys bound twice are not merged, so
// theEditorKeyTable yields all 104 of its bindings, with Ctrl+C present for both ID_EDIT_COPY and
// ID_GRID_COPY.
std::vector<ACCEL> KeyTableAccelerators(const SEditorKeyBinding* table) {
    std::vector<ACCEL> accelerators;
    if (table == nullptr) {
        return accelerators;
    }
    // No length is passed in, so the null category is the only thing that stops the walk. A table
    // without that last record would be read past its end. Testing it here also ensures that
    // IsUsableRecord never receives a null category.
    for (const SEditorKeyBinding* record = table; record->category != nullptr; ++record) {
        if (IsUsableRecord(*record)) {
            accelerators.push_back(record->accel);
        }
    }
    return accelerators;
}

// Adds to what the output already holds and does not clear it, which lets GetAcceleratorText join
// several bindings in one string. The order of the tests fixes the order of the prefixes: Ctrl and
// Shift with 'C' read "Ctrl+Shift+C", however the flags were combined.
void AppendAcceleratorKeyText(const ACCEL& accel, KFixedString256& out) {
    if ((accel.fVirt & FCONTROL) != 0) {
        out.Append(u"Ctrl+");
    }
    if ((accel.fVirt & FSHIFT) != 0) {
        out.Append(u"Shift+");
    }
    if ((accel.fVirt & FALT) != 0) {
        out.Append(u"Alt+");
    }
    if ((accel.fVirt & FVIRTKEY) != 0) {
        out.Append(VirtualKeyName(accel.key));
        // Leaving here keeps the key from being written a second time as a character. VK_INSERT is
        // 0x2D, the code of '-', so Ctrl+Insert would otherwise gain a trailing hyphen.
        return;
    }
    out.AppendChar(static_cast<char16_t>(accel.key));
}

// For ID_EXECUTE in theEditorKeyTable four records match, giving F5, Ctrl+Shift+F5, Ctrl+E and
// Ctrl+Shift+E in that order. To change which shortcut is shown first, move its record up in the
// table.
bool GetAcceleratorText(const SEditorKeyBinding* table, int command, KFixedString256& out) {
    // The clearing must come before the loop: the emptiness of the output later decides both the
    // separator and the return value, so text left from an earlier call would spoil both.
    out.Assign(u"");
    // The list is built anew on each call and lives until the loop ends. A null table gives an
    // empty list, so the loop is skipped and the result is false.
    for (const ACCEL& accel : KeyTableAccelerators(table)) {
        if (accel.cmd != command) {
            continue;
        }
        // Text already present means an earlier binding was written, so the separator goes between
        // bindings and never before the first or after the last.
        if (!out.IsEmpty()) {
            out.Append(u", ");
        }
        AppendAcceleratorKeyText(accel, out);
    }
    return !out.IsEmpty();
}
