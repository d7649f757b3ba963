#pragma once
// The reversible scrambling of the passwords kept with registered servers:
// each UTF-16 unit is XORed with a rolling 16-bit key and written as four
// upper-case hexadecimal digits. It hides a password from a casual look at
// the settings; it is not encryption.

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

// Replaces `result` by the scrambled text: four digits per unit of `text`.
// A null or empty text gives an empty result. True unless the text is too
// long for a CString to hold its digits (over 500 million units), when the
// result stays empty.
bool ScrambleToHex(CString& result, const char16_t* text);

// Replaces `result` by the text that `hex` was scrambled from; digits may be
// of either case. False for a null or empty text, a character that is not a
// hexadecimal digit, a tail of one to three digits, or a group that decodes to
// NUL (which scrambling never writes); the units decoded before the fault stay
// in `result`.
bool UnscrambleHex(CString& result, const char16_t* hex);

// 0-15 for a hexadecimal digit of either case, 255 for anything else.
BYTE HexDigitValue(char16_t ch);
