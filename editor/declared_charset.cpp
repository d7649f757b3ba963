/*
 * Finds the encoding a script declares for itself and converts text between that encoding and
 * UTF-16. FindDeclaredEncoding scans line by line for the first usable declaration and notes which
 * family's syntax it used; IconvCharsetOf uses that note to pick the name table and returns an
 * iconv name. That name opens a KCharsetDecoder, which is fed blocks in file order and carries a
 * cut character from one call to the next, or goes to EncodeToCharset, which converts a whole text
 * in one call.
 */
#include "editor/declared_charset.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <iconv.h>

namespace {

constexpr char16_t kReplacementCharacter = u'\uFFFD';
// The byte order is spelled out so that iconv neither writes nor expects a byte order mark. The
// bytes are used directly as char16_t, which relies on a little-endian machine.
constexpr char kUtf16Le[] = "UTF-16LE";
// Room iconv gets per step; a character never needs more than two units.
constexpr std::size_t kDecodeStepUnits = 16 * 1024;

// iconv_open reports failure with this value, not with null, so handles must be compared with it.
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

// The names as each family's client accepts them, compared after
// NormalisedName (upper case, only letters and digits), as PostgreSQL
// compares them.
struct SCharsetName {
    // Must already be in normalised form: a row with a hyphen, underscore or lower-case letter
    // could never match.
    std::u16string_view declared;
    const char* iconv;
};

// The LATIN number is not the ISO part number: LATIN5 is ISO-8859-9, while ISO88595 is ISO-8859-5.
constexpr SCharsetName kPostgresCharsets[] = {
    {u"UTF8", "UTF-8"},          {u"UNICODE", "UTF-8"},
    {u"LATIN1", "ISO-8859-1"},   {u"ISO88591", "ISO-8859-1"},
    {u"LATIN2", "ISO-8859-2"},   {u"ISO88592", "ISO-8859-2"},
    {u"LATIN3", "ISO-8859-3"},   {u"ISO88593", "ISO-8859-3"},
    {u"LATIN4", "ISO-8859-4"},   {u"ISO88594", "ISO-8859-4"},
    {u"LATIN5", "ISO-8859-9"},   {u"ISO88599", "ISO-8859-9"},
    {u"LATIN6", "ISO-8859-10"},  {u"ISO885910", "ISO-8859-10"},
    {u"LATIN7", "ISO-8859-13"},  {u"ISO885913", "ISO-8859-13"},
    {u"LATIN8", "ISO-8859-14"},  {u"ISO885914", "ISO-8859-14"},
    {u"LATIN9", "ISO-8859-15"},  {u"ISO885915", "ISO-8859-15"},
    {u"LATIN10", "ISO-8859-16"}, {u"ISO885916", "ISO-8859-16"},
    {u"ISO88595", "ISO-8859-5"}, {u"ISO88596", "ISO-8859-6"},
    {u"ISO88597", "ISO-8859-7"}, {u"ISO88598", "ISO-8859-8"},
    {u"WIN866", "CP866"},        {u"ALT", "CP866"},
    {u"WIN874", "CP874"},        {u"WIN1250", "CP1250"},
    {u"WIN1251", "CP1251"},      {u"WIN", "CP1251"},
    {u"WIN1252", "CP1252"},      {u"WIN1253", "CP1253"},
    {u"WIN1254", "CP1254"},      {u"WIN1255", "CP1255"},
    {u"WIN1256", "CP1256"},      {u"WIN1257", "CP1257"},
    {u"WIN1258", "CP1258"},      {u"KOI8R", "KOI8-R"},
    {u"KOI8", "KOI8-R"},         {u"KOI8U", "KOI8-U"},
    {u"EUCJP", "EUC-JP"},        {u"EUCCN", "EUC-CN"},
    {u"EUCKR", "EUC-KR"},        {u"EUCTW", "EUC-TW"},
    {u"SJIS", "SHIFT_JIS"},      {u"SHIFTJIS", "SHIFT_JIS"},
    {u"BIG5", "BIG5"},           {u"GBK", "GBK"},
    {u"GB18030", "GB18030"},     {u"UHC", "CP949"},
    {u"JOHAB", "JOHAB"},
};

constexpr SCharsetName kMySqlCharsets[] = {
    {u"UTF8", "UTF-8"},         {u"UTF8MB3", "UTF-8"},     {u"UTF8MB4", "UTF-8"},
    {u"LATIN1", "CP1252"},      {u"LATIN2", "ISO-8859-2"}, {u"LATIN5", "ISO-8859-9"},
    {u"LATIN7", "ISO-8859-13"}, {u"GREEK", "ISO-8859-7"},  {u"HEBREW", "ISO-8859-8"},
    {u"CP1250", "CP1250"},      {u"CP1251", "CP1251"},     {u"CP1256", "CP1256"},
    {u"CP1257", "CP1257"},      {u"CP850", "CP850"},       {u"CP852", "CP852"},
    {u"CP866", "CP866"},        {u"KOI8R", "KOI8-R"},      {u"KOI8U", "KOI8-U"},
    {u"SJIS", "SHIFT_JIS"},     {u"CP932", "CP932"},       {u"UJIS", "EUC-JP"},
    {u"EUCKR", "EUC-KR"},       {u"GBK", "GBK"},           {u"GB2312", "EUC-CN"},
    {u"BIG5", "BIG5"},          {u"TIS620", "TIS-620"},    {u"MACROMAN", "MACINTOSH"},
    {u"ASCII", "ASCII"},
};

// Both "iso-8859-1" and "ISO_8859_1" become "ISO88591". Characters outside ASCII letters and
// digits are dropped.
CString NormalisedName(std::u16string_view name) {
    CString kept;
    for (const char16_t ch : name) {
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')) {
            kept.AppendChar(ch);
        } else if (ch >= u'a' && ch <= u'z') {
            kept.AppendChar(static_cast<char16_t>(ch - u'a' + u'A'));
        }
    }
    return kept;
}

bool IsEncodingNameChar(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
           ch == u'-';
}

// The encoding name after `at` in the upper-case `line`: blanks, an
// optional "=" or "TO", an optional quote, then the name.
CString EncodingNameAfter(std::u16string_view line, std::size_t at) {
    const auto skip_blanks = [&line](std::size_t pos) {
        while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t')) {
            ++pos;
        }
        return pos;
    };
    // skip_blanks stops at the line's size, so the position stays valid for substr, which throws
    // beyond it.
    at = skip_blanks(at);
    if (at < line.size() && line[at] == u'=') {
        at = skip_blanks(at + 1);
    } else if (line.substr(at).starts_with(u"TO ")) {
        // Steps over the two letters and leaves the blank after them to skip_blanks. For " TO
        // 'LATIN2';" the name then starts after the quote.
        at = skip_blanks(at + 2);
    }
    if (at < line.size() && (line[at] == u'\'' || line[at] == u'"')) {
        ++at;
    }
    std::size_t end = at;
    // A closing quote, a semicolon or a blank ends the name, so the closing quote needs no check
    // of its own. If no name character follows, the result is empty.
    while (end < line.size() && IsEncodingNameChar(line[end])) {
        ++end;
    }
    return CString(line.substr(at, end - at));
}

} // namespace

SDeclaredEncoding FindDeclaredEncoding(std::u16string_view text) {
    // The patterns are upper case because each line is raised before the search. This one has no
    // trailing blank, since "=" may follow directly.
    constexpr std::u16string_view kClientEncoding = u"SET CLIENT_ENCODING";
    constexpr std::u16string_view kPsqlEncoding = u"\\ENCODING ";
    constexpr std::u16string_view kSetNames = u"SET NAMES ";
    int line_number = 0;
    for (std::size_t start = 0; start < text.size(); ++line_number) {
        // The last line may lack a newline: npos then becomes the text's size, and start moves
        // past it, which ends the loop.
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        CString upper(text.substr(start, end - start));
        upper.MakeUpper();
        const std::u16string_view line = upper.View();
        // On a blank line this is the line's size, so the substr below gives an empty view and
        // does not throw.
        const std::size_t first = std::min(line.find_first_not_of(u" \t"), line.size());
        SDeclaredEncoding found;
        found.line = line_number;
        if (const std::size_t at = line.find(kClientEncoding); at != std::u16string_view::npos) {
            found.name = EncodingNameAfter(line, at + kClientEncoding.size());
            found.postgres_form = true;
        } else if (line.substr(first).starts_with(kPsqlEncoding)) {
            found.name = EncodingNameAfter(line, first + kPsqlEncoding.size());
            found.postgres_form = true;
        } else if (const std::size_t names = line.find(kSetNames); names != std::u16string_view::npos) {
            found.name = EncodingNameAfter(line, names + kSetNames.size());
        }
        // A matching line without a name does not end the search; later lines are still tried.
        if (!found.name.IsEmpty()) {
            return found;
        }
        start = end + 1;
    }
    return SDeclaredEncoding{};
}

// The same name can lead to different charsets: LATIN1 gives ISO-8859-1 in the PostgreSQL form and
// CP1252 otherwise.
std::string IconvCharsetOf(const SDeclaredEncoding& declared) {
    const CString name = NormalisedName(declared.name.View());
    const auto match = [&name](const auto& table) -> std::string {
        const auto found = std::find_if(std::begin(table), std::end(table),
                                        [&name](const SCharsetName& row) { return row.declared == name.View(); });
        return found == std::end(table) ? std::string() : std::string(found->iconv);
    };
    return declared.postgres_form ? match(kPostgresCharsets) : match(kMySqlCharsets);
}

// iconv_open takes the target first and the source second. A failed open is kept as the failure
// value, so callers must ask IsOpen before Decode.
KCharsetDecoder::KCharsetDecoder(const std::string& charset)
    : m_handle(reinterpret_cast<void*>(::iconv_open(kUtf16Le, charset.c_str()))) {
}

KCharsetDecoder::~KCharsetDecoder() {
    if (IsOpen()) {
        ::iconv_close(static_cast<iconv_t>(m_handle));
    }
}

bool KCharsetDecoder::IsOpen() const {
    return static_cast<iconv_t>(m_handle) != kNoHandle;
}

void KCharsetDecoder::Decode(std::string_view bytes, bool last, std::u16string& out) {
    m_pending.append(bytes);
    // These pointers run through m_pending itself, so the string must not change until the loop is
    // done.
    char* in = m_pending.data();
    std::size_t in_left = m_pending.size();
    char16_t step[kDecodeStepUnits];
    while (in_left > 0) {
        char* out_at = reinterpret_cast<char*>(step);
        std::size_t out_left = sizeof step;
        const std::size_t done = ::iconv(static_cast<iconv_t>(m_handle), &in, &in_left, &out_at, &out_left);
        const int failure = done == static_cast<std::size_t>(-1) ? errno : 0;
        // Appended before the error is looked at, because iconv may have converted characters
        // ahead of the one that stopped it.
        out.append(step, static_cast<std::size_t>(out_at - reinterpret_cast<char*>(step)) / sizeof(char16_t));
        // E2BIG only means that the step buffer is full, and the next round goes on with the rest.
        // On success no input is left and the loop ends.
        if (failure == E2BIG || failure == 0) {
            continue;
        }
        if (failure == EINVAL && !last) {
            // A character cut at the block's end: the next block completes it.
            break;
        }
        // A byte that starts no character (or a character cut at the end
        // of the file) stands for itself, unreadable; the rest goes on.
        out.push_back(kReplacementCharacter);
        // Just one byte is skipped, then decoding resumes. In UTF-8, "a", 0xFF, "b" gives "a",
        // U+FFFD, "b" and a count of 1; a final cut E2 82 gives two replacements.
        ++m_replaced;
        ++in;
        --in_left;
    }
    // Keeps just the unread tail: of 100 bytes with 2 left over, the first 98 go. The next call
    // puts its bytes after that tail.
    m_pending.erase(0, m_pending.size() - in_left);
}

bool EncodeToCharset(const std::string& charset, std::u16string_view text, std::string& out, std::size_t& lost_at) {
    const iconv_t handle = ::iconv_open(charset.c_str(), kUtf16Le);
    if (handle == kNoHandle) {
        // A charset iconv does not know is reported like a loss at index 0, with `out` unchanged.
        lost_at = 0;
        return false;
    }
    // Character by character where the whole text fails, to name the one.
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    std::size_t in_left = text.size() * sizeof(char16_t);
    char step[kDecodeStepUnits];
    bool whole = true;
    while (in_left > 0) {
        char* out_at = step;
        std::size_t out_left = sizeof step;
        const std::size_t done = ::iconv(handle, &in, &in_left, &out_at, &out_left);
        const int failure = done == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(step, static_cast<std::size_t>(out_at - step));
        if (failure == E2BIG || failure == 0) {
            continue;
        }
        whole = false;
        break;
    }
    if (whole) {
        // The shift sequence a stateful charset ends with.
        char* out_at = step;
        // With null input iconv writes only the bytes that return to the initial shift state, and
        // none for a stateless charset.
        std::size_t out_left = sizeof step;
        ::iconv(handle, nullptr, nullptr, &out_at, &out_left);
        out.append(step, static_cast<std::size_t>(out_at - step));
    }
    ::iconv_close(handle);
    if (!whole) {
        // iconv leaves in_left at the character that failed. Of 5 units (10 bytes) with 4 bytes
        // left, the index is (10 - 4) / 2 = 3, counted in UTF-16 units.
        lost_at = (text.size() * sizeof(char16_t) - in_left) / sizeof(char16_t);
    }
    return whole;
}
