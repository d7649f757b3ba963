/*
 * Keeps a result set in one growing block of bytes: each row is a record of 4-byte slots, one per
 * column, and a slot holds the block offset of its value, or 0 for NULL. Rows and columns refer to
 * the block by offsets, not pointers, so it can move as it grows. Setters overwrite a value where
 * they can; otherwise they append a new one, repoint the slot and leave the old bytes unused.
 * InitBinary opens a value that AppendBinary or AppendText lengthens while it is last in the
 * block. Getters read through the slot, and GetValueText formats into buffers that later calls
 * reuse.
 */
#include "dbaccess/data_set.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/non_finite_text.h"
#include "dbaccess/server_date_text.h"
#include "foundation/exception.h"
#include "foundation/lang_text.h"
#include "grid/format/value_format.h"
#include "platform/core/nul_scan.h"
#include "platform/core/number_text.h"
#include "platform/core/text_case.h"

namespace {

// Largest byte string GetValueText shows in hexadecimal; longer ones get a
// "BLOB(n) " prefix before their first bytes.
constexpr int kShownBinaryBytes = 64;

bool IsTextType(std::int32_t type) {
    return type == DSV_TEXT || type == DSV_TEXT_FIXED;
}

// A range check on the numbers of the enum: a new storable type has to lie between DSV_TEXT_FIXED
// and DSV_BINARY to be accepted. SetTypedValue and MakeVariantColumn use it to refuse a type that
// has no stored form of its own.
bool IsValueType(std::int32_t type) {
    return type >= DSV_TEXT_FIXED && type <= DSV_BINARY;
}

// The flags a value of another type than its variant column held keeps:
// none that say how values of the held type are written or read.
constexpr std::int32_t kFlagsOfEveryValue =
    kColumnVarText | kColumnImportMatched | kColumnAutoIncrement | kColumnGenerated;

// Turns a failed allocation into the program's own exception with a text in the user's language,
// so callers that add columns or rows have one exception type to catch when the room runs out.
[[noreturn]] void ThrowOutOfMemory() {
    throw KException(CString(LangText(u"OutOfMemory")));
}

} // namespace

// ---- Life -------------------------------------------------------------------------

SDBDataSet::SDBDataSet(const SDBDataSet& other)
    : IGridData(other), ICellExportFormatter(other), m_work(other.m_work), m_sort(other.m_sort), m_rows(other.m_rows),
      m_columns(other.m_columns), m_buffer(other.m_buffer), m_sql_offset(other.m_sql_offset),
      m_unfixed_columns(other.m_unfixed_columns) {
}

SDBDataSet& SDBDataSet::operator=(const SDBDataSet& other) {
    Assign(other);
    return *this;
}

// The block, rows, columns and sort order change hands. The source is then cleared, so it ends as
// an empty set that can be filled again and not as one whose offsets lead into a block it has
// given away. A value still open in the source is not carried over.
SDBDataSet::SDBDataSet(SDBDataSet&& other) noexcept
    : IGridData(other), ICellExportFormatter(other), m_work(other.m_work), m_sort(std::move(other.m_sort)),
      m_rows(std::move(other.m_rows)), m_columns(std::move(other.m_columns)), m_buffer(std::move(other.m_buffer)),
      m_sql_offset(other.m_sql_offset), m_unfixed_columns(other.m_unfixed_columns) {
    other.Clear();
}

SDBDataSet& SDBDataSet::operator=(SDBDataSet&& other) noexcept {
    // Moving a set onto itself has to do nothing: the Clear below would wipe the data just
    // assigned.
    if (this != &other) {
        m_work = other.m_work;
        m_sort = std::move(other.m_sort);
        m_rows = std::move(other.m_rows);
        m_columns = std::move(other.m_columns);
        m_buffer = std::move(other.m_buffer);
        m_sql_offset = other.m_sql_offset;
        m_unfixed_columns = other.m_unfixed_columns;
        // The open value belonged to the block this set had before; its slot and end mean nothing
        // in the new one.
        CloseOpenValue();
        other.Clear();
    }
    return *this;
}

SDBDataSet::~SDBDataSet() = default;

void SDBDataSet::Assign(const SDBDataSet& other) {
    if (this == &other) {
        return;
    }
    // Copy the arrays first: when one cannot be had, this set is unchanged
    // except for the arrays already copied, and still consistent with its own
    // block because the block is replaced last.
    SMappedArray<SRowRef> rows(other.m_rows);
    KArray<SDbColumn> columns(other.m_columns);
    m_rows = std::move(rows);
    m_columns = std::move(columns);
    m_sort = other.m_sort;
    m_work = other.m_work;
    m_buffer = other.m_buffer;
    m_sql_offset = other.m_sql_offset;
    m_unfixed_columns = other.m_unfixed_columns;
    CloseOpenValue();
}

// With m_keep_storage the arrays and the block are emptied without being given back, so a set that
// is filled again and again can reuse its memory. The SQL offset goes back to -1, which means no
// text, because 0 would be taken for a place in the block.
void SDBDataSet::Clear() {
    if (m_keep_storage) {
        m_rows.RemoveAll();
        m_columns.RemoveAll();
        m_buffer.EmptyInPlace();
    } else {
        m_rows.Free();
        m_columns.Free();
        m_buffer.Empty();
    }
    m_sort.RemoveAll();
    m_sql_offset = -1;
    m_unfixed_columns = false;
    m_work.Assign(u"");
    CloseOpenValue();
    PublishProgress();
}

// Drops the rows but keeps the columns. The block is not emptied, because the column names, type
// names and the SQL text live in it as well, so the bytes of the dropped rows stay there unused.
// With no rows left, AddColumn accepts columns again.
void SDBDataSet::ClearRows() {
    if (m_keep_storage) {
        m_rows.RemoveAll();
    } else {
        m_rows.Free();
    }
    CloseOpenValue();
    PublishProgress();
}

void SDBDataSet::Swap(SDBDataSet& other) noexcept {
    if (this == &other) {
        return;
    }
    std::swap(m_sort, other.m_sort);
    std::swap(m_rows, other.m_rows);
    std::swap(m_columns, other.m_columns);
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_sql_offset, other.m_sql_offset);
    std::swap(m_unfixed_columns, other.m_unfixed_columns);
    // The open-value fields travel with the block they point into, so a value begun in one set can
    // be continued in the other after the swap. m_keep_storage and the text buffers stay with
    // their own objects.
    std::swap(m_open_slot, other.m_open_slot);
    std::swap(m_open_end, other.m_open_end);
    std::swap(m_open_type, other.m_open_type);
    PublishProgress();
    other.PublishProgress();
}

// ---- Building ---------------------------------------------------------------------

int SDBDataSet::AddColumn(DSV_TYPE type, const char16_t* name) {
    // A row's record has a slot for each column that existed when the row was added. A column
    // added later would have no slot in those rows, hence the refusal with -1.
    if (!m_rows.IsEmpty()) {
        return -1;
    }
    CloseOpenValue();
    SDbColumn column;
    column.value_type = type;
    // Stays set once a column of a type without a fixed size has been added; Clear resets it.
    m_unfixed_columns = m_unfixed_columns || FixedBytesOf(type) == 0;
    if (name) {
        column.name_offset = m_buffer.AppendText(name, -1);
    }
    try {
        return m_columns.Add(column);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

int SDBDataSet::AddNumberedColumn(DSV_TYPE type, int number) {
    char16_t digits[24];
    const int length = IntToText(number, digits);
    // IntToText returns the length and the terminator is set here, because AddColumn reads the
    // name up to its NUL. 24 units are enough for the longest 64-bit number with its sign and the
    // NUL.
    digits[length] = u'\0';
    return AddColumn(type, digits);
}

void SDBDataSet::SetColumnName(int column, const char16_t* name) {
    if (column < 0 || column >= m_columns.GetCount()) {
        return;
    }
    CloseOpenValue();
    // The bytes of the old name stay in the block and the offset moves on. Null leaves the column
    // without a name, marked by -1, and GetColumnName throws for such a column.
    m_columns[column].name_offset = name ? m_buffer.AppendText(name, -1) : -1;
}

void SDBDataSet::SetColumnDecimals(int column, int decimals) {
    if (column >= 0 && column < m_columns.GetCount()) {
        m_columns[column].decimals = decimals;
    }
}

void SDBDataSet::AddColumnFlags(int column, std::int32_t bits) {
    if (column >= 0 && column < m_columns.GetCount()) {
        m_columns[column].flags |= bits;
    }
}

void SDBDataSet::SetColumnTypeName(int column, const char16_t* text) {
    if (column < 0 || column >= m_columns.GetCount()) {
        return;
    }
    CloseOpenValue();
    m_columns[column].type_name_offset = text ? m_buffer.AppendText(text, -1) : -1;
}

void SDBDataSet::SetColumnBaseTable(int column, const char16_t* owner, const char16_t* table) {
    if (column < 0 || column >= m_columns.GetCount()) {
        return;
    }
    CloseOpenValue();
    // An empty or null owner or table leaves the stored offset as it is, unlike SetColumnName,
    // where null takes the name away. The two can therefore be set by separate calls.
    if (owner != nullptr && *owner != u'\0') {
        m_columns[column].base_owner_offset = m_buffer.AppendText(owner, -1);
    }
    if (table != nullptr && *table != u'\0') {
        m_columns[column].base_table_offset = m_buffer.AppendText(table, -1);
    }
}

void SDBDataSet::SetColumnFormat(int column, const SCellFormat& format) {
    if (column >= 0 && column < m_columns.GetCount()) {
        m_columns[column].format = format;
    }
}

// Adds a row whose cells are all NULL: with 3 columns it takes 12 bytes of slots, zeroed because
// offset 0 stands for NULL. No value can lie at offset 0 itself, since a row's slots come before
// its values in the block.
int SDBDataSet::AddRow() {
    CloseOpenValue();
    const int slot_bytes = 4 * m_columns.GetCount();
    int record = 0;
    unsigned char* slots = m_buffer.AppendRoom(slot_bytes, &record);
    std::memset(slots, 0, static_cast<std::size_t>(slot_bytes));
    return AddRowRecord(record, slot_bytes);
}

void SDBDataSet::RefuseRow() {
    ThrowOutOfMemory();
}

// Makes room for one more row reference after the row's bytes have gone into the block. `bytes`
// has to be the full size of what was just appended, because that much is cut off the end when the
// array cannot grow.
void SDBDataSet::ReadyRowFor(int bytes) {
    try {
        m_rows.ReadyFor(m_rows.GetCount() + 1);
    } catch (const std::bad_alloc&) {
        // The row's bytes are the last in the block: dropped, the rows so far
        // stay whole.
        m_buffer.TrimEnd(bytes);
        ThrowOutOfMemory();
    }
}

// Two passes over the values. The first lays the row out (record, then each
// value in column order, a text at an even offset) and so knows its exact
// size; the block is then grown once, or the row refused whole, before any
// byte is written. The second writes the record's slots and the values
// straight into that room: fixed-size copies the compiler inlines, and no
// check per write for a block shared with a copy, since AppendRoom has made
// the block this set's own. The bytes are those AddRow and the setters would
// store.
int SDBDataSet::AddMixedRowValues(const SNewValue* values) {
    CloseOpenValue();
    const int column_count = m_columns.GetCount();
    const SDbColumn* columns = m_columns.GetData();
    const std::int64_t start = m_buffer.GetUsed();
    // For an integer and the text "ab" on a block with 100 bytes in use, the slots take 100 to
    // 107, the integer 108 to 111 and the text with its NUL 112 to 117. end is then 118, and the
    // row needs 18 bytes.
    std::int64_t end = start + 4 * static_cast<std::int64_t>(column_count);
    // A text holding a NUL is stored counted; only a row with one looks again.
    bool counted_texts = false;
    for (int column = 0; column < column_count; ++column) {
        const SNewValue& value = values[column];
        // Null data means NULL: it takes no room here, and the second pass writes 0 into its slot.
        if (value.data == nullptr) {
            continue;
        }
        switch (columns[column].value_type) {
        case DSV_INT:
            end += sizeof(std::int32_t);
            break;
        case DSV_INT64:
        case DSV_DOUBLE:
            end += sizeof(std::int64_t);
            break;
        case DSV_DATETIME:
            end += sizeof(SDateTime);
            break;
        case DSV_TEXT:
        case DSV_TEXT_FIXED:
            // The first term is the padding to an even offset. It is needed after a byte string of
            // odd length, for instance: 3 bytes and their count take 7. A negative count is sized
            // as an empty text.
            end += (end & 1) + 2 * (static_cast<std::int64_t>(std::max(value.count, 0)) + 1);
            if (HoldsNul(static_cast<const char16_t*>(value.data), value.count)) {
                end += kTextCountBytes;
                counted_texts = true;
            }
            break;
        case DSV_BINARY:
            end += sizeof(std::int32_t) + std::max(value.count, 0);
            break;
        default:
            break;
        }
    }
    // Each value adds at most 2^32 + 3 bytes, so the sum cannot overflow
    // before it is checked here.
    if (end > SDynBuffer::kMaxDataBytes) {
        ThrowOutOfMemory();
    }
    const int bytes = static_cast<int>(end - start);
    int record = 0;
    unsigned char* const base = m_buffer.AppendRoom(bytes, &record);
    unsigned char* out = base + 4 * column_count;
    for (int column = 0; column < column_count; ++column) {
        const SNewValue& value = values[column];
        std::int32_t offset = 0;
        if (value.data != nullptr) {
            // The slot needs an offset from the start of the block, while out is a pointer into
            // the new room. The pointers stay good through the loop because nothing in it appends
            // to the block.
            offset = record + static_cast<std::int32_t>(out - base);
            switch (columns[column].value_type) {
            case DSV_INT:
                std::memcpy(out, value.data, sizeof(std::int32_t));
                out += sizeof(std::int32_t);
                break;
            case DSV_INT64:
            case DSV_DOUBLE:
                std::memcpy(out, value.data, sizeof(std::int64_t));
                out += sizeof(std::int64_t);
                break;
            case DSV_DATETIME:
                std::memcpy(out, value.data, sizeof(SDateTime));
                out += sizeof(SDateTime);
                break;
            case DSV_TEXT:
            case DSV_TEXT_FIXED: {
                // Tests the same parity as the first pass did with end. The two passes must pad at
                // the same places, or the row would no longer fill its room exactly and the assert
                // below would trip.
                if ((offset & 1) != 0) {
                    *out++ = 0;
                    ++offset;
                }
                if (counted_texts && HoldsNul(static_cast<const char16_t*>(value.data), value.count)) {
                    const std::int32_t units = value.count;
                    std::memcpy(out, &units, sizeof(units));
                    out += kTextCountBytes;
                    // The slot points past the count to the units, plus 1, since an odd offset is
                    // the sign of a counted text. With the count at 200 the units start at 204 and
                    // the slot holds 205.
                    offset += kTextCountBytes + 1;
                }
                // The units and their NUL (an empty text is the NUL alone).
                const std::size_t text_bytes = 2 * static_cast<std::size_t>(std::max(value.count, 0));
                if (text_bytes > 0) {
                    std::memcpy(out, value.data, text_bytes);
                }
                out[text_bytes] = 0;
                out[text_bytes + 1] = 0;
                out += text_bytes + 2;
                break;
            }
            case DSV_BINARY: {
                const std::int32_t count = std::max(value.count, 0);
                std::memcpy(out, &count, sizeof(count));
                if (count > 0) {
                    std::memcpy(out + sizeof(count), value.data, static_cast<std::size_t>(count));
                }
                out += sizeof(count) + static_cast<std::size_t>(count);
                break;
            }
            default:
                // A type without a case above, the variant type included, was given no room in the
                // first pass, so its slot has to go back to 0 and the cell is NULL.
                offset = 0;
                break;
            }
        }
        // Copied as bytes because nothing here aligns the record to a multiple of four.
        std::memcpy(base + 4 * column, &offset, sizeof(offset));
    }
    assert(out == base + bytes && "the row fills the room laid out for it");
    return AddRowRecord(record, bytes);
}

void SDBDataSet::ReserveRows(int rows, int bytes_per_row) {
    if (rows <= 0) {
        return;
    }
    // For 1000 rows of 10 columns with 60 bytes of values each, a row counts as 40 + 60 = 100
    // bytes, so room for 100000 bytes beyond those in use is asked for, up to the limit of the
    // block.
    const std::int64_t per_row = 4 * static_cast<std::int64_t>(m_columns.GetCount()) + std::max(bytes_per_row, 0);
    const std::int64_t wanted = std::min<std::int64_t>(m_buffer.GetUsed() + per_row * rows, SDynBuffer::kMaxDataBytes);
    // Only a hint: when the room cannot be had now, the appends try again.
    try {
        m_buffer.Reserve(wanted);
        m_rows.Reserve(static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(m_rows.GetCount()) + rows,
                                                               std::numeric_limits<std::int32_t>::max() / 16)));
    } catch (const KException&) {
    } catch (const std::bad_alloc&) {
    }
}

// Setting the slot is the last step of storing an appended value. The callers append first, so an
// append that throws leaves the cell with the value it had.
void SDBDataSet::StoreSlot(int row, int column, std::int32_t value_offset) {
    m_buffer.WriteAt(&value_offset, 4, SlotOf(m_rows[row].record, column));
}

// Makes a 32-bit column a 64-bit one by appending an 8-byte copy of each value and repointing its
// slot, since the wider value does not fit over the old one. The 4-byte originals stay in the
// block unused, NULL cells stay NULL, and the column's type changes after the values have been
// rewritten.
bool SDBDataSet::WidenIntColumn(int column) {
    if (column < 0 || column >= m_columns.GetCount() || m_columns[column].value_type != DSV_INT) {
        return false;
    }
    CloseOpenValue();
    for (int row = 0; row < m_rows.GetCount(); ++row) {
        const int offset = ValueOffset(row, column);
        if (offset == 0) {
            continue;
        }
        const bool is_unsigned = (m_columns[column].flags & kColumnUnsigned) != 0;
        const std::int32_t narrow = m_buffer.ReadAt<std::int32_t>(offset);
        // An unsigned value must not be widened with its sign: 32 set bits become 4294967295 in an
        // unsigned column and -1 in a signed one.
        const std::int64_t wide = is_unsigned ? static_cast<std::int64_t>(static_cast<std::uint32_t>(narrow)) : narrow;
        StoreSlot(row, column, m_buffer.Append(&wide, sizeof(wide)));
    }
    m_columns[column].value_type = DSV_INT64;
    return true;
}

// Lets a column hold values of different types. Each value is copied to the end of the block with
// a type tag before it, and the former type is kept as held_type, which GetCellType goes on
// reporting for NULL cells. False for a column whose type is not a plain storable one.
bool SDBDataSet::MakeVariantColumn(int column) {
    if (column < 0 || column >= m_columns.GetCount() || !IsValueType(m_columns[column].value_type)) {
        return false;
    }
    CloseOpenValue();
    const auto held = static_cast<DSV_TYPE>(m_columns[column].value_type);
    for (int row = 0; row < m_rows.GetCount(); ++row) {
        const int offset = ValueOffset(row, column);
        if (offset == 0) {
            continue;
        }
        // Copied out first: the append may move the block.
        int count = 0;
        const std::vector<unsigned char> value = CopyValueAt(held, offset, count);
        // held=true tags the value as one of the column's former type, so ColumnOfValue goes on
        // applying the column's own flags and decimals to it.
        StoreSlot(row, column, AppendVariantValue(held, value.data(), count, /*held=*/true));
    }
    m_columns[column].held_type = held;
    m_columns[column].value_type = DSV_VARIANT;
    m_unfixed_columns = true;
    return true;
}

// Laid out at a multiple of four, so that the type is aligned and a text
// starts at an even offset. A text holding a NUL is counted as in a text
// column, its count between the type and the units: its slot is odd.
int SDBDataSet::AppendVariantValue(DSV_TYPE type, const void* data, int count, bool held) {
    const bool counted = IsTextType(type) && HoldsNul(static_cast<const char16_t*>(data), std::max(count, 0));
    const int head = counted ? kTextCountBytes : 0;
    int bytes = FixedBytesOf(type);
    if (IsTextType(type)) {
        bytes = head + 2 * (std::max(count, 0) + 1);
    } else if (type == DSV_BINARY) {
        bytes = 4 + std::max(count, 0);
    }
    // The distance to the next multiple of four: 10 bytes in use give 2, 12 give 0. The room then
    // holds this padding, the 4-byte tag and the value.
    const int pad = (4 - (m_buffer.GetUsed() & 3)) & 3;
    int start = 0;
    unsigned char* out = m_buffer.AppendRoom(pad + 4 + bytes, &start);
    std::memset(out, 0, static_cast<std::size_t>(pad));
    out += pad;
    // The tag is the value's type, with kOwnTypeMark added when the value is not to be treated as
    // one of the column's held values. ColumnOfValue compares the tag with held_type, so a marked
    // value differs from it even when the type is the same.
    const std::int32_t tag = held ? type : (type | kOwnTypeMark);
    std::memcpy(out, &tag, sizeof(tag));
    out += sizeof(tag);
    if (IsTextType(type)) {
        if (counted) {
            const std::int32_t units = count;
            std::memcpy(out, &units, sizeof(units));
            out += sizeof(units);
        }
        const std::size_t text_bytes = 2 * static_cast<std::size_t>(std::max(count, 0));
        if (text_bytes > 0) {
            std::memcpy(out, data, text_bytes);
        }
        out[text_bytes] = 0;
        out[text_bytes + 1] = 0;
    } else if (type == DSV_BINARY) {
        const std::int32_t byte_count = std::max(count, 0);
        std::memcpy(out, &byte_count, sizeof(byte_count));
        if (byte_count > 0) {
            std::memcpy(out + sizeof(byte_count), data, static_cast<std::size_t>(byte_count));
        }
    } else {
        std::memcpy(out, data, static_cast<std::size_t>(bytes));
    }
    // The offset of the value itself, past its tag. With 10 bytes in use before, the tag lies at
    // 12 and a plain value at 16; a counted text has its count at 16 and its units at 20 and is
    // returned as 21.
    return start + pad + 4 + head + (counted ? 1 : 0);
}

// Stores a value given as raw bytes; null data makes the cell NULL. A plain column takes its own
// type and no other, while a variant column takes each storable type and appends the value anew.
// count is in units for a text and in bytes for a byte string, and is not used for the types of
// fixed size.
bool SDBDataSet::SetTypedValue(int row, int column, DSV_TYPE type, const void* data, int count, bool held) {
    if (!IsCell(row, column) || !IsValueType(type)) {
        return false;
    }
    if (data == nullptr) {
        return SetNull(row, column);
    }
    if (m_columns[column].value_type != DSV_VARIANT) {
        if (m_columns[column].value_type != type) {
            return false;
        }
        if (IsTextType(type)) {
            // An empty text is stored as its NUL alone.
            return count > 0 ? SetTextN(row, column, static_cast<const char16_t*>(data), count)
                             : SetTextN(row, column, u"", 1);
        }
        if (type == DSV_BINARY) {
            // AppendBinary continues the value InitBinary has just opened and no other, so the two
            // have to run back to back with no append between them.
            return InitBinary(row, column) && AppendBinary(row, column, data, count);
        }
        return SetFixed(row, column, type, data, FixedBytesOf(type));
    }
    CloseOpenValue();
    StoreSlot(row, column, AppendVariantValue(type, data, count, held));
    return true;
}

// Copies a cell from one variant column to another, keeping the value's type and whether it was
// marked as a type of its own. A NULL source cell makes the target NULL; false when either column
// is not a variant.
bool SDBDataSet::CopyVariantValue(int row, int column, const SDBDataSet& source, int source_row, int source_column) {
    if (!IsCell(row, column) || !source.IsCell(source_row, source_column) ||
        m_columns[column].value_type != DSV_VARIANT || source.m_columns[source_column].value_type != DSV_VARIANT) {
        return false;
    }
    const int offset = source.ValueOffset(source_row, source_column);
    if (offset == 0) {
        return SetNull(row, column);
    }
    const std::int32_t mark = source.VariantMarkAt(offset);
    const auto type = static_cast<DSV_TYPE>(mark & ~kOwnTypeMark);
    // Copied out first: the source may share this set's block, which the
    // append makes this set's own.
    int count = 0;
    const std::vector<unsigned char> value = source.CopyValueAt(type, offset, count);
    CloseOpenValue();
    StoreSlot(row, column, AppendVariantValue(type, value.data(), count, /*held=*/(mark & kOwnTypeMark) == 0));
    return true;
}

// Returns the bytes of a value without its count or terminator, and sets count to what
// AppendVariantValue expects: units for a text, bytes for a byte string, 0 for the types of fixed
// size. Clearing the lowest bit gets from a counted text's offset to its units: 205 reads from
// 204.
std::vector<unsigned char> SDBDataSet::CopyValueAt(DSV_TYPE type, int offset, int& count) const {
    int data = offset;
    count = 0;
    if (IsTextType(type)) {
        count = static_cast<int>(TextViewAt(offset).size());
        data = offset & ~1;
    } else if (type == DSV_BINARY) {
        count = m_buffer.ReadAt<std::int32_t>(offset);
        data = offset + 4;
    }
    const int bytes = IsTextType(type) ? 2 * count : type == DSV_BINARY ? count : FixedBytesOf(type);
    return std::vector<unsigned char>(m_buffer.At(data), m_buffer.At(data) + bytes);
}

// Adds a column with the type, flags, decimals and format of another. A variant is first added as
// its held type and then converted, so that MakeVariantColumn records held_type. There are no
// values to convert at that point, because AddColumn has refused a set that has rows. The type
// name and base table are not taken over.
int SDBDataSet::AddColumnLike(const SDbColumn& descriptor, const char16_t* name) {
    const bool variant = descriptor.value_type == DSV_VARIANT;
    const int added = AddColumn(static_cast<DSV_TYPE>(variant ? descriptor.held_type : descriptor.value_type), name);
    if (added < 0) {
        return added;
    }
    if (variant) {
        MakeVariantColumn(added);
    }
    AddColumnFlags(added, descriptor.flags);
    SetColumnDecimals(added, descriptor.decimals);
    SetColumnFormat(added, descriptor.format);
    return added;
}

// The common end of the setters for types of fixed size. In a plain column an existing value is
// overwritten, as its size cannot change, and a NULL cell gets a new value at the end of the
// block. A type other than the column's is refused unless the column is a variant.
bool SDBDataSet::SetFixed(int row, int column, DSV_TYPE type, const void* value, int bytes) {
    if (!IsCell(row, column)) {
        return false;
    }
    if (m_columns[column].value_type == DSV_VARIANT) {
        // In place over a value of the same type, else a new one.
        const int old_offset = ValueOffset(row, column);
        if (old_offset != 0 && TypeAt(m_columns[column], old_offset) == type) {
            CloseOpenValue();
            m_buffer.WriteAt(value, bytes, old_offset);
            return true;
        }
        // The count is 0 because the size follows from the type. A value of the column's held type
        // is stored as held, so it keeps the column's flags and decimals.
        return SetTypedValue(row, column, type, value, 0, /*held=*/type == m_columns[column].held_type);
    }
    if (m_columns[column].value_type != type) {
        return false;
    }
    CloseOpenValue();
    const int slot = SlotOf(m_rows[row].record, column);
    const int old_offset = m_buffer.ReadAt<std::int32_t>(slot);
    if (old_offset != 0) {
        m_buffer.WriteAt(value, bytes, old_offset);
        return true;
    }
    // The append may move the block, but slot is an offset and not a pointer, so it still leads to
    // the right place afterwards.
    const std::int32_t offset = m_buffer.Append(value, bytes);
    m_buffer.WriteAt(&offset, sizeof(offset), slot);
    return true;
}

bool SDBDataSet::SetInt(int row, int column, std::int32_t value) {
    return SetFixed(row, column, DSV_INT, &value, sizeof(value));
}

bool SDBDataSet::SetInt64(int row, int column, std::int64_t value) {
    return SetFixed(row, column, DSV_INT64, &value, sizeof(value));
}

bool SDBDataSet::SetDouble(int row, int column, double value) {
    // A negative zero is kept as the server holds it; sorts and filters
    // take it equal to zero.
    return SetFixed(row, column, DSV_DOUBLE, &value, sizeof(value));
}

bool SDBDataSet::SetDateTime(int row, int column, const SDateTime& value) {
    return SetFixed(row, column, DSV_DATETIME, &value, sizeof(value));
}

bool SDBDataSet::SetText(int row, int column, const char16_t* text) {
    // Null text means NULL, while an empty text is stored as such: with -1 SetTextN measures the
    // text itself, and a length of 0 found that way is not taken for NULL.
    if (!text) {
        return SetTextN(row, column, text, 0);
    }
    return SetTextN(row, column, text, -1);
}

// A negative count reads the text up to its NUL, 0 makes the cell NULL, and a positive count may
// include the terminator. False, with nothing stored, for a cell outside the set or a column that
// holds neither texts nor variants.
bool SDBDataSet::SetTextN(int row, int column, const char16_t* text, int count) {
    const bool variant = IsCell(row, column) && m_columns[column].value_type == DSV_VARIANT;
    if (!IsCell(row, column) || (!IsTextType(m_columns[column].value_type) && !variant)) {
        return false;
    }
    CloseOpenValue();
    if (count == 0 || !text) {
        StoreSlot(row, column, 0);
        return true;
    }
    // Units to store before the terminator.
    int units = count;
    if (count < 0) {
        // The cap keeps the measured length within an int and, at two bytes a unit, within the
        // largest size of the block.
        units = static_cast<int>(std::min<std::size_t>(TextLength(text), SDynBuffer::kMaxDataBytes / 2));
    } else if (text[count - 1] == u'\0') {
        // A NUL in the last place is taken as the terminator: the three units a, b, NUL store a
        // text of two. SetTextView keeps such a NUL as part of the text.
        units = count - 1;
    }
    if (variant) {
        // Stored with a type of its own, so flags that describe the column's held values are not
        // applied to this text.
        StoreSlot(row, column, AppendVariantValue(DSV_TEXT, text, units, /*held=*/false));
        return true;
    }
    return StoreText(row, column, text, units);
}

// Stores exactly the units of the view, NULs included, and takes an empty view as the empty text
// and not as NULL. Unlike SetTextN it refuses a variant column, and a text too long for the block
// gives false.
bool SDBDataSet::SetTextView(int row, int column, std::u16string_view text) {
    if (!IsCell(row, column) || !IsTextType(m_columns[column].value_type) ||
        text.size() > static_cast<std::size_t>(SDynBuffer::kMaxDataBytes / 2)) {
        return false;
    }
    CloseOpenValue();
    return StoreText(row, column, text.empty() ? u"" : text.data(), static_cast<int>(text.size()));
}

// In place when the old value is of the same form and long enough, else
// appended.
bool SDBDataSet::StoreText(int row, int column, const char16_t* text, int units) {
    const bool counted = HoldsNul(text, units);
    const int old_offset = ValueOffset(row, column);
    // An odd offset means counted, and the two forms place their units differently, so a change of
    // form needs a new value. "Oslo" goes in place over "Lisbon". A plain text has no length but
    // the one up to its NUL, so the cell then offers room for 4 units and "Quito" is appended.
    if (old_offset != 0 && ((old_offset & 1) != 0) == counted &&
        TextViewAt(old_offset).size() >= static_cast<std::size_t>(units)) {
        const int units_offset = old_offset & ~1;
        const char16_t nul = u'\0';
        m_buffer.WriteAt(text, 2 * units, units_offset);
        m_buffer.WriteAt(&nul, 2, units_offset + 2 * units);
        if (counted) {
            const std::int32_t count = units;
            m_buffer.WriteAt(&count, kTextCountBytes, units_offset - kTextCountBytes);
        }
        return true;
    }
    StoreSlot(row, column, AppendTextValue(text, units, counted));
    return true;
}

int SDBDataSet::AppendTextValue(const char16_t* text, int units, bool counted) {
    if (units == 0) {
        // With -1 the terminator is stored along with the text, so this value is the NUL alone.
        // With a count, as below, the units go in without it and the two zero bytes are added
        // separately.
        return m_buffer.AppendText(u"", -1);
    }
    if (!counted) {
        const int offset = m_buffer.AppendText(text, units);
        m_buffer.AppendZeros(2);
        return offset;
    }
    // The count goes in first and may move the block: a text read from
    // this set's own block is copied out before.
    const unsigned char* data = m_buffer.Data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::u16string own;
    if (data != nullptr && bytes >= data && bytes < data + m_buffer.GetUsed()) {
        own.assign(text, static_cast<std::size_t>(units));
        text = own.data();
    }
    // Aligned before the count goes in, so that no padding can fall between the count and the
    // units. With 101 bytes in use the count lies at 102 and the units at 106, and 107 is
    // returned, odd to mark the counted form.
    m_buffer.Align(2);
    const std::int32_t count = units;
    m_buffer.Append(&count, kTextCountBytes);
    const int offset = m_buffer.AppendText(text, units);
    m_buffer.AppendZeros(2);
    return offset + 1;
}

bool SDBDataSet::SetNull(int row, int column) {
    if (!IsCell(row, column)) {
        return false;
    }
    CloseOpenValue();
    // A slot that is 0 already is not written, so setting NULL over NULL leaves the block
    // untouched.
    if (ValueOffset(row, column) != 0) {
        StoreSlot(row, column, 0);
    }
    return true;
}

// Starts a value that is to arrive in pieces: a byte string with a count of 0 or, in a text
// column, an empty text. The cell is valid at once, even if no piece follows. A former value is
// left behind and not reused, since the open value has to be the last in the block to grow. False
// for the other column types.
bool SDBDataSet::InitBinary(int row, int column) {
    if (!IsCell(row, column)) {
        return false;
    }
    CloseOpenValue();
    const std::int32_t type = m_columns[column].value_type;
    int offset;
    if (type == DSV_BINARY) {
        offset = m_buffer.AppendZeroInt();
    } else if (IsTextType(type)) {
        offset = m_buffer.AppendText(u"", -1);
    } else {
        return false;
    }
    StoreSlot(row, column, offset);
    // These three fields are what makes the value open. The methods that add pieces compare
    // m_open_end with the bytes in use and refuse once anything else has been appended.
    m_open_slot = SlotOf(m_rows[row].record, column);
    m_open_end = m_buffer.GetUsed();
    m_open_type = type;
    return true;
}

// Adds bytes to the open byte string. The cell has to be the one InitBinary opened; another cell,
// a negative count or null bytes with a positive count give false and change nothing.
bool SDBDataSet::AppendBinary(int row, int column, const void* bytes, int count) {
    if (!IsCell(row, column) || m_open_type != DSV_BINARY || m_open_slot != SlotOf(m_rows[row].record, column) ||
        m_open_end != m_buffer.GetUsed() || count < 0 || (count > 0 && !bytes)) {
        return false;
    }
    const int offset = ValueOffset(row, column);
    const std::int32_t total = m_buffer.ReadAt<std::int32_t>(offset) + count;
    m_buffer.Append(bytes, count);
    // The count is raised after the bytes are in, so an append that throws leaves the old count,
    // which still fits the bytes before it. Pieces of 3 and 5 bytes end with a count of 8.
    m_buffer.WriteAt(&total, 4, offset);
    m_open_end = m_buffer.GetUsed();
    return true;
}

// Adds a piece to the text opened by InitBinary; the cell is known from m_open_slot, so none is
// passed. False when no text is open or something was appended after it. An empty piece succeeds
// and changes nothing.
bool SDBDataSet::AppendText(const char16_t* text, int count) {
    if (m_open_slot < 0 || !IsTextType(m_open_type) || m_open_end != m_buffer.GetUsed()) {
        return false;
    }
    const int units =
        count < 0 ? static_cast<int>(std::min<std::size_t>(TextLength(text), SDynBuffer::kMaxDataBytes / 2)) : count;
    if (units == 0 || !text) {
        return true;
    }
    std::int32_t value_offset = m_buffer.ReadAt<std::int32_t>(m_open_slot);
    // A plain text ends at its first NUL, so the first piece that holds one has the text made a
    // counted one before the piece goes in. From then on the offset is odd and later pieces skip
    // this step.
    if ((value_offset & 1) == 0 && HoldsNul(text, units)) {
        value_offset = CountOpenText(value_offset);
    }
    // The value always ends in its NUL; the piece goes in its place and a new
    // NUL follows, so the text is whole between pieces.
    m_buffer.TrimEnd(2);
    try {
        // An open text at 100 holding "ab" ends at 106. Without its NUL it ends at 104, the piece
        // "cd" takes it to 108 and the new NUL to 110.
        m_buffer.AppendText(text, units);
        m_buffer.AppendZeros(2);
    } catch (...) {
        // Keep the value terminated when the block cannot grow: the NUL's two
        // bytes were just freed, so this append always fits.
        m_buffer.AppendZeros(2);
        CloseOpenValue();
        throw;
    }
    m_open_end = m_buffer.GetUsed();
    if ((value_offset & 1) != 0) {
        const int count_offset = (value_offset & ~1) - kTextCountBytes;
        // The count covers the units without the NUL, so it grows by just the units of the piece.
        const std::int32_t count = m_buffer.ReadAt<std::int32_t>(count_offset) + units;
        m_buffer.WriteAt(&count, kTextCountBytes, count_offset);
    }
    return true;
}

// The open text, plain so far, becomes a counted one: its units and NUL move
// up to make room for the count before them. It is the last value of the
// block, so nothing else moves. Returns its new value offset; when the block
// cannot grow it throws with the value as it was.
std::int32_t SDBDataSet::CountOpenText(std::int32_t value_offset) {
    // The units held so far, without their NUL: a text at 100 in a block that ends at 106 gives 6
    // / 2 - 1 = 2.
    const std::int32_t held = (m_open_end - value_offset) / 2 - 1;
    // The step that may need more room comes first, before any byte of the value has changed.
    m_buffer.AppendZeros(kTextCountBytes);
    // The units have to move before the count is written, because the count takes the place where
    // they began. For a text at 100 the units go to 104, the count to 100, and the slot becomes
    // 105.
    m_buffer.WriteAt(m_buffer.At(value_offset), 2 * held + 2, value_offset + kTextCountBytes);
    m_buffer.WriteAt(&held, kTextCountBytes, value_offset);
    const std::int32_t counted = value_offset + kTextCountBytes + 1;
    m_buffer.WriteAt(&counted, sizeof(counted), m_open_slot);
    m_open_end = m_buffer.GetUsed();
    return counted;
}

// Ends the open text. The pieces added so far stay as the value, and without pieces it is the
// empty text. The result says whether a text was still open, which has to be read before
// CloseOpenValue resets it.
bool SDBDataSet::AppendEmptyText() {
    const bool open = m_open_slot >= 0 && IsTextType(m_open_type) && m_open_end == m_buffer.GetUsed();
    CloseOpenValue();
    return open;
}

// An earlier SQL text stays in the block unused while the offset moves to the new one. Null sets
// -1, for which GetSqlText returns an empty text.
void SDBDataSet::SetSqlText(const char16_t* text) {
    CloseOpenValue();
    m_sql_offset = text ? m_buffer.AppendText(text, -1) : -1;
}

// ---- Text to value -------------------------------------------------------------------

namespace {

// The text without the program's thousands separators, into `out`; false when
// it does not fit (no number is that long).
bool StripSeparators(const char16_t* text, KFixedString<256>& out) {
    if (TextLength(text) > static_cast<std::size_t>(KFixedString<256>::kMaxChars)) {
        return false;
    }
    out.Assign(text);
    StripGroupSeparators(out);
    return true;
}

// A decimal number as drivers deliver it: optional blanks, an optional '-',
// digits, optionally the decimal separator (the program's, or '.') and more
// digits, optional blanks. Written into `out` with '.' as the point and no
// blanks or '+'; false for anything else.
bool NormaliseDecimalText(const KFixedString<256>& text, KFixedString<256>& out) {
    // With a comma as the decimal separator, " +12,50 " becomes "12.50": the blanks and the plus
    // go, the comma turns into a point, and the trailing zero is kept.
    const char16_t decimal = GetDecimalSeparator();
    std::u16string_view view = text.View();
    while (!view.empty() && IsWhiteSpace(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && IsWhiteSpace(view.back())) {
        view.remove_suffix(1);
    }
    out.Assign(u"");
    std::size_t pos = 0;
    if (pos < view.size() && (view[pos] == u'-' || view[pos] == u'+')) {
        if (view[pos] == u'-') {
            out.AppendChar(u'-');
        }
        ++pos;
    }
    int digits = 0;
    bool point = false;
    for (; pos < view.size(); ++pos) {
        const char16_t ch = view[pos];
        if (IsDecimalDigit(ch)) {
            out.AppendChar(ch);
            // Counts the digits on both sides of the point, so ".5" passes as it stands, while a
            // sign or a point alone is refused below.
            ++digits;
        } else if (!point && (ch == decimal || ch == u'.')) {
            out.AppendChar(u'.');
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (pos == view.size()) {
        return true;
    }
    // An exponent, as SQLite writes the REAL values of its DECIMAL columns
    // ("1.0e+300").
    if (view[pos] != u'e' && view[pos] != u'E') {
        return false;
    }
    out.AppendChar(u'e');
    ++pos;
    // The sign of the exponent is kept as written, a plus included, unlike the one before the
    // number.
    if (pos < view.size() && (view[pos] == u'-' || view[pos] == u'+')) {
        out.AppendChar(view[pos]);
        ++pos;
    }
    const std::size_t power = pos;
    for (; pos < view.size() && IsDecimalDigit(view[pos]); ++pos) {
        out.AppendChar(view[pos]);
    }
    // There has to be a digit after the exponent's sign and nothing after the digits: "1e5"
    // passes, "1e" and "1e5x" do not.
    return pos > power && pos == view.size();
}

// Pairs of hexadecimal digits as bytes; false for anything else.
bool ReadHexBytes(std::u16string_view hex, std::vector<unsigned char>& bytes) {
    bytes.resize(hex.size() / 2);
    return ReadHexPairs(hex, bytes.data());
}

} // namespace

// Stores what was typed into a cell, read by the column's type and flags. When the text does not
// read as that type the result is false and the cell keeps its value, since parsing comes before
// storing. Empty input means NULL; an empty text in a plain text column is typed as two
// apostrophes.
bool SDBDataSet::SetCellFromText(int row, int column, const char16_t* text) {
    if (!IsCell(row, column)) {
        return false;
    }
    if (!text || text[0] == u'\0') {
        return SetNull(row, column);
    }
    const SDbColumn& col = m_columns[column];
    if (col.value_type == DSV_VARIANT) {
        return SetVariantFromText(row, column, text);
    }
    const bool is_unsigned = (col.flags & kColumnUnsigned) != 0;
    KFixedString<256> stripped;
    switch (col.value_type) {
    case DSV_TEXT:
    case DSV_TEXT_FIXED: {
        if (col.flags & kColumnDateTimeText) {
            return SetDateTimeText(row, column, text);
        }
        if (col.flags & kColumnNumericText) {
            // Kept in the drivers' form ('.' as the point), so that it sorts,
            // sums and is written back to the server as the same number.
            KFixedString<256> normal;
            if (!StripSeparators(text, stripped) || !NormaliseDecimalText(stripped, normal)) {
                return false;
            }
            return SetText(row, column, normal.GetText());
        }
        return SetTypedText(row, column, text);
    }
    case DSV_INT: {
        if (!StripSeparators(text, stripped)) {
            return false;
        }
        if (is_unsigned) {
            // Parsed as unsigned and stored with the same 32 bits: 4294967295 is held as -1, and
            // GetValueText turns it back because of kColumnUnsigned.
            const auto value = ParseUInt32(stripped.View());
            return value && SetInt(row, column, static_cast<std::int32_t>(*value));
        }
        const auto value = ParseInt32(stripped.View());
        return value && SetInt(row, column, *value);
    }
    case DSV_INT64: {
        if (!StripSeparators(text, stripped)) {
            return false;
        }
        if (is_unsigned) {
            const auto value = ParseUInt64(stripped.View());
            return value && SetInt64(row, column, static_cast<std::int64_t>(*value));
        }
        const auto value = ParseInt64(stripped.View());
        return value && SetInt64(row, column, *value);
    }
    case DSV_DOUBLE: {
        double value = 0.0;
        // Both parsers get the text as typed, not the stripped copy the integers use. The second
        // is asked when the first refuses.
        return (ParseNumberText(text, value) || ParseNonFiniteText(text, value)) && SetDouble(row, column, value);
    }
    case DSV_DATETIME: {
        SDateTime value;
        return value.Parse(text) && SetDateTime(row, column, value);
    }
    default:
        return false;
    }
}

// A value typed into a variant column takes the type it reads as, as a
// database that keeps each value in its own class reads the literal the
// value becomes: a text between apostrophes a text, X'..' a byte string,
// whole digits an integer, a number with a fraction or an exponent a
// double, a date-time a date-time where the column held date-times;
// anything else is the text typed.
bool SDBDataSet::SetVariantFromText(int row, int column, const char16_t* text) {
    std::u16string_view view(text);
    if (view.size() >= 2 && view.front() == u'\'' && view.back() == u'\'') {
        view = view.substr(1, view.size() - 2);
        return SetTypedValue(row, column, DSV_TEXT, view.empty() ? u"" : view.data(), static_cast<int>(view.size()));
    }
    // X, two apostrophes and an even number of digits make an odd length: X'0AFF' has 7 units, of
    // which the 4 from the third on give 2 bytes. Text of this form whose digits are not
    // hexadecimal goes on to the tests below and can end as a text.
    if (view.size() >= 3 && (view[0] == u'X' || view[0] == u'x') && view[1] == u'\'' && view.back() == u'\'' &&
        view.size() % 2 == 1) {
        std::vector<unsigned char> bytes;
        if (ReadHexBytes(view.substr(2, view.size() - 3), bytes)) {
            // X'' has no bytes, and the data pointer of an empty vector may be null, which
            // SetTypedValue would store as NULL. view.data() takes its place so that the cell gets
            // an empty byte string.
            return SetTypedValue(row, column, DSV_BINARY,
                                 bytes.empty() ? view.data() : static_cast<void*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
        }
    }
    KFixedString<256> stripped;
    if (StripSeparators(text, stripped)) {
        // Integers are tried before doubles, so that whole digits keep all their places: a double
        // cannot hold every 64-bit integer exactly. Digits beyond 64 bits are left to the next
        // test.
        if (const auto integer = ParseInt64(stripped.View())) {
            const std::int64_t value = *integer;
            return SetTypedValue(row, column, DSV_INT64, &value, 0);
        }
    }
    double number = 0.0;
    if (ParseNumberText(text, number)) {
        return SetTypedValue(row, column, DSV_DOUBLE, &number, 0);
    }
    SDateTime date_time;
    if (m_columns[column].held_type == DSV_DATETIME && date_time.Parse(text)) {
        return SetTypedValue(row, column, DSV_DATETIME, &date_time, 0);
    }
    return SetTypedValue(row, column, DSV_TEXT, view.data(), static_cast<int>(view.size()));
}

bool SDBDataSet::SetCellFromText(int row, int column, std::u16string_view text) {
    if (text.find(u'\0') == std::u16string_view::npos) {
        // Without a NUL inside, the text takes the ordinary road. The copy into a CString gives it
        // the terminator that the other overload reads up to, which a view need not have.
        return SetCellFromText(row, column, CString(text).GetString());
    }
    // Only a plain text holds a NUL: no number or date-time is typed with one.
    if (IsCell(row, column) && m_columns[column].value_type == DSV_VARIANT) {
        // A text of its own, with or without the apostrophes that would make
        // one of digits a text.
        if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'') {
            text = text.substr(1, text.size() - 2);
        }
        return SetTypedValue(row, column, DSV_TEXT, text.data(), static_cast<int>(text.size()));
    }
    // A column flagged as holding numbers or date-times in text form is refused like a non-text
    // one, because its values have to read as such.
    if (!IsCell(row, column) || !IsTextType(m_columns[column].value_type) ||
        (m_columns[column].flags & (kColumnNumericText | kColumnDateTimeText)) != 0) {
        return false;
    }
    return SetTypedText(row, column, text);
}

// A value typed as a quoted literal keeps what is between the quotes; the
// text is not empty.
bool SDBDataSet::SetTypedText(int row, int column, std::u16string_view view) {
    // The leading apostrophe is dropped even when no closing one follows: 'abc and 'abc' both give
    // abc. An apostrophe at the end alone is kept, and a single apostrophe gives the empty text.
    if (view.front() == u'\'') {
        view.remove_prefix(1);
        if (!view.empty() && view.back() == u'\'') {
            view.remove_suffix(1);
        }
    }
    // An empty view is the empty text, not NULL: the user typed the quotes.
    return SetTextView(row, column, view);
}

// A date-time typed into a column kept as the server's text: the server's
// own forms (ISO order, a time past a day, an era, an infinity) are kept as
// typed, for the server to judge; a date in the user's form is written in
// ISO order, which every server reads one way.
bool SDBDataSet::SetDateTimeText(int row, int column, const char16_t* text) {
    std::u16string_view view(text);
    while (!view.empty() && IsWhiteSpace(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && IsWhiteSpace(view.back())) {
        view.remove_suffix(1);
    }
    // Stored without the blanks around it and otherwise unchanged. The view is not
    // empty-terminated at its new end, so its length is passed along.
    if (IsServerDateTimeForm(view)) {
        return SetTextN(row, column, view.data(), static_cast<int>(view.size()));
    }
    SDateTime value;
    // Neither a server form nor a date the program can read: refused before anything is stored.
    if (!value.Parse(text)) {
        return false;
    }
    KFixedString<64> iso;
    FormatDateTimeByIndex(iso, value, kDateIso, kTimeHHmmss, kDateTimeOmitZeroTime | kDateTimeFraction);
    return SetText(row, column, iso.GetText());
}

// ---- Reading -----------------------------------------------------------------------

DSV_TYPE SDBDataSet::GetColumnType(int column) const {
    if (column < 0 || column >= m_columns.GetCount()) {
        return DSV_NONE;
    }
    return static_cast<DSV_TYPE>(m_columns[column].value_type);
}

// In a variant column the type can differ from row to row. A NULL cell has no tag and counts as
// the held type; a cell outside the set gives DSV_NONE.
DSV_TYPE SDBDataSet::GetCellType(int row, int column) const {
    if (!IsCell(row, column)) {
        return DSV_NONE;
    }
    const SDbColumn& col = m_columns[column];
    if (col.value_type != DSV_VARIANT) {
        return static_cast<DSV_TYPE>(col.value_type);
    }
    const int offset = ValueOffset(row, column);
    return static_cast<DSV_TYPE>(offset == 0 ? col.held_type : TypeAt(col, offset));
}

// The column descriptor as it applies to this one value. For a variant column the result points to
// `scratch`, which the caller has to keep for as long as the result is used; for other columns it
// points to the set's own descriptor.
const SDbColumn* SDBDataSet::GetCellColumn(int row, int column, SDbColumn& scratch) const {
    if (!IsCell(row, column)) {
        return nullptr;
    }
    return &ColumnOfValue(m_columns[column], ValueOffset(row, column), scratch);
}

const SDbColumn& SDBDataSet::ColumnOfValue(const SDbColumn& col, int offset, SDbColumn& scratch) const {
    if (col.value_type != DSV_VARIANT) {
        return col;
    }
    scratch = col;
    const std::int32_t mark = offset == 0 ? col.held_type : VariantMarkAt(offset);
    const std::int32_t type = mark & ~kOwnTypeMark;
    scratch.value_type = type;
    // Holds for a value of another type and also for one of the same type that carries
    // kOwnTypeMark. Such a value drops the flags that describe held values: a text in an unsigned
    // integer column loses kColumnUnsigned, gets kColumnVarText and the default decimals.
    if (mark != col.held_type) {
        scratch.flags = col.flags & kFlagsOfEveryValue;
        if (IsTextType(type)) {
            scratch.flags |= kColumnVarText;
        } else if (type == DSV_BINARY) {
            scratch.flags |= kColumnBinaryXLiteral;
        }
        scratch.decimals = kDecimalsDefault;
    }
    return scratch;
}

const char16_t* SDBDataSet::GetColumnName(int column) const {
    // Throws for a bad index and also for a column without a name, whereas the getters for the
    // type name and the base table return an empty text in those cases.
    if (column < 0 || column >= m_columns.GetCount() || m_columns[column].name_offset < 0) {
        throw DBException();
    }
    return TextAt(m_columns[column].name_offset);
}

const char16_t* SDBDataSet::GetColumnTypeName(int column) const {
    if (column < 0 || column >= m_columns.GetCount() || m_columns[column].type_name_offset < 0) {
        return u"";
    }
    return TextAt(m_columns[column].type_name_offset);
}

const char16_t* SDBDataSet::GetColumnBaseTable(int column) const {
    if (column < 0 || column >= m_columns.GetCount() || m_columns[column].base_table_offset < 0) {
        return u"";
    }
    return TextAt(m_columns[column].base_table_offset);
}

const char16_t* SDBDataSet::GetColumnBaseOwner(int column) const {
    if (column < 0 || column >= m_columns.GetCount() || m_columns[column].base_owner_offset < 0) {
        return u"";
    }
    return TextAt(m_columns[column].base_owner_offset);
}

std::int32_t SDBDataSet::GetColumnFlags(int column) const {
    return column >= 0 && column < m_columns.GetCount() ? m_columns[column].flags : 0;
}

bool SDBDataSet::HasColumnFlag(int column, std::int32_t bits) const {
    // True as soon as one of the bits is set; it does not ask for all of them.
    return (GetColumnFlags(column) & bits) != 0;
}

int SDBDataSet::GetColumnDecimals(int column) const {
    return column >= 0 && column < m_columns.GetCount() ? m_columns[column].decimals : 0;
}

int SDBDataSet::GetColumnTextWidth(int column) const {
    return column >= 0 && column < m_columns.GetCount() ? m_columns[column].text_width : 0;
}

double SDBDataSet::GetColumnTotal(int column) const {
    return column >= 0 && column < m_columns.GetCount() ? m_columns[column].total : 0.0;
}

// The pointer leads into the column array, so it should not be kept across a call that adds or
// removes columns. Null for a bad index.
const SDbColumn* SDBDataSet::GetColumn(int column) const {
    return column >= 0 && column < m_columns.GetCount() ? &m_columns[column] : nullptr;
}

// The block offset of the cell's slot, not of its value, or -1 outside the set. In a record at
// 100, column 2 has its slot at 108.
int SDBDataSet::GetCellSlot(int row, int column) const {
    return IsCell(row, column) ? SlotOf(m_rows[row].record, column) : -1;
}

// A cell outside the set counts as NULL, which lets GetIntOrZero do without an index check of its
// own.
bool SDBDataSet::IsNull(int row, int column) const {
    return !IsCell(row, column) || ValueOffset(row, column) == 0;
}

// A 64-bit integer column serves as a 32-bit one for the values that fit:
// SQLite's integers are all 64-bit, whatever their columns are declared as.
std::int32_t SDBDataSet::GetInt(int row, int column) const {
    if (!IsCell(row, column) || ValueOffset(row, column) == 0) {
        throw DBException();
    }
    const int offset = ValueOffset(row, column);
    const std::int32_t type = TypeAt(m_columns[column], offset);
    if (type == DSV_INT) {
        return m_buffer.ReadAt<std::int32_t>(offset);
    }
    if (type == DSV_INT64) {
        const std::int64_t value = m_buffer.ReadAt<std::int64_t>(offset);
        // A value such as 3000000000 does not fit and goes on to the throw; it is not cut to its
        // lower 32 bits.
        if (std::in_range<std::int32_t>(value)) {
            return static_cast<std::int32_t>(value);
        }
    }
    throw DBException();
}

std::int64_t SDBDataSet::GetInt64(int row, int column) const {
    // Strict about the type: a 32-bit value is not widened but throws, as do NULL and a cell
    // outside the set.
    if (!IsCell(row, column) || ValueOffset(row, column) == 0 ||
        TypeAt(m_columns[column], ValueOffset(row, column)) != DSV_INT64) {
        throw DBException();
    }
    return m_buffer.ReadAt<std::int64_t>(ValueOffset(row, column));
}

double SDBDataSet::GetDouble(int row, int column) const {
    if (!IsCell(row, column) || ValueOffset(row, column) == 0 ||
        TypeAt(m_columns[column], ValueOffset(row, column)) != DSV_DOUBLE) {
        throw DBException();
    }
    return m_buffer.ReadAt<double>(ValueOffset(row, column));
}

SDateTime SDBDataSet::GetDateTime(int row, int column) const {
    if (!IsCell(row, column) || ValueOffset(row, column) == 0 ||
        TypeAt(m_columns[column], ValueOffset(row, column)) != DSV_DATETIME) {
        throw DBException();
    }
    return m_buffer.ReadAt<SDateTime>(ValueOffset(row, column));
}

const char16_t* SDBDataSet::GetText(int row, int column) const {
    if (!IsCell(row, column) || !IsTextType(GetCellType(row, column))) {
        throw DBException();
    }
    const int offset = ValueOffset(row, column);
    // NULL gives a null pointer and the empty text a pointer to its NUL. Someone reading a counted
    // text up to its first NUL gets a part of it; GetTextView gives the whole.
    return offset == 0 ? nullptr : TextAt(offset);
}

std::u16string_view SDBDataSet::GetTextView(int row, int column) const {
    if (!IsCell(row, column) || !IsTextType(GetCellType(row, column))) {
        throw DBException();
    }
    const int offset = ValueOffset(row, column);
    // The size is 0 for NULL and for the empty text alike, so IsNull is what tells them apart.
    return offset == 0 ? std::u16string_view() : TextViewAt(offset);
}

bool SDBDataSet::TextHoldsNul(int row, int column) const {
    // The odd offset already says that the text is counted, so its units need no scan. NULL is 0,
    // which is even, and gives false.
    return IsCell(row, column) && IsTextType(GetCellType(row, column)) && (ValueOffset(row, column) & 1) != 0;
}

const BYTE* SDBDataSet::GetBinary(int row, int column, int& count) const {
    if (!IsCell(row, column) || GetCellType(row, column) != DSV_BINARY) {
        throw DBException();
    }
    count = 0;
    const int offset = ValueOffset(row, column);
    if (offset == 0) {
        return nullptr;
    }
    // The bytes come right after their 4-byte count. NULL has left above with a count of 0 and a
    // null pointer.
    count = m_buffer.ReadAt<std::int32_t>(offset);
    return m_buffer.At(offset + 4);
}

// The lenient counterpart of GetInt: NULL, a value of another type, a cell outside the set and a
// 64-bit value beyond 32 bits give 0 where GetInt throws.
std::int32_t SDBDataSet::GetIntOrZero(int row, int column) const {
    if (IsNull(row, column)) {
        return 0;
    }
    const int offset = ValueOffset(row, column);
    const std::int32_t type = TypeAt(m_columns[column], offset);
    if (type == DSV_INT) {
        return m_buffer.ReadAt<std::int32_t>(offset);
    }
    if (type == DSV_INT64) {
        const std::int64_t value = m_buffer.ReadAt<std::int64_t>(offset);
        return std::in_range<std::int32_t>(value) ? static_cast<std::int32_t>(value) : 0;
    }
    return 0;
}

// Writes the number into m_work and returns that buffer, so the text lasts until the next call
// that formats. Two special values of the column's decimals leave the number of places to the
// column's format; other values are the number of places themselves.
const char16_t* SDBDataSet::FormatDoubleFor(double value, const SDbColumn& col, bool display) {
    const int format_decimals = col.format.GetDecimals();
    switch (col.decimals) {
    case kDecimalsDefault:
        FormatNumberText(m_work, value, &col.format, display);
        break;
    case kDecimalsFromFormat:
        FormatDoubleText(format_decimals, col.format.number_format, m_work, value);
        break;
    default:
        if (col.decimals <= 0) {
            // No decimals, and the column's number format is left out as well. A negative value
            // that is not one of the two above counts as 0.
            FormatDoubleText(std::max(col.decimals, 0), 0u, m_work, value);
        } else {
            FormatDoubleText(col.decimals, col.format.number_format, m_work, value);
        }
        break;
    }
    return m_work.GetText();
}

// The result points into the block, m_work or m_shown, so it has to be used or copied before the
// next call or a change to the set. kValueTextDisplay asks for the form shown to the user. A cell
// outside the set throws, while NULL gives an empty text, the same as an empty string does.
const char16_t* SDBDataSet::GetValueText(int row, int column, unsigned flags) {
    if (!IsCell(row, column)) {
        throw DBException();
    }
    const int offset = ValueOffset(row, column);
    if (offset == 0) {
        return u"";
    }
    SDbColumn scratch;
    // From here on col describes this value, so in a variant column the switch goes by the type of
    // the value and not by that of the column.
    const SDbColumn& col = ColumnOfValue(m_columns[column], offset, scratch);
    const bool is_unsigned = (col.flags & kColumnUnsigned) != 0;
    switch (col.value_type) {
    case DSV_TEXT_FIXED:
    case DSV_TEXT:
        if (col.flags & kColumnNumericText) {
            if (flags & kValueTextDisplay) {
                // The column's scale when known; else every digit the value holds,
                // whatever the decimals of floating numbers.
                const int decimals = col.decimals >= 0 ? col.decimals : -1;
                FormatNumberString(m_work, TextAt(offset), decimals, col.format.number_format);
            } else {
                // Without the display flag neither the column's scale nor its number format is
                // applied, so no digits are lost.
                FormatNumberString(m_work, TextAt(offset), -1, 0u);
            }
            return m_work.GetText();
        }
        if ((col.flags & kColumnDateTimeText) && (flags & kValueTextDisplay)) {
            SDateTime value;
            // A server text that does not read exactly as a date-time falls through and is
            // returned as it was stored.
            if (ReadExactDateTimeText(TextAt(offset), value)) {
                FormatDateTimeText(m_work, value, &col.format, /*use_format=*/true);
                return m_work.GetText();
            }
        }
        // The caller reads the returned pointer up to the first NUL, so a text with one inside has
        // to be changed for showing or its end would be missing.
        if ((offset & 1) != 0) {
            return ShownText(TextViewAt(offset));
        }
        return TextAt(offset);
    case DSV_INT: {
        const std::int32_t value = m_buffer.ReadAt<std::int32_t>(offset);
        m_work.Assign(u"");
        if (is_unsigned) {
            m_work.AppendUInt(static_cast<std::uint32_t>(value));
        } else {
            m_work.AppendInt(value);
        }
        return m_work.GetText();
    }
    case DSV_INT64: {
        const std::int64_t value = m_buffer.ReadAt<std::int64_t>(offset);
        char16_t digits[24];
        // The stored bits are read by the column's sign: with all 64 set they give
        // 18446744073709551615 when unsigned and -1 when signed.
        const int length =
            is_unsigned ? UIntToText(static_cast<std::uint64_t>(value), digits) : IntToText(value, digits);
        m_work.Assign(std::u16string_view(digits, static_cast<std::size_t>(length)));
        return m_work.GetText();
    }
    case DSV_DOUBLE:
        return FormatDoubleFor(m_buffer.ReadAt<double>(offset), col, (flags & kValueTextDisplay) != 0);
    case DSV_DATETIME:
        FormatDateTimeText(m_work, m_buffer.ReadAt<SDateTime>(offset), &col.format, /*use_format=*/true);
        return m_work.GetText();
    case DSV_BINARY: {
        const int count = m_buffer.ReadAt<std::int32_t>(offset);
        m_work.Assign(u"");
        // Up to 64 bytes are shown whole and without a prefix. Of 100 bytes the text is "BLOB(100)
        // " and the first 64 in hexadecimal.
        if (count > kShownBinaryBytes) {
            m_work.Append(u"BLOB(").AppendInt(count).Append(u") ");
        }
        FormatBinaryHex(m_work, m_buffer.At(offset + 4), std::min(count, kShownBinaryBytes));
        return m_work.GetText();
    }
    default:
        return u"Data Type not supported";
    }
}

// Puts kShownNul in place of each NUL in a copy, one unit for one, so positions and length agree
// with the stored text: a, NUL, b stays three units long. The copy lives in m_shown until the next
// such call.
const char16_t* SDBDataSet::ShownText(std::u16string_view text) {
    m_shown = CString(text);
    for (std::size_t pos = text.find(u'\0'); pos != std::u16string_view::npos; pos = text.find(u'\0', pos + 1)) {
        m_shown.SetAt(static_cast<int>(pos), kShownNul);
    }
    return m_shown.GetString();
}

// Formats a number that need not stand in a cell, such as a column's total, in the way the column
// displays its own doubles. A bad column index gives an empty text.
const char16_t* SDBDataSet::FormatDouble(double value, int column) {
    if (column < 0 || column >= m_columns.GetCount()) {
        return u"";
    }
    return FormatDoubleFor(value, m_columns[column], /*display=*/true);
}

const char16_t* SDBDataSet::GetSqlText() const {
    return m_sql_offset < 0 ? u"" : TextAt(m_sql_offset);
}

int SDBDataSet::GetRowRecord(int row) const {
    return row >= 0 && row < m_rows.GetCount() ? m_rows[row].record : -1;
}

std::int32_t SDBDataSet::GetRowMark(int row) const {
    return row >= 0 && row < m_rows.GetCount() ? m_rows[row].mark : kRowMarkDefault;
}

// The mark is kept beside the row's offset and not in the block, so setting it touches no cell and
// leaves an open value open.
void SDBDataSet::SetRowMark(int row, std::int32_t mark) {
    if (row >= 0 && row < m_rows.GetCount()) {
        m_rows[row].mark = mark;
    }
}
