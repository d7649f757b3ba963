/*
 * Exercises the mapping of Windows library names to Linux files, then opening, symbol lookup,
 * unloading and file search against the system's own loader. The mapping cases load nothing, while
 * the others rely on libm.so.6 and libc.so.6 being installed. A KDynamicLibrary carries its
 * handle, path and last error text from call to call, so the order of calls within a test matters.
 */
#include "platform/core/dynamic_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text_convert.h"

namespace {

// Keeps the order of the files, so comparing the results checks the order of the candidates as
// well as their names.
std::vector<std::u16string> Names(const std::vector<CString>& files) {
    std::vector<std::u16string> names;
    for (const CString& file : files) {
        names.push_back(file.ToStdString());
    }
    return names;
}

TEST(DynamicLibraryTest, WindowsNamesMapToLinuxFiles) {
    struct Case {
        const char* name;
        const char16_t* windows;
        std::vector<std::u16string> files;
    };
    // One name can give several candidates. Only the file name is mapped: /opt/oracle/oci.dll
    // keeps its folder and becomes /opt/oracle/libclntsh.so, and myodbc32.dll stays as it is
    // although it ends in odbc32.dll.
    const Case kCases[] = {
        {"odbc", u"odbc32.dll", {u"libodbc.so.2"}},
        {"oci_any_case", u"OCI.DLL", {u"libclntsh.so"}},
        {"db2", u"db2cli.dll", {u"libdb2.so"}},
        {"ctlib_sybase", u"libsybct.dll", {u"libsybct64.so", u"libct.so.4"}},
        {"ctlib_short", u"libct.dll", {u"libsybct64.so", u"libct.so.4"}},
        {"cslib_sybase", u"libsybcs.dll", {u"libsybcs64.so", u"libct.so.4"}},
        {"cslib_short", u"libcs.dll", {u"libsybcs64.so", u"libct.so.4"}},
        {"folder_kept", u"/opt/oracle/oci.dll", {u"/opt/oracle/libclntsh.so"}},
        {"backslash_folder_kept", u"C:\\ora\\oci.dll", {u"C:\\ora\\libclntsh.so"}},
        {"unknown_unchanged", u"psqlodbcw.so", {u"psqlodbcw.so"}},
        {"suffix_is_not_the_name", u"myodbc32.dll", {u"myodbc32.dll"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names(MapLibraryName(c.windows)), c.files);
    }
}

TEST(DynamicLibraryTest, LoadsALibraryAndCallsAnEntryPoint) {
    KDynamicLibrary library;
    ASSERT_TRUE(library.Open("libm.so.6")) << Utf16ToUtf8(library.GetLastError().View());
    EXPECT_TRUE(library.IsLoaded());
    // The loader reports where it found the library.
    EXPECT_EQ(library.GetPath().GetAt(0), u'/');
    EXPECT_NE(library.GetPath().Find(u"libm.so.6"), -1);

    using CosFunction = double(double);
    // The symbol comes back without a type, so the cast must match the C signature of cos; the
    // compiler cannot check it.
    auto* cosine = reinterpret_cast<CosFunction*>(library.GetSymbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(library.GetLastError().IsEmpty());

    // Opening again keeps the library loaded once.
    void* handle = library.GetHandle();
    EXPECT_TRUE(library.Open("libm.so.6"));
    EXPECT_EQ(library.GetHandle(), handle);
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(library.GetPath().IsEmpty());
}

TEST(DynamicLibraryTest, FailuresKeepTheLoadersText) {
    KDynamicLibrary library;
    ASSERT_TRUE(library.Open(u"libc.so.6"));
    EXPECT_EQ(library.GetSymbol("tw_no_such_entry_point"), nullptr);
    EXPECT_NE(library.GetLastError().Find(u"tw_no_such_entry_point"), -1);

    KDynamicLibrary missing;
    EXPECT_FALSE(missing.Open("libtw_no_such_library.so"));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_NE(missing.GetLastError().Find(u"libtw_no_such_library.so"), -1);
    EXPECT_EQ(missing.GetSymbol("cos"), nullptr);
    EXPECT_FALSE(missing.GetLastError().IsEmpty());

    // The length 11 takes in the nine characters of the name, the null and the x. Without it the
    // string would end at the null and become libm.so.6, which opens.
    const std::string kBadNames[] = {std::string(), std::string("libm.so.6\0x", 11)};
    for (const std::string& bad : kBadNames) {
        KDynamicLibrary library_bad;
        EXPECT_FALSE(library_bad.Open(bad));
        EXPECT_FALSE(library_bad.GetLastError().IsEmpty());
    }
}

TEST(DynamicLibraryTest, FindsLibrariesWhereTheLoaderLooks) {
    EXPECT_FALSE(FindLibraryFile(u"libc.so.6").IsEmpty());
    EXPECT_TRUE(FindLibraryFile(u"libtw_no_such_library.so").IsEmpty());
    // A name with a folder is looked for only there, so libc.so.6 being found elsewhere does not
    // help.
    EXPECT_TRUE(FindLibraryFile(u"/tw/no/such/folder/libc.so.6").IsEmpty());
    EXPECT_TRUE(FindLibraryFile(nullptr).IsEmpty());
}

} // namespace
