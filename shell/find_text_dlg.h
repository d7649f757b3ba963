#pragma once
// CFindTextDlg: the program's one modeless Find dialog, held by the main
// frame. It searches the script tabs of the query windows, or a result grid,
// through their ISearchSource and ISearchable (framework/search_source.h):
// Find Next steps from match to match; Find All lists every matching line in
// a grid of its own below the controls, and choosing a row there brings that
// line to the front in its window.
//
// The searched part is the one that owned the focus when the dialog was last
// activated: the dialog remembers the last window outside itself that had
// the focus. The typed texts are kept in the history combo, which survives
// the program as the application's stored text 0 (items joined by TAB).
//
// Window thread only.

#include <vector>

#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"
#include "shell/find_dialog_base.h"

class CComboBoxFlat;
class CGridWnd;
class CMainFrame;
class ISearchable;
class ISearchSource;
class QCheckBox;
class QPushButton;
class QRadioButton;

inline constexpr int IDD_FIND_TEXT = 240;

// Control ids shared by the find and replace dialogs.
inline constexpr int kFindWhatComboId = 1094;
inline constexpr int kMatchCaseCheckId = 1089;
inline constexpr int kMatchWordCheckId = 1087;
inline constexpr int kUseWildcardsCheckId = 1096;
inline constexpr int kWrapAroundCheckId = 1098;
inline constexpr int kUpRadioId = 1091;
inline constexpr int kDownRadioId = 1093;
inline constexpr int kSearchScopeComboId = 1504;
inline constexpr int kFindNextButtonId = 1;
inline constexpr int kFindAllButtonId = 5;
inline constexpr int kCloseButtonId = 2;

// Scopes (the scope combo's items carry 1, 2 and 4).
inline constexpr int kScopeCurrentTab = 1;
inline constexpr int kScopeAllTabs = 2;
inline constexpr int kScopeGlobal = 4;
// All Tabs after its first search: from the remembered part's caret on
// through the tabs after it.
inline constexpr int kScopeWalkTabs = 8;

// What the dialog searches.
inline constexpr int kFindModeScript = 1;
inline constexpr int kFindModeGrid = 2;

// Histories keep at most this many items.
inline constexpr int kFindHistoryItems = 32;

// One row of the hit list.
struct SFindHit {
    CString location;
    CString text;
    int column = 0;
    int line = 0;
    ISearchSource* source = nullptr;   // not owned
    ISearchable* searchable = nullptr; // not owned
};

// Fills the combo with the items of a stored history text (split at TAB and
// LF, leading blanks dropped, at most 255 characters an item).
void LoadFindHistory(CComboBoxFlat& combo, const CString& stored);
// The first kFindHistoryItems items of the combo joined by `separator`.
CString JoinFindHistory(const CComboBoxFlat& combo, char16_t separator);

// Find All on one part: every line of `searchable` that matches, once, in
// order, appended to `hits` ("Location" after the mode: the source's caption,
// the part's file name and the line counted from 1 for scripts; "Results"
// with row and column counted from 1 for grids). Up, wrap and the
// caret-related flags are ignored.
void ListFindHits(ISearchSource& source, ISearchable& searchable, const CString& text, unsigned flags, int mode,
                  std::vector<SFindHit>& hits);

class CFindTextDlg : public CFindDialogBase, public IGridData {
public:
    explicit CFindTextDlg(CMainFrame& frame);
    ~CFindTextDlg() override;
    CFindTextDlg(const CFindTextDlg&) = delete;
    CFindTextDlg& operator=(const CFindTextDlg&) = delete;

    // The text the next Open puts into the find combo, and the caption
    // (a language key) it shows.
    void SetFindText(const CString& text) {
        m_find_text = text;
    }
    void SetCaptionText(const CString& caption_key) {
        m_caption = caption_key;
    }
    // Shows the dialog for `mode` (kFindModeScript, kFindModeGrid): the
    // histories are loaded when it was closed, the focus goes to the find
    // combo, the flags to the check boxes and direction radios.
    void Open(int mode);
    // Closing (Close, Escape) saves the history, empties the hit list and
    // hides the dialog.
    void CloseDialog() override;

    // Find Next (listing off) and Find All (listing on). Find Next reports
    // a search that finds nothing in a message box.
    void SearchSource(bool list_all);
    void FindNext() {
        SearchSource(/*list_all=*/false);
    }
    void FindAll() {
        SearchSource(/*list_all=*/true);
    }
    // Brings hit `row` of the list to the front in its window.
    void ActivateHit(int row);

    const std::vector<SFindHit>& GetHits() const {
        return m_hits;
    }
    CGridWnd& GetHitGrid() {
        return *m_grid;
    }
    CComboBoxFlat& GetFindCombo() {
        return *m_find_combo;
    }
    CComboBoxFlat& GetScopeCombo() {
        return *m_scope_combo;
    }
    QPushButton& GetFindNextButton() {
        return *m_find_next;
    }
    QPushButton& GetFindAllButton() {
        return *m_find_all;
    }
    QCheckBox* GetCheck(int control_id) const;
    QRadioButton& GetUpRadio() {
        return *m_up;
    }
    QRadioButton& GetDownRadio() {
        return *m_down;
    }
    // The scope chosen in the combo (kScope...).
    int GetChosenScope() const;
    void SetChosenScope(int scope);
    int GetFlags() const {
        return m_flags;
    }
    QWidget* GetFocusWindow() const {
        return m_focus_window;
    }

    // ---- IGridData: "Location" and "Text" of each hit ----
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;

private:
    void CreateControls();
    void ReadControls();
    void UpdateButtons();
    bool OnGridEvent(const KGuiEvent& event);
    // Find Next on the parts of one source; false when nothing was found.
    bool StepSource(ISearchSource& source);
    // Every matching line of the source's parts in `scope` into the list.
    void ListSource(ISearchSource& source, int scope);
    void ListSearchable(ISearchSource& source, ISearchable& searchable);
    void ShowHitGrid(bool show);

    CString m_find_text;
    CString m_caption;
    int m_flags = 0;
    CComboBoxFlat* m_find_combo = nullptr;
    CComboBoxFlat* m_scope_combo = nullptr;
    QCheckBox* m_match_case = nullptr;
    QCheckBox* m_match_word = nullptr;
    QCheckBox* m_wildcards = nullptr;
    QCheckBox* m_wrap = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    QPushButton* m_find_next = nullptr;
    QPushButton* m_find_all = nullptr;
    QPushButton* m_close = nullptr;
    CGridWnd* m_grid = nullptr;
    KDelegator<CFindTextDlg, KGuiEvent> m_grid_events;
    std::vector<SFindHit> m_hits;
    int m_scope = kScopeCurrentTab;
    int m_mode = kFindModeScript;
    // How much the dialog grows to show the hit list, and its height without.
    int m_grow_height = 0;
    int m_collapsed_height = 0;
    // The cells handed to the grid, alive until its next question.
    CString m_cell_text;
};
