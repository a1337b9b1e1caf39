#pragma once
// JPEG 2000 pictures: JP2 files (the boxed file format) and raw J2K codestreams, decoded
// with OpenJPEG into a QImage (grey, grey with alpha, RGB or RGBA; any bit depth is
// scaled to 8 bits; sYCC is converted to RGB; subsampled components are stretched).
#include <QByteArray>
#include <QImage>

namespace picture {

enum class Jpeg2000Kind { None, Jp2, Codestream };

// What the first bytes of data are (12 bytes suffice).
Jpeg2000Kind jpeg2000Kind(const QByteArray &head);

// Pictures larger than this many pixels are refused before they are decoded.
inline constexpr qint64 MaxJpeg2000Pixels = qint64(1) << 26; // 64 Mpixel

// Decodes a whole JPEG 2000 file. Returns a null image and sets error (when given) when
// the data is not JPEG 2000, is damaged or too large. Never throws.
QImage readJpeg2000(const QByteArray &data, QString *error = nullptr);

} // namespace picture
