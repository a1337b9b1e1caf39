/*
 * Connects readJpeg2000 to Qt's image reading. The plugin claims the listed format names, or
 * probes an open device when no format is named. create binds a Jpeg2000Handler to the device. The
 * handler's canRead sets the format from the probed kind, and its read loads the whole device and
 * decodes it.
 */
#include "picture/Jpeg2000Plugin.h"

#include "picture/Jpeg2000.h"

namespace picture {

bool Jpeg2000Handler::canRead(QIODevice *device)
{
    // peek leaves the bytes in the device for the later read.
    return device && jpeg2000Kind(device->peek(12)) != Jpeg2000Kind::None;
}

bool Jpeg2000Handler::canRead() const
{
    if (!canRead(device()))
        return false;
    setFormat(jpeg2000Kind(device()->peek(12)) == Jpeg2000Kind::Jp2 ? "jp2" : "j2k");
    return true;
}

bool Jpeg2000Handler::read(QImage *image)
{
    if (!device())
        return false;
    // A file larger than any picture that may be decoded is not read into memory at all.
    const QByteArray data = device()->read(MaxJpeg2000Bytes + 1);
    // One byte read past the limit tells an oversized file from one exactly at it.
    if (data.size() > MaxJpeg2000Bytes)
        return false;
    const QImage img = readJpeg2000(data);
    if (img.isNull())
        return false;
    *image = img;
    return true;
}

} // namespace picture

static const QList<QByteArray> kFormats = {"jp2", "j2k", "j2c", "jpf", "jpx"};

QImageIOPlugin::Capabilities Jpeg2000ImagePlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    if (kFormats.contains(format.toLower()))
        return CanRead;
    // A named format not in the list, or no open device, yields no capabilities.
    if (!format.isEmpty() || !device || !device->isOpen())
        return {};
    return picture::Jpeg2000Handler::canRead(device) ? CanRead : Capabilities();
}

QImageIOHandler *Jpeg2000ImagePlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *h = new picture::Jpeg2000Handler;
    h->setDevice(device);
    h->setFormat(format.isEmpty() ? QByteArray("jp2") : format);
    return h;
}
