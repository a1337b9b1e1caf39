// The database the start-up opens in the program folder: tables, upgrades, defaults,
// repeated starts, copies of the program and the Polish order of provider names.
#include "DataModuleFixture.h"
#include "sql/DatabaseError.h"
#include "sql/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using testdata::DataModule;

namespace {

QStringList columns(DataModule &m, const QString &table)
{
    // Columns come back in declaration order. The table name is pasted into the SQL text.
    QStringList out;
    for (const QVariant &v : m.column(QStringLiteral("select name from pragma_table_info('%1')").arg(table)))
        out << v.toString();
    return out;
}

QStringList schemaObjects(DataModule &m)
{
    QStringList out;
    // Every schema object's name with its CREATE text, ordered by name, so two snapshots match
    // only if nothing was added, dropped or altered. coalesce covers objects whose sql is NULL.
    for (const QVariant &v : m.column("select type || ' ' || name || ': ' || coalesce(sql, '') from sqlite_master order by name"))
        out << v.toString();
    return out;
}

} // namespace

class SchemaTest : public QObject {
    Q_OBJECT
private slots:
    void dataModuleRunsTheScript();
    void firstStartCreatesTablesAndColumns();
    void defaultsOfInsertedRows();
    void secondStartChangesNothing();
    void oldTablesGetTheNewColumns();
    void errorsOfOpeningAreRaised();
    void providersSortPolish();
    void appDirIsProgramFolder();
    void copiesOfTheProgramKeepTheirOwnDatabase();
};

// What the script and the upgrades make of a database is checked by the tests below; here
// only that the data module's start-up query is that script.
void SchemaTest::dataModuleRunsTheScript()
{
    // A bare data module: only the text of its start-up query is compared.
    TDM dm;
    QCOMPARE(dm.QInit->sql(), schema::InitScript());
}

void SchemaTest::firstStartCreatesTablesAndColumns()
{
    DataModule m;
    // With no folder given, the fixture uses its own folder, and start-up creates Morvela.nx1
    // there.
    QVERIFY(QFile::exists(m.folder() + "/Morvela.nx1"));
    QStringList tables;
    for (const QVariant &v : m.column("select name from sqlite_master where type='table' order by name"))
        tables << v.toString();
    QCOMPARE(tables, (QStringList{"m_bloczki", "m_recepty", "m_rejestr", "m_swiadczeniodawca"}));
    QCOMPARE(columns(m, "m_recepty"),
             (QStringList{"REC_Id", "REC_SW_Id", "REC_Numer", "REC_Closed", "REC_Sort", "REC_BL_Id"}));
    QCOMPARE(columns(m, "m_swiadczeniodawca"),
             (QStringList{"SW_Id", "SW_NazwaSkrocona", "SW_Logo", "SW_HTML", "SW_REGON", "SW_Lekarz", "SW_PrWyk",
                          "SW_Active", "SW_Status", "SW_Flaga", "SW_TS", "SW_Uwagi", "SW_NFZ"}));
    // Only the number of m_bloczki columns is pinned.
    QCOMPARE(columns(m, "m_bloczki").size(), 10);
    QCOMPARE(columns(m, "m_rejestr"), (QStringList{"REJ_Id", "REJ_SW_Id", "REJ_TS", "REJ_Operacja"}));
    QCOMPARE(m.column("select name from sqlite_master where type='index' and tbl_name='m_recepty' order by name"),
             (QVariantList{"recnumer_tail_idx", "recsw_idx"}));
    // The added text column shares the table's Polish collation.
    QVERIFY(m.column("select sql from sqlite_master where name='m_swiadczeniodawca'")
                .value(0).toString().contains("SW_NFZ varchar(5) COLLATE pl"));
    QVERIFY(m.dm.CDatabase->isOpen());
    // Both database objects point at the same file.
    QCOMPARE(m.dm.CDatabase->filePath(), m.dm.nxDatabase->filePath());
}

void SchemaTest::defaultsOfInsertedRows()
{
    DataModule m;
    m.exec("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona) values (1, 'A')");
    m.insertNumber(1, "0107000000000000012386");
    // A raw insert that names none of the added columns gets the same defaults as the helper's
    // row.
    m.exec("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer) values (2, 1, 'x')");
    QCOMPARE(m.column("select REC_Sort from m_recepty order by REC_Id"), (QVariantList{1, 1}));
    QCOMPARE(m.column("select REC_BL_Id from m_recepty order by REC_Id"), (QVariantList{0, 0}));
    QCOMPARE(m.column("select REC_Closed from m_recepty order by REC_Id"), (QVariantList{false, false}));
    m.exec("insert into m_bloczki (BL_Id) values (1)");
    QCOMPARE(m.column("select BL_Closed from m_bloczki"), QVariantList{false});
}

void SchemaTest::secondStartChangesNothing()
{
    QTemporaryDir dir;
    QStringList before;
    {
        // The inner scope closes this module before the second start opens the same folder.
        DataModule m(dir.path());
        m.exec("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active) values (1, 'Łódź', true)");
        m.insertNumber(1, "0107000000000000012386");
        before = schemaObjects(m);
    }
    DataModule again(dir.path());
    QCOMPARE(schemaObjects(again), before);
    // The Polish letters in the stored text come back unchanged.
    QCOMPARE(again.column("select SW_NazwaSkrocona from m_swiadczeniodawca"), QVariantList{"Łódź"});
    QCOMPARE(again.column("select REC_Numer from m_recepty"), QVariantList{"0107000000000000012386"});
}

void SchemaTest::oldTablesGetTheNewColumns()
{
    QTemporaryDir dir;
    {
        // A folder made by the script alone, with rows in it.
        TDM dm;
        dm.nxSession->setActive(true);
        dm.nxSession->addAlias("Morvela", dir.path());
        dm.nxDatabase->setAliasName("Morvela");
        dm.nxDatabase->open();
        // Runs the start-up script alone, without the upgrades DataModule applies, to build an
        // old-style database with a row in it.
        dm.QInit->execSQL();
        sql::Query q(dm.nxDatabase);
        q.sql() << "insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer) values (7, 1, '0107000000000000012386')";
        q.execSQL();
    }
    // Opening it through the fixture upgrades it: the new columns are added and row 7 is kept.
    DataModule m(dir.path());
    QCOMPARE(columns(m, "m_recepty"),
             (QStringList{"REC_Id", "REC_SW_Id", "REC_Numer", "REC_Closed", "REC_Sort", "REC_BL_Id"}));
    QCOMPARE(columns(m, "m_swiadczeniodawca").last(), "SW_NFZ");
    QCOMPARE(m.column("select REC_Id from m_recepty"), QVariantList{7});
    QVERIFY(m.dm.PrescriptionNumberExists("0107000000000000012386")); // through the index made now
}

void SchemaTest::errorsOfOpeningAreRaised()
{
    TDM dm;
    QTemporaryDir dir;
    dm.SetAppDirForTesting(dir.path() + "/missing");
    // A folder that does not exist makes the opening raise, and the database is left closed.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, schema::OpenDatabase(dm, &dm));
    QVERIFY(!dm.nxDatabase->isOpen());
}

void SchemaTest::providersSortPolish()
{
    DataModule m;
    const QStringList names = {"Maków", "Łódź", "Lublin", "Ćma", "Cyrk", "Żyrardów", "Zamość", "Śrem", "Sopot", "Ełk", "Elbląg"};
    int id = 1;
    for (const QString &n : names)
        m.exec("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active) values (:Id, :N, true)",
               {{"Id", id++}, {"N", n}});
    QStringList order;
    for (const QVariant &v : m.column("select SW_NazwaSkrocona from m_swiadczeniodawca order by SW_NazwaSkrocona"))
        order << v.toString();
    // Ć, Ł, Ś and Ż come right after C, L, S and Z. By code point they would all sort after every
    // ASCII letter.
    QCOMPARE(order, (QStringList{"Cyrk", "Ćma", "Elbląg", "Ełk", "Lublin", "Łódź", "Maków", "Sopot", "Śrem", "Zamość", "Żyrardów"}));
}

void SchemaTest::appDirIsProgramFolder()
{
    TDM dm;
    // The returned folder always ends with a slash, whether it is the program's own or one set for
    // testing.
    QCOMPARE(dm.GetAppDir(), QCoreApplication::applicationDirPath() + "/");
    dm.SetAppDirForTesting("/tmp/x");
    QCOMPARE(dm.GetAppDir(), "/tmp/x/");
}

void SchemaTest::copiesOfTheProgramKeepTheirOwnDatabase()
{
    QTemporaryDir a;
    QTemporaryDir b;
    // Starts the copy and waits until its start-up has made the database; a program that
    // goes on running (its window open) is then stopped.
    auto run = [](const QString &folder) {
        const QString exe = folder + "/Morvela";
        // The executable is copied into each folder once. A later run of the same folder reuses
        // the copy.
        if (!QFile::exists(exe))
            QVERIFY(QFile::copy(MORVELA_EXECUTABLE, exe));
        QProcess p;
        // Starting from the temp folder shows that the database goes next to the program file, not
        // into the current folder.
        p.setWorkingDirectory(QDir::tempPath()); // the folder comes from the program file, not the current folder
        p.start(exe, {});
        QVERIFY2(p.waitForStarted(30000), qPrintable(p.errorString()));
        // Ready only when the file exists and m_recepty has all 6 columns, that is, once the
        // upgrades have run too.
        const auto ready = [&] {
            if (!QFile::exists(folder + "/Morvela.nx1"))
                return false;
            TDM probe;
            probe.nxSession->setActive(true);
            probe.nxSession->addAlias("Morvela", folder);
            probe.nxDatabase->setAliasName("Morvela");
            probe.nxDatabase->open();
            sql::Query q(probe.nxDatabase);
            q.sql() << "select count(*) from pragma_table_info('m_recepty')";
            q.open();
            return q.field(0).asInteger() == 6;
        };
        // Waits up to 60 seconds for the database to be ready or the program to end by itself.
        QTRY_VERIFY_WITH_TIMEOUT(ready() || p.state() == QProcess::NotRunning, 60000);
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            // A program that ignores terminate is killed after 10 seconds.
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(10000);
            }
        } else {
            // A program that ended by itself must exit with 0. Its error output is shown
            // otherwise.
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }
        // Checked again after the program stopped, because the wait may have ended on the
        // program's exit alone.
        QVERIFY(ready());
    };
    run(a.path());
    {
        DataModule m(a.path());
        m.insertNumber(1, "0107000000000000012386");
    }
    run(a.path()); // a second start keeps the row
    run(b.path());
    // Folder a keeps the row through its second start, while b's fresh database is empty but fully
    // upgraded: each copy uses its own folder.
    QCOMPARE(DataModule(a.path()).column("select count(*) from m_recepty"), QVariantList{1});
    DataModule other(b.path());
    QCOMPARE(other.column("select count(*) from m_recepty"), QVariantList{0});
    QCOMPARE(columns(other, "m_recepty").size(), 6);
}

QTEST_GUILESS_MAIN(SchemaTest)
#include "tst_schema.moc"
