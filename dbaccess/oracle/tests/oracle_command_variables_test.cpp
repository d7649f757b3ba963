// COracleCommand's bind variables (declared, bound by name, filled by a
// block and returned one result each), server output, the small requests
// of Control and the expired-password flow of Connect.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"
#include "platform/core/user_prompt.h"

namespace {

// Each test scripts a fake Oracle server, then drives the bind variables of a command through it.
// FindParameter declares a variable and gives its index, SetParameter marks it as used, Execute
// binds the used ones, and Fetch turns what the block left in them into one-row results. Scripted
// outputs and recorded inputs meet in the shared fake, so a statement has to be scripted with the
// same text that is later executed. The remaining tests cover server output, Control requests and
// the password dialogs that Connect may open.
class OracleVariablesTest : public COracleCommandTestBase {};

TEST_F(OracleVariablesTest, ABlockFillsItsVariablesAndEachBecomesAResultInDeclarationOrder) {
    const int block = m_fake.AddStatement("BEGIN :a := UPPER(:a); :b := 42; :c := NULL; END;", kOciBegin);
    // Scripted outputs are UTF-8 while the command works in UTF-16: the bytes c3 84 come back
    // below as the single unit 00c4.
    m_fake.SetOutput(block, ":a", "O'BRIEN \xc3\x84");
    m_fake.SetOutput(block, ":b", "42.5");
    m_fake.SetOutput(block, ":c", nullptr);
    ASSERT_TRUE(Connect());
    // The doubled quote inside the quoted initial value stands for one, so 'O''Brien' is sent to
    // the server as O'Brien.
    EXPECT_EQ(0, m_command->FindParameter(u":a", u"VARCHAR2(20) = 'O''Brien \u00e4'"));
    EXPECT_EQ(1, m_command->FindParameter(u":b", u"number"));
    EXPECT_EQ(2, m_command->FindParameter(u":c", u"VARCHAR2(5)"));
    // This fourth variable is declared but never marked as used, so it must add neither a bind nor
    // a result.
    EXPECT_EQ(3, m_command->FindParameter(u":unused", u"VARCHAR2(5)"));
    // Declaring alone yields no results; a variable counts only once SetParameter has named it.
    EXPECT_FALSE(m_command->MoreResults());
    // The variables are marked in the order c, b, a, the reverse of their declaration, so results
    // arriving as a, b, c prove that the declaration decides the order.
    EXPECT_TRUE(m_command->SetParameter(u":c"));
    EXPECT_TRUE(m_command->SetParameter(u":B")) << "names ignore case";
    EXPECT_TRUE(m_command->SetParameter(u":a"));
    EXPECT_FALSE(m_command->SetParameter(u":undeclared"));

    ASSERT_TRUE(m_command->Execute(u"BEGIN :a := UPPER(:a); :b := 42; :c := NULL; END;", 0)) << Messages();
    EXPECT_EQ("O'Brien \xc3\xa4", m_fake.Text("bind:a")) << "the value went in as UTF-16";
    EXPECT_EQ(3, m_fake.Calls("OCIBindByName")) << "only the variables in use";
    EXPECT_EQ(1, m_fake.Argument("OCIStmtExecute", 0));

    SDBDataSet data_set;
    ASSERT_TRUE(m_command->MoreResults());
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    ASSERT_EQ(1, data_set.GetColumnCount());
    EXPECT_EQ(std::u16string_view(u":a"), data_set.GetColumnName(0));
    ASSERT_EQ(1, data_set.GetRowCount());
    EXPECT_EQ(std::u16string_view(u"O'BRIEN \u00c4"), data_set.GetText(0, 0));
    EXPECT_EQ(1, m_command->GetRowCount());

    ASSERT_TRUE(m_command->MoreResults());
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ(std::u16string_view(u":b"), data_set.GetColumnName(0));
    // The value scripted for :b is 42.5 although the block text assigns 42, which shows that the
    // result is read from the bind buffer and keeps its fraction.
    EXPECT_EQ(DSV_DOUBLE, data_set.GetColumnType(0));
    EXPECT_DOUBLE_EQ(42.5, data_set.GetDouble(0, 0));

    ASSERT_TRUE(m_command->MoreResults());
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ(std::u16string_view(u":c"), data_set.GetColumnName(0));
    // A null variable still gives a row: the result has one row whose only cell is null, not zero
    // rows.
    ASSERT_EQ(1, data_set.GetRowCount());
    EXPECT_TRUE(data_set.IsNull(0, 0));
    EXPECT_FALSE(m_command->MoreResults());
}

TEST_F(OracleVariablesTest, DeclarationsByTypeAndByDollarWord) {
    ASSERT_TRUE(Connect());
    // Handle counts are compared with this baseline because the connection itself already holds
    // handles.
    const int live = m_fake.LiveHandles();
    EXPECT_EQ(0, m_command->FindParameter(u":n", u"NUMBER"));
    EXPECT_EQ(0, m_command->FindParameter(u":N", u"VARCHAR2(10)")) << "a new declaration keeps the index";
    EXPECT_EQ(1, m_command->FindParameter(u":cur", u"SYS_REFCURSOR"));
    EXPECT_EQ(live + 1, m_fake.LiveHandles()) << "a cursor variable has its statement handle";
    EXPECT_EQ(2, m_command->FindParameter(u":doc", u"clob"));
    EXPECT_EQ(live + 2, m_fake.LiveHandles()) << "a CLOB variable has its locator";
    // The trace from the baseline is: +1 for the cursor, +2 with the CLOB, then back to +1 when
    // :cur turns into a number. The index stays 1, so :doc keeps index 2.
    EXPECT_EQ(1, m_command->FindParameter(u":cur", u"NUMBER"));
    EXPECT_EQ(live + 1, m_fake.LiveHandles()) << "re-declared, the cursor handle goes";
    // An empty name is refused with -1, and no slot is taken for it.
    EXPECT_EQ(-1, m_command->FindParameter(u"", u"NUMBER"));

    // ":x$NUMBER" declares the whole word as a NUMBER and uses it.
    EXPECT_TRUE(m_command->SetParameter(u":x$NUMBER"));
    // Unlike a plain declaration, the dollar form is in use at once, so a result is promised even
    // before the block runs.
    EXPECT_TRUE(m_command->MoreResults());
    const int block = m_fake.AddStatement("BEGIN :x$NUMBER := 7; END;", kOciBegin);
    m_fake.SetOutput(block, ":x$NUMBER", "7");
    ASSERT_TRUE(m_command->Execute(u"BEGIN :x$NUMBER := 7; END;", 0)) << Messages();
    // For a bind the fake records the name's length as argument 0, the buffer size as argument 1
    // and the type code as argument 2.
    EXPECT_EQ(6, m_fake.Argument("OCIBindByName", 2)) << "SQLT_VNU";
    EXPECT_EQ(22, m_fake.Argument("OCIBindByName", 1));
    // The name is bound with its colon and its dollar word: nine UTF-16 units of two bytes make
    // 18.
    EXPECT_EQ(18, m_fake.Argument("OCIBindByName", 0)) << "the name's length in bytes";
    SDBDataSet data_set;
    // :n, :cur and :doc are declared earlier but not in use, so the first result belongs to
    // :x$NUMBER.
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_DOUBLE_EQ(7, data_set.GetDouble(0, 0));

    m_command->Disconnect(true);
    EXPECT_EQ(0, m_fake.LiveHandles());
}

TEST_F(OracleVariablesTest, AValueLongerThanTheBindBufferIsRefusedNotCut) {
    ASSERT_TRUE(Connect());
    // Each of these characters is one UTF-16 unit but two UTF-8 bytes, so the limit is shown to
    // count UTF-16 units and not encoded bytes.
    const std::u16string longest(1023, u'\u00e9');
    const std::u16string too_long(1024, u'x');
    EXPECT_EQ(0, m_command->FindParameter(u":v", (u"VARCHAR2(4000) = " + longest).c_str()));
    m_fake.AddStatement("BEGIN NULL; END;", kOciBegin);
    ASSERT_TRUE(m_command->SetParameter(u":v"));
    ASSERT_TRUE(m_command->Execute(u"BEGIN NULL; END;", 0));
    EXPECT_EQ(Utf16ToUtf8(longest), m_fake.Text("bind:v")) << "1023 characters arrive whole";
    // The declared 4000 does not enlarge the buffer. 2048 bytes hold 1024 units, one more than the
    // longest value accepted.
    EXPECT_EQ(2048, m_fake.Argument("OCIBindByName", 1));

    m_command->messages.clear();
    // The enclosing quotes are not counted: the text after the equals sign has 1026 characters,
    // yet the message speaks of 1024.
    EXPECT_EQ(-1, m_command->FindParameter(u":w", (u"VARCHAR2(4000) = '" + too_long + u"'").c_str()));
    ASSERT_EQ(1u, m_command->messages.size());
    EXPECT_EQ(CString(u"The value of :w is 1024 characters long; a variable holds at most 1023"),
              m_command->messages[0].text);
    EXPECT_EQ(1, m_command->messages[0].error);
}

TEST_F(OracleVariablesTest, ServerOutputIsReadAfterABlockOnlyWhenAskedFor) {
    m_fake.AddStatement("BEGIN dbms_output.put_line('x'); END;", kOciBegin);
    m_fake.AddOutputLine("first");
    m_fake.AddOutputLine("zweite \xc3\xbc 'quoted'");
    // An empty line must still become a message, so empty text cannot be taken as the end of the
    // output.
    m_fake.AddOutputLine("");
    ASSERT_TRUE(Connect());
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Execute(u"BEGIN dbms_output.put_line('x'); END;", 0));
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ("", Messages());
    EXPECT_EQ(std::string::npos, m_fake.Text("prepared").find("GET_LINE"));

    // The request takes a set of option bits in its second argument; this one switches on the
    // reading of server output for later statements.
    m_command->Control(DBCTL_TRANSACTION_MODE, COracleCommand::kOptionDbmsOutput, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_command->Execute(u"BEGIN dbms_output.put_line('x'); END;", 0));
    // Reading the output prepares another statement, so it waits until a fetch no longer asks to
    // keep the cursor.
    ASSERT_TRUE(m_command->Fetch(data_set, 0, DBFETCH_KEEP_CURSOR));
    EXPECT_EQ("", Messages()) << "not while the cursor is kept";
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    // Each line of Messages() is the text followed by two numbers, both 0 for server output and
    // both 1 for the server errors tested below.
    EXPECT_EQ("first|0|0\nzweite \xc3\xbc 'quoted'|0|0\n|0|0\n", Messages());
    EXPECT_EQ("BEGIN\n SYS.DBMS_OUTPUT.GET_LINE (:line, :count);\nEND;", m_fake.Text("prepare"));
    EXPECT_EQ(3, m_fake.Argument("OCIBindByName", 2)) << "the last bind is :count, an SQLT_INT";
    EXPECT_EQ(4, m_fake.Argument("OCIBindByName", 1));
}

TEST_F(OracleVariablesTest, ControlAnswersVersionTimestampsOptionsAndPasswordChange) {
    EXPECT_EQ(nullptr, m_command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)) << "not connected";
    ASSERT_TRUE(Connect());
    const char16_t* version = m_command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(std::u16string_view(u"Fake Database 19.0.0.0.0"), version);
    EXPECT_EQ(512, m_fake.Argument("OCIServerVersion", 0));
    EXPECT_EQ(8, m_fake.Argument("OCIServerVersion", 1));
    // A request this command has no answer for gives null even while connected.
    EXPECT_EQ(nullptr, m_command->Control(DBCTL_GET_CATALOG, 0, nullptr, nullptr, nullptr));

    const char16_t* changed = m_command->Control(DBCTL_CHANGE_PASSWORD, 0, u"scott", u"tiger", u"n\u00e9w'pw");
    ASSERT_NE(nullptr, changed);
    // An empty string means success and null means failure, so a caller has to test the pointer,
    // not the length.
    EXPECT_EQ(std::u16string_view(u""), changed);
    EXPECT_EQ("n\xc3\xa9w'pw", m_fake.Text("change.new"));
    EXPECT_EQ(12, m_fake.Argument("OCIPasswordChange", 2)) << "six characters, twelve bytes";
    // The session already exists here, so the change must not ask to begin one; the
    // expired-password connect below passes 8 instead.
    EXPECT_EQ(0, m_fake.Argument("OCIPasswordChange", 3));

    m_fake.FailCall("OCIPasswordChange", -1, 28003,
                    "ORA-28003: password verification for the specified password failed");
    EXPECT_EQ(nullptr, m_command->Control(DBCTL_CHANGE_PASSWORD, 0, u"scott", u"tiger", u"x"));
    EXPECT_EQ("ORA-28003: password verification for the specified password failed|1|1\n", Messages());

    // Without the no-rollback bit a disconnect rolls back; with it, not.
    m_command->Control(DBCTL_TRANSACTION_MODE, COracleCommand::kOptionNoRollbackAtEnd | 0x1, nullptr, nullptr, nullptr);
    m_command->Disconnect(true);
    EXPECT_EQ(0, m_fake.Calls("OCITransRollback"));
    EXPECT_EQ(1, m_fake.Calls("OCISessionEnd"));
}

// Adds a scripted prompt to the command fixture, so that the questions Connect asks are answered
// from queued replies. The answers have to be pushed before the Connect that needs them.
class OraclePasswordTest : public COracleCommandTestBase {
protected:
    void SetUp() override {
        COracleCommandTestBase::SetUp();
        m_prompt = std::make_shared<KScriptedUserPrompt>();
        m_scope = std::make_unique<KUserPromptScope>(m_prompt);
    }
    // The scope is released first, undoing SetUp in reverse order.
    void TearDown() override {
        m_scope.reset();
        COracleCommandTestBase::TearDown();
    }

    // Shared with the scope, so that a test can queue answers and inspect the questions asked
    // while the scope uses the same object.
    std::shared_ptr<KScriptedUserPrompt> m_prompt;
    std::unique_ptr<KUserPromptScope> m_scope;
};

TEST_F(OraclePasswordTest, AnExpiredPasswordIsChangedAndTheSessionBegunByTheChange) {
    // The scripted failure stays in force for later calls, so the only way to a session in this
    // test is the password change itself.
    m_fake.FailCall("OCISessionBegin", -1, 28001, "ORA-28001: the password has expired");
    // The answer holds the old password first and the new one second, as the recorded change.old
    // and change.new confirm.
    m_prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"tiger", u"n\u00e9u'pw"});
    CString password(u"tiger");
    ASSERT_TRUE(m_command->Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr)) << Messages();
    EXPECT_EQ(CString(u"n\u00e9u'pw"), password) << "the caller learns the new password";
    EXPECT_EQ("scott", m_fake.Text("change.user"));
    EXPECT_EQ("tiger", m_fake.Text("change.old"));
    EXPECT_EQ("n\xc3\xa9u'pw", m_fake.Text("change.new"));
    EXPECT_EQ(8, m_fake.Argument("OCIPasswordChange", 3)) << "OCI_AUTH begins the session";
    ASSERT_EQ(1u, m_prompt->GetQuestions().size());
    // The flags are masked, so other bits set in the question do not matter.
    EXPECT_EQ(kPasswordExpiredFlag, m_prompt->GetQuestions()[0].flags & kPasswordExpiredFlag);

    // Declined, an expired password fails the connect.
    m_command->Disconnect(true);
    // An empty optional plays a user who cancels the dialog.
    m_prompt->PushPasswordChange(std::nullopt);
    // The first connect replaced the variable with the new password, so it is set back before the
    // second attempt.
    password = u"tiger";
    EXPECT_FALSE(m_command->Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
    EXPECT_EQ(CString(u"tiger"), password);
    // A connect that fails after allocating handles has to release them all itself.
    EXPECT_EQ(0, m_fake.LiveHandles());
}

TEST_F(OraclePasswordTest, AnExpiringPasswordConnectsWhetherChangedOrNot) {
    // Status 1 is success with information: the session has begun and the error text is only a
    // warning, unlike the -1 of an expired password.
    m_fake.FailCall("OCISessionBegin", 1, 28002, "ORA-28002: the password will expire within 7 days");
    m_prompt->PushYesNo(false);
    CString password(u"tiger");
    ASSERT_TRUE(m_command->Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
    EXPECT_EQ(CString(u"tiger"), password);
    EXPECT_EQ(0, m_fake.Calls("OCIPasswordChange"));

    // The yes or no question comes first, and the password dialog follows only after a yes, so
    // both answers are queued in that order.
    m_prompt->PushYesNo(true);
    m_prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"tiger", u"lion"});
    ASSERT_TRUE(m_command->Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
    EXPECT_EQ(CString(u"lion"), password);
    EXPECT_EQ(0, m_fake.Argument("OCIPasswordChange", 3)) << "the session is already there";

    // A change the server refuses fails the connect.
    m_prompt->PushYesNo(true);
    m_prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"lion", u"x"});
    m_fake.FailCall("OCIPasswordChange", -1, 28003, "ORA-28003: password verification failed");
    EXPECT_FALSE(m_command->Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
    // The caller's password is replaced only when the server accepts the change; after the refusal
    // it is still the one that works.
    EXPECT_EQ(CString(u"lion"), password);
    // The warning comes before the refusal and appears once, although three connects in this test
    // met it.
    EXPECT_EQ("ORA-28002: the password will expire within 7 days|1|1\nORA-28003: password verification failed|1|1\n",
              Messages());
}

} // namespace

namespace {

TEST_F(OracleVariablesTest, ARefCursorVariableReturnsTheRowsOfItsQuery) {
    const int block = m_fake.AddStatement("BEGIN OPEN :c FOR SELECT n, s FROM t; END;", kOciBegin);
    // The output scripted for a cursor variable is the text of its query, which leads the fake to
    // the statement scripted next with the same text.
    m_fake.SetOutput(block, ":c", "SELECT n, s FROM t");
    const int query = m_fake.AddStatement("SELECT n, s FROM t", 1);
    // The last two numbers are precision and scale: 5 and 0 give the type name NUMBER (5) checked
    // below.
    m_fake.AddColumn(query, "N", 2, 22, 5, 0);
    m_fake.AddColumn(query, "S", 1, 10);
    m_fake.AddRow(query, {"1", "one"});
    m_fake.AddRow(query, {"2", std::nullopt});
    ASSERT_TRUE(Connect());
    ASSERT_EQ(0, m_command->FindParameter(u":c", u"REFCURSOR"));
    ASSERT_TRUE(m_command->SetParameter(u":c"));
    ASSERT_TRUE(m_command->Execute(u"BEGIN OPEN :c FOR SELECT n, s FROM t; END;", 0)) << Messages();
    EXPECT_EQ(116, m_fake.Argument("OCIBindByName", 2));
    ASSERT_TRUE(m_command->MoreResults());
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
    // The result has the query's own columns and rows, not the single column named after the
    // variable that a scalar gives.
    ASSERT_EQ(2, data_set.GetColumnCount());
    ASSERT_EQ(2, data_set.GetRowCount());
    EXPECT_EQ(std::u16string_view(u"NUMBER (5)"), data_set.GetColumnTypeName(0));
    EXPECT_EQ(std::u16string_view(u"one"), data_set.GetText(0, 1));
    EXPECT_TRUE(data_set.IsNull(1, 1));
    EXPECT_FALSE(m_command->MoreResults());
    // Once the cursor has been read to its end and nothing follows, its column descriptions are
    // gone too.
    EXPECT_EQ(0, m_command->GetColumnCount());
}

} // namespace

namespace {

TEST_F(OracleVariablesTest, AClobVariableIsReadWholeAndAnEmptyOneIsNull) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        // Every seventh character, from the first on, takes two UTF-8 bytes: 715 of them and 4285
        // quotes make 5715 bytes but 5000 characters, so a mix-up of bytes and characters would
        // show.
        text += i % 7 == 0 ? "\xc3\xa9" : "'";
    }
    const int block = m_fake.AddStatement("BEGIN :doc := f(); :none := NULL; END;", kOciBegin);
    m_fake.SetOutput(block, ":doc", text.c_str());
    m_fake.SetOutput(block, ":none", "");
    ASSERT_TRUE(Connect());
    ASSERT_EQ(0, m_command->FindParameter(u":doc", u"CLOB"));
    ASSERT_EQ(1, m_command->FindParameter(u":none", u"CLOB"));
    ASSERT_TRUE(m_command->SetParameter(u":doc"));
    ASSERT_TRUE(m_command->SetParameter(u":none"));
    ASSERT_TRUE(m_command->Execute(u"BEGIN :doc := f(); :none := NULL; END;", 0)) << Messages();
    EXPECT_EQ(112, m_fake.Argument("OCIBindByName", 2));
    // The bind size does not follow the length of the text, because a locator is bound and the
    // text is read through it afterwards.
    EXPECT_EQ(4, m_fake.Argument("OCIBindByName", 1));
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
    EXPECT_EQ(std::u16string_view(u":doc"), data_set.GetColumnName(0));
    ASSERT_EQ(1, data_set.GetRowCount());
    ASSERT_FALSE(data_set.IsNull(0, 0));
    EXPECT_TRUE(Utf8ToUtf16(text) == std::u16string(data_set.GetText(0, 0)));
    // Counted before :none is fetched, so that fetch cannot have added to the two reads.
    EXPECT_EQ(2, m_fake.Calls("OCILobRead")) << "5,000 characters in two pieces";
    // No MoreResults call stands between the two fetches: Fetch moves on to the next variable by
    // itself.
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    EXPECT_EQ(std::u16string_view(u":none"), data_set.GetColumnName(0));
    EXPECT_TRUE(data_set.IsNull(0, 0));
    EXPECT_FALSE(m_command->MoreResults());
}

} // namespace
