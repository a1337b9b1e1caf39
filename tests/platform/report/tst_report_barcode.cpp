// Barcodes as primitives: Code 128 packs digit runs in subset C (so the form's codes have
// their expected widths), EAN-13 and QR shapes, and data that does not fit a symbology.
#include "report/Barcode.h"
#include "report/ReportErrors.h"

#include <QTest>

using namespace report;

class TestReportBarcode : public QObject {
    Q_OBJECT
private slots:
    void code128DigitsUseSubsetC_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("modules");
        // start + one symbol per digit pair + check symbol (11 modules each) + stop (13)
        QTest::newRow("REGON code") << "21234567890001" << 11 + 7 * 11 + 11 + 13;
        QTest::newRow("licence code") << "3012345677" << 11 + 5 * 11 + 11 + 13;
        QTest::newRow("prescription number") << "0107123456789000009899" << 11 + 11 * 11 + 11 + 13;
    }
    void code128DigitsUseSubsetC()
    {
        QFETCH(QString, data);
        QFETCH(int, modules);
        const BarcodeShape s = encodeBarcode(BarcodeObject::Code128, data, 0.25, 10, true, 2);
        QCOMPARE(s.modules, modules);
        QCOMPARE(s.size.width(), modules * 0.25);
        // Bars start at the left edge, stay inside the symbol and never overlap.
        QCOMPARE(s.bars.front().left(), 0.0);
        double lastRight = -1;
        double dark = 0;
        for (const QRectF &bar : s.bars) {
            QVERIFY(bar.left() > lastRight);
            QCOMPARE(bar.height(), 10.0);
            lastRight = bar.right();
            dark += bar.width();
        }
        QCOMPARE(lastRight, s.size.width()); // the stop pattern ends with a bar
        // Roughly half of a Code 128 symbol is dark.
        QVERIFY(dark > 0.4 * s.size.width() && dark < 0.6 * s.size.width());
        QCOMPARE(s.labels.size(), size_t(1));
        QCOMPARE(s.labels[0].text, data);
        QCOMPARE(s.size.height(), 10 + 2 * 1.25);
    }

    void ean13AddsCheckDigit()
    {
        const BarcodeShape s = encodeBarcode(BarcodeObject::Ean13, "590123412345", 0.3, 12, true, 2);
        QCOMPARE(s.modules, 95);
        QCOMPARE(s.labels.at(0).text.right(13), QStringLiteral("5901234123457"));
    }

    void qrIsSquare()
    {
        const BarcodeShape s = encodeBarcode(BarcodeObject::QrCode, "Recepta 0107", 0.5, 10, true, 2);
        QVERIFY(s.modules >= 21);
        QCOMPARE(s.size.width(), s.size.height()); // no text line under a QR symbol
        QVERIFY(s.labels.empty());
    }

    void noTextWhenOff()
    {
        const BarcodeShape s = encodeBarcode(BarcodeObject::Code128, "12", 0.25, 8, false, 2);
        QVERIFY(s.labels.empty());
        QCOMPARE(s.size.height(), 8.0);
    }

    void emptyDataDrawsNothing()
    {
        QVERIFY(encodeBarcode(BarcodeObject::Code128, QString(), 0.25, 10, true, 2).isEmpty());
    }

    void dataThatDoesNotFit_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("data");
        QTest::newRow("letters in EAN-13") << int(BarcodeObject::Ean13) << "59012341234A";
        QTest::newRow("short EAN-13") << int(BarcodeObject::Ean13) << "123";
        QTest::newRow("wrong EAN-13 check digit") << int(BarcodeObject::Ean13) << "5901234123450";
        QTest::newRow("Code 128 too long") << int(BarcodeObject::Code128) << QString(300, QLatin1Char('x'));
    }
    void dataThatDoesNotFit()
    {
        QFETCH(int, symbology);
        QFETCH(QString, data);
        QVERIFY_THROWS_EXCEPTION(ReportError,
                                 encodeBarcode(BarcodeObject::Symbology(symbology), data, 0.25, 10, true, 2));
    }
};

QTEST_GUILESS_MAIN(TestReportBarcode)
#include "tst_report_barcode.moc"
