// The services the running program installs for the libraries below it
// (shell/program_services.cpp): each is there, and is the program's own.

#include "tests/support/program_fixture.h"

#include <QImage>
#include <QPainter>

#include "dbaccess/gui/qt_sync_request_wait.h"
#include "dbaccess/handler/request_wait.h"
#include "foundation/gui/cell_drawing.h"
#include "grid/format/cell_format.h"
#include "platform/core/user_prompt.h"
#include "platform/gui/qt_user_prompt.h"

namespace {

using ProgramServices = CProgramTest;

TEST_F(ProgramServices, PromptsAndWaitsAreTheWindowedOnes) {
    EXPECT_NE(dynamic_cast<KQtUserPrompt*>(GetUserPrompt().get()), nullptr);
    EXPECT_NE(dynamic_cast<KQtSyncRequestWait*>(GetSyncRequestWait().get()), nullptr);
}

// A cell whose format names an image of the toolbar lists shows it.
TEST_F(ProgramServices, ACellWithAnIconDrawsIt) {
    constexpr int kCellHeight = 20;
    SCellFormat format;
    format.icon = InternCellIcon(u"S27");
    QImage image(120, kCellHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const RECT cell{0, 0, image.width(), kCellHeight};
        DrawCellContent(painter, format, nullptr, cell, cell);
    }
    int ink = 0;
    for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellHeight; ++x) {
            ink += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 10) << "the icon's square stayed empty";
}

} // namespace
