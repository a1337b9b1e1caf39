#pragma once
// The stream filters the finishing pass of the export opens and writes.
#include <QByteArray>

namespace report {

// While one lives, the zlib states of its thread are kept from stream to stream; the
// last one to go frees them.
class PdfCodecs {
public:
    PdfCodecs();
    ~PdfCodecs();
    PdfCodecs(const PdfCodecs &) = delete;
    PdfCodecs &operator=(const PdfCodecs &) = delete;
};

// The data of a FlateDecode stream inflated; throws PdfShapeError when damaged.
QByteArray inflateData(const QByteArray &data);
// Deflated data (zlib format, for /FlateDecode).
QByteArray deflateData(const QByteArray &data);
// Rows written with the PNG predictors (a filter byte before each row) as plain rows;
// *ok is false when the data does not have that shape.
QByteArray unpredictPng(const QByteArray &data, int bytesPerPixel, int rowBytes, bool *ok);

} // namespace report
