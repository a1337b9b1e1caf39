#pragma once
// A small PDF object reader for the export's finishing pass. It reads what the file says:
// cross-reference tables and streams (with /Prev chains), objects packed in object streams,
// dictionaries in any key order. Objects are read on demand by their offset, so memory
// stays flat however many pages the file has; only the cross-reference entries are kept.
#include "report/ReportErrors.h"

#include <QByteArray>
#include <memory>
#include <utility>
#include <vector>

class QFile;

namespace report {

// A file whose structure the reader (or the finishing pass) does not handle.
class PdfShapeError : public ReportError {
public:
    using ReportError::ReportError;
};

struct PdfObject {
    enum Kind { Null, Bool, Number, Name, String, Array, Dict, Ref, Stream };
    Kind kind = Null;
    QByteArray text;              // number as written, name without the slash, string bytes, "true"/"false"
    int num = 0, gen = 0;         // Ref
    std::vector<PdfObject> items; // Array
    std::vector<std::pair<QByteArray, PdfObject>> entries; // Dict and Stream (its dictionary)
    qint64 dataOffset = -1;                                // Stream: where its data starts

    bool isName(const char *name) const { return kind == Name && text == name; }
    double number() const { return kind == Number ? text.toDouble() : 0; }
    bool isDict() const { return kind == Dict || kind == Stream; }
    // Dictionary entry (null object when absent).
    const PdfObject &get(const char *key) const;
    PdfObject *find(const char *key);
    void set(const QByteArray &key, PdfObject value);
    void remove(const char *key);

    static PdfObject name(const QByteArray &n);
    static PdfObject integer(qint64 v);
    static PdfObject ref(int num, int gen = 0);
};

// The object as PDF text (a stream as its dictionary only).
QByteArray serialize(const PdfObject &object);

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
        char type = 0; // 0 free, 1 at an offset, 2 in an object stream
    };
    void readXrefChain(qint64 offset);
    qint64 readXrefTable(qint64 offset, PdfObject &trailer);
    qint64 readXrefStream(qint64 offset, PdfObject &trailer);
    PdfObject readAt(qint64 offset, int expectedNum);
    PdfObject fromObjectStream(int stream, int index, int num);
    QByteArray read(qint64 offset, qint64 size);

    QFile &file_;
    qint64 fileSize_ = 0;
    std::vector<Entry> entries_;
    std::vector<bool> seen_;
    PdfObject trailer_;
    struct ObjectStream;
    std::unique_ptr<ObjectStream> cache_[2];
    int cacheNext_ = 0;
    int depth_ = 0;
};

// The data of a FlateDecode stream inflated; throws PdfShapeError when damaged.
QByteArray inflateData(const QByteArray &data);
// Deflated data (zlib format, for /FlateDecode).
QByteArray deflateData(const QByteArray &data);
// Rows written with the PNG predictors (a filter byte before each row) as plain rows;
// *ok is false when the data does not have that shape.
QByteArray unpredictPng(const QByteArray &data, int bytesPerPixel, int rowBytes, bool *ok);

} // namespace report
