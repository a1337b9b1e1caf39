// The barcodes of the default template scan the way pharmacies and print shops read them:
// an exported run of 30 forms is rendered at 150 and at 300 dpi, every code of every form
// is cut out on its own and read by zbarimg, and each must give its expected value. The
// template's codes also keep their sizes: modules of 0.25-0.33 mm, bars of 10 mm and a
// quiet zone of 10 modules clear of every frame line and text.
#include "PrescriptionFixture.h"
#include "TestEnv.h"
#include "report/Barcode.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <map>

using namespace report;

namespace {

struct Zone {
    int page = 0; // in the PDF, from 1
    QRectF mm;    // on the page
    QString expected;
};

QString expectedFor(const QString &objectName, const fixture::PrescriptionRun &run, const QString &number)
{
    if (objectName == QLatin1String("KodREGON"))
        return run.regonCode();
    if (objectName == QLatin1String("KodPWZ"))
        return run.pwzCode();
    return number;
}

// The ink an object puts on the page that a quiet zone must stay clear of: a frame's
// lines, a line, or the whole area of a text, picture or rich text.
std::vector<QRectF> inkOf(const ReportObject &o)
{
    const QRectF r = o.rect.normalized();
    const double w = qMax(0.1, o.frame.width);
    switch (o.kind()) {
    case ReportObject::Line: return {r.adjusted(-w / 2, -w / 2, w / 2, w / 2)};
    case ReportObject::Rectangle:
        return {QRectF(r.left() - w / 2, r.top(), w, r.height()), QRectF(r.right() - w / 2, r.top(), w, r.height()),
                QRectF(r.left(), r.top() - w / 2, r.width(), w), QRectF(r.left(), r.bottom() - w / 2, r.width(), w)};
    default: return {r};
    }
}

} // namespace

class TestReportScan : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString pdf_;
    std::vector<Zone> zones_;

private slots:
    void initTestCase()
    {
        if (const QString tool = testenv::missingTool({"pdftoppm", "zbarimg"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);

        fixture::PrescriptionRun run(31); // 11 sheets, the last one not full, and the cover
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        engine.prepare();
        pdf_ = dir_.filePath(QStringLiteral("run.pdf"));
        PdfExport exporter;
        exporter.askFileName = [this] { return pdf_; };
        QVERIFY2(exporter.execute(engine), qPrintable(exporter.errorString()));

        // Where each code landed and what it must read: the numbers in pad order.
        const QStringList order = fixture::padOrder(run.numbers, 3);
        int form = 0;
        for (int p = 0; p < engine.pageCount(); ++p) {
            const auto page = engine.preparedPage(p);
            QString number;
            for (const PreparedItem &item : page->items) {
                const ReportObject &o = *engine.report().objects()[size_t(item.objectId)];
                if (o.kind() != ReportObject::Barcode)
                    continue;
                if (o.name == QLatin1String("KodNumeru"))
                    number = order.value(form++);
                // A millimetre of margin around the object; its quiet zone lies inside it.
                zones_.push_back(
                    {p + 1, o.rect.translated(item.origin).adjusted(-1, -1, 1, 1), expectedFor(o.name, run, number)});
            }
        }
        QCOMPARE(form, 31);
        QCOMPARE(int(zones_.size()), 3 * 31);
    }

    void everyCodeScans_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("150 dpi") << 150;
        QTest::newRow("300 dpi") << 300;
    }
    void everyCodeScans()
    {
        QFETCH(int, dpi);
        const QString prefix = dir_.filePath(QStringLiteral("p%1").arg(dpi));
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-gray", pdf_, prefix});
        QVERIFY(render.waitForFinished(300000));
        QCOMPARE(render.exitCode(), 0);

        // Each zone cut out into a file of its own, all read by one zbarimg.
        std::map<QString, const Zone *> files;
        std::map<int, QImage> pages;
        const double pxPerMm = dpi / 25.4;
        const QStringList rendered =
            QDir(dir_.path()).entryList({QStringLiteral("p%1-*.pgm").arg(dpi)}, QDir::Files, QDir::Name);
        for (const Zone &zone : zones_) {
            if (!pages.count(zone.page)) {
                pages.clear(); // one page in memory at a time
                QVERIFY(zone.page - 1 < rendered.size());
                pages[zone.page] = QImage(dir_.filePath(rendered[zone.page - 1]));
                QVERIFY(!pages[zone.page].isNull());
            }
            const QRect px = QRectF(zone.mm.topLeft() * pxPerMm, zone.mm.size() * pxPerMm).toAlignedRect();
            const QString file = dir_.filePath(QStringLiteral("z%1-%2.png").arg(dpi).arg(files.size()));
            QVERIFY(pages[zone.page].copy(px).save(file));
            files[QFileInfo(file).absoluteFilePath()] = &zone;
        }
        QStringList args{QStringLiteral("--xml"), QStringLiteral("-q")};
        for (const auto &[file, zone] : files)
            args << file;
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), args);
        QVERIFY(zbar.waitForFinished(300000));
        const QByteArray xml = zbar.readAllStandardOutput();

        std::map<QString, QStringList> decoded;
        QXmlStreamReader reader(xml);
        QString source;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("source"))
                source = QFileInfo(reader.attributes().value(QLatin1String("href")).toString()).absoluteFilePath();
            else if (reader.name() == QLatin1String("data"))
                decoded[source] << reader.readElementText();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));

        QStringList failures;
        for (const auto &[file, zone] : files) {
            const QStringList got = decoded[file];
            if (got != QStringList{zone->expected})
                failures << QStringLiteral("strona %1, %2: %3")
                                .arg(zone->page)
                                .arg(zone->expected, got.join(QLatin1Char('|')));
        }
        QVERIFY2(failures.isEmpty(),
                 qPrintable(
                     QStringLiteral("%1 of %2 zones fail at %3 dpi:\n").arg(failures.size()).arg(files.size()).arg(dpi)
                     + failures.join(QLatin1Char('\n'))));
    }

    // The sizes that make the codes scan, checked on the template itself.
    void templateCodesKeepTheirSizes()
    {
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        const struct {
            const char *name;
            QString data;
        } codes[] = {{"KodNumeru", fixture::prescriptionNumber(9899)},
                     {"KodREGON", fixture::PrescriptionRun::regonCode()},
                     {"KodPWZ", fixture::PrescriptionRun::pwzCode()}};
        int found = 0;
        for (const auto &page : engine.report().pages)
            for (const auto &band : page->bands)
                for (const auto &holder : band->objects) {
                    if (holder->kind() != ReportObject::Barcode)
                        continue;
                    const auto &b = static_cast<const BarcodeObject &>(*holder);
                    QString data;
                    for (const auto &c : codes)
                        if (b.name == QLatin1String(c.name))
                            data = c.data;
                    QVERIFY2(!data.isEmpty(), qPrintable(b.name));
                    ++found;
                    QVERIFY2(b.moduleWidth >= 0.25 - 1e-9 && b.moduleWidth <= 0.33 + 1e-9, qPrintable(b.name));
                    QVERIFY2(b.barHeight >= 10, qPrintable(b.name));
                    const BarcodeShape shape = encodeBarcode(b.symbology, data, b.moduleWidth, b.barHeight, b.showText,
                                                             b.font.size * 25.4 / 72);
                    // The symbol is drawn centred in its object; its quiet zone on both sides.
                    const double quiet = 10 * b.moduleWidth;
                    const QRectF bars(b.rect.center().x() - shape.size.width() / 2 - quiet,
                                      b.rect.center().y() - shape.size.height() / 2, shape.size.width() + 2 * quiet,
                                      b.barHeight);
                    QVERIFY2(b.rect.contains(bars), qPrintable(b.name));
                    for (const auto &other : band->objects) {
                        if (other.get() == holder.get())
                            continue;
                        for (const QRectF &ink : inkOf(*other))
                            QVERIFY2(!ink.intersects(bars),
                                     qPrintable(QStringLiteral("%1 touches %2").arg(b.name, other->name)));
                    }
                    // 0.33 mm wherever it fits: a larger module would not.
                    if (b.moduleWidth < 0.33 - 1e-9)
                        QVERIFY2(shape.modules * 0.33 + 20 * 0.33 > b.rect.width(), qPrintable(b.name));
                }
        QCOMPARE(found, 3);
    }
};

QTEST_MAIN(TestReportScan)
#include "tst_report_scan.moc"
