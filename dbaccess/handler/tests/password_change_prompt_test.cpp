/*
 * Scripts a user's answers and checks how PromptPasswordChange turns them into passwords and
 * results. The first test calls it directly, with a fresh prompt per case; the other two reach it
 * through a connection handler's worker, during a connect and for a change request. There the
 * answer must be queued beforehand, because the test thread blocks until the request ends. An
 * answer serves one dialog, and a dialog that finds none left counts as cancelled.
 */
#include "dbaccess/password_change_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "handler_test_support.h"

using EKind = KScriptedUserPrompt::EKind;

TEST_F(HandlerTest, PasswordChangePromptFollowsTheUsersAnswers) {
    using SAnswer = KScriptedUserPrompt::SPasswordAnswer;
    struct PromptCase {
        const char* name;
        int flags;
        const char16_t* server_message; // null: none
        std::optional<bool> yes;        // the answer to "change it now?", when asked
        std::optional<SAnswer> dialog;  // the change dialog's answer; nullopt cancels
        bool result;
        const char16_t* password;     // afterwards
        const char16_t* new_password; // afterwards
        CString question;             // the yes/no question, when asked
    };
    const CString change_now = LangText(u"PwdChange");
    // The strings start as "current" and "keep". A confirmed dialog overwrites both, a cancelled
    // one touches neither, and a declined question empties only the new password. The server's
    // message, trimmed of outer spaces and line ends, opens the question; without one the
    // PwdExpire text does.
    const PromptCase kCases[] = {
        {"expired_ok", kPasswordExpiredFlag, nullptr, std::nullopt, SAnswer{u"old", u"new"}, true, u"old", u"new", u""},
        {"expired_cancel", kPasswordExpiredFlag, nullptr, std::nullopt, std::nullopt, false, u"current", u"keep", u""},
        {"expiring_declined", kPasswordExpiringFlag, u"  Password expires in 3 days \r\n", false, std::nullopt, false,
         u"current", u"", CString(u"Password expires in 3 days") + change_now},
        {"expiring_without_message", kPasswordExpiringFlag, nullptr, true, SAnswer{u"old", u"new"}, true, u"old",
         u"new", CString(LangText(u"PwdExpire")) + change_now},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto prompt = std::make_shared<KScriptedUserPrompt>();
        KUserPromptScope scope(prompt);
        if (c.yes) {
            prompt->PushYesNo(*c.yes);
        }
        // Queued even when the question is declined, where the check of the last question shows
        // that the dialog was not reached.
        prompt->PushPasswordChange(c.dialog);
        CFakeDbCommand command;
        if (c.server_message != nullptr) {
            command.AddMessage(c.server_message, u"", 0, 0);
        }
        CString password(u"current");
        CString new_password(u"keep");

        EXPECT_EQ(PromptPasswordChange(command, password, new_password, c.flags), c.result);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(new_password, c.new_password);
        const auto questions = prompt->GetQuestions();
        // Ends the whole test on an empty list, since the checks below read its first and last
        // elements.
        ASSERT_FALSE(questions.empty());
        if (c.yes) {
            EXPECT_EQ(questions[0].kind, EKind::YesNo);
            EXPECT_EQ(questions[0].text, c.question);
        }
        const bool dialog_shown = !c.yes || *c.yes;
        EXPECT_EQ(questions.back().kind, dialog_shown ? EKind::PasswordChange : EKind::YesNo);
        if (dialog_shown) {
            // Of the caller's flags, the dialog is expected to get the expired bit alone.
            EXPECT_EQ(questions.back().flags, c.flags & kPasswordExpiredFlag);
        }
    }
}

TEST_F(HandlerTest, ExpiredPasswordIsChangedOnTheWorkerDuringConnect) {
    Script([](CFakeDbCommand& command) {
        // A back end that finds the password expired asks on its own thread.
        SFakeConnect connect;
        connect.action = [](CDbCommand& self, CString& password) {
            CString new_password;
            if (!PromptPasswordChange(self, password, new_password, kPasswordExpiredFlag)) {
                return false;
            }
            // Written back through the reference, so the handler ends up holding the new password.
            password = new_password;
            return true;
        };
        command.SetConnect(connect);
    });
    m_prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"tiger", u"lion"});
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    EXPECT_EQ(handler.GetPassword(), u"lion");

    // The script also applies to this handler's command, but the first connect used up the only
    // answer.
    KConnectionHandler declined;
    EXPECT_FALSE(ConnectHandler(declined)) << "a cancelled change fails the connect";
    EXPECT_TRUE(declined.IsDisconnected());
}

TEST_F(HandlerTest, ChangePasswordRequestPromptsOnTheWorker) {
    KConnectionHandler handler;
    ASSERT_TRUE(ConnectHandler(handler));
    m_prompt->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"tiger", u"lion"});
    EXPECT_TRUE(handler.ChangePassword());
    EXPECT_EQ(handler.GetPassword(), u"lion");

    EXPECT_THROW(handler.ChangePassword(), CAsyncDBException) << "a cancelled change is a failed request";
    EXPECT_EQ(handler.GetPassword(), u"lion");
    // The failed request was waited for too, so its code appears as well.
    EXPECT_THAT(m_wait->codes, ::testing::ElementsAre(DBREQ_CONNECT, DBREQ_CHANGE_PASSWORD, DBREQ_CHANGE_PASSWORD));
}
