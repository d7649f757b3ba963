// The script view's Format SQL options and its saving: an encoding that cannot
// hold the text, and the Save As dialog (driven through KFileDialog's hook).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>

#include <memory>
#include <optional>
#include <string>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_formatter.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/script_file.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

// Answers as the query window would, and records what the view told it.
struct SViewHost : IScriptViewHost {
    // Asked for at format time, so a test can change formatter_flags between two commands without
    // attaching the host again.
    DWORD GetFormatterFlags() override {
        return formatter_flags;
    }
    CString GetScriptFileFilter() override {
        return filter;
    }
    CString GetScriptFolder() override {
        return folder;
    }
    void OnScriptSavedAs(const CString& path) override {
        // Kept as UTF-8 so that a test can turn it into a QString and compare it with the target
        // path.
        saved_as = U8(path);
    }
    DWORD formatter_flags = kDefaultFormatterOptions;
    // Label and pattern pairs separated by bars and closed by a double bar. The Save As test
    // expects them back as two Qt name filters, with the semicolons between patterns turned into
    // spaces.
    CString filter = u"Script (*.sql,*.qry)|*.sql;*.qry|Text (*.txt)|*.txt||";
    CString folder;
    std::string saved_as;
};

// Runs in place of the Save As dialog: records what it shows, then answers.
class KSaveAsHookScope {
public:
    // The hook is static state of KFileDialog, so it applies to whichever dialog the view opens
    // while this scope lives.
    explicit KSaveAsHookScope(KFileDialog::ExecHook hook) {
        KFileDialog::SetExecHookForTesting(std::move(hook));
    }
    // Clears the hook instead of putting an earlier one back: a second scope replaces the first,
    // and once either ends no hook is set.
    ~KSaveAsHookScope() {
        KFileDialog::SetExecHookForTesting(nullptr);
    }
    // A copy's destructor would clear the hook while the other scope still counts on it.
    KSaveAsHookScope(const KSaveAsHookScope&) = delete;
    KSaveAsHookScope& operator=(const KSaveAsHookScope&) = delete;
};

// Gives each test a fresh view on an empty buffer, with its own temporary folder, settings and
// recording host. The view runs without a connection and takes the PostgreSQL dialect through a
// callback.
class ScriptViewSaveFormat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        // Built here because it needs the folder's root, and before the view, so that the view's
        // whole life falls inside the sandbox.
        m_store.emplace(m_folder.Root());
        m_dialect = CreateScriptor(DBMS_POSTGRESQL);
        m_view = std::make_unique<CEditObjView>();
        // The callback reads m_dialect at each call, so the fixture keeps ownership and must
        // outlive the view's use of it.
        m_view->SetConnection(nullptr, [this]() { return m_dialect.get(); });
        m_view->SetHost(&m_host);
        m_view->ConnectBuffer();
        m_view->resize(500, 300);
    }
    void TearDown() override {
        // The view goes first: it still points at the host and the dialect, and must not outlive
        // the settings sandbox.
        m_view.reset();
        m_store.reset();
    }
    // Appends at the end of the last line by inserting into the buffer directly, with no key
    // events. Repeated calls therefore continue the text, wherever the caret stands.
    void Type(std::u16string_view text) {
        STextPos end;
        CTextBuffer& buffer = *m_view->GetTextBuffer();
        const int last = buffer.GetLineCount() - 1;
        buffer.InsertText(last, buffer.GetLineLength(last), 0, text.data(), static_cast<int>(text.size()), end);
    }

    STempFolder m_folder{"tw_script_save_"};
    std::optional<SSettingsSandbox> m_store;
    std::unique_ptr<CSQLScriptor> m_dialect;
    SViewHost m_host;
    std::unique_ptr<CEditObjView> m_view;
};

// Formats the same mixed-case statement twice, with option words that differ in the keyword case
// bit alone. Since "Select" is neither upper nor lower case, both rows need the formatter to
// change the text.
TEST_F(ScriptViewSaveFormat, FormatSqlTakesTheHostsOptionWord) {
    struct SCase {
        const char* name;
        DWORD flags;
        const char* expected_start;
    };
    const SCase kCases[] = {
        {"keywords_upper", kDefaultFormatterOptions | FMT_KEYWORDS_UPPER, "SELECT"},
        {"keywords_lower", kDefaultFormatterOptions & ~FMT_KEYWORDS_UPPER, "select"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_host.formatter_flags = c.flags;
        // Starts the row from an empty buffer; otherwise Type would append to the statement
        // formatted in the row before.
        m_view->GetTextBuffer()->Clear();
        m_view->GetTextBuffer()->InitNew();
        Type(u"Select a, b From t Where a = 1");
        m_view->SelectAll();
        ASSERT_TRUE(m_view->OnCommand(ID_FORMAT_SQL));
        const std::string text = U8(m_view->GetTextBuffer()->GetAllText());
        // rfind with position 0 can match at index 0 only, which makes this a "starts with" check.
        EXPECT_EQ(text.rfind(c.expected_start, 0), 0u) << text;
        EXPECT_NE(text.find(c.flags & FMT_KEYWORDS_UPPER ? "FROM" : "from"), std::string::npos) << text;
    }
}

// With no host to ask, the view has to build its options from the stored settings; "Select"
// turning into "SELECT" shows that it did.
TEST_F(ScriptViewSaveFormat, FormatSqlWithoutHostReadsTheEditorSettings) {
    m_view->SetHost(nullptr);
    WriteSetting(kScriptingSqlFormatter, static_cast<int>(kDefaultFormatterOptions));
    WriteSetting(kEditorCapitalizeKeywords, 1);
    Type(u"Select a From t");
    m_view->SelectAll();
    m_view->OnCommand(ID_FORMAT_SQL);
    EXPECT_EQ(U8(m_view->GetTextBuffer()->GetAllText()).rfind("SELECT", 0), 0u);
}

// A script read as ANSI gets a character Windows-1252 cannot hold. Save offers
// UTF-8; each answer keeps the text whole.
TEST_F(ScriptViewSaveFormat, SaveOfAnUnrepresentableCharacterOffersUtf8) {
    // The byte E9 is "é" in Windows-1252. Followed by a quote it is not valid UTF-8, so the file
    // cannot pass for a UTF-8 script.
    const std::string ansi = "SELECT 'caf\xE9'";
    struct SCase {
        const char* name;
        int answer;
        bool saved;
        std::string file_after;
    };
    // After Yes, "é" becomes the two bytes C3 A9 and the typed arrow the three bytes E2 86 92;
    // after Cancel the file keeps its single E9.
    const SCase kCases[] = {
        {"yes_saves_utf8", IDYES, true, "SELECT 'caf\xC3\xA9' \xE2\x86\x92 1"},
        {"cancel_keeps_file_and_text", IDCANCEL, false, ansi},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.Native(std::string(c.name) + ".sql");
        WriteBytes(path, ansi);
        ASSERT_TRUE(m_view->LoadScript(CString(Utf8ToUtf16(path))));
        // The offer depends on this: a buffer already in UTF-8 could hold the arrow and would have
        // nothing to ask.
        ASSERT_EQ(m_view->GetTextBuffer()->GetEncoding(), kScriptEncodingAnsi);
        Type(u" \u2192 1");
        std::vector<std::string> boxes;
        KMessageBoxHookScope hook([&](const SMessageBoxRequest& request) {
            boxes.push_back(U8(request.text));
            return c.answer;
        });
        // The question comes up even though silent is true, and the result says whether the file
        // was written.
        EXPECT_EQ(m_view->SaveScript(/*save_as=*/false, /*silent=*/true), c.saved);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("UTF-8"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("line 1"), std::string::npos) << boxes[0];
        EXPECT_EQ(ReadBytes(path), c.file_after);
        EXPECT_EQ(U8(m_view->GetTextBuffer()->GetAllText()), "SELECT 'caf\xC3\xA9' \xE2\x86\x92 1");
        // A cancelled save must leave the buffer marked as modified and still ANSI, so the typed
        // text is not taken for saved.
        EXPECT_EQ(m_view->GetTextBuffer()->IsModified(), !c.saved);
        EXPECT_EQ(U8(m_view->GetEncodingPaneText()), c.saved ? "UTF-8" : "ANSI");
    }
}

// No to the offer: Save As opens with UTF-8 chosen, and the encoding the user
// takes there (UTF-8 with signature) is written under the new name.
TEST_F(ScriptViewSaveFormat, DecliningUtf8LeadsToSaveAsWithTheEncodingList) {
    const std::string path = m_folder.Native("old.sql");
    WriteBytes(path, "SELECT 'caf\xE9'");
    ASSERT_TRUE(m_view->LoadScript(CString(Utf8ToUtf16(path))));
    Type(u" -- \u03A9");
    // Both values start out as the opposite of what is expected, so the checks fail if the dialog
    // never opens.
    int shown_encoding = -1;
    bool ansi_offered = true;
    KSaveAsHookScope dialog([&](KFileDialog& box) {
        shown_encoding = box.GetEncodingList()->currentIndex();
        const auto* model = qobject_cast<QStandardItemModel*>(box.GetEncodingList()->model());
        // The encoding constants double as row numbers in the list. A model of another type counts
        // as "offered", which fails the check below instead of dereferencing null.
        ansi_offered = model == nullptr || model->item(kScriptEncodingAnsi)->isEnabled();
        // Picked without a suffix; the file is looked for as "new.sql", so the default suffix has
        // to be added on the way.
        box.selectFile(QString::fromStdString(m_folder.Native("new")));
        box.GetEncodingList()->setCurrentIndex(kScriptEncodingUtf8Bom);
        return int(QDialog::Accepted);
    });
    KMessageBoxHookScope boxes([](const SMessageBoxRequest&) { return IDNO; });
    // Answering No does not make the save fail: the accepted dialog completes it, hence true.
    EXPECT_TRUE(m_view->SaveScript(/*save_as=*/false, /*silent=*/true));
    EXPECT_EQ(shown_encoding, kScriptEncodingUtf8);
    EXPECT_FALSE(ansi_offered);
    EXPECT_EQ(ReadBytes(path), "SELECT 'caf\xE9'");
    // EF BB BF is the signature, C3 A9 is "é" and CE A9 the typed omega.
    EXPECT_EQ(ReadBytes(m_folder.Native("new.sql")), "\xEF\xBB\xBFSELECT 'caf\xC3\xA9' -- \xCE\xA9");
    EXPECT_EQ(U8(m_view->GetTextBuffer()->GetTitle()), "new.sql");
}

// Checks what the dialog is given before the user acts, then that the choices made in it reach the
// file, the host and the buffer's title.
TEST_F(ScriptViewSaveFormat, SaveAsDialogCarriesFilterSuffixEncodingAndFolder) {
    m_host.folder = CString(Utf8ToUtf16(m_folder.Root()));
    m_view->GetTextBuffer()->SetTitle(u"Script 3");
    m_view->GetTextBuffer()->SetEncoding(kScriptEncodingUtf8);
    Type(u"SELECT 2");
    QStringList filters;
    QString suffix;
    QString directory;
    int shown_encoding = -1;
    bool ansi_offered = false;
    KSaveAsHookScope dialog([&](KFileDialog& box) {
        // The text is plain ASCII, so ANSI must stay enabled here, unlike in the test above where
        // the omega rules it out.
        ansi_offered = qobject_cast<QStandardItemModel*>(box.GetEncodingList()->model())->item(0)->isEnabled();
        filters = box.nameFilters();
        suffix = box.defaultSuffix();
        directory = box.directory().absolutePath();
        shown_encoding = box.GetEncodingList()->currentIndex();
        box.selectFile(QStringLiteral("picked"));
        box.GetEncodingList()->setCurrentIndex(kScriptEncodingUtf16Le);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(m_view->SaveScript(/*save_as=*/true, /*silent=*/false));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Script (*.sql *.qry)"), QStringLiteral("Text (*.txt)")}));
    EXPECT_EQ(suffix, QStringLiteral("sql"));
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(directory).canonicalFilePath(),
              QFileInfo(QString::fromStdString(m_folder.Root())).canonicalFilePath());
    EXPECT_EQ(shown_encoding, kScriptEncodingUtf8);
    EXPECT_TRUE(ansi_offered);
    const std::string target = m_folder.Native("picked.sql");
    // Two signature bytes and eight characters of two bytes make 18. The length is passed because
    // the text holds NULs, and the literal is split before the 2 because "\02" would be read as
    // one octal escape.
    EXPECT_EQ(ReadBytes(target), std::string("\xFF\xFES\0E\0L\0E\0C\0T\0 \0"
                                             "2\0",
                                             18));
    EXPECT_EQ(QFileInfo(QString::fromStdString(m_host.saved_as)).canonicalFilePath(),
              QFileInfo(QString::fromStdString(target)).canonicalFilePath());
    EXPECT_EQ(U8(m_view->GetTextBuffer()->GetTitle()), "picked.sql");
    EXPECT_FALSE(m_view->GetTextBuffer()->IsModified());

    // Cancelling the dialog writes nothing and keeps the script as it was.
    Type(u";");
    // Takes over from the accepting hook above, which is still in scope.
    KSaveAsHookScope cancel([](KFileDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(m_view->SaveScript(/*save_as=*/true, /*silent=*/false));
    EXPECT_TRUE(m_view->GetTextBuffer()->IsModified());
}

// A UTF-16BE script with mixed line ends: a save changes nothing of it, so
// the load says nothing, and Save As offers the file's own encoding and
// writes it with each line's own break.
TEST_F(ScriptViewSaveFormat, Utf16BeScriptWithMixedLineEndsIsSavedAsItWas) {
    const std::string path = m_folder.Native("be.sql");
    // Twelve bytes: the signature FE FF, then "a", CR, LF, "b" and LF at two bytes each. The first
    // line ends with CR LF and the second with LF alone.
    WriteBytes(path, std::string("\xFE\xFF\0a\0\r\0\n\0b\0\n", 12));
    std::vector<std::string> boxes;
    KMessageBoxHookScope hook([&](const SMessageBoxRequest& request) {
        boxes.push_back(U8(request.text));
        return IDOK;
    });
    ASSERT_TRUE(m_view->LoadScript(CString(Utf8ToUtf16(path))));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(U8(m_view->GetEncodingPaneText()), "UTF-16BE");

    QString shown;
    // Leaves the encoding list alone, so the file is written in the encoding the dialog opened
    // with.
    KSaveAsHookScope dialog([&](KFileDialog& box) {
        shown = box.GetEncodingList()->currentText();
        box.selectFile(QString::fromStdString(m_folder.Native("copy")));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(m_view->SaveScript(/*save_as=*/true, /*silent=*/false));
    EXPECT_EQ(shown, QStringLiteral("UTF-16BE"));
    EXPECT_EQ(ReadBytes(m_folder.Native("copy.sql")), std::string("\xFE\xFF\0a\0\r\0\n\0b\0\n", 12));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Clearing a text too large for undo empties the buffer anew; the tab
// settings the view was given stay.
TEST_F(ScriptViewSaveFormat, ClearingALargeTextKeepsTheTabSettings) {
    WriteSetting(kEditorTabSize, u"8");
    WriteSetting(kEditorKeepTabs, 0);
    // The view already exists since SetUp, so it has to be told of the settings written above.
    m_view->OnSettingsChanged(1);
    // This many line feeds in an empty buffer make one line more than the limit.
    Type(std::u16string(kClearWindowUndoLineLimit, u'\n'));
    KMessageBoxHookScope hook([](const SMessageBoxRequest&) { return IDYES; });
    m_view->ClearWindow();
    // An emptied buffer still has one line, of length zero.
    ASSERT_EQ(m_view->GetTextBuffer()->GetLineCount(), 1);
    EXPECT_EQ(m_view->GetTextBuffer()->GetTabSize(), 8);
    m_view->OnTab();
    // Eight spaces prove both settings: the width is still 8, and the Tab key inserts spaces
    // instead of a tab character.
    EXPECT_EQ(U8(m_view->GetTextBuffer()->GetAllText()), std::string(8, ' '));
}

} // namespace
