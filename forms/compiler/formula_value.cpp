/*
 * Reads and writes the stored and the working value of formulas and converts between them. The
 * type nibble in the flags says which payload field counts, so setters write both together. A
 * stored value becomes a working one through AssignValue and goes back through StoreInto. Reading
 * a stored value as the wrong type throws KException, while a working value records a failure as
 * an error type with its code and display text.
 */
#include "forms/compiler/formula_value.h"

#include "forms/compiler/run_context.h"
#include "foundation/shared_string_pool.h"

const char16_t* FormulaErrorText(int code) {
    switch (code) {
    case kErrorNA:
        return u"#N/A";
    case kErrorRef:
        return u"#REF!";
    case kErrorValue:
        return u"#VALUE!";
    case kErrorNull:
        return u"#NULL!";
    case kErrorType:
        return u"#TYPE!";
    case kErrorName:
        return u"#NAME?";
    case kErrorDiv0:
        return u"#DIV/0!";
    case kErrorCycle:
        return u"#CYCLE!";
    default:
        return u"#Unknown Error";
    }
}

int TypeFromSignatureChar(char16_t letter) {
    switch (letter) {
    case u'N':
        return kValueNumber;
    case u'S':
        return kValueText;
    case u'D':
        return kValueDate;
    default:
        return kValueNone;
    }
}

// ---- KValue -------------------------------------------------------------------

const KValue& KValue::NullValue() {
    static const KValue null_value{};
    return null_value;
}

double KValue::Double() const {
    // The type is tested before NULL: a value cleared by SetNull has type 0 and throws here. The
    // 0.0 is for a NULL flag over a numeric type.
    if ((m_flags & kValueNumericBit) == 0) {
        throw KException(kErrorNull, CString(u"KValue::Double (). Type mismatch. "));
    }
    return IsNull() ? 0.0 : m_number;
}

const char16_t* KValue::String() const {
    const int type = GetType();
    if (type != kValueText && type != kValueError) {
        throw KException(kErrorNull, CString(u"KValue::String (). Type mismatch. "));
    }
    if (IsNull() || m_text == nullptr) {
        return InternString(u"");
    }
    return m_text;
}

IDataRow* KValue::GetRefRow() const {
    if (IsNull() || GetType() != kValueRef || m_row == nullptr) {
        throw KException(0, CString(u"KValue::GetRefRow (). Value is NULL or not a Ref"));
    }
    return m_row;
}

const KValue& KValue::GetRefValue() const {
    return GetRefRow()->GetValue(m_column);
}

void KValue::SetNull() {
    m_number = 0;
    m_text = nullptr;
    m_column = 0;
    m_flags = static_cast<std::uint16_t>((m_flags & kValueKept) | kValueNull);
}

// The kept and edited flags survive. The text is pooled, so the caller's buffer may go away after
// the call.
void KValue::SetText(const char16_t* text) {
    std::uint16_t flags = static_cast<std::uint16_t>(m_flags & ~(kValueTypeMask | kValueNull));
    if (text == nullptr) {
        m_text = nullptr;
        flags |= kValueNull;
    } else {
        m_text = InternString(text);
    }
    m_flags = static_cast<std::uint16_t>(flags | kValueText | kValueChanged);
}

void KValue::SetNumeric(double value, int type) {
    m_number = value;
    m_flags =
        static_cast<std::uint16_t>((m_flags & ~(kValueTypeMask | kValueNull | kValueChanged)) | type | kValueChanged);
}

void KValue::SetRef(IDataRow* row, int column) {
    m_row = row;
    m_column = column;
    m_flags = static_cast<std::uint16_t>((m_flags & ~(kValueTypeMask | kValueNull)) | kValueRef | kValueChanged);
}

// ---- KStackValue ----------------------------------------------------------------

void KStackValue::Reset() {
    m_text.Empty();
    m_number = 1.0;
    m_row = nullptr;
    m_flags = kValueError;
}

// m_text keeps its old content, so readers must go by the type before using the text.
void KStackValue::SetNull() {
    m_flags = kValueNull | kValueNumber;
    m_number = 0;
    m_row = nullptr;
}

void KStackValue::SetText(const CString& text) {
    m_text = text;
    m_flags = kValueText;
}

// A row property code survives an error, whereas SetNumber and SetText drop it. The error code
// also goes to m_number: kErrorDiv0 gives 7 with "#DIV/0!".
void KStackValue::SetError(int code) {
    m_flags = static_cast<std::uint8_t>((m_flags & kRowPropertyMask) | kValueError);
    m_number = code;
    m_text = FormulaErrorText(code);
}

void KStackValue::SetNumber(double value) {
    m_number = value;
    m_flags = kValueNumber;
}

namespace {

// The dates a value can hold and show: from 1 January 100 (a negative date
// counts its time of day forward from the whole day) to 31 December 9999.
constexpr double kDayBeforeFirstDate = -657435.0;
// Both limits are exclusive: 2958465.75, 18:00 on 31 December 9999, passes and 2958466 does not.
constexpr double kDayAfterLastDate = 2958466.0;

} // namespace

void KStackValue::SetDate(double value) {
    // A date outside them is no date: an error says so, where a cell would
    // otherwise show nothing.
    if (!(value > kDayBeforeFirstDate && value < kDayAfterLastDate)) {
        // The negated test also catches NaN, for which both comparisons are false.
        SetError(kErrorValue);
        return;
    }
    m_number = value;
    m_flags = kValueDate;
}

void KStackValue::SetRef(IDataRow* row, int column) {
    m_row = row;
    m_column = column;
    m_number = 0;
    m_flags = kValueRef;
}

// Three bits hold the code: 5 gives flags 0xA0, and 9 is cut to 1.
void KStackValue::SetRowProperty(int code, double value) {
    m_number = value;
    m_flags = static_cast<std::uint8_t>((code & 0x7) << kRowPropertyShift);
}

// This value keeps its own row property code; the source's is not copied.
void KStackValue::Assign(const KStackValue& other) {
    m_flags = static_cast<std::uint8_t>((m_flags & ~(kValueTypeMask | kValueNull)) |
                                        (other.m_flags & (kValueTypeMask | kValueNull)));
    m_number = other.m_number;
    m_row = other.m_row;
    m_column = other.m_column;
    if (!other.IsNumeric()) {
        m_text = other.m_text;
    }
}

void KStackValue::AssignValue(const KValue& value) {
    // NULL goes first because a cleared KValue has type 0, on which String would throw. A row
    // reference throws before m_flags is written, so this value stays as it was.
    if (value.IsNull()) {
        SetNull();
        return;
    }
    const int type = value.GetType();
    if ((type & kValueNumericBit) != 0) {
        m_number = value.Double();
    } else {
        m_text = value.String();
    }
    m_flags = static_cast<std::uint8_t>((m_flags & ~(kValueTypeMask | kValueNull)) | type);
}

// Numbers and dates share the numeric bit and the NULL bit is not looked at, so NULL equals 0. The
// text "#N/A" equals the #N/A error. References and type 0 equal nothing, not even themselves.
bool KStackValue::Equals(const KStackValue& other) const {
    if (IsNumeric() && other.IsNumeric()) {
        return m_number == other.m_number;
    }
    if ((m_flags & kValueHasTextBit) != 0 && (other.m_flags & kValueHasTextBit) != 0 && !IsNumeric() &&
        !other.IsNumeric()) {
        return m_text.CompareNoCase(other.m_text) == 0;
    }
    return false;
}

void KStackValue::StoreInto(KValue& target) const {
    switch (GetType()) {
    case kValueNumber:
        target.SetNumber(m_number);
        return;
    case kValueDate:
        target.SetDate(m_number);
        return;
    case kValueRef:
        target.SetRef(m_row, m_column);
        return;
    // Errors land here too and are stored as plain text, which is why IsCycleError recognises a
    // cell's error by its text.
    default:
        target.SetText(m_text.GetString());
        return;
    }
}
