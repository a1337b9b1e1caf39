// The database's file locks: which kind SQLite uses, two connections of this process on one
// file in both journal modes, and a file that another program holds.
//
// Built twice: as is, and with MORVELA_REFUSE_OFD_LOCKS, behaving as on a kernel that
// refuses open-file-description locks, where SQLite keeps its standard ones.
#include "sql/Database.h"
#include "TestEnv.h"
#include "sql/DatabaseError.h"
#include "sql/Engine.h"
#include "sql/FileLocks.h"
#include "sql/Query.h"
#include "sql/Session.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "HeldDatabase.h"
#include "OwnEngine.h"

#include <sqlite3.h>

namespace {

// One engine of its own on the folder: a connection of its own to the file.
struct Opened : testsql::OwnEngine {
    using OwnEngine::OwnEngine;
    void exec(const QString &text)
    {
        sql::Query q(&db);
        q.sql() << text;
        q.execSQL();
    }
    QVariant value(const QString &select)
    {
        sql::Query q(&db);
        q.sql() << select;
        q.open();
        return q.field(0).value();
    }
};

// The sqlite3 command on the file, run to its end; its output.
QString outside(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// A connection of this process opened on SQLite directly.
struct RawConnection {
    sqlite3 *db = nullptr;
    explicit RawConnection(const QString &file)
    {
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 2000);
    }
    ~RawConnection() { close(); }
    void close()
    {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    int exec(const QByteArray &sql) { return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr); }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    }
};

} // namespace

class LocksTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
#ifdef MORVELA_REFUSE_OFD_LOCKS
        sql::refuseOpenFileLocksForTesting();
#endif
        if (!testenv::HeldDatabase::available())
            MORVELA_SKIP_MISSING("sqlite3");
    }

    void theLocksInUse()
    {
#ifdef MORVELA_REFUSE_OFD_LOCKS
        QCOMPARE(sql::installFileLocks(), sql::FileLockKind::Standard);
#else
        // Linux has had them since 3.15: the swap must have taken.
        QCOMPARE(sql::installFileLocks(), sql::FileLockKind::OpenFileDescription);
#endif
    }

    // Two connections of this process (a test, a tool inside the program) read in turn,
    // each starting before the other ends; then each writes, and another program writes
    // too: nobody is left with a lock that its connection no longer knows of.
    void twoConnectionsOfThisProcess_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("write-ahead log") << QStringLiteral("wal");
        QTest::newRow("rollback journal") << QStringLiteral("delete");
    }
    void twoConnectionsOfThisProcess()
    {
        QFETCH(QString, journal);
        QTemporaryDir dir;
        Opened program(dir.path()); // the program's own connection puts its locks in place
        const QString file = dir.filePath(QStringLiteral("Other.db"));
        RawConnection a(file), b(file);
        QCOMPARE(a.exec("create table t (a integer); insert into t values (1)"), SQLITE_OK);
        QCOMPARE(a.exec(("pragma journal_mode=" + journal).toUtf8()), SQLITE_OK);
        {
            sqlite3_stmt *readA = a.prepare("select a from t");
            sqlite3_stmt *readB = b.prepare("select a from t");
            QCOMPARE(sqlite3_step(readA), SQLITE_ROW);
            QCOMPARE(sqlite3_step(readB), SQLITE_ROW);
            sqlite3_finalize(readA);
            sqlite3_finalize(readB);
        }
        QCOMPARE(b.exec("insert into t values (2)"), SQLITE_OK);
        QCOMPARE(a.exec("insert into t values (3)"), SQLITE_OK);
        QCOMPARE(outside(file, QStringLiteral("insert into t values (4); select count(*) from t;")),
                 QStringLiteral("4"));
        QCOMPARE(b.exec("insert into t values (5)"), SQLITE_OK);
        a.close();
        QCOMPARE(outside(file, QStringLiteral("insert into t values (6); select count(*) from t;")),
                 QStringLiteral("6"));
        b.close();
        QCOMPARE(outside(file, QStringLiteral("pragma journal_mode;")), journal);
    }

    // A file dialog showing the program folder asks each file's kind, which reads files it
    // cannot tell by name. That must not cost the connection its locks: another program
    // would then think nobody uses the database and remove the log still being written to.
    void fileDialogsReadingTheFolderKeepTheLocks()
    {
        QTemporaryDir dir;
        Opened program(dir.path());
        program.exec(QStringLiteral("create table t (a integer)"));
        program.exec(QStringLiteral("insert into t values (1)"));
        const QString file = dir.filePath(QStringLiteral("Test.nx1"));
        const QMimeDatabase kinds;
        for (const QFileInfo &each : QDir(dir.path()).entryInfoList(QDir::Files))
            kinds.mimeTypeForFile(each);
        // With the standard locks the files are known by name, under the name of the program
        // that opened them (this test's).
        if (sql::installFileLocks() == sql::FileLockKind::Standard)
            QCOMPARE(kinds.mimeTypeForFile(file + QStringLiteral("-wal")).name(),
                     QStringLiteral("application/x-%1-database-nx1")
                         .arg(QCoreApplication::applicationName().replace(u'_', u'-')));
        QCOMPARE(outside(file, QStringLiteral("select count(*) from t;")), QStringLiteral("1"));
        QVERIFY(QFile::exists(file + QStringLiteral("-wal")));
        program.exec(QStringLiteral("insert into t values (2)"));
        QCOMPARE(outside(file, QStringLiteral("select count(*) from t;")), QStringLiteral("2"));
    }

    // Another program (a backup tool, an SQLite shell) holds the file: the opening tells so
    // within seconds, in words of its own with SQLite's text after them, and the event loop
    // keeps turning while it waits.
    void fileHeldByAnotherProgram()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Test.nx1"));
        {
            Opened first(dir.path());
            first.exec(QStringLiteral("create table t (a integer)"));
        }
        testenv::HeldDatabase holder;
        QVERIFY(holder.hold(file));

        testenv::LoopTicks ticks;
        QString message;
        int code = 0;
        try {
            Opened blocked(dir.path());
            blocked.exec(QStringLiteral("select count(*) from t"));
        } catch (const sql::DatabaseError &e) {
            message = e.message();
            code = e.code();
        }
        const int turns = ticks.count();
        QCOMPARE(code, SQLITE_BUSY);
        QVERIFY2(message.startsWith(QStringLiteral("Plik bazy danych \u201e%1\u201d jest używany przez inny program")
                                        .arg(QDir(dir.path()).canonicalPath() + QStringLiteral("/Test.nx1"))),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("uruchom program ponownie.\n\nSzczegóły: database is locked")),
                 qPrintable(message));
        QVERIFY(turns > 0);

        holder.release();
        Opened after(dir.path());
        QCOMPARE(after.value(QStringLiteral("select count(*) from t")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(LocksTest)
#include "tst_locks.moc"
