// A built run in a file of the program's own format, for printing or exporting it again
// later without the database.
//
//   "REPORT-RUN1\n" (12 bytes), then in QDataStream form (Qt 6.4) quint32 format version 2,
//   quint32 header length, quint32 header CRC-32 (zlib's, over the version, the length and
//   the header); the header: QByteArray template (the template format), quint32 n,
//   n x QByteArray pictures and rich texts (the ids the pages name, each content once),
//   quint32 page count; then the pages one after another as the page store writes them;
//   then the index, per page qint64 offset and quint32 CRC-32 of its bytes; at the very
//   end qint64 offset of the index, quint32 page count, quint32 CRC-32 of the index and
//   these two, and "REPORT-END1\n".
//   Format 1, written before the checksums came in, is refused: nothing in it shows
//   whether it is still the run that was saved.
//
// Opening checks the whole file before the report is replaced: the limits below before
// anything is allocated for them, the checksums, and every page, decoded once, with every
// object, template page and picture it names present and every position and length in
// range. A file that fails any of it is refused at once with a message naming it, rather
// than printing blank or halfway. The checked pages are copied to the run's own temporary
// file as they are read, so a change to the saved file after opening is never printed.
#include "report/ReportEngine.h"

#include "core/AtomicFile.h"
#include "report/Barcode.h"
#include "report/Picture.h"
#include "report/ReportErrors.h"
#include "report/TemplateIO.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <zlib.h>

namespace report {

namespace {

constexpr char Magic[] = "REPORT-RUN1\n";
constexpr char EndMagic[] = "REPORT-END1\n";
constexpr qint64 MagicSize = 12;
constexpr quint32 PlainFormat = 1;
constexpr quint32 CheckedFormat = 2;

// Limits of the format: saving refuses a run beyond them, opening a file that claims more.
// A run of the default template has three pictures and rich texts, a 13 kB template,
// pages of 7 kB with up to 160 items and texts of up to 120 characters; the limits leave a
// wide margin over that and keep the cost of any file that passes them in line with its
// pages (bench/runfile).
constexpr qint64 MaxHeaderBytes = 64 << 20; // the template with its pictures and rich texts
constexpr qint64 MaxTemplateBytes = 8 << 20;
constexpr qint64 MaxBlobs = 4096;
constexpr qint64 MaxPageBytes = 1 << 20;
constexpr qint64 MaxPages = 1000000;
constexpr qint64 MaxItems = 2048;      // on one page
constexpr qint64 MaxTextChars = 16384; // of one item
constexpr double MaxPositionMm = 100000;
constexpr qint64 MaxPicturePixels = 40000000; // a page of A4 at 600 dpi is 35 million
constexpr qint64 MinPageBytes = 8;            // template page and item count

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

[[noreturn]] void badPage(const QString &fileName, int page)
{
    throw ReportError(QStringLiteral("Zapisany wydruk \u201e%1\u201d jest uszkodzony: strona %2 nie daje się "
                                     "odczytać. Wydruku nie otwarto.")
                          .arg(shown(fileName))
                          .arg(page + 1));
}

// A file within its checksums that claims more than a run of the program holds.
[[noreturn]] void beyondLimits(const QString &fileName, const QString &what)
{
    throw ReportError(QStringLiteral("Zapisany wydruk \u201e%1\u201d jest uszkodzony albo nie pochodzi z programu: "
                                     "%2. Wydruku nie otwarto.")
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

// What the header holds. left: the bytes the header takes.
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
        if (xml.size() > MaxTemplateBytes)
            beyondLimits(fileName, QStringLiteral("szablon zajmuje więcej niż %1 MB").arg(MaxTemplateBytes >> 20));
        in >> blobCount;
        left -= 4;
        if (in.status() != QDataStream::Ok || qint64(blobCount) * 4 > left)
            damaged(fileName);
        if (blobCount > MaxBlobs)
            beyondLimits(fileName, QStringLiteral("ma więcej niż %1 obrazów i tekstów").arg(MaxBlobs));
        try {
            run = readTemplate(xml);
        } catch (const ReportError &) {
            damaged(fileName);
        }
        run->index();
        for (quint32 b = 0; b < blobCount; ++b) {
            QByteArray bytes;
            // Each content is saved once: one met again is no run of the program.
            if (!readBlock(in, left, bytes) || blobs.add(bytes) != int(b))
                damaged(fileName);
        }
        in >> pages;
        if (in.status() != QDataStream::Ok || pages > MaxPages)
            damaged(fileName);
        if (pages == 0)
            throw ReportError(
                QStringLiteral("Zapisany wydruk \u201e%1\u201d nie ma żadnej strony. Wydruku nie otwarto.")
                    .arg(shown(fileName)));
    }
};

// Checks saved pages against the run they belong to: every object, template page and
// picture a page names is there, every position and text fits.
class PageCheck {
public:
    PageCheck(const Template &run, BlobStore &blobs)
        : run_(run), blobs_(blobs), pageOf_(run.objects().size(), -1), decoded_(size_t(blobs.count()), false)
    {
        for (size_t p = 0; p < run.pages.size(); ++p)
            for (const auto &band : run.pages[p]->bands)
                for (const auto &o : band->objects)
                    if (o->id >= 0 && size_t(o->id) < pageOf_.size())
                        pageOf_[size_t(o->id)] = int(p);
    }

    // False when the page is no page of this run.
    bool operator()(const PreparedPage &page)
    {
        if (page.templatePage < 0 || size_t(page.templatePage) >= run_.pages.size())
            return false;
        for (const PreparedItem &item : page.items) {
            if (item.objectId < 0 || size_t(item.objectId) >= pageOf_.size()
                || pageOf_[size_t(item.objectId)] != page.templatePage)
                return false;
            const double x = item.origin.x(), y = item.origin.y();
            if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > MaxPositionMm || std::abs(y) > MaxPositionMm)
                return false;
            if (!this->item(item, *run_.objects()[size_t(item.objectId)]))
                return false;
        }
        return true;
    }

private:
    bool item(const PreparedItem &item, const ReportObject &o)
    {
        switch (o.kind()) {
        case ReportObject::Text: return item.blob == -1;
        case ReportObject::Barcode: {
            if (item.blob != -1)
                return false;
            const auto &b = static_cast<const BarcodeObject &>(o);
            try { // as the page was built: data that does not encode would print nothing
                encodeBarcode(b.symbology, item.text, b.moduleWidth, b.barHeight, false, 0);
            } catch (const ReportError &) {
                return false;
            }
            return true;
        }
        case ReportObject::Picture:
            if (!item.text.isEmpty())
                return false;
            if (item.blob == -1)
                return true;
            // Read through once, as printing reads it: a picture that does not decode, or
            // more pixels than a page holds, is not printed halfway.
            try {
                blobs_.checkPicture(item.blob);
                if (!decoded_[size_t(item.blob)]) {
                    const QByteArray &bytes = blobs_.get(item.blob);
                    const QSize size = readPictureHeader(bytes).size;
                    if (qint64(size.width()) * size.height() > MaxPicturePixels)
                        return false;
                    decodePicture(bytes, QSize(16, 16));
                    decoded_[size_t(item.blob)] = true;
                }
            } catch (const ReportError &) {
                return false;
            }
            return true;
        case ReportObject::RichText: return item.text.isEmpty() && item.blob >= -1 && item.blob < blobs_.count();
        case ReportObject::Line:
        case ReportObject::Rectangle: return item.text.isEmpty() && item.blob == -1;
        }
        return false;
    }

    const Template &run_;
    BlobStore &blobs_;
    std::vector<int> pageOf_; // template page of each object
    std::vector<bool> decoded_;
};

// What saving and opening both hold a page to.
QString pageBeyondLimits(const PreparedPage &page)
{
    if (qint64(page.items.size()) > MaxItems)
        return QStringLiteral("ma więcej niż %1 elementów").arg(MaxItems);
    for (const PreparedItem &item : page.items)
        if (item.text.size() > MaxTextChars)
            return QStringLiteral("ma tekst dłuższy niż %1 znaków").arg(MaxTextChars);
    return QString();
}

// The pages' offsets must run from the first page upwards to the index, each page of a
// size the format allows; then every page is read once, checked and copied into pages.
void readPages(QFile &file, const std::vector<qint64> &offsets, const std::vector<quint32> &sums, qint64 firstPage,
               qint64 index, PageCheck &check, PageStore &pages, const QString &fileName)
{
    if (offsets.front() != firstPage)
        damaged(fileName);
    for (size_t i = 0; i < offsets.size(); ++i) {
        const qint64 end = i + 1 < offsets.size() ? offsets[i + 1] : index;
        if (offsets[i] < firstPage || offsets[i] > index || end - offsets[i] < MinPageBytes)
            damaged(fileName);
        if (end - offsets[i] > MaxPageBytes)
            beyondLimits(fileName,
                         QStringLiteral("strona %1 zajmuje więcej niż %2 MB").arg(i + 1).arg(MaxPageBytes >> 20));
    }
    if (!file.seek(firstPage))
        damaged(fileName);
    for (size_t i = 0; i < offsets.size(); ++i) {
        const qint64 length = (i + 1 < offsets.size() ? offsets[i + 1] : index) - offsets[i];
        const QByteArray bytes = file.read(length);
        if (bytes.size() != length)
            damaged(fileName);
        if (crc(bytes) != sums[i])
            failedCheck(fileName, QStringLiteral("strona %1").arg(i + 1));
        PreparedPage page;
        try {
            page = PageStore::decode(bytes);
        } catch (const ReportError &) {
            badPage(fileName, int(i));
        }
        const QString beyond = pageBeyondLimits(page);
        if (!beyond.isEmpty())
            beyondLimits(fileName, QStringLiteral("strona %1 %2").arg(i + 1).arg(beyond));
        if (!check(page))
            badPage(fileName, int(i));
        pages.appendEncoded(bytes);
    }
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
    if (pages == 0)
        throw ReportError(QStringLiteral("Wydruk nie ma żadnej strony: nie ma czego zapisać do pliku"));
    const QByteArray xml = writeTemplate(*template_);
    const QByteArray header = streamed([&](QDataStream &out) {
        out << xml << quint32(blobs_.count());
        for (int b = 0; b < blobs_.count(); ++b)
            out << blobs_.get(b);
        out << quint32(pages);
    });
    if (header.size() > MaxHeaderBytes || xml.size() > MaxTemplateBytes || blobs_.count() > MaxBlobs
        || pages > MaxPages)
        throw ReportError(QStringLiteral("Wydruku nie można zapisać do pliku: ma więcej niż %1 stron albo %2 obrazów "
                                         "i tekstów, albo jego szablon z obrazami zajmuje więcej niż %3 MB")
                              .arg(MaxPages)
                              .arg(MaxBlobs)
                              .arg(MaxHeaderBytes >> 20));

    const QFileInfo target(fileName);
    core::AtomicFile out(target.absolutePath(), QLatin1Char('.') + target.fileName() + QLatin1Char('.'));
    QFile &file = out.file();
    auto failed = [&](const QString &error) {
        throw ReportError(
            QStringLiteral("Nie można zapisać wydruku do pliku \u201e%1\u201d: %2").arg(shown(fileName), error));
    };
    if (!out.open())
        failed(out.errorString());
    auto write = [&](const QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            failed(file.errorString());
    };
    const QByteArray lead = streamed([&](QDataStream &out) { out << CheckedFormat << quint32(header.size()); });
    write(QByteArray(Magic, MagicSize) + lead + streamed([&](QDataStream &out) { out << crc(header, crc(lead)); }));
    write(header);

    QByteArray index;
    index.reserve(qsizetype(pages) * CheckedEntry + CheckedTrailer);
    for (int i = 0; i < pages; ++i) {
        const auto page = store_.page(i);
        const QByteArray bytes = PageStore::encode(*page);
        QString beyond = pageBeyondLimits(*page);
        if (beyond.isEmpty() && bytes.size() > MaxPageBytes)
            beyond = QStringLiteral("zajmuje więcej niż %1 MB").arg(MaxPageBytes >> 20);
        if (!beyond.isEmpty())
            throw ReportError(
                QStringLiteral("Wydruku nie można zapisać do pliku: strona %1 %2").arg(i + 1).arg(beyond));
        index += streamed([&](QDataStream &out) { out << file.pos() << crc(bytes); });
        write(bytes);
        if (progress && i % 64 == 0 && !progress(i, 0.9 + 0.1 * i / pages))
            return false; // the unfinished file goes with out
    }
    index += streamed([&](QDataStream &out) { out << file.pos() << quint32(pages); });
    index += streamed([&](QDataStream &out) { out << crc(index); });
    index += QByteArray(EndMagic, MagicSize);
    write(index);
    if (!out.commit(fileName))
        failed(out.errorString());
    return true;
}

void ReportEngine::loadRun(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            QStringLiteral("Nie można otworzyć pliku \u201e%1\u201d: %2").arg(shown(fileName), file.errorString()));
    const qint64 size = file.size();
    if (size < 2 * MagicSize + 8 || file.read(MagicSize) != QByteArray(Magic))
        damaged(fileName);

    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok)
        damaged(fileName);
    if (version == PlainFormat)
        throw ReportError(QStringLiteral("Plik \u201e%1\u201d zapisała wcześniejsza wersja programu, bez sum "
                                         "kontrolnych, więc nie da się sprawdzić, czy jest to nadal zapisany "
                                         "wydruk. Wydruku nie otwarto.")
                              .arg(shown(fileName)));
    if (version != CheckedFormat)
        throw ReportError(QStringLiteral("Plik \u201e%1\u201d zapisała inna wersja programu (format %2)")
                              .arg(shown(fileName))
                              .arg(version));

    Header header;
    quint32 length = 0, sum = 0;
    in >> length >> sum;
    if (in.status() != QDataStream::Ok || length > MaxHeaderBytes || file.pos() + length + CheckedTrailer > size)
        damaged(fileName);
    {
        const QByteArray bytes = file.read(length);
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
    }
    const qint64 firstPage = file.pos();
    const quint32 pages = header.pages;

    // The index at the end, checked against the file before any page is read.
    const qint64 index = size - CheckedTrailer - qint64(pages) * CheckedEntry;
    if (index < firstPage + qint64(pages) * MinPageBytes || !file.seek(index))
        damaged(fileName);
    const QByteArray table = file.read(size - index);
    if (table.size() != size - index || !table.endsWith(QByteArray(EndMagic, MagicSize)))
        damaged(fileName);
    QDataStream at(table);
    at.setVersion(QDataStream::Qt_6_4);
    std::vector<qint64> offsets(pages);
    std::vector<quint32> sums(pages);
    for (quint32 i = 0; i < pages; ++i)
        at >> offsets[i] >> sums[i];
    qint64 stated = 0;
    quint32 count = 0, tableSum = 0;
    at >> stated >> count >> tableSum;
    if (crc(table.first(table.size() - 4 - MagicSize)) != tableSum)
        failedCheck(fileName, QStringLiteral("spis stron"));
    if (at.status() != QDataStream::Ok || count != pages || stated != index)
        damaged(fileName);

    PageCheck check(*header.run, header.blobs);
    PageStore store;
    readPages(file, offsets, sums, firstPage, index, check, store, fileName);

    clear();
    template_ = std::move(header.run);
    blobs_ = std::move(header.blobs);
    store_.takeSaved(store);
    painter_ = std::make_unique<PagePainter>(*template_, blobs_);
}

} // namespace report
