// Fuzz target for the JPEG 2000 reader of logo pictures: any bytes must either decode to
// a picture of a sane size or be refused, without a crash, a hang or a sanitizer report.
#include "picture/Jpeg2000.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QImage img = picture::readJpeg2000(bytes, &error);
    if (!img.isNull() && qint64(img.width()) * img.height() * 4 > picture::MaxJpeg2000Bytes)
        std::abort();
    if (img.isNull() && error.isEmpty())
        std::abort();
    return 0;
}
