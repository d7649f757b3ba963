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
// the result's edit length (it stays minimal) nor its validity. On texts of
// a few repeated lines the greedy search spends its time on short snakes
// that end at random; it follows them four elements at a time and picks
// each diagonal's way in without a branch, so it mispredicts rarely.
//
// The greedy search costs about the square of the edit length. Where that
// outgrows the size of the part itself, as it does on texts made of a few
// repeated lines (blank lines, "END;", braces) that differ in many places,
// the part is split by the bit-parallel longest common subsequence instead:
// one row of bits per element of the left side, 64 elements of the right side
// to a machine word, run forward over the first half of the left part and
// backward over the second, the split taken where the two sums are largest
// (the divide and conquer of the linear-space LCS). Both searches find a
// longest common subsequence, so the result stays minimal either way; the
// greedy one gives up a part as soon as its work passes what the bit search
// would spend on it, so neither costs much more than the cheaper one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    // The whole text of an element, which a source whose elements may hold
    // NUL characters (the lines of a file) gives with its length; the others
    // end it at the first NUL. Lives as long as GetElementText's.
    virtual std::u16string_view GetElementView(int index) {
        return GetElementText(index);
    }

    int GetElementCount() const {
        return m_hashes.GetCount();
    }
    std::uint32_t GetElementHash(int index) const {
        return m_hashes[index];
    }
    // Whether element `index` equals element `other_index` of `other`, their
    // texts compared under the options as DiffElementsEqual describes. This
    // compares the two texts; a source that can tell from what it holds
    // without making the texts overrides it with the same answers.
    virtual bool ElementEquals(int index, CDiffSource& other, int other_index, bool ignore_case,
                               bool ignore_white_space);

    // Appends an element's hash (its text is the source's to keep); the
    // view form hashes every character, NULs included.
    void AddElement(const char16_t* text);
    void AddElement(std::u16string_view text);
    void ClearElements() {
        m_hashes.RemoveAll();
    }

    BYTE m_ignore_case = 0;
    BYTE m_ignore_white_space = 0;

protected:
    KArray<std::uint32_t> m_hashes;
};

// The hash AddElement stores: djb2 over the characters, upper-cased and
// without white space as asked (HashText's, over the whole view).
std::uint32_t HashDiffElement(std::u16string_view text, bool ignore_case, bool ignore_white_space);

// Equal hashes first, then the whole texts under the left source's options:
// exact (or ignoring case); ignoring white space every blank on either side
// is skipped, so "a  b" equals "ab".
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

// What a thread watching a comparison shares with the one running it: the
// watcher may ask it to stop and reads how far it got.
struct SDiffControl {
    std::atomic<bool> stop{false};
    // Thousandths of the searched elements of the left side placed so far.
    std::atomic<int> permille{0};
};

class KDiffEngine {
public:
    // No edit length reaches it; the search never gives up.
    static constexpr int kNoCostCap = 0x7FFFFFFE;
    // The greedy search of a part gives up for the bit search once its work
    // (diagonals and elements stepped over) passes this many eighths of the
    // machine words the bit search would run through for it: a step of the
    // greedy search costs about five of a word's.
    static constexpr int kBitSearchFactor = 3;
    static constexpr int kBitSearchScale = 8;

    // Compares the two sources and appends one mark a row to each side's
    // list; both lists end with the same number of rows. False when the
    // control's stop was set (WasStopped; the lists are left as they were)
    // or when the search fails, which a sound sequence pair never makes it
    // do. Reads the sources only, so another thread may run it while nothing
    // changes them.
    bool Compare(CDiffSource& left, CDiffSource& right, KArray<SDiffMark>& left_marks, KArray<SDiffMark>& right_marks);

    // Set before Compare to be able to stop it from another thread and to
    // read its progress; null (the default) for neither.
    void SetControl(SDiffControl* control) {
        m_control = control;
    }
    // True when the last Compare ended because its control asked it to.
    bool WasStopped() const {
        return m_stopped;
    }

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
    // How soon the greedy search hands a part to the bit search (see
    // kBitSearchFactor); 0 hands every part over at once, which the tests use
    // to hold the bit search to the same results.
    int m_bit_search_factor = kBitSearchFactor;

private:
    struct SSnake {
        int x, y, u, v;
    };
    using Word = std::uint64_t;

    // What the searches return besides an edit length.
    static constexpr int kSearchFailed = -1;
    static constexpr int kSearchStopped = -2;
    static constexpr int kSearchTooCostly = -3;

    // All work on positions of the searched sequences (m_left_ids,
    // m_right_ids), not on element indexes.
    int Split(int a, int n, int b, int m);
    int FindMiddleSnake(int a, int n, int b, int m, SSnake& snake);
    int SplitByBits(int a, int n, int b, int m);
    bool RunBitRows(const std::int32_t* rows, int row_count, int row_step, const std::int32_t* columns,
                    int column_count, int column_step, Word* bits);
    bool IsStopRequested() const {
        return m_control != nullptr && m_control->stop.load(std::memory_order_relaxed);
    }
    void AddRun(KArray<SDiffRun>& runs, std::int32_t op, int left, int right, int count);
    void AddSearchRun(std::int32_t op, int left, int right, int count);

    int ClassifyElements(CDiffSource& left, CDiffSource& right, int start, int left_end, int right_end);
    void BuildRuns(int prefix, int left_end, int right_end, int left_count, int right_count);
    static void WriteMarks(const KArray<SDiffRun>& runs, KArray<SDiffMark>& left_marks, KArray<SDiffMark>& right_marks);

    // The furthest x reached on diagonal k (x - y) by each search.
    int& Forward(int k) {
        return m_forward[k];
    }
    int& Reverse(int k) {
        return m_reverse[k];
    }

    // Both V vectors in one block, each indexed by diagonal from its middle
    // (m_forward and m_reverse point there). Left uninitialised: the search
    // writes every slot it reads earlier in the same call, and only the
    // pages of the diagonals it reaches are ever touched.
    struct SVDelete {
        std::size_t count;
        void operator()(int* storage) const {
            KLargeAllocator<int>().deallocate(storage, count);
        }
    };
    std::unique_ptr<int[], SVDelete> m_v{nullptr, SVDelete{0}};
    std::size_t m_v_size = 0;
    int* m_forward = nullptr;
    int* m_reverse = nullptr;
    KArray<SDiffRun> m_search_runs;
    KArray<SDiffRun> m_runs;
    // The searched elements of each side: their class ids and their element
    // indexes.
    KLargeVector<std::int32_t> m_left_ids;
    KLargeVector<std::int32_t> m_right_ids;
    KLargeVector<std::int32_t> m_left_index;
    KLargeVector<std::int32_t> m_right_index;
    KLargeVector<std::int32_t> m_classes; // scratch: the class of every element between head and tail
    int m_class_count = 0;

    // The bit search's scratch, per class: its occurrences in the right part,
    // its dense mask's slot (-1: none) and the first bit of its list of
    // occurrences; per bit, the next bit of the same class. Every class entry
    // is back at 0 / -1 / -1 after each pass.
    KLargeVector<std::int32_t> m_bit_counts;
    KLargeVector<std::int32_t> m_bit_slots;
    KLargeVector<std::int32_t> m_bit_first;
    KLargeVector<std::int32_t> m_bit_next;
    KLargeVector<Word> m_bit_masks; // the dense masks, one after another
    KLargeVector<Word> m_bits_forward;
    KLargeVector<Word> m_bits_backward;

    SDiffControl* m_control = nullptr;
    bool m_stopped = false;
};
