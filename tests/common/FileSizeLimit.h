// A full disk without root: the body runs in a child process whose files may
// not grow beyond a few bytes (RLIMIT_FSIZE; SIGXFSZ ignored, so the write that
// crosses the limit fails with EFBIG instead of killing the child). The text
// the body returns comes back through a pipe.
#pragma once

#include <csignal>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

inline std::string InChildWithFileLimit(rlim_t limit, const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        std::string out = ::setrlimit(RLIMIT_FSIZE, &small) == 0 ? body() : std::string("setrlimit failed");
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= std::size_t(n);
        }
        ::_exit(0); // no destructors, no leak report: the parent owns everything
    }
    ::close(pipeFds[1]);
    std::string out;
    char chunk[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
        out.append(chunk, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += " [child ended with status " + std::to_string(status) + "]";
    return out;
}

} // namespace kvtest
