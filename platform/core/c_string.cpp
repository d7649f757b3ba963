/*
 * Implements a copy-on-write UTF-16 string whose editing methods clamp their positions and then
 * work on a private block of characters. Whole-text assignment, appending and insertion pass
 * through AssignUnits, AppendUnits and InsertUnits, while the in-place edits call MakeUnique,
 * change the units and, where the length differs, finish with SetLength. When a new block is
 * needed it is allocated and filled before m_text moves to it, so a failed allocation there leaves
 * the old text standing. Formatted text is built in a scratch string kept per thread and copied in
 * afterwards. A caller that writes through GetBuffer must call ReleaseBuffer before the stored
 * length is right again.
 */
#include "platform/core/c_string.h"

#include <atomic>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/check.h"
#include "platform/core/text_case.h"

// Storage: a CString holds one pointer, m_text. It points either at the
// shared empty text (a static NUL, so a default CString allocates nothing) or
// at the characters of a heap Block, right after the block's header. Copies
// share the block and count it atomically; every writer first calls
// MakeUnique (or checks HasPrivateRoom), which copies a shared block, or
// leaves the empty text, before anything is written. The block is freed by
// whoever drops the last count.
//
// Growth is geometric (half as much again, at least kMinCapacity), so a loop
// of AppendChar costs O(1) per character on average.
//
// Writers whose source text may lie inside the string itself (s += s,
// s.Insert(0, s.GetString() + 3)) copy the source aside first when it does.

struct CString::Block {
    // CStrings pointing at this block; the last one to let go frees it, and a writer may touch the
    // text only while this is 1.
    std::atomic<int> refs;
    // Stored rather than measured, so a text may hold NUL units inside it. SetLength keeps it in
    // step with the closing NUL.
    int length;
    int capacity; // characters, not counting the NUL after them

    char16_t* Text() noexcept {
        return reinterpret_cast<char16_t*>(this + 1);
    }
};

namespace {

constexpr int kMinCapacity = 15;
// Longest text a CString may hold; asking for more fails as std::bad_alloc
// (the length is an int, as in the design).
constexpr int kMaxLength = (INT_MAX - 64) / 2;

// Recognised by its address, not its content, and shared by all empty strings, so nothing may
// write to it. Constant initialisation makes it ready before any dynamic initialiser runs, so a
// global CString in another source file can already use it.
constinit char16_t g_empty_text[1] = {0};

char16_t* EmptyText() noexcept {
    return g_empty_text;
}

// Gate between size_t lengths and the int the block stores: the test comes before the narrowing,
// so a huge length throws instead of turning negative or small.
int CheckedLength(std::size_t length) {
    if (length > static_cast<std::size_t>(kMaxLength))
        throw std::bad_alloc();
    return static_cast<int>(length);
}

// Adds as size_t, so the sum is tested before it is narrowed to int. Both lengths must be
// non-negative.
int AddLengths(int a, int b) {
    return CheckedLength(static_cast<std::size_t>(a) + static_cast<std::size_t>(b));
}

// Takes the largest of half as much again, kMinCapacity and `needed`. With current 40, needed 41
// gives 60 and needed 100 gives 100; with current 4, needed 5 gives 15. The cap at kMaxLength
// applies to the spare room only, since `needed` still wins over it.
int GrownCapacity(int current, int needed) {
    long long grown = static_cast<long long>(current) + current / 2;
    if (grown < kMinCapacity)
        grown = kMinCapacity;
    if (grown > kMaxLength)
        grown = kMaxLength;
    return needed > grown ? needed : static_cast<int>(grown);
}

// A null set counts as an empty one. A NUL unit is never found, because the loop ends at the set's
// own NUL.
bool Contains(const char16_t* set, char16_t ch) noexcept {
    if (set == nullptr)
        return false;
    for (; *set != 0; ++set) {
        if (*set == ch)
            return true;
    }
    return false;
}

// True when `text` points into [first, first + length] (its NUL included).
bool PointsInto(const char16_t* text, const char16_t* first, int length) noexcept {
    // Compared as integers, because ordering pointers into unrelated arrays has no specified
    // result in C++.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(first);
    return address >= begin && address <= begin + static_cast<std::uintptr_t>(length) * sizeof(char16_t);
}

int ClampIndex(int index, int length) noexcept {
    if (index < 0)
        return 0;
    return index > length ? length : index;
}

int CheckedTextLength(const char16_t* text) {
    return CheckedLength(TextLength(text));
}

} // namespace

// ---------------------------------------------------------------------------
// Blocks

CString::Block* CString::block() const noexcept {
    // Steps back over one header from the first character. The empty text has no header in front
    // of it, so each caller has to rule it out first.
    assert(m_text != EmptyText() && "the empty text has no block");
    return reinterpret_cast<Block*>(m_text) - 1;
}

// Returns the character pointer, not the block, since that is what m_text stores. The caller owns
// the single count and must hand it to a CString or to ReleaseText.
char16_t* CString::AllocateText(int capacity) {
    // The characters start right behind the header, so the header's size must leave them aligned.
    static_assert(sizeof(Block) % alignof(char16_t) == 0);
    // One unit more than `capacity`, so that SetLength(capacity) still has a place for the NUL.
    void* memory = std::malloc(sizeof(Block) + (static_cast<std::size_t>(capacity) + 1) * sizeof(char16_t));
    if (memory == nullptr)
        throw std::bad_alloc();
    Block* fresh = new (memory) Block{{1}, 0, capacity};
    fresh->Text()[0] = 0;
    return fresh->Text();
}

void CString::ReleaseText(char16_t* text) noexcept {
    if (text == EmptyText())
        return;
    Block* old = reinterpret_cast<Block*>(text) - 1;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last owner. The
    // release half publishes this thread's use of the block and the acquire half lets the last
    // owner see everyone else's before the memory is freed.
    if (old->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        old->~Block();
        std::free(old);
    }
}

bool CString::HasPrivateRoom(int capacity) const noexcept {
    if (m_text == EmptyText())
        return false;
    const Block* own = block();
    // The acquire pairs with the release in ReleaseText: once the count reads 1, the former
    // sharers' reads are over and writing in place cannot collide with them.
    return own->capacity >= capacity && own->refs.load(std::memory_order_acquire) == 1;
}

// Makes the block private and at least `min_capacity` large, keeping the text.
void CString::MakeUnique(int min_capacity) {
    if (HasPrivateRoom(min_capacity))
        return;
    // Reached when the block is shared, too small, or absent. A shared block that is large enough
    // is copied at just the size asked for: capacity 22 with a text of 5 gives a copy of capacity
    // 5 when 5 is asked. Only a block that is too small grows geometrically: capacity 15 with 16
    // asked gives 22.
    const int length = GetLength();
    int capacity = min_capacity > length ? min_capacity : length;
    if (m_text != EmptyText() && block()->capacity < capacity)
        capacity = GrownCapacity(block()->capacity, capacity);
    char16_t* fresh = AllocateText(capacity);
    // The extra unit carries the NUL along; for the empty text it is the only unit copied.
    std::memcpy(fresh, m_text, (static_cast<std::size_t>(length) + 1) * sizeof(char16_t));
    // Written through the new pointer, because m_text, which SetLength works on, still names the
    // old block here.
    reinterpret_cast<Block*>(fresh)[-1].length = length;
    char16_t* old = m_text;
    m_text = fresh;
    ReleaseText(old);
}

// Sets the length of a private block and writes the NUL.
void CString::SetLength(int length) {
    // The empty text is refused even for length 0, because the NUL below would be written into
    // shared static storage. The units before `length` must already be in place.
    TW_CHECK(m_text != EmptyText() && length >= 0 && length <= block()->capacity, "SetLength outside the block");
    block()->length = length;
    m_text[length] = 0;
}

void CString::AssignUnits(const char16_t* text, int length) {
    // Assigning nothing gives the block back instead of keeping it with length 0, so its capacity
    // is lost as well.
    if (text == nullptr || length <= 0) {
        Empty();
        return;
    }
    if (HasPrivateRoom(length)) {
        // memmove, because `text` may be a part of this very string and overlap the destination.
        std::memmove(m_text, text, static_cast<std::size_t>(length) * sizeof(char16_t));
        SetLength(length);
        return;
    }
    // The old text stays alive until the copy is made, so `text` may point into it.
    char16_t* fresh = AllocateText(length);
    // The new block has exactly the length of the text. Spare room comes only with later growth.
    std::memcpy(fresh, text, static_cast<std::size_t>(length) * sizeof(char16_t));
    char16_t* old = m_text;
    m_text = fresh;
    SetLength(length);
    ReleaseText(old);
}

// Appends in place when the block is private and has room, otherwise builds a larger block from
// both pieces and releases the old one last, so `text` may point into it. Starting from the empty
// text the first block fits exactly; appending single characters after that gives capacities 1,
// 15, 22, 33 and so on.
void CString::AppendUnits(const char16_t* text, int length) {
    if (text == nullptr || length <= 0)
        return;
    const int old_length = GetLength();
    const int new_length = AddLengths(old_length, length);
    if (HasPrivateRoom(new_length)) {
        // A source inside the text lies before old_length: no overlap.
        std::memmove(m_text + old_length, text, static_cast<std::size_t>(length) * sizeof(char16_t));
        SetLength(new_length);
        return;
    }
    // Grown from the length, not the old block's capacity: a copy of a
    // shared text that is appended to, again and again down a chain of
    // copies, would otherwise grow by half at every step whatever it holds.
    const int capacity = m_text == EmptyText() ? new_length : GrownCapacity(old_length, new_length);
    char16_t* fresh = AllocateText(capacity);
    std::memcpy(fresh, m_text, static_cast<std::size_t>(old_length) * sizeof(char16_t));
    std::memcpy(fresh + old_length, text, static_cast<std::size_t>(length) * sizeof(char16_t));
    char16_t* old = m_text;
    m_text = fresh;
    SetLength(new_length);
    ReleaseText(old);
}

void CString::InsertUnits(int index, const char16_t* text, int length) {
    if (text == nullptr || length <= 0)
        return;
    const int old_length = GetLength();
    index = ClampIndex(index, old_length);
    // A source inside this text would be shifted by the tail move below, or lost with the old
    // block when MakeUnique replaces it. The copy lies outside, so the nested call goes straight
    // on.
    if (PointsInto(text, m_text, old_length)) {
        const std::u16string copy(text, static_cast<std::size_t>(length));
        InsertUnits(index, copy.data(), length);
        return;
    }
    const int new_length = AddLengths(old_length, length);
    MakeUnique(new_length);
    // Opens the gap by moving the tail first, as the new units would otherwise overwrite it.
    // Inserting 2 units at 1 into "abcd" moves the 3 units "bcd" from 1 to 3. The old NUL is not
    // moved; SetLength writes a new one.
    std::memmove(m_text + index + length, m_text + index,
                 static_cast<std::size_t>(old_length - index) * sizeof(char16_t));
    std::memcpy(m_text + index, text, static_cast<std::size_t>(length) * sizeof(char16_t));
    SetLength(new_length);
}

// ---------------------------------------------------------------------------
// Construction and assignment

CString::CString() noexcept : m_text(EmptyText()) {
}

CString::CString(const char16_t* text) : m_text(EmptyText()) {
    AssignUnits(text, CheckedTextLength(text));
}

CString::CString(const char16_t* text, int length) : m_text(EmptyText()) {
    AssignUnits(text, length);
}

CString::CString(std::u16string_view text) : m_text(EmptyText()) {
    AssignUnits(text.data(), CheckedLength(text.size()));
}

CString::CString(char16_t ch, int repeat) : m_text(EmptyText()) {
    if (repeat <= 0)
        return;
    m_text = AllocateText(CheckedLength(static_cast<std::size_t>(repeat)));
    for (int pos = 0; pos < repeat; ++pos)
        m_text[pos] = ch;
    SetLength(repeat);
}

CString::CString(const CString& other) noexcept : m_text(other.m_text) {
    // Relaxed is enough for adding a count: `other` already holds one, so the block cannot be
    // freed meanwhile.
    if (m_text != EmptyText())
        block()->refs.fetch_add(1, std::memory_order_relaxed);
}

CString::CString(CString&& other) noexcept : m_text(other.m_text) {
    other.m_text = EmptyText();
}

CString::~CString() {
    ReleaseText(m_text);
}

CString& CString::operator=(const CString& other) noexcept {
    // The new count is taken before the old one is dropped. On self-assignment the count goes from
    // 1 to 2 and back, where the other order would free the text still in use.
    if (other.m_text != EmptyText())
        other.block()->refs.fetch_add(1, std::memory_order_relaxed);
    char16_t* old = m_text;
    m_text = other.m_text;
    ReleaseText(old);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept {
    // Without this test a self-move would release the block and then leave the string empty.
    if (this != &other) {
        ReleaseText(m_text);
        m_text = other.m_text;
        other.m_text = EmptyText();
    }
    return *this;
}

CString& CString::operator=(const char16_t* text) {
    AssignUnits(text, CheckedTextLength(text));
    return *this;
}

CString& CString::operator=(std::u16string_view text) {
    AssignUnits(text.data(), CheckedLength(text.size()));
    return *this;
}

CString& CString::operator=(char16_t ch) {
    // Always one unit, even for ch == 0, which gives a string of length 1 holding a NUL.
    AssignUnits(&ch, 1);
    return *this;
}

// ---------------------------------------------------------------------------
// Access

int CString::GetLength() const noexcept {
    return m_text == EmptyText() ? 0 : block()->length;
}

int CString::GetAllocLength() const noexcept {
    return m_text == EmptyText() ? 0 : block()->capacity;
}

bool CString::IsEmpty() const noexcept {
    return GetLength() == 0;
}

void CString::Empty() noexcept {
    ReleaseText(m_text);
    m_text = EmptyText();
}

const char16_t* CString::GetString() const noexcept {
    return m_text;
}

std::u16string_view CString::View() const noexcept {
    // The view holds no count on the block: it is good only until this string is changed or
    // destroyed.
    return std::u16string_view(m_text, static_cast<std::size_t>(GetLength()));
}

std::u16string CString::ToStdString() const {
    return std::u16string(View());
}

char16_t CString::GetAt(int index) const {
    const bool in_range = index >= 0 && index < GetLength();
    if (!TW_CHECK_OR_RECOVER(in_range, "CString::GetAt index out of range"))
        return 0;
    return m_text[index];
}

void CString::SetAt(int index, char16_t ch) {
    const bool in_range = index >= 0 && index < GetLength();
    if (!TW_CHECK_OR_RECOVER(in_range, "CString::SetAt index out of range"))
        return;
    // Comes after the range check, so a refused index never costs a copy. An index in range also
    // means the text is not the empty one.
    MakeUnique(GetLength());
    m_text[index] = ch;
}

// ---------------------------------------------------------------------------
// Appending

CString& CString::operator+=(const CString& text) {
    // Appending to the empty text costs only a count. A string that already owns a block, even one
    // of length 0, takes the copying path, so room reserved by Preallocate is kept.
    if (m_text == EmptyText()) {
        *this = text; // shares the block
        return *this;
    }
    AppendUnits(text.m_text, text.GetLength());
    return *this;
}

CString& CString::operator+=(const char16_t* text) {
    AppendUnits(text, CheckedTextLength(text));
    return *this;
}

CString& CString::operator+=(std::u16string_view text) {
    AppendUnits(text.data(), CheckedLength(text.size()));
    return *this;
}

CString& CString::operator+=(char16_t ch) {
    AppendChar(ch);
    return *this;
}

void CString::Append(const char16_t* text, int length) {
    AppendUnits(text, length);
}

void CString::AppendChar(char16_t ch) {
    const int length = GetLength();
    // Short path for loops: with room left, a character costs one store and a new length.
    // Otherwise AppendUnits grows the block.
    if (HasPrivateRoom(length + 1)) {
        m_text[length] = ch;
        SetLength(length + 1);
        return;
    }
    AppendUnits(&ch, 1);
}

// ---------------------------------------------------------------------------
// Comparison

int CString::Compare(const char16_t* text) const {
    return CompareOrdinal(m_text, text);
}

int CString::CompareNoCase(const char16_t* text) const {
    // The leading :: is needed, since inside the class the plain name would find this member.
    return ::CompareNoCase(m_text, text);
}

bool operator==(const CString& a, const CString& b) noexcept {
    // Two strings on the same block, or both on the empty text, are equal without looking at a
    // single unit.
    return a.m_text == b.m_text || a.View() == b.View();
}

bool operator==(const CString& a, const char16_t* b) noexcept {
    // Null compares equal to the empty string. `b` ends at its first NUL, while the stored length
    // counts units past one, so a text with a NUL inside equals no such `b`.
    return a.View() == std::u16string_view(b == nullptr ? u"" : b);
}

bool operator<(const CString& a, const CString& b) noexcept {
    // Orders by code unit, not by code point: a character beyond U+FFFF starts with a unit from
    // D800 to DBFF and so sorts before U+E000.
    return a.View() < b.View();
}

std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept {
    return a.View() <=> b.View();
}

// ---------------------------------------------------------------------------
// Extraction

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    const int length = GetLength();
    first = ClampIndex(first, length);
    if (count < 0)
        count = 0;
    // Compared with the remaining length instead of adding first + count, which could overflow for
    // a large count. With length 5 and first 3, a count of INT_MAX becomes 2.
    if (count > length - first)
        count = length - first;
    // The whole text is handed out by sharing the block, not by copying it.
    if (first == 0 && count == length)
        return *this;
    return CString(m_text + first, count);
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    const int length = GetLength();
    // Clamped here already, because the start is worked out from it: with length 5, a count of 9
    // becomes 5 and the start 0, not -4.
    count = ClampIndex(count, length);
    return Mid(length - count, count);
}

CString CString::SpanIncluding(const char16_t* set) const {
    int count = 0;
    // A null set matches nothing, so this returns the empty string, while SpanExcluding then
    // returns the whole text.
    while (count < GetLength() && Contains(set, m_text[count]))
        ++count;
    return Left(count);
}

CString CString::SpanExcluding(const char16_t* set) const {
    int count = 0;
    while (count < GetLength() && !Contains(set, m_text[count]))
        ++count;
    return Left(count);
}

// ---------------------------------------------------------------------------
// Searching

int CString::Find(char16_t ch, int start) const {
    const int length = GetLength();
    for (int pos = ClampIndex(start, length); pos < length; ++pos) {
        if (m_text[pos] == ch)
            return pos;
    }
    return -1;
}

int CString::Find(const char16_t* text, int start) const {
    // An empty pattern is turned away here, since the search below would report it as found at the
    // start position.
    if (text == nullptr || *text == 0)
        return -1;
    const int length = GetLength();
    const std::size_t found =
        View().find(std::u16string_view(text), static_cast<std::size_t>(ClampIndex(start, length)));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(char16_t ch) const {
    for (int pos = GetLength() - 1; pos >= 0; --pos) {
        if (m_text[pos] == ch)
            return pos;
    }
    return -1;
}

int CString::FindOneOf(const char16_t* set) const {
    const int length = GetLength();
    for (int pos = 0; pos < length; ++pos) {
        if (Contains(set, m_text[pos]))
            return pos;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Editing

int CString::Insert(int index, char16_t ch) {
    InsertUnits(index, &ch, 1);
    return GetLength();
}

int CString::Insert(int index, const char16_t* text) {
    InsertUnits(index, text, CheckedTextLength(text));
    return GetLength();
}

int CString::Delete(int index, int count) {
    const int length = GetLength();
    index = ClampIndex(index, length);
    // Limits the count to what follows `index`, without forming index + count. A negative count
    // passes through to the test below and deletes nothing.
    if (count > length - index)
        count = length - index;
    if (count <= 0)
        return length;
    MakeUnique(length);
    // Closes the gap with the tail: deleting 2 units at 1 from "abcde" moves "de" to position 1
    // and leaves length 3. The block keeps its capacity unless it had to be copied.
    std::memmove(m_text + index, m_text + index + count,
                 static_cast<std::size_t>(length - index - count) * sizeof(char16_t));
    SetLength(length - count);
    return length - count;
}

int CString::Replace(char16_t old_ch, char16_t new_ch) {
    if (old_ch == new_ch)
        return 0;
    // Searched before MakeUnique, so a text without a match is neither copied nor unshared. The
    // index stays valid when the block changes.
    int first = Find(old_ch);
    if (first < 0)
        return 0;
    MakeUnique(GetLength());
    int count = 0;
    for (int pos = first; pos < GetLength(); ++pos) {
        if (m_text[pos] == old_ch) {
            m_text[pos] = new_ch;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char16_t* old_text, const char16_t* new_text) {
    if (old_text == nullptr || *old_text == 0)
        return 0;
    const std::u16string_view pattern(old_text);
    const std::u16string_view replacement(new_text == nullptr ? u"" : new_text);
    // A view of the current block, which must stay unchanged until the result is complete;
    // AssignUnits at the end is the first write.
    const std::u16string_view source = View();
    std::size_t found = source.find(pattern);
    if (found == std::u16string_view::npos)
        return 0;
    // Built aside: the pattern and the replacement may point into this text.
    std::u16string result;
    result.reserve(source.size());
    std::size_t done = 0;
    int count = 0;
    while (found != std::u16string_view::npos) {
        result.append(source.substr(done, found - done));
        result.append(replacement);
        done = found + pattern.size();
        ++count;
        // The search goes on behind the match in the old text, so inserted text is never searched
        // again and matches never overlap: replacing "aa" with "a" in "aaa" gives "aa" and a count
        // of 1.
        found = source.find(pattern, done);
    }
    result.append(source.substr(done));
    AssignUnits(result.data(), CheckedLength(result.size()));
    return count;
}

int CString::Remove(char16_t ch) {
    const int first = Find(ch);
    if (first < 0)
        return 0;
    const int length = GetLength();
    MakeUnique(length);
    // `kept` is the next place to write and never passes `pos`, so no unit is overwritten before
    // it is read. Removing 'b' from "abcb" starts at 1, moves 'c' there, ends with kept 2 and
    // returns 2.
    int kept = first;
    for (int pos = first; pos < length; ++pos) {
        if (m_text[pos] != ch)
            m_text[kept++] = m_text[pos];
    }
    SetLength(kept);
    return length - kept;
}

// ---------------------------------------------------------------------------
// Trimming

namespace {

constexpr char16_t kWhiteSpace[] = u" \t\n\r";

} // namespace

CString& CString::Trim() {
    // The right end goes first, so the left trim, which moves the remaining text down, has no
    // trailing units to move.
    TrimRight();
    return TrimLeft();
}

CString& CString::TrimLeft() {
    return TrimLeft(kWhiteSpace);
}

CString& CString::TrimRight() {
    return TrimRight(kWhiteSpace);
}

CString& CString::Trim(char16_t ch) {
    TrimRight(ch);
    return TrimLeft(ch);
}

CString& CString::TrimLeft(char16_t ch) {
    const char16_t set[2] = {ch, 0};
    // A NUL would make the set empty, so nothing could be trimmed and the string is returned as it
    // is.
    return ch == 0 ? *this : TrimLeft(set);
}

CString& CString::TrimRight(char16_t ch) {
    const char16_t set[2] = {ch, 0};
    return ch == 0 ? *this : TrimRight(set);
}

CString& CString::TrimLeft(const char16_t* set) {
    const int length = GetLength();
    int first = 0;
    while (first < length && Contains(set, m_text[first]))
        ++first;
    // The whole run is counted first and removed by one Delete, so the remaining text moves once.
    if (first > 0)
        Delete(0, first);
    return *this;
}

CString& CString::TrimRight(const char16_t* set) {
    const int length = GetLength();
    int end = length;
    while (end > 0 && Contains(set, m_text[end - 1]))
        --end;
    if (end < length) {
        // Needed before SetLength, which writes a NUL into the text and would cut short every
        // string sharing the block. `end` below `length` also means there is a block.
        MakeUnique(length);
        SetLength(end);
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Case and order

CString& CString::MakeUpper() {
    const int length = GetLength();
    int pos = 0;
    while (pos < length && ToUpperChar(m_text[pos]) == m_text[pos])
        ++pos;
    if (pos == length)
        return *this; // nothing changes: a shared block stays shared
    MakeUnique(length);
    // The units before `pos` are already upper case, so only the rest is converted.
    MakeUpperInPlace(m_text + pos, static_cast<std::size_t>(length - pos));
    return *this;
}

CString& CString::MakeLower() {
    const int length = GetLength();
    int pos = 0;
    while (pos < length && ToLowerChar(m_text[pos]) == m_text[pos])
        ++pos;
    if (pos == length)
        return *this;
    MakeUnique(length);
    MakeLowerInPlace(m_text + pos, static_cast<std::size_t>(length - pos));
    return *this;
}

// Reverses the characters; a surrogate pair stays a pair in its order.
CString& CString::MakeReverse() {
    const int length = GetLength();
    if (length < 2)
        return *this;
    MakeUnique(length);
    for (int low = 0, high = length - 1; low < high; ++low, --high) {
        const char16_t swap = m_text[low];
        m_text[low] = m_text[high];
        m_text[high] = swap;
    }
    for (int pos = 0; pos + 1 < length; ++pos) {
        const char16_t first = m_text[pos];
        const char16_t second = m_text[pos + 1];
        // The reversal has turned each pair into low half, high half; this swaps them back. The
        // text A, D83D, DE00 becomes DE00, D83D, A and then D83D, DE00, A.
        if (first >= 0xDC00 && first <= 0xDFFF && second >= 0xD800 && second <= 0xDBFF) {
            m_text[pos] = second;
            m_text[pos + 1] = first;
            // Steps over the mended pair. Otherwise its low half could be taken together with a
            // high half that follows it and swapped again.
            ++pos;
        }
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Tokens

CString CString::Tokenize(const char16_t* delimiters, int& start) const {
    const int length = GetLength();
    // Also ends a normal loop: once the last token has been given, `start` lies at or past the
    // length, so the next call returns the empty string with -1.
    if (start < 0 || start >= length) {
        start = -1;
        return CString();
    }
    if (delimiters == nullptr || *delimiters == 0) {
        CString rest = Mid(start);
        start = length + 1;
        return rest;
    }
    int from = start;
    // Runs of delimiters count as one, so empty tokens are not reported. With "a,,b" and "," the
    // calls give "a" with start 2, then "b" with start 5, then the empty string with -1.
    while (from < length && Contains(delimiters, m_text[from]))
        ++from;
    if (from >= length) {
        start = -1;
        return CString();
    }
    int until = from;
    while (until < length && !Contains(delimiters, m_text[until]))
        ++until;
    // One past the delimiter that ended the token, or length + 1 when the text ended it.
    start = until + 1;
    return Mid(from, until - from);
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

// Scratch text for Format: reused by each thread so that formatting a short
// message does not allocate twice.
std::u16string& FormatScratch() {
    // Each call on a thread returns and empties the same string, so a result has to be used up
    // before the next call on that thread.
    thread_local std::u16string scratch;
    scratch.clear();
    return scratch;
}

} // namespace

// Keeps only the pointer and the length and takes no count on the block, so the CString must stay
// alive and unchanged until the formatting is done.
FormatArg::FormatArg(const CString& v)
    : kind(Kind::Text16), p(v.GetString()), length(static_cast<std::size_t>(v.GetLength())) {
}

void CString::FormatArgs(const char16_t* format, const FormatArg* args, int count) {
    std::u16string& scratch = FormatScratch();
    FormatTo(scratch, format, args, count);
    // An argument may be this very string: assign only after formatting.
    AssignUnits(scratch.data(), CheckedLength(scratch.size()));
}

void CString::AppendFormatArgs(const char16_t* format, const FormatArg* args, int count) {
    // The arguments may point into this string here too; it is not touched until the scratch text
    // is complete.
    std::u16string& scratch = FormatScratch();
    FormatTo(scratch, format, args, count);
    AppendUnits(scratch.data(), CheckedLength(scratch.size()));
}

// ---------------------------------------------------------------------------
// Direct writing

char16_t* CString::GetBuffer(int min_length) {
    const int length = GetLength();
    // Gives even the empty text a block of its own, so the pointer handed out never leads to the
    // shared NUL. GetLength stays as it was until ReleaseBuffer, and a copy made in between shares
    // the very block being written.
    MakeUnique(min_length > length ? min_length : length);
    return m_text;
}

char16_t* CString::GetBufferSetLength(int length) {
    if (length < 0)
        length = 0;
    // Runs for length 0 too, since SetLength needs a block. When the text gets longer, the units
    // past the old length are not set here and are the caller's to fill.
    MakeUnique(length);
    SetLength(length);
    return m_text;
}

void CString::ReleaseBuffer(int new_length) {
    if (m_text == EmptyText())
        return;
    const int capacity = block()->capacity;
    if (new_length < 0) {
        new_length = 0;
        // The search stops at the capacity, so a buffer filled to the brim without a NUL gets the
        // full capacity as its length.
        while (new_length < capacity && m_text[new_length] != 0)
            ++new_length;
    }
    if (new_length > capacity)
        new_length = capacity;
    // GetBuffer made the block private; the check keeps a misuse from
    // writing into a text that another string shares.
    MakeUnique(new_length);
    SetLength(new_length);
}

void CString::Preallocate(int length) {
    // A request below the current length is raised to it, so this never cuts the text.
    if (length < GetLength())
        length = GetLength();
    MakeUnique(length);
}

// ---------------------------------------------------------------------------
// Concatenation

CString operator+(const CString& a, const CString& b) {
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    CString result;
    // Room for both parts at once, so the two appends need no further allocation. The sum fits an
    // int, because kMaxLength is below half of INT_MAX.
    result.Preallocate(a.GetLength() + b.GetLength());
    result += a;
    result += b;
    return result;
}

CString operator+(const CString& a, const char16_t* b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char16_t* a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, char16_t b) {
    CString result(a);
    result.AppendChar(b);
    return result;
}

CString operator+(char16_t a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}
