/*
 * Starts a program with posix_spawn, polls or waits for it, and keeps its exit status. A positive
 * pid_ marks a child not yet reaped; Running and Wait both pass its end to Ended, which clears
 * pid_, so a later Wait returns the stored status at once.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::~ChildProcess()
{
    if (Running()) {
        kill(pid_, SIGTERM);
        Wait();
    }
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         std::string& error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Standard output itself is inherited, so both streams of the child go where the parent's
    // output goes.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // The caller may ignore SIGPIPE to see broken connections as errors;
    // the child starts with the default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers refer to the caller's strings, which must stay unchanged until the spawn
        // returns.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    // argv[0] is taken as a path without a PATH search, and arguments must not be empty. Errors
    // come back as the return value, not through errno.
    const int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        pid_ = -1;
        error = "cannot start " + arguments[0] + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

bool ChildProcess::Running()
{
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    // Zero means the child is still running; its pid means it was reaped by this call.
    if (ended == 0) {
        return true;
    }
    Ended(ended == pid_, status);
    return false;
}

int ChildProcess::Wait()
{
    if (pid_ > 0) {
        int status = 0;
        pid_t ended = -1;
        do {
            ended = waitpid(pid_, &status, 0);
        } while (ended < 0 && errno == EINTR);
        Ended(ended == pid_, status);
    }
    return exitStatus_;
}

void ChildProcess::Ended(bool reaped, int status)
{
    pid_ = -1;
    // Exit code 3 gives 3, death by SIGTERM (15) gives 143, and a failed waitpid gives -1.
    exitStatus_ = !reaped ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
