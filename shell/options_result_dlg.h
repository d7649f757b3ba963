#pragma once
// COptionsResultDlg: the Results page of the Options dialog (section
// "Results"): how results are shown (grid or text, tabs, focus, column
// types), how values are formatted (time, date and number formats, digit
// grouping, decimal point, trailing zeroes), the row limits and the result
// grid's font, kept as "size,face,weight" in "ResultGridFont".
//
// Threads: the window thread only.

#include <functional>
#include <optional>

#include "foundation/option_font.h"
#include "shell/option_page_base.h"

inline constexpr int IDC_RESULTS_RIGHT_ALIGN = 1086;
inline constexpr int IDC_RESULTS_TIME_FORMAT = 1082;
inline constexpr int IDC_RESULTS_FLOAT_FORMAT = 1084;
inline constexpr int IDC_RESULTS_DATE_FORMAT = 1022;
inline constexpr int IDC_RESULTS_IN_GRID = 1173;
inline constexpr int IDC_RESULTS_IN_TEXT = 1178;
inline constexpr int IDC_RESULTS_SET_GRID_FOCUS = 1181;
inline constexpr int IDC_RESULTS_NO_DATE_FORMAT = 1210;
inline constexpr int IDC_RESULTS_NO_ZERO_TIME = 1204;
inline constexpr int IDC_RESULTS_MULTIPLE_TABS = 1183;
inline constexpr int IDC_RESULTS_NEW_TAB = 1185;
inline constexpr int IDC_RESULTS_COLUMN_TYPES = 1187;
inline constexpr int IDC_RESULTS_HOT_TRACK = 1189;
inline constexpr int IDC_RESULTS_DIGIT_GROUPING = 1088;
inline constexpr int IDC_RESULTS_DECIMAL_DOT = 1092;
inline constexpr int IDC_RESULTS_TRIM_ZEROES = 1090;
inline constexpr int IDC_RESULTS_ROWS_LIMIT_ON = 1192;
inline constexpr int IDC_RESULTS_ROWS_LIMITS = 1242;
inline constexpr int IDC_RESULTS_TABS_ON_TOP = 1179;
inline constexpr int IDC_RESULTS_CHANGE_FONT = 1116;
inline constexpr int IDC_RESULTS_FONT_FACE = 1126;
inline constexpr int IDC_RESULTS_FONT_SIZE = 1127;
inline constexpr int IDC_RESULTS_FONT_BOLD = 1212;

// Asks the user for a font, starting from `initial`; nullopt when cancelled.
// The default shows QFontDialog; tests install one that answers at once.
using FontDialogHook = std::function<std::optional<SFontDescription>(QWidget* parent, const SFontDescription& initial)>;
// The font dialog of every options page, or the hook installed in its place.
std::optional<SFontDescription> AskOptionFont(QWidget* parent, const SFontDescription& initial);

class COptionsResultDlg : public COptionPageBaseDlg {
public:
    explicit COptionsResultDlg(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Results";
    }
    // Writes the controls, and "ResultGridFont" only when the font changed.
    void Apply() override;

    // Button 1116: the font dialog; on OK the face, size and weight shown and
    // the font-changed mark set. Cancelled changes nothing.
    void OnChangeFont();
    const SFontDescription& GetFont() const {
        return m_font;
    }

    // Replaces the font dialog for every page (an empty hook restores
    // QFontDialog); returns the previous hook.
    static FontDialogHook SetFontDialogHookForTesting(FontDialogHook hook);

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
    void OnPageLoaded() override;

private:
    void ShowFont();

    SFontDescription m_font;
    bool m_font_changed = false;
};
