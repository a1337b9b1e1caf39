// Engine, sessions, databases and queries on a real database file in a temporary folder.
#include "sql/Database.h"
#include "TestEnv.h"
#include "sql/DatabaseError.h"
#include "sql/Engine.h"
#include "sql/Query.h"
#include "sql/Session.h"
#include "sql/Transaction.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "OwnEngine.h"

namespace {

// One engine, two sessions with an alias each for the same folder, both databases open.
struct Env {
    // Declared first, so it is built before the engine and destroyed after every database and
    // session below it; the databases are gone before the folder and its files are removed.
    QTemporaryDir dir;
    // Every alias on this engine leads to a file of this name inside the alias folder, as
    // setupErrorsRaise shows.
    sql::Engine engine{QStringLiteral("Test.nx1")};
    // Members are built in declaration order, and each session and database takes a pointer to the
    // member above it, so this order must not change.
    sql::Session s1{&engine};
    sql::Session s2{&engine};
    sql::Database db{&s1};
    sql::Database cdb{&s2};

    // Each session is made active before its alias is added, because adding an alias to an
    // inactive session throws. One alias path ends in a slash and the other does not, so both
    // spellings must reach the same file.
    Env()
    {
        s1.setActive(true);
        s1.addAlias("Test", dir.path() + "/", false);
        s2.setActive(true);
        s2.addAlias("CTest", dir.path(), false);
        db.setAliasName("Test");
        db.open();
        cdb.setAliasName("CTest");
        cdb.open();
    }

    // The lines replace the query's whole text and may hold several statements. With no database
    // given it runs on db.
    void exec(const QStringList &lines, sql::Database *on = nullptr)
    {
        sql::Query q(on ? on : &db);
        q.sql() = lines;
        q.execSQL();
    }

    // Collects the first column of every row in order. A select with no rows gives an empty list.
    QVariantList column(const QString &select, sql::Database *on = nullptr)
    {
        sql::Query q(on ? on : &db);
        q.sql() << select;
        QVariantList out;
        for (q.open(); !q.eof(); q.next())
            out << q.field(0).value();
        return out;
    }
};

} // namespace

class QueryTest : public QObject {
    Q_OBJECT
private slots:
    void setupErrorsRaise();
    void bothAliasesShareTheFile();
    void separateEnginesSeeCommittedWrites();
    void parametersBindValuesNotSql();
    void editedTextKeepsParameterValues();
    void fieldsAreTypedFromDeclaredTypes();
    void programDialectRuns();
    void polishOrder();
    void likeIsCaseSensitive();
    void execRunsEveryStatementAndStopsAtFailure();
    void errorsCarrySqliteMessage();
    void anotherProgramCannotTakeTheLogAway();
    void transactionShowsAllOrNothing();
};

// Each call that should fail throws sql::DatabaseError. The order matters: the session is
// activated only after the inactive case has been checked, and the alias is added only after the
// missing-folder case.
void QueryTest::setupErrorsRaise()
{
    QTemporaryDir dir;
    sql::Engine engine("Test.nx1");
    sql::Session s(&engine);
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, s.addAlias("A", dir.path()));   // not active
    sql::Session orphan;
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, orphan.setActive(true));         // no engine
    s.setActive(true);
    // A folder that does not exist is refused when the alias is added, not later when a database
    // opens.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, s.addAlias("A", dir.path() + "/missing"));
    s.addAlias("A", dir.path());
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, s.addAlias("a", dir.path()));    // taken, any case

    sql::Database db(&s);
    db.setAliasName("B");
    // An alias name no session knows is refused at open, not when it is set.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, db.open());                        // unknown alias
    sql::Query q(&db);
    q.sql() << "select 1";
    // A query on a database that is not open throws rather than opening it.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, q.open());                         // not open
    // Lower-case "a" finds the alias added as "A", so alias lookup ignores case.
    db.setAliasName("a");
    db.open();
    // The stored path is the canonical folder plus the engine's file name, and opening creates the
    // file.
    QCOMPARE(db.filePath(), QDir(dir.path()).canonicalPath() + "/Test.nx1");
    QVERIFY(QFile::exists(dir.path() + "/Test.nx1"));
    q.open();
    QCOMPARE(q.field(0).asInteger(), 1);

    // The alias path, when set, wins over the alias.
    QTemporaryDir other;
    // Opens the same alias with an explicit path, so the file is made in the other folder rather
    // than the alias folder.
    sql::Database direct(&s);
    direct.setAliasName("a");
    direct.setAliasPath(other.path());
    direct.open();
    QVERIFY(QFile::exists(other.path() + "/Test.nx1"));
}

void QueryTest::bothAliasesShareTheFile()
{
    Env env;
    env.exec({"create table t (a integer)"});
    sql::Query reader(&env.cdb);
    reader.sql() << "select a from t";
    reader.open(); // an open cursor on the other database must not hide or hold back writes
    env.exec({"insert into t values (1)"});
    // The second database sees the committed insert even though its own cursor opened before the
    // insert.
    QCOMPARE(env.column("select count(*) from t", &env.cdb), QVariantList{1});
    env.exec({"insert into t values (2)"}, &env.cdb);
    reader.close();
    QCOMPARE(env.column("select count(*) from t"), QVariantList{2});
    // The file is in write-ahead log mode, which is what lets a reader and a writer work side by
    // side.
    QCOMPARE(env.column("pragma journal_mode"), QVariantList{"wal"});
}

void QueryTest::separateEnginesSeeCommittedWrites()
{
    Env env;
    env.exec({"create table t (a integer)"});
    // A second engine with its own connection, made after the table exists, so it only reads what
    // the first engine has committed.
    testsql::OwnEngine other(env.dir.path());
    env.exec({"insert into t values (5)"});
    QCOMPARE(env.column("select a from t", &other.db), QVariantList{5});
}

void QueryTest::parametersBindValuesNotSql()
{
    Env env;
    env.exec({"create table t (i integer, s varchar(50), b boolean, n integer, blob IMAGE, ts TIMESTAMP, f float)"});
    sql::Query ins(&env.db);
    ins.sql() << "insert into t values (:I, :S, :B, :N, :Blob, :TS, :F)";
    const QString evil = QStringLiteral("x'); drop table t; -- Łódź");
    const QByteArray bytes("\0\1\2\xff", 4);
    const QDateTime ts(QDate(2024, 2, 29), QTime(13, 45, 10, 123));
    // The lower-case name finds the parameter written ":I", so parameter lookup ignores case. The
    // value is the smallest 32-bit int, written as a subtraction so the literal stays an int.
    ins.paramByName("i").setAsInteger(-2147483647 - 1);
    ins.paramByName("S").setAsString(evil);
    ins.paramByName("B").setAsBoolean(true);
    // Clearing a parameter binds NULL, which is read back as an invalid QVariant.
    ins.paramByName("N").clear();
    ins.paramByName("Blob").setAsBlob(bytes);
    ins.paramByName("TS").setAsDateTime(ts);
    ins.paramByName("F").setAsFloat(2.5);
    ins.execSQL();
    QCOMPARE(ins.rowsAffected(), 1);
    ins.paramByName("Blob").setAsBlob(QByteArray()); // an empty picture is not NULL
    // An empty QVariant also binds NULL, as the check on b in the second row shows.
    ins.paramByName("B").setValue(QVariant());
    ins.execSQL();

    sql::Query q(&env.db);
    q.sql() << "select i, s, b, n, blob, ts, f from t order by rowid";
    q.open();
    // Field lookup ignores case: "I" finds column i.
    QCOMPARE(q.fieldByName("I").asInteger(), -2147483647 - 1);
    QCOMPARE(q.fieldByName("s").asString(), evil);
    QCOMPARE(q.fieldByName("b").value(), QVariant(true));
    QVERIFY(q.fieldByName("n").isNull());
    QVERIFY(!q.fieldByName("n").value().isValid());
    QCOMPARE(q.fieldByName("blob").asBytes(), bytes);
    QCOMPARE(q.fieldByName("ts").asDateTime(), ts);
    QCOMPARE(q.fieldByName("f").value(), QVariant(2.5));
    q.next();
    QVERIFY(!q.eof());
    QVERIFY(!q.fieldByName("blob").isNull());
    QCOMPARE(q.fieldByName("blob").asBytes(), QByteArray());
    QVERIFY(q.fieldByName("b").isNull());
    q.next();
    QVERIFY(q.eof());
    // Unknown field and parameter names throw rather than returning an empty object.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, q.fieldByName("nope"));
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, q.paramByName("nope"));
}

void QueryTest::editedTextKeepsParameterValues()
{
    Env env;
    // The two lines make one script, and the second begins with ";" so it becomes a separate
    // statement.
    env.exec({"create table t (id integer, k integer, n varchar(5))",
              "; insert into t values (1, 2, 'b'), (1, 1, 'c'), (2, 0, 'a')"});
    sql::Query q(&env.db);
    // Five lines, so the line at index 4 is the ordering key "  k".
    q.sql() << "select n" << "from t" << "where id=:Id" << "order by" << "  k";
    q.paramByName("Id").setAsInteger(1);
    QStringList seen;
    for (q.open(); !q.eof(); q.next())
        seen << q.field(0).asString();
    // Rows with id 1 are (k=2,'b') and (k=1,'c'), so ordering by k gives c then b.
    QCOMPARE(seen, (QStringList{"c", "b"}));
    q.close();
    q.sql()[4] = "  n desc"; // one line replaced; the parameter keeps its value
    seen.clear();
    for (q.open(); !q.eof(); q.next())
        seen << q.field(0).asString();
    // Ordered by n descending, the same two rows still come out as c then b.
    QCOMPARE(seen, (QStringList{"c", "b"}));
    q.sql()[4] = "  n";
    q.sql()[2] = "where id=:Id or n=:N";
    // The parameter list is rebuilt from the edited text, giving Id and N. Id keeps the 1 bound
    // earlier because its name did not change.
    QCOMPARE(q.params().count(), 2);
    QCOMPARE(q.paramByName("id").value(), QVariant(1));
    q.paramByName("N").setAsString("a");
    seen.clear();
    for (q.open(); !q.eof(); q.next())
        seen << q.field(0).asString();
    // id=1 matches 'b' and 'c', and n='a' matches the third row. Ordered by n this gives a, b, c.
    QCOMPARE(seen, (QStringList{"a", "b", "c"}));
}

void QueryTest::fieldsAreTypedFromDeclaredTypes()
{
    Env env;
    env.exec({"create table t DEFAULT LOCALE 1045 (a integer not null primary key, b varchar(60), c TEXT,",
              " d IMAGE, e boolean, f TIMESTAMP)"});
    env.exec({"insert into t (a, b) values (1, '0107000000000000012386')"});
    sql::Query q(&env.db);
    q.sql() << "select a, b, c, d, e, f, substring(b from 1 for 20) as Numer, Max(a) as Wartosc from t";
    q.open();
    struct Expect { const char *name; sql::FieldType type; int size; };
    // Declared types decide each field's type. varchar(60) gives String with size 60, TEXT gives
    // Memo, IMAGE gives Blob, TIMESTAMP gives DateTime. An expression gets String with size 0 from
    // substring, and Max gets LargeInt.
    const Expect expected[] = {
        {"a", sql::FieldType::Integer, 0}, {"b", sql::FieldType::String, 60}, {"c", sql::FieldType::Memo, 0},
        {"d", sql::FieldType::Blob, 0},    {"e", sql::FieldType::Boolean, 0}, {"f", sql::FieldType::DateTime, 0},
        {"Numer", sql::FieldType::String, 0}, {"Wartosc", sql::FieldType::LargeInt, 0},
    };
    QCOMPARE(q.fieldCount(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(q.field(i).name(), QString::fromLatin1(expected[i].name));
        QCOMPARE(q.field(i).type(), expected[i].type);
        QCOMPARE(q.field(i).size(), expected[i].size);
    }
    // The stored value is 22 characters long, and substring from 1 for 20 keeps the first 20.
    QCOMPARE(q.fieldByName("Numer").asString(), "01070000000000000123");
}

void QueryTest::programDialectRuns()
{
    Env env;
    env.exec({"create table p", "DEFAULT LOCALE 1045", "(", "  Id integer not null primary key,",
              "  Name varchar(60),", "  Logo IMAGE,", "  Html TEXT,", "  Active boolean,", "  TS TIMESTAMP,",
              "  Closed boolean default false", ");"});
    env.exec({"alter table p add Nfz varchar(5)"});
    env.exec({"alter table p add Sort integer default 1"});
    // The stored schema shows that a column added later with alter table gets the collation too.
    QVERIFY(env.column("select sql from sqlite_master where name='p'").value(0).toString().contains("Nfz varchar(5) COLLATE pl"));

    sql::Query ins(&env.db);
    ins.sql() << "insert into p" << "(" << "  Id," << "  Name," << "  Active" << ")" << "values" << "("
              << "  :new$Id," << "  :new$Name," << "  :new$Active" << ")";
    for (int id = 1; id <= 3; ++id) {
        ins.paramByName("new$Id").setAsInteger(id);
        // Names are padded with two spaces on each side so that Trim has something to remove.
        ins.paramByName("new$Name").setAsString(QStringLiteral("  nazwa %1  ").arg(id));
        ins.paramByName("new$Active").setAsBoolean(id != 2);
        ins.execSQL();
    }
    sql::Query upd(&env.db);
    // Parameter names with a "$" inside are kept whole, so new$Id and old$Id stay two separate
    // parameters.
    upd.sql() << "update p set" << "  Id=:new$Id" << "where" << "  Id=:old$Id";
    upd.paramByName("new$Id").setAsInteger(41);
    upd.paramByName("old$Id").setAsInteger(3);
    upd.execSQL();
    QCOMPARE(upd.rowsAffected(), 1);

    QCOMPARE(env.column("select Closed from p where Id=1"), QVariantList{false}); // default false
    QCOMPARE(env.column("select Sort from p where Id=1"), QVariantList{1});
    // Row 2 is inactive and row 3 was renamed to 41, so the active and unclosed ids are 1 and 41.
    QCOMPARE(env.column("select Id from p where Closed=false and Active=true order by Id"), (QVariantList{1, 41}));
    QCOMPARE(env.column("select Max(Id) as Wartosc from p"), QVariantList{41});
    QCOMPARE(env.column("select Trim(Name) from p where Id=1"), QVariantList{"nazwa 1"});
    // Trim of row 41's name gives "nazwa 3", and the 7th character of that is "3".
    QCOMPARE(env.column("select substring(Trim(Name) from 7 for 1) from p where Id=41"), QVariantList{"3"});

    sql::Query filter(&env.db);
    filter.sql() << "select Id from p where Active in (:Tak,:Nie) order by Id";
    filter.paramByName("Tak").setAsBoolean(true);
    // Both parameters true means only active rows match: 1 and 41. Setting Nie to false below adds
    // row 2.
    filter.paramByName("Nie").setAsBoolean(true);
    QVariantList ids;
    for (filter.open(); !filter.eof(); filter.next())
        ids << filter.field(0).value();
    QCOMPARE(ids, (QVariantList{1, 41}));
    filter.paramByName("Nie").setAsBoolean(false);
    ids.clear();
    for (filter.open(); !filter.eof(); filter.next())
        ids << filter.field(0).value();
    QCOMPARE(ids, (QVariantList{1, 2, 41}));

    env.exec({"update p set Closed=true where Id=:Id"});
    QCOMPARE(env.column("select count(*) from p where Closed=true"), QVariantList{0}); // :Id unbound is NULL
}

void QueryTest::polishOrder()
{
    Env env;
    env.exec({"create table p DEFAULT LOCALE 1045 (Name varchar(60))"});
    // The names are inserted out of order, so the sort below comes from the collation and not from
    // insertion order.
    const QStringList names = {"Maków", "Ćma", "Łódź", "Lublin", "Cyrk", "Zebra", "Żaba", "Źdźbło", "Ala", "Ąb", "Bąk"};
    sql::Query ins(&env.db);
    ins.sql() << "insert into p values (:N)";
    for (const QString &n : names) {
        ins.paramByName("N").setAsString(n);
        ins.execSQL();
    }
    QVariantList sorted;
    for (const QVariant &v : env.column("select Name from p order by Name"))
        sorted << v;
    // Each accented letter sorts right after its base letter, e.g. Ć after C, Ł after L and Ź and
    // Ż after Z, rather than after every plain letter.
    const QVariantList expected = {"Ala", "Ąb", "Bąk", "Cyrk", "Ćma", "Lublin", "Łódź", "Maków", "Zebra", "Źdźbło", "Żaba"};
    QCOMPARE(sorted, expected);
}

void QueryTest::likeIsCaseSensitive()
{
    Env env;
    env.exec({"create table t (s varchar(30))", ";insert into t values ('0107ab9'), ('0107AB9')"});
    sql::Query q(&env.db);
    q.sql() << "select s from t where s like :P";
    // "%ab_" needs a lower-case "ab" followed by exactly one character, so '0107ab9' matches and
    // '0107AB9' does not.
    q.paramByName("P").setAsString("%ab_");
    q.open();
    QCOMPARE(q.field(0).asString(), "0107ab9");
    q.next();
    QVERIFY(q.eof());
}

void QueryTest::execRunsEveryStatementAndStopsAtFailure()
{
    Env env;
    env.exec({"create table a (x integer);", "create table b (x integer);", "create index bx on b(x);"});
    // Two tables and one index make three entries in sqlite_master.
    QCOMPARE(env.column("select count(*) from sqlite_master"), QVariantList{3});
    // The first statement fails: nothing after it runs.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, env.exec({"create table a (x integer);", "create table c (x integer);"}));
    // Table c would come after the failing statement, so it must not exist.
    QCOMPARE(env.column("select count(*) from sqlite_master where name='c'"), QVariantList{0});
}

void QueryTest::errorsCarrySqliteMessage()
{
    Env env;
    env.exec({"create table a (x integer not null)"});
    try {
        env.exec({"create table a (x integer)"});
        QFAIL("no error");
    } catch (const sql::DatabaseError &e) {
        // The message is a fixed Polish prefix followed by SQLite's own text, and the code is
        // SQLite's result code, here SQLITE_ERROR.
        QCOMPARE(e.message(), "Błąd bazy danych: table a already exists");
        QCOMPARE(e.code(), 1);
    }
    try {
        env.exec({"insert into a values (null)"});
        QFAIL("no error");
    } catch (const sql::DatabaseError &e) {
        QCOMPARE(e.message(), "Błąd bazy danych: NOT NULL constraint failed: a.x");
    }
    sql::Query q(&env.db);
    q.sql() << "select nope from a";
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, q.open());
    // A select that fails to prepare leaves the query closed.
    QVERIFY(!q.isOpen());
}

// Something in the program that opens and closes the database files (a file dialog showing
// the program folder reads them to tell their kind) must not cost the connection its locks:
// otherwise another program opening the database removes the log the program still writes
// to, and what the program commits afterwards is gone once it ends without closing.
void QueryTest::anotherProgramCannotTakeTheLogAway()
{
    if (const QString tool = testenv::missingTool({"sqlite3"}); !tool.isEmpty())
        MORVELA_SKIP_MISSING(tool);
    Env env;
    env.exec({"create table t (a integer)"});
    env.exec({"insert into t values (1)"});
    const QString file = env.dir.filePath(QStringLiteral("Test.nx1"));
    // Each file is opened, read and closed again when peek leaves scope at the end of the pass.
    // That opening and closing is what the connection's locks must survive.
    for (const QString &name : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")}) {
        QFile peek(name);
        QVERIFY(peek.open(QIODevice::ReadOnly));
        peek.read(16);
    }
    // Runs the sqlite3 shell on the file and keeps only its standard output, so an error would
    // show up as a mismatch rather than as text to compare.
    auto outside = [&file](const QString &sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {file, sql});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    QCOMPARE(outside(QStringLiteral("select count(*) from t;")), QStringLiteral("1"));
    QVERIFY(QFile::exists(file + QStringLiteral("-wal")));
    env.exec({"insert into t values (2)"});
    // The shell must see the row committed after its first visit. It could not if the log had been
    // removed while the program still wrote to it.
    QCOMPARE(outside(QStringLiteral("select count(*) from t;")), QStringLiteral("2"));
}

// Another engine on the same file sees a transaction's rows only once the outermost one
// commits; one left without commit takes back everything inside it, nested commits too.
void QueryTest::transactionShowsAllOrNothing()
{
    Env env;
    env.exec({"create table t (a integer)"});
    // The second engine reads only what is committed, so it shows what the outer transaction has
    // made visible.
    testsql::OwnEngine engine2(env.dir.path());
    sql::Database &other = engine2.db;
    {
        sql::Transaction outer(env.db);
        env.exec({"insert into t values (1)"});
        {
            sql::Transaction inner(env.db);
            env.exec({"insert into t values (2)"});
            // The inner commit makes nothing visible to the other engine. Only the outermost
            // commit does.
            inner.commit();
        }
        {
            // Left without commit, this transaction takes back only its own insert of 3 when it
            // leaves scope. Rows 1 and 2 stay.
            sql::Transaction dropped(env.db);
            env.exec({"insert into t values (3)"});
        }
        QCOMPARE(env.column("select a from t order by a"), (QVariantList{1, 2}));
        // Inside the open outer transaction the other engine still sees no rows.
        QCOMPARE(env.column("select a from t", &other), QVariantList());
        outer.commit();
    }
    QCOMPARE(env.column("select a from t order by a", &other), (QVariantList{1, 2}));
    {
        sql::Transaction failed(env.db);
        env.exec({"insert into t values (4)"});
        {
            sql::Transaction inner(env.db);
            env.exec({"insert into t values (5)"});
            inner.commit();
        }
        // The exception ends the scope with failed still uncommitted, so rows 4 and 5 are both
        // taken back, 5 even though its inner transaction committed.
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, env.exec({"insert into nowhere values (6)"}));
    }
    QCOMPARE(env.column("select a from t order by a"), (QVariantList{1, 2}));
    QCOMPARE(env.column("select a from t order by a", &other), (QVariantList{1, 2}));
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(QueryTest)
#include "tst_query.moc"
