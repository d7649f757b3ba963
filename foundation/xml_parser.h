#pragma once
// SXMLParser: the program's one XML component. Session files, execution
// history, favourites, speed typing, query plans and cell styles are all read
// and written through it.
//
// The document is a KNodeTree of SXMLNode: elements are linked as children of
// their parent (node 0 is the root); attributes are nodes of the same tree,
// reached from their element through `first_attribute` and chained by their
// next-sibling links, with no parent. Callers walk it with SXMLNodeRef
// handles, which gain FindChild, FindAttribute, FirstAttribute, AddChild and
// AddAttribute here.
//
// The parser reads the subset the program's own files use: elements,
// attributes in double or single quotes, the text right after a start tag,
// the five predefined entities and numeric character references, CDATA
// sections; comments, processing instructions and declarations are skipped.
// Text after an element's first child is not kept (no mixed content), and
// there are no namespaces and no DTD.
//
// Parsing is in place: the document keeps the text in its own buffer, writes
// terminators into it, and the names and values of parsed nodes point into
// that buffer. The buffer stays unchanged until the next load or Reset, which
// replace both the nodes and the text.
//
// Errors never leave the parser as exceptions: a load that fails returns
// false, leaves the document empty and puts the message, with the place
// (" at pos: " the 0-based index into the text, " line: " and " column: "
// counted from 1), into GetErrorText.
//
// A document too large to hold as a tree (a worksheet of a million rows) is
// read with KXMLPullParser (foundation/xml_pull_parser.h), the streaming mode
// of this component, one item at a time.

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/node_tree.h"
#include "platform/core/c_string.h"

class IBufferedOutput;

// A node's name or value: a pointer to NUL-terminated UTF-16 text that is
// either owned (a heap copy this string frees) or borrowed from the text
// buffer of the document that parsed it. The ownership mark is bit 0 of the
// pointer word (UTF-16 text is always 2-aligned); a zero word is "not set" and
// reads as "". The move operations never throw, so tree nodes can be moved
// when the node vector grows without copying their owned texts.
class SXMLString {
public:
    SXMLString() noexcept = default;
    // An owned text is duplicated, a borrowed one shared.
    SXMLString(const SXMLString& other);
    SXMLString& operator=(const SXMLString& other);
    SXMLString(SXMLString&& other) noexcept : m_word(other.m_word) {
        other.m_word = 0;
    }
    SXMLString& operator=(SXMLString&& other) noexcept;
    ~SXMLString() {
        Release();
    }

    // Always makes an owned copy, reusing the owned buffer when the new text
    // fits in it; an empty text still gives a set (owned, empty) string. The
    // text may point into this string's own buffer.
    void Assign(std::u16string_view text);
    void Assign(const char16_t* text); // null assigns ""
    // Frees an owned copy; the string is then not set.
    void Release() noexcept;
    // Points at text that someone else keeps alive (the document's buffer).
    // Only for a string that owns nothing.
    void Borrow(const char16_t* text) noexcept;

    bool IsSet() const noexcept {
        return m_word != 0;
    }
    bool IsOwned() const noexcept {
        return (m_word & kOwnedMark) != 0;
    }
    // Never null: "" when not set.
    const char16_t* GetText() const noexcept {
        return m_word == 0 ? u"" : reinterpret_cast<const char16_t*>(m_word & ~kOwnedMark);
    }
    operator const char16_t*() const noexcept {
        return GetText();
    }
    std::u16string_view View() const noexcept {
        return std::u16string_view(GetText());
    }

private:
    static constexpr std::uintptr_t kOwnedMark = 1;
    std::uintptr_t m_word = 0;
};

// The payload of a document node: an element or an attribute.
struct SXMLNode {
    SXMLString name;
    SXMLString value; // the element's text or the attribute's value
    std::int32_t first_attribute = kNodeNone;

    // Exact, case-sensitive comparison of the name (null compares as "").
    bool NameEquals(const char16_t* text) const;
    bool NameEquals(std::u16string_view text) const;
    // The value becomes the decimal text.
    void SetValueInt(int number);
    // The value becomes the number's decimal text with '.' as the point, with
    // as many digits as it takes to read back the same double.
    void SetValueNumber(double number);
    // The decimal integer at the start of the value (leading white space and a
    // sign allowed), 0 when there is none; clamped to the int range.
    int ValueAsInt() const;
    // The number at the start of the value (leading white space allowed), 0
    // when there is none.
    double ValueAsDouble() const;
};

// The document operations of a node handle. Every one throws KException
// "Invalid node Index." for a null or invalid handle, except the finders,
// which answer the null handle.
template <typename Ref> class KNodeRefOps<Ref, SXMLNode> {
public:
    // The first child element named exactly `name`; the null handle if none.
    Ref FindChild(const char16_t* name) const {
        const Ref& self = Self();
        if (self.IsNull()) {
            return Ref();
        }
        for (Ref child = self.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            if (child.GetNode().payload.NameEquals(name)) {
                return child;
            }
        }
        return Ref();
    }
    // The element's attribute named exactly `name`; the null handle if none.
    Ref FindAttribute(const char16_t* name) const {
        for (Ref attribute = FirstAttribute(); !attribute.IsNull(); attribute = attribute.NextSibling()) {
            if (attribute.GetNode().payload.NameEquals(name)) {
                return attribute;
            }
        }
        return Ref();
    }
    // The integer of the attribute named `name` (ValueAsInt); false, leaving
    // `value` alone, when the element has no such attribute.
    bool FindAttributeInt(const char16_t* name, int& value) const {
        const Ref attribute = FindAttribute(name);
        if (attribute.IsNull()) {
            return false;
        }
        value = attribute.GetNode().payload.ValueAsInt();
        return true;
    }
    // The element's first attribute (the others follow with NextSibling); the
    // null handle when it has none.
    Ref FirstAttribute() const {
        const Ref& self = Self();
        if (self.IsNull() || !self.GetTree()->IsValidIndex(self.GetIndex())) {
            return Ref();
        }
        const std::int32_t first = self.GetNode().payload.first_attribute;
        return first == kNodeNone ? Ref() : Ref(self.GetTree(), first);
    }

    // Appends an element named `name` (an owned copy) as the last child.
    Ref AddChild(const char16_t* name) const {
        const Ref& self = Self();
        self.GetNode(); // throws for a bad handle before anything is added
        const std::int32_t index = self.GetTree()->AppendChild(self.GetIndex());
        Ref child(self.GetTree(), index);
        child.GetNode().payload.name.Assign(name);
        return child;
    }
    // Creates an attribute named `name` (an owned copy). The first attribute
    // added stays first; each later one is linked right after it, so later
    // attributes follow in the reverse order of their adding.
    Ref AddAttribute(const char16_t* name) const {
        const Ref& self = Self();
        const std::int32_t first = self.GetNode().payload.first_attribute;
        const std::int32_t index = self.GetTree()->InsertNodeAfter(first);
        if (first == kNodeNone) {
            self.GetNode().payload.first_attribute = index;
        }
        Ref attribute(self.GetTree(), index);
        attribute.GetNode().payload.name.Assign(name);
        return attribute;
    }

    // Shorthands for the payload's texts.
    const char16_t* GetName() const {
        return Self().GetNode().payload.name.GetText();
    }
    const char16_t* GetValue() const {
        return Self().GetNode().payload.value.GetText();
    }
    void SetValue(std::u16string_view text) const {
        Self().GetNode().payload.value.Assign(text);
    }

private:
    const Ref& Self() const {
        return static_cast<const Ref&>(*this);
    }
};

using SXMLNodeRef = KNodeRef<SXMLNode>;

class SXMLParser {
public:
    using Tree = KNodeTree<SXMLNode>;

    SXMLParser();
    SXMLParser(const SXMLParser&) = delete;
    SXMLParser& operator=(const SXMLParser&) = delete;

    // Reads the whole file and parses it. The encoding comes from a byte-order
    // mark (UTF-8, UTF-16LE, UTF-16BE), else from UTF-16 without a mark seen
    // in the first '<', else from the declaration's encoding (UTF-8, UTF-16,
    // ISO-8859-1, windows-1252), else UTF-8 when the bytes are valid UTF-8 and
    // Windows-1252 when not (what the ANSI form of Save writes). Returns false
    // when the file cannot be read (logged at level 2 when `log_errors` is set)
    // or does not parse; the error text then says why and the document is
    // empty.
    bool LoadFile(const char16_t* path, bool log_errors = true);
    // Copies the text into the document's buffer and parses it.
    bool LoadText(std::u16string_view text);
    bool LoadText(const char16_t* text); // null parses ""
    // Parses the text buffer that LoadText or LoadFile put in place; parsing
    // writes terminators into it, so it parses once. On failure the nodes are
    // removed, the buffer is emptied and the error text holds the message.
    bool Parse();
    // Removes every node, the text and the error text.
    void Reset();

    // The root element; a document without nodes first gets a root named
    // `name` (an owned copy).
    SXMLNodeRef GetRoot(const char16_t* name = u"");
    bool IsEmpty() const {
        return m_tree.GetCount() == 0;
    }

    // Writes the document as the whole new contents of `path`: UTF-16LE with
    // the byte-order mark, or with `ansi` Windows-1252 bytes, where a value's
    // character that Windows-1252 lacks is written as a numeric character
    // reference so that nothing is lost. The data goes to a temporary file that
    // replaces the old one only when every write succeeded (a new file gets
    // mode 0600: these files hold the user's SQL). Returns false, with the old
    // file untouched and the error text naming the path and the reason, when
    // the document has no root or the file cannot be written.
    bool Save(const char16_t* path, bool ansi = false);

    // Writes the document below `root` in the fixed layout of the program's
    // XML files (declaration line, one element per line, a blank of indent
    // per level, lines joined by CR LF, no line break at the end). False for a
    // null root. Does not flush.
    static bool WriteDocument(SXMLNodeRef root, IBufferedOutput& output);
    // Writes the text with '"', '\'', '&', '<' and '>' as entities.
    static void Escape(const char16_t* text, IBufferedOutput& output);
    // True for the root of a session file ("WORKSPACE").
    static bool IsWorkspaceRoot(const SXMLNode& node);

    const CString& GetErrorText() const {
        return m_error;
    }
    // On: element text loses its leading and trailing white space (the query
    // plan loader wants this). Off after construction.
    void SetTrimText(bool trim) {
        m_trim_text = trim;
    }
    bool GetTrimText() const {
        return m_trim_text;
    }

    Tree& GetTree() {
        return m_tree;
    }
    const Tree& GetTree() const {
        return m_tree;
    }

private:
    // What GetNextElement found.
    enum class ItemKind : int {
        Error = 0,
        StartTag = 1,
        EndTag = 2,
        EmptyElement = 3,
        ProcessingInstruction = 4,
        Comment = 5,
        Text = 6, // a CDATA section
    };

    void ParseDocument();
    ItemKind GetNextElement(SXMLNode& payload);
    ItemKind ReadStartTag(SXMLNode& payload);
    void ReadAttributes(SXMLNode& payload);
    void ReadElementText(SXMLNode& payload);
    void AppendElement(const SXMLNode& payload, bool push);
    std::int32_t Top() const;

    char16_t NextChar();
    char16_t PeekChar() const; // the next character, NUL at the end
    void SkipSpaces();
    void SkipTo(int index); // moves to `index`, counting the lines passed
    int FindFrom(int start, std::u16string_view what) const;
    void Unescape(int begin, int end);
    [[noreturn]] void Fail(std::u16string_view message);
    [[noreturn]] void FailWithExcerpt(std::u16string_view message, int from);

    Tree m_tree;
    int m_pos = -1;               // index of the current character, -1 before the first
    int m_line = -1;              // line feeds passed
    int m_line_start = 0;         // index of the first character of the current line
    CString m_text;               // the document text that parsed names and values point into
    char16_t* m_buffer = nullptr; // m_text's characters while parsing
    int m_length = 0;
    bool m_open_pending = false; // the item ahead starts with a '<' that a terminator replaced
    CString m_error;
    std::vector<std::int32_t> m_stack; // open elements
    bool m_trim_text = false;
};
