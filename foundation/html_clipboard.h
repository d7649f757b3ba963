#pragma once
// The clipboard's "HTML Format" as the Windows clipboard defines it: UTF-8
// data behind a short text header whose numbers are byte offsets into that
// same data. Here the clipboard carries HTML as text/html without the header;
// these pure functions build the header-framed data for callers that need it
// (a file in that format, a test) and take a header off text that has one.

#include <string>
#include <string_view>

// The header every such text starts with; the four numbers are eight
// decimal digits with leading zeros.
inline constexpr char kHtmlClipboardHeader[] =
    "Version:0.9\r\nStartHTML:00000000\r\nEndHTML:00000000\r\nStartFragment:00000000\r\nEndFragment:00000000\r\n";

// The header and `html` in UTF-8, the header's numbers filled with the byte
// offsets of "<html>" (StartHTML), of the end of the data (EndHTML), of
// "<style>" (StartFragment) and of "</body>" (EndFragment). A missing
// "<html>" or "<style>" gives the start of the HTML, a missing "</body>" the
// end of the data, so the offsets always lie inside the data.
std::string BuildHtmlClipboardData(std::u16string_view html);

// `text` without a leading clipboard header ("Version:" up to the first
// '<'); text without one is returned unchanged.
std::u16string_view StripHtmlClipboardHeader(std::u16string_view text);
