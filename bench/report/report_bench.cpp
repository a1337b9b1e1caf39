// Exports runs of the default prescription template to PDF and reports forms per second,
// the time until the first page is written and the peak memory (VmHWM) of each run.
// Each run is a separate process so that peaks do not mix.
//
//   report_bench                      runs 3,000 and 30,000 forms and prints the ratio
//   report_bench --forms N [--out F] [--no-frames] [--no-cover] [--stage S]   one run;
//                 S = build (pages only), raw (QPdfWriter, no finishing) or full (default)
#include "PrescriptionFixture.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

namespace {

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression re(QStringLiteral("VmHWM:\\s+(\\d+)"));
    const auto m = re.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

int runOnce(int forms, QString out, bool frames, bool cover, const QString &stage)
{
    QTemporaryDir dir;
    if (out.isEmpty())
        out = dir.filePath(QStringLiteral("bench.pdf"));
    fixture::PrescriptionRun run(forms);
    run.frames = frames;
    run.cover = cover;
    report::ReportEngine engine;
    if (!engine.loadFromFile(fixture::defaultTemplatePath())) {
        std::fprintf(stderr, "template not found: %s\n", qPrintable(fixture::defaultTemplatePath()));
        return 2;
    }
    run.attach(engine);
    QElapsedTimer timer;
    timer.start();
    qint64 firstPageMs = -1;
    engine.prepare();
    if (stage == QLatin1String("build") || stage == QLatin1String("raw")) {
        int pages = 0;
        if (stage == QLatin1String("build")) {
            pages = engine.pageCount();
        } else {
            QPdfWriter writer(out);
            writer.setResolution(600);
            engine.renderPages(writer);
            pages = engine.preparedPageCount();
        }
        const double seconds = timer.elapsed() / 1000.0;
        std::printf("stage=%s forms=%d pages=%d seconds=%.2f forms_per_s=%.0f vmhwm_kb=%ld\n", qPrintable(stage),
                    forms, pages, seconds, forms / seconds, peakKb());
        return 0;
    }
    report::PdfExport exporter;
    exporter.settings.showDialog = false;
    exporter.fileName = out;
    exporter.progress = [&](double) {
        if (firstPageMs < 0)
            firstPageMs = timer.elapsed();
        return true;
    };
    if (!exporter.execute(engine)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(exporter.errorString()));
        return 1;
    }
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("forms=%d pages=%d seconds=%.2f forms_per_s=%.0f first_page_ms=%lld file_mb=%.1f vmhwm_kb=%ld\n",
                forms, engine.preparedPageCount(), seconds, forms / seconds, firstPageMs,
                QFileInfo(out).size() / 1048576.0, peakKb());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int formsAt = int(args.indexOf(QStringLiteral("--forms")));
    if (formsAt > 0) {
        const int outAt = int(args.indexOf(QStringLiteral("--out")));
        return runOnce(args.value(formsAt + 1).toInt(), outAt > 0 ? args.value(outAt + 1) : QString(),
                       !args.contains(QStringLiteral("--no-frames")), !args.contains(QStringLiteral("--no-cover")),
                       args.contains(QStringLiteral("--stage"))
                           ? args.value(int(args.indexOf(QStringLiteral("--stage"))) + 1)
                           : QStringLiteral("full"));
    }

    QMap<int, long> peaks;
    for (int forms : {3000, 30000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(), {QStringLiteral("--forms"), QString::number(forms)});
        child.waitForFinished(-1);
        const QString line = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
        std::printf("%s\n", qPrintable(line));
        const auto m = QRegularExpression(QStringLiteral("vmhwm_kb=(\\d+)")).match(line);
        if (child.exitCode() != 0 || !m.hasMatch())
            return 1;
        peaks[forms] = m.captured(1).toLong();
    }
    const double ratio = double(peaks[30000]) / double(peaks[3000]);
    std::printf("peak memory 30000/3000 = %.2f (limit 1.50): %s\n", ratio, ratio <= 1.5 ? "OK" : "OVER");
    return ratio <= 1.5 ? 0 : 1;
}
