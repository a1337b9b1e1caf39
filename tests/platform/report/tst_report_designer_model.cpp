// The designer's model without any window: defaults of a new template, edits and undo,
// and the page the designer draws (texts as written, data where the engine has it, samples
// where it has none).
#include "ReportTestSupport.h"
#include "report/DesignerModel.h"
#include "report/Picture.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace report;

namespace {

// The same one-band template as in the designer test: text at {0, 0, 0}, rectangle at {0, 0, 1}.
const QByteArray TwoObjects =
    R"(<report version="1"><page name="P" paper="A4" left="10" top="10" right="10" bottom="10">
<band type="reportTitle" name="T" height="100">
  <text name="Napis" x="10" y="10" width="40" height="10">Ala</text>
  <rect name="Ramka" x="60" y="10" width="20" height="20"/>
</band></page></report>)";

// Band 0 is the page header and band 1 the title, so designPage() items run: header text, Numer,
// Kod, Logo, Opis.
const QByteArray DataObjects = R"(<report version="1"><datasets><dataset name="S"/></datasets>
<page name="P" paper="A4" left="10" top="10" right="10" bottom="10">
<band type="pageHeader" name="H" height="20"><text name="Naglowek" x="0" y="0" width="40" height="6">Nagłówek</text></band>
<band type="reportTitle" name="T" height="100">
  <text name="Numer" x="0" y="0" width="60" height="6">Nr [S."N"]</text>
  <barcode name="Kod" x="0" y="10" width="60" height="15" type="code128" data="[KOD]" module="0.33" barHeight="10"/>
  <picture name="Logo" x="0" y="30" width="20" height="20" source='S."L"'/>
  <richtext name="Opis" x="30" y="30" width="50" height="20" source='S."R"'/>
</band></page></report>)";

} // namespace

class DesignerModelTest : public QObject {
    Q_OBJECT

private slots:
    void newTemplateGetsThePageDefaults()
    {
        ReportEngine engine;
        DesignerSettings settings;
        DesignerModel model(engine, settings);
        // ensurePage() supplies the page whose defaults are checked below.
        model.ensurePage();
        const TemplatePage *p = model.page(0);
        QVERIFY(p);
        QCOMPARE(p->paper, QStringLiteral("A4"));
        QVERIFY(!p->landscape);
        QCOMPARE(p->marginLeft, 10.0);
        QCOMPARE(p->marginBottom, 10.0);
        const ObjectRef t = model.addObject(0, 0, DesignerModel::NewKind::Text, QRectF(0, 0, 30, 6));
        auto *text = static_cast<TextObject *>(model.object(t));
        QCOMPARE(text->font.family, QStringLiteral("Arial"));
        // 13 pixels at 96 dpi expressed in points: 13 × 72 / 96 = 9.75.
        QCOMPARE(text->font.size, 13 * 72.0 / 96.0);
    }

    void editsAndUndo()
    {
        ReportEngine engine;
        engine.loadFromData(TwoObjects);
        engine.setFileName(QStringLiteral("x.fr3"));
        DesignerModel model(engine, {});
        const ObjectRef text{0, 0, 0};
        QCOMPARE(model.objectText(text), QStringLiteral("Ala"));

        model.setObjectText(text, QStringLiteral("Nr [L.\"N\"]"));
        model.setObjectRect(text, QRectF(5, 5, 50, 8));
        const ObjectRef added = model.addObject(0, 0, DesignerModel::NewKind::Text, QRectF(0, 40, 30, 6));
        const ObjectRef second = model.addObject(0, 0, DesignerModel::NewKind::Text, QRectF(0, 50, 30, 6));
        QCOMPARE(model.object(added)->name, QStringLiteral("Tekst1"));
        QCOMPARE(model.object(second)->name, QStringLiteral("Tekst2"));
        // Two objects plus two added minus one deleted leaves three in the band.
        model.deleteObject(ObjectRef{0, 0, 1}); // the rectangle
        QCOMPARE(engine.report().pages[0]->bands[0]->objects.size(), size_t(3));

        // A text that does not parse is refused and leaves no undo step.
        QVERIFY_THROWS_EXCEPTION(ExpressionError, model.setObjectText(text, QStringLiteral("[niedomknięte")));
        QCOMPARE(model.objectText(text), QStringLiteral("Nr [L.\"N\"]"));

        for (int i = 0; i < 5; ++i) // five edits, five snapshots
            model.undo();
        // Five undos empty the stack only if the refused text added no step: text, rectangle, two
        // additions and the deletion make five.
        QVERIFY(!model.canUndo());
        QCOMPARE(model.objectText(text), QStringLiteral("Ala"));
        QCOMPARE(model.object(text)->rect, QRectF(10, 10, 40, 10));
        QCOMPARE(model.object({0, 0, 1})->name, QStringLiteral("Ramka"));
        QCOMPARE(engine.fileName(), QStringLiteral("x.fr3")); // undo keeps the file name
    }

    void designPageShowsDataWhereTheEngineHasIt()
    {
        ReportEngine engine;
        engine.loadFromData(DataObjects);
        DesignerModel model(engine, {});
        engine.report().index();

        // Nothing to show yet: texts as written, a sample code, no picture, the source text.
        BlobStore blobs;
        // Without datasets or variables nothing resolves, so each object shows its fallback.
        PreparedPage page = model.designPage(0, blobs);
        QCOMPARE(page.items.size(), size_t(5));
        QCOMPARE(page.items[0].origin, model.bandRect(0, 0).topLeft()); // each band under its caption
        QCOMPARE(page.items[1].origin, model.bandRect(0, 1).topLeft());
        QCOMPARE(page.items[1].text, QStringLiteral("Nr [S.\"N\"]"));
        // The barcode's [KOD] cannot be resolved yet, so it shows the sample 0123456789.
        QCOMPARE(page.items[2].text, QStringLiteral("0123456789"));
        // -1: no picture blob was stored.
        QCOMPARE(page.items[3].blob, -1);
        // The rich text, lacking data, stores its source expression as its bytes.
        QCOMPARE(blobs.get(page.items[4].blob), QByteArray("[S.\"R\"]"));

        // With the program's variables and a dataset on a row: the data of that row.
        MemoryDataset s(QStringLiteral("S"), {QStringLiteral("N"), QStringLiteral("L"), QStringLiteral("R")});
        // One row: N is 7, L a 30 by 30 PNG, R the rich text's content.
        s.addRow({QStringLiteral("7"), reporttest::pngOf(QSize(30, 30), Qt::darkBlue), QStringLiteral("Przychodnia")});
        s.open();
        engine.addDataset(&s);
        // The handler fills in only KOD; other names keep their values.
        engine.setGetValueHandler([](const QString &name, QVariant &value) {
            if (name == QLatin1String("KOD"))
                value = QStringLiteral("21234567890001");
        });
        blobs.clear();
        page = model.designPage(0, blobs);
        // Plain texts stay as written even when the row has data.
        QCOMPARE(page.items[1].text, QStringLiteral("Nr [S.\"N\"]"));
        QCOMPARE(page.items[2].text, QStringLiteral("21234567890001"));
        QVERIFY(page.items[3].blob >= 0);
        // The stored blob is the row's PNG, read back as 30 by 30.
        QCOMPARE(readPictureHeader(blobs.get(page.items[3].blob)).size, QSize(30, 30));
        QCOMPARE(blobs.get(page.items[4].blob), QByteArray("Przychodnia"));

        // Data that cannot be drawn falls back to the sample; a broken picture to none.
        MemoryDataset bad(QStringLiteral("S"), {QStringLiteral("N"), QStringLiteral("L"), QStringLiteral("R")});
        // Bytes that are no image, and an empty rich text.
        bad.addRow({QStringLiteral("7"), QByteArray("nie obraz"), QString()});
        bad.open();
        // Both datasets are named S, so the first is removed before the second is added.
        engine.removeDataset(&s);
        engine.addDataset(&bad);
        // Every variable now yields 301 x characters, which the code128 barcode cannot draw.
        engine.setGetValueHandler([](const QString &, QVariant &value) { value = QString(301, QLatin1Char('x')); });
        blobs.clear();
        page = model.designPage(0, blobs);
        // The sample code again, and no picture for the bytes that are not one.
        QCOMPARE(page.items[2].text, QStringLiteral("0123456789"));
        QCOMPARE(page.items[3].blob, -1);
    }
};

QTEST_MAIN(DesignerModelTest)
#include "tst_report_designer_model.moc"
