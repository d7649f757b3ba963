#pragma once
// Numeric ids and type names of the program's embedded resources. Each id
// here has a line in resources.manifest ("TYPE ID path"), and code finds the
// resource with FindResource(type, id) from platform/core/resources.h.

// Language texts: UTF-8 files of "key = text" lines.
inline constexpr char kResourceTypeLanguage[] = "LANG";
inline constexpr int IDR_LANG_ENGLISH = 373; // the built-in English text

// Cell styles: an XML document whose root holds one Styles element of
// spreadsheet Style elements (read by grid/format/cell_style_registry).
inline constexpr char kResourceTypeXml[] = "XML";
inline constexpr int IDR_CELL_STYLES = 383; // the built-in cell styles

// Catalog query templates: UTF-8 files of numbered query blocks, one per
// dialect family (read by dialects/catalog_query_store).
inline constexpr char kResourceTypeSql[] = "SQL";
inline constexpr int IDR_CATALOG_ODBC = 378; // the generic ODBC dialect's queries (DBMS code 4)
