#pragma once
// A query on a database: its SQL text is a list of lines that can be edited by index;
// ":Name" in the text is a named parameter (letters, digits, "_" and "$", so ":new$SW_Id"
// works) bound as a value, never as SQL. The program's dialect is mapped onto SQLite
// (see Dialect.h).
//
//   sql::Query q(db);
//   q.sql() << "select REC_Numer from m_recepty where REC_SW_Id=:Id";
//   q.paramByName("Id").setAsInteger(7);
//   for (q.open(); !q.eof(); q.next())
//       use(q.field(0).asString());
//   q.close();
//
// execSQL() runs every statement of the text, stopping at the first that fails.
// open() runs every statement but the last and leaves the last one's rows behind a
// forward-only cursor over typed fields. Every failure throws DatabaseError with the
// engine's message. Each statement stands by itself (autocommit).
#include "sql/Field.h"
#include "sql/Params.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace sql {

class Connection;
class Database;
struct Translation;

class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Database *database = nullptr, QObject *parent = nullptr);
    ~Query() override;

    void setDatabase(Database *database);
    Database *database() const { return database_; }

    // The SQL text, line by line. Edit it freely while the query is closed; the
    // parameters follow the text and keep the values of names that stay.
    QStringList &sql() { return sql_; }
    const QStringList &sql() const { return sql_; }
    void setSql(const QStringList &lines) { sql_ = lines; }

    Params &params();
    Param &paramByName(const QString &name) { return params().byName(name); }

    void execSQL();
    // Rows changed by the last statement that execSQL() ran.
    qint64 rowsAffected() const { return rowsAffected_; }

    void open();
    void close();
    bool isOpen() const { return stmt_ != nullptr; }
    bool eof() const { return eof_; }
    void next(); // moves to the next row; eof() turns true after the last one

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const Field &field(int i) const { return fields_.at(i); }
    const std::vector<Field> &fields() const { return fields_; }
    const Field *findField(const QString &name) const;
    // Throws DatabaseError ("Nie znaleziono pola <name>") when there is none.
    const Field &fieldByName(const QString &name) const;

private:
    void sync();
    Connection &connection() const;
    sqlite3_stmt *prepareAndBind(Connection &c, int statement);
    void step();
    void releaseStatement();

    Database *database_ = nullptr;
    QStringList sql_;
    QStringList syncedSql_;
    bool synced_ = false;
    Params params_;
    std::shared_ptr<const Translation> translation_;

    std::shared_ptr<Connection> openConnection_; // keeps the connection alive while open
    sqlite3_stmt *stmt_ = nullptr;
    QByteArray stmtKey_;
    bool eof_ = true;
    std::vector<Field> fields_;
    qint64 rowsAffected_ = 0;
};

} // namespace sql
