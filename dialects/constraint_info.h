#pragma once
// SConstraintInfo: one constraint or index of a table as the DDL generators
// collect it from the catalog before writing CREATE TABLE and CREATE INDEX
// statements.

#include <cstdint>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

// Kind bits of SConstraintInfo::Flags.
inline constexpr DWORD CONSTRAINT_PRIMARY_KEY = 0x1; // catalog code "P"
inline constexpr DWORD CONSTRAINT_UNIQUE = 0x2;      // "U"
inline constexpr DWORD CONSTRAINT_FOREIGN_KEY = 0x8; // "R"
inline constexpr DWORD CONSTRAINT_CHECK = 0x10;
inline constexpr DWORD CONSTRAINT_IDENTITY = 0x20;
inline constexpr DWORD CONSTRAINT_INDEX = 0x40;            // "I"
inline constexpr DWORD CONSTRAINT_GENERATED_NAME = 0x1000; // the server made up the name
// Index bits of SConstraintInfo::Flags.
inline constexpr DWORD INDEX_UNIQUE = 0x100;
inline constexpr DWORD INDEX_BITMAP = 0x200;
inline constexpr DWORD INDEX_CLUSTERED = 0x400;
inline constexpr DWORD INDEX_PRIMARY = 0x800;

struct SConstraintInfo {
    // Empties every text and zeroes the numbers.
    void Reset();
    // Adds the kind bit of a catalog code ("P", "U", "R", "I"); any other
    // code adds nothing.
    void AddKindFromCode(char16_t code);
    // "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "CHECK", "IDENTITY" or "INDEX"
    // for the kind bit held; "" for none.
    const char16_t* GetKindText() const;
    // The word of the first index bit, in the order UNIQUE, BITMAP,
    // CLUSTERED, PRIMARY, that both Flags and `mask` hold; "" for none.
    const char16_t* GetIndexText(DWORD mask) const;

    DWORD Flags = 0; // kind and index bits
    CString Name;
    CString Suffix; // written after the column list: options, WHERE, ON DELETE and the like
    CString ReferencedSchema;
    CString Columns;
    CString ReferencedTable;
    CString ReferencedColumns;
    std::int32_t Values[3] = {0, 0, 0}; // the dialect's own numbers
};

using KConstraintList = std::vector<SConstraintInfo>;
