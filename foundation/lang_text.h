#pragma once
// Language text: menus, dialogs, messages and captions carry keys, and
// LangText turns a key into the text of the current language. The table is
// filled at start-up from the built-in English text, then from the chosen
// language's file "<Language>.lng" in the program's folder, whose entries
// replace the English ones key by key.
//
// Text format (the built-in text and language files alike): lines end at a
// line feed; white space (tab, LF, CR, blank) at the start of a line is
// skipped, so blank lines vanish; a line keeps at most 255 characters (the
// rest is dropped, and a warning naming the key is logged). A line starting
// with '#' is a comment. Otherwise the line needs an '=' after at least one
// character, or it is ignored: the key is the text before the first '=', the
// text everything after it, both trimmed of tab, LF, CR and blank. In the
// text, backslash-n becomes CR LF (except in the key "ExportCharInfo", whose
// text explains that escape to the user). A line with an empty text is
// ignored; a later line of a key replaces its earlier text. Menu entries hold
// up to three parts, "MenuID = Menu Text | Menu Tooltip Text | Menu Statusbar
// Text"; windows and dialogs use the part before the first '|'
// (TranslateCaption).
//
// Keys match ignoring case. Keys and texts are interned (InternString) and
// live until the process ends: a text LangText returns is never freed or
// changed. The table itself is immutable once published: adding texts builds
// a new table and publishes it with one atomic store, so LangText may be
// called from any thread, without a lock, while texts are being loaded.

#include "platform/core/c_string.h"

// Adds every entry of the text to the table (see the format above); a null
// text adds nothing.
void ParseLanguageText(const char16_t* text);

// Reads the file whole (the name is matched ignoring case when the exact one
// is missing) and adds its entries. The encoding is taken from a signature
// (UTF-16LE or UTF-8), else from the bytes: UTF-16LE text, UTF-8 (invalid
// bytes among valid UTF-8 become U+FFFD, so a damaged file loses only those
// characters), or Windows-1252 when the bytes are not UTF-8 at all. Returns
// false, changing nothing, when the file cannot be opened or read; that
// failure is logged at level 2.
bool LoadLanguageFile(const char16_t* path);

// Adds the built-in English text (resource IDR_LANG_ENGLISH); false when the
// program carries no such resource.
bool LoadBuiltInLanguageText();

// A null key gives null; an empty key the key itself; a key beginning with
// ':' the rest of the key after the ':'; otherwise the stored text, or the
// key itself when the table has none. Never to be freed.
const char16_t* LangText(const char16_t* key);

// The caption a window or dialog control shows for a key: LangText of it, cut
// at the first '|' and stripped of trailing blanks and tabs.
CString TranslateCaption(const char16_t* key);

// Tests only: publishes an empty table (the texts stay interned).
void ResetLanguageTextForTesting();
