/*
 * Builds the options page for how query results are displayed, and holds the font question it
 * asks. BuildPage makes the controls, DoDataExchange moves most values between them and the
 * settings in either direction, and OnPageLoaded then sets what depends on loaded values. The grid
 * font takes a separate path: it lives in m_font, is only displayed by controls, is changed
 * through AskOptionFont and is written by Apply when m_font_changed is set. A replaceable hook
 * stands in for the modal font dialog in tests.
 */
#include "shell/options_result_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "foundation/settings.h"
#include "grid/format/value_format.h"
#include "platform/gui/font_substitution.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// Rows of the time format table the combo offers, in its order.
constexpr int kTimeFormatRows[] = {1, 3, 2, 6, 5, 4, 7};
// Rows of the date format table the combo offers (19 is left out).
constexpr int kDateFormatFirstRows = 18;
// Offered after rows 1 to 18, which makes 21 date formats in the combo.
constexpr int kDateFormatLateRows[] = {20, 21, 22};
// The combo lists 0 to 14 after its two text entries, 17 entries in all.
constexpr int kMaxFloatDecimals = 14;
// The size at which a face's styles are looked at.
constexpr int kProbePoints = 10;

// Empty until a test sets it, and AskOptionFont then opens the real dialog. Returned by reference
// so that the setter can replace it.
FontDialogHook& DialogHook() {
    static FontDialogHook hook;
    return hook;
}

// The face's upright style nearest to `weight` ("Book" for a face that has
// no "Regular"), or empty when it has none. The dialog looks a font up by the
// style names "Normal" and "Regular" only, and shows a face that has neither
// in its first style, which may be an oblique one.
QString UprightStyle(const QString& family, int weight) {
    QString best;
    int best_distance = INT_MAX;
    for (const QString& style : QFontDatabase::styles(family)) {
        // The database calls only italic styles italic: an oblique one is
        // told by the font it makes.
        if (QFontDatabase::font(family, style, kProbePoints).style() != QFont::StyleNormal) {
            continue;
        }
        const int distance = std::abs(QFontDatabase::weight(family, style) - weight);
        if (distance < best_distance) {
            best = style;
            best_distance = distance;
        }
    }
    return best;
}

} // namespace

// Empty when the user cancels. A font from the dialog has at least 1 point and a weight from 1 to
// kMaxFontWeight; a hook's answer is passed on as it is.
std::optional<SFontDescription> AskOptionFont(QWidget* parent, const SFontDescription& initial) {
    if (DialogHook()) {
        return DialogHook()(parent, initial);
    }
    // The dialog starts at the family the program draws with, not at the
    // Windows face the setting may name.
    QFont start(SubstituteFontFamily(QString::fromUtf16(initial.face.GetText())), initial.points);
    // The setting may hold any number, while QFont accepts no weight below 1: a stored 0 becomes 1
    // here.
    start.setWeight(static_cast<QFont::Weight>(std::clamp(initial.weight, 1, kMaxFontWeight)));
    // Looked up for the substituted family, since that is the one the dialog opens with. Without
    // an upright style the font goes in with its weight alone.
    if (const QString style = UprightStyle(start.family(), start.weight()); !style.isEmpty()) {
        start.setStyleName(style);
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, parent);
    if (!ok) {
        return std::nullopt;
    }
    SFontDescription font;
    // pointSize() is -1 for a font sized in pixels; that becomes 1.
    font.points = std::max(1, chosen.pointSize());
    // This is the family picked in the dialog, not the face passed in: where a face was
    // substituted, accepting the dialog unchanged returns the substitute's name.
    font.face = FromQString(chosen.family()).GetString();
    font.weight = std::clamp(static_cast<int>(chosen.weight()), 1, kMaxFontWeight);
    return font;
}

COptionsResultDlg::COptionsResultDlg(QWidget* parent) : COptionPageBaseDlg(IDD_OPTIONS_RESULTS, parent) {
}

// Hands back the earlier hook so that a test can restore it when it ends.
FontDialogHook COptionsResultDlg::SetFontDialogHookForTesting(FontDialogHook hook) {
    FontDialogHook previous = std::move(DialogHook());
    DialogHook() = std::move(hook);
    return previous;
}

void COptionsResultDlg::BuildPage() {
    auto* formats = new QGridLayout;
    QComboBox* time = MakeCombo(IDC_RESULTS_TIME_FORMAT);
    // The position in the combo is not the table row: the second entry is row 3. The setting is
    // therefore exchanged by text and not by index.
    for (const int row : kTimeFormatRows) {
        time->addItem(QString::fromUtf16(GetTimeFormatEntry(row).name));
    }
    QComboBox* date = MakeCombo(IDC_RESULTS_DATE_FORMAT);
    for (int row = 1; row <= kDateFormatFirstRows; ++row) {
        date->addItem(QString::fromUtf16(GetDateFormatEntry(row).name));
    }
    for (const int row : kDateFormatLateRows) {
        date->addItem(QString::fromUtf16(GetDateFormatEntry(row).name));
    }
    QComboBox* decimals = MakeCombo(IDC_RESULTS_FLOAT_FORMAT);
    decimals->addItem(QStringLiteral("No rounding"));
    decimals->addItem(QStringLiteral("Default"));
    for (int count = 0; count <= kMaxFloatDecimals; ++count) {
        decimals->addItem(QString::number(count));
    }
    formats->addWidget(new QLabel(Caption(u"ResultDateFormat"), this), 0, 0);
    formats->addWidget(date, 0, 1);
    formats->addWidget(new QLabel(Caption(u"ResultTimeFormat"), this), 1, 0);
    formats->addWidget(time, 1, 1);
    formats->addWidget(new QLabel(Caption(u"ResultFloatFormat"), this), 2, 0);
    formats->addWidget(decimals, 2, 1);
    formats->addWidget(new QLabel(Caption(u"ResultRowLimits"), this), 3, 0);
    formats->addWidget(MakeEdit(IDC_RESULTS_ROWS_LIMITS), 3, 1);
    formats->setColumnStretch(1, 1);

    auto* shown_as = new QGroupBox(Caption(u"ResultsIn"), this);
    auto* shown_as_layout = new QHBoxLayout(shown_as);
    shown_as_layout->addWidget(MakeRadio(IDC_RESULTS_IN_GRID, u"Grid"));
    shown_as_layout->addWidget(MakeRadio(IDC_RESULTS_IN_TEXT, u"Text"));

    auto* checks = new QGridLayout;
    const struct {
        int id;
        const char16_t* key;
    } kChecks[] = {
        {IDC_RESULTS_RIGHT_ALIGN, u"RightAlign"},
        {IDC_RESULTS_SET_GRID_FOCUS, u"SetFocusGrid"},
        {IDC_RESULTS_NO_DATE_FORMAT, u"DoNotUseDateFormat"},
        {IDC_RESULTS_NO_ZERO_TIME, u"DoNotShowTime"},
        {IDC_RESULTS_MULTIPLE_TABS, u"MultipleTabs"},
        {IDC_RESULTS_NEW_TAB, u"ResultInNewTab"},
        {IDC_RESULTS_COLUMN_TYPES, u"ShowColumnTypes"},
        {IDC_RESULTS_HOT_TRACK, u"GridRowHotTrack"},
        {IDC_RESULTS_DIGIT_GROUPING, u"ThousandSeparator"},
        {IDC_RESULTS_DECIMAL_DOT, u"UseDecimalPoint"},
        {IDC_RESULTS_TRIM_ZEROES, u"TrimTrailingZeroes"},
        {IDC_RESULTS_ROWS_LIMIT_ON, u"RowLimitOn"},
        {IDC_RESULTS_TABS_ON_TOP, u"TabsOnTop"},
    };
    // Fills two columns row by row: entry 4, MultipleTabs, lands in row 2 on the left with entry
    // 5, the check box it enables, on its right. The thirteenth entry stands alone in row 6, so
    // inserting an entry shifts these pairs.
    int index = 0;
    for (const auto& check : kChecks) {
        checks->addWidget(MakeCheck(check.id, check.key), index / 2, index % 2);
        ++index;
    }

    auto* font = new QHBoxLayout;
    font->addWidget(MakeButton(IDC_RESULTS_CHANGE_FONT, u"ChangeFont"));
    // The labels are registered under their ids because ShowFont finds them through ControlAs.
    font->addWidget(AddControl(IDC_RESULTS_FONT_FACE, new QLabel(this)));
    font->addWidget(AddControl(IDC_RESULTS_FONT_SIZE, new QLabel(this)));
    QAbstractButton* bold = MakeCheck(IDC_RESULTS_FONT_BOLD, u"Bold");
    // It shows the chosen font's weight; the font dialog changes it.
    bold->setEnabled(false);
    font->addWidget(bold);
    font->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(formats);
    layout->addWidget(shown_as);
    layout->addLayout(checks);
    layout->addLayout(font);
    layout->addStretch(1);

    connect(ControlAs<QAbstractButton>(IDC_RESULTS_MULTIPLE_TABS), &QAbstractButton::toggled, this,
            [this] { EnableByCheck(IDC_RESULTS_MULTIPLE_TABS, IDC_RESULTS_NEW_TAB); });
    connect(ControlAs<QAbstractButton>(IDC_RESULTS_CHANGE_FONT), &QAbstractButton::clicked, this,
            [this] { OnChangeFont(); });
}

// Loads the controls when `save` is false and writes the settings when it is true, so one line per
// setting serves both ways. The -1 marks a check box that stands alone; the grid choice passes its
// second radio button there. The font is missing because no single control holds it.
void COptionsResultDlg::DoDataExchange(bool save) {
    ExchangeCheck(save, IDC_RESULTS_RIGHT_ALIGN, -1, kResultsRightAlignedNumbers);
    ExchangeCombo(save, IDC_RESULTS_TIME_FORMAT, kComboByText, kResultsTimeFormat);
    ExchangeCombo(save, IDC_RESULTS_FLOAT_FORMAT, kComboByText, kResultsFloatFormat);
    ExchangeCombo(save, IDC_RESULTS_DATE_FORMAT, kComboByText, kResultsDateFormat);
    ExchangeCheck(save, IDC_RESULTS_IN_GRID, IDC_RESULTS_IN_TEXT, kResultsInGrid);
    ExchangeCheck(save, IDC_RESULTS_SET_GRID_FOCUS, -1, kResultsSetGridFocus);
    ExchangeCheck(save, IDC_RESULTS_NO_DATE_FORMAT, -1, kResultsTimestampFormat);
    ExchangeCheck(save, IDC_RESULTS_NO_ZERO_TIME, -1, kResultsDontShowZeroTime);
    ExchangeCheck(save, IDC_RESULTS_MULTIPLE_TABS, -1, kResultsMultiResults);
    ExchangeCheck(save, IDC_RESULTS_NEW_TAB, -1, kResultsInNewTab);
    ExchangeCheck(save, IDC_RESULTS_COLUMN_TYPES, -1, kResultsColumnTypes);
    ExchangeCheck(save, IDC_RESULTS_HOT_TRACK, -1, kResultsHotTrack);
    ExchangeCheck(save, IDC_RESULTS_DIGIT_GROUPING, -1, kResultsDigitGrouping);
    ExchangeCheck(save, IDC_RESULTS_DECIMAL_DOT, -1, kResultsDecimalDot);
    ExchangeCheck(save, IDC_RESULTS_TRIM_ZEROES, -1, kResultsTrimTrailingZeroes);
    ExchangeCheck(save, IDC_RESULTS_ROWS_LIMIT_ON, -1, kResultsRowsLimitOn);
    ExchangeText(save, IDC_RESULTS_ROWS_LIMITS, kResultsRowsLimits);
    ExchangeCheck(save, IDC_RESULTS_TABS_ON_TOP, -1, kResultsTabsOnTop);
}

void COptionsResultDlg::OnPageLoaded() {
    // Needed besides the toggled connection: loading a value equal to the check box's present
    // state raises no signal, and the dependent box would keep a wrong enabled state.
    EnableByCheck(IDC_RESULTS_MULTIPLE_TABS, IDC_RESULTS_NEW_TAB);
    // When the setting gives no font, m_font and the labels keep what they had.
    if (const std::optional<SFontDescription> font = ReadFontSetting(kResultGridFont)) {
        m_font = *font;
        ShowFont();
    }
    m_font_changed = false;
}

void COptionsResultDlg::ShowFont() {
    ControlAs<QLabel>(IDC_RESULTS_FONT_FACE)->setText(QString::fromUtf16(m_font.face.GetText()));
    ControlAs<QLabel>(IDC_RESULTS_FONT_SIZE)->setText(QString::number(m_font.points));
    // The box shows only which side of FW_BOLD (700) the weight is on: 600 is unchecked, 700 and
    // 900 are checked. The exact weight stays in m_font.
    ControlAs<QAbstractButton>(IDC_RESULTS_FONT_BOLD)->setChecked(m_font.weight >= FW_BOLD);
}

void COptionsResultDlg::OnChangeFont() {
    const std::optional<SFontDescription> chosen = AskOptionFont(this, m_font);
    if (!chosen) {
        return;
    }
    m_font = *chosen;
    ShowFont();
    // Set whenever the dialog is accepted, even with the same font. Nothing is stored until Apply.
    m_font_changed = true;
}

void COptionsResultDlg::Apply() {
    // OK calls this on every page. One that was not initialised has no loaded values, and saving
    // it would write over the stored ones.
    if (!IsInitialised()) {
        return;
    }
    DoDataExchange(/*save=*/true);
    // An untouched font is not rewritten, so the stored text stays as it was, even one that
    // OnPageLoaded could not read.
    if (!m_font_changed) {
        return;
    }
    CString text;
    // Points, face, weight: 10 points of a face named Mono at weight 700 gives "10,Mono,700".
    // ReadFontSetting reads this same setting on loading, so the order and the commas must suit
    // it.
    text.Format(u"%d,%s,%d", m_font.points, m_font.face.GetText(), m_font.weight);
    WriteSetting(kResultGridFont, text.GetString());
    m_font_changed = false;
}
