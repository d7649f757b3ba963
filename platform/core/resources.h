#pragma once
// Embedded resources: the files of resources/ compiled into the program as a
// Qt-free table (see tw_embed_resources in cmake/), found by type and id as
// the design's resource calls find them. Text resources are UTF-8 and carry a
// NUL after their data, so they can be read as C strings.

#include <cstddef>
#include <span>
#include <string_view>

struct SResourceEntry {
    const char* type; // "TEXT", "SQL", "XML", "PNG", ...
    int id;
    const char* path; // relative to resources/, for messages
    const unsigned char* data;
    std::size_t size; // bytes, without the trailing NUL
};

struct SResourceTable {
    const SResourceEntry* entries;
    std::size_t count;
};

// The program's own table, generated from resources/resources.manifest.
extern const SResourceTable g_tw_resources;

using HRSRC = const SResourceEntry*;

// Null when the table has no such resource.
HRSRC FindResource(std::string_view type, int id);
HRSRC FindResourceIn(const SResourceTable& table, std::string_view type, int id);

// The bytes of a found resource; empty for null.
std::span<const unsigned char> LoadResource(HRSRC resource);
// The bytes as text (for UTF-8 text resources); empty for null.
std::string_view LoadResourceText(HRSRC resource);
