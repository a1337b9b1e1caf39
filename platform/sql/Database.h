#pragma once
// A database object: opened on a session's alias (or on an explicit folder, the alias
// path), it works on the engine's shared connection for that folder.
#include <QObject>
#include <QString>
#include <memory>

namespace sql {

class Connection;
class Session;

class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(Session *session = nullptr, QObject *parent = nullptr);
    ~Database() override;

    void setSession(Session *session);
    Session *session() const { return session_; }

    // A folder that, when not empty, is used instead of the alias's folder.
    void setAliasPath(const QString &folder);
    const QString &aliasPath() const { return aliasPath_; }
    void setAliasName(const QString &name);
    const QString &aliasName() const { return aliasName_; }

    // Opens the database file in the folder. Throws DatabaseError when there is no active
    // session, the alias is unknown or the file can't be opened. Opening an open
    // database does nothing.
    void open();
    void close();
    bool isOpen() const { return static_cast<bool>(connection_); }

    // The folder and the file the open database works on.
    QString folder() const;
    QString filePath() const;

    // The shared connection; throws DatabaseError when the database is not open.
    Connection &connection() const;
    std::shared_ptr<Connection> sharedConnection() const { return connection_; }

private:
    Session *session_ = nullptr;
    QString aliasPath_;
    QString aliasName_;
    QString folder_;
    std::shared_ptr<Connection> connection_;
};

} // namespace sql
