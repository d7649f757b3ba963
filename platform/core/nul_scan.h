#pragma once
// Whether a text holds a NUL among its units: asked of every text a fetch
// stores, so it costs little beside the text's copy. Eight UTF-16 units or
// sixteen bytes a compare, the compares of a text gathered and looked at
// once (a NUL is rare, and a text is copied whole in any case), its last
// units read by one more compare that overlaps the one before. Inline: the
// texts are short and the callers' loops hot.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// True when a NUL is among the first `count` units (none when count <= 0).
template <typename Unit> inline bool HoldsNul(const Unit* units, std::ptrdiff_t count) {
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2, "bytes or UTF-16 units");
#if defined(__SSE2__)
    constexpr std::ptrdiff_t kLanes = 16 / sizeof(Unit);
    if (count >= kLanes) {
        const __m128i zero = _mm_setzero_si128();
        const auto nuls_at = [&](std::ptrdiff_t at) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
            if constexpr (sizeof(Unit) == 1) {
                return _mm_cmpeq_epi8(block, zero);
            } else {
                return _mm_cmpeq_epi16(block, zero);
            }
        };
        __m128i nuls = nuls_at(count - kLanes);
        for (std::ptrdiff_t done = 0; done + kLanes <= count; done += kLanes) {
            nuls = _mm_or_si128(nuls, nuls_at(done));
        }
        return _mm_movemask_epi8(nuls) != 0;
    }
#endif
    for (std::ptrdiff_t done = 0; done < count; ++done) {
        if (units[done] == Unit{0}) {
            return true;
        }
    }
    return false;
}
