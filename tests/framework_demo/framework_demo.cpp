// A demonstration of the window framework (not part of the product): a main
// frame with its menu open on a highlighted item, a toolbar with drop-down
// buttons, disabled buttons and a hosted combo, a docked pane with its
// caption, and the status bar, once for each of the three themes (Default,
// Light, Dark), side by side.
//
// Without options it shows the three frames. With --grab <file.png> it builds
// each frame, opens its menu, saves one picture of all three and exits. An
// open menu is a window of its own, so it is grabbed separately and painted
// over its frame's picture where it stands on the screen.
//
// The settings it writes (only the theme number) go to a temporary folder.

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "editor/editor_key_table.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/flat_controls.h"
#include "framework/menu_bar.h"
#include "framework/menu_theme.h"
#include "framework/new_frame.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/sizing_control_bar.h"
#include "framework/status_bar.h"
#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"
#include "tests/support/demo_grab.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

// Commands the demo's "application" leaves disabled, so the toolbar shows
// its disabled images next to enabled buttons.
const std::set<UINT> kDisabledCommands = {32804, 33139, 32606, 33267, 33268, 33270};
// A toolbar button drawn checked.
constexpr UINT kCheckedCommand = 34015;
// The database combo's place on the query window's toolbar.
constexpr UINT kDatabaseCombo = 32791;
constexpr UINT kTemplateCombo = 32605;

class KDemoApplication : public ICommandTarget {
public:
    bool OnCommand(UINT) override {
        return true;
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        state.enabled = kDisabledCommands.count(id) == 0;
        state.checked = id == kCheckedCommand;
        return true;
    }
};

const SStatusIndicator kIndicators[] = {
    {ID_SEPARATOR, u""},
    {37150, u"Ln: 000000 Col: 000"},
    {37148, u"R/W"},
    {59140, u"OVR"},
};

bool SelectTheme(int theme) {
    if (!WriteSetting(kThemeCurrent, theme)) {
        return false;
    }
    LoadThemeColors();
    return CurrentTheme() == theme;
}

// One frame with everything the framework draws.
struct SDemoFrame {
    std::unique_ptr<CNewFrameWnd> frame = std::make_unique<CNewFrameWnd>();
    KDemoApplication application;
    CNewMenuBar* menu_bar = nullptr;
    CNewToolBar* toolbar = nullptr;
    CSizingControlBarCF* pane = nullptr;
    CNewStatusBar* status = nullptr;
};

std::unique_ptr<SDemoFrame> MakeFrame(const QString& title) {
    auto demo = std::make_unique<SDemoFrame>();
    CNewFrameWnd& frame = *demo->frame;
    frame.SetApplicationTarget(&demo->application);
    if (!frame.LoadFrame(IDR_MENU_MAINFRAME, u"Tarvon")) {
        std::fprintf(stderr, "the main frame's menu does not load\n");
    }
    frame.setWindowTitle(title);
    frame.GetFrameMenu().LoadToolBar();
    demo->menu_bar = dynamic_cast<CNewMenuBar*>(frame.menuWidget());

    auto* editor = new QPlainTextEdit;
    editor->setPlainText(QStringLiteral("SELECT name, created\n  FROM sys.objects\n WHERE type = 'U'\n ORDER BY 1;"));
    frame.setCentralWidget(editor);
    frame.EnableDocking();

    demo->toolbar = new CNewToolBar(&frame);
    demo->toolbar->SetCommandRegistry(&frame.GetCommandRegistry());
    if (!demo->toolbar->LoadToolBar(IDR_TOOLBAR_EDITOR)) {
        std::fprintf(stderr, "the query window's toolbar does not load\n");
    }
    auto* database = new CComboBoxFlat;
    database->addItems({QStringLiteral("master"), QStringLiteral("model"), QStringLiteral("tempdb")});
    demo->toolbar->SetHostedControl(kDatabaseCombo, database, 150);
    auto* templates = new CComboBoxFlat;
    templates->addItem(QStringLiteral("SELECT block"));
    demo->toolbar->SetHostedControl(kTemplateCombo, templates, 120);
    frame.addToolBar(Qt::TopToolBarArea, demo->toolbar);

    demo->pane = new CSizingControlBarCF;
    demo->pane->CreateBar(u"Application Log", &frame, 0xE900, SCBS_SIZECHILD);
    auto* log = new QListWidget;
    log->addItems({QStringLiteral("12:01:07 Connected to server"), QStringLiteral("12:01:09 Query started"),
                   QStringLiteral("12:01:10 4 rows")});
    demo->pane->SetChild(log);
    // At the right, where the open menu leaves its caption in sight.
    frame.addDockWidget(Qt::RightDockWidgetArea, demo->pane);
    frame.resizeDocks({demo->pane}, {220}, Qt::Horizontal);

    demo->status = new CNewStatusBar;
    demo->status->SetIndicators(kIndicators);
    demo->status->SetPaneText(0, u"Ready");
    demo->status->SetPaneText(1, u"Ln: 2 Col: 7");
    demo->status->SetPaneText(2, u"R/W");
    demo->status->SetPaneText(3, u"");
    frame.setStatusBar(demo->status);

    frame.resize(860, 440);
    frame.GetCommandRegistry().UpdateActions();
    return demo;
}

// Opens the frame's first menu from its bar with its second item highlighted.
QMenu* OpenMenu(SDemoFrame& demo) {
    if (demo.menu_bar == nullptr || demo.menu_bar->actions().isEmpty()) {
        return nullptr;
    }
    QAction* file = demo.menu_bar->actions().front();
    demo.menu_bar->setActiveAction(file);
    QApplication::processEvents();
    QMenu* popup = file->menu();
    if (popup == nullptr || !popup->isVisible()) {
        return nullptr;
    }
    const QList<QAction*> items = popup->actions();
    if (!items.isEmpty()) {
        popup->setActiveAction(items.front());
    }
    QApplication::processEvents();
    return popup;
}

// The frame's picture with its open menu painted where it stands.
QImage Picture(SDemoFrame& demo, QMenu* popup) {
    const QImage frame_image = demo.frame->grab().toImage();
    if (popup == nullptr) {
        return frame_image;
    }
    const QImage popup_image = popup->grab().toImage();
    const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - demo.frame->mapToGlobal(QPoint(0, 0));
    const QRect bounds = QRect(QPoint(0, 0), frame_image.size()).united(QRect(at, popup_image.size()));
    QImage image(bounds.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(-bounds.topLeft(), frame_image);
    painter.drawImage(at - bounds.topLeft(), popup_image);
    return image;
}

QImage SideBySide(const std::vector<QImage>& pictures, const QStringList& labels) {
    constexpr int kGap = 16;
    constexpr int kLabelHeight = 24;
    int width = kGap;
    int height = 0;
    for (const QImage& picture : pictures) {
        width += picture.width() + kGap;
        height = std::max(height, picture.height());
    }
    QImage image(width, height + kLabelHeight + kGap, QImage::Format_RGB32);
    image.fill(QColor(96, 96, 96));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    int x = kGap;
    for (size_t index = 0; index < pictures.size(); ++index) {
        painter.drawText(QRect(x, 0, pictures[index].width(), kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         labels.value(static_cast<int>(index)));
        painter.drawImage(x, kLabelHeight, pictures[index]);
        x += pictures[index].width() + kGap;
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the three frames and exit."));

    const STempFolder settings_folder("tw_framework_demo_");
    if (settings_folder.Root().empty()) {
        std::fprintf(stderr, "no temporary folder for the settings\n");
        return 1;
    }
    const SSettingsSandbox settings(settings_folder.Root());
    InitUiFonts();
    LoadBuiltInLanguageText();
    LoadToolbarImages();
    CMenuTheme::EnsureCurrent();
    CNewMenu::SetAcceleratorTable(theEditorKeyTable);
    CNewMenu::SetShowShortcutTexts(true);
    CNewMenu::SetSelectDisabled(true);
    CNewMenu::SetFadedIcons(false);

    const int themes[] = {kThemeDefault, kThemeLight, kThemeDark};
    const QStringList names = {QStringLiteral("Default theme"), QStringLiteral("Light theme"),
                               QStringLiteral("Dark theme")};

    if (!grab_file) {
        // The frames share the theme colours, so only one theme can be
        // shown at a time: the Default one.
        SelectTheme(kThemeDefault);
        std::unique_ptr<SDemoFrame> demo = MakeFrame(names[0]);
        demo->frame->show();
        return app.exec();
    }

    const QString file = *grab_file;
    std::vector<QImage> pictures;
    for (size_t index = 0; index < std::size(themes); ++index) {
        if (!SelectTheme(themes[index])) {
            std::fprintf(stderr, "cannot select theme %d\n", themes[index]);
            return 1;
        }
        std::unique_ptr<SDemoFrame> demo = MakeFrame(names[static_cast<int>(index)]);
        demo->frame->move(0, 0);
        demo->frame->show();
        QApplication::setActiveWindow(demo->frame.get());
        QApplication::processEvents();
        demo->frame->GetCommandRegistry().UpdateActions();
        // The focus inside the pane turns its caption active.
        if (QWidget* child = demo->pane->GetChild()) {
            child->setFocus();
        }
        QApplication::processEvents();
        QMenu* popup = OpenMenu(*demo);
        if (popup == nullptr) {
            std::fprintf(stderr, "the menu did not open (theme %d)\n", themes[index]);
        }
        pictures.push_back(Picture(*demo, popup));
        if (popup != nullptr) {
            popup->hide();
        }
        QApplication::processEvents();
    }
    const bool saved = demo_grab::Save(SideBySide(pictures, names), file);
    SelectTheme(kThemeDefault);
    ReleaseThemeResources();
    return saved ? 0 : 1;
}
