// The script editor in the running program: the options reach the open
// script view, Format SQL takes the application's formatter word, and saving
// offers UTF-8 for a character ANSI cannot hold and shows the script file
// filter of the settings.

#include "tests/support/program_fixture.h"

#include <QComboBox>
#include <QFileInfo>

#include <fstream>

#include "editor/script_file.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/query_script_files.h"

namespace {

using EditorProgram = CProgramTest;

TEST_F(EditorProgram, OptionsReachTheOpenScriptView) {
    WriteSetting(kEditorTabSize, u"8");
    WriteSetting(kEditorKeepTabs, 0);
    WriteSetting(kEditorLineNumbers, 0);
    App().ApplyOptions(/*refresh_frame=*/false);
    Pump();
    FocusScript();
    SetScriptText(CString());
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(ScriptText(), std::string(8, ' '));
    EXPECT_EQ(Script().GetTextBuffer()->GetTabSize(), 8);
    EXPECT_EQ(Script().GetViewFlags() & VF_LINE_NUMBERS, 0u);

    WriteSetting(kEditorTabSize, u"2");
    WriteSetting(kEditorKeepTabs, 1);
    App().ApplyOptions(/*refresh_frame=*/false);
    Pump();
    SetScriptText(CString());
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(ScriptText(), "\t");
    EXPECT_EQ(Script().GetTextBuffer()->GetTabSize(), 2);
}

TEST_F(EditorProgram, FormatSqlTakesTheApplicationsFormatterWord) {
    struct SCase {
        const char* name;
        int capitalize_keywords;
        const char* expected_start;
    };
    const SCase kCases[] = {
        {"capitalized", 1, "SELECT"},
        {"lower_case", 0, "select"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kScriptingSqlFormatter, 83074);
        WriteSetting(kEditorCapitalizeKeywords, c.capitalize_keywords);
        App().ApplyOptions(/*refresh_frame=*/false);
        FocusScript();
        SetScriptText(u"Select name From customers");
        Script().SelectAll();
        Script().OnCommand(ID_FORMAT_SQL);
        Pump();
        EXPECT_EQ(ScriptText().rfind(c.expected_start, 0), 0u) << ScriptText();
    }
}

TEST_F(EditorProgram, SaveOfACharacterAnsiCannotHoldOffersUtf8) {
    const std::string path = m_sandbox.DocumentsDir() + "/ansi.sql";
    {
        std::ofstream file(path, std::ios::binary);
        file << "SELECT 'caf\xE9'";
    }
    CEditObjView* view = Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path)));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetTextBuffer()->GetEncoding(), kScriptEncodingAnsi);
    FocusScript();
    PressKey(Qt::Key_End, Qt::ControlModifier);
    Script().InsertText(CString(u" \u2192"));
    m_boxes.clear();
    m_box_answer = IDYES;
    EXPECT_TRUE(Script().SaveScript(/*save_as=*/false, /*silent=*/false));
    ASSERT_EQ(m_boxes.size(), 2u) << "the save question, then the encoding offer";
    EXPECT_NE(Utf16ToUtf8(m_boxes[1].View()).find("UTF-8"), std::string::npos);
    EXPECT_EQ(ReadBytes(path), "SELECT 'caf\xC3\xA9' \xE2\x86\x92");
    EXPECT_FALSE(Script().GetTextBuffer()->IsModified());
}

// A script opened, edited at its start and saved with Ctrl+S keeps its
// encoding, its line ends, its NULs and its final line break (or none).
TEST_F(EditorProgram, CtrlSKeepsTheFilesEncodingLineEndsAndFinalBreak) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        std::string typed; // "--" in the file's encoding
        std::size_t signature;
    };
    const Case kCases[] = {
        {"lf_no_final_break_with_nul", "SELECT '\0';\nGO"s, "--", 0},
        {"cr_final_break", "SELECT 1;\rGO\r", "--", 0},
        {"utf16be_crlf_final_break", "\xFE\xFF\0S\0\r\0\n\0G\0\r\0\n"s, "\0-\0-"s, 2},
        {"utf16le_lf", "\xFF\xFES\0\n\0G\0"s, "-\0-\0"s, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_sandbox.DocumentsDir() + "/" + c.name + ".sql";
        {
            std::ofstream file(path, std::ios::binary);
            file << c.bytes;
        }
        m_boxes.clear();
        ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
        FocusScript();
        PressKey(Qt::Key_Home, Qt::ControlModifier);
        TypeText("--");
        PressKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(Script().GetTextBuffer()->IsModified());
        EXPECT_EQ(ReadBytes(path), c.bytes.substr(0, c.signature) + c.typed + c.bytes.substr(c.signature));
        EXPECT_TRUE(m_boxes.empty());
    }
}

// A file of mixed line ends keeps each line's own break: opening it has
// nothing to say, and an edit and Ctrl+S change only what was typed.
TEST_F(EditorProgram, AFileWithMixedLineEndsOpensWithoutABoxAndSavesAsItWas) {
    const std::string path = m_sandbox.DocumentsDir() + "/mixed.sql";
    {
        std::ofstream file(path, std::ios::binary);
        file << "SELECT 1;\nSELECT 2;\r\nGO\n";
    }
    m_boxes.clear();
    ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(Utf8ToUtf16(path))), nullptr);
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    EXPECT_EQ(ReadBytes(path), "SELECT 1;\nSELECT 2;\r\nGO\n") << "opening changes nothing";
    FocusScript();
    TypeText("--");
    PressKey(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(path), "--SELECT 1;\nSELECT 2;\r\nGO\n");
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
}

TEST_F(EditorProgram, SaveAsShowsTheScriptFileFilterOfTheSettings) {
    WriteSetting(kGeneralScriptFileExt, u"Script (*.sql)=*.sql|Text (*.txt)=*.txt");
    App().ApplyOptions(/*refresh_frame=*/false);
    FocusScript();
    SetScriptText(u"SELECT 1");
    const std::string folder = m_sandbox.DocumentsDir();
    QStringList filters;
    QString suffix;
    int encoding = -1;
    KFileDialog::SetExecHookForTesting([&](KFileDialog& dialog) {
        filters = dialog.nameFilters();
        suffix = dialog.defaultSuffix();
        encoding = dialog.GetEncodingList()->currentIndex();
        dialog.selectFile(QString::fromStdString(folder + "/saved"));
        return int(QDialog::Accepted);
    });
    const bool saved = Script().SaveScript(/*save_as=*/true, /*silent=*/false);
    KFileDialog::SetExecHookForTesting(nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Script (*.sql)"), QStringLiteral("Text (*.txt)")}));
    EXPECT_EQ(suffix, QStringLiteral("sql"));
    EXPECT_EQ(encoding, Script().GetTextBuffer()->GetEncoding());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + "/saved.sql")));
    // The query window's folder follows the file.
    EXPECT_EQ(QFileInfo(QString::fromUtf16(ActiveChild()->GetOwnCurrentDir().GetString())).canonicalFilePath(),
              QFileInfo(QString::fromStdString(folder)).canonicalFilePath());
}

// A new script is a Linux text file: its lines end with LF alone.
TEST_F(EditorProgram, ANewScriptIsSavedWithLfLineEnds) {
    FocusScript();
    SetScriptText(u"SELECT 1\r\nSELECT 2");
    const std::string path = m_sandbox.DocumentsDir() + "/new_script.sql";
    KFileDialog::SetExecHookForTesting([&](KFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(path));
        return int(QDialog::Accepted);
    });
    const bool saved = Script().SaveScript(/*save_as=*/true, /*silent=*/false);
    KFileDialog::SetExecHookForTesting(nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadBytes(path), "SELECT 1\nSELECT 2");
}

// A new script's Save As proposes the file it becomes: its title with the
// script suffix, listed under the script filter, in the documents folder
// when the settings name no script folder (the portable run folder's).
TEST_F(EditorProgram, SaveAsOfANewScriptProposesAScriptFileInTheDocuments) {
    CEditObjView* view = Query().NewScriptTab(CString(), -1);
    ASSERT_NE(view, nullptr);
    const std::string title = U8(view->GetTextBuffer()->GetTitle());
    ASSERT_EQ(title.rfind("Script ", 0), 0u) << title;
    QStringList chosen;
    QString filter;
    QString folder;
    KFileDialog::SetExecHookForTesting([&](KFileDialog& dialog) {
        chosen = dialog.selectedFiles();
        filter = dialog.selectedNameFilter();
        folder = dialog.directory().absolutePath();
        return int(QDialog::Rejected);
    });
    view->SaveScript(/*save_as=*/true, /*silent=*/false);
    KFileDialog::SetExecHookForTesting(nullptr);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(QFileInfo(chosen[0]).fileName().toStdString(), title + ".sql");
    EXPECT_TRUE(filter.contains(QStringLiteral("*.sql"))) << filter.toStdString();
    EXPECT_EQ(QFileInfo(folder).canonicalFilePath(),
              QFileInfo(QString::fromStdString(m_sandbox.DocumentsDir())).canonicalFilePath());
}

} // namespace
