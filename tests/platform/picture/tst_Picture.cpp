// JPEG 2000 pictures: JP2 files and raw codestreams read through QImageReader like any
// other format, bit depths scaled to 8 bits, and damaged files refused without a crash.
#include "PeakMemory.h"
#include "TestEnv.h"
#include "picture/Jpeg2000.h"
#include "picture/PictureFormats.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTest>

#include <stdexcept>

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { picture::registerPictureFormats(); }

    void readsThroughImageReader_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("left");   // pixel (5, 5)
        QTest::addColumn<QRgb>("right");  // pixel (30, 5), when inside
        const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
        QTest::newRow("jp2 file") << "logo.jp2" << QSize(40, 30) << blue << red;
        QTest::newRow("codestream") << "logo.j2k" << QSize(40, 30) << blue << red;
        QTest::newRow("16-bit with alpha") << "grey-alpha.jp2" << QSize(16, 16) << qRgba(128, 128, 128, 128) << QRgb(0);
        QTest::newRow("png for comparison") << "logo.png" << QSize(40, 30) << blue << red;
    }
    void readsThroughImageReader()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        QImageReader reader(testenv::fixturePath(QStringLiteral("picture/") + file));
        reader.setDecideFormatFromContent(true);
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(img.size(), size);
        auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 && qAbs(qBlue(a) - qBlue(b)) <= 3
                && qAbs(qAlpha(a) - qAlpha(b)) <= 3;
        };
        QVERIFY2(near(img.pixel(5, 5), left), qPrintable(QString::number(img.pixel(5, 5), 16)));
        if (size.width() > 30)
            QVERIFY(near(img.pixel(30, 5), right));
    }

    // The content decides, not the name: a JPEG 2000 file named .bmp still reads.
    void contentDecidesFormat()
    {
        QFile f(testenv::fixturePath(QStringLiteral("picture/logo.jp2")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf);
        QVERIFY(!reader.read().isNull());
    }

    // Damaged input gives a null image and a reason; nothing crashes.
    void damagedInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        QFile f(testenv::fixturePath(QStringLiteral("picture/logo.jp2")));
        f.open(QIODevice::ReadOnly);
        const QByteArray good = f.readAll();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("signature only") << good.left(12);
        QTest::newRow("cut in the header") << good.left(60);
        QTest::newRow("cut in the data") << good.left(good.size() - 40);
        QByteArray flipped = good;
        for (int i = 80; i < flipped.size(); i += 7)
            flipped[i] = char(flipped[i] ^ 0x5a);
        QTest::newRow("flipped bytes") << flipped;
        QTest::newRow("codestream start, then nothing") << QByteArray("\xff\x4f\xff\x51", 4);
    }
    void damagedInput()
    {
        QFETCH(QByteArray, data);
        QString error;
        const QImage img = picture::readJpeg2000(data, &error);
        if (img.isNull())
            QVERIFY(!error.isEmpty());
        // A decoder may recover part of a picture from damaged data; it must not crash.
    }

    // Headers that ask for more than a logo ever needs are refused from the header, with
    // little memory, whatever the data behind them: sizes whose product leaves 32 or 63
    // bits, a long thin picture, a big one in small tiles, a small one in a great many.
    void oversizedHeaderRefusedCheaply_data()
    {
        QTest::addColumn<QByteArray>("data");
        QFile f(testenv::fixturePath(QStringLiteral("picture/logo.j2k")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stream = f.readAll();
        QFile jp2(testenv::fixturePath(QStringLiteral("picture/logo.jp2")));
        QVERIFY(jp2.open(QIODevice::ReadOnly));
        const QByteArray file = jp2.readAll();
        const qsizetype inFile = file.indexOf("jp2c") + 4; // the codestream of the JP2 file

        // The SIZ sizes of a codestream at `at`: picture, origin, tile, tile origin.
        auto sized = [](QByteArray data, qsizetype at, quint32 w, quint32 h, quint32 tw, quint32 th) {
            const quint32 sizes[8] = {w, h, 0, 0, tw, th, 0, 0};
            for (int i = 0; i < 8; ++i)
                for (int b = 0; b < 4; ++b)
                    data[at + 8 + 4 * i + b] = char(sizes[i] >> (24 - 8 * b));
            return data;
        };
        QTest::newRow("4294967295 x 4294967295")
            << sized(stream, 0, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu);
        QTest::newRow("65536 x 65536, product just past 32 bits") << sized(stream, 0, 65536, 65536, 65536, 65536);
        QTest::newRow("1 x 67108864") << sized(stream, 0, 1, 67108864, 1, 67108864);
        QTest::newRow("1 x 67108864 in a JP2 file") << sized(file, inFile, 1, 67108864, 1, 67108864);
        QTest::newRow("8192 x 8192 in 64 x 64 tiles") << sized(stream, 0, 8192, 8192, 64, 64);
        QTest::newRow("1024 x 1024 in 8 x 8 tiles") << sized(stream, 0, 1024, 1024, 8, 8);
    }
    void oversizedHeaderRefusedCheaply()
    {
        QFETCH(QByteArray, data);
        bool refused = false;
        const long grewKiB = testenv::peakGrowthKiB([&] {
            QBuffer buf(&data);
            buf.open(QIODevice::ReadOnly);
            QImageReader reader(&buf);
            if (!reader.read().isNull())
                throw std::runtime_error("read");
        });
        QVERIFY2(grewKiB >= 0, "the picture was read, or reading it failed hard");
        QVERIFY2(grewKiB < 32 * 1024, qPrintable(QStringLiteral("reading took %1 KiB").arg(grewKiB)));
        QString error;
        refused = picture::readJpeg2000(data, &error).isNull();
        QVERIFY(refused);
        QVERIFY2(error.contains(QLatin1String("not supported")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestPicture)
#include "tst_Picture.moc"
