// The PDF export as a run sees it: what every page draws alike is written once and placed
// on each page (and the pages still look as the plain page loop draws them), the program's
// values are asked once per run, and the file on disk: its permissions, the hidden files
// written meanwhile and the document information the program passes in.
#include "FsShim.h"
#include "PdfCompare.h"
#include "PrescriptionFixture.h"
#include "TestEnv.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"
#include "report/ScratchFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <system_error>
#include <thread>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace report;
using pdfcompare::compareRenders;
using pdfcompare::run;

namespace {

// One band per row: the number (changes), then a frame and a label that stay the same.
// A filled box drawn over the number after it must stay on the page (extra = true).
QByteArray rowTemplate(bool everyObjectFromTheRow, bool boxOverTheNumber)
{
    const QByteArray visible = everyObjectFromTheRow ? " visible=\"Recepty.&quot;REC_Sort&quot; &gt; 0\"" : "";
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\">\n"
        "<datasets><dataset name=\"Recepty\"/></datasets>\n"
        "<page name=\"P\" paper=\"A4\" orientation=\"portrait\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\">\n"
        "<band type=\"masterData\" name=\"B\" dataset=\"Recepty\" height=\"30\">\n"
        "<rect x=\"0\" y=\"0\" width=\"120\" height=\"25\" frameWidth=\"0.5\""
        + visible
        + "/>\n"
          "<text x=\"2\" y=\"2\" width=\"100\" height=\"8\" size=\"11\" font=\"Liberation "
          "Sans\">[Recepty.&quot;REC_Numer&quot;]</text>\n"
          "<text x=\"2\" y=\"12\" width=\"60\" height=\"6\" size=\"9\" font=\"Liberation Sans\""
        + visible + ">Recepta stała</text>\n";
    if (boxOverTheNumber)
        xml += "<rect x=\"40\" y=\"3\" width=\"20\" height=\"5\" frameWidth=\"0\" fill=\"#20a040\"/>\n";
    xml += "</band>\n</page>\n</report>\n";
    return xml;
}

// The threads of this process now.
QSet<QString> threadsNow()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.cbegin(), ids.cend());
}

// Every progress call of an export: its value, whether the pages were all written by then
// (the finishing pass had begun) and whether the target was in place. The export is
// stopped at the first call of the finishing pass that reaches stopFrom.
struct ProgressLog {
    struct Call {
        double value;
        bool inPass;
        bool fileThere;
    };
    std::vector<Call> calls;
    bool inPass = false;
    int passCalls = 0;
    double stopFrom = 2;
    int callsAfterStop = -1;
    std::function<void()> duringPass;

    void attach(PdfExport &exporter, const QString &target)
    {
        exporter.pagesWritten = [this](QFile &) { inPass = true; };
        exporter.progress = [this, target](double value) {
            calls.push_back({value, inPass, QFile::exists(target)});
            if (callsAfterStop >= 0)
                ++callsAfterStop;
            if (!inPass)
                return true;
            ++passCalls;
            if (duringPass)
                duringPass();
            if (value < stopFrom)
                return true;
            callsAfterStop = 0;
            return false;
        };
    }
};

int formObjects(const QString &pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count("/Subtype /Form"));
}

} // namespace

class TestReportExportFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    bool exportEngine(ReportEngine &engine, const QString &file, PdfExport *with = nullptr)
    {
        PdfExport local;
        PdfExport &exporter = with ? *with : local;
        exporter.askFileName = [file] { return file; };
        engine.prepare();
        const bool ok = exporter.execute(engine);
        if (!ok)
            qWarning() << exporter.errorString();
        return ok;
    }

    // The same run through the plain page loop, no shared layer and no finishing pass.
    void plainPdf(ReportEngine &engine, const QString &file)
    {
        engine.prepare();
        QPdfWriter writer(file);
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        engine.renderPages(writer);
    }

private slots:
    void initTestCase()
    {
        if (const QString tool = testenv::missingTool({"qpdf", "pdftotext", "pdftoppm"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);
    }

    // The default template: the form is written once, each page holds the numbers, and the
    // pages look as the plain page loop draws them.
    void defaultTemplateSharesTheForm()
    {
        fixture::PrescriptionRun data(60);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        const QString pdf = dir_.filePath(QStringLiteral("shared.pdf"));
        const QString plain = dir_.filePath(QStringLiteral("plain.pdf"));
        QVERIFY(exportEngine(engine, pdf));
        plainPdf(engine, plain);

        QVERIFY(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf})
                    .contains(QStringLiteral("No syntax or stream encoding errors")));
        const int forms = formObjects(pdf);
        QVERIFY2(forms >= 2 && forms <= 4, qPrintable(QString::number(forms))); // cover, cutting lines, the form
        // 21 pages of forms: far less than one form drawn 60 times over, both as written.
        QVERIFY2(QFileInfo(pdf).size() < QFileInfo(plain).size() / 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(QFileInfo(pdf).size()).arg(QFileInfo(plain).size())));
        // Text is written in runs, not one operator per glyph.
        const QString open = dir_.filePath(QStringLiteral("shared-open.pdf"));
        run(QStringLiteral("qpdf"), {QStringLiteral("--stream-data=uncompress"), pdf, open});
        QFile file(open);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.count("] TJ") > 20);
        QCOMPARE(bytes.count("> Tj"), 0);
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}),
                 run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}));
        for (int page : {1, 2, 21})
            QVERIFY2(compareRenders(pdf, plain, page) < 0.001, qPrintable(QString::number(page)));
    }

    void sharedLayerFollowsTheTemplate_data()
    {
        QTest::addColumn<bool>("everyObjectFromTheRow");
        QTest::addColumn<bool>("boxOverTheNumber");
        QTest::addColumn<bool>("shared");
        QTest::newRow("frame and label shared") << false << false << true;
        QTest::newRow("every object reads the row") << true << false << false;
        QTest::newRow("box drawn over the number stays on the page") << false << true << true;
    }
    void sharedLayerFollowsTheTemplate()
    {
        QFETCH(bool, everyObjectFromTheRow);
        QFETCH(bool, boxOverTheNumber);
        QFETCH(bool, shared);
        fixture::PrescriptionRun data(20);
        ReportEngine engine;
        engine.loadFromData(rowTemplate(everyObjectFromTheRow, boxOverTheNumber));
        data.attach(engine);
        const QString pdf = dir_.filePath(QStringLiteral("t.pdf"));
        const QString plain = dir_.filePath(QStringLiteral("t-plain.pdf"));
        QVERIFY(exportEngine(engine, pdf));
        plainPdf(engine, plain);
        QCOMPARE(formObjects(pdf) > 0, shared);
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}),
                 run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}));
        QVERIFY(compareRenders(pdf, plain, 1) < 0.001);
        if (boxOverTheNumber) { // the green box still covers part of the number
            const QImage page(pdf + QStringLiteral("-r.png"));
            bool green = false;
            for (int x = 0; x < page.width() && !green; ++x)
                for (int y = 0; y < 80 && !green; ++y)
                    green = qGreen(page.pixel(x, y)) > 140 && qRed(page.pixel(x, y)) < 80;
            QVERIFY(green);
        }
    }

    // A stamp, the same on every form, drawn over a number that changes: over the page
    // header's number on the first form of each page, over the form's own number on every
    // form. Through the shared layer the stamps still hide those digits: every page has the
    // pixels of the plain page loop.
    void stampOverANumberStaysOverIt()
    {
        fixture::PrescriptionRun data(20);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(testenv::fixturePath(QStringLiteral("report/stamp-over-number.fr3"))));
        data.attach(engine);
        const QString pdf = dir_.filePath(QStringLiteral("stamp.pdf"));
        const QString plain = dir_.filePath(QStringLiteral("stamp-plain.pdf"));
        QVERIFY(exportEngine(engine, pdf));
        plainPdf(engine, plain);
        QCOMPARE(engine.pageCount(), 3);
        QVERIFY(formObjects(pdf) > 0); // the forms below the header share their stamp
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(pdfcompare::differingPixels(pdf, plain, page, 150), 0);
    }

    // A report with nothing to print still exports: one blank page.
    void emptyReport()
    {
        ReportEngine engine;
        engine.loadFromData("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\"/>\n");
        const QString pdf = dir_.filePath(QStringLiteral("empty.pdf"));
        QVERIFY(exportEngine(engine, pdf));
        QVERIFY(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf})
                    .contains(QStringLiteral("No syntax or stream encoding errors")));
    }

    // The program's values stand still during a run: each name is asked once, not once
    // for every object on every form.
    void programValuesAskedOncePerRun()
    {
        fixture::PrescriptionRun data(30);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        QHash<QString, int> asked;
        auto inner = [&data](const QString &name, QVariant &value) {
            if (name == QLatin1String("Ramki"))
                value = data.frames;
            if (name == QLatin1String("LinieOddzielajace"))
                value = data.cuttingLines;
            if (name == QLatin1String("DrukujOkladke"))
                value = data.cover;
            if (name == QLatin1String("REGON"))
                value = data.regonCode();
        };
        engine.setGetValueHandler([&](const QString &name, QVariant &value) {
            ++asked[name];
            inner(name, value);
        });
        engine.prepare();
        QCOMPARE(engine.pageCount(), 11);
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("%1 asked %2 times").arg(it.key()).arg(it.value())));
        QVERIFY(asked.contains(QStringLiteral("Ramki")));

        // A new run asks again.
        data.frames = false;
        engine.prepare();
        engine.pageCount();
        QCOMPARE(asked.value(QStringLiteral("Ramki")), 2);
    }

    // Replacing a file keeps its mode; a new file gets the usual mode under the umask.
    void permissions()
    {
        fixture::PrescriptionRun data(3);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        const QString priv = dir_.filePath(QStringLiteral("private.pdf"));
        const QString fresh = dir_.filePath(QStringLiteral("fresh.pdf"));
        QFile::remove(fresh);
        {
            QFile f(priv);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(::chmod(QFile::encodeName(priv).constData(), 0600), 0);
        const mode_t old = ::umask(077);
        const bool replaced = exportEngine(engine, priv);
        ::umask(027);
        const bool created = exportEngine(engine, fresh);
        ::umask(old);
        QVERIFY(replaced && created);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(priv).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QVERIFY(QFileInfo(priv).size() > 1000);
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // While the export writes, the folder shows no hidden file where the system can keep
    // the file unnamed; hidden files an earlier, killed export left are removed, those
    // in use or of another program are not.
    // A file of a shape the finishing pass does not know is written as QPdfWriter gives it:
    // the same pages, text and pixels as the plain page loop.
    void unknownShapeGivesThePlainFile()
    {
        fixture::PrescriptionRun data(9);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        PdfExport exporter;
        exporter.pagesWritten = [](QFile &raw) { QVERIFY(raw.resize(raw.size() / 2)); };
        const QString pdf = dir_.filePath(QStringLiteral("fallback.pdf"));
        const QString plain = dir_.filePath(QStringLiteral("fallback-plain.pdf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QPdfWriter")));
        QVERIFY(exportEngine(engine, pdf, &exporter));
        plainPdf(engine, plain);
        QVERIFY(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf})
                    .contains(QStringLiteral("No syntax or stream encoding errors")));
        QCOMPARE(formObjects(pdf), 0);
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}),
                 run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}));
        for (int page : {1, 4})
            QVERIFY2(compareRenders(pdf, plain, page) < 0.001, qPrintable(QString::number(page)));
    }

    // The export leaves the allocator's settings as it found them: after a large block was
    // freed, blocks of a smaller size still come from the heap rather than each from the
    // system (the threshold for that keeps following the program's use).
    void allocatorLeftAsFound()
    {
        static void *volatile block = nullptr;
        block = std::malloc(4 << 20);
        std::free(block); // the threshold follows the freed block up
        fixture::PrescriptionRun data(3);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        QVERIFY(exportEngine(engine, dir_.filePath(QStringLiteral("allocator.pdf"))));
        const size_t mapped = mallinfo2().hblks;
        block = std::malloc(1 << 20);
        const size_t mappedNow = mallinfo2().hblks;
        std::free(block);
        QCOMPARE(mappedNow, mapped);
    }

    void nothingLeftBehind()
    {
        QTemporaryDir folder;
        const QString prefix = QStringLiteral(".program-");
        auto touchOld = [](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 half written");
            f.close();
            const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
        };
        const QString stale = folder.filePath(prefix + QStringLiteral("a1B2c3.pdf"));
        const QString held = folder.filePath(prefix + QStringLiteral("d4E5f6.pdf"));
        const QString foreign = folder.filePath(QStringLiteral(".other-a1B2c3.pdf"));
        touchOld(stale);
        touchOld(held);
        touchOld(foreign);
        const int lock = ::open(QFile::encodeName(held).constData(), O_RDONLY);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);

        ScratchFile probe(folder.path(), prefix);
        QVERIFY(probe.open());
        const bool unnamed = probe.isUnnamed();

        fixture::PrescriptionRun data(12);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        PdfExport exporter;
        exporter.settings.temporaryPrefix = prefix;
        QStringList seen;
        exporter.progress = [&](double) {
            for (const QString &name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(prefix) && !seen.contains(name))
                    seen << name;
            return true;
        };
        QVERIFY(exportEngine(engine, folder.filePath(QStringLiteral("run.pdf")), &exporter));
        ::close(lock);

        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(held));
        QVERIFY(QFile::exists(foreign));
        if (unnamed)
            QCOMPARE(seen, QStringList{QFileInfo(held).fileName()});
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral(".other-a1B2c3.pdf"), QFileInfo(held).fileName(), QStringLiteral("run.pdf")}));

        // A cancelled export writes nothing; the file no one holds any more is removed.
        exporter.progress = [](double) { return false; };
        QVERIFY(!exportEngine(engine, folder.filePath(QStringLiteral("cancelled.pdf")), &exporter));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".other-a1B2c3.pdf"), QStringLiteral("run.pdf")}));
    }

    // A USB stick or a network share that keeps no permissions refuses to set the file's
    // mode: the export is written all the same, with the mode the disk gives it.
    void diskWithoutPermissions_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("ENOSYS") << QStringLiteral("ENOSYS");
        QTest::newRow("EPERM") << QStringLiteral("EPERM");
    }
    void diskWithoutPermissions()
    {
        QFETCH(QString, refusal);
        if (!fsshim::runUnderShim({QStringLiteral("MORVELA_SHIM_CHMOD=") + refusal}))
            return;
        fixture::PrescriptionRun data(3);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("stick.pdf"));
        QVERIFY(exportEngine(engine, target));
        QVERIFY(exportEngine(engine, target)); // and once more over the file it wrote
        QVERIFY(QFileInfo(target).size() > 1000);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("stick.pdf")});
    }

    // A file name that is a link to a file elsewhere stays a link: the file it points to
    // gets the export.
    void exportThroughALink()
    {
        fixture::PrescriptionRun data(3);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        QTemporaryDir here, there;
        const QString real = there.filePath(QStringLiteral("recepty.pdf"));
        const QString link = here.filePath(QStringLiteral("recepty.pdf"));
        testenv::writeFile(real, "old");
        QVERIFY(QFile::link(real, link));
        QVERIFY(exportEngine(engine, link));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(testenv::readFile(real).startsWith("%PDF-"));
        QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("recepty.pdf")});
        QCOMPARE(QDir(there.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("recepty.pdf")});
    }

    // The platform names no program: the document information comes from the caller.
    void documentInformationFromTheCaller()
    {
        const PdfExportSettings defaults;
        QVERIFY(defaults.author.isEmpty() && defaults.subject.isEmpty() && defaults.title.isEmpty()
                && defaults.creator.isEmpty());
        fixture::PrescriptionRun data(3);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        PdfExport exporter;
        exporter.settings.author = QStringLiteral("Autor Ź");
        exporter.settings.subject = QStringLiteral("Temat");
        exporter.settings.creator = QStringLiteral("Program");
        const QString pdf = dir_.filePath(QStringLiteral("info.pdf"));
        QVERIFY(exportEngine(engine, pdf, &exporter));
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Autor Ź\\n"))), qPrintable(info));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+Temat\\n"))));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Program\\n"))));
    }
    // The pass that rewrites the file after the pages keeps reporting, on its own share of the
    // progress: the values only rise, the end comes only with the file in place, and its
    // threads are a few started once for the pass, not new ones for every batch of streams.
    void finishingPassReportsProgress()
    {
        fixture::PrescriptionRun data(450); // a few batches of streams
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        const QString pdf = dir_.filePath(QStringLiteral("progress.pdf"));
        const QString plain = dir_.filePath(QStringLiteral("progress-plain.pdf"));
        PdfExport exporter;
        ProgressLog log;
        log.attach(exporter, pdf);
        const QSet<QString> before = threadsNow();
        QSet<QString> passThreads;
        log.duringPass = [&] { passThreads += threadsNow() - before; };
        QVERIFY(exportEngine(engine, pdf, &exporter));

        QVERIFY(log.passCalls > 100);
        double pagesEnd = 0, passStart = 1, passEnd = 0;
        for (size_t i = 0; i < log.calls.size(); ++i) {
            const ProgressLog::Call &c = log.calls[i];
            if (i > 0)
                QVERIFY2(c.value >= log.calls[i - 1].value, qPrintable(QString::number(i)));
            if (i + 1 < log.calls.size()) {
                QVERIFY2(c.value < 1 && !c.fileThere, qPrintable(QString::number(i)));
                (c.inPass ? passEnd : pagesEnd) = c.value;
                if (c.inPass)
                    passStart = qMin(passStart, c.value);
            }
        }
        QCOMPARE(log.calls.back().value, 1.0);
        QVERIFY(log.calls.back().fileThere);
        QVERIFY2(pagesEnd <= PdfExport::PagesShare && passStart >= pagesEnd && passEnd > 0.99,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(pagesEnd).arg(passStart).arg(passEnd)));
        QVERIFY2(passThreads.size() <= 3, qPrintable(QStringList(passThreads.cbegin(), passThreads.cend()).join(' ')));

        // The file is the one the pass always wrote.
        plainPdf(engine, plain);
        QVERIFY(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf})
                    .contains(QStringLiteral("No syntax or stream encoding errors")));
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}),
                 run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}));
        for (int page : {2, 151})
            QVERIFY2(compareRenders(pdf, plain, page) < 0.001, qPrintable(QString::number(page)));
    }

    // "Przerwij" during the finishing pass: the export is not carried out and says so, and
    // the folder holds what it held before (no new file, an old one unchanged, no hidden file).
    void stopDuringTheFinishingPass_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing a file") << true;
    }
    void stopDuringTheFinishingPass()
    {
        QFETCH(bool, replacing);
        fixture::PrescriptionRun data(30);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        // The values the pass reports, from its first to its last before the file is in place.
        double first = 1, last = 0;
        {
            QTemporaryDir folder;
            PdfExport exporter;
            ProgressLog log;
            log.attach(exporter, folder.filePath(QStringLiteral("full.pdf")));
            QVERIFY(exportEngine(engine, folder.filePath(QStringLiteral("full.pdf")), &exporter));
            QVERIFY(log.passCalls > 20);
            for (size_t i = 0; i + 1 < log.calls.size(); ++i)
                if (log.calls[i].inPass) {
                    first = qMin(first, log.calls[i].value);
                    last = log.calls[i].value;
                }
        }
        QVERIFY(first < last);
        for (double stopFrom :
             {first, first + (last - first) / 10, (first + last) / 2, last - (last - first) / 10, last}) {
            QTemporaryDir folder;
            const QString target = folder.filePath(QStringLiteral("recepty.pdf"));
            if (replacing)
                testenv::writeFile(target, "poprzedni eksport");
            PdfExport exporter;
            exporter.askFileName = [target] { return target; };
            ProgressLog log;
            log.attach(exporter, target);
            log.stopFrom = stopFrom;
            QVERIFY2(!exporter.execute(engine), qPrintable(QString::number(stopFrom)));
            QCOMPARE(exporter.errorString(), QStringLiteral("Eksport przerwany"));
            QCOMPARE(log.callsAfterStop, 0);
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                     replacing ? QStringList{QStringLiteral("recepty.pdf")} : QStringList());
            if (replacing)
                QCOMPARE(testenv::readFile(target), QByteArray("poprzedni eksport"));
        }
    }

    // A system that refuses new threads (a process at its limit) gets the same file, the
    // work done on the threads it gave.
    void threadsRefused_data()
    {
        QTest::addColumn<int>("allowed");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
    }
    void threadsRefused()
    {
        QFETCH(int, allowed);
        if (!fsshim::runUnderShim({QStringLiteral("LD_PRELOAD=" MORVELA_THREAD_SHIM)}))
            return;
        const auto refuse = [](const QByteArray &count) { qputenv("MORVELA_SHIM_THREADS_ALLOWED", count); };
        refuse("0");
        bool refused = false; // the shim is there
        try {
            std::thread([] {}).join();
        } catch (const std::system_error &) {
            refused = true;
        }
        QVERIFY(refused);

        fixture::PrescriptionRun data(450);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        const QString pdf = dir_.filePath(QStringLiteral("threads.pdf"));
        const QString plain = dir_.filePath(QStringLiteral("threads-plain.pdf"));
        refuse(QByteArray::number(allowed));
        const bool exported = exportEngine(engine, pdf);
        qunsetenv("MORVELA_SHIM_THREADS_ALLOWED");
        QVERIFY(exported);
        plainPdf(engine, plain);
        QVERIFY(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf})
                    .contains(QStringLiteral("No syntax or stream encoding errors")));
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}),
                 run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}));
        QVERIFY(compareRenders(pdf, plain, 151) < 0.001);
    }
};

QTEST_MAIN(TestReportExportFile)
#include "tst_report_export_file.moc"
