// Building pages: slots across a sheet, page breaks, group breaks that give the pad
// order, visibility, the value-request callback, report datasets and lazy building.
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QBuffer>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace report;

namespace {

// A sheet of three 99 mm slots; each row of "Recepty" prints its number, with a group
// header on REC_Sort (new sheet when it changes, if breakGroups).
QByteArray slotTemplate(bool breakGroups, const QByteArray &extraObjects = QByteArray(),
                        const QByteArray &pageAttrs = QByteArray())
{
    // Stala has a value in the template while Pusta's is empty, so valueRequests expects Pusta,
    // not Stala, to be asked of the program. pageAttrs is raw attribute text inside the page
    // element, and extraObjects is placed in the master data band after Numer. The group header is
    // 0 mm tall, so it only breaks sheets and takes no space.
    return "<report version=\"1\">\n"
           "<variables><category name=\"K\"><variable name=\"Ilosc\" value=\"3\"/>"
           "<variable name=\"Stala\" value=\"'z szablonu'\"/><variable name=\"Pusta\" value=\"\"/></category></variables>\n"
           "<page paper=\"A4\" orientation=\"landscape\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\" columns=\"3\" columnWidth=\"99\" "
           + pageAttrs + ">\n"
           "<band type=\"groupHeader\" name=\"G\" height=\"0\" condition=\"Recepty.&quot;REC_Sort&quot;\" startNewPage=\""
           + QByteArray(breakGroups ? "true" : "false") + "\"/>\n"
           "<band type=\"masterData\" name=\"D\" dataset=\"Recepty\" height=\"210\">\n"
           "<text name=\"Numer\" x=\"4\" y=\"4\" width=\"60\" height=\"6\">[Recepty.\"REC_Numer\"]</text>\n"
           + extraObjects + "</band>\n</page>\n</report>\n";
}

// Row i gets number "N" plus i + 1 and REC_Sort sortKeys[i]. The dataset is left unopened; the
// datasets test checks that the engine opens it.
std::unique_ptr<MemoryDataset> run(const QList<int> &sortKeys)
{
    auto ds = std::make_unique<MemoryDataset>(QStringLiteral("Recepty"),
                                              QStringList{"REC_Numer", "REC_Sort"});
    for (int i = 0; i < sortKeys.size(); ++i)
        ds->addRow({QStringLiteral("N%1").arg(i + 1), sortKeys[i]});
    return ds;
}

// Texts of one object on a page, in placement order.
QStringList texts(ReportEngine &engine, int page, const QString &objectName = QStringLiteral("Numer"))
{
    // Matches items to objects by name, using objectId as an index into the report's object list,
    // so every object sharing the name counts.
    QStringList out;
    auto p = engine.preparedPage(page);
    for (const PreparedItem &item : p->items)
        if (engine.report().objects()[size_t(item.objectId)]->name == objectName)
            out << item.text;
    return out;
}

// Slot positions of the Numer items, in the template's millimetres from the page corner.
QList<QPointF> origins(ReportEngine &engine, int page)
{
    QList<QPointF> out;
    for (const PreparedItem &item : engine.preparedPage(page)->items)
        if (engine.report().objects()[size_t(item.objectId)]->name == QLatin1String("Numer"))
            out << item.origin;
    return out;
}

} // namespace

class TestReportBuilder : public QObject {
    Q_OBJECT
private slots:
    // Seven rows in three 99 mm columns give sheets of 3, 3 and 1 row, and each slot's x is its
    // column times 99 (0, 99, 198). Landscape A4 turns the page to 297 by 210 mm.
    void slotsFillAcrossThenNewSheet()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(false));
        auto ds = run({1, 1, 1, 1, 1, 1, 1});
        engine.addDataset(ds.get());
        engine.prepare();
        QCOMPARE(engine.pageCount(), 3);
        QCOMPARE(texts(engine, 0), (QStringList{"N1", "N2", "N3"}));
        QCOMPARE(texts(engine, 2), (QStringList{"N7"}));
        QCOMPARE(origins(engine, 0), (QList<QPointF>{{0, 0}, {99, 0}, {198, 0}}));
        QCOMPARE(engine.pageSizeMm(0), QSizeF(297, 210));
        QCOMPARE(engine.pageLayout(0).orientation(), QPageLayout::Landscape);
    }

    // Ten numbers, three to a sheet, stacked into pads of four: the rows come ordered by
    // pad key, and a new sheet starts wherever the key changes.
    void groupBreaksGivePadOrder()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(true));
        auto ds = std::make_unique<MemoryDataset>(QStringLiteral("Recepty"), QStringList{"REC_Numer", "REC_Sort"});
        // Keys are i % 4 + 1 for ten rows. Sorting the (key, number) pairs puts rows in key order
        // with numbers rising within each key.
        const int keys[] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2};
        QList<std::pair<int, int>> rows;
        for (int i = 0; i < 10; ++i)
            rows.append({keys[i], i + 1});
        std::stable_sort(rows.begin(), rows.end());
        for (const auto &r : rows)
            ds->addRow({QStringLiteral("N%1").arg(r.second), r.first});
        engine.addDataset(ds.get());
        engine.prepare();
        // One sheet per key: keys 1 and 2 have three rows each, while keys 3 and 4 have two, so
        // those sheets leave a slot unused.
        QCOMPARE(engine.pageCount(), 4);
        QCOMPARE(texts(engine, 0), (QStringList{"N1", "N5", "N9"}));
        QCOMPARE(texts(engine, 1), (QStringList{"N2", "N6", "N10"}));
        QCOMPARE(texts(engine, 2), (QStringList{"N3", "N7"}));
        QCOMPARE(texts(engine, 3), (QStringList{"N4", "N8"}));
        QCOMPARE(origins(engine, 2), (QList<QPointF>{{0, 0}, {99, 0}})); // the third slot stays empty
    }

    void groupFootersAndHeadersFollowTheCondition()
    {
        // No margins are set and the page has one column. The group footer has no condition of its
        // own and closes each group before the next header.
        const QByteArray xml =
            "<report version=\"1\"><page paper=\"A4\" columns=\"1\">"
            "<band type=\"groupHeader\" name=\"GH\" height=\"5\" condition=\"Recepty.&quot;REC_Sort&quot;\">"
            "<text name=\"Numer\">H[Recepty.\"REC_Sort\"]</text></band>"
            "<band type=\"masterData\" name=\"D\" dataset=\"Recepty\" height=\"5\">"
            "<text name=\"Numer\">[Recepty.\"REC_Numer\"]</text></band>"
            "<band type=\"groupFooter\" name=\"GF\" height=\"5\"><text name=\"Numer\">F</text></band>"
            "</page></report>";
        ReportEngine engine;
        engine.loadFromData(xml);
        auto ds = run({1, 1, 2, 3});
        engine.addDataset(ds.get());
        engine.prepare();
        QCOMPARE(engine.pageCount(), 1);
        QCOMPARE(texts(engine, 0), (QStringList{"H1", "N1", "N2", "F", "H2", "N3", "F", "H3", "N4", "F"}));
        // Bands flow down the page one under another from the top margin.
        const auto p = engine.preparedPage(0);
        // With no margins in the template the first band starts at (10, 10), and the 5 mm header
        // puts the first row at y 15.
        QCOMPARE(p->items[0].origin, QPointF(10, 10));
        QCOMPARE(p->items[1].origin, QPointF(10, 15));
    }

    void titleHeaderFooterAndOverflow()
    {
        // The title prints on the first page only; the page header and footer repeat on each page.
        const QByteArray xml =
            "<report version=\"1\"><page paper=\"A4\" top=\"10\" bottom=\"10\">"
            "<band type=\"reportTitle\" name=\"T\" height=\"20\"><text name=\"Numer\">tytuł</text></band>"
            "<band type=\"pageHeader\" name=\"PH\" height=\"10\"><text name=\"Numer\">nagłówek</text></band>"
            "<band type=\"pageFooter\" name=\"PF\" height=\"7\"><text name=\"Numer\">stopka</text></band>"
            "<band type=\"masterData\" name=\"D\" dataset=\"Recepty\" height=\"60\">"
            "<text name=\"Numer\">[Recepty.\"REC_Numer\"]</text></band>"
            "</page></report>";
        ReportEngine engine;
        engine.loadFromData(xml);
        auto ds = run({1, 1, 1, 1, 1, 1, 1});
        engine.addDataset(ds.get());
        engine.prepare();
        // 277 mm printable less a 7 mm footer leaves 270 mm: page 1 holds title and header
        // (30 mm) and four rows exactly; page 2 the header and the other three.
        QCOMPARE(engine.pageCount(), 2);
        QCOMPARE(texts(engine, 0), (QStringList{"tytuł", "nagłówek", "N1", "N2", "N3", "N4", "stopka"}));
        QCOMPARE(texts(engine, 1), (QStringList{"nagłówek", "N5", "N6", "N7", "stopka"}));
        // The footer's top is 297 minus the 10 mm bottom margin minus its 7 mm height, which is
        // 280 mm.
        const auto p = engine.preparedPage(1);
        QCOMPARE(p->items.back().origin, QPointF(10, 280)); // footer sits on the bottom margin
    }

    void visibility()
    {
        // visible="Ramki" is answered through the value-request handler. The lambda captures
        // frames by reference, so changing it and preparing again rebuilds with the new answer.
        ReportEngine engine;
        engine.loadFromData(slotTemplate(
            false, "<text name=\"Ramka\" visible=\"Ramki\">R</text>"
                   "<text name=\"Parzysty\" visible=\"[Recepty.&quot;REC_Sort&quot; = 2]\">P</text>"));
        bool frames = false;
        engine.setGetValueHandler([&](const QString &name, QVariant &value) {
            if (name == QLatin1String("Ramki"))
                value = frames;
        });
        auto ds = run({1, 2, 1});
        engine.addDataset(ds.get());
        engine.prepare();
        QCOMPARE(texts(engine, 0, "Ramka"), QStringList());
        // Only the second row has REC_Sort 2, so Parzysty prints once.
        QCOMPARE(texts(engine, 0, "Parzysty"), QStringList{"P"});
        frames = true;
        engine.prepare();
        // Each of the three rows now shows the frame.
        QCOMPARE(texts(engine, 0, "Ramka").size(), 3);

        // An invisible page gives no page at all.
        ReportEngine hidden;
        hidden.loadFromData(slotTemplate(false, QByteArray(), "visible=\"DrukujOkladke\""));
        // Every request is answered with false, so DrukujOkladke hides the page. ds is shared with
        // the first engine.
        hidden.setGetValueHandler([](const QString &, QVariant &value) { value = false; });
        hidden.addDataset(ds.get());
        hidden.prepare();
        QCOMPARE(hidden.pageCount(), 0);
    }

    void valueRequests()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(
            false, "<text name=\"Z\">[Stala]|[NFZ]|[Brak]|[Pusta]|[IloscRecept + 1]</text>"));
        QStringList asked;
        // Every name asked is recorded, so the checks below can tell asked names from names never
        // asked.
        engine.setGetValueHandler([&](const QString &name, QVariant &value) {
            asked << name;
            if (name == QLatin1String("NFZ"))
                value = QStringLiteral("07");
            if (name == QLatin1String("IloscRecept"))
                value = qint32(1);
            if (name == QLatin1String("Pusta"))
                value = QStringLiteral("od programu");
            // "Brak" is left untouched: it shows as empty.
        });
        auto ds = run({1});
        engine.addDataset(ds.get());
        engine.prepare();
        // Stala comes from the template, NFZ is 07 and Brak is empty. Pusta comes from the program
        // because its template value is empty, and IloscRecept + 1 gives 1 + 1 = 2.
        QCOMPARE(texts(engine, 0, "Z"), QStringList{"z szablonu|07||od programu|2"});
        // A variable with a value in the template is not asked for; names pass exactly.
        QVERIFY(!asked.contains("Stala"));
        QVERIFY(asked.contains("Brak") && asked.contains("NFZ") && asked.contains("Pusta"));
    }

    void datasets()
    {
        const QByteArray xml = slotTemplate(false, "<text name=\"Sw\">[Świadczeniodawcy.\"SW_NFZ\"]</text>");
        ReportEngine engine;
        engine.loadFromData(xml);
        auto recepty = run({1, 1});
        // Two provider rows, positioned on the second before prepare. Each run row then reads that
        // current row's SW_NFZ, "12", and the engine leaves the position where it found it.
        MemoryDataset providers(QStringLiteral("Świadczeniodawcy"), {"SW_NFZ"});
        providers.addRow({QStringLiteral("01")});
        providers.addRow({QStringLiteral("12")});
        providers.open();
        providers.setRecordNo(1); // the provider selected in the list
        engine.addDataset(recepty.get());
        engine.addDataset(&providers);
        QVERIFY(!recepty->isOpen());
        engine.prepare();
        // pageCount leaves the run complete (see buildsLazilyAndDiscardsEarlierPages), so every
        // row has been read before the checks.
        engine.pageCount();
        QCOMPARE(texts(engine, 0, "Sw"), (QStringList{"12", "12"}));
        QVERIFY(recepty->isOpen()); // opened by the engine, left open
        QCOMPARE(recepty->openCount(), 1);
        QCOMPARE(providers.recordNo(), 1);
        engine.prepare(); // an open dataset is not reopened
        engine.pageCount();
        QCOMPARE(recepty->openCount(), 1);

        // A dataset the template names but the program does not register.
        ReportEngine missing;
        missing.loadFromData(xml);
        // No dataset is registered with this engine, so the template's Recepty cannot be found and
        // prepare throws.
        QVERIFY_THROWS_EXCEPTION(ReportError, missing.prepare());
    }

    void evaluationErrorsNameObjectAndExpression()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(false, "<text name=\"Zly\">[Recepty.\"Brak\"]</text>"));
        auto ds = run({1});
        engine.addDataset(ds.get());
        try {
            engine.prepare();
            QFAIL("no error");
        } catch (const ExpressionError &e) {
            QCOMPARE(e.objectName(), QStringLiteral("Zly"));
            QCOMPARE(e.expression(), QStringLiteral("[Recepty.\"Brak\"]"));
            QVERIFY(e.message().contains("Brak"));
        }
        // Building stopped at the error, and the run is a failed one, not an empty one.
        QVERIFY(!engine.isComplete());
        QVERIFY(engine.hasFailed());
        // The error came while building the first page, so no page was kept.
        QCOMPARE(engine.preparedPageCount(), 0);
    }

    void buildsLazilyAndDiscardsEarlierPages()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(false));
        // 300 rows at three a sheet make 100 pages.
        QList<int> keys;
        for (int i = 0; i < 300; ++i)
            keys << 1;
        auto ds = run(keys);
        engine.addDataset(ds.get());
        QSignalSpy started(&engine, &ReportEngine::startReport);
        engine.prepare();
        QCOMPARE(started.count(), 1);
        QCOMPARE(engine.preparedPageCount(), 1);
        QVERIFY(!engine.isComplete());
        QVERIFY(ds->recordNo() < 10); // only what the first page needs was read
        // preparePage takes a 0-based index and builds the pages up to it, so index 4 leaves five
        // prepared pages.
        QVERIFY(engine.preparePage(4));
        QCOMPARE(engine.preparedPageCount(), 5);
        // pageCount builds the rest. Page 99 holds 0-based rows 297 to 299, numbered N298 to N300.
        QCOMPARE(engine.pageCount(), 100);
        QVERIFY(engine.isComplete());
        QCOMPARE(texts(engine, 99), (QStringList{"N298", "N299", "N300"}));
        QCOMPARE(texts(engine, 0), (QStringList{"N1", "N2", "N3"})); // read back from the page file
        // Preparing again still gives 100 pages. Index 100 is one past the last page, so
        // preparePage returns false.
        engine.prepare();
        QCOMPARE(engine.pageCount(), 100);
        QVERIFY(!engine.preparePage(100));
    }

    void emptyDatasetStillGivesAPage()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(false));
        auto ds = run({});
        engine.addDataset(ds.get());
        engine.prepare();
        // Even with no rows the page is produced, just with no Numer items.
        QCOMPARE(engine.pageCount(), 1);
        QVERIFY(texts(engine, 0).isEmpty());
    }

    void paintsOnAnyDevice()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(false, "<rect name=\"R\" x=\"0\" y=\"0\" width=\"99\" height=\"210\" fill=\"#000000\"/>"));
        auto ds = run({1});
        engine.addDataset(ds.get());
        engine.prepare();
        // The black rectangle lies in the band of the only row, so only the first 99 mm slot is
        // filled; at one pixel a millimetre, page millimetres index pixels directly.
        QImage image(297, 210, QImage::Format_RGB32); // 1 mm a pixel
        image.setDotsPerMeterX(1000);
        image.setDotsPerMeterY(1000);
        image.fill(Qt::white);
        QPainter painter(&image);
        engine.paintPage(0, painter);
        painter.end();
        QCOMPARE(image.pixelColor(50, 100), QColor(Qt::black)); // first slot filled
        QCOMPARE(image.pixelColor(150, 100), QColor(Qt::white)); // second slot empty
    }

    // Pictures from a field in any of the usual formats, fitted keeping their proportions
    // or stretched over the whole box.
    void picturesFromFields_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("fit");
        QTest::addColumn<QRect>("expectedInk"); // in mm of the 1 mm-per-pixel page
        // The box is 40 by 40 mm at (10, 10) and the 200 by 100 picture is 2:1. keepAspect
        // therefore draws 40 by 20 centred vertically at y = 10 + (40 − 20) / 2 = 20, while
        // stretch fills the whole box.
        QTest::newRow("PNG kept in proportion") << QByteArray("PNG") << QByteArray("keepAspect") << QRect(10, 20, 40, 20);
        QTest::newRow("JPEG stretched") << QByteArray("JPEG") << QByteArray("stretch") << QRect(10, 10, 40, 40);
        QTest::newRow("BMP kept in proportion") << QByteArray("BMP") << QByteArray("keepAspect") << QRect(10, 20, 40, 20);
    }
    void picturesFromFields()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, fit);
        QFETCH(QRect, expectedInk);
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::black);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The save fails the test when the format has no writer. The bytes go into the Logo field
        // of the only row.
        QVERIFY(wide.save(&buffer, format.constData()));

        ReportEngine engine;
        engine.loadFromData(slotTemplate(false, "<picture name=\"Logo\" x=\"10\" y=\"10\" width=\"40\" height=\"40\" fit=\""
                                                    + fit + "\" source=\"Recepty.&quot;Logo&quot;\"/>"));
        MemoryDataset ds(QStringLiteral("Recepty"), {"REC_Numer", "REC_Sort", "Logo"});
        ds.addRow({QString(), 1, bytes});
        engine.addDataset(&ds);
        engine.prepare();
        QImage page(297, 210, QImage::Format_RGB32);
        page.setDotsPerMeterX(1000);
        page.setDotsPerMeterY(1000);
        page.fill(Qt::white);
        QPainter painter(&page);
        engine.paintPage(0, painter);
        painter.end();
        QRect ink;
        // Only the first slot's area is scanned, and pixels darker than mid-grey count as ink. The
        // one-pixel tolerance on each edge allows for rounding at the picture's borders.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 99; ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY2(qAbs(ink.left() - expectedInk.left()) <= 1 && qAbs(ink.top() - expectedInk.top()) <= 1
                     && qAbs(ink.width() - expectedInk.width()) <= 1 && qAbs(ink.height() - expectedInk.height()) <= 1,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    }

    void printingRaisesAfterPrint()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(false));
        auto ds = run({1, 1, 1, 1});
        engine.addDataset(ds.get());
        engine.prepare();
        QSignalSpy printed(&engine, &ReportEngine::afterPrintReport);
        QTemporaryDir dir;
        // A PDF writer serves as the paint device that print draws on.
        QPdfWriter device(dir.filePath("wydruk.pdf"));
        int pages = 0;
        // Four rows at three a sheet make two pages, and the callback is expected once per page.
        // Returning true lets printing go on.
        QVERIFY(engine.print(device, [&pages](int, double) { ++pages; return true; }));
        QCOMPARE(pages, 2);
        QCOMPARE(printed.count(), 1);
        // A run stopped from the progress callback is not a print.
        QPdfWriter again(dir.filePath("przerwany.pdf"));
        // Returning false at the first call cancels printing: print reports false and
        // afterPrintReport does not fire again.
        QVERIFY(!engine.print(again, [](int, double) { return false; }));
        QCOMPARE(printed.count(), 1);
    }

    // Text turned by 90 degrees runs up the page: its ink is taller than wide.
    void rotatedText()
    {
        ReportEngine engine;
        engine.loadFromData(slotTemplate(false, "<text name=\"Obrot\" x=\"20\" y=\"20\" width=\"60\" height=\"60\" "
                                                "size=\"20\" rotation=\"90\" halign=\"center\" valign=\"center\">RECEPTA</text>"));
        auto ds = run({1});
        engine.addDataset(ds.get());
        engine.prepare();
        // At ten pixels a millimetre, the 60 mm box at 20 mm spans pixels 200 to 800, centred at
        // 500; only that area is scanned.
        QImage image(2970, 2100, QImage::Format_RGB32); // 10 pixels a millimetre
        image.setDotsPerMeterX(10000);
        image.setDotsPerMeterY(10000);
        image.fill(Qt::white);
        QPainter painter(&image);
        engine.paintPage(0, painter);
        painter.end();
        QRect ink;
        for (int y = 200; y < 800; ++y)
            for (int x = 200; x < 800; ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(ink.isValid());
        // RECEPTA laid flat would be far wider than tall, so ink over three times taller than wide
        // shows that the text was turned.
        QVERIFY2(ink.height() > 3 * ink.width(), qPrintable(QStringLiteral("%1x%2").arg(ink.width()).arg(ink.height())));
        QVERIFY(qAbs(ink.center().x() - 500) < 30 && qAbs(ink.center().y() - 500) < 30); // centred in its box
    }
};

QTEST_MAIN(TestReportBuilder)
#include "tst_report_builder.moc"
