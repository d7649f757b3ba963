#pragma once
// Basic types of the program's own code: UTF-16 text units and the Windows
// integer names the design keeps. Qt-free.

#include <cstddef>
#include <cstdint>

using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Windows' MAX_PATH: buffers of paths the design sizes by it.
inline constexpr int MAX_PATH = 260;
