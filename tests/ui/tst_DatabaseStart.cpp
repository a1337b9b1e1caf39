// The start on a database that cannot be used: held by another program, or in a program
// folder that takes no files. The user reads what is wrong and what to do, in Polish, with
// the engine's text after it, and the window is not frozen meanwhile.
#include "HeldDatabase.h"
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"

#include <QDir>
#include <QTimer>

class TestDatabaseStart : public QObject {
    Q_OBJECT
private slots:
    // An SQLite shell (standing in for a backup tool) holds the database exclusively.
    void databaseHeldByAnotherProgram()
    {
        if (!testenv::HeldDatabase::available())
            QSKIP("the sqlite3 command is not installed");
        MainFormFixture fx;
        const QString file = fx.folder() + QStringLiteral("/Morvela.nx1");
        testenv::HeldDatabase holder;
        QVERIFY(holder.hold(file));

        testenv::LoopTicks ticks;
        fx.start();
        const int turns = ticks.count();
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
        QVERIFY(turns > 0); // the event loop kept turning while the opening waited
        QVERIFY(fx.form->isVisible());
        QVERIFY(!fx.dm->SwCDS->active());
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
