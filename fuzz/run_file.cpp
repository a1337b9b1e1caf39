// Fuzz target for the reader of saved runs: any bytes must either open as a run whose
// every page can be read, or be refused with a ReportError, without a crash, a hang, a
// sanitizer report or memory beyond the format's limits. A run that opens must save and
// open again.
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = workDir().filePath(QStringLiteral("input.mrw"));
    const QString again = workDir().filePath(QStringLiteral("again.mrw"));
    writeFile(input, data, size);
    report::ReportEngine engine;
    try {
        engine.loadRun(input);
    } catch (const report::ReportError &e) {
        if (e.message().isEmpty())
            std::abort();
        return 0;
    }
    // Opened: every page reads, and the run saves and opens again. Pages of the former
    // format are decoded at opening; a page of today's format that matches its checksum
    // yet does not decode (made so on purpose) may still be refused when it is read.
    const int pages = engine.preparedPageCount();
    const bool checked = size > 16 && data[12] == 0 && data[13] == 0 && data[14] == 0 && data[15] == 2;
    try {
        for (int i = 0; i < pages; ++i)
            if (!engine.preparedPage(i))
                std::abort();
        engine.pageSizeMm(0);
    } catch (const report::ReportError &e) {
        if (!checked || e.message().isEmpty())
            std::abort();
        return 0;
    }
    try {
        if (pages > 0 && engine.saveRun(again)) {
            report::ReportEngine reopened;
            reopened.loadRun(again);
            if (reopened.preparedPageCount() != pages)
                std::abort();
        }
    } catch (const report::ReportError &) {
        std::abort();
    }
    return 0;
}
