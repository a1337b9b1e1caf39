// The template designer (model edits, undo, the page view's gestures, saving) and the
// print preview (lazy pages, page bounds, printing to a PDF printer).
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/widgets/DesignerView.h"
#include "report/widgets/ReportDesigner.h"
#include "report/widgets/ReportPreview.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

const QByteArray TwoObjects = R"(<report version="1"><page name="P" paper="A4" left="10" top="10" right="10" bottom="10">
<band type="reportTitle" name="T" height="100">
  <text name="Napis" x="10" y="10" width="40" height="10">Ala</text>
  <rect name="Ramka" x="60" y="10" width="20" height="20"/>
</band></page></report>)";

QByteArray listTemplate(int rowsPerPage)
{
    return QStringLiteral("<report version=\"1\"><datasets><dataset name=\"L\"/></datasets>"
                          "<page name=\"P\" paper=\"A5\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\">"
                          "<band type=\"masterData\" name=\"D\" dataset=\"L\" height=\"%1\">"
                          "<text x=\"0\" y=\"0\" width=\"100\" height=\"5\">[L.\"N\"]</text></band></page></report>")
        .arg(210.0 / rowsPerPage)
        .toUtf8();
}

QPoint px(DesignerPageView &v, QPointF mm)
{
    return v.toPx(mm).toPoint();
}

} // namespace

class DesignerTest : public QObject {
    Q_OBJECT

private slots:
    void newTemplateGetsThePageDefaults()
    {
        ReportEngine engine;
        DesignerSettings settings;
        DesignerModel model(engine, settings);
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
        model.deleteObject(ObjectRef{0, 0, 1}); // the rectangle
        QCOMPARE(engine.report().pages[0]->bands[0]->objects.size(), size_t(3));

        // A text that does not parse is refused and leaves no undo step.
        QVERIFY_THROWS_EXCEPTION(ExpressionError, model.setObjectText(text, QStringLiteral("[niedomknięte")));
        QCOMPARE(model.objectText(text), QStringLiteral("Nr [L.\"N\"]"));

        for (int i = 0; i < 5; ++i) // five edits, five snapshots
            model.undo();
        QVERIFY(!model.canUndo());
        QCOMPARE(model.objectText(text), QStringLiteral("Ala"));
        QCOMPARE(model.object(text)->rect, QRectF(10, 10, 40, 10));
        QCOMPARE(model.object({0, 0, 1})->name, QStringLiteral("Ramka"));
        QCOMPARE(engine.fileName(), QStringLiteral("x.fr3")); // undo keeps the file name
    }

    void gesturesMoveResizeAndCreate()
    {
        ReportEngine engine;
        engine.loadFromData(TwoObjects);
        ReportDesigner designer(engine, {});
        DesignerPageView &v = *designer.view();
        DesignerModel &m = designer.model();
        const QPointF band = m.bandRect(0, 0).topLeft();

        // Move: press on the text, drag by (10, 5) mm.
        QTest::mousePress(&v, Qt::LeftButton, {}, px(v, band + QPointF(20, 15)));
        QCOMPARE(v.state(), DesignerPageView::State::Move);
        QCOMPARE(designer.selection(), (ObjectRef{0, 0, 0}));
        QTest::mouseMove(&v, px(v, band + QPointF(30, 20)));
        QCOMPARE(m.object({0, 0, 0})->rect.topLeft(), QPointF(10, 10)); // nothing changes mid-gesture
        QTest::mouseRelease(&v, Qt::LeftButton, {}, px(v, band + QPointF(30, 20)));
        QCOMPARE(v.state(), DesignerPageView::State::Idle);
        QRectF r = m.object({0, 0, 0})->rect;
        QVERIFY(qAbs(r.x() - 20) < 0.5 && qAbs(r.y() - 15) < 0.5);
        QCOMPARE(r.size(), QSizeF(40, 10));

        // Resize by the handle at the lower right corner.
        const QPointF corner = band + r.bottomRight();
        QTest::mousePress(&v, Qt::LeftButton, {}, px(v, corner));
        QCOMPARE(v.state(), DesignerPageView::State::Resize);
        QTest::mouseRelease(&v, Qt::LeftButton, {}, px(v, corner + QPointF(10, 4)));
        r = m.object({0, 0, 0})->rect;
        QVERIFY(qAbs(r.width() - 50) < 0.5 && qAbs(r.height() - 14) < 0.5);

        // Create: a rectangle drawn on the band.
        v.startCreate(DesignerModel::NewKind::Rectangle);
        QTest::mousePress(&v, Qt::LeftButton, {}, px(v, band + QPointF(10, 50)));
        QCOMPARE(v.state(), DesignerPageView::State::Create);
        QTest::mouseRelease(&v, Qt::LeftButton, {}, px(v, band + QPointF(40, 70)));
        const ObjectRef created = designer.selection();
        QCOMPARE(created, (ObjectRef{0, 0, 2}));
        QCOMPARE(m.object(created)->kind(), ReportObject::Rectangle);
        r = m.object(created)->rect;
        QVERIFY(qAbs(r.width() - 30) < 0.5 && qAbs(r.height() - 20) < 0.5);

        // Each gesture is one undo step.
        designer.undo();
        designer.undo();
        designer.undo();
        QCOMPARE(m.object({0, 0, 0})->rect, QRectF(10, 10, 40, 10));
        QVERIFY(!m.object({0, 0, 2}));
        m.setModified(false);
    }

    void savesUnderTheReportsFileName()
    {
        QTemporaryDir dir;
        ReportEngine engine;
        engine.loadFromData(TwoObjects);
        engine.setFileName(dir.filePath(QStringLiteral("szablon.fr3")));
        ReportDesigner designer(engine, {});
        designer.select({0, 0, 0});
        designer.model().setObjectText({0, 0, 0}, QStringLiteral("Zażółć [L.\"N\"]"));
        designer.deleteSelection();
        QVERIFY(designer.model().isModified());
        QVERIFY(designer.save());
        QVERIFY(!designer.model().isModified());

        ReportEngine reread;
        QVERIFY(reread.loadFromFile(engine.fileName()));
        QCOMPARE(reread.report().pages[0]->bands[0]->objects.size(), size_t(1));
        QCOMPARE(reread.report().pages[0]->bands[0]->objects[0]->name, QStringLiteral("Ramka"));

        // Save as: the extension is added, and the report takes the new name.
        designer.askFileName = [&](bool) { return dir.filePath(QStringLiteral("kopia")); };
        QVERIFY(designer.saveAs());
        QCOMPARE(engine.fileName(), dir.filePath(QStringLiteral("kopia.fr3")));
        QVERIFY(QFile::exists(engine.fileName()));

        // A damaged file, or one that is not there, opened in the designer leaves the
        // template being edited, and its unsaved changes, as they were.
        QFile bad(dir.filePath(QStringLiteral("zly.fr3")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("<report");
        bad.close();
        designer.model().setObjectName({0, 0, 0}, QStringLiteral("Zmiana"));
        for (const QString &name : {bad.fileName(), dir.filePath(QStringLiteral("brak.fr3"))}) {
            designer.askFileName = [&](bool) { return name; };
            QString shown;
            QTimer::singleShot(0, [&shown] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    shown = box->text();
                    box->close();
                }
            });
            designer.open();
            QVERIFY2(!shown.isEmpty(), qPrintable(name));
            QCOMPARE(engine.fileName(), dir.filePath(QStringLiteral("kopia.fr3")));
            QCOMPARE(engine.report().pages[0]->bands[0]->objects.size(), size_t(1));
            QCOMPARE(designer.model().object({0, 0, 0})->name, QStringLiteral("Zmiana"));
            QVERIFY(designer.model().isModified());
        }
        designer.model().setModified(false);
    }

    void previewBuildsPagesAsTheReaderGoes()
    {
        ReportEngine engine;
        engine.loadFromData(listTemplate(10));
        MemoryDataset list(QStringLiteral("L"), {QStringLiteral("N")});
        for (int i = 0; i < 95; ++i)
            list.addRow({QString::number(i)});
        engine.addDataset(&list);
        engine.prepare();
        ReportPreview preview(engine);
        QCOMPARE(preview.currentPage(), 0);
        QCOMPARE(preview.zoom(), 1.0);
        QVERIFY(preview.knownPageCount() < 10);
        preview.setCurrentPage(3);
        QCOMPARE(preview.currentPage(), 3);
        QVERIFY(preview.knownPageCount() < 10);
        preview.setCurrentPage(500); // past the end: the last page
        QCOMPARE(preview.currentPage(), 9);
        QCOMPARE(preview.knownPageCount(), 10);
        preview.setCurrentPage(-4);
        QCOMPARE(preview.currentPage(), 0);

        // Find goes forward from the current page and wraps round.
        QCOMPARE(preview.findText(QStringLiteral("57")), 5);
        preview.setCurrentPage(7);
        QCOMPARE(preview.findText(QStringLiteral("3")), 8); // "83" on the next page
        preview.setCurrentPage(9);
        QCOMPARE(preview.findText(QStringLiteral("0")), 0);
        QCOMPARE(preview.findText(QStringLiteral("brak")), -1);

        QTemporaryDir dir;
        QSignalSpy printed(&engine, &ReportEngine::afterPrintReport);
        preview.setupPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
            return true;
        };
        preview.printClicked();
        QCOMPARE(printed.size(), 1);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("p.pdf"))).size() > 0);
        preview.setupPrinter = [](QPrinter &) { return false; }; // print dialog cancelled
        preview.printClicked();
        QCOMPARE(printed.size(), 1);
    }

    void previewShowsABuildErrorAndKeepsThePagesBuilt()
    {
        ReportEngine engine;
        engine.loadFromData(QByteArray(listTemplate(10)).replace("[L.&quot;N&quot;]", "[100 / L.&quot;N&quot;]")
                                .replace("[L.\"N\"]", "[100 / L.\"N\"]"));
        MemoryDataset list(QStringLiteral("L"), {QStringLiteral("N")});
        for (int i = 0; i < 95; ++i)
            list.addRow({QString::number(i == 45 ? 0 : i + 1)}); // the sixth page divides by zero
        engine.addDataset(&list);
        engine.prepare();
        ReportPreview preview(engine);
        preview.setCurrentPage(2);
        QCOMPARE(preview.currentPage(), 2);

        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->close();
            }
        });
        preview.setCurrentPage(7);
        QVERIFY(shown.contains(QStringLiteral("zero")));
        QCOMPARE(preview.knownPageCount(), 4);
        QCOMPARE(preview.currentPage(), 3);
        preview.setCurrentPage(8); // the report ends where the error stopped it
        QCOMPARE(preview.currentPage(), 3);
    }
};

QTEST_MAIN(DesignerTest)
#include "tst_report_designer.moc"
