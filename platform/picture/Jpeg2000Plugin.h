/*
 * Declares the JPEG 2000 handler and plugin. The handler's static canRead lets the plugin probe a
 * device without creating a handler, and the metadata names the plugin's JSON description.
 */
#pragma once
// QImageIOPlugin that reads JPEG 2000 through picture::readJpeg2000 (read only).
#include <QImageIOHandler>
#include <QImageIOPlugin>

namespace picture {

class Jpeg2000Handler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage *image) override;
    static bool canRead(QIODevice *device);
};

} // namespace picture

class Jpeg2000ImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "jpeg2000.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
