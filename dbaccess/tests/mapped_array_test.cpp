// SMappedArray: elements survive every road of growth (heap, heap to
// mapping, mapping to a larger mapping), copies are deep, and a moved-from
// array is empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "dbaccess/mapped_array.h"

namespace {

struct SPair {
    std::int32_t first;
    std::int32_t second;
};

constexpr int kPairsOnHeap = static_cast<int>(kMappedArrayHeapBytes / sizeof(SPair));

void ExpectSequence(const SMappedArray<SPair>& array, int count) {
    ASSERT_EQ(array.GetCount(), count);
    for (int item_idx = 0; item_idx < count; ++item_idx) {
        ASSERT_EQ(array[item_idx].first, item_idx) << "element " << item_idx;
        ASSERT_EQ(array[item_idx].second, -item_idx) << "element " << item_idx;
    }
}

TEST(MappedArrayTest, ElementsSurviveEveryGrowth) {
    const struct {
        const char* name;
        int count;
        int reserve; // 0: none
    } kCases[] = {
        {"heap only", kPairsOnHeap / 2, 0},
        {"heap to mapping", kPairsOnHeap + 1, 0},
        {"mapping to mapping", 40 * kPairsOnHeap + 3, 0},
        {"reserved mapping", 3 * kPairsOnHeap, 3 * kPairsOnHeap},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SMappedArray<SPair> array;
        array.Reserve(c.reserve);
        for (int item_idx = 0; item_idx < c.count; ++item_idx) {
            ASSERT_EQ(array.Add(SPair{item_idx, -item_idx}), item_idx);
        }
        ExpectSequence(array, c.count);
        EXPECT_GE(array.GetCapacity(), c.count);

        SMappedArray<SPair> copy(array);
        copy[0].first = 99; // deep: the original keeps its element
        EXPECT_EQ(array[0].first, 0);
        copy = array;
        ExpectSequence(copy, c.count);

        SMappedArray<SPair> moved(std::move(array));
        EXPECT_EQ(array.GetCount(), 0); // NOLINT(bugprone-use-after-move): moved-from is empty by contract
        ExpectSequence(moved, c.count);
        // An element of the array itself, added while the block moves.
        moved.Add(moved[c.count - 1]);
        EXPECT_EQ(moved[c.count].first, c.count - 1);
        moved.Free();
        EXPECT_TRUE(moved.IsEmpty());
    }
}

} // namespace
