/*
 * Checks that KQtUserPrompt lets a worker thread ask the user something and get the answer back.
 * The dialogs are callbacks in SUserPromptDialogs, replaced here by lambdas that answer at once.
 * Each question asked from a worker runs its callback on the window thread while the worker waits,
 * so that thread must keep processing events. Without callbacks the prompt answers no or cancel.
 */
#include "platform/gui/qt_user_prompt.h"

#include <QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr int kGenerousWaitMs = 30000;

// Runs `question` on a worker while the window thread keeps its events going.
template <class TQuestion> void AskFromWorker(TQuestion question) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        question();
        finished = true;
    });
    // Joining straight away would deadlock, since the worker's question waits for a callback that
    // this thread has to run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, kGenerousWaitMs));
    worker.join();
}

TEST(QtUserPrompt, WithoutDialogsAnswersNoAndCancel) {
    KQtUserPrompt prompt;
    CString old_password(u"old");
    CString new_password(u"new");
    CString value(u"kept");
    AskFromWorker([&] {
        EXPECT_FALSE(prompt.AskYesNo(u"Change it now?"));
        EXPECT_FALSE(prompt.AskPasswordChange(kPasswordExpiredFlag, old_password, new_password));
        EXPECT_FALSE(prompt.AskInput(u"Password", /*password=*/true, value));
        prompt.ShowError(u"failed");
    });
    // A refused question leaves the caller's strings untouched.
    EXPECT_EQ(old_password, u"old");
    EXPECT_EQ(new_password, u"new");
    EXPECT_EQ(value, u"kept");
}

TEST(QtUserPrompt, DialogsRunOnTheWindowThreadAndAnswerTheWorker) {
    const std::thread::id window_thread = std::this_thread::get_id();
    std::atomic<int> calls_on_window_thread{0};
    SUserPromptDialogs dialogs;
    dialogs.ask_yes_no = [&](const CString& text) {
        // The comparison adds 1 on the window thread and 0 elsewhere, so the total counts only
        // calls made on the right thread.
        calls_on_window_thread += std::this_thread::get_id() == window_thread;
        return text == u"yes?";
    };
    dialogs.ask_password_change = [&](int flags, CString& old_password, CString& new_password) {
        calls_on_window_thread += std::this_thread::get_id() == window_thread;
        old_password = u"typed old";
        new_password = u"typed new";
        // Answering from the flags makes the worker's expected true also prove that they arrived
        // unchanged.
        return flags == kPasswordExpiredFlag;
    };
    dialogs.ask_input = [&](const CString&, bool password, CString& value) {
        calls_on_window_thread += std::this_thread::get_id() == window_thread;
        // Written even when the answer is false, so the cancelled_value check shows that the
        // prompt discards text from a cancelled dialog.
        value = u"typed";
        return password;
    };
    dialogs.show_error = [&](const CString&) { calls_on_window_thread += std::this_thread::get_id() == window_thread; };
    KQtUserPrompt prompt(dialogs);

    CString old_password;
    CString new_password;
    CString value;
    CString cancelled_value(u"kept");
    AskFromWorker([&] {
        EXPECT_TRUE(prompt.AskYesNo(u"yes?"));
        EXPECT_TRUE(prompt.AskPasswordChange(kPasswordExpiredFlag, old_password, new_password));
        EXPECT_TRUE(prompt.AskInput(u"Password", /*password=*/true, value));
        EXPECT_FALSE(prompt.AskInput(u"Name", /*password=*/false, cancelled_value));
        prompt.ShowError(u"failed");
    });
    // Five prompts were asked: one yes/no, one password change, two inputs and one error.
    EXPECT_EQ(calls_on_window_thread.load(), 5);
    EXPECT_EQ(old_password, u"typed old");
    EXPECT_EQ(new_password, u"typed new");
    EXPECT_EQ(value, u"typed");
    EXPECT_EQ(cancelled_value, u"kept") << "a cancelled input leaves the value as it was";
}

TEST(QtUserPrompt, AskedOnTheWindowThreadRunsAtOnce) {
    SUserPromptDialogs dialogs;
    dialogs.ask_yes_no = [](const CString&) { return true; };
    KQtUserPrompt prompt(dialogs);
    // Called without AskFromWorker, so no event loop is running; the callback has to be called
    // directly, as a queued call would never be served.
    EXPECT_TRUE(prompt.AskYesNo(u"now?"));
}

} // namespace
