#pragma once
// Lets one instance of a program run per program folder, where its database lives. The
// identity of an instance is the full path of its program file, compared without regard to
// letter case, so every start of one file shares it and a copy in another folder is another
// application.
//
// The first process takes a lock on a file beside the database ("<name>.lock" in the program
// folder), whoever the user is, and keeps it until it ends (the system drops the lock of a
// killed process). It writes its user into the file and listens on a local socket in its
// user's runtime folder. A later start of the same user finds the lock held, connects,
// passes its command line and is told that the running guard is active; it then ends. A
// start that finds the folder held by another user's instance, or by one it cannot reach,
// changes nothing and is told who holds it.
#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace instance {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Primary,     // this process is the running instance and listens from now on
        HandedOver,  // an instance of this user runs, has been told, and comes to the front
        HeldByOther, // the folder is held by an instance this process cannot hand over to
        Unusable     // the lock file cannot be used (a folder or FIFO in its place, say): see errorString()
    };

    // name: the program's name, used for the lock file and the socket (the application name).
    // identityPath: the program file; empty means the running program's own file.
    explicit InstanceGuard(const QString &name, QString identityPath = {}, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // Takes the folder or hands `arguments` to the instance that holds it.
    Outcome acquire(const QStringList &arguments);

    bool isPrimary() const { return lockFd_ >= 0; }

    // After HeldByOther: the login name of the user whose instance holds the folder; empty
    // when that is this user (another session) or cannot be told.
    const QString &holderName() const { return holderName_; }
    // After Unusable: what is wrong, in Polish, naming the file.
    const QString &errorString() const { return errorString_; }
    // The program folder that the lock guards.
    const QString &folder() const { return folder_; }

    // The socket key derived from a name and an identity path; equal for paths that differ
    // only in case.
    static QString keyFor(const QString &name, const QString &identityPath);
    // Folder of the socket (per user).
    static QString runtimeFolder();

signals:
    // A later start asked this instance to come to the front; its command line is passed.
    void activationRequested(const QStringList &arguments);

private:
    enum class Lock { Taken, Held, Unusable };
    Lock lockFolder();
    // Sets the message of a lock file that cannot be used; otherNames: it is a hard link.
    void refuse(bool otherNames);
    bool listen();
    bool notifyPrimary(const QStringList &arguments);
    void onNewConnection();
    // The user recorded by the holder of the lock, when that holder still lives: -1 unknown.
    qint64 holderUid() const;

    QString key_;
    QString folder_;
    QString folderLockPath_;
    QString lockPath_; // the lock in use: the folder's, or this user's where the folder takes no files
    QString socketPath_;
    QString holderName_;
    QString errorString_;
    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
};

} // namespace instance
