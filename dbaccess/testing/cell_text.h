#pragma once
// A result set's cell as text for test expectations, "<null>" for NULL, so
// that a NULL and an empty text differ in a failure message.

#include <string>
#include <string_view>

#include "dbaccess/data_set.h"
#include "platform/core/text_convert.h"

inline std::string CellText(SDBDataSet& data_set, int row, int column) {
    return data_set.IsNull(row, column) ? "<null>"
                                        : Utf16ToUtf8(std::u16string_view(data_set.GetValueText(row, column)));
}
