#pragma once
// Helpers the object scripts of several families share beside
// object_script.h: the error of a definition the server did not give, and
// the variables of the generated INSERT and UPDATE templates.

#include <string_view>
#include <vector>

#include "platform/core/c_string.h"

class CDbCommand;
struct SDbObject;

// Adds the error that the server answered nothing for the definition of
// the object (named as the user knows it: owner and name, unquoted), so
// its script is not written, to the command's messages; nothing without a
// command. A script of the drop alone, or of a terminator, would pass for
// the object's.
void ReportNoDefinition(CDbCommand* command, const SDbObject& object);

// The variable a generated INSERT or UPDATE gives a column: `prefix` and
// the column's name in lower case, each character that may not stand in an
// unquoted name ('.', a blank, a quote, a bracket ...) written as '_', and
// "_2", "_3" ... after it while it equals a name of `taken` (in any case):
// two columns whose names differ only there get two variables.
CString TemplateVariableName(const char16_t* prefix, std::u16string_view column, const std::vector<CString>& taken);
