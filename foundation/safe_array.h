#pragma once
// KSafeArray holds the two-dimensional array of VARIANTs a worksheet range
// is exchanged in: it takes an array over (from a VARIANT or directly), reads
// its elements in place while locked and writes them by index.

#include <cstdint>

#include "foundation/variant.h"

class KSafeArray {
public:
    KSafeArray() = default;
    ~KSafeArray();
    KSafeArray(const KSafeArray&) = delete;
    KSafeArray& operator=(const KSafeArray&) = delete;

    // Releases the current array, then takes `array` over (owned, not
    // locked). False, holding nothing, for null or an array that does not
    // have exactly two dimensions; such an array stays the caller's.
    bool Attach(SAFEARRAY* array);
    // Takes the array of a VT_ARRAY | VT_VARIANT value, or of the value a
    // VT_BYREF | VT_VARIANT value refers to; that value becomes VT_EMPTY, so
    // clearing it later leaves the array alone. False for any other type
    // (the value is left as it is).
    bool AttachVariant(VARIANT& value);
    // Locks the held array; false when none is held or the lock failed.
    bool Lock();
    // While locked: the element at 0-based indices (lower bounds are not
    // applied), the first index in the leftmost dimension (a worksheet
    // range's row), the second in the other (its column). Null outside the
    // element counts or when not locked.
    VARIANT* ElementAt(std::int32_t first, std::int32_t second);
    // Writes the element at indices counted from the lower bounds; false
    // when none is held or an index is outside.
    bool PutElement(const VARIANT& value, std::int32_t first, std::int32_t second);
    // False when not locked.
    bool Unlock();
    // Unlocks, destroys an owned array, and holds nothing.
    void Release();

    SAFEARRAY* Get() const {
        return m_array;
    }
    bool IsLocked() const {
        return m_locked;
    }
    // The element count of dimension 0 (leftmost) or 1; 0 when none is held.
    std::int32_t GetCount(int dimension) const;

private:
    SAFEARRAY* m_array = nullptr;
    bool m_owned = false;
    bool m_locked = false;
};
