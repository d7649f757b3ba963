/*
 * Keeps cell formats at stable addresses, either under a name or as shared distinct copies.
 * Built-in styles travel from the resource as UTF-8, are converted to UTF-16 and parsed, and each
 * Style element then fills a fresh format that AddStyle stores. Loading adds to what is already
 * there, so styles from an earlier load remain unless an ID matches exactly.
 */
#include "grid/format/cell_style_registry.h"

#include "foundation/log.h"
#include "platform/core/resources.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"

const SCellFormat* SCellFormatSet::Intern(const SCellFormat& format) {
    // When an equal format is already stored, insert yields that element, so equal formats share
    // one address; later insertions never move set nodes.
    return &*m_formats.insert(format).first;
}

KCellStyleRegistry& KCellStyleRegistry::Instance() {
    static KCellStyleRegistry registry;
    return registry;
}

const SCellFormat* KCellStyleRegistry::AddStyle(const SCellFormat& format, const char16_t* name) {
    if (!name) {
        return nullptr;
    }
    const std::u16string_view key(name);
    auto found = m_styles.find(key);
    if (found == m_styles.end()) {
        found = m_styles.emplace(std::u16string(key), SNamedCellStyle{format, CString(key)}).first;
    } else {
        // Assigning into the existing node keeps pointers from earlier calls valid, and their
        // holders see the new format.
        found->second.format = format;
    }
    return &found->second.format;
}

const SCellFormat* KCellStyleRegistry::FindStyle(const char16_t* name) const {
    if (!name) {
        return nullptr;
    }
    const std::u16string_view wanted(name);
    // Keys are ordered case-sensitively, so a map lookup cannot ignore case. With "Total" and
    // "total" both stored, a search for "TOTAL" returns "Total", which sorts first.
    for (const auto& [key, style] : m_styles) {
        if (EqualsNoCaseView(key, wanted)) {
            return &style.format;
        }
    }
    return nullptr;
}

int KCellStyleRegistry::LoadStyles(SXMLNodeRef styles) {
    int loaded = 0;
    for (SXMLNodeRef child = styles.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        if (!child.GetNode().payload.NameEquals(u"Style")) {
            continue;
        }
        const SXMLNodeRef id = child.FindAttribute(u"ss:ID");
        if (id.IsNull()) {
            continue;
        }
        SCellFormat format;
        format.LoadExcelStyle(child);
        AddStyle(format, id.GetValue());
        // Counts elements, not distinct names: two with the same ID add 2 here but leave one
        // style.
        ++loaded;
    }
    return loaded;
}

bool KCellStyleRegistry::LoadStylesText(std::u16string_view xml, CString& error) {
    SXMLParser parser;
    if (!parser.LoadText(xml)) {
        error = CString(u"The cell styles are not well-formed XML: ") + parser.GetErrorText();
        return false;
    }
    const SXMLNodeRef styles = parser.GetRoot().FindChild(u"Styles");
    if (styles.IsNull()) {
        error = CString(u"The cell styles have no Styles element under the root element.");
        return false;
    }
    // Both failure checks precede this first change to the registry. An empty Styles element still
    // counts as success.
    LoadStyles(styles);
    return true;
}

void KCellStyleRegistry::Clear() {
    m_styles.clear();
    m_format_set.Clear();
}

bool LoadBuiltInCellStyles(CString* error) {
    CString message;
    const HRSRC resource = FindResource(kResourceTypeXml, IDR_CELL_STYLES);
    if (!resource) {
        message = u"The built-in cell styles resource is missing.";
    } else {
        const std::u16string text = Utf8ToUtf16(LoadResourceText(resource));
        if (KCellStyleRegistry::Instance().LoadStylesText(text, message)) {
            return true;
        }
    }
    KLog(kLogError) << message;
    if (error) {
        *error = message;
    }
    return false;
}
