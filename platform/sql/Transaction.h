#pragma once
// A transaction on a database: every statement run on the database's connection between
// the constructor and commit() becomes visible at once, or, when the object goes away
// without commit() (an exception, or the process killed), not at all.
//
//   sql::Transaction tx(*db);
//   ... statements ...
//   tx.commit();
//
// Transactions nest: one opened inside another commits into it, and only the outermost
// commit reaches the file.
#include <QByteArray>

namespace sql {

class Connection;
class Database;

class Transaction {
public:
    // Throws DatabaseError when the database is not open or the transaction can't start.
    explicit Transaction(Database &database);
    // Rolls back unless committed; a failing rollback is not reported (the first error is).
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DatabaseError when the commit fails; the changes are then rolled back.
    void commit();

private:
    Connection &connection_;
    QByteArray savepoint_;
    bool open_ = true;
};

} // namespace sql
