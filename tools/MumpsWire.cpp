/*
 * Moves a block of known size through a file descriptor by calling read or write until no bytes
 * remain. After false, part of the block may already have gone through, so the stream cannot be
 * picked up again at a known place.
 */
#include "MumpsWire.h"

#include <cerrno>

#include <unistd.h>

bool ReadExactly(int fd, void* data, std::size_t bytes)
{
    char* at = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t got = read(fd, at, bytes);
        // errno counts only after a negative result; a successful call may leave an old EINTR
        // there.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        at += got;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteExactly(int fd, const void* data, std::size_t bytes)
{
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t put = write(fd, at, bytes);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        at += put;
        bytes -= static_cast<std::size_t>(put);
    }
    return true;
}
