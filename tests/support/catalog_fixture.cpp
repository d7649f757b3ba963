/*
 * Turns a list of expected catalog queries and their rows into responses of a fake database
 * command, and afterwards tells which sent statements had no answer. Entries are gathered through
 * chained calls. Install then has the dialect itself fill each numbered query, checks the rows
 * against their columns and adds one response per distinct statement. The reports compare the
 * command's executed texts with the entries Install marked, so Install has to run first. Mistakes
 * in a fixture are collected as text and returned, so one run can show several of them.
 */
#include "tests/support/catalog_fixture.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/sql_scriptor.h"
#include "foundation/date_time.h"
#include "foundation/string_functions.h"
#include "platform/core/text_convert.h"

namespace {

// The longest text a report shows of one statement, and the characters it
// shows on each side of the first difference.
constexpr std::size_t kMaxShownText = 4000;
constexpr std::size_t kDifferenceContext = 40;
// Unanswered statements listed in full; the rest are counted.
constexpr int kMaxListedStatements = 10;

// Carried by the default response that Install sets, so a statement without an entry fails with
// this text.
const char16_t kUnansweredMessage[] = u"no fixture answers this statement";

std::string U8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

// A statement on one line of a report: line breaks and tabs written as
// escapes, cut at kMaxShownText.
std::string Shown(std::u16string_view text) {
    std::string out;
    const std::u16string_view shown = text.substr(0, kMaxShownText);
    // Characters are gathered and converted a run at a time, because converting each UTF-16 unit
    // alone would break a surrogate pair.
    std::u16string run;
    auto flush = [&]() {
        out += U8(run);
        run.clear();
    };
    for (const char16_t ch : shown) {
        if (ch == u'\n' || ch == u'\r' || ch == u'\t') {
            flush();
            out += ch == u'\n' ? "\\n" : (ch == u'\r' ? "\\r" : "\\t");
            continue;
        }
        run += ch;
    }
    flush();
    // The number given is the length of the whole text, not of the part that was cut away.
    if (text.size() > kMaxShownText) {
        out += "... (" + std::to_string(text.size()) + " characters)";
    }
    return out;
}

// Quotes a window around position at, with dots on a side where text is left out. For at = 100 in
// a text of 500 it shows characters 60 to 139; for at = 10 it starts at 0 and shows 50. The
// position may equal the text's length, which happens when one statement is the beginning of the
// other.
std::string ShownAround(std::u16string_view text, std::size_t at) {
    const std::size_t from = at > kDifferenceContext ? at - kDifferenceContext : 0;
    std::string out = from > 0 ? "..." : "";
    out += Shown(text.substr(from, at - from + kDifferenceContext));
    if (at + kDifferenceContext < text.size()) {
        out += "...";
    }
    return "\"" + out + "\"";
}

// Counts the characters both texts share from the start. When one text is a prefix of the other
// the result is the shorter length, so it may lie one past the last character of either.
std::size_t FirstDifference(std::u16string_view a, std::u16string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t index = 0;
    while (index < common && a[index] == b[index]) {
        ++index;
    }
    return index;
}

// The first "<:name:>" of the text, or an empty view.
std::u16string_view FindPlaceholder(std::u16string_view text) {
    // After a rejected opening the search resumes just behind it, not behind its ":>", so an
    // opening inside the rejected stretch is still found: in "<:b <:x:>" the first name holds a
    // blank, and the second try returns "<:x:>".
    for (std::size_t at = text.find(u"<:"); at != std::u16string_view::npos; at = text.find(u"<:", at + 2)) {
        const std::size_t end = text.find(u":>", at + 2);
        // Without a ":>" behind this opening there is none behind a later one either, so the
        // search can stop.
        if (end == std::u16string_view::npos) {
            return {};
        }
        const std::u16string_view name = text.substr(at + 2, end - at - 2);
        // A name that is empty, longer than 40 characters, or holds blanks, line breaks, "<" or a
        // single quote is taken for ordinary SQL text that happens to contain the marks.
        const bool plain =
            !name.empty() && name.size() <= 40 && name.find_first_of(u" \t\r\n<'") == std::u16string_view::npos;
        if (plain) {
            return text.substr(at, end + 2 - at);
        }
    }
    return {};
}

// Gives the same words that ReadTypeWord accepts, so a fault names a type the way a column spec
// writes it.
const char* TypeWord(DSV_TYPE type) {
    switch (type) {
    case DSV_TEXT:
        return "text";
    case DSV_TEXT_FIXED:
        return "fixed";
    case DSV_INT:
        return "int";
    case DSV_INT64:
        return "int64";
    case DSV_DOUBLE:
        return "double";
    case DSV_DATETIME:
        return "date";
    case DSV_BINARY:
        return "binary";
    default:
        return "unknown";
    }
}

// The case numbers are positions in the SFakeValue variant, so they have to change together with
// the order of its alternatives.
const char* ValueWord(const SFakeValue& value) {
    switch (value.index()) {
    case 0:
        return "NULL";
    case 1:
        return "text";
    case 2:
        return "int";
    case 3:
        return "int64";
    case 4:
        return "double";
    case 5:
        return "date";
    default:
        return "binary";
    }
}

// Makes the value the column's type where nothing is lost (an int written
// in an int64 or double column); false when the value does not suit it.
bool FitValue(SFakeValue& value, DSV_TYPE type) {
    // NULL suits a column of whatever type, so it is accepted before the type is looked at.
    if (std::holds_alternative<std::monostate>(value)) {
        return true;
    }
    switch (type) {
    case DSV_TEXT:
    case DSV_TEXT_FIXED:
        return std::holds_alternative<CString>(value);
    case DSV_INT:
        return std::holds_alternative<std::int32_t>(value);
    case DSV_INT64:
        // A plain 5 in a fixture row is an int32, so it is widened in place and the row then holds
        // an int64. The other direction is refused: an int64 value in an int column is a fault
        // even when the number is small.
        if (const auto* small = std::get_if<std::int32_t>(&value)) {
            value = std::int64_t{*small};
        }
        return std::holds_alternative<std::int64_t>(value);
    case DSV_DOUBLE:
        if (const auto* small = std::get_if<std::int32_t>(&value)) {
            value = static_cast<double>(*small);
        } else if (const auto* large = std::get_if<std::int64_t>(&value)) {
            value = static_cast<double>(*large);
        }
        return std::holds_alternative<double>(value);
    case DSV_DATETIME:
        return std::holds_alternative<SDateTime>(value);
    case DSV_BINARY:
        return std::holds_alternative<std::vector<BYTE>>(value);
    default:
        return false;
    }
}

// Among the type words "int" and "int64" take "an", which the first letter decides.
std::string WithArticle(const char* word) {
    return (word[0] == 'i' ? "an " : "a ") + std::string(word);
}

// The match is exact and case-sensitive. On false the type is left as it was, so the caller's
// default stays.
bool ReadTypeWord(std::string_view word, DSV_TYPE& type) {
    static constexpr std::pair<std::string_view, DSV_TYPE> kTypes[] = {
        {"text", DSV_TEXT},     {"fixed", DSV_TEXT_FIXED}, {"int", DSV_INT},       {"int64", DSV_INT64},
        {"double", DSV_DOUBLE}, {"date", DSV_DATETIME},    {"binary", DSV_BINARY},
    };
    for (const auto& [name, value] : kTypes) {
        if (name == word) {
            type = value;
            return true;
        }
    }
    return false;
}

// Returns a view into the caller's text, valid only as long as that text; blanks alone give an
// empty view.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Compares the number of results, then rows, column names and column types. Variant values are
// equal only when they hold the same alternative, so the int32 5 and the int64 5 differ; Install
// compares after CheckRows has widened the values, which lets equal rows match however they were
// written.
bool SameResults(const std::vector<SFakeResult>& a, const std::vector<SFakeResult>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t result = 0; result < a.size(); ++result) {
        if (a[result].rows != b[result].rows || a[result].columns.size() != b[result].columns.size()) {
            return false;
        }
        for (std::size_t column = 0; column < a[result].columns.size(); ++column) {
            if (a[result].columns[column].name != b[result].columns[column].name ||
                a[result].columns[column].type != b[result].columns[column].type) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// ---- Writing rows ------------------------------------------------------------------------------------------

SFakeValue FixtureDate(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
    return SDateTime::Make(year, month, day, hour, minute, second);
}

// Reads a spec such as "id:int, name" into an int column "id" and a text column "name". A bad spec
// does not stop the test here: the fault is stored in the result, and CheckRows reports it with
// the entry it belongs to.
SFixtureRows FixtureRows(std::string_view columns, std::vector<std::vector<SFakeValue>> rows) {
    SFixtureRows result;
    result.rows = std::move(rows);
    std::size_t start = 0;
    // The comparison includes the end so that an empty last part is read too: "a," has size 2, the
    // second round starts at 2, and the fault says column 2 has no name. After the last part start
    // becomes size + 1, which ends the loop.
    while (start <= columns.size()) {
        std::size_t comma = columns.find(',', start);
        if (comma == std::string_view::npos) {
            comma = columns.size();
        }
        const std::string_view part = Trimmed(columns.substr(start, comma - start));
        start = comma + 1;
        const std::size_t colon = part.find(':');
        const std::string_view name = Trimmed(part.substr(0, colon));
        DSV_TYPE type = DSV_TEXT;
        // Without a colon the type stays text; a colon has to be followed by one of the known
        // words.
        if (colon != std::string_view::npos && !ReadTypeWord(Trimmed(part.substr(colon + 1)), type)) {
            result.fault += "column spec \"" + std::string(part) +
                            "\": the type is none of text, fixed, int, int64, double, date, binary; ";
        }
        if (name.empty()) {
            result.fault += "column spec \"" + std::string(columns) + "\": column " +
                            std::to_string(result.columns.size() + 1) + " has no name; ";
        }
        // The column is added even after a fault, so the width still matches the rows and
        // CheckRows does not report each row as well.
        result.columns.emplace_back(CStringFromUtf8(name), type);
    }
    return result;
}

// For columns already given with their types; there is no spec to parse, so no fault is recorded
// here.
SFixtureRows FixtureRows(std::vector<SFakeColumn> columns, std::vector<std::vector<SFakeValue>> rows) {
    SFixtureRows result;
    result.columns = std::move(columns);
    result.rows = std::move(rows);
    return result;
}

SDbObject CatalogObject(const char16_t* schema, const char16_t* owner, const char16_t* name, OBJECT_TYPE type,
                        std::int32_t id) {
    SDbObject object;
    object.Set(schema, owner, name, nullptr, type, 0);
    // Set is not given the id, so it is assigned afterwards.
    object.id = id;
    return object;
}

// ---- The fixture ---------------------------------------------------------------------------------------------

KCatalogFixture::KCatalogFixture(int dbms_code, int version_level)
    : m_dbms_code(dbms_code), m_version_level(version_level) {
}

// Entries keep the order they are added in, and that order matters: of several entries for one
// statement, Install registers the first sound one. Returning the fixture lets calls be chained.
KCatalogFixture& KCatalogFixture::Add(SEntry entry) {
    m_entries.push_back(std::move(entry));
    return *this;
}

KCatalogFixture& KCatalogFixture::Answer(int number, int operation, const SDbObject& object, SFixtureRows rows) {
    std::vector<SFixtureRows> results;
    results.push_back(std::move(rows));
    return AnswerResults(number, operation, object, std::move(results));
}

// Only the number, operation and object are stored here. The statement text stays empty until
// Install has a dialect to fill the query with.
KCatalogFixture& KCatalogFixture::AnswerResults(int number, int operation, const SDbObject& object,
                                                std::vector<SFixtureRows> results) {
    SEntry entry;
    entry.number = number;
    entry.operation = operation;
    entry.object = object;
    entry.results = std::move(results);
    return Add(std::move(entry));
}

// The entry has no results; Install turns it into a failing response that carries the message.
KCatalogFixture& KCatalogFixture::Refuse(int number, int operation, const SDbObject& object, const char16_t* message) {
    SEntry entry;
    entry.number = number;
    entry.operation = operation;
    entry.object = object;
    entry.refused = true;
    entry.message = message;
    return Add(std::move(entry));
}

// The text is given as it will be sent, so no query number is set. Install takes number 0 as a
// sign to skip the operation table and the filling of placeholders.
KCatalogFixture& KCatalogFixture::AnswerStatement(const char16_t* text, SFixtureRows rows) {
    SEntry entry;
    entry.statement = text;
    entry.results.push_back(std::move(rows));
    return Add(std::move(entry));
}

// For a statement that is answered without a result set.
KCatalogFixture& KCatalogFixture::AnswerStatement(const char16_t* text) {
    SEntry entry;
    entry.statement = text;
    return Add(std::move(entry));
}

KCatalogFixture& KCatalogFixture::RefuseStatement(const char16_t* text, const char16_t* message) {
    SEntry entry;
    entry.statement = text;
    entry.refused = true;
    entry.message = message;
    return Add(std::move(entry));
}

// Names an entry in the reports, by its text when it has no query number.
std::string KCatalogFixture::Describe(const SEntry& entry) {
    if (entry.number == 0) {
        return "statement \"" + Shown(entry.statement.View().substr(0, 80)) + "\"";
    }
    std::string object;
    for (const char16_t* part : {entry.object.schema, entry.object.owner, entry.object.name}) {
        // A dot is written only once something precedes it, so leading empty parts vanish while a
        // middle one stays visible: three parts "", "", "t" give "t", but "s", "", "t" give
        // "s..t".
        if (!object.empty()) {
            object += '.';
        }
        object += U8(part != nullptr ? std::u16string_view(part) : std::u16string_view());
    }
    return "query " + std::to_string(entry.number) + " (operation " + std::to_string(entry.operation) + ", object \"" +
           object + "\")";
}

// Checks that the dialect would really send this query for this operation at the fixture's level.
// Operation 0 skips the check. It only adds faults and returns nothing; Install notices the longer
// fault text and leaves the entry out.
void KCatalogFixture::CheckOperationRow(CSQLScriptor& dialect, const SEntry& entry, std::string& faults) const {
    if (entry.operation == 0) {
        return;
    }
    const std::string where = Describe(entry) + ": ";
    // The level indexes row->queries below, so it has to be within range before the row is read.
    if (m_version_level < 0 || m_version_level >= kVersionLevelCount) {
        faults += where + "version level " + std::to_string(m_version_level) + " is outside 0 to " +
                  std::to_string(kVersionLevelCount - 1) + "\n";
        return;
    }
    const SOperationRow* row = dialect.FindOperationRow(entry.operation);
    // The row that closes the table counts as no row, just as a null pointer does.
    if (row == nullptr || row->id == OP_TABLE_END) {
        faults +=
            where + "the dialect's operation table has no row for operation " + std::to_string(entry.operation) + "\n";
        return;
    }
    if ((row->flags & OPERATION_COMPUTED) != 0) {
        faults += where + "the dialect computes operation " + std::to_string(entry.operation) +
                  " in code and sends no query for it\n";
        return;
    }
    const int named = row->queries[m_version_level];
    // For example, an entry for query 14 is a fault when the table names query 15 at this level,
    // since the dialect would then send a statement the entry does not stand for.
    if (named != entry.number) {
        faults += where + "at version level " + std::to_string(m_version_level) +
                  " the dialect's operation table names query " + std::to_string(named) + ", not " +
                  std::to_string(entry.number) + "\n";
    }
}

// Fills entry.statement with the text the dialect would send. False means there is no statement at
// all; a placeholder left unfilled is a fault too, but the text is kept and true returned, so that
// Install still checks the entry's rows.
bool KCatalogFixture::ComputeStatement(CSQLScriptor& dialect, SEntry& entry, std::string& faults) const {
    const std::string where = Describe(entry) + ": ";
    if (entry.number <= 0) {
        faults += where + "query numbers start at 1\n";
        return false;
    }
    // The dialect's own query goes before the built-in one, and the reference below is looked up
    // in the same order.
    const char16_t* query = dialect.GetCatalogQuery(entry.number);
    if (query == nullptr) {
        query = FindBuiltinQuery(entry.number);
    }
    if (query == nullptr) {
        faults += where + "the dialect has no query of that number (template or built-in)\n";
        return false;
    }
    // With a code of 0 or less the dialect's query is taken without comparing it to a template
    // file.
    if (m_dbms_code > 0) {
        const char16_t* reference = GetCatalogQueryText(m_dbms_code, entry.number);
        if (reference == nullptr) {
            reference = FindBuiltinQuery(entry.number);
        }
        if (reference == nullptr) {
            faults += where + "template file " + std::to_string(m_dbms_code) + " has no query of that number\n";
            return false;
        }
        // The views make this a comparison of characters; the bare pointers would compare
        // addresses.
        if (std::u16string_view(reference) != std::u16string_view(query)) {
            faults += where + "the dialect's query of that number is not the one of template file " +
                      std::to_string(m_dbms_code) + " (it reads another template)\n";
            return false;
        }
    }
    // Filling may quote a name the dialect cannot write, which records a
    // name fault: the fixture's work must leave none behind.
    const bool had_name_fault = !dialect.GetNameFault().IsEmpty();
    CString text(query);
    dialect.SubstitutePlaceholders(entry.object, text, entry.operation, NAME_WITH_OWNER);
    // A fault that was pending before the call is kept, because clearing it would hide an error
    // that is not the fixture's.
    if (!had_name_fault) {
        dialect.ClearNameFault();
    }
    const std::u16string_view left = FindPlaceholder(text.View());
    if (!left.empty()) {
        faults += where + "the placeholder " + U8(left) +
                  " is left unfilled (the object lacks what fills it, or the dialect does not fill it): \"" +
                  Shown(text.View()) + "\"\n";
    }
    // When m_sent_form is set, it reshapes the filled text into what reaches the command.
    // Responses match the exact text, so a difference here would leave the statement unanswered.
    entry.statement = m_sent_form ? m_sent_form(text, entry.operation, entry.object) : text;
    return true;
}

// Checks cell counts and types, and through FitValue also changes the cells, so it has to run
// before the rows are moved into the shared results. Results, rows and columns are numbered from 1
// in the faults.
void KCatalogFixture::CheckRows(SEntry& entry, std::string& faults) {
    const std::string where = Describe(entry) + ": ";
    for (std::size_t result_idx = 0; result_idx < entry.results.size(); ++result_idx) {
        SFixtureRows& result = entry.results[result_idx];
        const std::string in_result =
            entry.results.size() > 1 ? "result " + std::to_string(result_idx + 1) + ", " : std::string();
        if (!result.fault.empty()) {
            faults += where + in_result + result.fault + "\n";
        }
        const std::size_t width = result.columns.size();
        for (std::size_t row_idx = 0; row_idx < result.rows.size(); ++row_idx) {
            std::vector<SFakeValue>& row = result.rows[row_idx];
            const std::string at = where + in_result + "row " + std::to_string(row_idx + 1);
            // The cell loop runs over the columns, so a row with fewer cells would be read past
            // its end; such a row gets this one fault and is skipped.
            if (row.size() != width) {
                faults +=
                    at + " has " + std::to_string(row.size()) + " cells for " + std::to_string(width) + " columns\n";
                continue;
            }
            for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
                const SFakeColumn& column = result.columns[col_idx];
                if (!FitValue(row[col_idx], column.type)) {
                    faults += at + ", column " + std::to_string(col_idx + 1) + " (" + U8(column.name.View()) +
                              "): " + WithArticle(ValueWord(row[col_idx])) + " value in " +
                              WithArticle(TypeWord(column.type)) + " column\n";
                }
            }
        }
    }
}

// Works in three passes: compute and check every entry, compare entries that share a statement,
// then add the responses. Returns the faults, empty when there are none. Entries with faults of
// their own are left out while the sound ones are still installed, so the returned text has to be
// looked at.
std::string KCatalogFixture::Install(CSQLScriptor& dialect, CFakeDbCommand& command) {
    std::string faults;
    // Every entry is checked, and the ones that stand for a statement an
    // earlier one answers compared with it, before any response is added.
    std::vector<bool> sound(m_entries.size(), false);
    // The statements are the fixture level's, whatever level the dialect
    // has detected so far.
    const std::int32_t dialect_level = dialect.VersionLevel;
    dialect.VersionLevel = m_version_level;
    for (std::size_t entry_idx = 0; entry_idx < m_entries.size(); ++entry_idx) {
        SEntry& entry = m_entries[entry_idx];
        // Cleared first because the fixture can be installed again, and an entry that was sound
        // then may fail with this dialect.
        entry.installed = false;
        // An entry is sound when the fault text has not grown by the end of its round.
        const std::size_t faults_before = faults.size();
        if (entry.number != 0) {
            CheckOperationRow(dialect, entry, faults);
            if (!ComputeStatement(dialect, entry, faults)) {
                continue;
            }
        }
        // The rows are moved out of entry.results the first time, so a later Install has nothing
        // left to check. It reuses entry.shared and repeats the faults kept in rows_faults.
        if (!entry.rows_checked) {
            entry.rows_checked = true;
            CheckRows(entry, entry.rows_faults);
            auto results = std::make_shared<std::vector<SFakeResult>>();
            for (SFixtureRows& rows : entry.results) {
                results->emplace_back(std::move(rows.columns), std::move(rows.rows));
            }
            entry.results.clear();
            entry.shared = std::move(results);
        }
        faults += entry.rows_faults;
        sound[entry_idx] = faults.size() == faults_before;
    }
    // The loop above leaves an entry with continue and never returns; a return added there would
    // leave the dialect at the fixture's level.
    dialect.VersionLevel = dialect_level;
    std::vector<bool> repeated(m_entries.size(), false);
    for (std::size_t entry_idx = 0; entry_idx < m_entries.size(); ++entry_idx) {
        const SEntry& entry = m_entries[entry_idx];
        for (std::size_t first_idx = 0; sound[entry_idx] && first_idx < entry_idx; ++first_idx) {
            const SEntry& first = m_entries[first_idx];
            // Only the first sound entry of a statement is compared against. With three equal
            // entries the second and third are both measured against the first, and each gives at
            // most one fault.
            if (!sound[first_idx] || repeated[first_idx] || first.statement != entry.statement) {
                continue;
            }
            repeated[entry_idx] = true;
            // Two catalog queries may fill to the same text, which is fine while their answers
            // agree. When they differ the fault is reported, but the first entry's answer is still
            // the one registered.
            if (first.refused != entry.refused || first.message != entry.message ||
                !SameResults(*first.shared, *entry.shared)) {
                faults += Describe(entry) + ": stands for the same statement as " + Describe(first) +
                          " with another answer: \"" + Shown(entry.statement.View()) + "\"\n";
            }
        }
    }
    for (std::size_t entry_idx = 0; entry_idx < m_entries.size(); ++entry_idx) {
        SEntry& entry = m_entries[entry_idx];
        if (!sound[entry_idx]) {
            continue;
        }
        // A repeated entry counts as sent with the first.
        entry.installed = true;
        // The response of the first entry already answers this text, so a second one is not added.
        if (repeated[entry_idx]) {
            continue;
        }
        SFakeResponse response;
        response.text = entry.statement;
        // The case has to match as well; Unanswered points out a statement that differs from its
        // entry in case alone.
        response.match = EFakeMatch::ExactCase;
        if (entry.refused) {
            response.succeed = false;
            response.messages.push_back(SDbMessage{entry.message, CString(), 1, 0});
        }
        command.AddResponse(std::move(response), entry.shared);
    }
    // Makes a statement that no entry answers fail with a message instead of passing unnoticed.
    SFakeResponse unanswered;
    unanswered.match = EFakeMatch::Any;
    unanswered.succeed = false;
    unanswered.messages.push_back(SDbMessage{CString(kUnansweredMessage), CString(), 1, 0});
    command.SetDefaultResponse(std::move(unanswered));
    return faults;
}

// Returns the statement of the first entry with this number, operation and schema, owner and name;
// the object's type and id are not compared. The result is empty when no entry fits, and also
// before Install has computed the text.
CString KCatalogFixture::StatementOf(int number, int operation, const SDbObject& object) const {
    for (const SEntry& entry : m_entries) {
        if (entry.number == number && entry.operation == operation &&
            std::u16string_view(entry.object.schema) == std::u16string_view(object.schema) &&
            std::u16string_view(entry.object.owner) == std::u16string_view(object.owner) &&
            std::u16string_view(entry.object.name) == std::u16string_view(object.name)) {
            return entry.statement;
        }
    }
    return CString();
}

// Looks at installed entries only, so a statement whose entry had faults counts as unanswered.
// Repeated entries hold the same text, and the first of them is returned.
const KCatalogFixture::SEntry* KCatalogFixture::FindSent(std::u16string_view statement) const {
    for (const SEntry& entry : m_entries) {
        if (entry.installed && entry.statement.View() == statement) {
            return &entry;
        }
    }
    return nullptr;
}

// Lists each sent statement that no installed entry matches, in the order sent, next to the entry
// whose text agrees with it longest from the start. An empty report means that everything sent was
// answered by an entry.
std::string KCatalogFixture::Unanswered(const CFakeDbCommand& command) const {
    const std::vector<CString> executed = command.GetExecuted();
    std::string report;
    int listed = 0;
    int more = 0;
    for (std::size_t sent_idx = 0; sent_idx < executed.size(); ++sent_idx) {
        const std::u16string_view sent = executed[sent_idx].View();
        if (FindSent(sent) != nullptr) {
            continue;
        }
        if (listed == kMaxListedStatements) {
            ++more;
            continue;
        }
        ++listed;
        report += "statement " + std::to_string(sent_idx + 1) + " of " + std::to_string(executed.size()) +
                  " is answered by no entry of the fixture:\n  sent:     \"" + Shown(sent) + "\"\n";
        const SEntry* nearest = nullptr;
        std::size_t nearest_common = 0;
        for (const SEntry& entry : m_entries) {
            // An entry whose statement could not be computed has no text to compare with.
            if (entry.statement.IsEmpty()) {
                continue;
            }
            const std::size_t common = FirstDifference(sent, entry.statement.View());
            // The first candidate is taken even when nothing agrees; after that only a longer
            // match replaces it, so a tie keeps the earlier entry.
            if (nearest == nullptr || common > nearest_common) {
                nearest = &entry;
                nearest_common = common;
            }
        }
        if (nearest != nullptr) {
            const std::u16string_view expected = nearest->statement.View();
            report += "  nearest:  \"" + Shown(expected) + "\", " + Describe(*nearest) + "\n";
            if (CompareNoCase(sent, expected) == 0) {
                report +=
                    "  they differ in case alone, first at character " + std::to_string(nearest_common + 1) + "\n";
            } else {
                // Positions are shown from 1: "SELECT a" against "SELECT b" share 7 characters, so
                // the report names character 8.
                report += "  first difference at character " + std::to_string(nearest_common + 1) + ": sent " +
                          ShownAround(sent, nearest_common) + ", expected " + ShownAround(expected, nearest_common) +
                          "\n";
            }
        }
        // A placeholder in the sent text shows that the dialect did not fill its query, which
        // explains the mismatch better than the nearest entry does.
        const std::u16string_view left = FindPlaceholder(sent);
        if (!left.empty()) {
            report += "  the sent statement still holds the placeholder " + U8(left) + "\n";
        }
    }
    if (more > 0) {
        report += "and " + std::to_string(more) + " more unanswered statements\n";
    }
    return report;
}

// The reverse check: installed entries whose text was not executed. Entries left out by Install
// are skipped, since their faults were already returned there.
std::string KCatalogFixture::NeverSent(const CFakeDbCommand& command) const {
    const std::vector<CString> executed = command.GetExecuted();
    std::string report;
    for (const SEntry& entry : m_entries) {
        if (!entry.installed) {
            continue;
        }
        const bool sent = std::any_of(executed.begin(), executed.end(),
                                      [&entry](const CString& text) { return text.View() == entry.statement.View(); });
        if (!sent) {
            report += Describe(entry) + " was never sent: \"" + Shown(entry.statement.View()) + "\"\n";
        }
    }
    return report;
}

// Puts the version level first, because a dialect at another level may send other queries, which
// would explain the unanswered ones below. A null dialect skips that check. Entries that were
// never sent are not part of this report; NeverSent has to be asked separately.
std::string KCatalogFixture::Report(const CFakeDbCommand& command, const CSQLScriptor* dialect) const {
    std::string report;
    if (dialect != nullptr && dialect->VersionLevel != m_version_level) {
        report += "the dialect runs at version level " + std::to_string(dialect->VersionLevel) +
                  "; the fixture is written for level " + std::to_string(m_version_level) + "\n";
    }
    return report + Unanswered(command);
}
