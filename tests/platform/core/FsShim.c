// Preloaded into a test program run as a child of itself, this makes the system behave like
// a disk that keeps no permissions, or a system without /proc:
//   MORVELA_SHIM_CHMOD=ENOSYS|EPERM|EOPNOTSUPP  every change of a file's mode fails so
//   MORVELA_SHIM_NO_PROC_LINK=1                 naming a file through /proc/self/fd fails
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int modeRefusal(void)
{
    const char *e = getenv("MORVELA_SHIM_CHMOD");
    if (!e)
        return 0;
    if (strcmp(e, "EPERM") == 0)
        return EPERM;
    if (strcmp(e, "EOPNOTSUPP") == 0)
        return EOPNOTSUPP;
    return ENOSYS;
}

#define REFUSE_MODE_CHANGE()                                                                                           \
    do {                                                                                                               \
        const int refusal = modeRefusal();                                                                             \
        if (refusal) {                                                                                                 \
            errno = refusal;                                                                                           \
            return -1;                                                                                                 \
        }                                                                                                              \
    } while (0)

int fchmod(int fd, mode_t mode)
{
    REFUSE_MODE_CHANGE();
    int (*real)(int, mode_t) = (int (*)(int, mode_t))dlsym(RTLD_NEXT, "fchmod");
    return real(fd, mode);
}

int chmod(const char *path, mode_t mode)
{
    REFUSE_MODE_CHANGE();
    int (*real)(const char *, mode_t) = (int (*)(const char *, mode_t))dlsym(RTLD_NEXT, "chmod");
    return real(path, mode);
}

int fchmodat(int dir, const char *path, mode_t mode, int flags)
{
    REFUSE_MODE_CHANGE();
    int (*real)(int, const char *, mode_t, int) = (int (*)(int, const char *, mode_t, int))dlsym(RTLD_NEXT, "fchmodat");
    return real(dir, path, mode, flags);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    if (getenv("MORVELA_SHIM_NO_PROC_LINK") && strncmp(from, "/proc/", 6) == 0) {
        errno = ENOENT;
        return -1;
    }
    int (*real)(int, const char *, int, const char *, int) =
        (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
    return real(fromDir, from, toDir, to, flags);
}
