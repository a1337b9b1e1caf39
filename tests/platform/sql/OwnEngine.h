#pragma once
// An engine of its own with one session on a database folder, the database open: a
// connection of its own to the file, as another program has.
#include "sql/Database.h"
#include "sql/Engine.h"
#include "sql/Session.h"

#include <QString>

namespace testsql {

struct OwnEngine {
    sql::Engine engine{QStringLiteral("Test.nx1")};
    sql::Session session{&engine};
    sql::Database db{&session};

    explicit OwnEngine(const QString &folder)
    {
        session.setActive(true);
        session.addAlias(QStringLiteral("Test"), folder, false);
        db.setAliasName(QStringLiteral("Test"));
        db.open();
    }
};

} // namespace testsql
