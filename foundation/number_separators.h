#pragma once
// Choosing the program's decimal and thousands separators, which
// KFixedString::AssignDouble and the number formatting read through
// GetDecimalSeparator and GetThousandsSeparator (fixed_string.h).

// Sets the two process-wide separators. A 0 takes the separator of the user's
// locale (LC_NUMERIC of the environment, whatever the process locale is);
// when the locale cannot be loaded or gives none, '.' and ','. A no-break
// space as thousands separator (U+00A0, or the narrow U+202F) is stored as a
// blank, so that typed numbers with a blank between digit groups read back.
void SetNumberSeparators(char16_t decimal, char16_t thousands);

// The first character of a locale's decimal point and thousands separator,
// 0 for a separator the locale leaves empty. `locale_name` is a name such as
// "de_DE.UTF-8"; "" means the locale the environment chooses (LC_ALL,
// LC_NUMERIC, LANG). False, with both set to 0, when the locale is unknown.
bool GetLocaleNumberSeparators(const char* locale_name, char16_t& decimal, char16_t& thousands);
