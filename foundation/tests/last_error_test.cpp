/*
 * Captures system errors and checks that the code comes with a one-line text, and that code zero
 * clears an earlier text.
 */
#include "foundation/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

TEST(LastError, CapturesTheSystemText) {
    KLastError error;
    errno = 0;
    ASSERT_EQ(open("/nonexistent-folder/file", O_RDONLY), -1);
    // Without an argument it reads errno, so nothing that changes errno may come between it and
    // open.
    error.Capture();
    EXPECT_EQ(error.code, static_cast<DWORD>(ENOENT));
    EXPECT_FALSE(error.text.IsEmpty());
    EXPECT_EQ(error.text.Find(u"\n"), -1);
    EXPECT_EQ(error.text.Find(u"\r"), -1);
}

TEST(LastError, CodeZeroAndUnknownCodes) {
    KLastError error;
    error.Capture(EACCES);
    ASSERT_FALSE(error.text.IsEmpty());
    error.Capture(0);
    EXPECT_EQ(error.code, 0u);
    EXPECT_TRUE(error.text.IsEmpty());

    error.Capture(0x7FFFFFF0); // no such error: still one line, never too long
    EXPECT_LE(error.text.GetLength(), 255);
}

} // namespace
