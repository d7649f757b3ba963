#pragma once
// The two value records of the formula language. KValue is the stored value
// (what a spreadsheet cell, a named symbol or a grid cell holds); KStackValue
// is the working value of the stack machine and of a running formula's local
// variables. Failing computations produce values of the error type instead of
// aborting, so a sheet always shows something in every cell.
//
// A KValue never owns its text: text and error payloads point into the
// process-wide interning pool (InternString), which lives until the program
// ends, so KValue is a plain 16-byte record that copies as memory.

#include <cstdint>

#include "foundation/exception.h"
#include "platform/core/c_string.h"

class IDataRow;

// Type codes of both records (the low nibble of their flags).
inline constexpr int kValueNone = 0;
inline constexpr int kValueText = 2;
inline constexpr int kValueError = 3;
inline constexpr int kValueRef = 4;
inline constexpr int kValueNumber = 8;
inline constexpr int kValueDate = 9;

// Single-bit type tests: numbers and dates share 0x8, texts and errors 0x2.
inline constexpr unsigned kValueNumericBit = 0x8;
inline constexpr unsigned kValueHasTextBit = 0x2;

// Flag bits of KValue.
inline constexpr std::uint16_t kValueTypeMask = 0xF;
inline constexpr std::uint16_t kValueNull = 0x10;
inline constexpr std::uint16_t kValueChanged = 0x20;
inline constexpr std::uint16_t kValueEdited = 0x40;
inline constexpr std::uint16_t kValueKept = 0x80;

// Error codes: of an error value, and of a KException a formula raises.
inline constexpr int kErrorNA = 1;
inline constexpr int kErrorRef = 2;
inline constexpr int kErrorValue = 3;
inline constexpr int kErrorNull = 4;
inline constexpr int kErrorType = 5;
inline constexpr int kErrorName = 6;
inline constexpr int kErrorDiv0 = 7;
inline constexpr int kErrorCycle = 8; // the value of a cell that reads itself through others

// "#N/A", "#REF!", "#VALUE!", "#NULL!", "#TYPE!", "#NAME?", "#DIV/0!",
// "#CYCLE!", and "#Unknown Error" for any other code.
const char16_t* FormulaErrorText(int code);

// 'N' number, 'S' text, 'D' date; any other letter 0 (no type).
int TypeFromSignatureChar(char16_t letter);

class KValue {
public:
    // One process-wide NULL value, handed out by rows for columns they do
    // not have.
    static const KValue& NullValue();

    KValue() = default;

    int GetType() const {
        return m_flags & kValueTypeMask;
    }
    bool IsNull() const {
        return (m_flags & kValueNull) != 0;
    }
    std::uint16_t GetFlags() const {
        return m_flags;
    }
    void SetFlags(std::uint16_t flags) {
        m_flags = flags;
    }

    // The double of a number or date, 0 when NULL. Throws KException code 4
    // "KValue::Double (). Type mismatch. " for any other type.
    double Double() const;
    // The text of a text or error value; the pooled empty text when NULL.
    // Throws KException code 4 "KValue::String (). Type mismatch. " otherwise.
    const char16_t* String() const;
    // The row of a row reference. Throws KException code 0 when NULL or not
    // a reference.
    IDataRow* GetRefRow() const;
    int GetRefColumn() const {
        return m_column;
    }
    // The value the referenced row holds in the referenced column; the same
    // exception as GetRefRow.
    const KValue& GetRefValue() const;

    // Payload 0, type 0 and NULL; 0x80 kept, 0x20, 0x40 and bits 8-15 cleared.
    void SetNull();
    // A null text gives a NULL text value; otherwise the pooled copy. Type 2
    // and changed either way.
    void SetText(const char16_t* text);
    void SetNumber(double value) {
        SetNumeric(value, kValueNumber);
    }
    void SetDate(double value) {
        SetNumeric(value, kValueDate);
    }
    void SetRef(IDataRow* row, int column);

private:
    void SetNumeric(double value, int type);

    union {
        double m_number = 0;
        const char16_t* m_text;
        IDataRow* m_row;
    };
    std::int32_t m_column = 0;
    std::uint16_t m_flags = kValueNull;
    std::uint16_t m_spare = 0;
};

static_assert(sizeof(KValue) == 16, "KValue stays a 16-byte record");

class KStackValue {
public:
    // Bits 5-7 of the flags: a row property code carried by one result
    // (SET_ROW_PROPERTY).
    static constexpr unsigned kRowPropertyShift = 5;
    static constexpr std::uint8_t kRowPropertyMask = 0xE0;

    int GetType() const {
        return m_flags & kValueTypeMask;
    }
    bool IsNull() const {
        return (m_flags & kValueNull) != 0;
    }
    bool IsNumeric() const {
        return (m_flags & kValueNumericBit) != 0;
    }
    std::uint8_t GetFlags() const {
        return m_flags;
    }
    double GetNumber() const {
        return m_number;
    }
    const CString& GetText() const {
        return m_text;
    }
    int GetRowProperty() const {
        return (m_flags & kRowPropertyMask) >> kRowPropertyShift;
    }
    IDataRow* GetRefRow() const {
        return m_row;
    }
    int GetRefColumn() const {
        return m_column;
    }

    // Empty text, number 1.0, type 3: a local variable before its declaration runs.
    void Reset();
    // Flags 0x18, number 0: NULL is always of number type.
    void SetNull();
    void SetText(const CString& text);
    void SetError(int code);
    void SetNumber(double value);
    void SetDate(double value);
    void SetRef(IDataRow* row, int column);
    // Type 0 carrying a row property code in bits 5-7.
    void SetRowProperty(int code, double value);
    // Type nibble, NULL bit and number copied; the text too unless the source is numeric.
    void Assign(const KStackValue& other);
    // A NULL value gives the NULL number; a numeric one its double; any
    // other its String (so a row reference throws the type mismatch).
    void AssignValue(const KValue& value);
    // Numbers compare by value, texts and errors ignoring case; else false.
    bool Equals(const KStackValue& other) const;
    // Numbers and dates store their double, every other type its text.
    void StoreInto(KValue& target) const;

private:
    double m_number = 0;
    CString m_text;
    IDataRow* m_row = nullptr;
    std::int32_t m_column = 0;
    std::uint8_t m_flags = kValueNull | kValueNumber;
};
