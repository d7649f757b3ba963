/*
 * Cuts UTF-8 XML pulled from a byte source into events, one per Next call. Next looks at the byte
 * at the read position and sends the item to the markup or the text reader; these fetch bytes
 * through Ensure and Find, which call Refill. A reader moves m_pos past its item only once the
 * item is accepted, so a failure reports the offset where the item starts. m_open and m_open_names
 * form the stack that end tags are checked against, and its becoming empty closes the document.
 * The first failure sets m_failed, after which no more input is read and Next returns only Error.
 */
#include "foundation/xml_pull_parser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/text_convert.h"

// The parser keeps one growing window over the document: m_buffer holds the
// bytes from the start of the item being read (m_pos) to what the source has
// delivered so far (m_end). Before an item is cut into name, attributes or
// text, the whole item is brought into the window (Find reads more until its
// terminator is there), so the views it hands out are plain slices of the
// window; the next Next call may move the window and so ends their life.
// Refill first drops the bytes before m_pos and grows the window only when a
// single item does not fit, up to the item limit.

namespace {

// Both the first size of the window and the slack added to the item limit in Refill.
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
// The longest entity between '&' and ';' looked at ("#x10FFFF" with room for
// leading zeros); anything longer is no entity.
constexpr std::size_t kMaxEntityLength = 16;

// Marks a markup item that gives no event (comment, processing instruction,
// declaration); Next goes on to the next item.
constexpr auto kSkipped = static_cast<KXMLPullParser::EEvent>(255);

// The four characters XML counts as white space; std::isspace would also accept vertical tab and
// form feed.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// An empty view counts as blank.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsSpace);
}

// Cuts at the last colon, so "a:b:c" gives "c" and a name without a colon comes back whole.
std::string_view LocalPart(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Writes one to four bytes and checks nothing itself: Unescape must have refused surrogates and
// values above kMaxCodePoint. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

struct SEntity {
    std::string_view name;
    char ch;
};
constexpr SEntity kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};

} // namespace

// Consumes the view from its front, so once it is used up the count is 0, which Refill takes as
// the end of the document.
std::ptrdiff_t KXMLMemorySource::Read(char* buffer, std::size_t size, CString& /*error*/) {
    const std::size_t count = std::min(size, m_bytes.size());
    std::memcpy(buffer, m_bytes.data(), count);
    m_bytes.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}

KXMLPullParser::KXMLPullParser(IXMLByteSource& source) : m_source(source) {
}

std::string_view KXMLPullParser::GetLocalName() const {
    return LocalPart(m_name);
}

// The position counts from the start of m_buffer, not from m_pos, so it stays right after the tag
// has been passed. A negative index turns into a huge one in the cast, and at() throws for it as
// for one past the end.
std::string_view KXMLPullParser::GetAttributeName(int index) const {
    const SAttribute& attribute = m_attributes.at(static_cast<std::size_t>(index));
    return {m_buffer.data() + attribute.name_pos, attribute.name_size};
}

std::string_view KXMLPullParser::GetAttributeValue(int index) const {
    const SAttribute& attribute = m_attributes.at(static_cast<std::size_t>(index));
    // A value that held an entity lives decoded in m_values; the others are still slices of the
    // window.
    const char* base = attribute.unescaped ? m_values.data() : m_buffer.data();
    return {base + attribute.value_pos, attribute.value_size};
}

// The first match in document order wins, so "a:id" hides a later "b:id". A local_name that
// contains a colon finds nothing, because the names compared have lost theirs.
bool KXMLPullParser::FindAttribute(std::string_view local_name, std::string_view& value) const {
    for (int index = 0; index < GetAttributeCount(); ++index) {
        if (LocalPart(GetAttributeName(index)) == local_name) {
            value = GetAttributeValue(index);
            return true;
        }
    }
    return false;
}

// Drops the previous event's attributes and text before anything else, then settles what needs no
// input (a due end event, a closed root), and only then reads.
KXMLPullParser::EEvent KXMLPullParser::Next() {
    if (m_failed) {
        return EEvent::Error;
    }
    m_attributes.clear();
    m_values.clear();
    m_text = {};
    // The second half of <name/>: the start tag was consumed by the previous call, and nothing has
    // been read since, so m_name still views the right bytes. The name must be cut off
    // m_open_names before m_open drops the offset that says where it starts.
    if (m_pending_end) {
        m_pending_end = false;
        m_empty_element = false;
        m_open_names.resize(m_open.back());
        m_open.pop_back();
        m_root_closed = m_open.empty();
        return EEvent::EndElement;
    }
    m_empty_element = false;
    if (m_root_closed) {
        return EEvent::End;
    }
    // Runs only at the very first byte of the document. Ensure cannot shift the window here
    // because m_pos is 0, so plain buffer indexes are right. A one-byte document fails Ensure(2)
    // and is left to the loop below.
    if (!m_started && m_pos == 0 && m_consumed == 0 && Ensure(2)) {
        const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(m_buffer[index]); };
        if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
            return Fail("KXMLPullParser: UTF-16 documents are not read, only UTF-8");
        }
        if (Ensure(3) && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
            m_pos = 3;
        }
    }
    // Items without an event are passed over in a loop instead of by recursion, so a long run of
    // comments costs no stack.
    for (;;) {
        if (!Ensure(1)) {
            return FailUnexpectedEnd();
        }
        const EEvent event = *Here() == '<' ? ReadMarkup() : ReadText();
        if (event != kSkipped) {
            return event;
        }
    }
}

KXMLPullParser::EEvent KXMLPullParser::ReadText() {
    std::size_t length = Find('<', 0);
    // Running out of input is an error inside an element. Outside one the rest is taken as a last
    // run, so trailing blanks are skipped and Next then reports the missing root, while other text
    // gets its own message.
    if (length == std::string::npos) {
        if (m_failed || !m_open.empty()) {
            return FailUnexpectedEnd();
        }
        length = m_end - m_pos;
    }
    // Taken only after Find, which may have moved or reallocated the window.
    const std::string_view raw(Here(), length);
    if (m_open.empty()) {
        if (!IsBlank(raw)) {
            return Fail("KXMLPullParser: text outside the root element");
        }
        m_pos += length;
        return kSkipped;
    }
    if (raw.find('&') == std::string_view::npos) {
        m_text = raw;
    } else {
        // Decoded text needs its own storage, since the window must keep the raw bytes; m_text
        // then views the scratch string, which stays untouched until a later text run with an
        // entity.
        m_text_scratch.clear();
        if (!Unescape(raw, m_text_scratch)) {
            return EEvent::Error;
        }
        m_text = m_text_scratch;
    }
    m_pos += length;
    return EEvent::Text;
}

KXMLPullParser::EEvent KXMLPullParser::ReadMarkup() {
    if (!Ensure(2)) {
        return FailUnexpectedEnd();
    }
    const char kind = Here()[1];
    if (kind == '?') {
        return SkipPast("?>");
    }
    if (kind == '/') {
        return ReadEndTag();
    }
    if (kind != '!') {
        return ReadStartTag();
    }
    constexpr std::string_view kComment = "<!--";
    constexpr std::string_view kCData = "<![CDATA[";
    // Too few bytes for a comment or CDATA opening is not yet an error: a short declaration such
    // as "<!A>" at the end of the input still reaches SkipDeclaration.
    if (Ensure(kComment.size()) && std::string_view(Here(), kComment.size()) == kComment) {
        return SkipPast("-->");
    }
    if (!Ensure(kCData.size()) || std::string_view(Here(), kCData.size()) != kCData) {
        return SkipDeclaration();
    }
    const std::size_t close = Find("]]>", kCData.size());
    if (close == std::string::npos) {
        return FailUnexpectedEnd();
    }
    if (m_open.empty()) {
        return Fail("KXMLPullParser: CDATA section outside the root element");
    }
    // The content is handed out raw, as entities have no meaning in CDATA. For "<![CDATA[]]>"
    // close is 9, the same as the opening's length, and the text is empty.
    m_text = std::string_view(Here() + kCData.size(), close - kCData.size());
    m_pos += close + 3;
    return EEvent::Text;
}

KXMLPullParser::EEvent KXMLPullParser::SkipPast(std::string_view terminator) {
    // The search starts after the two opening characters, so the '?' of "<?>" is not taken for
    // part of its own terminator.
    const std::size_t found = Find(terminator, 2);
    if (found == std::string::npos) {
        return FailUnexpectedEnd();
    }
    m_pos += found + terminator.size();
    return kSkipped;
}

// <!DOCTYPE name [ ... ]>: the internal subset in brackets may hold '>'.
KXMLPullParser::EEvent KXMLPullParser::SkipDeclaration() {
    // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE a [<!ENTITY b
    // "]>">]> the quoted "]>" is ignored, the next '>' is met with brackets at 1, and the last
    // one, after ']' brings it to 0, ends the item.
    int brackets = 0;
    char quote = 0;
    for (std::size_t offset = 2;; ++offset) {
        if (!Ensure(offset + 1)) {
            return FailUnexpectedEnd();
        }
        // Here() is asked anew for each character because Ensure may have moved the window.
        const char ch = Here()[offset];
        if (quote != 0) {
            quote = ch == quote ? 0 : quote;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '[') {
            ++brackets;
        } else if (ch == ']') {
            --brackets;
        } else if (ch == '>' && brackets <= 0) {
            m_pos += offset + 1;
            return kSkipped;
        }
    }
}

// The tag is cut into name and attributes in one pass over the window; when
// the window ends inside the tag, more is read and the pass starts again, so
// the common tag, which fits, is read once.
KXMLPullParser::EEvent KXMLPullParser::ReadStartTag() {
    for (;;) {
        // A pass that ran out of bytes may have stored attributes already; Refill shifts the bytes
        // they point to, so they are dropped and collected again.
        m_attributes.clear();
        m_values.clear();
        const ETagScan scan = ScanStartTag();
        if (scan == ETagScan::Done) {
            return EEvent::StartElement;
        }
        if (scan == ETagScan::Failed) {
            return EEvent::Error;
        }
        if (!Refill()) {
            return FailUnexpectedEnd();
        }
    }
}

// Reads nothing itself, so the tag pointer holds for the whole pass. NeedMore and Failed leave
// m_pos and the stack of open elements as they were, which is what lets ReadStartTag repeat the
// pass.
KXMLPullParser::ETagScan KXMLPullParser::ScanStartTag() {
    const char* tag = Here();
    const std::size_t available = m_end - m_pos;
    const auto fail = [&](std::string_view message) {
        Fail(message);
        return ETagScan::Failed;
    };
    std::size_t at = 1;
    while (at < available && !IsSpace(tag[at]) && tag[at] != '/' && tag[at] != '>') {
        if (tag[at] == '<' || tag[at] == '"' || tag[at] == '\'') {
            return fail("KXMLPullParser: a tag name holding '<' or a quote");
        }
        ++at;
    }
    // A name that touches the end of the window may go on in the next read ("<ro" then "w>"), so
    // it is not accepted yet.
    if (at == available) {
        return ETagScan::NeedMore;
    }
    if (at == 1) {
        return fail("KXMLPullParser: a tag without a name");
    }
    const std::string_view name(tag + 1, at - 1);
    bool empty = false;
    for (;;) {
        while (at < available && IsSpace(tag[at])) {
            ++at;
        }
        if (at == available) {
            return ETagScan::NeedMore;
        }
        if (tag[at] == '>') {
            break;
        }
        if (tag[at] == '/') {
            if (at + 1 == available) {
                return ETagScan::NeedMore;
            }
            if (tag[at + 1] != '>') {
                return fail("KXMLPullParser: '/' inside a tag");
            }
            empty = true;
            // Steps onto the '>' so that both ways out of the loop leave at on the tag's last
            // character, as the final m_pos step expects.
            ++at;
            break;
        }
        const std::size_t name_start = at;
        while (at < available && !IsSpace(tag[at]) && tag[at] != '=' && tag[at] != '/' && tag[at] != '>' &&
               tag[at] != '<' && tag[at] != '"' && tag[at] != '\'') {
            ++at;
        }
        const std::size_t name_size = at - name_start;
        while (at < available && IsSpace(tag[at])) {
            ++at;
        }
        if (at == available) {
            return ETagScan::NeedMore;
        }
        if (tag[at] == '<') {
            return fail("KXMLPullParser: '<' inside a tag");
        }
        // Refuses <a b> (no '=') as well as <a ="1"> (no name).
        if (name_size == 0 || tag[at] != '=') {
            return fail("KXMLPullParser: an attribute without '=' and a value");
        }
        ++at;
        while (at < available && IsSpace(tag[at])) {
            ++at;
        }
        if (at == available) {
            return ETagScan::NeedMore;
        }
        if (tag[at] != '"' && tag[at] != '\'') {
            return fail("KXMLPullParser: an attribute value without quotes");
        }
        const char quote = tag[at++];
        // The opening quote may be the last buffered byte, in which case there is nothing to
        // search. Only the same kind of quote closes the value, so "it's" is read whole.
        const void* close_quote = at < available ? std::memchr(tag + at, quote, available - at) : nullptr;
        if (close_quote == nullptr) {
            return ETagScan::NeedMore;
        }
        const std::size_t value_start = at;
        at = static_cast<std::size_t>(static_cast<const char*>(close_quote) - tag);
        const std::string_view raw(tag + value_start, at - value_start);
        ++at;
        // For <a b="1"> at m_pos 0 this gives name_pos 3, name_size 1, value_pos 6 and value_size
        // 1.
        SAttribute attribute{m_pos + name_start, name_size, m_pos + value_start, raw.size(), false};
        if (raw.find('&') != std::string_view::npos) {
            // Decoded values are stored end to end in m_values. An offset is kept rather than a
            // view because appending a later value may reallocate the string.
            attribute.value_pos = m_values.size();
            if (!Unescape(raw, m_values)) {
                return ETagScan::Failed;
            }
            attribute.value_size = m_values.size() - attribute.value_pos;
            attribute.unescaped = true;
        }
        m_attributes.push_back(attribute);
    }

    // Checked before the push, so 1024 elements can be open and the next start tag fails.
    if (m_open.size() >= static_cast<std::size_t>(kMaxDepth)) {
        return fail("KXMLPullParser: elements nested too deep");
    }
    // The start offset is recorded before the name is appended: with "root" and then "row" open,
    // m_open holds 0 and 4 and m_open_names holds "rootrow". The copy is needed because the window
    // drops the start tag long before its end tag arrives.
    m_open.push_back(m_open_names.size());
    m_open_names.append(name);
    m_started = true;
    m_name = name;
    m_empty_element = empty;
    m_pending_end = empty;
    m_pos += at + 1;
    return ETagScan::Done;
}

KXMLPullParser::EEvent KXMLPullParser::ReadEndTag() {
    const std::size_t close = Find('>', 2);
    if (close == std::string::npos) {
        return FailUnexpectedEnd();
    }
    std::string_view name(Here() + 2, close - 2);
    // White space is allowed before the '>', as in "</row >", but not after "</", where it stays
    // in the name and makes the comparison fail.
    while (!name.empty() && IsSpace(name.back())) {
        name.remove_suffix(1);
    }
    if (m_open.empty()) {
        return Fail("KXMLPullParser: an end tag without its start tag");
    }
    // The innermost open name is the tail of m_open_names from its recorded start. It is compared
    // as written, prefix included.
    const std::string_view open(m_open_names.data() + m_open.back(), m_open_names.size() - m_open.back());
    if (name != open) {
        std::string message = "KXMLPullParser: the end tag </";
        // The name found can be as long as an item may be, so the message quotes at most 64 bytes
        // of it.
        message.append(name.substr(0, 64)).append("> does not close <").append(open).append(">");
        return Fail(message);
    }
    m_name = name;
    m_open_names.resize(m_open.back());
    m_open.pop_back();
    m_root_closed = m_open.empty();
    m_pos += close + 1;
    return EEvent::EndElement;
}

bool KXMLPullParser::Ensure(std::size_t count) {
    // A loop, because a source may deliver fewer bytes than asked for. The subtraction cannot
    // wrap: m_pos never passes m_end.
    while (m_end - m_pos < count) {
        if (!Refill()) {
            return false;
        }
    }
    return true;
}

std::size_t KXMLPullParser::Find(char ch, std::size_t from) {
    for (;;) {
        if (from < m_end - m_pos) {
            const void* hit = std::memchr(Here() + from, ch, m_end - m_pos - from);
            if (hit != nullptr) {
                return static_cast<std::size_t>(static_cast<const char*>(hit) - Here());
            }
            // What has been searched is not searched again after a refill. The offset counts from
            // the read position, so it survives the shift of the window.
            from = m_end - m_pos;
        }
        if (!Refill()) {
            return std::string::npos;
        }
    }
}

std::size_t KXMLPullParser::Find(std::string_view terminator, std::size_t from) {
    for (;;) {
        const std::string_view window(Here(), m_end - m_pos);
        // With 10 bytes buffered and "]]>" not found, the next search starts at 8, so "]]" in the
        // last two bytes and a '>' from the next read still match.
        if (from < window.size()) {
            const std::size_t found = window.find(terminator, from);
            if (found != std::string_view::npos) {
                return found;
            }
            // A terminator cut by the window's end is found again from here.
            from = std::max(from, window.size() - std::min(window.size(), terminator.size() - 1));
        }
        if (!Refill()) {
            return std::string::npos;
        }
    }
}

bool KXMLPullParser::Refill() {
    if (m_source_done || m_failed) {
        return false;
    }
    // Moves the unread bytes to the front, which ends the life of pointers and views into the
    // window. m_consumed grows by what m_pos loses, so their sum stays the document offset that
    // Fail reports.
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_consumed += m_pos;
        m_end -= m_pos;
        m_pos = 0;
    }
    if (m_end == m_buffer.size()) {
        const std::size_t limit = m_max_item + kChunkBytes;
        if (m_buffer.size() >= limit) {
            Fail("KXMLPullParser: an item longer than " + std::to_string(m_max_item) + " bytes");
            return false;
        }
        // Grows from 256 KiB by doubling, with the last step cut to the limit. The new size is
        // always larger than the old, so Read is asked for at least one byte and a count of 0 can
        // only mean the end.
        m_buffer.resize(std::min(limit, std::max(kChunkBytes, m_buffer.size() * 2)));
    }
    CString error;
    const std::ptrdiff_t count = m_source.Read(m_buffer.data() + m_end, m_buffer.size() - m_end, error);
    if (count < 0) {
        // Set directly rather than through Fail, so the source's own message stands without a byte
        // offset.
        m_failed = true;
        m_error = error.IsEmpty() ? CString(u"KXMLPullParser: the document cannot be read") : error;
        return false;
    }
    if (count == 0) {
        m_source_done = true;
        return false;
    }
    m_end += static_cast<std::size_t>(count);
    return true;
}

// Appends without clearing out, which ScanStartTag relies on to gather several values in one
// string. Replaced characters are not looked at again, so "&amp;lt;" gives the text "&lt;" and not
// '<'.
bool KXMLPullParser::Unescape(std::string_view raw, std::string& out) {
    for (std::size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&')) {
        out.append(raw.substr(0, amp));
        raw.remove_prefix(amp + 1);
        const std::size_t semicolon = raw.find(';');
        if (semicolon > kMaxEntityLength) { // also when there is no ';' at all
            Fail("KXMLPullParser: '&' without an entity");
            return false;
        }
        const std::string_view entity = raw.substr(0, semicolon);
        raw.remove_prefix(semicolon + 1);
        const auto named = std::find_if(std::begin(kEntities), std::end(kEntities),
                                        [&](const SEntity& candidate) { return candidate.name == entity; });
        if (named != std::end(kEntities)) {
            out.push_back(named->ch);
            continue;
        }
        std::uint32_t code = 0;
        const bool numeric = !entity.empty() && entity[0] == '#';
        const bool hex = numeric && entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
        // A name that is not in the table, such as "nbsp", leaves digits empty and so ends in the
        // same failure as "&#;" or "&#x;".
        const std::string_view digits = numeric ? entity.substr(hex ? 2 : 1) : std::string_view();
        bool valid = !digits.empty();
        for (const char ch : digits) {
            int digit = -1;
            if (ch >= '0' && ch <= '9') {
                digit = ch - '0';
            } else if (hex && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f')) {
                // Setting bit 0x20 folds upper case to lower: 'B' (0x42) becomes 'b' (0x62) and
                // gives 11.
                digit = (ch | 0x20) - 'a' + 10;
            }
            if (digit < 0) {
                valid = false;
                break;
            }
            // Clamped at one past the largest code point, so further digits cannot wrap the 32-bit
            // value round to a valid one: 0x110000 * 16 + 15 still fits.
            code =
                std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), kMaxCodePoint + 1);
        }
        // Zero and the surrogate range name no character XML allows, and AppendUtf8 would encode
        // them without complaint.
        if (!valid || code == 0 || code > kMaxCodePoint || (code >= 0xD800 && code <= 0xDFFF)) {
            Fail("KXMLPullParser: an unknown entity or a bad character reference");
            return false;
        }
        AppendUtf8(code, out);
    }
    out.append(raw);
    return true;
}

KXMLPullParser::EEvent KXMLPullParser::Fail(std::string_view message) {
    // The first error wins; later failures on the way out must not replace its message or offset.
    if (m_failed) {
        return EEvent::Error;
    }
    m_failed = true;
    m_error = CStringFromUtf8(message);
    m_error += CStringFromUtf8(" at byte " + std::to_string(m_consumed + m_pos));
    return EEvent::Error;
}

// Readers call this whenever Ensure, Find or Refill gives up, which may also be due to a source
// failure or the item limit; in those cases the message already set is kept.
KXMLPullParser::EEvent KXMLPullParser::FailUnexpectedEnd() {
    if (m_failed) {
        return EEvent::Error;
    }
    return Fail(m_started ? "KXMLPullParser: the document ends before its root element closes"
                          : "KXMLPullParser: the document has no root element");
}
