#include "foundation/local_string_pool.h"

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::u16string Text(std::size_t length, char16_t fill) {
    std::u16string text(length, fill);
    text.front() = u'<';
    text.back() = u'>';
    return text;
}

// Whether a second Intern of a text of `length` units gives the first pointer;
// each text must also read back whole.
template <std::size_t P> bool SharesText(std::size_t length) {
    KLocalStringPool<P> pool;
    pool.Intern(u"something in the current page");
    const std::u16string text = Text(length, u'x');
    const char16_t* first = pool.Intern(text.c_str());
    const char16_t* second = pool.Intern(text.c_str());
    EXPECT_EQ(std::u16string_view(first), text);
    EXPECT_EQ(std::u16string_view(second), text);
    return first == second;
}

TEST(KLocalStringPoolTest, SharingAroundThePageSize) {
    struct Case {
        const char* name;
        bool (*shares)(std::size_t);
        std::size_t length;
        bool shared;
    };
    const Case kCases[] = {
        {"short_4096", SharesText<4096>, 9, true},
        {"fills_an_empty_4096_page", SharesText<4096>, 2045, true},
        {"half_page_in_a_block_of_its_own", SharesText<4096>, 2048, true},
        {"longer_than_half_a_4096_page", SharesText<4096>, 2049, false},
        {"half_an_8192_page", SharesText<8192>, 4096, true},
        {"longer_than_half_an_8192_page", SharesText<8192>, 4097, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shares(c.length), c.shared);
    }
}

TEST(KLocalStringPoolTest, TextsStayIntactAcrossPages) {
    KLocalStringPool<4096> pool;
    EXPECT_EQ(pool.Intern(nullptr), pool.GetEmpty());
    EXPECT_EQ(pool.Intern(u""), pool.GetEmpty());
    EXPECT_NE(pool.Intern(u"Name"), pool.Intern(u"NAME")) << "case-sensitive";
    std::vector<std::u16string> texts;
    std::vector<const char16_t*> pooled;
    for (int text_idx = 0; text_idx < 400; ++text_idx) { // about a dozen pages
        const std::string narrow = "const_" + std::to_string(text_idx) + std::string(text_idx % 31, 'q');
        texts.emplace_back(narrow.begin(), narrow.end());
        pooled.push_back(pool.Intern(texts.back().c_str()));
    }
    for (std::size_t text_idx = 0; text_idx < texts.size(); ++text_idx) {
        ASSERT_EQ(std::u16string_view(pooled[text_idx]), texts[text_idx]);
        ASSERT_EQ(pool.Intern(texts[text_idx].c_str()), pooled[text_idx]);
    }
}

// Texts a hash table could mistake for one another: prefixes of each other,
// texts that differ in their last unit only or in case, and embedded NULs,
// each kind in thousands so that the table grows many times between the
// first Intern and the second.
TEST(KLocalStringPoolTest, LookalikeTextsStayApartAsThePoolGrows) {
    KLocalStringPool<4096> pool;
    std::vector<std::u16string> texts;
    for (int text_idx = 0; text_idx < 5000; ++text_idx) {
        const std::string digits = std::to_string(text_idx);
        std::u16string base(digits.begin(), digits.end());
        base = u"Orders_" + base;
        texts.push_back(base);
        texts.push_back(base + u'x');
        texts.push_back(base + u'X');
        texts.push_back(base + u'\0');
        texts.push_back(base + u"\u00fc");
        texts.push_back(std::u16string(1 + text_idx % 40, u'a'));
    }
    std::vector<const char16_t*> pooled;
    for (const std::u16string& text : texts) {
        pooled.push_back(pool.Intern(text.data(), static_cast<int>(text.size())));
    }
    for (std::size_t text_idx = 0; text_idx < texts.size(); ++text_idx) {
        const std::u16string& text = texts[text_idx];
        ASSERT_EQ(std::u16string_view(pooled[text_idx], text.size()), text) << text_idx;
        ASSERT_EQ(pooled[text_idx][text.size()], u'\0');
        ASSERT_EQ(pool.Intern(text.data(), static_cast<int>(text.size())), pooled[text_idx]) << text_idx;
    }
    // Equal texts (the runs of 'a' repeat every 40) share; distinct ones do not.
    EXPECT_EQ(pooled[5], pooled[5 + 6 * 40]);
    EXPECT_NE(pooled[0], pooled[3]) << "a trailing NUL makes another text";
    EXPECT_NE(pooled[1], pooled[2]) << "case-sensitive";
}

bool RefuseEverything(std::size_t bytes) {
    (void)bytes;
    return true;
}

// The system refuses every page and block while one lives.
class CRefusedMemory {
public:
    CRefusedMemory() {
        SetStringPoolRefusalForTesting(RefuseEverything);
    }
    CRefusedMemory(const CRefusedMemory&) = delete;
    CRefusedMemory& operator=(const CRefusedMemory&) = delete;
    ~CRefusedMemory() {
        SetStringPoolRefusalForTesting(nullptr);
    }
};

// Each case interns distinct texts of one length while memory is refused: the
// ones that fit the current page succeed, the first that needs a page or a
// block of its own fails as out of memory, and everything interned before
// stays in place. Once memory is back the failed text interns normally.
TEST(KLocalStringPoolTest, RefusedMemoryFailsAsOutOfMemory) {
    struct Case {
        const char* name;
        std::size_t length;
        int texts_in_first_page; // those that succeed before the refusal
    };
    const Case kCases[] = {
        {"new_page", 500, 4},          // 1008-byte entries after 24 bytes of "" and "kept"
        {"block_of_its_own", 2047, 0}, // an entry too big for any page, still shared
        {"long_text", 2049, 0},        // longer than half a page
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KLocalStringPool<4096> pool;
        const char16_t* kept = pool.Intern(u"kept");
        std::vector<std::u16string> texts;
        std::vector<const char16_t*> pooled;
        {
            CRefusedMemory refused;
            for (int text_idx = 0; text_idx < c.texts_in_first_page; ++text_idx) {
                texts.push_back(Text(c.length, static_cast<char16_t>(u'a' + text_idx)));
                pooled.push_back(pool.Intern(texts.back().c_str()));
            }
            const std::u16string refused_text = Text(c.length, u'z');
            EXPECT_THROW(pool.Intern(refused_text.c_str()), std::bad_alloc);
            EXPECT_EQ(pool.Intern(u"kept"), kept);
            for (std::size_t text_idx = 0; text_idx < texts.size(); ++text_idx) {
                EXPECT_EQ(pool.Intern(texts[text_idx].c_str()), pooled[text_idx]);
            }
        }
        const std::u16string later = Text(c.length, u'z');
        EXPECT_EQ(std::u16string_view(pool.Intern(later.c_str())), later);
    }
}

TEST(KLocalStringPoolTest, RefusedFirstPageFailsConstruction) {
    CRefusedMemory refused;
    EXPECT_THROW(KLocalStringPool<8192>(), std::bad_alloc);
}

} // namespace
