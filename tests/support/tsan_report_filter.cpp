// Linked into every test binary and the program of a TW_SANITIZE=thread build:
// decides which of the thread sanitizer's reports to print.
//
// Qt and GLib are not built for the detector. Of their code it sees only their
// calls into the C library (malloc, free, memcpy, memset), and those they order
// with locks and atomics of their own, built on futexes it does not see: a
// block Qt allocates on one thread and frees on another (an event, a pooled
// thread's runnable, a painter's buffer, GLib's slices) reads as a race.
//
// What the detector keeps of a stack is, for every function built for it
// (our code), the place it was called from, and on top the one frame that
// called into the C library: of a call through Qt, only the innermost Qt
// frame, and below it where our code was called from. Which Qt function our
// code called is not kept; nor, optimised, any frame of ours at all when our
// functions are folded into the one that the C++ runtime (a std::thread's
// start) or the C library (main) called: then the frame below Qt's is the
// runtime's. Two things are kept: whether the thread is one of Qt's own (a
// pooled thread, a QThread's event loop, a file dialog's gatherer: no frame
// below Qt's, since none of our functions runs there), and whether the
// Qt frame on top lies in a function Qt exports (QByteArray::fill, QString's
// and QArrayData's allocation: its public code, run on data our code handed
// it) or in Qt's internals (its event queue, its threads' data), which our
// frame below only ran: every window thread stack runs down into our main, a
// test's wait or a dialog's exec, and every worker's post of an event into
// our thread function.
//
// So a data race is dropped only when both accesses were made by Qt or GLib
// (the first frame past the C library and the detector is theirs) and either
// one of them was made on a thread of Qt's own, or neither was made by their
// exported code called from ours: Qt's own hand-over, to a thread of its own
// or through its internals. Two of our threads writing one QByteArray are
// printed, though Qt's code is on top of both. Where one access is our own
// code's, the report stays too: our thread writing a buffer while Qt copies
// it on another is a race in our code, and the suppression file's
// `called_from_lib` entries, which dropped every C library call Qt made, hid
// exactly that. Where our threads hand data over through Qt (posted events,
// a local event loop's quit), the code tells the detector itself
// (platform/gui/race_detector_hand_over.h). The price: our thread writing a
// block through Qt while a thread of Qt's own touches it goes unprinted, and
// so does a race of two of our threads that both reach the block through
// Qt's internals only.
//
// An access whose frame lies in no loaded object keeps the report, and so does
// one whose stack could not be restored, unless the other access, made on a
// thread of Qt's own or in Qt's internals, is Qt or GLib freeing the block, or
// Qt's or GLib's access to a block of Qt's containers. The detector restores
// the earlier access's stack from a per-thread history; __tsan_default_options
// makes that history the longest it can be (TSAN_OPTIONS still overrides it),
// and still the window thread runs through so much of Qt between handing a
// runnable to one of Qt's pooled threads (QPainter's image conversion) and that
// thread's delete of it that the earlier stack is lost. So it is when a file
// dialog's gatherer thread copies a block of a Qt container that the window
// thread filled long before and Qt handed over under its own mutex. A
// container's block is told by its allocation stack, which the detector keeps
// for as long as the block lives: past the allocator, it starts in Qt's
// QArrayData. The price: our write, so long ago that its stack is lost, racing
// with such a free or copy, goes unprinted.
//
// The detector calls __tsan::OnReport (a weak default in its runtime) for each
// report with whether its suppression file matched; returning true drops it.
// The report is read through the runtime's debugging interface, which no
// installed header declares: the declarations below are its documented ones.
// Everything here runs inside the detector's report, under its locks, so it is
// not instrumented itself and calls nothing but dladdr and dladdr1.

#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <link.h>

#include <cstdint>

namespace __tsan {
struct ReportDesc;
bool OnReport(const ReportDesc* report, bool suppressed);
} // namespace __tsan

extern "C" {
const char* __tsan_default_options();
void* __tsan_get_current_report();
int __tsan_get_report_data(void* report, const char** description, int* count, int* stack_count, int* mop_count,
                           int* loc_count, int* mutex_count, int* thread_count, int* unique_tid_count,
                           void** sleep_trace, uintptr_t trace_size);
int __tsan_get_report_mop(void* report, uintptr_t idx, int* tid, void** addr, int* size, int* write, int* atomic,
                          void** trace, uintptr_t trace_size);
int __tsan_get_report_loc(void* report, uintptr_t idx, const char** type, void** addr, uintptr_t* start,
                          uintptr_t* size, int* tid, int* fd, int* suppressable, void** trace, uintptr_t trace_size);
}

#define TW_NOT_INSTRUMENTED __attribute__((no_sanitize_thread, noinline))

namespace {

// How deep an access's stack is read: the first frame past the detector's and
// the C library's decides who made it, and the whole stack whether our code
// is anywhere in it. No stack the detector keeps is deeper.
constexpr uintptr_t kFramesRead = 256;

enum class EFrameOwner { Runtime, QtOrGlib, Other };

// Who made an access: our code; Qt or GLib called by our code, in a function
// they export (a container's method, say) or in their internals (the event
// queue); Qt or GLib on a thread of their own, with no frame of ours; or no
// one can say, its stack being lost.
enum class EAccessMaker { Ours, QtOrGlibExportedForUs, QtOrGlibInternalForUs, QtOrGlibAlone, Unknown };

struct SAccess {
    EAccessMaker maker = EAccessMaker::Ours;
    bool release = false; // Qt or GLib freed the block
};

TW_NOT_INSTRUMENTED bool StartsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

TW_NOT_INSTRUMENTED bool Equals(const char* text, const char* other) {
    while (*text != '\0' && *text == *other) {
        ++text;
        ++other;
    }
    return *text == *other;
}

TW_NOT_INSTRUMENTED bool Contains(const char* text, const char* part) {
    for (; *text != '\0'; ++text) {
        if (StartsWith(text, part)) {
            return true;
        }
    }
    return false;
}

TW_NOT_INSTRUMENTED const char* BaseName(const char* path) {
    const char* base = path;
    for (; *path != '\0'; ++path) {
        if (*path == '/') {
            base = path + 1;
        }
    }
    return base;
}

// The detector's interceptors and the C and C++ runtimes: the frames between an
// access and the code that asked for it.
TW_NOT_INSTRUMENTED bool IsRuntime(const char* base) {
    static const char* const kRuntimes[] = {"libtsan.so", "libc.so",      "libm.so",
                                            "ld-linux",   "libstdc++.so", "libgcc_s.so"};
    for (const char* runtime : kRuntimes) {
        if (StartsWith(base, runtime)) {
            return true;
        }
    }
    return false;
}

TW_NOT_INSTRUMENTED bool IsQtOrGlib(const char* path) {
    const char* base = BaseName(path);
    return StartsWith(base, "libQt6") || StartsWith(base, "libglib-2.0.so") || Contains(path, "/qt6/plugins/");
}

TW_NOT_INSTRUMENTED EFrameOwner OwnerOf(void* pc) {
    Dl_info info{};
    if (dladdr(pc, &info) == 0 || info.dli_fname == nullptr) {
        return EFrameOwner::Other;
    }
    if (IsRuntime(BaseName(info.dli_fname))) {
        return EFrameOwner::Runtime;
    }
    return IsQtOrGlib(info.dli_fname) ? EFrameOwner::QtOrGlib : EFrameOwner::Other;
}

// The free and operator delete of the detector's interceptors.
TW_NOT_INSTRUMENTED bool IsRelease(void* pc) {
    Dl_info info{};
    if (dladdr(pc, &info) == 0 || info.dli_sname == nullptr) {
        return false;
    }
    return Equals(info.dli_sname, "free") || StartsWith(info.dli_sname, "_ZdlPv") ||
           StartsWith(info.dli_sname, "_ZdaPv");
}

// The pc lies inside a function its library exports (dladdr alone names the
// nearest exported symbol before any pc, also one inside an internal
// function: the symbol's size tells).
TW_NOT_INSTRUMENTED bool IsInExportedFunction(void* pc) {
    Dl_info info{};
    void* entry = nullptr;
    if (dladdr1(pc, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr || info.dli_saddr == nullptr) {
        return false;
    }
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const auto offset = reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(info.dli_saddr);
    return offset < symbol->st_size;
}

TW_NOT_INSTRUMENTED SAccess MakerOf(void* report, uintptr_t mop_idx) {
    int tid = 0;
    void* addr = nullptr;
    int size = 0;
    int write = 0;
    int atomic = 0;
    void* trace[kFramesRead] = {};
    if (__tsan_get_report_mop(report, mop_idx, &tid, &addr, &size, &write, &atomic, trace, kFramesRead) == 0) {
        return {};
    }
    if (trace[0] == nullptr) {
        return {EAccessMaker::Unknown};
    }
    void* qt_or_glib_on_top = nullptr;
    for (void* pc : trace) {
        if (pc == nullptr) {
            break;
        }
        if (qt_or_glib_on_top != nullptr) {
            // A frame below Qt's: the place a function built for the detector
            // was called from, whoever owns that place (Qt's pool running our
            // runnable, the C++ runtime starting our std::thread, the C
            // library calling our main). Optimised, our functions are folded
            // into the one the runtime called, and that call is all that is
            // left of them; still our code was on the stack.
            return {IsInExportedFunction(qt_or_glib_on_top) ? EAccessMaker::QtOrGlibExportedForUs
                                                            : EAccessMaker::QtOrGlibInternalForUs,
                    IsRelease(trace[0])};
        }
        const EFrameOwner owner = OwnerOf(pc);
        if (owner == EFrameOwner::Runtime) {
            continue;
        }
        if (owner == EFrameOwner::Other) {
            return {};
        }
        qt_or_glib_on_top = pc;
    }
    if (qt_or_glib_on_top == nullptr) {
        return {};
    }
    return {EAccessMaker::QtOrGlibAlone, IsRelease(trace[0])};
}

// The allocation of Qt's containers' blocks (QArrayData::allocate and
// reallocateUnaligned), by its mangled name.
TW_NOT_INSTRUMENTED bool IsQtContainerAllocation(void* pc) {
    Dl_info info{};
    if (dladdr(pc, &info) == 0 || info.dli_fname == nullptr || info.dli_sname == nullptr) {
        return false;
    }
    return StartsWith(BaseName(info.dli_fname), "libQt6Core.so") && StartsWith(info.dli_sname, "_ZN10QArrayData");
}

// The raced-on block is a Qt container's: the first frame of its allocation
// stack past the detector's and the C library's is Qt's container code.
TW_NOT_INSTRUMENTED bool IsQtContainerBlock(void* report, int loc_count) {
    for (int loc_idx = 0; loc_idx < loc_count; ++loc_idx) {
        const char* type = nullptr;
        void* addr = nullptr;
        uintptr_t start = 0;
        uintptr_t size = 0;
        int tid = 0;
        int fd = 0;
        int suppressable = 0;
        void* trace[kFramesRead] = {};
        if (__tsan_get_report_loc(report, static_cast<uintptr_t>(loc_idx), &type, &addr, &start, &size, &tid, &fd,
                                  &suppressable, trace, kFramesRead) == 0 ||
            type == nullptr || !Equals(type, "heap")) {
            continue;
        }
        for (void* pc : trace) {
            if (pc == nullptr) {
                break;
            }
            if (OwnerOf(pc) != EFrameOwner::Runtime) {
                return IsQtContainerAllocation(pc);
            }
        }
    }
    return false;
}

// Only data races: the other kinds (an access to a block already freed, a lock
// misused, a thread left running) do not come from an order the detector
// misses, and stay whoever made them.
TW_NOT_INSTRUMENTED bool IsWhollyInsideQtOrGlib(void* report) {
    const char* description = nullptr;
    int count = 0;
    int stack_count = 0;
    int mop_count = 0;
    int loc_count = 0;
    int mutex_count = 0;
    int thread_count = 0;
    int unique_tid_count = 0;
    void* sleep_trace[1] = {};
    if (__tsan_get_report_data(report, &description, &count, &stack_count, &mop_count, &loc_count, &mutex_count,
                               &thread_count, &unique_tid_count, sleep_trace, 1) == 0) {
        return false;
    }
    if (description == nullptr || !Equals(description, "data-race") || mop_count < 2) {
        return false;
    }
    int unknown = 0;
    bool qt_alone = false;
    bool exported_for_us = false;
    bool release_by_qt = false;
    for (int mop_idx = 0; mop_idx < mop_count; ++mop_idx) {
        const SAccess access = MakerOf(report, static_cast<uintptr_t>(mop_idx));
        if (access.maker == EAccessMaker::Ours) {
            return false;
        }
        unknown += access.maker == EAccessMaker::Unknown ? 1 : 0;
        qt_alone = qt_alone || access.maker == EAccessMaker::QtOrGlibAlone;
        exported_for_us = exported_for_us || access.maker == EAccessMaker::QtOrGlibExportedForUs;
        release_by_qt = release_by_qt || access.release;
    }
    if (exported_for_us && !qt_alone) {
        return false;
    }
    if (unknown == 0) {
        return true;
    }
    return unknown < mop_count && (release_by_qt || IsQtContainerBlock(report, loc_count));
}

} // namespace

// The detector's flags before TSAN_OPTIONS, read once as it starts.
constexpr const char* kDefaultOptions = "history_size=7";

extern "C" TW_NOT_INSTRUMENTED const char* __tsan_default_options() {
    return kDefaultOptions;
}

TW_NOT_INSTRUMENTED bool __tsan::OnReport(const ReportDesc* /*report*/, bool suppressed) {
    if (suppressed) {
        return true;
    }
    void* report = __tsan_get_current_report();
    return report != nullptr && IsWhollyInsideQtOrGlib(report);
}

#endif
