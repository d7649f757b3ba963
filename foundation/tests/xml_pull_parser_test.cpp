// The streaming XML parser: every document is read twice, once from memory in
// one piece and once a byte at a time, so that each item also crosses the
// end of the read window; both reads must give the same events.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/xml_pull_parser.h"
#include "platform/core/text_convert.h"

namespace {

// Hands out at most `step` bytes per read.
class KTrickleSource final : public IXMLByteSource {
public:
    // Holds a view and no copy, so the bytes given here must outlive the source; the tests pass
    // named strings that stay alive while the parser reads.
    KTrickleSource(std::string_view bytes, std::size_t step) : m_bytes(bytes), m_step(step) {
    }
    std::ptrdiff_t Read(char* buffer, std::size_t size, CString& /*error*/) override {
        // The smallest of the three wins: with a step of 1 each call gives one byte however large
        // the buffer is. Once the bytes are used up the count is 0, which is how this source
        // reports the end of the input.
        const std::size_t count = std::min({size, m_step, m_bytes.size()});
        std::copy_n(m_bytes.data(), count, buffer);
        m_bytes.remove_prefix(count);
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string_view m_bytes;
    std::size_t m_step;
};

// Fails on the first read, with -1 as the result and the reason in `error`, so a test can tell a
// broken source from a document that merely ends, which reads as 0.
class KFailingSource final : public IXMLByteSource {
public:
    std::ptrdiff_t Read(char* /*buffer*/, std::size_t /*size*/, CString& error) override {
        error = u"disk on fire";
        return -1;
    }
};

// The events as one line: <name a=v> for a start ("/>" when empty), [text],
// </name>, and "!" plus the error text when the parse fails.
std::string Trace(IXMLByteSource& source, std::size_t max_item = KXMLPullParser::kDefaultMaxItemBytes) {
    KXMLPullParser parser(source);
    parser.SetMaxItemBytes(max_item);
    std::string trace;
    // The bound turns a parser that reaches neither End nor Error into a failed comparison, by way
    // of the "!no end" trace, and not into a hanging test.
    for (int guard = 0; guard < 1000; ++guard) {
        switch (parser.Next()) {
        case KXMLPullParser::EEvent::StartElement:
            trace += "<" + std::string(parser.GetName());
            for (int index = 0; index < parser.GetAttributeCount(); ++index) {
                trace += " " + std::string(parser.GetAttributeName(index)) + "=" +
                         std::string(parser.GetAttributeValue(index));
            }
            trace += parser.IsEmptyElement() ? "/>" : ">";
            break;
        case KXMLPullParser::EEvent::EndElement:
            trace += "</" + std::string(parser.GetName()) + ">";
            break;
        case KXMLPullParser::EEvent::Text:
            trace += "[" + std::string(parser.GetText()) + "]";
            break;
        case KXMLPullParser::EEvent::End:
            return trace;
        case KXMLPullParser::EEvent::Error:
            // Next is called a second time before the error text is read, so the text has to
            // survive the repeated call as well as the event.
            EXPECT_EQ(parser.Next(), KXMLPullParser::EEvent::Error) << "an error must stay";
            return trace + "!" + Utf16ToUtf8(parser.GetErrorText().GetString());
        }
    }
    return trace + "!no end";
}

struct SPullCase {
    const char* name;
    std::string document;
    std::string trace; // a trace ending in "!" matches any error text after it
};

// An empty element yields a start and an end event, so "<b/>" is traced as "<b/></b>". A tag that
// fails part way yields no start event: "<a><b x=\"1" gives "<a>!" with no trace of b. In the
// reference case &#65; and &#x42; become A and B, and &#x1F600; becomes four UTF-8 bytes.
const SPullCase kCases[] = {
    {"elements_attributes_text",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
     "<x:sheet xmlns:x=\"u\"><row r='1' spans=\"1:2\"><c r=\"A1\"><v>42</v></c><c r=\"B1\"/></row></x:sheet>",
     "<x:sheet xmlns:x=u><row r=1 spans=1:2><c r=A1><v>[42]</v></c><c r=B1/></c></row></x:sheet>"},
    {"entities_and_references", "<a t=\"&lt;&amp;&quot;&#65;&#x42;\">x &gt; y &apos;&#x1F600;&#233;</a>",
     "<a t=<&\"AB>[x > y '\xF0\x9F\x98\x80\xC3\xA9]</a>"},
    {"cdata_comments_doctype_bom",
     "\xEF\xBB\xBF<!DOCTYPE a [<!ENTITY e \"x>\">]><!-- <b> --><a><![CDATA[<not> &amp;]]><?pi ?></a>",
     "<a>[<not> &amp;]</a>"},
    {"blank_text_is_kept_inside", "<a> <b> </b>\n</a>", "<a>[ ]<b>[ ]</b>[\n]</a>"},
    {"after_root_is_not_read", "<a/>trailing <junk", "<a/></a>"},
    {"mismatched_end", "<a><b></a>", "<a><b>!"},
    {"cut_inside_tag", "<a><b x=\"1", "<a>!"},
    {"cut_inside_text", "<a><b>text", "<a><b>!"},
    {"cut_before_root_end", "<a><b/>", "<a><b/></b>!"},
    {"empty_document", "  ", "!"},
    {"text_before_root", "x<a/>", "!"},
    {"unknown_entity", "<a>&nbsp;</a>", "<a>!"},
    {"surrogate_reference", "<a v=\"&#xD800;\"/>", "!"},
    {"zero_reference", "<a>&#0;</a>", "<a>!"},
    {"attribute_without_value", "<a b></a>", "!"},
    {"attribute_without_quotes", "<a b=1/>", "!"},
    {"open_bracket_inside_tag", "<a <b/>", "!"},
    {"slash_inside_tag", "<a / b=\"1\"/>", "!"},
    {"end_tag_without_start", "</a>", "!"},
    {"utf16_mark", "\xFF\xFE<\0a\0/\0>\0", "!"},
};

TEST(XmlPullParserTest, EventsInOnePieceAndByteByByte) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KXMLMemorySource whole(c.document);
        const std::string trace = Trace(whole);
        KTrickleSource trickle(c.document, 1);
        EXPECT_EQ(Trace(trickle), trace);
        // For the expected trace "<a><b>!" the mark is at index 6: the first 7 characters must
        // match and the real trace must be longer than 7, so the wording of a message can change
        // without touching the table.
        const std::size_t bang = c.trace.find('!');
        if (bang == std::string::npos) {
            EXPECT_EQ(trace, c.trace);
        } else {
            EXPECT_EQ(trace.substr(0, bang + 1), c.trace);
            EXPECT_GT(trace.size(), bang + 1) << "an error comes with a message";
        }
    }
}

TEST(XmlPullParserTest, AnItemLongerThanTheLimitFailsWithoutGrowingPastIt) {
    // The text is 1,048,576 characters long, 16 times the limit of 65,536 set below.
    const std::string document = "<a>" + std::string(1 << 20, 'x') + "</a>";
    KTrickleSource source(document, 4096);
    const std::string trace = Trace(source, /*max_item=*/64 << 10);
    // The start of a was complete before the long text, so it is still reported; the text itself
    // fails as a whole, with no shortened [x...] event before the error.
    EXPECT_EQ(trace.substr(0, 4), "<a>!");
    EXPECT_NE(trace.find("longer than"), std::string::npos) << trace;

    KXMLMemorySource whole(document);
    // The parts are "<a>" with 3, the text, its two brackets and "</a>" with 4. A text split over
    // several events would add a pair of brackets for each and miss this size.
    EXPECT_EQ(Trace(whole).size(), 3 + (1u << 20) + 2 + 4) << "within the default limit it reads";
}

TEST(XmlPullParserTest, NestingDeeperThanTheLimitFails) {
    std::string document;
    // The `<=` opens one element more than the limit allows, so the last start tag is the one that
    // must fail.
    for (int depth = 0; depth <= KXMLPullParser::kMaxDepth; ++depth) {
        document += "<a>";
    }
    KXMLMemorySource source(document);
    KXMLPullParser parser(source);
    // Starts as StartElement so that the loop makes its first call; it then stops at the first
    // event that is not a start.
    KXMLPullParser::EEvent event = KXMLPullParser::EEvent::StartElement;
    while (event == KXMLPullParser::EEvent::StartElement) {
        event = parser.Next();
    }
    EXPECT_EQ(event, KXMLPullParser::EEvent::Error);
    // The refused element is not counted: the depth stays at the limit.
    EXPECT_EQ(parser.GetDepth(), KXMLPullParser::kMaxDepth);
}

TEST(XmlPullParserTest, ASourceFailureGivesItsOwnMessage) {
    KFailingSource source;
    KXMLPullParser parser(source);
    EXPECT_EQ(parser.Next(), KXMLPullParser::EEvent::Error);
    EXPECT_EQ(Utf16ToUtf8(parser.GetErrorText().GetString()), "disk on fire");
}

TEST(XmlPullParserTest, FindAttributeIgnoresThePrefix) {
    KXMLMemorySource source("<a r:id=\"rId1\" xml:space=\"preserve\" id=\"plain\"/>");
    KXMLPullParser parser(source);
    ASSERT_EQ(parser.Next(), KXMLPullParser::EEvent::StartElement);
    std::string_view value;
    // The prefix is dropped from the attribute in the document, so "space" finds xml:space. For
    // "id" both r:id and the plain id qualify, and document order decides.
    ASSERT_TRUE(parser.FindAttribute("space", value));
    EXPECT_EQ(value, "preserve");
    ASSERT_TRUE(parser.FindAttribute("id", value));
    EXPECT_EQ(value, "rId1") << "the first attribute of that local name";
    EXPECT_FALSE(parser.FindAttribute("missing", value));
    EXPECT_EQ(parser.GetLocalName(), "a");
}

} // namespace
