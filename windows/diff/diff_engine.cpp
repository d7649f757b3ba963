#include "windows/diff/diff_engine.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "platform/core/text_case.h"

namespace {

// The least work the greedy search may do on a part before it may hand it to
// the bit search: small parts are the greedy search's.
constexpr std::int64_t kGreedyWorkFloor = 4096;

bool SameChar(char16_t a, char16_t b, bool ignore_case) {
    return a == b || (ignore_case && ToUpperChar(a) == ToUpperChar(b));
}

// Two whole texts under the options: as TextEquals compares NUL-terminated
// ones, over every character of both views.
bool ViewsEqual(std::u16string_view a, std::u16string_view b, bool ignore_case, bool ignore_white_space) {
    if (!ignore_white_space) {
        return ignore_case ? EqualsNoCaseView(a, b) : a == b;
    }
    std::size_t a_pos = 0;
    std::size_t b_pos = 0;
    while (true) {
        while (a_pos < a.size() && IsWhiteSpace(a[a_pos])) {
            ++a_pos;
        }
        while (b_pos < b.size() && IsWhiteSpace(b[b_pos])) {
            ++b_pos;
        }
        if (a_pos == a.size() || b_pos == b.size()) {
            return a_pos == a.size() && b_pos == b.size();
        }
        if (!SameChar(a[a_pos++], b[b_pos++], ignore_case)) {
            return false;
        }
    }
}

bool TextsEqual(CDiffSource& first, int first_index, CDiffSource& second, int second_index, bool ignore_case,
                bool ignore_white_space) {
    return first.ElementEquals(first_index, second, second_index, ignore_case, ignore_white_space);
}

} // namespace

// A source may keep an element's text in scratch space until its next call,
// so when both elements come from one source the first text is copied before
// the second is asked for.
bool CDiffSource::ElementEquals(int index, CDiffSource& other, int other_index, bool ignore_case,
                                bool ignore_white_space) {
    if (this == &other) {
        const std::u16string copy(GetElementView(index));
        return ViewsEqual(copy, other.GetElementView(other_index), ignore_case, ignore_white_space);
    }
    return ViewsEqual(GetElementView(index), other.GetElementView(other_index), ignore_case, ignore_white_space);
}

std::uint32_t HashDiffElement(std::u16string_view text, bool ignore_case, bool ignore_white_space) {
    std::uint32_t hash = 5381;
    for (const char16_t ch : text) {
        if (ignore_white_space && IsWhiteSpace(ch)) {
            continue;
        }
        hash = hash * 33 + (ignore_case ? ToUpperChar(ch) : ch);
    }
    return hash;
}

void CDiffSource::AddElement(const char16_t* text) {
    AddElement(std::u16string_view(text != nullptr ? text : u""));
}

void CDiffSource::AddElement(std::u16string_view text) {
    m_hashes.Add(HashDiffElement(text, m_ignore_case != 0, m_ignore_white_space != 0));
}

bool DiffElementsEqual(CDiffSource& left, int left_index, CDiffSource& right, int right_index) {
    if (left.GetElementHash(left_index) != right.GetElementHash(right_index)) {
        return false;
    }
    return TextsEqual(left, left_index, right, right_index, left.m_ignore_case != 0, left.m_ignore_white_space != 0);
}

bool KDiffEngine::Compare(CDiffSource& left, CDiffSource& right, KArray<SDiffMark>& left_marks,
                          KArray<SDiffMark>& right_marks) {
    m_runs.RemoveAll();
    m_search_runs.RemoveAll();
    m_stopped = false;
    const int left_count = left.GetElementCount();
    const int right_count = right.GetElementCount();

    // The common head and tail take no search.
    int prefix = 0;
    while (prefix < left_count && prefix < right_count && DiffElementsEqual(left, prefix, right, prefix)) {
        ++prefix;
    }
    int left_end = left_count;
    int right_end = right_count;
    while (left_end > prefix && right_end > prefix && DiffElementsEqual(left, left_end - 1, right, right_end - 1)) {
        --left_end;
        --right_end;
    }

    m_class_count = ClassifyElements(left, right, prefix, left_end, right_end);
    const int n = static_cast<int>(m_left_ids.size());
    const int m = static_cast<int>(m_right_ids.size());
    // The forward search touches the diagonals within (n + m) / 2 + 2 of 0,
    // the reverse one those within as far of n - m, so no diagonal lies
    // beyond 1.5 (n + m) + 2 on either side of 0.
    const std::size_t reach = static_cast<std::size_t>(n + m) * 3 / 2 + 4;
    const std::size_t slots = 2 * (2 * reach + 1);
    if (slots > m_v_size) {
        m_v = std::unique_ptr<int[], SVDelete>(KLargeAllocator<int>().allocate(slots), SVDelete{slots});
        m_v_size = slots;
    }
    m_forward = m_v.get() + reach;
    m_reverse = m_v.get() + 2 * reach + 1 + reach;
    const int result = Split(0, n, 0, m);
    if (result < 0) {
        m_stopped = result == kSearchStopped;
        m_runs.RemoveAll();
        m_search_runs.RemoveAll();
        return false;
    }
    BuildRuns(prefix, left_end, right_end, left_count, right_count);
    // One row per element, less one per changed pair.
    int rows = left_count + right_count;
    for (int run_idx = 0; run_idx + 1 < m_runs.GetCount(); ++run_idx) {
        if (m_runs[run_idx].op == kRunDelete && m_runs[run_idx + 1].op == kRunInsert) {
            rows -= std::min(m_runs[run_idx].count, m_runs[run_idx + 1].count);
        }
    }
    for (const SDiffRun& run : m_runs) {
        rows -= run.op == kRunEqual ? run.count : 0;
    }
    left_marks.Reserve(left_marks.GetCount() + rows);
    right_marks.Reserve(right_marks.GetCount() + rows);
    WriteMarks(m_runs, left_marks, right_marks);
    return true;
}

int KDiffEngine::ClassifyElements(CDiffSource& left, CDiffSource& right, int start, int left_end, int right_end) {
    m_left_ids.clear();
    m_right_ids.clear();
    m_left_index.clear();
    m_right_index.clear();
    const int left_span = left_end - start;
    const int right_span = right_end - start;
    if (left_span == 0 || right_span == 0) {
        return 0;
    }

    // Open addressing over the hashes; an entry names a class, numbered in
    // order of first appearance, whose first element stands for it. The
    // entries stay small, and what a class carries lies in dense arrays.
    struct SEntry {
        std::uint32_t hash;
        std::int32_t id; // -1: free slot
    };
    struct SClass {
        std::int32_t element;
        bool right_side;
    };
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(left_span + right_span) * 2) {
        capacity *= 2;
    }
    KLargeVector<SEntry> table(capacity, SEntry{0, -1});
    KLargeVector<SClass> classes;
    KLargeVector<std::uint8_t> seen; // bit 0 on the left, bit 1 on the right
    m_classes.resize(static_cast<std::size_t>(left_span + right_span));
    std::int32_t* const left_class = m_classes.data();
    std::int32_t* const right_class = left_class + left_span;
    // Every comparison takes the left source's options, as DiffElementsEqual
    // does, so the classes are those of one equivalence.
    const bool ignore_case = left.m_ignore_case != 0;
    const bool ignore_white_space = left.m_ignore_white_space != 0;

    auto classify = [&](CDiffSource& source, bool right_side, int index) {
        const std::uint32_t hash = source.GetElementHash(index);
        // Fibonacci hashing spreads djb2's low bits, which track the last
        // characters only.
        std::size_t slot = (hash * 0x9E3779B9u) & (capacity - 1);
        while (true) {
            SEntry& entry = table[slot];
            if (entry.id < 0) {
                entry = SEntry{hash, static_cast<std::int32_t>(classes.size())};
                classes.push_back(SClass{index, right_side});
                seen.push_back(right_side ? 2 : 1);
                return entry.id;
            }
            if (entry.hash == hash) {
                const SClass& found = classes[static_cast<std::size_t>(entry.id)];
                if (TextsEqual(source, index, found.right_side ? right : left, found.element, ignore_case,
                               ignore_white_space)) {
                    seen[static_cast<std::size_t>(entry.id)] |= right_side ? 2 : 1;
                    return entry.id;
                }
            }
            slot = (slot + 1) & (capacity - 1);
        }
    };
    for (int index = start; index < left_end; ++index) {
        left_class[index - start] = classify(left, false, index);
    }
    for (int index = start; index < right_end; ++index) {
        right_class[index - start] = classify(right, true, index);
    }
    for (int index = start; index < left_end; ++index) {
        const std::int32_t id = left_class[index - start];
        if (seen[static_cast<std::size_t>(id)] == 3) {
            m_left_ids.push_back(id);
            m_left_index.push_back(index);
        }
    }
    for (int index = start; index < right_end; ++index) {
        const std::int32_t id = right_class[index - start];
        if (seen[static_cast<std::size_t>(id)] == 3) {
            m_right_ids.push_back(id);
            m_right_index.push_back(index);
        }
    }
    return static_cast<int>(classes.size());
}

int KDiffEngine::Split(int a, int n, int b, int m) {
    if (n == 0) {
        if (m > 0) {
            AddSearchRun(kRunInsert, a, b, m);
        }
        return m;
    }
    if (m == 0) {
        AddSearchRun(kRunDelete, a, b, n);
        return n;
    }
    SSnake snake{};
    const int d = FindMiddleSnake(a, n, b, m, snake);
    if (d == kSearchTooCostly) {
        return SplitByBits(a, n, b, m);
    }
    if (d < 0) {
        return d;
    }
    if (d >= m_cost_cap) {
        return m_cost_cap;
    }
    if (d >= 2) {
        if (const int head = Split(a, snake.x, b, snake.y); head < 0) {
            return head;
        }
        if (snake.u != snake.x) {
            AddSearchRun(kRunEqual, a + snake.x, b + snake.y, snake.u - snake.x);
        }
        if (const int tail = Split(a + snake.u, n - snake.u, b + snake.v, m - snake.v); tail < 0) {
            return tail;
        }
        return d;
    }
    if (d == 0) {
        AddSearchRun(kRunEqual, a, b, n);
        return 0;
    }
    // One edit. The snake starts just after it, so the shorter of its start
    // coordinates is the length of the equal part before it: the edit is not
    // always at either end of the part (a part that follows a snake found in
    // the reverse search may begin with equal elements).
    const int head = std::min(snake.x, snake.y);
    if (head > 0) {
        AddSearchRun(kRunEqual, a, b, head);
    }
    if (n < m) {
        AddSearchRun(kRunInsert, a + head, b + head, 1);
        if (n - head > 0) {
            AddSearchRun(kRunEqual, a + head, b + head + 1, n - head);
        }
    } else {
        AddSearchRun(kRunDelete, a + head, b + head, 1);
        if (m - head > 0) {
            AddSearchRun(kRunEqual, a + head + 1, b + head, m - head);
        }
    }
    return d;
}

// The greedy search takes, on each diagonal, the further of the two ways in,
// with a sentinel on the diagonals just beyond the step's reach so that the
// choice needs no test of the ends and compiles to a select; then it follows
// the snake. Most snakes of a text of repeated lines are a step or two long
// and end at random, so they are compared four elements at a time: the loop
// leaves on a branch that rarely goes the other way.

namespace {

// Far below any x, far above: the sentinels of the two searches.
constexpr int kFarBefore = -0x3FFFFFFF;
constexpr int kFarAfter = 0x3FFFFFFF;

std::uint64_t LoadPair(const std::int32_t* ids) {
    std::uint64_t pair;
    std::memcpy(&pair, ids, sizeof pair);
    return pair;
}

// In the XOR of two pairs loaded as one word, the equal elements before the
// first unequal one in memory order, and after the last one.
int EqualBefore(std::uint64_t difference) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::countr_zero(difference) >> 5;
    } else {
        return std::countl_zero(difference) >> 5;
    }
}
int EqualAfter(std::uint64_t difference) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::countl_zero(difference) >> 5;
    } else {
        return std::countr_zero(difference) >> 5;
    }
}

// The count of equal ids from left[0] and right[0] on, at most `limit`.
int SnakeForward(const std::int32_t* left, const std::int32_t* right, int limit) {
    int length = 0;
    while (length + 4 <= limit) {
        const std::uint64_t low = LoadPair(left + length) ^ LoadPair(right + length);
        const std::uint64_t high = LoadPair(left + length + 2) ^ LoadPair(right + length + 2);
        if ((low | high) != 0) {
            return length + (low != 0 ? EqualBefore(low) : 2 + EqualBefore(high));
        }
        length += 4;
    }
    while (length < limit && left[length] == right[length]) {
        ++length;
    }
    return length;
}

// The count of equal ids just before left_end and right_end, at most
// `limit`.
int SnakeBackward(const std::int32_t* left_end, const std::int32_t* right_end, int limit) {
    int length = 0;
    while (length + 4 <= limit) {
        const std::uint64_t high = LoadPair(left_end - length - 2) ^ LoadPair(right_end - length - 2);
        const std::uint64_t low = LoadPair(left_end - length - 4) ^ LoadPair(right_end - length - 4);
        if ((low | high) != 0) {
            return length + (high != 0 ? EqualAfter(high) : 2 + EqualAfter(low));
        }
        length += 4;
    }
    while (length < limit && left_end[-length - 1] == right_end[-length - 1]) {
        ++length;
    }
    return length;
}

} // namespace

int KDiffEngine::FindMiddleSnake(int a, int n, int b, int m, SSnake& snake) {
    const std::int32_t* left = m_left_ids.data() + a;
    const std::int32_t* right = m_right_ids.data() + b;
    const int delta = n - m;
    const bool odd = (delta & 1) != 0;
    Forward(1) = 0;
    Forward(-1) = kFarBefore;
    Reverse(delta - 1) = n;
    Reverse(delta + 1) = kFarAfter;
    const int last_step = (n + m) / 2 + (odd ? 1 : 0);
    // Past this much work the bit search is the cheaper one for the part.
    const std::int64_t budget = static_cast<std::int64_t>(m_bit_search_factor) * n * ((m + 63) / 64) / kBitSearchScale +
                                (m_bit_search_factor > 0 ? kGreedyWorkFloor : 0);
    std::int64_t work = 0;
    for (int step = 0; step <= last_step; ++step) {
        if (2 * step - 1 >= m_cost_cap) {
            return m_cost_cap;
        }
        if (work > budget) {
            return kSearchTooCostly;
        }
        if (IsStopRequested()) {
            return kSearchStopped;
        }
        work += 2 * step + 2;
        if (step > 0) {
            Forward(-step - 1) = kFarBefore;
            Forward(step + 1) = kFarBefore;
            Reverse(delta - step - 1) = kFarAfter;
            Reverse(delta + step + 1) = kFarAfter;
        }
        for (int k = step; k >= -step; k -= 2) {
            const int from_below = Forward(k - 1);
            const int from_above = Forward(k + 1);
            int x = from_below < from_above ? from_above : from_below + 1;
            int y = x - k;
            const int room = std::min(n - x, m - y);
            const int run = room > 0 ? SnakeForward(left + x, right + y, room) : 0;
            const int start_x = x;
            const int start_y = y;
            x += run;
            y += run;
            work += run;
            Forward(k) = x;
            if (odd && k >= delta - step + 1 && k <= delta + step - 1 && x >= Reverse(k)) {
                snake = SSnake{start_x, start_y, x, y};
                return 2 * step - 1;
            }
        }
        for (int k = delta + step; k >= delta - step; k -= 2) {
            const int from_below = Reverse(k - 1);
            const int from_above = Reverse(k + 1);
            int x = from_below < from_above ? from_below : from_above - 1;
            int y = x - k;
            const int room = std::min(x, y);
            const int run = room > 0 ? SnakeBackward(left + x, right + y, room) : 0;
            const int end_x = x;
            const int end_y = y;
            x -= run;
            y -= run;
            work += run;
            Reverse(k) = x;
            if (!odd && k >= -step && k <= step && Forward(k) >= x) {
                snake = SSnake{x, y, end_x, end_y};
                return 2 * step;
            }
        }
    }
    return kSearchFailed;
}

// ---- The bit search ----------------------------------------------------------------------------
//
// Bit j of a row vector is 0 where the longest common subsequence of the rows
// run so far and the first j + 1 columns is one longer than with the first j:
// the count of 0 bits below j is the length for the first j columns. A row
// whose element matches the columns in mask M turns the vector V into
// (V + (V & M)) | (V & ~M): each run of 1 bits that a match reaches gives up
// its lowest match and the carry of the addition moves the 0 up to it.
//
// The masks of a part are built per pass. A class that occurs at least once
// per two words of the part gets a dense mask; the rest keep a list of their
// bits, and their rows add only the words the list and the carries reach,
// since a word with no match and no carry coming in stays as it is.

int KDiffEngine::SplitByBits(int a, int n, int b, int m) {
    const std::int32_t* left = m_left_ids.data() + a;
    const std::int32_t* right = m_right_ids.data() + b;
    if (n == 1) {
        const int match = static_cast<int>(std::find(right, right + m, left[0]) - right);
        if (match == m) {
            AddSearchRun(kRunDelete, a, b, 1);
            AddSearchRun(kRunInsert, a + 1, b, m);
            return m + 1;
        }
        if (match > 0) {
            AddSearchRun(kRunInsert, a, b, match);
        }
        AddSearchRun(kRunEqual, a, b + match, 1);
        if (m - match - 1 > 0) {
            AddSearchRun(kRunInsert, a + 1, b + match + 1, m - match - 1);
        }
        return m - 1;
    }
    const int half = n / 2;
    const std::size_t words = static_cast<std::size_t>((m + 63) / 64);
    m_bits_forward.assign(words, ~Word{0});
    m_bits_backward.assign(words, ~Word{0});
    // The first half forward over the columns in order; the second half from
    // its end backward over the columns from the last.
    if (!RunBitRows(left, half, 1, right, m, 1, m_bits_forward.data()) ||
        !RunBitRows(left + n - 1, n - half, -1, right + m - 1, m, -1, m_bits_backward.data())) {
        return kSearchStopped;
    }
    auto zero_at = [](const KLargeVector<Word>& bits, int bit) {
        return static_cast<int>(((bits[static_cast<std::size_t>(bit) / 64] >> (bit % 64)) & 1) ^ 1);
    };
    // The split after column `split`: the first half's length over the
    // columns before it plus the second half's over the columns from it.
    int head = 0;
    int tail = 0;
    for (std::size_t word = 0; word < words; ++word) {
        const Word valid = word + 1 < words || m % 64 == 0 ? ~Word{0} : (Word{1} << (m % 64)) - 1;
        tail += std::popcount(~m_bits_backward[word] & valid);
    }
    int best = tail;
    int best_split = 0;
    for (int split = 1; split <= m; ++split) {
        head += zero_at(m_bits_forward, split - 1);
        tail -= zero_at(m_bits_backward, m - split);
        if (head + tail > best) {
            best = head + tail;
            best_split = split;
        }
    }
    if (const int first = Split(a, half, b, best_split); first < 0) {
        return first;
    }
    if (const int second = Split(a + half, n - half, b + best_split, m - best_split); second < 0) {
        return second;
    }
    return n + m - 2 * best;
}

bool KDiffEngine::RunBitRows(const std::int32_t* rows, int row_count, int row_step, const std::int32_t* columns,
                             int column_count, int column_step, Word* bits) {
    const std::size_t words = static_cast<std::size_t>((column_count + 63) / 64);
    const std::size_t classes = static_cast<std::size_t>(m_class_count);
    if (m_bit_counts.size() < classes) {
        m_bit_counts.assign(classes, 0);
        m_bit_slots.assign(classes, -1);
        m_bit_first.assign(classes, -1);
    }
    if (m_bit_next.size() < static_cast<std::size_t>(column_count)) {
        m_bit_next.resize(static_cast<std::size_t>(column_count));
    }
    auto column_class = [&](int bit) {
        return static_cast<std::size_t>(columns[static_cast<std::ptrdiff_t>(bit) * column_step]);
    };
    for (int bit = 0; bit < column_count; ++bit) {
        ++m_bit_counts[column_class(bit)];
    }
    std::size_t dense = 0;
    for (int bit = column_count - 1; bit >= 0; --bit) {
        const std::size_t id = column_class(bit);
        if (static_cast<std::size_t>(m_bit_counts[id]) * 2 >= words) {
            if (m_bit_slots[id] < 0) {
                m_bit_slots[id] = static_cast<std::int32_t>(dense++);
            }
        } else {
            m_bit_next[static_cast<std::size_t>(bit)] = m_bit_first[id];
            m_bit_first[id] = bit;
        }
    }
    m_bit_masks.assign(dense * words, 0);
    for (int bit = 0; bit < column_count; ++bit) {
        if (const std::int32_t slot = m_bit_slots[column_class(bit)]; slot >= 0) {
            m_bit_masks[static_cast<std::size_t>(slot) * words + static_cast<std::size_t>(bit) / 64] |= Word{1}
                                                                                                        << (bit % 64);
        }
    }

    bool stopped = false;
    for (int row = 0; row < row_count; ++row) {
        if ((row & 63) == 0 && IsStopRequested()) {
            stopped = true;
            break;
        }
        const std::size_t id = static_cast<std::size_t>(rows[static_cast<std::ptrdiff_t>(row) * row_step]);
        if (const std::int32_t slot = m_bit_slots[id]; slot >= 0) {
            const Word* mask = m_bit_masks.data() + static_cast<std::size_t>(slot) * words;
            Word carry = 0;
            for (std::size_t word = 0; word < words; ++word) {
                const Word v = bits[word];
                const Word u = v & mask[word];
                const Word sum = v + u;
                const Word total = sum + carry;
                carry = static_cast<Word>(sum < v) | static_cast<Word>(total < sum);
                bits[word] = total | (v & ~u);
            }
            continue;
        }
        // A sparse row: its words in order, each with the carry left by the
        // words before it.
        int bit = m_bit_first[id];
        std::size_t word = 0;
        Word carry = 0;
        while (bit >= 0 || (carry != 0 && word < words)) {
            if (carry == 0) {
                word = static_cast<std::size_t>(bit) / 64;
            }
            Word match = 0;
            while (bit >= 0 && static_cast<std::size_t>(bit) / 64 == word) {
                match |= Word{1} << (bit % 64);
                bit = m_bit_next[static_cast<std::size_t>(bit)];
            }
            const Word v = bits[word];
            const Word u = v & match;
            const Word sum = v + u;
            const Word total = sum + carry;
            carry = static_cast<Word>(sum < v) | static_cast<Word>(total < sum);
            bits[word] = total | (v & ~u);
            ++word;
        }
    }
    for (int bit = 0; bit < column_count; ++bit) {
        const std::size_t id = column_class(bit);
        m_bit_counts[id] = 0;
        m_bit_slots[id] = -1;
        m_bit_first[id] = -1;
    }
    return !stopped;
}

void KDiffEngine::AddSearchRun(std::int32_t op, int left, int right, int count) {
    AddRun(m_search_runs, op, left, right, count);
    if (m_control != nullptr && !m_left_ids.empty()) {
        const std::int64_t placed = left + (op == kRunInsert ? 0 : count);
        m_control->permille.store(static_cast<int>(placed * 1000 / static_cast<std::int64_t>(m_left_ids.size())),
                                  std::memory_order_relaxed);
    }
}

void KDiffEngine::AddRun(KArray<SDiffRun>& runs, std::int32_t op, int left, int right, int count) {
    if (!runs.IsEmpty()) {
        SDiffRun& last = runs[runs.GetCount() - 1];
        if (last.op == op) {
            last.count += count;
            return;
        }
    }
    runs.Add(SDiffRun{op, left, right, count});
}

void KDiffEngine::BuildRuns(int prefix, int left_end, int right_end, int left_count, int right_count) {
    if (prefix > 0) {
        AddRun(m_runs, kRunEqual, 0, 0, prefix);
    }
    // Between two matched elements everything else of both sides is an edit:
    // the deletions first, then the insertions, so the marking pairs them as
    // changes.
    int left_next = prefix;
    int right_next = prefix;
    auto edits_up_to = [&](int left_stop, int right_stop) {
        if (left_stop > left_next) {
            AddRun(m_runs, kRunDelete, left_next, right_next, left_stop - left_next);
        }
        if (right_stop > right_next) {
            AddRun(m_runs, kRunInsert, left_stop, right_next, right_stop - right_next);
        }
        left_next = left_stop;
        right_next = right_stop;
    };
    for (const SDiffRun& run : m_search_runs) {
        if (run.op != kRunEqual) {
            continue;
        }
        for (int offset = 0; offset < run.count; ++offset) {
            const int left_index = m_left_index[static_cast<std::size_t>(run.left + offset)];
            const int right_index = m_right_index[static_cast<std::size_t>(run.right + offset)];
            edits_up_to(left_index, right_index);
            if (!m_runs.IsEmpty() && m_runs[m_runs.GetCount() - 1].op == kRunEqual) {
                ++m_runs[m_runs.GetCount() - 1].count;
            } else {
                m_runs.Add(SDiffRun{kRunEqual, left_index, right_index, 1});
            }
            ++left_next;
            ++right_next;
        }
    }
    edits_up_to(left_end, right_end);
    if (left_end < left_count) {
        AddRun(m_runs, kRunEqual, left_end, right_end, left_count - left_end);
    }
    (void)right_count;
}

void KDiffEngine::WriteMarks(const KArray<SDiffRun>& runs, KArray<SDiffMark>& left_marks,
                             KArray<SDiffMark>& right_marks) {
    auto add_inserted = [&](int right, int count) {
        for (int offset = 0; offset < count; ++offset) {
            left_marks.Add(SDiffMark{0, kDiffGap});
            right_marks.Add(SDiffMark{right + offset, kDiffInserted});
        }
    };
    const int run_count = runs.GetCount();
    for (int run_idx = 0; run_idx < run_count; ++run_idx) {
        const SDiffRun& run = runs[run_idx];
        switch (run.op) {
        case kRunEqual:
            for (int offset = 0; offset < run.count; ++offset) {
                left_marks.Add(SDiffMark{run.left + offset, kDiffSame});
                right_marks.Add(SDiffMark{run.right + offset, kDiffSame});
            }
            break;
        case kRunInsert:
            add_inserted(run.right, run.count);
            break;
        case kRunDelete: {
            // A deletion followed by an insertion is a change: the two pair
            // off in order, and what is left of the longer one stands alone
            // (the extra insertions after the pairs).
            int paired = 0;
            const bool change = run_idx + 1 < run_count && runs[run_idx + 1].op == kRunInsert;
            if (change) {
                const SDiffRun& insert = runs[run_idx + 1];
                paired = std::min(run.count, insert.count);
                for (int offset = 0; offset < paired; ++offset) {
                    left_marks.Add(SDiffMark{run.left + offset, kDiffChanged});
                    right_marks.Add(SDiffMark{insert.right + offset, kDiffChanged});
                }
            }
            for (int offset = paired; offset < run.count; ++offset) {
                left_marks.Add(SDiffMark{run.left + offset, kDiffDeleted});
                right_marks.Add(SDiffMark{0, kDiffGap});
            }
            if (change) {
                const SDiffRun& insert = runs[run_idx + 1];
                add_inserted(insert.right + paired, insert.count - paired);
                ++run_idx;
            }
            break;
        }
        default: // consumed
            break;
        }
    }
}
