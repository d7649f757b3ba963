#pragma once
// The Windows value types the program stores and computes with, keeping their
// meaning: colours as 0x00BBGGRR, rectangles with exclusive right and bottom
// edges, the broken-down SYSTEMTIME and the 100-ns FILETIME. Qt-free; colours
// and rectangles convert to Qt types only where they are drawn.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/core/tw_types.h"

// ---- Colours ----------------------------------------------------------------

// 0x00BBGGRR. The program stores 0xFFFFFFFF (-1) for "use the default colour".
using COLORREF = DWORD;
inline constexpr COLORREF kDefaultColor = 0xFFFFFFFFu;

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) noexcept {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF color) noexcept {
    return static_cast<BYTE>(color & 0xFF);
}
constexpr BYTE GetGValue(COLORREF color) noexcept {
    return static_cast<BYTE>((color >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF color) noexcept {
    return static_cast<BYTE>((color >> 16) & 0xFF);
}

// ---- Points, sizes, rectangles ------------------------------------------------

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// `right` and `bottom` lie just outside the rectangle.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

constexpr bool operator==(const POINT& a, const POINT& b) noexcept {
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator==(const SIZE& a, const SIZE& b) noexcept {
    return a.cx == b.cx && a.cy == b.cy;
}
constexpr bool operator==(const RECT& a, const RECT& b) noexcept {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The platform's rectangle functions. Those taking a destination return false
// (and leave it empty) when the result is empty.
inline void SetRect(RECT* rect, LONG left, LONG top, LONG right, LONG bottom) noexcept {
    *rect = RECT{left, top, right, bottom};
}
inline void SetRectEmpty(RECT* rect) noexcept {
    *rect = RECT{0, 0, 0, 0};
}
inline void CopyRect(RECT* dest, const RECT* source) noexcept {
    *dest = *source;
}
// A rectangle with no width or no height (or a negative one) is empty.
inline bool IsRectEmpty(const RECT* rect) noexcept {
    return rect->right <= rect->left || rect->bottom <= rect->top;
}
inline bool EqualRect(const RECT* a, const RECT* b) noexcept {
    return *a == *b;
}
inline bool PtInRect(const RECT* rect, POINT point) noexcept {
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}
inline void OffsetRect(RECT* rect, LONG dx, LONG dy) noexcept {
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}
inline void InflateRect(RECT* rect, LONG dx, LONG dy) noexcept {
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
}
inline bool IntersectRect(RECT* dest, const RECT* a, const RECT* b) noexcept {
    const RECT result{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                      std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&result)) {
        SetRectEmpty(dest);
        return false;
    }
    *dest = result;
    return true;
}
// Empty rectangles take no part in the union.
inline bool UnionRect(RECT* dest, const RECT* a, const RECT* b) noexcept {
    const bool a_empty = IsRectEmpty(a);
    const bool b_empty = IsRectEmpty(b);
    if (a_empty && b_empty) {
        SetRectEmpty(dest);
        return false;
    }
    if (a_empty) {
        *dest = *b;
        return true;
    }
    if (b_empty) {
        *dest = *a;
        return true;
    }
    *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    return true;
}

struct CPoint : POINT {
    constexpr CPoint() noexcept : POINT{0, 0} {
    }
    constexpr CPoint(LONG x_value, LONG y_value) noexcept : POINT{x_value, y_value} {
    }
    constexpr CPoint(POINT point) noexcept : POINT(point) {
    }
    void Offset(LONG dx, LONG dy) noexcept {
        x += dx;
        y += dy;
    }
};

struct CSize : SIZE {
    constexpr CSize() noexcept : SIZE{0, 0} {
    }
    constexpr CSize(LONG width, LONG height) noexcept : SIZE{width, height} {
    }
    constexpr CSize(SIZE size) noexcept : SIZE(size) {
    }
};

struct CRect : RECT {
    constexpr CRect() noexcept : RECT{0, 0, 0, 0} {
    }
    constexpr CRect(LONG left_value, LONG top_value, LONG right_value, LONG bottom_value) noexcept
        : RECT{left_value, top_value, right_value, bottom_value} {
    }
    constexpr CRect(const RECT& rect) noexcept : RECT(rect) {
    }
    constexpr CRect(POINT top_left, SIZE size) noexcept
        : RECT{top_left.x, top_left.y, top_left.x + size.cx, top_left.y + size.cy} {
    }

    constexpr LONG Width() const noexcept {
        return right - left;
    }
    constexpr LONG Height() const noexcept {
        return bottom - top;
    }
    constexpr CSize Size() const noexcept {
        return CSize(Width(), Height());
    }
    constexpr CPoint TopLeft() const noexcept {
        return CPoint(left, top);
    }
    constexpr CPoint BottomRight() const noexcept {
        return CPoint(right, bottom);
    }
    constexpr CPoint CenterPoint() const noexcept {
        return CPoint((left + right) / 2, (top + bottom) / 2);
    }
    bool IsRectEmpty() const noexcept {
        return ::IsRectEmpty(this);
    }
    constexpr bool IsRectNull() const noexcept {
        return left == 0 && top == 0 && right == 0 && bottom == 0;
    }
    bool PtInRect(POINT point) const noexcept {
        return ::PtInRect(this, point);
    }
    void SetRect(LONG left_value, LONG top_value, LONG right_value, LONG bottom_value) noexcept {
        ::SetRect(this, left_value, top_value, right_value, bottom_value);
    }
    void SetRectEmpty() noexcept {
        ::SetRectEmpty(this);
    }
    void OffsetRect(LONG dx, LONG dy) noexcept {
        ::OffsetRect(this, dx, dy);
    }
    void InflateRect(LONG dx, LONG dy) noexcept {
        ::InflateRect(this, dx, dy);
    }
    void InflateRect(LONG dl, LONG dt, LONG dr, LONG db) noexcept {
        left -= dl;
        top -= dt;
        right += dr;
        bottom += db;
    }
    void DeflateRect(LONG dx, LONG dy) noexcept {
        ::InflateRect(this, -dx, -dy);
    }
    void DeflateRect(LONG dl, LONG dt, LONG dr, LONG db) noexcept {
        InflateRect(-dl, -dt, -dr, -db);
    }
    bool IntersectRect(const RECT& a, const RECT& b) noexcept {
        return ::IntersectRect(this, &a, &b);
    }
    bool UnionRect(const RECT& a, const RECT& b) noexcept {
        return ::UnionRect(this, &a, &b);
    }
    // Swaps edges so that left <= right and top <= bottom.
    void NormalizeRect() noexcept {
        if (left > right) {
            std::swap(left, right);
        }
        if (top > bottom) {
            std::swap(top, bottom);
        }
    }
    bool EqualRect(const RECT& other) const noexcept {
        return *this == other;
    }
};

// ---- Times ------------------------------------------------------------------------

// A broken-down date and time. wDayOfWeek is 0 for Sunday; wMonth 1-12.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 100-nanosecond intervals since 1601-01-01 00:00 UTC (or local time, for
// the "local file time" functions), split into two 32-bit halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Wait without a time limit.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
