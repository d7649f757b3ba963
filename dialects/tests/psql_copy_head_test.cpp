// Which statement is pg_dump's "COPY ... FROM stdin;" with its data lines,
// whose data the dialect sends as INSERTs: its head is read as the server
// reads it, nested comments and quoted names included.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialects/postgresql/postgresql_client_commands.h"
#include "platform/core/text_convert.h"

namespace {

TEST(PsqlCopyHead, TargetOptionsAndDataAsTheServerReadsThem) {
    const struct {
        const char* name;
        const char16_t* statement;
        bool copy;
        const char* target;
        bool plain_text;
        const char* data;
    } kCases[] = {
        {"pg_dump", u"COPY public.\"Items?\" (id, doc) FROM stdin;\n1\t{}\n\\.", true, "public.\"Items?\" (id, doc)",
         true, "1\t{}\n"},
        {"nested_comment_holds_a_from", u"COPY /* a /* b */ FROM */ t FROM stdin;\n1\n\\.", true,
         "/* a /* b */ FROM */ t", true, "1\n"},
        {"quoted_name_from", u"COPY \"from\" (\"FROM\") FROM STDIN WITH (FORMAT csv);\n1\n\\.", true,
         "\"from\" (\"FROM\")", false, "1\n"},
        {"no_data", u"COPY t FROM stdin;", true, "t", true, ""},
        {"from_a_file", u"COPY t FROM '/tmp/stdin';", false, "", false, ""},
        {"to_the_client", u"COPY (SELECT $$ FROM stdin $$) TO stdout;", false, "", false, ""},
        {"other_statement", u"SELECT 1 FROM stdin", false, "", false, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<SPgCopyFromStdin> copy = ReadCopyFromStdin(c.statement);
        ASSERT_EQ(copy.has_value(), c.copy);
        if (!copy.has_value()) {
            continue;
        }
        EXPECT_EQ(Utf16ToUtf8(copy->target.View()), c.target);
        EXPECT_EQ(copy->plain_text, c.plain_text);
        EXPECT_EQ(Utf16ToUtf8(copy->data), c.data);
    }
}

} // namespace
