// The stack machine: runs a compiled unit on the compiler's 65-slot operand
// stack. A fault inside an instruction becomes an error value in the slot it
// concerns and the run goes on; only "Out of Stack", an invalid opcode and a
// cell read of the wrong type end a run, each as the error value of the
// result. Table opcodes run parts of the unit once per row through row
// processors placed on this frame; each part is a nested run ending in
// EOpcode::kEndPart.

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "forms/compiler/formula_compiler.h"
#include "foundation/date_time.h"
#include "foundation/string_functions.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

// Because the top stops at index 63, the slot above the top always exists in the 65-slot stack.
// NestedRun and Run depend on this: they read a finished value from m_stack[m_top + 1] after it
// has been popped.
constexpr int kStackLimit = 64; // a push may not make the top index reach this

// A double takes two consecutive 32-bit code words. It is copied bytewise because a word position
// need not be aligned for a double, and reading the words through a double pointer would break the
// aliasing rules.
double ReadDouble(const std::int32_t* code, int position) {
    double value;
    std::memcpy(&value, code + position, sizeof(value));
    return value;
}

// A pointer is stored as two code words, low half first. Each half passes through uint32_t before
// widening; otherwise a low word with its top bit set would be sign-extended and fill the high
// half with ones. Two zero words give a null pointer, which is how WalkCode marks a symbol that is
// gone.
template <typename T> T* ReadPointer(const std::int32_t* code, int position) {
    const std::uint64_t bits = static_cast<std::uint32_t>(code[position]) |
                               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(code[position + 1])) << 32);
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(bits));
}

// A double as an int for counts and positions: truncated toward zero,
// NaN as 0, and clamped so that no cast overflows.
int ClampToInt(double value) {
    // NaN fails both range comparisons below, so without this test it would reach the cast, where
    // the behaviour is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 1e9) {
        return 1000000000;
    }
    if (value <= -1e9) {
        return -1000000000;
    }
    return static_cast<int>(value);
}

// True for plain numbers only. A date is refused here although IsNumeric accepts it, so the choice
// between the two tests decides whether an instruction takes dates.
bool IsNumberType(const KStackValue& value) {
    return value.GetType() == kValueNumber;
}

bool IsTextType(const KStackValue& value) {
    return value.GetType() == kValueText;
}

// The date text a concatenation writes: the program's default date form,
// "MM/dd/yy", and " HH:mm:ss" when the value has a time of day.
CString DateText(double ole_date) {
    KFixedString<64> text;
    FormatOleDateText(text, ole_date, nullptr, false);
    return CString(text.GetText());
}

const char16_t* const kMonthNames[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                       u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kDayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};

// Pads with zeros up to `digits` but never shortens: 5 with two digits gives "05", while 2024 with
// two digits stays "2024". The copy loop stops at written.ptr because to_chars writes no
// terminator.
void AppendNumber(CString& out, int value, int digits) {
    char buffer[16];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    for (auto pad = written.ptr - buffer; pad < digits; ++pad) {
        out += u'0';
    }
    for (const char* ch = buffer; ch != written.ptr; ++ch) {
        out += static_cast<char16_t>(*ch);
    }
}

// FORMATDATE's picture: d dd ddd dddd, M MM MMM MMMM, yy yyyy, h hh H HH,
// m mm, s ss, t tt; text in quotes and every other character is copied. A
// run of 'm' is minutes after an hour or before seconds and the month
// otherwise, so "mm/dd/yy" reads as a date picture.
CString FormatDatePicture(double ole_date, const CString& picture) {
    // Walks the picture one run of equal characters at a time and appends the matching field for
    // each run. A value that does not convert gives an empty string; kFormatDate tests the
    // conversion beforehand so that the formula gets an error instead.
    SDateTime date;
    if (!date.FromOleDate(ole_date)) {
        return CString();
    }
    SYSTEMTIME time{};
    date.ToSystemTime(time);
    // Month names are indexed with wMonth - 1, so a month of 0 must be replaced before any field
    // is written.
    if (time.wMonth < 1 || time.wMonth > 12) {
        // Whole day 0 reads as a time of day alone; its day is the first OLE day.
        time.wYear = 1899;
        time.wMonth = 12;
        time.wDay = 30;
    }
    const long long whole_days = static_cast<long long>(std::floor(ole_date));
    // The index counts from Sunday as 0, matching kDayNames. Day 0 gives 6 % 7 = 6, Saturday, and
    // day 2 gives 8 % 7 = 1, Monday. The second + 7 and % 7 keep days before day 0 in range: day
    // -7 gives -1, then 6, Saturday again.
    const int weekday = static_cast<int>(((whole_days + 6) % 7 + 7) % 7); // day 0 was a Saturday
    const char16_t* text = picture.GetString();
    const int length = picture.GetLength();
    CString out;
    // The most recent letter of the picture, used to tell minutes from months. Separators leave it
    // alone, so in "h:mm" it still holds 'h' when the 'm' run is reached. Quoted text does not
    // change it either.
    char16_t last_letter = 0;
    for (int pos = 0; pos < length;) {
        const char16_t ch = text[pos];
        if (ch == u'"' || ch == u'\'') {
            // Quoted text runs to the next quote of the same kind and is copied without the
            // quotes. When the closing quote is absent, the rest of the picture is copied and pos
            // lands on length, which ends the loop.
            int end = pos + 1;
            while (end < length && text[end] != ch) {
                ++end;
            }
            out.Append(text + pos + 1, end - pos - 1);
            pos = end < length ? end + 1 : end;
            continue;
        }
        // The length of the run selects the form of the field. The comparison is exact, so "Mm" is
        // two runs, not one.
        int run = 1;
        while (pos + run < length && text[pos + run] == ch) {
            ++run;
        }
        switch (ch) {
        case u'd':
            if (run >= 4) {
                out += kDayNames[weekday];
            } else if (run == 3) {
                // The short name is the first three letters of the long one, so the tables need no
                // separate abbreviations: "Wednesday" gives "Wed".
                out.Append(kDayNames[weekday], 3);
            } else {
                AppendNumber(out, time.wDay, run);
            }
            break;
        case u'M':
        case u'm': {
            // Only lowercase 'm' can mean minutes; 'M' is the month wherever it stands.
            bool minutes = ch == u'm' && (last_letter == u'h' || last_letter == u'H');
            if (ch == u'm' && !minutes) {
                // Looks past separators to the next letter and decides on that one alone. In
                // "mm:ss" it finds 's', so the run is minutes; in "mm/dd" it finds 'd', so the run
                // is the month.
                for (int next = pos + run; next < length; ++next) {
                    if (IsAlphaChar(text[next])) {
                        minutes = text[next] == u's';
                        break;
                    }
                }
            }
            if (minutes) {
                AppendNumber(out, time.wMinute, run >= 2 ? 2 : 1);
            } else if (run >= 4) {
                out += kMonthNames[time.wMonth - 1];
            } else if (run == 3) {
                out.Append(kMonthNames[time.wMonth - 1], 3);
            } else {
                AppendNumber(out, time.wMonth, run);
            }
            break;
        }
        case u'y':
            // One or two letters give the last two digits of the year, padded, so 2005 becomes
            // "05". Three or more give at least four digits.
            if (run >= 3) {
                AppendNumber(out, time.wYear, 4);
            } else {
                AppendNumber(out, time.wYear % 100, 2);
            }
            break;
        case u'h':
            // On the 12-hour clock both midnight and noon show as 12: hours 0 and 12 leave
            // remainder 0 and are replaced, while 13 shows as 1.
            AppendNumber(out, time.wHour % 12 == 0 ? 12 : time.wHour % 12, run >= 2 ? 2 : 1);
            break;
        case u'H':
            AppendNumber(out, time.wHour, run >= 2 ? 2 : 1);
            break;
        case u's':
            AppendNumber(out, time.wSecond, run >= 2 ? 2 : 1);
            break;
        case u't':
            out += run >= 2 ? (time.wHour < 12 ? u"AM" : u"PM") : (time.wHour < 12 ? u"A" : u"P");
            break;
        default:
            // Copies the whole run, since pos moves past all of it below. Letters without a
            // meaning here, such as 'D', come through unchanged.
            out.Append(text + pos, run);
            break;
        }
        if (IsAlphaChar(ch)) {
            last_letter = ch;
        }
        pos += run;
    }
    return out;
}

// The current local time as an OLE date; without the time it is a whole number of days. std::tm
// counts years from 1900 and months from 0, hence the two corrections. The second is capped at 59
// because tm_sec can be 60 in a leap second.
double OleDateNow(bool with_time) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SDateTime date;
    date.SetDate(static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                 static_cast<unsigned>(local.tm_mday));
    if (with_time) {
        date.SetTime(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                     static_cast<unsigned>(std::min(local.tm_sec, 59)), 0);
    }
    return date.ToOleDate();
}

// A number as a concatenation writes it: the shortest digits without an
// exponent; a magnitude whose plain digits would not fit the text (1e21 and
// above, or below 1e-7) keeps its exponent instead of being cut.
CString ShortestNumberText(double value) {
    // Three cases end up in the plain form below: ordinary magnitudes, zero, and values that are
    // not finite. Zero needs its own test because it is below 1e-7 and would otherwise take the
    // exponent form.
    const double magnitude = std::fabs(value);
    if (std::isfinite(value) && (magnitude >= 1e21 || (magnitude != 0 && magnitude < 1e-7))) {
        char buffer[64];
        // Without a format argument, to_chars writes the shortest digits that read back as the
        // same double, so 1.5e21 becomes "1.5e+21". It always uses '.', which the loop swaps for
        // the program's decimal separator.
        const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
        CString text;
        for (const char* ch = buffer; ch != written.ptr; ++ch) {
            text += *ch == '.' ? GetDecimalSeparator() : static_cast<char16_t>(*ch);
        }
        return text;
    }
    KFixedString<64> digits;
    FormatDoubleText(-1, 0, digits, value);
    return CString(digits.GetText());
}

// Replaces a reference by the value it points at, one step only. A null reference is returned as
// it is, so GetRefValue is not called on it. The result refers to the cell's own value and is
// valid no longer than that is.
const KValue& Followed(const KValue& value) {
    return value.GetType() == kValueRef && !value.IsNull() ? value.GetRefValue() : value;
}

// A cell value pushed by a table lookup: numbers and dates keep their type,
// anything else is taken as text.
void LoadLookupValue(KStackValue& slot, const KValue& cell) {
    const KValue& value = Followed(cell);
    if ((value.GetType() & kValueNumericBit) != 0) {
        if (value.GetType() == kValueDate) {
            slot.SetDate(value.Double());
        } else {
            slot.SetNumber(value.Double());
        }
        return;
    }
    // An error cell is passed on as its text, so later instructions see a text operand and not an
    // error. Whatever is neither numeric, text nor error becomes an empty text.
    if (value.GetType() == kValueText || value.GetType() == kValueError) {
        slot.SetText(CString(value.String()));
        return;
    }
    slot.SetText(CString());
}

} // namespace

// ---- Row processors -------------------------------------------------------------------------

// Runs a part of a unit once per row; the three table walks differ only in
// what they do with the part's value.
class KFormulaCompiler::KRowWalk : public IRangeRowProcessor {
public:
    // SumIf adds a column where the part holds, Expression adds or counts the part's own values,
    // Range does the same over rows limited by a key, and FindRow stops at the first match. The
    // kSum and kCountIf opcodes both use Expression and read different results from it.
    enum class EKind { SumIf, Expression, FindRow, Range };

    // Holds references only, so it must not outlive the Execute call that creates it. `start` is
    // the code position of the part to run for each row.
    KRowWalk(KFormulaCompiler& compiler, KCompiledUnit& unit, int start, EKind kind)
        : m_compiler(compiler), m_unit(unit), m_start(start), m_kind(kind) {
    }

    // Each row re-enters the same unit at m_start with that row as the current one. NestedRun puts
    // the stack top back every time, so the length of the table does not affect how deep the stack
    // grows.
    bool ProcessRow(IDataRow* row) override {
        const KStackValue value = m_compiler.NestedRun(m_unit, m_start, row);
        switch (m_kind) {
        case EKind::SumIf:
            // The condition holds only for a nonzero plain number. A text, date or error counts as
            // not met and the row is skipped, so one bad row does not spoil the sum.
            if (IsNumberType(value) && value.GetNumber() != 0) {
                const KValue& cell = Followed(row->GetValue(value_column));
                // Cells that are null or not numeric add nothing even when their row meets the
                // condition. References are followed first, so a cell pointing at a number counts
                // with that number.
                if ((cell.GetType() & kValueNumericBit) != 0 && !cell.IsNull()) {
                    total += cell.Double();
                }
            }
            return true;
        case EKind::Expression:
        case EKind::Range:
            // Zero and non-numbers leave both results alone. Parts giving 3, 0, "x" and 2 end with
            // total 5 and count 2, so for kCountIf a part that gives 0 means "do not count".
            if (IsNumberType(value) && value.GetNumber() != 0) {
                total += value.GetNumber();
                ++count;
            }
            return true;
        case EKind::FindRow:
            // Returning false stops the walk with counter still on the matching row, because it
            // grows only after a miss. Starting at 2, two misses and then a match leave it at 4.
            if (IsNumberType(value) && value.GetNumber() > 0) {
                found = true;
                return false;
            }
            ++counter;
            return true;
        }
        return true;
    }
    // Only the Range kind filters by a key column. The other kinds return -1, which asks for every
    // row, so the limits they report select nothing.
    int GetKeyColumn() override {
        return m_kind == EKind::Range ? key_column : -1;
    }
    double GetKeyLow() override {
        return m_kind == EKind::Range ? key_low : (m_kind == EKind::SumIf ? 0.0 : -1.0);
    }
    double GetKeyHigh() override {
        return m_kind == EKind::Range ? key_high : (m_kind == EKind::SumIf ? 0.0 : -1.0);
    }
    // Gives the walk the position FindRow starts from. It reads the live counter, so the value
    // changes as rows are rejected; the other kinds report -1.
    int GetRowIndex() override {
        return m_kind == EKind::FindRow ? counter : -1;
    }
    int GetColumnIndex() override {
        return -1;
    }

    // Execute fills the column, the key limits and the starting counter before ForEachRow, and
    // reads total, count, counter and found after it. A walk object serves one walk, since nothing
    // resets these fields.
    int value_column = -1;
    int key_column = -1;
    double key_low = 0;
    double key_high = 0;
    double total = 0;
    int count = 0;
    int counter = 0;
    bool found = false;

private:
    KFormulaCompiler& m_compiler;
    KCompiledUnit& m_unit;
    int m_start;
    EKind m_kind;
};

// ---- Operands ----------------------------------------------------------------------------------

int KFormulaCompiler::OperandWords(int opcode) {
    // Returns how many code words follow an opcode, or -1 for an unknown one. Execute and WalkCode
    // both take an instruction's length from here, so these numbers must agree with what is
    // written into the unit. A new opcode needs an entry here as well as a case in Execute, or
    // running it ends in "Invalid opcode".
    switch (static_cast<EOpcode>(opcode)) {
    case EOpcode::kAbs:
    case EOpcode::kCeil:
    case EOpcode::kInt:
    case EOpcode::kLeft:
    case EOpcode::kRight:
    case EOpcode::kMid:
    case EOpcode::kRTrim:
    case EOpcode::kLen:
    case EOpcode::kUpper:
    case EOpcode::kLower:
    case EOpcode::kToday:
    case EOpcode::kNow:
    case EOpcode::kIsError:
    case EOpcode::kTrunc:
    case EOpcode::kText:
    case EOpcode::kIsText:
    case EOpcode::kIsBlank:
    case EOpcode::kIsNumber:
    case EOpcode::kFormatDate:
    case EOpcode::kToDate:
    case EOpcode::kToNumber:
    case EOpcode::kIsDate:
    case EOpcode::kNa:
    case EOpcode::kStartsWith:
    case EOpcode::kEndsWith:
    case EOpcode::kFind:
    case EOpcode::kSetRowProperty:
    case EOpcode::kPop:
    case EOpcode::kNegate:
    case EOpcode::kNot:
    case EOpcode::kAdd:
    case EOpcode::kConcat:
    case EOpcode::kSubtract:
    case EOpcode::kMultiply:
    case EOpcode::kDivide:
    case EOpcode::kModulo:
    case EOpcode::kPower:
    case EOpcode::kEqual:
    case EOpcode::kNotEqual:
    case EOpcode::kLess:
    case EOpcode::kLessEqual:
    case EOpcode::kGreater:
    case EOpcode::kGreaterEqual:
    case EOpcode::kLike:
    case EOpcode::kAndResult:
    case EOpcode::kOrResult:
    case EOpcode::kEndPart:
    case EOpcode::kReturn:
        return 0;
    case EOpcode::kMax:
    case EOpcode::kMin:
    case EOpcode::kIfError:
    case EOpcode::kChoose:
    case EOpcode::kIn:
    case EOpcode::kIsNull:
    case EOpcode::kUnknownFunction:
    case EOpcode::kPushError:
    case EOpcode::kJump:
    case EOpcode::kAndJump:
    case EOpcode::kOrJump:
    case EOpcode::kStoreLocal:
    case EOpcode::kLoadLocal:
    case EOpcode::kGetProperty:
    case EOpcode::kSetProperty:
        // The single word is an argument count, a code position, a column, an error code, or an
        // index into the locals or m_members, depending on the opcode.
        return 1;
    case EOpcode::kIf:
    case EOpcode::kIfNull:
    case EOpcode::kRowColValue:
    case EOpcode::kRowCount:
    case EOpcode::kPushText:
    case EOpcode::kPushNumber:
    case EOpcode::kCallMethod:
    case EOpcode::kSymbol:
        // Either one two-word value (a pointer or a double) or two separate words, such as the two
        // jump targets of kIf.
        return 2;
    case EOpcode::kSum:
    case EOpcode::kCase:
    case EOpcode::kSelect:
    case EOpcode::kCountIf:
    case EOpcode::kColumn:
        // For the table opcodes and kColumn this is a two-word range pointer and one more word.
        // For kCase and kSelect it is the number of parts, the end position and the first link.
        return 3;
    case EOpcode::kSumIf:
    case EOpcode::kRef:
    case EOpcode::kFindRow:
        return 4;
    case EOpcode::kLookup:
    case EOpcode::kLookupEx:
    case EOpcode::kSumRange:
        // The range pointer takes the first two words; the other four are columns and code
        // positions of parts, read in Execute as operand[2] to operand[5].
        return 6;
    default:
        return -1;
    }
}

// Detaches a symbol that is going away from the compiled code, which holds its address directly.
// The code keeps its length and its jump targets; only the operand changes.
void KFormulaCompiler::WalkCode(KCompiledUnit& unit, IDANode* symbol) {
    std::int32_t* code = unit.code.GetData();
    const int count = unit.code.GetCount();
    for (int position = 0; position < count;) {
        const auto opcode = static_cast<EOpcode>(code[position]);
        const int words = OperandWords(code[position]);
        // Without a known length the next instruction cannot be located, so the walk stops here.
        if (words < 0) {
            return;
        }
        if (opcode == EOpcode::kSymbol && position + 2 < count + 1 &&
            ReadPointer<IDANode>(code, position + 1) == symbol) {
            // Both halves are cleared so that ReadPointer yields null. When kSymbol next runs, it
            // pushes kErrorRef and does not touch the node.
            code[position + 1] = 0;
            code[position + 2] = 0;
        }
        position += 1 + words;
    }
}

// ---- Run ---------------------------------------------------------------------------------------

KStackValue& KFormulaCompiler::Push() {
    // The check comes before the top moves, so a failed push leaves the stack as it was. The
    // returned slot still holds whatever was there earlier, and every caller must set it. The
    // exception is turned into the result's error value in Run.
    if (m_top + 1 >= kStackLimit) {
        throw KException(kErrorNA, CString(u"Out of Stack"));
    }
    return m_stack[++m_top];
}

// Runs one part of the unit, from `position` to its kEndPart, and returns a copy of its value.
// Slots below the current top keep the caller's operands. If the part throws, the top is not
// restored here; Run does that for the whole formula.
KStackValue KFormulaCompiler::NestedRun(KCompiledUnit& unit, int position, IDataRow* row) {
    const int saved = m_top;
    m_returned = false;
    Execute(unit, position, row, /*top_level=*/false);
    // The part's value sits just above where its run left the top; the top
    // goes back to where it was, whatever the part did.
    KStackValue value = m_stack[m_top + 1];
    m_top = saved;
    return value;
}

// Runs a unit from its start and returns its value, turning a KException into an error result. The
// returned pointer refers to m_result, which the next Run on this compiler overwrites, so a caller
// that needs the value longer must copy it.
const KStackValue* KFormulaCompiler::Run(KCompiledUnit& unit) {
    std::vector<KStackValue> locals(static_cast<std::size_t>(unit.local_count));
    for (KStackValue& local : locals) {
        local.Reset();
    }
    // The unit borrows the vector's storage for the length of this run only. The pointer is
    // cleared before the vector goes out of scope.
    unit.locals = locals.data();
    unit.row = nullptr;
    // The top need not be at the bottom of the stack when a run begins. Remembering it lets the
    // run check that it ended balanced, and lets the top be restored after an exception.
    const int noted = m_top;
    m_returned = false;
    KStackValue result;
    try {
        if (unit.code.IsEmpty()) {
            result.SetNull();
        } else {
            Execute(unit, 0, nullptr, /*top_level=*/true);
            // A value handed over by kReturn is taken first, because other operands may still lie
            // on the stack at that moment. Otherwise the final kEndPart has popped the value, so a
            // balanced run leaves it just above `noted`; any other height means the code did not
            // balance, and the result is kErrorNA.
            if (m_returned) {
                result = m_returned_value;
            } else if (m_top != noted) {
                result.SetError(kErrorNA);
            } else {
                result = m_stack[noted + 1];
            }
        }
    } catch (const KException& error) {
        // Everything that ends a run early arrives here and is reduced to its error code; the
        // message text is dropped.
        result.SetError(error.code);
    }
    m_top = noted;
    unit.locals = nullptr;
    m_result = result;
    return &m_result;
}

// ---- Helpers of the instruction loop -------------------------------------------------------------

void KFormulaCompiler::NumberToText(const KStackValue& value, CString& text) const {
    // Dates are tested first because they also hold a double and would otherwise be written as a
    // day number.
    if (value.GetType() == kValueDate) {
        text = DateText(value.GetNumber());
        return;
    }
    text = ShortestNumberText(value.GetNumber());
}

namespace {

// Only the left type is tested, so the caller must first make sure that both sides are texts or
// both are numeric. Texts compare without regard to case.
int CompareValues(const KStackValue& left, const KStackValue& right) {
    if (IsTextType(left)) {
        return CompareNoCase(left.GetText().View(), right.GetText().View());
    }
    return left.GetNumber() < right.GetNumber() ? -1 : (left.GetNumber() > right.GetNumber() ? 1 : 0);
}

// A count of characters for LEFT, RIGHT and MID: never below 0, never past the text.
int ClipCount(double count, int available) {
    // The fraction is dropped and the result is forced into range: with four characters available,
    // 2.9 gives 2, -3 gives 0 and 10 gives 4.
    const int wanted = ClampToInt(count);
    return wanted < 0 ? 0 : std::min(wanted, available);
}

// LEN, LEFT, RIGHT, MID and FIND count characters, so a character beyond the BMP
// (a surrogate pair) is one character and is never cut in two.
bool StartsPair(std::u16string_view text, std::size_t unit) {
    // A pair needs a high surrogate followed directly by a low one. A lone surrogate, including
    // one at the very end of the text, counts as a character of its own, so the counting loops
    // always move on.
    return unit + 1 < text.size() && text[unit] >= 0xD800 && text[unit] <= 0xDBFF && text[unit + 1] >= 0xDC00 &&
           text[unit + 1] <= 0xDFFF;
}

// Steps through the text from the start, so the cost grows with its length. A letter, a surrogate
// pair and another letter are four units but three characters.
int CharacterCount(std::u16string_view text) {
    int characters = 0;
    for (std::size_t unit = 0; unit < text.size(); unit += StartsPair(text, unit) ? 2 : 1) {
        ++characters;
    }
    return characters;
}

// The units of the first `characters` characters from `from` on.
int UnitsOfCharacters(std::u16string_view text, int from, int characters) {
    // `from` is a position in units and must stand on a character boundary. In a text made of a
    // letter, a pair and a letter, two characters from 0 take three units. Asking for more
    // characters than remain gives the units up to the end.
    std::size_t unit = static_cast<std::size_t>(from);
    for (; characters > 0 && unit < text.size(); --characters) {
        unit += StartsPair(text, unit) ? 2 : 1;
    }
    return static_cast<int>(unit) - from;
}

} // namespace

// ---- The instruction loop -------------------------------------------------------------------------

void KFormulaCompiler::Execute(KCompiledUnit& unit, int position, IDataRow* row, bool top_level) {
    // Runs instructions until a kReturn, a kEndPart or the end of the code. Operands sit on the
    // stack in the order they were evaluated, and an operation writes its result over its lowest
    // operand and pops the rest. `row` is the table row the enclosing walk is on, or null outside
    // one; it is handed on to nested parts.
    const std::int32_t* code = unit.code.GetData();
    const int count = unit.code.GetCount();
    // The stack holds m_top + 1 values, so an empty one has m_top at -1. This is checked before
    // Top, Below or a slot further down is touched. It counts the operands of the enclosing runs
    // too, so it protects the bottom of the stack and not the boundary between parts.
    auto need = [this](int slots) {
        if (m_top + 1 < slots) {
            throw KException(kErrorNA, CString(u"Invalid opcode"));
        }
    };
    while (position < count) {
        const auto opcode = static_cast<EOpcode>(code[position]);
        const int words = OperandWords(code[position]);
        // The last operand word is at position + words and must still be inside the code, so a
        // truncated instruction is refused before any operand is read.
        if (words < 0 || position + words >= count) {
            throw KException(kErrorNA, CString(u"Invalid opcode"));
        }
        const std::int32_t* operand = code + position + 1;
        // By default control goes to the instruction that follows. Jumps and table opcodes replace
        // this with an absolute position in the unit, not a distance.
        int next = position + 1 + words;
        switch (opcode) {
        case EOpcode::kPop:
            need(1);
            Pop();
            break;
        case EOpcode::kPushText:
            // The code stores the address of the text, not its characters, so the text must stay
            // alive as long as the unit can run.
            Push().SetText(CString(ReadPointer<const char16_t>(code, position + 1)));
            break;
        case EOpcode::kPushNumber:
            Push().SetNumber(ReadDouble(code, position + 1));
            break;
        case EOpcode::kPushError:
            Push().SetError(operand[0]);
            break;
        case EOpcode::kJump:
            next = operand[0];
            break;
        case EOpcode::kAndJump:
        case EOpcode::kOrJump: {
            need(1);
            const KStackValue& top = Top();
            // When the left side already decides the outcome, it stays on the stack and the right
            // side is skipped: 0 for AND, any other number for OR. A value that is not numeric
            // also stops the evaluation. Otherwise the left side is popped, so the right side's
            // value takes its place.
            const bool zero = top.IsNumeric() && top.GetNumber() == 0;
            if (!top.IsNumeric() || (opcode == EOpcode::kAndJump ? zero : !zero)) {
                next = operand[0];
            } else {
                Pop();
            }
            break;
        }
        case EOpcode::kAndResult:
        case EOpcode::kOrResult:
            need(1);
            // Reduces whatever the chain left to 1 or 0, so 5 OR x ends as 1 and not 5. A
            // non-numeric value kept by the jump becomes kErrorValue here.
            if (Top().IsNumeric()) {
                Top().SetNumber(Top().GetNumber() != 0 ? 1.0 : 0.0);
            } else {
                Top().SetError(kErrorValue);
            }
            break;
        case EOpcode::kNegate:
        case EOpcode::kNot:
        case EOpcode::kAbs:
        case EOpcode::kCeil:
        case EOpcode::kInt:
            need(1);
            // All five accept plain numbers only; a date, like a text, gives kErrorValue.
            if (!IsNumberType(Top())) {
                Top().SetError(kErrorValue);
                break;
            }
            switch (opcode) {
            case EOpcode::kNegate:
                Top().SetNumber(-Top().GetNumber());
                break;
            case EOpcode::kNot:
                Top().SetNumber(Top().GetNumber() == 0 ? 1.0 : 0.0);
                break;
            case EOpcode::kAbs:
                Top().SetNumber(std::fabs(Top().GetNumber()));
                break;
            case EOpcode::kCeil:
                Top().SetNumber(std::ceil(Top().GetNumber()));
                break;
            default:
                // Rounds to the nearest whole number with halves going up, and does not cut the
                // fraction off: 2.4 gives 2, 2.5 gives 3 and -2.5 gives -2.
                Top().SetNumber(std::floor(Top().GetNumber() + 0.5));
                break;
            }
            break;
        case EOpcode::kStoreLocal:
            need(1);
            // The value is copied and stays on the stack, so an assignment can itself be used as a
            // value.
            unit.locals[operand[0]] = Top();
            break;
        case EOpcode::kLoadLocal:
            Push() = unit.locals[operand[0]];
            break;
        case EOpcode::kAdd:
        case EOpcode::kSubtract: {
            need(2);
            KStackValue& left = Below();
            const KStackValue& right = Top();
            if (left.IsNumeric() && right.IsNumeric()) {
                if (opcode == EOpcode::kAdd) {
                    const double sum = left.GetNumber() + right.GetNumber();
                    right.GetType() == kValueDate ? left.SetDate(sum) : left.SetNumber(sum);
                } else {
                    const double difference = left.GetNumber() - right.GetNumber();
                    // A date less a number is a date again, while the difference of two dates is a
                    // plain number of days: 45000 - 1 stays a date, and 45000 - 44990 gives the
                    // number 10.
                    const bool date = left.GetType() == kValueDate && right.GetType() == kValueNumber;
                    date ? left.SetDate(difference) : left.SetNumber(difference);
                }
            } else if (opcode == EOpcode::kAdd && IsTextType(left) && IsTextType(right)) {
                // Two texts are joined, but nothing is converted: a text plus a number is
                // kErrorValue. kConcat is the instruction that turns numbers into text.
                left.SetText(left.GetText() + right.GetText());
            } else {
                left.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kMultiply:
        case EOpcode::kDivide:
        case EOpcode::kModulo:
        case EOpcode::kPower: {
            need(2);
            KStackValue& left = Below();
            const KStackValue& right = Top();
            // Dates have no meaning in a product, quotient or power, so both sides must be plain
            // numbers.
            if (!IsNumberType(left) || !IsNumberType(right)) {
                left.SetError(kErrorValue);
            } else if (opcode == EOpcode::kMultiply) {
                left.SetNumber(left.GetNumber() * right.GetNumber());
            } else if (opcode == EOpcode::kPower) {
                // Handled before the zero test below, since a zero exponent is valid; only
                // division and modulo must refuse a zero on the right.
                left.SetNumber(std::pow(left.GetNumber(), right.GetNumber()));
            } else if (right.GetNumber() == 0) {
                left.SetError(kErrorDiv0);
            } else if (opcode == EOpcode::kDivide) {
                left.SetNumber(left.GetNumber() / right.GetNumber());
            } else {
                // The remainder takes the sign of the left operand, so -7 modulo 3 is -1.
                left.SetNumber(std::fmod(left.GetNumber(), right.GetNumber()));
            }
            Pop();
            break;
        }
        case EOpcode::kConcat: {
            need(2);
            KStackValue& left = Below();
            const KStackValue& right = Top();
            // Both texts are built before the left slot is overwritten. A null side, or one that
            // is neither numeric nor carries text, adds nothing, so joining never produces an
            // error: "a" with a null gives "a".
            CString first;
            if (!left.IsNull()) {
                if (left.IsNumeric()) {
                    NumberToText(left, first);
                } else if ((left.GetFlags() & kValueHasTextBit) != 0) {
                    first = left.GetText();
                }
            }
            CString second;
            if (!right.IsNull()) {
                if (right.IsNumeric()) {
                    NumberToText(right, second);
                } else if ((right.GetFlags() & kValueHasTextBit) != 0) {
                    second = right.GetText();
                }
            }
            left.SetText(first + second);
            Pop();
            break;
        }
        case EOpcode::kEqual:
        case EOpcode::kNotEqual:
        case EOpcode::kLess:
        case EOpcode::kLessEqual:
        case EOpcode::kGreater:
        case EOpcode::kGreaterEqual: {
            need(2);
            KStackValue& left = Below();
            const KStackValue& right = Top();
            const bool texts = IsTextType(left) && IsTextType(right);
            const bool numbers = left.IsNumeric() && right.IsNumeric();
            // Values of different families cannot be ordered. Equality can still be answered, so a
            // text against a number gives 0, but an error on either side, or any other comparison,
            // gives kErrorValue.
            if (!texts && !numbers) {
                const bool error = left.GetType() == kValueError || right.GetType() == kValueError;
                if (opcode == EOpcode::kEqual && !error) {
                    left.SetNumber(0);
                } else {
                    left.SetError(kErrorValue);
                }
                Pop();
                break;
            }
            int order;
            // Testing equality with a date on either side looks at whole days only, so a date of
            // 45000.75 equals 45000. The fraction, which is the time of day, is cut from both
            // sides.
            if (opcode == EOpcode::kEqual && numbers &&
                (left.GetType() == kValueDate || right.GetType() == kValueDate)) {
                const double a = std::trunc(left.GetNumber());
                const double b = std::trunc(right.GetNumber());
                order = a < b ? -1 : (a > b ? 1 : 0);
            } else {
                order = CompareValues(left, right);
            }
            bool holds = false;
            switch (opcode) {
            case EOpcode::kEqual:
                holds = order == 0;
                break;
            case EOpcode::kNotEqual:
                holds = order != 0;
                break;
            case EOpcode::kLess:
                holds = order < 0;
                break;
            case EOpcode::kLessEqual:
                holds = order <= 0;
                break;
            case EOpcode::kGreater:
                holds = order > 0;
                break;
            default:
                holds = order >= 0;
                break;
            }
            left.SetNumber(holds ? 1.0 : 0.0);
            Pop();
            break;
        }
        case EOpcode::kLike: {
            need(2);
            KStackValue& left = Below();
            const KStackValue& right = Top();
            if (IsTextType(left) && IsTextType(right)) {
                // The right operand is the pattern and is passed first; the left one is the text
                // being matched.
                left.SetNumber(WildcardMatch(right.GetText().GetString(), left.GetText().GetString()) != nullptr ? 1.0
                                                                                                                 : 0.0);
            } else {
                left.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kCallMethod: {
            const SScriptMember& member = m_members[static_cast<std::size_t>(operand[0])];
            const int arguments = operand[1];
            KStackValue* first = nullptr;
            // The result needs a slot even when there are no arguments, so a null one is pushed
            // for it. Otherwise `first` is the lowest argument, and the arguments follow it in
            // order.
            if (arguments == 0) {
                first = &Push();
                first->SetNull();
            } else {
                need(arguments);
                first = &m_stack[m_top - arguments + 1];
            }
            bool typed = true;
            for (int index = 0; index < arguments; ++index) {
                // Letter 0 of the signature is the result type, so argument 0 is checked against
                // letter 1. Types must match exactly and nothing is converted.
                if (first[index].GetType() != TypeFromSignatureChar(member.signature[index + 1])) {
                    typed = false;
                }
            }
            // The method is called only when every argument has its declared type. Arguments and
            // result share the first slot, so a method has to read its first argument before it
            // writes the result.
            if (!typed || !member.object->CallMethod(member.id, first, first)) {
                first->SetError(kErrorValue);
            }
            if (arguments > 0) {
                Pop(arguments - 1);
            }
            break;
        }
        case EOpcode::kColumn: {
            IRange* scope = ReadPointer<IRange>(code, position + 1);
            // A column with a range reads the row of the walk in progress, and one without a range
            // reads the unit's own row. When that row is null the result is kErrorValue.
            IDataRow* source = scope != nullptr ? row : unit.row;
            KStackValue& slot = Push();
            if (source == nullptr) {
                slot.SetError(kErrorValue);
            } else {
                slot.AssignValue(source->GetValue(operand[2]));
            }
            break;
        }
        case EOpcode::kEndPart:
            need(1);
            // Popping only lowers the top; the value stays in its slot, where NestedRun or Run
            // picks it up. Nothing may be pushed between this and that read.
            Pop();
            return;
        case EOpcode::kSymbol: {
            IDANode* symbol = ReadPointer<IDANode>(code, position + 1);
            KStackValue& slot = Push();
            // The address is null after WalkCode has detached a deleted symbol.
            if (symbol == nullptr) {
                slot.SetError(kErrorRef);
                break;
            }
            const KValue* value = symbol->GetValue();
            // A node with no value at all, such as a named range, gives kErrorNA, whereas a value
            // that is merely null is passed on as null. Null is tested before the reference is
            // followed, as in Followed.
            if (value == nullptr) {
                slot.SetError(kErrorNA);
            } else if (value->IsNull()) {
                slot.SetNull();
            } else if (value->GetType() == kValueRef) {
                slot.AssignValue(value->GetRefValue());
            } else {
                slot.AssignValue(*value);
            }
            break;
        }
        case EOpcode::kGetProperty: {
            const SScriptMember& member = m_members[static_cast<std::size_t>(operand[0])];
            KStackValue& slot = Push();
            // The property is read straight into the new slot. Whatever a failed read left there
            // is replaced by the error.
            if (!member.object->GetSetProperty(member.id, false, slot)) {
                slot.SetError(kErrorValue);
            }
            break;
        }
        case EOpcode::kSetProperty: {
            need(1);
            const SScriptMember& member = m_members[static_cast<std::size_t>(operand[0])];
            // The first signature letter is the property's own type, and the write is attempted
            // only when the value has that type. The value stays on the stack as the result of the
            // assignment.
            const int type = TypeFromSignatureChar(member.signature != nullptr ? member.signature[0] : 0);
            if (Top().GetType() == type && !member.object->GetSetProperty(member.id, true, Top())) {
                Top().SetError(kErrorValue);
            }
            break;
        }
        case EOpcode::kReturn:
            need(1);
            // Only a return in the main run ends the formula with this value, which is saved
            // because other operands may lie beneath it. Inside a part it acts like kEndPart and
            // ends that part alone.
            if (top_level) {
                m_returned = true;
                m_returned_value = Top();
            }
            Pop();
            return;
        case EOpcode::kTrunc: {
            need(2);
            KStackValue& value = Below();
            const KStackValue& digits = Top();
            if (value.IsNumeric() && IsNumberType(digits)) {
                const int places = std::abs(ClampToInt(digits.GetNumber()));
                // Past the digits a double holds, truncation changes nothing.
                if (places <= 15) {
                    // Scales up, cuts toward zero and scales back: 3.14159 with two places becomes
                    // 314.159, then 314, then 3.14. The same steps on -3.14159 give -3.14. A date
                    // stays a date.
                    const double scale = places == 2 ? 100.0 : std::pow(10.0, places);
                    const double truncated = std::trunc(value.GetNumber() * scale) / scale;
                    value.GetType() == kValueDate ? value.SetDate(truncated) : value.SetNumber(truncated);
                } else {
                    value.GetType() == kValueDate ? value.SetDate(value.GetNumber())
                                                  : value.SetNumber(value.GetNumber());
                }
            } else {
                value.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kMax:
        case EOpcode::kMin: {
            const int arguments = operand[0];
            need(arguments);
            KStackValue* first = &m_stack[m_top - arguments + 1];
            // Remembers the position of the best value, not the value, so the winner is copied
            // with its type and a date stays a date. Arguments that are not numeric are passed
            // over: the maximum of "x", 3 and 7 moves from index 1 to 2. With no numeric argument
            // at all the result is kErrorValue.
            int best = -1;
            for (int index = 0; index < arguments; ++index) {
                if (!first[index].IsNumeric()) {
                    continue;
                }
                if (best < 0 || (opcode == EOpcode::kMax ? first[index].GetNumber() > first[best].GetNumber()
                                                         : first[index].GetNumber() < first[best].GetNumber())) {
                    best = index;
                }
            }
            if (best < 0) {
                first[0].SetError(kErrorValue);
            } else if (best > 0) {
                first[0] = first[best];
            }
            Pop(arguments - 1);
            break;
        }
        case EOpcode::kLeft:
        case EOpcode::kRight: {
            need(2);
            KStackValue& text = Below();
            const KStackValue& wanted = Top();
            if (IsTextType(text) && IsNumberType(wanted)) {
                const std::u16string_view view = text.GetText().View();
                const int characters = CharacterCount(view);
                const int take = ClipCount(wanted.GetNumber(), characters);
                // Both functions cut at one point, measured in units from the left. For a letter,
                // a pair and a letter, taking one from the right keeps the first two characters,
                // three units, on the left; Right then gets 4 - 3 = 1 unit. `view` points into the
                // slot's text and is not used after SetText replaces it.
                const int left_units = UnitsOfCharacters(view, 0, opcode == EOpcode::kLeft ? take : characters - take);
                text.SetText(opcode == EOpcode::kLeft
                                 ? text.GetText().Left(left_units)
                                 : text.GetText().Right(static_cast<int>(view.size()) - left_units));
            } else {
                text.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kMid: {
            need(3);
            KStackValue& text = m_stack[m_top - 2];
            const KStackValue& start = Below();
            const KStackValue& wanted = Top();
            if (IsTextType(text) && IsNumberType(start) && IsNumberType(wanted)) {
                const std::u16string_view view = text.GetText().View();
                const int length = CharacterCount(view);
                const int first = ClampToInt(start.GetNumber());
                // Positions count from 1, so anything that truncates to 0 or less is an error,
                // while a start past the end gives an empty text.
                if (first < 1) {
                    text.SetError(kErrorValue);
                } else if (first > length) {
                    text.SetText(CString());
                } else {
                    const int skipped = UnitsOfCharacters(view, 0, first - 1);
                    // The count is limited to what is left from the start position. MID("report",
                    // 5, 10) skips 4 units, clips 10 to 6 - 5 + 1 = 2 and gives "rt".
                    const int taken =
                        UnitsOfCharacters(view, skipped, ClipCount(wanted.GetNumber(), length - first + 1));
                    text.SetText(text.GetText().Mid(skipped, taken));
                }
            } else {
                text.SetError(kErrorValue);
            }
            Pop(2);
            break;
        }
        case EOpcode::kRTrim: {
            need(2);
            KStackValue& text = Below();
            const KStackValue& set = Top();
            if (IsTextType(text) && IsTextType(set)) {
                CString trimmed = text.GetText();
                // With an empty set there is nothing to remove, so the text is returned as it is.
                if (!set.GetText().IsEmpty()) {
                    trimmed.TrimRight(set.GetText().GetString());
                }
                text.SetText(trimmed);
            } else {
                text.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kLen:
        case EOpcode::kUpper:
        case EOpcode::kLower:
            need(1);
            if (!IsTextType(Top())) {
                Top().SetError(kErrorValue);
            } else if (opcode == EOpcode::kLen) {
                Top().SetNumber(CharacterCount(Top().GetText().View()));
            } else {
                CString converted = Top().GetText();
                opcode == EOpcode::kUpper ? converted.MakeUpper() : converted.MakeLower();
                Top().SetText(converted);
            }
            break;
        case EOpcode::kStartsWith:
        case EOpcode::kEndsWith: {
            need(2);
            KStackValue& text = Below();
            const KStackValue& part = Top();
            if (IsTextType(text) && IsTextType(part)) {
                // Lengths here are in UTF-16 units, not characters. That is enough, because the
                // part is compared with a piece of exactly its own length.
                const int length = text.GetText().GetLength();
                const int part_length = part.GetText().GetLength();
                bool holds = false;
                if (opcode == EOpcode::kStartsWith) {
                    holds = part_length <= length && CompareNoCase(text.GetText().Left(part_length).GetString(),
                                                                   part.GetText().GetString()) == 0;
                } else {
                    holds =
                        part_length > 0 && part_length <= length &&
                        CompareNoCase(text.GetText().Right(part_length).GetString(), part.GetText().GetString()) == 0;
                }
                text.SetNumber(holds ? 1.0 : 0.0);
            } else {
                text.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kFind: {
            need(3);
            KStackValue& find = m_stack[m_top - 2];
            const KStackValue& within = Below();
            const KStackValue& start = Top();
            if (IsTextType(find) && IsTextType(within) && IsNumberType(start)) {
                const int from = ClampToInt(start.GetNumber());
                const CString& haystack = within.GetText();
                const std::u16string_view view = haystack.View();
                // `from` is the number of characters to skip, so 0 searches the whole text. A
                // start outside the text gives -1, which is distinct from the 0 for "not found".
                if (from < 0 || from > CharacterCount(view)) {
                    find.SetNumber(-1);
                } else if (find.GetText().IsEmpty()) {
                    find.SetNumber(0);
                } else {
                    // The search works in units, so the start is converted to units and the hit
                    // back to a character position counted from 1. Looking for "n" in "banana"
                    // after skipping 3 hits unit 4; four characters stand before it, so the result
                    // is 5.
                    const int found = fixed_string_detail::FindNoCase(
                        haystack.GetString(), haystack.GetLength(), UnitsOfCharacters(view, 0, from),
                        find.GetText().GetString(), find.GetText().GetLength());
                    find.SetNumber(found < 0 ? 0 : CharacterCount(view.substr(0, found)) + 1);
                }
            } else {
                find.SetError(kErrorValue);
            }
            Pop(2);
            break;
        }
        case EOpcode::kText: {
            need(2);
            KStackValue& value = Below();
            const KStackValue& decimals = Top();
            if (value.IsNumeric() && IsNumberType(decimals)) {
                // Negative places become 0 and the upper limit keeps the text inside the
                // 256-character buffer: below 1e21 there are at most 21 digits before the
                // separator and 100 after it.
                const int places = std::min(std::max(ClampToInt(decimals.GetNumber()), 0), 100);
                // Numbers this large are written with an exponent, and the requested number of
                // decimals is ignored.
                if (std::fabs(value.GetNumber()) >= 1e21) {
                    value.SetText(ShortestNumberText(value.GetNumber()));
                } else {
                    KFixedString<256> text;
                    FormatDoubleText(places, 0, text, value.GetNumber());
                    value.SetText(CString(text.GetText()));
                }
            } else {
                value.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kToNumber: {
            need(1);
            double number = 0;
            // Only text is converted. Text that does not parse, and any operand of another type,
            // gives kErrorValue.
            if (IsTextType(Top()) && ParseNumberText(Top().GetText().GetString(), number)) {
                Top().SetNumber(number);
            } else {
                Top().SetError(kErrorValue);
            }
            break;
        }
        case EOpcode::kToDate: {
            need(1);
            KStackValue& value = Top();
            if (value.IsNumeric()) {
                // A number is taken as an OLE date and only its type changes. For text, any
                // negative result of the parser counts as failure.
                value.SetDate(value.GetNumber());
            } else if (IsTextType(value)) {
                const double date = ParseDateTimeText(value.GetText().GetString(), EDateTextKind::Any);
                date < 0 ? value.SetError(kErrorValue) : value.SetDate(date);
            } else {
                value.SetError(kErrorValue);
            }
            break;
        }
        case EOpcode::kFormatDate: {
            need(2);
            KStackValue& value = Below();
            const KStackValue& picture = Top();
            SDateTime check;
            // The conversion is tried here first because FormatDatePicture answers an invalid date
            // with an empty text, which would look like a valid result.
            if (value.IsNumeric() && IsTextType(picture) && check.FromOleDate(value.GetNumber())) {
                value.SetText(FormatDatePicture(value.GetNumber(), picture.GetText()));
            } else {
                value.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kToday:
            Push().SetDate(OleDateNow(/*with_time=*/false));
            break;
        case EOpcode::kNow:
            Push().SetDate(OleDateNow(/*with_time=*/true));
            break;
        case EOpcode::kIsError:
        case EOpcode::kIsText:
        case EOpcode::kIsBlank:
        case EOpcode::kIsNumber:
        case EOpcode::kIsDate: {
            need(1);
            const KStackValue& value = Top();
            bool holds = false;
            switch (opcode) {
            case EOpcode::kIsError:
                // NaN counts as an error although its type is numeric, so a power such as (-8) ^
                // 0.5 is caught. kIsNumber excludes NaN for the same reason, so the two never both
                // hold.
                holds = value.GetType() == kValueError || (value.IsNumeric() && std::isnan(value.GetNumber()));
                break;
            case EOpcode::kIsText:
                holds = IsTextType(value) && !value.IsNull();
                break;
            case EOpcode::kIsBlank:
                // Null and empty text are both blank; the number 0 is not.
                holds = value.IsNull() || (IsTextType(value) && value.GetText().IsEmpty());
                break;
            case EOpcode::kIsNumber:
                holds = IsNumberType(value) && !value.IsNull() && !std::isnan(value.GetNumber());
                break;
            default:
                // The value must be above 0 as well as have the date type, so day 0 without a time
                // does not count as a date.
                holds = value.GetType() == kValueDate && value.GetNumber() > 0;
                break;
            }
            Top().SetNumber(holds ? 1.0 : 0.0);
            break;
        }
        case EOpcode::kNa:
            Push().SetError(kErrorNA);
            break;
        case EOpcode::kChoose: {
            const int arguments = operand[0];
            need(arguments);
            KStackValue* first = &m_stack[m_top - arguments + 1];
            const int pick = IsNumberType(first[0]) ? ClampToInt(first[0].GetNumber()) : -1;
            // The choice counts from 0 and `arguments` includes the selector: with selector 1, "a"
            // and "b" it is 3, and pick 1 takes first[2], "b". The number itself is tested as well
            // as pick, because -0.5 would truncate to 0 and NaN would become 0.
            if (IsNumberType(first[0]) && first[0].GetNumber() >= 0 && pick < arguments - 1) {
                first[0] = first[pick + 1];
            } else {
                first[0].SetError(kErrorValue);
            }
            Pop(arguments - 1);
            break;
        }
        case EOpcode::kIn: {
            const int arguments = operand[0];
            need(arguments);
            KStackValue* first = &m_stack[m_top - arguments + 1];
            bool found = false;
            // The first argument is the value looked for and the rest are the candidates; the
            // search ends at the first equal one. With no candidates the answer is 0.
            for (int index = 1; index < arguments && !found; ++index) {
                found = first[0].Equals(first[index]);
            }
            first[0].SetNumber(found ? 1.0 : 0.0);
            Pop(arguments - 1);
            break;
        }
        case EOpcode::kSetRowProperty: {
            need(2);
            KStackValue& code_value = Below();
            const KStackValue& value = Top();
            if (IsNumberType(code_value) && IsNumberType(value)) {
                code_value.SetRowProperty(ClampToInt(code_value.GetNumber()), value.GetNumber());
            } else {
                code_value.SetError(kErrorValue);
            }
            Pop();
            break;
        }
        case EOpcode::kUnknownFunction: {
            const int arguments = operand[0];
            need(arguments);
            // The arguments have already been evaluated and must be dropped, so that exactly one
            // value is left whatever their number. Without arguments a slot has to be pushed for
            // the error.
            if (arguments == 0) {
                Push().SetError(kErrorName);
            } else {
                Pop(arguments - 1);
                Top().SetError(kErrorName);
            }
            break;
        }
        case EOpcode::kIf: {
            need(1);
            // A condition that is not numeric becomes the result itself: it stays on the stack and
            // control jumps past both branches. An error in the condition is therefore what the
            // formula shows.
            if (!Top().IsNumeric()) {
                next = operand[1];
                break;
            }
            const bool holds = Top().GetNumber() != 0;
            Pop();
            // A true condition goes on with the code right after this instruction; operand[0] is
            // where the other branch begins.
            if (!holds) {
                next = operand[0];
            }
            break;
        }
        case EOpcode::kIfError:
            need(1);
            // A numeric value other than NaN is kept and the replacement is skipped. Anything else
            // is popped, so the code that follows leaves the replacement in its place.
            if (Top().IsNumeric() && !std::isnan(Top().GetNumber())) {
                next = operand[0];
            } else {
                Pop();
            }
            break;
        case EOpcode::kIfNull:
            // Having no row counts as null here and takes the jump. kIsNull differs: without a row
            // it answers 0. Nothing is pushed or popped by this instruction.
            if (row == nullptr || row->GetValue(operand[0]).IsNull()) {
                next = operand[1];
            }
            break;
        case EOpcode::kIsNull:
            Push().SetNumber(row != nullptr && row->GetValue(operand[0]).IsNull() ? 1.0 : 0.0);
            break;
        case EOpcode::kRowColValue: {
            // operand[1] is a distance in rows from the current one and operand[0] the column.
            // Outside a row walk, or when no row lies at that distance, the result is kErrorNA.
            IDataRow* other = row != nullptr ? row->GetRelativeRow(operand[1]) : nullptr;
            KStackValue& slot = Push();
            if (other == nullptr) {
                slot.SetError(kErrorNA);
            } else {
                slot.AssignValue(other->GetValue(operand[0]));
            }
            break;
        }
        case EOpcode::kRowCount:
            Push().SetNumber(ReadPointer<IRange>(code, position + 1)->GetRowCount());
            break;
        case EOpcode::kSumIf:
        case EOpcode::kSum:
        case EOpcode::kCountIf: {
            IRange* table = ReadPointer<IRange>(code, position + 1);
            const bool sum_if = opcode == EOpcode::kSumIf;
            // The part run for each row starts right after this instruction, so next must be moved
            // past it below; otherwise the part would run once more as ordinary code. kSumIf has
            // an extra column word, which shifts its end position from operand[2] to operand[3].
            KRowWalk walk(*this, unit, next, sum_if ? KRowWalk::EKind::SumIf : KRowWalk::EKind::Expression);
            walk.value_column = sum_if ? operand[2] : -1;
            table->ForEachRow(walk);
            // The result is pushed only after the walk, so the nested runs start from the same top
            // as this instruction. An empty table gives 0.
            Push().SetNumber(opcode == EOpcode::kCountIf ? walk.count : walk.total);
            next = operand[sum_if ? 3 : 2];
            break;
        }
        case EOpcode::kSumRange: {
            IRange* table = ReadPointer<IRange>(code, position + 1);
            // The limits are evaluated once, with the outer row, before the table is walked. The
            // code holds three parts: the lower limit right here, the upper one at operand[3] and
            // the value to add at operand[4].
            const KStackValue low = NestedRun(unit, next, row);
            const KStackValue high = NestedRun(unit, operand[3], row);
            KStackValue& slot = Push();
            if (!low.IsNumeric() || !high.IsNumeric()) {
                slot.SetError(kErrorValue);
            } else {
                // The result's slot is already pushed at this point, and the nested runs work
                // above it, so it stays untouched until the total is stored.
                KRowWalk walk(*this, unit, operand[4], KRowWalk::EKind::Range);
                walk.key_column = operand[2];
                walk.key_low = low.GetNumber();
                walk.key_high = high.GetNumber();
                table->ForEachRow(walk);
                slot.SetNumber(walk.total);
            }
            next = operand[5];
            break;
        }
        case EOpcode::kFindRow: {
            IRange* table = ReadPointer<IRange>(code, position + 1);
            const KStackValue start = NestedRun(unit, next, row);
            KStackValue& slot = Push();
            if (!IsNumberType(start)) {
                slot.SetError(kErrorValue);
            } else if (start.GetNumber() == -1) {
                slot.SetNumber(-1);
            } else {
                KRowWalk walk(*this, unit, operand[2], KRowWalk::EKind::FindRow);
                walk.counter = ClampToInt(start.GetNumber());
                table->ForEachRow(walk);
                // The counter began at the start value and grew by one for each rejected row, so
                // it is the position of the match. It means nothing when the walk ended without
                // one.
                slot.SetNumber(walk.found ? walk.counter : -1);
            }
            next = operand[3];
            break;
        }
        case EOpcode::kLookup:
        case EOpcode::kLookupEx: {
            IRange* table = ReadPointer<IRange>(code, position + 1);
            const int lookup_column = operand[2];
            const int not_found = operand[4];
            const int end = operand[5];
            const KStackValue key = NestedRun(unit, next, row);
            IDataRow* found = nullptr;
            // A number finds the first row at or above it, or else the last row, so a numeric key
            // need not match exactly. Text has to match apart from case. A key of any other type
            // finds no row.
            if (key.IsNumeric()) {
                found = table->FindRowByNumber(lookup_column, key.GetNumber());
            } else if (IsTextType(key)) {
                found = table->FindRowByText(lookup_column, key.GetText().GetString());
            }
            if (found == nullptr) {
                // Nothing has been pushed yet, so the code at not_found has to supply the value.
                // Each later exit to not_found keeps to the same rule.
                next = not_found;
                break;
            }
            int return_column = operand[3];
            if (opcode == EOpcode::kLookupEx) {
                // For kLookupEx operand[3] is not a column but the position of a part that
                // computes one, as a header name or a number.
                const KStackValue which = NestedRun(unit, operand[3], row);
                RECT bounds{};
                table->GetBounds(bounds);
                return_column = -1;
                if (IsTextType(which)) {
                    return_column = table->FindColumn(which.GetText().GetString());
                } else if (which.IsNumeric() && which.GetNumber() >= 0) {
                    // A number counts columns from the left edge of the table and is held at its
                    // right edge: with left 2 and right 5, 1 gives column 3 and 9 gives column 5.
                    return_column = static_cast<int>(
                        std::min<long long>(bounds.left + ClampToInt(which.GetNumber()), bounds.right));
                }
                if (return_column < 0) {
                    next = not_found;
                    break;
                }
            }
            const KValue& cell = found->GetValue(return_column);
            // An empty cell is treated like a missing row, and a reference to an empty cell
            // likewise.
            if (Followed(cell).IsNull()) {
                next = not_found;
                break;
            }
            LoadLookupValue(Push(), cell);
            next = end;
            break;
        }
        case EOpcode::kRef: {
            // The key lies below the fallback value. A match turns the key's slot into a reference
            // to column operand[3] of the row found, not a copy of the cell; without a match the
            // fallback takes the slot. Either way one value remains.
            need(2);
            IRange* table = ReadPointer<IRange>(code, position + 1);
            KStackValue& key = Below();
            IDataRow* found = nullptr;
            if (key.IsNumeric()) {
                found = table->FindRowByNumber(operand[2], key.GetNumber());
            } else if (IsTextType(key)) {
                found = table->FindRowByText(operand[2], key.GetText().GetString());
            }
            if (found == nullptr) {
                key = Top();
            } else {
                key.SetRef(found, operand[3]);
            }
            Pop();
            break;
        }
        case EOpcode::kCase:
        case EOpcode::kSelect: {
            // Candidates and results alternate, with a default as the last part. kCase compares
            // each candidate with the selector on the stack, while kSelect has no selector and
            // takes the first candidate that is a positive number.
            const bool with_selector = opcode == EOpcode::kCase;
            if (with_selector) {
                need(1);
            }
            const KStackValue selector = with_selector ? Top() : KStackValue();
            int remaining = operand[0];
            int item = next;
            int link = operand[2];
            KStackValue result;
            for (;;) {
                // One part left means the default. With two pairs and a default the count goes 5,
                // 3, 1, and the third pass takes this exit.
                if (remaining <= 1) {
                    result = NestedRun(unit, item, row);
                    break;
                }
                const KStackValue candidate = NestedRun(unit, item, row);
                const bool chosen =
                    with_selector ? candidate.Equals(selector) : IsNumberType(candidate) && candidate.GetNumber() > 0;
                if (chosen) {
                    // The part stands right after its link word. Only the chosen result is
                    // evaluated; the others never run.
                    result = NestedRun(unit, link + 1, row);
                    break;
                }
                // The word before each part holds the position of the word before the next part.
                // So code[link] leads past the rejected result to the next candidate, and the word
                // found there leads on to that candidate's result.
                const int next_link = code[link];
                item = next_link + 1;
                link = code[next_link];
                remaining -= 2;
            }
            // The result replaces the selector for kCase and takes a new slot for kSelect, so both
            // leave one value in the selector's place or on top.
            if (with_selector) {
                Top() = result;
            } else {
                Push() = result;
            }
            next = operand[1];
            break;
        }
        default:
            // Reached by an opcode that has a length in OperandWords but no case in this switch.
            throw KException(kErrorNA, CString(u"Invalid opcode"));
        }
        position = next;
    }
}
