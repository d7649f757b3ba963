/*
 * Turns query cells into values by the conversion a map entry names. CellFlag settles the
 * yes-or-no conversions, and CellNumber and CellText hand those to it before they treat the rest
 * as a number or a text, so a flag means the same whatever its target. ReadLayoutRows applies them
 * to a table of cells to fill a data set, and the record templates in the header call the same
 * three functions.
 */
#include "dialects/catalog/catalog_row_map.h"

#include "dbaccess/data_set.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/sql_scriptor.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace catalog_rows {

namespace {

bool IsFlag(EConvert convert) {
    switch (convert) {
    case EConvert::Letter:
    case EConvert::Equals:
    case EConvert::EqualsAnyCase:
    case EConvert::Mark:
    case EConvert::Positive:
    case EConvert::NotNull:
    case EConvert::Present:
        return true;
    default:
        return false;
    }
}

// Number is included here, so ReadLayoutRows has to set it apart to have it stored as text.
bool IsNumber(EConvert convert) {
    return convert == EConvert::Integer || convert == EConvert::Number || IsFlag(convert);
}

} // namespace

bool CellFlag(CDbCommand& command, int column, EConvert convert, const char16_t* match) {
    switch (convert) {
    case EConvert::Positive:
        return catalog_values::WholeNumber(command, column, 0) > 0;
    case EConvert::NotNull:
        return !command.IsNull(column);
    // Compares column numbers without reading the cell, since the column may not exist: column 7
    // of a five-column result gives false.
    case EConvert::Present:
        return column <= command.GetColumnCount();
    default:
        break;
    }
    const CString text = catalog_values::Text(command, column);
    switch (convert) {
    case EConvert::Letter:
        // An empty text or an empty `match` gives false, which also keeps the [0] accesses on real
        // characters.
        return !text.IsEmpty() && !IsEmptyText(match) && ToUpperChar(text[0]) == ToUpperChar(match[0]);
    case EConvert::Equals:
        return text.View() == std::u16string_view(TextOrEmpty(match));
    case EConvert::EqualsAnyCase:
        return EqualsNoCase(text, TextOrEmpty(match));
    case EConvert::Mark:
        // Only the first character counts: "0" and "01" give false, "1" and even "N" give true.
        return !text.IsEmpty() && text[0] != u'0';
    default:
        // Reached by conversions that are not flags, such as a bool field left at the default
        // Text. Any text that is not empty is then true, "0" included.
        return !text.IsEmpty();
    }
}

double CellNumber(CDbCommand& command, int column, EConvert convert, double fallback, const char16_t* match) {
    if (IsFlag(convert)) {
        return CellFlag(command, column, convert, match) ? 1 : 0;
    }
    if (convert == EConvert::Integer) {
        return catalog_values::WholeNumber(command, column, static_cast<std::int32_t>(fallback));
    }
    return catalog_values::Number(command, column, fallback);
}

CString CellText(CDbCommand& command, int column, EConvert convert, const char16_t* match, CSQLScriptor* dialect) {
    if (IsFlag(convert)) {
        // False is the empty string and not "0", so a test for emptiness on the result works as a
        // test of the flag.
        return CString(CellFlag(command, column, convert, match) ? u"1" : u"");
    }
    CString text = catalog_values::Text(command, column);
    switch (convert) {
    case EConvert::Trimmed:
        text.Trim();
        break;
    case EConvert::Keyword:
        text = InKeywordCase(text);
        break;
    case EConvert::Name:
        // Without a dialect the name stays as it was read, unquoted.
        if (dialect != nullptr) {
            text = dialect->QuoteIdentifier(text.View(), u'\0');
        }
        break;
    default:
        break;
    }
    return text;
}

bool ReadLayoutRows(CDbCommand& command, std::span<const SCell> map, SDBDataSet& data_set, CSQLScriptor* dialect,
                    bool trim) {
    while (command.FetchRow(trim)) {
        const int row = data_set.AddRow();
        for (const SCell& cell : map) {
            // Column 0 never touches the command: real columns start at 1, which leaves 0 free to
            // mark a constant.
            if (cell.column == 0) {
                if (cell.convert == EConvert::Integer) {
                    data_set.SetInt(row, cell.layout, cell.fallback);
                } else {
                    const CString text(TextOrEmpty(cell.match));
                    data_set.SetText(row, cell.layout, cell.convert == EConvert::Keyword ? InKeywordCase(text) : text);
                }
            } else if (IsNumber(cell.convert) && cell.convert != EConvert::Number) {
                data_set.SetInt(row, cell.layout,
                                static_cast<std::int32_t>(
                                    CellNumber(command, cell.column, cell.convert, cell.fallback, cell.match)));
            } else {
                data_set.SetText(row, cell.layout, CellText(command, cell.column, cell.convert, cell.match, dialect));
            }
        }
    }
    return true;
}

} // namespace catalog_rows
