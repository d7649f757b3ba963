/*
 * Checks that a buffered writer passes text to its sink complete, in order and in blocks governed
 * by the buffer size. Text travels from Write or WriteRepeat through the buffer to the sink, which
 * is a recorder that keeps blocks apart, a CString or a file. Flush has to come last, because text
 * still buffered when the writer is destroyed is dropped.
 */
#include "foundation/buffered_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/file.h"
#include "tests/support/temp_folder.h"

namespace {

// Records every block it is handed, as the text-results pane's sink would
// receive them.
struct SRecordingSink {
    std::vector<std::u16string> blocks;
    void AppendText(const char16_t* text) {
        blocks.emplace_back(text);
    }
};

std::vector<std::size_t> BlockSizes(const SRecordingSink& sink) {
    std::vector<std::size_t> sizes;
    for (const auto& block : sink.blocks) {
        sizes.push_back(block.size());
    }
    return sizes;
}

TEST(BufferedOutput, WritesAreHandedOverInBlocks) {
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces; // lengths written, then Flush
        std::vector<std::size_t> blocks; // lengths the sink receives
    };
    // With a buffer of 256, up to 254 characters are held together: 200 + 54 leave as one block,
    // while 200 + 55 send the first piece ahead. A single piece of 255 bypasses the buffer.
    const Case kCases[] = {
        {"third_piece_flushes_two", {100, 100, 100}, {200, 100}},
        {"largest_bufferable_piece", {254}, {254}},
        {"piece_of_n_minus_one_goes_at_once", {255}, {255}},
        {"long_piece_after_buffered_text", {10, 300}, {10, 300}},
        {"piece_reaching_n_flushes_first", {200, 55}, {200, 55}},
        {"piece_that_just_fits", {200, 54}, {254}},
        {"empty_pieces_add_nothing", {0, 0}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SRecordingSink sink;
        KBufferedOutput<SRecordingSink, 256> output(sink);
        char16_t letter = u'a';
        for (std::size_t length : c.pieces) {
            // Each piece has its own letter, so the joined text also reveals pieces swapped or
            // lost. The temporary string dies after this statement, so Write must have copied or
            // passed on its text by then.
            output.Write(std::u16string(length, letter++).c_str());
        }
        output.Flush();
        EXPECT_EQ(BlockSizes(sink), c.blocks);
        std::u16string joined;
        for (const auto& block : sink.blocks) {
            joined += block;
        }
        std::u16string written;
        letter = u'a';
        for (std::size_t length : c.pieces) {
            written += std::u16string(length, letter++);
        }
        EXPECT_EQ(joined, written);
    }
}

TEST(BufferedOutput, RepeatedCharactersKeepAMargin) {
    SRecordingSink sink;
    KBufferedOutput<SRecordingSink, 16> output(sink);
    // With N = 16 a block goes out at 13 characters: 30 blanks make 13 + 13 + 4, and the 'x' joins
    // the last four.
    output.WriteRepeat(u' ', 30).Write(u"x").Flush();
    // A repeat flushes once the buffer holds N-3 characters.
    EXPECT_EQ(sink.blocks, (std::vector<std::u16string>{std::u16string(13, u' '), std::u16string(13, u' '),
                                                        std::u16string(4, u' ') + u"x"}));
}

TEST(BufferedOutput, UnflushedTextIsDiscarded) {
    CString target(u"kept ");
    {
        KBufferedOutput<CString, 256> output(target);
        output.Write(u"flushed").Flush();
        // The writer leaves scope with this text unflushed, and the target must not receive it.
        output.Write(u" lost");
    }
    EXPECT_EQ(std::u16string(target.View()), u"kept flushed");
}

TEST(BufferedOutput, WorksThroughTheInterface) {
    CString target;
    KBufferedOutput<CString, 4096> output(target);
    IBufferedOutput& writer = output;
    // A null piece adds nothing and does not break the chain.
    writer.Write(u"<a>").WriteRepeat(u'\t', 2).Write(nullptr).Write(u"</a>").Flush();
    EXPECT_EQ(std::u16string(target.View()), u"<a>\t\t</a>");
}

TEST(BufferedOutput, FileSinkWritesTheFileEncoding) {
    const STempFolder folder("tw_buffered_");
    ASSERT_FALSE(folder.Root().empty());
    const std::u16string path_text = folder.Path("out.txt");
    {
        // The inner scope destroys the file object before the result is read back.
        SFile file;
        ASSERT_TRUE(file.OpenForReplace(path_text.c_str(), /*log_errors=*/false));
        file.SetEncoding(ETextEncoding::Utf8);
        KBufferedOutput<SFile, 4096> output(file);
        // Flush must precede Commit, or the text would still sit in the buffer when the file is
        // completed.
        output.Write(u"caf\u00E9 ").WriteRepeat(u'-', 3).Flush();
        ASSERT_TRUE(file.Commit());
    }
    // U+00E9 takes the two bytes C3 A9 in UTF-8, which shows that the file's encoding was applied.
    EXPECT_EQ(folder.Read("out.txt"), "caf\xC3\xA9 ---");
}

} // namespace
