#pragma once
// Numeric ids and type names of the program's embedded resources. Each id
// here has a line in resources.manifest ("TYPE ID path"), and code finds the
// resource with FindResource(type, id) from platform/core/resources.h.

// Language texts: UTF-8 files of "key = text" lines.
inline constexpr char kResourceTypeLanguage[] = "LANG";
inline constexpr int IDR_LANG_ENGLISH = 373; // the built-in English text
