/*
 * Holds the content of a run: BlobStore and PageStore. BlobStore keeps each distinct byte content
 * once, with an id that is its index in blobs_ and in checked_. It finds repeats first by the
 * data's address and size, then by SHA-1. PageStore writes each encoded page to the end of a
 * temporary file, created with the first page. It records the page's start in offsets_ and
 * advances end_, so a page spans from its offset to the next one, or to end_. page() reads that
 * span back and decodes it, keeping recent pages in a small cache.
 */
#include "report/PreparedPages.h"

#include "report/Picture.h"
#include "report/ReportErrors.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QTemporaryFile>

namespace report {

int BlobStore::add(const QByteArray &data)
{
    // The stored copy keeps the data alive, so its address names it while it is stored.
    const auto same = byData_.constFind({data.constData(), data.size()});
    if (same != byData_.constEnd())
        return same.value();
    // Equal content that arrives in different arrays is merged by its SHA-1.
    const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
    const auto it = byHash_.constFind(key);
    if (it != byHash_.constEnd())
        return it.value();
    blobs_.push_back(data);
    checked_.push_back(false);
    const int id = int(blobs_.size()) - 1;
    byHash_.insert(key, id);
    // Empty data is found only through its hash.
    if (!data.isEmpty())
        byData_.insert({blobs_.back().constData(), data.size()}, id);
    return id;
}

int BlobStore::addPicture(const QByteArray &data)
{
    // The header is checked on every call, but checkPicture reads it only once per id.
    const int id = add(data);
    checkPicture(id);
    return id;
}

void BlobStore::checkPicture(int id)
{
    if (id < 0 || id >= count())
        throw ReportError(QStringLiteral("Brak obrazu %1").arg(id));
    if (!checked_[size_t(id)]) {
        readPictureHeader(blobs_[size_t(id)]); // throws for bytes that are no picture
        checked_[size_t(id)] = true;
    }
}

const QByteArray &BlobStore::get(int id) const
{
    static const QByteArray empty;
    // An id out of range gives an empty array rather than throwing.
    return id >= 0 && id < int(blobs_.size()) ? blobs_[size_t(id)] : empty;
}

void BlobStore::clear()
{
    // All four containers are cleared together, because ids index blobs_ and checked_ and the two
    // hashes point at them.
    byHash_.clear();
    byData_.clear();
    blobs_.clear();
    checked_.clear();
}

// Each page enters the cache at the default cost of 1, so the cache holds eight pages.
PageStore::PageStore() : cache_(8) {}
PageStore::~PageStore() = default;

void PageStore::clear()
{
    cache_.clear();
    offsets_.clear();
    end_ = 0;
    // Releasing the temporary file removes it from disk.
    file_.reset();
    adopted_ = false;
}

void PageStore::takeSaved(PageStore &other)
{
    clear();
    // Only the file, offsets and end are taken; the cache starts empty and fills again as pages
    // are read.
    file_ = std::move(other.file_);
    offsets_ = std::move(other.offsets_);
    end_ = other.end_;
    other.clear();
    // From here on, write() refuses any new page.
    adopted_ = true;
}

QByteArray PageStore::encode(const PreparedPage &page)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is fixed so that encode() and decode() always agree on the byte form.
    out.setVersion(QDataStream::Qt_6_4);
    out << page.templatePage << quint32(page.items.size());
    for (const PreparedItem &item : page.items)
        out << item.objectId << item.origin << item.text << item.blob;
    return bytes;
}

PreparedPage PageStore::decode(const QByteArray &bytes)
{
    PreparedPage page;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 n = 0;
    in >> page.templatePage >> n;
    // Every item takes at least 28 bytes: a count beyond that is damage, not a page.
    if (in.status() != QDataStream::Ok || n > quint32(bytes.size() / 28))
        throw ReportError(QStringLiteral("Uszkodzona strona wydruku"));
    page.items.resize(n);
    for (PreparedItem &item : page.items)
        in >> item.objectId >> item.origin >> item.text >> item.blob;
    // Bytes left after the last item count as damage too.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw ReportError(QStringLiteral("Uszkodzona strona wydruku"));
    return page;
}

void PageStore::append(const PreparedPage &page)
{
    write(encode(page));
    // write() has already recorded the page's offset, so size − 1 is its index. The cache takes
    // ownership of the new pointer.
    cache_.insert(int(offsets_.size()) - 1,
                  new std::shared_ptr<const PreparedPage>(std::make_shared<PreparedPage>(page)));
}

void PageStore::appendEncoded(const QByteArray &bytes)
{
    // Not cached; the page is decoded when first asked for.
    write(bytes);
}

void PageStore::write(const QByteArray &bytes)
{
    if (adopted_)
        throw ReportError(QStringLiteral("Do zapisanego wydruku nie można dodać stron"));
    // The file is created with the first page, so a run without pages makes none.
    if (!file_) {
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/report-pages-XXXXXX"));
        if (!file->open())
            throw ReportError(
                QStringLiteral("Nie można utworzyć pliku tymczasowego stron wydruku: %1").arg(file->errorString()));
        file_ = std::move(file);
    }
    const qint64 offset = end_;
    // Each write seeks to end_, because page() leaves the file position wherever its last read
    // ended.
    if (!file_->seek(offset) || file_->write(bytes) != bytes.size())
        throw ReportError(QStringLiteral("Nie można zapisać strony wydruku do pliku tymczasowego: %1")
                              .arg(file_->errorString()));
    offsets_.push_back(offset);
    end_ += bytes.size();
}

std::shared_ptr<const PreparedPage> PageStore::page(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    // A cached page is shared without reading the file.
    if (auto *cached = cache_.object(index))
        return *cached;
    const qint64 begin = offsets_[size_t(index)];
    // The last page runs to end_.
    const qint64 end = index + 1 < count() ? offsets_[size_t(index) + 1] : end_;
    if (!file_->seek(begin))
        throw ReportError(QStringLiteral("Nie można odczytać strony wydruku z pliku"));
    const QByteArray bytes = file_->read(end - begin);
    if (bytes.size() != end - begin)
        throw ReportError(QStringLiteral("Nie można odczytać strony wydruku z pliku"));
    auto page = std::make_shared<PreparedPage>(decode(bytes));
    cache_.insert(index, new std::shared_ptr<const PreparedPage>(page));
    return page;
}

} // namespace report
