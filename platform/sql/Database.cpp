/*
 * Ties a database object to the engine's shared connection for one folder. open() checks the
 * session, takes the folder from the alias path or from the session's alias, then asks the
 * session's engine for the connection. Setting a different session, alias path or alias name
 * closes it first, so the next open() works out the folder again.
 */
#include "sql/Database.h"

#include "sql/Connection.h"
#include "sql/DatabaseError.h"
#include "sql/Engine.h"
#include "sql/Session.h"

#include <QDir>
#include <QFileInfo>

namespace sql {

Database::Database(Session *session, QObject *parent)
    : QObject(parent), session_(session)
{
}

Database::~Database() = default;

void Database::setSession(Session *session)
{
    if (session != session_)
        close();
    session_ = session;
}

void Database::setAliasPath(const QString &folder)
{
    if (folder != aliasPath_)
        close();
    aliasPath_ = folder;
}

void Database::setAliasName(const QString &name)
{
    if (name != aliasName_)
        close();
    aliasName_ = name;
}

void Database::open()
{
    if (connection_)
        return;
    if (!session_)
        throw DatabaseError(QStringLiteral("Baza danych nie ma sesji"));
    if (!session_->active())
        throw DatabaseError(QStringLiteral("Sesja nie jest aktywna"));
    QString folder = aliasPath_;
    if (folder.isEmpty()) {
        if (!session_->hasAlias(aliasName_))
            throw DatabaseError(QStringLiteral("Nieznany alias: %1").arg(aliasName_));
        folder = session_->aliasFolder(aliasName_);
    }
    if (!QFileInfo(folder).isDir())
        throw DatabaseError(QStringLiteral("Folder %1 nie istnieje").arg(folder));
    // Connecting is the last step that can throw; folder_ is set only after it, so a failed
    // connect leaves folder_ as it was.
    connection_ = session_->engine()->connect(folder);
    folder_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void Database::close()
{
    // Drops only this object's share; the engine keeps weak references, so the connection lives
    // while any other holder has it.
    connection_.reset();
}

QString Database::folder() const
{
    return folder_;
}

QString Database::filePath() const
{
    return connection_ ? connection_->filePath() : QString();
}

Connection &Database::connection() const
{
    if (!connection_)
        throw DatabaseError(QStringLiteral("Baza danych nie jest otwarta"));
    return *connection_;
}

} // namespace sql
