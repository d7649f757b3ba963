#pragma once
// The statements of a script the program generated (a DROP, a TRUNCATE, a
// SELECT of a table's rows), as a script run would send them one by one.
// Generated scripts end each statement with the dialect's statement end (a
// ";", a GO line), which belongs to the script and which a server refuses
// within a statement sent alone.

#include <vector>

#include "platform/core/c_string.h"

class CSQLScriptor;

// Splits `script` with the dialect's splitter, from a fresh split state; the
// dialect's split state is left as it was. A dialect that does not split
// gives the text whole (trimmed). Blank statements are left out; empty when
// the script is blank. Touches no connection: safe on the thread that owns
// the dialect while no request runs.
std::vector<CString> SplitGeneratedScript(CSQLScriptor& dialect, const CString& script);
