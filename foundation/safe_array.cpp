/*
 * Manages one array through its whole life: attach, lock, access in place, unlock, destroy. The
 * two attach methods end in the same ownership state, and Release undoes it from any state, so the
 * destructor needs nothing else. ElementAt depends on a successful Lock, whereas PutElement only
 * needs an array to be held.
 */
#include "foundation/safe_array.h"

namespace {

constexpr unsigned kRangeDims = 2;

} // namespace

KSafeArray::~KSafeArray() {
    Release();
}

bool KSafeArray::Attach(SAFEARRAY* array) {
    Release();
    if (array == nullptr || SafeArrayGetDim(array) != kRangeDims) {
        return false;
    }
    m_array = array;
    m_owned = true;
    m_locked = false;
    return true;
}

bool KSafeArray::AttachVariant(VARIANT& value) {
    VARIANT* holder = &value;
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
        holder = value.pvarVal;
    }
    // A wrong type returns before any Release, so an array held earlier stays held.
    if (holder == nullptr || holder->vt != (VT_ARRAY | VT_VARIANT)) {
        return false;
    }
    // Checked before the value is emptied: were Attach to refuse the array afterwards, neither
    // side would own it.
    if (SafeArrayGetDim(holder->parray) != kRangeDims) {
        // Not a range: the value keeps its array, and nothing is held.
        Release();
        return false;
    }
    SAFEARRAY* array = holder->parray;
    holder->vt = VT_EMPTY;
    holder->parray = nullptr;
    return Attach(array);
}

bool KSafeArray::Lock() {
    // A second Lock fails instead of nesting, so a single Unlock is always enough.
    if (m_array == nullptr || m_locked) {
        return false;
    }
    m_locked = SUCCEEDED(SafeArrayLock(m_array));
    return m_locked;
}

VARIANT* KSafeArray::ElementAt(std::int32_t first, std::int32_t second) {
    if (!m_locked || m_array == nullptr) {
        return nullptr;
    }
    const std::int64_t rows = m_array->bounds[0].cElements;
    const std::int64_t cols = m_array->bounds[1].cElements;
    if (first < 0 || first >= rows || second < 0 || second >= cols) {
        return nullptr;
    }
    // Elements of the leftmost dimension lie next to each other: with 3 rows, indices (1, 1) give
    // 1 + 1 * 3 = 4. The 64-bit counts keep the product from overflowing.
    return &m_array->data[static_cast<std::size_t>(first + second * rows)];
}

bool KSafeArray::PutElement(const VARIANT& value, std::int32_t first, std::int32_t second) {
    if (m_array == nullptr) {
        return false;
    }
    const std::int32_t indices[kRangeDims] = {first, second};
    return SUCCEEDED(SafeArrayPutElement(m_array, indices, value));
}

bool KSafeArray::Unlock() {
    if (!m_locked) {
        return false;
    }
    // Cleared first, so ElementAt answers null even if the unlock fails.
    m_locked = false;
    return SUCCEEDED(SafeArrayUnlock(m_array));
}

void KSafeArray::Release() {
    if (m_locked) {
        Unlock();
    }
    if (m_owned && m_array != nullptr) {
        SafeArrayDestroy(m_array);
    }
    m_array = nullptr;
    m_owned = false;
}

std::int32_t KSafeArray::GetCount(int dimension) const {
    if (m_array == nullptr || dimension < 0 || dimension >= static_cast<int>(m_array->bounds.size())) {
        return 0;
    }
    return static_cast<std::int32_t>(m_array->bounds[dimension].cElements);
}
