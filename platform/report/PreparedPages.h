#pragma once
// Built pages. A page is a short list of items: which template object, where its band
// landed and the values evaluated for it. Finished pages go to a temporary file so that
// long runs do not fill memory; pictures and rich texts are kept once per distinct content.
#include <QByteArray>
#include <QCache>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

namespace report {

struct PreparedItem {
    qint32 objectId = -1;
    QPointF origin;   // mm: the band's top left on the page
    QString text;     // text objects: the expanded text; barcodes: the data
    qint32 blob = -1; // pictures and rich text: the content in the BlobStore
};

struct PreparedPage {
    qint32 templatePage = 0;
    std::vector<PreparedItem> items;
};

class BlobStore {
public:
    // Returns the id of the content, storing it once.
    int add(const QByteArray &data);
    // The same for a picture, whose header is read the first time it comes: bytes that
    // are no readable picture throw ReportError (a logo must not vanish unnoticed).
    int addPicture(const QByteArray &data);
    // Checks once that the content by id is a readable picture: throws ReportError when
    // it is not, or there is no such content.
    void checkPicture(int id);
    const QByteArray &get(int id) const;
    void clear();
    int count() const { return int(blobs_.size()); }

private:
    QHash<QByteArray, int> byHash_;
    // The same bytes handed in again (a field read row after row shares its data) are
    // found without hashing them anew.
    QHash<QPair<const char *, qsizetype>, int> byData_;
    std::vector<bool> checked_;
    std::vector<QByteArray> blobs_;
};

class PageStore {
public:
    PageStore();
    ~PageStore();
    void clear();
    void append(const PreparedPage &page); // throws ReportError when the cache file fails
    // A page in the form encode() gives, already checked by the caller (a saved run's
    // page): appended as it is.
    void appendEncoded(const QByteArray &bytes);
    // Takes the pages of other, which is left empty; this store then takes no more pages
    // (a saved run, whose pages were copied from its file when it was opened).
    void takeSaved(PageStore &other);
    int count() const { return int(offsets_.size()); }
    // The page by number from 0; a shared copy from a small cache of recent pages.
    std::shared_ptr<const PreparedPage> page(int index) const;

    // The form a page takes in the file.
    static QByteArray encode(const PreparedPage &page);
    // Throws ReportError when damaged: a count that does not fit, a cut item, or bytes
    // left over after the items.
    static PreparedPage decode(const QByteArray &bytes);

private:
    void write(const QByteArray &bytes);

    std::unique_ptr<QFile> file_;
    bool adopted_ = false;
    std::vector<qint64> offsets_;
    qint64 end_ = 0;
    mutable QCache<int, std::shared_ptr<const PreparedPage>> cache_;
};

} // namespace report
