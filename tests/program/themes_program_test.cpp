// The application themes as the running program paints them: after a run the
// caret's statement carries the current-statement band, and Ctrl+Space opens
// the completion list; in every theme the text on both stays readable. The
// pictures are the widgets' own paintings, read pixel by pixel.

#include "tests/support/program_fixture.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/gui/intelli_popups.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"

namespace {

// Text needs this contrast against its background to be read with ease.
constexpr double kReadableContrast = 4.5;

double LinearChannel(int channel) {
    const double value = channel / 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& color) {
    return 0.2126 * LinearChannel(color.red()) + 0.7152 * LinearChannel(color.green()) +
           0.0722 * LinearChannel(color.blue());
}

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The strongest contrast between the background and any pixel of `area`: the
// cores of the glyphs drawn there. Blank or unreadable text gives about 1.
double StrongestContrast(const QImage& image, const QRect& area, const QColor& back) {
    double strongest = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), back));
        }
    }
    return strongest;
}

// The column of the plain name "n" in "SELECT 1 AS n".
constexpr int kPlainColumn = 12;
// The caret's column after "SELECT ".
constexpr int kAfterSelect = 7;
// Where the list's names start, past the item's image.
constexpr int kNameLeft = 20;

// The colour most pixels of `area` have: its background.
QColor MostCommonColor(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    if (counts.empty()) {
        return QColor();
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return QColor::fromRgb(most->first);
}

const char* const kThemeNames[kThemeCount] = {"Default", "Light", "Dark"};

class ThemesProgramTest : public CProgramTest {
protected:
    void TearDown() override {
        theEditorIntelliList.Hide();
        CProgramTest::TearDown();
    }

    void UseTheme(int theme) {
        ASSERT_TRUE(WriteSetting(kThemeCurrent, theme));
        App().ApplyOptions(/*refresh_frame=*/false);
        ASSERT_EQ(CurrentTheme(), theme);
    }
};

TEST_F(ThemesProgramTest, TextOnTheCurrentStatementBandIsReadableInEveryTheme) {
    for (int theme = 0; theme < kThemeCount; ++theme) {
        SCOPED_TRACE(kThemeNames[theme]);
        UseTheme(theme);
        FocusScript();
        SetScriptText(CString(u"SELECT 1 AS n"));
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        FocusScript();
        PressKey(Qt::Key_Home);
        ASSERT_EQ(Script().GetCaret().y, 0);

        const QImage picture = Script().viewport()->grab().toImage();
        const int line_height = Script().GetLineHeight();
        const int char_width = Script().GetCharWidth();
        const QColor band = picture.pixelColor(picture.width() - 4, line_height / 2);
        // "n", the plain text of the statement: its keywords and number
        // have colours of their own.
        const QRect plain(Script().GetMarginWidth() + kPlainColumn * char_width, 0, char_width, line_height);
        EXPECT_GE(StrongestContrast(picture, plain, band), kReadableContrast)
            << "the statement's plain text on the band " << band.name().toStdString();
    }
}

TEST_F(ThemesProgramTest, TheResultGridKeepsItsTextReadableWhenTheThemeChanges) {
    FocusScript();
    SetScriptText(CString(u"SELECT 'Reykjavik' AS city UNION ALL SELECT 'Malmo'"));
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ShownRows(), 2);
    // Light to Dark to Default: each change lands on the grid already shown.
    for (const int theme : {kThemeLight, kThemeDark, kThemeDefault}) {
        SCOPED_TRACE(kThemeNames[theme]);
        UseTheme(theme);
        CGridWnd& grid = Query().GetResults().GetGrid();
        grid.viewport()->repaint();
        const QImage picture = grid.viewport()->grab().toImage();
        for (int row = 0; row < 2; ++row) {
            const RECT cell = grid.GetCellRect(row, 0);
            const QRect inside(cell.left + 3, cell.top + 3, cell.right - cell.left - 6, cell.bottom - cell.top - 6);
            const QColor back = MostCommonColor(picture, inside);
            EXPECT_GE(StrongestContrast(picture, inside, back), kReadableContrast)
                << "row " << row << " on " << back.name().toStdString();
        }
    }
}

TEST_F(ThemesProgramTest, CompletionNamesAreReadableOnTheListInEveryTheme) {
    for (int theme = 0; theme < kThemeCount; ++theme) {
        SCOPED_TRACE(kThemeNames[theme]);
        UseTheme(theme);
        FocusScript();
        // After SELECT: the columns of the table, names in the plain text
        // colour.
        SetScriptText(CString(u"SELECT  FROM customers"));
        PressKey(Qt::Key_Home);
        for (int column = 0; column < kAfterSelect; ++column) {
            PressKey(Qt::Key_Right);
        }
        PressKey(Qt::Key_Space, Qt::ControlModifier);
        ASSERT_TRUE(theEditorIntelliList.IsVisible()) << "Ctrl+Space opens the list";
        const CListCtrlI& rows = *theEditorIntelliList.GetListCtrl();
        ASSERT_GE(rows.GetRowCount(), 2);

        const QImage picture = rows.viewport()->grab().toImage();
        const int row_height = rows.GetRowHeight();
        const int shown = std::min(rows.GetRowCount(), picture.height() / row_height);
        for (int row = 0; row < shown; ++row) {
            const int top = row * row_height;
            // Past the name, inside the row: the row's own background (the
            // selected row's too).
            const QColor back = picture.pixelColor(picture.width() - 3, top + row_height / 2);
            const QRect name(kNameLeft, top + 1, picture.width() - kNameLeft - 6, row_height - 2);
            EXPECT_GE(StrongestContrast(picture, name, back), kReadableContrast)
                << "row " << row << " on " << back.name().toStdString();
        }
        PressKey(Qt::Key_Escape);
    }
}

} // namespace
