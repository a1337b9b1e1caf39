// A saved run of N forms (default 30,000) of the default template: the time to build and
// save it and the file's size, then, in a fresh engine, the time to open it and to paint
// its first and its last page, with the pages read from the file by then and the peak
// memory (VmHWM). Opening reads no page: it stays as quick for 30,000 forms as for 30.
// Run with QT_QPA_PLATFORM=offscreen.
#include "PeakMemory.h"
#include "PrescriptionFixture.h"
#include "report/ReportEngine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double paintMs(report::ReportEngine &engine, int page)
{
    QImage image(1123, 794, QImage::Format_RGB32);
    image.fill(Qt::white);
    QElapsedTimer t;
    t.start();
    QPainter p(&image);
    engine.paintPage(page, p);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int forms = argc > 1 ? atoi(argv[1]) : 30000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.mrw"));
    {
        fixture::PrescriptionRun run(forms);
        report::ReportEngine engine;
        if (!engine.loadFromFile(fixture::defaultTemplatePath())) {
            std::fprintf(stderr, "template not found\n");
            return 2;
        }
        run.attach(engine);
        QElapsedTimer t;
        t.start();
        engine.saveRun(file);
        std::printf("forms=%d pages=%d build_and_save_s=%.2f file_mb=%.1f\n", forms, engine.preparedPageCount(),
                    t.elapsed() / 1000.0, QFileInfo(file).size() / 1048576.0);
    }
    const long before = testenv::peakKiB();
    report::ReportEngine opened;
    QElapsedTimer t;
    t.start();
    opened.loadRun(file);
    const double openMs = t.nsecsElapsed() / 1e6;
    const double first = paintMs(opened, 0);
    const double last = paintMs(opened, opened.preparedPageCount() - 1);
    std::printf("open_ms=%.1f first_page_paint_ms=%.1f last_page_paint_ms=%.1f vmhwm_kb_before_open=%ld vmhwm_kb=%ld\n",
                openMs, first, last, before, testenv::peakKiB());
    return 0;
}
