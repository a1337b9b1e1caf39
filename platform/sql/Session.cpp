/*
 * Keeps a session's alias table. setActive refuses to turn on without an engine, and addAlias
 * accepts a new alias only while the session is active, with a non-blank name and an existing
 * folder. Every lookup upper-cases the name, so aliases match without regard to case.
 */
#include "sql/Session.h"

#include "sql/DatabaseError.h"

#include <QDir>
#include <QFileInfo>

namespace sql {

Session::Session(Engine *engine, QObject *parent)
    : QObject(parent), engine_(engine)
{
}

void Session::setActive(bool active)
{
    if (active && !engine_)
        throw DatabaseError(QStringLiteral("Sesja nie ma silnika bazy danych"));
    active_ = active;
}

void Session::addAlias(const QString &name, const QString &folder, bool)
{
    if (!active_)
        throw DatabaseError(QStringLiteral("Sesja nie jest aktywna"));
    if (name.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Pusta nazwa aliasu"));
    if (hasAlias(name))
        throw DatabaseError(QStringLiteral("Alias %1 już istnieje").arg(name));
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        throw DatabaseError(QStringLiteral("Folder %1 nie istnieje").arg(folder));
    // Example: alias "data" for "./db/" is stored under "DATA" as the cleaned absolute path of db,
    // without the trailing slash.
    aliases_.insert(name.toUpper(), QDir::cleanPath(info.absoluteFilePath()));
}

bool Session::hasAlias(const QString &name) const
{
    return aliases_.contains(name.toUpper());
}

QString Session::aliasFolder(const QString &name) const
{
    return aliases_.value(name.toUpper());
}

} // namespace sql
