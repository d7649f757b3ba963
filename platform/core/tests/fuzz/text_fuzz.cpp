// libFuzzer target for the text layer's parsers of outside input: UTF-8 and
// UTF-16 decoding (file contents, client-library texts), the number parses
// (settings, grid edits) and the format parser (language-file texts used as
// formats). Each input checks properties, not just the absence of a crash:
//   - decoding stays within the stated output bound;
//   - IsValidUtf8 holds exactly when decoding and re-encoding gives the input;
//   - re-encoded text is always valid UTF-8;
//   - formatting any format with a fixed set of arguments terminates.
// Build with the other fuzz targets: see foundation/fuzz/CMakeLists.txt (target tw_text_fuzzer).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/number_text.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "platform/core/text_format.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::vector<char16_t> units(size + 1, u'\x5A5A');
    const std::size_t written = Utf8ToUtf16(bytes, units.data());
    Check(written <= size);
    Check(units[size] == u'\x5A5A');
    const std::u16string decoded(units.data(), written);
    const std::string encoded = Utf16ToUtf8(decoded);
    Check(IsValidUtf8(encoded));
    Check(IsValidUtf8(bytes) == (encoded == bytes));

    // The same bytes read as UTF-16LE units (lone surrogates included).
    std::u16string raw16(size / 2, u'\0');
    for (std::size_t idx = 0; idx < raw16.size(); ++idx)
        raw16[idx] = static_cast<char16_t>(data[2 * idx] | (data[2 * idx + 1] << 8));
    std::vector<char> out8(raw16.size() * 3 + 1, 'Z');
    const std::size_t written8 = Utf16ToUtf8(raw16, out8.data());
    Check(written8 <= raw16.size() * 3);
    Check(IsValidUtf8(std::string_view(out8.data(), written8)));
    bool lost = false;
    Check(Utf16ToAnsi(raw16, '?', &lost).size() <= raw16.size());

    ParseInt32(decoded);
    ParseInt64(decoded, 16);
    ParseUInt64(decoded);
    ParseDouble(decoded);
    std::size_t consumed = 0;
    bool overflow = false;
    ParseLeadingInt64(decoded, &consumed, &overflow);
    Check(consumed <= decoded.size());

    CString format(decoded);
    CString text;
    text.Format(format, 42, -7LL, 3.5, u"text", "utf8", nullptr, u'x');
    CompareNoCase(std::u16string_view(decoded), text.View());
    CString upper(decoded);
    upper.MakeUpper();
    Check(upper.GetLength() == static_cast<int>(decoded.size()));
    return 0;
}
