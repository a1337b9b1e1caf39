// The preview's file and paper buttons: a run saved from the preview opens again in it,
// without any dataset, and exports a PDF with the very text of the original; damaged run
// files are refused with the run shown kept; the page setup's paper is the paper printed on.
#include "PrescriptionFixture.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/widgets/ReportPreview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

using namespace report;

namespace {

QString tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void clickTool(QWidget &window, const QString &text)
{
    for (QToolButton *b : window.findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

// CRC-32 as zlib computes it, bit by bit.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 c = 0xffffffffu;
    for (char b : bytes) {
        c ^= uchar(b);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? (c >> 1) ^ 0xedb88320u : c >> 1;
    }
    return ~c;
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

} // namespace

class TestReportPreviewRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        for (const char *tool : {"pdftotext", "pdfinfo"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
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

        // Printing the opened run tells the listeners of the run it was opened over nothing.
        preview.setupPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir_.filePath(QStringLiteral("druk.pdf")));
            return true;
        };
        clickTool(preview, QStringLiteral("Drukuj"));
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("druk.pdf"))));
        QCOMPARE(printed.size(), 0);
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

    // A run saved in the former format whose first page is damaged: refused with a message
    // box, and the preview goes on showing, paging and exporting the run it showed.
    // Its checksums made to match, as a program writing the format wrongly would.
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
            ReportEngine saved;
            saved.loadRun(former);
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

        fixture::PrescriptionRun run(7);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        engine.prepare();
        ReportPreview preview(engine);
        preview.show();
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
        for (const QString &n : run.numbers)
            QVERIFY2(text.contains(n), qPrintable(text));
    }

    void pageSetupIsThePaperPrintedOn()
    {
        fixture::PrescriptionRun run(3);
        run.cover = false;
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        engine.prepare();
        ReportPreview preview(engine);
        preview.show();

        // In Qt's page setup dialog: portrait, and margins of 20 mm.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QPageSetupDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            seen = true;
            auto *portrait = dialog->findChild<QRadioButton *>(QStringLiteral("portrait"));
            QVERIFY(portrait);
            QTest::mouseClick(portrait, Qt::LeftButton, {}, QPoint(8, portrait->height() / 2)); // on its circle
            auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unitCombo"));
            QVERIFY(units);
            units->setCurrentIndex(0); // millimetres
            for (const char *name : {"topMargin", "leftMargin", "rightMargin", "bottomMargin"}) {
                auto *margin = dialog->findChild<QDoubleSpinBox *>(QLatin1String(name));
                QVERIFY(margin);
                margin->selectAll();
                QTest::keyClicks(margin, QStringLiteral("20"));
                QTest::keyClick(margin, Qt::Key_Tab);
            }
            dialog->accept();
        });
        clickTool(preview, QStringLiteral("Ustawienia strony…"));
        QVERIFY(seen);
        QCOMPARE(preview.pageSetup().orientation(), QPageLayout::Portrait);
        QVERIFY(qAbs(preview.pageSetup().margins(QPageLayout::Millimeter).left() - 20) < 0.5);

        const QString pdf = dir_.filePath(QStringLiteral("pionowo.pdf"));
        QSignalSpy printed(&engine, &ReportEngine::afterPrintReport);
        QPageLayout::Orientation offered = QPageLayout::Landscape;
        preview.setupPrinter = [&](QPrinter &printer) {
            offered = printer.pageLayout().orientation(); // the print dialog starts with it
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        clickTool(preview, QStringLiteral("Drukuj"));
        QCOMPARE(printed.size(), 1);
        QCOMPARE(offered, QPageLayout::Portrait);
        const QString info = tool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QStringLiteral("Page size:       595 x 842 pts (A4)")), qPrintable(info));
        // The landscape sheet is shrunk into the margins, all of it there.
        const QString text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString &n : run.numbers)
            QVERIFY2(text.contains(n), qPrintable(text));
        QCOMPARE(engine.printLayout().isValid(), false); // only for that printing
    }
};

QTEST_MAIN(TestReportPreviewRun)
#include "tst_report_preview_run.moc"
