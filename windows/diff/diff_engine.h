#pragma once
// The difference engine of the compare windows: two element sequences (the
// lines of two texts, the rows of two result sets) are compared and every
// element of each side gets a mark, with gaps added so that both sides line
// up row for row.
//
// The comparison finds a longest common subsequence by the O(ND) greedy
// search for the middle snake from both ends, recursing on the two halves, in
// space linear in the two lengths. Before it runs, every element gets the id
// of its class of equal elements, so the search compares integers only, and
// elements whose class does not occur on the other side are left out of the
// search: they can never be equal to anything there. That keeps a pair of
// wholly different inputs linear instead of quadratic, and changes neither
// the result's edit length (it stays minimal) nor its validity.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/array.h"
#include "platform/core/win_types.h"
#include "windows/diff/large_allocator.h"

// An element sequence. Concrete sources store one hash per element through
// AddElement, taken with the source's own case and white-space options.
class CDiffSource {
public:
    virtual ~CDiffSource() = default;

    // The text of an element, NUL-terminated. It may live in the source's
    // scratch space until the next call on the same source.
    virtual const char16_t* GetElementText(int index) = 0;

    int GetElementCount() const {
        return m_hashes.GetCount();
    }
    std::uint32_t GetElementHash(int index) const {
        return m_hashes[index];
    }
    // Appends an element's hash (its text is the source's to keep).
    void AddElement(const char16_t* text);
    void ClearElements() {
        m_hashes.RemoveAll();
    }

    BYTE m_ignore_case = 0;
    BYTE m_ignore_white_space = 0;

protected:
    KArray<std::uint32_t> m_hashes;
};

// Equal hashes first, then the texts under the left source's options: exact
// (or ignoring case); ignoring white space every blank on either side is
// skipped, so "a  b" equals "ab".
bool DiffElementsEqual(CDiffSource& left, int left_index, CDiffSource& right, int right_index);

inline constexpr std::int32_t kDiffSame = 1;
inline constexpr std::int32_t kDiffChanged = 2;
inline constexpr std::int32_t kDiffInserted = 3;
inline constexpr std::int32_t kDiffDeleted = 4;
inline constexpr std::int32_t kDiffGap = 5;

// One row of a side: the element shown there and its mark. A gap (the empty
// row that keeps the sides aligned) is {0, kDiffGap}.
struct SDiffMark {
    std::int32_t element;
    std::int32_t mark;

    bool operator==(const SDiffMark&) const = default;
};

// An edit run: `count` elements from `left` (equal, deleted) and/or from
// `right` (equal, inserted). Operation 0 is a run already consumed.
struct SDiffRun {
    std::int32_t op;
    std::int32_t left;
    std::int32_t right;
    std::int32_t count;
};

inline constexpr std::int32_t kRunConsumed = 0;
inline constexpr std::int32_t kRunEqual = 1;
inline constexpr std::int32_t kRunInsert = 3;
inline constexpr std::int32_t kRunDelete = 4;

class KDiffEngine {
public:
    // No edit length reaches it; the search never gives up.
    static constexpr int kNoCostCap = 0x7FFFFFFE;

    // Compares the two sources and appends one mark a row to each side's
    // list; both lists end with the same number of rows. False only when the
    // search fails, which a sound sequence pair never makes it do.
    bool Compare(CDiffSource& left, CDiffSource& right, KArray<SDiffMark>& left_marks, KArray<SDiffMark>& right_marks);

    // The runs of the last comparison, in element indexes of the sources:
    // equal runs and, between two of them, at most one delete run followed by
    // at most one insert run.
    const KArray<SDiffRun>& GetRuns() const {
        return m_runs;
    }

    // A part of the search whose edit length reaches the cap is not searched
    // further: none of its elements is matched, so it shows as changed,
    // deleted and inserted rows. The result stays a valid alignment, only
    // not a minimal one. No caller lowers it.
    int m_cost_cap = kNoCostCap;

private:
    struct SSnake {
        int x, y, u, v;
    };

    // Both work on positions of the searched sequences (m_left_ids,
    // m_right_ids), not on element indexes.
    int Split(int a, int n, int b, int m);
    int FindMiddleSnake(int a, int n, int b, int m, SSnake& snake);
    void AddRun(KArray<SDiffRun>& runs, std::int32_t op, int left, int right, int count);
    void AddSearchRun(std::int32_t op, int left, int right, int count) {
        AddRun(m_search_runs, op, left, right, count);
    }

    void ClassifyElements(CDiffSource& left, CDiffSource& right, int start, int left_end, int right_end);
    void BuildRuns(int prefix, int left_end, int right_end, int left_count, int right_count);
    static void WriteMarks(const KArray<SDiffRun>& runs, KArray<SDiffMark>& left_marks, KArray<SDiffMark>& right_marks);

    int& Forward(int k) {
        return m_v[k < 1 ? -4 * k : 4 * k - 2];
    }
    int& Reverse(int k) {
        return m_v[k < 1 ? 1 - 4 * k : 4 * k - 1];
    }

    // Both V vectors, interleaved by diagonal. Left uninitialised: the
    // search writes every slot it reads earlier in the same call, and only
    // the pages of the diagonals it reaches are ever touched.
    struct SVDelete {
        std::size_t count;
        void operator()(int* storage) const {
            KLargeAllocator<int>().deallocate(storage, count);
        }
    };
    std::unique_ptr<int[], SVDelete> m_v{nullptr, SVDelete{0}};
    std::size_t m_v_size = 0;
    KArray<SDiffRun> m_search_runs;
    KArray<SDiffRun> m_runs;
    // The searched elements of each side: their class ids and their element
    // indexes.
    KLargeVector<std::int32_t> m_left_ids;
    KLargeVector<std::int32_t> m_right_ids;
    KLargeVector<std::int32_t> m_left_index;
    KLargeVector<std::int32_t> m_right_index;
    KLargeVector<std::int32_t> m_classes; // scratch: the class of every element between head and tail
};
