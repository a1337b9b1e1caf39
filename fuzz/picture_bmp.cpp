// Fuzz target for the BMP reader of logo pictures: any bytes that begin as a BMP must
// either be refused with a ReportError or give a picture of the size asked for, without a
// crash, a hang or a sanitizer report.
#include "report/Picture.h"
#include "report/ReportErrors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input is a BMP to the readers, so that no other format's reader is tried.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.size() >= 2) {
        bytes[0] = 'B';
        bytes[1] = 'M';
    }
    report::PictureHeader header;
    try {
        header = report::readPictureHeader(bytes);
    } catch (const report::ReportError &) {
        return 0;
    }
    if (header.size.isEmpty())
        std::abort();
    // Qt's reader, which takes what ours leaves, holds the whole picture: pictures whose
    // own size would cost more than 64 MB are left at their header.
    if (qint64(header.size.width()) * header.size.height() > 16 * 1024 * 1024)
        return 0;
    // As printing asks for it (at most a small size), and at the picture's own size.
    for (const QSize &wanted : {QSize(64, 48), QSize()}) {
        try {
            const QImage image = report::decodePicture(bytes, wanted);
            if (image.isNull())
                std::abort();
        } catch (const report::ReportError &) {
        }
    }
    return 0;
}
