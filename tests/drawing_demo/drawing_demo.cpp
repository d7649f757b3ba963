// Shows the drawing services of foundation/gui in one window: grid cells
// (check boxes, '#' for a number too wide, in-cell buttons), tree glyph
// cells, the gradient band, the symbol glyphs, the toolbar images with their
// greyed copies, a label, a hyperlink and the list bar. With
// --grab <file.png> it shows the window, saves a picture of it and exits.

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/font_cache.h"
#include "foundation/gui/glyph_drawing.h"
#include "foundation/gui/hyperlink.h"
#include "foundation/gui/label.h"
#include "foundation/gui/list_bar_ctrl.h"
#include "foundation/gui/mem_dc.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/theme_colors.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "tests/support/demo_grab.h"

namespace {

// Eight cells, the longest row here, end at 8 + 8 * 90 = 728, inside the canvas's minimum width of
// 820.
constexpr int kCellWidth = 90;
constexpr int kCellHeight = 20;

// Sets black text and leaves the background as SCellFormat has it; DrawCells paints white where
// that is kDefaultColor.
SCellFormat EditorFormat(ECellEditor editor) {
    SCellFormat format;
    format.SetEditor(editor);
    format.text_color = 0;
    return format;
}

// The painted part of the demo, drawn through one long-lived KMemDC as the
// program's custom-painted windows draw.
class CDemoCanvas : public QWidget {
public:
    CDemoCanvas() {
        setMinimumSize(820, 330);
    }

protected:
    // Paints top to bottom with y as the cursor. DrawCaption returns the y below its text, while
    // the other Draw methods leave y alone, so the height of their part is added here. Everything
    // goes to the painter from Begin, not to target, and Flush has to come after the last drawing
    // call.
    void paintEvent(QPaintEvent*) override {
        QPainter target(this);
        const RECT area{0, 0, width(), height()};
        QPainter& painter = m_mem.Begin(target, &area);
        // m_mem is kept from one paint to the next, so the whole area is filled first and nothing
        // depends on what its surface held before.
        painter.fillRect(rect(), Qt::white);
        painter.setFont(UiFontByIndex(kUiFontMessage));
        int y = 8;
        y = DrawCaption(painter, y, "Grid cells");
        DrawCells(painter, y);
        y += kCellHeight + 14;
        y = DrawCaption(painter, y, "Tree glyph cells");
        DrawGlyphCells(painter, y);
        y += kCellHeight + 14;
        y = DrawCaption(painter, y, "Title band and symbol glyphs");
        DrawBandAndGlyphs(painter, y);
        y += 40;
        y = DrawCaption(painter, y, "Toolbar images (normal, greyed)");
        DrawImages(painter, y);
        m_mem.Flush();
    }

private:
    // Draws the caption with its top at y and returns where the next part starts. drawText wants
    // the baseline, hence the ascent: with ascent 11 and height 14, y = 8 puts the baseline at 19
    // and returns 26. The save and restore keep the caller's font and pen for the cells that
    // follow.
    int DrawCaption(QPainter& painter, int y, const char* caption) {
        painter.save();
        painter.setFont(UiFontByIndex(kUiFontBold));
        painter.setPen(Qt::black);
        painter.drawText(QPoint(8, y + UiTextMetricsByIndex(kUiFontBold).tmAscent), QString::fromLatin1(caption));
        painter.restore();
        return y + UiTextMetricsByIndex(kUiFontBold).tmHeight + 4;
    }

    // Lays the cells side by side from x = 8, so cell 1 spans 98 to 188, and calls draw for the
    // content before framing it. The callback runs before this method returns, so callers may
    // capture their locals by reference.
    void DrawCellRow(QPainter& painter, int y, int count, const std::function<void(int, const RECT&)>& draw) {
        for (int index = 0; index < count; ++index) {
            const RECT cell{8 + index * kCellWidth, y, 8 + (index + 1) * kCellWidth, y + kCellHeight};
            draw(index, cell);
            // One pixel is added at the right and bottom so that neighbouring frames share a line.
            // The next cell's fill covers that line, and its own frame then draws it again, which
            // is why the frame comes after the content.
            DrawSolidFrame(painter, RECT{cell.left, cell.top, cell.right + 1, cell.bottom + 1}, 0xC0C0C0);
        }
    }

    void DrawCells(QPainter& painter, int y) {
        SCellFormat number;
        number.number_format = kNumberGroupThousands;
        number.SetHorzAlign(kCellAlignRight);
        number.text_color = 0;
        SCellFormat plain;
        // RGB() keeps red in the low byte, so this value is blue 139: a dark blue, not a dark red.
        plain.text_color = 0x8B0000;
        SCellFormat shaded;
        shaded.back_color = RGB(255, 250, 220);
        shaded.text_color = 0;
        struct SCell {
            SCellFormat format;
            const char16_t* text;
        };
        // The row's length follows from this table. Nine cells would end at 818, just inside the
        // minimum width of 820; a tenth would reach 908 and be cut off in a window of that width.
        const SCell cells[] = {
            {EditorFormat(ECellEditor::CheckBox), u"1"},
            {EditorFormat(ECellEditor::CheckBox), u"0"},
            {number, u"1,234"},
            {number, u"123,456,789,012,345"},
            {plain, u"text too long for its cell"},
            {EditorFormat(ECellEditor::DropDown), u"choice"},
            {EditorFormat(ECellEditor::Button), u"Button"},
            {shaded, u"shaded"},
        };
        const RECT visible{0, 0, width(), height()};
        DrawCellRow(painter, y, static_cast<int>(std::size(cells)), [&](int index, const RECT& cell) {
            // kDefaultColor is a marker and not a colour to paint with, so it is replaced by
            // white. The fill comes before the content, which it would otherwise cover.
            PaintSolidRect(painter, cell,
                           cells[index].format.back_color != kDefaultColor ? cells[index].format.back_color
                                                                           : RGB(255, 255, 255));
            painter.setPen(Qt::black);
            DrawCellContent(painter, cells[index].format, cells[index].text, cell, visible);
        });
    }

    // Each text holds the glyph codes, a line feed and the caption. Unlike DrawCells, this does
    // not fill the cells itself; the background travels in the format, which is why white is set
    // explicitly.
    void DrawGlyphCells(QPainter& painter, int y) {
        SCellFormat format;
        format.text_color = 0;
        format.back_color = RGB(255, 255, 255);
        SCellFormat marked = format;
        marked.back_color = RGB(255, 200, 120);
        const char16_t* glyphs[] = {u"+\nTables", u"|-a\nColumns", u"||\nName", u"+.\nNo caption", u"^\nMarked"};
        DrawCellRow(painter, y, static_cast<int>(std::size(glyphs)), [&](int index, const RECT& cell) {
            painter.setPen(Qt::black);
            // The orange format is tied to position 4, the "^" entry. An entry inserted before it
            // would move the colour to another cell.
            DrawCellGlyphs(painter, index == 4 ? marked : format, glyphs[index], cell);
        });
    }

    void DrawBandAndGlyphs(QPainter& painter, int y) {
        const RECT band{8, y, 300, y + 24};
        DrawGradientBand(painter, band, RGB(90, 130, 190));
        painter.setPen(Qt::black);
        // This font stays set after the method returns. DrawCaption chooses its own and DrawImages
        // draws pixmaps only, but text added after this part would come out bold.
        painter.setFont(UiFontByIndex(kUiFontBold));
        painter.drawText(QRect(14, y, 280, 24), Qt::AlignVCenter, QStringLiteral("Tool-tip title band"));
        const EMarlettGlyph glyphs[] = {EMarlettGlyph::Check,     EMarlettGlyph::Bullet,    EMarlettGlyph::ArrowUp,
                                        EMarlettGlyph::ArrowDown, EMarlettGlyph::ArrowLeft, EMarlettGlyph::ArrowRight,
                                        EMarlettGlyph::PlusBox,   EMarlettGlyph::MinusBox};
        // The band ends at 300 and the glyphs start at 320, 24 apart. After eight of them x is
        // 512, so the check box lands at 520, the combo button at 544 and the push button at 568
        // to 608.
        int x = 320;
        for (const EMarlettGlyph glyph : glyphs) {
            DrawMarlettGlyph(painter, glyph, QRect(x, y + 4, 16, 16), Qt::black);
            x += 24;
        }
        DrawCheckBoxControl(painter, QRect(x + 8, y + 4, 16, 16), true);
        DrawComboButtonControl(painter, QRect(x + 32, y + 4, 16, 16));
        DrawPushButtonControl(painter, QRect(x + 56, y + 2, 40, 20));
    }

    // Places the images in rows of 25, each greyed copy 20 below its normal image. Image 27 has
    // column 2 and row 1: x = 48, the normal image at y + 44 and the greyed one at y + 64. The
    // place follows from the index, so an image that is not found leaves a gap and does not shift
    // the others.
    void DrawImages(QPainter& painter, int y) {
        const int count = ToolbarImageCount();
        const int per_row = 25;
        for (int index = 0; index < count; ++index) {
            const SIconPair* pair = ImageFromSpec(u"S" + QString::number(index).toStdU16String());
            if (pair == nullptr) {
                continue;
            }
            const int x = 8 + (index % per_row) * 20;
            const int row_y = y + (index / per_row) * 44;
            painter.drawPixmap(x, row_y, pair->icon);
            painter.drawPixmap(x, row_y + 20, pair->greyed);
        }
    }

    KMemDC m_mem;
};

// Stretches the toolbar image to 32x32 whatever its proportions. An unknown index gives a null
// pixmap, so the list bar entry still gets its text.
QPixmap LargeIcon(int index) {
    const SIconPair* pair = ImageFromSpec(u"S" + QString::number(index).toStdU16String());
    return pair != nullptr ? pair->icon.scaled(32, 32) : QPixmap();
}

// Returns a panel without a parent; the layout in main takes it over. The widgets made here need
// no delete either: those in a layout become children of the panel, at the latest when addLayout
// joins texts to it, and the links belong to their hosts.
QWidget* MakeControls() {
    auto* panel = new QWidget;
    auto* layout = new QHBoxLayout(panel);

    auto* bar = new CListBarCtrl;
    bar->AddString(QStringLiteral("General"), LargeIcon(1));
    bar->AddString(QStringLiteral("Columns"), LargeIcon(23));
    bar->AddString(QStringLiteral("Indexes"), LargeIcon(5));
    bar->SetCurSel(1);
    // Exactly high enough for the three entries above; a fourth needs a larger factor.
    bar->setFixedSize(90, 3 * CListBarCtrl::kItemHeight);
    layout->addWidget(bar);

    auto* texts = new QVBoxLayout;
    // SetLabelFont is given the font's address and the label outlives this function, so the font
    // is static: a plain local would be gone once the panel is returned.
    static const QFont label_font = GetFontCache().GetFont(nullptr, 8, u"Tahoma").font;
    auto* label = new CLabel;
    label->SetLabelFont(&label_font);
    label->SetBackColor(RGB(255, 255, 224));
    label->SetForeColor(RGB(0, 0, 255));
    label->SetText(QStringLiteral("A label with its own colours; its text wraps at word boundaries and ends in an "
                                  "ellipsis when it runs out of room, as this one does."));
    // The fixed size makes the text run out of room; a much larger one would no longer show the
    // ellipsis.
    label->setFixedSize(300, 34);
    texts->addWidget(label);

    // A layout would set the position of a link added to it directly. The host takes that place
    // with a fixed height, and the link keeps the spot that move gives it inside.
    auto* link_host = new QWidget;
    link_host->setFixedHeight(24);
    auto* link = new CHyperLink(link_host);
    link->setFont(UiFontByIndex(kUiFontMessage));
    link->move(2, 4);
    link->SetURL(QStringLiteral("https://example.invalid/"));
    link->SetText(QStringLiteral("Web Site: example.invalid"));
    texts->addWidget(link_host);

    auto* visited_host = new QWidget;
    visited_host->setFixedHeight(24);
    auto* visited = new CHyperLink(visited_host);
    visited->setFont(UiFontByIndex(kUiFontMessage));
    visited->move(2, 4);
    visited->SetText(QStringLiteral("A visited link"));
    visited->SetVisited(true);
    texts->addWidget(visited_host);
    texts->addStretch();
    layout->addLayout(texts);
    layout->addStretch();
    return panel;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the window and exit."));

    // Fonts and images must be loaded before the widgets are built, since MakeControls asks for
    // both while it runs. Both calls follow the QApplication, which Qt requires before fonts and
    // pixmaps are used.
    InitUiFonts();
    LoadToolbarImages();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Drawing services"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new CDemoCanvas);
    layout->addWidget(MakeControls());
    window.show();

    if (!grab_file) {
        return app.exec();
    }
    // Grabbing the window renders its children too, so the canvas's paintEvent runs for the
    // picture. The lambda may hold window by reference because window lives until main returns.
    const int result = demo_grab::SaveWhenShown(*grab_file, 0, [&window] { return window.grab().toImage(); });
    ReleaseThemeResources();
    return result;
}
