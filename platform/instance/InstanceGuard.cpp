#include "instance/InstanceGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <csignal>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instance {

namespace {
constexpr char kAck = '1';
constexpr int kConnectMs = 500;
constexpr int kAckMs = 3000;
constexpr int kGiveUpMs = 10000; // a holder of this user that neither listens nor dies within this time

QString userName(uid_t uid)
{
    struct passwd pw;
    struct passwd *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Opens the lock file without following a link (a link put in a shared folder must not
// make this program write into a file elsewhere) and without waiting (a FIFO in its place
// would block the open until someone writes). Only a regular file is a lock file, and only
// one that has no other name: a hard link in the lock file's place may be the database
// itself, which writing the holder's line would cut short. The file is judged by what was
// opened (fstat), not by its name, which may change between a look and the open.
enum class Open { Ok, FolderTakesNoFiles, Unusable, OtherNames };

bool isLockFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

Open openLockFile(const QString &path, int &fd, bool &writable)
{
    const QByteArray native = QFile::encodeName(path);
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | flags, 0666);
    if (fd >= 0) {
        // Whoever may write into the folder may record itself in the lock file: every user
        // who shares the folder (and its database) can then tell who holds it.
        struct stat dir;
        if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &dir) == 0)
            ::fchmod(fd, (dir.st_mode & 0666) | 0600);
        writable = true;
        return Open::Ok;
    }
    if (errno != EEXIST) // nothing of that name, and the folder takes no new file
        return Open::FolderTakesNoFiles;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return Open::Unusable;
    fd = ::open(native.constData(), O_RDWR | flags);
    writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(native.constData(), O_RDONLY | flags);
    if (fd < 0)
        return Open::Unusable;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !isLockFile(st)) { // replaced meanwhile, or known by other names too
        const bool otherNames = known && S_ISREG(st.st_mode) && st.st_nlink > 1;
        ::close(fd);
        fd = -1;
        return otherNames ? Open::OtherNames : Open::Unusable;
    }
    return Open::Ok;
}
} // namespace

InstanceGuard::InstanceGuard(const QString &name, QString identityPath, QObject *parent) : QObject(parent)
{
    if (identityPath.isEmpty())
        identityPath = QCoreApplication::applicationFilePath();
    key_ = keyFor(name, identityPath);
    folder_ = QFileInfo(identityPath).absolutePath();
    folderLockPath_ = folder_ + QLatin1Char('/') + name + QStringLiteral(".lock");
    lockPath_ = folderLockPath_;
    socketPath_ = runtimeFolder() + QLatin1Char('/') + key_ + QStringLiteral(".sock");
}

InstanceGuard::~InstanceGuard()
{
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString InstanceGuard::keyFor(const QString &name, const QString &identityPath)
{
    QFileInfo info(identityPath);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toCaseFolded().toUtf8(),
                                                     QCryptographicHash::Sha256);
    return name.toLower() + QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(24));
}

QString InstanceGuard::runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

InstanceGuard::Outcome InstanceGuard::acquire(const QStringList &arguments)
{
    if (lockFd_ >= 0)
        return Outcome::Primary;
    holderName_.clear();
    errorString_.clear();
    const QDeadlineTimer deadline(kGiveUpMs);
    for (;;) {
        switch (lockFolder()) {
        case Lock::Taken: listen(); return Outcome::Primary;
        case Lock::Unusable: return Outcome::Unusable;
        case Lock::Held: break;
        }
        const qint64 holder = holderUid();
        if (holder >= 0 && uid_t(holder) != ::getuid()) {
            holderName_ = userName(uid_t(holder));
            return Outcome::HeldByOther;
        }
        if (notifyPrimary(arguments))
            return Outcome::HandedOver;
        // The lock is held but nobody of this user answers yet: the holder is still starting
        // up (it listens right after taking the lock), or runs in another session of this
        // user, or belongs to a user whom it could not record.
        if (deadline.hasExpired())
            return Outcome::HeldByOther;
        QThread::msleep(20);
    }
}

InstanceGuard::Lock InstanceGuard::lockFolder()
{
    bool writable = false;
    int fd = -1;
    Open opened = openLockFile(folderLockPath_, fd, writable);
    if (opened == Open::FolderTakesNoFiles) {
        // A program folder that takes no files: the guard keeps to this user's instances.
        lockPath_ = runtimeFolder() + QLatin1Char('/') + key_ + QStringLiteral(".lock");
        opened = openLockFile(lockPath_, fd, writable);
    } else {
        lockPath_ = folderLockPath_;
    }
    if (opened != Open::Ok) {
        // Something other than a lock file of ours has the lock file's name (a folder, a
        // FIFO, a link, a file nobody may read, a file with other names): falling back to
        // a lock of this user only would let a second session run on the same database.
        refuse(opened == Open::OtherNames);
        return Lock::Unusable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Lock::Held;
        errorString_ = QStringLiteral("Nie można zablokować pliku \u201e%1\u201d: %2")
                           .arg(QDir::toNativeSeparators(lockPath_), QString::fromLocal8Bit(::strerror(error)));
        return Lock::Unusable;
    }
    lockFd_ = fd;
    if (writable) {
        // Who holds the folder, for a start of another user.
        const QByteArray who =
            QByteArray::number(qint64(::getuid())) + ' ' + QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) == 0) [[maybe_unused]]
            const auto n = ::pwrite(fd, who.constData(), size_t(who.size()), 0);
    }
    return Lock::Taken;
}

void InstanceGuard::refuse(bool otherNames)
{
    const QString why = otherNames ? QStringLiteral("ten plik ma także inną nazwę (to dowiązanie twarde, być "
                                                    "może do pliku bazy danych), a program nie zapisze niczego do "
                                                    "pliku, który może być czymś innym")
                                   : QStringLiteral("to nie jest zwykły plik albo nie można go odczytać");
    errorString_ = QStringLiteral("Nie można użyć pliku blokady \u201e%1\u201d: %2. Program używa tego pliku, aby na "
                                  "bazie danych w folderze \u201e%3\u201d pracowała naraz tylko jedna kopia "
                                  "programu. Usuń go albo przenieś w inne miejsce (jeśli trzeba, poproś o to "
                                  "administratora) i uruchom program ponownie.")
                       .arg(QDir::toNativeSeparators(lockPath_), why, QDir::toNativeSeparators(folder_));
}

qint64 InstanceGuard::holderUid() const
{
    const int fd = ::open(QFile::encodeName(lockPath_).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    char buf[64];
    struct stat st;
    const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, buf, sizeof buf, 0) : -1;
    ::close(fd);
    if (n <= 0)
        return -1;
    const QList<QByteArray> parts = QByteArray(buf, n).simplified().split(' ');
    bool uidOk = false, pidOk = false;
    const qint64 uid = parts.value(0).toLongLong(&uidOk);
    const qint64 pid = parts.value(1).toLongLong(&pidOk);
    if (!uidOk || !pidOk || uid < 0 || pid <= 0)
        return -1;
    // What a holder that has ended wrote says nothing about the one holding the lock now.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return -1;
    return uid;
}

bool InstanceGuard::listen()
{
    // Holding the lock, a socket file left under our name belongs to a dead instance.
    QLocalServer::removeServer(socketPath_);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
    server_ = server;
    return true;
}

bool InstanceGuard::notifyPrimary(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    QByteArray frame;
    QDataStream framer(&frame, QIODevice::WriteOnly);
    framer << payload;
    socket.write(frame);
    if (!socket.waitForBytesWritten(kAckMs))
        return false;
    // The running instance answers from its event loop; it may be busy starting up, in
    // which case the connection alone tells that it lives.
    if (socket.bytesAvailable() == 0)
        socket.waitForReadyRead(kAckMs);
    socket.disconnectFromServer();
    return true;
}

void InstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            QByteArray payload;
            in >> payload;
            if (!in.commitTransaction())
                return; // wait for the rest of the frame
            QStringList arguments;
            QDataStream args(payload);
            args >> arguments;
            socket->write(QByteArray(1, kAck));
            socket->flush();
            emit activationRequested(arguments);
        });
    }
}

} // namespace instance
