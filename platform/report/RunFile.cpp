// A built run in a file of the program's own format, for printing or exporting it again
// later without the database.
//
//   "REPORT-RUN1\n" (12 bytes), then in QDataStream form (Qt 6.4) quint32 format version.
//   Format 2 (written now): quint32 header length, quint32 header CRC-32 (zlib's, over the
//   version, the length and the header); the header: QByteArray template (the template
//   format), quint32 n, n x QByteArray pictures and rich texts (the ids the pages name),
//   quint32 page count; then the pages one after another as the page store writes them;
//   then the index, per page qint64 offset and quint32 CRC-32 of its bytes; at the very
//   end qint64 offset of the index, quint32 page count, quint32 CRC-32 of the index and
//   these two, and "REPORT-END1\n".
//   Format 1 (runs saved before checksums came in, still read): the header straight after
//   the version, the pages, the page offsets (qint64 each), qint64 offset of that index
//   and "REPORT-END1\n".
//
// Opening checks everything before the report is replaced: the limits below before
// anything is allocated for it, the checksums, and every page, read once (format 2: against
// its checksum; format 1: decoded), so that a damaged file is refused at once rather than
// halfway through a printing. Pages are read again as they are shown or printed.
#include "report/ReportEngine.h"

#include "report/ReportErrors.h"
#include "report/TemplateIO.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <zlib.h>

namespace report {

namespace {

constexpr char Magic[] = "REPORT-RUN1\n";
constexpr char EndMagic[] = "REPORT-END1\n";
constexpr qint64 MagicSize = 12;
constexpr quint32 PlainFormat = 1;
constexpr quint32 CheckedFormat = 2;

// Limits of the format: saving refuses a run beyond them, opening a file that claims more.
constexpr qint64 MaxHeaderBytes = 64 << 20; // the template with its pictures and rich texts
constexpr qint64 MaxPageBytes = 16 << 20;
constexpr qint64 MaxPages = 1000000;
constexpr qint64 MinPageBytes = 8; // template page and item count

constexpr qint64 PlainTrailer = 8 + MagicSize;
constexpr qint64 CheckedTrailer = 8 + 4 + 4 + MagicSize;
constexpr qint64 CheckedEntry = 8 + 4;

QString shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

[[noreturn]] void damaged(const QString &fileName)
{
    throw ReportError(QStringLiteral("Plik \u201e%1\u201d nie jest zapisanym wydrukiem programu albo jest uszkodzony")
                          .arg(shown(fileName)));
}

[[noreturn]] void failedCheck(const QString &fileName, const QString &what)
{
    throw ReportError(QStringLiteral("Zapisany wydruk \u201e%1\u201d jest uszkodzony: %2 nie zgadza się z sumą "
                                     "kontrolną. Wydruku nie otwarto.")
                          .arg(shown(fileName), what));
}

quint32 crc(const QByteArray &bytes, quint32 running = 0)
{
    return quint32(crc32(uLong(running), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

QByteArray streamed(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    write(out);
    return bytes;
}

// A QByteArray as QDataStream writes it, read only when it fits into what is left.
bool readBlock(QDataStream &in, qint64 &left, QByteArray &bytes)
{
    quint32 n = 0;
    in >> n;
    left -= 4;
    if (in.status() != QDataStream::Ok)
        return false;
    if (n == 0xffffffffu) { // a null array
        bytes.clear();
        return true;
    }
    if (qint64(n) > left)
        return false;
    bytes.resize(qsizetype(n));
    left -= n;
    return in.readRawData(bytes.data(), int(n)) == int(n);
}

// What the header holds. left: the bytes the header may take at most.
struct Header {
    std::unique_ptr<Template> run;
    BlobStore blobs;
    quint32 pages = 0;

    void read(QDataStream &in, qint64 left, const QString &fileName)
    {
        QByteArray xml;
        quint32 blobCount = 0;
        if (!readBlock(in, left, xml))
            damaged(fileName);
        in >> blobCount;
        left -= 4;
        if (in.status() != QDataStream::Ok || qint64(blobCount) * 4 > left)
            damaged(fileName);
        try {
            run = readTemplate(xml);
        } catch (const ReportError &) {
            damaged(fileName);
        }
        for (quint32 b = 0; b < blobCount; ++b) {
            QByteArray bytes;
            if (!readBlock(in, left, bytes) || blobs.add(bytes) != int(b))
                damaged(fileName);
        }
        in >> pages;
        if (in.status() != QDataStream::Ok || pages > MaxPages)
            damaged(fileName);
    }
};

// Reads a page's bytes, checks and decodes them: a page that does not decode is damage.
void checkPage(QFile &file, qint64 begin, qint64 end, int page, const quint32 *sum, const QString &fileName)
{
    if (!file.seek(begin))
        damaged(fileName);
    const QByteArray bytes = file.read(end - begin);
    if (bytes.size() != end - begin)
        damaged(fileName);
    const QString which = QStringLiteral("strona %1").arg(page + 1);
    if (sum) { // the bytes saved, which the program wrote and so reads
        if (crc(bytes) != *sum)
            failedCheck(fileName, which);
        return;
    }
    try {
        PageStore::decode(bytes);
    } catch (const ReportError &) {
        throw ReportError(QStringLiteral("Zapisany wydruk \u201e%1\u201d jest uszkodzony: %2 nie daje się odczytać. "
                                         "Wydruku nie otwarto.")
                              .arg(shown(fileName), which));
    }
}

// The pages' offsets must run from the first page upwards to the index, each page of a
// size the format allows; then every page is read once.
void checkPages(QFile &file, const std::vector<qint64> &offsets, const std::vector<quint32> &sums, qint64 firstPage,
                qint64 index, const QString &fileName)
{
    if (offsets.empty() ? index != firstPage : offsets.front() != firstPage)
        damaged(fileName);
    for (qint64 offset : offsets)
        if (offset < firstPage || offset > index)
            damaged(fileName);
    for (size_t i = 0; i < offsets.size(); ++i) {
        const qint64 end = i + 1 < offsets.size() ? offsets[i + 1] : index;
        if (end - offsets[i] < MinPageBytes || end - offsets[i] > MaxPageBytes)
            damaged(fileName);
    }
    for (size_t i = 0; i < offsets.size(); ++i)
        checkPage(file, offsets[i], i + 1 < offsets.size() ? offsets[i + 1] : index, int(i),
                  sums.empty() ? nullptr : &sums[i], fileName);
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

    const int pages = store_.count();
    const QByteArray header = streamed([&](QDataStream &out) {
        out << writeTemplate(*template_) << quint32(blobs_.count());
        for (int b = 0; b < blobs_.count(); ++b)
            out << blobs_.get(b);
        out << quint32(pages);
    });
    if (header.size() > MaxHeaderBytes || pages > MaxPages)
        throw ReportError(QStringLiteral("Wydruku nie można zapisać do pliku: ma więcej niż %1 stron albo jego "
                                         "szablon z obrazami zajmuje więcej niż %2 MB")
                              .arg(MaxPages)
                              .arg(MaxHeaderBytes >> 20));

    QSaveFile file(fileName);
    auto failed = [&] {
        throw ReportError(QStringLiteral("Nie można zapisać wydruku do pliku \u201e%1\u201d: %2")
                              .arg(shown(fileName), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        failed();
    auto write = [&](const QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            failed();
    };
    const QByteArray lead = streamed([&](QDataStream &out) { out << CheckedFormat << quint32(header.size()); });
    write(QByteArray(Magic, MagicSize) + lead + streamed([&](QDataStream &out) { out << crc(header, crc(lead)); }));
    write(header);

    QByteArray index;
    index.reserve(qsizetype(pages) * CheckedEntry + CheckedTrailer);
    for (int i = 0; i < pages; ++i) {
        const QByteArray bytes = PageStore::encode(*store_.page(i));
        if (bytes.size() > MaxPageBytes)
            throw ReportError(QStringLiteral("Wydruku nie można zapisać do pliku: strona %1 zajmuje więcej niż %2 MB")
                                  .arg(i + 1)
                                  .arg(MaxPageBytes >> 20));
        index += streamed([&](QDataStream &out) { out << file.pos() << crc(bytes); });
        write(bytes);
        if (progress && i % 64 == 0 && !progress(i, 0.9 + 0.1 * i / pages)) {
            file.cancelWriting();
            return false;
        }
    }
    index += streamed([&](QDataStream &out) { out << file.pos() << quint32(pages); });
    index += streamed([&](QDataStream &out) { out << crc(index); });
    index += QByteArray(EndMagic, MagicSize);
    write(index);
    if (!file.commit())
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
    quint32 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok)
        damaged(fileName);
    if (version != PlainFormat && version != CheckedFormat)
        throw ReportError(QStringLiteral("Plik \u201e%1\u201d zapisała inna wersja programu (format %2)")
                              .arg(shown(fileName))
                              .arg(version));
    const bool checked = version == CheckedFormat;
    const qint64 trailer = checked ? CheckedTrailer : PlainTrailer;

    Header header;
    if (checked) {
        quint32 length = 0, sum = 0;
        in >> length >> sum;
        if (in.status() != QDataStream::Ok || length > MaxHeaderBytes || file->pos() + length + trailer > size)
            damaged(fileName);
        const QByteArray bytes = file->read(length);
        if (bytes.size() != qsizetype(length))
            damaged(fileName);
        const QByteArray lead = streamed([&](QDataStream &out) { out << version << length; });
        if (crc(bytes, crc(lead)) != sum)
            failedCheck(fileName, QStringLiteral("szablon wydruku"));
        QDataStream body(bytes);
        body.setVersion(QDataStream::Qt_6_4);
        header.read(body, length, fileName);
        if (!body.atEnd())
            damaged(fileName);
    } else {
        header.read(in, qMin(MaxHeaderBytes, size - file->pos() - trailer), fileName);
    }
    const qint64 firstPage = file->pos();
    const quint32 pages = header.pages;

    // The index at the end, checked against the file before any page is read.
    const qint64 entry = checked ? CheckedEntry : 8;
    const qint64 index = size - trailer - qint64(pages) * entry;
    if (index < firstPage + qint64(pages) * MinPageBytes || !file->seek(index))
        damaged(fileName);
    const QByteArray table = file->read(size - index);
    if (table.size() != size - index || !table.endsWith(QByteArray(EndMagic, MagicSize)))
        damaged(fileName);
    QDataStream at(table);
    at.setVersion(QDataStream::Qt_6_4);
    std::vector<qint64> offsets(pages);
    std::vector<quint32> sums(checked ? pages : 0);
    for (quint32 i = 0; i < pages; ++i) {
        at >> offsets[i];
        if (checked)
            at >> sums[i];
    }
    qint64 stated = 0;
    at >> stated;
    if (checked) {
        quint32 count = 0, sum = 0;
        at >> count >> sum;
        if (crc(table.first(table.size() - 4 - MagicSize)) != sum)
            failedCheck(fileName, QStringLiteral("spis stron"));
        if (count != pages)
            damaged(fileName);
    }
    if (at.status() != QDataStream::Ok || stated != index)
        damaged(fileName);
    checkPages(*file, offsets, sums, firstPage, index, fileName);

    clear();
    template_ = std::move(header.run);
    template_->index();
    for (int b = 0; b < header.blobs.count(); ++b)
        blobs_.add(header.blobs.get(b));
    store_.adopt(std::move(file), std::move(offsets), index);
    painter_ = std::make_unique<PagePainter>(*template_, blobs_);
}

} // namespace report
