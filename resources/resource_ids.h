#pragma once
// Numeric ids and type names of the program's embedded resources. Each id
// here has a line in resources.manifest ("TYPE ID path"), and code finds the
// resource with FindResource(type, id) from platform/core/resources.h.

// Language texts: UTF-8 files of "key = text" lines.
inline constexpr char kResourceTypeLanguage[] = "LANG";
inline constexpr int IDR_LANG_ENGLISH = 373; // the built-in English text

// Cell styles: an XML document whose root holds one Styles element of
// spreadsheet Style elements (read by grid/format/cell_style_registry).
inline constexpr char kResourceTypeXml[] = "XML";
inline constexpr int IDR_CELL_STYLES = 383; // the built-in cell styles

// Catalog query templates: UTF-8 files of numbered query blocks, one per
// dialect family (read by dialects/catalog_query_store).
inline constexpr char kResourceTypeSql[] = "SQL";
inline constexpr int IDR_CATALOG_ODBC = 378; // the generic ODBC dialect's queries (DBMS code 4)

// Editor accelerators: the key table every text view applies to its own keys
// before anything else (constant data in editor/editor_key_table).
inline constexpr int IDR_TEXT_VIEW_ACCEL = 183;

// Command ids. Names follow the commands' language keys where they have one.
// Framework commands.
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_FIND = 57636;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_FIND_NEXT = 57640;
inline constexpr int ID_EDIT_REPLACE = 57641;
inline constexpr int ID_EDIT_SELECT_ALL = 57642;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_HELP = 57670;
// Text view: typing, caret movement (the _EXTEND forms extend the selection),
// bookmarks and clipboard forms.
inline constexpr int ID_EDIT_BACKSPACE = 37101;
inline constexpr int ID_EDIT_TAB = 37102;
inline constexpr int ID_EDIT_UNTAB = 37103;
inline constexpr int ID_EDIT_SWITCH_OVRMODE = 37104;
inline constexpr int ID_EDIT_CHAR_LEFT_EXTEND = 37106;
inline constexpr int ID_EDIT_CHAR_RIGHT_EXTEND = 37108;
inline constexpr int ID_EDIT_WORD_LEFT = 37109;
inline constexpr int ID_EDIT_WORD_LEFT_EXTEND = 37110;
inline constexpr int ID_EDIT_WORD_RIGHT = 37111;
inline constexpr int ID_EDIT_WORD_RIGHT_EXTEND = 37112;
inline constexpr int ID_EDIT_LINE_UP_EXTEND = 37114;
inline constexpr int ID_EDIT_LINE_DOWN_EXTEND = 37116;
inline constexpr int ID_EDIT_SCROLL_UP = 37117;
inline constexpr int ID_EDIT_SCROLL_DOWN = 37118;
inline constexpr int ID_EDIT_PAGE_UP = 37119;
inline constexpr int ID_EDIT_PAGE_UP_EXTEND = 37120;
inline constexpr int ID_EDIT_PAGE_DOWN = 37121;
inline constexpr int ID_EDIT_PAGE_DOWN_EXTEND = 37122;
inline constexpr int ID_EDIT_LINE_END = 37123;
inline constexpr int ID_EDIT_LINE_END_EXTEND = 37124;
inline constexpr int ID_EDIT_HOME = 37125;
inline constexpr int ID_EDIT_HOME_EXTEND = 37126;
inline constexpr int ID_EDIT_TEXT_BEGIN = 37127;
inline constexpr int ID_EDIT_TEXT_BEGIN_EXTEND = 37128;
inline constexpr int ID_EDIT_TEXT_END = 37129;
inline constexpr int ID_EDIT_TEXT_END_EXTEND = 37130;
inline constexpr int ID_PASTE_GRID_ALT = 37131;
inline constexpr int ID_COLUMN_MODE = 37132;
inline constexpr int ID_EDIT_MOVE_LINE_UP = 37133;
inline constexpr int ID_EDIT_MOVE_LINE_DOWN = 37134;
inline constexpr int ID_TOGGLE_BOOKMARK = 37137;
inline constexpr int ID_NEXT_BOOKMARK = 37138;
inline constexpr int ID_PREV_BOOKMARK = 37139;
inline constexpr int ID_CLEAR_BOOKMARKS = 37140;
inline constexpr int ID_EDIT_DELETE_WORD_BACK = 37141;
inline constexpr int ID_EDIT_DELETE_WORD = 37142;
inline constexpr int ID_PASTE_AS_COLUMN_BLOCK = 37152;
inline constexpr int ID_PASTE_AS_COLUMN_BLOCK_FILL = 37153;
inline constexpr int ID_EDIT_DELETE = 37154;
inline constexpr int ID_FIND_PREVIOUS = 37155;
inline constexpr int ID_DELETE_CURRENT_LINE = 37156;
inline constexpr int ID_COMMENT_OUT = 37157;
inline constexpr int ID_REMOVE_COMMENTS = 37158;
inline constexpr int ID_LIST_SYSTEM_FUNCS = 37159;
inline constexpr int ID_LIST_TABLES = 37160;
inline constexpr int ID_LIST_PROCS = 37161;
inline constexpr int ID_MAKE_UPPERCASE = 37162;
inline constexpr int ID_MAKE_LOWERCASE = 37163;
inline constexpr int ID_CLEAR_WINDOW = 37166;
inline constexpr int ID_COMPLETE_WORD = 37167;
// Script view.
inline constexpr int ID_SELECT_SQL_BLOCK = 33000;
inline constexpr int ID_SELECT_TEXT_BLOCK = 33252;
inline constexpr int ID_FORMAT_SQL = 33256;
inline constexpr int ID_MARK_ALL = 33395;
inline constexpr int ID_GO_TO_LINE = 33397;
inline constexpr int ID_ZOOM_IN = 33458;
inline constexpr int ID_ZOOM_OUT = 33459;
inline constexpr int ID_DIFF_SCRIPT_SEL = 34016;
// Query window and main frame.
inline constexpr int ID_FIND_OBJECT = 31123;
inline constexpr int ID_EXECUTE = 32601;
inline constexpr int ID_EXEC_LINE = 32602;
inline constexpr int ID_EXEC_STATEMENT = 32603;
inline constexpr int ID_EXEC_BLOCK = 32604;
inline constexpr int ID_SAVE_FILE_AS = 32796;
inline constexpr int ID_SAVE_FILE = 32804;
inline constexpr int ID_NEW_FILE = 32805;
inline constexpr int ID_REFRESH_OBJECT_LIST = 32860;
inline constexpr int ID_NEW_CONNECTION = 32866;
inline constexpr int ID_NEXT_TAB = 32973;
inline constexpr int ID_PREV_TAB = 32974;
inline constexpr int ID_COPY_COL_NAMES = 33001;
inline constexpr int ID_TEMPLATES = 33100;
inline constexpr int ID_REPLACE_TEMPLATE_PARAMETERS = 33102;
inline constexpr int ID_SQL_HISTORY = 33180;
inline constexpr int ID_BEGIN_TRANSACTION = 33267;
inline constexpr int ID_COMMIT_TRAN = 33268;
inline constexpr int ID_ROLLBACK = 33270;
inline constexpr int ID_COPY_WITH_COL_NAMES = 33276;
inline constexpr int ID_GRID_COPY = 33302;
inline constexpr int ID_TOGGLE_MAX_EDITOR = 33383;
inline constexpr int ID_SHOW_HIDE_OBJECTS = 33384;
inline constexpr int ID_TOGGLE_MAX_RESULTS = 33385;
inline constexpr int ID_LOCATE_OBJECT = 34005;
inline constexpr int ID_SCRIPT_OBJECT_IN_NEW = 34006;
inline constexpr int ID_OBJECT_PROPERTIES = 34007;
inline constexpr int ID_CLOSE_RESULT_TAB = 34008;
inline constexpr int ID_NEW_RESULT_TAB = 34009;
inline constexpr int ID_DIFF_GRID_SEL = 34017;
inline constexpr int ID_DIFF_RESULTS = 34018;
inline constexpr int ID_DIFF_SCRIPT = 34019;
inline constexpr int ID_RERUN_QUERY = 34020;
inline constexpr int ID_FOCUS_RESULTS = 34030;
inline constexpr int ID_FOCUS_OBJECT_VIEW = 34031;
inline constexpr int ID_FOCUS_EDITOR = 34032;
inline constexpr int ID_PARSE = 34035;
inline constexpr int ID_CLOSE_SCRIPT = 34038;
