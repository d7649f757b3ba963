#pragma once
// Reading a whole outside file (settings, language text, a driver manager's
// INI file) into memory with a limit that holds while reading. The size a
// file's status gives is no bound: a link to a device or to a file of /proc
// reads as an empty regular file and may never end, and a file may grow
// while it is read.

#include <atomic>
#include <cstdint>
#include <string>

// Reads from `fd` (its current position on) to the end into `bytes`. False
// with `error_number` set to errno's reason when a read fails, or to EFBIG
// once more than `max_bytes` were read; `bytes` then holds what was read.
// The descriptor stays open.
bool ReadToEndBounded(int fd, std::int64_t max_bytes, std::string& bytes, int& error_number);

// Opens `path` (UTF-8) without waiting on it (a FIFO would wait for a
// writer), takes it only when it is a regular file, and reads it as
// ReadToEndBounded does. False with `error_number` set: errno's reason of
// the open, EINVAL for a file that is not a regular one, EISDIR for a
// folder, EFBIG past the limit.
bool ReadFileBounded(const std::string& path, std::int64_t max_bytes, std::string& bytes, int& error_number);

// How often a read of a silent pipe looks at its stop flag.
inline constexpr int kBoundedReadStopCheckMs = 100;

// ReadFileBounded for a reader off the window thread whose asker can tell it
// to give up: there a pipe (FIFO) in the file's place is a legitimate slow
// source, taken too and read as its writer writes until the writer closes it,
// within the same limit. `stop` is looked at between reads, and at least every
// kBoundedReadStopCheckMs while a pipe is silent; once it is set the read
// ends, false with ECANCELED. Devices and sockets give EINVAL, the rest as
// ReadFileBounded.
bool ReadFileOrPipeBounded(const std::string& path, std::int64_t max_bytes, const std::atomic<bool>& stop,
                           std::string& bytes, int& error_number);
