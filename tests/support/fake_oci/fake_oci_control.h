#pragma once
// The test-side controls of the fake Oracle client library (fake_oci.cpp).
// The fake is loaded by the code under test like a real client; a test opens
// the same file a second time (the loader hands back the same library, so
// the same state) and reaches these functions by name:
//
//   KDynamicLibrary fake;
//   fake.Open(path);
//   auto* calls = reinterpret_cast<FnFakeOciCallCount*>(fake.GetSymbol(kFakeOciCallCount));
//
// Entry points are named by their OCI name ("OCIEnvNlsCreate").

// Forgets every count, recorded argument and scripted status.
using FnFakeOciReset = void();
// How many times the entry point was called since the last reset.
using FnFakeOciCallCount = int(const char* entry);
// Integer argument `index` (from 0, as listed in the entry's comment in
// fake_oci.cpp) of the entry point's last call; -1 when it was not called.
using FnFakeOciArgument = long long(const char* entry, int index);
// The status the entry point returns from now on (the default is 0 for
// OCIEnvNlsCreate, OCIEnvCreate, OCIHandleFree and OCITerminate, and -1,
// OCI_ERROR, for every call the fake does not act out).
using FnFakeOciSetStatus = void(const char* entry, int status);
// Makes every later OCIEnvNlsCreate call take at least this long, so that
// threads that reach it together really do overlap inside it.
using FnFakeOciSetEnvCreateDelay = void(int milliseconds);

inline constexpr const char* kFakeOciReset = "FakeOciReset";
inline constexpr const char* kFakeOciCallCount = "FakeOciCallCount";
inline constexpr const char* kFakeOciArgument = "FakeOciArgument";
inline constexpr const char* kFakeOciSetStatus = "FakeOciSetStatus";
inline constexpr const char* kFakeOciSetEnvCreateDelay = "FakeOciSetEnvCreateDelay";
