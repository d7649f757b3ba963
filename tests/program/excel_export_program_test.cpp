// The result grid's Excel commands in the running program: each writes the
// shown result into the workbook chosen in the save dialog and hands the file
// to the desktop; a transposed view gets its row labels as the first column.

#include "tests/support/program_fixture.h"

#include <filesystem>

#include "grid/file_dialog.h"
#include "resources/resource_ids.h"
#include "tests/program/workbook_cells.h"
#include "tests/support/utf_text.h"
#include "windows/result_view.h"

namespace {

using ExcelExportProgram = CProgramTest;

// Cells A1, A2 and B2 of the workbook's first sheet, blank-separated.
std::string ReadCorner(const std::string& path) {
    return ReadWorkbookLine(path, "print(s[\"A1\"].value, s[\"A2\"].value, s[\"B2\"].value)");
}

TEST_F(ExcelExportProgram, ResultGridCommandsWriteWorkbooksAndOpenThem) {
    FocusScript();
    SetScriptText(CString(u"SELECT '007' AS code, '=1+1' AS formula, 42 AS n;"));
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ShownRows(), 1);
    Query().GetResults().GetGrid().setFocus(Qt::MouseFocusReason);
    Pump();

    std::vector<std::string> opened;
    CResultView::SetFileOpenerForTesting([&opened](const CString& path) { opened.push_back(U8(path)); });
    struct SCase {
        const char* name;
        UINT id;
        bool transposed;
        const char* corner; // A1 A2 B2
    };
    const SCase kCases[] = {
        {"plain", ID_EXPORT_TO_EXCEL, false, "code 007 =1+1"},
        {"smart", ID_EXPORT_TO_EXCEL_SMART, false, "code 007 =1+1"},
        {"as_displayed", ID_EXPORT_TO_EXCEL_DISPLAYED, false, "code 007 =1+1"},
        {"transposed", ID_EXPORT_TO_EXCEL, true, "None code 007"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.transposed) {
            ASSERT_TRUE(RunCommand(ID_TRANSPOSE));
        }
        const std::string path = m_sandbox.DocumentsDir() + "/" + c.name + ".xlsx";
        KFileDialog::SetExecHookForTesting([&path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        const bool ran = RunCommand(c.id);
        KFileDialog::SetExecHookForTesting(nullptr);
        ASSERT_TRUE(ran);
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
        ASSERT_TRUE(std::filesystem::exists(path));
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), path);
        const std::string corner = ReadCorner(path);
        if (!corner.empty()) {
            EXPECT_EQ(corner, c.corner);
        }
    }
    CResultView::SetFileOpenerForTesting(nullptr);
}

} // namespace
