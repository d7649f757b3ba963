// Shows the Options dialog three times, opened at its General, Theme / Colors
// and Results pages, over a private settings store filled with the
// program's defaults (the user's own settings are never touched).
//
// Without options the two dialogs stay open. With --grab <file.png> both are
// painted side by side into one picture and the program ends.

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

#include "foundation/default_settings.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "foundation/theme_colors.h"
#include "framework/menu_theme.h"
#include "resources/resource_ids.h"
#include "shell/options_dlg.h"
#include "tests/support/demo_grab.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kGap = 16;

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Paint both dialogs side by side into <file>."));

    const STempFolder settings_folder("tw_options_demo_");
    if (settings_folder.Root().empty()) {
        std::fputs("no temporary folder for the settings\n", stderr);
        return 1;
    }
    const SSettingsSandbox settings(settings_folder.Root());
    LoadBuiltInLanguageText();
    InitUiFonts();
    WriteDefaultSettings();
    LoadThemeColors();
    CMenuTheme::EnsureCurrent();

    COptionsDlg general;
    general.Prepare(IDD_OPTIONS_GENERAL);
    general.move(0, 0);
    general.show();
    COptionsDlg theme;
    theme.Prepare(IDD_OPTIONS_THEME);
    theme.move(general.width() + kGap, 0);
    theme.show();
    COptionsDlg results;
    results.Prepare(IDD_OPTIONS_RESULTS);
    results.move(2 * (general.width() + kGap), 0);
    results.show();

    if (!grab_file) {
        return app.exec();
    }
    return demo_grab::SaveWhenShown(*grab_file, 300, [&general, &theme, &results] {
        const QImage images[] = {general.grab().toImage(), theme.grab().toImage(), results.grab().toImage()};
        int width = 0;
        int height = 0;
        for (const QImage& image : images) {
            width += image.width() + kGap;
            height = std::max(height, image.height());
        }
        QImage picture(width - kGap, height, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        int left = 0;
        for (const QImage& image : images) {
            painter.drawImage(left, 0, image);
            left += image.width() + kGap;
        }
        painter.end();
        return picture;
    });
}
