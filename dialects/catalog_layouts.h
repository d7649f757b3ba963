#pragma once
// The fixed result layouts of catalog operations (catalog_operations.h), for
// the dialects' readers that build a result in code: each clears nothing and
// appends its columns, named by their numbers, to a set without rows.

class CString;
class SDBDataSet;

// 17 columns: 0, 1 text; 2, 3 int; 4 to 9 text; 10 int; 11 to 13 text;
// 14 int; 15 text; 16 int.
void AddColumnDescriptionLayout(SDBDataSet& data_set);
// 6 columns: 0 to 4 text, 5 int.
void AddPermissionLayout(SDBDataSet& data_set);
// 12 columns: 0 to 2 text, then three groups of (text, text, int).
void AddIndexLayout(SDBDataSet& data_set);
// The row-identifying columns of a key: empties the set, gives it one text
// column and a row for each name of the comma-separated list, " DESC" taken
// out.
void SetKeyColumnRows(SDBDataSet& data_set, const CString& columns);
