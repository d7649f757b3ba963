#include "foundation/xml_parser.h"

#include <algorithm>
#include <new>

#include "foundation/exception.h"

// The parser works in place on the document's own copy of the text. It walks
// the text once, item by item: GetNextElement finds the next '<' and reads one
// markup item (start tag with its attributes and the text that follows it, end
// tag, empty element, comment, processing instruction or CDATA section), and
// ParseDocument fits the items into the tree with a stack of open elements (a
// vector, so nesting depth costs heap, never machine stack).
//
// Names and values are cut out of the buffer by writing a NUL terminator after
// them and pointing borrowed strings at them, so a document costs one copy of
// its text and one vector of nodes. A terminator is written only at a position
// the reader has already passed, so the line counting, which reads the
// characters as it passes them, never misses a line feed that became a
// terminator. A literal NUL in the text would cut a name or a value short, so
// the text is refused when it holds one (XML does not allow it either).
//
// Every failure appends its message to the error text and throws KException;
// the catch in Parse adds the place and empties the document. A failing item
// that returns ItemKind::Error has appended its own message, and the caller
// adds the message of its level after it.

namespace {

constexpr std::int32_t kInitialNodes = 32;
// Error messages quote the text where an attribute or an entity went wrong;
// a few dozen characters show the place, a whole document would not.
constexpr int kExcerptLength = 64;

constexpr std::u16string_view kUnexpectedEnd = u"SXMLParser::Parse. Unexpected end of file.";
constexpr std::u16string_view kInvalidEndTag = u"KXMLParserBase::GetNextElement. Invalid end tag. Expecting >";

bool IsSpace(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
}

char16_t AsciiUpper(char16_t ch) {
    return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
}

// The value of a digit in base 10 or 16, -1 for anything else.
int DigitValue(char16_t ch, int base) {
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (base == 16 && AsciiUpper(ch) >= u'A' && AsciiUpper(ch) <= u'F') {
        return AsciiUpper(ch) - u'A' + 10;
    }
    return -1;
}

struct SEntity {
    std::u16string_view text;
    char16_t ch;
};
constexpr SEntity kEntities[] = {
    {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'},
};

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

bool IsValidReference(std::uint32_t code) {
    return code != 0 && code <= kMaxCodePoint && (code < 0xD800 || code > 0xDFFF);
}

} // namespace

SXMLParser::SXMLParser() {
    m_tree.Reserve(kInitialNodes);
}

void SXMLParser::Reset() {
    m_pos = -1;
    m_line = 0;
    m_line_start = 0;
    m_text.Empty();
    m_buffer = nullptr;
    m_length = 0;
    m_open_pending = false;
    m_error.Empty();
    m_stack.clear();
    m_tree.FreeNodes();
    m_tree.Reserve(kInitialNodes);
}

bool SXMLParser::LoadText(std::u16string_view text) {
    Reset();
    m_text = CString(text);
    return Parse();
}

bool SXMLParser::LoadText(const char16_t* text) {
    return LoadText(text != nullptr ? std::u16string_view(text) : std::u16string_view());
}

SXMLNodeRef SXMLParser::GetRoot(const char16_t* name) {
    if (m_tree.GetCount() == 0) {
        m_tree.GetRoot().GetNode().payload.name.Assign(name);
    }
    return m_tree.GetRoot();
}

bool SXMLParser::IsWorkspaceRoot(const SXMLNode& node) {
    return node.NameEquals(u"WORKSPACE");
}

bool SXMLParser::Parse() {
    m_error.Empty();
    m_stack.clear();
    m_pos = -1;
    m_line = 0;
    m_line_start = 0;
    m_open_pending = false;
    m_length = m_text.GetLength();
    m_buffer = nullptr;
    if (m_length > 0) {
        m_buffer = m_text.GetBuffer(m_length); // a private copy: the caller's text is never written
        m_text.ReleaseBuffer(m_length);
    }
    try {
        m_tree.Reset();
        ParseDocument();
        m_stack.clear();
        return true;
    } catch (const KException& failure) {
        m_error += failure.message;
    } catch (const std::bad_alloc&) {
        m_error += u"SXMLParser::Parse. Out of memory.";
    }
    const int pos = std::clamp(m_pos, 0, m_length);
    m_error.AppendFormat(u" at pos: %d line: %d column: %d", pos, m_line + 1, std::max(pos - m_line_start, 0) + 1);
    m_text.Empty();
    m_buffer = nullptr;
    m_length = 0;
    m_stack.clear();
    m_tree.FreeNodes();
    return false;
}

void SXMLParser::ParseDocument() {
    const auto nul = std::find(m_buffer, m_buffer + m_length, u'\0');
    if (nul != m_buffer + m_length) {
        SkipTo(static_cast<int>(nul - m_buffer));
        Fail(u"SXMLParser::Parse. Invalid character U+0000 in the text.");
    }

    SXMLNode payload;
    ItemKind kind = GetNextElement(payload);
    while (kind == ItemKind::ProcessingInstruction || kind == ItemKind::Comment) {
        kind = GetNextElement(payload);
    }
    if (kind != ItemKind::StartTag && kind != ItemKind::EmptyElement) {
        Fail(u"SXMLParser::Parse. Can not find Root Element.");
    }
    m_tree.GetNode(0).payload = payload;
    if (kind == ItemKind::EmptyElement) {
        return;
    }

    m_stack.push_back(0);
    while (!m_stack.empty()) {
        switch (GetNextElement(payload)) {
        case ItemKind::StartTag:
            AppendElement(payload, /*push=*/true);
            break;
        case ItemKind::EmptyElement:
            AppendElement(payload, /*push=*/false);
            break;
        case ItemKind::EndTag: {
            const SXMLNode& open = m_tree.GetNode(Top()).payload;
            if (!open.NameEquals(payload.name.GetText())) {
                m_error += u"SXMLParser::Parse. Unexpected element name. Expected : ";
                m_error += open.name.GetText();
                m_error += u". Found :";
                m_error += payload.name.GetText();
                throw KException();
            }
            m_stack.pop_back();
            break;
        }
        case ItemKind::Text:
            m_tree.GetNode(Top()).payload.value = payload.value;
            break;
        case ItemKind::ProcessingInstruction:
        case ItemKind::Comment:
            break;
        case ItemKind::Error:
            Fail(u"SXMLParser::Parse. Internal Error.");
        default:
            Fail(u"SXMLParser::Parse. Unexpected Element Type");
        }
    }
}

std::int32_t SXMLParser::Top() const {
    return m_stack.back();
}

// The text between a start tag and its first child is the line break and
// indentation of the saved layout, not part of the value: without this, each
// load and save would add another line break and indentation to it.
void SXMLParser::AppendElement(const SXMLNode& payload, bool push) {
    const std::int32_t parent = Top();
    SXMLNode& parent_payload = m_tree.GetNode(parent).payload;
    if (m_tree.FirstChildIndex(parent) == kNodeNone && parent_payload.value.IsSet()) {
        std::u16string_view value = parent_payload.value.View();
        while (!value.empty() && IsSpace(value.back())) {
            value.remove_suffix(1);
        }
        if (value.empty()) {
            parent_payload.value.Release();
        } else if (!parent_payload.value.IsOwned()) {
            // Borrowed text lies in the buffer, at positions already passed.
            const_cast<char16_t*>(value.data())[value.size()] = u'\0';
        } else {
            parent_payload.value.Assign(value);
        }
    }
    const std::int32_t index = m_tree.AppendChild(payload, parent);
    if (index == kNodeNone) {
        Fail(u"SXMLParser::Parse. Can not add child element");
    }
    if (push) {
        m_stack.push_back(index);
    }
}

SXMLParser::ItemKind SXMLParser::GetNextElement(SXMLNode& payload) {
    payload = SXMLNode();
    if (m_open_pending) {
        m_open_pending = false; // the '<' was read by the text before it and became its terminator
    } else {
        while (NextChar() != u'<') {
        }
    }

    const char16_t ch = NextChar();
    if (ch <= u' ') {
        m_error += u"SXMLParser::GetNextElement. Invalid Start tag. ";
        return ItemKind::Error;
    }

    if (ch == u'?') {
        const int end = FindFrom(m_pos + 1, u"?>");
        if (end < 0) {
            Fail(u"SXMLParser::GetNextElement. Unterminated processing instruction.");
        }
        SkipTo(end + 1);
        return ItemKind::ProcessingInstruction;
    }

    if (ch == u'!') {
        constexpr std::u16string_view kCData = u"[CDATA[";
        const std::u16string_view ahead(m_buffer + m_pos + 1, static_cast<std::size_t>(m_length - m_pos - 1));
        const bool is_cdata =
            ahead.size() >= kCData.size() && std::equal(kCData.begin(), kCData.end(), ahead.begin(),
                                                        [](char16_t a, char16_t b) { return a == AsciiUpper(b); });
        if (is_cdata) {
            int begin = m_pos + 1 + static_cast<int>(kCData.size());
            const int close = FindFrom(begin, u"]]>");
            if (close < 0) {
                Fail(u"SXMLParser::GetNextElement. Unterminated CDATA section.");
            }
            SkipTo(close + 2);
            int end = close;
            while (begin < end && IsSpace(m_buffer[begin])) {
                ++begin;
            }
            while (end > begin && IsSpace(m_buffer[end - 1])) {
                --end;
            }
            m_buffer[end] = u'\0';
            payload.value.Borrow(m_buffer + begin);
            return ItemKind::Text;
        }
        if (ahead.starts_with(u"--")) {
            const int close = FindFrom(m_pos + 3, u"-->");
            if (close < 0) {
                Fail(u"SXMLParser::GetNextElement. Unterminated comment.");
            }
            SkipTo(close + 2);
        }
        // A declaration such as <!DOCTYPE ...> is skipped by the search for
        // the next '<'.
        return ItemKind::Comment;
    }

    if (ch == u'/') {
        const int begin = m_pos + 1;
        const int close = FindFrom(begin, u">");
        if (close < 0) {
            Fail(kUnexpectedEnd);
        }
        SkipTo(close);
        int end = close;
        while (end > begin && IsSpace(m_buffer[end - 1])) {
            --end;
        }
        m_buffer[end] = u'\0';
        payload.name.Borrow(m_buffer + begin);
        return ItemKind::EndTag;
    }

    return ReadStartTag(payload);
}

SXMLParser::ItemKind SXMLParser::ReadStartTag(SXMLNode& payload) {
    const int begin = m_pos;
    char16_t ch = m_buffer[m_pos];
    while (!IsSpace(ch) && ch != u'/' && ch != u'>') {
        ch = NextChar();
    }
    if (m_pos == begin) {
        m_error += u"SXMLParser::GetNextElement. Invalid Start tag. ";
        return ItemKind::Error;
    }
    m_buffer[m_pos] = u'\0';
    payload.name.Borrow(m_buffer + begin);

    if (IsSpace(ch)) {
        ReadAttributes(payload);
        ch = m_buffer[m_pos]; // the '/' or '>' that ended them
    }
    if (ch == u'/') {
        if (NextChar() != u'>') {
            m_error += kInvalidEndTag;
            return ItemKind::Error;
        }
        return ItemKind::EmptyElement;
    }
    ReadElementText(payload);
    return ItemKind::StartTag;
}

// Reads `name = "value"` pairs up to the '/' or '>' that ends the tag, which
// is left as the current character. Each attribute is cut out of the buffer
// only once it has been read whole, so an error quotes it unchanged.
void SXMLParser::ReadAttributes(SXMLNode& payload) {
    std::int32_t previous = kNodeNone;
    for (;;) {
        SkipSpaces();
        const int start = m_pos + 1;
        auto next = [&](std::u16string_view message_at_end) {
            if (m_pos + 1 >= m_length) {
                FailWithExcerpt(message_at_end, start);
            }
            return NextChar();
        };
        constexpr std::u16string_view kAttributeEnd = u"Error parsing attribute. Unexpected end : ";

        char16_t ch = next(kAttributeEnd);
        if (ch == u'/' || ch == u'>') {
            return;
        }
        while (ch != u'=' && !IsSpace(ch)) {
            if (ch == u'>' || ch == u'/' || ch == u'<' || ch == u'"' || ch == u'\'') {
                FailWithExcerpt(u"Error parsing attribute. Expecting = : ", start);
            }
            ch = next(kAttributeEnd);
        }
        const int name_end = m_pos;
        if (name_end == start) {
            FailWithExcerpt(u"Error parsing attribute. Missing name : ", start);
        }
        if (ch != u'=') {
            SkipSpaces();
            if (next(kAttributeEnd) != u'=') {
                FailWithExcerpt(u"Error parsing attribute. Expecting = : ", start);
            }
        }
        SkipSpaces();
        const char16_t quote = next(kAttributeEnd);
        if (quote != u'"' && quote != u'\'') {
            FailWithExcerpt(u"Error parsing attribute. Quotes mismatch : ", start);
        }
        const int value_begin = m_pos + 1;
        const int value_end = FindFrom(value_begin, std::u16string_view(&quote, 1));
        if (value_end < 0) {
            FailWithExcerpt(u"Error parsing attribute. Closing quote not found : ", start);
        }
        SkipTo(value_end);
        m_buffer[name_end] = u'\0';
        m_buffer[value_end] = u'\0';

        const std::int32_t index = m_tree.InsertNodeAfter(previous);
        SXMLNode& attribute = m_tree.GetNode(index).payload;
        attribute.name.Borrow(m_buffer + start);
        attribute.value.Borrow(m_buffer + value_begin);
        Unescape(value_begin, value_end);
        if (previous == kNodeNone) {
            payload.first_attribute = index;
        }
        previous = index;
    }
}

// The text from after '>' to the next '<' is the element's value, kept even
// when empty or blank. That '<' becomes the terminator and starts the next
// item. A start tag with no '<' after it is a cut-off document.
void SXMLParser::ReadElementText(SXMLNode& payload) {
    int begin = m_pos + 1;
    const int open = FindFrom(begin, u"<");
    if (open < 0) {
        if (m_length > 0) {
            SkipTo(m_length - 1);
        }
        Fail(kUnexpectedEnd);
    }
    SkipTo(open);
    m_open_pending = true;
    int end = open;
    if (m_trim_text) {
        while (begin < end && IsSpace(m_buffer[begin])) {
            ++begin;
        }
        while (end > begin && IsSpace(m_buffer[end - 1])) {
            --end;
        }
    }
    m_buffer[end] = u'\0';
    payload.value.Borrow(m_buffer + begin);
    Unescape(begin, end);
}

// Replaces the entities and character references of [begin, end) in place
// (the result is never longer) and ends the result with a terminator.
void SXMLParser::Unescape(int begin, int end) {
    if (std::find(m_buffer + begin, m_buffer + end, u'&') == m_buffer + end) {
        return;
    }
    auto fail = [&](std::u16string_view message, int from) {
        m_error += message;
        const int count = std::min(end - from, kExcerptLength);
        m_error.Append(m_buffer + from, count);
        if (count < end - from) {
            m_error += u"...";
        }
        throw KException();
    };

    int write = begin;
    int read = begin;
    while (read < end) {
        if (m_buffer[read] != u'&') {
            m_buffer[write++] = m_buffer[read++];
            continue;
        }
        const std::u16string_view rest(m_buffer + read, static_cast<std::size_t>(end - read));
        const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                         [&](const SEntity& candidate) { return rest.starts_with(candidate.text); });
        if (entity != std::end(kEntities)) {
            m_buffer[write++] = entity->ch;
            read += static_cast<int>(entity->text.size());
            continue;
        }
        if (!rest.starts_with(u"&#")) {
            fail(u"Not valid symbol after & : ", read);
        }
        int digit_pos = read + 2;
        int base = 10;
        if (digit_pos < end && (m_buffer[digit_pos] == u'x' || m_buffer[digit_pos] == u'X')) {
            base = 16;
            ++digit_pos;
        }
        // Saturates past the largest code point, so no number of digits can
        // overflow into a valid one.
        std::uint32_t code = 0;
        for (; digit_pos < end && m_buffer[digit_pos] != u';'; ++digit_pos) {
            const int digit = DigitValue(m_buffer[digit_pos], base);
            if (digit < 0) {
                fail(u"Expecting digit : ", read);
            }
            code = std::min<std::uint32_t>(code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit),
                                           kMaxCodePoint + 1);
        }
        if (!IsValidReference(code)) {
            fail(u"Invalid character reference : ", read);
        }
        if (code > 0xFFFF) {
            code -= 0x10000;
            m_buffer[write++] = static_cast<char16_t>(0xD800 + (code >> 10));
            m_buffer[write++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            m_buffer[write++] = static_cast<char16_t>(code);
        }
        read = digit_pos < end ? digit_pos + 1 : end; // past the ';'
    }
    m_buffer[write] = u'\0';
}

char16_t SXMLParser::NextChar() {
    if (m_pos + 1 >= m_length) {
        m_pos = m_length;
        Fail(kUnexpectedEnd);
    }
    ++m_pos;
    const char16_t ch = m_buffer[m_pos];
    if (ch == u'\n') {
        ++m_line;
        m_line_start = m_pos + 1;
    }
    return ch;
}

char16_t SXMLParser::PeekChar() const {
    return m_pos + 1 < m_length ? m_buffer[m_pos + 1] : u'\0';
}

void SXMLParser::SkipSpaces() {
    while (IsSpace(PeekChar())) {
        NextChar();
    }
}

void SXMLParser::SkipTo(int index) {
    for (int pos = m_pos + 1; pos <= index; ++pos) {
        if (m_buffer[pos] == u'\n') {
            ++m_line;
            m_line_start = pos + 1;
        }
    }
    m_pos = std::max(m_pos, index);
}

int SXMLParser::FindFrom(int start, std::u16string_view what) const {
    if (start >= m_length) {
        return -1;
    }
    const std::u16string_view text(m_buffer, static_cast<std::size_t>(m_length));
    const std::size_t found = text.find(what, static_cast<std::size_t>(start));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

void SXMLParser::Fail(std::u16string_view message) {
    m_error += message;
    throw KException();
}

void SXMLParser::FailWithExcerpt(std::u16string_view message, int from) {
    m_error += message;
    from = std::clamp(from, 0, m_length);
    const int count = std::min(m_length - from, kExcerptLength);
    m_error.Append(m_buffer + from, count);
    if (count < m_length - from) {
        m_error += u"...";
    }
    throw KException();
}
