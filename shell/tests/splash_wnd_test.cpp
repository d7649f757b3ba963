// The splash picture with and without its version line, dragging it, and the
// scoped text state.

#include "shell/splash_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "platform/gui/qt_color.h"

namespace {

// The bounds sit a little below full gold (255, 215, 0), so slightly blended pixels still count
// while faint glyph edges drop out.
bool IsGold(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) > 160 && qBlue(pixel) < 90;
}

// QRect's bottom() and right() are the last row and column inside the area, hence the <=: a 200 by
// 14 area visits 2800 pixels. The area must lie within the image.
int GoldPixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += IsGold(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

TEST(SplashWnd, ShowsThePictureAndTheVersionLineOnlyWhenGiven) {
    for (const bool with_text : {false, true}) {
        SCOPED_TRACE(with_text);
        CSplashWnd splash(IDB_SPLASH, with_text ? CString(u"Tarvon Version 6.00 (UNICODE)") : CString());
        ASSERT_TRUE(splash.Create());
        EXPECT_TRUE(splash.isVisible());
        EXPECT_EQ(splash.size(), splash.GetPicture().size());
        // Both images get one format first, because QImage finds images of different formats
        // unequal whatever their pixels.
        const QImage shown = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage picture = splash.GetPicture().convertToFormat(QImage::Format_RGB32);
        const QRect text_band(CSplashWnd::kTextLeft, picture.height() - CSplashWnd::kTextRise, 200, 14);
        // Rules out gold in the picture itself, so that gold found in the shown band comes from
        // the text.
        EXPECT_EQ(GoldPixels(picture, text_band), 0) << "the picture leaves the band plain";
        if (with_text) {
            EXPECT_GT(GoldPixels(shown, text_band), 20);
        } else {
            EXPECT_EQ(shown, picture);
        }
    }
}

TEST(SplashWnd, AMissingPictureMakesNoWindow) {
    CSplashWnd splash(99999, CString(u"x"));
    EXPECT_FALSE(splash.Create());
    EXPECT_FALSE(splash.isVisible());
}

TEST(SplashWnd, PressingTheMouseAnywhereDragsIt) {
    CSplashWnd splash(IDB_SPLASH, CString());
    ASSERT_TRUE(splash.Create());
    // The start position and the press through windowHandle() need a window that is already on the
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    const QPoint start = splash.pos();
    QTest::mousePress(splash.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The press took hold at (100, 100), so moving to (130, 90) asks for a shift of (30, -10).
    // NoButton says that no button caused this event, LeftButton that it is still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), splash.mapToGlobal(QPointF(130, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&splash, &move);
    EXPECT_EQ(splash.pos(), start + QPoint(30, -10));
    // The mouse is where it took hold of the picture again.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), splash.mapToGlobal(QPointF(100, 100)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&splash, &release);
}

TEST(KDCTextState, PutsBackOnlyWhatItChanged) {
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setPen(Qt::blue);
    painter.setBackground(Qt::green);
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QFont old_font = painter.font();
    QFont bold = old_font;
    bold.setBold(true);
    {
        // COLORREF keeps red in the low byte: 0x00D7FF is red 0xFF, green 0xD7 and blue 0, thus
        // (255, 215, 0). kDefaultColor leaves the background brush alone, so it stays green.
        KDCTextState state(painter, 0x00D7FF, kDefaultColor, &bold);
        EXPECT_EQ(painter.pen().color(), QColor(255, 215, 0));
        EXPECT_EQ(painter.background().color(), QColor(Qt::green));
        EXPECT_TRUE(painter.font().bold());
        EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode);
        state.Restore();
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
        painter.setPen(Qt::red); // a second restore (at the end of the scope) changes nothing
    }
    // Blue here would mean that the destructor restored again, over the pen set after Restore().
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.font(), old_font);
    EXPECT_EQ(painter.backgroundMode(), Qt::OpaqueMode);
}

} // namespace
