#pragma once
// Peak memory of a piece of work, for tests that bound the memory an input may cost.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

// The process's resident high-water mark so far, in KiB.
inline long peakKiB()
{
    rusage usage{};
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

// How far the resident memory rose above its level at the start while `work` ran, in KiB.
// The work runs in a child process of the test, whose high-water mark starts at the memory
// it has on creation, so what the test did before does not hide the peak. -1 when the
// child did not finish (an exception, running out of memory).
template <typename F> long peakGrowthKiB(F &&work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::close(fds[0]);
        long growth = -1;
        try {
            rusage before{}, after{};
            ::getrusage(RUSAGE_SELF, &before);
            work();
            ::getrusage(RUSAGE_SELF, &after);
            growth = after.ru_maxrss - before.ru_maxrss;
        } catch (...) {
        }
        [[maybe_unused]] const auto n = ::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return growth;
}

} // namespace testenv
