#include "editor/statement_at_caret.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "editor/text_buffer.h"
#include "foundation/exception.h"
#include "platform/core/text_case.h"

// The splitter hands back each statement's text and takes it off the front of
// the remaining script, but not where in the script the text stood. The
// lexer tells how many line feeds came before the statement's first token and
// where the statement began in the text of its last scan; that scan began
// where the call began unless blank statements or script commands came first.
// So the statement is looked for where the lexer says, checked against the
// text returned, and otherwise searched for on its first line.

namespace {

// The lines first_line to last_line of a buffer as one text joined by LF;
// lines and offsets here count from first_line.
class CScriptText {
public:
    CScriptText(const CTextBuffer& buffer, int first_line, int last_line) {
        const int count = last_line - first_line + 1;
        m_starts.reserve(count);
        int length = 0;
        for (int line = first_line; line <= last_line; ++line) {
            length += buffer.GetLineLength(line) + 1;
        }
        m_text.Preallocate(length);
        for (int line = first_line; line <= last_line; ++line) {
            m_starts.push_back(m_text.GetLength());
            m_text.Append(buffer.GetLineText(line), buffer.GetLineLength(line));
            if (line < last_line) {
                m_text += u'\n';
            }
        }
    }

    const CString& Text() const {
        return m_text;
    }
    int Length() const {
        return m_text.GetLength();
    }
    char16_t At(int offset) const {
        return m_text.GetString()[offset];
    }
    int LineStart(int line) const {
        return m_starts[line];
    }
    int LineEnd(int line) const {
        return line + 1 < static_cast<int>(m_starts.size()) ? m_starts[line + 1] - 1 : Length();
    }
    int LineCount() const {
        return static_cast<int>(m_starts.size());
    }
    int LineOf(int offset) const {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
        return static_cast<int>(it - m_starts.begin()) - 1;
    }
    bool Matches(int offset, const char16_t* text, int length) const {
        return offset >= 0 && offset + length <= Length() &&
               std::memcmp(m_text.GetString() + offset, text, sizeof(char16_t) * length) == 0;
    }
    int SkipWhiteSpace(int offset, int limit) const {
        while (offset < limit && IsWhiteSpace(At(offset))) {
            ++offset;
        }
        return offset;
    }
    int TrimBack(int offset, int floor) const {
        while (offset > floor && IsWhiteSpace(At(offset - 1))) {
            --offset;
        }
        return offset;
    }

private:
    CString m_text;
    std::vector<int> m_starts;
};

struct SFoundRange {
    int start;
    int end;
};

// Where the statement the splitter just returned stands in the script, given
// the offsets before and after the call.
SFoundRange LocateStatement(const CScriptText& script, CSQLScriptor& dialect, const CString& statement, int before,
                            int after) {
    const int statement_line =
        std::min(script.LineOf(before) + dialect.Lexer.GetStatementStartLine(), script.LineCount() - 1);
    int first_line_length = statement.Find(u'\n');
    if (first_line_length < 0) {
        first_line_length = statement.GetLength();
    }
    const char16_t* text = statement.GetString();

    int start = script.SkipWhiteSpace(before + dialect.Lexer.GetStatementStart(), after);
    const bool at_lexer_start =
        start < after && script.LineOf(start) == statement_line && script.Matches(start, text, first_line_length);
    if (!at_lexer_start) {
        start = -1;
        const int from = std::max(before, script.LineStart(statement_line));
        const int to = std::min(after, script.LineEnd(statement_line));
        for (int offset = from; offset < to; ++offset) {
            if (script.Matches(offset, text, first_line_length)) {
                start = offset;
                break;
            }
        }
        if (start < 0) {
            // A script command the splitter rewrote ("CMD  x" gives "CMD x"):
            // its text begins at the first character of its line.
            start = script.SkipWhiteSpace(std::max(before, script.LineStart(statement_line)), after);
        }
    }
    if (script.Matches(start, text, statement.GetLength())) {
        return {start, start + statement.GetLength()};
    }
    int end = script.TrimBack(after, start);
    if (end > start && script.At(end - 1) == u';') {
        end = script.TrimBack(end - 1, start);
    }
    return {start, end};
}

} // namespace

SStatementRange FindStatementAt(CSQLScriptor& dialect, const CTextBuffer& buffer, int line, int char_index,
                                const char16_t* separator) {
    SStatementRange result;
    if (buffer.GetLineCount() == 0) {
        return result;
    }
    const CScriptText script(buffer, 0, buffer.GetLineCount() - 1);
    line = std::clamp(line, 0, script.LineCount() - 1);
    char_index = std::clamp(char_index, 0, buffer.GetLineLength(line));
    const int caret = script.LineStart(line) + char_index;

    KRemainingScript remaining(script.Text());
    CString statement;
    for (;;) {
        const int before = remaining.GetOffset();
        bool taken = false;
        try {
            taken = dialect.GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false);
        } catch (const KException&) {
            // A malformed declaration line: the splitter has taken it off.
            if (remaining.GetOffset() == before) {
                break;
            }
            continue;
        }
        if (!taken) {
            break;
        }
        const int after = remaining.GetOffset();
        const SFoundRange range = LocateStatement(script, dialect, statement, before, after);
        // The terminator and the blanks before it still belong to the
        // statement: a caret just after "SELECT 1;" means that statement.
        const int owned_end = std::max(script.TrimBack(after, range.start), range.end);
        if (caret > owned_end) {
            continue;
        }
        result.found = true;
        result.first_line = script.LineOf(range.start);
        result.first_char = range.start - script.LineStart(result.first_line);
        result.end_line = script.LineOf(range.end);
        result.end_char = range.end - script.LineStart(result.end_line);
        buffer.GetText(result.first_line, result.first_char, result.end_line, result.end_char, result.text, separator);
        return result;
    }
    return result;
}

// ---- KStatementMap ------------------------------------------------------------------------------
//
// The kept statements are the split of the script from its start, in order
// and without gaps: each one's `before` is the previous one's `after`. They
// lie in two parts: m_kept, from the start of the text down to the last
// edit, in the text's own lines, and the tail below it, whose lines are all
// m_tail_shift off. An edit marks a range of lines dirty (merged with the
// range of earlier edits until the next Find) and moves the lines below it.
// Find repairs first:
//   - a statement stays when the splitter stopped at least one line above
//     the dirty range, so nothing it read, nor the line it ended on, changed;
//   - the statements that began below the dirty range become the tail, and
//     the tail's offset takes the edit's line shift: the statements that
//     change parts are only those between this edit and the one before, so
//     typing in one place moves none of them. The rest go;
//   - splitting goes on from the last statement that stayed; when a new
//     statement ends exactly where the tail's first one began, and the split
//     state there is the one the tail was split in, the rest of the split
//     would repeat the tail, so the tail is joined as it is. A tail the split
//     passes (or does not meet within kResyncLines) is dropped, and the
//     split goes on only as far as a caret asks. Statements split below a
//     joined tail are appended to it.
// The text is handed to the splitter in chunks of lines from the resume
// point. A statement that reaches the chunk's last line (or leaves only
// blanks after it) may run on below, so it is split again with a chunk
// twice as long; every other statement the chunk gives is final.

namespace {

// Lines below a chunk's resume point given to the splitter at least, and
// the lines past a target a chunk takes.
constexpr int kMinChunkLines = 256;
// A tail not met within this many lines of its start is dropped.
constexpr int kResyncLines = 2000;

bool IsBeforePos(STextPos a, STextPos b) {
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

STextPos Shifted(STextPos pos, int lines) {
    return {pos.x, pos.y + lines};
}

} // namespace

KStatementMap::~KStatementMap() {
    Attach(nullptr);
}

void KStatementMap::Attach(CTextBuffer* buffer) {
    if (m_buffer != nullptr) {
        m_buffer->DetachView(this);
    }
    m_buffer = buffer;
    if (m_buffer != nullptr) {
        m_buffer->AttachView(this);
    }
    Clear();
}

void KStatementMap::Clear() {
    m_kept.clear();
    m_states.clear();
    m_exhausted = false;
    m_dirty = false;
    DropTail();
}

void KStatementMap::DropTail() {
    m_tail.clear();
    m_tail_shift = 0;
    m_tail_joined = false;
}

KStatementMap::SKept KStatementMap::TailAt(std::size_t index) const {
    SKept kept = m_tail[index];
    for (STextPos* pos : {&kept.before, &kept.first, &kept.end, &kept.owned_end, &kept.after}) {
        *pos = Shifted(*pos, m_tail_shift);
    }
    return kept;
}

KStatementMap::SKept KStatementMap::ToTail(SKept kept) const {
    for (STextPos* pos : {&kept.before, &kept.first, &kept.end, &kept.owned_end, &kept.after}) {
        *pos = Shifted(*pos, -m_tail_shift);
    }
    return kept;
}

KStatementMap::SKept KStatementMap::Last() const {
    if (m_tail_joined && !m_tail.empty()) {
        return TailAt(m_tail.size() - 1);
    }
    return m_kept.back();
}

void KStatementMap::OnTextUpdate(CUpdateContext* context, DWORD flags, int /*line*/) {
    if (flags == UPDATE_LINE_FLAGS || (!HasLast() && !m_exhausted)) {
        return;
    }
    if (context == nullptr) {
        Clear();
        return;
    }
    // The changed lines before and after the edit, from `first` down.
    const int first = context->m_start_line;
    int last_before = 0;
    int last_after = 0;
    switch (flags) {
    case UPDATE_INSERT_CHARS:
    case UPDATE_INSERT_LINES:
        last_before = context->m_start_line;
        last_after = context->m_end_line;
        break;
    case UPDATE_DELETE_CHARS:
    case UPDATE_DELETE_LINES:
        last_before = context->m_end_line;
        last_after = context->m_start_line;
        break;
    case UPDATE_MOVE_LINE:
        last_before = last_after = context->m_end_line;
        break;
    default:
        Clear();
        return;
    }
    const int shift = last_after - last_before;
    if (!m_dirty) {
        m_dirty = true;
        m_dirty_first = first;
        m_dirty_last = last_after;
        m_dirty_shift = shift;
        return;
    }
    // The union of the two ranges, taken before this edit, then moved.
    m_dirty_last = std::max(m_dirty_last, last_before) + shift;
    m_dirty_first = std::min(m_dirty_first, first);
    m_dirty_shift += shift;
}

void KStatementMap::Repair() {
    if (!m_dirty) {
        return;
    }
    m_dirty = false;
    // Find leaves no tail waiting; one that does would be joined unchecked.
    assert(!TailWaits() && "a tail waits from before the last Find");
    if (TailWaits()) {
        DropTail();
    }
    if (m_tail.empty()) {
        m_tail_shift = 0;
    }
    // The dirty range's last line where the kept statements have it.
    const int old_last = m_dirty_last - m_dirty_shift;
    const auto stays = [this](const SKept& kept) { return kept.after.y + 1 < m_dirty_first; };
    const auto below = [old_last](const SKept& kept) { return kept.before.y > old_last; };
    // The split is m_kept followed by the tail; the edit's place in it is
    // found from the end of m_kept, walking up or down as far as the edit
    // lies from the previous one. The split state before the new tail's
    // first statement is that of the statement just above it, kept or not.
    int state_before = -1;
    while (!m_kept.empty() && below(m_kept.back()) && !stays(m_kept.back())) {
        m_tail.push_front(ToTail(m_kept.back()));
        m_kept.pop_back();
    }
    while (!m_kept.empty() && !stays(m_kept.back())) {
        if (state_before < 0) {
            state_before = m_kept.back().state_after;
        }
        m_kept.pop_back();
    }
    while (!m_tail.empty() && stays(TailAt(0))) {
        m_kept.push_back(TailAt(0));
        m_tail.pop_front();
    }
    while (!m_tail.empty() && !below(TailAt(0))) {
        state_before = m_tail.front().state_after;
        m_tail.pop_front();
    }
    if (state_before < 0) {
        state_before = m_kept.empty() ? 0 : m_kept.back().state_after;
    }
    m_tail_joined = false;
    m_tail_exhausted = m_exhausted;
    m_exhausted = false;
    if (m_tail.empty()) {
        DropTail();
        return;
    }
    m_tail_shift += m_dirty_shift;
    m_tail_state_before = state_before;
    m_tail_give_up_line = TailAt(0).before.y + kResyncLines;
}

int KStatementMap::StateIndex(const CString& state) {
    for (std::size_t index = 0; index < m_states.size(); ++index) {
        if (m_states[index] == state) {
            return static_cast<int>(index);
        }
    }
    m_states.push_back(state);
    return static_cast<int>(m_states.size()) - 1;
}

void KStatementMap::Append(const SKept& kept) {
    if (m_tail_joined) {
        m_tail.push_back(ToTail(kept));
        return;
    }
    m_kept.push_back(kept);
    while (!m_tail.empty() && IsBeforePos(TailAt(0).before, kept.after)) {
        m_tail_state_before = m_tail.front().state_after;
        m_tail.pop_front();
    }
    if (m_tail.empty()) {
        DropTail();
        return;
    }
    if (TailAt(0).before == kept.after && kept.state_after == m_tail_state_before) {
        m_tail_joined = true;
        m_exhausted = m_tail_exhausted;
        return;
    }
    if (kept.after.y > m_tail_give_up_line) {
        DropTail();
    }
}

void KStatementMap::Split(CSQLScriptor& dialect, const STextPos* target) {
    const int count = m_buffer->GetLineCount();
    const auto done = [&]() {
        return m_exhausted ||
               (!TailWaits() && (target == nullptr || (HasLast() && !IsBeforePos(Last().owned_end, *target))));
    };
    int span = kMinChunkLines;
    while (!done()) {
        const bool has_last = HasLast();
        const SKept last = has_last ? Last() : SKept();
        const STextPos resume = has_last ? last.after : STextPos{0, 0};
        dialect.SetSplitState(m_states[has_last ? last.state_after : 0]);
        int last_line = resume.y + span - 1;
        if (target != nullptr) {
            last_line = std::max(last_line, target->y + kMinChunkLines);
        }
        if (TailWaits()) {
            last_line = std::max(last_line, TailAt(0).before.y + kMinChunkLines);
        }
        last_line = std::min(last_line, count - 1);
        const bool reaches_end = last_line == count - 1;
        const CScriptText script(*m_buffer, resume.y, last_line);
        m_split_lines += last_line - resume.y + 1;
        const int last_line_start = script.LineStart(script.LineCount() - 1);
        const auto to_pos = [&script, &resume](int offset) {
            const int line = script.LineOf(offset);
            return STextPos{offset - script.LineStart(line), resume.y + line};
        };

        KRemainingScript remaining(script.Text());
        remaining.Consume(resume.x);
        bool confirmed_any = false;
        CString statement;
        while (!done()) {
            const int before = remaining.GetOffset();
            bool taken = false;
            bool failed = false;
            try {
                taken = dialect.GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false);
            } catch (const KException&) {
                failed = true;
            }
            if (failed && remaining.GetOffset() != before) {
                // A malformed declaration line the splitter took off.
                continue;
            }
            if (failed || !taken) {
                if (reaches_end) {
                    // Nothing after: as FindStatementAt, no statement is
                    // found below here.
                    m_exhausted = true;
                    if (TailWaits()) {
                        DropTail();
                    }
                }
                break;
            }
            const int after = remaining.GetOffset();
            if (!reaches_end && (after >= last_line_start || remaining.IsBlank())) {
                break;
            }
            const SFoundRange range = LocateStatement(script, dialect, statement, before, after);
            SKept kept;
            kept.before = to_pos(before);
            kept.first = to_pos(range.start);
            kept.end = to_pos(range.end);
            kept.owned_end = to_pos(std::max(script.TrimBack(after, range.start), range.end));
            kept.after = to_pos(after);
            kept.state_after = StateIndex(dialect.GetSplitState());
            Append(kept);
            confirmed_any = true;
        }
        if (confirmed_any) {
            span = kMinChunkLines;
            continue;
        }
        // One statement runs past the chunk: twice the lines. A tail it
        // runs past is not met again.
        span = (last_line - resume.y + 1) * 2;
        if (TailWaits() && last_line >= m_tail_give_up_line) {
            DropTail();
        }
    }
}

SStatementRange KStatementMap::Lookup(STextPos position) const {
    SStatementRange result;
    const auto owns = [&result](const SKept& kept, int shift) {
        result.found = true;
        result.first_line = kept.first.y + shift;
        result.first_char = kept.first.x;
        result.end_line = kept.end.y + shift;
        result.end_char = kept.end.x;
    };
    const auto it = std::partition_point(
        m_kept.begin(), m_kept.end(), [position](const SKept& kept) { return IsBeforePos(kept.owned_end, position); });
    if (it != m_kept.end()) {
        owns(*it, 0);
        return result;
    }
    if (!m_tail_joined) {
        return result;
    }
    // The position in the tail's own lines.
    const STextPos in_tail = Shifted(position, -m_tail_shift);
    const auto tail_it = std::partition_point(
        m_tail.begin(), m_tail.end(), [in_tail](const SKept& kept) { return IsBeforePos(kept.owned_end, in_tail); });
    if (tail_it != m_tail.end()) {
        owns(*tail_it, m_tail_shift);
    }
    return result;
}

std::vector<CString> KStatementMap::DescribeKept() const {
    std::vector<CString> described;
    const auto describe = [this, &described](const SKept& kept) {
        CString text;
        text.Format(u"%d:%d %d:%d-%d:%d owned %d:%d after %d:%d state ", kept.before.y, kept.before.x, kept.first.y,
                    kept.first.x, kept.end.y, kept.end.x, kept.owned_end.y, kept.owned_end.x, kept.after.y,
                    kept.after.x);
        text += m_states[static_cast<std::size_t>(kept.state_after)];
        described.push_back(text);
    };
    for (const SKept& kept : m_kept) {
        describe(kept);
    }
    for (std::size_t index = 0; m_tail_joined && index < m_tail.size(); ++index) {
        describe(TailAt(index));
    }
    return described;
}

SStatementRange KStatementMap::Find(CSQLScriptor& dialect, int line, int char_index) {
    if (m_buffer == nullptr || m_buffer->GetLineCount() == 0) {
        return SStatementRange();
    }
    const CString entry_state = dialect.GetSplitState();
    if (&dialect != m_dialect || m_states.empty() || m_states.front() != entry_state) {
        Clear();
        m_dialect = &dialect;
        m_states.push_back(entry_state);
    }
    Repair();
    const int count = m_buffer->GetLineCount();
    if (HasLast() && Last().after.y >= count) {
        // The buffer changed without telling its views: start over.
        Clear();
        m_states.push_back(entry_state);
    }
    line = std::clamp(line, 0, count - 1);
    const STextPos position{std::clamp(char_index, 0, m_buffer->GetLineLength(line)), line};
    SStatementRange result = Lookup(position);
    if (TailWaits() || (!result.found && !m_exhausted)) {
        Split(dialect, result.found ? nullptr : &position);
        result = Lookup(position);
    }
    dialect.SetSplitState(entry_state);
    return result;
}
