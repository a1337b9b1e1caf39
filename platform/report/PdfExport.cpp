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

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace report {

namespace {

// The finishing pass reads the file QPdfWriter wrote object by object through its
// cross-reference table and writes each object out at once, so that memory stays flat
// however many pages the run has (a whole-document PDF library keeps every object).

[[noreturn]] void malformed(const QString &what)
{
    throw ReportError(QStringLiteral("Nieprawidłowa struktura pliku PDF: %1").arg(what));
}

QByteArray inflate(const QByteArray &data)
{
    Pl_Buffer out("inflated");
    Pl_Flate flate("inflate", &out, Pl_Flate::a_inflate);
    flate.write(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    flate.finish();
    auto buffer = out.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QByteArray textString(const QString &text)
{
    QByteArray out = "<FEFF";
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

class Finisher {
public:
    Finisher(const QString &input, const QString &output, const PdfExportSettings &settings)
        : in_(input), out_(output), settings_(settings)
    {
    }

    void run()
    {
        if (!in_.open(QIODevice::ReadOnly))
            throw ReportError(QStringLiteral("Nie można odczytać pliku \u201e%1\u201d").arg(in_.fileName()));
        readXref();
        // Soft masks of pictures stay lossless.
        for (const auto &[offset, number] : order_) {
            const QByteArray head = read(offset, qMin<qint64>(4096, spanEnd(offset) - offset));
            static const QRegularExpression smask(QStringLiteral("/SMask\\s+(\\d+)\\s+0\\s+R"));
            const auto m = smask.match(QString::fromLatin1(head));
            if (m.hasMatch())
                masks_.insert(m.captured(1).toInt());
        }
        if (!out_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ReportError(QStringLiteral("Nie można zapisać pliku \u201e%1\u201d").arg(out_.fileName()));
        write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        std::vector<qint64> newOffsets(size_t(size_), -1);
        for (const auto &[offset, number] : order_) {
            newOffsets[size_t(number)] = written_;
            if (number == info_)
                writeInfo(number);
            else
                copyObject(number, offset);
        }
        const qint64 xref = written_;
        QByteArray table = "xref\n0 " + QByteArray::number(size_) + "\n0000000000 65535 f \n";
        for (int i = 1; i < size_; ++i) {
            if (newOffsets[size_t(i)] < 0)
                table += "0000000000 65535 f \n";
            else
                table += QByteArray::number(newOffsets[size_t(i)]).rightJustified(10, '0') + " 00000 n \n";
        }
        write(table);
        write("trailer\n<<\n/Size " + QByteArray::number(size_) + "\n/Info " + QByteArray::number(info_)
              + " 0 R\n/Root " + QByteArray::number(root_) + " 0 R\n>>\nstartxref\n" + QByteArray::number(xref)
              + "\n%%EOF\n");
        if (!out_.flush())
            throw ReportError(QStringLiteral("Nie można zapisać pliku \u201e%1\u201d").arg(out_.fileName()));
        out_.close();
    }

private:
    QByteArray read(qint64 offset, qint64 size)
    {
        if (size < 0 || !in_.seek(offset))
            malformed(QStringLiteral("odwołanie poza plik"));
        const QByteArray data = in_.read(size);
        if (data.size() != size)
            malformed(QStringLiteral("plik jest niepełny"));
        return data;
    }

    void write(const QByteArray &data)
    {
        if (out_.write(data) != data.size())
            throw ReportError(QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2").arg(out_.fileName(), out_.errorString()));
        written_ += data.size();
    }

    qint64 spanEnd(qint64 offset) const
    {
        const auto it = order_.upper_bound(offset);
        return it == order_.end() ? xrefOffset_ : it->first;
    }

    void readXref()
    {
        const qint64 size = in_.size();
        const QByteArray tail = read(qMax<qint64>(0, size - 1024), qMin<qint64>(1024, size));
        const qsizetype at = tail.lastIndexOf("startxref");
        if (at < 0)
            malformed(QStringLiteral("brak startxref"));
        bool ok = false;
        xrefOffset_ = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || xrefOffset_ <= 0 || xrefOffset_ >= size)
            malformed(QStringLiteral("zły startxref"));
        const QByteArray xref = read(xrefOffset_, size - xrefOffset_);
        static const QRegularExpression header(QStringLiteral("^xref\\s+0\\s+(\\d+)\\s+"));
        const auto h = header.match(QString::fromLatin1(xref.left(64)));
        if (!h.hasMatch())
            malformed(QStringLiteral("brak tablicy xref"));
        size_ = h.captured(1).toInt();
        qsizetype pos = h.capturedEnd();
        for (int i = 0; i < size_; ++i, pos += 20) {
            const QByteArray entry = xref.mid(pos, 20);
            if (entry.size() < 18)
                malformed(QStringLiteral("niepełna tablica xref"));
            if (entry.at(17) == 'n' && i > 0) {
                const qint64 offset = entry.left(10).toLongLong(&ok);
                if (!ok || offset <= 0 || offset >= xrefOffset_)
                    malformed(QStringLiteral("zła pozycja obiektu %1").arg(i));
                order_[offset] = i;
                offsets_[i] = offset;
            }
        }
        const QString trailer = QString::fromLatin1(xref.mid(pos));
        static const QRegularExpression info(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
        static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+)\\s+0\\s+R"));
        const auto mi = info.match(trailer), mr = root.match(trailer);
        if (!mr.hasMatch())
            malformed(QStringLiteral("brak /Root"));
        root_ = mr.captured(1).toInt();
        info_ = mi.hasMatch() ? mi.captured(1).toInt() : 0;
        if (!info_) { // no Info dictionary yet: add one as a new object
            info_ = size_++;
            order_[xrefOffset_] = info_;
        }
    }

    void writeInfo(int number)
    {
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
        write(QByteArray::number(number) + " 0 obj\n<<\n/Title " + textString(settings_.title)
              + "\n/Author " + textString(settings_.author) + "\n/Subject " + textString(settings_.subject)
              + "\n/Creator " + textString(settings_.creator) + "\n/Producer " + textString(settings_.creator)
              + "\n/CreationDate (D:" + now.toLatin1() + "Z)\n>>\nendobj\n");
    }

    qint64 indirectInteger(int number)
    {
        const auto it = offsets_.find(number);
        if (it == offsets_.end())
            malformed(QStringLiteral("brak obiektu %1").arg(number));
        const QByteArray text = read(it->second, qMin<qint64>(256, spanEnd(it->second) - it->second));
        static const QRegularExpression re(QStringLiteral("^\\s*\\d+\\s+0\\s+obj\\s+(\\d+)"));
        const auto m = re.match(QString::fromLatin1(text));
        if (!m.hasMatch())
            malformed(QStringLiteral("obiekt %1 nie jest liczbą").arg(number));
        return m.captured(1).toLongLong();
    }

    void copyObject(int number, qint64 offset)
    {
        const qint64 end = spanEnd(offset);
        const QByteArray head = read(offset, qMin<qint64>(65536, end - offset));
        static const QRegularExpression streamStart(QStringLiteral(">>\\s*stream\\r?\\n"));
        const auto sm = streamStart.match(QString::fromLatin1(head));
        if (!sm.hasMatch() || head.left(sm.capturedStart()).contains("endobj")) {
            write(read(offset, end - offset)); // no stream: copied as it stands
            return;
        }
        static const QRegularExpression objHeader(QStringLiteral("^\\s*\\d+\\s+0\\s+obj\\s*"));
        const QString headText = QString::fromLatin1(head.left(sm.capturedStart() + 2));
        const auto oh = objHeader.match(headText);
        if (!oh.hasMatch())
            malformed(QStringLiteral("zły nagłówek obiektu %1").arg(number));
        QString dict = headText.mid(oh.capturedEnd());
        static const QRegularExpression lengthRe(QStringLiteral("/Length(?![0-9A-Za-z])\\s+(\\d+)(\\s+0\\s+R)?"));
        const auto lm = lengthRe.match(dict);
        if (!lm.hasMatch())
            malformed(QStringLiteral("strumień bez długości (obiekt %1)").arg(number));
        const qint64 length = lm.captured(2).isEmpty() ? lm.captured(1).toLongLong() : indirectInteger(lm.captured(1).toInt());
        const qint64 dataStart = offset + sm.capturedEnd();
        if (dataStart + length > end)
            malformed(QStringLiteral("strumień dłuższy niż obiekt %1").arg(number));
        QByteArray data = read(dataStart, length);

        static const QRegularExpression flate(QStringLiteral("/Filter\\s*/FlateDecode(?![0-9A-Za-z])"));
        static const QRegularExpression dct(QStringLiteral("/Filter\\s*/DCTDecode(?![0-9A-Za-z])"));
        static const QRegularExpression parms(QStringLiteral("/DecodeParms\\s*<<[^>]*>>"));
        const bool isFlate = flate.match(dict).hasMatch();
        const bool isJpeg = dct.match(dict).hasMatch();
        const bool isImage = dict.contains(QRegularExpression(QStringLiteral("/Subtype\\s*/Image(?![0-9A-Za-z])")));
        bool rewritten = false;
        if (isImage && !masks_.count(number) && !dict.contains(QStringLiteral("/ImageMask"))
            && (isFlate || isJpeg)) {
            QByteArray jpeg;
            if (encodePicture(dict, data, isJpeg, &jpeg)) {
                data = jpeg;
                dict.remove(flate).remove(dct).remove(parms);
                dict.insert(dict.lastIndexOf(QStringLiteral(">>")), QStringLiteral("/Filter /DCTDecode\n"));
                rewritten = true;
            }
        }
        if (!rewritten && isFlate && !settings_.compressed) {
            try {
                data = inflate(data);
            } catch (const std::exception &) {
                malformed(QStringLiteral("uszkodzony strumień (obiekt %1)").arg(number));
            }
            dict.remove(flate).remove(parms);
        }
        dict.replace(lengthRe, QStringLiteral("/Length %1").arg(data.size()));
        write(QByteArray::number(number) + " 0 obj\n" + dict.toLatin1() + "\nstream\n");
        write(data);
        write("\nendstream\nendobj\n");
    }

    // A picture of 8-bit RGB or grey pixels as JPEG of the set quality.
    bool encodePicture(const QString &dict, const QByteArray &data, bool isJpeg, QByteArray *jpeg)
    {
        static const QRegularExpression bpc(QStringLiteral("/BitsPerComponent\\s+8(?![0-9])"));
        static const QRegularExpression width(QStringLiteral("/Width\\s+(\\d+)"));
        static const QRegularExpression height(QStringLiteral("/Height\\s+(\\d+)"));
        const bool rgb = dict.contains(QRegularExpression(QStringLiteral("/ColorSpace\\s*/DeviceRGB(?![0-9A-Za-z])")));
        const bool gray = dict.contains(QRegularExpression(QStringLiteral("/ColorSpace\\s*/DeviceGray(?![0-9A-Za-z])")));
        if (!bpc.match(dict).hasMatch() || !(rgb || gray) || dict.contains(QStringLiteral("/Decode ")))
            return false;
        QImage image;
        if (isJpeg) {
            image = QImage::fromData(data, "JPEG");
        } else {
            const int w = width.match(dict).captured(1).toInt();
            const int h = height.match(dict).captured(1).toInt();
            const int components = rgb ? 3 : 1;
            QByteArray pixels;
            try {
                pixels = inflate(data);
            } catch (const std::exception &) {
                return false;
            }
            if (w <= 0 || h <= 0 || pixels.size() < qint64(w) * h * components)
                return false;
            image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), w, h, w * components,
                           rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8).copy();
        }
        if (image.isNull())
            return false;
        QBuffer buffer(jpeg);
        buffer.open(QIODevice::WriteOnly);
        return image.save(&buffer, "JPEG", settings_.quality);
    }

    QFile in_;
    QFile out_;
    const PdfExportSettings &settings_;
    std::map<qint64, int> order_;   // offset -> object number
    std::map<int, qint64> offsets_; // object number -> offset
    std::set<int> masks_;
    qint64 xrefOffset_ = 0;
    qint64 written_ = 0;
    int size_ = 0;
    int root_ = 0;
    int info_ = 0;
};

} // namespace

void finishPdf(const QString &input, const QString &output, const PdfExportSettings &settings)
{
    Finisher(input, output, settings).run();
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
        // One rename puts the new file in place of an existing one, so a failure leaves
        // the old file as it was.
        if (std::rename(QFile::encodeName(finished.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            error_ = QFileInfo::exists(target)
                         ? QStringLiteral("Nie można zastąpić pliku \u201e%1\u201d").arg(QDir::toNativeSeparators(target))
                         : QStringLiteral("Nie można zapisać pliku \u201e%1\u201d").arg(QDir::toNativeSeparators(target));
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
