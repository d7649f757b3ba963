/*
 * Drives the XML parser from text to tree and back to text, first in memory and then through files
 * in a temporary folder. Dump turns a tree into one line, so a case can state its whole expected
 * result as a string, and tables of cases carry most of the rules on blanks, references, errors
 * and encodings. The file tests compare saved bytes exactly, load what was saved, and use a write
 * hook to make a save fail partway. After a failed load the parser must be empty and its error
 * text must say why.
 */
#include "foundation/xml_parser.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/buffered_output.h"
#include "platform/core/atomic_file.h"
#include "platform/core/text_convert.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The tree in one line: name[attr=value,...]{value}(children), where {value}
// appears only for a set value and (children) only when there are some.
std::string Dump(SXMLNodeRef node) {
    // The payload is needed because only its value can tell an empty text from none: an element
    // with a start and an end tag dumps as a{}, a self-closing one as plain a.
    const SXMLNode& payload = node.GetNode().payload;
    std::string text = U8(payload.name.View());
    if (!node.FirstAttribute().IsNull()) {
        text += "[";
        for (SXMLNodeRef attribute = node.FirstAttribute(); !attribute.IsNull(); attribute = attribute.NextSibling()) {
            text += U8(attribute.GetName()) + "=" + U8(attribute.GetValue());
            if (!attribute.NextSibling().IsNull()) {
                text += ",";
            }
        }
        text += "]";
    }
    if (payload.value.IsSet()) {
        text += "{" + U8(payload.value.View()) + "}";
    }
    if (!node.FirstChild().IsNull()) {
        text += "(";
        for (SXMLNodeRef child = node.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            // Recurses once per level, which suits the small trees dumped here; the deep nesting
            // test walks its tree with a loop instead.
            text += Dump(child);
            if (!child.NextSibling().IsNull()) {
                text += ",";
            }
        }
        text += ")";
    }
    return text;
}

// Returns the error text in place of a tree, so a case that fails to parse shows the parser's
// message in the comparison. The result is a plain string and refers to nothing in the parser,
// which ends with this call.
std::string ParseAndDump(std::u16string_view text, bool trim = false) {
    SXMLParser parser;
    parser.SetTrimText(trim);
    if (!parser.LoadText(text)) {
        return "error: " + U8(parser.GetErrorText().View());
    }
    return Dump(parser.GetRoot());
}

TEST(XMLParser, ParsesTheSupportedSubset) {
    struct ParseCase {
        const char* name;
        std::u16string_view text;
        std::string tree;
    };
    // An element keeps only the text before its first child, and drops that too if it is all
    // blanks; a childless element keeps its blanks. CDATA is taken without decoding but is trimmed
    // at both ends even with trimming off. A numeric reference may lack its semicolon when the
    // text ends right after it. Hex 1F600 and decimal 128512 are the same character, stored as two
    // UTF-16 units. Anything outside the root element is ignored, even broken markup after it.
    const ParseCase kCases[] = {
        {"both_quote_kinds", u"<a x=\"1\" y='2'>t</a>", "a[x=1,y=2]{t}"},
        {"quotes_inside_other_quotes", u"<a x='say \"hi\"' y=\"it's a>b\"/>", "a[x=say \"hi\",y=it's a>b]"},
        {"blanks_around_equals", u"<a x = \"1\"\ty\n=\n'2'/>", "a[x=1,y=2]"},
        {"entities", u"<a>a &amp; b &#65;&#x42;&#X43;</a>", "a{a & b ABC}"},
        {"entities_in_attribute", u"<a v=\"&quot;&apos;&lt;&gt;&amp;\"/>", "a[v=\"'<>&]"},
        {"reference_without_semicolon_at_end", u"<a>x&#65</a>", "a{xA}"},
        {"reference_above_ffff_is_a_pair", u"<a>&#x1F600;&#128512;</a>", "a{\U0001F600\U0001F600}"},
        {"cdata_trimmed_and_raw", u"<a><![CDATA[ <b> & ]]></a>", "a{<b> &}"},
        {"cdata_any_case", u"<a><![cdata[x]]></a>", "a{x}"},
        {"declaration_and_comment", u"<?xml version=\"1.0\"?><!-- c --><r/>", "r"},
        {"doctype_skipped", u"<!DOCTYPE r><r/>", "r"},
        {"instruction_with_markup_inside", u"<?pi a<b>c?><r/>", "r"},
        {"comment_with_markup_inside", u"<r><!-- <x> </y> --><b/></r>", "r(b)"},
        {"text_after_first_child_dropped", u"<a>x<b/>y</a>", "a{x}(b)"},
        {"text_before_and_after_root_ignored", u"junk\n<r/>trailing <x", "r"},
        {"layout_before_first_child_dropped", u"<r>\r\n <b>v</b>\r\n <c>\r\n  <d/>\r\n </c>\r\n</r>", "r(b{v},c(d))"},
        {"layout_after_parent_text_dropped", u"<r>text\r\n <b/>\r\n</r>", "r{text}(b)"},
        {"blank_leaf_kept", u"<r><b>  </b></r>", "r(b{  })"},
        {"empty_and_unset_differ", u"<r><a></a><b/></r>", "r(a{},b)"},
        {"end_tag_trailing_blank", u"<a><b></b\r\n></a>", "a(b{})"},
        {"line_breaks_in_values_kept", u"<a v=\"1\r\n2\">x\ny</a>", "a[v=1\r\n2]{x\ny}"},
        {"attribute_order_kept", u"<a z=\"1\" y=\"2\" x=\"3\"/>", "a[z=1,y=2,x=3]"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseAndDump(c.text), c.tree);
    }
}

TEST(XMLParser, TrimTextSwitchTrimsElementText) {
    // Blanks go from both ends of each text. The text of e is nothing but a blank, so it becomes
    // empty yet stays set and dumps as e{}, not e.
    EXPECT_EQ(ParseAndDump(u"<r> a <b>\t c \n</b><e> </e></r>", /*trim=*/true), "r{a}(b{c},e{})");
}

// Each bad input fails with a message that says what went wrong and where,
// and leaves the document empty.
TEST(XMLParser, RefusesBadInputWithClearMessage) {
    struct ErrorCase {
        const char* name;
        // Owns its text, because the case with a NUL is a temporary string that a view would
        // outlast. The s suffix on that literal keeps the characters after the NUL; a plain
        // pointer would end there.
        std::u16string text;
        std::string message; // expected within the error text
    };
    // Messages are fragments to be found in the error, several of them quoting the input from the
    // place of failure. The number 4294967361 is 2^32 + 65, so a 32-bit sum that wrapped round
    // would take it for the letter A. Hex D800 is half of a surrogate pair, and 110000 is one past
    // the last Unicode character, 10FFFF.
    const ErrorCase kCases[] = {
        {"empty_text", u"", "SXMLParser::Parse. Unexpected end of file."},
        {"only_a_comment", u"<!-- c -->", "Unexpected end of file."},
        {"only_root_start", u"<a>", "Unexpected end of file."},
        {"root_start_and_text", u"<a>text", "Unexpected end of file."},
        {"truncated_inside_child", u"<a><b>x</b><c", "Unexpected end of file."},
        {"truncated_end_tag", u"<a></a", "Unexpected end of file."},
        {"truncated_in_attribute_value", u"<a x=\"1", "Error parsing attribute. Closing quote not found : x=\"1"},
        {"truncated_after_attribute", u"<a x=\"1\" ", "Error parsing attribute. Unexpected end : "},
        {"wrong_end_tag", u"<a><b></c></a>", "SXMLParser::Parse. Unexpected element name. Expected : b. Found :c"},
        {"unknown_entity", u"<a>&foo;</a>", "Not valid symbol after & : &foo;"},
        {"bare_ampersand", u"<a x=\"a & b\"/>", "Not valid symbol after & : & b"},
        {"bad_digit", u"<a>&#1z;</a>", "Expecting digit : &#1z;"},
        {"bad_hex_digit", u"<a>&#xG;</a>", "Expecting digit : "},
        {"reference_to_nul", u"<a>&#0;</a>", "Invalid character reference : &#0;"},
        {"reference_without_digits", u"<a>&#;</a>", "Invalid character reference : "},
        {"reference_to_surrogate", u"<a>&#xD800;</a>", "Invalid character reference : "},
        {"reference_beyond_unicode", u"<a>&#x110000;</a>", "Invalid character reference : "},
        {"reference_overflowing", u"<a>&#4294967361;</a>", "Invalid character reference : "},
        {"unterminated_comment", u"<a><!-- x</a>", "Unterminated comment."},
        {"unterminated_cdata", u"<a><![CDATA[x</a>", "Unterminated CDATA section."},
        {"unterminated_instruction", u"<?xml version=\"1.0\"", "Unterminated processing instruction."},
        {"missing_equals", u"<a x \"1\"/>", "Error parsing attribute. Expecting = : x \"1\"/>"},
        {"attribute_without_value", u"<a x>t</a>", "Error parsing attribute. Expecting = : "},
        {"unquoted_value", u"<a x=1/>", "Error parsing attribute. Quotes mismatch : x=1/>"},
        {"attribute_without_name", u"<a =\"1\"/>", "Error parsing attribute. Missing name : "},
        {"blank_after_open", u"< a/>", "Invalid Start tag. SXMLParser::Parse. Can not find Root Element."},
        {"empty_tag_name", u"<r><></r>", "Invalid Start tag. SXMLParser::Parse. Internal Error."},
        {"slash_not_closing", u"<a/ >", "Invalid end tag. Expecting >"},
        {"end_tag_first", u"</a>", "SXMLParser::Parse. Can not find Root Element."},
        {"nul_character", u"<a>x\0y</a>"s, "Invalid character U+0000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SXMLParser parser;
        EXPECT_FALSE(parser.LoadText(c.text));
        const std::string error = U8(parser.GetErrorText().View());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The position is required for every failure, including empty input.
        EXPECT_NE(error.find(" line: "), std::string::npos) << error;
        // Several inputs fail only after elements were read, such as the one cut inside a second
        // child, so this shows that the partial tree is dropped.
        EXPECT_TRUE(parser.IsEmpty());
    }
}

TEST(XMLParser, ErrorNamesLineAndColumn) {
    SXMLParser parser;
    EXPECT_FALSE(parser.LoadText(u"<a>\n  <b>\n  </c>\n</a>"));
    const std::string error = U8(parser.GetErrorText().View());
    // Counting from 1, the wrong end tag is on the third line and column 6 is the bracket right
    // after its name: two blanks, then the four characters of the tag. The position is where the
    // mismatch was noticed, not where the tag begins.
    EXPECT_NE(error.find(" line: 3 column: 6"), std::string::npos) << error;
}

TEST(XMLParser, HugeInputStaysWithinBounds) {
    // 1,048,576 characters in one attribute, to show that a value is neither cut nor limited by a
    // fixed buffer.
    const std::u16string value(1 << 20, u'v');
    SXMLParser parser;
    ASSERT_TRUE(parser.LoadText(u"<a x=\"" + value + u"\"/>"));
    EXPECT_EQ(parser.GetRoot().FindAttribute(u"x").GetValue(), value);

    // The error quotes the place, not the megabyte after it.
    EXPECT_FALSE(parser.LoadText(u"<a x=\"" + value));
    EXPECT_LT(parser.GetErrorText().GetLength(), 300);
}

TEST(XMLParser, DeepNestingNeedsNoStack) {
    // A parser that called itself for each level would have about 40 bytes of an 8 MB stack per
    // element at this depth, far too little for a call.
    constexpr int kDepth = 200000;
    std::u16string text;
    for (int level = 0; level < kDepth; ++level) {
        text += u"<e>";
    }
    SXMLParser parser;
    // The failure must also discard 200,000 open elements without running out of stack, and leave
    // the parser fit for the second load below.
    EXPECT_FALSE(parser.LoadText(text)); // cut off: never closed

    for (int level = 0; level < kDepth; ++level) {
        text += u"</e>";
    }
    ASSERT_TRUE(parser.LoadText(text));
    int depth = 0;
    // Each element has exactly one child, so following first children visits them all.
    for (SXMLNodeRef node = parser.GetRoot(); !node.IsNull(); node = node.FirstChild()) {
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
}

TEST(XMLParser, NodeOperations) {
    SXMLParser parser;
    // Asking for the root by name creates it while the tree is empty. Once there is a root, the
    // name is ignored and the same node comes back: the request for "other" gives index 0 and the
    // count stays at 1.
    SXMLNodeRef root = parser.GetRoot(u"root");
    EXPECT_EQ(parser.GetTree().GetCount(), 1);
    EXPECT_EQ(parser.GetRoot(u"other").GetIndex(), 0);
    EXPECT_EQ(parser.GetTree().GetCount(), 1);
    EXPECT_EQ(U8(root.GetName()), "root");

    root.AddChild(u"a").SetValue(u"1");
    // Siblings may share a name. FindChild returns the first of them, so the second is reached
    // only through the reference kept here.
    SXMLNodeRef second = root.AddChild(u"a");
    second.SetValue(u"2");
    EXPECT_EQ(root.FindChild(u"a").GetValue(), std::u16string(u"1"));
    EXPECT_TRUE(root.FindChild(u"A").IsNull()) << "names are case-sensitive";
    EXPECT_TRUE(second.FindChild(u"a").IsNull());
    // Looking something up on a null reference gives another null reference, so lookups can be
    // chained without a check between them. Adding to one throws, as tested further down.
    EXPECT_TRUE(SXMLNodeRef().FindChild(u"a").IsNull());

    // Each new attribute goes in right behind the first one: p, then p q, then p r q. Parsed
    // attributes keep the order of the text instead.
    for (const char16_t* name : {u"p", u"q", u"r"}) {
        second.AddAttribute(name).SetValue(name);
    }
    EXPECT_EQ(Dump(second), "a[p=p,r=r,q=q]{2}") << "later attributes follow the first in reverse order";
    EXPECT_EQ(second.FindAttribute(u"q").GetValue(), std::u16string(u"q"));
    EXPECT_TRUE(second.FindAttribute(u"x").IsNull());
    EXPECT_TRUE(root.FirstAttribute().IsNull());
    EXPECT_THROW(SXMLNodeRef().AddChild(u"x"), KException);
    EXPECT_FALSE(SXMLParser::IsWorkspaceRoot(root.GetNode().payload));
    // Needs a parser of its own, because the root above already exists and would keep its name.
    SXMLParser session;
    EXPECT_TRUE(SXMLParser::IsWorkspaceRoot(session.GetRoot(u"WORKSPACE").GetNode().payload));
}

TEST(XMLParser, WritesThroughBufferedOutput) {
    SXMLParser parser;
    SXMLNodeRef root = parser.GetRoot(u"root");
    root.AddChild(u"b").SetValue(u"v");
    root.AddChild(u"c").AddChild(u"d");
    // Longer than the 256 given to the output below, so the value cannot be written in one buffer
    // load. The ampersand behind it checks that escaping still works after the buffer has been
    // emptied midway.
    const std::u16string long_text(600, u'x');
    root.AddAttribute(u"long").SetValue(long_text + u"&");

    CString text;
    KBufferedOutput<CString, 256> output(text);
    EXPECT_TRUE(SXMLParser::WriteDocument(root, output));
    // A null root is refused before anything is written: the text compared below holds one
    // document and no second declaration.
    EXPECT_FALSE(SXMLParser::WriteDocument(SXMLNodeRef(), output));
    // The target string holds everything only after a flush, so this must come before the
    // comparison.
    output.Flush();
    EXPECT_EQ(text.View(), u"<?xml version=\"1.0\"?>\r\n<root long=\"" + long_text +
                               u"&amp;\">\r\n <b>v</b>\r\n <c>\r\n  <d/>\r\n </c>\r\n</root>");

    // The output goes on writing to this same string. It was flushed just above, so emptying the
    // string leaves nothing of the document behind.
    text.Empty();
    SXMLParser::Escape(u"say \"hi\" & <bye>", output);
    // Escape adds no separator or line end, so the two calls run together in the result.
    SXMLParser::Escape(u"plain", output);
    output.Flush();
    EXPECT_EQ(text.View(), u"say &quot;hi&quot; &amp; &lt;bye&gt;plain");
}

TEST(XMLParser, NumberValues) {
    struct NumberCase {
        const char* name;
        std::u16string_view value;
        int as_int;
        double as_double;
    };
    // Both readings skip leading blanks and stop at the first character that does not fit, which
    // differs between them: "1e3" is 1 as an integer, since it stops at the letter, but 1000 as a
    // double. Text without a number gives 0. An integer too large is held at 2147483647, while a
    // double can still represent 99999999999 exactly.
    const NumberCase kCases[] = {
        {"plain", u"42", 42, 42},
        {"leading_blanks_and_sign", u"  -7.5x", -7, -7.5},
        {"plus_sign", u"+3", 3, 3},
        {"not_a_number", u"abc", 0, 0},
        {"empty", u"", 0, 0},
        {"exponent", u"1e3", 1, 1000},
        {"int_overflow_clamps", u"99999999999", 2147483647, 99999999999.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SXMLNode node;
        node.value.Assign(c.value);
        EXPECT_EQ(node.ValueAsInt(), c.as_int);
        EXPECT_DOUBLE_EQ(node.ValueAsDouble(), c.as_double);
    }
    // Written numbers read back exactly.
    for (double number : {0.1, -123456.789, 1e21, 5e-324, 1.0 / 3}) {
        SXMLNode node;
        node.SetValueNumber(number);
        // Some locales write a comma as the decimal sign; the stored text must not depend on that.
        EXPECT_EQ(node.value.View().find(u','), std::u16string_view::npos);
        EXPECT_EQ(node.ValueAsDouble(), number) << U8(node.value.View());
    }
    SXMLNode node;
    node.SetValueNumber(2.5);
    EXPECT_EQ(node.value.View(), u"2.5");
    node.SetValueInt(-17);
    EXPECT_EQ(node.value.View(), u"-17");
}

TEST(XMLParser, StringOwnership) {
    // Unset and empty look alike through View, so IsSet is the only way to tell them apart.
    SXMLString text;
    EXPECT_FALSE(text.IsSet());
    EXPECT_EQ(text.View(), u"");
    text.Assign(u"");
    EXPECT_TRUE(text.IsSet()) << "an assigned empty text is set";
    text.Assign(u"longer text");
    const char16_t* buffer = text.GetText();
    // The source lies inside the buffer being written: "text" starts at offset 7 and moves to the
    // front. Assign must therefore not free or clear the buffer before copying.
    text.Assign(text.View().substr(7)); // a part of its own buffer
    EXPECT_EQ(text.View(), u"text");
    EXPECT_EQ(text.GetText(), buffer) << "a text that fits reuses the buffer";

    // Copying depends on who owns the text. An owned text gets a new buffer, so either string can
    // change or go first, while a borrowed one passes on the same pointer.
    SXMLString copy = text;
    EXPECT_NE(copy.GetText(), text.GetText()) << "an owned text is duplicated";
    const char16_t borrowed[] = u"shared";
    SXMLString view;
    // Only the pointer is kept, so the array must outlive this string and every copy made from it.
    view.Borrow(borrowed);
    SXMLString view_copy = view;
    EXPECT_EQ(view_copy.GetText(), borrowed) << "a borrowed text is shared";
    // Releasing the source and reading the copy afterwards shows that the two shared nothing.
    text.Release();
    EXPECT_FALSE(text.IsSet());
    EXPECT_EQ(copy.View(), u"text");
}

// Gives each test a new temporary folder, since the test framework builds a new fixture object
// every time, and stops early if the folder could not be made.
class XMLFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
    }
    void TearDown() override {
        // The hook is not tied to a test, so it is cleared here too, in case an assertion ended
        // the test while it was installed.
        SetAtomicFileWriteHookForTesting(nullptr);
    }
    // Writes the low byte of each unit first, whatever the byte order of the machine: U+4E2D
    // becomes 2D 4E. No byte order mark is added; callers put it in front where they want one.
    static std::string Utf16Le(std::u16string_view text) {
        std::string bytes;
        for (char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }

    STempFolder m_folder{"tw_xml_"};
};

TEST_F(XMLFileTest, SavesTheFixedLayout) {
    SXMLParser parser;
    SXMLNodeRef root = parser.GetRoot(u"root");
    root.AddChild(u"b").SetValue(u"v");
    root.AddChild(u"c").AddChild(u"d");
    SXMLNodeRef e = root.AddChild(u"e");
    e.SetValue(u"say \"hi\" & <bye>");
    // Added in the order p, q, r but saved as p, r, q, the order in which AddAttribute links them.
    for (const char16_t* name : {u"p", u"q", u"r"}) {
        e.AddAttribute(name).SetValue(u"'");
    }
    ASSERT_TRUE(parser.Save(m_folder.Path("doc.xml").c_str())) << U8(parser.GetErrorText().View());
    // The default format is UTF-16, low byte first, with a byte order mark. Lines end in CR LF,
    // each level is indented by one blank, and nothing follows the root's end tag. Quotes and
    // apostrophes are escaped in element text as well as in attributes.
    EXPECT_EQ(m_folder.Read("doc.xml"), "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\"?>\r\n"
                                                             u"<root>\r\n"
                                                             u" <b>v</b>\r\n"
                                                             u" <c>\r\n"
                                                             u"  <d/>\r\n"
                                                             u" </c>\r\n"
                                                             u" <e p=\"&apos;\" r=\"&apos;\" q=\"&apos;\">"
                                                             u"say &quot;hi&quot; &amp; &lt;bye&gt;</e>\r\n"
                                                             u"</root>"));
}

TEST_F(XMLFileTest, ChildlessRootIsOneLine) {
    struct RootCase {
        const char* name;
        std::u16string_view text;
        std::u16string_view saved;
    };
    // Attribute values come back in double quotes whichever kind was read. An empty text and a
    // missing one stay apart in the saved form too, so loading the file again restores the same
    // difference.
    const RootCase kCases[] = {
        {"with_text", u"<a x=\"1\" y='2'>t</a>", u"<a x=\"1\" y=\"2\">t</a>"},
        {"empty_text", u"<a></a>", u"<a></a>"},
        {"no_text", u"<a/>", u"<a/>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SXMLParser parser;
        ASSERT_TRUE(parser.LoadText(c.text));
        ASSERT_TRUE(parser.Save(m_folder.Path("root.xml").c_str()));
        EXPECT_EQ(m_folder.Read("root.xml"),
                  "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\"?>\r\n" + std::u16string(c.saved)));
    }
}

// Whatever parses, saved and loaded again, gives the same tree; and saving
// the loaded copy gives the same bytes, so nothing grows from save to save.
TEST_F(XMLFileTest, SaveAndLoadRoundTrip) {
    // Covers what a careless writer would change: leaf blanks, line breaks inside an attribute,
    // text before a child, a control character and characters of two, three and four UTF-8 bytes.
    // The word "tail" is already lost in the first load, so trees are compared with each other and
    // not with the source text.
    const std::u16string_view kDocuments[] = {
        u"<a x=\"1\" y='2'>t</a>",
        u"<r>\r\n <b>v</b>\r\n <c>\r\n  <d/>\r\n </c>\r\n</r>",
        u"<r>lead<b x=\"&lt;&amp;&quot;'\">a &amp; b</b><e></e><f/>tail</r>",
        u"<r><b>  </b><c>\r\n</c><d a=\"line\r\nbreak\"/></r>",
        u"<r>text<b><c>deep<d>deeper</d></c></b></r>",
        u"<r><u>\u00e9\u20ac\u4e2d&#x1F600;\u0001</u></r>",
        u"<r><![CDATA[<kept>]]><b/></r>",
    };
    // In ANSI form some characters are written as numeric references, so this pass also checks
    // that these are read back as the characters they stand for.
    for (const bool ansi : {false, true}) {
        for (const auto& text : kDocuments) {
            SCOPED_TRACE(U8(text) + (ansi ? " (ansi)" : ""));
            SXMLParser first;
            ASSERT_TRUE(first.LoadText(text));
            ASSERT_TRUE(first.Save(m_folder.Path("one.xml").c_str(), ansi));
            SXMLParser second;
            ASSERT_TRUE(second.LoadFile(m_folder.Path("one.xml").c_str())) << U8(second.GetErrorText().View());
            EXPECT_EQ(Dump(second.GetRoot()), Dump(first.GetRoot()));
            ASSERT_TRUE(second.Save(m_folder.Path("two.xml").c_str(), ansi));
            // Compares bytes, not trees, because extra blanks or line ends added by each save
            // could go unnoticed in a tree.
            EXPECT_EQ(m_folder.Read("two.xml"), m_folder.Read("one.xml"));
        }
    }
}

TEST_F(XMLFileTest, AnsiSaveKeepsCharactersOutsideTheCodePage) {
    SXMLParser parser;
    parser.GetRoot(u"r").SetValue(u"\u00e9\u20ac\u4e2d\U0001F600");
    ASSERT_TRUE(parser.Save(m_folder.Path("ansi.xml").c_str(), /*ansi=*/true));
    // In Windows code page 1252 the first two characters are single bytes, E9 and 80. The other
    // two have no place there and become decimal references; the last is a surrogate pair but
    // gives one reference, 128512. This form has neither a byte order mark nor an encoding name.
    EXPECT_EQ(m_folder.Read("ansi.xml"), "<?xml version=\"1.0\"?>\r\n<r>\xE9\x80&#20013;&#128512;</r>");
}

TEST_F(XMLFileTest, DetectsEncodings) {
    const std::string e_acute_utf8 = "\xC3\xA9";
    struct EncodingCase {
        const char* name;
        // Holds raw bytes and may contain NULs. The big-endian cases need the s suffix for that,
        // as a plain literal would end at its first byte.
        std::string bytes;
        std::u16string value;
    };
    // Byte 80 tells the code pages apart: Latin-1 makes it U+0080, Windows-1252 the euro sign.
    // Without a usable encoding name the bytes decide: valid UTF-8 is read as such, and other
    // bytes as Windows-1252. A declared UTF-8 is binding, so a bad byte turns into U+FFFD and the
    // load still succeeds.
    const EncodingCase kCases[] = {
        {"utf8_with_bom", "\xEF\xBB\xBF<a>" + e_acute_utf8 + "</a>", u"\u00e9"},
        {"utf8_without_bom", "<a>" + e_acute_utf8 + "</a>", u"\u00e9"},
        {"utf16le_with_bom", "\xFF\xFE" + Utf16Le(u"<a>\u4e2d</a>"), u"\u4e2d"},
        {"utf16le_without_bom", Utf16Le(u"<a>\u4e2d</a>"), u"\u4e2d"},
        {"utf16be_with_bom", "\xFE\xFF"s + "\0<\0a\0>\x4e\x2d\0<\0/\0a\0>"s, u"\u4e2d"},
        {"utf16be_without_bom", "\0<\0a\0>\x4e\x2d\0<\0/\0a\0>"s, u"\u4e2d"},
        {"declared_latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\x80\xE9</a>", u"\u0080\u00e9"},
        {"declared_windows1252", "<?xml version='1.0' encoding = 'windows-1252'?><a>\x80\xE9</a>", u"\u20ac\u00e9"},
        {"undeclared_ansi", "<?xml version=\"1.0\"?><a>\x80\xE9</a>", u"\u20ac\u00e9"},
        {"declared_utf8_with_bad_bytes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE9</a>", u"\uFFFD"},
        {"unknown_name_guessed", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><a>" + e_acute_utf8 + "</a>",
         u"\u00e9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_folder.Put("enc.xml", c.bytes);
        SXMLParser parser;
        ASSERT_TRUE(parser.LoadFile(m_folder.Path("enc.xml").c_str())) << U8(parser.GetErrorText().View());
        EXPECT_EQ(parser.GetRoot().GetValue(), c.value);
    }
}

TEST_F(XMLFileTest, BadFilesFailClearly) {
    // Looks random but is the same in every run. Because 251 is prime, the byte values 0 to 250
    // all occur, zero being the first.
    std::string binary;
    for (int index = 0; index < 4096; ++index) {
        binary.push_back(static_cast<char>((index * 7919) % 251));
    }
    // A valid document in UTF-16, so cutting one byte leaves half a unit at the end. The last
    // bracket is lost with it, and the root element never closes.
    const std::string whole = "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\"?>\r\n<r>\r\n <b>value</b>\r\n</r>");
    struct FileCase {
        const char* name;
        const char* file; // nullptr: no file is written
        std::string bytes;
        std::string message;
    };
    const FileCase kCases[] = {
        {"missing", nullptr, "", "Failed to open file: "},
        {"folder", "folder", "", "Is a directory"},
        // Refused at once rather than waited on for a writer.
        {"fifo", "pipe.xml", "", "Invalid argument"},
        {"empty", "f.xml", "", "Unexpected end of file."},
        {"half_a_bom", "f.xml", "\xFF", "Unexpected end of file."},
        {"bom_only", "f.xml", "\xEF\xBB\xBF", "Unexpected end of file."},
        {"binary", "f.xml", binary, " line: "},
        {"cut_in_half", "f.xml", whole.substr(0, whole.size() / 2), "Unexpected end of file."},
        {"cut_by_one_byte", "f.xml", whole.substr(0, whole.size() - 1), "Unexpected end of file."},
    };
    // The folder and the pipe are made once, ahead of the loop, and used by one case each.
    fs::create_directory(m_folder.Dir() / "folder");
    ASSERT_EQ(::mkfifo((m_folder.Dir() / "pipe.xml").c_str(), 0600), 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.file != nullptr ? c.file : "missing.xml";
        // Only regular files are written here. The folder and the pipe must stay what they are,
        // and the missing file must stay missing.
        if (c.file != nullptr && name != "folder" && name != "pipe.xml") {
            m_folder.Put(name, c.bytes);
        }
        SXMLParser parser;
        // These failures are expected, so they are kept out of the log; the error text is still
        // filled in.
        EXPECT_FALSE(parser.LoadFile(m_folder.Path(name).c_str(), /*log_errors=*/false));
        const std::string error = U8(parser.GetErrorText().View());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(parser.IsEmpty());
    }
}

// The bytes the hook may still let through. It is a global because the hook is called like write
// and has no parameter to carry state.
int g_bytes_before_failure = 0;

// Stands in for write on a disk that fills up. With 10 bytes left, a larger request stores 10 and
// returns 10, as a short write does, and the next call fails with ENOSPC. The caller must
// therefore go on after a short write to meet the error at all.
ssize_t DiskFullAfterSomeBytes(int fd, const void* data, std::size_t size) {
    if (g_bytes_before_failure <= 0) {
        // The saving code builds its message from errno, so the value set here is what gives "No
        // space left on device".
        errno = ENOSPC;
        return -1;
    }
    const std::size_t part = std::min<std::size_t>(size, static_cast<std::size_t>(g_bytes_before_failure));
    // The cast cannot overflow, because the part is never larger than the int it was limited by.
    g_bytes_before_failure -= static_cast<int>(part);
    return ::write(fd, data, part);
}

// A save that cannot complete returns false, says why, and leaves the old
// file exactly as it was.
TEST_F(XMLFileTest, FailedSaveKeepsOldFile) {
    const std::string old_bytes = "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\"?>\r\n<old/>");
    struct SaveCase {
        const char* name;
        std::string target;
        int bytes_before_failure; // -1: no injected write failure
        bool empty_document;
        std::string message;
    };
    // The first target uses a regular file as if it were a folder, so the save cannot even begin.
    // The second stops after 10 bytes, and the third fails for lack of a root although the target
    // could be written.
    const SaveCase kCases[] = {
        {"parent_is_a_file", "old.xml/new.xml", -1, false, "Not a directory"},
        {"disk_full", "old.xml", 10, false, "No space left on device"},
        {"nothing_to_save", "old.xml", -1, true, "no root element"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so every comparison starts from the same old content.
        m_folder.Put("old.xml", old_bytes);
        SXMLParser parser;
        if (!c.empty_document) {
            // Larger than one write block, so the failure comes halfway.
            parser.GetRoot(u"new").SetValue(std::u16string(20000, u'x'));
        }
        // The allowance is used up by a save, so it is set again for each case, before the hook
        // that reads it goes in.
        g_bytes_before_failure = c.bytes_before_failure;
        SetAtomicFileWriteHookForTesting(c.bytes_before_failure >= 0 ? DiskFullAfterSomeBytes : nullptr);
        EXPECT_FALSE(parser.Save(m_folder.Path(c.target).c_str()));
        // Removed straight after the save, so that the checks and the next case use normal writes
        // again.
        SetAtomicFileWriteHookForTesting(nullptr);
        const std::string error = U8(parser.GetErrorText().View());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The message must name the file as well as the reason, since the system's error text
        // alone does not say which one.
        EXPECT_NE(error.find(c.target), std::string::npos) << error;
        EXPECT_EQ(m_folder.Read("old.xml"), old_bytes);
        EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"old.xml"}) << "no temporary left";
    }
}

TEST_F(XMLFileTest, SaveIntoReadOnlyFolderFails) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; FailedSaveKeepsOldFile injects the failure instead";
    }
    m_folder.Put("old.xml", "old");
    // Takes write permission from the folder only; the old file itself could still be written. The
    // save is refused because it has to create a new file beside the old one, not overwrite it in
    // place.
    fs::permissions(m_folder.Dir(), fs::perms(0555));
    SXMLParser parser;
    parser.GetRoot(u"new");
    EXPECT_FALSE(parser.Save(m_folder.Path("old.xml").c_str()));
    EXPECT_NE(U8(parser.GetErrorText().View()).find("Permission denied"), std::string::npos);
    // A folder with mode 0555 can still be searched, so the old file can be read back without
    // restoring the permissions.
    EXPECT_EQ(m_folder.Read("old.xml"), "old");
}

} // namespace
