#include "windows/diff/diff_engine.h"

#include <algorithm>
#include <cassert>

#include "foundation/string_functions.h"

void CDiffSource::AddElement(const char16_t* text) {
    m_hashes.Add(HashText(text, m_ignore_case != 0, m_ignore_white_space != 0));
}

namespace {

// The texts of two elements under the given options. A source may keep an
// element's text in scratch space until its next call, so when both elements
// come from one source the first text is copied before the second is asked
// for.
bool TextsEqual(CDiffSource& first, int first_index, CDiffSource& second, int second_index, bool ignore_case,
                bool ignore_white_space) {
    if (&first == &second) {
        const std::u16string copy(first.GetElementText(first_index));
        return TextEquals(copy.c_str(), second.GetElementText(second_index), ignore_case, ignore_white_space);
    }
    return TextEquals(first.GetElementText(first_index), second.GetElementText(second_index), ignore_case,
                      ignore_white_space);
}

} // namespace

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

    ClassifyElements(left, right, prefix, left_end, right_end);
    const int n = static_cast<int>(m_left_ids.size());
    const int m = static_cast<int>(m_right_ids.size());
    // The forward search touches the diagonals within (n + m) / 2 + 2 of 0,
    // the reverse one those within as far of n - m, so no diagonal lies
    // beyond 1.5 (n + m) + 2; the slots are laid out four to a diagonal.
    const std::size_t slots = static_cast<std::size_t>(n + m) * 6 + 16;
    if (slots > m_v_size) {
        m_v = std::unique_ptr<int[], SVDelete>(KLargeAllocator<int>().allocate(slots), SVDelete{slots});
        m_v_size = slots;
    }
    if (Split(0, n, 0, m) < 0) {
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

void KDiffEngine::ClassifyElements(CDiffSource& left, CDiffSource& right, int start, int left_end, int right_end) {
    m_left_ids.clear();
    m_right_ids.clear();
    m_left_index.clear();
    m_right_index.clear();
    const int left_span = left_end - start;
    const int right_span = right_end - start;
    if (left_span == 0 || right_span == 0) {
        return;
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
    if (d < 0) {
        return -1;
    }
    if (d >= m_cost_cap) {
        return m_cost_cap;
    }
    if (d >= 2) {
        if (Split(a, snake.x, b, snake.y) < 0) {
            return -1;
        }
        if (snake.u != snake.x) {
            AddSearchRun(kRunEqual, a + snake.x, b + snake.y, snake.u - snake.x);
        }
        if (Split(a + snake.u, n - snake.u, b + snake.v, m - snake.v) < 0) {
            return -1;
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

int KDiffEngine::FindMiddleSnake(int a, int n, int b, int m, SSnake& snake) {
    const std::int32_t* left = m_left_ids.data() + a;
    const std::int32_t* right = m_right_ids.data() + b;
    const int delta = n - m;
    const bool odd = (delta & 1) != 0;
    Forward(1) = 0;
    Reverse(delta - 1) = n;
    const int last_step = (n + m) / 2 + (odd ? 1 : 0);
    for (int step = 0; step <= last_step; ++step) {
        if (2 * step - 1 >= m_cost_cap) {
            return m_cost_cap;
        }
        for (int k = step; k >= -step; k -= 2) {
            int x;
            if (k == -step || (k != step && Forward(k - 1) < Forward(k + 1))) {
                x = Forward(k + 1);
            } else {
                x = Forward(k - 1) + 1;
            }
            int y = x - k;
            const int start_x = x;
            const int start_y = y;
            while (x < n && y < m && left[x] == right[y]) {
                ++x;
                ++y;
            }
            Forward(k) = x;
            if (odd && k >= delta - step + 1 && k <= delta + step - 1 && x >= Reverse(k)) {
                snake = SSnake{start_x, start_y, x, y};
                return 2 * step - 1;
            }
        }
        for (int k = delta + step; k >= delta - step; k -= 2) {
            int x;
            if (k == delta + step || (k != delta - step && Reverse(k - 1) < Reverse(k + 1))) {
                x = Reverse(k - 1);
            } else {
                x = Reverse(k + 1) - 1;
            }
            int y = x - k;
            const int end_x = x;
            const int end_y = y;
            while (x > 0 && y > 0 && left[x - 1] == right[y - 1]) {
                --x;
                --y;
            }
            Reverse(k) = x;
            if (!odd && k >= -step && k <= step && Forward(k) >= x) {
                snake = SSnake{x, y, end_x, end_y};
                return 2 * step;
            }
        }
    }
    return -1;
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
