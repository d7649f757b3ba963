// The program as the run command starts it: the demo session's query window
// comes back connected, and its script runs from the Execute command.

#include "tests/support/program_fixture.h"

#include "resources/resource_ids.h"

namespace {

using ProgramStart = CProgramTest;

TEST_F(ProgramStart, DemoSessionQueryRunsFromTheExecuteCommand) {
    EXPECT_GE(Query().GetScriptCount(), 1);
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0) << "the demo query's rows reach the grid";
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ProgramStart, TypedKeysReachTheFocusedScriptView) {
    FocusScript();
    SetScriptText(CString(u""));
    PressKey(Qt::Key_S);
    TypeText("Q;");
    EXPECT_EQ(Script().GetTextBuffer()->GetLineCount(), 1);
    const CTextBuffer& buffer = *Script().GetTextBuffer();
    EXPECT_EQ(std::u16string_view(buffer.GetLineText(0), buffer.GetLineLength(0)), u"sQ;");
}

} // namespace
