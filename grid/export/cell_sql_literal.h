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
// kept as text use '.' too. NULL is NULL; date-times are the dialect's
// date-time literals; texts are quoted with the quote doubled (and
// backslashes doubled for dialects whose servers read them as escapes).

#include "foundation/sql_types.h"
#include "platform/core/c_string.h"

class CSQLScriptor;
class SDBDataSet;

// What a column's literals need, worked out once for the column so that a
// writer of many rows looks nothing up again per cell.
struct SColumnSqlLiteral {
    int column = 0;
    DSV_TYPE type = DSV_TEXT;
    bool plain_text = false;  // written from the stored text, quoted
    bool backslashes = false; // backslashes doubled in texts
    bool timestamp = false;   // a date-time with a significant fraction
    int date_style = -1;      // the dialect's date-time literal style (-1: its default)
};

SColumnSqlLiteral PrepareColumnSqlLiteral(const CSQLScriptor& dialect, const SDBDataSet& data_set, int column,
                                          int date_style = -1);

// Appends the literal of the cell in `row` of the prepared column to `out`;
// nothing is allocated beyond the room `out` grows by.
void AppendColumnSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, const SColumnSqlLiteral& column,
                            CString& out);

// Appends the literal of the cell to `out`. `date_style` is the dialect's
// date-time literal style (-1: the dialect's default).
void AppendCellSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, int column, CString& out,
                          int date_style = -1);
