// Shows the Options dialog eight times, opened at its General, Theme / Colors,
// Results, Scripting, SQL Formatter, PostgreSQL, Editor and Intellisense pages, over a private
// settings store filled with the program's defaults (the user's own settings
// are never touched).
//
// Without options the dialogs stay open. With --grab <file.png> they are
// painted three to a row into one picture and the program ends.

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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
constexpr int kPerRow = 3;
constexpr int kPages[] = {
    IDD_OPTIONS_GENERAL,       IDD_OPTIONS_THEME,      IDD_OPTIONS_RESULTS, IDD_OPTIONS_SCRIPTING,
    IDD_OPTIONS_SQL_FORMATTER, IDD_OPTIONS_POSTGRESQL, IDD_OPTIONS_EDITOR,  IDD_OPTIONS_INTELLISENSE,
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Paint the dialogs three to a row into <file>."));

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

    std::vector<std::unique_ptr<COptionsDlg>> dialogs;
    for (const int page : kPages) {
        auto dialog = std::make_unique<COptionsDlg>();
        dialog->Prepare(page);
        const int index = static_cast<int>(dialogs.size());
        dialog->move((index % kPerRow) * (dialog->width() + kGap), (index / kPerRow) * (dialog->height() + kGap));
        dialog->show();
        dialogs.push_back(std::move(dialog));
    }

    if (!grab_file) {
        return app.exec();
    }
    return demo_grab::SaveWhenShown(*grab_file, 300, [&dialogs] {
        std::vector<QImage> images;
        int cell_width = 0;
        int cell_height = 0;
        for (const auto& dialog : dialogs) {
            images.push_back(dialog->grab().toImage());
            cell_width = std::max(cell_width, images.back().width());
            cell_height = std::max(cell_height, images.back().height());
        }
        const int rows = (static_cast<int>(images.size()) + kPerRow - 1) / kPerRow;
        QImage picture(kPerRow * (cell_width + kGap) - kGap, rows * (cell_height + kGap) - kGap, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        for (std::size_t index = 0; index < images.size(); ++index) {
            const int column = static_cast<int>(index) % kPerRow;
            const int row = static_cast<int>(index) / kPerRow;
            painter.drawImage(column * (cell_width + kGap), row * (cell_height + kGap), images[index]);
        }
        painter.end();
        return picture;
    });
}
