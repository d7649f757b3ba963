#pragma once
// KException: the program's own exception for errors in data formats and data
// structures (malformed XML, a bad node index, a formula error, an exhausted
// buffer). Thrown and caught by value; the message is meant for the user.
// Copies share the message text (CString is copy-on-write), so throwing and
// copying never allocate beyond the first construction.

#include <cstdint>
#include <utility>

#include "platform/core/c_string.h"

class KException {
public:
    KException() = default;
    explicit KException(CString text) : message(std::move(text)) {
    }
    KException(std::int32_t error_code, CString text) : message(std::move(text)), code(error_code) {
    }

    CString message;
    std::int32_t code = 0; // 0 unless the thrower sets one (the formula compiler does)
};
