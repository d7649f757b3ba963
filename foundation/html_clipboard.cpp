/*
 * Builds a clipboard text by appending the converted HTML to a zero-filled header, measuring tag
 * positions, then writing them over the zeros; the reverse function only narrows a view.
 */
#include "foundation/html_clipboard.h"

#include <cstdio>

#include "platform/core/text_convert.h"

namespace {

constexpr std::u16string_view kVersionPrefix16 = u"Version:";

// Writes `value` as eight digits over the zeros after `label` in `data`.
void FillNumber(std::string& data, std::string_view label, std::size_t value) {
    // The header comes first, so the first match is its own label even if the HTML contains the
    // same words.
    const std::size_t at = data.find(label);
    if (at == std::string::npos) {
        return;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08zu", value);
    // Eight characters replace eight, so the data keeps its length and offsets measured earlier
    // stay right.
    data.replace(at + label.size(), 8, digits, 8);
}

} // namespace

std::string BuildHtmlClipboardData(std::u16string_view html) {
    std::string data = kHtmlClipboardHeader;
    const std::size_t html_start = data.size();
    data += Utf16ToUtf8(html);
    // Offsets count bytes of the UTF-8 data, header included.
    auto offset_of = [&](std::string_view tag, std::size_t missing) {
        const std::size_t at = data.find(tag, html_start);
        return at == std::string::npos ? missing : at;
    };
    // The header takes 97 bytes, so HTML beginning with "<html>" gives 00000097.
    const std::size_t start_html = offset_of("<html>", html_start);
    const std::size_t end_html = data.size();
    const std::size_t start_fragment = offset_of("<style>", start_html);
    const std::size_t end_fragment = offset_of("</body>", end_html);
    FillNumber(data, "StartHTML:", start_html);
    FillNumber(data, "EndHTML:", end_html);
    FillNumber(data, "StartFragment:", start_fragment);
    FillNumber(data, "EndFragment:", end_fragment);
    return data;
}

std::u16string_view StripHtmlClipboardHeader(std::u16string_view text) {
    if (text.substr(0, kVersionPrefix16.size()) != kVersionPrefix16) {
        return text;
    }
    const std::size_t first_tag = text.find(u'<');
    // The result points into the caller's text; a header with no '<' after it gives an empty view.
    return first_tag == std::u16string_view::npos ? std::u16string_view() : text.substr(first_tag);
}
