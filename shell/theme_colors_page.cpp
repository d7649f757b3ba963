/*
 * Shows a theme combo, a list of colour rows, a colour picker and a sample, and keeps chosen
 * colours aside until Apply puts them into the table. A new row or theme runs Refresh, which loads
 * the picker and the sample; a picked colour runs RecordColor, which stores it and refreshes.
 * These paths share m_refreshing, which keeps changes made by the code from being taken for the
 * user's. OnPageLoaded has to size m_pending_index before a colour can be recorded.
 */
#include "shell/theme_colors_page.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/gui/label.h"
#include "foundation/theme_colors.h"
#include "framework/color_picker_combo.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// Where the colour dialog starts when the picker has no colour.
constexpr COLORREF kColorDialogStart = 0x808080;
// COLORREF carries its three channels in the low 24 bits; a value with higher bits set is no plain
// colour.
constexpr COLORREF kColorMask = 0xFFFFFF;
constexpr int kSampleHeight = 48;
// The order is the theme index: ChosenTheme uses the combo's position directly as the colour
// column.
const char16_t* const kThemeNames[kThemeCount] = {u":Default", u":Light", u":Dark"};

// Red goes to the low byte, so (255, 128, 0) becomes 0x0080FF; alpha is dropped.
COLORREF ToColorRef(const QColor& color) {
    return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8) |
           (static_cast<COLORREF>(color.blue()) << 16);
}

QColor ToQColor(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// The table's colour of the row in the theme, unset colours resolved.
COLORREF TableColor(int row, int theme) {
    const COLORREF color = ThemeColorRow(row).colors[theme];
    return color == kDefaultColor ? ResolveThemeColor(row, theme) : color;
}

} // namespace

CThemeColorsPage::CThemeColorsPage(QWidget* parent) : COptionPageBaseDlg(IDD_OPTIONS_THEME, parent) {
}

void CThemeColorsPage::BuildPage() {
    QComboBox* theme = MakeCombo(IDC_THEME_CURRENT);
    for (const char16_t* name : kThemeNames) {
        theme->addItem(Caption(name));
    }
    auto* rows = AddControl(IDC_THEME_ROWS, new QListWidget(this));
    // List positions double as table rows, so the list must start at row 0 and stay unsorted.
    for (int row = 0; row < kThemeKeyedRowCount; ++row) {
        rows->addItem(ToQString(CString(ThemeColorRow(row).display_name)));
    }
    auto* picker = AddControl(IDC_THEME_COLOR, new CColorPickerCB(this));
    QPushButton* dialog = MakeBrowseButton(IDC_THEME_COLOR_DIALOG);
    auto* sample = AddControl(IDC_THEME_SAMPLE, new CLabel(this));
    sample->setMinimumHeight(kSampleHeight);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Caption(u"Theme"), this), 0, 0);
    grid->addWidget(theme, 0, 1, 1, 2);
    grid->addWidget(rows, 1, 0, 1, 3);
    grid->addWidget(new QLabel(Caption(u"Color"), this), 2, 0);
    grid->addWidget(picker, 2, 1);
    grid->addWidget(dialog, 2, 2);
    grid->addWidget(sample, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);

    // Connected only after the controls are filled, as the first addItem already changes the
    // combo's current index.
    connect(theme, &QComboBox::currentIndexChanged, this, [this] { OnThemeChanged(); });
    connect(rows, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
    connect(picker, &QComboBox::currentIndexChanged, this, [this] { RecordColor(); });
    connect(dialog, &QPushButton::clicked, this, [this] { OnColorDialog(); });
}

void CThemeColorsPage::DoDataExchange(bool save) {
    // Loading can move the combo; the flag keeps OnThemeChanged from marking a change the user did
    // not make.
    m_refreshing = true;
    ExchangeCombo(save, IDC_THEME_CURRENT, kComboByIndex, kThemeCurrent);
    m_refreshing = false;
}

void CThemeColorsPage::OnPageLoaded() {
    m_pending.clear();
    m_pending_index.assign(kThemeKeyedRowCount, -1);
    m_theme_changed = false;
    m_refreshing = true;
    ControlAs<QListWidget>(IDC_THEME_ROWS)->setCurrentRow(0);
    m_refreshing = false;
    // setCurrentRow sends no signal if row 0 was already current, so the picker and the sample are
    // refreshed here in either case.
    Refresh();
}

int CThemeColorsPage::ChosenRow() const {
    const int row = ControlAs<QListWidget>(IDC_THEME_ROWS)->currentRow();
    return row >= 0 && row < kThemeKeyedRowCount ? row : -1;
}

int CThemeColorsPage::ChosenTheme() const {
    const int theme = ControlAs<QComboBox>(IDC_THEME_CURRENT)->currentIndex();
    return theme >= 0 && theme < kThemeCount ? theme : kThemeDefault;
}

// Looks up in two steps: if row 5 was the first one changed, m_pending_index[5] is 0 and its
// colours are in m_pending[0]. The range tests also cover a page not yet loaded, whose index list
// is empty.
COLORREF CThemeColorsPage::GetPendingColor(int row, int theme) const {
    if (row < 0 || row >= static_cast<int>(m_pending_index.size()) || theme < 0 || theme >= kThemeCount ||
        m_pending_index[row] < 0) {
        return kThemeColorNotStored;
    }
    return m_pending[m_pending_index[row]][theme];
}

void CThemeColorsPage::OnThemeChanged() {
    if (m_refreshing) {
        return;
    }
    m_theme_changed = true;
    Refresh();
}

void CThemeColorsPage::Refresh() {
    const int row = ChosenRow();
    if (row < 0) {
        return;
    }
    const int theme = ChosenTheme();
    const COLORREF pending = GetPendingColor(row, theme);
    const COLORREF color = pending != kThemeColorNotStored ? pending : TableColor(row, theme);
    // Moving the picker would otherwise run RecordColor and make a merely viewed colour pending.
    m_refreshing = true;
    ControlAs<CColorPickerCB>(IDC_THEME_COLOR)->SelectColor(color);
    m_refreshing = false;

    // A text row shows over its partner's background, a background row
    // under its partner's text.
    const SThemeColor& entry = ThemeColorRow(row);
    const int partner = entry.partner;
    const COLORREF partner_pending = GetPendingColor(partner, theme);
    const COLORREF partner_color =
        partner_pending != kThemeColorNotStored ? partner_pending : TableColor(partner, theme);
    // COLOR_WINDOW marks a background row; a row with another system colour counts as text.
    const bool text_row = entry.sys_color != COLOR_WINDOW;
    auto* sample = ControlAs<CLabel>(IDC_THEME_SAMPLE);
    sample->SetForeColor(text_row ? color : partner_color);
    sample->SetBackColor(text_row ? partner_color : color);
    sample->SetText(CString(entry.display_name));
}

void CThemeColorsPage::RecordColor() {
    const int row = ChosenRow();
    if (m_refreshing || row < 0) {
        return;
    }
    if (m_pending_index[row] < 0) {
        m_pending_index[row] = static_cast<int>(m_pending.size());
        // All three entries need the marker: one left out would be 0, which is black and would be
        // applied.
        m_pending.push_back({kThemeColorNotStored, kThemeColorNotStored, kThemeColorNotStored});
    }
    m_pending[m_pending_index[row]][ChosenTheme()] = ControlAs<CColorPickerCB>(IDC_THEME_COLOR)->GetSelectedColor();
    Refresh();
    m_theme_changed = true;
}

void CThemeColorsPage::OnColorDialog() {
    auto* picker = ControlAs<CColorPickerCB>(IDC_THEME_COLOR);
    COLORREF start = picker->GetSelectedColor();
    if (picker->currentIndex() < 0 || (start & ~kColorMask) != 0) {
        start = kColorDialogStart;
    }
    const QColor chosen = QColorDialog::getColor(ToQColor(start), this);
    if (!chosen.isValid()) {
        return;
    }
    // The signal is held back and RecordColor called directly, so the colour is recorded once,
    // even if the picker's index does not change.
    m_refreshing = true;
    picker->SelectColor(ToColorRef(chosen));
    m_refreshing = false;
    RecordColor();
}

void CThemeColorsPage::Apply() {
    if (!IsInitialised()) {
        return;
    }
    DoDataExchange(/*save=*/true);
    for (int row = 0; row < static_cast<int>(m_pending_index.size()); ++row) {
        for (int theme = 0; theme < kThemeCount; ++theme) {
            const COLORREF color = GetPendingColor(row, theme);
            if (color != kThemeColorNotStored) {
                SetThemeColor(row, theme, color);
            }
        }
    }
    // Has to follow the loop, so that the table already holds the pending colours.
    SaveThemeDefaults();
}
