// Compiles nothing of its own: the target it belongs to builds the
// precompiled header that the test binaries reuse (cmake/TarvonHelpers.cmake).
