// Pictures print whatever their size: a logo of 4,200 or 8,200 pixels a side (larger than
// Qt decodes by default) is read straight down to the pixels it prints with and shows on
// the form, with the run's memory staying small; bytes that are no picture stop the run
// with a Polish message naming the object. The BMP reader gives the colours Qt gives.
#include "PrescriptionFixture.h"
#include "TestEnv.h"
#include "report/PdfExport.h"
#include "report/Picture.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <limits>

using namespace report;

namespace {

// A 24-bit BMP of one colour, written without ever holding a QImage of that size.
QByteArray solidBmp(int side, QRgb colour)
{
    // Rows are padded to a multiple of four bytes. For example, side 4 gives 12 bytes, while side
    // 5 gives 15, rounded up to 16.
    const qsizetype stride = (qsizetype(side) * 3 + 3) / 4 * 4;
    const qsizetype pixels = stride * side;
    // The first 54 bytes are a 14-byte file header and a 40-byte info header; the pixels start at
    // offset 54.
    QByteArray bmp(54 + pixels, Qt::Uninitialized);
    char *d = bmp.data();
    // Zeroing the headers leaves the compression field at 0 and the palette counts empty.
    memset(d, 0, 54);
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(quint32(bmp.size()), d + 2);
    qToLittleEndian<quint32>(54, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    // A positive height stores the rows bottom-up, which makes no difference for a single colour.
    qToLittleEndian<qint32>(side, d + 18);
    qToLittleEndian<qint32>(side, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(24, d + 28);
    qToLittleEndian<qint32>(3780, d + 38); // 96 dpi
    qToLittleEndian<qint32>(3780, d + 42);
    char *row = d + 54;
    // Only the first row is filled, in blue, green, red order; every other row is a copy of it.
    for (int x = 0; x < side; ++x) {
        row[3 * x] = char(qBlue(colour));
        row[3 * x + 1] = char(qGreen(colour));
        row[3 * x + 2] = char(qRed(colour));
    }
    // The padding bytes are zeroed here, so the copied rows carry zeros as well.
    memset(row + 3 * side, 0, size_t(stride - 3 * side));
    for (int y = 1; y < side; ++y)
        memcpy(row + stride * y, row, size_t(stride));
    return bmp;
}

// The run's provider with another logo.
void setLogo(fixture::PrescriptionRun &run, const QByteArray &logo)
{
    // Copies the provider's current values field by field, putting the logo bytes in place of
    // SW_Logo.
    const QStringList fields = run.providers->fieldNames();
    auto providers = std::make_unique<MemoryDataset>(run.providers->userName(), fields);
    QVariantList row;
    for (const QString &f : fields)
        row << (f == QLatin1String("SW_Logo") ? QVariant(logo) : run.providers->value(f));
    providers->addRow(row);
    // The new dataset is opened before it replaces the run's providers.
    providers->open();
    run.providers = std::move(providers);
}

qint64 statusKb(const char *key)
{
    // Reads the Linux /proc/self/status and returns -1 when the file or the key is absent; the
    // values there are in kB.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Four quadrants of four colours, so that a scaled copy can be checked by its corners.
QImage quadrants(QImage::Format format)
{
    // The quadrants are always drawn in RGB32 and then converted to the requested format.
    QImage image(40, 30, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 20, 15, QColor(200, 30, 30));
    p.fillRect(20, 0, 20, 15, QColor(30, 160, 40));
    p.fillRect(0, 15, 20, 15, QColor(20, 40, 180));
    p.fillRect(20, 15, 20, 15, Qt::white);
    p.end();
    // Mono uses threshold dithering, so each quadrant becomes one flat black or white with no
    // dither pattern.
    if (format == QImage::Format_Mono)
        return image.convertToFormat(format, Qt::ThresholdDither);
    return image.convertToFormat(format);
}

} // namespace

class TestReportPicture : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void bmpReadsAsQtReadsIt_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("fileFormat");
        QTest::newRow("BMP 24 bits") << int(QImage::Format_RGB32) << QByteArray("BMP");
        QTest::newRow("BMP 32 bits with alpha") << int(QImage::Format_ARGB32) << QByteArray("BMP");
        QTest::newRow("BMP 8 bits, palette") << int(QImage::Format_Indexed8) << QByteArray("BMP");
        QTest::newRow("BMP 1 bit") << int(QImage::Format_Mono) << QByteArray("BMP");
        QTest::newRow("PNG") << int(QImage::Format_RGB32) << QByteArray("PNG");
        QTest::newRow("JPEG") << int(QImage::Format_RGB32) << QByteArray("JPEG");
    }
    void bmpReadsAsQtReadsIt()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, fileFormat);
        const QImage source = quadrants(QImage::Format(format));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(source.save(&buffer, fileFormat.constData(), 100));
        // Qt's own decode of the same bytes is the reference.
        const QImage qt = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);

        QCOMPARE(readPictureHeader(bytes).size, QSize(40, 30));
        // JPEG is lossy, so its colours may differ by up to 40 per channel.
        const int tolerance = fileFormat == "JPEG" ? 40 : 2;
        // The sizes are at, below and above the picture's own. decodePicture does not scale up, so
        // 100 by 100 gives 40 by 30.
        for (const QSize size : {QSize(40, 30), QSize(20, 15), QSize(100, 100)}) {
            const QImage got = decodePicture(bytes, size).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(got.size(), QSize(40, 30).boundedTo(size));
            // Each quadrant's middle has the colour Qt reads there.
            for (const QPointF at :
                 {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
                // Samples are taken at the centres of the quadrants. For example, (0.25, 0.25) is
                // pixel 10,7 of the 40 by 30 reference and pixel 5,3 of the 20 by 15 copy.
                const QColor want = qt.pixelColor(int(at.x() * 40), int(at.y() * 30));
                const QColor have = got.pixelColor(int(at.x() * got.width()), int(at.y() * got.height()));
                QVERIFY2(qAbs(want.red() - have.red()) <= tolerance && qAbs(want.green() - have.green()) <= tolerance
                             && qAbs(want.blue() - have.blue()) <= tolerance,
                         qPrintable(QStringLiteral("%1 at %2,%3: %4 not %5")
                                        .arg(size.width())
                                        .arg(at.x())
                                        .arg(at.y())
                                        .arg(have.name(), want.name())));
            }
        }
    }

    void brokenPicturesAreErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a picture") << QByteArray("to nie jest obraz");
        // Only the first 2000 bytes of a 64-pixel BMP are kept, while its pixels need 12288.
        QTest::newRow("BMP cut short") << solidBmp(64, qRgb(0, 0, 0)).left(2000);
        QByteArray lowest = solidBmp(4, qRgb(0, 0, 0)); // a height of -2^31 has no positive
        qToLittleEndian<qint32>(std::numeric_limits<qint32>::min(), lowest.data() + 22);
        QTest::newRow("BMP of height -2^31") << lowest;
        // The info header size becomes 52 and the depth 32, and the file ends at byte 66, right
        // after that header.
        QByteArray masks = solidBmp(4, qRgb(0, 0, 0)).left(66); // ends in its alpha mask
        qToLittleEndian<quint32>(52, masks.data() + 14);
        qToLittleEndian<quint16>(32, masks.data() + 28);
        qToLittleEndian<quint32>(6, masks.data() + 30);
        QTest::newRow("BMP ending in its alpha mask") << masks;
    }
    void brokenPicturesAreErrors()
    {
        QFETCH(QByteArray, bytes);
        try {
            decodePicture(bytes, QSize(10, 10));
            // This line is reached only if decodePicture threw nothing.
            QFAIL("no error");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Nie można odczytać obrazu")), qPrintable(e.message()));
        }

        // In a run, the export stops and says which object's picture it is.
        fixture::PrescriptionRun run(1);
        run.cover = false;
        setLogo(run, bytes);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        PdfExport exporter;
        // The export asks this lambda for the file name. It is cleared when the error arrives as
        // an exception, and a cleared lambda means there is no errorString to check below.
        exporter.askFileName = [this] { return dir_.filePath(QStringLiteral("zly.pdf")); };
        bool carriedOut = true;
        try {
            engine.prepare();
            carriedOut = exporter.execute(engine);
        } catch (const ReportError &e) {
            exporter.askFileName = nullptr;
            QVERIFY2(e.message().contains(QStringLiteral("\u201eLogo\u201d")), qPrintable(e.message()));
            carriedOut = false;
        }
        QVERIFY(!carriedOut);
        if (exporter.askFileName)
            QVERIFY2(exporter.errorString().contains(QStringLiteral("Nie można odczytać obrazu")),
                     qPrintable(exporter.errorString()));
        // Either way, nothing may be left at the asked-for path.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("zly.pdf"))));
    }

    void bigLogosPrint_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("4,200 px") << 4200;
        QTest::newRow("8,200 px") << 8200;
    }
    void bigLogosPrint()
    {
        QFETCH(int, side);
        if (const QString tool = testenv::missingTool({"pdftoppm"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);

        fixture::PrescriptionRun run(3);
        run.frames = false;
        // The logo is a dark blue square BMP of the row's side.
        setLogo(run, solidBmp(side, qRgb(0, 40, 120)));
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);

        // The peak of the process's memory from here on, against what it holds now (the
        // logo's bytes among it).
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // On Linux, writing 5 to clear_refs resets VmHWM to the current size, so the peak read
        // after the export belongs to this run.
        const bool measured = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const qint64 before = statusKb("VmRSS:");

        engine.prepare();
        const QString pdf = dir_.filePath(QStringLiteral("logo-%1.pdf").arg(side));
        PdfExport exporter;
        exporter.askFileName = [pdf] { return pdf; };
        QVERIFY2(exporter.execute(engine), qPrintable(exporter.errorString()));
        const qint64 peak = statusKb("VmHWM:");
        // Memory is checked only when the reset worked and both readings were found.
        if (measured && before > 0 && peak > 0) {
            qInfo("logo of %d px: the run's peak memory %lld MB over the %lld MB held before it", side,
                  (peak - before) / 1024, before / 1024);
            // Decoded at full size, the logo alone would take 70 or 270 MB.
            QVERIFY2(peak - before < 60 * 1024,
                     qPrintable(QStringLiteral("the run took %1 MB").arg((peak - before) / 1024)));
        }

        // Ink where each logo stands: the cover's and the three forms'.
        const QString prefix = dir_.filePath(QStringLiteral("logo-%1").arg(side));
        QProcess render;
        // The pages are rendered as grey at 50 dpi, and pdftoppm writes one .pgm file per page,
        // each named from the prefix.
        render.start(QStringLiteral("pdftoppm"), {"-r", "50", "-gray", pdf, prefix});
        // The render has up to two minutes to finish.
        QVERIFY(render.waitForFinished(120000));
        QCOMPARE(render.exitCode(), 0);
        const QStringList pages =
            QDir(dir_.path()).entryList({QFileInfo(prefix).fileName() + "-*.pgm"}, QDir::Files, QDir::Name);
        QCOMPARE(pages.size(), 2);
        int logos = 0;
        for (int p = 0; p < engine.pageCount(); ++p) {
            const QImage page(dir_.filePath(pages[p]));
            QVERIFY(!page.isNull());
            for (const PreparedItem &item : engine.preparedPage(p)->items) {
                // Report objects are indexed by the item's objectId.
                const ReportObject &o = *engine.report().objects()[size_t(item.objectId)];
                if (o.kind() != ReportObject::Picture)
                    continue;
                // The object's rectangle in millimetres is moved to where the item stands, then
                // shrunk by 1 mm on each side so the sampled area stays inside the ink.
                const QRectF mm = o.rect.translated(item.origin).adjusted(1, 1, -1, -1);
                // Millimetres to pixels at 50 dpi: for example, 25.4 mm becomes 50 px.
                const QRect px = QRectF(mm.topLeft() * 50 / 25.4, mm.size() * 50 / 25.4).toRect();
                qint64 sum = 0;
                for (int y = px.top(); y <= px.bottom(); ++y)
                    for (int x = px.left(); x <= px.right(); ++x)
                        sum += qGray(page.pixel(x, y));
                const double mean = double(sum) / (px.width() * px.height());
                // A mean grey below 80 of 255 counts as ink where the logo stands.
                QVERIFY2(mean < 80,
                         qPrintable(QStringLiteral("%1 on page %2: mean grey %3").arg(o.name).arg(p + 1).arg(mean)));
                ++logos;
            }
        }
        QCOMPARE(logos, 4);
    }
};

QTEST_MAIN(TestReportPicture)
#include "tst_report_picture.moc"
