// The template designer (its drawing, the page view's gestures, saving) and the
// print preview (lazy pages, page bounds, printing to a PDF printer).
#include "ReportTestSupport.h"
#include "report/PagePainter.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/widgets/DesignerView.h"
#include "report/widgets/ReportDesigner.h"
#include "report/widgets/MessageBoxHook.h"
#include "report/widgets/ReportPreview.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

// One band with two objects; the tests address the text as {0, 0, 0} and the rectangle as {0, 0,
// 1}, and a created object takes the next index.
const QByteArray TwoObjects = R"(<report version="1"><page name="P" paper="A4" left="10" top="10" right="10" bottom="10">
<band type="reportTitle" name="T" height="100">
  <text name="Napis" x="10" y="10" width="40" height="10">Ala</text>
  <rect name="Ramka" x="60" y="10" width="20" height="20"/>
</band></page></report>)";

// An A5 list with zero margins whose master band is 210 mm divided by rowsPerPage high, so that
// many rows fill the page; listTemplate(10) gives 21 mm bands, and 95 rows then make nine full
// pages and a tenth with five.
QByteArray listTemplate(int rowsPerPage)
{
    return QStringLiteral("<report version=\"1\"><datasets><dataset name=\"L\"/></datasets>"
                          "<page name=\"P\" paper=\"A5\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\">"
                          "<band type=\"masterData\" name=\"D\" dataset=\"L\" height=\"%1\">"
                          "<text x=\"0\" y=\"0\" width=\"100\" height=\"5\">[L.\"N\"]</text></band></page></report>")
        .arg(210.0 / rowsPerPage)
        .toUtf8();
}

// Maps millimetres to view pixels and rounds to a whole pixel, which is why gesture results are
// checked to within half a millimetre.
QPoint px(DesignerPageView &v, QPointF mm)
{
    return v.toPx(mm).toPoint();
}

} // namespace

class DesignerTest : public QObject {
    Q_OBJECT

private slots:
    // The designer draws each object through the page painter of preview and print: the
    // pixels of a barcode, a picture and a rotated framed text are those the painter gives.
    void viewDrawsObjectsAsTheyPrint()
    {
        ReportEngine engine;
        engine.loadFromData(R"(<report version="1"><datasets><dataset name="S"/></datasets>
<page name="P" paper="A4" left="10" top="10" right="10" bottom="10"><band type="reportTitle" name="T" height="120">
  <barcode name="Kod" x="5" y="5" width="70" height="16" type="code128" data="0107123456789000009899" module="0.33" barHeight="10"/>
  <picture name="Logo" x="5" y="30" width="20" height="20" source='S."L"'/>
  <text name="Bok" x="40" y="30" width="10" height="40" rotation="90" frame="all" size="12">Recepta</text>
</band></page></report>)");
        // One row whose L column holds a 40 by 40 PNG, so the picture object has data to draw in
        // both images.
        MemoryDataset s(QStringLiteral("S"), {QStringLiteral("L")});
        s.addRow({reporttest::pngOf(QSize(40, 40), QColor(0, 40, 120))});
        s.open();
        engine.addDataset(&s);
        ReportDesigner designer(engine, {});
        DesignerPageView &v = *designer.view();
        // What the view shows on screen, in RGB32 so its pixels compare directly with the painted
        // image.
        const QImage shown = v.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage printed(v.size(), QImage::Format_RGB32);
        printed.fill(Qt::white);
        // Dots per metre are the view's logical DPI divided by 0.0254 m per inch, e.g. 96 dpi
        // gives round(3779.5) = 3780, so the painter sees the same resolution as the view.
        printed.setDotsPerMeterX(qRound(v.logicalDpiX() / 0.0254));
        printed.setDotsPerMeterY(qRound(v.logicalDpiY() / 0.0254));
        BlobStore blobs;
        PagePainter painter(engine.report(), blobs);
        {
            QPainter p(&printed);
            painter.paint(designer.model().designPage(0, blobs), p);
        }
        // Objects 0 to 2 are the barcode, the picture and the rotated text, in template order.
        for (int o = 0; o < 3; ++o) {
            const QRectF mm = designer.model().objectRect({0, 0, o});
            // The object's rectangle in pixels, shrunk by one pixel on each side so antialiased
            // edges are not counted.
            const QRect px = QRectF(v.toPx(mm.topLeft()), v.toPx(mm.bottomRight())).toRect().adjusted(1, 1, -1, -1);
            int differ = 0, dark = 0;
            for (int y = px.top(); y <= px.bottom(); ++y)
                for (int x = px.left(); x <= px.right(); ++x) {
                    const int a = qGray(shown.pixel(x, y)), b = qGray(printed.pixel(x, y));
                    // A pixel differs when its grey levels are more than 24 apart; dark counts
                    // printed pixels below mid grey.
                    differ += qAbs(a - b) > 24;
                    dark += b < 128;
                }
            const int area = px.width() * px.height();
            // At most 1% may differ and more than 1% must be dark: for a 200 by 50 pixel area that
            // is at most 100 differing and over 100 dark pixels.
            QVERIFY2(differ <= area / 100,
                     qPrintable(QStringLiteral("object %1: %2 of %3 pixels differ").arg(o).arg(differ).arg(area)));
            QVERIFY2(dark > area / 100, qPrintable(QStringLiteral("object %1 draws nothing").arg(o)));
        }
    }

    void gesturesMoveResizeAndCreate()
    {
        ReportEngine engine;
        engine.loadFromData(TwoObjects);
        ReportDesigner designer(engine, {});
        DesignerPageView &v = *designer.view();
        DesignerModel &m = designer.model();
        // Object rectangles are relative to their band, so every gesture point adds the band's
        // top-left; (20, 15) lies inside the text at (10, 10, 40, 10).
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
        // The 10 by 5 mm drag moves the text from (10, 10) to (20, 15), within the rounding of
        // px(), and keeps its size.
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
        // Appended after the two existing objects, so it takes index 2 and becomes the selection.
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
        // save() writes to this name, and the reread below loads from it.
        engine.setFileName(dir.filePath(QStringLiteral("szablon.fr3")));
        ReportDesigner designer(engine, {});
        designer.select({0, 0, 0});
        designer.model().setObjectText({0, 0, 0}, QStringLiteral("Zażółć [L.\"N\"]"));
        // The edited text is deleted, so the saved band holds only the rectangle, as the reread
        // checks.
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
        // A truncated root tag stands for a damaged template.
        bad.write("<report");
        bad.close();
        // An unsaved change that both failed opens must leave in place.
        designer.model().setObjectName({0, 0, 0}, QStringLiteral("Zmiana"));
        for (const QString &name : {bad.fileName(), dir.filePath(QStringLiteral("brak.fr3"))}) {
            designer.askFileName = [&](bool) { return name; };
            QString shown;
            // Runs inside the event loop of the modal error box that openTemplate() shows, records
            // its text and closes it so openTemplate() returns; an empty text means no box
            // appeared.
            QTimer::singleShot(0, [&shown] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    shown = box->text();
                    box->close();
                }
            });
            designer.openTemplate();
            QVERIFY2(!shown.isEmpty(), qPrintable(name));
            // The engine keeps the saveAs() name and the single-object report, and the model keeps
            // the renamed object and its modified flag.
            QCOMPARE(engine.fileName(), dir.filePath(QStringLiteral("kopia.fr3")));
            QCOMPARE(engine.report().pages[0]->bands[0]->objects.size(), size_t(1));
            QCOMPARE(designer.model().object({0, 0, 0})->name, QStringLiteral("Zmiana"));
            QVERIFY(designer.model().isModified());
        }
        designer.model().setModified(false);
    }

    // The report windows' messages go through the box the program installs; the
    // designer's closing question has its three Polish answers.
    void messagesGoThroughTheProgramsBox()
    {
        QStringList seen;
        // Every message is recorded as caption: text and answered with MessageOk instead of being
        // shown.
        setMessageBoxFunction([&seen](const QString &text, const QString &caption, MessageButtons) {
            seen << caption + QStringLiteral(": ") + text;
            return MessageOk;
        });
        // Resets the function with an empty one when the test returns, including an early return
        // from a failed check.
        auto restore = qScopeGuard([] { setMessageBoxFunction({}); });

        ReportEngine engine;
        engine.loadFromData(listTemplate(10));
        MemoryDataset list(QStringLiteral("L"), {QStringLiteral("N")});
        list.addRow({QStringLiteral("1")});
        engine.addDataset(&list);
        engine.prepare();
        ReportPreview preview(engine);
        preview.show();
        auto *find = preview.findChild<QLineEdit *>();
        QVERIFY(find);
        QTest::keyClicks(find, QStringLiteral("brak"));
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(seen, QStringList{QStringLiteral("Znajdź: Nie znaleziono tekstu „brak”.")});
        preview.close();

        ReportEngine edited;
        edited.loadFromData(TwoObjects);
        ReportDesigner designer(edited, {});
        // A path that does not exist, so openTemplate() reports failure through the installed
        // function as the second message.
        designer.askFileName = [](bool) { return QStringLiteral("/nie/ma/takiego.fr3"); };
        designer.openTemplate();
        QCOMPARE(seen.size(), 2);
        QVERIFY2(seen[1].startsWith(QStringLiteral("Projektant szablonu: Nie można otworzyć")), qPrintable(seen[1]));

        // Escape on a changed template asks: "Anuluj" keeps the designer, "Nie zapisuj"
        // closes it without saving.
        designer.model().setObjectName({0, 0, 0}, QStringLiteral("Zmiana"));
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        // Anuluj must come first: it keeps the designer visible so the second Escape still reaches
        // it, while Nie zapisuj closes it.
        for (const QString &answer : {QStringLiteral("Anuluj"), QStringLiteral("Nie zapisuj")}) {
            QStringList buttons;
            // The closing question is a real QMessageBox, not a call to the installed function, so
            // seen stays at two; the lambda runs in the box's event loop, lists the buttons and
            // clicks the one named by answer.
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                QCOMPARE(box->text(), QStringLiteral("Zapisać zmiany w szablonie?"));
                for (QAbstractButton *b : box->buttons())
                    buttons << b->text();
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == answer)
                        b->click();
            });
            QTest::keyClick(&designer, Qt::Key_Escape);
            // Sorted so the check does not depend on the order in which the box lays out its
            // buttons.
            buttons.sort();
            QCOMPARE(buttons,
                     (QStringList{QStringLiteral("Anuluj"), QStringLiteral("Nie zapisuj"), QStringLiteral("Zapisz")}));
            QCOMPARE(designer.isVisible(), answer == QStringLiteral("Anuluj"));
        }
        QCOMPARE(seen.size(), 2);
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
        // Pages are built on demand: opening the preview, or going to page 3, leaves some of the
        // ten unbuilt.
        QVERIFY(preview.knownPageCount() < 10);
        preview.setCurrentPage(3);
        QCOMPARE(preview.currentPage(), 3);
        QVERIFY(preview.knownPageCount() < 10);
        preview.setCurrentPage(500); // past the end: the last page
        QCOMPARE(preview.currentPage(), 9);
        // Finding the end meant building every page: 95 rows at ten a page give ten.
        QCOMPARE(preview.knownPageCount(), 10);
        preview.setCurrentPage(-4);
        QCOMPARE(preview.currentPage(), 0);

        // Find goes forward from the current page and wraps round.
        QCOMPARE(preview.findText(QStringLiteral("57")), 5);
        preview.setCurrentPage(7);
        QCOMPARE(preview.findText(QStringLiteral("3")), 8); // "83" on the next page
        preview.setCurrentPage(9);
        // The search begins after the current page: page 9 holds "90", yet the match comes only
        // after wrapping to page 0.
        QCOMPARE(preview.findText(QStringLiteral("0")), 0);
        QCOMPARE(preview.findText(QStringLiteral("brak")), -1);

        QTemporaryDir dir;
        QSignalSpy printed(&engine, &ReportEngine::afterPrintReport);
        // Replaces the print dialog: the printer is set to write a PDF into the temporary
        // directory, and true lets printing go ahead.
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
        // A refused setup prints nothing, so afterPrintReport is not emitted again.
        QCOMPARE(printed.size(), 1);
    }

    void previewShowsABuildErrorAndKeepsThePagesBuilt()
    {
        ReportEngine engine;
        // Each row's text becomes 100 divided by its N value.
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
        // Reads and closes the error box that building towards page 7 raises, so setCurrentPage()
        // returns.
        QTimer::singleShot(0, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->close();
            }
        });
        preview.setCurrentPage(7);
        QVERIFY(shown.contains(QStringLiteral("zero")));
        // With ten rows a page, row 45 falls after the forty rows of pages 0 to 3, so building
        // stops with four pages known and the preview settles on the last of them.
        QCOMPARE(preview.knownPageCount(), 4);
        QCOMPARE(preview.currentPage(), 3);
        preview.setCurrentPage(8); // the report ends where the error stopped it
        QCOMPARE(preview.currentPage(), 3);
    }
};

QTEST_MAIN(DesignerTest)
#include "tst_report_designer.moc"
