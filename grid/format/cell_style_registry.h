#pragma once
// KCellStyleRegistry: named cell formats ("styles") and a set of shared format
// copies. One process-wide registry is filled at start from the built-in
// styles resource (LoadBuiltInCellStyles); the spreadsheet model and the
// report grid keep private registries of the same kind.
//
// Window thread only. Pointers handed out (by AddStyle, FindStyle and
// SCellFormatSet::Intern) stay valid as long as the registry lives and is not
// cleared; a second style of the same name is copied into the first one's
// place, so its pointer stays valid too.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "grid/format/cell_format.h"
#include "platform/core/c_string.h"

// The ordered set of distinct formats; callers keep pointers to the copies.
class SCellFormatSet {
public:
    // The stored copy equal to `format`, inserted when new.
    const SCellFormat* Intern(const SCellFormat& format);
    std::size_t GetCount() const {
        return m_formats.size();
    }
    void Clear() {
        m_formats.clear();
    }

private:
    std::set<SCellFormat> m_formats;
};

struct SNamedCellStyle {
    SCellFormat format;
    CString name;
};

class KCellStyleRegistry {
public:
    KCellStyleRegistry() = default;
    KCellStyleRegistry(const KCellStyleRegistry&) = delete;
    KCellStyleRegistry& operator=(const KCellStyleRegistry&) = delete;

    // The process-wide registry, created on first use (thread-safe) and
    // destroyed at exit.
    static KCellStyleRegistry& Instance();

    // Stores a copy of the format under the name (names are case-sensitive
    // keys; a second style of one name replaces the first's format). Returns
    // the stored format; null, storing nothing, for a null name.
    const SCellFormat* AddStyle(const SCellFormat& format, const char16_t* name);
    // The format of the first style, in the order of their names, whose name
    // equals `name` ignoring case; null when there is none (or for null).
    const SCellFormat* FindStyle(const char16_t* name) const;

    // Reads every `Style` child with an `ss:ID` attribute of a spreadsheet
    // `Styles` element: each from a reset format, stored under its ID. Other
    // children are skipped. Returns the number of styles stored (0 for a null
    // handle).
    int LoadStyles(SXMLNodeRef styles);
    // Parses an XML document whose root holds one `Styles` element and loads
    // its styles. Returns false, with the registry unchanged and `error`
    // saying what is wrong (the parser's message with its place, or the
    // missing element), when the text is not well-formed or has no `Styles`.
    bool LoadStylesText(std::u16string_view xml, CString& error);

    SCellFormatSet& GetFormatSet() {
        return m_format_set;
    }
    std::size_t GetStyleCount() const {
        return m_styles.size();
    }
    // Removes every style and every shared format.
    void Clear();

private:
    std::map<std::u16string, SNamedCellStyle, std::less<>> m_styles;
    SCellFormatSet m_format_set;
};

// Loads the built-in styles resource (IDR_CELL_STYLES) into
// KCellStyleRegistry::Instance(). Returns false, logs the reason at level 3
// and leaves the registry unchanged when the resource is missing or its XML
// is not accepted; `error` (when given) receives the same message.
bool LoadBuiltInCellStyles(CString* error = nullptr);
