/*
 * Writes an export into a scratch file in the target's folder and moves it into the target's place
 * on commit. open() first deletes old leftovers with the same prefix, then tries an unnamed
 * O_TMPFILE file, falling back to a mkstemps name "<prefix>XXXXXX.pdf" held under flock. commit()
 * flushes, sets the permissions, fsyncs, and then either links the unnamed file straight to the
 * target or gives it a random name and renames that over the target, then syncs the folder. name_
 * holds a name only while a scratch file sits under it, so the destructor removes just unfinished
 * work. open() must succeed before commit().
 */
#include "report/ScratchFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {

// removeStale leaves a file alone unless its mtime is more than this many seconds old, even when
// no lock is held.
constexpr int StaleAfterSeconds = 60;

// The user's umask, read without changing it where the system tells it.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The line reads like "Umask:\t0022"; the rest is parsed as octal, giving 022.
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    // umask can only be read by setting it, so 022 is set and the old mask restored at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString randomSuffix()
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    // Each of the six characters comes from bits 16 and up of the next step, so the suffix fits
    // the [A-Za-z0-9]{6} pattern removeStale looks for.
    unsigned seed = unsigned(::getpid()) ^ unsigned(std::time(nullptr)) ^ unsigned(quintptr(&s));
    for (int i = 0; i < 6; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += QLatin1Char(chars[(seed >> 16) % (sizeof chars - 1)]);
    }
    return s;
}

void syncFolder(const QString &dir)
{
    // An fsync on the directory makes the new link or rename durable; a folder that cannot be
    // opened is skipped.
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ScratchFile::ScratchFile(const QString &dir, const QString &prefix) : dir_(dir), prefix_(prefix)
{}

ScratchFile::~ScratchFile()
{
    // The QFile was opened on fd_, so the descriptor is closed separately after it.
    file_.close();
    if (fd_ >= 0)
        ::close(fd_);
    if (!name_.isEmpty())
        ::unlink(native(name_).constData());
}

bool ScratchFile::open()
{
    // Cleanup runs before creating, so this object's own new file is never a candidate.
    removeStale(dir_, prefix_);
#ifdef O_TMPFILE
    fd_ = ::open(native(dir_).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#endif
    if (fd_ < 0) {
        // No unnamed files here: a hidden name, locked for as long as it is ours.
        QByteArray pattern = native(dir_ + QLatin1Char('/') + prefix_) + "XXXXXX.pdf";
        // The suffix length 4 keeps ".pdf" fixed while XXXXXX is replaced in place, so pattern
        // then holds the real name.
        fd_ = ::mkstemps(pattern.data(), 4);
        if (fd_ < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        name_ = QFile::decodeName(pattern);
        ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    if (!file_.open(fd_, QIODevice::ReadWrite)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

bool ScratchFile::commit(const QString &target)
{
    const QByteArray to = native(target);
    struct stat st;
    const bool replacing = ::stat(to.constData(), &st) == 0;
    // A replaced target keeps its permission bits; a new one gets 0666 less the umask, e.g. 0644
    // under umask 022.
    const mode_t mode = replacing ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    // Data and mode reach disk before any name points at them.
    if (!file_.flush() || ::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (name_.isEmpty()) {
        // Give the unnamed file a name: the target itself when there is none yet, else a
        // hidden one that the rename below takes away at once.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_);
        // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW names the unnamed file; if the
        // target appeared meanwhile, the rename path below replaces it.
        if (!replacing && ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0) {
            syncFolder(QFileInfo(target).absolutePath());
            return true;
        }
        // EEXIST means a name clash and tries another suffix; any other error stops the loop.
        for (int attempt = 0; attempt < 16 && name_.isEmpty(); ++attempt) {
            const QString name = dir_ + QLatin1Char('/') + prefix_ + randomSuffix() + QStringLiteral(".pdf");
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, native(name).constData(), AT_SYMLINK_FOLLOW) == 0)
                name_ = name;
            else if (errno != EEXIST)
                break;
        }
        if (name_.isEmpty()) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    if (::rename(native(name_).constData(), to.constData()) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Cleared so the destructor does not unlink the committed target.
    name_.clear();
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

void ScratchFile::removeStale(const QString &dir, const QString &prefix)
{
    // An empty prefix would match any six-character .pdf name in the folder.
    if (prefix.isEmpty())
        return;
    const QRegularExpression ours(QLatin1Char('^') + QRegularExpression::escape(prefix)
                                  + QStringLiteral("[A-Za-z0-9]{6}\\.pdf$"));
    const QStringList names =
        QDir(dir).entryList({prefix + QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden | QDir::System);
    const time_t now = std::time(nullptr);
    for (const QString &name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = native(dir + QLatin1Char('/') + name);
        // O_NOFOLLOW skips symlinks and O_NONBLOCK keeps a FIFO from blocking the open; the flock
        // below fails on files an open export holds.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        // A file another export is still writing is locked, or was touched just now.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && now - st.st_mtime > StaleAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace report
