#include "sql/Engine.h"

#include "sql/Connection.h"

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
    auto connection = std::make_shared<Connection>(key + u'/' + fileName_);
    connections_.insert(key, connection);
    return connection;
}

} // namespace sql
