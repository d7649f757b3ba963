#pragma once
// The statement of a script that holds a position, as the connection's
// dialect splits the script. Execute Statement runs exactly this character
// range, so that a neighbouring statement on the same line (perhaps one that
// changes data) never runs with it, and Select SQL Block selects it.
//
// The whole script is split from its start with the dialect's own splitter
// (the one the query window runs the text through), so script commands such
// as a delimiter change, comments and quoted text are read as they are when
// the script runs; splitting stops at the statement found.

#include <cstddef>
#include <deque>
#include <vector>

#include "editor/text_view_sink.h"
#include "platform/core/c_string.h"

class CSQLScriptor;
class CTextBuffer;

struct SStatementRange {
    bool found = false;
    // Character positions in the buffer: the statement's first character and
    // the position just after its last one (its terminator, such as ";" or a
    // "GO" line, not included).
    int first_line = -1;
    int first_char = 0;
    int end_line = -1;
    int end_char = 0;
    // The buffer's text of the range, lines joined by the separator.
    CString text;
};

// The statement whose range, with its terminator and the blanks before it,
// holds the position (line, character index); a position in the white space
// or comments between two statements belongs to the one after it. Nothing is
// found (found false, first_line -1) on an empty or blank script, after the
// last statement, or when the splitter fails. Script commands that define
// substitution variables are run on the dialect as the splitter meets them.
SStatementRange FindStatementAt(CSQLScriptor& dialect, const CTextBuffer& buffer, int line, int char_index,
                                const char16_t* separator = u"\n");

// KStatementMap: the statements of one buffer as the dialect splits it (the
// split of FindStatementAt), kept between caret moves so that the statement
// highlight finds the statement at the caret without splitting the script
// again. The map splits lazily, only as far down as it is asked about. It
// watches the buffer as one of its views: an edit drops only the statements
// whose text (or the line the splitter ended them on) it touched, and the
// statements below the edit are taken back, moved by the lines the edit
// added or removed, as soon as splitting again from above the edit comes to
// the start of one of them in the same splitter state. Taking them back
// costs the same whatever their number: they are moved as one by a line
// offset kept beside them, and only the statements between two edits change
// sides.
//
// Find answers what FindStatementAt answers for the same dialect, buffer
// and position, without the statement's text. A split starts in the
// dialect's split state as Find finds it, and Find leaves that state as it
// was.
class KStatementMap : public ITextViewSink {
public:
    KStatementMap() = default;
    ~KStatementMap() override;
    KStatementMap(const KStatementMap&) = delete;
    KStatementMap& operator=(const KStatementMap&) = delete;

    // Watches `buffer` (null: none); everything kept is dropped.
    void Attach(CTextBuffer* buffer);
    // The statement holding (line, character index), as FindStatementAt;
    // `text` stays empty.
    SStatementRange Find(CSQLScriptor& dialect, int line, int char_index);
    // Drops everything kept.
    void Clear();

    void OnTextUpdate(CUpdateContext* context, DWORD flags, int line) override;

    // For tests and benchmarks: the statements kept, and how many lines of
    // text the splitter has been given since the map was made.
    int GetKeptCount() const {
        return static_cast<int>(m_kept.size() + (m_tail_joined ? m_tail.size() : 0));
    }
    long long GetSplitLineCount() const {
        return m_split_lines;
    }
    // For tests: each kept statement in order as one line of text (the
    // positions where the splitter call began and stopped, the statement's
    // range and owned end, and the split state after it), so that a split
    // kept across edits can be compared whole with a fresh one.
    std::vector<CString> DescribeKept() const;

private:
    // One statement: where the splitter call began (`before`) and where it
    // stopped (`after`, past the terminator), the statement's own range, the
    // end up to which the statement owns a position (terminator included),
    // and the split state after it. Positions are {character, line}.
    struct SKept {
        STextPos before;
        STextPos first;
        STextPos end;
        STextPos owned_end;
        STextPos after;
        int state_after = 0;
    };

    // Drops what the edits since the last Find touched and sets the
    // statements below them aside as the tail to take back.
    void Repair();
    // Splits on from the last kept statement until no tail waits to be
    // taken back and, with a target, a kept statement owns the target.
    void Split(CSQLScriptor& dialect, const STextPos* target);
    // Appends a statement; when it ends where the waiting tail's first
    // statement began, in the same state, the tail joins the split.
    void Append(const SKept& kept);
    void DropTail();
    int StateIndex(const CString& state);
    SStatementRange Lookup(STextPos position) const;

    // The tail's statements as they are in the text (their lines moved by
    // m_tail_shift), and back into the tail's own lines.
    SKept TailAt(std::size_t index) const;
    SKept ToTail(SKept kept) const;
    // A statement waits in the tail, not yet joined to the split.
    bool TailWaits() const {
        return !m_tail_joined && !m_tail.empty();
    }
    // The last statement of the split (kept or joined tail); none when
    // nothing is kept.
    bool HasLast() const {
        return !m_kept.empty() || (m_tail_joined && !m_tail.empty());
    }
    SKept Last() const;

    CTextBuffer* m_buffer = nullptr;
    CSQLScriptor* m_dialect = nullptr;
    // The split, from the start of the text to the last edit.
    std::vector<SKept> m_kept;
    // Split states met; the first is the state the split began in.
    std::vector<CString> m_states;
    // The split (kept statements and joined tail) reaches the end of the
    // text.
    bool m_exhausted = false;

    // Lines m_dirty_first to m_dirty_last changed since the last Find; the
    // lines below them moved by m_dirty_shift.
    bool m_dirty = false;
    int m_dirty_first = 0;
    int m_dirty_last = 0;
    int m_dirty_shift = 0;

    // The statements below the last edit, in order. Their lines are kept as
    // they were split, m_tail_shift lines off where they are now, so that an
    // edit above them moves them all at once. Once joined, the tail
    // continues m_kept and statements split past its end are appended to
    // it; until then it waits to be met by a split from above, with the
    // state before its first statement and whether it reached the end of
    // the text.
    std::deque<SKept> m_tail;
    int m_tail_shift = 0;
    bool m_tail_joined = false;
    int m_tail_state_before = 0;
    bool m_tail_exhausted = false;
    int m_tail_give_up_line = 0;

    long long m_split_lines = 0;
};
