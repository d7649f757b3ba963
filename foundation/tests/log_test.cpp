/*
 * Composes log messages on one or many threads and checks which events reach the listeners. A
 * message gathers pieces through << and delivers them when the KLog object is destroyed, or
 * earlier once the next piece no longer fits. If anyone listens when it starts, it holds the log
 * lock until it ends, which keeps the events of one message together. Listeners are registered for
 * the whole process, so a test has to remove its own before the recorder goes away.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Leaves out the time, which differs from run to run, so that whole lists can be compared with the
// defaulted operator==.
struct Recorded {
    int level;
    std::u16string text;
    bool operator==(const Recorded&) const = default;
};

// A listener as the application object is one: an owner with a delegator
// bound to one of its member functions. Called under the log lock, so its
// record needs no lock of its own.
class SRecorder {
public:
    SRecorder() : delegator(this, &SRecorder::OnLogEvent) {
    }
    bool OnLogEvent(const LOG_EVENT& event) {
        // Recorded before the hook runs, so an event whose hook throws is still in the list.
        events.push_back({event.level, std::u16string(event.text.View())});
        times.push_back(event.time);
        if (on_event) {
            on_event(event);
        }
        return true;
    }

    KDelegator<SRecorder, LOG_EVENT> delegator;
    std::vector<Recorded> events;
    std::vector<SDateTime> times;
    std::function<void(const LOG_EVENT&)> on_event;
};

// Declare it after the recorder: destruction runs in reverse order, so the listener is removed
// while the recorder still exists.
class ScopedListener {
public:
    explicit ScopedListener(SRecorder& recorder) : m_listener(&recorder.delegator) {
        KLog::AddListener(m_listener);
    }
    ~ScopedListener() {
        KLog::RemoveListener(m_listener);
    }
    ScopedListener(const ScopedListener&) = delete;
    ScopedListener& operator=(const ScopedListener&) = delete;

private:
    IDelegator<LOG_EVENT>* m_listener;
};

// Logs one message from another thread and waits for it: a lock left held by
// this thread would block it.
void LogFromAnotherThread(const char16_t* text) {
    std::thread([text] { KLog(kLogInformation) << text; }).join();
}

TEST(Log, OneStatementIsOneEvent) {
    SRecorder recorder;
    const ScopedListener listener(recorder);
    const CString path(u"/tmp/a.sql");
    KFixedString<256> reason(u"No such file or directory");
    KLog(kLogWarning) << u"Failed to open file: " << path << u" with error: " << reason;
    // The pointer is written in hex, padded to eight digits, and the null string adds nothing.
    KLog(kLogInformation) << u"n=" << -42 << u" p=" << reinterpret_cast<const void*>(0x1234)
                          << static_cast<const char16_t*>(nullptr);
    // The braces are needed: KLog(kLogError); would be read as declaring a variable named
    // kLogError.
    KLog{kLogError}; // nothing composed, nothing delivered

    const std::vector<Recorded> expected = {
        {kLogWarning, u"Failed to open file: /tmp/a.sql with error: No such file or directory"},
        {kLogInformation, u"n=-42 p=00001234"},
    };
    EXPECT_EQ(recorder.events, expected);
    ASSERT_FALSE(recorder.times.empty());
    EXPECT_TRUE(recorder.times[0].HasDate());
}

TEST(Log, LongMessagesSplitBetweenPieces) {
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces;
        std::vector<std::size_t> events;
    };
    // Pieces stay whole; what decides is whether the next one fits with those waiting. 500 + 522 =
    // 1022 fills one event, 500 + 523 = 1023 makes two. A piece of 1023 goes out alone, after the
    // 10 already waiting, and the 5 behind it begins a new event.
    const Case kCases[] = {
        {"two_pieces_too_long_together", {600, 500}, {600, 500}},
        {"one_huge_piece", {2000}, {2000}},
        {"fills_to_1022", {500, 522}, {1022}},
        {"one_more_splits", {500, 523}, {500, 523}},
        {"piece_of_1023_goes_alone", {10, 1023, 5}, {10, 1023, 5}},
        {"three_parts", {700, 700, 700}, {700, 700, 700}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SRecorder recorder;
        const ScopedListener listener(recorder);
        std::u16string whole;
        {
            KLog message(kLogSuccess);
            char16_t letter = u'a';
            for (std::size_t length : c.pieces) {
                const std::u16string piece(length, letter++);
                message << piece.c_str();
                whole += piece;
            }
        }
        std::vector<std::size_t> sizes;
        std::u16string joined;
        for (const auto& event : recorder.events) {
            sizes.push_back(event.text.size());
            joined += event.text;
            EXPECT_EQ(event.level, kLogSuccess);
        }
        EXPECT_EQ(sizes, c.events);
        EXPECT_EQ(joined, whole);
    }
}

TEST(Log, ListenersRunOldestFirst) {
    std::vector<char> order;
    SRecorder first;
    SRecorder second;
    first.on_event = [&](const LOG_EVENT&) { order.push_back('A'); };
    second.on_event = [&](const LOG_EVENT&) { order.push_back('B'); };
    {
        const ScopedListener listen_first(first);
        const ScopedListener listen_second(second);
        KLog(kLogInformation) << u"x";
        KLog::AddListener(&first.delegator); // already listening: ignored
        KLog(kLogInformation) << u"y";
    }
    EXPECT_EQ(order, (std::vector<char>{'A', 'B', 'A', 'B'}));
    // One removal is enough for the recorder that was added twice.
    EXPECT_FALSE(KLog::HasListeners());
    KLog(kLogInformation) << u"nobody listens";
    EXPECT_EQ(first.events.size(), 2u);
}

TEST(Log, ListenersChangingDuringAMessage) {
    SRecorder recorder;
    {
        // Began with nobody listening: the message took no lock, so it
        // neither delivers nor releases one.
        KLog message(kLogInformation);
        KLog::AddListener(&recorder.delegator);
        message << u"begun unheard";
    }
    EXPECT_TRUE(recorder.events.empty());
    {
        // Began heard: it still releases its lock when the listener leaves.
        KLog message(kLogInformation);
        message << u"lost";
        // Runs while this thread's own message holds the log lock, so the lock must let the same
        // thread in again.
        KLog::RemoveListener(&recorder.delegator);
    }
    EXPECT_TRUE(recorder.events.empty());
    LogFromAnotherThread(u"unheard");

    const ScopedListener listener(recorder);
    // With a listener present this message takes the lock, so it would hang if either message
    // above still held it.
    LogFromAnotherThread(u"heard");
    EXPECT_EQ(recorder.events, (std::vector<Recorded>{{kLogInformation, u"heard"}}));
}

TEST(Log, MessagesFromManyThreadsStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kMessages = 200;
    SRecorder recorder;
    const ScopedListener listener(recorder);
    std::vector<std::thread> threads;
    for (int thread_idx = 0; thread_idx < kThreads; ++thread_idx) {
        threads.emplace_back([thread_idx] {
            // With the id "T3:17" the first part is 6 + 600 + 1 = 607 units; 500 more would pass
            // 1022, so the tail becomes a second event.
            const std::u16string head(600, u'x');
            const std::u16string tail(500, u'y');
            for (int message_idx = 0; message_idx < kMessages; ++message_idx) {
                // Two events per message: the log lock must keep them together.
                KLog(thread_idx % 4) << u"T" << thread_idx << u":" << message_idx << u"|" << head.c_str() << u"|"
                                     << tail.c_str();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 8 * 200 messages of two events make 3200. It has to be an assert because the loop below
    // reads the events in pairs.
    ASSERT_EQ(recorder.events.size(), 2u * kThreads * kMessages);
    std::vector<int> next_message(kThreads, 0);
    for (std::size_t event_idx = 0; event_idx < recorder.events.size(); event_idx += 2) {
        const Recorded& first = recorder.events[event_idx];
        const Recorded& second = recorder.events[event_idx + 1];
        const std::size_t bar = first.text.find(u'|');
        ASSERT_NE(bar, std::u16string::npos);
        const std::u16string id = first.text.substr(0, bar);
        // The id "T3:17" gives thread 3 and message 17.
        const int thread_idx = std::stoi(std::string(id.begin() + 1, id.begin() + id.find(u':')));
        const int message_idx = std::stoi(std::string(id.begin() + id.find(u':') + 1, id.end()));
        ASSERT_GE(thread_idx, 0);
        ASSERT_LT(thread_idx, kThreads);
        // Threads may interleave, but the messages of one thread must arrive in the order it wrote
        // them.
        EXPECT_EQ(message_idx, next_message[thread_idx]++);
        EXPECT_EQ(first.text, id + u"|" + std::u16string(600, u'x') + u"|");
        EXPECT_EQ(second.text, std::u16string(500, u'y'));
        EXPECT_EQ(first.level, thread_idx % 4);
        EXPECT_EQ(second.level, thread_idx % 4);
    }
}

TEST(Log, NestedMessagesAndLoggingListeners) {
    SRecorder recorder;
    recorder.on_event = [](const LOG_EVENT&) { KLog(kLogError) << u"echo"; }; // dropped, never recursive
    const ScopedListener listener(recorder);
    {
        KLog outer(kLogSuccess);
        outer << u"a";
        // This temporary ends with its own statement, so b is delivered before the outer message,
        // which is still open and whose pieces stay joined as "ac".
        KLog(kLogError) << u"b"; // e.g. a function called inside a << chain that logs too
        outer << u"c";
    }
    EXPECT_EQ(recorder.events, (std::vector<Recorded>{{kLogError, u"b"}, {kLogSuccess, u"ac"}}));
}

TEST(Log, ThrowingListenerLeavesTheLogUsable) {
    SRecorder recorder;
    recorder.on_event = [](const LOG_EVENT& event) {
        if (event.text == u"boom") {
            throw std::runtime_error("listener failed");
        }
    };
    const ScopedListener listener(recorder);
    // Delivery happens as the temporary is destroyed, and destructors are noexcept by default, so
    // an exception that got out of KLog here would end the program.
    KLog(kLogWarning) << u"boom";
    LogFromAnotherThread(u"after");
    EXPECT_EQ(recorder.events, (std::vector<Recorded>{{kLogWarning, u"boom"}, {kLogInformation, u"after"}}));
}

TEST(Log, LogFileLine) {
    LOG_EVENT event;
    event.level = kLogWarning;
    // The last argument is in microseconds, so 120000 prints as .120000.
    event.time = SDateTime::Make(2024, 1, 5, 9, 3, 7, 120000);
    event.text = u"Connected To: server";
    EXPECT_EQ(std::u16string(FormatLogFileLine(event).View()), u"2024-01-05 09:03:07.120000: Connected To: server\r\n");
}

} // namespace
