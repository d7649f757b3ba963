/*
 * Drives a tool bar in a shown frame window and checks button states, painted faces, drop-downs,
 * hosted controls, tips, image lists and the description parser. The fixture parses a small
 * description, gives the bar a generated image strip and places it in a frame whose central view
 * answers the commands. Simulated mouse input changes a button's state, and the colours are then
 * read from a fresh grab of the bar. Enabled and checked states start in the view's sets and reach
 * the buttons through the registry's UpdateActions. The image list and parser tests work without a
 * frame.
 */
#include "framework/new_toolbar.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "foundation/lang_text.h"
#include "framework/menu_theme.h"
#include "framework/new_frame.h"
#include "platform/core/resources.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// These ids repeat the numbers in kDescription and are the keys for finding the buttons, so both
// have to change together.
constexpr UINT kNewConnect = 32866;
constexpr UINT kSaveSession = 33210;
constexpr UINT kRowLimit = 34015;
constexpr UINT kPrint = 57607;
constexpr UINT kConnections = 33003;

// A separator is an entry of its own but takes no image: NewConnect has image 0, SaveSession 1,
// RowLimit 2 and Print 3. No bitmap is named, so the images have to be supplied separately.
constexpr char kDescription[] = R"(# a small bar
size 24 24 16 16
32866 NewConnect dropdown
separator
33210 SaveSession
34015 RowLimit check
57607 Print
33003 SActiveConnections control 300
)";

// The view: an editor that answers the commands of the bar.
class KTestView : public QPlainTextEdit, public ICommandTarget {
public:
    // Tests put ids in these sets; the buttons follow at the next update, not at once.
    std::set<UINT> disabled;
    std::set<UINT> checked;
    // Commands in the order they ran, repeats included, so a test can also prove that nothing ran.
    std::vector<UINT> ran;

    bool OnCommand(UINT id) override {
        ran.push_back(id);
        return true;
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        // Both fields are written on every call, so taking an id out of its set also undoes the
        // state at the next update.
        state.enabled = disabled.count(id) == 0;
        state.checked = checked.count(id) != 0;
        return true;
    }
};

// Five 16 x 16 images on a magenta background: red, green and blue squares.
QImage MakeStrip() {
    // The format has no alpha channel, so transparency can come only from masking the background
    // colour. The width is 5 images of 16 pixels.
    QImage strip(80, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    const QColor colors[] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200)};
    for (int index = 0; index < 5; ++index) {
        for (int y = 4; y < 12; ++y) {
            for (int x = 4; x < 12; ++x) {
                // The three colours repeat, so image 3 is red again and image 4 green. Each square
                // covers the offsets 4 to 11 of its image: (5, 5) and (6, 6) hit the colour, (0,
                // 0) the background.
                strip.setPixelColor(index * 16 + x, y, colors[index % 3]);
            }
        }
    }
    return strip;
}

// The view and the bar are plain pointers because the frame takes them over as its central widget
// and tool bar and deletes them with itself.
struct ToolBarFixture {
    CNewFrameWnd frame;
    KTestView* view = new KTestView;
    CNewToolBar* bar = new CNewToolBar;

    ToolBarFixture() {
        frame.setCentralWidget(view);
        frame.EnableDocking();
        bar->SetCommandRegistry(&frame.GetCommandRegistry());
        SToolBarDescription description;
        CString error;
        EXPECT_TRUE(ParseToolBarDescription(kDescription, description, error));
        bar->SetButtons(description);
        EXPECT_TRUE(bar->CreateImageLists(MakeStrip()));
        frame.addToolBar(Qt::TopToolBarArea, bar);
        frame.resize(700, 300);
        frame.show();
        frame.activateWindow();
        // The view gets the application's focus only in an active window, so the wait comes before
        // setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
        view->setFocus();
        QApplication::processEvents();
    }

    // The id must belong to a command button. EXPECT_NE records a failure but does not stop, and
    // the pointer is dereferenced next; kConnections, for example, has a hosted control and no
    // button.
    KNewToolButton& Button(UINT id) {
        KNewToolButton* button = bar->FindButton(id);
        EXPECT_NE(button, nullptr);
        return *button;
    }
    // The button as painted on the bar: its pixels at `offset` inside it.
    QColor PixelOf(const KNewToolButton& button, QPoint offset) {
        // grab() paints the bar at this moment, so the pixel shows the current state. The button
        // is placed in the bar's coordinates, so its top left corner plus the offset is the point
        // in the image.
        const QImage image = bar->grab().toImage();
        return image.pixelColor(button.geometry().topLeft() + offset);
    }
    void Update() {
        frame.GetCommandRegistry().UpdateActions();
        QApplication::processEvents();
    }
};

// Faces are drawn as gradients, so a pixel a few rows inside differs a little from the end colour.
// The tolerance applies to each channel on its own.
bool Near(const QColor& actual, const QColor& expected, int tolerance = 6) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QColor Ref(COLORREF color) {
    return QColorFromColorRef(color);
}

} // namespace

TEST(ToolBarTest, ButtonFacesShowHotPressedAndCheckedStates) {
    ToolBarFixture fixture;
    KNewToolButton& save = fixture.Button(kSaveSession);
    const QPoint border(2, 2);
    const QPoint top_inside(3, 3);
    // The last row is height() - 1, so height() - 4 is as far from the bottom as top_inside is
    // from the top.
    const QPoint bottom_inside(save.width() / 2, save.height() - 4);

    // Resting: no face, the bar's middle colour shows through.
    EXPECT_EQ(save.ItemState(), 0u);
    const QColor middle = Ref(CMenuTheme::EnsureCurrent().GetBarColors().middle);
    EXPECT_TRUE(Near(fixture.PixelOf(save, top_inside), middle));

    QTest::mouseMove(&save, save.rect().center());
    EXPECT_EQ(save.ItemState(), CDIS_HOT);
    EXPECT_EQ(fixture.PixelOf(save, border), Ref(CNewToolBar::kFaceBorder));
    EXPECT_TRUE(Near(fixture.PixelOf(save, top_inside), Ref(CNewToolBar::kHotFrom)));
    EXPECT_TRUE(Near(fixture.PixelOf(save, bottom_inside), Ref(CNewToolBar::kHotTo), 12));

    QTest::mousePress(&save, Qt::LeftButton, {}, save.rect().center());
    // The states are bits that add up: a pressed button under the cursor is hot and selected at
    // once.
    EXPECT_EQ(save.ItemState(), CDIS_HOT | CDIS_SELECTED);
    EXPECT_TRUE(Near(fixture.PixelOf(save, top_inside), Ref(CNewToolBar::kPressedFrom)));
    EXPECT_TRUE(Near(fixture.PixelOf(save, bottom_inside), Ref(CNewToolBar::kPressedTo), 12));
    QTest::mouseRelease(&save, Qt::LeftButton, {}, save.rect().center());

    // Checked through the view's update handler, the cursor elsewhere.
    KNewToolButton& limit = fixture.Button(kRowLimit);
    fixture.view->checked.insert(kRowLimit);
    fixture.Update();
    // With the cursor over the view the button is not hot, so its state is the checked bit alone.
    QTest::mouseMove(fixture.view, QPoint(5, 5));
    EXPECT_EQ(limit.ItemState(), CDIS_CHECKED);
    EXPECT_EQ(fixture.PixelOf(limit, border), Ref(CNewToolBar::kFaceBorder));
    // Compared exactly, without a tolerance: the checked face is one flat colour here, not the end
    // of a gradient.
    EXPECT_EQ(fixture.PixelOf(limit, top_inside), Ref(CNewToolBar::kCheckedFace));
}

TEST(ToolBarTest, DisabledButtonNeverTurnsHotAndShowsItsRecolouredImage) {
    ToolBarFixture fixture;
    KNewToolButton& print = fixture.Button(kPrint);
    fixture.view->disabled.insert(kPrint);
    fixture.Update();
    // If the update did not reach the button, the checks below would test an enabled one, so the
    // test stops here.
    ASSERT_FALSE(print.isEnabled());
    QTest::mouseMove(&print, print.rect().center());
    EXPECT_EQ(print.ItemState(), CDIS_DISABLED);
    // (2, 2) is where a hot button shows its border, so another colour here means no face was
    // drawn.
    EXPECT_NE(fixture.PixelOf(print, QPoint(2, 2)), Ref(CNewToolBar::kFaceBorder));
    // Its image (a red square) in the disabled colours, centred in the button.
    const QImage disabled = fixture.bar->GetDisabledImage(print.GetImage());
    const QPoint image_origin((print.width() - 16) / 2, (print.height() - 16) / 2);
    EXPECT_EQ(fixture.PixelOf(print, image_origin + QPoint(6, 6)), disabled.pixelColor(6, 6));
    QTest::mouseClick(&print, Qt::LeftButton);
    EXPECT_TRUE(fixture.view->ran.empty());
}

TEST(ToolBarTest, DropDownButtonDrawsItsArrowAndOpensItsDropDown) {
    ToolBarFixture fixture;
    KNewToolButton& connect = fixture.Button(kNewConnect);
    // 24 is the button width from the description's size line; the arrow part is added to it.
    EXPECT_EQ(connect.width(), 24 + CNewToolBar::kDropDownArrowWidth);
    const QRect arrow = connect.ArrowRect();
    ASSERT_EQ(arrow.width(), CNewToolBar::kDropDownArrowWidth);

    // The arrow shows when the button is not hot: the widest row of the
    // triangle two pixels above the arrow part's middle.
    const QPoint tip(arrow.left() + arrow.width() / 2, arrow.top() + arrow.height() / 2);
    const QColor arrow_color = QSysColor(COLOR_WINDOWTEXT);
    // Two rows above the middle the triangle reaches 3 pixels to either side; one row below the
    // middle it has narrowed to the middle pixel, so the pixel beside that one is free.
    EXPECT_EQ(fixture.PixelOf(connect, tip + QPoint(-3, -2)), arrow_color);
    EXPECT_EQ(fixture.PixelOf(connect, tip + QPoint(3, -2)), arrow_color);
    EXPECT_EQ(fixture.PixelOf(connect, tip + QPoint(0, 1)), arrow_color);
    EXPECT_NE(fixture.PixelOf(connect, tip + QPoint(1, 1)), arrow_color);

    // Hot, the arrow part is framed on its own.
    QTest::mouseMove(&connect, QPoint(5, 5));
    // Four rows below the middle lies clear of the triangle, so the colour at the arrow part's
    // left edge can only be the frame's.
    EXPECT_EQ(fixture.PixelOf(connect, QPoint(arrow.left(), tip.y() + 4)), Ref(CNewToolBar::kFaceBorder));

    UINT dropped = 0;
    fixture.bar->SetDropDownHandler([&dropped](UINT id, KNewToolButton&) { dropped = id; });
    QTest::mouseClick(&connect, Qt::LeftButton, {}, tip);
    EXPECT_EQ(dropped, kNewConnect);
    EXPECT_TRUE(fixture.view->ran.empty());
    // The main part runs the command.
    QTest::mouseClick(&connect, Qt::LeftButton, {}, QPoint(8, 12));
    // (8, 12) lies in the first 24 pixels, left of the arrow part. The list holds exactly one
    // entry, so the click on the arrow ran no command.
    EXPECT_EQ(fixture.view->ran, std::vector<UINT>{kNewConnect});
}

TEST(ToolBarTest, HostedComboHidesWhileTheBarStandsVertically) {
    ToolBarFixture fixture;
    auto* combo = new QComboBox;
    // The id has to be an item of the bar's description; an unknown one such as 4711 is refused
    // further down.
    ASSERT_TRUE(fixture.bar->SetHostedControl(kConnections, combo, 300));
    QApplication::processEvents();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->width(), 300);

    // Adding a bar the frame already has moves it to the new area, which turns it vertical. The
    // layout follows when events are processed.
    fixture.frame.addToolBar(Qt::LeftToolBarArea, fixture.bar);
    QApplication::processEvents();
    ASSERT_EQ(fixture.bar->orientation(), Qt::Vertical);
    EXPECT_FALSE(combo->isVisible());
    EXPECT_TRUE(fixture.Button(kPrint).isVisible());

    fixture.frame.addToolBar(Qt::TopToolBarArea, fixture.bar);
    QApplication::processEvents();
    EXPECT_TRUE(combo->isVisible());
    // Centred on the row of buttons it stands in.
    const int button_middle = fixture.Button(kPrint).geometry().center().y();
    // center() rounds to whole pixels, so an even and an odd height can differ by one although
    // both are centred.
    EXPECT_LE(std::abs(combo->geometry().center().y() - button_middle), 1);

    // The hosted control stands in place of a button, so the id is found only through
    // GetHostedControl.
    EXPECT_EQ(fixture.bar->FindButton(kConnections), nullptr);
    EXPECT_EQ(fixture.bar->GetHostedControl(kConnections), combo);
    EXPECT_FALSE(fixture.bar->SetHostedControl(4711, new QComboBox, 100));
}

// A window that words its bars' tips, as the main window does.
class KTipFrame : public CNewFrameWnd, public IToolTipSource {
public:
    CString GetButtonToolTip(UINT id, const CString& tip_key) override {
        if (id == kPrint) {
            // An empty text leaves the wording to the bar, which then shows the tip it has for the
            // key itself.
            return {};
        }
        CString tip(u"tip of ");
        tip += tip_key;
        return tip;
    }
};

TEST(ToolBarTest, TipsAreWordedByTheWindowWhenShown) {
    // The bar's own wording "Save Session" for the key SaveSession comes from the language text,
    // so that has to be loaded before tips are asked for.
    LoadBuiltInLanguageText();
    ToolBarFixture fixture;
    auto* combo = new QComboBox;
    ASSERT_TRUE(fixture.bar->SetHostedControl(kConnections, combo, 300));
    // A window of its own words nothing: the key's tooltip part shows.
    EXPECT_EQ(fixture.bar->GetToolTipText(kSaveSession).toStdString(), "Save Session");
    EXPECT_TRUE(fixture.bar->GetToolTipText(4711).isEmpty());

    KTipFrame tip_frame;
    // Moves the bar out of the fixture's frame. tip_frame is declared later and so destroyed
    // first, and it takes the bar with it.
    tip_frame.addToolBar(fixture.bar);
    tip_frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip_frame));
    struct SCase {
        const char* name;
        QWidget* widget;
        std::string tip;
    };
    const SCase cases[] = {
        {"button", &fixture.Button(kSaveSession), "tip of SaveSession"},
        {"hosted_control", combo, "tip of SActiveConnections"},
        {"window_leaves_it", &fixture.Button(kPrint), "Print"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The event is sent straight to the widget, so the test does not depend on the hover delay
        // or on the real cursor.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), c.widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(c.widget, &help);
        EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
        // The tip is shared by the whole application, so each case ends its own before the next
        // widget is asked.
        QToolTip::hideText();
    }
}

TEST(ToolBarTest, ImageListsMaskDarkenAndRecolour) {
    CNewToolBar bar;
    ASSERT_TRUE(bar.CreateImageLists(MakeStrip()));
    // The bar was given no description, so its default image size applies: 80 pixels make five
    // images of 16.
    ASSERT_EQ(bar.GetImageCount(), 5);
    // The top-left colour is the mask.
    EXPECT_EQ(bar.GetNormalImage(0).pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(bar.GetNormalImage(0).pixelColor(5, 5), QColor(200, 0, 0));
    // Darkened: each channel * 205 / 255, rounded.
    EXPECT_EQ(bar.GetDarkImage(1).pixelColor(5, 5), QColor(0, 161, 0));
    // Disabled: (110 * grey + 145 * lightened base channel) / 256.
    const COLORREF base = MenuGradientBaseColor();
    // Moves a channel 115/255 of the way to 255: 0 becomes 115, and 255 stays 255.
    const auto lighten = [](int x) { return x + MenuMulDiv(255 - x, 115, 255); };
    // Image 2 is the blue square (0, 0, 200); the integer mean of its channels is 66.
    const int grey = 200 / 3;
    // The weights add up to 255 but the divisor is 256. With grey 66, a base channel of 255 gives
    // (7260 + 36975) / 256 = 172.
    const QColor expected((110 * grey + 145 * lighten(GetRValue(base))) / 256,
                          (110 * grey + 145 * lighten(GetGValue(base))) / 256,
                          (110 * grey + 145 * lighten(GetBValue(base))) / 256);
    EXPECT_EQ(bar.GetDisabledImage(2).pixelColor(5, 5), expected);
    EXPECT_EQ(bar.GetDisabledImage(2).pixelColor(0, 0).alpha(), 0);
    // The valid indexes are 0 to 4; the first one past them gives a null image.
    EXPECT_TRUE(bar.GetNormalImage(5).isNull());

    // A missing bitmap leaves the lists as they were.
    EXPECT_FALSE(bar.CreateImageLists(QImage()));
    EXPECT_FALSE(bar.CreateImageLists(-5));
    EXPECT_EQ(bar.GetImageCount(), 5);
}

TEST(ToolBarTest, DescriptionsParseOrSayWhichLineIsWrong) {
    // error_start is only the beginning of the message, so the wording after the line number stays
    // free. For the good case it is empty and the comparison then says nothing about the error.
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        const char16_t* error_start;
    };
    const Case cases[] = {
        {"good", kDescription, true, u""},
        {"bad_bitmap", "bitmap x\n", false, u"toolbar description, line 1:"},
        {"bad_size", "size 24 24 16\n", false, u"toolbar description, line 1:"},
        {"zero_id", "# c\n0 Key\n", false, u"toolbar description, line 2:"},
        {"missing_key", "32866\n", false, u"toolbar description, line 1:"},
        {"unknown_flag", "32866 Key sideways\n", false, u"toolbar description, line 1:"},
        {"control_without_width", "32866 Key control\n", false, u"toolbar description, line 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SToolBarDescription description;
        // A marker value: when parsing fails, the caller's description must keep what it held
        // before, not a half-read result.
        description.bitmap_id = 77;
        CString error;
        EXPECT_EQ(ParseToolBarDescription(c.text, description, error), c.ok);
        EXPECT_EQ(error.Left(static_cast<int>(std::char_traits<char16_t>::length(c.error_start))),
                  CString(c.error_start));
        if (!c.ok) {
            EXPECT_EQ(description.bitmap_id, 77);
        }
    }
    SToolBarDescription good;
    CString error;
    ASSERT_TRUE(ParseToolBarDescription(kDescription, good, error));
    ASSERT_EQ(good.buttons.size(), 6u);
    EXPECT_EQ(good.buttons[0].style, TBSTYLE_DROPDOWN);
    EXPECT_EQ(good.buttons[1].style, TBSTYLE_SEP);
    // Entry 3 is RowLimit. The separator before it counts as an entry but not as an image, hence
    // image 2.
    EXPECT_EQ(good.buttons[3].image, 2);
    EXPECT_EQ(good.buttons[5].control_width, 300);
}

TEST(ToolBarTest, EveryToolbarResourceLoads) {
    for (const int id : {128, 129, 151, 257}) {
        SCOPED_TRACE(id);
        const std::string_view text = LoadResourceText(FindResource(kResourceTypeToolBar, id));
        ASSERT_FALSE(text.empty());
        SToolBarDescription description;
        CString error;
        EXPECT_TRUE(ParseToolBarDescription(text, description, error)) << ToQString(error).toStdString();
        EXPECT_FALSE(description.buttons.empty());
        CNewToolBar bar;
        EXPECT_TRUE(bar.LoadToolBar(id));
        // Loading again replaces the buttons and their widgets.
        const qsizetype widgets = bar.findChildren<QWidget*>().size();
        EXPECT_TRUE(bar.LoadToolBar(id));
        // No events are processed between the two loads, so widgets merely waiting for deletion
        // would still be counted. The old ones must have left the bar by the time LoadToolBar
        // returns.
        EXPECT_EQ(bar.findChildren<QWidget*>().size(), widgets);
    }
    CNewToolBar bar;
    EXPECT_FALSE(bar.LoadToolBar(4711));
}
