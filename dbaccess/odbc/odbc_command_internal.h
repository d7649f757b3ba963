#pragma once
// What the three files of CODBCDynamic share (odbc_command.cpp,
// odbc_command_rows.cpp, odbc_command_parameters.cpp).

#include <vector>

#include "platform/core/c_string.h"

namespace odbc_command_detail {

// Rows of one rowset at most (see CODBCDynamic::ChooseBinding).
inline constexpr int kMostRowsetRows = 512;

// The text split at every separator; empty pieces are kept.
std::vector<CString> SplitAt(const CString& text, char16_t separator);

} // namespace odbc_command_detail
