// A built run in a file of the program's own format, for printing or exporting it again
// later without the database.
//
//   "REPORT-RUN1\n" (12 bytes), then in QDataStream form (Qt 6.4): quint32 format version,
//   QByteArray template (the template format), quint32 n, n x QByteArray pictures and rich
//   texts (the ids the pages name), quint32 page count; then the pages one after another
//   as the page store writes them; then the page offsets (qint64 each); at the very end
//   qint64 offset of that index and "REPORT-END1\n".
//
// Opening reads the template and the pictures and the index; pages are read as they are
// shown or printed, so a run of 30,000 forms opens at once.
#include "report/ReportEngine.h"

#include "report/ReportErrors.h"
#include "report/TemplateIO.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace report {

namespace {

constexpr char Magic[] = "REPORT-RUN1\n";
constexpr char EndMagic[] = "REPORT-END1\n";
constexpr qint64 MagicSize = 12;
constexpr quint32 RunFormatVersion = 1;

QString shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

[[noreturn]] void damaged(const QString &fileName)
{
    throw ReportError(QStringLiteral("Plik \u201e%1\u201d nie jest zapisanym wydrukiem programu albo jest uszkodzony")
                          .arg(shown(fileName)));
}

} // namespace

bool ReportEngine::saveRun(const QString &fileName, const PageProgress &progress)
{
    if (!isPrepared())
        prepare();
    // Every page first: the file is written only for a run built to its end.
    for (int i = 0; preparePage(i); ++i)
        if (progress && !progress(i, buildProgress() * 0.9))
            return false;

    QSaveFile file(fileName);
    auto failed = [&] {
        throw ReportError(QStringLiteral("Nie można zapisać wydruku do pliku \u201e%1\u201d: %2")
                              .arg(shown(fileName), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        failed();
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out.writeRawData(Magic, int(MagicSize));
    out << RunFormatVersion << writeTemplate(*template_) << quint32(blobs_.count());
    for (int b = 0; b < blobs_.count(); ++b)
        out << blobs_.get(b);
    const int pages = store_.count();
    out << quint32(pages);
    std::vector<qint64> offsets;
    offsets.reserve(size_t(pages));
    for (int i = 0; i < pages; ++i) {
        offsets.push_back(file.pos());
        const QByteArray bytes = PageStore::encode(*store_.page(i));
        if (out.writeRawData(bytes.constData(), int(bytes.size())) != bytes.size())
            failed();
        if (progress && i % 64 == 0 && !progress(i, 0.9 + 0.1 * i / pages)) {
            file.cancelWriting();
            return false;
        }
    }
    const qint64 index = file.pos();
    for (qint64 offset : offsets)
        out << offset;
    out << index;
    out.writeRawData(EndMagic, int(MagicSize));
    if (out.status() != QDataStream::Ok || !file.commit())
        failed();
    return true;
}

void ReportEngine::loadRun(const QString &fileName)
{
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        throw ReportError(
            QStringLiteral("Nie można otworzyć pliku \u201e%1\u201d: %2").arg(shown(fileName), file->errorString()));
    const qint64 size = file->size();
    if (size < 2 * MagicSize + 8 || file->read(MagicSize) != QByteArray(Magic))
        damaged(fileName);

    QDataStream in(file.get());
    in.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0, blobCount = 0, pages = 0;
    QByteArray xml;
    in >> version;
    if (in.status() != QDataStream::Ok)
        damaged(fileName);
    if (version != RunFormatVersion)
        throw ReportError(QStringLiteral("Plik \u201e%1\u201d zapisała inna wersja programu (format %2)")
                              .arg(shown(fileName))
                              .arg(version));
    in >> xml >> blobCount;
    if (in.status() != QDataStream::Ok || blobCount > size)
        damaged(fileName);
    std::unique_ptr<Template> run;
    try {
        run = readTemplate(xml);
    } catch (const ReportError &) {
        damaged(fileName);
    }
    BlobStore blobs;
    for (quint32 b = 0; b < blobCount; ++b) {
        QByteArray bytes;
        in >> bytes;
        if (in.status() != QDataStream::Ok || blobs.add(bytes) != int(b))
            damaged(fileName);
    }
    in >> pages;
    const qint64 firstPage = file->pos();
    if (in.status() != QDataStream::Ok)
        damaged(fileName);

    // The index at the end, checked against the file before any page is read.
    qint64 index = 0;
    if (!file->seek(size - MagicSize - 8))
        damaged(fileName);
    in >> index;
    if (in.status() != QDataStream::Ok || file->read(MagicSize) != QByteArray(EndMagic) || index < firstPage
        || index + qint64(pages) * 8 != size - MagicSize - 8 || !file->seek(index))
        damaged(fileName);
    std::vector<qint64> offsets(pages);
    qint64 previous = firstPage - 1;
    for (qint64 &offset : offsets) {
        in >> offset;
        if (in.status() != QDataStream::Ok || offset <= previous || offset >= index)
            damaged(fileName);
        previous = offset;
    }
    if (!offsets.empty() && offsets.front() != firstPage)
        damaged(fileName);

    clear();
    template_ = std::move(run);
    template_->index();
    for (int b = 0; b < blobs.count(); ++b)
        blobs_.add(blobs.get(b));
    store_.adopt(std::move(file), std::move(offsets), index);
    painter_ = std::make_unique<PagePainter>(*template_, blobs_);
}

} // namespace report
