// Fuzz target of the tnsnames.ora reader: any bytes, in any encoding the
// file reader detects, are read without a fault, and what comes back keeps
// the reader's promises:
//   - every alias is a non-empty name without parentheses or commas (an
//     entry naming several aliases gives one entry each);
//   - every description holds the ':' and ", " it is built with;
//   - an entry that is complete before the damage comes out whole: the
//     input read after a well-formed entry gives that entry first.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbaccess/oracle/tns_names.h"
#include "platform/core/text_convert.h"

namespace {

constexpr char kGoodEntry[] = "GOOD = (DESCRIPTION = (ADDRESS = (HOST = h)(PORT = 1))\n"
                              "  (CONNECT_DATA = (SERVICE_NAME = s)))\n";

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "tns_names_fuzzer: %s\n", what);
    std::abort();
}

std::vector<SDataSourceEntry> ReadAs(const std::string& bytes) {
    static const int fd = memfd_create("tns_names_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        Stop("cannot prepare the input file");
    }
    static const CString path = CStringFromUtf8("/proc/self/fd/" + std::to_string(fd));
    std::vector<SDataSourceEntry> entries;
    CString text;
    if (!LoadTnsNamesFile(path, entries, text)) {
        Stop("a readable file failed to load");
    }
    for (const SDataSourceEntry& entry : entries) {
        if (entry.name.IsEmpty() || entry.name.FindOneOf(u"(),") >= 0) {
            Stop("an alias that is no name");
        }
        if (entry.description.Find(u':') < 0 || entry.description.Find(u", ") < 0) {
            Stop("a description without its separators");
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAs(bytes);
    // Behind a signature-less ASCII entry the damage may still switch the
    // detected encoding; a UTF-8 signature fixes it, so the entry's bytes
    // mean the same whatever follows.
    const std::vector<SDataSourceEntry> entries = ReadAs("\xEF\xBB\xBF" + std::string(kGoodEntry) + bytes);
    if (entries.empty() || entries.front().name != CString(u"GOOD") ||
        entries.front().description != CString(u"h:1, s")) {
        Stop("the entry before the damage was lost");
    }
    return 0;
}
