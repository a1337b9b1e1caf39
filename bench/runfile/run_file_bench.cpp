// A saved run of N forms (default 30,000) of the default template: the time to build and
// save it and the file's size, then, in a fresh engine, the time to open it (which reads
// and checks every page once) and to paint its first and its last page, and the peak
// memory (VmHWM). Then files of 2 GB, mostly holes, that claim more than the format
// allows: the time to refuse each and the memory that took (to stay under 300 MB and a
// few seconds). Run with QT_QPA_PLATFORM=offscreen.
#include "PeakMemory.h"
#include "PrescriptionFixture.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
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

template <typename T> QByteArray be(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToBigEndian<T>(value, bytes.data());
    return bytes;
}

// Refuses a 2 GB file made of head, a hole and tail: time and memory of the refusal.
void refuse(const char *what, const QString &name, const QByteArray &head, const QByteArray &tail)
{
    constexpr qint64 Size = qint64(2) << 30;
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size()
            || !file.seek(Size - tail.size()) || file.write(tail) != tail.size())
            return;
    }
    double ms = -1;
    std::fflush(stdout); // the child's copy of the buffer is not printed twice
    const long kib = testenv::peakGrowthKiB([&] {
        QElapsedTimer t;
        t.start();
        try {
            report::ReportEngine engine;
            engine.loadRun(name);
        } catch (const report::ReportError &) {
            ms = t.nsecsElapsed() / 1e6;
        }
        std::printf("refused %-32s ms=%.1f", what, ms);
        std::fflush(stdout);
    });
    std::printf(" peak_growth_mb=%.1f\n", kib / 1024.0);
    QFile::remove(name);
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

    // A file claiming more than the format allows, in each of the places it can claim it.
    const QByteArray saved = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray();
    }();
    const QByteArray magic("REPORT-RUN1\n"), end("REPORT-END1\n");
    const quint32 templateBytes = qFromBigEndian<quint32>(saved.constData() + 24);
    const QByteArray plainTemplate = magic + be<quint32>(1) + saved.mid(24, 4 + qsizetype(templateBytes));
    const QString big = dir.filePath(QStringLiteral("duzy.mrw"));
    constexpr qint64 Size = qint64(2) << 30;
    refuse("format 1, 200 million pages", big, plainTemplate + be<quint32>(0) + be<quint32>(200000000),
           be<qint64>(Size - 20 - qint64(200000000) * 8) + end);
    refuse("format 1, a picture of 1.9 GB", big, plainTemplate + be<quint32>(1) + be<quint32>(1900u << 20),
           be<qint64>(Size - 20) + end);
    refuse("format 2, a header of 63 MB", big, magic + be<quint32>(2) + be<quint32>(63u << 20) + be<quint32>(0),
           be<qint64>(Size - 28) + be<quint32>(0) + be<quint32>(0) + end);
    refuse("format 2, a header of 4 GB", big, magic + be<quint32>(2) + be<quint32>(0xfffffff0u) + be<quint32>(0), end);
    return 0;
}
