#pragma once
// A session on an engine: once active it holds aliases (alias name -> folder) and serves
// the Database objects that open those aliases.
#include <QHash>
#include <QObject>
#include <QString>

namespace sql {

class Engine;

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(Engine *engine = nullptr, QObject *parent = nullptr);

    void setEngine(Engine *engine) { engine_ = engine; }
    Engine *engine() const { return engine_; }

    // Activating needs an engine; throws DatabaseError without one.
    void setActive(bool active);
    bool active() const { return active_; }

    // Adds an alias for an existing folder. Throws DatabaseError when the session is not
    // active, the name is empty or taken, or the folder does not exist. The flag is kept
    // for the caller's sake and changes nothing.
    void addAlias(const QString &name, const QString &folder, bool flag = false);
    bool hasAlias(const QString &name) const;
    // The alias's folder (absolute, without a trailing separator); empty when unknown.
    QString aliasFolder(const QString &name) const;

private:
    Engine *engine_ = nullptr;
    bool active_ = false;
    QHash<QString, QString> aliases_; // keyed by the upper-cased alias name
};

} // namespace sql
