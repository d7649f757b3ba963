#pragma once
// CEditReplaceDlg: the program's one modeless Replace dialog, held by the
// main frame. It finds and replaces text in the script the user was in when
// the dialog was last activated (its ISearchable), using the program-wide
// find flags the script views share (CEditObjView::SharedFind). The typed
// texts are kept in two history combos that survive the program as the
// application's stored texts 0 (find items joined by TAB) and 1
// (replacements joined by LF).
//
// Window thread only.

#include "platform/core/c_string.h"
#include "shell/find_dialog_base.h"

class CComboBoxFlat;
class CMainFrame;
class ISearchable;
class QCheckBox;
class QPushButton;
class QRadioButton;

inline constexpr int IDD_EDIT_REPLACE = 241;

inline constexpr int kReplaceWithComboId = 1095;
inline constexpr int kCurrentScriptRadioId = 1101;
inline constexpr int kSelectionOnlyRadioId = 1100;
inline constexpr int kReplaceButtonId = 1097;
inline constexpr int kReplaceAllButtonId = 1099;

// The replacement with the two-character sequences \r, \n and \t turned into
// CR, LF and TAB.
CString ExpandReplaceEscapes(const CString& text);

class CEditReplaceDlg : public CFindDialogBase {
public:
    explicit CEditReplaceDlg(CMainFrame& frame);
    ~CEditReplaceDlg() override;
    CEditReplaceDlg(const CEditReplaceDlg&) = delete;
    CEditReplaceDlg& operator=(const CEditReplaceDlg&) = delete;

    // Shows the dialog with the find text the script view left in the
    // shared find state; "SelectionOnly" is enabled and checked only when
    // the view asked with a selection (kFindInSelection).
    void Open();
    // Saves both histories and hides the dialog.
    void CloseDialog() override;

    void FindNext();
    // Replaces the match the last search selected, then finds the next.
    void Replace();
    // Replaces every match and reports the count (or that nothing was
    // found) in a message box. The count.
    int ReplaceAll();

    CComboBoxFlat& GetFindCombo() {
        return *m_find_combo;
    }
    CComboBoxFlat& GetReplaceCombo() {
        return *m_replace_combo;
    }
    QRadioButton& GetCurrentScriptRadio() {
        return *m_current_script;
    }
    QRadioButton& GetSelectionOnlyRadio() {
        return *m_selection_only;
    }
    QPushButton& GetFindNextButton() {
        return *m_find_next;
    }
    QPushButton& GetReplaceButton() {
        return *m_replace;
    }
    QPushButton& GetReplaceAllButton() {
        return *m_replace_all;
    }
    QCheckBox& GetMatchCaseCheck() {
        return *m_match_case;
    }

private:
    void CreateControls();
    // The texts and the program-wide flags from the controls (1, 2, 8, and
    // 0x40 with "SelectionOnly" else 0x20) on top of `base_flags`.
    void ReadControls(unsigned base_flags);
    void UpdateButtons();
    void ShowResult();
    ISearchable* GetTarget();

    CComboBoxFlat* m_find_combo = nullptr;
    CComboBoxFlat* m_replace_combo = nullptr;
    QCheckBox* m_match_case = nullptr;
    QCheckBox* m_match_word = nullptr;
    QCheckBox* m_wildcards = nullptr;
    QRadioButton* m_current_script = nullptr;
    QRadioButton* m_selection_only = nullptr;
    QPushButton* m_find_next = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replace_all = nullptr;
    QPushButton* m_close = nullptr;
    CString m_find_text;
    CString m_replace_text;
    int m_count = 0;
    int m_found = 0;
};
