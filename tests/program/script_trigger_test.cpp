// A trigger written as the SQLite shell takes it, run from the query window on
// the demo database: the script keeps the trigger's body whole, the trigger
// is created and it fires.

#include <string>

#include "grid/format/grid_data.h"
#include "platform/core/text_convert.h"
#include "tests/support/program_fixture.h"

namespace {

using ScriptTrigger = CProgramTest;

constexpr char16_t kTriggerScript[] =
    u"CREATE TABLE order_audit (order_id INTEGER, old_status TEXT, new_status TEXT);\n"
    u"CREATE TRIGGER orders_status_audit AFTER UPDATE OF status ON orders\n"
    u"BEGIN\n"
    u"  INSERT INTO order_audit VALUES (old.order_id, old.status, new.status);\n"
    u"  UPDATE orders SET note = 'audited; see order_audit' WHERE order_id = new.order_id;\n"
    u"END;\n"
    u"UPDATE orders SET status = 'cancelled' WHERE order_id = 1;\n"
    u"SELECT a.new_status, o.note FROM order_audit a JOIN orders o ON o.order_id = a.order_id;\n";

TEST_F(ScriptTrigger, ATriggerRunFromTheQueryWindowIsCreatedAndFires) {
    ASSERT_TRUE(RunScript(CString(kTriggerScript)));
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(Query().GetStatusText().GetString())).rfind(" Query completed", 0), 0u);
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(Query().GetStatusText().GetString())).find("with errors"),
              std::string::npos);
    ASSERT_EQ(ShownRows(), 1) << "the trigger wrote one audit row";
    IGridData& data = *Query().GetResults().GetGrid().GetDataSource();
    SCellFormat format;
    EXPECT_EQ(std::u16string_view(data.GetCellText(0, 0, format)), u"cancelled");
    EXPECT_EQ(std::u16string_view(data.GetCellText(0, 1, format)), u"audited; see order_audit");
}

} // namespace
