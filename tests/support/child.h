#pragma once
// A forked child for the kill tests: it runs a body that never returns and
// talks to the parent through a pipe; the parent kills it when it likes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

struct Child {
    pid_t pid = -1;
    int fd = -1;  // the parent's read end of the child's pipe
};

// pid -1 when the pipe or the fork failed.
inline Child ForkChild(const std::function<void(int writeFd)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// SIGKILL and wait; true when that is what ended it (not a stop of its own).
inline bool KillChild(const Child& c) {
    kill(c.pid, SIGKILL);
    int status = 0;
    return waitpid(c.pid, &status, 0) == c.pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace testsupport
