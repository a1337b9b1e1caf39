#pragma once
// PDF objects as the finishing pass of the export reads and writes them.
#include "report/ReportErrors.h"

#include <QByteArray>
#include <utility>
#include <vector>

namespace report {

// A file whose structure the reader (or the finishing pass) does not handle.
class PdfShapeError : public ReportError {
public:
    using ReportError::ReportError;
};

struct PdfEntry;

struct PdfObject {
    enum Kind { Null, Bool, Number, Name, String, Array, Dict, Ref, Stream };
    Kind kind = Null;
    QByteArray text;               // number as written, name without the slash, string bytes, "true"/"false"
    int num = 0, gen = 0;          // Ref
    std::vector<PdfObject> items;  // Array
    std::vector<PdfEntry> entries; // Dict and Stream (its dictionary)
    qint64 dataOffset = -1;        // Stream: where its data starts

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

// A dictionary entry: its key (without the slash) and its value.
struct PdfEntry {
    QByteArray first;
    PdfObject second;
};

// The object as PDF text (a stream as its dictionary only).
QByteArray serialize(const PdfObject &object);

// A whole number of the file within [low, high]. Anything else (not a number, a fraction,
// not finite, out of range) throws PdfShapeError naming what the number is.
qint64 checkedInteger(const PdfObject &number, qint64 low, qint64 high, const QString &what);
// A number of the file that is finite and at most limit either side of zero; throws
// PdfShapeError otherwise.
double checkedReal(const PdfObject &number, double limit, const QString &what);

} // namespace report
