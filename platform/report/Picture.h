#pragma once
// Pictures for printing. A picture never keeps more pixels than it can print: it is
// decoded once straight to at most PictureMaxDpi at its printed size, so that a logo of
// thousands of pixels a side costs a few hundred kilobytes, whatever its file holds.
// Uncompressed BMP (the form the provider editor stores logos in) is read row by row
// and never held at full size; other formats go through Qt's readers.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

namespace report {

constexpr double PictureMaxDpi = 600;

struct PictureHeader {
    QSize size;          // pixels
    QSizeF dotsPerMeter; // 0 where the file does not say
};

// What a picture is, read from its header alone. Throws ReportError with a Polish
// message when the bytes are no picture the program can read.
PictureHeader readPictureHeader(const QByteArray &bytes);

// The picture decoded to the given size (its own size when that is larger or invalid).
// Throws ReportError when it cannot be decoded.
QImage decodePicture(const QByteArray &bytes, const QSize &size);

// Pixels a picture of the given size needs to print sizeMm at PictureMaxDpi; never more
// than it has, and at least one pixel each way.
QSize printPixels(const QSize &source, const QSizeF &sizeMm);

} // namespace report
