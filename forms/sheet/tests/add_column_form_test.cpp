// The built-in Add Column form: the workbook the program carries, loaded and
// edited as the form dialog does (the host objects first, then the load, a
// full recalculation, then the user's edits).

#include <gtest/gtest.h>

#include "forms/sheet/spreadsheet.h"
#include "forms/sheet/tests/sheet_test_support.h"

namespace {

using sheet_test::BuiltInWorkbook;
using sheet_test::CellText;
using sheet_test::KChangeRecorder;
using sheet_test::KFormHost;

// The table counts rows and columns from 0, the workbook's R1C1 addresses from 1, so R9C2 is (8,
// 1) here.
constexpr int kSqlRow = 8;        // row 9
constexpr int kSqlColumn = 1;     // column 2
constexpr int kFirstInputRow = 2; // rows 3 to 7

// A loaded and calculated form, built afresh by each test that uses it. The compiler is given the
// address of host, so host is declared before table and therefore destroyed after it. For the same
// reason an SForm must not be copied: the copy's table would still point at the first one's host.
struct SForm {
    explicit SForm(const char16_t* server = u"Microsoft") {
        // Set before the first calculation, because db.istype reads server_kind at the moment a
        // formula calls it.
        host.server_kind = server;
        table.GetCompiler().AddScriptObject(&host);
        // ASSERT_TRUE cannot be used in a constructor, so the result is kept and the tests assert
        // on it before they look at the table.
        loaded = table.LoadTemplate(BuiltInWorkbook(), u"AddColumn");
        table.RecalculateAll();
    }
    std::string Sql() {
        return CellText(table, kSqlRow, kSqlColumn);
    }
    // Types the three texts of one input row (0 to 4).
    void TypeRow(int input_row, const char16_t* name, const char16_t* type, const char16_t* null_text) {
        const char16_t* texts[] = {name, type, null_text};
        // Goes through SetCellText as a user's typing does, cell by cell from the left, so the
        // statement is recalculated along the way from a half-filled row. Input row 4, for
        // instance, fills (6, 1), (6, 2) and (6, 3). An empty text is typed too and leaves its
        // cell null.
        for (int col_idx = 0; col_idx < 3; ++col_idx) {
            EXPECT_TRUE(table.SetCellText(nullptr, kFirstInputRow + input_row, kSqlColumn + col_idx, texts[col_idx]));
        }
    }

    KFormHost host;
    KTable table;
    bool loaded = false;
};

TEST(AddColumnFormTest, BuiltInWorkbookHasTheFormsShape) {
    SForm form;
    ASSERT_TRUE(form.loaded) << sheet_test::Utf8(form.table.GetLoadError());
    KTable& table = form.table;
    EXPECT_EQ(table.GetSheetCount(), 1);
    EXPECT_EQ(table.GetRowCount(), 12);
    EXPECT_EQ(table.GetColumnCount(), 5);
    EXPECT_EQ(table.GetNamedRangeCount(), 0) << "a RefersTo of one cell makes no range";
    ASSERT_NE(table.GetCurrentSheet(), nullptr);
    EXPECT_TRUE(table.GetCurrentSheet()->IsProtected());

    KTblCell* sql = table.FindNamedCell(u"R_SQL");
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->GetRow(), kSqlRow);
    EXPECT_EQ(sql->GetColumn(), kSqlColumn);
    SCellRect merged;
    // The rectangle is zero-based and includes its last row and column: the block covers rows 8 to
    // 10 and columns 1 to 3.
    ASSERT_TRUE(table.GetMergedRange(kSqlRow, kSqlColumn, merged));
    EXPECT_EQ(merged.left, 1);
    EXPECT_EQ(merged.top, 8);
    EXPECT_EQ(merged.right, 3);
    EXPECT_EQ(merged.bottom, 10);
    SCellRect inside;
    // Asked for at the bottom right corner this time, and the answer must still be the whole
    // block.
    ASSERT_TRUE(table.GetMergedRange(10, 3, inside)) << "every cell of the block knows it";
    EXPECT_EQ(inside.left, merged.left);
    EXPECT_EQ(inside.bottom, merged.bottom);

    // Widths of 3, 97.5, 75.75, 52.5 and 3 points at 96 dots per inch.
    const int widths[] = {4, 130, 101, 70, 4};
    // A point is 96/72 of a pixel, so 97.5 points give 97.5 * 4 / 3 = 130 pixels and 75.75 give
    // 101.
    for (int col_idx = 0; col_idx < 5; ++col_idx) {
        EXPECT_EQ(table.GetColumnWidth(col_idx), widths[col_idx]) << "column " << col_idx;
    }
    // 12.75 * 4 / 3 = 17, and 6 * 4 / 3 = 8 for the spacer. The 99 equals neither height, so a
    // result taken from that argument would fail here.
    EXPECT_EQ(table.GetRowHeight(3, 99), 17) << "the default row height of 12.75 points";
    EXPECT_EQ(table.GetRowHeight(0, 99), 8) << "a spacer row of 6 points";

    EXPECT_EQ(CellText(table, 1, 1), "COLUMN NAME");
    EXPECT_EQ(CellText(table, 1, 2), "TYPE");
    EXPECT_EQ(CellText(table, 1, 3), "NULL");
    // The "t" is the host's object_name. The text ends right after ADD, with no trailing blank.
    EXPECT_EQ(form.Sql(), "ALTER TABLE t ADD") << "no input yet";
}

TEST(AddColumnFormTest, ProtectedSheetTakesEditsOnlyInTheInputCells) {
    SForm form;
    ASSERT_TRUE(form.loaded);
    KTable& table = form.table;
    // Goes over all 60 cells, so a cell wrongly open to edits is found as well as an input cell
    // wrongly closed. The 15 input cells are rows 2 to 6 by columns 1 to 3.
    for (int row_idx = 0; row_idx < table.GetRowCount(); ++row_idx) {
        for (int col_idx = 0; col_idx < table.GetColumnCount(); ++col_idx) {
            const bool input = row_idx >= 2 && row_idx <= 6 && col_idx >= 1 && col_idx <= 3;
            EXPECT_EQ(table.CanEditCell(nullptr, row_idx, col_idx), input) << "row " << row_idx << " col " << col_idx;
        }
    }
    // The input cells are unprotected through their style's Protection
    // element, which the style reader turns into the unprotected bit.
    const KTblCell* input = table.GetCell(2, 1);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(input->GetFormat(), nullptr);
    EXPECT_NE(input->GetFormat()->flags & kCellUnprotected, 0u);

    table.GetCurrentSheet()->SetProtected(false);
    EXPECT_TRUE(table.CanEditCell(nullptr, 0, 0)) << "an unprotected sheet takes edits anywhere";
    // The table has 12 rows, so row 12 is the first index past the end.
    EXPECT_FALSE(table.CanEditCell(nullptr, 12, 0)) << "but not below its last row";
}

TEST(AddColumnFormTest, StatementFollowsTheInputRows) {
    struct SRow {
        const char16_t* name;
        const char16_t* type;
        const char16_t* null_text;
    };
    // Each typed row carries its input row number, 0 to 4, so a case can leave gaps between rows.
    // The server's name picks the form of the statement: Oracle puts the column list in
    // parentheses, PostgreSQL and MySQL repeat ADD, and Microsoft separates the columns with
    // commas alone.
    struct SCase {
        const char* name;
        const char16_t* server;
        std::vector<std::pair<int, SRow>> rows;
        const char* sql;
    };
    const SCase cases[] = {
        {"one_row", u"PostgreSQL", {{0, {u"c1", u"int", u"NULL"}}}, "ALTER TABLE t ADD c1 int NULL"},
        {"one_row_oracle", u"Oracle", {{0, {u"c1", u"int", u"NULL"}}}, "ALTER TABLE t ADD (c1 int NULL)"},
        {"null_left_empty", u"PostgreSQL", {{0, {u"c1", u"int", u""}}}, "ALTER TABLE t ADD c1 int"},
        {"null_left_empty_oracle", u"Oracle", {{0, {u"c1", u"int", u""}}}, "ALTER TABLE t ADD (c1 int)"},
        {"two_rows",
         u"Microsoft",
         {{0, {u"a", u"int", u"NULL"}}, {1, {u"b", u"text", u"NOT NULL"}}},
         "ALTER TABLE t ADD a int NULL, b text NOT NULL"},
        // PostgreSQL and MySQL take one ADD a column.
        {"two_rows_postgresql",
         u"PostgreSQL",
         {{0, {u"a", u"int", u"NULL"}}, {1, {u"b", u"text", u"NOT NULL"}}},
         "ALTER TABLE t ADD a int NULL, ADD b text NOT NULL"},
        {"first_null_empty_mysql",
         u"MySQL",
         {{0, {u"a", u"int", u""}}, {3, {u"b", u"text", u"NOT NULL"}}},
         "ALTER TABLE t ADD a int, ADD b text NOT NULL"},
        {"gap_between_rows",
         u"Oracle",
         {{0, {u"a", u"int", u"NULL"}}, {3, {u"b", u"text", u"NOT NULL"}}},
         "ALTER TABLE t ADD (a int NULL, b text NOT NULL)"},
        {"last_row_only", u"PostgreSQL", {{4, {u"z", u"date", u""}}}, "ALTER TABLE t ADD z date"},
        {"awkward_names",
         u"PostgreSQL",
         {{0, {u"\"Größe, in m\"", u"numeric(10,2)", u"NULL"}}},
         "ALTER TABLE t ADD \"Größe, in m\" numeric(10,2) NULL"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so no text typed for an earlier one is left in the input rows.
        SForm form(c.server);
        ASSERT_TRUE(form.loaded);
        for (const auto& [input_row, row] : c.rows) {
            form.TypeRow(input_row, row.name, row.type, row.null_text);
        }
        EXPECT_EQ(form.Sql(), c.sql);
        // The statement's formula also ran on each half-typed row, and none of those runs may have
        // left an error behind.
        EXPECT_TRUE(form.table.GetLastError().IsEmpty()) << sheet_test::Utf8(form.table.GetLastError());
    }
}

TEST(AddColumnFormTest, TypingRecalculatesOnlyTheStatement) {
    SForm form;
    ASSERT_TRUE(form.loaded);
    // Subscribes after SForm has loaded and calculated, so the list holds only what the edits
    // below cause.
    KChangeRecorder recorder(form.table);
    using SSeen = KChangeRecorder::SSeen;

    EXPECT_TRUE(form.table.SetCellText(nullptr, 2, 1, u"c1"));
    // One event, for the statement cell. The typed cell (2, 1) is not announced, so whoever edits
    // a cell has to redraw that one.
    EXPECT_EQ(recorder.seen, (std::vector<SSeen>{{kSqlRow, kSqlColumn, kViewCellChanged}}));
    EXPECT_EQ(form.Sql(), "ALTER TABLE t ADD c1");

    recorder.seen.clear();
    EXPECT_TRUE(form.table.SetCellText(nullptr, 2, 1, u"c1"));
    EXPECT_TRUE(recorder.seen.empty()) << "the same text changes nothing the view shows";

    // A cell no formula reads recalculates nothing.
    form.table.GetCurrentSheet()->SetProtected(false);
    // Cell (11, 4), the last of the sheet, lies outside the input block, which is why the
    // protection was lifted first.
    EXPECT_TRUE(form.table.SetCellText(nullptr, 11, 4, u"note"));
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(CellText(form.table, 11, 4), "note");
}

TEST(AddColumnFormTest, EditedCellsAreMarkedUntilCompiledAgain) {
    SForm form;
    ASSERT_TRUE(form.loaded);
    KTable& table = form.table;
    table.SetOption(kTableShowEdited, true);
    ASSERT_TRUE(table.SetCellText(nullptr, 3, 2, u"int"));
    SCellFormat edited;
    // Called for the format it fills in; the returned text is not needed. The edited mark is a
    // background colour laid over the cell's own look.
    table.GetCellText(3, 2, edited);
    EXPECT_EQ(edited.back_color, kEditedBackColor);
    SCellFormat untouched;
    table.GetCellText(4, 2, untouched);
    // The cell one row below was not typed into, so the option alone must not colour it.
    EXPECT_NE(untouched.back_color, kEditedBackColor);

    // Compiling takes the current contents as the new starting point and clears the edited marks.
    ASSERT_TRUE(table.CompileAll());
    SCellFormat after;
    table.GetCellText(3, 2, after);
    EXPECT_NE(after.back_color, kEditedBackColor);
}

TEST(AddColumnFormTest, ManualRecalculationOnlyMarksTheStatementDirty) {
    SForm form;
    ASSERT_TRUE(form.loaded);
    KTable& table = form.table;
    // Set after the first calculation, so the statement starts out computed and only the coming
    // edit leaves it behind.
    table.SetOption(kTableManualRecalc | kTableShowDirty, true);
    KChangeRecorder recorder(table);

    ASSERT_TRUE(table.SetCellText(nullptr, 2, 1, u"c1"));
    EXPECT_TRUE(recorder.seen.empty());
    KTblCell* sql = table.FindNamedCell(u"R_SQL");
    ASSERT_NE(sql, nullptr);
    EXPECT_TRUE(sql->IsDirty());
    SCellFormat format;
    // Until the recalculation the cell goes on showing its old text, in the dirty colour, which
    // tells the user that the text is out of date.
    EXPECT_EQ(sheet_test::Utf8(table.GetCellText(kSqlRow, kSqlColumn, format)), "ALTER TABLE t ADD");
    EXPECT_EQ(format.text_color, kDirtyTextColor);

    // kRecalcChanged brings the waiting statement up to date. The cell found before the call is
    // read again after it, so a recalculation has to keep the cell object itself.
    ASSERT_TRUE(table.Recalculate(nullptr, kRecalcChanged));
    EXPECT_FALSE(sql->IsDirty());
    EXPECT_EQ(form.Sql(), "ALTER TABLE t ADD c1");
    // The event held back during the edit comes now, and only once.
    EXPECT_EQ(recorder.seen.size(), 1u);
    SCellFormat clean;
    table.GetCellText(kSqlRow, kSqlColumn, clean);
    EXPECT_NE(clean.text_color, kDirtyTextColor);
}

TEST(AddColumnFormTest, EditTextAndShownFormula) {
    SForm form;
    ASSERT_TRUE(form.loaded);
    KTable& table = form.table;
    const std::string formula = sheet_test::Utf8(table.GetCellEditText(nullptr, kSqlRow, kSqlColumn));
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the long formula open.
    EXPECT_EQ(formula.rfind("=\"ALTER TABLE \" & obj.name & RTRIM(", 0), 0u) << formula;

    table.SetOption(kTableShowFormulas, true);
    SCellFormat format;
    const std::string shown = sheet_test::Utf8(table.GetCellText(kSqlRow, kSqlColumn, format));
    // In this view a cell shows its formula followed by its name in braces. The text is aligned
    // left, like other text.
    EXPECT_EQ(shown, formula + " {R_SQL}");
    EXPECT_EQ(format.GetHorzAlign(), kCellAlignLeft);
}

TEST(AddColumnFormTest, OtherSheetNamesLoadNothing) {
    for (const char16_t* name : {u"Sheet1", u"AddColumns", u""}) {
        // No script object is registered here: whether a load succeeds does not depend on the host
        // that the formulas name.
        KTable table;
        const bool loaded = table.LoadTemplate(BuiltInWorkbook(), name);
        if (*name == u'\0') {
            EXPECT_TRUE(loaded) << "an empty name loads every worksheet";
            EXPECT_EQ(table.GetSheetCount(), 1);
            continue;
        }
        SCOPED_TRACE(sheet_test::Utf8(name));
        EXPECT_FALSE(loaded);
        // A failed load leaves the table empty, with no sheet and no row, and the error text names
        // the sheet that was asked for. "AddColumns" is one letter longer than the real name, so a
        // match on the beginning alone would be caught.
        EXPECT_EQ(table.GetSheetCount(), 0);
        EXPECT_EQ(table.GetRowCount(), 0);
        EXPECT_NE(sheet_test::Utf8(table.GetLoadError()).find(sheet_test::Utf8(name)), std::string::npos);
    }
    KTable table;
    const CString resource_text(BuiltInWorkbook());
    EXPECT_TRUE(table.LoadTemplate(resource_text, u"addcolumn")) << "the sheet name ignores case";
}

} // namespace
