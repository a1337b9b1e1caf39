// Preloaded into a test program run as a child of itself, this makes the system behave like
// a disk that keeps no permissions, or a system without /proc:
//   MORVELA_SHIM_CHMOD=ENOSYS|EPERM|EOPNOTSUPP  every change of a file's mode fails so
//   MORVELA_SHIM_NO_PROC_LINK=1                 naming a file through /proc/self/fd fails
// and, while MORVELA_SHIM_TRACE names a file, appends to it one line for each call that
// writes, syncs, names or removes a file (regular files and folders only), in order:
//   write <dev>:<ino>              data written to the open file
//   fsync file|dir <dev>:<ino>     fsync or fdatasync of an open file or folder
//   rename <dev>:<ino> <from> <to> the file renamed (as it was before the call)
//   link <dev>:<ino> <from> <to>   a new name for a file (linkat through /proc included)
//   unlink <path>
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The system's own function of that name, looked up once.
#define REAL(name, type)                                                                                               \
    ({                                                                                                                 \
        static type *real_;                                                                                            \
        if (!real_)                                                                                                    \
            real_ = (type *)dlsym(RTLD_NEXT, name);                                                                    \
        real_;                                                                                                         \
    })

typedef ssize_t WriteFn(int, const void *, size_t);
typedef int PathFn(const char *);
typedef int TwoPathsFn(const char *, const char *);
typedef int RenameAtFn(int, const char *, int, const char *);
typedef int RenameAt2Fn(int, const char *, int, const char *, unsigned int);
typedef int UnlinkAtFn(int, const char *, int);
typedef int SyncFn(int);

static void trace(const char *format, ...)
{
    const char *path = getenv("MORVELA_SHIM_TRACE");
    if (!path || !*path)
        return;
    const int saved = errno;
    char line[8192];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n > 0) {
        const size_t size = (size_t)n < sizeof line - 1 ? (size_t)n : sizeof line - 2;
        line[size] = '\n';
        const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            REAL("write", WriteFn)(fd, line, size + 1);
            close(fd);
        }
    }
    errno = saved;
}

// The calls on an open file that count: those on regular files and folders.
static int traced(int fd, struct stat *st)
{
    return getenv("MORVELA_SHIM_TRACE") && fstat(fd, st) == 0 && (S_ISREG(st->st_mode) || S_ISDIR(st->st_mode));
}

static void traceSync(int fd)
{
    struct stat st;
    if (traced(fd, &st))
        trace("fsync %s %lu:%lu", S_ISDIR(st.st_mode) ? "dir" : "file", (unsigned long)st.st_dev,
              (unsigned long)st.st_ino);
}

static void traceNaming(const char *call, int dir, const char *from, const char *to, int follow)
{
    struct stat st;
    if (!getenv("MORVELA_SHIM_TRACE") || fstatat(dir, from, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        st.st_dev = st.st_ino = 0;
    trace("%s %lu:%lu %s %s", call, (unsigned long)st.st_dev, (unsigned long)st.st_ino, from, to);
}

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
    traceNaming("link", fromDir, from, to, flags & AT_SYMLINK_FOLLOW);
    return real(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to)
{
    traceNaming("link", AT_FDCWD, from, to, 0);
    return REAL("link", TwoPathsFn)(from, to);
}

int rename(const char *from, const char *to)
{
    traceNaming("rename", AT_FDCWD, from, to, 0);
    return REAL("rename", TwoPathsFn)(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    traceNaming("rename", fromDir, from, to, 0);
    return REAL("renameat", RenameAtFn)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    traceNaming("rename", fromDir, from, to, 0);
    return REAL("renameat2", RenameAt2Fn)(fromDir, from, toDir, to, flags);
}

int unlink(const char *path)
{
    trace("unlink %s", path);
    return REAL("unlink", PathFn)(path);
}

int unlinkat(int dir, const char *path, int flags)
{
    trace("unlink %s", path);
    return REAL("unlinkat", UnlinkAtFn)(dir, path, flags);
}

ssize_t write(int fd, const void *bytes, size_t size)
{
    struct stat st;
    if (traced(fd, &st))
        trace("write %lu:%lu", (unsigned long)st.st_dev, (unsigned long)st.st_ino);
    return REAL("write", WriteFn)(fd, bytes, size);
}

int fsync(int fd)
{
    traceSync(fd);
    return REAL("fsync", SyncFn)(fd);
}

int fdatasync(int fd)
{
    traceSync(fd);
    return REAL("fdatasync", SyncFn)(fd);
}
