/*
 * Checks how worker code reaches the user through a process-wide prompt. KUserPromptScope installs
 * a prompt for its lifetime, GetUserPrompt hands it to whichever thread asks, and
 * KScriptedUserPrompt answers from queued replies while recording each question. A test queues the
 * answers first, then installs the prompt, asks, and reads the record.
 */
#include "platform/core/user_prompt.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using EKind = KScriptedUserPrompt::EKind;

// A worker that asks with no prompt installed is a part left unconnected:
// it asserts, naming the setter.
TEST(UserPromptDeathTest, AskingWithoutAPromptAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Installs no prompt for this scope, so the test does not depend on what was installed before.
    const KUserPromptScope scope(nullptr);
    EXPECT_DEATH(GetUserPrompt(), "SetUserPrompt");
}

TEST(UserPromptTest, ScriptedAnswersComeInOrderThenNoAndCancel) {
    auto scripted = std::make_shared<KScriptedUserPrompt>();
    scripted->PushYesNo(true);
    scripted->PushPasswordChange(KScriptedUserPrompt::SPasswordAnswer{u"old", u"new"});
    // An empty optional scripts a cancel, as opposed to having no answer left.
    scripted->PushPasswordChange(std::nullopt);
    scripted->PushInput(CString(u"secret"));
    const KUserPromptScope scope(scripted);

    // Workers ask; run the questions on another thread as they would be.
    bool answers[6] = {};
    // The preset text shows that a cancelled password change leaves the caller's strings alone.
    CString old_password, new_password, second_old(u"unchanged"), second_new(u"unchanged"), value, second_value;
    std::thread worker([&] {
        const std::shared_ptr<IUserPrompt> prompt = GetUserPrompt();
        answers[0] = prompt->AskYesNo(u"Your password will expire soon");
        // The yes/no queue is empty by now, though other answers still wait, so the result is no:
        // each kind of question draws on its own answers.
        answers[1] = prompt->AskYesNo(u"again");
        answers[2] = prompt->AskPasswordChange(kPasswordExpiredFlag, old_password, new_password);
        answers[3] = prompt->AskPasswordChange(0, second_old, second_new);
        answers[4] = prompt->AskInput(u"Please type password for: sa", true, value);
        answers[5] = prompt->AskInput(u"again", false, second_value);
        prompt->ShowError(u"Unable to Load driver dll");
    });
    // The join must come before the checks below, since the worker writes these variables without
    // a lock.
    worker.join();

    EXPECT_TRUE(answers[0]);
    EXPECT_FALSE(answers[1]);
    EXPECT_TRUE(answers[2]);
    EXPECT_EQ(old_password, u"old");
    EXPECT_EQ(new_password, u"new");
    EXPECT_FALSE(answers[3]);
    EXPECT_EQ(second_old, u"unchanged");
    EXPECT_EQ(second_new, u"unchanged");
    EXPECT_TRUE(answers[4]);
    EXPECT_EQ(value, u"secret");
    EXPECT_FALSE(answers[5]);
    EXPECT_TRUE(second_value.IsEmpty());

    const std::vector<KScriptedUserPrompt::SQuestion> questions = scripted->GetQuestions();
    // Asserted, not just expected, because the lines below index up to 6. Unanswered questions and
    // the error are recorded too.
    ASSERT_EQ(questions.size(), 7u);
    EXPECT_EQ(questions[0].kind, EKind::YesNo);
    EXPECT_EQ(questions[0].text, u"Your password will expire soon");
    EXPECT_EQ(questions[2].kind, EKind::PasswordChange);
    EXPECT_EQ(questions[2].flags, kPasswordExpiredFlag);
    EXPECT_EQ(questions[4].kind, EKind::Input);
    // Matches the true passed to the first AskInput.
    EXPECT_EQ(questions[4].flags, 1);
    EXPECT_EQ(questions[6].kind, EKind::Error);
}

TEST(UserPromptTest, AScopeRestoresThePromptBeforeIt) {
    auto outer = std::make_shared<KScriptedUserPrompt>();
    const KUserPromptScope outer_scope(outer);
    {
        const KUserPromptScope inner_scope(std::make_shared<KScriptedUserPrompt>());
        // Compares shared pointers, so this is about identity, not content.
        EXPECT_NE(GetUserPrompt(), outer);
    }
    EXPECT_EQ(GetUserPrompt(), outer);
}

} // namespace
