#include "sql/Transaction.h"

#include "core/ProgramName.h"
#include "sql/Connection.h"
#include "sql/Database.h"
#include "sql/DatabaseError.h"

namespace sql {

namespace {

// "<program>_transaction", quoted as an SQL name (the program's token may hold dashes).
QByteArray savepointName()
{
    return '"' + core::programToken().toLatin1() + "_transaction\"";
}

} // namespace

// A savepoint outside any transaction starts one; inside another it nests in it.
Transaction::Transaction(Database &database) : connection_(database.connection()), savepoint_(savepointName())
{
    connection_.exec(QByteArray("SAVEPOINT " + savepoint_).constData());
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        connection_.exec(QByteArray("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_).constData());
    } catch (const DatabaseError &) {
        // SQLite rolls a transaction back by itself when it cannot go on with it.
    }
}

void Transaction::commit()
{
    connection_.exec(QByteArray("RELEASE " + savepoint_).constData());
    open_ = false;
}

} // namespace sql
