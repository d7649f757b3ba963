/*
 * Looks up embedded resources by type and id, loads them as bytes or as text, and checks that a
 * missing entry gives null and that loading null gives empty data.
 */
#include "platform/core/resources.h"

#include <gtest/gtest.h>

extern const SResourceTable g_test_resources;

namespace {

TEST(Resources, FindsEmbeddedFilesByTypeAndId) {
    HRSRC text = FindResourceIn(g_test_resources, "TEXT", 101);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(LoadResourceText(text), "hello, resource\n");
    EXPECT_EQ(text->data[text->size], 0) << "text resources end with a NUL";

    HRSRC bytes = FindResourceIn(g_test_resources, "BIN", 7);
    ASSERT_NE(bytes, nullptr);
    const auto data = LoadResource(bytes);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[2], 0xff);

    // This type and this id both exist, but in different entries, so a lookup must match the pair.
    EXPECT_EQ(FindResourceIn(g_test_resources, "TEXT", 7), nullptr);
    EXPECT_EQ(FindResourceIn(g_test_resources, "BIN", 101), nullptr);
    EXPECT_TRUE(LoadResource(nullptr).empty());
    EXPECT_TRUE(LoadResourceText(nullptr).empty());
}

TEST(Resources, ProgramTableIsLinked) {
    EXPECT_EQ(FindResource("NONE", 1), nullptr);
}

} // namespace
