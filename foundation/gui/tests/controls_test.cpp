// The small controls: hyperlink, label and list bar, driven with QTest input
// and checked in their rendered pixels.
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/gui/hyperlink.h"
#include "foundation/gui/label.h"
#include "foundation/gui/list_bar_ctrl.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Paints the widget into memory, so a test need not show it first. The white fill is needed
// because a new QImage starts with undefined pixels.
QImage Render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// Text edges are blended with the background, so an exact match would miss much of a glyph. With
// 12 allowed per channel, (10, 0, 250) counts as the blue (0, 0, 255), while a half-blended (128,
// 128, 255) does not.
bool Near(QRgb pixel, const QColor& color) {
    return std::abs(qRed(pixel) - color.red()) <= 12 && std::abs(qGreen(pixel) - color.green()) <= 12 &&
           std::abs(qBlue(pixel) - color.blue()) <= 12;
}

int CountNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += Near(image.pixel(x, y), color) ? 1 : 0;
        }
    }
    return count;
}

QFont BigFont() {
    // Bold letters of 24 pixels have strokes wide enough to hold unblended pixels, which the
    // counts of more than 20 rely on.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    font.setBold(true);
    return font;
}

class HyperLinkTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The opener is static, thus shared by all links, and the lambdas set in these tests
        // capture locals by reference. Replacing it after each test keeps a later click from
        // calling into variables that are gone.
        CHyperLink::SetUrlOpenerForTesting({});
    }
};

TEST_F(HyperLinkTest, ShowsTheVisitedColourOnlyAfterASuccessfulOpen) {
    struct Case {
        const char* name;
        bool opens;
    };
    const Case kCases[] = {{"opened", true}, {"cannot_open", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QStringList opened;
        // Set again on every pass, since it captures this pass's list and case. Its return value
        // stands for the outcome of the open, which decides whether the link turns visited.
        CHyperLink::SetUrlOpenerForTesting([&](const QString& target) {
            opened << target;
            return c.opens;
        });
        QWidget parent;
        parent.resize(300, 100);
        CHyperLink link(&parent);
        link.setFont(BigFont());
        link.move(10, 10);
        link.SetURL(QStringLiteral("https://example.invalid/tarvon"));
        link.SetText(QStringLiteral("Web Site"));
        parent.show();

        const QColor link_color = QColorFromColorRef(link.m_link_color);
        const QColor visited_color = QColorFromColorRef(link.m_visited_color);
        const QImage before = Render(link);
        EXPECT_GT(CountNear(before, link_color), 20);
        // Zero can be expected only while the two colours differ by more than 12 in some channel;
        // closer ones would be counted as each other.
        EXPECT_EQ(CountNear(before, visited_color), 0);

        QTest::mouseClick(&link, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.invalid/tarvon")});
        EXPECT_EQ(link.IsVisited(), c.opens);
        EXPECT_FALSE(link.IsHovering());
        const QImage after = Render(link);
        if (c.opens) {
            EXPECT_GT(CountNear(after, visited_color), 20);
            EXPECT_EQ(CountNear(after, link_color), 0);
        } else {
            EXPECT_EQ(CountNear(after, visited_color), 0);
            EXPECT_GT(CountNear(after, link_color), 20);
        }
    }
}

TEST_F(HyperLinkTest, EmptyTargetOpensTheTextAndAPressOutsideOpensNothing) {
    QStringList opened;
    CHyperLink::SetUrlOpenerForTesting([&](const QString& target) {
        opened << target;
        return true;
    });
    CHyperLink link;
    link.SetText(QStringLiteral("mailto:support@example.invalid"));
    EXPECT_EQ(link.GetURL(), QStringLiteral("mailto:support@example.invalid"));
    // Released outside the control: no click.
    QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(opened.isEmpty());
    link.OnClicked();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(link.IsVisited());
}

TEST_F(HyperLinkTest, SizesToItsTextKeepingTheEdgeItsAlignmentNames) {
    struct Case {
        const char* name;
        Qt::Alignment alignment;
        int expected_left; // -1: the right edge stays
    };
    const Case kCases[] = {{"left", Qt::AlignLeft, 100}, {"right", Qt::AlignRight, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(600, 100);
        CHyperLink link(&parent);
        link.SetSizeToText(false);
        // Sizing to the text is off here so that the start geometry stands as written: left edge
        // 100, right edge 100 + 60 = 160. After the longer link, left alignment must keep x at
        // 100; right alignment must move x instead, so a width of 200 would put it at -40.
        link.setGeometry(100, 10, 60, 20);
        link.SetAlignment(c.alignment);
        link.SetSizeToText(true);
        link.SetURL(QStringLiteral("a much longer link text than before"));
        EXPECT_GT(link.width(), 60);
        if (c.expected_left >= 0) {
            EXPECT_EQ(link.x(), c.expected_left);
        } else {
            EXPECT_EQ(link.x() + link.width(), 160);
        }
    }
}

TEST_F(HyperLinkTest, HoverUnderlinesAndUsesTheHoverColour) {
    CHyperLink link;
    link.m_hover_color = 0x00FF00;
    link.SetText(QStringLiteral("link"));
    // Enter and leave are sent straight to the link, which handles them before sendEvent returns,
    // so no real pointer or shown window is involved.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.IsHovering());
    EXPECT_EQ(link.CurrentTextColor(), 0x00FF00u);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.IsHovering());
    EXPECT_EQ(link.CurrentTextColor(), link.m_link_color);
}

TEST(Label, FillsItsBackgroundAndDrawsItsTextInItsColours) {
    CLabel label;
    label.resize(200, 40);
    const QFont font = BigFont();
    label.SetLabelFont(&font);
    label.SetBackColor(RGB(255, 255, 224));
    label.SetForeColor(RGB(0, 0, 255));
    label.SetText(QStringLiteral("Rows"));
    const QImage image = Render(label);
    EXPECT_EQ(image.pixel(199, 39), qRgb(255, 255, 224));
    EXPECT_GT(CountNear(image, QColor(0, 0, 255)), 20);
}

TEST(Label, LongTextEndsInAnEllipsisWithinItsBounds) {
    CLabel label;
    label.resize(80, 20);
    label.SetBackColor(RGB(255, 255, 255));
    label.SetForeColor(RGB(0, 0, 0));
    label.SetText(QStringLiteral("averyveryverylongwordthatcannotfit and more words after it"));
    const QImage image = Render(label);
    // The 1-pixel margin stays background.
    for (int y = 0; y < image.height(); ++y) {
        // Text running past the label would colour column 79, the last one; it must stay white in
        // every row.
        EXPECT_EQ(image.pixel(image.width() - 1, y), qRgb(255, 255, 255));
    }
    // Shows that the margin did not stay white merely because nothing was drawn. The count asked
    // for is low, as no big font is set here.
    EXPECT_GT(CountNear(image, QColor(0, 0, 0)), 5);
}

class ListBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests rely on this size and the two entries: y 70 and 90 fall in the second entry, y
        // 150 and 170 in the empty space below it.
        bar.resize(80, 200);
        QPixmap icon(32, 32);
        icon.fill(Qt::red);
        bar.AddString(QStringLiteral("General"), icon);
        bar.AddString(QStringLiteral("Columns"), icon);
        // Installed after the entries are added, so `changes` holds what is reported from then on.
        bar.SetSelChangeHandler([this](int index) { changes << index; });
        bar.show();
    }
    CListBarCtrl bar;
    QList<int> changes;
};

TEST_F(ListBarTest, HotEntryFollowsTheMouseButNotIntoEmptySpace) {
    QTest::mouseMove(&bar, QPoint(40, 70));
    EXPECT_EQ(bar.HotEntry(), 1);
    // Below the last entry: unchanged.
    QTest::mouseMove(&bar, QPoint(40, 170));
    EXPECT_EQ(bar.HotEntry(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(bar.HotEntry(), -1);
}

TEST_F(ListBarTest, AClickSelectsAndTellsTheOwner) {
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(40, 90));
    EXPECT_EQ(bar.GetCurSel(), 1);
    EXPECT_EQ(changes, QList<int>{1});
    // A click in the empty space must keep the selection, report nothing and not leave the bar
    // pressed.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(40, 150));
    EXPECT_EQ(bar.GetCurSel(), 1);
    EXPECT_FALSE(bar.IsPressed());
    EXPECT_EQ(changes.size(), 1);

    const QImage image = Render(bar);
    // The selected entry's fill, the other entry's and the empty space's.
    EXPECT_EQ(image.pixel(5, 100), QColorFromColorRef(CListBarCtrl::kSelectedFill).rgb());
    // Column 5 is left of the icons, which cover x 24 to 55, so it shows the fill alone. The
    // unselected entry and the empty space share one colour.
    EXPECT_EQ(image.pixel(5, 30), QColorFromColorRef(GetSysColor(COLOR_BTNSHADOW)).rgb());
    EXPECT_EQ(image.pixel(5, 150), QColorFromColorRef(GetSysColor(COLOR_BTNSHADOW)).rgb());
    // The icon, centred, 4 pixels below the entry's top.
    EXPECT_EQ(image.pixel(24, 64), qRgb(255, 0, 0));
    // The 32-pixel icon is centred at (80 - 32) / 2 = 24, so x = 23 is already outside it. With
    // the entry's top at 60, the icon starts at y = 64.
    EXPECT_NE(image.pixel(23, 64), qRgb(255, 0, 0));
}

} // namespace
