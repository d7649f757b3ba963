#pragma once
// Speed typing: the editor's shortcuts. A shortcut is a word the user types
// that a completion key replaces by a longer text; one written with a
// parameter list, "sel(t, c)", takes arguments, and typing "sel(Orders, Id)"
// replaces the whole call by the text with every "$(t)" and "$(c)" filled in.
// A '^' in a text marks where the caret goes.
//
// The shortcuts live in theSpeedTypingMap for the whole process, loaded at
// start from "SpeedType.xml" (the "SpeedTypingFile" setting of "General",
// relative to the program's folder) and written back by the dialog's Save.
// The file: root "SPEED_TYPING", one "ITEM" per shortcut with the children
// "N" (the shortcut as typed, with its parameter list) and "V" (the text).
//
// Window thread only.

#include <utility>
#include <vector>

#include "dbaccess/db_object.h"
#include "dialects/object_cache.h"
#include "platform/core/c_string.h"

// The type word of a speed-typing entry.
inline constexpr OBJECT_TYPE OBJ_SPEED_TYPING = 0x800000;

// The entries, ordered by shortcut ignoring case. An entry is an SDbObject:
// name the shortcut, parent its parameter list with the parentheses (or
// empty), owner the expansion text.
extern KObjectCache theSpeedTypingMap;

// One row of the dialog's table: the shortcut as typed and its text.
using SpeedTypingRow = std::pair<CString, CString>;

// Fills the entry's name and parameter list from a shortcut as typed: from a
// '(' after the first character on is the parameter list; the rest, trimmed
// of blanks, tabs and line ends, is the name (at most 255 characters count).
void ParseSpeedTypingShortcut(SDbObject& entry, const CString& text);
// The shortcut as the dialog shows it: the name, a blank and the list.
CString FormatSpeedTypingShortcut(const SDbObject& entry);

// The file's path: the setting completed relative to the program's folder.
CString GetSpeedTypingPath();
// Replaces the table by the file's entries. A file that cannot be read or is
// not a speed-typing file leaves the table empty; nothing is reported.
void LoadSpeedTypingFile(const CString& path);
void LoadSpeedTypingFile();
// The number of shortcuts the file holds (items with a name and a text); 0
// for a file that is missing, unreadable or not a speed-typing file.
int CountSpeedTypingFileEntries(const CString& path);
// Replaces the table by the rows whose shortcut is not empty, in order, and
// writes them to the file. False when the file cannot be written (`error`
// gets the message to show); the table keeps the new entries either way.
bool SaveSpeedTypingFile(const std::vector<SpeedTypingRow>& rows, const CString& path, CString& error);

// The text a completion key puts in place of the word: the entry's (looked
// up from the word cut at its first '(' when not given) expansion, or its
// name when it takes arguments (so that they can be typed). False when the
// word is no shortcut.
bool FindSpeedTypingText(const CString& word, const SDbObject* entry, CString& text);
// A shortcut call, "name(arg, ...)": the entry's expansion with each
// "$(parameter)" replaced by the argument in the same place. False when the
// name is no shortcut, takes no arguments, or the text has no '('.
bool ExpandSpeedTypingCallText(const CString& call, CString& text);
// The parameter tip of a shortcut with a parameter list: its parameters
// joined by '!' after an empty first part. False when it has none.
bool GetSpeedTypingTip(const CString& word, CString& signature);
