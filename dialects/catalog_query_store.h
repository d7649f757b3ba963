#pragma once
// The catalog query templates: every dialect family's catalog questions are
// numbered query texts in a template file, an embedded text resource. The
// files are parsed once into one store sorted by key (DBMS code * 1000000 +
// query number); a dialect finds a query by its code and number.
//
// Template file format (lines end with LF or CR LF):
//
//   .4 ODBC                 a "." line: the DBMS code of the blocks after it
//   {10                     a "{" line opens query block 10 (text after the
//   =SQLTables (...)        digits is ignored); the query text is every line
//   }                       up to the next line that begins with "}", with
//                           its line breaks (also the one before the "}")
//   # ...                   a line beginning with "#" outside a block, or
//                           from the second line of a block on, ends the file
//
// Between blocks any other line is ignored. Inside a block only "}" and "#"
// at the start of a line are markers, so a query may hold lines beginning
// with "{" (ODBC escapes) or "."; its first line is never a marker.
//
// Texts are parsed in place: the store keeps the converted text of each file
// and points into it, so no query text is copied. A parsed store is read-only;
// the process-wide store is built once, on first use, from the embedded
// resources, and any thread may then read it without a lock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/c_string.h"

// One stored query.
struct SCatalogQueryEntry {
    std::int32_t key;     // DBMS code * kCatalogQueryKeyFactor + query number
    const char16_t* text; // NUL-terminated, inside the store's converted text
};

inline constexpr std::int32_t kCatalogQueryKeyFactor = 1000000;
// The largest DBMS code whose keys fit an int32.
inline constexpr std::int32_t kCatalogMaxDbmsCode = 2146;

// One complaint about a template file: where and what.
struct SCatalogParseError {
    int line = 0; // 1-based line of the file
    CString message;
};

// What parsing one file did. Errors never stop the parse: the well-formed
// blocks are stored and each fault is listed.
struct SCatalogParseResult {
    int blocks = 0; // blocks added to the store
    std::vector<SCatalogParseError> errors;

    bool Ok() const {
        return errors.empty();
    }
    // "name, line N: message" per error, joined with line feeds ("" when none).
    CString Describe(const char16_t* file_name) const;
};

class KCatalogQueryStore {
public:
    KCatalogQueryStore() = default;
    KCatalogQueryStore(const KCatalogQueryStore&) = delete;
    KCatalogQueryStore& operator=(const KCatalogQueryStore&) = delete;
    KCatalogQueryStore(KCatalogQueryStore&&) = default;
    KCatalogQueryStore& operator=(KCatalogQueryStore&&) = default;

    // Adds the blocks of one template file and keeps the store sorted. Faults
    // are reported in the result: a "{" line without a number, a block before
    // any valid "." line, a "." line without a valid code, a number too large
    // for a key, a "}" line outside a block, a block still open when the file
    // ends (dropped), and a key stored before (the first one stays).
    SCatalogParseResult Parse(std::u16string text);
    // UTF-8 (or plain ASCII) template text; invalid bytes become U+FFFD.
    SCatalogParseResult ParseUtf8(std::string_view text);

    // The query text of that code and number, or null.
    const char16_t* Find(int dbms_code, int query_number) const;
    const std::vector<SCatalogQueryEntry>& GetEntries() const {
        return m_entries;
    }
    bool IsEmpty() const {
        return m_entries.empty();
    }

private:
    std::vector<std::unique_ptr<char16_t[]>> m_texts; // converted files; entries point into them
    std::vector<SCatalogQueryEntry> m_entries;        // sorted by key, keys unique
};

// ---- The process-wide store ------------------------------------------------------------------------

// The template resources, in the order they are parsed: {resource id, DBMS
// code}. A resource the program does not embed is skipped.
struct SCatalogTemplateResource {
    int resource_id;
    int dbms_code;
};
inline constexpr int kCatalogTemplateCount = 12;
extern const SCatalogTemplateResource CATALOG_TEMPLATE_RESOURCES[kCatalogTemplateCount];

// Builds the process-wide store from the embedded templates on the first call
// (thread-safe) and returns what the parse reported, once per resource that
// had faults; later calls return the same list. Start-up calls it to log the
// faults; every reader calls it implicitly.
const std::vector<CString>& LoadCatalogQueryTemplates();
const KCatalogQueryStore& GetCatalogQueryStore();

// The process-wide store's query of that code and number, or null.
const char16_t* GetCatalogQueryText(int dbms_code, int query_number);

// Query numbers every dialect answers without a template block, searched when
// its template has none of that number. A row with number 0 ends the list.
struct SBuiltinQuery {
    std::int32_t number;
    const char16_t* text;
};
inline constexpr std::int32_t QUERY_BEGIN_TRANSACTION = 1000;
inline constexpr std::int32_t QUERY_COMMIT = 1001;
inline constexpr std::int32_t QUERY_ROLLBACK = 1002;
inline constexpr std::int32_t QUERY_NO_ROWS = 1003;
extern const SBuiltinQuery BUILTIN_QUERIES[5];
// The built-in text of a number, or null (0 and unknown numbers).
const char16_t* FindBuiltinQuery(int query_number);
