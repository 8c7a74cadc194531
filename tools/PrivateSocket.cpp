/*
 * Sets up a meeting point for one peer process and takes its connection. Open makes a fresh folder
 * and a listener on a socket inside it; Accept polls that listener, so Open must have succeeded
 * first. What Open makes goes into the members as it goes along, which lets the destructor clear
 * up after an Open that stopped halfway.
 */
#include "PrivateSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

PrivateSocket::~PrivateSocket()
{
    for (int fd : {connection_, listener_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    // The socket file goes before the folder, because rmdir removes only an empty one.
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
    if (!folder_.empty()) {
        rmdir(folder_.c_str());
    }
}

bool PrivateSocket::Open(std::string& error)
{
    sockaddr_un address{};
    const char* tmp = std::getenv("TMPDIR");
    for (const std::string& base : {std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"), std::string("/tmp")}) {
        // The socket's path must fit sun_path: a long TMPDIR gives way to /tmp.
        if (base.size() + sizeof("/zevra-mumps-XXXXXX/socket") <= sizeof address.sun_path) {
            std::string folder = base + "/zevra-mumps-XXXXXX";
            // mkdtemp replaces the six X in place, so the string must be writable and holds the
            // real name afterwards.
            if (mkdtemp(folder.data()) != nullptr) {
                folder_ = folder;
                break;
            }
        }
    }
    if (folder_.empty()) {
        error = std::string("cannot make a private folder under TMPDIR or /tmp: ") + std::strerror(errno);
        return false;
    }
    path_ = folder_ + "/socket";
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    address.sun_family = AF_UNIX;
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0) {
        error = "cannot listen on " + path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int PrivateSocket::Accept(ChildProcess& child, std::string& error)
{
    pollfd waiting{listener_, POLLIN, 0};
    for (;;) {
        const int ready = poll(&waiting, 1, 100);
        if (ready > 0) {
            connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection_ >= 0) {
                return connection_;
            }
        }
        if (ready < 0 && errno != EINTR) {
            error = std::string("cannot wait for a connection: ") + std::strerror(errno);
            return -1;
        }
        // Reached after a timeout, an interrupted poll or a failed accept4; while the child runs,
        // the loop polls again.
        if (!child.Running()) {
            error = "no connection from rank 0";
            return -1;
        }
    }
}
