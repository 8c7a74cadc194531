#pragma once

// A program started in the background with nothing on its standard input
// and its standard output sent to our standard error, so that whatever it
// prints reaches the user without mixing into a report on our standard
// output. Used to start mpirun for zevra-solve --engine mumps.

#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is told to stop (SIGTERM) and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (a path) with `arguments` and `environment`
    // ("NAME=value" each). False, with one line in `error`, when it cannot
    // be started.
    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               std::string& error);
    // Whether it has not ended yet; looks without waiting.
    bool Running();
    // Waits for it to end. Its exit status, or 128 plus the signal that
    // ended it; -1 when it was never started.
    int Wait();

private:
    // Records how it ended, from waitpid's status when it was reaped.
    void Ended(bool reaped, int status);

    pid_t pid_ = -1;
    int exitStatus_ = -1;
};
