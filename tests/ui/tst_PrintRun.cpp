// The print run of the main window: template check, sort keys for pads, lowest and highest
// number, the PDF path with its question and the marking of used numbers, the preview with
// printing, and the designer's file name.
#include "MainFormFixture.h"

#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/Field.h"
#include "report/ReportEngine.h"
#include "report/widgets/DesignerView.h"
#include "report/widgets/ReportDesigner.h"
#include "report/widgets/ReportPreview.h"
#include "sql/Connection.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"

#include <QApplication>
#include <climits>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>

namespace {

// A template with one data band listing the numbers, and "Ilosc" as given (nothing:
// absent; first: as the list's first entry).
QByteArray smallTemplate(const QString &ilosc, bool first = false)
{
    // vars stays empty for a null ilosc, so the template has no Ilosc variable at all.
    QString vars;
    // The data tables pass QString() for "absent". An empty but non-null string would still write
    // the variable.
    if (!ilosc.isNull())
        vars = first ? QStringLiteral("<variable name=\"Ilosc\" value=\"%1\"/>").arg(ilosc.toHtmlEscaped())
                     : QStringLiteral("<category name=\"Recepta\"><variable name=\"Ilosc\" value=\"%1\"/></category>")
                           .arg(ilosc.toHtmlEscaped());
    // One masterData band over dataset Recepty, printing REC_Numer once per row.
    return QStringLiteral("<report version=\"1\"><variables>%1</variables>"
                          "<datasets><dataset name=\"Recepty\"/></datasets>"
                          "<page name=\"P\" paper=\"A4\"><band type=\"masterData\" name=\"D\" dataset=\"Recepty\" "
                          "height=\"10\"><text x=\"0\" y=\"0\" width=\"150\" height=\"6\">[Recepty.\"REC_Numer\"]</text>"
                          "</band></page></report>")
        .arg(vars)
        .toUtf8();
}

// The environment variable that makes this program the child of killedDuringPreparation:
// it prepares a run of provider 5 in the given program folder and is killed in the middle.
const char *const PrepareAndDie = "MORVELA_TEST_PREPARE_AND_DIE";

// Runs only in the child process started by killedDuringPreparation. It returns 2 if startup does
// not finish within 30 s or provider 5 is missing, and 3 if PreparePrintRun returns without being
// killed. The parent expects a crash instead.
int prepareAndDie(const QString &folder)
{
    MainFormFixture f;
    f.create();
    // The child works on the files in the parent test's folder, so the parent can inspect the keys
    // after the child dies.
    f.dm->SetAppDirForTesting(folder);
    f.form->show();
    if (!QTest::qWaitFor([&f] { return f.form->startupDone(); }, 30000)
        || !DM->SwCDS->locate(QStringLiteral("SW_Id"), 5))
        return 2;
    // t.fr3 is the template that the parent wrote before starting the child.
    f.form->SzablonEdit->setText(folder + QStringLiteral("/t.fr3"));
    f.form->frxReport->loadFromFile(f.form->SzablonEdit->text());
    // Killed as the fifth key reaches the database: no unwinding, no clean-up.
    sqlite3_update_hook(
        DM->nxDatabase->connection().handle(),
        [](void *, int op, const char *, const char *table, sqlite3_int64) {
            // The static counter adds up UPDATE row changes on m_recepty across every call of the
            // hook.
            static int keys = 0;
            // On the fifth updated row, "killed" is written and flushed so the parent can read it.
            // SIGKILL then ends the process without unwinding or clean-up.
            if (op == SQLITE_UPDATE && qstricmp(table, "m_recepty") == 0 && ++keys == 5) {
                std::fputs("killed\n", stdout);
                std::fflush(stdout);
                std::raise(SIGKILL);
            }
        },
        nullptr);
    // Returns only if fewer than five row updates happened.
    f.form->PreparePrintRun();
    return 3;
}

} // namespace

class PrintRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFormFixture> f;
    // Counts how often the PDF path asked for a file name. 0 means the run stopped before the file
    // dialog.
    int exportAsked = 0;

    // Writes, or overwrites, a template in the fixture's folder and returns its full path. The
    // result of open is not checked.
    QString writeTemplate(const QByteArray &xml, const QString &name = QStringLiteral("t.fr3"))
    {
        const QString path = f->folder() + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(xml);
        return path;
    }
    // Provider 5 with the given numbers (REC_Id from 100 on), selected in the list.
    void provider(const QStringList &numbers, const QList<int> &sortKeys = {})
    {
        // Provider 5 gets REC_Id 100, 101, and so on. A number without a matching sort key gets
        // REC_Sort 1.
        f->exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk) "
                               "values (5, 'Aaa Przychodnia', true, '012345675', '1234567')"));
        for (int i = 0; i < numbers.size(); ++i)
            f->exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed, REC_Sort) "
                                   "values (%1, 5, '%2', false, %3)")
                        .arg(100 + i)
                        .arg(numbers[i])
                        .arg(i < sortKeys.size() ? sortKeys[i] : 1));
        // SwCDS is reopened to see the new provider, and locate makes it current, so RecCDS lists
        // its numbers.
        DM->SwCDS->close();
        DM->SwCDS->open();
        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 5));
    }
    // Each number is lead + "070000000000" + a 6-digit counter from 005000 + "7". For example,
    // numbers(1) gives 010700000000000050007, 21 characters. The zero padding keeps text order
    // equal to creation order.
    static QStringList numbers(int n, const QString &lead = QStringLiteral("01"))
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << lead + QStringLiteral("070000000000%1").arg(5000 + i, 6, 10, QLatin1Char('0')) + QStringLiteral("7");
        return out;
    }
    // REC_Sort of the provider's numbers, in number order.
    QList<int> keys()
    {
        // Rows are read ordered by REC_Numer, so for numbers() the list follows the order in which
        // the numbers were inserted.
        QList<int> out;
        sql::Query q(DM->nxDatabase);
        q.sql() << QStringLiteral("select REC_Sort from m_recepty where REC_SW_Id=5 order by REC_Numer");
        q.open();
        for (; !q.eof(); q.next())
            out << q.fieldByName(QStringLiteral("REC_Sort")).asInteger();
        return out;
    }
    int closedCount()
    {
        // Counts provider 5's numbers marked used (REC_Closed).
        sql::Query q(DM->nxDatabase);
        q.sql() << QStringLiteral("select count(*) as C from m_recepty where REC_SW_Id=5 and REC_Closed=true");
        q.open();
        return q.fieldByName(QStringLiteral("C")).asInteger();
    }
    // The PDF path with the file dialog answered: a file name, or dismissed (empty).
    void exportTo(const QString &file)
    {
        // The progress window is turned off, and the file dialog is replaced by a callback that
        // counts the question. An empty return stands for a dismissed dialog.
        f->form->frxPDFExport.settings.showProgress = false;
        f->form->frxPDFExport.askFileName = [this, file] {
            ++exportAsked;
            return file;
        };
        // PDFButtonClick runs the whole PDF path before returning.
        f->form->PDFButtonClick();
    }

private slots:
    void init()
    {
        // Each test gets a fresh, started fixture, and cleanup destroys it, so no rows or settings
        // pass between tests.
        f = std::make_unique<MainFormFixture>();
        f->start();
        exportAsked = 0;
    }
    void cleanup() { f.reset(); }

    void blankTemplateEditTakesDefaultName()
    {
        // A blank edit is replaced by the default name, both in the edit and in the stored
        // setting. The empty file name means no PDF is written.
        f->form->SzablonEdit->setText(QStringLiteral(" \t "));
        exportTo(QString());
        QCOMPARE(f->form->SzablonEdit->text(), QStringLiteral("recepta02.fr3"));
        QCOMPARE(DM->ReadStringSetting(settings::SzablonWydruju, QString()), QStringLiteral("recepta02.fr3"));
    }

    void missingTemplateStopsBothPaths()
    {
        provider(numbers(3));
        const QString missing = f->folder() + QStringLiteral("/brak.fr3");
        f->form->SzablonEdit->setText(missing);
        exportTo(f->folder() + QStringLiteral("/x.pdf"));
        // A preview would be modal and block, but the run is expected to stop at the template
        // check first.
        f->form->ShowButtonClick(); // a preview would block here
        // Both paths report the same missing file. Neither asks for a file name, changes a key,
        // writes a PDF or sets the lowest number.
        QCOMPARE(f->messages.size(), 2);
        for (const ShownMessage &m : f->messages) {
            QCOMPARE(m.text, QStringLiteral("Nie znaleziono pliku szablonu: ") + missing + QStringLiteral("!"));
            QCOMPARE(m.caption, QStringLiteral("Bład"));
        }
        QCOMPARE(exportAsked, 0);
        QCOMPARE(keys(), QList<int>({1, 1, 1}));
        QVERIFY(!QFile::exists(f->folder() + QStringLiteral("/x.pdf")));
        QVERIFY(f->form->minRecepta().isEmpty());
    }

    void sortKeys_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("ilosc");
        QTest::addColumn<bool>("stacking");
        QTest::addColumn<int>("padSize");
        QTest::addColumn<QList<int>>("expected");
        // The pad size is N / S rounded up: 10 / 3 gives 4. Keys count 1 to padSize over the
        // numbers in order, so 10 numbers give 1,2,3,4,1,2,3,4,1,2.
        QTest::newRow("10, S=3") << 10 << "3" << true << 4 << QList<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2};
        QTest::newRow("10, S=4") << 10 << "4" << true << 3 << QList<int>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1};
        QTest::newRow("9, S=3") << 9 << "3" << true << 3 << QList<int>{1, 2, 3, 1, 2, 3, 1, 2, 3};
        // 2 / 3 rounds up to 1, so every number gets key 1.
        QTest::newRow("N below S") << 2 << "3" << true << 1 << QList<int>{1, 1};
        QTest::newRow("single number") << 1 << "3" << true << 1 << QList<int>{1};
        // An absent Ilosc behaves as 3: 7 / 3 rounds up to 3.
        QTest::newRow("no Ilosc: 3") << 7 << QString() << true << 3 << QList<int>{1, 2, 3, 1, 2, 3, 1};
        // Ilosc is 1 but sits outside category Recepta. The expected pad size of 2 is 5 / 3
        // rounded up, so that value is not taken.
        QTest::newRow("Ilosc first in list: 3") << 5 << "1" << true << 2 << QList<int>{1, 2, 1, 2, 1};
        // A fractional Ilosc is used as is: 5 / 2.5 = 2.
        QTest::newRow("fractional Ilosc") << 5 << "2.5" << true << 2 << QList<int>{1, 2, 1, 2, 1};
        // 3 / 0.0000000001 is far beyond int, and the pad size is expected capped at INT_MAX. With
        // only 3 numbers, the keys are 1, 2, 3.
        QTest::newRow("tiny Ilosc") << 3 << "0.0000000001" << true << INT_MAX << QList<int>{1, 2, 3};
        // With stacking off, the pad size is still worked out (6 / 3 = 2), but every key is 1.
        QTest::newRow("stacking off") << 6 << "3" << false << 2 << QList<int>{1, 1, 1, 1, 1, 1};
    }
    void sortKeys()
    {
        QFETCH(int, count);
        QFETCH(QString, ilosc);
        QFETCH(bool, stacking);
        QFETCH(int, padSize);
        QFETCH(QList<int>, expected);
        // Keys left by an earlier run are overwritten.
        provider(numbers(count), QList<int>(count, 7));
        DM->WriteBoolSetting(settings::SkladajWBloczki, stacking);
        // The tick is set against the stored setting; the expected keys follow the setting.
        f->form->SkladajWBloczki->setChecked(!stacking); // the setting decides, not the tick
        f->form->SzablonEdit->setText(
            writeTemplate(smallTemplate(ilosc, QByteArray(QTest::currentDataTag()).contains("first"))));
        exportTo(QString());
        QCOMPARE(exportAsked, 1);
        QCOMPARE(f->form->padSize(), padSize);
        QCOMPARE(keys(), expected);
        // Index 16 of the list query's SQL is its ordering line. After the run, it orders by
        // REC_Sort, then by number.
        QCOMPARE(DM->QRec->sql().at(16), QStringLiteral("  REC_Sort, Numer"));
        // The list's controls are enabled again after the run.
        QVERIFY(!DM->RecCDS->controlsDisabled());
        // A dismissed file dialog exports nothing, so no number is marked.
        QCOMPARE(closedCount(), 0);
        // The list shows the run in print order.
        QList<int> listed;
        // Walking RecCDS shows the keys in ascending order, which is the print order.
        for (DM->RecCDS->first(); !DM->RecCDS->eof(); DM->RecCDS->next())
            listed << DM->RecCDS->fieldByName(QStringLiteral("REC_Sort")).asInteger();
        QList<int> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(listed, sorted);
    }

    // Only characters 3 to 20 (index 2 to 19) are compared. n[1] is lowest with 4000 in that span,
    // despite its 99 prefix. n[2] and n[3] tie on 6000, and n[2], met first, is highest, even
    // though its last digits are smaller.
    void lowestAndHighestFollowCharactersThreeToTwenty()
    {
        // A greater leading pair with a smaller rest is the lowest; numbers equal in
        // characters 3 to 20 keep the one met first.
        const QStringList n = {QStringLiteral("0107000000000000500002"), QStringLiteral("9907000000000000400001"),
                               QStringLiteral("0107000000000000600001"), QStringLiteral("0107000000000000600009")};
        provider(n);
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        exportTo(QString());
        QCOMPARE(f->form->minRecepta(), n[1]);
        QCOMPARE(f->form->maxRecepta(), n[2]);
    }

    // A first run sets the lowest and highest numbers. A run over an empty list must keep them.
    void emptyListLeavesEverythingAndStillRuns()
    {
        provider(numbers(2));
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        exportTo(QString());
        const QString min = f->form->minRecepta(), max = f->form->maxRecepta();
        QVERIFY(!min.isEmpty());
        // Another provider without numbers, and a template whose "Ilosc" would fail.
        f->exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active) values (6, 'Bez numerów', true)"));
        DM->SwCDS->close();
        DM->SwCDS->open();
        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 6));
        // The new provider lists no numbers.
        QCOMPARE(DM->RecCDS->recordCount(), 0);
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("abc")), QStringLiteral("u.fr3")));
        // With no rows, the broken Ilosc "abc" raises no error. The file name is still asked for
        // (second time overall), and the lowest and highest numbers stay as they were.
        exportTo(QString());
        QCOMPARE(exportAsked, 2);
        QVERIFY(f->messages.isEmpty());
        QCOMPARE(f->form->minRecepta(), min);
        QCOMPARE(f->form->maxRecepta(), max);
    }

    void badIloscFailsBeforeAnyRowIsWritten_data()
    {
        QTest::addColumn<QString>("ilosc");
        QTest::addColumn<QString>("message");
        // Quotes around the value are not shown in the message; a bare name that is no number is
        // reported as typed.
        QTest::newRow("text") << "'trzy'" << QStringLiteral("Zmienna szablonu „Ilosc” nie jest liczbą: trzy");
        QTest::newRow("a name of nothing") << "abc" << QStringLiteral("Zmienna szablonu „Ilosc” nie jest liczbą: abc");
        QTest::newRow("zero") << "0" << QStringLiteral("Zmienna szablonu „Ilosc” musi być większa od zera: 0");
        QTest::newRow("negative") << "-2" << QStringLiteral("Zmienna szablonu „Ilosc” musi być większa od zera: -2");
    }
    void badIloscFailsBeforeAnyRowIsWritten()
    {
        QFETCH(QString, ilosc);
        QFETCH(QString, message);
        provider(numbers(4), {5, 5, 5, 5});
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(ilosc)));
        // runGuarded is expected to turn the run's error into the one message that the fixture
        // captures.
        ui::runGuarded([this] { exportTo(QString()); });
        QCOMPARE(f->messages.size(), 1);
        QCOMPARE(f->messages[0].text, message);
        QCOMPARE(exportAsked, 0);
        // The failure comes before any key is written: all four keep 5, and no file name is asked.
        QCOMPARE(keys(), QList<int>({5, 5, 5, 5}));
        // The list is back in print order and follows its dataset again.
        QCOMPARE(DM->QRec->sql().at(16), QStringLiteral("  REC_Sort, Numer"));
        QVERIFY(!DM->RecCDS->controlsDisabled());
        QCOMPARE(DM->RecCDS->recordCount(), 4);
    }

    // A key that cannot be written fails the run with every key as it was: no run is left
    // half in the old order.
    void unwritableRowLeavesEveryKey()
    {
        // Six numbers with REC_Id 100 to 105, all with key 7. The trigger below aborts the update
        // of REC_Id 104, the fifth row.
        provider(numbers(6), QList<int>(6, 7));
        // The program's SQL has no triggers: made on the file itself.
        QCOMPARE(sqlite3_exec(DM->nxDatabase->connection().handle(),
                              "create trigger blokada before update on m_recepty when new.REC_Id=104 "
                              "begin select raise(abort, 'wiersz zablokowany'); end",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        // The run fails with the trigger's text. All six keys are still 7, so the four updates
        // already made were not kept.
        ui::runGuarded([this] { exportTo(QString()); });
        QCOMPARE(f->messages.size(), 1);
        QVERIFY2(f->messages[0].text.contains(QStringLiteral("wiersz zablokowany")), qPrintable(f->messages[0].text));
        QCOMPARE(exportAsked, 0);
        QCOMPARE(keys(), QList<int>(6, 7));
        QVERIFY(f->form->minRecepta().isEmpty());
        QCOMPARE(DM->QRec->sql().at(16), QStringLiteral("  REC_Sort, Numer"));
        QVERIFY(!DM->RecCDS->controlsDisabled());
        QCOMPARE(DM->RecCDS->recordCount(), 6);
    }

    // A program killed while it writes the keys leaves the old keys, nothing marked, and a
    // database the next run writes as usual.
    void killedDuringPreparation()
    {
        // Twelve numbers with key 7. The child dies on the fifth row update.
        provider(numbers(12), QList<int>(12, 7));
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(PrepareAndDie), f->folder());
        // The child's own temporary folders cannot be removed by a killed child: they go
        // into this test's folder.
        const QString childTemp = f->folder() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(childTemp));
        // TMPDIR sends the child's temporary files into the test folder.
        env.insert(QStringLiteral("TMPDIR"), childTemp);
        child.setProcessEnvironment(env);
        // The child's error output goes to this test's output, so its failures can be seen.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The same test binary is started again. The environment variable makes main run
        // prepareAndDie instead of the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(), QStringLiteral("killed"));
        // SIGKILL ends the child as a crash, after it printed "killed".
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The interrupted run left every key at 7 and marked nothing.
        QCOMPARE(keys(), QList<int>(12, 7));
        QCOMPARE(closedCount(), 0);
        // The next run in this process writes the keys normally: 12 / 3 gives a pad size of 4, so
        // keys run 1 to 4, three times.
        exportTo(QString());
        QCOMPARE(keys(), (QList<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
        QCOMPARE(closedCount(), 0);
    }

    void unreadableTemplateFailsBeforeTheList()
    {
        provider(numbers(2), {4, 4});
        // The template is cut off mid-tag, so loading it fails before the list is touched. Keys 4,
        // 4 stay, and no file name is asked.
        f->form->SzablonEdit->setText(writeTemplate("<report version=\"1\"><page"));
        ui::runGuarded([this] { exportTo(QString()); });
        QCOMPARE(f->messages.size(), 1);
        QCOMPARE(exportAsked, 0);
        QCOMPARE(keys(), QList<int>({4, 4}));
    }

    // Ten numbers of one provider exported with the default template: the PDF holds them
    // in pad order with readable barcodes, and OK marks them used.
    void pdfExportEndToEnd()
    {
        // The test is skipped when either tool is missing.
        if (const QString tool = testenv::missingTool({"pdftotext", "zbarimg"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);
        const QStringList n = numbers(10);
        provider(n);
        // Cover printing is turned off for this run.
        f->form->DrukujOkladke->setChecked(false);
        // The template shipped in the source tree, not a small test template.
        f->form->SzablonEdit->setText(qEnvironmentVariable("MORVELA_SOURCE_DIR") + QStringLiteral("/templates/recepta02.fr3"));
        const QString pdf = f->folder() + QStringLiteral("/run.pdf");
        exportTo(pdf);
        QVERIFY(QFile::exists(pdf));
        // The one message is the confirmation question. The fixture's answer marks all ten
        // numbers, and marked numbers leave the list.
        QCOMPARE(f->messages.size(), 1);
        QCOMPARE(f->messages[0].caption, QStringLiteral("Potwierdzenie"));
        QCOMPARE(f->messages[0].text, QStringLiteral("Czy eksport został wykonany poprawnie?\r\nWciśnięcie Ok spowoduje "
                                                     "oznaczenie numerówrecept, jako wykorzystane."));
        QCOMPARE(closedCount(), 10);
        QCOMPARE(DM->RecCDS->recordCount(), 0); // printed numbers are not listed

        // Pad order: N1 N5 N9, N2 N6 N10, N3 N7, N4 N8.
        const QList<int> order = {0, 4, 8, 1, 5, 9, 2, 6, 3, 7};
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QList<int> found;
        // Matches the 21-character numbers made by numbers(). The lookahead stops a match inside a
        // longer run of digits.
        QRegularExpression re(QStringLiteral("01070000000000\\d{6}7(?!\\d)"));
        QStringList seen;
        // Each number is kept once, in the order first seen in the text.
        for (auto it = re.globalMatch(out); it.hasNext();) {
            const QString m = it.next().captured();
            if (!seen.contains(m)) // the number is printed in the header and under its barcode
                seen << m;
        }
        for (const QString &s : seen)
            found << n.indexOf(s);
        QCOMPARE(found, order);

        QProcess render;
        // Renders each page as a 300 dpi PNG named page-<n>.png. entryList sorts them by name.
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                  pdf, f->folder() + QStringLiteral("/page")});
        QVERIFY(render.waitForFinished(120000));
        QStringList decoded;
        const QStringList pages = QDir(f->folder()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
        // The ten numbers fill four pages.
        QCOMPARE(pages.size(), 4);
        for (const QString &page : pages) {
            QProcess zbar;
            zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                   f->folder() + QLatin1Char('/') + page});
            QVERIFY(zbar.waitForFinished(60000));
            // With --raw, zbarimg prints one decoded value per line; empty lines are dropped.
            decoded += QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        // Every number must be found in some barcode; the order is not checked.
        for (const QString &number : n)
            QVERIFY2(decoded.contains(number), qPrintable(number));
    }

    // "Eksport do pdf" as a user meets it: the file dialog (Polish, answered by typing), then
    // the question, whose Polish buttons are pressed from the keyboard: Anuluj marks nothing,
    // OK (the default, Enter) marks the run.
    void pdfExportThroughTheRealWindows()
    {
        // Thirty numbers with the small template.
        provider(numbers(30));
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        // An empty answerer lets the question appear as a real QMessageBox, which the watcher
        // below finds.
        ui::setMessageBoxAnswerer({});
        const QString pdf = f->folder() + QStringLiteral("/eksport.pdf");
        struct Seen {
            QStringList fileDialogButtons;
            QString question;
            QStringList questionButtons;
            bool guarded = false;
        };
        // While the click runs the export, the timer polls every 20 ms for the modal window of the
        // moment and answers it.
        auto exportAnswering = [&](QList<Qt::Key> answer) {
            Seen seen;
            QTimer watch;
            connect(&watch, &QTimer::timeout, this, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                if (!modal)
                    return;
                // The offscreen platform does not activate a new window by itself.
                if (QApplication::activeWindow() != modal) {
                    modal->activateWindow();
                    return;
                }
                // Polling stops while a window is handled, because the key clicks process events
                // and would re-enter this slot. It restarts at the end.
                watch.stop();
                if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                    for (QPushButton *b : files->findChildren<QPushButton *>())
                        seen.fileDialogButtons << b->text();
                    // The path is typed into the focused file-name field, and Return accepts the
                    // dialog.
                    QTest::keyClicks(QApplication::focusWidget(), pdf);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    // The question takes no key at first: its buttons come alive a moment later.
                    if (!box->button(QMessageBox::Ok)->isEnabled()) {
                        // The question's buttons were still disabled. This is recorded, and
                        // polling goes on until they work.
                        seen.guarded = true;
                        watch.start();
                        return;
                    }
                    // The title and the text are joined with '|' into one string for the
                    // comparison.
                    seen.question = box->windowTitle() + QLatin1Char('|') + box->text();
                    for (QAbstractButton *b : box->buttons())
                        seen.questionButtons << b->text();
                    // The keys go to the focused button. Tab then Space presses Anuluj; Return
                    // alone presses the default OK.
                    for (Qt::Key key : answer)
                        QTest::keyClick(QApplication::focusWidget(), key);
                }
                watch.start();
            });
            watch.start(20);
            // The click returns only after the export and its question are done; the timer does
            // its work inside their loops.
            QTest::mouseClick(f->form->PDFButton, Qt::LeftButton);
            // The button lists are sorted, so their layout order does not matter.
            seen.fileDialogButtons.sort();
            seen.questionButtons.sort();
            return seen;
        };

        const Seen cancelled = exportAnswering({Qt::Key_Tab, Qt::Key_Space});
        // The file dialog shows the Polish save button.
        QVERIFY2(cancelled.fileDialogButtons.contains(QStringLiteral("&Zachowaj")),
                 qPrintable(cancelled.fileDialogButtons.join(u'|')));
        QCOMPARE(cancelled.question,
                 QStringLiteral("Potwierdzenie|Czy eksport został wykonany poprawnie?\r\nWciśnięcie Ok "
                                "spowoduje oznaczenie numerówrecept, jako wykorzystane."));
        QCOMPARE(cancelled.questionButtons, (QStringList{QStringLiteral("Anuluj"), QStringLiteral("OK")}));
        QVERIFY(cancelled.guarded);
        // The PDF is written even when the question is cancelled; only the marking is skipped.
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(closedCount(), 0);

        const Seen confirmed = exportAnswering({Qt::Key_Return});
        QCOMPARE(confirmed.question, cancelled.question);
        // Return presses OK, and all 30 numbers are marked.
        QCOMPARE(closedCount(), 30);
        QCOMPARE(f->messages.size(), 0);
    }

    void cancelOrDismissMarksNothing()
    {
        provider(numbers(3));
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        // The answerer records the question and answers Cancel.
        ui::setMessageBoxAnswerer([this](const QString &text, const QString &caption, ui::Buttons) {
            f->messages.append({text, caption});
            return ui::kCancel;
        });
        exportTo(f->folder() + QStringLiteral("/a.pdf"));
        QCOMPARE(f->messages.size(), 1);
        QCOMPARE(closedCount(), 0);
        // A dismissed file dialog writes no file and asks no question.
        exportTo(QString()); // dialog dismissed: no question
        QCOMPARE(f->messages.size(), 1);
        QCOMPARE(closedCount(), 0);
        QCOMPARE(DM->RecCDS->recordCount(), 3);
    }

    // Two printings from one preview ask twice; OK marks the numbers.
    void previewPrintsAndAsksEachTime()
    {
        provider(numbers(4));
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        int printed = 0;
        bool sawPreview = false;
        // A 0 ms timer fires inside the preview's modal loop.
        QTimer::singleShot(0, this, [&] {
            auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            sawPreview = true;
            QCOMPARE(preview->zoom(), 1.0);
            QCOMPARE(preview->currentPage(), 0);
            // Each print goes to a new PDF file (print1.pdf, then print2.pdf), and returning true
            // lets the print go on.
            preview->setupPrinter = [&](QPrinter &printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(f->folder() + QStringLiteral("/print%1.pdf").arg(++printed));
                return true;
            };
            // Each print asks the confirmation once. With the fixture's answers, all 4 numbers end
            // up marked.
            preview->printClicked();
            preview->printClicked();
            preview->reject();
        });
        f->form->ShowButtonClick();
        QVERIFY(sawPreview);
        QCOMPARE(printed, 2);
        QVERIFY(QFileInfo(f->folder() + QStringLiteral("/print1.pdf")).size() > 0);
        QCOMPARE(f->messages.size(), 2);
        for (const ShownMessage &m : f->messages) {
            QCOMPARE(m.text, QStringLiteral("Czy recepty zostały wydrukowane poprawnie?"));
            QCOMPARE(m.caption, QStringLiteral("potwierdzenie"));
        }
        QCOMPARE(closedCount(), 4);
    }

    // The print job carries the run's name: the template's report name, or "Recepty", with
    // the provider's short name, so that a print shop tells its jobs apart in the queue.
    void printJobCarriesTheRunsName_data()
    {
        QTest::addColumn<QString>("reportName");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("jobName");
        // The job name is the report's name, or "Recepty" without one, then an en dash and the
        // provider's short name. Inner whitespace in the short name collapses to single spaces and
        // the ends are trimmed.
        QTest::newRow("no report name") << QString() << QStringLiteral("Aaa Przychodnia")
                                        << QStringLiteral("Recepty \u2013 Aaa Przychodnia");
        QTest::newRow("report name") << QStringLiteral("Recepty NFZ") << QStringLiteral(" Gabinet\nDr Nowak ")
                                     << QStringLiteral("Recepty NFZ \u2013 Gabinet Dr Nowak");
        // A blank short name leaves "Recepty" alone, with no dash.
        QTest::newRow("blank short name") << QString() << QStringLiteral(" ") << QStringLiteral("Recepty");
    }
    void printJobCarriesTheRunsName()
    {
        QFETCH(QString, reportName);
        QFETCH(QString, shortName);
        QFETCH(QString, jobName);
        provider(numbers(2));
        sql::Query rename(DM->nxDatabase);
        // A bound parameter keeps the newline inside the name as it is.
        rename.sql() << QStringLiteral("update m_swiadczeniodawca set SW_NazwaSkrocona=:Name where SW_Id=5");
        rename.paramByName(QStringLiteral("Name")).setValue(shortName);
        rename.execSQL();
        DM->SwCDS->close();
        DM->SwCDS->open();
        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 5));
        QByteArray xml = smallTemplate(QStringLiteral("3"));
        // The report name is added as an attribute of the root element.
        if (!reportName.isNull())
            xml.replace("<report version=\"1\">",
                        QStringLiteral("<report version=\"1\" name=\"%1\">").arg(reportName.toHtmlEscaped()).toUtf8());
        f->form->SzablonEdit->setText(writeTemplate(xml));
        QString docName = QStringLiteral("(not printed)");
        QTimer::singleShot(0, this, [&] {
            auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            // Only the job name is recorded. Returning false means nothing is printed.
            preview->setupPrinter = [&](QPrinter &printer) {
                docName = printer.docName();
                return false;
            };
            preview->printClicked();
            preview->reject();
        });
        f->form->ShowButtonClick();
        QCOMPARE(docName, jobName);
    }

    void previewClosedWithoutPrintingAsksNothing()
    {
        provider(numbers(2));
        f->form->SzablonEdit->setText(writeTemplate(smallTemplate(QStringLiteral("3"))));
        QTimer::singleShot(0, this, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        f->form->ShowButtonClick();
        QVERIFY(f->messages.isEmpty());
        QCOMPARE(closedCount(), 0);
    }

    void designerNamesTheFileItSaves_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("fileName");
        // A blank edit makes the designer use the default name. A non-blank name is used
        // untrimmed, even if no such file exists.
        QTest::newRow("blank edit") << "  " << "recepta02.fr3";
        QTest::newRow("missing file, untrimmed") << " nowy.fr3" << " nowy.fr3";
    }
    void designerNamesTheFileItSaves()
    {
        QFETCH(QString, edit);
        QFETCH(QString, fileName);
        f->form->SzablonEdit->setText(edit);
        const QString stored = DM->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("-"));
        QString seen;
        QTimer::singleShot(0, this, [&] {
            if (auto *d = qobject_cast<report::ReportDesigner *>(QApplication::activeModalWidget())) {
                // Clearing the modified flag lets reject close the designer without a save
                // question.
                seen = d->model().engine().fileName();
                d->model().setModified(false);
                d->reject();
            }
        });
        f->form->DesignButtonClick();
        QCOMPARE(seen, fileName);
        // The designer's open folder is the program's folder.
        QCOMPARE(f->form->frxDesigner.openDir, DM->GetAppDir());
        // Opening the designer changes neither the edit nor the stored template name.
        QCOMPARE(f->form->SzablonEdit->text(), edit);
        QCOMPARE(DM->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("-")), stored);
    }

    void designerEditsReachTheNextRun()
    {
        if (const QString tool = testenv::missingTool({"pdftotext"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);
        provider(numbers(2));
        const QString path = writeTemplate(smallTemplate(QStringLiteral("3")));
        f->form->SzablonEdit->setText(path);
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<report::ReportDesigner *>(QApplication::activeModalWidget());
            if (!d)
                return;
            // The object addressed by ObjectRef{0, 0, 0} gets a text that also prints IloscRecept.
            const report::ObjectRef text{0, 0, 0};
            d->model().setObjectText(text, QStringLiteral("Nr [Recepty.\"REC_Numer\"] z [IloscRecept]"));
            // save writes the template back to the same path, and accept closes the designer.
            QVERIFY(d->save());
            d->accept();
        });
        f->form->DesignButtonClick();
        const QString pdf = f->folder() + QStringLiteral("/d.pdf");
        exportTo(pdf);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        // The next export uses the saved template: "Nr", the first number, then "z 2", the count
        // of numbers in the run.
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Nr ") + numbers(1)[0]
                                                                          + QStringLiteral(" z 2")));
    }
};

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv); // Polish texts, as the program has them
    // In the child process this branch runs before QTest::qExec, so no test slot runs there.
    if (qEnvironmentVariableIsSet(PrepareAndDie))
        return prepareAndDie(qEnvironmentVariable(PrepareAndDie));
    PrintRunTest test;
    // qExec receives the command-line arguments, so single tests or data rows can be picked from
    // the command line.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_PrintRun.moc"
