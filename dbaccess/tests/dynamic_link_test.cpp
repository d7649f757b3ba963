/*
 * Checks loading a shared library and resolving functions from it, along with the log lines both
 * steps leave. The tests use the system's math library as one that loads, and missing or bogus
 * files as ones that do not. A resolver is tied to a library, collects the entry points it could
 * not find, and gives its verdict in Finish, so a failure ends in a message and not in a call
 * through a null pointer.
 */
#include "dbaccess/dynamic_link.h"

#include <gtest/gtest.h>

#include "dbaccess/tests/log_recorder.h"
#include "platform/core/text_convert.h"
#include "tests/support/temp_folder.h"

namespace {

// Adds nothing, so the tests see the behaviour of the base class.
class CTestLibrary : public CDynamicLinkBase {};

TEST(DynamicLinkTest, LoadsOnceAndLogsWhereFrom) {
    SLogRecorder log;
    CTestLibrary library;
    ASSERT_TRUE(library.Load(u"libm.so.6", /*report_as_error=*/true));
    // The request was a bare file name, but the logged path starts with a slash: the log shows
    // where the library was really found.
    EXPECT_EQ(log.LevelOf(u"Loaded Driver dll: /"), kLogSuccess);
    EXPECT_NE(library.GetModulePath().Find(u"libm.so.6"), -1);
    const std::size_t logged = log.Entries().size();
    EXPECT_TRUE(library.Load(u"libm.so.6", true));
    EXPECT_EQ(log.Entries().size(), logged) << "a second Load must not load or log again";
    EXPECT_NE(library.GetProc("cos"), nullptr);
    EXPECT_EQ(library.GetProc("tw_no_such_entry_point"), nullptr);
}

TEST(DynamicLinkTest, LoadFailuresSayWhy) {
    STempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    // A file that exists but is no library: found, yet not loadable.
    const std::string bogus = folder.Native("libbogus.so");
    WriteBytes(bogus, "not an ELF file");

    struct Case {
        const char* name;
        std::u16string file;
        bool report_as_error;
        int failure_level;
        const char16_t* hint; // the line after the failure; null for none
    };
    // The PATH hint belongs to names without a folder; an absolute path that is missing gets no
    // second line. The report_as_error flag changes the level of the first line only, and the hint
    // stays at information level.
    const Case kCases[] = {
        {"relative_missing", u"libtw_no_such_library.so", true, kLogError,
         u"Driver dll not found in PATH: libtw_no_such_library.so"},
        {"not_reported_as_error", u"libtw_no_such_library.so", false, kLogInformation,
         u"Driver dll not found in PATH: "},
        {"absolute_missing", u"/tw/no/such/libx.so", true, kLogError, nullptr},
        {"found_but_unloadable", Utf8ToUtf16(bogus), true, kLogError,
         u"Driver dll found but failed to load. Possible x86/x64 architecture mismatch"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SLogRecorder log;
        CTestLibrary library;
        EXPECT_FALSE(library.Load(c.file.c_str(), c.report_as_error));
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_FALSE(library.GetLoadError().IsEmpty());
        const std::vector<SLogRecorder::SEntry> entries = log.Entries();
        ASSERT_GE(entries.size(), 1u);
        // The system's own error text follows this prefix and varies, so only the beginning is
        // compared.
        const std::u16string failure = u"Unable to Load driver dll: " + c.file + u" with error: ";
        EXPECT_TRUE(entries[0].text.starts_with(failure)) << Utf16ToUtf8(entries[0].text);
        EXPECT_EQ(entries[0].level, c.failure_level);
        if (c.hint == nullptr) {
            EXPECT_EQ(entries.size(), 1u);
        } else {
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_TRUE(entries[1].text.starts_with(c.hint)) << Utf16ToUtf8(entries[1].text);
            EXPECT_EQ(entries[1].level, kLogInformation);
        }
    }
}

TEST(DynamicLinkTest, AMissingEntryPointFailsWithAMessageInsteadOfEndingTheProcess) {
    CTestLibrary library;
    ASSERT_TRUE(library.Load(u"libm.so.6", true));
    using MathFunction = double(double);
    MathFunction* cosine = nullptr;
    MathFunction* sine = nullptr;
    // Starting from a non-null value shows that the resolver itself writes null when an entry
    // point is missing.
    MathFunction* missing = reinterpret_cast<MathFunction*>(1);
    MathFunction* optional = reinterpret_cast<MathFunction*>(1);

    SLogRecorder log;
    KEntryPointResolver resolver(library);
    resolver.Require(cosine, "cos");
    resolver.Require(missing, "tw_no_such_entry_point");
    resolver.Optional(optional, "tw_no_such_optional_entry_point");
    // Asked for after the missing function on purpose: one failure must not stop the later ones
    // from being resolved, so that all missing names can be collected before Finish.
    resolver.Require(sine, "sin");
    EXPECT_FALSE(resolver.Finish());
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(sine(0.0), 0.0);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(optional, nullptr);
    // The optional function is null as well, but only the required one counts as missing.
    ASSERT_EQ(resolver.GetMissing().size(), 1u);
    const CString& message = resolver.GetMessage();
    EXPECT_TRUE(message.View().starts_with(u"Dynamic linking failed for function: tw_no_such_entry_point ("));
    EXPECT_NE(message.Find(library.GetModulePath()), -1);
    EXPECT_EQ(log.LevelOf(u"Dynamic linking failed for function: "), kLogError);

    // A second resolver on the same library starts with no failures, and a missing optional
    // function alone leaves Finish true and the message empty.
    KEntryPointResolver complete(library);
    complete.Require(sine, "sin");
    complete.Optional(optional, "tw_no_such_optional_entry_point");
    EXPECT_TRUE(complete.Finish());
    EXPECT_TRUE(complete.GetMessage().IsEmpty());
}

TEST(DynamicLinkTest, NothingResolvesFromALibraryThatDidNotLoad) {
    CTestLibrary library;
    EXPECT_FALSE(library.Load(u"libtw_no_such_library.so", false));
    void (*entry)() = nullptr;
    // A resolver accepts a library that did not load; the message then has "library not loaded"
    // where the module path would stand.
    KEntryPointResolver resolver(library);
    resolver.Require(entry, "SQLFetch");
    EXPECT_FALSE(resolver.Finish());
    EXPECT_EQ(resolver.GetMessage(), u"Dynamic linking failed for function: SQLFetch (library not loaded)");
}

} // namespace
