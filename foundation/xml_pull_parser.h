#pragma once
// KXMLPullParser: the streaming mode of the XML component, for documents too
// large to hold as a tree (the worksheet part of a spreadsheet of a million
// rows is a few hundred megabytes of text). SXMLParser builds the whole
// document in memory; this one hands out one item at a time and keeps only
// the item at hand, so its memory is a read buffer whatever the document's
// size.
//
// The caller asks for the next event (Next) and reads the current element's
// name and attributes, or the current text, until the next call. Views point
// into the parser's buffers and are valid until then. Names are given as
// written, prefix included; FindAttribute and GetLocalName compare and give
// names without their namespace prefix, which is enough for documents whose
// writers differ only in the prefixes they choose.
//
// What is read: UTF-8 (a byte-order mark is skipped; a UTF-16 mark is
// refused), elements, attributes in double or single quotes, text and CDATA
// sections (each a Text event; a text run is given whole, without white
// space removed), the five predefined entities and numeric character
// references (in text and attribute values); comments, processing
// instructions and a DOCTYPE are skipped. The document ends with its root
// element: what follows it is not read. There is no DTD (another entity is an
// error) and no namespace processing beyond prefixes.
//
// Bounds: a single item (a tag with its attributes, a text run, a comment)
// may hold at most GetMaxItemBytes bytes and elements nest at most
// kMaxDepth deep; beyond that the parse fails, so a hostile document costs no
// more memory than that whatever it claims.
//
// Errors: Next returns EEvent::Error, and keeps returning it, with the
// message and the byte offset where it happened in GetErrorText; a failure of
// the byte source gives its own message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/c_string.h"

// Where the pull parser takes its bytes from (a file, a compressed part).
class IXMLByteSource {
public:
    virtual ~IXMLByteSource() = default;
    // Reads up to `size` bytes into `buffer` and returns how many were read:
    // 0 at the end, -1 on failure with the reason in `error`.
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size, CString& error) = 0;
};

// A byte source over bytes in memory, which the caller keeps alive.
class KXMLMemorySource final : public IXMLByteSource {
public:
    explicit KXMLMemorySource(std::string_view bytes) : m_bytes(bytes) {
    }
    std::ptrdiff_t Read(char* buffer, std::size_t size, CString& error) override;

private:
    std::string_view m_bytes;
};

class KXMLPullParser {
public:
    enum class EEvent : std::uint8_t {
        StartElement, // GetName, the attributes, IsEmptyElement
        EndElement,   // GetName; also sent right after the start of an empty element
        Text,         // GetText, entities replaced
        End,          // the root element has closed
        Error,        // GetErrorText
    };

    static constexpr int kMaxDepth = 1024;
    static constexpr std::size_t kDefaultMaxItemBytes = std::size_t{64} << 20;

    // The source must outlive the parser.
    explicit KXMLPullParser(IXMLByteSource& source);
    KXMLPullParser(const KXMLPullParser&) = delete;
    KXMLPullParser& operator=(const KXMLPullParser&) = delete;

    EEvent Next();

    std::string_view GetName() const {
        return m_name;
    }
    // The name without its prefix ("x:row" gives "row").
    std::string_view GetLocalName() const;
    // True when the current start element was written <name/>.
    bool IsEmptyElement() const {
        return m_empty_element;
    }
    // Open elements, the current start element counted, its end element not.
    int GetDepth() const {
        return static_cast<int>(m_open.size());
    }
    int GetAttributeCount() const {
        return static_cast<int>(m_attributes.size());
    }
    std::string_view GetAttributeName(int index) const;
    std::string_view GetAttributeValue(int index) const;
    // The value of the current element's attribute whose name without prefix
    // is `local_name`; false, leaving `value` alone, when there is none.
    bool FindAttribute(std::string_view local_name, std::string_view& value) const;
    std::string_view GetText() const {
        return m_text;
    }
    const CString& GetErrorText() const {
        return m_error;
    }

    void SetMaxItemBytes(std::size_t bytes) {
        m_max_item = bytes;
    }
    std::size_t GetMaxItemBytes() const {
        return m_max_item;
    }

private:
    struct SAttribute {
        std::size_t name_pos;
        std::size_t name_size;
        std::size_t value_pos; // in the buffer, or in m_values when unescaped
        std::size_t value_size;
        bool unescaped;
    };

    EEvent ReadMarkup();
    EEvent ReadText();
    enum class ETagScan : std::uint8_t { Done, NeedMore, Failed };
    EEvent ReadStartTag();
    ETagScan ScanStartTag();
    EEvent ReadEndTag();
    EEvent SkipPast(std::string_view terminator);
    EEvent SkipDeclaration();

    // Makes sure `count` bytes from the read position are buffered; false at
    // the end of the input (or on a source failure, with m_failed set).
    bool Ensure(std::size_t count);
    // The offset from the read position of the first `ch` (or of the first
    // `terminator`), reading more as needed; npos when the input ends first.
    std::size_t Find(char ch, std::size_t from);
    std::size_t Find(std::string_view terminator, std::size_t from);
    bool Refill();
    char* Here() {
        return m_buffer.data() + m_pos;
    }

    // Appends the text with its entities replaced; false (with the error set)
    // for a malformed reference.
    bool Unescape(std::string_view raw, std::string& out);
    EEvent Fail(std::string_view message);
    EEvent FailUnexpectedEnd();

    IXMLByteSource& m_source;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;        // read position in m_buffer
    std::size_t m_end = 0;        // end of the buffered bytes
    std::uint64_t m_consumed = 0; // document bytes dropped from the front of the buffer
    bool m_source_done = false;
    bool m_failed = false;
    bool m_started = false;
    bool m_root_closed = false;
    bool m_empty_element = false;
    bool m_pending_end = false; // an empty element's EndElement is due
    std::size_t m_max_item = kDefaultMaxItemBytes;

    std::string_view m_name;
    std::string_view m_text;
    std::string m_text_scratch;
    std::string m_values; // unescaped attribute values
    std::vector<SAttribute> m_attributes;
    std::string m_open_names;        // the names of the open elements, end to end
    std::vector<std::size_t> m_open; // where each open name starts in m_open_names
    std::string m_current_name;      // the name of an element that closed (its end event)
    CString m_error;
};
