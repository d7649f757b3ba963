/*
 * Holds a workbook of sheets, rows and cells, computes its formulas and serves the grid that shows
 * and edits it. Text typed into a cell goes through SetCellText, which compiles a formula or
 * stores a value and then asks the run context to recalculate; the graph runs cells through
 * Evaluate, which stores results and notifies the view. CompileAll does the compiling for a whole
 * workbook and has to come before the first recalculation of its formulas. Lookups, the grid and
 * the editor work on the current sheet, m_current, unless a name carries a sheet prefix. Texts
 * handed to the grid live in the shared buffer m_text, so a returned pointer holds only until the
 * next call that fills it.
 */
#include "forms/sheet/spreadsheet.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

constexpr int kLetters = 26;

// Text of numbers and dates a cell shows or edits.
using KValueText = KFixedString<256>;

// A decimal integer filling the whole text (an optional leading '-'); false
// for anything else or a value beyond the int range.
bool ParseWholeInt(std::u16string_view text, int& value) {
    // The longest int, "-2147483648", has 11 characters, so 12 is enough and the text always fits
    // the buffer below.
    if (text.empty() || text.size() > 12) {
        return false;
    }
    char narrow[16];
    std::size_t length = 0;
    for (const char16_t ch : text) {
        // Without this test the cast could turn another character into a digit: U+0131 cut to one
        // byte is 0x31, the character '1'.
        if (ch > 0x7F) {
            return false;
        }
        narrow[length++] = static_cast<char>(ch);
    }
    // from_chars reports a value outside the int range as an error and stops at the first
    // character that is no digit, so "12x" fails on the end check.
    const auto [end, error] = std::from_chars(narrow, narrow + length, value);
    return error == std::errc() && end == narrow + length;
}

// One part of an R1C1 address: "[n]" relative to `base`, "n" absolute and
// 1-based, or nothing for `base` itself.
bool ParseR1C1Part(std::u16string_view part, int base, int& index) {
    if (part.empty()) {
        index = base;
        return true;
    }
    int number = 0;
    if (part.front() == u'[') {
        // At least three characters are needed, which refuses the empty offset "[]".
        if (part.size() < 3 || part.back() != u']' || !ParseWholeInt(part.substr(1, part.size() - 2), number)) {
            return false;
        }
        // Added in 64 bits, since base and offset may each be near the int limit. The result may
        // be negative: "[-3]" from base 1 gives -2, and the callers check it against the sheet.
        const long long sum = static_cast<long long>(base) + number;
        if (sum < std::numeric_limits<int>::min() || sum > std::numeric_limits<int>::max()) {
            return false;
        }
        index = static_cast<int>(sum);
        return true;
    }
    if (part.front() == u'-' || !ParseWholeInt(part, number) || number < 1) {
        return false;
    }
    // Written addresses count from 1 and indexes from 0, so "5" gives 4.
    index = number - 1;
    return true;
}

// The A1 form of a cell's place, as a formula names it.
CString CellAddress(int row, int column) {
    // Row 0, column 27 gives "AB1": 27 / 26 - 1 = 0 is 'A' and 27 % 26 = 1 is 'B'. Two letters
    // reach column 701, "ZZ".
    CString address;
    if (column >= kLetters) {
        address += static_cast<char16_t>(u'A' + column / kLetters - 1);
    }
    address += static_cast<char16_t>(u'A' + column % kLetters);
    address.AppendFormat(u"%d", row + 1);
    return address;
}

bool IsUpperLetter(char16_t ch) {
    return ch >= u'A' && ch <= u'Z';
}

// An upper-cased cell address in either notation; relative R1C1 parts are
// counted from (base_row, base_column). The place may lie outside any sheet.
bool ParseCellAddress(std::u16string_view text, int base_row, int base_column, int& row, int& column) {
    // A text holding both letters is taken as R1C1 before A1 is tried. "RC5" is thus the base row
    // and column index 4, not a two-letter column with row 5.
    const std::size_t r_place = text.find(u'R');
    const std::size_t c_place = text.find(u'C');
    if (r_place != std::u16string_view::npos && c_place != std::u16string_view::npos) {
        // R1C1: the row part sits between a leading 'R' and the first 'C'
        // after it.
        if (r_place != 0) {
            return false;
        }
        const std::size_t split = text.find(u'C', 1);
        if (split == std::u16string_view::npos) {
            return false;
        }
        // "R[1]C" from the base (0, 0) splits into "[1]" and an empty part, which gives row 1 and
        // column 0. The row may already be written when the column part fails, so the outputs
        // count only after true.
        return ParseR1C1Part(text.substr(1, split - 1), base_row, row) &&
               ParseR1C1Part(text.substr(split + 1), base_column, column);
    }
    // A1: [$]letter[letter][$]digits, with the letters counted as a
    // spreadsheet counts them (A = 0, Z = 25, AA = 26).
    std::size_t place = 0;
    // The '$' signs are accepted and skipped; they have no effect on the place that is returned.
    if (place < text.size() && text[place] == u'$') {
        ++place;
    }
    const std::size_t letters_start = place;
    // Takes two letters at most. A third one falls into the digits and fails there, so "ABC1" is
    // no address.
    while (place < text.size() && IsUpperLetter(text[place]) && place - letters_start < 2) {
        ++place;
    }
    const std::size_t letter_count = place - letters_start;
    if (letter_count == 0) {
        return false;
    }
    if (place < text.size() && text[place] == u'$') {
        ++place;
    }
    const std::u16string_view digits = text.substr(place);
    int number = 0;
    // ParseWholeInt accepts a leading '-', so it is refused here; rows are written from 1.
    if (digits.empty() || digits.front() == u'-' || !ParseWholeInt(digits, number) || number < 1) {
        return false;
    }
    const int first = text[letters_start] - u'A';
    // "AB7" gives (0 + 1) * 26 + 1 = 27 for the column and 6 for the row. The added 1 is needed
    // because AA follows Z as 26 and not as 0.
    column = letter_count == 1 ? first : (first + 1) * kLetters + (text[letters_start + 1] - u'A');
    row = number - 1;
    return true;
}

// Splits "Sheet!rest" (the sheet name may be quoted, a quote inside doubled).
// Without a '!' the whole text is the rest and the sheet name empty.
void SplitSheetPrefix(std::u16string_view text, std::u16string& sheet, std::u16string_view& rest) {
    sheet.clear();
    // The last '!' is the separator, so a quoted sheet name may contain one itself.
    const std::size_t bang = text.rfind(u'!');
    if (bang == std::u16string_view::npos) {
        // Here rest starts at the same address as text, and callers compare the two pointers to
        // learn that no sheet was named. It is a view, so the text has to outlive it.
        rest = text;
        return;
    }
    std::u16string_view name = text.substr(0, bang);
    rest = text.substr(bang + 1);
    if (name.size() >= 2 && name.front() == u'\'' && name.back() == u'\'') {
        name = name.substr(1, name.size() - 2);
        for (std::size_t place = 0; place < name.size(); ++place) {
            sheet += name[place];
            // Of two quotes in a row the first is kept and the second skipped: 'It''s'!A1 gives
            // the sheet It's and the rest A1.
            if (name[place] == u'\'' && place + 1 < name.size() && name[place + 1] == u'\'') {
                ++place;
            }
        }
        return;
    }
    sheet.assign(name);
}

std::u16string UpperCase(std::u16string_view text) {
    CString upper(text);
    upper.MakeUpper();
    return std::u16string(upper.View());
}

// Compares exactly, so a result that differs only in case counts as changed. Neither pointer may
// be null.
bool SameText(const char16_t* a, const char16_t* b) {
    return std::u16string_view(a) == std::u16string_view(b);
}

} // namespace

// ---- KTblCell -------------------------------------------------------------------

KTblCell::KTblCell(KTblSheet* sheet, int row, int column, const SCellFormat* format)
    : KSymbol(CString()), m_sheet(sheet), m_row(row), m_column(column), m_format(format) {
}

KTblCell::~KTblCell() = default;

KTable* KTblCell::Table() const {
    return m_sheet->GetTable();
}

// A cell whose value refers to a place in a row shows the value found there, while GetCellValue
// gives the reference itself. When following the reference throws, the cell reads as null, so
// drawing it does not fail.
const KValue& KTblCell::GetDisplayValue() const {
    if (m_value.GetType() != kValueRef || m_value.IsNull()) {
        return m_value;
    }
    try {
        return m_value.GetRefValue();
    } catch (const KException&) {
        return KValue::NullValue();
    }
}

bool KTblCell::Compile(CString* error_text, bool remove_dependencies) {
    // Marked before anything can fail, so the cell is due to run whether or not the formula
    // compiles.
    MarkDirty();
    KTable* table = Table();
    m_holds_error = false;
    // The stored value is left alone here. SetCellText depends on that when it clears a formula
    // before storing what was typed.
    if (m_unit.source.IsEmpty()) {
        // Nothing to compile: the old code and what it read go.
        if (remove_dependencies) {
            table->RemoveDependencies(this, /*remove=*/false);
        }
        m_unit.code.RemoveAll();
        m_unit.local_count = 0;
        return true;
    }
    // Compiles from a copy, because m_unit is also handed over to be written and holds the source
    // text itself.
    const CString formula = m_unit.source;
    return table->GetCompiler().Compile(formula.GetString(), m_unit, table, this, error_text, remove_dependencies);
}

// Stores the result of one run and answers whether the cell changed, so the
// graph recalculates the cells that read it only when they must.
bool KTblCell::Evaluate() {
    KTable* table = Table();
    // A cell without code, or a suspended table, keeps its value and reports no change.
    if (m_unit.code.IsEmpty() || (table->GetOptions() & kTableSuspended) != 0) {
        return false;
    }
    try {
        const KStackValue& result = *table->GetCompiler().Run(m_unit);
        int result_type = result.GetType();
        // Noted before the type is rewritten below, since the stored text alone no longer tells an
        // error from ordinary text; FindErrorCell needs the difference.
        m_holds_error = result_type == kValueError;
        if (result_type == kValueError) {
            // Also makes the comparison below work: the stored value has the text type, so an
            // unchanged error would otherwise look like a new type on each run.
            result_type = kValueText; // an error is kept as its text
        }
        bool changed = result_type != m_value.GetType() || m_value.IsNull();
        // A null result, or a reference without a row, empties the cell and counts as a change
        // even if it was empty before.
        if (result.IsNull() || (result.GetType() == kValueRef && result.GetRefRow() == nullptr)) {
            if (!m_value.IsNull()) {
                m_value.SetNull();
            }
            changed = true;
        } else if (result.GetType() == kValueRef) {
            const bool same_place = m_value.GetType() == kValueRef && !m_value.IsNull() &&
                                    m_value.GetRefRow() == result.GetRefRow() &&
                                    m_value.GetRefColumn() == result.GetRefColumn();
            KValue reference;
            reference.SetRef(result.GetRefRow(), result.GetRefColumn());
            // The same reference may lead to a new value, so the flag on the target decides when
            // the place has not moved. The target is read before the store, so an exception here
            // leaves the old value in the cell.
            const bool target_changed = (reference.GetRefValue().GetFlags() & kValueChanged) != 0;
            changed = changed || !same_place || target_changed;
            m_value.SetRef(result.GetRefRow(), result.GetRefColumn());
        } else if (result.GetType() == kValueNone && result.GetRowProperty() == 1) {
            if (auto* row = static_cast<KTblRow*>(m_sheet->GetRow(m_row)); row != nullptr) {
                // This kind of result acts on the row that holds the cell: 0 hides the row and
                // another number shows it. The table only notes the toggle here, and OnCalcEvent
                // tells the view once at the end.
                row->SetHidden(result.GetNumber() == 0);
            }
            table->NoteOption(kTableRowsToggled);
            m_value.SetNumber(result.GetNumber());
            changed = true;
        } else if ((result.GetFlags() & kValueHasTextBit) != 0 && !result.IsNumeric()) {
            // While changed is false, the old value is not null and has the same type, so reading
            // its text is valid. The order of the two conditions matters.
            const bool same_text = !changed && SameText(m_value.String(), result.GetText().GetString());
            if (!same_text) {
                m_value.SetText(result.GetText().GetString());
                changed = true;
            }
        } else if (result.IsNumeric()) {
            // An empty or non-numeric old value counts as 0. Changed is already true in that case,
            // so even a new 0 is stored.
            const double old_number =
                m_value.IsNull() || (m_value.GetType() & kValueNumericBit) == 0 ? 0.0 : m_value.Double();
            const double new_number = result.GetNumber();
            changed = changed || old_number != new_number;
            const std::uint16_t lowered = old_number > new_number ? 0x100 : 0;
            if (changed) {
                if (result.GetType() == kValueDate) {
                    m_value.SetDate(new_number);
                } else {
                    m_value.SetNumber(new_number);
                }
            }
            // Done for an unchanged number too, so the mark for a fall lasts one run: 5 to 3 sets
            // 0x100, and 3 to 3 clears it. The mask keeps the low byte of the flags.
            m_value.SetFlags(static_cast<std::uint16_t>((m_value.GetFlags() & 0xFF) | lowered));
        }
        if (changed) {
            table->NoteOption(kTableValueChanged);
            // The event carries a row and a column but no sheet, so a change on a sheet that is
            // not shown must not be sent.
            if (m_sheet == table->GetCurrentSheet()) {
                table->NotifyCellChanged(m_row, m_column);
            }
        }
        return changed;
    } catch (const KException& exception) {
        // A failed run is reported and counts as no change.
        table->ReportError(exception.message);
        return false;
    }
}

void KTblCell::ForgetSymbol(IDANode* symbol) {
    KFormulaCompiler::WalkCode(m_unit, symbol);
}

// ---- KTblRow ----------------------------------------------------------------------

KTblRow::KTblRow(KTblSheet* sheet, int index) : m_sheet(sheet), m_index(index) {
}

KTblRow::~KTblRow() = default;

// Cells lie in blocks: the quotient picks the block and the remainder the slot within it. Null
// means a column out of range, a block not yet made or a slot not yet filled, so callers have to
// test the result.
KTblCell* KTblRow::GetCell(int column) const {
    if (column < 0 || column >= kMaxSheetColumns) {
        return nullptr;
    }
    const auto& block = m_blocks[static_cast<std::size_t>(column / kBlockCells)];
    return block == nullptr ? nullptr : (*block)[static_cast<std::size_t>(column % kBlockCells)].get();
}

KTblCell* KTblRow::CreateCell(int column, const SCellFormat* format) {
    if (column < 0 || column >= kMaxSheetColumns) {
        return nullptr;
    }
    auto& block = m_blocks[static_cast<std::size_t>(column / kBlockCells)];
    if (block == nullptr) {
        block = std::make_unique<Block>();
    }
    auto& cell = (*block)[static_cast<std::size_t>(column % kBlockCells)];
    // An existing cell is returned as it is and keeps its own format; the one passed in is used
    // only for a new cell. The cell stores that pointer, so the format has to outlive it.
    if (cell == nullptr) {
        cell = std::make_unique<KTblCell>(m_sheet, m_index, column, format);
    }
    return cell.get();
}

void KTblRow::SetHeight(int height) {
    // Height and flags share one word. Clamping to the mask keeps a large or negative height from
    // spilling into the flag bits.
    const DWORD pixels = static_cast<DWORD>(std::clamp(height, 0, static_cast<int>(kHeightMask)));
    // The separate set bit lets a height of 0 be told from a height never given.
    m_flags = (m_flags & ~kHeightMask) | pixels | kHeightSet;
}

void KTblRow::SetHidden(bool hidden) {
    // Hiding sets one bit but showing clears both, otherwise a row marked by the second bit would
    // stay hidden.
    m_flags = hidden ? (m_flags | kHidden) : (m_flags & ~(kHidden | kHiddenAlso));
}

const KValue& KTblRow::GetValue(int column) {
    const KTblCell* cell = GetCell(column);
    return cell == nullptr ? KValue::NullValue() : cell->GetCellValue();
}

IDataRow* KTblRow::GetRelativeRow(int offset) {
    // Widened before adding, so a large offset cannot wrap round to a valid row.
    const long long target = static_cast<long long>(m_index) + offset;
    if (target < 0 || target >= m_sheet->GetRowCount()) {
        return nullptr;
    }
    return m_sheet->GetRow(static_cast<int>(target));
}

// ---- KTblSheet ----------------------------------------------------------------------

KTblSheet::KTblSheet(KTable* table, CString name, bool is_protected)
    : m_table(table), m_name(std::move(name)), m_protected(is_protected) {
}

KTblSheet::~KTblSheet() = default;

KTblRow* KTblSheet::GetTblRow(int row) const {
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)].get() : nullptr;
}

KTblRow& KTblSheet::AppendRow() {
    // The count is read before the row is added, so its index equals its place in m_rows. The row
    // lives behind a pointer and does not move when later rows are appended.
    m_rows.push_back(std::make_unique<KTblRow>(this, GetRowCount()));
    return *m_rows.back();
}

KTblCell* KTblSheet::GetCell(int row, int column) const {
    const KTblRow* line = GetTblRow(row);
    return line == nullptr ? nullptr : line->GetCell(column);
}

// ---- KTable: life, options and errors --------------------------------------------

KTable::KTable() : m_context(std::make_unique<KRunContext>()), m_compiler(std::make_unique<KFormulaCompiler>()) {
    // Only binds the handler; CompileAll subscribes it once there is something to calculate.
    m_calc_events.Bind(this, &KTable::OnCalcEvent);
    ResetDefaultFormat();
}

KTable::~KTable() {
    Clear();
}

void KTable::ResetDefaultFormat() {
    m_default_format.Reset();
    SFontDescription font;
    font.points = 10;
    font.face = u"Arial";
    m_default_format.font = InternCellFont(font);
}

void KTable::SetOption(DWORD bits, bool on) {
    m_options = on ? (m_options | bits) : (m_options & ~bits);
}

void KTable::ReportError(const CString& text) {
    // The text is stored before the handler runs, so a handler that asks for the last error gets
    // this one.
    m_last_error = text;
    if (m_error_handler) {
        m_error_handler(text);
    }
}

void KTable::Clear() {
    // Order matters here: the context lets go of its events and its pointers to cells and ranges
    // while those still exist. Ranges and sheets go next, and styles last, since cells point to
    // formats they do not own. Options, zoom and the last error text stay.
    m_context->SubscribeCalcEvents(&m_calc_events, /*subscribe=*/false);
    m_context->Clear();
    m_current = nullptr;
    m_ranges.clear();
    m_sheets.clear();
    m_styles.Clear();
    ResetDefaultFormat();
    m_calculating = false;
    m_merged_cells = 0;
}

// ---- Sheets, cells and names ------------------------------------------------------

KTblSheet* KTable::GetSheet(int index) const {
    return index >= 0 && index < GetSheetCount() ? m_sheets[static_cast<std::size_t>(index)].get() : nullptr;
}

KTblSheet* KTable::FindSheet(const char16_t* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& sheet : m_sheets) {
        if (sheet->GetName() == name) {
            return sheet.get();
        }
    }
    return nullptr;
}

KTblCell* KTable::GetCell(int row, int column) const {
    return m_current == nullptr ? nullptr : m_current->GetCell(row, column);
}

KTblCell* KTable::FindNamedCell(const char16_t* name) const {
    if (m_current == nullptr || name == nullptr || *name == u'\0') {
        return nullptr;
    }
    for (int row_idx = 0; row_idx < m_current->GetRowCount(); ++row_idx) {
        KTblCell* found = nullptr;
        m_current->GetTblRow(row_idx)->ForEachCell([&](KTblCell& cell) {
            // The walk over a row cannot be stopped early, so the null test keeps the leftmost
            // match. Rows are searched from the top, which makes the result the first match in
            // reading order.
            if (found == nullptr && !cell.GetCellName().IsEmpty() && cell.GetCellName().CompareNoCase(name) == 0) {
                found = &cell;
            }
        });
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

KTblCell* KTable::FindErrorCell() const {
    if (m_current == nullptr) {
        return nullptr;
    }
    for (int row_idx = 0; row_idx < m_current->GetRowCount(); ++row_idx) {
        KTblCell* found = nullptr;
        // Blocks hold their cells left to right.
        m_current->GetTblRow(row_idx)->ForEachCell([&](KTblCell& cell) {
            // Two sources are asked: the flag set by a cell's own run, and the context for cells
            // held in a cycle.
            if (found == nullptr && (cell.HoldsError() || m_context->IsInCycle(&cell))) {
                found = &cell;
            }
        });
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

KNamedRange* KTable::FindNamedRange(const char16_t* name, KTblSheet* sheet) const {
    if (name == nullptr) {
        return nullptr;
    }
    if (sheet == nullptr) {
        sheet = m_current;
    }
    const auto [first, last] = m_ranges.equal_range(CString(name));
    for (auto entry = first; entry != last; ++entry) {
        // A range that belongs to the sheet wins over a workbook-wide one of the same name, so
        // this loop has to come first.
        if (entry->second.sheet_level && entry->second.sheet == sheet) {
            return entry->second.range.get();
        }
    }
    if (first != last && !first->second.sheet_level) {
        return first->second.range.get();
    }
    return nullptr;
}

const KTable::SRangeEntry* KTable::FindRangeEntry(const IRange* range) const {
    for (const auto& [name, entry] : m_ranges) {
        // Compares addresses alone and does not look into the range, so a pointer to some other
        // kind of range simply finds nothing.
        if (entry.range.get() == range) {
            return &entry;
        }
    }
    return nullptr;
}

KTblCell* KTable::ResolveCellName(const char16_t* name, int row, int column) const {
    if (name == nullptr) {
        return nullptr;
    }
    std::u16string sheet_name;
    std::u16string_view rest;
    SplitSheetPrefix(TrimBlanksView(name), sheet_name, rest);
    KTblSheet* sheet = m_current;
    // Different start addresses mean that a '!' was found. The named sheet then replaces the
    // current one, and an unknown name gives null instead of falling back to the current sheet.
    if (rest.data() != TrimBlanksView(name).data()) {
        sheet = FindSheet(CString(sheet_name).GetString());
    }
    if (sheet == nullptr) {
        return nullptr;
    }
    int target_row = 0;
    int target_column = 0;
    if (!ParseCellAddress(UpperCase(TrimBlanksView(rest)), row, column, target_row, target_column)) {
        return nullptr;
    }
    // Null covers both a place outside the sheet and a place inside it that holds no cell. The
    // parsed address may be negative, and GetCell takes care of that.
    return sheet->GetCell(target_row, target_column);
}

bool KTable::ParseRangeText(const char16_t* text, KTblSheet*& sheet, SCellRect& rect) const {
    if (text == nullptr) {
        return false;
    }
    const std::u16string_view whole = TrimBlanksView(text);
    std::u16string sheet_name;
    std::u16string_view rest;
    SplitSheetPrefix(whole, sheet_name, rest);
    sheet = rest.data() == whole.data() ? m_current : FindSheet(CString(sheet_name).GetString());
    if (sheet == nullptr) {
        return false;
    }
    // Kept in a local because the views taken from it below are used until the last corner is
    // parsed.
    const std::u16string upper = UpperCase(TrimBlanksView(rest));
    const std::size_t colon = upper.find(u':');
    // Without a colon, substr takes the whole text and the range is a single cell. The sheet
    // prefix is already gone, so a colon in a quoted sheet name does no harm.
    const std::u16string_view first = std::u16string_view(upper).substr(0, colon);
    int top = 0;
    int left = 0;
    if (!ParseCellAddress(TrimBlanksView(first), 0, 0, top, left)) {
        return false;
    }
    int bottom = top;
    int right = left;
    if (colon != std::u16string::npos &&
        !ParseCellAddress(TrimBlanksView(std::u16string_view(upper).substr(colon + 1)), 0, 0, bottom, right)) {
        return false;
    }
    // Relative parts count from the first cell here, so "R[-1]C" gives row -1 and is refused. The
    // upper limits are the largest sheet allowed, not the present size of this one.
    if (std::min({top, left, bottom, right}) < 0 || std::max(left, right) >= kMaxSheetColumns ||
        std::max(top, bottom) >= kMaxSheetRows) {
        return false;
    }
    // The corners may come in any order: "C5:A2" gives left 0, top 1, right 2, bottom 4. On a
    // false return the rectangle is not written, though the sheet may be.
    rect.left = std::min(left, right);
    rect.right = std::max(left, right);
    rect.top = std::min(top, bottom);
    rect.bottom = std::max(top, bottom);
    return true;
}

// ---- Calculation ---------------------------------------------------------------------

bool KTable::CompileAll() {
    KTblSheet* const shown = m_current;
    try {
        for (const auto& sheet : m_sheets) {
            // Names and addresses are looked up on the current sheet, so it moves along with the
            // loop; both ways out put the shown sheet back.
            m_current = sheet.get();
            for (int row_idx = 0; row_idx < sheet->GetRowCount(); ++row_idx) {
                sheet->GetTblRow(row_idx)->ForEachCell([&](KTblCell& cell) {
                    if (!cell.GetCellName().IsEmpty()) {
                        // Names of the whole sheet go in before its first formula is compiled, so
                        // a formula may name a cell further down.
                        AddSymbol(&cell);
                    }
                });
            }
            for (int row_idx = 0; row_idx < sheet->GetRowCount(); ++row_idx) {
                sheet->GetTblRow(row_idx)->ForEachCell([&](KTblCell& cell) {
                    if (cell.HasFormula()) {
                        AddDependency(nullptr, &cell);
                        // The result is not looked at: a formula that does not compile leaves the
                        // others to go on, while an exception ends the whole pass.
                        cell.Compile(nullptr, /*remove_dependencies=*/false);
                    }
                });
            }
            for (int row_idx = 0; row_idx < sheet->GetRowCount(); ++row_idx) {
                sheet->GetTblRow(row_idx)->ForEachCell([](KTblCell& cell) {
                    // Values that came with the workbook do not count as typed by the user, so
                    // they do not get the edited colour.
                    cell.Value().SetFlags(static_cast<std::uint16_t>(cell.Value().GetFlags() & ~kValueEdited));
                });
            }
        }
        m_current = shown;
        // Keeps a second CompileAll from subscribing the same handler again.
        if (!m_calc_events.IsSubscribed()) {
            m_context->SubscribeCalcEvents(&m_calc_events, /*subscribe=*/true);
        }
        return true;
    } catch (const KException& exception) {
        m_current = shown;
        ReportError(exception.message);
        return false;
    }
}

bool KTable::RecalculateAll() {
    return Recalculate(nullptr, kRecalcAll);
}

bool KTable::OnCalcEvent(const CALC_EVENT& event) {
    if (event.phase == 0) {
        m_calculating = true;
        return false;
    }
    m_calculating = false;
    m_options &= ~kTableValueChanged;
    if ((m_options & kTableRowsToggled) != 0) {
        // Cleared before the event goes out, so a listener that recalculates does not set off the
        // same notice again. However many rows were toggled, one event is sent, with -1 for row
        // and column.
        m_options &= ~kTableRowsToggled;
        KVIEW_CHANGE_EVENT change;
        change.sender = this;
        change.row = -1;
        change.column = -1;
        change.code = kViewRowsToggled;
        Fire(change);
    }
    return false;
}

void KTable::NotifyCellChanged(int row, int column) {
    KVIEW_CHANGE_EVENT change;
    change.sender = this;
    change.row = row;
    change.column = column;
    change.code = kViewCellChanged;
    Fire(change);
}

// ---- Editing and view ------------------------------------------------------------------

bool KTable::OnCellAction(int kind, int row, int column) {
    constexpr int kActionPress = 2;
    const KTblCell* cell = GetCell(row, column);
    // Pressing a button cell is sent as a cell change though its value is the same, which lets
    // listeners react to the press.
    if (kind == kActionPress && cell != nullptr && cell->GetFormat() != nullptr &&
        cell->GetFormat()->GetEditor() == ECellEditor::Button) {
        NotifyCellChanged(row, column);
    }
    return false;
}

CString KTable::AdjustEditText(int row, int column, const char16_t* text) const {
    CString adjusted(text);
    const KTblCell* cell = GetCell(row, column);
    // In a percent cell, "12" becomes "12%", while "12%" and text that is no number stay as typed.
    if (cell == nullptr || cell->GetFormat() == nullptr || (cell->GetFormat()->number_format & kNumberPercent) == 0 ||
        adjusted.Find(u'%') >= 0) {
        return adjusted;
    }
    double number = 0;
    if (ParseNumberText(adjusted.GetString(), number)) {
        adjusted += u'%';
    }
    return adjusted;
}

const char16_t* KTable::GetToolTipText(int, int) const {
    return u"";
}

bool KTable::ApplyViewChange(const KGuiEvent& event) {
    constexpr int kColumnSized = 9;
    constexpr int kRowSized = 11;
    if (m_current == nullptr) {
        return false;
    }
    if (event.code == kColumnSized) {
        // The column comes from extra when that is not negative, and from item otherwise.
        const int column = event.extra >= 0 ? event.extra : event.item;
        auto& columns = m_current->Columns();
        if (column < 0 || column >= static_cast<int>(columns.size())) {
            return false;
        }
        STblColumn& record = columns[static_cast<std::size_t>(column)];
        const DWORD width = static_cast<DWORD>(std::clamp(event.sub_item, 0, static_cast<int>(STblColumn::kWidthMask)));
        // Only the width bits are replaced, so a hidden column stays hidden when it is resized.
        record.width = (record.width & ~STblColumn::kWidthMask) | width;
        return true;
    }
    if (event.code == kRowSized) {
        KTblRow* row = m_current->GetTblRow(event.item);
        if (row == nullptr) {
            return false;
        }
        row->SetHeight(event.sub_item);
        return true;
    }
    return false;
}

// ---- IGridData ------------------------------------------------------------------------------

int KTable::GetRowCount() const {
    return m_current == nullptr ? 0 : m_current->GetRowCount();
}

int KTable::GetColumnCount() const {
    return m_current == nullptr ? 0 : static_cast<int>(m_current->Columns().size());
}

const char16_t* KTable::GetColumnTitle(int column, SCellFormat&) {
    m_text.Empty();
    if ((m_options & kTableLetterTitles) == 0 || column < 0) {
        return m_text.GetString();
    }
    // Captions take the place of the letters, but only together with the letter option tested
    // above; columns past the last record fall through to letters.
    if ((m_options & kTableCaptionTitles) != 0 && m_current != nullptr &&
        column < static_cast<int>(m_current->Columns().size())) {
        m_text = m_current->Columns()[static_cast<std::size_t>(column)].caption;
        return m_text.GetString();
    }
    // Spreadsheet numbering: A..Z, then AA (26) .. AZ, BA (52) ...
    if (column >= kLetters) {
        m_text += static_cast<char16_t>(u'A' + column / kLetters - 1);
    }
    m_text += static_cast<char16_t>(u'A' + column % kLetters);
    return m_text.GetString();
}

// Besides the text, this may change the format passed in: the colour of a negative number, and
// right alignment for numbers and dates that have none set. Text and errors return early and keep
// their alignment.
void FormatKValueText(CString& text, const KValue& value, SCellFormat& format) {
    text.Empty();
    if (value.IsNull()) {
        return;
    }
    KValueText buffer;
    switch (value.GetType()) {
    case kValueText:
    case kValueError:
        text = value.String();
        return;
    case kValueNumber:
        if (format.negative_color != kDefaultColor && value.Double() < 0) {
            format.text_color = format.negative_color;
        }
        FormatNumberText(buffer, value.Double(), &format, /*use_format=*/true);
        break;
    case kValueDate:
        FormatOleDateText(buffer, value.Double(), &format, /*use_format=*/true);
        break;
    default:
        return;
    }
    text = buffer.GetText();
    if ((format.flags & kCellHorzAlignSet) == 0) {
        format.SetHorzAlign(kCellAlignRight);
    }
}

const char16_t* KTable::GetCellText(int row, int column, SCellFormat& format) {
    m_text.Empty();
    const KTblRow* line = m_current == nullptr ? nullptr : m_current->GetTblRow(row);
    if (line == nullptr) {
        return m_text.GetString();
    }
    // Formats are merged from the widest to the narrowest: table, sheet, column, row, cell. Keep
    // this order, since each merge works on the result of those before it.
    format.Merge(m_default_format);
    if (m_current->GetStyle() != nullptr) {
        format.Merge(*m_current->GetStyle());
    }
    if (column >= 0 && column < static_cast<int>(m_current->Columns().size()) &&
        m_current->Columns()[static_cast<std::size_t>(column)].format != nullptr) {
        format.Merge(*m_current->Columns()[static_cast<std::size_t>(column)].format);
    }
    if (line->GetFormat() != nullptr) {
        format.Merge(*line->GetFormat());
    }
    const KTblCell* cell = line->GetCell(column);
    // An empty place has no text but has its format by now, so blank cells still show sheet,
    // column and row styling.
    if (cell == nullptr) {
        return m_text.GetString();
    }
    // Cells made by typing point to the table default, which was merged first. Merging it again
    // here would put it after the column and row formats.
    if (cell->GetFormat() != nullptr && cell->GetFormat() != &m_default_format) {
        format.Merge(*cell->GetFormat());
    }
    const KValue& value = cell->GetDisplayValue();
    if ((m_options & kTableShowFormulas) != 0) {
        if (cell->HasFormula()) {
            m_text = cell->GetFormula();
            format.SetHorzAlign(kCellAlignLeft);
        } else if (!value.IsNull() && (value.GetType() & kValueNumericBit) != 0) {
            KValueText buffer;
            if (value.GetType() == kValueDate) {
                FormatOleDateText(buffer, value.Double(), &format, /*use_format=*/true);
            } else {
                FormatNumberText(buffer, value.Double(), &format, /*use_format=*/true);
            }
            m_text = buffer.GetText();
        } else if (!value.IsNull() && (value.GetType() & kValueHasTextBit) != 0) {
            m_text = value.String();
        }
        // A named cell shows its name behind the content, for example "=A1 {Total}".
        if (!cell->GetCellName().IsEmpty()) {
            m_text += u" {";
            m_text += cell->GetCellName();
            m_text += u"}";
        }
    } else {
        FormatKValueText(m_text, value, format);
    }
    // Comes after all formatting, so the dirty colour also replaces the colour of a negative
    // number.
    if ((m_options & kTableShowDirty) != 0 && cell->IsDirty()) {
        format.text_color = kDirtyTextColor;
    }
    // Asks the cell's own value and not the displayed one, which may belong to a cell in another
    // row.
    if ((m_options & kTableShowEdited) != 0 && (cell->GetCellValue().GetFlags() & kValueEdited) != 0) {
        format.back_color = kEditedBackColor;
    }
    return m_text.GetString();
}

bool KTable::GetMergedRange(int row, int column, SCellRect& range) const {
    range = SCellRect{};
    const KTblCell* cell = GetCell(row, column);
    // A negative index means the cell is not merged. The upper test guards against an index with
    // no block behind it; the range is already reset when false is returned.
    if (cell == nullptr || cell->GetMergedIndex() < 0 ||
        cell->GetMergedIndex() >= static_cast<int>(m_current->MergedBlocks().size())) {
        return false;
    }
    range = m_current->MergedBlocks()[static_cast<std::size_t>(cell->GetMergedIndex())];
    return true;
}

int KTable::GetColumnWidth(int column) const {
    if (m_current == nullptr || column < 0 || column >= static_cast<int>(m_current->Columns().size())) {
        return 0;
    }
    const STblColumn& record = m_current->Columns()[static_cast<std::size_t>(column)];
    if ((record.width & STblColumn::kHidden) != 0) {
        return 0;
    }
    const int width = static_cast<int>(record.width & STblColumn::kWidthMask);
    // A stored width of 0 stands for the sheet default. Zoom is a percentage applied in whole
    // pixels: 80 at 150 gives 120, and 25 at 50 gives 12.
    return (width != 0 ? width : m_current->GetDefaultColumnWidth()) * m_zoom / 100;
}

int KTable::GetRowHeight(int row, int default_height) const {
    const KTblRow* line = m_current == nullptr ? nullptr : m_current->GetTblRow(row);
    // Rows outside the sheet get the caller's height without zoom.
    if (line == nullptr) {
        return default_height;
    }
    if (line->IsHidden()) {
        return 0;
    }
    // Goes by the set bit and not by the number, so a row given the height 0 has it, unlike a
    // column of width 0.
    return (line->HasHeight() ? line->GetHeight() : m_current->GetDefaultRowHeight()) * m_zoom / 100;
}

// ---- ICellEditHandler ------------------------------------------------------------------------

bool KTable::CanEditCell(CGridWnd*, int row, int column) {
    if (m_current == nullptr || m_current->GetTblRow(row) == nullptr) {
        return false;
    }
    if (!m_current->IsProtected()) {
        return true;
    }
    const KTblCell* cell = GetCell(row, column);
    // On a protected sheet a place without a cell, or a cell without a format, cannot be edited,
    // because permission is a flag in the cell's format.
    return cell != nullptr && cell->GetFormat() != nullptr && (cell->GetFormat()->flags & kCellUnprotected) != 0;
}

const char16_t* KTable::GetCellEditText(CGridWnd*, int row, int column) {
    m_text.Empty();
    const KTblCell* cell = GetCell(row, column);
    if (cell == nullptr) {
        return m_text.GetString();
    }
    // A formula that yields a reference is edited through the value it points to, so the user sees
    // that value and not the formula.
    const bool holds_reference = cell->GetCellValue().GetType() == kValueRef && !cell->GetCellValue().IsNull();
    if (cell->HasFormula() && !holds_reference) {
        m_text = cell->GetFormula();
        return m_text.GetString();
    }
    const KValue& value = cell->GetDisplayValue();
    if (value.IsNull()) {
        return m_text.GetString();
    }
    // The shortest exact digits, so taking the edit back stores the same
    // value; a date in the numeric form the edit reads back.
    KValueText buffer;
    if (value.GetType() == kValueNumber) {
        FormatNumberText(buffer, value.Double(), cell->GetFormat(), /*use_format=*/false);
        m_text = buffer.GetText();
    } else if (value.GetType() == kValueDate) {
        FormatOleDateText(buffer, value.Double(), cell->GetFormat(), /*use_format=*/false);
        m_text = buffer.GetText();
    } else if ((value.GetType() & kValueHasTextBit) != 0) {
        m_text = value.String();
    }
    return m_text.GetString();
}

bool KTable::SetCellText(CGridWnd*, int row, int column, const char16_t* text) {
    KTblRow* line = m_current == nullptr ? nullptr : m_current->GetTblRow(row);
    if (line == nullptr || column < 0 || column >= kMaxSheetColumns) {
        return false;
    }
    // Null counts as empty text, and empty text clears the cell. Blanks are trimmed first, so "
    // =A1" is still a formula.
    const CString typed(TrimBlanksView(text == nullptr ? u"" : text));
    KTblCell* cell = line->CreateCell(column, &m_default_format);
    if (typed.GetLength() > 0 && typed.GetString()[0] == u'=') {
        cell->SetFormula(typed);
        // The cell is entered in the graph before it is compiled, as CompileAll does.
        AddDependency(nullptr, cell);
        CString error;
        if (!cell->Compile(&error, /*remove_dependencies=*/true)) {
            // The formula stays, so the user can mend it; the cell and the
            // cells reading it show its error value meanwhile.
            ReportError(error);
            cell->Update(/*force=*/false);
            // With manual recalculation the readers are only marked dirty and keep their old
            // values. False is returned although the formula is stored.
            Recalculate(cell, (m_options & kTableManualRecalc) != 0 ? kRecalcMarkOnly : kRecalcChanged);
            return false;
        }
        cell->Update(/*force=*/false);
    } else {
        KValue value;
        double number = 0;
        // Number is tried before date and date before text, so "12" is stored as a number. A
        // negative result from the date parser means the text is no date.
        if (typed.IsEmpty()) {
            value.SetNull();
        } else if (ParseNumberText(typed.GetString(), number)) {
            value.SetNumber(number);
        } else if (const double date = ParseDateTimeText(typed.GetString(), EDateTextKind::Numeric); date >= 0) {
            value.SetDate(date);
        } else {
            value.SetText(typed.GetString());
        }
        // A value typed over a formula or over a row reference replaces
        // them: the formula and what it read go, the value stays.
        const bool holds_reference = cell->GetCellValue().GetType() == kValueRef;
        if (cell->HasFormula() || holds_reference) {
            cell->SetFormula(CString());
            // With the formula now empty, Compile drops the code and the links to what it read.
            // This has to come before SetValue, or the old links would still tie the cell to its
            // former inputs.
            cell->Compile(nullptr, /*remove_dependencies=*/true);
        }
        const std::uint16_t kept = cell->GetCellValue().GetFlags() & kValueKept;
        // Flags under the kept mask survive the new value. The changed flag is what Evaluate looks
        // for on the target of a reference, so cells that refer here see the edit.
        value.SetFlags(static_cast<std::uint16_t>(value.GetFlags() | kept | kValueChanged));
        cell->SetValue(value);
    }
    Recalculate(cell, (m_options & kTableManualRecalc) != 0 ? kRecalcMarkOnly : kRecalcChanged);
    // Set after the recalculation, on whatever value that left in the cell.
    cell->Value().SetFlags(static_cast<std::uint16_t>(cell->Value().GetFlags() | kValueEdited));
    // True is still returned below: the formula was accepted, and the cycle is told through the
    // error message, which names a cell such as B1 for row 0, column 1.
    if (m_context->IsInCycle(cell)) {
        // The formula stays, so the user can break the cycle; its cells show
        // the cycle error meanwhile, and every other cell goes on computing.
        CString message(u"Circular reference: the cell at ");
        message += CellAddress(row, column);
        message += u" reads its own value through other cells.";
        ReportError(message);
    }
    return true;
}

CString SheetCellAddress(int row, int column) {
    return CellAddress(row, column);
}

// ---- IxContext ---------------------------------------------------------------------------------

IRange* KTable::ResolveName(const char16_t* name) {
    // A named range hides a name of the same spelling in the context.
    if (KNamedRange* range = FindNamedRange(name); range != nullptr) {
        return range;
    }
    return m_context->ResolveName(name);
}

bool KTable::AddSymbol(IDANode* symbol) {
    return m_context->AddSymbol(symbol);
}

IDANode* KTable::FindSymbol(const char16_t* name, IDANode* node) {
    // Three places are tried in turn: named ranges, symbols of the context, then the text as a
    // cell address. A range or cell with a name that looks like an address therefore hides that
    // address.
    if (KNamedRange* range = FindNamedRange(name); range != nullptr) {
        return range;
    }
    if (IDANode* symbol = m_context->FindSymbol(name, node); symbol != nullptr) {
        return symbol;
    }
    // Addresses are tried only on behalf of a node; a plain lookup without one ends with the
    // names.
    if (node == nullptr) {
        return nullptr;
    }
    const auto* cell = dynamic_cast<const KTblCell*>(node);
    // Relative R1C1 parts count from the cell that reads: "RC[-1]" in column 3 is column 2. Other
    // nodes count from the first cell of the sheet.
    return cell != nullptr ? ResolveCellName(name, cell->GetRow(), cell->GetColumn()) : ResolveCellName(name, 0, 0);
}

bool KTable::RemoveSymbol(IDANode* symbol) {
    return m_context->RemoveSymbol(symbol);
}

IDANode* KTable::ResolveReference(IRange* range, const char16_t* column, IDANode* node, int flag) {
    if (const SRangeEntry* entry = FindRangeEntry(range); entry != nullptr) {
        // For a range of this table the reader is tied to the range as a whole, whichever column
        // it asked for, and the range itself is returned. Other ranges are left to the context.
        AddDependency(entry->range.get(), node);
        return entry->range.get();
    }
    return m_context->ResolveReference(range, column, node, flag);
}

bool KTable::AddDependency(IDANode* symbol, IDANode* reader) {
    return m_context->AddDependency(symbol, reader);
}

void KTable::RemoveDependencies(IDANode* node, bool remove) {
    m_context->RemoveDependencies(node, remove);
}

bool KTable::Recalculate(IDANode* node, int mode) {
    return m_context->Recalculate(node, mode);
}

void KTable::SubscribeCalcEvents(IDelegator<CALC_EVENT>*, bool) {
}

const char16_t* KTable::GetMacroText(const char16_t*) {
    return nullptr;
}

const SCellFormat* KTable::FindStyle(const char16_t*) {
    return nullptr;
}

IDANode* KTable::FindTable(const char16_t* name) {
    // Goes straight to the context, past the table's own named ranges and cell addresses.
    return m_context->FindSymbol(name, nullptr);
}
