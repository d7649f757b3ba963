/*
 * Checks the off-screen drawing buffer by painting through it onto a QImage and reading pixels
 * back. Begin picks the area and prepares the bitmap, the caller draws on Painter(), and Flush
 * copies the result to the target. The constructor that takes a painter begins by itself, and its
 * destructor flushes.
 */
#include "foundation/gui/mem_dc.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(MemDC, BitmapGrowsOnlyWhenAnAreaDoesNotFit) {
    QImage target(200, 200, QImage::Format_RGB32);
    QPainter painter(&target);
    KMemDC mem;
    struct Step {
        const char* name;
        RECT area;
        int width;
        int height;
        bool remade;
    };
    const Step kSteps[] = {
        {"first", {0, 0, 100, 100}, 100, 100, true},
        // Wider but lower: made again at the new area's size.
        {"wider", {10, 10, 160, 60}, 150, 50, true},
        {"smaller", {0, 0, 120, 40}, 150, 50, false},
        {"same", {5, 5, 155, 55}, 150, 50, false},
        {"higher", {0, 0, 20, 80}, 20, 80, true},
    };
    int generation = 0;
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.name);
        mem.Begin(painter, &step.area);
        mem.Flush();
        EXPECT_EQ(mem.BitmapGeneration() != generation, step.remade);
        generation = mem.BitmapGeneration();
        EXPECT_EQ(mem.BitmapWidth(), step.width);
        EXPECT_EQ(mem.BitmapHeight(), step.height);
    }
}

TEST(MemDC, DrawsInTargetCoordinatesAndCopiesOnlyItsArea) {
    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        const RECT area{20, 30, 60, 70};
        KMemDC mem(painter, &area);
        QPainter& off = mem.Painter();
        off.fillRect(QRect(20, 30, 40, 40), Qt::blue);
        off.fillRect(QRect(25, 35, 5, 5), Qt::red);
        // Outside the area: never reaches the target.
        off.fillRect(QRect(0, 0, 100, 20), Qt::green);
    } // flushed here
    EXPECT_EQ(target.pixel(26, 36), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(50, 60), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(19, 50), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(50, 10), qRgb(255, 255, 255));
    // The right edge of the area is exclusive: column 59 is the last one copied, so column 60
    // keeps its white.
    EXPECT_EQ(target.pixel(60, 50), qRgb(255, 255, 255));
}

TEST(MemDC, OffsetShiftsTheOriginAndNoRectTakesTheClip) {
    QImage target(50, 50, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.setClipRect(QRect(10, 10, 20, 20));
    KMemDC mem;
    mem.Begin(painter);
    // Begin got no rectangle, so the area comes from the clip: origin 10 plus size 20 gives the
    // exclusive edge 30.
    EXPECT_EQ(mem.TargetRect(), (RECT{10, 10, 30, 30}));
    mem.Painter().fillRect(QRect(10, 10, 20, 20), Qt::black);
    mem.Flush();
    painter.end();
    EXPECT_EQ(target.pixel(15, 15), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255));
}

} // namespace
