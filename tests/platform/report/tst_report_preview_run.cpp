// The preview's file and paper buttons: a run saved from the preview opens again in it,
// without any dataset, and exports a PDF with the very text of the original; damaged run
// files are refused with the run shown kept; the page setup's paper is the paper printed on.
#include "PrescriptionFixture.h"
#include "TestEnv.h"
#include "ReportTestSupport.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/widgets/ReportPreview.h"
#include "report/widgets/RunProgress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <memory>
#include <zlib.h>

using namespace report;
using reporttest::clickTool;

namespace {

QString tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

quint32 crc32Of(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// The next message box that comes up is closed once its text is in message.
void closeNextMessageBox(QString &message)
{
    QTimer::singleShot(0, [&message] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
            box->close();
        }
    });
}

// A run of prescriptions on the default template, prepared and shown in a preview.
class ShownRun {
public:
    explicit ShownRun(int count) : run(count)
    {
        if (!engine.loadFromFile(fixture::defaultTemplatePath()))
            qFatal("template not loaded");
        run.attach(engine);
        engine.prepare();
        preview_ = std::make_unique<ReportPreview>(engine);
        preview_->show();
    }
    ReportPreview &preview() { return *preview_; }

    fixture::PrescriptionRun run;
    ReportEngine engine;

private:
    std::unique_ptr<ReportPreview> preview_;
};

} // namespace

class TestReportPreviewRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        if (const QString tool = testenv::missingTool({"pdftotext", "pdfinfo"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);
    }

    void savedRunReopensAndExportsTheSameText()
    {
        const QString original = dir_.filePath(QStringLiteral("oryginal.pdf"));
        const QString saved = dir_.filePath(QStringLiteral("wydruk"));
        const QString reprint = dir_.filePath(QStringLiteral("ponownie.pdf"));
        {
            fixture::PrescriptionRun run(10);
            ReportEngine engine;
            QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
            run.attach(engine);
            engine.prepare();
            PdfExport exporter;
            exporter.askFileName = [&] { return original; };
            QVERIFY(exporter.execute(engine));

            ReportEngine fresh; // the preview of a run not built yet: saving builds it
            QVERIFY(fresh.loadFromFile(fixture::defaultTemplatePath()));
            run.attach(fresh);
            fresh.prepare();
            ReportPreview preview(fresh);
            preview.show();
            QVERIFY(preview.knownPageCount() < 5);
            preview.askFileName = [&](bool save) { return save ? saved : QString(); };
            clickTool(preview, QStringLiteral("Zapisz…"));
            QVERIFY(QFile::exists(saved + QStringLiteral(".mrw")));
            QCOMPARE(preview.knownPageCount(), 5);
        }

        // Later, with no dataset at all: open in a preview, then export from it.
        ReportEngine empty;
        ReportPreview preview(empty);
        preview.jobName = QStringLiteral("Recepty \u2013 Przychodnia"); // the run it was opened on
        preview.show();
        QSignalSpy printed(&empty, &ReportEngine::afterPrintReport);
        preview.askFileName = [&](bool save) { return save ? QString() : saved + QStringLiteral(".mrw"); };
        clickTool(preview, QStringLiteral("Otwórz…"));
        QVERIFY(&preview.engine() != &empty);
        QVERIFY(preview.windowTitle().endsWith(QStringLiteral("wydruk.mrw")));
        QCOMPARE(preview.engine().preparedPageCount(), 5);
        QVERIFY(preview.engine().isComplete());
        preview.setCurrentPage(3);
        QCOMPARE(preview.currentPage(), 3);

        PdfExport exporter;
        exporter.askFileName = [&] { return reprint; };
        preview.pdfExport = &exporter;
        clickTool(preview, QStringLiteral("Eksport do PDF"));
        QVERIFY(QFile::exists(reprint));
        const QString before =
            tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), original, QStringLiteral("-")});
        const QString after =
            tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), reprint, QStringLiteral("-")});
        QVERIFY(before.contains(QStringLiteral("0107123456789000989997")));
        QCOMPARE(after, before);

        // Printing the opened run tells the listeners of the run it was opened over nothing;
        // its job carries the file's name.
        QString jobName;
        preview.setupPrinter = [&](QPrinter &printer) {
            jobName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir_.filePath(QStringLiteral("druk.pdf")));
            return true;
        };
        clickTool(preview, QStringLiteral("Drukuj"));
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("druk.pdf"))));
        QCOMPARE(printed.size(), 0);
        QCOMPARE(jobName, QStringLiteral("wydruk"));
    }

    void damagedRunFilesAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a run") << "text";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("another format version") << "version";
        QTest::newRow("index pointing outside") << "index";
    }
    void damagedRunFilesAreRefused()
    {
        QFETCH(QString, damage);
        const QString good = dir_.filePath(QStringLiteral("dobry.mrw"));
        if (!QFile::exists(good)) {
            fixture::PrescriptionRun run(4);
            ReportEngine engine;
            QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
            run.attach(engine);
            QVERIFY(engine.saveRun(good));
        }
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        if (damage == QLatin1String("text"))
            bytes = "Recepty 0107123456789000009899\n";
        else if (damage == QLatin1String("cut"))
            bytes.chop(bytes.size() / 3);
        else if (damage == QLatin1String("version"))
            bytes[15] = 9;
        else
            bytes[bytes.size() - 13] = char(0x7f);
        const QString bad = dir_.filePath(QStringLiteral("zly.mrw"));
        writeFile(bad, bytes);

        try {
            ReportEngine engine;
            engine.loadRun(bad);
            QFAIL("opened");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("zly.mrw")), qPrintable(e.message()));
        }

        // Through the preview: the message, and the run shown stays.
        ReportEngine shown;
        shown.loadFromData(R"(<report version="1"><page name="P"><band type="reportTitle" name="T" height="10">
<text x="0" y="0" width="50" height="5">Bieżący</text></band></page></report>)");
        shown.prepare();
        ReportPreview preview(shown);
        preview.askFileName = [&](bool) { return bad; };
        QString message;
        closeNextMessageBox(message);
        QVERIFY(!preview.openRun());
        QVERIFY(!message.isEmpty());
        QCOMPARE(&preview.engine(), &shown);
    }

    // A run whose first page is damaged: refused with a message box, and the preview goes
    // on showing, paging and exporting the run it showed. A run of the former format is
    // refused as such; in today's format its checksums made to match, as a program
    // writing the format wrongly would.
    void damagedFirstPageLeavesThePreviewWorking_data()
    {
        QTest::addColumn<bool>("checksums");
        QTest::newRow("former format") << false;
        QTest::newRow("checksums that match") << true;
    }
    void damagedFirstPageLeavesThePreviewWorking()
    {
        QFETCH(bool, checksums);
        const QString former =
            qEnvironmentVariable("MORVELA_SOURCE_DIR") + QStringLiteral("/tests/fixtures/runfile/format1.mrw");
        const QString bad = dir_.filePath(QStringLiteral("pierwsza.mrw"));
        if (checksums) {
            fixture::PrescriptionRun run(4);
            ReportEngine saved;
            QVERIFY(saved.loadFromFile(fixture::defaultTemplatePath()));
            run.attach(saved);
            QVERIFY(saved.saveRun(bad));
        } else {
            QFile::remove(bad);
            QVERIFY(QFile::copy(former, bad));
        }
        QFile file(bad);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Three pages: the index, then (format 2) its offset, page count, checksum.
        const qsizetype entry = checksums ? 12 : 8, trailer = checksums ? 28 : 20;
        const qsizetype index = bytes.size() - trailer - 3 * entry;
        const qint64 firstPage = qFromBigEndian<qint64>(bytes.constData() + index);
        for (int i = 4; i < 8; ++i) // the first page's item count
            bytes[firstPage + i] = char(0xff);
        if (checksums) {
            const qint64 second = qFromBigEndian<qint64>(bytes.constData() + index + entry);
            qToBigEndian<quint32>(crc32Of(bytes.mid(firstPage, second - firstPage)), bytes.data() + index + 8);
            qToBigEndian<quint32>(crc32Of(bytes.mid(index, 3 * entry + 12)), bytes.data() + index + 3 * entry + 12);
        }
        writeFile(bad, bytes);

        ShownRun shown(7);
        ReportEngine &engine = shown.engine;
        ReportPreview &preview = shown.preview();
        preview.askFileName = [&](bool) { return bad; };
        QString message;
        closeNextMessageBox(message);
        clickTool(preview, QStringLiteral("Otwórz…"));
        QVERIFY2(message.contains(QStringLiteral("pierwsza.mrw")), qPrintable(message));
        QCOMPARE(&preview.engine(), &engine);

        clickTool(preview, QStringLiteral(">|"));
        QCOMPARE(preview.currentPage(), preview.knownPageCount() - 1);
        clickTool(preview, QStringLiteral("|<"));
        QCOMPARE(preview.currentPage(), 0);
        const QString pdf = dir_.filePath(QStringLiteral("po-bledzie.pdf"));
        PdfExport exporter;
        exporter.askFileName = [&] { return pdf; };
        preview.pdfExport = &exporter;
        clickTool(preview, QStringLiteral("Eksport do PDF"));
        const QString text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString &n : shown.run.numbers)
            QVERIFY2(text.contains(n), qPrintable(text));
    }

    // Qt's page setup on the shown page: the test's hands set it up while it is open.
    static void inPageSetup(ReportPreview &preview, const std::function<void(QPageSetupDialog &)> &hands)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QPageSetupDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            seen = true;
            hands(*dialog);
            dialog->accept();
        });
        clickTool(preview, QStringLiteral("Ustawienia strony…"));
        QVERIFY(seen);
    }

    // Sizes of the printed file's pages, in points, as pdfinfo reads them.
    QStringList printedPages(ReportPreview &preview, const QString &name)
    {
        const QString pdf = dir_.filePath(name);
        preview.setupPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        clickTool(preview, QStringLiteral("Drukuj"));
        QStringList sizes;
        const QString info = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("99"), pdf});
        for (const QString &line : info.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Page")) && line.contains(QLatin1String(" size:")))
                sizes << line.section(QLatin1String("size:"), 1).simplified().section(QLatin1Char(' '), 0, 2);
        return sizes;
    }

    // The question after printing is asked with the printing's progress window gone: it
    // can neither cover the question nor come back over it later.
    void progressWindowIsGoneWhenPrintingIsReported()
    {
        ShownRun shown(3);
        ReportEngine &engine = shown.engine;
        ReportPreview &preview = shown.preview();
        int progressWindows = -1;
        connect(&engine, &ReportEngine::afterPrintReport, this, [&] {
            progressWindows = int(preview.findChildren<QProgressDialog *>().size());
            QTest::qWait(RunProgress::MinimumDurationMs + 200); // the question is open a while
            progressWindows += int(preview.findChildren<QProgressDialog *>().size());
        });
        printedPages(preview, QStringLiteral("postep.pdf"));
        QCOMPARE(progressWindows, 0);
    }

    // OK in the page setup opened on the upright cover, nothing changed there: the form
    // sheets still print lying, at their full size.
    void pageSetupUnchangedChangesNothing()
    {
        ShownRun shown(6);
        ReportEngine &engine = shown.engine;
        ReportPreview &preview = shown.preview();
        QCOMPARE(engine.pageLayout(0).orientation(), QPageLayout::Portrait); // the cover
        inPageSetup(preview, [](QPageSetupDialog &) {});
        QVERIFY(!preview.pageSetup().isValid());
        QCOMPARE(printedPages(preview, QStringLiteral("bez-zmian.pdf")),
                 (QStringList{"595 x 842", "842 x 595", "842 x 595"}));
        const QString text = tool(QStringLiteral("pdftotext"), {dir_.filePath(QStringLiteral("bez-zmian.pdf")), "-"});
        for (const QString &n : shown.run.numbers)
            QVERIFY2(text.contains(n), qPrintable(text));
    }

    // Paper and margins chosen there serve every page, each keeping its own turn; a page
    // larger than the margins is shrunk into them, and the preview shows it so.
    void pageSetupIsThePaperPrintedOn()
    {
        ShownRun shown(3);
        ReportEngine &engine = shown.engine;
        ReportPreview &preview = shown.preview();
        QWidget *page = preview.findChild<QScrollArea *>()->widget();
        // The first column with ink on the shown sheet.
        const auto inkFrom = [page] {
            const QImage image = page->grab().toImage();
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) < 200)
                        return x;
            return -1;
        };
        preview.setCurrentPage(1);
        const QSize fullSheet = page->size();
        const int inkBefore = inkFrom();

        // In Qt's page setup dialog on the cover: portrait, margins of 20 mm.
        inPageSetup(preview, [](QPageSetupDialog &dialog) {
            auto *portrait = dialog.findChild<QRadioButton *>(QStringLiteral("portrait"));
            QVERIFY(portrait);
            QTest::mouseClick(portrait, Qt::LeftButton, {}, QPoint(8, portrait->height() / 2)); // on its circle
            auto *units = dialog.findChild<QComboBox *>(QStringLiteral("unitCombo"));
            QVERIFY(units);
            units->setCurrentIndex(0); // millimetres
            for (const char *name : {"topMargin", "leftMargin", "rightMargin", "bottomMargin"}) {
                auto *margin = dialog.findChild<QDoubleSpinBox *>(QLatin1String(name));
                QVERIFY(margin);
                margin->selectAll();
                QTest::keyClicks(margin, QStringLiteral("20"));
                QTest::keyClick(margin, Qt::Key_Tab);
            }
        });
        QVERIFY(preview.pageSetup().isValid());
        QVERIFY(qAbs(preview.pageSetup().margins(QPageLayout::Millimeter).left() - 20) < 0.5);
        // The sheet shown is the paper: A4 lying, the same as before, the form on it shrunk.
        QCOMPARE(page->size(), fullSheet);
        const double pxPerMm = page->logicalDpiX() / 25.4;
        QVERIFY2(inkFrom() >= inkBefore + 15 * pxPerMm,
                 qPrintable(QStringLiteral("%1 %2").arg(inkBefore).arg(inkFrom())));

        QSignalSpy printed(&engine, &ReportEngine::afterPrintReport);
        QCOMPARE(printedPages(preview, QStringLiteral("marginesy.pdf")), (QStringList{"595 x 842", "842 x 595"}));
        QCOMPARE(printed.size(), 1);
        // The lying sheet is shrunk into the margins, all of it there.
        const QString text =
            tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dir_.filePath("marginesy.pdf"), "-"});
        for (const QString &n : shown.run.numbers)
            QVERIFY2(text.contains(n), qPrintable(text));
        QCOMPARE(engine.printLayout().isValid(), false); // only for that printing
    }
};

QTEST_MAIN(TestReportPreviewRun)
#include "tst_report_preview_run.moc"
