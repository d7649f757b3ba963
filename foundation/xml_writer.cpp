// Writing a document in the one layout all of the program's XML files share:
//
//     <?xml version="1.0"?>
//     <root a="1">
//      <b>v</b>
//      <c>
//       <d/>
//      </c>
//     </root>
//
// one element per line, one blank of indent per level, CR LF between lines
// and none after the last. A leaf whose value was set (even to "") is written
// with its text and end tag on its line, a leaf whose value was never set as
// an empty element. The root follows the same rule: a childless root is one
// line, so that its value reads back without a line break added to it.
//
// The walk is iterative (KNodeRef::Next meets every element on entering and
// on leaving it), so a deep document cannot exhaust the stack. The text goes
// to a sink: the file sink of Save, or the caller's IBufferedOutput.

#include "foundation/xml_parser.h"

#include "foundation/xml_internal.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "foundation/buffered_output.h"
#include "foundation/log.h"
#include "platform/core/atomic_file.h"
#include "platform/core/file_names.h"
#include "platform/core/text_convert.h"

namespace {

// Saved documents hold the user's SQL (history, sessions, favourites), so a
// new file is for the user's eyes only; an existing file keeps its mode.
constexpr int kXmlFileMode = 0600;
constexpr std::size_t kFileBufferBytes = 8192;
constexpr std::u16string_view kLineBreak = u"\r\n";
constexpr std::u16string_view kBlanks = u"                                ";

// Where the writer's text goes. Every piece handed to Put is followed in
// memory by at least one readable unit (a NUL or the rest of its text), so a
// sink may test text[length] for a terminator.
class IXMLSink {
public:
    virtual void Put(const char16_t* text, std::size_t length) = 0;

    void Put(std::u16string_view text) {
        Put(text.data(), text.size());
    }
    void PutBlanks(int count) {
        while (count > 0) {
            const int part = std::min(count, static_cast<int>(kBlanks.size()));
            Put(kBlanks.data(), static_cast<std::size_t>(part));
            count -= part;
        }
    }

protected:
    ~IXMLSink() = default;
};

const char16_t* EntityFor(char16_t ch) {
    switch (ch) {
    case u'"':
        return u"&quot;";
    case u'\'':
        return u"&apos;";
    case u'&':
        return u"&amp;";
    case u'<':
        return u"&lt;";
    case u'>':
        return u"&gt;";
    default:
        return nullptr;
    }
}

void EscapeTo(const char16_t* text, IXMLSink& sink) {
    const std::u16string_view view(text != nullptr ? text : u"");
    std::size_t run = 0;
    for (std::size_t index = 0; index < view.size(); ++index) {
        const char16_t* entity = EntityFor(view[index]);
        if (entity == nullptr) {
            continue;
        }
        if (index > run) {
            sink.Put(view.data() + run, index - run);
        }
        sink.Put(entity);
        run = index + 1;
    }
    if (run < view.size()) {
        sink.Put(view.data() + run, view.size() - run);
    }
}

using Tree = SXMLParser::Tree;

// "<name a="1" b="2"" without the end of the tag.
void WriteTagStart(const Tree& tree, std::int32_t index, IXMLSink& sink) {
    const SXMLNode& element = tree.GetNode(index).payload;
    sink.Put(u"<");
    sink.Put(element.name.View());
    for (std::int32_t attribute = element.first_attribute; attribute != kNodeNone;
         attribute = tree.GetNode(attribute).next) {
        const SXMLNode& payload = tree.GetNode(attribute).payload;
        sink.Put(u" ");
        sink.Put(payload.name.View());
        sink.Put(u"=\"");
        EscapeTo(payload.value.GetText(), sink);
        sink.Put(u"\"");
    }
}

// The rest of a leaf's line: its text and end tag, or "/>" when it has none.
void WriteLeafEnd(const SXMLNode& element, IXMLSink& sink) {
    if (!element.value.IsSet()) {
        sink.Put(u"/>");
        return;
    }
    sink.Put(u">");
    EscapeTo(element.value.GetText(), sink);
    sink.Put(u"</");
    sink.Put(element.name.View());
    sink.Put(u">");
}

bool WriteDocumentTo(SXMLNodeRef root, IXMLSink& sink) {
    if (root.IsNull()) {
        return false;
    }
    const Tree& tree = *root.GetTree();
    const std::int32_t root_index = root.GetIndex();
    const SXMLNode& root_element = tree.GetNode(root_index).payload;

    sink.Put(u"<?xml version=\"1.0\"?>");
    sink.Put(kLineBreak);
    WriteTagStart(tree, root_index, sink);
    if (tree.FirstChildIndex(root_index) == kNodeNone) {
        WriteLeafEnd(root_element, sink);
        return true;
    }
    sink.Put(u">");
    EscapeTo(root_element.value.GetText(), sink);

    int depth = 0;
    SXMLNodeRef walk(root.GetTree(), root_index, /*entering=*/true);
    walk.Next();
    while (!walk.IsNull() && !(walk.GetIndex() == root_index && !walk.IsEntering())) {
        const std::int32_t index = walk.GetIndex();
        const bool has_children = tree.FirstChildIndex(index) != kNodeNone;
        const SXMLNode& element = tree.GetNode(index).payload;
        if (walk.IsEntering()) {
            ++depth;
            sink.Put(kLineBreak);
            sink.PutBlanks(depth);
            WriteTagStart(tree, index, sink);
            if (has_children) {
                sink.Put(u">");
                EscapeTo(element.value.GetText(), sink);
            } else {
                WriteLeafEnd(element, sink);
            }
        } else {
            if (has_children) {
                sink.Put(kLineBreak);
                sink.PutBlanks(depth);
                sink.Put(u"</");
                sink.Put(element.name.View());
                sink.Put(u">");
            }
            --depth;
        }
        walk.Next();
    }
    sink.Put(kLineBreak);
    sink.Put(u"</");
    sink.Put(root_element.name.View());
    sink.Put(u">");
    return true;
}

// The Windows-1252 byte of a character, -1 when the code page lacks it.
int AnsiByteFor(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        return ch;
    }
    static const std::array<char16_t, 32> kHighControls = [] {
        std::array<char16_t, 32> table{};
        for (int byte = 0x80; byte < 0xA0; ++byte) {
            table[static_cast<std::size_t>(byte - 0x80)] = AnsiCharToUtf16(static_cast<unsigned char>(byte));
        }
        return table;
    }();
    const auto found = std::find(kHighControls.begin(), kHighControls.end(), ch);
    return found == kHighControls.end() ? -1 : 0x80 + static_cast<int>(found - kHighControls.begin());
}

// Encodes the text for the file and hands it to the atomic file in blocks.
// In ANSI mode a character that Windows-1252 lacks becomes a numeric
// character reference (a surrogate pair one reference for its code point),
// which the parser turns back into the character: the file loses nothing.
// A lone surrogate has no code point to refer to and becomes '?'.
class KXMLFileSink final : public IXMLSink {
public:
    KXMLFileSink(KAtomicFile& file, bool ansi) : m_file(file), m_ansi(ansi) {
        m_bytes.reserve(kFileBufferBytes + 16);
    }

    void Put(const char16_t* text, std::size_t length) override {
        for (std::size_t index = 0; index < length; ++index) {
            if (m_ansi) {
                PutAnsi(text[index]);
            } else {
                m_bytes.push_back(static_cast<char>(text[index] & 0xFF));
                m_bytes.push_back(static_cast<char>(text[index] >> 8));
            }
            if (m_bytes.size() >= kFileBufferBytes) {
                Flush();
            }
        }
    }
    void PutByteOrderMark() {
        m_bytes.append("\xFF\xFE");
    }
    void Flush() {
        if (m_high_surrogate != 0) {
            m_bytes.push_back('?');
            m_high_surrogate = 0;
        }
        m_file.Write(m_bytes.data(), m_bytes.size());
        m_bytes.clear();
    }

private:
    void PutAnsi(char16_t ch) {
        if (m_high_surrogate != 0) {
            const char16_t high = m_high_surrogate;
            m_high_surrogate = 0;
            if (ch >= 0xDC00 && ch <= 0xDFFF) {
                PutReference(0x10000 + ((static_cast<std::uint32_t>(high) - 0xD800) << 10) + (ch - 0xDC00u));
                return;
            }
            m_bytes.push_back('?');
        }
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            m_high_surrogate = ch; // a pair may be cut between two pieces
            return;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF) {
            m_bytes.push_back('?');
            return;
        }
        const int byte = AnsiByteFor(ch);
        if (byte < 0) {
            PutReference(ch);
            return;
        }
        m_bytes.push_back(static_cast<char>(byte));
    }
    void PutReference(std::uint32_t code) {
        m_bytes += "&#" + std::to_string(code) + ";";
    }

    KAtomicFile& m_file;
    bool m_ansi;
    char16_t m_high_surrogate = 0;
    std::string m_bytes;
};

class KStringSink final : public IXMLSink {
public:
    explicit KStringSink(std::u16string& out) : m_out(out) {
    }
    void Put(const char16_t* text, std::size_t length) override {
        m_out.append(text, length);
    }

private:
    std::u16string& m_out;
};

} // namespace

bool WriteXmlText(SXMLNodeRef root, std::u16string& out) {
    KStringSink sink(out);
    return WriteDocumentTo(root, sink);
}

bool SXMLParser::Save(const char16_t* path, bool ansi) {
    m_error.Empty();
    const CString display(path != nullptr ? path : u"");
    auto fail = [&](const CString& message, int level) {
        m_error = message;
        KLog(level) << m_error;
        return false;
    };
    if (IsEmpty()) {
        return fail(u"Failed to write file: " + display + u" with error: the document has no root element",
                    kLogWarning);
    }
    if (display.IsEmpty()) {
        return fail(u"Failed to write file: the file name is empty", kLogWarning);
    }
    // An existing file whose name differs only in case is the one to replace.
    const std::u16string target = Utf8ToUtf16(ResolvePathCase(ToFileSystemPath(display.View())));
    KAtomicFile file;
    std::u16string reason;
    if (!file.Open(target, kXmlFileMode, &reason)) {
        return fail(CString(reason), kLogWarning);
    }
    KXMLFileSink sink(file, ansi);
    if (!ansi) {
        sink.PutByteOrderMark();
    }
    WriteDocumentTo(m_tree.GetRoot(), sink);
    sink.Flush();
    if (!file.Commit(&reason)) {
        return fail(CString(reason), kLogError);
    }
    return true;
}

namespace {

// IBufferedOutput takes NUL-terminated pieces: a piece that is not one is
// copied out in blocks.
class KBufferedOutputSink final : public IXMLSink {
public:
    explicit KBufferedOutputSink(IBufferedOutput& output) : m_output(output) {
    }
    void Put(const char16_t* text, std::size_t length) override {
        if (text[length] == u'\0') {
            m_output.Write(text);
            return;
        }
        char16_t block[kBlockUnits + 1];
        while (length > 0) {
            const std::size_t part = std::min(length, kBlockUnits);
            std::copy(text, text + part, block);
            block[part] = u'\0';
            m_output.Write(block);
            text += part;
            length -= part;
        }
    }

private:
    static constexpr std::size_t kBlockUnits = 256;
    IBufferedOutput& m_output;
};

} // namespace

bool SXMLParser::WriteDocument(SXMLNodeRef root, IBufferedOutput& output) {
    KBufferedOutputSink sink(output);
    return WriteDocumentTo(root, sink);
}

void SXMLParser::Escape(const char16_t* text, IBufferedOutput& output) {
    KBufferedOutputSink sink(output);
    EscapeTo(text, sink);
}
