// The registry of control names, the markup reader on good and bad input,
// the sample markup built in a host and used with the mouse, and the edit
// box's native edit.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dui/buttons.h"
#include "dui/combo.h"
#include "dui/edit.h"
#include "dui/host_wnd.h"
#include "dui/list.h"
#include "dui/list_box.h"
#include "dui/markup.h"
#include "dui/registry.h"
#include "dui/tool_bar.h"
#include "foundation/gui/ui_resources.h"

namespace {

// Records each notification in two parallel lists, so codes[i] belongs to senders[i] as long as
// both are cleared together. The senders are plain pointers and are not owned.
class KSampleNotes : public INotifyListenerUI {
public:
    void OnNotify(const TNotifyUI& msg) override {
        codes.push_back(msg.code);
        senders.push_back(msg.pSender);
    }
    std::vector<int> codes;
    std::vector<CControlUI*> senders;
};

// Lets queued closes and deferred deletes run.
void Settle() {
    // Runs several rounds because handling one event may post another, such as a close that leads
    // to a deferred delete.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        // processEvents does not by itself carry out deferred deletes posted at this loop level,
        // so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class RegistryTest : public ::testing::Test {
protected:
    // Fonts and images are loaded once for the suite. SampleTest inherits this set-up.
    static void SetUpTestSuite() {
        InitUiFonts();
        LoadToolbarImages();
    }
};

// True for derived classes as well. Where a test must rule those out, it adds a negative check or
// compares typeid.
template <typename T> bool Is(CControlUI* control) {
    return dynamic_cast<T*>(control) != nullptr;
}

TEST_F(RegistryTest, EveryNameMakesItsClass) {
    struct SCase {
        const char16_t* name;
        std::function<bool(CControlUI*)> is;
    };
    // Must list every registered name, because the size comparison below fails as soon as a class
    // is registered without a row here. The lambdas mark classes for which a derived class would
    // also pass a dynamic_cast.
    const SCase cases[] = {
        {u"Button", [](CControlUI* c) { return Is<CButtonUI>(c) && !Is<CToolButtonUI>(c); }},
        {u"Combo", Is<CComboUI>},
        {u"ComboBox", Is<CComboBoxUI>},
        {u"Edit", Is<CEditUI>},
        {u"HorizontalLayout", [](CControlUI* c) { return typeid(*c) == typeid(CHorizontalLayoutUI); }},
        {u"List", Is<CListUI>},
        {u"ListHeader", Is<CListHeaderUI>},
        {u"ListHeaderItem", Is<CListHeaderItemUI>},
        {u"ListLabelElement", [](CControlUI* c) { return typeid(*c) == typeid(CListLabelElementUI); }},
        {u"ListTextElement", Is<CListTextElementUI>},
        {u"ListBox", Is<CListBoxUI>},
        {u"Toolbar", Is<CToolbarUI>},
        {u"ToolbarButton", Is<CToolButtonUI>},
        {u"ToolbarGripper", Is<CToolGripperUI>},
        {u"ToolbarSeparator", Is<CToolSeparatorUI>},
        {u"Statusbar", Is<CStatusbarUI>},
        {u"VerticalLayout", [](CControlUI* c) { return typeid(*c) == typeid(CVerticalLayoutUI); }},
    };
    EXPECT_EQ(GetControlRegistry().size(), std::size(cases));
    CVerticalLayoutUI parent(nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        CControlUI* control = CreateControlByName(c.name, &parent);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(c.is(control));
        // The factory only hands the parent pointer on. The control was not added to the parent's
        // children by this test, so it is released by hand.
        EXPECT_EQ(control->GetParent(), &parent);
        CControlUI::ReleaseControl(control);
    }
    EXPECT_EQ(CreateControlByName(u"button", nullptr), nullptr) << "names compare with case";
    EXPECT_EQ(CreateControlByName(u"Dialog", nullptr), nullptr);
    EXPECT_EQ(CreateControlByName(u"", nullptr), nullptr);
}

TEST_F(RegistryTest, ASecondRegistrationReplacesTheFactory) {
    // Takes a copy, not a reference into the map, because the entry is about to be overwritten and
    // has to be put back for the tests that follow.
    const UiControlFactory original = GetControlRegistry().at(u"Button");
    RegisterControlClass(u"Button", [](CControlUI* parent) -> CControlUI* { return new CEditUI(parent); });
    CControlUI* made = CreateControlByName(u"Button", nullptr);
    EXPECT_TRUE(Is<CEditUI>(made));
    CControlUI::ReleaseControl(made);
    RegisterControlClass(u"Button", original);
    // Replacing keeps the entry count: registering Button twice more still leaves the 17 names.
    EXPECT_EQ(GetControlRegistry().size(), 17u);
}

TEST_F(RegistryTest, MarkupReaderRefusesMalformedInputWithAPlace) {
    struct SCase {
        const char* name;
        const char16_t* markup;
        const char16_t* error_start;
    };
    // Only the start of each message is compared, since the place where reading stopped follows
    // it. Each row breaks one rule of the syntax or of the top element.
    const SCase cases[] = {
        {"empty", u"", u"no element"},
        {"only_text", u"hello", u"no element"},
        {"unterminated_tag", u"<VerticalLayout name=\"a\"", u"unterminated tag"},
        {"missing_quote", u"<VerticalLayout name=a />", u"a quoted value"},
        {"missing_equals", u"<VerticalLayout name \"a\" />", u"'=' was expected"},
        {"unterminated_value", u"<VerticalLayout name=\"a />", u"unterminated attribute"},
        {"wrong_closing_tag", u"<VerticalLayout><Button></Edit></VerticalLayout>", u"the closing tag"},
        {"unterminated_element", u"<VerticalLayout><Button />", u"unterminated element"},
        {"second_top_element", u"<Button /><Button />", u"text after the top element"},
        {"unterminated_comment", u"<!-- <Button />", u"unterminated comment"},
        {"unknown_top_element", u"<Window />", u"the top element makes no control"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SMarkupResult result = BuildFromMarkup(c.markup);
        EXPECT_EQ(result.root, nullptr);
        EXPECT_TRUE(result.error.View().starts_with(c.error_start)) << QString::fromUtf16(result.error).toStdString();
        // Find answers -1 when the text does not occur, so any other value shows that the message
        // names an offset.
        EXPECT_NE(result.error.Find(u"at offset"), -1);
    }
    std::u16string deep;
    // None of the 1000 elements is closed, yet the error must be about depth and not about a
    // missing end. The limit therefore has to apply while descending, before the input runs out.
    for (int level = 0; level < 1000; ++level) {
        deep += u"<VerticalLayout>";
    }
    const SMarkupResult nested = BuildFromMarkup(deep);
    EXPECT_EQ(nested.root, nullptr);
    EXPECT_TRUE(nested.error.View().starts_with(u"elements nested too deep"));
}

TEST_F(RegistryTest, MarkupReaderDecodesValuesAndSkipsUnknownElements) {
    // A value of 500 characters has to come back whole, without being cut to some shorter length.
    const std::u16string long_name(500, u'n');
    // Mixes both quote styles. Inside one style the other may stand bare, and the button text also
    // holds a raw bracket and an ampersand followed by a blank, which must survive as they are.
    const std::u16string markup =
        u"<?xml version='1.0'?><!-- a comment -->\n<HorizontalLayout name='O&apos;Brien &amp; &lt;Ünï&gt;'>"
        u"<Button text=\"<b>bold</b> & 'quoted'\" tooltip='say \"hi\"'/>"
        u"<Gadget><Button name='lost'/></Gadget>"
        u"<Edit name='" +
        long_name + u"'></Edit></HorizontalLayout>";
    const SMarkupResult result = BuildFromMarkup(markup);
    ASSERT_NE(result.root, nullptr) << QString::fromUtf16(result.error).toStdString();
    // The unchecked cast relies on the top element being a HorizontalLayout.
    auto* row = static_cast<CHorizontalLayoutUI*>(result.root);
    EXPECT_EQ(row->GetName().View(), u"O'Brien & <Ünï>");
    ASSERT_EQ(row->GetCount(), 2) << "the unknown element and its children make nothing";
    EXPECT_EQ(row->GetItemAt(0)->GetText().View(), u"<b>bold</b> & 'quoted'");
    EXPECT_EQ(row->GetItemAt(0)->GetToolTip().View(), u"say \"hi\"");
    EXPECT_EQ(row->GetItemAt(1)->GetName().View(), long_name);
    // Only the outer unknown name is reported. The Button inside it is a known class but is
    // skipped with its parent and not listed.
    ASSERT_EQ(result.unknown.size(), 1u);
    EXPECT_EQ(result.unknown[0].View(), u"Gadget");
    // No manager has taken this tree, so the test releases the root itself.
    CControlUI::ReleaseControl(result.root);
}

// Every prefix of the sample, and the sample with one character changed at
// each place, either builds a tree or says what is wrong: never both, never
// neither.
TEST_F(RegistryTest, CutAndDamagedSamplesBuildOrFailCleanly) {
    const std::u16string_view sample(SampleMarkup);
    const char16_t replacements[] = {u'<', u'>', u'"', u'/', u'=', u' ', u'\0'};
    int built = 0;
    auto check = [&built](std::u16string_view markup) {
        const SMarkupResult result = BuildFromMarkup(markup);
        // The two flags must differ. A built tree gives false and true, a failure gives true and
        // false; a tree with an error, or neither, would make them equal.
        EXPECT_NE(result.root == nullptr, result.error.IsEmpty())
            << QString::fromUtf16(markup.data(), static_cast<qsizetype>(markup.size())).toStdString();
        built += result.root != nullptr ? 1 : 0;
        CControlUI::ReleaseControl(result.root);
    };
    // Goes up to and including the full length, so the last round checks the whole sample.
    for (size_t length = 0; length <= sample.size(); ++length) {
        check(sample.substr(0, length));
    }
    // Only every third place is changed. As 3 and 7 share no factor, the seven characters still
    // all get their turn: places 0, 3, 6 and 9 take entries 0, 3, 6 and 2.
    for (size_t pos = 0; pos < sample.size(); pos += 3) {
        std::u16string damaged(sample);
        damaged[pos] = replacements[pos % std::size(replacements)];
        check(damaged);
    }
    // The uncut sample accounts for one build, so at least one cut or changed copy has to build
    // too.
    EXPECT_GT(built, 1) << "the whole sample and harmless changes build";
}

// The sample in a host: the dialog's tool bar, a click on B1, the drop-down
// opened, an item chosen, and a click outside that closes it.
class SampleTest : public RegistryTest {
protected:
    // The order matters: the tree is attached before the window is shown, and the layout runs
    // last, because the tests click at positions taken from it. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_NE(m_host.CreateHost(520, 120), nullptr);
        const SMarkupResult result = BuildFromMarkup(SampleMarkup);
        ASSERT_NE(result.root, nullptr) << QString::fromUtf16(result.error).toStdString();
        ASSERT_TRUE(result.unknown.empty());
        m_host.GetManager().AttachRoot(result.root);
        m_host.GetManager().AddNotifier(&m_notes);
        m_host.GetHWND()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.GetHWND()));
        m_host.GetManager().UpdateLayout();
    }
    CControlUI* Find(const char16_t* name) {
        // The callback is a plain function pointer and cannot capture, so the wanted name travels
        // through the void pointer. The struct lives on the stack, which is enough because the
        // search ends before Find returns.
        struct SFind {
            const char16_t* name;
        } find{name};
        return m_host.GetManager().GetRoot()->FindControl(
            [](CControlUI* control, void* data) -> CControlUI* {
                return control->GetName().View() == static_cast<SFind*>(data)->name ? control : nullptr;
            },
            &find, 0);
    }
    QPoint Centre(CControlUI* control) {
        // Control positions serve directly as points in the host widget. They mean something only
        // after UpdateLayout; a control from 10 to 30 gives 20.
        const RECT& pos = control->GetPos();
        return QPoint((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
    }

    CUiHostWnd m_host;
    KSampleNotes m_notes;
};

TEST_F(SampleTest, BuildsTheToolbarThroughTheRegistry) {
    auto* dialog = static_cast<CContainerUI*>(m_host.GetManager().GetRoot());
    EXPECT_EQ(dialog->GetText().View(), u"AppUI");
    ASSERT_EQ(dialog->GetCount(), 1);
    auto* toolbar = dynamic_cast<CToolbarUI*>(dialog->GetItemAt(0));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetCount(), 10);
    EXPECT_EQ(toolbar->GetPos().bottom - toolbar->GetPos().top, 20);
    auto* drop_down = dynamic_cast<CComboBoxUI*>(Find(u"DropDown"));
    ASSERT_NE(drop_down, nullptr);
    EXPECT_EQ(drop_down->GetListBox().GetCount(), 8);
    // The stored text keeps its pretty-text tags; they are not resolved when the markup is read.
    EXPECT_EQ(drop_down->GetListBox().GetItem(7)->GetText().View(), u"<i A2> <f 0> item 01");
    EXPECT_EQ(toolbar->GetItemAt(9)->GetText().View(), u"<");
    EXPECT_EQ(Find(u"B1")->GetToolTip().View(), u"On element and very long text here to display");
}

TEST_F(SampleTest, ClickingB1AndUsingTheDropDown) {
    CControlUI* b1 = Find(u"B1");
    QTest::mouseMove(m_host.GetHWND(), Centre(b1));
    QTest::mouseClick(m_host.GetHWND(), Qt::LeftButton, {}, Centre(b1));
    // Compares the whole list, so a second click or any other notification would fail as well.
    ASSERT_EQ(m_notes.codes, std::vector<int>{UINOTIFY_CLICK});
    EXPECT_EQ(m_notes.senders[0], b1);

    auto* drop_down = static_cast<CComboBoxUI*>(Find(u"DropDown"));
    // Only the codes are cleared. The senders still begin with B1, so from here on the two lists
    // no longer match by index.
    m_notes.codes.clear();
    QTest::mouseClick(m_host.GetHWND(), Qt::LeftButton, {}, Centre(drop_down));
    ASSERT_TRUE(drop_down->GetPopup().IsOpen());
    EXPECT_EQ(m_notes.codes, std::vector<int>{UINOTIFY_DROPDOWN});
    QWidget* popup = drop_down->GetPopup().GetHWND();
    const int row = drop_down->GetListBox().GetItemHeight();
    // Aims at the middle of the third row: with rows of 18 pixels, 36 + 9 = 45, which is index 2.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(20, row * 2 + row / 2));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(drop_down->GetListBox().GetCurSel(), 2);
    // Looks only at the last code, so other notifications may come before the selection change.
    EXPECT_EQ(m_notes.codes.back(), UINOTIFY_SELCHANGED);

    QTest::mouseClick(m_host.GetHWND(), Qt::LeftButton, {}, Centre(drop_down));
    ASSERT_TRUE(popup->isVisible());
    // This point lies in the 520 by 120 host, below the 20-pixel tool bar.
    QTest::mouseClick(m_host.GetHWND(), Qt::LeftButton, {}, QPoint(250, 100));
    EXPECT_FALSE(popup->isVisible()) << "a click outside closes it";
    EXPECT_EQ(drop_down->GetListBox().GetCurSel(), 2) << "and chooses nothing";
}

TEST_F(SampleTest, TheEditTypesThroughANativeEditAndTabLeavesIt) {
    // Finds the edit by position, as item 7 of the tool bar. Adding an item before it in the
    // sample would shift this index.
    auto* edit = dynamic_cast<CEditUI*>(
        static_cast<CContainerUI*>(static_cast<CContainerUI*>(m_host.GetManager().GetRoot())->GetItemAt(0))
            ->GetItemAt(7));
    ASSERT_NE(edit, nullptr);
    // A widget gets keyboard focus only in the active window, so the host is activated before the
    // edit is focused.
    QApplication::setActiveWindow(m_host.GetHWND());
    edit->SetFocus();
    ASSERT_NE(edit->GetNativeEdit(), nullptr);
    auto* native = qobject_cast<QLineEdit*>(edit->GetNativeEdit()->GetHWND());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->parentWidget(), m_host.GetHWND());
    m_notes.codes.clear();
    QTest::keyClicks(native, QStringLiteral("ab"));
    // The umlaut is sent as a hand-made key event with key code 0, so only its text carries the
    // character.
    QKeyEvent umlaut(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("Ü"));
    QApplication::sendEvent(native, &umlaut);
    EXPECT_EQ(edit->GetText().View(), u"abÜ");
    // One notification for each of the three typed characters.
    EXPECT_EQ(std::count(m_notes.codes.begin(), m_notes.codes.end(), UINOTIFY_TEXTCHANGED), 3);

    // Resizing the host ends the editing; focusing the box again reopens it.
    m_host.GetHWND()->resize(530, 120);
    Settle();
    EXPECT_EQ(edit->GetNativeEdit(), nullptr) << "a resize closes the native edit";
    // The text belongs to the control and outlives the native edit that was used to type it.
    EXPECT_EQ(edit->GetText().View(), u"abÜ");
    edit->SetFocus();
    ASSERT_NE(edit->GetNativeEdit(), nullptr);
    // The earlier pointer belonged to the edit that has been closed, so it is fetched anew.
    native = qobject_cast<QLineEdit*>(edit->GetNativeEdit()->GetHWND());
    EXPECT_EQ(native->text(), QStringLiteral("abÜ"));
    EXPECT_EQ(native->selectedText(), QStringLiteral("abÜ")) << "the whole text is selected";

    QTest::keyClick(native, Qt::Key_Tab);
    // Closing is not finished when the key event returns; the queued work has to run before the
    // checks.
    Settle();
    EXPECT_EQ(edit->GetNativeEdit(), nullptr) << "the native edit closes with the focus";
    EXPECT_NE(m_host.GetManager().GetFocus(), edit);
    EXPECT_EQ(m_host.GetManager().GetFocus(), Find(u"DropDown")) << "the next tab stop";
    EXPECT_EQ(edit->GetText().View(), u"abÜ");
}

} // namespace
