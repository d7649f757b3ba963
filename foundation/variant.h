#pragma once
// The value types spreadsheet exchange is written in: VARIANT, a tagged value
// of one of a few types, and SAFEARRAY, a rectangular array of VARIANTs with
// per-dimension bounds. These are the program's own types with the meanings
// of the automation types they are named after; the spreadsheet export
// builds its blocks of cells with them.
//
// Ownership: a VARIANT of type VT_ARRAY | VT_VARIANT owns its array
// (VariantClear destroys it); a VT_BYREF one refers to a VARIANT it does not
// own. Copies of a VARIANT copy its array.

#include <cstdint>
#include <vector>

#include "platform/core/c_string.h"

using VARTYPE = std::uint16_t;
using HRESULT = std::int32_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6; // currency
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;

inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}
constexpr bool FAILED(HRESULT result) {
    return result < 0;
}

struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        std::int64_t llVal;
        float fltVal;
        double dblVal;
        std::int64_t cyVal; // currency: the amount times 10,000
        double date;        // an OLE date
        std::int16_t boolVal;
        std::int32_t scode;
        SAFEARRAY* parray;
        VARIANT* pvarVal;
    };
    CString bstrVal;

    VARIANT() : llVal(0) {
    }
    VARIANT(const VARIANT& other);
    VARIANT(VARIANT&& other) noexcept;
    VARIANT& operator=(const VARIANT& other);
    VARIANT& operator=(VARIANT&& other) noexcept;
    ~VARIANT();

    static VARIANT FromInt(std::int32_t value);
    static VARIANT FromInt64(std::int64_t value);
    static VARIANT FromDouble(double value);
    static VARIANT FromDate(double ole_date);
    static VARIANT FromString(const CString& value);
    static VARIANT FromBool(bool value);
    static VARIANT Null();
};

// Frees what the value owns (its array) and makes it VT_EMPTY.
void VariantClear(VARIANT* value);

struct SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

struct SAFEARRAY {
    std::uint16_t cDims = 0;
    std::uint32_t cbElements = 16; // as the automation type's element size
    std::uint32_t cLocks = 0;
    // Leftmost dimension first; the first index varies fastest in `data`.
    std::vector<SAFEARRAYBOUND> bounds;
    std::vector<VARIANT> data;
};

// A new array of VT_EMPTY values; only VT_VARIANT elements are supported.
// Null for another element type, no dimensions or a zero-sized dimension
// above 2^31 elements in all.
SAFEARRAY* SafeArrayCreate(VARTYPE element_type, unsigned dims, const SAFEARRAYBOUND* bounds);
// DISP_E_ARRAYISLOCKED (and nothing freed) while the array is locked.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
unsigned SafeArrayGetDim(const SAFEARRAY* array);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// `indices` holds one index per dimension, leftmost dimension first, each
// counted from that dimension's lower bound. DISP_E_BADINDEX outside the
// bounds.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const VARIANT& value);
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* indices, VARIANT* value);
// A deep copy; null for null.
SAFEARRAY* SafeArrayCopy(const SAFEARRAY* array);
