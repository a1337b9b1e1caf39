#define POINTERHOLDER_TRANSITION 4
#include "report/PdfExport.h"

#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>

namespace report {

namespace {

// Re-encodes 8-bit RGB and grey pictures as JPEG of the given quality. Soft masks stay
// lossless.
void encodePictures(QPDF &pdf, int quality)
{
    std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
    std::set<QPDFObjGen> masks;
    for (auto &obj : objects) {
        if (!obj.isStream())
            continue;
        QPDFObjectHandle dict = obj.getDict();
        if (dict.getKey("/Subtype").isNameAndEquals("/Image") && dict.hasKey("/SMask"))
            masks.insert(dict.getKey("/SMask").getObjGen());
    }
    for (auto &obj : objects) {
        if (!obj.isStream() || masks.count(obj.getObjGen()))
            continue;
        QPDFObjectHandle dict = obj.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image") || dict.getKey("/ImageMask").isBool())
            continue;
        if (!dict.getKey("/BitsPerComponent").isInteger() || dict.getKey("/BitsPerComponent").getIntValue() != 8)
            continue;
        QPDFObjectHandle cs = dict.getKey("/ColorSpace");
        int components = 0;
        if (cs.isNameAndEquals("/DeviceRGB"))
            components = 3;
        else if (cs.isNameAndEquals("/DeviceGray"))
            components = 1;
        if (!components || dict.hasKey("/Decode"))
            continue;
        const int w = int(dict.getKey("/Width").getIntValueAsInt());
        const int h = int(dict.getKey("/Height").getIntValueAsInt());
        if (w <= 0 || h <= 0)
            continue;
        std::shared_ptr<Buffer> data;
        try {
            data = obj.getStreamData(qpdf_dl_all);
        } catch (const std::exception &) {
            continue;
        }
        if (!data || data->getSize() < size_t(w) * size_t(h) * size_t(components))
            continue;
        const QImage image(data->getBuffer(), w, h, w * components,
                           components == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", quality))
            continue;
        obj.replaceStreamData(jpeg.toStdString(), QPDFObjectHandle::newName("/DCTDecode"),
                              QPDFObjectHandle::newNull());
    }
}

} // namespace

void finishPdf(const QString &input, const QString &output, const PdfExportSettings &settings)
{
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(input).constData());
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(settings.author.toStdString()));
        info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(settings.subject.toStdString()));
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(settings.title.toStdString()));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(settings.creator.toStdString()));
        encodePictures(pdf, settings.quality);
        QPDFWriter writer(pdf, QFile::encodeName(output).constData());
        writer.setPreserveEncryption(false); // no encryption: every permission allowed
        writer.setCompressStreams(settings.compressed);
        writer.setDecodeLevel(settings.compressed ? qpdf_dl_none : qpdf_dl_generalized);
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
    } catch (const std::exception &e) {
        throw ReportError(QStringLiteral("Nie można zapisać pliku PDF \u201e%1\u201d: %2")
                              .arg(output, QString::fromLocal8Bit(e.what())));
    }
}

bool PdfExport::execute(ReportEngine &engine)
{
    error_.clear();
    QString target = fileName;
    if (settings.showDialog && askFileName) {
        target = askFileName();
        if (target.isEmpty())
            return false;
    }
    if (target.isEmpty()) {
        error_ = QStringLiteral("Nie podano nazwy pliku PDF");
        return false;
    }
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".pdf");

    // Pages go to a temporary file beside the target; the finished file replaces the
    // target only when everything was written.
    const QString dir = QFileInfo(target).absolutePath();
    QTemporaryFile raw(dir + QStringLiteral("/.morvela-XXXXXX.pdf"));
    QTemporaryFile finished(dir + QStringLiteral("/.morvela-XXXXXX.pdf"));
    if (!raw.open() || !finished.open()) {
        error_ = QStringLiteral("Nie można zapisać pliku w folderze \u201e%1\u201d").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    raw.close();
    finished.close();
    try {
        bool carriedOut = false;
        {
            QPdfWriter writer(raw.fileName());
            writer.setResolution(settings.resolution);
            writer.setTitle(settings.title);
            writer.setCreator(settings.creator);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            carriedOut = engine.renderPages(writer, [this](int, double p) { return !progress || progress(p); });
        }
        if (!carriedOut) {
            error_ = QStringLiteral("Eksport przerwany");
            return false;
        }
        finishPdf(raw.fileName(), finished.fileName(), settings);
        if (QFile::exists(target) && !QFile::remove(target)) {
            error_ = QStringLiteral("Nie można zastąpić pliku \u201e%1\u201d").arg(QDir::toNativeSeparators(target));
            return false;
        }
        if (!QFile::rename(finished.fileName(), target)) {
            error_ = QStringLiteral("Nie można zapisać pliku \u201e%1\u201d").arg(QDir::toNativeSeparators(target));
            return false;
        }
        finished.setAutoRemove(false);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return true;
    } catch (const core::Error &e) {
        error_ = e.message();
        return false;
    }
}

} // namespace report
