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

// The memory a picture may cost to decode, and the most tiles it may have. A logo needs a
// few tens of megabytes at most; a file whose header asks for more (a huge size, a great
// many tiles or components) is refused from its header, before anything is decoded.
inline constexpr qint64 MaxJpeg2000Bytes = qint64(64) << 20; // 64 MiB
inline constexpr qint64 MaxJpeg2000Tiles = 256;

// Decodes a whole JPEG 2000 file. Returns a null image and sets error (when given) when
// the data is not JPEG 2000, is damaged or too large. Never throws.
QImage readJpeg2000(const QByteArray &data, QString *error = nullptr);

} // namespace picture
