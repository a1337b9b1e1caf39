// The cached dataset over a source query, written back through its update statements,
// on a real database file in a temporary folder.
#include "dataset/CachedDataSet.h"
#include "dataset/DataSource.h"
#include "sql/Database.h"
#include "sql/DatabaseError.h"
#include "sql/Engine.h"
#include "sql/Query.h"
#include "sql/Session.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dataset;

namespace {

// Members are built in the order they are declared and destroyed in reverse, so the engine,
// session, database and query exist before cds is given pointers to source and update, and they
// outlive it at teardown. Each test makes its own Env, so each gets its own folder and a fresh
// table.
struct Env {
    QTemporaryDir dir;
    sql::Engine engine{QStringLiteral("Test.nx1")};
    sql::Session session{&engine};
    sql::Database db{&session};
    sql::Query source{&db};
    UpdateObject update;
    CachedDataSet cds{QStringLiteral("CDS")};

    Env()
    {
        session.setActive(true);
        // The alias ties the name "Test" to the temporary folder, and the database opens through
        // it, so the table file lives in that folder and is removed with it.
        session.addAlias("Test", dir.path(), false);
        db.setAliasName("Test");
        db.open();
        exec({"create table t", "DEFAULT LOCALE 1045", "(", "  Id integer not null primary key,",
              "  Name varchar(20),", "  Flag boolean,", "  Pic IMAGE,", "  Note TEXT", ");"});
        exec({"insert into t values (1, 'Żuraw', 1, x'0102', 'a')"});
        exec({"insert into t values (2, 'Ada', 0, null, null)"});
        exec({"insert into t values (3, 'łąka', 1, null, null)"});
        // With A true and B false, the where clause admits both flag values, so all three rows
        // come back. Krotka, the first two letters of Name, is computed by the query and no update
        // statement writes it.
        source.sql() << "select Id, Name, Flag, Pic, Note, substring(Name from 1 for 2) as Krotka"
                     << "from t" << "where Flag in (:A, :B)" << "order by Name";
        source.paramByName("A").setAsBoolean(true);
        source.paramByName("B").setAsBoolean(false);
        // These are the statements that post and remove send to the table. new$ parameters carry
        // the row's values as edited and old$ parameters the values as read. Pic and Note are
        // never written, so an inserted row leaves them null.
        update.insertSql = {"insert into t (Id, Name, Flag) values (:new$Id, :new$Name, :new$Flag)"};
        update.modifySql = {"update t set Id=:new$Id, Name=:new$Name, Flag=:Flag where Id=:old$Id"};
        update.deleteSql = {"delete from t where Id=:old$Id"};
        cds.setSourceQuery(&source);
        cds.setUpdateObject(&update);
    }
    // Runs one statement directly on the database, past the cached copy, which sees the change
    // only when it is opened again or refreshed.
    void exec(const QStringList &lines)
    {
        sql::Query q(&db);
        q.sql() = lines;
        q.execSQL();
    }
    // Reads the table itself, ordered by Id, as "Id Name Flag" lines with the flag as 1 or 0, to
    // show what the update statements wrote.
    QStringList table()
    {
        sql::Query q(&db);
        q.sql() << "select Id, Name, Flag from t order by Id";
        QStringList out;
        for (q.open(); !q.eof(); q.next())
            out << QString("%1 %2 %3").arg(q.field(0).asInteger()).arg(q.field(1).asString()).arg(q.field(2).asBoolean());
        return out;
    }
    // Walks the cached rows from the first and leaves the dataset at eof.
    QStringList names()
    {
        QStringList out;
        for (cds.first(); !cds.eof(); cds.next())
            out << cds.fieldByName("Name").asString();
        return out;
    }
};

} // namespace

class CachedDataSetTest : public QObject {
    Q_OBJECT
private slots:
    void opensCopyOfQueryResult();
    void reopenRunsQueryAgainWithCurrentTextAndParams();
    void postRunsInsertAndModifyStatements();
    void failingStatementKeepsRowPending();
    void deleteRunsDeleteStatement();
    void refreshBrokenOffLeavesNoRows();
};

void CachedDataSetTest::opensCopyOfQueryResult()
{
    Env e;
    e.cds.open();
    QVERIFY(!e.source.isOpen()); // the query is closed again after the copy
    QCOMPARE(e.cds.recordCount(), 3);
    // Six fields: the five columns and the computed Krotka.
    QCOMPARE(e.cds.fieldCount(), 6);
    QCOMPARE(e.cds.fieldByName("Id").type(), FieldType::Integer);
    QCOMPARE(e.cds.fieldByName("Name").type(), FieldType::String);
    QCOMPARE(e.cds.fieldByName("Name").size(), 20);
    QCOMPARE(e.cds.fieldByName("Flag").type(), FieldType::Boolean);
    QCOMPARE(e.cds.fieldByName("Pic").type(), FieldType::Blob);
    QCOMPARE(e.cds.fieldByName("Note").type(), FieldType::Memo);
    QCOMPARE(e.cds.fieldByName("Krotka").type(), FieldType::String);
    // Polish order of the query, kept as given
    QCOMPARE(e.names(), QStringList({"Ada", "łąka", "Żuraw"}));
    // Last in Name order is Żuraw, the only row with a picture and a note.
    e.cds.last();
    QCOMPARE(e.cds.fieldByName("Pic").asBytes(), QByteArray("\x01\x02", 2));
    QCOMPARE(e.cds.fieldByName("Krotka").asString(), QString("Żu"));
    QVERIFY(e.cds.fieldByName("Flag").asBoolean());
    e.cds.first();
    QVERIFY(e.cds.fieldByName("Pic").isNull());
    QVERIFY(!e.cds.fieldByName("Flag").asBoolean());
}

void CachedDataSetTest::reopenRunsQueryAgainWithCurrentTextAndParams()
{
    Env e;
    // The handler runs on each open before the query runs, so both parameters ask for true and
    // Ada, whose flag is false, drops out. It runs again on the second open below.
    e.cds.beforeOpen = [&](DataSet &) { e.source.paramByName("B").setAsBoolean(true); };
    e.cds.open();
    QCOMPARE(e.names(), QStringList({"łąka", "Żuraw"}));
    e.exec({"insert into t values (4, 'Bolek', 1, null, null)"});
    QCOMPARE(e.cds.recordCount(), 2); // a copy: nothing reloads by itself
    e.cds.close();
    // Index 3 is the fourth line of the query text, "order by Name"; the new order puts Bolek (Id
    // 4) first.
    e.source.sql()[3] = "order by Id desc";
    e.cds.open();
    QCOMPARE(e.names(), QStringList({"Bolek", "łąka", "Żuraw"}));
}

void CachedDataSetTest::postRunsInsertAndModifyStatements()
{
    Env e;
    e.cds.open();
    e.cds.append();
    e.cds.fieldByName("Id").setValue(10);
    e.cds.fieldByName("Name").setValue("Nowy");
    e.cds.fieldByName("Flag").setValue(true);
    e.cds.post();
    QCOMPARE(e.table().last(), QString("10 Nowy 1"));

    // modify finds the row by its identifier as read, also when the identifier changes
    QVERIFY(e.cds.locate("Id", 2));
    e.cds.edit();
    e.cds.fieldByName("Id").setValue(20);
    e.cds.fieldByName("Name").setValue("Adam");
    e.cds.fieldByName("Flag").setValue(true);
    e.cds.post();
    QCOMPARE(e.table(), QStringList({"1 Żuraw 1", "3 łąka 1", "10 Nowy 1", "20 Adam 1"}));
}

void CachedDataSetTest::failingStatementKeepsRowPending()
{
    Env e;
    e.cds.open();
    e.cds.append();
    e.cds.fieldByName("Id").setValue(1); // taken
    e.cds.fieldByName("Name").setValue("Dubel");
    // The primary key refuses the duplicate, and the database error comes out of post.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, e.cds.post());
    QCOMPARE(e.cds.state(), State::Insert);
    QCOMPARE(e.cds.fieldByName("Name").asString(), QString("Dubel"));
    // Changing only the key of the same pending row is enough for the next post to succeed.
    e.cds.fieldByName("Id").setValue(11);
    e.cds.post();
    QCOMPARE(e.table().size(), 4);

    e.cds.first();
    e.cds.edit();
    e.cds.fieldByName("Id").setValue(3); // taken
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, e.cds.post());
    QCOMPARE(e.cds.state(), State::Edit);
    e.cds.cancel();
    QCOMPARE(e.table().first(), QString("1 Żuraw 1"));
}

void CachedDataSetTest::deleteRunsDeleteStatement()
{
    Env e;
    e.cds.open();
    // A case-insensitive whole-value match: "ada" finds Ada, Id 2.
    QVERIFY(e.cds.locate("Name", "ada", LocateOption::CaseInsensitive));
    e.cds.remove();
    QCOMPARE(e.cds.recordCount(), 2);
    QCOMPARE(e.table(), QStringList({"1 Żuraw 1", "3 łąka 1"}));
}

void CachedDataSetTest::refreshBrokenOffLeavesNoRows()
{
    Env e;
    e.source.sql() = QStringList{"select Id, abs(Id) as A from t order by Id desc"};
    // With no update object, the row posted below stays only in the cache; the final refresh finds
    // the table's three rows and no Id 7.
    e.cds.setUpdateObject(nullptr);
    e.cds.open();
    QCOMPARE(e.cds.recordCount(), 3);
    DataSource source;
    source.setDataSet(&e.cds);
    QSignalSpy changed(&source, &DataSource::dataSetChanged);

    // Read last, this row's absolute value overflows: the load breaks off after three rows.
    e.exec({"insert into t values (-9223372036854775807 - 1, 'Zły', 1, null, null)"});
    // The rows read before the failure are dropped, not kept.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, e.cds.refresh());
    QCOMPARE(e.cds.recordCount(), 0);
    QVERIFY(e.cds.eof());
    QVERIFY(!changed.isEmpty()); // grids drop the rows they showed

    // A row added now is the only one.
    e.cds.append();
    e.cds.fieldByName("Id").setValue(7);
    e.cds.post();
    QCOMPARE(e.cds.recordCount(), 1);
    QCOMPARE(e.cds.fieldByName("Id").asInteger(), 7);
    // A is computed by the query, so a row added in the cache has no value for it.
    QVERIFY(e.cds.fieldByName("A").isNull());

    // Once the negative row is gone, the refresh succeeds again and the table's three rows replace
    // the cached Id 7.
    e.exec({"delete from t where Id < 0"});
    e.cds.refresh();
    QCOMPARE(e.cds.recordCount(), 3);
}

QTEST_GUILESS_MAIN(CachedDataSetTest)
#include "tst_cached.moc"
