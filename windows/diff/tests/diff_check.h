#pragma once
// Checks of a comparison's marks shared by the engine's tests and its fuzz
// target: the alignment is valid and minimal, and applying it turns the left
// side into the right one.

#include <algorithm>
#include <string>
#include <vector>

#include "windows/diff/diff_engine.h"

// A source over a list of texts, for tests.
class CDiffLines : public CDiffSource {
public:
    explicit CDiffLines(std::vector<std::u16string> lines, bool ignore_case = false, bool ignore_white_space = false)
        : m_lines(std::move(lines)) {
        m_ignore_case = ignore_case ? 1 : 0;
        m_ignore_white_space = ignore_white_space ? 1 : 0;
        for (const std::u16string& line : m_lines) {
            AddElement(line.c_str());
        }
    }
    const char16_t* GetElementText(int index) override {
        return m_lines[static_cast<std::size_t>(index)].c_str();
    }
    const std::vector<std::u16string>& Lines() const {
        return m_lines;
    }

private:
    std::vector<std::u16string> m_lines;
};

// Length of a longest common subsequence under the engine's equality, by the
// textbook table (for short sides only).
inline int DiffLcsLength(CDiffSource& left, CDiffSource& right) {
    const int n = left.GetElementCount();
    const int m = right.GetElementCount();
    std::vector<int> row(static_cast<std::size_t>(m) + 1, 0);
    for (int left_idx = 1; left_idx <= n; ++left_idx) {
        int diagonal = 0;
        for (int right_idx = 1; right_idx <= m; ++right_idx) {
            const int above = row[static_cast<std::size_t>(right_idx)];
            row[static_cast<std::size_t>(right_idx)] =
                DiffElementsEqual(left, left_idx - 1, right, right_idx - 1)
                    ? diagonal + 1
                    : std::max(above, row[static_cast<std::size_t>(right_idx) - 1]);
            diagonal = above;
        }
    }
    return row[static_cast<std::size_t>(m)];
}

// Empty when the marks are a valid alignment of the two sides (rows pair
// same/same on equal elements, changed/changed on unequal ones, deleted/gap
// or gap/inserted; each side's elements appear once each, in order) and
// applying them to the left side gives the right one. Stores the number of
// same rows.
inline std::string DiffCheckMarks(CDiffSource& left, CDiffSource& right, const KArray<SDiffMark>& left_marks,
                                  const KArray<SDiffMark>& right_marks, int* same_rows) {
    if (left_marks.GetCount() != right_marks.GetCount()) {
        return "the sides have different row counts";
    }
    int left_next = 0;
    int right_next = 0;
    int same = 0;
    for (int row = 0; row < left_marks.GetCount(); ++row) {
        const SDiffMark l = left_marks[row];
        const SDiffMark r = right_marks[row];
        const std::string where = " at row " + std::to_string(row);
        const bool left_gap = l.mark == kDiffGap;
        const bool right_gap = r.mark == kDiffGap;
        if ((left_gap && l.element != 0) || (right_gap && r.element != 0)) {
            return "a gap names an element" + where;
        }
        if (!left_gap && l.element != left_next++) {
            return "left element out of order" + where;
        }
        if (!right_gap && r.element != right_next++) {
            return "right element out of order" + where;
        }
        if (l.mark == kDiffSame && r.mark == kDiffSame) {
            if (!DiffElementsEqual(left, l.element, right, r.element)) {
                return "same rows hold unequal elements" + where;
            }
            ++same;
        } else if (l.mark == kDiffChanged && r.mark == kDiffChanged) {
            if (DiffElementsEqual(left, l.element, right, r.element)) {
                return "changed rows hold equal elements" + where;
            }
        } else if (!(l.mark == kDiffDeleted && right_gap) && !(left_gap && r.mark == kDiffInserted)) {
            return "marks " + std::to_string(l.mark) + "/" + std::to_string(r.mark) + " paired" + where;
        }
    }
    if (left_next != left.GetElementCount() || right_next != right.GetElementCount()) {
        return "not every element is shown";
    }
    // Applying the rows to the left side: same rows keep the left element,
    // changed and inserted ones take the right one, deleted ones drop it.
    int right_idx = 0;
    for (int row = 0; row < left_marks.GetCount(); ++row) {
        const SDiffMark l = left_marks[row];
        const SDiffMark r = right_marks[row];
        if (l.mark == kDiffDeleted) {
            continue;
        }
        const bool from_left = l.mark == kDiffSame;
        const int element = from_left ? l.element : r.element;
        const bool equal = from_left ? DiffElementsEqual(left, element, right, right_idx) : element == right_idx;
        if (!equal) {
            return "applying the marks does not give the right side at row " + std::to_string(row);
        }
        ++right_idx;
    }
    if (right_idx != right.GetElementCount()) {
        return "applying the marks gives too few elements";
    }
    *same_rows = same;
    return {};
}
