/*
 * Finds embedded resources by scanning a table from the start; a handle points at its table entry,
 * so loading copies nothing and null gives an empty view.
 */
#include "platform/core/resources.h"

HRSRC FindResourceIn(const SResourceTable& table, std::string_view type, int id) {
    for (std::size_t index = 0; index < table.count; ++index) {
        const SResourceEntry& entry = table.entries[index];
        // Types compare by content and case; the first of duplicate entries wins.
        if (entry.id == id && type == entry.type) {
            return &entry;
        }
    }
    return nullptr;
}

HRSRC FindResource(std::string_view type, int id) {
    return FindResourceIn(g_tw_resources, type, id);
}

std::span<const unsigned char> LoadResource(HRSRC resource) {
    if (!resource) {
        return {};
    }
    return {resource->data, resource->size};
}

std::string_view LoadResourceText(HRSRC resource) {
    if (!resource) {
        return {};
    }
    return {reinterpret_cast<const char*>(resource->data), resource->size};
}
