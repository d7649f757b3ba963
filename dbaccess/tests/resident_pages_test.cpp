// The storage a fetch writes into (SDynBuffer, SMappedArray) readies the pages
// ahead of its writes in bulk: right after the writes reach the end of what
// was readied, the next stretch is resident before anything is written to it;
// what is resident beyond the data stays within a fifth of the data (the
// peak a fetch may reach); and where the kernel refuses to populate pages the
// same writes fault them in, growing across every stretch with nothing lost.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dbaccess/dyn_buffer.h"
#include "dbaccess/mapped_array.h"

namespace {

// Enough to leave the heap and grow the mapping several times.
constexpr std::size_t kFillBytes = 12 * 1024 * 1024;
// A huge page, as a kernel set to give them unasked backs a large block with.
constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

// What a filled store shows: its data from `first` to `used`, the pages
// readied up to `ready`, its block ending at `block_end`.
struct SFilled {
    const unsigned char* first = nullptr;
    const unsigned char* used = nullptr;
    const unsigned char* ready = nullptr;
    const unsigned char* block_end = nullptr;
    bool intact = false;
};

std::uintptr_t PageBytes() {
    return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
}

// Bytes of the whole pages from `from` to `to` that are resident.
std::size_t ResidentBytes(const unsigned char* from, const unsigned char* to) {
    const std::uintptr_t page = PageBytes();
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (end <= start) {
        return 0;
    }
    std::vector<unsigned char> pages((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, pages.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return 0;
    }
    std::size_t resident = 0;
    for (const unsigned char state : pages) {
        resident += (state & 1) != 0 ? page : 0;
    }
    return resident;
}

// Appends 100-byte pieces (byte k of the data is k % 251) until past
// kFillBytes, stopping at the append that readied the next stretch.
SFilled FillBuffer(SDynBuffer& buffer) {
    unsigned char piece[100];
    int ready_before = 0;
    for (std::size_t appended = 0;; appended += sizeof(piece)) {
        for (std::size_t byte = 0; byte < sizeof(piece); ++byte) {
            piece[byte] = static_cast<unsigned char>((appended + byte) % 251);
        }
        buffer.Append(piece, sizeof(piece));
        if (appended >= kFillBytes && buffer.GetReadyBytes() != ready_before) {
            break;
        }
        ready_before = buffer.GetReadyBytes();
    }
    SFilled filled;
    filled.first = buffer.Data();
    filled.used = buffer.Data() + buffer.GetUsed();
    filled.ready = buffer.Data() + buffer.GetReadyBytes();
    filled.block_end = buffer.Data() + buffer.GetCapacity();
    filled.intact = true;
    for (int offset = 0; offset < buffer.GetUsed() && filled.intact; ++offset) {
        filled.intact = buffer.Data()[offset] == offset % 251;
    }
    return filled;
}

// Adds elements (element k is k) the same way.
SFilled FillArray(SMappedArray<std::int64_t>& array) {
    int ready_before = 0;
    for (std::int64_t element = 0;; ++element) {
        array.Add(element);
        if (element * sizeof(std::int64_t) >= kFillBytes && array.GetReadyCapacity() != ready_before) {
            break;
        }
        ready_before = array.GetReadyCapacity();
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(array.GetData());
    SFilled filled;
    filled.first = bytes;
    filled.used = bytes + array.GetCount() * sizeof(std::int64_t);
    filled.ready = bytes + array.GetReadyCapacity() * sizeof(std::int64_t);
    filled.block_end = bytes + array.GetCapacity() * sizeof(std::int64_t);
    filled.intact = true;
    for (int index = 0; index < array.GetCount() && filled.intact; ++index) {
        filled.intact = array[index] == index;
    }
    return filled;
}

class ResidentPagesTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetPopulateRefusedForTesting(false);
    }
};

TEST_F(ResidentPagesTest, StretchAheadIsReadiedInBulkAndStaysBounded) {
    SDynBuffer buffer;
    SMappedArray<std::int64_t> array;
    const struct {
        const char* name;
        bool refused;
        std::function<SFilled()> fill;
    } kCases[] = {
        {"buffer", false, [&buffer] { return FillBuffer(buffer); }},
        {"buffer, kernel refuses", true, [&buffer] { return FillBuffer(buffer); }},
        {"array", false, [&array] { return FillArray(array); }},
        {"array, kernel refuses", true, [&array] { return FillArray(array); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        buffer.Release();
        array.Free();
        SetPopulateRefusedForTesting(c.refused);
        const SFilled filled = c.fill();
        EXPECT_TRUE(filled.intact);
        ASSERT_GT(filled.ready, filled.used);
        ASSERT_LE(filled.ready, filled.block_end);
        const std::size_t held = static_cast<std::size_t>(filled.used - filled.first);
        const std::size_t ahead = static_cast<std::size_t>(filled.ready - filled.used);
        const std::size_t resident_ahead = ResidentBytes(filled.used, filled.ready);
        const std::size_t resident_beyond = ResidentBytes(filled.used, filled.block_end);
        if (c.refused) {
            // Nothing is readied: the pages wait for their first write. A
            // kernel that gives huge pages unasked may bring in the rest of
            // a 2 MiB page with that write, and no more.
            EXPECT_LT(resident_beyond, kHugePageBytes);
        } else {
            // The whole next stretch, beyond the page being written.
            EXPECT_GE(resident_ahead + 2 * PageBytes(), ahead);
            EXPECT_GT(resident_ahead, 0u);
            EXPECT_LE(resident_beyond, held / 5);
        }
    }
}

} // namespace
