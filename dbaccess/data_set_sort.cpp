// Sorting and filtering of result sets: the value orders, the multi-key sort
// of the row array, and row filters by a reference value.

#include "dbaccess/data_set.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "platform/core/text_case.h"

namespace {

// ---- Text orders ------------------------------------------------------------------

// Between units that fold to the same letter, lower case first.
int CompareCaseVariant(char16_t a, char16_t b) {
    const int class_a = IsLowerChar(a) ? 0 : 1;
    const int class_b = IsLowerChar(b) ? 0 : 1;
    if (class_a != class_b) {
        return class_a < class_b ? -1 : 1;
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A number kept as text, cut into the parts that order it: the sign, the
// integer digits without leading zeros, the fraction digits without trailing
// zeros, and whatever follows the number. A zero is never negative.
struct SNumericParts {
    bool negative = false;
    std::u16string_view integer;
    std::u16string_view fraction;
    std::u16string_view rest;
};

SNumericParts SplitNumericText(const char16_t* text) {
    SNumericParts parts;
    std::u16string_view view(text ? text : u"");
    std::size_t pos = 0;
    while (pos < view.size() && IsWhiteSpace(view[pos])) {
        ++pos;
    }
    if (pos < view.size() && (view[pos] == u'-' || view[pos] == u'+')) {
        parts.negative = view[pos] == u'-';
        ++pos;
    }
    while (pos < view.size() && view[pos] == u'0') {
        ++pos;
    }
    std::size_t start = pos;
    while (pos < view.size() && IsDecimalDigit(view[pos])) {
        ++pos;
    }
    parts.integer = view.substr(start, pos - start);
    if (pos < view.size() && (view[pos] == u'.' || view[pos] == u',')) {
        ++pos;
        start = pos;
        while (pos < view.size() && IsDecimalDigit(view[pos])) {
            ++pos;
        }
        parts.fraction = view.substr(start, pos - start);
        while (!parts.fraction.empty() && parts.fraction.back() == u'0') {
            parts.fraction.remove_suffix(1);
        }
    }
    parts.rest = view.substr(pos);
    if (parts.integer.empty() && parts.fraction.empty()) {
        parts.negative = false;
    }
    return parts;
}

int CompareUnits(std::u16string_view a, std::u16string_view b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CompareMagnitudes(const SNumericParts& a, const SNumericParts& b) {
    if (a.integer.size() != b.integer.size()) {
        return a.integer.size() < b.integer.size() ? -1 : 1;
    }
    if (const int order = CompareUnits(a.integer, b.integer)) {
        return order;
    }
    return CompareUnits(a.fraction, b.fraction);
}

// Order-preserving 64-bit keys of the primary sort column: when the keys of
// two values differ, they order the values as CompareValues does; equal keys
// say nothing for texts (only their first units are in the key) and mean
// equal values for the other types.
std::uint64_t DoubleKey(double value) {
    if (std::isnan(value)) {
        return std::numeric_limits<std::uint64_t>::max(); // after +inf
    }
    if (value == 0.0) {
        value = 0.0;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
}

std::uint64_t TextPrefixKey(const char16_t* text) {
    std::uint64_t key = 0;
    int units = 0;
    for (; units < 4 && text[units] != u'\0'; ++units) {
        key = (key << 16) | ToLowerChar(text[units]);
    }
    return key << (16 * (4 - units));
}

// The value of a number kept as text, rounded to a double; rounding is
// monotonic, so the key never contradicts CompareNumericText.
std::uint64_t NumericTextKey(const char16_t* text) {
    const SNumericParts parts = SplitNumericText(text);
    if (parts.integer.empty() && parts.fraction.empty()) {
        return DoubleKey(0.0);
    }
    // The digits as ASCII: on the stack for any number of sensible size.
    std::string heap;
    char stack[128];
    const std::size_t length = parts.integer.size() + parts.fraction.size() + 3;
    char* digits = stack;
    if (length > sizeof(stack)) {
        heap.resize(length);
        digits = heap.data();
    }
    std::size_t used = 0;
    if (parts.negative) {
        digits[used++] = '-';
    }
    digits[used++] = '0';
    for (char16_t ch : parts.integer) {
        digits[used++] = static_cast<char>(ch);
    }
    if (!parts.fraction.empty()) {
        digits[used++] = '.';
        for (char16_t ch : parts.fraction) {
            digits[used++] = static_cast<char>(ch);
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(digits, digits + used, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Past the double range only by size (no exponent is read): infinity.
        value = parts.integer.empty() ? 0.0 : std::numeric_limits<double>::infinity();
        if (parts.negative) {
            value = -value;
        }
    }
    return DoubleKey(value);
}

} // namespace

int CompareTextForSort(const char16_t* a, const char16_t* b) {
    if (!a || !b) {
        const int order = CompareNoCase(a, b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    // Sorted columns are full of equal texts: find the first unit that
    // differs in one pass, and fold case only from there on. Texts equal up
    // to that unit are equal ignoring case up to it, so when the rest is equal
    // ignoring case, that unit is also where the case variants first differ.
    std::size_t pos = 0;
    while (a[pos] == b[pos]) {
        if (a[pos] == u'\0') {
            return 0;
        }
        ++pos;
    }
    if (const int order = CompareNoCase(a + pos, b + pos)) {
        return order < 0 ? -1 : 1;
    }
    return CompareCaseVariant(a[pos], b[pos]);
}

int CompareTextForSort(std::u16string_view a, std::u16string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t pos = 0;
    while (pos < common && a[pos] == b[pos]) {
        ++pos;
    }
    if (pos == a.size() && pos == b.size()) {
        return 0;
    }
    if (const int order = CompareNoCase(a.substr(pos), b.substr(pos))) {
        return order < 0 ? -1 : 1;
    }
    return CompareCaseVariant(a[pos], b[pos]);
}

int CompareNumericText(const char16_t* a, const char16_t* b) {
    const SNumericParts pa = SplitNumericText(a);
    const SNumericParts pb = SplitNumericText(b);
    if (pa.negative != pb.negative) {
        return pa.negative ? -1 : 1;
    }
    int order = CompareMagnitudes(pa, pb);
    if (pa.negative) {
        order = -order;
    }
    if (order != 0) {
        return order;
    }
    return CompareUnits(pa.rest, pb.rest);
}

// ---- Value order ----------------------------------------------------------------------

int SDBDataSet::CompareByType(int offset_a, int offset_b, const SDbColumn& col) const {
    const bool is_unsigned = (col.flags & kColumnUnsigned) != 0;
    switch (col.value_type) {
    case DSV_TEXT_FIXED:
    case DSV_TEXT:
        if (col.flags & kColumnNumericText) {
            return CompareNumericText(TextAt(offset_a), TextAt(offset_b));
        }
        // A text holding a NUL (an odd offset) is compared whole, its NUL
        // below every other character.
        if (((offset_a | offset_b) & 1) != 0) {
            return CompareTextForSort(TextViewAt(offset_a), TextViewAt(offset_b));
        }
        return CompareTextForSort(TextAt(offset_a), TextAt(offset_b));
    case DSV_INT: {
        const auto a = m_buffer.ReadAt<std::int32_t>(offset_a);
        const auto b = m_buffer.ReadAt<std::int32_t>(offset_b);
        if (is_unsigned) {
            const auto ua = static_cast<std::uint32_t>(a);
            const auto ub = static_cast<std::uint32_t>(b);
            return ua < ub ? -1 : (ua > ub ? 1 : 0);
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case DSV_INT64: {
        const auto a = m_buffer.ReadAt<std::int64_t>(offset_a);
        const auto b = m_buffer.ReadAt<std::int64_t>(offset_b);
        if (is_unsigned) {
            const auto ua = static_cast<std::uint64_t>(a);
            const auto ub = static_cast<std::uint64_t>(b);
            return ua < ub ? -1 : (ua > ub ? 1 : 0);
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case DSV_DOUBLE: {
        // NaN after every number and equal to itself: a total order, which
        // the comparison sort relies on.
        const std::uint64_t a = DoubleKey(m_buffer.ReadAt<double>(offset_a));
        const std::uint64_t b = DoubleKey(m_buffer.ReadAt<double>(offset_b));
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case DSV_DATETIME: {
        const std::uint64_t a = m_buffer.ReadAt<SDateTime>(offset_a).Value();
        const std::uint64_t b = m_buffer.ReadAt<SDateTime>(offset_b).Value();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case DSV_BINARY: {
        const int count_a = m_buffer.ReadAt<std::int32_t>(offset_a);
        const int count_b = m_buffer.ReadAt<std::int32_t>(offset_b);
        const int common = std::min(count_a, count_b);
        if (const int order = common > 0 ? std::memcmp(m_buffer.At(offset_a + 4), m_buffer.At(offset_b + 4),
                                                       static_cast<std::size_t>(common))
                                         : 0) {
            return order < 0 ? -1 : 1;
        }
        return count_a < count_b ? -1 : (count_a > count_b ? 1 : 0);
    }
    case DSV_VARIANT:
        return CompareVariants(offset_a, offset_b, col);
    default:
        return 0;
    }
}

namespace {

// The order of a variant column's values by their types: numbers, then
// date-times, texts and byte strings, as a database that keeps each value
// in its own class sorts them.
int TypeRank(std::int32_t type) {
    switch (type) {
    case DSV_INT:
    case DSV_INT64:
    case DSV_DOUBLE:
        return 0;
    case DSV_DATETIME:
        return 1;
    case DSV_TEXT:
    case DSV_TEXT_FIXED:
        return 2;
    default:
        return 3;
    }
}

// An integer against a double by value, exactly: no integer is NaN, and a
// double beyond the int64 range lies beyond every integer.
int CompareIntegerWithDouble(std::int64_t integer, double number) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(number)) {
        return -1;
    }
    if (number >= kTwoTo63) {
        return -1;
    }
    if (number < -kTwoTo63) {
        return 1;
    }
    const double whole = std::floor(number);
    const auto truncated = static_cast<std::int64_t>(whole);
    if (integer != truncated) {
        return integer < truncated ? -1 : 1;
    }
    return whole < number ? -1 : 0;
}

} // namespace

int SDBDataSet::CompareVariants(int offset_a, int offset_b, const SDbColumn& col) const {
    SDbColumn scratch_a;
    SDbColumn scratch_b;
    const SDbColumn& col_a = ColumnOfValue(col, offset_a, scratch_a);
    const SDbColumn& col_b = ColumnOfValue(col, offset_b, scratch_b);
    const int rank_a = TypeRank(col_a.value_type);
    const int rank_b = TypeRank(col_b.value_type);
    if (rank_a != rank_b) {
        return rank_a < rank_b ? -1 : 1;
    }
    if (col_a.value_type == col_b.value_type && col_a.flags == col_b.flags) {
        return CompareByType(offset_a, offset_b, col_a);
    }
    if (rank_a == 0) {
        // Integers of either width against doubles, by value.
        const auto integer_of = [this](const SDbColumn& c, int offset) {
            return c.value_type == DSV_INT ? m_buffer.ReadAt<std::int32_t>(offset)
                                           : m_buffer.ReadAt<std::int64_t>(offset);
        };
        if (col_a.value_type == DSV_DOUBLE) {
            return -CompareIntegerWithDouble(integer_of(col_b, offset_b), m_buffer.ReadAt<double>(offset_a));
        }
        if (col_b.value_type == DSV_DOUBLE) {
            return CompareIntegerWithDouble(integer_of(col_a, offset_a), m_buffer.ReadAt<double>(offset_b));
        }
        const std::int64_t a = integer_of(col_a, offset_a);
        const std::int64_t b = integer_of(col_b, offset_b);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (rank_a == 2) {
        // Texts of the held type (numbers kept as text, say) beside plain ones.
        return CompareTextForSort(TextViewAt(offset_a), TextViewAt(offset_b));
    }
    return CompareByType(offset_a, offset_b, col_a);
}

int SDBDataSet::CompareValues(int record_a, int record_b, int column) const {
    if (column < 0 || column >= m_columns.GetCount()) {
        return 0;
    }
    if (record_a < 0 || record_b < 0) {
        return record_a < 0 ? (record_b < 0 ? 0 : 1) : -1;
    }
    const int offset_a = ValueOffsetOfRecord(record_a, column);
    const int offset_b = ValueOffsetOfRecord(record_b, column);
    if (offset_a == 0 || offset_b == 0) {
        // NULL before every value.
        return offset_a == offset_b ? 0 : (offset_a == 0 ? -1 : 1);
    }
    return CompareByType(offset_a, offset_b, m_columns[column]);
}

int SDBDataSet::CompareRows(int row_a, int row_b, int column) const {
    return CompareValues(GetRowRecord(row_a), GetRowRecord(row_b), column);
}

// ---- Sorting ----------------------------------------------------------------------------

namespace {

// One row in the sort: the key of its primary value and its entry of the
// row array.
struct SSortItem {
    std::uint64_t key; // order-preserving key of the primary value, inverted for a descending key
    std::int32_t record;
    std::int32_t mark;
};

// Below this many items a comparison sort beats the radix passes.
constexpr std::size_t kRadixThreshold = 2048;
// Runs of equal keys up to this long are finished by insertion.
constexpr std::ptrdiff_t kInsertionRun = 24;
// Scratch arrays from this size on are mapped with huge pages: a sort of a
// million rows needs tens of megabytes of fresh memory, and taking it 2 MiB at
// a time saves most of the page faults that would otherwise cost as much as
// the sort.
constexpr std::size_t kMappedScratchBytes = std::size_t{2} << 20;

// An uninitialised array of sort items for the length of one sort. Throws
// std::bad_alloc when the memory cannot be had.
class KSortScratch {
public:
    explicit KSortScratch(std::size_t count) : m_bytes(count * sizeof(SSortItem)) {
        if (m_bytes >= kMappedScratchBytes) {
            void* mapping = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapping == MAP_FAILED) {
                throw std::bad_alloc();
            }
            madvise(mapping, m_bytes, MADV_HUGEPAGE);
            m_items = static_cast<SSortItem*>(mapping);
            m_mapped = true;
            return;
        }
        m_items = static_cast<SSortItem*>(::operator new(std::max<std::size_t>(m_bytes, 1)));
    }
    KSortScratch(const KSortScratch&) = delete;
    KSortScratch& operator=(const KSortScratch&) = delete;
    ~KSortScratch() {
        if (m_mapped) {
            munmap(m_items, m_bytes);
        } else {
            ::operator delete(m_items);
        }
    }
    SSortItem* Data() const {
        return m_items;
    }

private:
    std::size_t m_bytes;
    SSortItem* m_items = nullptr;
    bool m_mapped = false;
};

// Stable LSD radix sort of the items by key, one byte per pass; a pass whose
// byte is the same in every key is skipped (the high bytes of 32-bit values,
// the year bits of dates in one year, ...). Items of equal keys keep their
// order. `scratch` holds as many items.
void RadixSortByKey(SSortItem* items, std::size_t count, SSortItem* scratch) {
    if (count < kRadixThreshold) {
        std::stable_sort(items, items + count, [](const SSortItem& a, const SSortItem& b) { return a.key < b.key; });
        return;
    }
    std::uint32_t histogram[8][256] = {};
    for (std::size_t pos = 0; pos < count; ++pos) {
        const std::uint64_t key = items[pos].key;
        for (int byte = 0; byte < 8; ++byte) {
            ++histogram[byte][(key >> (8 * byte)) & 0xFF];
        }
    }
    SSortItem* source = items;
    SSortItem* target = scratch;
    for (int byte = 0; byte < 8; ++byte) {
        std::uint32_t* counts = histogram[byte];
        if (counts[(source[0].key >> (8 * byte)) & 0xFF] == count) {
            continue;
        }
        std::uint32_t position = 0;
        for (int bucket = 0; bucket < 256; ++bucket) {
            const std::uint32_t size = counts[bucket];
            counts[bucket] = position;
            position += size;
        }
        for (std::size_t pos = 0; pos < count; ++pos) {
            target[counts[(source[pos].key >> (8 * byte)) & 0xFF]++] = source[pos];
        }
        std::swap(source, target);
    }
    if (source != items) {
        std::copy(source, source + count, items);
    }
}

// Stable sort of a short run without the temporary buffer std::stable_sort
// allocates for every call.
template <typename Less> void StableSortRun(SSortItem* first, SSortItem* last, Less less) {
    if (last - first > kInsertionRun) {
        std::stable_sort(first, last, less);
        return;
    }
    for (SSortItem* next = first + 1; next < last; ++next) {
        const SSortItem item = *next;
        SSortItem* hole = next;
        while (hole > first && less(item, hole[-1])) {
            *hole = hole[-1];
            --hole;
        }
        *hole = item;
    }
}

} // namespace

// The rows are sorted through a key array rather than by comparing cells in
// place: each row gets a 64-bit key of its primary value (see DoubleKey and
// the others above) beside its row-array entry, and the items are
// radix-sorted by key on contiguous memory instead of reading two cells at
// random places in the block for every comparison. Rows whose keys are equal
// then form runs that a stable comparison sort finishes with the full order:
// the rest of a text, then the further sort keys. Every sort step is stable,
// so rows equal in every key keep their order, and the full order is a strict
// weak order whatever the data (NaN included).
//
// NULLs of the primary column are set apart first: before the values when
// the key ascends, after them when it descends.
void SDBDataSet::SortRows() {
    const int count = m_rows.GetCount();
    if (count < 2 || m_sort.IsEmpty()) {
        return;
    }
    const SSortKey primary = m_sort[0];
    if (primary.column < 0 || primary.column >= m_columns.GetCount()) {
        return;
    }
    const SDbColumn& col = m_columns[primary.column];
    const bool ascending = primary.ascending != 0;
    const bool is_unsigned = (col.flags & kColumnUnsigned) != 0;
    const SRowRef* rows = m_rows.GetData();

    // Values fill the items from the front, NULLs from the back.
    const auto total = static_cast<std::size_t>(count);
    KSortScratch items(total);
    SSortItem* values = items.Data();
    std::size_t value_count = 0;
    std::size_t null_count = 0;
    bool keys_are_exact = true;
    for (int row = 0; row < count; ++row) {
        const SRowRef entry = rows[row];
        const int offset = ValueOffsetOfRecord(entry.record, primary.column);
        if (offset == 0) {
            values[total - ++null_count] = SSortItem{0, entry.record, entry.mark};
            continue;
        }
        std::uint64_t key = 0;
        switch (col.value_type) {
        case DSV_TEXT_FIXED:
        case DSV_TEXT:
            key = (col.flags & kColumnNumericText) ? NumericTextKey(TextAt(offset)) : TextPrefixKey(TextAt(offset));
            keys_are_exact = false;
            break;
        case DSV_INT: {
            const auto value = static_cast<std::uint32_t>(m_buffer.ReadAt<std::int32_t>(offset));
            key = is_unsigned ? value : (value ^ 0x80000000U);
            break;
        }
        case DSV_INT64: {
            const auto value = static_cast<std::uint64_t>(m_buffer.ReadAt<std::int64_t>(offset));
            key = is_unsigned ? value : (value ^ 0x8000000000000000ULL);
            break;
        }
        case DSV_DOUBLE:
            key = DoubleKey(m_buffer.ReadAt<double>(offset));
            break;
        case DSV_DATETIME:
            key = m_buffer.ReadAt<SDateTime>(offset).Value();
            break;
        default:
            keys_are_exact = false;
            break;
        }
        values[value_count++] = SSortItem{ascending ? key : ~key, entry.record, entry.mark};
    }
    SSortItem* nulls = values + value_count;
    std::reverse(nulls, nulls + null_count);

    const int key_count = m_sort.GetCount();
    // The order of two items whose primary keys are equal; false for rows
    // equal in every key, which the stable sorts then leave in their order.
    auto less_after_key = [&](const SSortItem& a, const SSortItem& b, bool compare_primary) {
        if (compare_primary) {
            const int order = CompareByType(ValueOffsetOfRecord(a.record, primary.column),
                                            ValueOffsetOfRecord(b.record, primary.column), col);
            if (order != 0) {
                return ascending ? order < 0 : order > 0;
            }
        }
        for (int key_idx = 1; key_idx < key_count; ++key_idx) {
            const SSortKey& sort_key = m_sort[key_idx];
            const int order = CompareValues(a.record, b.record, sort_key.column);
            if (order != 0) {
                return sort_key.ascending ? order < 0 : order > 0;
            }
        }
        return false;
    };

    if (value_count > 1) {
        KSortScratch scratch(value_count >= kRadixThreshold ? value_count : 0);
        RadixSortByKey(values, value_count, scratch.Data());
    }
    if (!keys_are_exact || key_count > 1) {
        const bool compare_primary = !keys_are_exact;
        auto run_less = [&](const SSortItem& a, const SSortItem& b) { return less_after_key(a, b, compare_primary); };
        SSortItem* const end = values + value_count;
        SSortItem* run_start = values;
        while (run_start != end) {
            SSortItem* run_end = run_start + 1;
            while (run_end != end && run_end->key == run_start->key) {
                ++run_end;
            }
            if (run_end - run_start > 1) {
                StableSortRun(run_start, run_end, run_less);
            }
            run_start = run_end;
        }
    }
    if (null_count > 1 && key_count > 1) {
        StableSortRun(nulls, nulls + null_count, [&](const SSortItem& a, const SSortItem& b) {
            return less_after_key(a, b, /*compare_primary=*/false);
        });
    }

    SRowRef* target = m_rows.GetData();
    auto place = [&](const SSortItem* first, std::size_t size) {
        for (std::size_t pos = 0; pos < size; ++pos) {
            *target++ = SRowRef{first[pos].record, first[pos].mark};
        }
    };
    if (ascending) {
        place(nulls, null_count);
        place(values, value_count);
    } else {
        place(values, value_count);
        place(nulls, null_count);
    }
}

bool SDBDataSet::SortByColumn(int column, bool add_key) {
    if (column < 0 || column >= m_columns.GetCount()) {
        return false;
    }
    m_sort.Toggle(column, add_key);
    try {
        SortRows();
    } catch (const std::bad_alloc&) {
        // No room for the sort's scratch arrays: the rows keep their order.
        return false;
    }
    return true;
}

// ---- Filters ---------------------------------------------------------------------------

void SDBDataSet::FilterRows(int first_row, int last_row, int column, EFilterMode mode) {
    const int count = m_rows.GetCount();
    switch (mode) {
    case EFilterMode::ShowAll:
        for (SRowRef& row : m_rows) {
            row.mark = kRowMarkDefault;
        }
        return;
    case EFilterMode::HideRows:
        if (first_row < 0 || first_row >= count) {
            return;
        }
        last_row = std::clamp(last_row, first_row, count - 1);
        for (int row = first_row; row <= last_row; ++row) {
            m_rows[row].mark = kRowMarkHidden;
        }
        return;
    default:
        break;
    }
    if (!IsCell(first_row, column)) {
        return;
    }
    const int reference = m_rows[first_row].record;
    for (SRowRef& row : m_rows) {
        // The sign of (reference - value): a NULL counts below every value.
        const int order = CompareValues(reference, row.record, column);
        bool hide = false;
        switch (mode) {
        case EFilterMode::KeepEqual:
            hide = order != 0;
            break;
        case EFilterMode::KeepDifferent:
            hide = order == 0;
            break;
        case EFilterMode::KeepBelow:
            hide = order <= 0;
            break;
        case EFilterMode::KeepAbove:
            hide = order >= 0;
            break;
        default:
            return;
        }
        if (hide) {
            row.mark = kRowMarkHidden;
        }
    }
}
