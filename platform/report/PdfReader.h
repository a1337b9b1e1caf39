#pragma once
// A small PDF object reader for the export's finishing pass. It reads what the file says:
// cross-reference tables and streams (with /Prev chains), objects packed in object streams,
// dictionaries in any key order. Objects are read on demand by their offset, so memory
// stays flat however many pages the file has; only the cross-reference entries are kept.
#include "report/PdfFilters.h"
#include "report/PdfObject.h"

#include <memory>
#include <vector>

class QFile;

namespace report {

class PdfReader {
public:
    // Reads the cross-reference data of the file (open for reading); throws PdfShapeError.
    explicit PdfReader(QFile &file);
    ~PdfReader();
    PdfReader(const PdfReader &) = delete;
    PdfReader &operator=(const PdfReader &) = delete;

    const PdfObject &trailer() const { return trailer_; }
    int size() const { return int(entries_.size()); }
    // Whether the object is in use (written at an offset or in an object stream).
    bool exists(int num) const;
    int generation(int num) const;
    // True when the object is written at an offset of its own (not inside an object stream).
    bool isDirect(int num) const;
    // The object; a missing object is null. Throws PdfShapeError on damage.
    PdfObject object(int num);
    // Follows a reference (any depth up to a limit); other objects are returned as they are.
    PdfObject resolve(const PdfObject &object);
    // A stream's data as stored (still filtered).
    QByteArray rawData(const PdfObject &stream);

private:
    struct Entry {
        qint64 offset = 0; // type 1: offset; type 2: number of the object stream
        int index = 0;     // type 2: index in the object stream
        int gen = 0;
        qint8 type = -1; // -1 named by no section yet, 0 free, 1 at an offset, 2 in an object stream
    };
    void readXrefChain(qint64 offset);
    qint64 readXrefTable(qint64 offset, PdfObject &trailer);
    qint64 readXrefStream(qint64 offset, PdfObject &trailer);
    // Keeps the entry of object num unless a newer section has given one already.
    void record(int num, const Entry &e);
    // The offset of the section before the one of this trailer, or 0.
    qint64 previousSection(const PdfObject &trailer) const;
    PdfObject readAt(qint64 offset, int expectedNum);
    // The data of a stream the reader itself reads (cross-references, object streams):
    // stored plain or deflated; which names it in the message about another filter.
    QByteArray decodedData(const PdfObject &stream, const QString &which);
    PdfObject fromObjectStream(int stream, int index, int num);
    QByteArray read(qint64 offset, qint64 size);

    QFile &file_;
    qint64 fileSize_ = 0;
    std::vector<Entry> entries_;
    PdfObject trailer_;
    struct ObjectStream;
    std::unique_ptr<ObjectStream> cache_[2];
    int cacheNext_ = 0;
    int depth_ = 0;
};

} // namespace report
