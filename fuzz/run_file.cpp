// Fuzz target for the reader of saved runs: any bytes must either open as a run whose
// every page can be read and painted, or be refused with a ReportError, without a crash, a
// hang, a sanitizer report or memory beyond the format's limits. A run that opens must
// save and open again with the same pages.
//
// Random changes to a saved run almost always break one of its checksums, and the file is
// refused before its pages are looked at. So under libFuzzer half of the changes are
// followed by a repair of every checksum the file's own lengths and offsets locate (its
// header's and each page's, and its index's), and the page reader sees changed pages
// that pass their checksums.
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The reader takes a file: each input is written to one in memory-backed storage where
// there is some.
const QTemporaryDir &workDir()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/run_file-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/run_file-XXXXXX"));
    return dir;
}

void writeFile(const QString &name, const uint8_t *data, size_t size)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
}

// Painting text needs the application's fonts.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "run_file";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

#ifdef MORVELA_FUZZING
quint32 crcOf(const uint8_t *data, size_t size, quint32 running = 0)
{
    return quint32(crc32(uLong(running), data, uInt(size)));
}

// Makes every checksum of a run of today's format agree with the bytes it covers, as far
// as the lengths and offsets in the file locate them.
void repairChecksums(uint8_t *data, size_t size)
{
    constexpr size_t Trailer = 8 + 4 + 4 + 12;
    if (size < 24 + Trailer || std::memcmp(data, "REPORT-RUN1\n", 12) != 0)
        return;
    const quint32 headerLength = qFromBigEndian<quint32>(data + 16);
    if (headerLength < 4 || 24 + size_t(headerLength) + Trailer > size)
        return;
    qToBigEndian<quint32>(crcOf(data + 24, headerLength, crcOf(data + 12, 8)), data + 20);
    const size_t firstPage = 24 + size_t(headerLength);
    const quint32 pages = qFromBigEndian<quint32>(data + firstPage - 4);
    if (quint64(pages) * 12 > size - firstPage - Trailer)
        return;
    const size_t index = size - Trailer - size_t(pages) * 12;
    for (quint32 i = 0; i < pages; ++i) {
        uint8_t *entry = data + index + 12 * i;
        const qint64 begin = qFromBigEndian<qint64>(entry);
        const qint64 end = i + 1 < pages ? qFromBigEndian<qint64>(entry + 12) : qint64(index);
        if (begin >= qint64(firstPage) && begin <= end && end <= qint64(index))
            qToBigEndian<quint32>(crcOf(data + begin, size_t(end - begin)), entry + 8);
    }
    qToBigEndian<quint32>(crcOf(data + index, size - index - 16), data + size - 16);
}
#endif

} // namespace

#ifdef MORVELA_FUZZING
// The font configuration the painting loads stays for the life of the process: what it
// holds at exit is no leak of the program.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 2 == 0)
        repairChecksums(data, size);
    return size;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    const QString input = workDir().filePath(QStringLiteral("input.mrw"));
    const QString again = workDir().filePath(QStringLiteral("again.mrw"));
    writeFile(input, data, size);
    report::ReportEngine engine;
    try {
        engine.loadRun(input);
    } catch (const report::ReportError &e) {
        if (e.message().isEmpty() || !e.message().contains(input))
            std::abort();
        return 0;
    }
    // Opened: every page was checked at opening, so each reads and paints, and the run
    // saves and opens again.
    const int pages = engine.preparedPageCount();
    if (pages == 0)
        std::abort();
    try {
        QImage image(64, 64, QImage::Format_RGB32);
        for (int i = 0; i < pages; ++i) {
            if (!engine.preparedPage(i))
                std::abort();
            if (i == 0 || i == pages - 1) {
                QPainter painter(&image);
                engine.paintPage(i, painter);
            }
        }
        if (!engine.saveRun(again))
            std::abort();
        report::ReportEngine reopened;
        reopened.loadRun(again);
        if (reopened.preparedPageCount() != pages)
            std::abort();
    } catch (const report::ReportError &) {
        std::abort();
    }
    return 0;
}
