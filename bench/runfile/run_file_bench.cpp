// A saved run of N forms (default 30,000) of the default template: the time to build and
// save it and the file's size, then, in a fresh engine, the time to open it (which reads,
// checks and copies aside every page once) and to paint its first and its last page, and
// the peak memory (VmHWM). Then files of 2 GB, mostly holes, that claim more than the
// format allows: the time to refuse each and the memory that took (to stay under 300 MB
// and a few seconds). Then the worst files the limits let through, each with its
// checksums right: a header of 64 MB in 4096 pictures and texts, and pages filled to the
// limits with text items, barcodes or long texts: the time and peak memory to open each
// and to export it to PDF, against the same figures per page of the real run.
// Run with QT_QPA_PLATFORM=offscreen.
#include "PeakMemory.h"
#include "PrescriptionFixture.h"
#include "report/ReportEngine.h"
#include "report/PdfExport.h"
#include "report/ReportErrors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QDataStream>
#include <QtEndian>
#include <cstdio>
#include <functional>
#include <zlib.h>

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

quint32 crc(const QByteArray &bytes, quint32 running = 0)
{
    return quint32(crc32(uLong(running), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// A saved run taken apart, to be changed and put together with its checksums right.
struct RunParts {
    QByteArray xml;
    QList<QByteArray> blobs;
    QList<QByteArray> pages;

    explicit RunParts(const QByteArray &file)
    {
        QDataStream in(file.mid(24, qFromBigEndian<quint32>(file.constData() + 16)));
        in.setVersion(QDataStream::Qt_6_4);
        quint32 blobCount = 0, pageCount = 0;
        in >> xml >> blobCount;
        for (quint32 b = 0; b < blobCount; ++b)
            in >> blobs.emplace_back();
        in >> pageCount;
        const qsizetype index = file.size() - 28 - qsizetype(pageCount) * 12;
        for (quint32 i = 0; i < pageCount; ++i) {
            const qint64 begin = qFromBigEndian<qint64>(file.constData() + index + 12 * i);
            const qint64 end =
                i + 1 < pageCount ? qFromBigEndian<qint64>(file.constData() + index + 12 * (i + 1)) : qint64(index);
            pages << file.mid(begin, end - begin);
        }
    }

    bool write(const QString &name) const
    {
        QByteArray header;
        QDataStream out(&header, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << xml << quint32(blobs.size());
        for (const QByteArray &b : blobs)
            out << b;
        out << quint32(pages.size());
        const QByteArray lead = be<quint32>(2) + be<quint32>(quint32(header.size()));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QByteArray("REPORT-RUN1\n") + lead + be<quint32>(crc(header, crc(lead))) + header);
        QByteArray index;
        for (const QByteArray &page : pages) {
            index += be<qint64>(file.pos()) + be<quint32>(crc(page));
            file.write(page);
        }
        index += be<qint64>(file.pos()) + be<quint32>(quint32(pages.size()));
        index += be<quint32>(crc(index));
        return file.write(index + "REPORT-END1\n") == index.size() + 12;
    }
};

// Opens the file and exports it to PDF as the program does: times, and the peak memory
// growth of opening alone and of both together.
void openAndExport(const char *what, const QString &name, const QString &pdf)
{
    std::fflush(stdout);
    const long openKib = testenv::peakGrowthKiB([&] {
        try {
            report::ReportEngine engine;
            engine.loadRun(name);
        } catch (const report::ReportError &) {
        }
    });
    const long kib = testenv::peakGrowthKiB([&] {
        QElapsedTimer t;
        t.start();
        report::ReportEngine engine;
        double openMs = -1, exportMs = -1;
        QString refused;
        try {
            engine.loadRun(name);
            openMs = t.nsecsElapsed() / 1e6;
            t.restart();
            report::PdfExport exporter;
            exporter.settings.showDialog = false;
            exporter.settings.showProgress = false;
            exporter.fileName = pdf;
            if (exporter.execute(engine))
                exportMs = t.nsecsElapsed() / 1e6;
        } catch (const report::ReportError &e) {
            refused = e.message();
        }
        std::printf("%-34s file_mb=%.1f pages=%d open_ms=%.1f export_ms=%.1f pdf_mb=%.1f%s%s", what,
                    QFileInfo(name).size() / 1048576.0, engine.preparedPageCount(), openMs, exportMs,
                    QFileInfo(pdf).size() / 1048576.0, refused.isEmpty() ? "" : " REFUSED: ", qPrintable(refused));
        std::fflush(stdout);
    });
    std::printf(" open_peak_growth_mb=%.1f peak_growth_mb=%.1f\n", openKib / 1024.0, kib / 1024.0);
    QFile::remove(pdf);
}

// A page of the run filled with copies of one of its items, changed by how, up to the
// limits: count items.
QByteArray filledPage(const report::ReportEngine &engine, const QByteArray &page, report::ReportObject::Kind kind,
                      int count, const std::function<void(report::PreparedItem &, int)> &how)
{
    report::PreparedPage decoded = report::PageStore::decode(page);
    report::PreparedItem model;
    for (const report::PreparedItem &item : decoded.items)
        if (engine.report().objects()[size_t(item.objectId)]->kind() == kind) {
            model = item;
            break;
        }
    decoded.items.assign(size_t(count), model);
    for (int i = 0; i < count; ++i)
        how(decoded.items[size_t(i)], i);
    return report::PageStore::encode(decoded);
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

    // The real run opened and exported, for comparison, then the worst files the limits
    // let through, built from a short real run.
    const QString pdf = dir.filePath(QStringLiteral("eksport.pdf"));
    openAndExport("real run", file, pdf);
    const QString shortRun = dir.filePath(QStringLiteral("krotki.mrw"));
    {
        fixture::PrescriptionRun run(30);
        report::ReportEngine engine;
        engine.loadFromFile(fixture::defaultTemplatePath());
        run.attach(engine);
        engine.saveRun(shortRun);
    }
    QFile shortFile(shortRun);
    shortFile.open(QIODevice::ReadOnly);
    const RunParts base(shortFile.readAll());
    report::ReportEngine opened30;
    opened30.loadRun(shortRun);
    const QString worst = dir.filePath(QStringLiteral("najgorszy.mrw"));
    {
        RunParts parts = base;
        qint64 room = (qint64(64) << 20) - parts.xml.size() - (qint64(64) << 10);
        for (const QByteArray &b : parts.blobs)
            room -= b.size() + 4;
        const qsizetype each = qsizetype(room / (4096 - parts.blobs.size())) - 4;
        for (int i = int(parts.blobs.size()); i < 4096; ++i)
            parts.blobs << QByteArray(each, char(i)) + QByteArray::number(i);
        parts.write(worst);
        openAndExport("header of 64 MB, 4096 blobs", worst, pdf);
    }
    const int lastPage = int(base.pages.size()) - 1;
    // Pages filled to the limits, as many as 64 MB holds.
    struct Filled {
        const char *what;
        report::ReportObject::Kind kind;
        int items;
        std::function<void(report::PreparedItem &, int)> how;
    };
    const QString digits = fixture::prescriptionNumber(1);
    const Filled filled[] = {
        {"pages of 2048 numbers", report::ReportObject::Text, 2048,
         [&](report::PreparedItem &item, int i) {
             item.text = digits;
             item.origin = QPointF(i % 64 * 3, i / 64 * 4);
         }},
        {"pages of 2048 texts of 200 chars", report::ReportObject::Text, 2048,
         [&](report::PreparedItem &item, int i) {
             item.text = QString(200, QLatin1Char('W')).replace(0, 22, digits);
             item.origin = QPointF(i % 64 * 3, i / 64 * 4);
         }},
        {"pages of 2048 barcodes", report::ReportObject::Barcode, 2048,
         [&](report::PreparedItem &item, int i) {
             item.text = digits;
             item.origin = QPointF(i % 64 * 3, i / 64 * 4);
         }},
        {"pages of 31 texts of 16384 chars", report::ReportObject::Text, 31,
         [&](report::PreparedItem &item, int i) {
             item.text = QString(16384 / 8, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("Wyraz7 "));
             item.text.truncate(16384);
             item.origin = QPointF(0, i * 9);
         }},
    };
    for (const Filled &f : filled) {
        RunParts parts = base;
        const QByteArray page = filledPage(opened30, base.pages[lastPage], f.kind, f.items, f.how);
        const int count = qMax(1, int((qint64(64) << 20) / page.size()));
        parts.pages = QList<QByteArray>(count, page);
        parts.pages.prepend(base.pages.front());
        parts.write(worst);
        openAndExport(f.what, worst, pdf);
    }
    return 0;
}
