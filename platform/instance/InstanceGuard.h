#pragma once
// Lets one instance of a program file run at a time. The identity of an instance is the
// full path of its program file, compared without regard to letter case, so every start of
// one file shares it and a copy in another folder is another application.
//
// The first process of an identity takes a lock file (a lock left by a killed process is
// taken over) and listens on a local socket. A later process finds the lock held, connects,
// passes its command line and is told that the running guard is active; it then ends.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

namespace instance {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // identityPath: the program file; empty means the running program's own file.
    explicit InstanceGuard(QString identityPath = {}, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // Takes the identity or hands `arguments` to the instance that holds it. True: this
    // process is the running instance and listens from now on. False: another instance
    // runs and has been told; the caller ends.
    bool acquire(const QStringList &arguments);

    bool isPrimary() const { return server_ != nullptr; }

    // The key derived from an identity path; equal for paths that differ only in case.
    static QString keyFor(const QString &identityPath);
    // Folder of the lock file and the socket (per user).
    static QString runtimeFolder();

signals:
    // A later start asked this instance to come to the front; its command line is passed.
    void activationRequested(const QStringList &arguments);

private:
    bool becomePrimary();
    bool notifyPrimary(const QStringList &arguments);
    void onNewConnection();

    QString key_;
    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
};

} // namespace instance
