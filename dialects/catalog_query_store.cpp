/*
 * Turns catalog template text into a sorted index of query texts and answers lookups by DBMS code
 * and query number. Parse scans one file into candidate blocks, drops keys already taken, merges
 * the rest into m_entries and keeps the buffer their texts lie in; Find then does a binary search.
 * ProcessStore feeds the embedded templates through ParseUtf8 in table order, so the earlier
 * resource wins when two define the same key. The built-in queries are a separate table with its
 * own lookup, and a store lookup does not fall back to it.
 */
#include "dialects/catalog_query_store.h"

#include <algorithm>
#include <cstring>

#include "platform/core/resources.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"

// The template resources in parse order, one per dialect family. Only those
// the manifest lists are embedded; the others are skipped until they exist.
const SCatalogTemplateResource CATALOG_TEMPLATE_RESOURCES[kCatalogTemplateCount] = {
    {376, 3},              // SQL Server
    {380, 1},              // Sybase ASE
    {381, 7},              // SQL Anywhere and IQ
    {379, 2},              // Oracle
    {374, 6},              // DB2
    {IDR_CATALOG_ODBC, 4}, // generic ODBC
    {377, 5},              // MySQL
    {385, 11},             // PostgreSQL
    {386, 12},             // Informix
    {387, 15},             // Teradata
    {388, 20},             // Hive
    {389, 21},             // Vertica
};

// The zero row must stay last: FindBuiltinQuery has no count and stops only there. A new row also
// needs the array size raised here and in the header.
const SBuiltinQuery BUILTIN_QUERIES[5] = {
    {QUERY_BEGIN_TRANSACTION, u"BEGIN TRANSACTION"},
    {QUERY_COMMIT, u"COMMIT"},
    {QUERY_ROLLBACK, u"ROLLBACK"},
    {QUERY_NO_ROWS, u"SELECT NULL WHERE 1 = 0"},
    {0, nullptr},
};

namespace {

// 999999. One more would spill into the code part of the key: code 4 with number 1000000 gives
// 5000000, which belongs to code 5.
constexpr std::int32_t kMaxQueryNumber = kCatalogQueryKeyFactor - 1;

// The decimal number at text[pos], after optional blanks, or -1 when there
// are no digits or the value passes `max_value`.
std::int32_t ReadNumber(const char16_t* text, std::size_t pos, std::size_t end, std::int32_t max_value,
                        bool& too_large) {
    // Tells the two causes of -1 apart: still false means no digits, true means the value passed
    // the limit.
    too_large = false;
    while (pos < end && (text[pos] == u' ' || text[pos] == u'\t')) {
        ++pos;
    }
    if (pos >= end || text[pos] < u'0' || text[pos] > u'9') {
        return -1;
    }
    std::int64_t value = 0;
    for (; pos < end && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
        value = value * 10 + (text[pos] - u'0');
        // Checked after each digit, so a long run of digits is cut off before the 64-bit value
        // could overflow. Whatever follows the digits is not looked at: "4 ODBC" reads as 4.
        if (value > max_value) {
            too_large = true;
            return -1;
        }
    }
    return static_cast<std::int32_t>(value);
}

// Looks at the key alone, which lets Find search with a probe entry whose text is null.
bool KeyLess(const SCatalogQueryEntry& a, const SCatalogQueryEntry& b) {
    return a.key < b.key;
}

// A block found by the scan, before the duplicate check.
struct SFoundBlock {
    SCatalogQueryEntry entry;
    // The line of the opening "{", which the duplicate messages cite.
    int line;
};

// Splits a key back into its parts: 4000010 becomes "10 of DBMS code 4".
CString BlockName(std::int32_t key) {
    CString name;
    name.Format(u"%d of DBMS code %d", key % kCatalogQueryKeyFactor, key / kCatalogQueryKeyFactor);
    return name;
}

} // namespace

CString SCatalogParseResult::Describe(const char16_t* file_name) const {
    CString text;
    for (const SCatalogParseError& error : errors) {
        // The line feed goes before each error but the first, so the text does not end with one.
        if (!text.IsEmpty()) {
            text += u'\n';
        }
        text.AppendFormat(u"%s, line %d: %s", file_name != nullptr ? file_name : u"", error.line,
                          error.message.GetString());
    }
    return text;
}

// The scan walks the text line by line with two states, between blocks and
// inside one. Between blocks "#", "." and "{" are markers and "}" is a fault;
// inside a block the line after "{" is always text, and later lines are text
// unless they begin with "}" (the block ends: the "}" becomes the text's
// terminator) or "#" (the file ends and the open block is lost). Faults are
// collected and the scan goes on, so one bad block does not hide the rest.
SCatalogParseResult KCatalogQueryStore::Parse(std::u16string source) {
    SCatalogParseResult result;
    if (!source.empty() && source.front() == u'\xFEFF') {
        source.erase(0, 1);
    }
    const std::size_t size = source.size();
    // The entries point into this heap array. Moving the unique_ptr into m_texts, or m_texts
    // growing later, does not move the characters, so those pointers stay good.
    auto buffer = std::make_unique<char16_t[]>(size + 1);
    std::memcpy(buffer.get(), source.data(), size * sizeof(char16_t));
    buffer[size] = u'\0';
    char16_t* text = buffer.get();

    auto add_error = [&result](int line, CString message) {
        result.errors.push_back(SCatalogParseError{line, std::move(message)});
    };

    std::vector<SFoundBlock> found;
    // -1 means no valid code is in force. A faulty "." line sets it back to -1, so the blocks
    // after it are refused instead of being filed under the previous code.
    std::int32_t code = -1;
    bool in_block = false;
    bool block_valid = false;
    bool first_block_line = false;
    std::int32_t block_key = 0;
    std::int32_t block_number = 0;
    int block_line = 0;
    const char16_t* block_text = nullptr;

    int line = 0;
    std::size_t pos = 0;
    bool stop = false;
    while (pos < size && !stop) {
        ++line;
        std::size_t line_end = pos;
        while (line_end < size && text[line_end] != u'\n') {
            ++line_end;
        }
        // The line break belongs to the line it ends. A last line without one makes this `size`,
        // which ends the loop.
        const std::size_t next = line_end < size ? line_end + 1 : size;
        const char16_t first = text[pos];

        if (in_block) {
            if (first_block_line) {
                // The first line is passed over unread, even if it is "}". The lines "{10", "}",
                // "}" therefore store a block whose text is "}" and its line break.
                first_block_line = false;
            } else if (first == u'}') {
                // Overwriting is harmless to the scan, since `next` is already known. A block with
                // a faulty "{" line is closed the same way but not recorded.
                text[pos] = u'\0';
                in_block = false;
                if (block_valid) {
                    found.push_back(SFoundBlock{{block_key, block_text}, block_line});
                }
            } else if (first == u'#') {
                // in_block stays true, which is what makes the check after the loop report the
                // open block.
                stop = true;
            }
            pos = next;
            continue;
        }

        bool too_large = false;
        switch (first) {
        case u'#':
            stop = true;
            break;
        case u'.': {
            code = ReadNumber(text, pos + 1, line_end, kCatalogMaxDbmsCode, too_large);
            if (code < 0) {
                CString message;
                message.Format(u"\".\" line without a valid DBMS code (a number from 0 to %d)", kCatalogMaxDbmsCode);
                add_error(line, message);
            }
            break;
        }
        case u'{': {
            // Set before the number is checked, so the body of a refused block is still skipped as
            // text and its lines are not taken for markers.
            in_block = true;
            first_block_line = true;
            block_valid = false;
            block_line = line;
            block_text = text + next;
            block_number = ReadNumber(text, pos + 1, line_end, kMaxQueryNumber, too_large);
            if (block_number < 0) {
                CString message;
                if (too_large) {
                    message.Format(u"query number too large (at most %d)", kMaxQueryNumber);
                } else {
                    message = u"\"{\" line without a query number";
                }
                add_error(line, message);
            } else if (block_number == 0) {
                add_error(line, u"query number 0 is reserved: it means \"not supported\"");
            } else if (code < 0) {
                CString message;
                message.Format(u"query block %d comes before a valid \".\" line naming its DBMS code", block_number);
                add_error(line, message);
            } else {
                block_valid = true;
                // Fits an int32 even at both limits: 2146 * 1000000 + 999999 = 2146999999, below
                // 2147483647.
                block_key = code * kCatalogQueryKeyFactor + block_number;
            }
            break;
        }
        case u'}':
            add_error(line, u"\"}\" line outside a query block");
            break;
        default:
            break;
        }
        pos = next;
    }
    if (in_block) {
        CString message;
        message.Format(u"query block %d opened here is not closed by a \"}\" line", block_number);
        add_error(block_line, message);
    }

    // The first definition of a key wins; later ones are reported.
    std::stable_sort(found.begin(), found.end(),
                     [](const SFoundBlock& a, const SFoundBlock& b) { return a.entry.key < b.entry.key; });
    std::vector<SCatalogQueryEntry> added;
    added.reserve(found.size());
    for (std::size_t index = 0; index < found.size(); ++index) {
        const SFoundBlock& block = found[index];
        if (index > 0 && found[index - 1].entry.key == block.entry.key) {
            std::size_t first_index = index - 1;
            while (first_index > 0 && found[first_index - 1].entry.key == block.entry.key) {
                --first_index;
            }
            CString message;
            message.Format(u"query block %s is defined twice (first at line %d)",
                           BlockName(block.entry.key).GetString(), found[first_index].line);
            add_error(block.line, message);
            continue;
        }
        // m_entries is not touched until the merge below, so a match here comes from an earlier
        // Parse call.
        if (std::binary_search(m_entries.begin(), m_entries.end(), block.entry, KeyLess)) {
            CString message;
            message.Format(u"query block %s is already defined by an earlier template file",
                           BlockName(block.entry.key).GetString());
            add_error(block.line, message);
            continue;
        }
        added.push_back(block.entry);
    }
    // Unclosed and duplicate blocks are reported after the scan, so the list has to be put back
    // into line order.
    std::sort(result.errors.begin(), result.errors.end(),
              [](const SCatalogParseError& a, const SCatalogParseError& b) { return a.line < b.line; });

    result.blocks = static_cast<int>(added.size());
    if (!added.empty()) {
        // An index, not an iterator, because the insert may reallocate. Both halves are sorted and
        // share no key, as inplace_merge and the unique-key rule need.
        const std::size_t middle = m_entries.size();
        m_entries.insert(m_entries.end(), added.begin(), added.end());
        std::inplace_merge(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(middle), m_entries.end(),
                           KeyLess);
        // Kept only when some entry points into it; otherwise the buffer is freed on return.
        m_texts.push_back(std::move(buffer));
    }
    return result;
}

SCatalogParseResult KCatalogQueryStore::ParseUtf8(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // Parse works on its own copy, so the caller's bytes need not outlive the call.
    return Parse(Utf8ToUtf16(text));
}

const char16_t* KCatalogQueryStore::Find(int dbms_code, int query_number) const {
    // Without the range check a wrong pair could hit another code's key: code 3 with number
    // 1000010 would find query 10 of code 4.
    if (dbms_code < 0 || dbms_code > kCatalogMaxDbmsCode || query_number <= 0 || query_number > kMaxQueryNumber) {
        return nullptr;
    }
    const SCatalogQueryEntry wanted{dbms_code * kCatalogQueryKeyFactor + query_number, nullptr};
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), wanted, KeyLess);
    // lower_bound gives the first key not below the wanted one, which may be a neighbour: with
    // 4000010 and 4000012 stored, asking for 4000011 lands on 4000012.
    if (found == m_entries.end() || found->key != wanted.key) {
        return nullptr;
    }
    return found->text;
}

namespace {

struct SProcessStore {
    KCatalogQueryStore store;
    std::vector<CString> reports;
};

const SProcessStore& ProcessStore() {
    // Built once by whichever thread asks first; read-only afterwards.
    static const SProcessStore* const instance = [] {
        auto* built = new SProcessStore; // lives until the program ends, as its users expect
        for (const SCatalogTemplateResource& resource : CATALOG_TEMPLATE_RESOURCES) {
            const HRSRC found = FindResource(kResourceTypeSql, resource.resource_id);
            if (found == nullptr) {
                continue;
            }
            const SCatalogParseResult parsed = built->store.ParseUtf8(LoadResourceText(found));
            // A file with faults has still added its good blocks; only the description of the
            // faults is set aside here. The codes its blocks are stored under come from the file's
            // own "." lines.
            if (!parsed.Ok()) {
                built->reports.push_back(parsed.Describe(CStringFromUtf8(found->path)));
            }
        }
        return built;
    }();
    return *instance;
}

} // namespace

const std::vector<CString>& LoadCatalogQueryTemplates() {
    return ProcessStore().reports;
}

const KCatalogQueryStore& GetCatalogQueryStore() {
    return ProcessStore().store;
}

// The text belongs to the process-wide store, so the pointer stays valid until the program ends
// and must not be freed.
const char16_t* GetCatalogQueryText(int dbms_code, int query_number) {
    return GetCatalogQueryStore().Find(dbms_code, query_number);
}

const char16_t* FindBuiltinQuery(int query_number) {
    // The end row is tested before the comparison, so asking for 0 gives null and not a match with
    // that row.
    for (const SBuiltinQuery* row = BUILTIN_QUERIES; row->number != 0; ++row) {
        if (row->number == query_number) {
            return row->text;
        }
    }
    return nullptr;
}
