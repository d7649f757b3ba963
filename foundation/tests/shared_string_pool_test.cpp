/*
 * Checks that interning gives equal texts one stable pointer, so that pooled texts can be compared
 * by pointer. Two helpers look at what is stored: one reads the text up to its terminator, the
 * other reads the length kept in front of it. Tests on a local pool cover null, empty, counted and
 * oversized input; others use the process-wide pools, whose contents are shared between tests. The
 * threaded test fills both kinds at once and collects results in per-thread rows, which are read
 * only after the join.
 */
#include "foundation/shared_string_pool.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Stops at the first NUL, so it shows only part of a text with an embedded NUL; such a text is
// checked by its record length instead.
std::u16string_view View(const char16_t* pooled) {
    return std::u16string_view(pooled);
}

// The length field of the record just before a pooled text.
std::int32_t RecordLength(const char16_t* pooled) {
    std::int32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const unsigned char*>(pooled) - sizeof(length), sizeof(length));
    return length;
}

TEST(KSharedStringPoolTest, EqualTextsShareOnePointer) {
    KSharedStringPool pool;
    const char16_t* first = pool.Intern(u"Customers");
    std::u16string copy = u"Customers";
    EXPECT_EQ(pool.Intern(copy.c_str()), first);
    EXPECT_NE(pool.Intern(u"CUSTOMERS"), first);
    EXPECT_NE(pool.Intern(u"Customer"), first);
    EXPECT_EQ(View(first), u"Customers");
    EXPECT_EQ(RecordLength(first), 9);
    // char16_t alone needs only two-byte alignment; a multiple of four also puts the length field,
    // four bytes earlier, on its natural boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 4, 0u);
}

TEST(KSharedStringPoolTest, NullAndEmptyGiveTheSharedEmptyString) {
    KSharedStringPool pool;
    const char16_t* empty = pool.GetEmpty();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    EXPECT_EQ(pool.Intern(nullptr), empty);
    EXPECT_EQ(pool.Intern(u""), empty);
    EXPECT_EQ(pool.Intern(u"abc", 0), empty);
    EXPECT_EQ(InternString(nullptr), InternString(u""));
}

TEST(KSharedStringPoolTest, ExplicitLengthIsHonoured) {
    KSharedStringPool pool;
    // Heap storage with no terminator after the three units: reading past
    // them would show under the address sanitizer.
    const std::vector<char16_t> unterminated = {u'a', u'b', u'c'};
    const char16_t* pooled = pool.Intern(unterminated.data(), 3);
    EXPECT_EQ(View(pooled), u"abc");
    EXPECT_EQ(pool.Intern(u"abc"), pooled);
    EXPECT_EQ(pool.Intern(u"abcdef", 3), pooled);
    EXPECT_NE(pool.Intern(u"abcdef"), pooled);

    // Units after an embedded NUL belong to the text.
    const char16_t with_nul[] = {u'a', u'\0', u'b'};
    const char16_t* nul_text = pool.Intern(with_nul, 3);
    EXPECT_NE(nul_text, pool.Intern(u"a"));
    EXPECT_EQ(RecordLength(nul_text), 3);
    EXPECT_EQ(pool.Intern(with_nul, 3), nul_text);
}

TEST(KSharedStringPoolTest, TextSizesAroundTheBlockLimit) {
    struct Case {
        const char* name;
        int length;
        bool shared; // a second Intern gives the same pointer
    };
    // A record holds the length field, the units and a terminator: 32765 units take 4 + 65530 + 2
    // = 65536 bytes. One unit more goes past that. Such a text is still stored whole but not
    // shared, so equal long texts cannot be recognised by their pointers.
    const Case kCases[] = {
        {"fills_a_whole_block", 32765, true},
        {"one_unit_too_long_for_a_block", 32766, false},
        {"long_text", 40000, false},
    };
    KSharedStringPool pool;
    // Leaves the current block partly used, so the text that fills a whole block cannot go into
    // it.
    pool.Intern(u"something in the current block");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::u16string text(static_cast<std::size_t>(c.length), u'x');
        text.front() = u'<';
        text.back() = u'>';
        const char16_t* pooled = pool.Intern(text.c_str());
        EXPECT_EQ(View(pooled), text);
        EXPECT_EQ(RecordLength(pooled), c.length);
        EXPECT_EQ(pool.Intern(text.c_str()) == pooled, c.shared);
    }
}

TEST(KSharedStringPoolTest, TextsStayIntactAcrossManyBlocks) {
    KSharedStringPool pool;
    std::vector<std::u16string> texts;
    std::vector<const char16_t*> pooled;
    for (int text_idx = 0; text_idx < 6000; ++text_idx) { // about 250 KB of records
        // Varied lengths make records end at different offsets in a block: index 45 gives
        // "object_45" plus 45 % 23 = 22 letters, 31 units.
        std::string narrow = "object_" + std::to_string(text_idx) + std::string(text_idx % 23, 'z');
        texts.emplace_back(narrow.begin(), narrow.end());
        pooled.push_back(pool.Intern(texts.back().c_str()));
    }
    // Runs only after the last insertion, so a record damaged by later ones would show. The second
    // Intern must find the old record instead of adding one.
    for (std::size_t text_idx = 0; text_idx < texts.size(); ++text_idx) {
        ASSERT_EQ(View(pooled[text_idx]), texts[text_idx]);
        ASSERT_EQ(pool.Intern(texts[text_idx].c_str()), pooled[text_idx]);
    }
}

TEST(KSharedStringPoolTest, ProcessWidePoolsAreDistinctAndStable) {
    const char16_t* object_text = ObjectStringPool().Intern(u"dbo");
    const char16_t* string_text = InternString(u"dbo");
    EXPECT_NE(object_text, string_text);
    EXPECT_EQ(ObjectStringPool().Intern(u"dbo"), object_text);
    EXPECT_EQ(InternString(u"dbo"), string_text);
    EXPECT_EQ(&ObjectStringPool(), &ObjectStringPool());
}

// Eight threads intern overlapping sets of texts many times, into one pool
// and into the process-wide pool; all must agree on every pointer and every
// text must read back whole.
TEST(KSharedStringPoolTest, ThreadsAgreeOnPointers) {
    constexpr int kThreads = 8;
    constexpr int kTexts = 400;
    constexpr int kRounds = 20;
    std::vector<std::u16string> texts;
    for (int text_idx = 0; text_idx < kTexts; ++text_idx) {
        const std::string narrow = "column_" + std::to_string(text_idx) + std::string(text_idx % 37, '#');
        texts.emplace_back(narrow.begin(), narrow.end());
    }

    KSharedStringPool pool;
    // One row per thread, sized before the threads start: a worker writes only to its own row and
    // its own counter, so these vectors need no lock.
    std::vector<std::vector<const char16_t*>> seen(kThreads, std::vector<const char16_t*>(kTexts));
    std::vector<std::vector<const char16_t*>> seen_global(kThreads, std::vector<const char16_t*>(kTexts));
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int thread_idx = 0; thread_idx < kThreads; ++thread_idx) {
        // The index is captured by value because the loop changes it while threads run; the rest
        // is captured by reference and outlives the threads thanks to the join below.
        threads.emplace_back([&, thread_idx] {
            // Each thread covers 3/4 of the texts, starting at its own offset.
            for (int round = 0; round < kRounds; ++round) {
                for (int step = 0; step < kTexts * 3 / 4; ++step) {
                    // Thread 7 starts at 7 * 400 / 8 = 350, takes 300 texts, wraps round after 399
                    // and ends at 249. Neighbouring threads start 50 texts apart, so they have 250
                    // texts in common.
                    const int text_idx = (thread_idx * kTexts / kThreads + step) % kTexts;
                    const std::u16string& text = texts[text_idx];
                    const char16_t* pooled = pool.Intern(text.c_str(), static_cast<int>(text.size()));
                    const char16_t* global = InternString(text.c_str());
                    if (View(pooled) != text || View(global) != text) {
                        ++mismatches[thread_idx];
                    }
                    // Null until this thread has met the text; from the second round on, the slot
                    // holds the pointer of the round before for comparison.
                    const char16_t*& first = seen[thread_idx][text_idx];
                    const char16_t*& first_global = seen_global[thread_idx][text_idx];
                    if ((first != nullptr && first != pooled) || (first_global != nullptr && first_global != global)) {
                        ++mismatches[thread_idx];
                    }
                    first = pooled;
                    first_global = global;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int thread_idx = 0; thread_idx < kThreads; ++thread_idx) {
        SCOPED_TRACE(thread_idx);
        EXPECT_EQ(mismatches[thread_idx], 0);
        for (int text_idx = 0; text_idx < kTexts; ++text_idx) {
            const char16_t* pooled = seen[thread_idx][text_idx];
            if (pooled == nullptr) {
                continue; // outside this thread's share
            }
            // Comparing each row with the pointer the main thread gets now also proves that the
            // threads agree with one another.
            EXPECT_EQ(pooled, pool.Intern(texts[text_idx].c_str()));
            EXPECT_EQ(seen_global[thread_idx][text_idx], InternString(texts[text_idx].c_str()));
            EXPECT_EQ(View(pooled), texts[text_idx]);
        }
    }
}

} // namespace
