// A run whose page building stops at an error half way (a picture in row 7 that cannot be
// read) stays failed: the engine refuses to print, save or export it, however often it is
// asked, tells no one that it was printed, and the preview shows the pages built before
// the error as an incomplete run and refuses the same before any dialog. Whichever road of
// the preview meets the error, its box comes up alone: no progress window stays over it.
#include "ReportTestSupport.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/widgets/MessageBoxHook.h"
#include "report/widgets/ReportPreview.h"
#include "report/widgets/RunProgress.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace report;
using reporttest::clickTool;

namespace {

// Three forms a sheet, each with its number and a picture read from the row.
const QByteArray FormsWithPictures =
    "<report version=\"1\">\n"
    "<page paper=\"A4\" orientation=\"landscape\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\" columns=\"3\" "
    "columnWidth=\"99\">\n"
    "<band type=\"masterData\" name=\"D\" dataset=\"Recepty\" height=\"210\">\n"
    "<text name=\"Numer\" x=\"4\" y=\"4\" width=\"60\" height=\"6\">[Recepty.\"REC_Numer\"]</text>\n"
    "<picture name=\"Logo\" x=\"10\" y=\"20\" width=\"40\" height=\"20\" source=\"Recepty.&quot;Logo&quot;\"/>\n"
    "</band>\n</page>\n</report>\n";

// Rows that take their time to come, as from a busy database: a run of them needs longer
// than a moment, and its progress window shows.
class SlowDataset : public MemoryDataset {
public:
    using MemoryDataset::MemoryDataset;
    void next() override
    {
        QThread::msleep(60);
        MemoryDataset::next();
    }
};

// The rows of a run; the picture of one of them is no picture.
std::unique_ptr<MemoryDataset> rowFails(int failing, int rows, bool slow = false)
{
    const QByteArray png = reporttest::pngOf(QSize(20, 10), Qt::darkBlue);
    const QStringList fields{"REC_Numer", "Logo"};
    auto ds = slow ? std::make_unique<SlowDataset>(QStringLiteral("Recepty"), fields)
                   : std::make_unique<MemoryDataset>(QStringLiteral("Recepty"), fields);
    for (int row = 1; row <= rows; ++row)
        ds->addRow({QStringLiteral("N%1").arg(row), row == failing ? QByteArray("to nie jest obraz") : png});
    return ds;
}

std::unique_ptr<MemoryDataset> rowSevenFails()
{
    return rowFails(7, 9);
}

// A visible window of the application of the given kind.
template <typename W> W *shown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

class TestReportFailedRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void engineRefusesAFailedRunEveryTime()
    {
        ReportEngine engine;
        engine.loadFromData(FormsWithPictures);
        auto rows = rowSevenFails();
        engine.addDataset(rows.get());
        engine.prepare(); // the first sheet builds
        QVERIFY(!engine.hasFailed());
        QSignalSpy printed(&engine, &ReportEngine::afterPrintReport);

        // The first print meets the error; each later one, and saving and exporting, are
        // refused with it and leave no file behind.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const QString pdf = dir_.filePath(QStringLiteral("wydruk%1.pdf").arg(attempt));
            {
                QPdfWriter device(pdf);
                QVERIFY_THROWS_EXCEPTION(ReportError, engine.print(device));
            }
            QVERIFY2(attempt == 1 || !QFile::exists(pdf), "a failed run was printed again");
        }
        QCOMPARE(printed.count(), 0);
        QVERIFY(engine.hasFailed());
        QVERIFY(!engine.isComplete());
        QVERIFY2(engine.failureMessage().contains(QStringLiteral("Nie można odczytać obrazu")),
                 qPrintable(engine.failureMessage()));
        QCOMPARE(engine.preparedPageCount(), 2); // rows 1 to 6, still there to be shown
        QVERIFY(engine.preparePage(1));
        QVERIFY_THROWS_EXCEPTION(ReportError, engine.preparePage(2));
        QVERIFY_THROWS_EXCEPTION(ReportError, engine.pageCount());

        const QString saved = dir_.filePath(QStringLiteral("wydruk.mrw"));
        QVERIFY_THROWS_EXCEPTION(ReportError, engine.saveRun(saved));
        QVERIFY(!QFile::exists(saved));

        PdfExport exporter;
        const QString exported = dir_.filePath(QStringLiteral("eksport.pdf"));
        exporter.askFileName = [&] { return exported; };
        bool carriedOut = true;
        try {
            carriedOut = exporter.execute(engine);
        } catch (const ReportError &) {
            carriedOut = false;
        }
        QVERIFY(!carriedOut);
        QVERIFY(!QFile::exists(exported));

        // A run prepared anew is a new run: it fails again at the same row, no sooner.
        engine.prepare();
        QVERIFY(!engine.hasFailed());
        QVERIFY_THROWS_EXCEPTION(ReportError, engine.pageCount());
        QCOMPARE(engine.preparedPageCount(), 2);
    }

    void previewShowsTheRunIncompleteAndRefusesIt()
    {
        ReportEngine engine;
        engine.loadFromData(FormsWithPictures);
        auto rows = rowSevenFails();
        engine.addDataset(rows.get());
        engine.prepare();
        QStringList messages;
        setMessageBoxFunction([&](const QString &text, const QString &, MessageButtons) {
            messages << text;
            return MessageOk;
        });
        auto restore = qScopeGuard([] { setMessageBoxFunction({}); });
        QSignalSpy printed(&engine, &ReportEngine::afterPrintReport);

        ReportPreview preview(engine);
        bool dialogShown = false;
        const QString pdf = dir_.filePath(QStringLiteral("podglad.pdf"));
        preview.setupPrinter = [&](QPrinter &printer) {
            dialogShown = true;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        bool fileAsked = false;
        preview.askFileName = [&](bool) {
            fileAsked = true;
            return dir_.filePath(QStringLiteral("podglad.mrw"));
        };
        PdfExport exporter;
        exporter.askFileName = [&] {
            fileAsked = true;
            return dir_.filePath(QStringLiteral("podglad-eksport.pdf"));
        };
        preview.pdfExport = &exporter;
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));

        // The reader goes to the last page: building stops at row 7, once.
        clickTool(preview, QStringLiteral(">|"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("Nie można odczytać obrazu")), qPrintable(messages[0]));
        QCOMPARE(preview.currentPage(), 1);
        clickTool(preview, QStringLiteral(">")); // no further page, and no second message
        QCOMPARE(messages.size(), 1);
        const QList<QLabel *> labels = preview.findChildren<QLabel *>();
        const auto shows = [&](const QString &text) {
            return std::any_of(labels.begin(), labels.end(),
                               [&](QLabel *l) { return l->isVisible() && l->text().contains(text); });
        };
        QVERIFY(shows(QStringLiteral("z 2 (niepełny)")));
        QVERIFY(shows(QStringLiteral("Wydruk jest niepełny")));

        // Printing twice, saving and exporting: each refused with the error, before any dialog.
        for (const QString &button : {QStringLiteral("Drukuj"), QStringLiteral("Drukuj"), QStringLiteral("Zapisz…"),
                                      QStringLiteral("Eksport do PDF")}) {
            messages.clear();
            clickTool(preview, button);
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(QStringLiteral("Nie można odczytać obrazu")), qPrintable(button));
        }
        QVERIFY(!dialogShown);
        QVERIFY(!fileAsked);
        QCOMPARE(printed.count(), 0);
        QVERIFY(!QFile::exists(pdf));
    }

    // A slow run of 30 forms whose fourth sheet fails, met by each road of the preview that
    // builds pages: the last page, printing, saving, the PDF export and the search. The
    // road's progress window is gone before the error box comes, and stays gone while the
    // box waits; the box is the window in front and Enter answers it.
    void errorBoxComesAloneOnEveryRoad_data()
    {
        QTest::addColumn<QString>("button");
        for (const char *button : {">|", "Drukuj", "Zapisz…", "Eksport do PDF", "Znajdź"})
            QTest::newRow(button) << QString::fromUtf8(button);
    }
    void errorBoxComesAloneOnEveryRoad()
    {
        QFETCH(QString, button);
        ReportEngine engine;
        engine.loadFromData(FormsWithPictures);
        auto rows = rowFails(10, 30, true);
        engine.addDataset(rows.get());
        engine.prepare();

        ReportPreview preview(engine);
        preview.setupPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir_.filePath(QStringLiteral("druk.pdf")));
            return true;
        };
        preview.askFileName = [&](bool) { return dir_.filePath(QStringLiteral("wydruk.mrw")); };
        PdfExport exporter;
        exporter.askFileName = [&] { return dir_.filePath(QStringLiteral("eksport.pdf")); };
        preview.pdfExport = &exporter;
        preview.findChild<QLineEdit *>()->setText(QStringLiteral("nie ma takiego tekstu"));
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));

        QString message;
        QStringList later; // boxes after the error's: none
        bool answered = false;
        bool busy = false;
        // The road lets events through while it works: the hands wait for the box.
        QTimer hands;
        hands.setInterval(20);
        connect(&hands, &QTimer::timeout, this, [&] {
            QMessageBox *box = shown<QMessageBox>();
            if (!box || busy)
                return;
            if (!message.isEmpty()) {
                later << box->text();
                box->done(QMessageBox::Cancel);
                return;
            }
            message = box->text();
            busy = true; // the hands wait in the box: its ticks do nothing meanwhile
            auto done = qScopeGuard([&busy] { busy = false; });
            // A progress window left alive would show itself by now.
            QTest::qWait(RunProgress::MinimumDurationMs + 200);
            QVERIFY2(!shown<QProgressDialog>(), "a progress window stands over the box");
            QCOMPARE(QApplication::activeModalWidget(), box);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            QTRY_VERIFY(!box->isVisible());
            answered = true;
        });
        hands.start();
        clickTool(preview, button);
        hands.stop();
        QVERIFY(answered);
        QCOMPARE(later, QStringList());
        QVERIFY2(message.contains(QStringLiteral("Nie można odczytać obrazu")), qPrintable(message));
        QVERIFY(engine.hasFailed());
        QVERIFY(preview.isVisible());
        QVERIFY(!shown<QProgressDialog>());
    }
};

QTEST_MAIN(TestReportFailedRun)
#include "tst_report_failed_run.moc"
