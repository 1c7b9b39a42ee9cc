// The files a run writes for its user (the record of the input, the speaker
// as WAV, snapshots of the screen, the screen on standard output): opened
// without ever blocking, written whole or not at all, and a failure named.
#pragma once

#include <cstddef>
#include <string>

namespace quillon::frontends {

// Opens path to write, created (mode 0666 less the umask) or truncated,
// O_APPEND with append. The open never blocks: a FIFO with no reader fails
// at once (ENXIO). Writes then wait for a slow reader, as any writer's do.
// -1 with errno set when it cannot.
int OpenOutput(const std::string& path, bool append = false);

// Writes all of data, again after EINTR and short writes. A closed pipe is
// EPIPE, never the death of the process by SIGPIPE (a SIGPIPE sent by kill
// still arrives). false with errno set (ENOSPC for a write that took
// nothing).
bool WriteAll(int fd, const void* data, std::size_t size);

// The reason for the message about the output at path: the system's text,
// and for a FIFO that nobody reads, that.
std::string OutputReason(const std::string& path, int error);

}  // namespace quillon::frontends
