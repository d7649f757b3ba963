#pragma once
// Turning the program's UTF-16 paths into the byte paths the file system
// takes, and finding a file whose name differs only in case.
//
// Many names the program opens come from a world where file names ignore
// case ("Tarvon.ini", "English.lng", paths typed by users or kept in old
// settings). When the exact name is missing, the lookup falls back to a
// case-insensitive match, one path component at a time, so "Lang/english.LNG"
// finds "lang/English.lng". Exact matches always win, and nothing is searched
// while the exact path exists, so the fallback costs nothing on the usual path.

#include <string>
#include <string_view>

// The UTF-8 form of a program path. Lone surrogates become U+FFFD.
std::string ToFileSystemPath(std::u16string_view path);

// The UTF-8 path of an existing entry that matches `path` ignoring case, or
// `path` itself when it exists exactly or nothing matches. Where a folder
// holds several names equal ignoring case, the first in byte order is taken,
// so the answer does not depend on the order the folder lists its entries.
std::string ResolvePathCase(const std::string& path);
