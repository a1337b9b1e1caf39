#include "instance/InstanceGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace instance {

namespace {
constexpr char kAck = '1';
constexpr int kConnectMs = 500;
constexpr int kAckMs = 3000;
constexpr int kGiveUpMs = 10000; // a primary that neither listens nor dies within this time
} // namespace

InstanceGuard::InstanceGuard(QString identityPath, QObject *parent)
    : QObject(parent)
{
    if (identityPath.isEmpty())
        identityPath = QCoreApplication::applicationFilePath();
    key_ = keyFor(identityPath);
    const QString folder = runtimeFolder();
    lockPath_ = folder + QLatin1Char('/') + key_ + QStringLiteral(".lock");
    socketPath_ = folder + QLatin1Char('/') + key_ + QStringLiteral(".sock");
}

InstanceGuard::~InstanceGuard()
{
    if (server_)
        server_->close();
}

QString InstanceGuard::keyFor(const QString &identityPath)
{
    QFileInfo info(identityPath);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toCaseFolded().toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QStringLiteral("morvela-") + QString::fromLatin1(hash.toHex().left(24));
}

QString InstanceGuard::runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

bool InstanceGuard::acquire(const QStringList &arguments)
{
    if (server_)
        return true;
    const QDeadlineTimer deadline(kGiveUpMs);
    for (;;) {
        if (becomePrimary())
            return true;
        if (notifyPrimary(arguments))
            return false;
        // The lock is held but nobody answers yet: the holder is still starting up (it
        // listens right after taking the lock) or has just died (the lock turns stale).
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

bool InstanceGuard::becomePrimary()
{
    auto lock = std::make_unique<QLockFile>(lockPath_);
    lock->setStaleLockTime(0); // stale only when its process is gone
    if (!lock->tryLock(0))
        return false;
    // Holding the lock, any socket file left under our name belongs to a dead instance.
    QLocalServer::removeServer(socketPath_);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
    lock_ = std::move(lock);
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
