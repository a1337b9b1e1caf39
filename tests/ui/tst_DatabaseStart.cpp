// The start on a database that cannot be used: held by another program, or in a program
// folder that takes no files. The user reads what is wrong and what to do, in Polish, with
// the engine's text after it, and the window is not frozen meanwhile.
#include "HeldDatabase.h"
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "registry/RegistryStore.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"
#include "widgets/FileNameEdit.h"

#include <QDir>
#include <QTimer>

class TestDatabaseStart : public QObject {
    Q_OBJECT
private slots:
    // An SQLite shell (standing in for a backup tool) holds the database exclusively.
    void databaseHeldByAnotherProgram()
    {
        if (!testenv::HeldDatabase::available())
            MORVELA_SKIP_MISSING("sqlite3");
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

    // A settings file far beyond what the program writes: the start says so, keeps the file
    // aside under a name that says why and goes on with the default settings.
    void oversizedSettingsFileIsSetAside()
    {
        MainFormFixture fx;
        const QString settings = registry::RegistryStore::defaultFilePath();
        QByteArray big = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Morvela]\n"
                         "\"SzablonWydruju\"=\"inny.fr3\"\n\"Komentarz\"=\"";
        big += QByteArray(registry::RegistryStore::kMaxFileSize, 'x') + "\"\n";
        testenv::writeFile(settings, big);

        fx.start();
        QCOMPARE(fx.messages.size(), 1);
        const ShownMessage shown = fx.messages.at(0);
        QCOMPARE(shown.caption, ui::applicationTitle());
        QVERIFY2(shown.text.startsWith(QStringLiteral("Plik ustawień \u201e%1\u201d ma 1,0 MB, a program zapisuje w "
                                                      "nim tylko kilka kilobajtów")
                                           .arg(settings)),
                 qPrintable(shown.text));
        const QStringList kept =
            QDir(QFileInfo(settings).absolutePath()).entryList({QStringLiteral("registry.reg.za-duzy-*")});
        QCOMPARE(kept.size(), 1);
        const QString keptAs = QFileInfo(settings).absolutePath() + QLatin1Char('/') + kept.at(0);
        QVERIFY2(shown.text.contains(QStringLiteral("odłożony pod nazwą \u201e%1\u201d").arg(keptAs)),
                 qPrintable(shown.text));
        QCOMPARE(testenv::readFile(keptAs), big);
        QCOMPARE(fx.form->SzablonEdit->text(), QStringLiteral("recepta02.fr3"));

        // The settings are kept again from here on, in a file of their own.
        fx.dm->WriteStringSetting(QStringLiteral("SzablonWydruju"), QStringLiteral("drugi.fr3"));
        QCOMPARE(fx.dm->ReadStringSetting(QStringLiteral("SzablonWydruju"), QString()), QStringLiteral("drugi.fr3"));
        QVERIFY(QFileInfo(settings).size() < 1000);
    }
};

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    TestDatabaseStart test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_DatabaseStart.moc"
