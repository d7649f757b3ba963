#include "dialects/sql_scriptor.h"

#include <algorithm>
#include <cmath>

#include "dbaccess/db_command.h"
#include "dialects/catalog_query_store.h"
#include "dialects/date_styles.h"
#include "dialects/splitter_support.h"
#include "foundation/log.h"
#include "foundation/string_functions.h"
#include "grid/format/value_format.h"
#include "platform/core/system_time.h"
#include "platform/core/text_case.h"

namespace {

// Keyword kinds of the lexer that decide what a routine name may be.
constexpr int kKindFrom = 14;
constexpr int kKindSelect = 39;
constexpr int kKindProc = 52;
constexpr int kKindProcedure = 53;
constexpr int kKindExecute = 68;
constexpr int kKindCall = 69;

// Object flags read by the shared owner filter.
constexpr std::int32_t kObjectFlagListedAnywhere = 0x10000; // system routine, offered in every scope
constexpr std::int32_t kObjectFlagTemporary = 0x1;
constexpr std::int32_t kObjectFlagOwnerOptional = 0x10; // the owner may be left out of the name
constexpr DWORD kFilterOwnerOptional = 0x4;

// The white space (or end of text) that must follow "--" in COMMENT_DASHES_BLANK
// and "REM". The editor hands over a line without its line feed, so the end of
// the text stands for the end of the line.
bool IsBlankOrEnd(char16_t ch) {
    return ch == u'\0' || IsWhiteSpace(ch);
}

bool SameText(const char16_t* a, const char16_t* b) {
    return CompareNoCase(a, b) == 0;
}

// Appends the part in the quote pair, doubling every closing quote inside it.
void AppendQuotedPart(CString& out, std::u16string_view part, char16_t open, char16_t close) {
    out.Preallocate(out.GetLength() + static_cast<int>(part.size()) + 2);
    out += open;
    for (const char16_t ch : part) {
        out += ch;
        if (ch == close) {
            out += close;
        }
    }
    out += close;
}

// How much of a name a refusal message shows: enough to recognise it.
constexpr std::size_t kFaultNameChars = 60;
// The first UTF-16 unit past ASCII (QUOTE_NON_ASCII).
constexpr char16_t kFirstNonAsciiChar = 0x80;

} // namespace

CSQLScriptor::CSQLScriptor() : m_traits(&kNoDialectTraits) {
}

CSQLScriptor::CSQLScriptor(const SDialectTraits& traits) : m_traits(&traits) {
}

CSQLScriptor::~CSQLScriptor() = default;

// ---- Answers from the family's record -----------------------------------------------------------------

const SOperationRow* CSQLScriptor::GetOperationTable() {
    return m_traits->Operations;
}

DWORD CSQLScriptor::GetSupportedObjectTypes() {
    return m_traits->SupportedObjectTypes;
}

const char16_t* CSQLScriptor::GetCatalogQuery(int query_number) {
    return m_traits->CatalogTemplate != 0 ? GetCatalogQueryText(m_traits->CatalogTemplate, query_number) : nullptr;
}

const SServerInfoItem* CSQLScriptor::GetServerInfoItems() {
    return m_traits->ServerInfoItems;
}

bool CSQLScriptor::OnWord(const char16_t* /*token_text*/) {
    return true;
}

bool CSQLScriptor::IsScriptCommand(const char16_t* token_text) {
    const EScriptCommands words = m_traits->ScriptCommands;
    if (words == EScriptCommands::None) {
        return false;
    }
    if (IsCommonScriptCommand(token_text, /*with_delimiter=*/words == EScriptCommands::CommonAndDelimiter)) {
        return true;
    }
    return token_text != nullptr && !m_traits->ScriptCommandTable.empty() &&
           FindKeywordInTable(m_traits->ScriptCommandTable, token_text) != nullptr;
}

// Runs for every word the lexer reads: one switch on the record, no call
// into the case tables.
bool CSQLScriptor::IsBatchSeparator(const char16_t* token_text) {
    switch (m_traits->BatchSeparator) {
    case EBatchSeparator::None:
        return false;
    case EBatchSeparator::Semicolon:
    case EBatchSeparator::ScriptDelimiter:
        return IsSemicolonText(token_text);
    case EBatchSeparator::GoWord:
        return IsGoWord(token_text);
    case EBatchSeparator::SemicolonOrSlash:
        return IsSemicolonText(token_text) ||
               (token_text != nullptr && token_text[0] == u'/' && token_text[1] == u'\0');
    }
    return false;
}

unsigned CSQLScriptor::GetLexRules() {
    return (m_traits->BatchSeparator == EBatchSeparator::GoWord ? SQL_LEX_GO_LINES : 0u) | m_traits->LexRules;
}

void CSQLScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CSQLScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                    KRemainingScript& remaining, bool enable_variables) {
    if (m_traits->BatchSeparator == EBatchSeparator::None) {
        statement.Empty();
        return false;
    }
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

std::vector<CString> CSQLScriptor::FindUndefinedParameters(CDbCommand* /*command*/, const CString& /*statement*/) {
    return {};
}

void CSQLScriptor::DefineTextParameter(CDbCommand* /*command*/, const CString& /*name*/, const CString& /*value*/) {
}

bool CSQLScriptor::SendStatement(CDbCommand& command, const char16_t* statement, int flags) {
    return command.Execute(statement, flags);
}

SStatementPlan CSQLScriptor::PlanStatement(const char16_t* /*statement*/) {
    return {};
}

bool CSQLScriptor::RunStatementPlan(CDbCommand& command, const SStatementPlan& plan) {
    command.CloseCursor();
    command.messages.clear();
    switch (plan.step) {
    case SStatementPlan::EStep::kSend:
        return false;
    case SStatementPlan::EStep::kRefuse:
        command.AddMessage(plan.note, u"", 1, 0);
        return false;
    case SStatementPlan::EStep::kSkip:
        // Line 1 of the statement: the note points at the line it skipped.
        command.AddMessage(plan.note, u"", 0, 1);
        if (!plan.aside.IsEmpty()) {
            command.AddMessage(plan.aside, u"", 0, 0);
        }
        return true;
    case SStatementPlan::EStep::kLoad:
        break;
    }
    int loaded = 0;
    for (const SStatementPlan::SPart& part : plan.parts) {
        command.CloseCursor();
        if (!command.Execute(part.sql, DBEXEC_KEEP_ON_ERROR)) {
            if (loaded > 0) {
                CString done;
                AppendInt(done, loaded);
                done += u" rows of this statement's data were loaded before the error.";
                command.AddMessage(done, u"", 0, 0);
            }
            return false;
        }
        loaded += part.rows;
    }
    command.CloseCursor();
    command.AddMessage(plan.note, u"", 0, 0);
    return true;
}

const char16_t* CSQLScriptor::GetDialectString(int index) {
    const SDialectTraits& traits = *m_traits;
    switch (index) {
    case DIALECT_DATABASE_FOLDER:
        return traits.Texts.DatabaseFolder;
    case DIALECT_ROUTINE_SEPARATOR:
        return traits.Texts.RoutineSeparator;
    case DIALECT_DEFAULT_OWNER:
        return traits.Texts.DefaultOwner;
    case DIALECT_VARIABLE_PREFIX:
        return traits.VariablePrefix;
    case DIALECT_QUOTE_PAIR:
        return VersionLevel == 0 ? traits.QuotePairAtLevelZero : traits.QuotePair;
    case DIALECT_SUBST_OPEN:
        return traits.SubstOpen;
    case DIALECT_SUBST_CLOSE:
        return traits.SubstClose;
    case DIALECT_SUBST_OPEN2:
        return traits.SubstOpen2;
    case DIALECT_SUBST_CLOSE2:
        return traits.SubstClose2;
    case DIALECT_STATEMENT_END:
        return traits.Texts.StatementEnd;
    case DIALECT_PART_END:
        return traits.Texts.PartEnd;
    case DIALECT_EXEC_LINE_END:
        return traits.Texts.ExecLineEnd;
    case DIALECT_STRING_QUOTE:
        return traits.StringQuote;
    default:
        return u"";
    }
}

const SKeywordInfo* CSQLScriptor::GetKeywordTable(int& count) {
    count = static_cast<int>(m_traits->Keywords.size());
    return m_traits->Keywords.empty() ? nullptr : m_traits->Keywords.data();
}

bool CSQLScriptor::HasCapability(DWORD capability) {
    return (m_traits->Capabilities & capability) != 0;
}

int CSQLScriptor::GetCommentStyles() {
    return m_traits->CommentStyles;
}

int CSQLScriptor::GetQuotingRule() {
    return m_traits->QuotingRule;
}

bool CSQLScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    return !m_traits->ScopedOwnerFilter || MatchesOwnerScope(object, scope, flags);
}

bool CSQLScriptor::IsProcedureKeyword(int keyword_kind) {
    return keyword_kind == kKindProcedure || (m_traits->ProcAbbreviation && keyword_kind == kKindProc);
}

// ---- Common answers ------------------------------------------------------------------------------------

bool CSQLScriptor::IsCommentStart(const char16_t* text) {
    if (text == nullptr) {
        return false;
    }
    int style = 0;
    if (text[0] == u'-' && text[1] == u'-') {
        style = IsBlankOrEnd(text[2]) ? (COMMENT_DASHES | COMMENT_DASHES_BLANK) : COMMENT_DASHES;
    } else if (text[0] == u'/' && text[1] == u'/') {
        style = COMMENT_SLASHES;
    } else if (ToUpperChar(text[0]) == u'R' && ToUpperChar(text[1]) == u'E' && ToUpperChar(text[2]) == u'M' &&
               IsBlankOrEnd(text[3])) {
        style = COMMENT_REM;
    } else if (text[0] == u'#') {
        style = COMMENT_HASH;
    }
    return (style & GetCommentStyles()) != 0;
}

bool CSQLScriptor::IsStatementStartKeyword(int /*keyword_kind*/) {
    return true;
}

void CSQLScriptor::AppendSpecialDoubleLiteral(CString& out, double value) {
    if (std::isnan(value)) {
        out += u"'NaN'";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? u"-1e999" : u"1e999";
        return;
    }
    out += u"-0e0";
}

bool CSQLScriptor::WritesMidnightTime(bool /*as_timestamp*/) const {
    return false;
}

void CSQLScriptor::AppendCastFloatWord(CString& out, double value) {
    out += std::isnan(value)     ? u"CAST('NaN' AS DOUBLE PRECISION)"
           : value == 0.0        ? u"CAST('-0' AS DOUBLE PRECISION)"
           : std::signbit(value) ? u"CAST('-Infinity' AS DOUBLE PRECISION)"
                                 : u"CAST('Infinity' AS DOUBLE PRECISION)";
}

const char16_t* CSQLScriptor::FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                                    bool as_timestamp) {
    const SDateStyle& row = GetDateStyle(style);
    out.AppendDateTime(value, GetDateFormatEntry(row.DateFormat).picture, GetTimeFormatEntry(row.TimeFormat).picture,
                       (WritesMidnightTime(as_timestamp) ? 0 : kDateTimeOmitZeroTime) | kDateTimeFraction);
    out.InsertChar(0, u'\'');
    out.AppendChar(u'\'');
    return out.GetText();
}

// ---- Date-time literals of many values ----------------------------------------------------------------
//
// FormatDateTimeLiteral reads the style's two pictures letter by letter for
// every value. A form reads them once into elements (a literal character or
// a field and its width) that mirror what the picture writer makes of each
// letter run; the same rules then run over the elements: the time left out
// of a date at midnight, the fraction of the second with its trailing zeros
// trimmed and put before an AM/PM designator. What the elements cannot say
// (quoted text, day names, the era, the futures letter, a fraction marker)
// leaves the whole form to FormatDateTimeLiteral, and so does any value the
// picture writer would reject and replace by its fallback text.

namespace {

// Widest text of a field: a month name, and every number of two digits but
// the year's four.
constexpr int kMaxMonthTextChars = 15;
constexpr int kYearDigits = 4;
constexpr int kMaxFieldChars = 2;
constexpr unsigned kMaxPictureYear = 9999;
// The fraction of the second in ticks; trimmed of trailing zeros, a value
// of whole microseconds keeps its six digits at most.
constexpr int kTickDigits = 7;
// The blank before the time, the fraction's point and seven digits, the
// blank before a designator, and the two quotes.
constexpr int kFixedLiteralChars = 1 + 1 + kTickDigits + 1 + 2;

// The month texts the picture writer uses, read from it once so that both
// write the same words.
struct SMonthTexts {
    char16_t text[12][kMaxMonthTextChars + 1] = {};
    int length[12] = {};
    bool complete = true;
};

SMonthTexts ReadMonthTexts(const char16_t* picture) {
    SMonthTexts texts;
    for (int month = 1; month <= 12; ++month) {
        SYSTEMTIME time{};
        time.wYear = 2000;
        time.wMonth = static_cast<WORD>(month);
        time.wDay = 1;
        const int written = FormatDatePicture(time, picture, texts.text[month - 1], kMaxMonthTextChars + 1);
        texts.complete = texts.complete && written > 0;
        texts.length[month - 1] = written > 0 ? written - 1 : 0;
    }
    return texts;
}

const SMonthTexts& MonthTexts(bool full) {
    static const SMonthTexts abbreviations = ReadMonthTexts(u"MMM");
    static const SMonthTexts names = ReadMonthTexts(u"MMMM");
    return full ? names : abbreviations;
}

// The number with at least `width` digits, as the picture writer pads it.
char16_t* WritePaddedNumber(char16_t* out, unsigned value, int width) {
    char16_t digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < width; ++pad) {
        *out++ = u'0';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

bool IsDatePictureLetter(char16_t ch) {
    return ch == u'd' || ch == u'M' || ch == u'y' || ch == u'g';
}

bool IsTimePictureLetter(char16_t ch) {
    return ch == u'h' || ch == u'H' || ch == u'm' || ch == u's' || ch == u't';
}

// Values the form is checked against when it is prepared: a date at
// midnight, afternoon and morning times with and without a fraction, the
// ends of the calendar, and a time of day without a date.
constexpr SDateTime kFormSamples[] = {
    SDateTime::Make(2024, 1, 5),
    SDateTime::Make(2024, 12, 31, 13, 5, 9, 250000),
    SDateTime::Make(1999, 7, 4, 0, 0, 0, 1),
    SDateTime::Make(2000, 2, 29, 9, 30, 0),
    SDateTime::Make(1, 1, 1, 12, 0, 0, 999999),
    SDateTime::Make(9999, 9, 30, 23, 59, 59),
    SDateTime::Make(0, 0, 0, 18, 45, 7, 120000),
    SDateTime::Make(0, 0, 0),
};

} // namespace

bool KDateTimeLiteralForm::AddPicture(const char16_t* picture, bool time_part, int& room) {
    // A date picture's leading 'F' becomes the futures month letter.
    if (!time_part && picture[0] == u'F') {
        return false;
    }
    std::size_t pos = 0;
    int& end = time_part ? m_time_end : m_date_end;
    while (picture[pos] != 0) {
        if (end >= kMaxElements) {
            return false;
        }
        const char16_t ch = picture[pos];
        if (ch == u'\'' || (!time_part && ch == u'g')) {
            return false;
        }
        const bool field = time_part ? IsTimePictureLetter(ch) : IsDatePictureLetter(ch);
        if (!field) {
            m_elements[end++] = {EPart::Literal, 1, ch};
            room += 1;
            ++pos;
            continue;
        }
        int count = 1;
        while (picture[pos + count] == ch) {
            ++count;
        }
        pos += count;
        const auto width = static_cast<std::uint8_t>(time_part ? (count >= 2 ? 2 : 1) : count);
        SElement element{EPart::Literal, width, 0};
        int chars = kMaxFieldChars;
        switch (ch) {
        case u'd':
            if (count > 2) {
                return false; // day names
            }
            element.part = EPart::Day;
            break;
        case u'M':
            if (count <= 2) {
                element.part = EPart::Month;
                break;
            }
            element.part = count == 3 ? EPart::MonthAbbreviation : EPart::MonthName;
            if (!MonthTexts(count > 3).complete) {
                return false;
            }
            chars = kMaxMonthTextChars;
            break;
        case u'y':
            element.part = count <= 2 ? EPart::YearOfCentury : EPart::Year;
            chars = count <= 2 ? kMaxFieldChars : kYearDigits;
            break;
        case u'h':
            element.part = EPart::Hour12;
            break;
        case u'H':
            element.part = EPart::Hour24;
            break;
        case u'm':
            element.part = EPart::Minute;
            break;
        case u's':
            element.part = EPart::Second;
            break;
        default:
            element.part = EPart::Designator;
            break;
        }
        m_elements[end++] = element;
        room += chars;
    }
    // A time picture's trailing 'f' marks the fraction: left to the picture writer.
    return !(time_part && end > m_date_end && m_elements[end - 1].part == EPart::Literal &&
             m_elements[end - 1].ch == u'f');
}

char16_t* KDateTimeLiteralForm::WriteElements(int first, int last, const SDateTime& value, char16_t* out) const {
    for (int index = first; index < last; ++index) {
        const SElement& element = m_elements[index];
        switch (element.part) {
        case EPart::Literal:
            *out++ = element.ch;
            break;
        case EPart::Day:
            out = WritePaddedNumber(out, value.Day(), element.width);
            break;
        case EPart::Month:
            out = WritePaddedNumber(out, value.Month(), element.width);
            break;
        case EPart::MonthAbbreviation:
        case EPart::MonthName: {
            const SMonthTexts& texts = MonthTexts(element.part == EPart::MonthName);
            const unsigned month = value.Month() - 1;
            std::copy_n(texts.text[month], texts.length[month], out);
            out += texts.length[month];
            break;
        }
        case EPart::YearOfCentury:
            out = WritePaddedNumber(out, value.Year() % 100, element.width);
            break;
        case EPart::Year:
            out = WritePaddedNumber(out, value.Year(), kYearDigits);
            break;
        case EPart::Hour12: {
            const unsigned hour = value.Hour() % 12;
            out = WritePaddedNumber(out, hour == 0 ? 12 : hour, element.width);
            break;
        }
        case EPart::Hour24:
            out = WritePaddedNumber(out, value.Hour(), element.width);
            break;
        case EPart::Minute:
            out = WritePaddedNumber(out, value.Minute(), element.width);
            break;
        case EPart::Second:
            out = WritePaddedNumber(out, value.Second(), element.width);
            break;
        case EPart::Designator:
            *out++ = value.Hour() >= 12 ? u'P' : u'A';
            if (element.width >= 2) {
                *out++ = u'M';
            }
            break;
        }
    }
    return out;
}

char16_t* KDateTimeLiteralForm::Write(const SDateTime& value, char16_t* out) const {
    if (!m_ready) {
        return nullptr;
    }
    const bool has_date = value.HasDate();
    const bool write_date = m_has_date && has_date;
    // A date at midnight is written without its time, unless the dialect
    // keeps it.
    const bool write_time = m_has_time && (m_keeps_midnight || !(has_date && !value.HasTime()));
    if (write_date && (value.Year() < 1 || value.Year() > kMaxPictureYear ||
                       !IsValidDate(static_cast<int>(value.Year()), static_cast<int>(value.Month()),
                                    static_cast<int>(value.Day())))) {
        return nullptr;
    }
    if (write_time && (value.Hour() >= 24 || value.Minute() >= 60 || value.Second() >= 60 ||
                       value.Ticks() >= SDateTime::kTicksPerSecond)) {
        return nullptr;
    }
    *out++ = u'\'';
    if (write_date) {
        out = WriteElements(0, m_date_end, value, out);
        if (write_time && !m_time_joined) {
            *out++ = u' ';
        }
    }
    if (write_time) {
        char16_t* const time_start = out;
        out = WriteElements(m_date_end, m_time_end, value, out);
        // The fraction goes before a trailing AM/PM, zeros trimmed.
        char16_t designator = 0;
        bool blank_before_designator = false;
        if (out - time_start >= 2 && out[-1] == u'M' && (out[-2] == u'A' || out[-2] == u'P')) {
            designator = out[-2];
            out -= 2;
            if (out > time_start && out[-1] == u' ') {
                blank_before_designator = true;
                --out;
            }
        }
        char16_t* const fraction_start = out;
        *out++ = u'.';
        out = WritePaddedNumber(out, value.Ticks(), kTickDigits);
        while (out > fraction_start && out[-1] == u'0') {
            --out;
        }
        if (out > fraction_start && out[-1] == u'.') {
            --out;
        }
        if (designator != 0) {
            if (blank_before_designator) {
                *out++ = u' ';
            }
            *out++ = designator;
            *out++ = u'M';
        }
    }
    *out++ = u'\'';
    return out;
}

KDateTimeLiteralForm CSQLScriptor::PrepareDateTimeLiteral(int style, bool as_timestamp) {
    KDateTimeLiteralForm form;
    const SDateStyle& row = GetDateStyle(style);
    const char16_t* date_picture = GetDateFormatEntry(row.DateFormat).picture;
    const char16_t* time_picture = GetTimeFormatEntry(row.TimeFormat).picture;
    // An empty picture is the picture writer's default one; the check below
    // finds out should its default ever change.
    if (date_picture != nullptr && *date_picture == 0) {
        date_picture = u"M/d/yyyy";
    }
    if (time_picture != nullptr && *time_picture == 0) {
        time_picture = u"h:mm:ss tt";
    }
    int room = kFixedLiteralChars;
    form.m_has_date = date_picture != nullptr;
    form.m_has_time = time_picture != nullptr;
    form.m_time_joined = form.m_has_time && time_picture[0] == u'T';
    form.m_keeps_midnight = WritesMidnightTime(as_timestamp);
    if (form.m_has_date && !form.AddPicture(date_picture, /*time_part=*/false, room)) {
        return KDateTimeLiteralForm();
    }
    form.m_time_end = form.m_date_end;
    if ((form.m_has_time && !form.AddPicture(time_picture, /*time_part=*/true, room)) ||
        room > KDateTimeLiteralForm::kMaxChars) {
        return KDateTimeLiteralForm();
    }
    form.m_ready = true;
    // The form stands in for FormatDateTimeLiteral, which a dialect may write
    // its own way: it is used only when both agree on every sample.
    char16_t written[KDateTimeLiteralForm::kMaxChars];
    for (const SDateTime& sample : kFormSamples) {
        KFixedString256 expected;
        FormatDateTimeLiteral(expected, sample, style, as_timestamp);
        const char16_t* end = form.Write(sample, written);
        if (end == nullptr ||
            std::u16string_view(written, static_cast<std::size_t>(end - written)) != expected.View()) {
            return KDateTimeLiteralForm();
        }
    }
    return form;
}

const SDbObject* CSQLScriptor::FindTempObject(const char16_t* /*name*/) {
    return nullptr;
}

std::optional<SDbObject> CSQLScriptor::TempObjectEntry(const char16_t* /*name*/) const {
    return std::nullopt;
}

bool CSQLScriptor::ChangePassword(CDbCommand* /*command*/, const char16_t* /*user*/, CString& /*password*/,
                                  int /*reserved*/) {
    return false;
}

bool CSQLScriptor::IsCompoundBlockKeyword(int /*keyword_kind*/) {
    return false;
}

bool CSQLScriptor::IsCurrentDatabase(const SDbObject& /*object*/) {
    return true;
}

DWORD CSQLScriptor::RoutineKindToObjectType(int keyword_kind) {
    if (keyword_kind == kKindFrom || keyword_kind == kKindSelect) {
        return OBJ_FUNCTION;
    }
    if (keyword_kind == kKindExecute || keyword_kind == kKindCall) {
        return OBJ_PROCEDURE;
    }
    return OBJ_PROCEDURE | OBJ_FUNCTION | OBJ_MACRO;
}

CString CSQLScriptor::NormalizeTypeName(const CString& type_name) {
    return type_name;
}

std::span<const SKeywordInfo> CSQLScriptor::DialectKeywords() {
    int count = 0;
    const SKeywordInfo* table = GetKeywordTable(count);
    if (table == nullptr || count <= 0) {
        return {};
    }
    return {table, static_cast<std::size_t>(count)};
}

const SKeywordInfo* CSQLScriptor::LookupKeyword(const char16_t* text, int length) {
    if (text == nullptr || length <= 0) {
        return nullptr;
    }
    const std::u16string_view word(text, static_cast<std::size_t>(length));
    if (const SKeywordInfo* keyword = FindKeywordInTable(DialectKeywords(), word)) {
        return keyword;
    }
    if (const SKeywordInfo* keyword = FindKeywordInTable(GetCommonKeywordTable(), word)) {
        return keyword;
    }
    const DWORD kind = ClassifyName(text, length);
    if (kind == 0) {
        return nullptr;
    }
    KeywordScratch = SKeywordInfo{kind, u"", nullptr};
    return &KeywordScratch;
}

const SKeywordInfo* CSQLScriptor::FindKeyword(const char16_t* text, bool common) {
    if (text == nullptr) {
        return nullptr;
    }
    return FindKeywordInTable(common ? GetCommonKeywordTable() : DialectKeywords(), std::u16string_view(text));
}

bool CSQLScriptor::ForcesQuoting(std::u16string_view word) {
    const SKeywordInfo* keyword = LookupKeyword(word.data(), static_cast<int>(word.size()));
    return keyword != nullptr && KeywordForcesQuoting(keyword->Flags);
}

// Each part is judged as a whole: whether one of its characters needs
// quoting and which letter cases it holds. A name is written whole or not at
// all; nothing of a name that cannot be quoted reaches the text, so SQL built
// from it fails at the server instead of running what the name holds.
CString CSQLScriptor::QuoteIdentifier(std::u16string_view name, char16_t separator) {
    const char16_t* pair = GetDialectString(DIALECT_QUOTE_PAIR);
    const bool has_pair = !IsEmptyText(pair) && pair[1] != u'\0';
    const char16_t open = has_pair ? pair[0] : u'\0';
    const char16_t close = has_pair ? pair[1] : u'\0';
    if (name.find(u'\0') != std::u16string_view::npos) {
        RecordNameFault(name, u"holds a NUL character");
        return CString();
    }
    CString out;
    if (ForcesQuoting(name)) {
        if (!has_pair) {
            RecordNameFault(name, u"needs quotes, and this connection's SQL has none");
            return CString();
        }
        AppendQuotedPart(out, name, open, close);
        return out;
    }
    std::size_t part_start = 0;
    while (true) {
        const std::size_t found = separator == u'\0' ? std::u16string_view::npos : name.find(separator, part_start);
        const std::size_t part_end = found == std::u16string_view::npos ? name.size() : found;
        const std::u16string_view part = name.substr(part_start, part_end - part_start);
        if (part_start > 0) {
            out += u'.';
        }
        if (!PartNeedsQuotes(part)) {
            out += part;
        } else if (has_pair) {
            AppendQuotedPart(out, part, open, close);
        } else {
            RecordNameFault(name, u"needs quotes, and this connection's SQL has none");
            return CString();
        }
        if (found == std::u16string_view::npos) {
            return out;
        }
        part_start = found + 1;
    }
}

bool CSQLScriptor::PartNeedsQuotes(std::u16string_view part) {
    const int rule = GetQuotingRule();
    bool has_lower = false;
    bool has_upper = false;
    for (std::size_t index = 0; index < part.size(); ++index) {
        const char16_t ch = part[index];
        if ((rule & QUOTE_NON_ASCII) != 0 && ch >= kFirstNonAsciiChar) {
            return true;
        }
        if (IsAlphaChar(ch)) {
            has_lower = has_lower || IsLowerChar(ch);
            has_upper = has_upper || IsUpperChar(ch);
        } else if (index == 0 ? !IsIdentifierChar(ch, /*first_position=*/true)
                              : !IsAlphaNumericChar(ch) && !IsIdentifierChar(ch, /*first_position=*/false)) {
            return true;
        }
    }
    if ((rule & QUOTE_MIXED_CASE) != 0 && has_lower && has_upper) {
        return true;
    }
    if ((rule & QUOTE_LOWER_CASE) != 0 && has_lower && !has_upper) {
        return true;
    }
    if ((rule & QUOTE_UPPER_CASE) != 0 && has_upper && !has_lower) {
        return true;
    }
    return ForcesQuoting(part);
}

void CSQLScriptor::RecordNameFault(std::u16string_view name, const char16_t* reason) {
    if (!m_name_fault.IsEmpty()) {
        return;
    }
    m_name_fault = u"The name \"";
    m_name_fault += name.substr(0, kFaultNameChars);
    if (name.size() > kFaultNameChars) {
        m_name_fault += u"...";
    }
    m_name_fault += u"\" cannot be written into a statement: it ";
    m_name_fault += reason;
    m_name_fault += u". Nothing was run.";
}

bool CSQLScriptor::ReportNameFault(CDbCommand* command) {
    if (m_name_fault.IsEmpty()) {
        return false;
    }
    if (command != nullptr) {
        command->AddMessage(m_name_fault, nullptr, 1, 0);
    }
    return true;
}

bool CSQLScriptor::IsSystemGeneratedName(const char16_t* name, std::int32_t object_id) {
    if (object_id <= 0 || IsEmptyText(name)) {
        return false;
    }
    char16_t hex[9] = {};
    int start = 8;
    for (auto value = static_cast<std::uint32_t>(object_id); value != 0; value >>= 4) {
        hex[--start] = u"0123456789ABCDEF"[value & 0xF];
    }
    return IndexOfNoCase(name, hex + start) >= 0;
}

const SDbObject* CSQLScriptor::FindObject(const SDbObject& pattern, int /*reserved*/) {
    if (const SDbObject* found = Objects.FindScoped(pattern)) {
        return found;
    }
    if (const SDbObject* found = MoreObjects.Find(pattern, /*ignore_type_and_id=*/true)) {
        return found;
    }
    return FindTempObject(pattern.name);
}

bool CSQLScriptor::MarkQuestionParameter(CDbCommand* command, const char16_t* token_text) {
    if (VariablesEnabled && command != nullptr && token_text[0] == u'?' && token_text[1] != u'\0' &&
        token_text[2] != u'\0') {
        command->SetParameter(token_text);
    }
    return true;
}

const char16_t* CSQLScriptor::WriteQualifiedName(CString& out, const char16_t* owner, const char16_t* name,
                                                 DWORD flags) {
    const bool quoted = (flags & NAME_QUOTED) != 0;
    out.Empty();
    // Each part is quoted on its own: a name may hold any character, the
    // separator too, so the parts are never joined before they are quoted.
    const auto append = [&](const char16_t* part) {
        if (quoted) {
            out += QuoteIdentifier(TextOrEmpty(part), u'\0');
        } else {
            out += TextOrEmpty(part);
        }
    };
    if (!IsEmptyText(owner)) {
        append(owner);
        out += u'.';
    }
    append(name);
    return out.GetString();
}

bool CSQLScriptor::MatchesOwnerScope(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    const bool owner_entry = (object.GetObjectType() & OBJ_OWNER_ENTRY) != 0;
    if (scope == nullptr) {
        return owner_entry || (object.flags & (kObjectFlagListedAnywhere | kObjectFlagTemporary)) != 0 ||
               ((flags & kFilterOwnerOptional) != 0 && (object.flags & kObjectFlagOwnerOptional) != 0);
    }
    // Catalog views are reachable from every database, so their scope does not
    // narrow by database.
    const bool catalog_scope = SameText(scope->owner, u"INFORMATION_SCHEMA") || SameText(scope->owner, u"sys");
    if (!IsEmptyText(scope->schema) && !SameText(scope->schema, object.schema) && !catalog_scope &&
        (object.flags & kObjectFlagListedAnywhere) == 0) {
        return false;
    }
    if (IsEmptyText(scope->owner)) {
        return owner_entry;
    }
    if (owner_entry && SameText(object.name, scope->owner)) {
        return false;
    }
    return SameText(object.owner, scope->owner);
}

void CSQLScriptor::LogServerBanner(const char16_t* banner) {
    KLog(kLogInformation) << u"Connected To: " << banner;
}
