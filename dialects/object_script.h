#pragma once
// Object scripts: the flags a user's script request carries and the list
// layouts of generated column and value lists. CSQLScriptor::BuildObjectScript
// (sql_scriptor.h) assembles the parts in a fixed order; the builders live in
// object_script.cpp.

#include <string_view>

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

// ---- Script flags (one word per request) --------------------------------------------------------------
inline constexpr DWORD SCRIPT_DROP = 0x1;
inline constexpr DWORD SCRIPT_CREATE = 0x2;                  // GenerateDDL
inline constexpr DWORD SCRIPT_GRANTS = 0x4;                  // GRANT statements from the object's permissions
inline constexpr DWORD SCRIPT_GRANT_PUBLIC = 0x8;            // GRANT ... TO PUBLIC
inline constexpr DWORD SCRIPT_SELECT_ALL = 0x20;             // "SELECT * FROM"
inline constexpr DWORD SCRIPT_SELECT = 0x40;                 // SELECT template listing every column
inline constexpr DWORD SCRIPT_INSERT = 0x80;                 // INSERT template
inline constexpr DWORD SCRIPT_UPDATE = 0x100;                // UPDATE template
inline constexpr DWORD SCRIPT_EXECUTE = 0x200;               // GenerateExecScript
inline constexpr DWORD SCRIPT_PHYSICAL = 0x1000;             // physical options in index and storage definitions
inline constexpr DWORD SCRIPT_TERMINATOR = 0x2000;           // batch terminator after the action statements
inline constexpr DWORD SCRIPT_COLLATIONS = 0x4000;           // collations in column definitions
inline constexpr DWORD SCRIPT_INSERT_PARAMETERS = 0x8000;    // INSERT values as template parameters
inline constexpr DWORD SCRIPT_WITH_OWNER = 0x20000;          // qualified names always carry the owner
inline constexpr DWORD SCRIPT_DROP_BEFORE_CREATE = 0x200000; // procedures, functions and triggers
inline constexpr DWORD SCRIPT_ALTER = 0x400000;              // ALTER instead of CREATE for routines
inline constexpr DWORD SCRIPT_USE = 0x1000000;               // "USE" line for the object's database first
inline constexpr DWORD SCRIPT_TRUNCATE = 0x2000000;
inline constexpr DWORD SCRIPT_INSERT_ALL_COLUMNS = 0x8000000; // identity, computed and timestamp columns too
inline constexpr DWORD SCRIPT_PLAIN_COLUMNS = 0x10000000;     // plain column list, no constraint queries
// A table script without its foreign keys, for a run that adds them once
// every table is there (SCRIPT_FOREIGN_KEYS).
inline constexpr DWORD SCRIPT_NO_FOREIGN_KEYS = 0x40000;
// In place of a table's CREATE: "ALTER TABLE ... ADD" of each of its foreign keys.
inline constexpr DWORD SCRIPT_FOREIGN_KEYS = 0x80000;
// The dialect's session setup first (CSQLScriptor::BuildSessionSetup).
inline constexpr DWORD SCRIPT_SESSION_SETUP = 0x100000;
// A script for a file or an editor, run later by a client that splits it at
// ";": a statement whose text holds a ";" of its own (a MySQL routine's or
// trigger's BEGIN ... END body) goes between DELIMITER lines.
inline constexpr DWORD SCRIPT_CLIENT_DELIMITER = 0x800000;

// The parts BuildActionPart writes (drop, "SELECT * FROM", TRUNCATE, "USE").
inline constexpr DWORD SCRIPT_ACTION_PARTS = SCRIPT_DROP | SCRIPT_SELECT_ALL | SCRIPT_TRUNCATE | SCRIPT_USE;
// The parts BuildDmlTemplates writes.
inline constexpr DWORD SCRIPT_DML_TEMPLATES = SCRIPT_SELECT | SCRIPT_INSERT | SCRIPT_UPDATE;

// ---- Layout flags (a second word, from the user's script options) ----------------------------------
inline constexpr DWORD LAYOUT_COMMA_FIRST = 0x2; // each item on its own line, the comma before it
inline constexpr DWORD LAYOUT_COMMA_LAST = 0x4;  // each item on its own line, the comma after it
inline constexpr DWORD LAYOUT_NO_COMMAS = 0x8;   // one item per line without commas
inline constexpr DWORD LAYOUT_NO_COMMAS_ALT = 0x10;
inline constexpr DWORD LAYOUT_LIST_LINES = LAYOUT_COMMA_FIRST | LAYOUT_COMMA_LAST;

class CDbCommand;

// Adds the error that no columns were found for the table `name` (as the
// user knows it), so its script is not written, to the command's messages;
// nothing without a command. A CREATE TABLE of no columns would pass for
// the table's script.
void ReportNoColumns(CDbCommand* command, const char16_t* name);

// The text written between two items of a column or value list: both comma
// bits "\n\t,\n\t"; comma first "\n\t, "; comma last ",\n\t"; a no-comma bit
// "\n\t"; otherwise `default_separator` (", " in one-line lists, ",\n\t" in
// table bodies).
const char16_t* GetListSeparator(DWORD layout_flags, const char16_t* default_separator);

// A name as the label of a "<name,type,value>" template parameter: the
// characters that would end the parameter ('<', '>', ',', '|') or the line
// are written as blanks. The label only names the value the user is asked
// for; the whole parameter is replaced by that value.
CString TemplateParameterLabel(std::u16string_view name);

// Appends a column type as AppendKeyword appends a keyword (in lower case
// when keywords are written so), but its quoted parts, such as the values of
// an enum('Small','Large'), as they are: the server stores those as written.
CString& AppendColumnType(CString& out, const char16_t* type);
// Appends `text` with every character outside its quoted parts ('...',
// "...", a doubled quote staying inside) in lower or upper case, and with a
// blank before each such "(" when asked: a type as the server lists it
// ("enum('Small','Large')") in keyword case with its stored values intact.
CString& AppendCasedOutsideQuotes(CString& out, const char16_t* text, bool lower, bool blank_before_parenthesis);
