// The query window's script views and the "Editor" settings: applied when a
// view is made, and again when WM_SETTINGS_CHANGED reaches the window's
// widgets as the application sends it after the options dialog. Format SQL
// takes the application's formatter option word through the window's host.

#include <QApplication>
#include <QFontInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_formatter.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/default_settings.h"
#include "foundation/gui/font_cache.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_message_target.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/child_frame.h"
#include "windows/tab_bar_view.h"
#include "windows/tests/query_window_fixture.h"

namespace {

// What the script view shows of the settings, and what a Tab key types.
struct SApplied {
    // In points, whichever unit the view's font was built with, so it compares directly with the
    // first number of the font setting.
    int font_points;
    bool bold;
    int tab_size;
    bool line_numbers;
    // The test writes no setting of its own for this one: it is expected on with the option word
    // 0x940 and off with 0x40.
    bool outlining;
    bool virtual_spaces;
    bool auto_indent;
    bool capitalize_keywords;
    int editor_options;
    // The whole buffer after one Tab key in an empty text: eight spaces with tab size 8 and tabs
    // not kept, "\t" with tabs kept.
    std::string tab_typed;
};

// Works on a real window over a SQLite connection. A test writes settings, opens the window or
// broadcasts the change, then lets Applied read the view back and ExpectApplied compare it with
// the wanted values.
class ScriptViewSettings : public CQueryWindowTest {
protected:
    ScriptViewSettings() : CQueryWindowTest({.folder_prefix = "tw_script_settings_"}) {
    }
    void SetUp() override {
        // A fatal failure in a called function only returns from that function, so the macro is
        // needed to end this SetUp too.
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectToSqliteFile());
    }
    // As the application does after the options dialog: every message
    // target among the window's widgets is told.
    void BroadcastSettingsChanged() {
        for (QWidget* child : m_frame->findChildren<QWidget*>()) {
            if (auto* target = dynamic_cast<KQtMessageTarget*>(child)) {
                SendMessage(target->GetHwnd(), WM_SETTINGS_CHANGED, 0, 0);
            }
        }
    }
    // Reads the settings back from the view and its buffer, not from the settings store. It
    // destroys the text: the buffer is emptied and one Tab is typed, so call it only on a view
    // whose content no longer matters.
    SApplied Applied(CEditObjView& view) {
        view.setFocus();
        // The key below goes to the window, which passes it to the widget with the focus, so
        // pending focus events have to be handled first.
        QApplication::processEvents();
        // Emptied without InitNew, which would put the buffer's own tab
        // defaults back.
        CTextBuffer& buffer = *view.GetTextBuffer();
        const int last = buffer.GetLineCount() - 1;
        // Positions are column first, then line: the range runs from the start to the end of the
        // last line. For a single empty line both ends are {0, 0}.
        buffer.DeleteText({0, 0}, {buffer.GetLineLength(last), last});
        // With the caret at column 0 and nothing selected, a Tab that types spaces fills a full
        // tab width.
        view.CollapseSelection({0, 0});
        QTest::keyClick(m_frame->window()->windowHandle(), Qt::Key_Tab);
        SApplied applied{};
        const QFont font = view.GetViewFont(0);
        // A QFont sized in points reports -1 as its pixel size, and one sized in pixels reports -1
        // as its point size, so the unit in use is found first.
        applied.font_points = font.pixelSize() > 0 ? PixelsToPoints(nullptr, font.pixelSize()) : font.pointSize();
        applied.bold = view.GetViewFont(0).weight() >= QFont::Bold;
        applied.tab_size = buffer.GetTabSize();
        applied.line_numbers = (view.GetViewFlags() & VF_LINE_NUMBERS) != 0;
        applied.outlining = (view.GetViewFlags() & VF_OUTLINING) != 0;
        applied.virtual_spaces = view.HasVirtualSpaces();
        applied.auto_indent = view.IsAutoIndent();
        applied.capitalize_keywords = (view.GetViewFlags() & VF_CAPITALIZE_KEYWORDS) != 0;
        applied.editor_options = view.GetEditorOptions();
        applied.tab_typed = U8(buffer.GetAllText());
        return applied;
    }
    // Uses EXPECT, not ASSERT, so one run shows each setting that differs; the caller's
    // SCOPED_TRACE tells which stage it was.
    static void ExpectApplied(const SApplied& got, const SApplied& want) {
        EXPECT_EQ(got.font_points, want.font_points);
        EXPECT_EQ(got.bold, want.bold);
        EXPECT_EQ(got.tab_size, want.tab_size);
        EXPECT_EQ(got.line_numbers, want.line_numbers);
        EXPECT_EQ(got.outlining, want.outlining);
        EXPECT_EQ(got.virtual_spaces, want.virtual_spaces);
        EXPECT_EQ(got.auto_indent, want.auto_indent);
        EXPECT_EQ(got.capitalize_keywords, want.capitalize_keywords);
        EXPECT_EQ(got.editor_options, want.editor_options);
        EXPECT_EQ(got.tab_typed, want.tab_typed);
    }
};

TEST_F(ScriptViewSettings, EditorSettingsReachEveryScriptViewAtCreationAndOnChange) {
    // Written before Open, because the first view takes its settings when it is made.
    WriteSetting(kEditorFont, u"14,Courier,700");
    WriteSetting(kEditorTabSize, u"8");
    WriteSetting(kEditorKeepTabs, 0);
    WriteSetting(kEditorAutoIndent, 0);
    WriteSetting(kEditorLineNumbers, 1);
    WriteSetting(kEditorVirtualSpaces, 1);
    WriteSetting(kEditorCapitalizeKeywords, 1);
    WriteSetting(kEditorOptions, 0x940);
    CChildFrame& frame = Open();
    CEditObjView* first = frame.GetActiveScriptView();
    ASSERT_NE(first, nullptr);
    const SApplied at_creation{14, true, 8, true, true, true, false, true, 0x940, std::string(8, ' ')};
    {
        SCOPED_TRACE("at creation");
        ExpectApplied(Applied(*first), at_creation);
        // The face of the default setting is a fixed-pitch one here too.
        EXPECT_TRUE(QFontInfo(first->GetViewFont(0)).fixedPitch())
            << QFontInfo(first->GetViewFont(0)).family().toStdString();
        EXPECT_FALSE(first->IsProportionalFont());
    }

    // Each value differs from the first round, so a setting the open view failed to take up again
    // shows as a mismatch.
    WriteSetting(kEditorFont, u"9,Courier,400");
    WriteSetting(kEditorTabSize, u"");
    WriteSetting(kEditorKeepTabs, 1);
    WriteSetting(kEditorAutoIndent, 1);
    WriteSetting(kEditorLineNumbers, 0);
    WriteSetting(kEditorVirtualSpaces, 0);
    WriteSetting(kEditorCapitalizeKeywords, 0);
    WriteSetting(kEditorOptions, 0x40);
    BroadcastSettingsChanged();
    const SApplied after_change{9, false, 4, false, false, false, true, false, 0x40, "\t"};
    {
        SCOPED_TRACE("after WM_SETTINGS_CHANGED");
        ExpectApplied(Applied(*first), after_change);
    }
    // No broadcast follows this tab, so it must get the changed settings from its own creation.
    CEditObjView* second = frame.NewScriptTab(CString(), -1);
    ASSERT_NE(second, nullptr);
    {
        SCOPED_TRACE("a tab made after the change");
        ExpectApplied(Applied(*second), after_change);
    }
}

TEST_F(ScriptViewSettings, FormatSqlTakesTheApplicationsFormatterFlags) {
    struct SCase {
        const char* name;
        // Empty when the host supplies no option word, which leaves the choice to the settings.
        std::optional<DWORD> flags;
        const char* expected_start;
    };
    WriteSetting(kEditorCapitalizeKeywords, 0);
    const SCase kCases[] = {
        {"application_keywords_upper", kDefaultFormatterOptions | FMT_KEYWORDS_UPPER, "SELECT"},
        {"application_keywords_lower", kDefaultFormatterOptions, "select"},
        {"no_application_reads_settings", std::nullopt, "select"},
    };
    CChildFrame& frame = Open();
    CEditObjView* view = frame.GetActiveScriptView();
    ASSERT_NE(view, nullptr);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The window stays open across the cases, so the flags have to be taken when the command
        // runs, not when the view is made.
        m_host.formatter_flags = c.flags;
        CTextBuffer& buffer = *view->GetTextBuffer();
        buffer.Clear();
        buffer.InitNew();
        STextPos end;
        // The mixed case matches neither "SELECT" nor "select", so text left unformatted fails in
        // each case.
        const std::u16string text = u"Select id From t";
        buffer.InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
        view->SelectAll();
        view->OnCommand(ID_FORMAT_SQL);
        // Searching backwards from position 0 makes this a prefix test: it gives 0 on a match and
        // npos otherwise. The layout after the first keyword is left open.
        EXPECT_EQ(U8(buffer.GetAllText()).rfind(c.expected_start, 0), 0u) << U8(buffer.GetAllText());
    }
}

} // namespace
