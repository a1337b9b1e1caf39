// The finishing pass of the PDF export (the rewrite after QPdfWriter has drawn the pages):
// how long it takes and how long the progress window goes without news during it.
//
// The default template over N forms through PdfExport, as the program exports it. The pass
// starts when the pages are written (pagesWritten) and ends when execute() returns; the
// longest gap is the longest time between two progress calls in that span, counting its
// start and its end (no call during the pass: the gap is the whole pass).
//
//   pdf_finish_bench [--repeat R] [N...]   N = 3,000 and 30,000 by default, medians of R (3)
#include "PrescriptionFixture.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    double passMs = 0;
    double longestGapMs = 0;
    int calls = 0;      // progress calls during the pass
    double gapFrom = 0; // the progress value the longest gap began at (-1: the pass's start)
    double pagesMs = 0;
};

bool exportOnce(int forms, const QString &file, Figures &out)
{
    fixture::PrescriptionRun data(forms);
    report::ReportEngine engine;
    if (!engine.loadFromFile(fixture::defaultTemplatePath()))
        return false;
    data.attach(engine);
    engine.prepare();

    report::PdfExport exporter;
    exporter.settings.showDialog = false;
    exporter.fileName = file;
    QElapsedTimer clock;
    qint64 passStart = -1, last = 0, longest = 0;
    int calls = 0;
    double lastValue = -1, gapFrom = -1;
    exporter.pagesWritten = [&](QFile &) {
        passStart = clock.nsecsElapsed();
        last = passStart;
    };
    exporter.progress = [&](double value) {
        if (passStart >= 0) {
            const qint64 now = clock.nsecsElapsed();
            if (now - last > longest) {
                longest = now - last;
                gapFrom = lastValue;
            }
            last = now;
            lastValue = value;
            ++calls;
        }
        return true;
    };
    clock.start();
    const bool done = exporter.execute(engine);
    const qint64 end = clock.nsecsElapsed();
    if (!done || passStart < 0) {
        std::fprintf(stderr, "export of %d forms failed: %s\n", forms, qPrintable(exporter.errorString()));
        return false;
    }
    if (end - last > longest) {
        longest = end - last;
        gapFrom = lastValue;
    }
    out.gapFrom = gapFrom;
    out.passMs = double(end - passStart) / 1e6;
    out.longestGapMs = double(longest) / 1e6;
    out.calls = calls;
    out.pagesMs = double(passStart) / 1e6;
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("MORVELA_SOURCE_DIR"))
        qputenv("MORVELA_SOURCE_DIR", MORVELA_SOURCE_DIR);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 3;
    if (const auto at = args.indexOf(QStringLiteral("--repeat")); at >= 0) {
        repeat = std::max(1, args.value(at + 1).toInt());
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    std::vector<int> sizes;
    for (const QString &a : args)
        sizes.push_back(a.toInt());
    if (sizes.empty())
        sizes = {3000, 30000};

    QTemporaryDir dir;
    std::printf("%7s %10s %10s %14s %8s %8s\n", "forms", "pages ms", "pass ms", "longest gap ms", "gap at", "calls");
    for (int n : sizes) {
        std::vector<double> pages, pass, calls;
        std::vector<Figures> runs;
        for (int r = 0; r < repeat; ++r) {
            Figures f;
            const QString out = dir.filePath(QStringLiteral("finish%1.pdf").arg(n));
            if (!exportOnce(n, out, f))
                return 1;
            QFile::remove(out);
            pages.push_back(f.pagesMs);
            pass.push_back(f.passMs);
            runs.push_back(f);
            calls.push_back(f.calls);
        }
        // The gap and where it began come from the same run: the one with the median gap.
        std::sort(runs.begin(), runs.end(),
                  [](const Figures &a, const Figures &b) { return a.longestGapMs < b.longestGapMs; });
        const Figures &mid = runs[runs.size() / 2];
        std::printf("%7d %10.0f %10.0f %14.1f %8.3f %8.0f\n", n, median(pages), median(pass), mid.longestGapMs,
                    mid.gapFrom, median(calls));
        std::fflush(stdout);
    }
    std::printf("medians of %d runs; pass = from the pages written to the file in place; gap = longest time "
                "without a progress call during the pass, which began at the progress value 'gap at' (-1: the "
                "pass's start)\n",
                repeat);
    return 0;
}
