#include "sql/Transaction.h"

#include "sql/Connection.h"
#include "sql/Database.h"
#include "sql/DatabaseError.h"

namespace sql {

// A savepoint outside any transaction starts one; inside another it nests in it.
Transaction::Transaction(Database &database) : connection_(database.connection())
{
    connection_.exec("SAVEPOINT morvela_transaction");
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        connection_.exec("ROLLBACK TO morvela_transaction; RELEASE morvela_transaction");
    } catch (const DatabaseError &) {
        // SQLite rolls a transaction back by itself when it cannot go on with it.
    }
}

void Transaction::commit()
{
    connection_.exec("RELEASE morvela_transaction");
    open_ = false;
}

} // namespace sql
