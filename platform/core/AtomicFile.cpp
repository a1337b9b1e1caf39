#include "core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The user's umask, read without changing it where the system tells it.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The name under which an open file, named or not, can be linked into a folder.
QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

QString randomTail()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return s;
}

void syncFolder(const QString &dir)
{
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives the file its mode. A disk that keeps no permissions refuses any change of them
// (EPERM on FAT, ENOSYS or EOPNOTSUPP through FUSE): the file then keeps the mode the disk
// gives it, which is no reason to lose what was written.
bool setMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0)
        return true;
    return errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP;
}

bool writeAll(int fd, const char *p, ssize_t left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Copies every byte of one open file into another.
bool copyContents(int from, int to)
{
    return readWhole(from, [to](const char *bytes, qsizetype size) { return writeAll(to, bytes, ssize_t(size)); });
}

bool sameFolder(const QString &a, const QString &b)
{
    struct stat x, y;
    return ::stat(native(a).constData(), &x) == 0 && ::stat(native(b).constData(), &y) == 0 && x.st_dev == y.st_dev
           && x.st_ino == y.st_ino;
}

} // namespace

bool readWhole(int fd, const std::function<bool(const char *, qsizetype)> &take)
{
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!take(buf, n))
            return false;
        at += n;
    }
}

AtomicFile::AtomicFile(const QString &dir, const QString &prefix, const QString &suffix)
    : dir_(dir), prefix_(prefix), suffix_(suffix)
{}

AtomicFile::~AtomicFile()
{
    file_.close();
    if (fd_ >= 0)
        ::close(fd_);
    if (!name_.isEmpty())
        ::unlink(native(name_).constData());
}

bool AtomicFile::fail()
{
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool AtomicFile::open()
{
    removeStale(dir_, prefix_, suffix_, staleAfter_);
#ifdef O_TMPFILE
    fd_ = ::open(native(dir_).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // Such a file gets its name through /proc; without /proc it is written with a name.
    struct stat link;
    if (fd_ >= 0 && ::lstat(procPath(fd_).constData(), &link) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
#endif
    if (fd_ < 0 && !openNamed(dir_))
        return false;
    if (!file_.open(fd_, QIODevice::ReadWrite)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

// A hidden file with a name of its own, locked for as long as it is ours: removeStale()
// takes only files that it can lock. Where the disk has no locks, removeStale() cannot
// lock any file either and so removes none.
bool AtomicFile::openNamed(const QString &dir)
{
    const QByteArray tail = native(suffix_);
    QByteArray pattern = native(dir + QLatin1Char('/') + prefix_) + "XXXXXX" + tail;
    fd_ = ::mkostemps(pattern.data(), int(tail.size()), O_CLOEXEC);
    if (fd_ < 0)
        return fail();
    name_ = QFile::decodeName(pattern);
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    return true;
}

// Puts the contents written so far into a new hidden file in dir and carries on with that
// one: for a file that cannot be named where it is, or a target in another folder.
bool AtomicFile::moveTo(const QString &dir)
{
    const int old = fd_;
    const QString oldName = name_;
    name_.clear();
    if (!openNamed(dir)) {
        fd_ = old;
        name_ = oldName;
        return false;
    }
    if (!copyContents(old, fd_)) {
        fail();
        ::close(fd_);
        ::unlink(native(name_).constData());
        fd_ = old;
        name_ = oldName;
        return false;
    }
    file_.close();
    ::close(old);
    if (!oldName.isEmpty())
        ::unlink(native(oldName).constData());
    if (!file_.open(fd_, QIODevice::ReadWrite)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

bool AtomicFile::commit(const QString &target)
{
    // A link stays a link: the file it points to is the one replaced.
    const QFileInfo info(target);
    QString real = info.absoluteFilePath();
    if (info.isSymLink()) {
        real = info.canonicalFilePath();
        if (real.isEmpty()) {
            errno = ENOENT;
            return fail();
        }
    }
    const QByteArray to = native(real);
    const QString realDir = QFileInfo(real).absolutePath();
    struct stat st;
    const bool replacing = ::stat(to.constData(), &st) == 0;
    const mode_t mode = replacing ? (st.st_mode & 07777) : (newFileMode_ & ~currentUmask());
    if (!file_.flush()) {
        error_ = file_.errorString();
        return false;
    }
    const auto finish = [this, mode] { return (setMode(fd_, mode) && ::fsync(fd_) == 0) || fail(); };
    if (!sameFolder(realDir, dir_) && !moveTo(realDir))
        return false;
    if (!finish())
        return false;
    if (name_.isEmpty()) {
        // Give the unnamed file a name: the target itself when there is none yet, else a
        // hidden one that the rename below takes away at once.
        const QByteArray proc = procPath(fd_);
        if (!replacing && ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0) {
            syncFolder(realDir);
            return true;
        }
        for (int attempt = 0; attempt < 16 && name_.isEmpty(); ++attempt) {
            const QString name = realDir + QLatin1Char('/') + prefix_ + randomTail() + suffix_;
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, native(name).constData(), AT_SYMLINK_FOLLOW) == 0)
                name_ = name;
            else if (errno != EEXIST)
                break;
        }
        // No /proc after all, or a disk that cannot name such a file: write it with a name.
        if (name_.isEmpty() && !(moveTo(realDir) && finish()))
            return false;
    }
    if (::rename(native(name_).constData(), to.constData()) != 0)
        return fail();
    name_.clear();
    syncFolder(realDir);
    return true;
}

void AtomicFile::removeStale(const QString &dir, const QString &prefix, const QString &suffix, int staleAfter)
{
    if (prefix.isEmpty())
        return;
    const QRegularExpression ours(QLatin1Char('^') + QRegularExpression::escape(prefix)
                                  + QStringLiteral("[A-Za-z0-9]{6}") + QRegularExpression::escape(suffix)
                                  + QLatin1Char('$'));
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const time_t now = std::time(nullptr);
    for (const QString &name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = native(dir + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        // A file another writer is still writing is locked, or was touched just now.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime >= staleAfter
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace core
