#include "report/PreparedPages.h"

#include "report/ReportErrors.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>

namespace report {

int BlobStore::add(const QByteArray &data)
{
    const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
    const auto it = byHash_.constFind(key);
    if (it != byHash_.constEnd())
        return it.value();
    blobs_.push_back(data);
    const int id = int(blobs_.size()) - 1;
    byHash_.insert(key, id);
    return id;
}

const QByteArray &BlobStore::get(int id) const
{
    static const QByteArray empty;
    return id >= 0 && id < int(blobs_.size()) ? blobs_[size_t(id)] : empty;
}

void BlobStore::clear()
{
    byHash_.clear();
    blobs_.clear();
}

PageStore::PageStore() : cache_(8) {}
PageStore::~PageStore() = default;

void PageStore::clear()
{
    cache_.clear();
    offsets_.clear();
    end_ = 0;
    file_.reset();
}

void PageStore::append(const PreparedPage &page)
{
    if (!file_) {
        file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/report-pages-XXXXXX"));
        if (!file_->open())
            throw ReportError(QStringLiteral("Nie można utworzyć pliku tymczasowego stron wydruku: %1")
                                  .arg(file_->errorString()));
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << page.templatePage << quint32(page.items.size());
        for (const PreparedItem &item : page.items)
            out << item.objectId << item.origin << item.text << item.blob;
    }
    const qint64 offset = end_;
    if (!file_->seek(offset) || file_->write(bytes) != bytes.size())
        throw ReportError(QStringLiteral("Nie można zapisać strony wydruku do pliku tymczasowego: %1")
                              .arg(file_->errorString()));
    offsets_.push_back(offset);
    end_ += bytes.size();
    cache_.insert(int(offsets_.size()) - 1, new std::shared_ptr<const PreparedPage>(
                                                 std::make_shared<PreparedPage>(page)));
}

std::shared_ptr<const PreparedPage> PageStore::page(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    if (auto *cached = cache_.object(index))
        return *cached;
    const qint64 begin = offsets_[size_t(index)];
    const qint64 end = index + 1 < count() ? offsets_[size_t(index) + 1] : end_;
    if (!file_->seek(begin))
        throw ReportError(QStringLiteral("Nie można odczytać strony wydruku z pliku tymczasowego"));
    const QByteArray bytes = file_->read(end - begin);
    auto page = std::make_shared<PreparedPage>();
    QDataStream in(bytes);
    quint32 n = 0;
    in >> page->templatePage >> n;
    page->items.resize(n);
    for (PreparedItem &item : page->items)
        in >> item.objectId >> item.origin >> item.text >> item.blob;
    if (in.status() != QDataStream::Ok)
        throw ReportError(QStringLiteral("Uszkodzony plik tymczasowy stron wydruku"));
    cache_.insert(index, new std::shared_ptr<const PreparedPage>(page));
    return page;
}

} // namespace report
