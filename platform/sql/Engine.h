#pragma once
// The embedded database engine: hands out one shared SQLite connection per folder, so
// that every Database opened on the same folder (through any session) works on the same
// file and sees every write at once. The file in a folder is named fileName().
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

namespace sql {

class Connection;

class Engine : public QObject {
    Q_OBJECT
public:
    // fileName: the database file kept in each aliased folder, e.g. "Morvela.nx1".
    explicit Engine(QString fileName, QObject *parent = nullptr);
    ~Engine() override;

    const QString &fileName() const { return fileName_; }

    // The connection for the database file in folder, opened (WAL journal, Polish
    // collation "pl", case-sensitive LIKE) on first use and shared while anyone holds it.
    // Throws DatabaseError when another program holds the file; other reasons why the file
    // can't be used are raised by the first statement on it.
    std::shared_ptr<Connection> connect(const QString &folder);

private:
    QString fileName_;
    QHash<QString, std::weak_ptr<Connection>> connections_;
};

} // namespace sql
