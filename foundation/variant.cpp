/*
 * Copies, moves and frees tagged values, and creates, locks, indexes and copies the arrays they
 * may own. Copying a value that owns an array calls SafeArrayCopy, which copies the elements as
 * values in turn, so nested arrays are duplicated at each level. Freeing runs the same way, from
 * VariantClear to SafeArrayDestroy to the elements' destructors. Elements lie in one flat vector,
 * and both element functions find their place in it through IndexInside.
 */
#include "foundation/variant.h"

#include <limits>
#include <utility>

namespace {

// Copies `other` into the empty `value`, arrays deeply.
void CopyInto(VARIANT& value, const VARIANT& other) {
    value.vt = other.vt;
    // llVal spans the whole union, so this one assignment carries whichever member is in use. The
    // text lies outside the union and is copied separately.
    value.llVal = other.llVal;
    value.bstrVal = other.bstrVal;
    // The pointer copied above still names the source's array; without a copy of its own, both
    // values would destroy the same one. A VT_BYREF value keeps the shared pointer, since it owns
    // nothing.
    if ((other.vt & VT_ARRAY) != 0 && (other.vt & VT_BYREF) == 0) {
        value.parray = SafeArrayCopy(other.parray);
    }
}

// Takes `other`'s content into the empty `value`; `other` becomes empty.
void MoveInto(VARIANT& value, VARIANT& other) noexcept {
    value.vt = other.vt;
    value.llVal = other.llVal;
    value.bstrVal = std::move(other.bstrVal);
    // Emptying the source gives up its claim to the array, so its destructor frees nothing.
    other.vt = VT_EMPTY;
    other.llVal = 0;
}

// Turns one index per dimension into a position in `data`, false if an index is out of bounds.
// With bounds of 3 and 2 elements, both starting at 1, indices {2, 3} fail, while {2, 2} give 1 *
// 1 + 1 * 3 = 4.
bool IndexInside(const SAFEARRAY& array, const std::int32_t* indices, std::size_t& offset) {
    offset = 0;
    std::size_t stride = 1;
    for (std::size_t dim = 0; dim < array.bounds.size(); ++dim) {
        // Subtracted in 64 bits, as the difference of two 32-bit values may not fit in 32.
        const std::int64_t index = static_cast<std::int64_t>(indices[dim]) - array.bounds[dim].lLbound;
        if (index < 0 || index >= static_cast<std::int64_t>(array.bounds[dim].cElements)) {
            return false;
        }
        offset += static_cast<std::size_t>(index) * stride;
        stride *= array.bounds[dim].cElements;
    }
    return true;
}

} // namespace

VARIANT::VARIANT(const VARIANT& other) : llVal(0) {
    CopyInto(*this, other);
}

VARIANT::VARIANT(VARIANT&& other) noexcept : llVal(0) {
    MoveInto(*this, other);
}

VARIANT& VARIANT::operator=(const VARIANT& other) {
    if (this != &other) {
        // Copied before the old content goes: `other` may be an element of the array this value
        // owns, which VariantClear destroys.
        VARIANT copy(other);
        VariantClear(this);
        MoveInto(*this, copy);
    }
    return *this;
}

VARIANT& VARIANT::operator=(VARIANT&& other) noexcept {
    if (this != &other) {
        VariantClear(this);
        MoveInto(*this, other);
    }
    return *this;
}

VARIANT::~VARIANT() {
    VariantClear(this);
}

VARIANT VARIANT::FromInt(std::int32_t value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT VARIANT::FromInt64(std::int64_t value) {
    VARIANT v;
    v.vt = VT_I8;
    v.llVal = value;
    return v;
}

VARIANT VARIANT::FromDouble(double value) {
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

VARIANT VARIANT::FromDate(double ole_date) {
    VARIANT v;
    v.vt = VT_DATE;
    v.date = ole_date;
    return v;
}

VARIANT VARIANT::FromString(const CString& value) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = value;
    return v;
}

VARIANT VARIANT::FromBool(bool value) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT VARIANT::Null() {
    VARIANT v;
    v.vt = VT_NULL;
    return v;
}

void VariantClear(VARIANT* value) {
    if (value == nullptr) {
        return;
    }
    if ((value->vt & VT_ARRAY) != 0 && (value->vt & VT_BYREF) == 0 && value->parray != nullptr) {
        // A locked array cannot go; it is left to whoever locked it.
        SafeArrayDestroy(value->parray);
    }
    value->vt = VT_EMPTY;
    value->llVal = 0;
    value->bstrVal.Empty();
}

SAFEARRAY* SafeArrayCreate(VARTYPE element_type, unsigned dims, const SAFEARRAYBOUND* bounds) {
    if (element_type != VT_VARIANT || dims == 0 || bounds == nullptr) {
        return nullptr;
    }
    std::uint64_t total = 1;
    for (unsigned dim = 0; dim < dims; ++dim) {
        total *= bounds[dim].cElements;
        // Tested after each factor, so the product stays below 2^63 and cannot wrap. 65536 by
        // 32768 elements make 2^31 and are refused.
        if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return nullptr;
        }
    }
    auto* array = new SAFEARRAY;
    array->cDims = static_cast<std::uint16_t>(dims);
    array->bounds.assign(bounds, bounds + dims);
    array->data.resize(static_cast<std::size_t>(total));
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) {
        return S_OK;
    }
    if (array->cLocks > 0) {
        return DISP_E_ARRAYISLOCKED;
    }
    delete array;
    return S_OK;
}

unsigned SafeArrayGetDim(const SAFEARRAY* array) {
    return array != nullptr ? array->cDims : 0;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (array == nullptr) {
        return E_INVALIDARG;
    }
    // Locks are counted, so each needs its own unlock. They hold off SafeArrayDestroy only;
    // elements can still be read and written.
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (array == nullptr) {
        return E_INVALIDARG;
    }
    // The count is unsigned and would wrap to a huge value, leaving the array locked.
    if (array->cLocks == 0) {
        return E_UNEXPECTED;
    }
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const VARIANT& value) {
    if (array == nullptr || indices == nullptr) {
        return E_INVALIDARG;
    }
    std::size_t offset = 0;
    if (!IndexInside(*array, indices, offset)) {
        return DISP_E_BADINDEX;
    }
    // The assignment frees the element's old content and stores a deep copy, so the caller keeps
    // ownership of `value`.
    array->data[offset] = value;
    return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* indices, VARIANT* value) {
    if (array == nullptr || indices == nullptr || value == nullptr) {
        return E_INVALIDARG;
    }
    std::size_t offset = 0;
    if (!IndexInside(*array, indices, offset)) {
        return DISP_E_BADINDEX;
    }
    *value = array->data[offset];
    return S_OK;
}

SAFEARRAY* SafeArrayCopy(const SAFEARRAY* array) {
    if (array == nullptr) {
        return nullptr;
    }
    // The lock count is not carried over: the copy starts unlocked even when the source is locked.
    auto* copy = new SAFEARRAY;
    copy->cDims = array->cDims;
    copy->cbElements = array->cbElements;
    copy->bounds = array->bounds;
    copy->data = array->data;
    return copy;
}
