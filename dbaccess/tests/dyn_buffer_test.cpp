#include "dbaccess/dyn_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"

namespace {

std::string TextAt(const SDynBuffer& buffer, int offset) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(buffer.At(offset)));
}

// Restores the real size limit however a test ends.
struct LimitGuard {
    explicit LimitGuard(std::int64_t bytes) {
        SDynBuffer::SetDataLimitForTesting(bytes);
    }
    ~LimitGuard() {
        SDynBuffer::SetDataLimitForTesting(0);
    }
};

TEST(DynBufferTest, FirstBlockIsOnePageLessTheHeader) {
    SDynBuffer buffer;
    const std::vector<unsigned char> bytes(4084, 0xAB);
    EXPECT_EQ(buffer.Append(bytes.data(), 4084), 0);
    EXPECT_EQ(buffer.GetCapacity(), 4084);
    EXPECT_EQ(buffer.GetUsed(), 4084);
    // One byte more doubles the room and keeps the data.
    const unsigned char extra = 0xCD;
    EXPECT_EQ(buffer.Append(&extra, 1), 4084);
    EXPECT_GE(buffer.GetCapacity(), 2 * 4084);
    EXPECT_EQ(buffer.At(0)[4083], 0xAB);
    EXPECT_EQ(buffer.At(0)[4084], 0xCD);
}

TEST(DynBufferTest, TextsSitAtEvenOffsetsAndCountsAreExact) {
    SDynBuffer buffer;
    const unsigned char odd = 1;
    buffer.Append(&odd, 1);
    const int whole = buffer.AppendText(u"abc", -1);
    EXPECT_EQ(whole % 2, 0);
    EXPECT_EQ(TextAt(buffer, whole), "abc");
    EXPECT_EQ(buffer.AppendText(u"ignored", 0), 0);
    const int part = buffer.AppendText(u"xyz", 2);
    buffer.AppendZeros(2);
    EXPECT_EQ(TextAt(buffer, part), "xy");
    const int none = buffer.AppendText(nullptr, -1);
    EXPECT_EQ(TextAt(buffer, none), "");
}

TEST(DynBufferTest, AppendingItsOwnTextWhileGrowingCopiesTheRightText) {
    SDynBuffer buffer;
    const int first = buffer.AppendText(u"the text that is copied", -1);
    // Fill the block so that the next append must grow (and may move) it.
    buffer.AppendZeros(buffer.GetCapacity() - buffer.GetUsed());
    const int copy = buffer.AppendText(reinterpret_cast<const char16_t*>(buffer.At(first)), -1);
    EXPECT_EQ(TextAt(buffer, copy), "the text that is copied");
    // The same for raw bytes appended from inside the block.
    buffer.AppendZeros(buffer.GetCapacity() - buffer.GetUsed());
    const int bytes = buffer.Append(buffer.At(first), 8);
    EXPECT_EQ(TextAt(buffer, bytes).substr(0, 4), "the ");
}

TEST(DynBufferTest, CopiesShareUntilOneChanges) {
    SDynBuffer original;
    const int offset = original.AppendText(u"before", -1);
    SDynBuffer snapshot(original);
    EXPECT_EQ(original.GetShareCount(), 2);
    EXPECT_EQ(original.Data(), snapshot.Data());

    // A write in place into the shared block un-shares it first.
    original.WriteAt(u"AFTER!", 12, offset);
    EXPECT_EQ(TextAt(original, offset), "AFTER!");
    EXPECT_EQ(TextAt(snapshot, offset), "before");
    EXPECT_EQ(original.GetShareCount(), 1);
    EXPECT_EQ(snapshot.GetShareCount(), 1);

    // An append to a shared block leaves the other owner's data and size alone.
    SDynBuffer second(snapshot);
    second.AppendText(u"more", -1);
    EXPECT_EQ(snapshot.GetUsed(), offset + 14);
    EXPECT_EQ(TextAt(snapshot, offset), "before");

    // Trimming a shared block does not shrink the other owner's data.
    SDynBuffer third(snapshot);
    third.TrimEnd(2);
    EXPECT_EQ(snapshot.GetUsed(), offset + 14);
    EXPECT_EQ(third.GetUsed(), offset + 12);
}

// Emptying keeps a small private block for reuse, but never one a snapshot
// still reads, and never a large one.
TEST(DynBufferTest, EmptyingReusesOnlyASmallPrivateBlock) {
    SDynBuffer buffer;
    buffer.AppendText(u"first statement", -1);
    const unsigned char* block = buffer.Data();
    buffer.Empty();
    EXPECT_EQ(buffer.GetUsed(), 0);
    EXPECT_EQ(buffer.Data(), block);
    EXPECT_EQ(buffer.AppendText(u"second", -1), 0);

    SDynBuffer snapshot(buffer);
    buffer.Empty();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(snapshot.GetShareCount(), 1);
    EXPECT_EQ(TextAt(snapshot, 0), "second");

    SDynBuffer large;
    large.AppendZeros(SDynBuffer::kReusedBlockBytes + 1);
    large.Empty();
    EXPECT_TRUE(large.IsEmpty());
}

TEST(DynBufferTest, GrowthStopsAtTheLimitWithThePartialResultsMessage) {
    LimitGuard limit(10000);
    SDynBuffer buffer;
    const std::vector<unsigned char> chunk(1000, 7);
    for (int index = 0; index < 10; ++index) {
        buffer.Append(chunk.data(), 1000);
    }
    EXPECT_EQ(buffer.GetUsed(), 10000);
    EXPECT_LE(buffer.GetCapacity(), 10000);
    try {
        buffer.Append(chunk.data(), 1);
        FAIL() << "an append past the limit must be refused";
    } catch (const KException& error) {
        EXPECT_EQ(Utf16ToUtf8(error.message.View()), Utf16ToUtf8(LangText(u"OutOfMemory")));
    }
    // Nothing was lost.
    EXPECT_EQ(buffer.GetUsed(), 10000);
    EXPECT_EQ(buffer.At(0)[9999], 7);
}

TEST(DynBufferTest, RequestsPastTheOffsetRangeAreRefusedNotWrapped) {
    SDynBuffer empty;
    EXPECT_THROW(empty.Reserve(SDynBuffer::kMaxDataBytes + 1), KException);
    EXPECT_TRUE(empty.IsEmpty());

    SDynBuffer buffer;
    buffer.AppendText(u"kept", -1);
    EXPECT_THROW(buffer.Reserve(std::int64_t{3} << 31), KException);
    EXPECT_THROW(buffer.AppendZeros(0x7FFFFFF0), KException);
    EXPECT_EQ(TextAt(buffer, 0), "kept");
}

// A block above 1 GiB must not double into a negative int32 size: it grows to
// the ceiling instead. Only address space is used (the pages stay untouched).
TEST(DynBufferTest, ABlockAboveOneGibGrowsToTheCeiling) {
    SDynBuffer buffer;
    constexpr std::int64_t kLarge = (std::int64_t{1} << 30) + (std::int64_t{1} << 28); // 1.25 GiB
    try {
        buffer.Reserve(kLarge);
    } catch (const KException&) {
        GTEST_SKIP() << "no address space for a 1.25 GiB mapping here";
    }
    buffer.AppendText(u"head", -1);
    try {
        buffer.Reserve(buffer.GetCapacity() + 1);
    } catch (const KException&) {
        GTEST_SKIP() << "no address space for a 2 GiB mapping here";
    }
    EXPECT_EQ(buffer.GetCapacity(), SDynBuffer::kMaxDataBytes);
    EXPECT_EQ(TextAt(buffer, 0), "head");
    EXPECT_THROW(buffer.Reserve(SDynBuffer::kMaxDataBytes + 1), KException);
}

} // namespace
