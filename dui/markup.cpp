/*
 * Builds a tree of controls from markup text in one pass. BuildFromMarkup hands the text to a
 * reader whose single position moves forward through it; ReadElement makes a control from a start
 * tag, applies its attributes at once, then calls itself for the children and adds them. The first
 * error is kept with its offset, and each level releases the child it was given as the failure
 * travels up, so a failed parse returns no root. Unknown element names are not errors: they are
 * collected and their subtrees skipped.
 */
#include "dui/markup.h"

#include <string>
#include <utility>

#include "dui/container.h"
#include "dui/control.h"
#include "dui/registry.h"

namespace {

// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxDepth = 200;

bool IsSpace(char16_t ch) {
    // 0xFEFF is the byte order mark, which counts as a blank so that it cannot break up a tag.
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == 0xFEFF;
}

bool IsNameStart(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_';
}

// Digits, '-', '.' and ':' may follow but not begin a name: "a1" is read whole, while "1a" is
// refused by ReadName. Only ASCII letters count.
bool IsNameChar(char16_t ch) {
    return IsNameStart(ch) || (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'.' || ch == u':';
}

std::u16string DecodeEntities(std::u16string_view value) {
    static const std::pair<std::u16string_view, char16_t> kEntities[] = {
        {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
    std::u16string out;
    out.reserve(value.size());
    for (size_t pos = 0; pos < value.size();) {
        bool replaced = false;
        // Each position is decoded once and the output is never scanned again, so "&amp;lt;" gives
        // the text "&lt;" and not "<". An ampersand that starts none of the five entities is
        // copied as it is.
        if (value[pos] == u'&') {
            for (const auto& [entity, ch] : kEntities) {
                if (value.substr(pos, entity.size()) == entity) {
                    out.push_back(ch);
                    pos += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.push_back(value[pos++]);
        }
    }
    return out;
}

using SAttributes = std::vector<std::pair<std::u16string, std::u16string>>;

// Recursive descent over elements; text between elements is ignored.
class KMarkupReader {
public:
    KMarkupReader(std::u16string_view text, SMarkupResult& result) : m_text(text), m_result(result) {
    }

    CControlUI* ReadDocument(CControlUI* parent) {
        if (!SkipMisc()) {
            return nullptr;
        }
        if (AtEnd() || m_text[m_pos] != u'<') {
            Fail(u"no element");
            return nullptr;
        }
        CControlUI* root = nullptr;
        if (!ReadElement(parent, /*skip=*/false, 0, &root)) {
            CControlUI::ReleaseControl(root);
            return nullptr;
        }
        // SkipMisc also passes over plain text, so what is refused here is a further tag after the
        // top element.
        if (!SkipMisc() || !AtEnd()) {
            if (m_result.error.IsEmpty()) {
                Fail(u"text after the top element");
            }
            CControlUI::ReleaseControl(root);
            return nullptr;
        }
        // A top element that is "Property" or has an unknown name parses without error but yields
        // null, so this case needs its own message.
        if (root == nullptr) {
            Fail(u"the top element makes no control");
        }
        return root;
    }

private:
    bool AtEnd() const {
        return m_pos >= m_text.size();
    }
    bool StartsWith(std::u16string_view what) const {
        return m_text.substr(m_pos, what.size()) == what;
    }
    // Returns false so that callers can fail and return in one statement. Later calls keep the
    // first message, which lies nearest to the cause; the offset counts UTF-16 units from the
    // start of the text.
    bool Fail(std::u16string_view what) {
        if (m_result.error.IsEmpty()) {
            m_result.error.Format(u"%s at offset %d", std::u16string(what).c_str(), static_cast<int>(m_pos));
        }
        return false;
    }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(m_text[m_pos])) {
            ++m_pos;
        }
    }
    // Skips blanks, text, comments and declarations up to the next tag.
    bool SkipMisc() {
        while (!AtEnd()) {
            if (StartsWith(u"<!--")) {
                // The search starts behind the four opening characters, so the dashes of "<!--"
                // cannot also serve as the end of the comment.
                const size_t end = m_text.find(u"-->", m_pos + 4);
                if (end == std::u16string_view::npos) {
                    return Fail(u"unterminated comment");
                }
                m_pos = end + 3;
            } else if (StartsWith(u"<?")) {
                const size_t end = m_text.find(u"?>", m_pos + 2);
                if (end == std::u16string_view::npos) {
                    return Fail(u"unterminated declaration");
                }
                m_pos = end + 2;
            } else if (m_text[m_pos] == u'<') {
                return true;
            } else {
                ++m_pos;
            }
        }
        return true;
    }
    bool ReadName(std::u16string& name) {
        if (AtEnd() || !IsNameStart(m_text[m_pos])) {
            return Fail(u"a name was expected");
        }
        const size_t start = m_pos;
        while (!AtEnd() && IsNameChar(m_text[m_pos])) {
            ++m_pos;
        }
        name.assign(m_text.substr(start, m_pos - start));
        return true;
    }
    // Reads attributes up to '>' or "/>"; `closed` tells which.
    bool ReadAttributes(SAttributes& attributes, bool& closed) {
        for (;;) {
            SkipSpace();
            if (AtEnd()) {
                return Fail(u"unterminated tag");
            }
            if (StartsWith(u"/>")) {
                m_pos += 2;
                closed = true;
                return true;
            }
            if (m_text[m_pos] == u'>') {
                ++m_pos;
                closed = false;
                return true;
            }
            std::u16string name;
            if (!ReadName(name)) {
                return false;
            }
            SkipSpace();
            if (AtEnd() || m_text[m_pos] != u'=') {
                return Fail(u"'=' was expected after an attribute name");
            }
            ++m_pos;
            SkipSpace();
            if (AtEnd() || (m_text[m_pos] != u'"' && m_text[m_pos] != u'\'')) {
                return Fail(u"a quoted value was expected");
            }
            const char16_t quote = m_text[m_pos++];
            // Only the quote that opened the value ends it, so the other kind, and '>' as well,
            // may stand inside.
            const size_t end = m_text.find(quote, m_pos);
            if (end == std::u16string_view::npos) {
                return Fail(u"unterminated attribute value");
            }
            // Entities are decoded after the end is found, so "&quot;" cannot close the value.
            // Repeated names are all kept, in the order written.
            attributes.emplace_back(std::move(name), DecodeEntities(m_text.substr(m_pos, end - m_pos)));
            m_pos = end + 1;
        }
    }
    // Reads one element. The control it makes (null for "Property", an
    // unknown name, or in skip mode) is in `made` even on failure, for the
    // caller to release.
    bool ReadElement(CControlUI* parent, bool skip, int depth, CControlUI** made) {
        *made = nullptr;
        // The top element has depth 0, so depths 0 to 200 are accepted and 201 fails, which bounds
        // the use of the stack.
        if (depth > kMaxDepth) {
            return Fail(u"elements nested too deep");
        }
        ++m_pos; // '<'
        std::u16string name;
        SAttributes attributes;
        bool closed = false;
        // The whole start tag is read before anything is made, so a malformed one creates no
        // control and sets no attribute.
        if (!ReadName(name) || !ReadAttributes(attributes, closed)) {
            return false;
        }
        CControlUI* control = nullptr;
        // The control this element's "Property" children speak to.
        CControlUI* target = nullptr;
        // Nothing is made in skip mode, but the tags are still read and matched, so a syntax error
        // inside a skipped element fails the parse. Unknown names in there are not recorded.
        if (skip) {
        } else if (name == u"Property") {
            // Here parent is the enclosing element's target, so the attributes land on the control
            // around the "Property" element.
            if (parent != nullptr) {
                for (const auto& [key, value] : attributes) {
                    parent->SetAttribute(key, value);
                }
            }
            // A "Property" nested in this one reaches the same control. Other children get it as
            // their parent but are released below, since this element has no control to add them
            // to.
            target = parent;
        } else {
            control = name == u"Dialog" ? new CVerticalLayoutUI(parent) : CreateControlByName(name, parent);
            if (control == nullptr) {
                m_result.unknown.push_back(CString(std::u16string_view(name)));
                // Changes only this call's copy of the flag: the children are skipped, while the
                // siblings that follow are built as usual.
                skip = true;
            } else {
                // Init comes before the attributes, so values from the markup are applied on top
                // of what it sets up.
                control->Init();
                for (const auto& [key, value] : attributes) {
                    if (name == u"Dialog" && key == u"caption") {
                        control->SetText(CString(std::u16string_view(value)));
                    } else {
                        control->SetAttribute(key, value);
                    }
                }
                target = control;
            }
        }
        *made = control;
        if (closed) {
            return true;
        }
        for (;;) {
            if (!SkipMisc()) {
                return false;
            }
            if (AtEnd()) {
                return Fail(u"unterminated element");
            }
            if (StartsWith(u"</")) {
                m_pos += 2;
                std::u16string end_name;
                if (!ReadName(end_name)) {
                    return false;
                }
                SkipSpace();
                // Names must match exactly, including case, so "<A></a>" fails.
                if (end_name != name) {
                    return Fail(u"the closing tag names another element");
                }
                if (AtEnd() || m_text[m_pos] != u'>') {
                    return Fail(u"'>' was expected");
                }
                ++m_pos;
                return true;
            }
            CControlUI* child = nullptr;
            const bool ok = ReadElement(target, skip, depth + 1, &child);
            if (child != nullptr) {
                // The order of the tests matters: a child that failed is never offered to Add. A
                // child that is not added still belongs to this call and has to be released.
                if (control == nullptr || !ok || !control->Add(child)) {
                    CControlUI::ReleaseControl(child);
                }
            }
            if (!ok) {
                return false;
            }
        }
    }

    std::u16string_view m_text;
    size_t m_pos = 0;
    SMarkupResult& m_result;
};

} // namespace

// A null root comes with an error text, and a root that is not null comes with none, though
// unknown may hold names in both cases. The root is constructed with the given parent but not
// added to it, so the caller has to place or release it.
SMarkupResult BuildFromMarkup(std::u16string_view markup, CControlUI* parent) {
    SMarkupResult result;
    KMarkupReader reader(markup, result);
    result.root = reader.ReadDocument(parent);
    return result;
}
