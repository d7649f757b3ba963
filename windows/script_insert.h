#pragma once

// Generated scripts (an object's script, a procedure call, INSERT statements)
// pasted into a script view. A script goes on lines of its own, so that it
// never joins the statement the caret stands in: "WHERE c.country" followed
// by "DROP TABLE t;" on one line would run as one statement.

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class CTextEditView;

// Inserts `script` at the caret of `view` with InsertText's `flags`, with a
// line break before it when the caret is not at a line start and one after it
// when text follows the caret on its line (none where the script already has
// one there). The whole insertion is one undo step. Returns false, leaving the
// text as it was, when the view takes no text or the script is empty.
bool InsertScriptOnOwnLines(CTextEditView& view, const CString& script, DWORD flags);
