#pragma once
// Row maps: a catalog reader stated as data. A catalog query's rows reach the
// common layouts (catalog_layouts.h) or a family's own record through a table
// of rows {query column -> target, conversion}; one engine applies every
// table, so a family writes its column positions once, as data, and code only
// for what the rows mean together (grouping a key's columns, a column's
// script text).
//
// Query columns count from 1, as the command numbers them. A cell the result
// does not have (an older server answers with fewer columns) is read only
// when its row is not `optional`; an optional one keeps its default.

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "dbaccess/db_command.h"
#include "platform/core/c_string.h"

class CSQLScriptor;
class SDBDataSet;

namespace catalog_rows {

// How a query cell becomes its target's value.
enum class EConvert : std::uint8_t {
    Text,          // as the server gives it, a number as its digits; "" for NULL
    Trimmed,       // the text without blanks at either end
    Integer,       // the whole number, clamped to the int range; `fallback` for NULL or no number
    Number,        // the number; `fallback` likewise
    Letter,        // a flag: the text starts with `match`'s letter in either case ("Y" of YES)
    Equals,        // a flag: the text is `match`
    EqualsAnyCase, // a flag: the text is `match` in any letter case
    Mark,          // a flag: the text is not empty and does not start with '0'
    Positive,      // a flag: the whole number is above 0
    Keyword,       // the text in the keyword case the user chose
    Name,          // the text as a name of the dialect, quoted where it must be
    NotNull,       // a flag: the cell holds a value
    Present,       // a flag: the result has the column (with `optional`: an answer of a newer query)
};

// The value of one cell, converted (`dialect` is needed for Name only). The
// flag conversions give 1 or 0 as Number and "1" or "" as Text.
CString CellText(CDbCommand& command, int column, EConvert convert, const char16_t* match, CSQLScriptor* dialect);
double CellNumber(CDbCommand& command, int column, EConvert convert, double fallback, const char16_t* match);
bool CellFlag(CDbCommand& command, int column, EConvert convert, const char16_t* match);

// ---- Into a record -------------------------------------------------------------------------------------------

// One field of a record read from a query cell; the field's type says which
// of the cell's forms it takes (text, whole number, number, flag).
template <class Record> struct SField {
    int column;
    std::variant<CString Record::*, std::int32_t Record::*, double Record::*, bool Record::*> field;
    EConvert convert = EConvert::Text;
    double fallback = 0;
    const char16_t* match = u"";
    bool optional = false;
};

// The current row of the command into `record` as the map says.
template <class Record>
void ReadRecord(CDbCommand& command, std::span<const SField<Record>> map, Record& record,
                CSQLScriptor* dialect = nullptr) {
    const int count = command.GetColumnCount();
    for (const SField<Record>& entry : map) {
        if (entry.optional && entry.column > count) {
            continue;
        }
        std::visit(
            [&](auto member) {
                using Value = std::remove_reference_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, CString>) {
                    record.*member = CellText(command, entry.column, entry.convert, entry.match, dialect);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    record.*member = CellFlag(command, entry.column, entry.convert, entry.match);
                } else {
                    record.*member = static_cast<Value>(
                        CellNumber(command, entry.column, entry.convert, entry.fallback, entry.match));
                }
            },
            entry.field);
    }
}

// Every row of the current result (fetched trimmed unless `trim` is false),
// each into a record that starts as `start` holds it. The cursor is left open.
template <class Record>
std::vector<Record> ReadRecords(CDbCommand& command, std::span<const SField<Record>> map,
                                CSQLScriptor* dialect = nullptr, bool trim = true, const Record& start = Record()) {
    std::vector<Record> records;
    while (command.FetchRow(trim)) {
        ReadRecord(command, map, records.emplace_back(start), dialect);
    }
    return records;
}

// ---- Into a layout -------------------------------------------------------------------------------------------

// One cell of a layout row: a query cell (column from 1) or, with column 0,
// a constant: `match` as text (Text, Keyword) or `fallback` as a number
// (Integer).
struct SCell {
    int column;
    int layout;
    EConvert convert = EConvert::Text;
    const char16_t* match = u"";
    std::int32_t fallback = 0;
};

// Every row of the current result into a new row of `data_set`. Integer,
// Positive and the flags are set as numbers, the other conversions as text.
// The cursor is left open. True.
bool ReadLayoutRows(CDbCommand& command, std::span<const SCell> map, SDBDataSet& data_set,
                    CSQLScriptor* dialect = nullptr, bool trim = true);

} // namespace catalog_rows
