#pragma once
// The option functions by section and key text, under the typed entries of
// foundation/settings.h. Only the store's own files and tests use them, and
// the theme colours, whose keys are the rows of their own table
// (foundation/theme_colors.cpp); every other reader names an entry of
// foundation/setting_keys.h.

#include "platform/core/c_string.h"

namespace settings_detail {

// "Options\\" is put before the section; a null section reads and writes the
// section "Options\\" itself.
int ReadOptionInt(const char16_t* section, const char16_t* key, int default_value);
bool WriteOptionInt(const char16_t* section, const char16_t* key, int value);
// A null section reads and writes the section "Main" instead.
CString ReadOptionString(const char16_t* section, const char16_t* key);
bool WriteOptionString(const char16_t* section, const char16_t* key, const char16_t* text);
// Writes the value only when ReadOptionInt with default -1 gives -1 (so a
// stored -1 counts as none).
void DefaultOptionInt(const char16_t* section, const char16_t* key, int value);
// Writes the text only when ReadOptionString gives an empty text.
void DefaultOptionString(const char16_t* section, const char16_t* key, const char16_t* text);

} // namespace settings_detail
