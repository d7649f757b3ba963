#pragma once
// CThemeColorsPage: the Theme / Colors page of the Options dialog (section
// "Theme"): the colour theme in use and, per theme, the colours of the
// user-editable rows of the theme colour table (foundation/theme_colors.h).
//
// Colour changes wait in a pending list until the page is applied: per
// changed row its three theme colours, kThemeColorNotStored meaning
// "unchanged", so a colour chosen under one theme stays pending for that
// theme while the user looks at another. Any change of the theme or of a
// colour sets the theme-changed mark, which makes the dialog show the main
// window again in the new colours.
//
// Threads: the window thread only.

#include <array>
#include <vector>

#include "platform/core/win_types.h"
#include "shell/option_page_base.h"

inline constexpr int IDC_THEME_ROWS = 1506;
inline constexpr int IDC_THEME_CURRENT = 1507;
inline constexpr int IDC_THEME_SAMPLE = 1508;
inline constexpr int IDC_THEME_COLOR = 1509;
inline constexpr int IDC_THEME_COLOR_DIALOG = 1510;

class CThemeColorsPage : public COptionPageBaseDlg {
public:
    explicit CThemeColorsPage(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Theme";
    }
    // Writes "Current", sets every pending colour into the table and writes
    // every keyed row's colours of all three themes.
    void Apply() override;
    bool IsThemeChanged() const override {
        return m_theme_changed;
    }

    // The pending colour of the row in the theme; kThemeColorNotStored when
    // none is recorded.
    COLORREF GetPendingColor(int row, int theme) const;

    // The handlers: the theme (1507) or the row (1506) changed, a colour was
    // picked (1509), the colour dialog button (1510).
    void OnThemeChanged();
    void Refresh();
    void RecordColor();
    void OnColorDialog();

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
    void OnPageLoaded() override;

private:
    int ChosenRow() const;
    int ChosenTheme() const;

    std::vector<std::array<COLORREF, 3>> m_pending;
    // Per list row: its index in m_pending, -1 while unchanged.
    std::vector<int> m_pending_index;
    bool m_theme_changed = false;
    // Set while Refresh moves the picker, so that it records nothing.
    bool m_refreshing = false;
};
