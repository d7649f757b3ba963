/*
 * Checks a growable array whose count and capacity live in the same block as its elements: layout,
 * growth, insertion, removal, copying, moving, sorting and the refusal of an impossible size. Most
 * tests fill an array through Add, change it and compare the whole contents. Several also check
 * that slots beyond the count read as zero, a rule that operations which shrink or regrow the
 * array have to keep. Each test builds its own arrays, so their order does not matter.
 */
#include "foundation/array.h"

#include <cstdint>
#include <new>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Copying through begin() and end() means that the checks built on this also cover the iterators.
std::vector<int> Contents(const KArray<int>& array) {
    return std::vector<int>(array.begin(), array.end());
}

// Values go in one by one, so the capacity follows the growth of Add: three values give 8, twelve
// give 16.
KArray<int> MakeArray(std::initializer_list<int> values) {
    KArray<int> array;
    for (int value : values) {
        array.Add(value);
    }
    return array;
}

// Every slot between the count and the capacity must read as zero.
bool SpareSlotsAreZero(const KArray<int>& array) {
    const int* data = array.GetData();
    // An empty array has count and capacity 0, so its null data pointer is never read.
    for (int slot_idx = array.GetCount(); slot_idx < array.GetCapacity(); ++slot_idx) {
        if (data[slot_idx] != 0) {
            return false;
        }
    }
    return true;
}

TEST(KArrayTest, EmptyArrayIsOnePointerWithoutStorage) {
    KArray<int> array;
    // The object holds nothing but the pointer, so an empty array must answer 0 for count and
    // capacity without a block to read them from.
    static_assert(sizeof(KArray<int>) == sizeof(void*));
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.begin(), array.end());
    EXPECT_EQ(array.Find(0), -1);
}

TEST(KArrayTest, CapacityAndCountSitJustBeforeTheElements) {
    KArray<std::int64_t> array;
    array.Add(7);
    array.Add(9);
    // The two 32-bit numbers fill exactly the eight bytes before the first element: the capacity
    // at -2, the count at -1.
    const auto* header = reinterpret_cast<const std::int32_t*>(array.GetData());
    EXPECT_EQ(header[-2], 8);
    EXPECT_EQ(header[-1], 2);
}

TEST(KArrayTest, ReserveCapacities) {
    struct Case {
        const char* name;
        int initial_count; // elements added first (0: the array stays null)
        int reserve;
        int expected_capacity;
    };
    // A request that fits changes nothing. Otherwise the new capacity is the largest of the
    // request, twice the count and 8: with 8 elements a request for 9 gives 16, while with 2
    // elements a request for 100 gives 100. An array without storage gets 8 even for a request of
    // 0.
    const Case kCases[] = {
        {"empty_small_request_gets_8", 0, 3, 8},  {"empty_zero_request_gets_8", 0, 0, 8},
        {"empty_large_request_exact", 0, 20, 20}, {"larger_request_than_twice_count", 2, 100, 100},
        {"enough_room_unchanged", 5, 6, 8},       {"twice_count_beats_request", 8, 9, 16},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KArray<int> array;
        for (int value_idx = 0; value_idx < c.initial_count; ++value_idx) {
            // Starting at 1 keeps the elements apart from the zeros of spare slots.
            array.Add(value_idx + 1);
        }
        array.Reserve(c.reserve);
        EXPECT_EQ(array.GetCapacity(), c.expected_capacity);
        EXPECT_EQ(array.GetCount(), c.initial_count);
        EXPECT_TRUE(SpareSlotsAreZero(array));
        for (int value_idx = 0; value_idx < c.initial_count; ++value_idx) {
            EXPECT_EQ(array[value_idx], value_idx + 1);
        }
    }
}

TEST(KArrayTest, AppendsDoubleTheCapacity) {
    KArray<int> array;
    std::vector<int> capacities;
    for (int value = 0; value < 70; ++value) {
        array.Add(value);
        // A capacity is recorded only when it changes. Seventy values pass 64, so the last step
        // recorded is 128.
        if (capacities.empty() || capacities.back() != array.GetCapacity()) {
            capacities.push_back(array.GetCapacity());
        }
    }
    EXPECT_THAT(capacities, ElementsAre(8, 16, 32, 64, 128));
    EXPECT_EQ(array.GetCount(), 70);
    EXPECT_EQ(array[69], 69);
}

TEST(KArrayTest, InsertAtPositions) {
    struct Case {
        const char* name;
        int index;
        int expected_index;
        std::vector<int> expected;
    };
    // An index outside the array appends, and the return value is where the element really went:
    // 50 gives 3.
    const Case kCases[] = {
        {"front", 0, 0, {9, 1, 2, 3}},
        {"middle", 2, 2, {1, 2, 9, 3}},
        {"at_count_appends", 3, 3, {1, 2, 3, 9}},
        {"minus_one_appends", -1, 3, {1, 2, 3, 9}},
        {"beyond_count_appends", 50, 3, {1, 2, 3, 9}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KArray<int> array = MakeArray({1, 2, 3});
        EXPECT_EQ(array.InsertAt(c.index, 9), c.expected_index);
        EXPECT_THAT(Contents(array), ElementsAreArray(c.expected));
    }
}

TEST(KArrayTest, InsertOfOwnElementSurvivesGrowth) {
    KArray<int> array;
    for (int value = 1; value <= 8; ++value) {
        array.Add(value);
    }
    // The block must be full here, or the insert would not have to replace it and the test would
    // miss its case.
    ASSERT_EQ(array.GetCount(), array.GetCapacity());
    array.InsertAt(0, array[7]); // the reference points into the block that the insert replaces
    EXPECT_EQ(array.GetCapacity(), 16);
    EXPECT_THAT(Contents(array), ElementsAre(8, 1, 2, 3, 4, 5, 6, 7, 8));
}

TEST(KArrayTest, InsertAtPosAndEraseAt) {
    KArray<int> array;
    // GetData() is null at this point, so the position handed in is null as well.
    int* first = array.InsertAtPos(array.GetData(), 5); // empty array: appends
    EXPECT_EQ(*first, 5);
    array.Add(7);
    // The position is taken from GetData() anew, because adding may move the block and leave older
    // pointers dangling.
    int* inserted = array.InsertAtPos(array.GetData() + 1, 6);
    EXPECT_EQ(inserted, array.GetData() + 1);
    EXPECT_THAT(Contents(array), ElementsAre(5, 6, 7));

    // The result points to the element that closed the gap, so a loop can go on from it.
    int* after = array.EraseAt(array.GetData());
    EXPECT_EQ(*after, 6);
    EXPECT_THAT(Contents(array), ElementsAre(6, 7));
    EXPECT_TRUE(SpareSlotsAreZero(array));

    int outside = 0;
    // A pointer that is not to an element, end() included, comes back unchanged and nothing is
    // erased.
    EXPECT_EQ(array.EraseAt(&outside), &outside);
    EXPECT_EQ(array.EraseAt(array.end()), array.end());
    EXPECT_THAT(Contents(array), ElementsAre(6, 7));
}

TEST(KArrayTest, FillFindRemove) {
    KArray<int> array = MakeArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The count comes first, then the value. Going from ten elements to three leaves seven old
    // values that must be cleared.
    array.Fill(3, 4);
    EXPECT_THAT(Contents(array), ElementsAre(4, 4, 4));
    EXPECT_TRUE(SpareSlotsAreZero(array));

    array = MakeArray({3, 1, 3});
    EXPECT_EQ(array.Find(3), 0);
    EXPECT_EQ(array.Find(2), -1);
    // Only the first match goes; the second 3 stays.
    EXPECT_TRUE(array.Remove(3));
    EXPECT_THAT(Contents(array), ElementsAre(1, 3));
    EXPECT_FALSE(array.Remove(2));
    EXPECT_THAT(Contents(array), ElementsAre(1, 3));
}

TEST(KArrayTest, AssignmentFreesOrKeepsCapacity) {
    KArray<int> source = MakeArray({1, 2});
    KArray<int> large;
    large.Reserve(100);
    large.Add(5);
    // Two elements fit the 100 slots, so the block is kept and reused.
    large = source;
    EXPECT_EQ(large.GetCapacity(), 100);
    EXPECT_THAT(Contents(large), ElementsAre(1, 2));
    EXPECT_TRUE(SpareSlotsAreZero(large));

    KArray<int> small = MakeArray({7});
    KArray<int> many = MakeArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Twelve elements exceed the 8 slots of the target, so this assignment has to grow it.
    small = many;
    EXPECT_THAT(Contents(small), ElementsAreArray(Contents(many)));

    KArray<int> empty;
    // Assigning an empty array releases the block even though the target had room.
    large = empty;
    EXPECT_EQ(large.GetData(), nullptr);

    const int* before = source.GetData();
    // Self-assignment must keep the block: freeing it first would destroy the source.
    source = source;
    EXPECT_EQ(source.GetData(), before);
    EXPECT_THAT(Contents(source), ElementsAre(1, 2));
}

TEST(KArrayTest, CopiesAreIndependentAndMovesSteal) {
    KArray<int> original = MakeArray({1, 2, 3});
    KArray<int> copy(original);
    copy[0] = 9;
    EXPECT_EQ(original[0], 1);

    KArray<int> moved(std::move(copy));
    // Reading the moved-from array is deliberate: the move must take its block and leave null
    // behind.
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_THAT(Contents(moved), ElementsAre(9, 2, 3));
    original = std::move(moved);
    EXPECT_THAT(Contents(original), ElementsAre(9, 2, 3));
}

TEST(KArrayTest, StableSortKeepsEqualKeysInOrder) {
    struct Item {
        int key;
        int tag;
    };
    KArray<Item> items;
    // Each tag is the item's input position. Keys 1 and 2 occur twice, so the sorted tags 1, 3 and
    // 0, 2 show that ties keep their order.
    const Item kInput[] = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
    for (const Item& item : kInput) {
        items.Add(item);
    }
    items.StableSort([](const Item& a, const Item& b) { return a.key < b.key; });
    std::vector<int> tags;
    for (const Item& item : items) {
        tags.push_back(item.tag);
    }
    EXPECT_THAT(tags, ElementsAre(4, 1, 3, 0, 2));
}

TEST(KArrayTest, OverAlignedElementsAreAligned) {
    struct alignas(32) Wide {
        double value[4];
    };
    KArray<Wide> array;
    // Twenty elements outgrow 8 and 16 slots, so the alignment is checked on a block reached by
    // growth.
    for (int value = 0; value < 20; ++value) {
        array.Add(Wide{{double(value), 0, 0, 0}});
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.GetData()) % 32, 0u);
    EXPECT_EQ(array[19].value[0], 19.0);
    EXPECT_EQ(array.GetCount(), 20);
}

TEST(KArrayTest, CapacityBeyondTheLimitIsRefused) {
    // 16 GB per element: fewer than 2^30 of them fit the address space.
    struct Huge {
        char bytes[std::size_t{1} << 34];
    };
    KArray<Huge> array;
    // 2^30 elements of 2^34 bytes make 2^64 bytes, which wraps a 64-bit size, so the count must be
    // refused before the multiplication is relied on. No Huge object is ever created.
    EXPECT_THROW(array.Reserve((1 << 30) + 1), std::bad_alloc);
    EXPECT_EQ(array.GetData(), nullptr);
}

} // namespace
