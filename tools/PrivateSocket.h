#pragma once

// A listening Unix socket in a folder of this user alone (mode 0700, made
// under TMPDIR or /tmp), for one connection from a program that a child
// starts: zevra-solve waits there for rank 0 of its MUMPS worker. Only this
// user can reach it, nothing travels through a launcher's own forwarding of
// input and output, and the folder goes when the object does.

#include "ChildProcess.h"

#include <string>

class PrivateSocket {
public:
    PrivateSocket() = default;
    ~PrivateSocket();
    PrivateSocket(const PrivateSocket&) = delete;
    PrivateSocket& operator=(const PrivateSocket&) = delete;

    // Makes the folder and starts listening. False, with one line in
    // `error`, when it cannot.
    bool Open(std::string& error);
    const std::string& Path() const { return path_; }
    // Waits for the connection, looking every tenth of a second whether
    // `child` still runs. The connected descriptor (this object closes it),
    // or -1 with one line in `error` when the child ended first.
    int Accept(ChildProcess& child, std::string& error);

private:
    std::string folder_;
    std::string path_;
    int listener_ = -1;
    int connection_ = -1;
};
