/*
 * Runs TwMessageBox with nobody to click: a hook installed by KMessageBoxHookScope receives the
 * request and supplies the answer, and without a hook a headless run gets a fixed answer for each
 * button set. The hook lasts as long as its scope object.
 */
#include "platform/gui/message_box.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reached only on failure, since the wait ends as soon as an answer arrives.
constexpr int kGenerousWaitMs = 30000;

TEST(MessageBox, HookAnswersAndSeesTheRequest) {
    std::vector<SMessageBoxRequest> seen;
    KMessageBoxHookScope scope([&](const SMessageBoxRequest& request) {
        seen.push_back(request);
        return IDYES;
    });
    EXPECT_EQ(TwMessageBox(nullptr, u"Save changes?", u"Tarvon", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, u"Save changes?");
    EXPECT_EQ(seen[0].caption, u"Tarvon");
    EXPECT_EQ(seen[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
}

TEST(MessageBox, HeadlessWithoutHookGivesTheSafeAnswer) {
    struct SCase {
        const char* name;
        UINT type;
        int answer;
    };
    // The default button does not decide: MB_DEFBUTTON1 makes Yes the default, yet the answer is
    // IDCANCEL. MB_YESNO has no Cancel, so it gives IDNO.
    const SCase kCases[] = {
        {"ok", MB_OK, IDOK},
        {"ok_cancel", MB_OKCANCEL, IDCANCEL},
        {"abort_retry_ignore", MB_ABORTRETRYIGNORE, IDABORT},
        {"yes_no_cancel", MB_YESNOCANCEL | MB_DEFBUTTON1, IDCANCEL},
        {"yes_no", MB_YESNO | MB_ICONWARNING, IDNO},
        {"retry_cancel", MB_RETRYCANCEL, IDCANCEL},
        // A failed save at exit never quits without saving unasked.
        {"retry_save_as_quit_cancel", MB_RETRYSAVEASQUITCANCEL | MB_ICONSTOP, IDCANCEL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TwMessageBox(u"text", c.type), c.answer);
    }
}

TEST(MessageBox, ScopeRestoresThePreviousHook) {
    // Leaving the inner scope must bring this hook back, not clear it.
    KMessageBoxHookScope outer([](const SMessageBoxRequest&) { return IDRETRY; });
    {
        KMessageBoxHookScope inner([](const SMessageBoxRequest&) { return IDIGNORE; });
        EXPECT_EQ(TwMessageBox(u"inner", MB_ABORTRETRYIGNORE), IDIGNORE);
    }
    EXPECT_EQ(TwMessageBox(u"outer", MB_ABORTRETRYIGNORE), IDRETRY);
}

TEST(MessageBox, AskedFromAWorker) {
    KMessageBoxHookScope scope([](const SMessageBoxRequest&) { return IDOK; });
    // Zero stands for no answer yet; IDOK is nonzero.
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = TwMessageBox(u"from a worker", MB_OKCANCEL); });
    // Waiting this way keeps events running on this thread; joining first would stall whatever the
    // worker needs done here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() != 0; }, kGenerousWaitMs));
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);
}

} // namespace
