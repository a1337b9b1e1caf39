#include "sql/FileLocks.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sql {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// The one open file description through which the locks of a file are taken, and the
// SQLite descriptors of that file that have locked through it.
struct LockHolder {
    int fd = -1;
    std::vector<int> users;
};

// Kept for the whole run, past static destruction: SQLite may close a file late.
struct Holders {
    std::mutex mutex;
    std::map<FileId, LockHolder> byFile;
    std::map<int, FileId> userFiles;
};

Holders &holders()
{
    static auto *all = new Holders;
    return *all;
}

std::atomic<bool> refuseOpenFileLocks{false};
sqlite3_syscall_ptr standardClose = nullptr;

// The descriptor to lock through for SQLite's descriptor fd; -1 with errno set.
int holderFor(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    const FileId id{st.st_dev, st.st_ino};
    Holders &all = holders();
    const std::lock_guard guard(all.mutex);
    LockHolder &holder = all.byFile[id];
    if (holder.fd < 0) {
        // A duplicate shares the open file description of fd and keeps it, with its locks,
        // after SQLite closes fd.
        holder.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (holder.fd < 0) {
            const int error = errno;
            all.byFile.erase(id);
            errno = error;
            return -1;
        }
    }
    if (all.userFiles.emplace(fd, id).second)
        holder.users.push_back(fd);
    return holder.fd;
}

int lockingFcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    void *argument = va_arg(args, void *);
    va_end(args);
    int ofdCommand = 0;
    switch (command) {
    case F_SETLK: ofdCommand = F_OFD_SETLK; break;
    case F_SETLKW: ofdCommand = F_OFD_SETLKW; break;
    case F_GETLK: ofdCommand = F_OFD_GETLK; break;
    default: return ::fcntl(fd, command, argument);
    }
    const int holder = holderFor(fd);
    if (holder < 0)
        return -1;
    auto *lock = static_cast<struct flock *>(argument);
    lock->l_pid = 0;
    const int rc = ::fcntl(holder, ofdCommand, lock);
    if (rc != 0 && errno == EINVAL) // a file system that refuses them: SQLite's own locks
        return ::fcntl(fd, command, lock);
    return rc;
}

// SQLite's close: the last of a file's descriptors that locked takes the holder with it,
// and with the holder the locks still on it.
int lockingClose(int fd)
{
    int holderFd = -1;
    {
        Holders &all = holders();
        const std::lock_guard guard(all.mutex);
        if (auto user = all.userFiles.find(fd); user != all.userFiles.end()) {
            const auto holder = all.byFile.find(user->second);
            all.userFiles.erase(user);
            if (holder != all.byFile.end()) {
                auto &users = holder->second.users;
                users.erase(std::remove(users.begin(), users.end(), fd), users.end());
                if (users.empty()) {
                    holderFd = holder->second.fd;
                    all.byFile.erase(holder);
                }
            }
        }
    }
    const int rc = reinterpret_cast<int (*)(int)>(standardClose)(fd);
    if (holderFd >= 0)
        ::close(holderFd);
    return rc;
}

// Whether the kernel takes open-file-description locks (Linux 3.15 and later does).
bool kernelHasOpenFileLocks()
{
    if (refuseOpenFileLocks)
        return false;
    FILE *probe = std::tmpfile();
    if (!probe)
        return true; // no scratch file to ask with: the first lock will tell
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool refused = ::fcntl(fileno(probe), F_OFD_GETLK, &lock) != 0 && errno == EINVAL;
    std::fclose(probe);
    return !refused;
}

FileLockKind install()
{
    sqlite3_vfs *vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall || !kernelHasOpenFileLocks())
        return FileLockKind::Standard;
    standardClose = vfs->xGetSystemCall(vfs, "close");
    if (!standardClose)
        return FileLockKind::Standard;
    if (vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&lockingClose)) != SQLITE_OK)
        return FileLockKind::Standard;
    const auto fcntlPtr = reinterpret_cast<sqlite3_syscall_ptr>(&lockingFcntl);
    if (vfs->xSetSystemCall(vfs, "fcntl", fcntlPtr) != SQLITE_OK || vfs->xGetSystemCall(vfs, "fcntl") != fcntlPtr
        || vfs->xGetSystemCall(vfs, "close") != reinterpret_cast<sqlite3_syscall_ptr>(&lockingClose)) {
        vfs->xSetSystemCall(vfs, "fcntl", nullptr);
        vfs->xSetSystemCall(vfs, "close", nullptr);
        return FileLockKind::Standard;
    }
    return FileLockKind::OpenFileDescription;
}

} // namespace

FileLockKind installFileLocks()
{
    static const FileLockKind kind = install();
    return kind;
}

void refuseOpenFileLocksForTesting()
{
    refuseOpenFileLocks = true;
}

} // namespace sql
