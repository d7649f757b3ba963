/*
 * Pads a script with at most one line break on each side, judged from the caret's column and the
 * script's own first and last characters.
 */
#include "windows/script_insert.h"

#include "editor/gui/text_edit_view.h"

bool InsertScriptOnOwnLines(CTextEditView& view, const CString& script, DWORD flags) {
    if (script.IsEmpty()) {
        return false;
    }
    const STextPos caret = view.GetCaret();
    // The caret stands in display columns.
    const bool text_follows = caret.x < view.GetLineEndColumn(caret.y);
    const bool break_before = caret.x > 0 && script[0] != u'\n' && script[0] != u'\r';
    // In range only because the empty script has already returned.
    const char16_t last = script[script.GetLength() - 1];
    const bool break_after = text_follows && last != u'\n' && last != u'\r';
    if (!break_before && !break_after) {
        return view.InsertText(script, flags);
    }
    // With the caret inside "ab", script "X" becomes "\nX\n"; after "ab", just "\nX".
    CString text;
    text.Preallocate(script.GetLength() + 2);
    if (break_before) {
        text += u'\n';
    }
    text += script;
    if (break_after) {
        text += u'\n';
    }
    return view.InsertText(text, flags);
}
