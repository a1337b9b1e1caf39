/*
 * Holds the schema script and the column upgrades as statement lists, and opens both databases at
 * start-up. It then brings an existing folder up to date by running statements whose failure is
 * expected and ignored. OpenDatabase needs TDM's sessions, databases and QInit to exist. The
 * sessions are activated and given their aliases before each database is opened on its alias, and
 * the schema and the upgrades run only once nxDatabase is open.
 */
#include "data/Schema.h"

#include "data/DMUnit.h"
#include "core/Error.h"
#include "sql/Database.h"
#include "sql/Query.h"
#include "sql/Session.h"

namespace schema {

QStringList InitScript()
{
    // Four create table statements and one create index, each ending in a semicolon and followed
    // by an empty text; m_recepty refers to m_swiadczeniodawca, which is therefore created before
    // it.
    return {
        QStringLiteral("create table m_bloczki"),
        QStringLiteral("DEFAULT LOCALE 1045"),
        QStringLiteral("("),
        QStringLiteral("  BL_Id integer not null primary key,"),
        QStringLiteral("  BL_Numer varchar(5),"),
        QStringLiteral("  BL_SW_Id integer,"),
        QStringLiteral("  BL_N1 varchar(30),"),
        QStringLiteral("  BL_N2 varchar(30),"),
        QStringLiteral("  BL_Ilosc integer,"),
        QStringLiteral("  BL_Status integer,"),
        QStringLiteral("  BL_Flaga varchar(1),"),
        QStringLiteral("  BL_TS TIMESTAMP,"),
        QStringLiteral("  BL_Closed boolean default false"),
        QStringLiteral(");"),
        QString(),
        QStringLiteral("create table m_swiadczeniodawca"),
        QStringLiteral("DEFAULT LOCALE 1045"),
        QStringLiteral("("),
        QStringLiteral("  SW_Id integer not null primary key,"),
        QStringLiteral("  SW_NazwaSkrocona varchar(60),"),
        QStringLiteral("  SW_Logo IMAGE,"),
        QStringLiteral("  SW_HTML TEXT,"),
        QStringLiteral("  SW_REGON varchar(20),"),
        QStringLiteral("  SW_Lekarz TEXT,"),
        QStringLiteral("  SW_PrWyk varchar(20),"),
        QStringLiteral("  SW_Active boolean,"),
        QStringLiteral("  SW_Status integer,"),
        QStringLiteral("  SW_Flaga varchar(1),"),
        QStringLiteral("  SW_TS TIMESTAMP,"),
        QStringLiteral("  SW_Uwagi TEXT"),
        QStringLiteral(");"),
        QString(),
        QStringLiteral("create table m_recepty"),
        QStringLiteral("DEFAULT LOCALE 1045"),
        QStringLiteral("("),
        QStringLiteral("  REC_Id integer not null primary key,"),
        QStringLiteral("  REC_SW_Id integer not null references m_swiadczeniodawca(SW_Id),"),
        QStringLiteral("  REC_Numer varchar(30),"),
        QStringLiteral("  REC_Closed boolean default false"),
        QStringLiteral(");"),
        QString(),
        QStringLiteral("create index recsw_idx on m_recepty(REC_SW_Id);"),
        QString(),
        QStringLiteral("create table m_rejestr"),
        QStringLiteral("DEFAULT LOCALE 1045"),
        QStringLiteral("("),
        QStringLiteral("  REJ_Id integer not null primary key,"),
        QStringLiteral("  REJ_SW_Id integer,"),
        QStringLiteral("  REJ_TS TIMESTAMP,"),
        QStringLiteral("  REJ_Operacja varchar(60)"),
        QStringLiteral(");"),
    };
}

QStringList ColumnUpgrades()
{
    // Appending a statement here lets older folders gain its column on their next start; a
    // statement that fails for any other reason is swallowed in the same way.
    return {
        QStringLiteral("alter table m_recepty add REC_Sort integer default 1"),
        QStringLiteral("alter table m_swiadczeniodawca add SW_NFZ varchar(5)"),
        QStringLiteral("alter table m_recepty add REC_BL_Id integer default 0"),
    };
}

void OpenDatabase(TDM &dm, QObject *owner)
{
    // Both aliases point at this one folder, so nxDatabase and CDatabase are opened on the same
    // folder.
    const QString folder = dm.GetAppDir();
    dm.nxSession->setActive(true);
    dm.nxSession->addAlias(AliasName, folder, false);
    dm.CSession->setActive(true);
    dm.CSession->addAlias(CachedAliasName, folder, false);
    dm.nxDatabase->setAliasPath(QString());
    dm.nxDatabase->setAliasName(AliasName);
    dm.nxDatabase->open();
    dm.CDatabase->setAliasPath(QString());
    dm.CDatabase->setAliasName(CachedAliasName);
    dm.CDatabase->open();

    // A folder that already has the tables fails here at once; that is expected.
    try {
        dm.QInit->execSQL();
    } catch (const core::Error &) {
    }

    // Each upgrade fails once its column exists; the failing statement is the test.
    auto *q = new sql::Query(dm.nxDatabase, owner);
    QStringList statements = ColumnUpgrades();
    // The index goes last because it needs REC_Numer from the script, and its "if not exists"
    // keeps it from failing on folders that already have it.
    statements << StoredNumberIndex;
    for (const QString &statement : statements) {
        // Cleared before each statement so that the query runs exactly this statement rather than
        // the accumulated list.
        q->sql().clear();
        q->sql() << statement;
        try {
            q->execSQL();
        } catch (const core::Error &) {
        }
    }
    delete q;
}

} // namespace schema
