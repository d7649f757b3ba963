/*
 * Stores a text as line records and carries out the low-level edits, queries and parsing on it. A
 * record points at its characters, either in an allocation of its own or in a block shared by
 * loaded lines, and packs flags, parse state, hidden depth and line end into one attribute word.
 * Loading runs AppendLine for each line and then FinishLoad, which makes the text visible to the
 * queries. InsertText and DeleteText change the records, bring the widths up to date and then call
 * UpdateViews, which re-parses what is needed before telling the views.
 */
#include "editor/text_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/core/check.h"
#include "platform/core/text_case.h"

namespace {

constexpr int kLineGrowStep = 16;
// Characters in a block of appended line texts (2 MB): large enough that a
// load of many megabytes needs few allocations, small enough that the unused
// end of the last block does not matter.
constexpr std::size_t kTextBlockUnits = 1024 * 1024;
// The attribute word is divided by bits: 0 to 7 flags, 8 to 15 parse state, 20 to 23 hidden depth,
// 24 and 25 line end. The fields must not overlap, since each setter clears and writes only its
// own.
constexpr DWORD kFlagMask = 0xFF;
constexpr int kCookieShift = 8;
constexpr DWORD kCookieMask = 0xFF00;
constexpr int kDepthShift = 20;
constexpr DWORD kDepthMask = 0xF00000;
// The largest number that fits the four bits of the depth field.
constexpr int kMaxHiddenDepth = 15;
constexpr int kLineEndShift = 24;
constexpr DWORD kLineEndMask = 0x3000000;

int LineEndOf(DWORD attributes) {
    return static_cast<int>((attributes & kLineEndMask) >> kLineEndShift);
}

// The value is masked after the shift, so a number too large for two bits cannot spill into the
// bits above.
void SetLineEndOf(DWORD& attributes, int line_ending) {
    attributes = (attributes & ~kLineEndMask) | ((static_cast<DWORD>(line_ending) << kLineEndShift) & kLineEndMask);
}

// The text of a line break kept with a line.
std::u16string_view OwnBreakText(int line_ending) {
    switch (line_ending) {
    case kLineEndingCrLf:
        return u"\r\n";
    case kLineEndingCr:
        return u"\r";
    // kLineEndingDefault would end up here too, so GetTextAsWritten puts in its separator for such
    // lines and does not ask.
    default:
        return u"\n";
    }
}

// Gives the next multiple of 16 above the length: 0 and 15 give 16, while 16 gives 32. A new line
// thus has room for at least one more character.
int RoundCapacity(int length) {
    return (length / kLineGrowStep + 1) * kLineGrowStep;
}

int DepthOf(DWORD attributes) {
    return static_cast<int>((attributes & kDepthMask) >> kDepthShift);
}

// The depth is not masked, so callers must keep it within 0 to 15. A depth of 16 would set bit 24,
// which belongs to the line end.
void SetDepth(DWORD& attributes, int depth) {
    attributes = (attributes & ~kDepthMask) | (static_cast<DWORD>(depth) << kDepthShift);
}

DWORD CookieOf(DWORD attributes) {
    return (attributes & kCookieMask) >> kCookieShift;
}

void SetCookie(DWORD& attributes, DWORD cookie) {
    attributes = (attributes & ~kCookieMask) | ((cookie << kCookieShift) & kCookieMask);
}

bool IsWordChar(char16_t ch) {
    return IsAlphaNumericChar(ch) || IsIdentifierChar(ch);
}

} // namespace

// ---- Update contexts ----------------------------------------------------------

void CTextBuffer::CInsertContext::AdjustPosition(STextPos& pos) {
    if (pos.y > m_start_line) {
        pos.y += m_end_line - m_start_line;
        return;
    }
    // The comparison is strict: a position exactly at the insertion point stays in front of the
    // new text.
    if (pos.y == m_start_line && pos.x > m_start_char) {
        pos.y = m_end_line;
        pos.x += m_end_char - m_start_char;
    }
}

void CTextBuffer::CDeleteContext::AdjustPosition(STextPos& pos) {
    if (pos.y < m_start_line) {
        return;
    }
    if (pos.y > m_end_line) {
        pos.y -= m_end_line - m_start_line;
        return;
    }
    if (pos.y == m_end_line && pos.x >= m_end_char) {
        pos.y = m_start_line;
        pos.x += m_start_char - m_end_char;
        return;
    }
    if (pos.y > m_start_line || pos.x > m_start_char) {
        pos.y = m_start_line;
        pos.x = m_start_char;
    }
}

// A moved line leaves the positions of other views as they are.
void CTextBuffer::CMoveContext::AdjustPosition(STextPos&) {
}

// ---- Line store ---------------------------------------------------------------

int CTextBuffer::CLineStore::Locate(int index) const {
    assert(index >= 0 && index < m_size && "line out of range");
    const int blocks = static_cast<int>(m_blocks.size());
    // Tries the block found last and the one after it, so a walk down the lines seldom needs the
    // binary search below.
    for (int probe = m_cache; probe < std::min(m_cache + 2, blocks); ++probe) {
        if (index >= m_starts[probe] && index < m_starts[probe] + static_cast<int>(m_blocks[probe].size())) {
            m_cache = probe;
            return probe;
        }
    }
    m_cache = static_cast<int>(std::upper_bound(m_starts.begin(), m_starts.end(), index) - m_starts.begin()) - 1;
    return m_cache;
}

// Recomputes the first line number of each block from from_block on. The blocks before it must be
// unchanged, since the sum continues from their numbers.
void CTextBuffer::CLineStore::Restart(int from_block) {
    m_starts.resize(m_blocks.size());
    for (int block = std::max(from_block, 0); block < static_cast<int>(m_blocks.size()); ++block) {
        m_starts[block] = block == 0 ? 0 : m_starts[block - 1] + static_cast<int>(m_blocks[block - 1].size());
    }
    m_cache = 0;
}

// A block grown past twice its size is cut into blocks of kBlockLines.
void CTextBuffer::CLineStore::SplitBlock(int block) {
    std::vector<SLineRecord>& full = m_blocks[block];
    const int count = static_cast<int>(full.size());
    // The allowance of twice the size keeps repeated small insertions from splitting each time.
    // One line more than two full blocks gives two full blocks and a third with a single line.
    // m_starts is out of date afterwards, so the caller has to run Restart.
    if (count <= 2 * kBlockLines) {
        return;
    }
    std::vector<std::vector<SLineRecord>> pieces;
    for (int first = kBlockLines; first < count; first += kBlockLines) {
        const int last = std::min(first + kBlockLines, count);
        pieces.emplace_back(full.begin() + first, full.begin() + last);
    }
    // Cuts off records already copied to the new pieces. A record does not free its text by
    // itself, so each text still has one owner.
    full.resize(kBlockLines);
    full.shrink_to_fit();
    // This may move the block array, after which the reference "full" must not be used.
    m_blocks.insert(m_blocks.begin() + block + 1, std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
}

// Only the end of the store changes, so m_starts and m_size are kept right here without a Restart.
// Blocks are filled to kBlockLines and no further.
void CTextBuffer::CLineStore::push_back(const SLineRecord& rec) {
    if (m_blocks.empty() || static_cast<int>(m_blocks.back().size()) >= kBlockLines) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(kBlockLines);
        m_starts.push_back(m_size);
    }
    m_blocks.back().push_back(rec);
    ++m_size;
}

void CTextBuffer::CLineStore::Insert(int index, const SLineRecord* records, int count) {
    TW_CHECK(index >= 0 && index <= m_size, "insertion point out of range");
    if (count <= 0) {
        return;
    }
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_starts.push_back(0);
    }
    // The position behind the last line belongs to no block, and Locate would reject it; such
    // lines go to the end of the last block.
    const int block = index == m_size ? static_cast<int>(m_blocks.size()) - 1 : Locate(index);
    std::vector<SLineRecord>& target = m_blocks[block];
    target.insert(target.begin() + (index - m_starts[block]), records, records + count);
    m_size += count;
    // Splitting comes first, because it adds blocks whose starting lines Restart must then number.
    SplitBlock(block);
    Restart(block);
}

// Removes lines first up to but not including last. Only the records go: the caller must have
// freed their texts, as DeleteText does.
void CTextBuffer::CLineStore::Erase(int first, int last) {
    TW_CHECK(first >= 0 && first <= last && last <= m_size, "erased range out of range");
    if (first == last) {
        return;
    }
    const int first_block = Locate(first);
    int block = first_block;
    int remaining = last - first;
    int offset = first - m_starts[block];
    while (remaining > 0) {
        std::vector<SLineRecord>& records = m_blocks[block];
        const int take = std::min(remaining, static_cast<int>(records.size()) - offset);
        records.erase(records.begin() + offset, records.begin() + offset + take);
        remaining -= take;
        // Every block after the first is taken from its beginning.
        offset = 0;
        ++block;
    }
    m_size -= last - first;
    // Drop emptied blocks and fold a small first block into its successor.
    auto empty_begin = std::remove_if(m_blocks.begin() + first_block, m_blocks.begin() + block,
                                      [](const std::vector<SLineRecord>& records) { return records.empty(); });
    m_blocks.erase(empty_begin, m_blocks.begin() + block);
    // Merges two neighbours only if they fit one block together, so that repeated deletions do not
    // leave a long row of tiny blocks.
    if (first_block + 1 < static_cast<int>(m_blocks.size()) &&
        m_blocks[first_block].size() + m_blocks[first_block + 1].size() <= static_cast<std::size_t>(kBlockLines)) {
        std::vector<SLineRecord>& into = m_blocks[first_block];
        into.insert(into.end(), m_blocks[first_block + 1].begin(), m_blocks[first_block + 1].end());
        m_blocks.erase(m_blocks.begin() + first_block + 1);
    }
    Restart(first_block);
}

// Forgets the records without freeing their texts; CTextBuffer::Clear frees those beforehand.
void CTextBuffer::CLineStore::clear() {
    m_blocks.clear();
    m_starts.clear();
    m_size = 0;
    m_cache = 0;
}

void CTextBuffer::CLineStore::ReserveBlocks(int lines) {
    m_blocks.reserve(static_cast<std::size_t>(lines / kBlockLines + 1));
    m_starts.reserve(static_cast<std::size_t>(lines / kBlockLines + 1));
}

// ---- Construction and state ---------------------------------------------------

CTextBuffer::CTextBuffer() = default;

// The records hold plain pointers, so without this call the lines with their own allocation would
// leak.
CTextBuffer::~CTextBuffer() {
    Clear();
}

// Expects an empty line store, since it appends the first line and does not remove older ones. An
// initialised buffer has at least this one empty line, which the edit methods need to have a place
// to work on.
bool CTextBuffer::InitNew() {
    m_widest_line = 0;
    m_lines.push_back(MakeLine(u"", 0));
    m_initialised = true;
    m_read_only = false;
    m_modified = false;
    m_line_ending = 0;
    m_tab_size = 4;
    m_undo_suspended = false;
    m_keep_tabs = true;
    m_undo_pos = 0;
    m_saved_pos = 0;
    m_group_open = false;
    m_start_group = false;
    m_open_group_first = -1;
    m_undo_limit = kDefaultUndoLimit;
    UpdateViews(nullptr, UPDATE_ALL, -1);
    return true;
}

void CTextBuffer::Clear() {
    for (int line = 0; line < m_lines.size(); ++line) {
        FreeLine(m_lines[line]);
    }
    m_lines.clear();
    m_text_blocks.clear();
    // Both refer to the blocks just released. A remainder of 0 makes the next AppendLine allocate
    // a new block instead of writing through the old pointer.
    m_block_free = nullptr;
    m_block_left = 0;
    m_undo.clear();
    // No position may point past the emptied history.
    m_undo_pos = 0;
    m_saved_pos = 0;
    m_open_group_first = -1;
    m_initialised = false;
    m_widest_line = 0;
}

void CTextBuffer::SetModified(bool modified) {
    if (modified == m_modified) {
        return;
    }
    // Stored before the views are called, so a view that asks the buffer gets the new value. An
    // unchanged mark causes no calls at all.
    m_modified = modified;
    for (ITextViewSink* view : m_views) {
        view->OnModifiedChanged(modified);
    }
}

void CTextBuffer::SetTabSize(int tab_size) {
    // A size of 0 must never be stored, because the column calculations divide by it.
    if (tab_size == m_tab_size || tab_size <= 0) {
        return;
    }
    m_tab_size = tab_size;
    for (int line = 0; line < m_lines.size(); ++line) {
        CalcLineWidth(line);
    }
    for (ITextViewSink* view : m_views) {
        view->OnTabSizeChanged();
    }
}

// The pointer is kept as it is, so a view has to detach before it is destroyed. It must not attach
// or detach during a notice either, since the loops over m_views are still running then.
void CTextBuffer::AttachView(ITextViewSink* view) {
    m_views.push_back(view);
}

void CTextBuffer::DetachView(ITextViewSink* view) {
    std::erase(m_views, view);
}

// ---- File hooks ---------------------------------------------------------------

void CTextBuffer::ReserveLines(int count) {
    m_lines.ReserveBlocks(count);
}

// A loaded line takes exactly its length from the current text block: most
// lines of a large script are never edited, and slack would add to a load's
// memory. The first append moves the line to its own allocation.
void CTextBuffer::AppendLine(const char16_t* text, int length) {
    // One unit more than the text, for the closing zero that each line carries.
    const std::size_t units = static_cast<std::size_t>(length) + 1;
    if (m_block_left < units) {
        // A line longer than a block gets a block of exactly its own size: 2,000,000 characters
        // take 2,000,001 units. What was left of the previous block stays unused.
        const std::size_t size = std::max(kTextBlockUnits, units);
        m_text_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        m_block_free = m_text_blocks.back().get();
        m_block_left = size;
    }
    SLineRecord rec;
    // Marks the text as part of a shared block, so FreeLine does not pass a pointer from the
    // middle of an array to delete[].
    rec.capacity = kInTextBlock;
    rec.text = m_block_free;
    if (length > 0) {
        std::memcpy(rec.text, text, sizeof(char16_t) * length);
    }
    rec.text[length] = 0;
    rec.length = length;
    m_lines.push_back(rec);
    m_block_free += units;
    m_block_left -= units;
}

void CTextBuffer::TakeText(CTextBuffer& source) {
    // Clear below would otherwise destroy the very text that is to be taken.
    if (&source == this) {
        return;
    }
    Clear();
    // Lines and text blocks have to move together, because loaded records point into the blocks.
    // The source receives this buffer's emptied containers. Clear has also reset m_initialised, so
    // GetLineCount reports 0 until FinishLoad is called.
    std::swap(m_lines, source.m_lines);
    std::swap(m_text_blocks, source.m_text_blocks);
    std::swap(m_block_free, source.m_block_free);
    std::swap(m_block_left, source.m_block_left);
    m_widest_line = source.m_widest_line;
    source.m_widest_line = 0;
    m_line_ending = source.m_line_ending;
    m_encoding = source.m_encoding;
    m_read_replaced_bytes = source.m_read_replaced_bytes;
    m_charset = source.m_charset;
    m_read_only = source.m_read_only;
    m_last_write_time = source.m_last_write_time;
}

void CTextBuffer::FinishLoad(bool parse) {
    // An empty file still needs one line, for the same reason as in InitNew.
    if (m_lines.empty()) {
        m_lines.push_back(MakeLine(u"", 0));
    }
    m_initialised = true;
    SetModified(false);
    m_start_group = false;
    m_group_open = false;
    m_open_group_first = -1;
    m_undo_limit = kDefaultUndoLimit;
    m_undo_pos = 0;
    m_saved_pos = 0;
    // Without parsing, the views are told at once and the parse states stay as they are;
    // ParseLines can then fill them in portions.
    UpdateViews(nullptr, parse ? UPDATE_ALL : UPDATE_ALL | UPDATE_NO_REPARSE, -1);
}

// Parses up to count lines and returns the line to continue from; the work is done once that
// equals the line count. Without a handler it reports the end at once, so a caller looping on the
// result stops. No view is told.
int CTextBuffer::ParseLines(int from, int count) {
    const int total = m_lines.size();
    if (!m_syntax_handler) {
        return total;
    }
    int current = std::clamp(from, 0, total);
    // Compares with the lines that remain instead of adding first, so a very large count cannot
    // overflow.
    const int end = count >= total - current ? total : current + count;
    DWORD cookie = current > 0 ? CookieOf(m_lines[current - 1].attributes) : 0;
    for (; current < end; ++current) {
        SLineRecord& rec = m_lines[current];
        cookie = m_syntax_handler->ParseLine(cookie, rec.text, current, rec.length, nullptr, -1, -1) & 0xFF;
        ++m_parse_count;
        SetCookie(rec.attributes, cookie);
    }
    return current;
}

void CTextBuffer::MarkSaved() {
    // Remembers a place in the undo history, not a copy of the text, so no comparison of texts is
    // needed to tell whether undo came back to the saved state.
    m_saved_pos = m_undo_pos;
    SetModified(false);
}

// ---- Line records -------------------------------------------------------------

CTextBuffer::SLineRecord CTextBuffer::MakeLine(const char16_t* text, int length) const {
    // The text belongs to the record from here on and has to be released through FreeLine. The
    // capacity does not count the unit for the closing zero.
    SLineRecord rec;
    rec.capacity = RoundCapacity(length);
    rec.text = new char16_t[rec.capacity + 1];
    if (length > 0) {
        std::memcpy(rec.text, text, sizeof(char16_t) * length);
    }
    rec.text[length] = 0;
    rec.length = length;
    return rec;
}

void CTextBuffer::FreeLine(SLineRecord& rec) {
    if (rec.capacity != kInTextBlock) {
        delete[] rec.text;
    }
    rec.text = nullptr;
}

// The text must not lie in the same line, since growing frees the old characters before the new
// ones are copied. InsertText and DeleteText copy the tail to a string first for this reason.
void CTextBuffer::AppendToLine(SLineRecord& rec, const char16_t* text, int length) {
    if (length <= 0) {
        return;
    }
    if (rec.length + length > rec.capacity) {
        // 10 characters plus 8 more need 18 and get a capacity of 32, so the next few letters
        // typed cause no allocation.
        const int capacity = RoundCapacity(rec.length + length);
        auto* grown = new char16_t[capacity + 1];
        std::memcpy(grown, rec.text, sizeof(char16_t) * rec.length);
        FreeLine(rec);
        rec.text = grown;
        rec.capacity = capacity;
    }
    std::memcpy(rec.text + rec.length, text, sizeof(char16_t) * length);
    rec.length += length;
    rec.text[rec.length] = 0;
    rec.width = -1;
}

// Meant for shortening: the length is not checked against the capacity. Text in a shared block is
// cut in place. A width of -1 means unknown and makes GetLineWidth measure the line again.
void CTextBuffer::SetLineLength(SLineRecord& rec, int length) {
    rec.length = length;
    rec.text[length] = 0;
    rec.width = -1;
}

int CTextBuffer::ComputeWidth(const SLineRecord& rec) const {
    int width = 0;
    for (int idx = 0; idx < rec.length; ++idx) {
        // A tab goes to the next multiple of the tab size and always takes at least one column.
        // With size 4, "ab\tc" counts 2, then 4, then 5.
        width = rec.text[idx] == u'\t' ? (width / m_tab_size + 1) * m_tab_size : width + 1;
    }
    return width;
}

// ---- Line queries -------------------------------------------------------------

int CTextBuffer::GetLineCount() const {
    // Lines already appended by a load do not count until the buffer is initialised, which keeps
    // the queries off a half-loaded text.
    return m_initialised ? m_lines.size() : 0;
}

// Returns an empty string instead of null for a line that does not exist. The pointer lasts only
// until the line is edited or removed, as growing a line moves its text.
const char16_t* CTextBuffer::GetLineText(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        return u"";
    }
    return m_lines[line].text;
}

int CTextBuffer::GetLineLength(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    return m_lines[line].length;
}

DWORD CTextBuffer::GetLineFlags(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    return m_lines[line].attributes & kFlagMask;
}

DWORD CTextBuffer::GetParseCookie(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    return CookieOf(m_lines[line].attributes);
}

int CTextBuffer::GetHiddenDepth(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    return DepthOf(m_lines[line].attributes);
}

int CTextBuffer::GetLineWidth(int line) {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    if (m_lines[line].width < 0) {
        return CalcLineWidth(line);
    }
    return m_lines[line].width;
}

int CTextBuffer::CalcLineWidth(int line) {
    if (line < 0 || line >= m_lines.size()) {
        return 0;
    }
    SLineRecord& rec = m_lines[line];
    rec.width = ComputeWidth(rec);
    // The widest line only goes up here. Shortening that line leaves the old number in place, so
    // it is an upper bound and not an exact width.
    m_widest_line = std::max(m_widest_line, rec.width);
    return rec.width;
}

int CTextBuffer::CharToColumn(int line, int char_index) const {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    const SLineRecord& rec = m_lines[line];
    // An index behind the line end gives the full width of the line, and a negative one gives
    // column 0.
    const int count = std::min(char_index, rec.length);
    int column = 0;
    for (int idx = 0; idx < count; ++idx) {
        column = rec.text[idx] == u'\t' ? (column / m_tab_size + 1) * m_tab_size : column + 1;
    }
    return column;
}

// Turns a column into a character index. With tab size 4, column 2 of "a\tb" falls inside the tab,
// so the result is character 1 and extra is 1, the distance from the tab's first column.
int CTextBuffer::ColumnToChar(int line, int column, int* extra) const {
    if (extra) {
        *extra = 0;
    }
    if (column <= 0 || line < 0 || line >= GetLineCount()) {
        return 0;
    }
    const SLineRecord& rec = m_lines[line];
    int start = 0;
    for (int idx = 0; idx < rec.length; ++idx) {
        const int next = rec.text[idx] == u'\t' ? (start / m_tab_size + 1) * m_tab_size : start + 1;
        if (column < next) {
            if (extra) {
                *extra = column - start;
            }
            return idx;
        }
        start = next;
    }
    // Behind the line end the result depends on extra. Without it the line length is returned.
    // With it the index runs on past the text: column 7 of "a\tb", which is 5 columns wide, gives
    // 3 + 7 - 5 = 5, and extra stays 0.
    if (!extra) {
        return rec.length;
    }
    return rec.length + column - start;
}

// ---- Text queries -------------------------------------------------------------

// On the line records themselves: a load sets them before the buffer is
// initialised.
int CTextBuffer::GetLineEnd(int line) const {
    if (line < 0 || line >= m_lines.size()) {
        return kLineEndingDefault;
    }
    return LineEndOf(m_lines[line].attributes);
}

void CTextBuffer::SetLineEnd(int line, int line_ending) {
    if (line >= 0 && line < m_lines.size()) {
        SetLineEndOf(m_lines[line].attributes, line_ending);
    }
}

void CTextBuffer::GetTextAsWritten(int start_line, int start_char, int end_line, int end_char, CString& out,
                                   const char16_t* separator) const {
    GetText(start_line, start_char, end_line, end_char, out, separator);
    const int count = GetLineCount();
    start_line = std::clamp(start_line, 0, std::max(count - 1, 0));
    end_line = std::clamp(end_line, 0, std::max(count - 1, 0));
    bool own_breaks = false;
    // The last line is left out, because its break lies behind the selected range.
    for (int line = start_line; line < end_line && !own_breaks; ++line) {
        own_breaks = LineEndOf(m_lines[line].attributes) != kLineEndingDefault;
    }
    if (!own_breaks) {
        return;
    }
    // Built again with each line's own break: only files of mixed line ends
    // get here.
    const std::u16string_view sep(separator);
    CString written;
    // Reserves one more character per break, enough for a one-character separator to become
    // "\r\n".
    written.Preallocate(out.GetLength() + (end_line - start_line));
    for (int line = start_line; line <= end_line; ++line) {
        const SLineRecord& rec = m_lines[line];
        const int from = line == start_line ? std::clamp(start_char, 0, rec.length) : 0;
        const int to = line == end_line ? std::clamp(end_char, 0, rec.length) : rec.length;
        if (to > from) {
            written.Append(rec.text + from, to - from);
        }
        if (line != end_line) {
            const int own = LineEndOf(rec.attributes);
            written += own == kLineEndingDefault ? sep : OwnBreakText(own);
        }
    }
    out = std::move(written);
}

void CTextBuffer::GetText(int start_line, int start_char, int end_line, int end_char, CString& out,
                          const char16_t* separator) const {
    out.Empty();
    const int count = GetLineCount();
    if (count == 0 || (start_line == end_line && start_char == end_char)) {
        return;
    }
    const char16_t* sep = separator ? separator : u"\r\n";
    const int sep_length = static_cast<int>(std::char_traits<char16_t>::length(sep));
    start_line = std::clamp(start_line, 0, count - 1);
    end_line = std::clamp(end_line, 0, count - 1);
    // Gives the selected part of one line. Only the first and last lines are cut; reversed
    // positions on a single line give a length of 0 and not a negative one.
    const auto span = [&](int line) {
        const SLineRecord& rec = m_lines[line];
        const int from = line == start_line ? std::clamp(start_char, 0, rec.length) : 0;
        const int to = line == end_line ? std::clamp(end_char, 0, rec.length) : rec.length;
        return std::pair{rec.text + from, std::max(0, to - from)};
    };
    // The text is sized first and made in one block: growing it line by line
    // copied a whole script several times over, and each larger block of a
    // long script is fresh memory whose every page faults in on first touch
    // (a script of a million lines took seconds before its first statement).
    std::int64_t total = static_cast<std::int64_t>(sep_length) * (end_line - start_line);
    // From character 1 of "ab" through "cde" to character 1 of "f" with "\r\n" makes 4 for the
    // breaks and 1 + 3 + 1 for the text, 9 in all. The sum is 64 bits wide, since many lines
    // together can exceed an int.
    for (int line = start_line; line <= end_line; ++line) {
        total += span(line).second;
    }
    // Beyond what a string holds (about half the int range) the appends
    // below fail as they always did.
    if (total <= std::numeric_limits<int>::max() / 2) {
        out.Preallocate(static_cast<int>(total));
    }
    for (int line = start_line; line <= end_line; ++line) {
        const auto [text, length] = span(line);
        if (length > 0) {
            out.Append(text, length);
        }
        if (line != end_line) {
            out.Append(sep, sep_length);
        }
    }
}

void CTextBuffer::GetWholeText(CString& out, const char16_t* separator) const {
    // An empty buffer gives -1 here; GetLineLength answers 0 for it and GetText returns an empty
    // text.
    const int last = GetLineCount() - 1;
    GetText(0, 0, last, GetLineLength(last), out, separator);
}

std::u16string CTextBuffer::GetAllText() const {
    std::u16string out;
    const int count = GetLineCount();
    for (int line = 0; line < count; ++line) {
        if (line > 0) {
            out += u'\n';
        }
        out.append(m_lines[line].text, m_lines[line].length);
    }
    return out;
}

int CTextBuffer::GetWordAt(int line, int column, CString& out) const {
    out.Empty();
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    const SLineRecord& rec = m_lines[line];
    // The word is sought to the left first and then to the right, so a position directly behind a
    // word still finds it: column 2 of "ab cd" gives "ab" and returns 0. Between two non-word
    // characters, out stays empty and the position itself is returned.
    int start = std::min(ColumnToChar(line, column), rec.length);
    while (start > 0 && IsWordChar(rec.text[start - 1])) {
        --start;
    }
    int end = start;
    while (end < rec.length && IsWordChar(rec.text[end])) {
        ++end;
    }
    if (end > start) {
        out.Append(rec.text + start, end - start);
    }
    return start;
}

const char16_t* CTextBuffer::ExpandTabs(const char16_t* text, int count, CString& out, int line, int column,
                                        bool show_blanks, bool force) const {
    // The text is handed back as it came and out is not touched, so callers must use the returned
    // pointer and not out.
    if (m_keep_tabs && !force) {
        return text;
    }
    out.Empty();
    if (!text) {
        return out.GetString();
    }
    if (count < 0) {
        count = static_cast<int>(std::char_traits<char16_t>::length(text));
    }
    int col = 0;
    // Finds the column at which the text will stand on its line, because a tab's width depends on
    // it. A column inside a tab counts as the end of that tab.
    if (line >= 0 && line < GetLineCount()) {
        const SLineRecord& rec = m_lines[line];
        for (int idx = 0; idx < rec.length && col < column; ++idx) {
            col = rec.text[idx] == u'\t' ? (col / m_tab_size + 1) * m_tab_size : col + 1;
        }
    }
    constexpr char16_t kShownTab = 0x00BB;
    constexpr char16_t kShownSpace = 0x00B7;
    for (int idx = 0; idx < count; ++idx) {
        const char16_t ch = text[idx];
        if (ch == u'\t') {
            // With tab size 4, a tab at column 1 becomes one mark or blank and two more blanks,
            // ending at column 4.
            const int next = (col / m_tab_size + 1) * m_tab_size;
            out.AppendChar(show_blanks ? kShownTab : u' ');
            for (++col; col < next; ++col) {
                out.AppendChar(u' ');
            }
        } else if (ch == u'\r' || ch == u'\n') {
            // A pair of "\r\n" is one break. All forms of break come out as "\n", and the tab
            // stops are counted from column 0 again.
            if (ch == u'\r' && idx + 1 < count && text[idx + 1] == u'\n') {
                ++idx;
            }
            out.AppendChar(u'\n');
            col = 0;
        } else {
            out.AppendChar(ch == u' ' && show_blanks ? kShownSpace : ch);
            ++col;
        }
    }
    return out.GetString();
}

void CTextBuffer::GetExpandedLine(int line, CString& out, bool show_blanks) const {
    // Line -1 makes the count start at column 0, and force expands the tabs even when the buffer
    // keeps them.
    ExpandTabs(GetLineText(line), GetLineLength(line), out, -1, 0, show_blanks, /*force=*/true);
}

// ---- Line flags, bookmarks, hidden lines --------------------------------------

void CTextBuffer::SetLineFlag(int line, DWORD flag, bool set, bool exclusive) {
    if (line < 0 || line >= GetLineCount()) {
        return;
    }
    DWORD& attributes = m_lines[line].attributes;
    // Nothing to change means no call to the views.
    if (((attributes & flag) != 0) == set) {
        return;
    }
    if (exclusive && set) {
        // Takes the flag from its present holder before setting it, so the flag stays on one line
        // as long as it is always set exclusively.
        const int previous = FindLineWithFlag(flag);
        if (previous >= 0) {
            m_lines[previous].attributes &= ~flag;
            UpdateViews(nullptr, UPDATE_LINE_FLAGS, previous);
        }
    }
    attributes = set ? (attributes | flag) : (attributes & ~flag);
    UpdateViews(nullptr, UPDATE_LINE_FLAGS, line);
}

void CTextBuffer::ClearLineFlags(DWORD flag) {
    for (int line = 0; line < m_lines.size(); ++line) {
        SLineRecord& rec = m_lines[line];
        rec.attributes &= ~flag;
        // Without a head there would be nothing left to unfold, so the lines below must lose their
        // depth along with the flag.
        if (flag & LF_HIDDEN_HEAD) {
            SetDepth(rec.attributes, 0);
        }
    }
}

int CTextBuffer::FindLineWithFlag(DWORD flag) const {
    const int count = GetLineCount();
    for (int line = 0; line < count; ++line) {
        if (m_lines[line].attributes & flag) {
            return line;
        }
    }
    return -1;
}

int CTextBuffer::PrevBookmark(int line) const {
    const int count = GetLineCount();
    // A line that has a bookmark itself is skipped, or repeated calls would never move on. If none
    // is found above, the search wraps to the end of the text, so a single bookmark finds itself
    // again.
    const int from = (GetLineFlags(line) & LF_BOOKMARK) ? line - 1 : std::min(line, count - 1);
    for (int idx = from; idx >= 0; --idx) {
        if (m_lines[idx].attributes & LF_BOOKMARK) {
            return idx;
        }
    }
    for (int idx = count - 1; idx >= 0; --idx) {
        if (m_lines[idx].attributes & LF_BOOKMARK) {
            return idx;
        }
    }
    return -1;
}

int CTextBuffer::NextBookmark(int line) const {
    const int count = GetLineCount();
    // The mirror image of PrevBookmark: down from the next line and then round from the top.
    const int from = (GetLineFlags(line) & LF_BOOKMARK) ? line + 1 : std::max(line, 0);
    for (int idx = from; idx < count; ++idx) {
        if (m_lines[idx].attributes & LF_BOOKMARK) {
            return idx;
        }
    }
    for (int idx = 0; idx < count; ++idx) {
        if (m_lines[idx].attributes & LF_BOOKMARK) {
            return idx;
        }
    }
    return -1;
}

// Hidden depths saturate at 15 nested blocks: a deeper fold still hides the
// line, and unfolding the outer blocks then shows it one level early.
int CTextBuffer::HideLines(int first, int last, bool hide) {
    const int count = GetLineCount();
    if (count == 0) {
        return 0;
    }
    if (last < 0) {
        last = count - 1;
    }
    const int low = std::clamp(std::min(first, last), 0, count - 1);
    const int high = std::clamp(std::max(first, last), 0, count - 1);
    // Read before the loop lowers the depths. If the next line is two levels deep, it stays hidden
    // after this call, so the head must keep its mark.
    const bool head = hide || (low + 1 < count && DepthOf(m_lines[low + 1].attributes) > 1);
    m_lines[low].attributes =
        head ? (m_lines[low].attributes | LF_HIDDEN_HEAD) : (m_lines[low].attributes & ~LF_HIDDEN_HEAD);
    int line = low + 1;
    for (; line <= high; ++line) {
        DWORD& attributes = m_lines[line].attributes;
        const int depth = DepthOf(attributes);
        if (hide) {
            SetDepth(attributes, std::min(depth + 1, kMaxHiddenDepth));
            continue;
        }
        // Unfolding ends at the first line that is already visible, and that line is the result.
        if (depth == 0) {
            break;
        }
        SetDepth(attributes, depth - 1);
    }
    return line;
}

bool CTextBuffer::IsLineHidden(int line) const {
    return GetHiddenDepth(line) != 0;
}

int CTextBuffer::GetVisibleLine(int line) const {
    const int count = GetLineCount();
    if (line < 0) {
        return 0;
    }
    if (line >= count) {
        return count;
    }
    while (line > 0 && IsLineHidden(line)) {
        --line;
    }
    return line;
}

int CTextBuffer::MoveVisibleLines(int line, int count) const {
    if (count == 0) {
        while (IsLineHidden(line)) {
            ++line;
        }
        return line;
    }
    const int step = count > 0 ? 1 : -1;
    for (int moved = 0; moved != count; moved += step) {
        // Lines outside the text count as visible, so the walk ends there too. With 3 to 5 hidden,
        // one step down from 2 gives 6. The result can lie behind the last line, while anything
        // above the first becomes -1.
        line += step;
        while (IsLineHidden(line)) {
            line += step;
        }
    }
    return line < 0 ? -1 : line;
}

int CTextBuffer::CountVisibleLines(int from, int to) const {
    int visible = 0;
    // Counts from but not to, with a negative sign when going up. With 3 to 5 hidden, 2 to 7 gives
    // 2 and 7 to 2 gives -2, the count that MoveVisibleLines needs for the same way.
    if (to >= from) {
        for (int line = from; line < to; ++line) {
            visible += IsLineHidden(line) ? 0 : 1;
        }
        return visible;
    }
    for (int line = from; line > to; --line) {
        visible += IsLineHidden(line) ? 0 : 1;
    }
    return -visible;
}

// ---- Low-level edits ----------------------------------------------------------

// The inserted lines are made first and then put into the line array in one
// move, so pasting many lines costs one shift of the records after them.
bool CTextBuffer::InsertText(int line, int char_index, int start_column, const char16_t* text, int length,
                             STextPos& end, bool notify) {
    if (m_read_only || !text || length <= 0 || line < 0 || line >= GetLineCount()) {
        return false;
    }
    SLineRecord& first = m_lines[line];
    char_index = std::clamp(char_index, 0, first.length);
    // Copied before the line is cut, because SetLineLength writes its closing zero over the first
    // character of the tail.
    const std::u16string tail(first.text + char_index, first.length - char_index);
    SetLineLength(first, char_index);
    const DWORD old_cookie = CookieOf(first.attributes);

    std::vector<SLineRecord> added;
    int piece_start = 0;
    int idx = 0;
    bool first_piece = true;
    // The first piece continues the existing line and each later one makes a new line. Inserting
    // "x\ny\r\nz" at character 2 of "abcd" gives "abx", "y" and "zcd".
    auto take_piece = [&](int piece_end) {
        if (first_piece) {
            AppendToLine(m_lines[line], text + piece_start, piece_end - piece_start);
            first_piece = false;
            return;
        }
        added.push_back(MakeLine(text + piece_start, piece_end - piece_start));
    };
    while (idx < length) {
        const char16_t ch = text[idx];
        if (ch != u'\r' && ch != u'\n') {
            ++idx;
            continue;
        }
        take_piece(idx);
        idx += (ch == u'\r' && idx + 1 < length && text[idx + 1] == u'\n') ? 2 : 1;
        piece_start = idx;
    }
    // Also runs when the text ends with a break: the last piece is then empty and becomes the line
    // that receives the tail.
    take_piece(length);

    if (!added.empty()) {
        // New lines take the depth of the line below, so text inserted into a folded block stays
        // hidden with it.
        const int next_depth = line + 1 < m_lines.size() ? DepthOf(m_lines[line + 1].attributes) : 0;
        for (SLineRecord& rec : added) {
            SetDepth(rec.attributes, next_depth);
        }
        // The last new line ends with the old line's tail, so it inherits the
        // old line's end state; the re-parse can then stop there when the
        // state comes out the same. It keeps the old line's break too; the
        // break just made takes the buffer's mode.
        SetCookie(added.back().attributes, old_cookie);
        SetLineEndOf(added.back().attributes, LineEndOf(m_lines[line].attributes));
        SetLineEndOf(m_lines[line].attributes, kLineEndingDefault);
        // The store takes over the texts along with the copied records. Inserting can move
        // records, so the reference "first" is no longer valid and the lines are looked up by
        // number from here on.
        m_lines.Insert(line + 1, added.data(), static_cast<int>(added.size()));
    }
    const int last_line = line + static_cast<int>(added.size());
    // Read before the tail is appended, as the line's length is at this moment the end of the
    // inserted text.
    end = {m_lines[last_line].length, last_line};
    AppendToLine(m_lines[last_line], tail.data(), static_cast<int>(tail.size()));
    for (int touched = line; touched <= last_line; ++touched) {
        CalcLineWidth(touched);
    }

    // Without a notice there is no parsing either, since UpdateViews does both; a caller that
    // passes false has to see to it.
    if (notify) {
        CInsertContext context(start_column, line, end.x, end.y);
        UpdateViews(&context, added.empty() ? UPDATE_INSERT_CHARS : UPDATE_INSERT_LINES, line);
    }
    if (!m_modified) {
        SetModified(true);
    }
    return true;
}

bool CTextBuffer::DeleteText(STextPos start, STextPos end, const RECT* block_rect) {
    const int count = GetLineCount();
    if (m_read_only || count == 0) {
        return false;
    }
    // The two ends may come in either order. Deleting from character 2 of "abcd" to character 1 of
    // "yz" two lines below leaves "abz".
    if (end.y < start.y || (end.y == start.y && end.x < start.x)) {
        std::swap(start, end);
    }
    start.y = std::clamp(start.y, 0, count - 1);
    end.y = std::clamp(end.y, 0, count - 1);
    start.x = std::clamp(start.x, 0, m_lines[start.y].length);
    end.x = std::clamp(end.x, 0, m_lines[end.y].length);

    DWORD flags = UPDATE_DELETE_CHARS;
    SLineRecord& first = m_lines[start.y];
    if (start.y == end.y) {
        // The two parts overlap in the same line, so memcpy would not do.
        std::memmove(first.text + start.x, first.text + end.x, sizeof(char16_t) * (first.length - end.x));
        SetLineLength(first, first.length - (end.x - start.x));
    } else {
        flags = UPDATE_DELETE_LINES;
        const SLineRecord& last = m_lines[end.y];
        // Copied before the loop below frees the end line's text.
        const std::u16string tail(last.text + end.x, last.length - end.x);
        const bool was_head = ((first.attributes | last.attributes) & LF_HIDDEN_HEAD) != 0;
        // The joined line ends as the end line did, so it keeps that line's
        // end state and break (see InsertText).
        SetCookie(first.attributes, CookieOf(last.attributes));
        SetLineEndOf(first.attributes, LineEndOf(last.attributes));
        for (int line = start.y + 1; line <= end.y; ++line) {
            FreeLine(m_lines[line]);
        }
        m_lines.Erase(start.y + 1, end.y + 1);
        // Looked up again, because Erase may fold blocks together and move the record.
        SLineRecord& joined = m_lines[start.y];
        // If a head was involved, the joined line stays one only when the line now following it is
        // hidden. This can be asked only after the erase, when start.y + 1 is that line.
        if (was_head) {
            const bool next_hidden = IsLineHidden(start.y + 1);
            joined.attributes =
                next_hidden ? (joined.attributes | LF_HIDDEN_HEAD) : (joined.attributes & ~LF_HIDDEN_HEAD);
        }
        SetLineLength(joined, start.x);
        AppendToLine(joined, tail.data(), static_cast<int>(tail.size()));
    }
    CalcLineWidth(start.y);

    int start_char = start.x;
    int end_char = end.x;
    // Changes only the positions reported to the views, not the text removed.
    if (block_rect) {
        start_char = block_rect->left;
        end_char = block_rect->right;
        if (start.y == end.y && end_char < start_char) {
            std::swap(start_char, end_char);
        }
    }
    CDeleteContext context(start_char, start.y, end_char, end.y);
    UpdateViews(&context, flags, start.y);
    if (!m_modified) {
        SetModified(true);
    }
    return true;
}

// Works within a single line and changes characters without altering their number, so the stored
// width remains right. Neither UpdateViews nor SetModified is called, so a caller that needs them
// must do both.
bool CTextBuffer::ChangeCaseInPlace(STextPos start, STextPos end, bool upper) {
    if (m_read_only || start.y != end.y || start.y < 0 || start.y >= GetLineCount()) {
        return false;
    }
    SLineRecord& rec = m_lines[start.y];
    const int from = std::clamp(std::min(start.x, end.x), 0, rec.length);
    const int to = std::clamp(std::max(start.x, end.x), 0, rec.length);
    if (upper) {
        MakeUpperInPlace(rec.text + from, to - from);
    } else {
        MakeLowerInPlace(rec.text + from, to - from);
    }
    return true;
}

// Re-parsing walks down from the first changed line. Every line whose text
// changed is parsed; after the last of them the walk goes on only while a
// line's end state differs from the one stored, because a line whose state
// is unchanged gives its successors the same start as before. Typing inside a
// line therefore parses that line alone.
void CTextBuffer::UpdateViews(CUpdateContext* context, DWORD flags, int line) {
    const int count = m_lines.size();
    if (!(flags & UPDATE_NO_REPARSE) && m_syntax_handler && count > 0) {
        // Without a context the extent of the change is unknown, and all lines from the starting
        // one down are parsed.
        int last_changed = count - 1;
        if (context) {
            const bool deleted = flags == UPDATE_DELETE_LINES || flags == UPDATE_DELETE_CHARS;
            last_changed = deleted ? context->m_start_line : context->m_end_line;
        }
        int current = std::clamp(line, 0, count - 1);
        DWORD cookie = current > 0 ? CookieOf(m_lines[current - 1].attributes) : 0;
        for (; current < count; ++current) {
            SLineRecord& rec = m_lines[current];
            const DWORD stored = CookieOf(rec.attributes);
            // Cut to the 8 bits that are stored; otherwise a larger state would never equal the
            // stored one and the walk would run to the end of the text.
            cookie = m_syntax_handler->ParseLine(cookie, rec.text, current, rec.length, nullptr, -1, -1) & 0xFF;
            ++m_parse_count;
            SetCookie(rec.attributes, cookie);
            if (current >= last_changed && cookie == stored) {
                break;
            }
        }
    }
    // The views come after the parsing, so what they read while updating already has the new
    // states.
    for (ITextViewSink* view : m_views) {
        view->OnTextUpdate(context, flags, line);
    }
}
