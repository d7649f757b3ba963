// COracleEnv against the fake client libraries of tests/support/fake_oci/:
// loading from the Oracle home, the resolved entry points, the failures a
// connect reports, the environment, the exit sequence, and two connections
// that open together.

#include "dbaccess/oracle/oracle_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/tests/log_recorder.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_convert.h"
#include "tests/support/fake_oci/fake_oci_control.h"
#include "tests/support/temp_folder.h"

namespace {

// The controls of one fake variant, reached through the same library the
// code under test loads.
class SFakeOci {
public:
    // Opens the library by its full path, so the loader hands COracleEnv the same instance and
    // both see one set of counters. The reset clears what an earlier test left behind. If the
    // library does not open, the pointers stay null and IsReady reports it.
    explicit SFakeOci(const std::string& folder) : m_folder(folder) {
        if (!m_library.Open(folder + "/libclntsh.so")) {
            return;
        }
        m_reset = reinterpret_cast<FnFakeOciReset*>(m_library.GetSymbol(kFakeOciReset));
        m_call_count = reinterpret_cast<FnFakeOciCallCount*>(m_library.GetSymbol(kFakeOciCallCount));
        m_argument = reinterpret_cast<FnFakeOciArgument*>(m_library.GetSymbol(kFakeOciArgument));
        m_set_status = reinterpret_cast<FnFakeOciSetStatus*>(m_library.GetSymbol(kFakeOciSetStatus));
        m_set_delay = reinterpret_cast<FnFakeOciSetEnvCreateDelay*>(m_library.GetSymbol(kFakeOciSetEnvCreateDelay));
        if (m_reset != nullptr) {
            m_reset();
        }
    }
    // Clears the counters and scripted statuses while the library is still open; m_library is
    // destroyed only after this body has run.
    ~SFakeOci() {
        if (m_reset != nullptr) {
            m_reset();
        }
    }

    // The methods below call their pointers unchecked, so a test has to assert this before using
    // any of them.
    bool IsReady() const {
        return m_reset != nullptr && m_call_count != nullptr && m_argument != nullptr && m_set_status != nullptr &&
               m_set_delay != nullptr;
    }
    CString Home() const {
        return CStringFromUtf8(m_folder);
    }
    int Calls(const char* entry) const {
        return m_call_count(entry);
    }
    // The index counts only the arguments the fake records, not the positions in the C signature;
    // the OCIStmtFetch check below shows the difference.
    long long Argument(const char* entry, int index) const {
        return m_argument(entry, index);
    }
    void SetStatus(const char* entry, int status) const {
        m_set_status(entry, status);
    }
    void SetEnvCreateDelay(int milliseconds) const {
        m_set_delay(milliseconds);
    }

private:
    std::string m_folder;
    // Holding the library open keeps the counters readable after a COracleEnv has been destroyed,
    // and keeps the function pointers below valid.
    KDynamicLibrary m_library;
    FnFakeOciReset* m_reset = nullptr;
    FnFakeOciCallCount* m_call_count = nullptr;
    FnFakeOciArgument* m_argument = nullptr;
    FnFakeOciSetStatus* m_set_status = nullptr;
    FnFakeOciSetEnvCreateDelay* m_set_delay = nullptr;
};

// Compares only the start of each entry, because the log lines continue with a path that depends
// on the machine.
int CountLinesStartingWith(const SLogRecorder& log, std::u16string_view prefix) {
    int count = 0;
    for (const SLogRecorder::SEntry& entry : log.Entries()) {
        count += std::u16string_view(entry.text).starts_with(prefix) ? 1 : 0;
    }
    return count;
}

TEST(OracleEnvTest, LoadsTheClientFromTheHomeOnceAndResolvesItsEntryPoints) {
    SFakeOci fake(TW_FAKE_OCI_COMMON);
    ASSERT_TRUE(fake.IsReady());
    // Created before the first Load so that it sees every line the loading writes.
    SLogRecorder log;
    COracleEnv env;
    env.SetHome(fake.Home());

    ASSERT_TRUE(env.Load()) << Utf16ToUtf8(env.GetLoadFailure().View());
    // The second call succeeds without loading again, which the single log line below confirms.
    EXPECT_TRUE(env.Load());
    EXPECT_EQ(1, CountLinesStartingWith(log, u"Loaded Driver dll: "));
    EXPECT_EQ(CString(u"libclntsh.so"), COracleEnv::GetClientLibraryName());
    EXPECT_TRUE(env.GetModulePath().View().ends_with(u"/libclntsh.so"));
    EXPECT_TRUE(env.GetLoadFailure().IsEmpty());

    const SOciEntryPoints& api = env.Api();
    EXPECT_NE(nullptr, api.OCIEnvNlsCreate);
    EXPECT_NE(nullptr, api.OCIStmtExecute);
    EXPECT_NE(nullptr, api.OCIDefineByPos);
    EXPECT_NE(nullptr, api.OCIDateTimeGetTime);
    // The common client: OCIEnvCreate, but neither OCIStmtFetch2 nor XML.
    EXPECT_TRUE(env.HasEnvCreate());
    EXPECT_FALSE(env.HasStmtFetch2());
    EXPECT_FALSE(env.HasXmlSupport());

    // The pointers reach the library itself.
    EXPECT_EQ(oci::OCI_ERROR, api.OCIStmtFetch(nullptr, nullptr, 1, 2, 0));
    EXPECT_EQ(1, fake.Calls("OCIStmtFetch"));
    // The call passes two null handles, then 1, 2 and 0. Index 1 gives 2, so the fake counts from
    // the row count and leaves the handles out.
    EXPECT_EQ(2, fake.Argument("OCIStmtFetch", 1));
}

TEST(OracleEnvTest, OptionalEntryPointsFollowWhatTheClientExports) {
    {
        SFakeOci fake(TW_FAKE_OCI_XML);
        ASSERT_TRUE(fake.IsReady());
        COracleEnv env;
        // Within each block the environment object is declared after the fake and so destroyed
        // before it; the fake's reset comes last and the next variant starts from zero.
        env.SetHome(fake.Home());
        ASSERT_TRUE(env.Load());
        EXPECT_TRUE(env.HasEnvCreate());
        EXPECT_TRUE(env.HasStmtFetch2());
        ASSERT_TRUE(env.HasXmlSupport());
        // Starts at 0, so the 1 checked below can only have been written by the library's own
        // function.
        int error = 0;
        env.Api().XmlSaveDom(nullptr, &error, nullptr, static_cast<const char*>(nullptr));
        EXPECT_EQ(1, error);
        EXPECT_EQ(1, fake.Calls("XmlSaveDom"));
    }
    {
        // An old client: no OCIEnvCreate, and a serialiser without the calls
        // that make and free its context is no XML support.
        SFakeOci fake(TW_FAKE_OCI_OLD);
        ASSERT_TRUE(fake.IsReady());
        COracleEnv env;
        env.SetHome(fake.Home());
        ASSERT_TRUE(env.Load());
        EXPECT_FALSE(env.HasEnvCreate());
        EXPECT_FALSE(env.HasStmtFetch2());
        EXPECT_FALSE(env.HasXmlSupport());
        // XML support is all or nothing: the pointer stays null although this client exports the
        // serialiser, so no caller can reach half of the interface.
        EXPECT_EQ(nullptr, env.Api().XmlSaveDom);
    }
}

TEST(OracleEnvTest, MissingLibraryFailsWithTextNamingTheFileAndTheHome) {
    STempFolder folder("tw_oracle_env_");
    ASSERT_FALSE(folder.Root().empty());
    // A home nobody would type, to show the text carries it whole.
    const std::string home = folder.Native("Öra'cle home");
    // The folder exists but is empty, so the failure comes from the missing library and not from a
    // missing home.
    std::filesystem::create_directory(home);
    SLogRecorder log;
    COracleEnv env;
    env.SetHome(CStringFromUtf8(home));

    EXPECT_FALSE(env.Load());
    const std::u16string failure = env.GetLoadFailure().ToStdString();
    const std::u16string expected_start =
        u"Failed to load x86 Oracle Client library (libclntsh.so)\r\nfrom: " + Utf8ToUtf16(home) + u"\r\n";
    EXPECT_TRUE(failure.starts_with(expected_start)) << Utf16ToUtf8(failure);
    // The loader's own reason follows.
    EXPECT_NE(std::u16string::npos, failure.find(u"libclntsh.so", expected_start.size())) << Utf16ToUtf8(failure);
    // The expected text stops before the loader's own reason, which differs between systems.
    EXPECT_EQ(3, log.LevelOf(u"Unable to Load driver dll: " + Utf8ToUtf16(home) + u"/libclntsh.so with error: "));
    // After a failed load, asking for the environment gives null instead of calling through an
    // empty table.
    EXPECT_EQ(nullptr, env.GetEnvironment());
    EXPECT_EQ(nullptr, env.Api().OCIHandleAlloc);

    // The user fixes the home setting: the next connect loads.
    SFakeOci fake(TW_FAKE_OCI_COMMON);
    ASSERT_TRUE(fake.IsReady());
    // The same object is used again: a failed load is not remembered as final, and a later success
    // clears the failure text.
    env.SetHome(fake.Home());
    EXPECT_TRUE(env.Load());
    EXPECT_TRUE(env.GetLoadFailure().IsEmpty());
}

TEST(OracleEnvTest, MissingLibraryWithoutHomeNamesTheSearchPath) {
    // With a real client on the search path Load would succeed, and there would be no failure text
    // to check.
    if (!FindLibraryFile(u"libclntsh.so").IsEmpty()) {
        GTEST_SKIP() << "a client library is installed on the search path";
    }
    COracleEnv env;
    EXPECT_FALSE(env.Load());
    // No home was set, so the text names PATH where the home would otherwise stand.
    EXPECT_TRUE(env.GetLoadFailure().View().starts_with(
        u"Failed to load x86 Oracle Client library (libclntsh.so)\r\nfrom: PATH\r\n"))
        << Utf16ToUtf8(env.GetLoadFailure().View());
}

TEST(OracleEnvTest, MissingRequiredEntryPointsAreNamedAndNothingIsKept) {
    SFakeOci fake(TW_FAKE_OCI_MISSING);
    ASSERT_TRUE(fake.IsReady());
    SLogRecorder log;
    COracleEnv env;
    env.SetHome(fake.Home());

    EXPECT_FALSE(env.Load());
    const CString path = fake.Home() + u"/libclntsh.so";
    // Both missing names appear in one message, so the check goes on past the first gap and
    // collects them all.
    EXPECT_EQ(CString(u"Dynamic linking failed for function: OCIStmtExecute, OCIDefineByPos (") + path + u")",
              env.GetLoadFailure());
    EXPECT_EQ(3, log.LevelOf(u"Dynamic linking failed for function: "));
    EXPECT_FALSE(env.IsLoaded());
    // OCIHandleAlloc is not among the missing names, yet its pointer is null too: one gap empties
    // the whole table, so no partly filled one can be used.
    EXPECT_EQ(nullptr, env.Api().OCIHandleAlloc);
    EXPECT_EQ(nullptr, env.GetEnvironment());
    // GetEnvironment must not have reached the library, even though this entry point is not
    // reported missing.
    EXPECT_EQ(0, fake.Calls("OCIEnvNlsCreate"));
    // Asked again, it says the same and still does not end the process.
    EXPECT_FALSE(env.Load());
    EXPECT_TRUE(env.GetLoadFailure().View().starts_with(u"Dynamic linking failed for function: OCIStmtExecute"));
}

TEST(OracleEnvTest, EnvironmentIsThreadedUtf16AndMadeOnce) {
    SFakeOci fake(TW_FAKE_OCI_COMMON);
    ASSERT_TRUE(fake.IsReady());
    COracleEnv env;
    env.SetHome(fake.Home());
    EXPECT_EQ(nullptr, env.GetEnvironment()) << "no environment before the library loads";
    ASSERT_TRUE(env.Load());

    oci::OCIEnv* handle = env.GetEnvironment();
    ASSERT_NE(nullptr, handle);
    // Later calls return the stored handle, so every connection of this object works in the same
    // environment.
    EXPECT_EQ(handle, env.GetEnvironment());
    EXPECT_EQ(1, fake.Calls("OCIEnvNlsCreate"));
    // The client exports OCIEnvCreate as well, but its presence does not make it the way the
    // environment is created.
    EXPECT_EQ(0, fake.Calls("OCIEnvCreate"));
    // Arguments: mode, extra memory, charset, national charset, context and
    // the three memory callbacks.
    const long long expected[] = {oci::OCI_THREADED | oci::OCI_OBJECT, 0, 1000, 1000, 0, 0, 0, 0};
    // The trace adds the index to a failure message, which otherwise would not tell which of the
    // eight arguments differed.
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(expected[index], fake.Argument("OCIEnvNlsCreate", index));
    }
}

TEST(OracleEnvTest, FailedEnvironmentGivesNullItsTextAndIsTriedAgain) {
    SFakeOci fake(TW_FAKE_OCI_COMMON);
    ASSERT_TRUE(fake.IsReady());
    SLogRecorder log;
    COracleEnv env;
    env.SetHome(fake.Home());
    ASSERT_TRUE(env.Load());

    fake.SetStatus("OCIEnvNlsCreate", oci::OCI_ERROR);
    EXPECT_EQ(nullptr, env.GetEnvironment());
    // The text is fixed and read without an object; the status that caused the failure goes to the
    // log only.
    EXPECT_EQ(CString(u"Failed to initialize Oracle Client Library (libclntsh.so)"),
              COracleEnv::GetEnvironmentFailure());
    EXPECT_EQ(3, log.LevelOf(u"OCIEnvNlsCreate failed with status -1"));
    // Success with information is no environment either.
    fake.SetStatus("OCIEnvNlsCreate", oci::OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(nullptr, env.GetEnvironment());

    fake.SetStatus("OCIEnvNlsCreate", oci::OCI_SUCCESS);
    EXPECT_NE(nullptr, env.GetEnvironment());
    // One call each for the error, the success with information and the success: a failure is not
    // cached, so the next request tries again.
    EXPECT_EQ(3, fake.Calls("OCIEnvNlsCreate"));
}

TEST(OracleEnvTest, ExitFreesTheEnvironmentAndTerminatesOnlyClientsWithEnvCreate) {
    // One client variant with the number of calls its exit sequence should make.
    struct SExitCase {
        const char* name;
        const char* folder;
        bool make_environment;
        int expected_frees;
        int expected_terminates;
    };
    // The first and last rows use the same client and differ only in whether an environment was
    // made, so OCITerminate needs both an existing environment and a client with OCIEnvCreate.
    const SExitCase kCases[] = {
        {"common_client", TW_FAKE_OCI_COMMON, true, 1, 1},
        {"old_client_without_env_create", TW_FAKE_OCI_OLD, true, 1, 0},
        {"no_environment_made", TW_FAKE_OCI_COMMON, false, 0, 0},
    };
    for (const SExitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SFakeOci fake(c.folder);
        ASSERT_TRUE(fake.IsReady());
        {
            // Destroyed at the end of the inner block, so the exit sequence has run before the
            // counts are read, while the fake still keeps the library open.
            auto env = std::make_unique<COracleEnv>();
            env->SetHome(fake.Home());
            ASSERT_TRUE(env->Load());
            if (c.make_environment) {
                ASSERT_NE(nullptr, env->GetEnvironment());
            }
        }
        EXPECT_EQ(c.expected_frees, fake.Calls("OCIHandleFree"));
        // Without a free there is no recorded argument to compare, so the details are checked only
        // where a call is expected.
        if (c.expected_frees > 0) {
            EXPECT_EQ(oci::OCI_HTYPE_ENV, fake.Argument("OCIHandleFree", 0));
            EXPECT_EQ(1, fake.Argument("OCIHandleFree", 1)) << "the handle freed is the environment made";
        }
        EXPECT_EQ(c.expected_terminates, fake.Calls("OCITerminate"));
        if (c.expected_terminates > 0) {
            EXPECT_EQ(0, fake.Argument("OCITerminate", 0));
        }
    }
}

// Connections open on their own worker threads; those that arrive together
// must share one load and one environment. The fake holds each environment
// creation open for a while so that unguarded callers would overlap in it.
TEST(OracleEnvTest, ConnectionsOpeningTogetherShareOneLoadAndOneEnvironment) {
    constexpr int kThreads = 8;
    SFakeOci fake(TW_FAKE_OCI_COMMON);
    ASSERT_TRUE(fake.IsReady());
    fake.SetEnvCreateDelay(20);
    SLogRecorder log;
    COracleEnv env;
    env.SetHome(fake.Home());

    // Holds each thread until all eight have arrived, so that their Load calls start as close
    // together as possible.
    std::latch start(kThreads);
    // Sized in advance so that each thread writes only its own element; no lock is needed, and the
    // main thread reads them after the joins.
    std::vector<oci::OCIEnv*> handles(kThreads, nullptr);
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int thread_idx = 0; thread_idx < kThreads; ++thread_idx) {
        // The index is captured by value because the loop goes on changing it; everything else is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, thread_idx] {
            start.arrive_and_wait();
            if (env.Load()) {
                ++loaded;
                handles[thread_idx] = env.GetEnvironment();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(kThreads, loaded.load());
    EXPECT_EQ(1, CountLinesStartingWith(log, u"Loaded Driver dll: "));
    EXPECT_EQ(1, fake.Calls("OCIEnvNlsCreate"));
    // Checked first because eight null handles would also be equal to one another.
    ASSERT_NE(nullptr, handles[0]);
    for (int thread_idx = 1; thread_idx < kThreads; ++thread_idx) {
        EXPECT_EQ(handles[0], handles[thread_idx]) << "thread " << thread_idx;
    }
}

} // namespace
