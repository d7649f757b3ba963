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

// SQL-form workbooks: spreadsheet XML read by forms/sheet (KTable::LoadTemplate).
inline constexpr char kResourceTypeBinary[] = "BINRES";
inline constexpr int IDR_SQLFORM_ADD_COLUMN = 382; // the form that adds columns to a table

// Catalog query templates: UTF-8 files of numbered query blocks, one per
// dialect family (read by dialects/catalog_query_store).
inline constexpr char kResourceTypeSql[] = "SQL";
inline constexpr int IDR_CATALOG_ODBC = 378; // the generic ODBC dialect's queries (DBMS code 4)

// Editor accelerators: the key table every text view applies to its own keys
// before anything else (constant data in editor/editor_key_table).
inline constexpr int IDR_TEXT_VIEW_ACCEL = 183;

// Images: PNG files drawn by tools/icons/make_icons.cpp. A strip holds 16x16
// images side by side (read by foundation/gui/ui_resources).
inline constexpr char kResourceTypePng[] = "PNG";
inline constexpr int IDB_TOOLBAR_IMAGES = 296; // the toolbar and tree image strip

// Pages of the Options dialog: code-built dialogs that keep their numbers,
// which COptionsDlg::RunAtPage takes.
inline constexpr int IDD_OPTIONS_GENERAL = 141;
inline constexpr int IDD_OPTIONS_THEME = 142;
inline constexpr int IDD_OPTIONS_EDITOR = 143;
inline constexpr int IDD_OPTIONS_RESULTS = 236;
inline constexpr int IDD_OPTIONS_SCRIPTING = 275;
inline constexpr int IDD_OPTIONS_IMPORT_EXPORT = 308;
inline constexpr int IDD_OPTIONS_SQL_FORMATTER = 309;
inline constexpr int IDD_OPTIONS_SERVERS = 238;
// The per-DBMS pages under Servers. Families that share one layout still
// get a page id each, so RunAtPage can open any of them.
inline constexpr int IDD_OPTIONS_SQL_SERVER = 209;
inline constexpr int IDD_OPTIONS_ORACLE = 237;
inline constexpr int IDD_OPTIONS_SYBASE = 231;
inline constexpr int IDD_OPTIONS_SYBASE_ASA = 232;
inline constexpr int IDD_OPTIONS_SYBASE_IQ = 3008;
inline constexpr int IDD_OPTIONS_DB2_LUW = 272;
inline constexpr int IDD_OPTIONS_DB2_ZOS = 3009;
inline constexpr int IDD_OPTIONS_DB2_ISERIES = 3010;
inline constexpr int IDD_OPTIONS_MYSQL = 277;
inline constexpr int IDD_OPTIONS_POSTGRESQL = 278;
inline constexpr int IDD_OPTIONS_INFORMIX = 291;
inline constexpr int IDD_OPTIONS_TERADATA = 292;
inline constexpr int IDD_OPTIONS_HIVE = 393;
inline constexpr int IDD_OPTIONS_VERTICA = 280;
inline constexpr int IDD_OPTIONS_INTELLISENSE = 360;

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

// Menus (framework/new_menu): menu descriptions, one popup tree a file of
// "POPUP key ... END", "ITEM id key" and "SEPARATOR" lines, and the menu icon
// table of "command id, toolbar image" lines.
inline constexpr char kResourceTypeMenu[] = "MENU";
inline constexpr char kResourceTypeMenuIcons[] = "MENUICONS";
inline constexpr int IDR_MENU_MAINFRAME = 128; // the main frame with no document open
inline constexpr int IDR_MENU_EDITOR = 129;    // the "Editor" document template (query window)
inline constexpr int IDR_MENU_RESULTS = 130;   // the "Results" document template
inline constexpr int IDR_MENU_CONTEXT = 150;   // the shared context menus, by popup index
inline constexpr int IDR_MENU_SERVER = 151;    // the "Server" document template
inline constexpr int IDR_MENU_ICONS = 230;     // the menu icon table
inline constexpr int IDR_MENU_DATAC = 257;     // the "DataC" document template
inline constexpr int IDR_MENU_QUERYPLAN = 392; // the "QueryPlan" document template

// Command ids of the menus that no other block names (framework/new_menu's
// menu descriptions). Ranges name their first id.
inline constexpr int ID_RECENT_FILE_FIRST = 310;
inline constexpr int ID_RECENT_FILE_LAST = 342;
inline constexpr int ID_ADMIN_FIRST = 33035; // the admin menu's server-information items
inline constexpr int ID_ADMIN_LAST = 33085;
inline constexpr int ID_SCHEMA_FILTER = 34036; // the database combo's filter
inline constexpr int ID_RECENT_SESSION_FIRST = 400;
inline constexpr int ID_ROW_LIMIT_FIRST = 11000;
inline constexpr int ID_COLUMN_INSERT = 31103;
inline constexpr int ID_SCRIPT_SELECT = 31104;
inline constexpr int ID_COLUMN_UPDATE = 31105;
inline constexpr int ID_ADD_COLUMN = 31106; // the AddColumn form of a table
inline constexpr int ID_OBJECT_SELECT_STAR = 31109;
inline constexpr int ID_SCRIPT_CREATE = 31110;
inline constexpr int ID_SCRIPT_PACKAGE_BODY = 31111;
inline constexpr int ID_SCRIPT_PACKAGE_HEADER = 31112;
inline constexpr int ID_MODIFY_TABLE_DATA = 31113;
inline constexpr int ID_OBJECT_DROP = 31114;
inline constexpr int ID_OBJECT_TRUNCATE = 31115;
inline constexpr int ID_EXECUTE_PROC = 31117;
inline constexpr int ID_SCRIPT_EXECUTE = 31118;
inline constexpr int ID_EDIT_PROCEDURE = 31119;
inline constexpr int ID_LOCATE_IN_SCRIPT = 31120;
inline constexpr int ID_INSERT_NEW_ROW = 31121;
inline constexpr int ID_SCRIPT_PERMISSIONS = 31122;
inline constexpr int ID_SCRIPTING_OPTIONS = 31124;
inline constexpr int ID_ADD_TO_FAVORITES = 31125;
inline constexpr int ID_OBJECT_EXPORT_INSERT = 31126;
inline constexpr int ID_OBJECT_EXPORT_FILE = 31127;
inline constexpr int ID_CURRENT_SCRIPT = 31128;
inline constexpr int ID_FROM_FILE_CSV = 31129;
inline constexpr int ID_OBJECT_IMPORT_EXCEL_FIRST = 31130;
inline constexpr int ID_OBJECT_EXPORT_EXCEL = 31149;
inline constexpr int ID_QUICK_DIFF_OBJECT = 31177;
inline constexpr int ID_RESULTS_NEW_WINDOW = 32095;
inline constexpr int ID_CANCEL_QUERY = 32606;
inline constexpr int ID_CLOSE_CONNECTION = 32778;
inline constexpr int ID_OPTIONS = 32799;
inline constexpr int ID_SEARCH_IN_DB = 32806;
inline constexpr int ID_REGISTER_SERVER = 32823;
inline constexpr int ID_UNREGISTER_SERVER = 32824;
inline constexpr int ID_RESULT_TO_FILE = 32861;
inline constexpr int ID_NEW_SERVER_VIEW = 32870;
inline constexpr int ID_GENERATE_SCRIPTS = 32905;
inline constexpr int ID_EXPLORE_SERVER = 32958;
inline constexpr int ID_CLEAR_ERRORS = 32960;
inline constexpr int ID_VISUAL_DIFF = 32963;
inline constexpr int ID_FREEZE_COLS = 32986;
inline constexpr int ID_VIEW_GRIDLINES = 32989;
inline constexpr int ID_RESULTS_IN_GRID = 32998;
inline constexpr int ID_INCLUDE_MSG_ERR = 32999;
inline constexpr int ID_CONNECT = 33017;
inline constexpr int ID_FREEZE_ROWS = 33026;
inline constexpr int ID_RESULTS_IN_TEXT = 33033;
inline constexpr int ID_GENERATE_SELECT = 33089;
inline constexpr int ID_GENERATE_INSERT = 33091;
inline constexpr int ID_GENERATE_UPDATE = 33092;
inline constexpr int ID_GENERATE_WHERE_IN = 33093;
inline constexpr int ID_GENERATE_CREATE_TABLE = 33094;
inline constexpr int ID_GENERATE_DELETE = 33095;
inline constexpr int ID_GENERATE_SELECT_ALL = 33090; // a second id of Generate SELECT
inline constexpr int ID_GENERATE_ORDER_BY = 34021;
inline constexpr int ID_GENERATE_GROUP_BY = 34022;
inline constexpr int ID_CHILD_PARENT_ROWS_FIRST = 34110; // child and parent rows, one item per foreign key
inline constexpr int ID_CHILD_PARENT_ROWS_LAST = 34150;
inline constexpr int ID_SPEED_TYPING = 33098;
inline constexpr int ID_INSERT_FILE = 33109;
inline constexpr int ID_INSERT_TEMPLATE = 33112;
inline constexpr int ID_TEMPLATE_OPEN_FILE = 33113;
inline constexpr int ID_DISCONNECT = 33139;
inline constexpr int ID_QUERY_STATISTICS = 33149;
inline constexpr int ID_PASTE_TO_SCRIPT = 33184;
inline constexpr int ID_REMOVE_FILTER = 33192;
inline constexpr int ID_FILTER_EQUAL = 33193;
inline constexpr int ID_FILTER_NOT_EQUAL = 33194;
inline constexpr int ID_FILTER_LESS = 33195;
inline constexpr int ID_FILTER_GREATER = 33196;
inline constexpr int ID_HIDE_ROWS = 33199;
inline constexpr int ID_SAVE_SESSION = 33210;
inline constexpr int ID_LOAD_SESSION = 33211;
inline constexpr int ID_CLOSE_SESSION = 33212;
inline constexpr int ID_COMPARE_FILES = 33216;
inline constexpr int ID_COMPARE_DATA = 33217;
inline constexpr int ID_COMPARE_OBJECTS = 33218;
inline constexpr int ID_NEXT_DIFF = 33219;
inline constexpr int ID_PREV_DIFF = 33220;
inline constexpr int ID_TRANSPOSE = 33254;
inline constexpr int ID_AUTO_COMMIT = 33266;
inline constexpr int ID_PROD_MODE = 33269;
inline constexpr int ID_INSERT_REPLACE_PARAMS = 33280;
inline constexpr int ID_Q_CONNECT = 33282;
inline constexpr int ID_RENAME = 33301;
inline constexpr int ID_COPY_AS_TEXT = 33303;
inline constexpr int ID_COPY_AS_CSV = 33304;
inline constexpr int ID_COPY_AS_XML = 33305;
inline constexpr int ID_COPY_AS_HTML = 33306;
inline constexpr int ID_RUN_DIFF = 33325;
inline constexpr int ID_IGNORE_CASE = 33334;
inline constexpr int ID_IGNORE_WHITESPACE = 33335;
inline constexpr int ID_SHOW_CHANGES_ONLY = 33336;
inline constexpr int ID_DIFF_OPTIONS = 33345;
inline constexpr int ID_EDIT_SERVER_REGISTRATION = 33348;
inline constexpr int ID_COPY_COL_NAMES_TYPES = 33354;
inline constexpr int ID_CLEAR_HISTORY = 33355;
inline constexpr int ID_CONNECTION_TOOLBAR = 33369;
inline constexpr int ID_ODBC_ADMINISTRATOR = 33386;
inline constexpr int ID_CONNECT_AS_USER = 33387;
inline constexpr int ID_BULK_UNLOAD_TO_FILE = 33388;
inline constexpr int ID_BULK_LOAD_FROM_FILE = 33389;
inline constexpr int ID_TEMPLATE_REFRESH = 33403;
inline constexpr int ID_TEMPLATE_NEW_ROOT_FOLDER = 33407;
inline constexpr int ID_TEMPLATE_NEW_FILE = 33418;
inline constexpr int ID_TEMPLATE_NEW_FOLDER = 33133;
inline constexpr int ID_INSERT_IN_NEW_SCRIPT_TAB = 33409;
inline constexpr int ID_TARVON_ON_THE_WEB = 33474;
inline constexpr int ID_FORUM = 33475;
inline constexpr int ID_VIEW_APP_LOG = 33485;
inline constexpr int ID_NEXT_CONNECTION_WINDOW = 33486;
inline constexpr int ID_PREV_CONNECTION_WINDOW = 33487;
inline constexpr int ID_PLAN_HORIZONTAL_LAYOUT = 33491;
inline constexpr int ID_PLAN_VERTICAL_LAYOUT = 33492;
inline constexpr int ID_ESTIMATED_QUERY_PLAN = 34010;
inline constexpr int ID_ACTUAL_QUERY_PLAN = 34011;
inline constexpr int ID_GRAPHICAL_QUERY_PLAN = 34012;
inline constexpr int ID_SHOW_COL_TOTAL = 34013;
inline constexpr int ID_SHOW_COL_TYPE = 34014;
inline constexpr int ID_CHANGE_PASSWORD = 34024;
inline constexpr int ID_FLOAT_MODE = 34026;
inline constexpr int ID_MODIFY_RESULT_DATA = 34027;
inline constexpr int ID_ONLY_COPY_UPDATE = 34028;
inline constexpr int ID_RESULT_TO_FILE_INSERT = 34029;
inline constexpr int ID_OPEN_LOG_FILE = 34033;
inline constexpr int ID_TO_LOG_FILE = 34034;
inline constexpr int ID_CLOSE_OTHER_RESULT_TABS = 34037;
inline constexpr int ID_CLOSE_OTHER_TABS = 34039;
inline constexpr int ID_COPY_RESULT_QUERY = 34040;
inline constexpr int ID_EDIT_SCRIPT_VARIABLES = 34041;
inline constexpr int ID_ADD_REMOVE_GROUP = 34042;
inline constexpr int ID_EXPORT_TO_EXCEL = 35001;
inline constexpr int ID_EXPORT_TO_EXCEL_SMART = 35002;
inline constexpr int ID_EXPORT_TO_EXCEL_DISPLAYED = 35003;
inline constexpr int ID_UNTABIFY = 37164;
inline constexpr int ID_TRIM_TRAILING_SPACES = 37168;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_WINDOW_TILE_VERT = 57652;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// Toolbars (framework/new_toolbar): button descriptions of resource type
// "TOOLBAR" (resources/toolbars/*.tbr), and the image strips (PNG) their
// buttons show.
inline constexpr int IDR_TOOLBAR_MAINFRAME = 128;
inline constexpr int IDR_TOOLBAR_EDITOR = 129;
inline constexpr int IDR_TOOLBAR_SERVER = 151;
inline constexpr int IDR_TOOLBAR_DATAC = 257;
inline constexpr int IDB_TOOLBAR_MAINFRAME = 279;
inline constexpr int IDB_TOOLBAR_EDITOR = 1008;
inline constexpr int IDB_TOOLBAR_SERVER = 282;
inline constexpr int IDB_TOOLBAR_DATAC = 303;
// Toolbar buttons and the controls hosted in place of buttons.
inline constexpr int ID_TEMPLATE_BLOCKS = 32605;
inline constexpr int ID_DATABASE_COMBO = 32791;
inline constexpr int ID_ACTIVE_CONNECTIONS = 33003;
inline constexpr int ID_QUICK_FIND = 33187;
inline constexpr int ID_QUICK_DIFF = 33327;
inline constexpr int ID_ROW_LIMIT = 34015;
inline constexpr int ID_QUERY_PLAN = 34023;

// Commands of single views that no menu description above names.
// Script view (editor/gui/edit_obj_view).
inline constexpr int ID_INSERT_CURRENT_DATE = 33096;
inline constexpr int ID_INSERT_USER_NAME = 33097;
inline constexpr int ID_COPY_AS_CPP = 33358;
inline constexpr int ID_COPY_AS_CSHARP = 33359;
inline constexpr int ID_COPY_AS_JAVA = 33360;
inline constexpr int ID_VIEW_WHITESPACES = 32830;
// Edit view (editor/gui/text_edit_view).
inline constexpr int ID_EDIT_HIDE_SELECTED_LINES = 37165;
inline constexpr int ID_EDIT_READ_ONLY = 37148;
// The script view's object items, added for the object at the caret
// (windows/child_frame_object_commands).
inline constexpr int ID_DROP_TEMP_OBJECT = 34002;
inline constexpr int ID_SELECT_STAR_AT_CARET = 34003;
inline constexpr int ID_EXECUTE_AT_CARET = 34004;
// Object list quick filters, shared context popup 27 (windows/object_list_view).
inline constexpr int ID_FILTER_CHANGED_TODAY = 33376;
inline constexpr int ID_FILTER_CHANGED_SINCE_YESTERDAY = 33377;
inline constexpr int ID_FILTER_CHANGED_IN_10_DAYS = 33378;
inline constexpr int ID_FILTER_CHANGED_IN_30_DAYS = 33379;
inline constexpr int ID_FILTER_CUSTOM = 33380;
inline constexpr int ID_FILTER_REMOVE = 33381;
// Query plan view: vertical layout, as the menu's Vertical Layout
// (windows/query_plan_view).
inline constexpr int ID_PLAN_VERTICAL_RELAYOUT = 33493;

// Status bar panes (framework/status_bar): a pane's id is the command id its
// text is updated under. ID_SEPARATOR is the stretching message pane.
inline constexpr int ID_SEPARATOR = 0;
inline constexpr int ID_WINDOW_LIST_FIRST = 65280;     // the Window menu's open windows, nine ids (shell/main_frame)
inline constexpr int ID_INDICATOR_SUM = 33121;         // the grid selection's sum (windows/child_frame)
inline constexpr int ID_INDICATOR_ENCODING = 37151;    // the script's file encoding (editor/gui/edit_obj_view)
inline constexpr int ID_INDICATOR_LINE_ENDING = 37149; // editor/gui/text_edit_view
inline constexpr int ID_INDICATOR_OVERWRITE = 59140;   // editor/gui/text_edit_view
