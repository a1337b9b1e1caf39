// PDF export of the default template, checked by independent readers: qpdf, pdfinfo,
// pdffonts, pdftotext (numbers in pad order) and zbarimg on every form rendered at 300 dpi.
#include "PrescriptionFixture.h"
#include "TestEnv.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

struct Tool {
    int exitCode = -1;
    QString out;
};

Tool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
}

QStringList numbersIn(const QString &text)
{
    QStringList out;
    const QRegularExpression re(QStringLiteral("\\b\\d{22}\\b"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QString n = it.next().captured();
        if (!out.contains(n))
            out << n;
    }
    return out;
}

} // namespace

class TestReportPdf : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    bool exportRun(fixture::PrescriptionRun &run, const QString &file, QString *error = nullptr)
    {
        ReportEngine engine;
        if (!engine.loadFromFile(fixture::defaultTemplatePath()))
            return false;
        run.attach(engine);
        engine.prepare();
        PdfExport exporter;
        exporter.settings.author = QStringLiteral("Morvela"); // as the program passes them
        exporter.settings.subject = QStringLiteral("Eksport druków recept do pliku PDF");
        exporter.askFileName = [file] { return file; };
        const bool ok = exporter.execute(engine);
        if (error)
            *error = exporter.errorString();
        return ok;
    }

private slots:
    void initTestCase()
    {
        if (const QString tool =
                testenv::missingTool({"qpdf", "pdfinfo", "pdffonts", "pdftotext", "pdftoppm", "zbarimg"});
            !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);
    }

    void defaultTemplateToPdf()
    {
        fixture::PrescriptionRun run(10);
        const QString pdf = dir_.filePath("recepty.pdf");
        QString error;
        QVERIFY2(exportRun(run, pdf, &error), qPrintable(error));

        QCOMPARE(runTool("qpdf", {"--check", pdf}).exitCode, 0);

        const QString info = runTool("pdfinfo", {pdf}).out;
        QVERIFY2(info.contains(QRegularExpression("Author:\\s+Morvela\\n")), qPrintable(info));
        QVERIFY(info.contains(QRegularExpression("Subject:\\s+Eksport druków recept do pliku PDF\\n")));
        QVERIFY(info.contains(QRegularExpression("Encrypted:\\s+no")));
        QVERIFY(info.contains(QRegularExpression("Pages:\\s+5\\n"))); // cover and four sheets

        // Every font embedded.
        const QStringList fonts = runTool("pdffonts", {pdf}).out.split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString &line : fonts) {
            const QStringList columns = line.split(' ', Qt::SkipEmptyParts); // ... emb sub uni object gen
            QVERIFY2(columns.size() >= 5 && columns[columns.size() - 5] == "yes", qPrintable(line));
        }

        // Every stream is compressed; the logo is a JPEG picture.
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.count("/Filter /FlateDecode") + bytes.count("/Filter /DCTDecode"), bytes.count("endstream"));
        QVERIFY(bytes.contains("/DCTDecode"));

        // The numbers come in pad order: N1 N5 N9 / N2 N6 N10 / N3 N7 / N4 N8.
        const QStringList &n = run.numbers;
        QCOMPARE(numbersIn(runTool("pdftotext", {"-layout", "-f", "1", "-l", "1", pdf, "-"}).out),
                 (QStringList{n[0], n[9]})); // the cover: lowest and highest
        const QList<QStringList> sheets{{n[0], n[4], n[8]}, {n[1], n[5], n[9]}, {n[2], n[6]}, {n[3], n[7]}};
        for (int s = 0; s < sheets.size(); ++s) {
            const QString page = QString::number(s + 2);
            QCOMPARE(numbersIn(runTool("pdftotext", {"-layout", "-f", page, "-l", page, pdf, "-"}).out), sheets[s]);
        }

        // Each form's barcodes decode to the number, the REGON code and the licence code.
        const QString prefix = dir_.filePath("strona");
        QCOMPARE(runTool("pdftoppm", {"-r", "300", "-png", pdf, prefix}).exitCode, 0);
        for (int s = 0; s < sheets.size(); ++s) {
            const QImage sheet(QStringLiteral("%1-%2.png").arg(prefix).arg(s + 2));
            QVERIFY(!sheet.isNull());
            for (int slot = 0; slot < 3; ++slot) {
                const QString crop = dir_.filePath(QStringLiteral("forma-%1-%2.png").arg(s).arg(slot));
                QVERIFY(sheet.copy(slot * sheet.width() / 3, 0, sheet.width() / 3, sheet.height()).save(crop));
                QStringList decoded = runTool("zbarimg", {"-q", "--raw", crop}).out.split('\n', Qt::SkipEmptyParts);
                decoded.sort();
                QStringList expected;
                if (slot < sheets[s].size())
                    expected = QStringList{sheets[s][slot], run.regonCode(), run.pwzCode()};
                expected.sort();
                QCOMPARE(decoded, expected);
            }
        }
    }

    void framesAndCoverOff()
    {
        fixture::PrescriptionRun run(3);
        run.frames = false;
        run.cover = false;
        const QString pdf = dir_.filePath("bez-ramek.pdf");
        QVERIFY(exportRun(run, pdf));
        const QString text = runTool("pdftotext", {"-layout", pdf, "-"}).out;
        QVERIFY(text.contains(run.numbers[0]));
        QVERIFY(text.contains(QStringLiteral("Łódź"))); // provider data stays
        QVERIFY(!text.contains(QStringLiteral("Pacjent")));
        QVERIFY(!text.contains(QStringLiteral("BLOCZEK")));
        QVERIFY(runTool("pdfinfo", {pdf}).out.contains(QRegularExpression("Pages:\\s+1\\n")));
    }

    void dialogAndFailures()
    {
        fixture::PrescriptionRun run(2);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        engine.prepare();
        PdfExport exporter;

        // The user dismisses the file dialog: nothing is written, not carried out.
        exporter.askFileName = [] { return QString(); };
        QVERIFY(!exporter.execute(engine));
        QVERIFY(exporter.errorString().isEmpty());

        // An existing file is replaced without a question; the name gets ".pdf".
        const QString existing = dir_.filePath("istniejacy.pdf");
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stary plik");
        old.close();
        exporter.askFileName = [this] { return dir_.filePath("istniejacy"); };
        QVERIFY(exporter.execute(engine));
        QVERIFY(QFileInfo(existing).size() > 1000);

        // A folder that does not exist: not carried out, with a reason, no stray files.
        exporter.askFileName = [this] { return dir_.filePath("brak/plik.pdf"); };
        QVERIFY(!exporter.execute(engine));
        QVERIFY(!exporter.errorString().isEmpty());

        // Cancelled from the progress callback: no file.
        const QString cancelled = dir_.filePath("przerwany.pdf");
        exporter.askFileName = [cancelled] { return cancelled; };
        exporter.progress = [](double) { return false; };
        QVERIFY(!exporter.execute(engine));
        QVERIFY(!QFile::exists(cancelled));
        QCOMPARE(QDir(dir_.path()).entryList({".morvela-*"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestReportPdf)
#include "tst_report_pdf.moc"
