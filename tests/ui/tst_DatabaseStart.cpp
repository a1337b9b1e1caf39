// The start on a database that cannot be used: held by another program, or in a program
// folder that takes no files. The user reads what is wrong and what to do, in Polish, with
// the engine's text after it, and the window is not frozen meanwhile.
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sqlite3.h>

namespace {

// Whether a connection of this process finds the file held by someone else.
bool heldElsewhere(const QString &file)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const int rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return rc == SQLITE_BUSY;
}

} // namespace

class TestDatabaseStart : public QObject {
    Q_OBJECT
private slots:
    // An SQLite shell (standing in for a backup tool) holds the database exclusively.
    void databaseHeldByAnotherProgram()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 command is not installed");
        MainFormFixture fx;
        const QString file = fx.folder() + QStringLiteral("/Morvela.nx1");
        QProcess holder;
        holder.start(QStringLiteral("sqlite3"), {file});
        QVERIFY(holder.waitForStarted());
        holder.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\ncreate table held (a);\n");
        QVERIFY(QTest::qWaitFor([&] { return heldElsewhere(file); }, 10000));

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(10);
        fx.start();
        ticker.stop();
        QVERIFY(fx.form->startupDone());
        QCOMPARE(fx.messages.size(), 1);
        const ShownMessage shown = fx.messages.at(0);
        QCOMPARE(shown.caption, ui::applicationTitle());
        const QString path = QDir(fx.folder()).canonicalPath() + QStringLiteral("/Morvela.nx1");
        QVERIFY2(shown.text.startsWith(
                     QStringLiteral("Plik bazy danych \u201e%1\u201d jest używany przez inny program").arg(path)),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.endsWith(QStringLiteral("uruchom program ponownie.\n\nSzczegóły: database is locked")),
                 qPrintable(shown.text));
        QVERIFY(ticks > 0); // the event loop kept turning while the opening waited
        QVERIFY(fx.form->isVisible());
        QVERIFY(!fx.dm->SwCDS->active());
        holder.kill();
        holder.waitForFinished();
    }

    // The program folder takes no files (a read-only folder, whatever the user's rights):
    // the provider list, the first use of a table, says so and what to do.
    void programFolderThatTakesNoFiles()
    {
        // /proc takes no new files even from an administrator, for whom permissions do not count.
        const QString folder = QStringLiteral("/proc/self");
        MainFormFixture fx;
        fx.create();
        fx.dm->SetAppDirForTesting(folder);
        fx.form->show();
        QVERIFY(QTest::qWaitFor([&] { return fx.form->startupDone(); }, 10000));
        QCOMPARE(fx.messages.size(), 1);
        const QString text = fx.messages.at(0).text;
        QVERIFY2(text.startsWith(QStringLiteral("Do folderu programu \u201e%1\u201d nie można zapisywać")
                                     .arg(QFileInfo(folder).canonicalFilePath())),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\n\nSzczegóły: unable to open database file")), qPrintable(text));
        QVERIFY(!fx.dm->SwCDS->active());
    }
};

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    TestDatabaseStart test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_DatabaseStart.moc"
