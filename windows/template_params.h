#pragma once
// Template parameters: placeholders written in a template text between angle
// brackets, which the template parameters dialog (dlg_template_params.h)
// asks the user to fill in, and the SQL literal each value becomes.
//
// The placeholder grammar, scanning a text (or one line) from each "<":
//
//   <name>                    name alone: type and value empty
//   <name,value>              name and value, no type
//   <name,type,value>         name, type and value (the value may hold ",")
//   <flags|name...>           an integer of flags first (0x20000: an empty
//                             value means DEFAULT instead of NULL): the
//                             32-bit flag word in decimal, signed or not, or
//                             in hex after "0x"; a number beyond 32 bits
//                             sets no flag
//
// The first token ends at the first "|", ",", ">", "<" or line feed; a "<"
// or a line feed there means no placeholder starts at that "<". The tokens
// after it end at "," or ">"; a placeholder without its closing ">" is left
// as it is. Names and types are read without the blanks around them; values
// are kept as written.
//
// Qt-free apart from the dialect it formats dates with.

#include <string_view>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CSQLScriptor;

// Flags of a parameter read by the dialog.
inline constexpr int kTemplateParamMarked = 0x200;         // the type shows red
inline constexpr int kTemplateParamEmptyDefault = 0x20000; // an empty value is DEFAULT, not NULL

struct STemplateParam {
    CString name;
    CString type;
    CString value;
    int flags = 0;
};

// One placeholder as the scanner reads it: its parameter and where it stands
// in the text, from its "<" up to and including its ">".
struct STemplatePlaceholder {
    STemplateParam param;
    int start = 0;
    int end = 0; // one past the ">"
};

// The placeholders of the text, in order (a name may come more than once).
std::vector<STemplatePlaceholder> ScanTemplatePlaceholders(std::u16string_view text);

// Appends a parameter unless its name is empty or already in the list
// (ignoring case); true when it was appended.
bool AddTemplateParam(std::vector<STemplateParam>& params, const STemplateParam& param);
// Adds every placeholder of the text to the list, as AddTemplateParam does.
void CollectTemplateParams(std::u16string_view text, std::vector<STemplateParam>& params);

// The SQL literal a value becomes by the parameter's type:
//   - an empty value is DEFAULT with kTemplateParamEmptyDefault, else NULL;
//   - for date-time and text types a value in single quotes loses them and
//     counts as quoted;
//   - a date-time value that reads as a date becomes the dialect's date-time
//     literal in `date_style` (when there is a dialect); one that does not is
//     kept as typed;
//   - text and byte-string values have each single quote doubled and are
//     quoted, unless they are NULL or DEFAULT (ignoring case) and were not
//     quoted;
//   - values of other types are kept as typed.
CString TemplateParamSubstitution(const STemplateParam& param, CSQLScriptor* dialect, int date_style);

// The text with every placeholder whose name (ignoring case) is one of
// `names` replaced, from its "<" through its ">", by the substitution at the
// same index of `substitutions`; other placeholders stay.
CString ReplaceTemplatePlaceholders(std::u16string_view text, const std::vector<CString>& names,
                                    const std::vector<CString>& substitutions);
