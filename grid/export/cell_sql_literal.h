#pragma once
// The SQL literal of one result cell, for every statement the program
// generates from result rows (INSERT scripts, the statements of the result
// grid's Generate SQL menu, edits written back to the table).
//
// A literal must name the stored value exactly, whatever the grid shows: a
// WHERE clause built from a rounded display text would name another row, or
// none. So floating values are written with the shortest digits that read
// back as the same double, with '.' as the point, never with the column's
// display decimals or the program's decimal separator; integers and numbers
// kept as text use '.' too. Infinities, NaN and -0 (of doubles; infinities and NaN
// of numbers kept as text too) take the dialect's literal
// (CSQLScriptor::AppendSpecialDoubleLiteral). NULL is NULL; date-times are the
// dialect's date-time literals; texts are quoted in the dialect's string
// literal form (dialects/string_literal.h).

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "dialects/sql_scriptor.h"
#include "foundation/sql_types.h"
#include "platform/core/c_string.h"

class SDBDataSet;

// What a column's literals need, worked out once for the column so that a
// writer of many rows looks nothing up again per cell.
struct SColumnSqlLiteral {
    int column = 0;
    DSV_TYPE type = DSV_TEXT;
    bool plain_text = false;        // written from the stored text, quoted
    SStringLiteralForm text_form;   // how texts are quoted (the dialect's, read once)
    bool timestamp = false;         // a date-time with a significant fraction
    bool is_unsigned = false;       // integers read as unsigned
    int date_style = -1;            // the dialect's date-time literal style (-1: its default)
    KDateTimeLiteralForm date_form; // date-times: the style's pictures, read once
};

SColumnSqlLiteral PrepareColumnSqlLiteral(CSQLScriptor& dialect, const SDBDataSet& data_set, int column,
                                          int date_style = -1);

// The text of many statements, written in place: a writer asks for room for
// what it is about to write and writes through the pointer, so that a
// literal is neither built apart nor measured again to be copied. The
// units are kept when the text is emptied, so a batch of rows is
// allocated once per export.
class KSqlTextBuffer {
public:
    // Room for `count` more units after the text (and its terminator); the
    // pointer is good until the next call that grows the text.
    char16_t* Reserve(std::size_t count) {
        if (m_used + count + 1 > m_units.size()) {
            Grow(count);
        }
        return m_units.data() + m_used;
    }
    // The text now ends at `end`, a pointer from the last Reserve.
    void SetEnd(const char16_t* end) {
        m_used = static_cast<std::size_t>(end - m_units.data());
    }
    void Append(std::u16string_view text) {
        char16_t* out = Reserve(text.size());
        std::copy(text.begin(), text.end(), out);
        m_used += text.size();
    }
    std::size_t GetLength() const {
        return m_used;
    }
    bool IsEmpty() const {
        return m_used == 0;
    }
    // The text, whole (a literal of a dialect that writes a NUL as it is
    // holds one); good until the text next grows.
    std::u16string_view View() const {
        return std::u16string_view(m_units.data(), m_used);
    }
    // The text, NUL-terminated; good until the text next grows.
    const char16_t* GetText() {
        Reserve(0)[0] = u'\0';
        return m_units.data();
    }
    void Clear() {
        m_used = 0;
    }
    // A text the literals of other value kinds are built in first.
    CString& Scratch() {
        return m_scratch;
    }

private:
    void Grow(std::size_t count);

    std::vector<char16_t> m_units;
    std::size_t m_used = 0;
    CString m_scratch;
};

// Appends the literal of the cell in `row` of the prepared column to `out`;
// nothing is allocated beyond the room `out` grows by.
void AppendColumnSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, const SColumnSqlLiteral& column,
                            CString& out);
void AppendColumnSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, const SColumnSqlLiteral& column,
                            KSqlTextBuffer& out);

// Appends the literal of the cell to `out`. `date_style` is the dialect's
// date-time literal style (-1: the dialect's default).
void AppendCellSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, int column, CString& out,
                          int date_style = -1);
