/*
 * Checks that a KDelegate calls its subscribers from oldest to newest and returns the newest one's
 * answer, including when handlers throw, unsubscribe or destroy things during Fire. Listener is
 * the usual subscriber: its link member is what goes to Subscribe, and its calls append a name to
 * a log owned by the test, so the log shows the order of delivery. The later tests cover the
 * values and copies of KException and the starting state of KGuiEvent. That event reads the
 * modifier keys through a globally installed provider, so a test has to set or clear the provider
 * before making one.
 */
#include "foundation/delegate.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/exception.h"
#include "foundation/gui_event.h"
#include "platform/core/key_state.h"

using ::testing::ElementsAre;

namespace {

struct TestEvent {
    int value = 0;
};

// A subscriber that records its calls in a shared log and answers `result`.
class Listener {
public:
    // The link is bound to this object's address, so a Listener must stay where it was built while
    // it is subscribed.
    Listener(std::string name, std::vector<std::string>* log, bool result = true)
        : m_name(std::move(name)), m_log(log), m_result(result), link(this, &Listener::OnEvent) {
    }

    bool OnEvent(const TestEvent& event) {
        // Logging comes before the handler, so a listener whose handler throws still appears in
        // the log.
        m_log->push_back(m_name);
        // Calling an empty std::function would throw, so listeners without a handler skip this;
        // assigning nullptr later makes it empty again.
        if (on_event) {
            on_event(event);
        }
        return m_result;
    }

    std::function<void(const TestEvent&)> on_event;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
    bool m_result;

public:
    // Declared last, so it is destroyed first, while the fields that OnEvent uses still exist.
    KDelegator<Listener, TestEvent> link;
};

TEST(KDelegateTest, NoSubscriberGivesFalse) {
    KDelegate<TestEvent> source;
    EXPECT_FALSE(source.Fire(TestEvent{}));
}

TEST(KDelegateTest, OldestRunsFirstAndNewestAnswers) {
    std::vector<std::string> log;
    // A says false and B says true, so a true result shows that Fire neither stops at the first
    // false nor combines the answers with "and".
    Listener a("A", &log, /*result=*/false);
    Listener b("B", &log, /*result=*/true);
    KDelegate<TestEvent> source;
    ASSERT_TRUE(source.Subscribe(&a.link));
    ASSERT_TRUE(source.Subscribe(&b.link));
    EXPECT_TRUE(source.Fire(TestEvent{}));
    EXPECT_THAT(log, ElementsAre("A", "B"));

    Listener c("C", &log, /*result=*/false);
    source.Subscribe(&c.link);
    log.clear();
    // C is now the newest and says false. B's true no longer counts, which also rules out
    // combining the answers with "or".
    EXPECT_FALSE(source.Fire(TestEvent{}));
    EXPECT_THAT(log, ElementsAre("A", "B", "C"));
}

TEST(KDelegateTest, NullOwnerGivesFalseWithoutCalling) {
    KDelegator<Listener, TestEvent> unbound;
    EXPECT_FALSE(unbound.Invoke(TestEvent{}));
    // This one has a method but no owner, while the one above has neither; both must answer false
    // instead of calling through null.
    KDelegator<Listener, TestEvent> no_owner(nullptr, &Listener::OnEvent);
    KDelegate<TestEvent> source;
    source.Subscribe(&no_owner);
    EXPECT_FALSE(source.Fire(TestEvent{}));
}

TEST(KDelegateTest, ThrowingSubscriberStopsDelivery) {
    std::vector<std::string> log;
    Listener a("A", &log);
    Listener b("B", &log);
    Listener c("C", &log);
    b.on_event = [](const TestEvent&) { throw KException(7, u"bad"); };
    KDelegate<TestEvent> source;
    source.Subscribe(&a.link);
    source.Subscribe(&b.link);
    source.Subscribe(&c.link);
    EXPECT_THROW(source.Fire(TestEvent{}), KException);
    // B logged its name before throwing, and C is missing because the exception left Fire before
    // C's turn.
    EXPECT_THAT(log, ElementsAre("A", "B"));

    // The source is usable again afterwards.
    b.on_event = nullptr;
    log.clear();
    // C is reached this time, so the exception did not cut the chain at B.
    EXPECT_TRUE(source.Fire(TestEvent{}));
    EXPECT_THAT(log, ElementsAre("A", "B", "C"));
}

TEST(KDelegateTest, UnsubscribeAnywhereInTheChain) {
    struct Case {
        const char* name;
        int removed; // 0 = A (oldest), 2 = C (the head)
        std::vector<std::string> expected;
    };
    const Case kCases[] = {
        {"oldest", 0, {"B", "C"}},
        {"middle", 1, {"A", "C"}},
        {"head", 2, {"A", "B"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        // The braces build the elements in place, so the links are bound to their final addresses
        // in the array.
        Listener listeners[] = {{"A", &log}, {"B", &log}, {"C", &log}};
        KDelegate<TestEvent> source;
        for (Listener& listener : listeners) {
            // Subscribing in array order makes C the newest, which is the head of the chain.
            source.Subscribe(&listener.link);
        }
        EXPECT_TRUE(source.Unsubscribe(&listeners[c.removed].link));
        // The link is already out of the chain, so removing it again must be refused and change
        // nothing.
        EXPECT_FALSE(source.Unsubscribe(&listeners[c.removed].link));
        EXPECT_FALSE(listeners[c.removed].link.IsSubscribed());
        source.Fire(TestEvent{});
        EXPECT_EQ(log, c.expected);
    }
}

TEST(KDelegateTest, SubscribingTwiceOrToTwoSourcesIsRefused) {
    std::vector<std::string> log;
    Listener a("A", &log);
    Listener b("B", &log);
    KDelegate<TestEvent> source;
    KDelegate<TestEvent> other;
    source.Subscribe(&a.link);
    source.Subscribe(&b.link);
    EXPECT_FALSE(source.Subscribe(&a.link)); // would have made the chain a loop
    EXPECT_FALSE(other.Subscribe(&a.link));
    EXPECT_FALSE(source.Subscribe(nullptr));
    source.Fire(TestEvent{});
    EXPECT_THAT(log, ElementsAre("A", "B"));
    // The refused attempt must neither link A to the second source nor take it from the first,
    // where A still ran once.
    EXPECT_FALSE(other.HasSubscribers());
}

TEST(KDelegateTest, EitherSideMayBeDestroyedFirst) {
    std::vector<std::string> log;
    KDelegate<TestEvent> source;
    Listener keeper("K", &log);
    source.Subscribe(&keeper.link);
    {
        Listener gone("G", &log);
        // Leaving the scope destroys this listener while it is subscribed. Its link has to remove
        // itself, or the Fire below would call a dead object.
        source.Subscribe(&gone.link);
    }
    source.Fire(TestEvent{});
    EXPECT_THAT(log, ElementsAre("K"));

    auto short_lived = std::make_unique<KDelegate<TestEvent>>();
    short_lived->Subscribe(&keeper.link); // refused: keeper is still linked to source
    source.Unsubscribe(&keeper.link);
    ASSERT_TRUE(short_lived->Subscribe(&keeper.link));
    short_lived.reset();
    // The dying source must release its subscribers. A link that still looked taken would be
    // refused by the Subscribe below.
    EXPECT_FALSE(keeper.link.IsSubscribed());
    EXPECT_TRUE(source.Subscribe(&keeper.link));
}

TEST(KDelegateTest, HandlersMayChangeTheChainWhileFiring) {
    std::vector<std::string> log;
    KDelegate<TestEvent> source;
    Listener a("A", &log);
    // Held by pointer so that A's handler can destroy it in the middle of a Fire.
    auto b = std::make_unique<Listener>("B", &log);
    Listener c("C", &log);
    source.Subscribe(&a.link);
    source.Subscribe(&b->link);
    source.Subscribe(&c.link);
    // A, the oldest, destroys B before B's turn and unsubscribes itself.
    a.on_event = [&](const TestEvent&) {
        b.reset();
        // A leaves the chain while its own call is still running, so Fire must find the way to C
        // without relying on A's or B's links.
        source.Unsubscribe(&a.link);
    };
    EXPECT_TRUE(source.Fire(TestEvent{}));
    EXPECT_THAT(log, ElementsAre("A", "C"));
    log.clear();
    source.Fire(TestEvent{});
    EXPECT_THAT(log, ElementsAre("C"));
}

TEST(KDelegateTest, HandlerMayDestroyTheSource) {
    std::vector<std::string> log;
    auto source = std::make_unique<KDelegate<TestEvent>>();
    Listener a("A", &log);
    Listener b("B", &log);
    source->Subscribe(&a.link);
    source->Subscribe(&b.link);
    a.on_event = [&](const TestEvent&) { source.reset(); };
    // The handler empties the smart pointer while Fire is still running on the object, so the call
    // goes through a plain pointer taken beforehand.
    KDelegate<TestEvent>* raw = source.get();
    // A itself answers true, yet the result is false: once the source is gone, delivery ends
    // without reaching B.
    EXPECT_FALSE(raw->Fire(TestEvent{}));
    EXPECT_THAT(log, ElementsAre("A"));
    EXPECT_FALSE(b.link.IsSubscribed());
}

TEST(KDelegateTest, LongChainFiresInOrder) {
    // Long enough that a Fire which recursed once per subscriber could run out of stack.
    constexpr int kCount = 200000;
    struct Counter : IDelegator<TestEvent> {
        int id = 0;
        std::vector<int>* order = nullptr;
        bool Invoke(const TestEvent&) override {
            order->push_back(id);
            // True comes from the newest counter alone, so the result of Fire also shows whose
            // answer was returned.
            return id == kCount - 1;
        }
    };
    std::vector<int> order;
    // Sized once and never grown, because the source holds pointers to the elements and a
    // reallocation would move them.
    std::vector<Counter> counters(kCount);
    KDelegate<TestEvent> source;
    for (int counter_idx = 0; counter_idx < kCount; ++counter_idx) {
        counters[counter_idx].id = counter_idx;
        counters[counter_idx].order = &order;
        source.Subscribe(&counters[counter_idx]);
    }
    EXPECT_TRUE(source.Fire(TestEvent{}));
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), kCount - 1);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(KExceptionTest, ConstructionAndCopies) {
    struct Case {
        const char* name;
        KException error;
        const char16_t* message;
        int code;
    };
    // A message given without a code leaves the code at 0, the same as the default.
    const Case kCases[] = {
        {"default", KException(), u"", 0},
        {"text", KException(u"Invalid node Index."), u"Invalid node Index.", 0},
        {"code_and_text", KException(12, u"Formula error"), u"Formula error", 12},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message, c.message);
        EXPECT_EQ(c.error.code, c.code);
    }

    KException original(5, u"first");
    KException copy(original);
    EXPECT_EQ(copy.message, u"first");
    EXPECT_EQ(copy.code, 5);
    // Changing the copy's text must leave the original alone, so the two may not share a buffer.
    copy.message += u" changed";
    EXPECT_EQ(original.message, u"first");
    EXPECT_EQ(copy.message, u"first changed");

    try {
        // Throwing a named object copies it and the handler takes it by value, so text and code
        // must survive that trip.
        throw original;
    } catch (KException caught) {
        EXPECT_EQ(caught.message, u"first");
        EXPECT_EQ(caught.code, 5);
    }
}

// FakeKeyState is a plain function and cannot capture anything, so the tests steer it through
// these globals.
bool g_control_down = false;
bool g_shift_down = false;

bool FakeKeyState(int virtual_key) {
    return (virtual_key == VK_CONTROL && g_control_down) || (virtual_key == VK_SHIFT && g_shift_down);
}

TEST(KGuiEventTest, DefaultsAndModifierState) {
    g_control_down = false;
    g_shift_down = false;
    // Must come before the first KGuiEvent, whose construction asserts when no provider is set.
    SetKeyStateProvider(&FakeKeyState);
    const KGuiEvent fresh;
    EXPECT_EQ(fresh.sender, nullptr);
    EXPECT_EQ(fresh.code, 0);
    EXPECT_EQ(fresh.event, 0);
    // An assertion that ends the test, since the next line reads through the pointer.
    ASSERT_NE(fresh.text, nullptr);
    EXPECT_EQ(fresh.text[0], u'\0');
    EXPECT_EQ(fresh.item, 0);
    EXPECT_EQ(fresh.sub_item, 0);
    EXPECT_EQ(fresh.extra, -1);
    EXPECT_EQ(fresh.value, 0);
    EXPECT_FALSE(fresh.control_down);
    EXPECT_FALSE(fresh.shift_down);
    EXPECT_FALSE(fresh.handled);

    SetKeyStateProvider(&FakeKeyState);
    g_control_down = true;
    g_shift_down = false;
    // The keys are sampled at construction: this event must still report Control after the flag is
    // cleared below.
    const KGuiEvent with_control;
    g_control_down = false;
    g_shift_down = true;
    const KGuiEvent with_shift;
    // Cleared before the checks, which therefore read stored values and not the live key state.
    SetKeyStateProvider(nullptr);
    EXPECT_TRUE(with_control.control_down);
    EXPECT_FALSE(with_control.shift_down);
    EXPECT_FALSE(with_shift.control_down);
    EXPECT_TRUE(with_shift.shift_down);
}

// An event made with no keyboard state installed is a part left
// unconnected: it asserts, naming the setter.
TEST(KGuiEventDeathTest, NoKeyStateAsserts) {
    // In this style the child process starts the test binary afresh and runs this test from its
    // beginning, instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetKeyStateProvider(nullptr);
    // The text is matched as a pattern against what the dying child writes to stderr.
    EXPECT_DEATH(KGuiEvent(), "InstallQtKeyStateProvider");
}

} // namespace
