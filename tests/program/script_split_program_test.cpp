// Scripts run with F5 against a real server go as one statement each where
// the server's own client would cut them: a BEGIN that is a column's name
// opens no block.

#include "tests/support/program_fixture.h"

#include <string>

#include "dbaccess/dbms_info.h"
#include "grid/grid_wnd.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

class ScriptSplitMariaDb : public CProgramTest {
protected:
    // The result's cell as text.
    std::string Cell(int row, int column) {
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() <= row || data->GetColumnCount() <= column) {
            return "(none)";
        }
        SCellFormat format;
        const char16_t* text = data->GetCellText(row, column, format);
        return text != nullptr ? U8(text) : "(null)";
    }
    static std::string Join(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

TEST_F(ScriptSplitMariaDb, BeginAsAColumnNameOpensNoBlock) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    ASSERT_TRUE(RunScript("DROP TABLE IF EXISTS iv;\nCREATE TABLE iv (id INT PRIMARY KEY, `begin` INT);\n"
                          "INSERT INTO iv VALUES (1, 0), (2, 0);"));
    ASSERT_TRUE(RunScript("UPDATE iv SET begin = 5 WHERE id = 1; UPDATE iv SET begin = 6 WHERE id = 2;"));
    ASSERT_TRUE(RunScript("SELECT begin FROM iv ORDER BY id;"));
    EXPECT_EQ(Cell(0, 0), "5") << Join(Messages());
    EXPECT_EQ(Cell(1, 0), "6") << Join(Messages());
    ASSERT_TRUE(RunScript("DROP TABLE iv;"));
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
