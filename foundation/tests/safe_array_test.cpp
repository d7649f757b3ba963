#include "foundation/safe_array.h"

#include <gtest/gtest.h>

namespace {

// A worksheet-shaped array: `rows` x `cols`, lower bounds 1.
SAFEARRAY* MakeRange(std::uint32_t rows, std::uint32_t cols) {
    const SAFEARRAYBOUND bounds[2] = {{rows, 1}, {cols, 1}};
    return SafeArrayCreate(VT_VARIANT, 2, bounds);
}

VARIANT ArrayVariant(SAFEARRAY* array) {
    VARIANT value;
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return value;
}

TEST(SafeArray, WritesByBoundedIndexAndReadsInPlaceWhileLocked) {
    KSafeArray range;
    ASSERT_TRUE(range.Attach(MakeRange(3, 2)));
    EXPECT_EQ(range.GetCount(0), 3);
    EXPECT_EQ(range.GetCount(1), 2);
    // PutElement counts from the lower bounds (1); ElementAt from 0.
    EXPECT_TRUE(range.PutElement(VARIANT::FromString(CString(u"r1c1")), 1, 1));
    EXPECT_TRUE(range.PutElement(VARIANT::FromInt(32), 3, 2));
    EXPECT_FALSE(range.PutElement(VARIANT::FromInt(1), 0, 1));
    EXPECT_FALSE(range.PutElement(VARIANT::FromInt(1), 4, 1));

    EXPECT_EQ(range.ElementAt(0, 0), nullptr); // not locked yet
    ASSERT_TRUE(range.Lock());
    ASSERT_NE(range.ElementAt(0, 0), nullptr);
    EXPECT_EQ(range.ElementAt(0, 0)->vt, VT_BSTR);
    EXPECT_EQ(range.ElementAt(0, 0)->bstrVal, CString(u"r1c1"));
    ASSERT_NE(range.ElementAt(2, 1), nullptr);
    EXPECT_EQ(range.ElementAt(2, 1)->lVal, 32);
    // The first index varies fastest: (2, 1) is element 2 + 1 * 3.
    EXPECT_EQ(range.ElementAt(2, 1), &range.Get()->data[5]);
    EXPECT_EQ(range.ElementAt(3, 0), nullptr);
    EXPECT_EQ(range.ElementAt(0, 2), nullptr);
    EXPECT_EQ(range.ElementAt(-1, 0), nullptr);
    // A locked array is not destroyed behind the holder's back.
    EXPECT_EQ(SafeArrayDestroy(range.Get()), DISP_E_ARRAYISLOCKED);
    EXPECT_TRUE(range.Unlock());
    EXPECT_FALSE(range.Unlock());
    range.Release();
    EXPECT_EQ(range.Get(), nullptr);
}

TEST(SafeArray, AttachTakesOnlyTwoDimensionalArrays) {
    const SAFEARRAYBOUND line[1] = {{4, 0}};
    SAFEARRAY* one_dim = SafeArrayCreate(VT_VARIANT, 1, line);
    KSafeArray holder;
    EXPECT_FALSE(holder.Attach(one_dim));
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_FALSE(holder.Lock());
    EXPECT_FALSE(holder.Attach(nullptr));
    // Refused arrays stay the caller's.
    EXPECT_EQ(SafeArrayDestroy(one_dim), S_OK);
    EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, line), nullptr);
}

TEST(SafeArray, AttachVariantTakesTheArrayOver) {
    VARIANT direct = ArrayVariant(MakeRange(2, 2));
    SAFEARRAY* array = direct.parray;
    KSafeArray holder;
    ASSERT_TRUE(holder.AttachVariant(direct));
    EXPECT_EQ(direct.vt, VT_EMPTY);
    EXPECT_EQ(holder.Get(), array);

    VARIANT inner = ArrayVariant(MakeRange(1, 3));
    VARIANT by_ref;
    by_ref.vt = VT_BYREF | VT_VARIANT;
    by_ref.pvarVal = &inner;
    ASSERT_TRUE(holder.AttachVariant(by_ref));
    EXPECT_EQ(inner.vt, VT_EMPTY);
    EXPECT_EQ(holder.GetCount(1), 3);

    struct Case {
        const char* name;
        VARTYPE vt;
    };
    const Case kCases[] = {{"array_of_strings", VT_ARRAY | VT_BSTR}, {"number", VT_I4}, {"empty", VT_EMPTY}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VARIANT other;
        other.vt = c.vt;
        if ((c.vt & VT_ARRAY) != 0) {
            other.parray = MakeRange(1, 1);
        }
        KSafeArray refused;
        EXPECT_FALSE(refused.AttachVariant(other));
        // The value keeps (and later frees) whatever it held.
        EXPECT_EQ(other.vt, c.vt);
    }
    // A one-dimensional VARIANT array is refused and stays with its value.
    const SAFEARRAYBOUND line[1] = {{4, 0}};
    VARIANT one_dim = ArrayVariant(SafeArrayCreate(VT_VARIANT, 1, line));
    EXPECT_FALSE(holder.AttachVariant(one_dim));
    EXPECT_EQ(one_dim.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_NE(one_dim.parray, nullptr);
}

TEST(Variant, CopiesOwnTheirArrays) {
    VARIANT original = ArrayVariant(MakeRange(1, 1));
    const std::int32_t at[2] = {1, 1};
    ASSERT_EQ(SafeArrayPutElement(original.parray, at, VARIANT::FromDouble(2.5)), S_OK);
    VARIANT copy = original;
    ASSERT_NE(copy.parray, original.parray);
    VariantClear(&original);
    VARIANT read;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, at, &read), S_OK);
    EXPECT_EQ(read.vt, VT_R8);
    EXPECT_EQ(read.dblVal, 2.5);
}

} // namespace
