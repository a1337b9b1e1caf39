#include "sql/Engine.h"

#include "sql/Connection.h"
#include "sql/DatabaseError.h"
#include "sql/FileKinds.h"
#include "sql/FileLocks.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

namespace sql {

Engine::Engine(QString fileName, QObject *parent)
    : QObject(parent), fileName_(std::move(fileName))
{
}

Engine::~Engine() = default;

std::shared_ptr<Connection> Engine::connect(const QString &folder)
{
    const QFileInfo info(folder);
    const QString key = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    if (auto existing = connections_.value(key).lock())
        return existing;
    // With SQLite's standard locks, a file dialog's read of the database would drop them.
    if (installFileLocks() == FileLockKind::Standard)
        describeDatabaseFiles(fileName_);
    auto connection = std::make_shared<Connection>(key + u'/' + fileName_);
    // A file that another program holds is reported now: every statement would only wait
    // for it again. Other causes are reported by the first statement, as the engine's
    // tables do.
    if (const DatabaseError *failure = connection->openFailure(); failure && failure->code() == SQLITE_BUSY)
        throw *failure;
    connections_.insert(key, connection);
    return connection;
}

} // namespace sql
