// The finishing pass of the PDF export reads what the file says, not one byte layout:
// QPdfWriter's own output rewritten by qpdf into other shapes (object streams with a
// cross-reference stream, QDF, keys in another order, resources written in the page,
// a nested page tree) is finished into a file that qpdf accepts, with the text and the
// pixels of the plain page loop. A file it cannot handle is refused with PdfShapeError,
// and pictures stored with predictors keep their pixels.
#include "PdfCompare.h"
#include "TestEnv.h"
#include "PrescriptionFixture.h"
#include "report/PdfExport.h"
#include "report/PdfFinisher.h"
#include "report/PdfReader.h"
#include "report/ReportEngine.h"
#include "report/SharedLayer.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace report;
using pdfcompare::run;

namespace {

// Finishes `in` into `out`; the error text when the pass refused it.
QString finish(const QString &in, const QString &out, const LayerPlan *plan)
{
    QFile input(in), output(out);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot open");
    PdfExportSettings settings;
    settings.title = QStringLiteral("Recepty");
    try {
        PdfFinisher(input, output, out, settings, plan).run();
    } catch (const PdfShapeError &e) {
        return e.message();
    }
    return {};
}

// A PDF of the given objects (numbered from 1) with its cross-reference table.
QByteArray makePdf(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray streamObject(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// zlib data as /FlateDecode reads it (qCompress puts the length in front).
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

} // namespace

class TestReportPdfShapes : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString raw_, plain_;
    LayerPlan plan_;
    int pages_ = 0;

    QString path(const QString &name) const { return dir_.filePath(name); }

    // Writes the pages' resources into each page and hangs the pages under two new nodes
    // of the page tree, through qpdf's JSON form of the file.
    bool directResourcesNestedTree(const QString &in, const QString &out)
    {
        const QString json = path(QStringLiteral("shape.json"));
        run(QStringLiteral("qpdf"),
            {QStringLiteral("--json-output"), QStringLiteral("--json-stream-data=inline"), in, json});
        QFile file(json);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonArray top = doc.value(QStringLiteral("qpdf")).toArray();
        QJsonObject objects = top.at(1).toObject();
        const auto value = [&](const QString &ref) {
            return objects.value(QStringLiteral("obj:") + ref).toObject().value(QStringLiteral("value"));
        };
        const QString catalog = objects.value(QStringLiteral("trailer"))
                                    .toObject()
                                    .value(QStringLiteral("value"))
                                    .toObject()
                                    .value(QStringLiteral("/Root"))
                                    .toString();
        const QString root = value(catalog).toObject().value(QStringLiteral("/Pages")).toString();
        QJsonObject rootNode = value(root).toObject();
        const QJsonArray kids = rootNode.value(QStringLiteral("/Kids")).toArray();
        int next = top.at(0).toObject().value(QStringLiteral("maxobjectid")).toInt() + 1;
        QJsonArray nodes;
        for (int half = 0; half < 2; ++half) {
            const QString node = QStringLiteral("%1 0 R").arg(next++);
            QJsonArray part;
            for (int k = half * int(kids.size()) / 2; k < (half + 1) * int(kids.size()) / 2; ++k) {
                const QString page = kids.at(k).toString();
                QJsonObject pageDict = value(page).toObject();
                pageDict.insert(QStringLiteral("/Parent"), node);
                const QString resources = pageDict.value(QStringLiteral("/Resources")).toString();
                if (!resources.isEmpty())
                    pageDict.insert(QStringLiteral("/Resources"), value(resources));
                objects.insert(QStringLiteral("obj:") + page, QJsonObject{{QStringLiteral("value"), pageDict}});
                part.append(page);
            }
            objects.insert(
                QStringLiteral("obj:") + node,
                QJsonObject{{QStringLiteral("value"), QJsonObject{{QStringLiteral("/Type"), QStringLiteral("/Pages")},
                                                                  {QStringLiteral("/Parent"), root},
                                                                  {QStringLiteral("/Kids"), part},
                                                                  {QStringLiteral("/Count"), part.size()}}}});
            nodes.append(node);
        }
        rootNode.insert(QStringLiteral("/Kids"), nodes);
        objects.insert(QStringLiteral("obj:") + root, QJsonObject{{QStringLiteral("value"), rootNode}});
        top.replace(1, objects);
        doc.insert(QStringLiteral("qpdf"), top);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QJsonDocument(doc).toJson(QJsonDocument::Compact));
        file.close();
        run(QStringLiteral("qpdf"), {QStringLiteral("--json-input"), json, out});
        return QFile::exists(out);
    }

private slots:
    void initTestCase()
    {
        if (const QString tool = testenv::missingTool({"qpdf", "pdftotext", "pdftoppm"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);
        // QPdfWriter's pages of a run with shared layers, and the plain page loop's file.
        fixture::PrescriptionRun data(9);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        raw_ = path(QStringLiteral("raw.pdf"));
        plain_ = path(QStringLiteral("plain.pdf"));
        engine.prepare();
        {
            QPdfWriter writer(raw_);
            writer.setResolution(600);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QVERIFY(renderLayeredPages(engine, writer, plan_));
        }
        engine.prepare();
        {
            QPdfWriter writer(plain_);
            writer.setResolution(600);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QVERIFY(engine.renderPages(writer));
        }
        QVERIFY(plan_.layers >= 2);
        pages_ = run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), plain_}).trimmed().toInt();
        QCOMPARE(pages_, 4); // cover and three sheets
    }

    void everyShapeIsFinished_data()
    {
        QTest::addColumn<QStringList>("qpdf"); // empty: the file as QPdfWriter wrote it
        QTest::newRow("as written") << QStringList();
        QTest::newRow("object streams, cross-reference stream")
            << QStringList{QStringLiteral("--object-streams=generate")};
        QTest::newRow("QDF") << QStringList{QStringLiteral("--qdf")};
        QTest::newRow("keys sorted, streams not compressed, objects renumbered")
            << QStringList{QStringLiteral("--stream-data=uncompress"), QStringLiteral("--object-streams=disable")};
        QTest::newRow("resources in the page, nested page tree") << QStringList{QStringLiteral("json")};
    }
    void everyShapeIsFinished()
    {
        QFETCH(QStringList, qpdf);
        const QString shaped = path(QStringLiteral("shaped.pdf")), out = path(QStringLiteral("finished.pdf"));
        QFile::remove(shaped);
        if (qpdf.isEmpty())
            QVERIFY(QFile::copy(raw_, shaped));
        else if (qpdf == QStringList{QStringLiteral("json")})
            QVERIFY(directResourcesNestedTree(raw_, shaped));
        else
            run(QStringLiteral("qpdf"), qpdf + QStringList{raw_, shaped});
        QVERIFY(QFile::exists(shaped));

        const QString error = finish(shaped, out, &plan_);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
        QVERIFY2(check.contains(QStringLiteral("No syntax or stream encoding errors")) && !check.contains("WARNING"),
                 qPrintable(check));
        QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), out}).trimmed().toInt(), pages_);
        // The layers are form objects drawn from the pages, every stream compressed.
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(int(bytes.count("/Subtype /Form")), plan_.layers);
        QCOMPARE(bytes.count("/Filter /FlateDecode") + bytes.count("/Filter /DCTDecode"), bytes.count("endstream"));
        QCOMPARE(run(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}),
                 run(QStringLiteral("pdftotext"), {plain_, QStringLiteral("-")}));
        for (int page = 1; page <= pages_; ++page)
            QVERIFY2(pdfcompare::compareRenders(out, plain_, page) < 0.001, qPrintable(QString::number(page)));
    }

    // What the pass does not handle is refused as a shape it does not know, so that the
    // export writes QPdfWriter's plain file instead.
    void unknownShapesAreRefused()
    {
        const QString encrypted = path(QStringLiteral("encrypted.pdf"));
        run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                     QStringLiteral("256"), QStringLiteral("--"), raw_, encrypted});
        QVERIFY(finish(encrypted, path(QStringLiteral("out.pdf")), &plan_).contains(QStringLiteral("zaszyfrowany")));

        QFile in(raw_);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        const QString cut = path(QStringLiteral("cut.pdf"));
        QFile part(cut);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(whole.left(whole.size() / 2));
        part.close();
        QVERIFY(!finish(cut, path(QStringLiteral("out.pdf")), &plan_).isEmpty());

        // A plan for other pages than the file has.
        LayerPlan other = plan_;
        other.pages.pop_back();
        QVERIFY(!finish(raw_, path(QStringLiteral("out.pdf")), &other).isEmpty());
    }

    // Deflated pictures whose rows carry PNG predictor bytes keep their pixels; a picture
    // with the TIFF predictor is left as it is. 16 x 16 pixels: the top half red on the
    // left and blue on the right, the bottom half green.
    void picturesWithPredictors_data()
    {
        QTest::addColumn<QByteArray>("parms");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("jpeg"); // written again as JPEG
        std::vector<QByteArray> rows;
        for (int y = 0; y < 16; ++y) {
            QByteArray row;
            for (int x = 0; x < 16; ++x)
                row += y >= 8 ? QByteArray::fromHex("00ff00") : QByteArray::fromHex(x < 8 ? "ff0000" : "0000ff");
            rows.push_back(row);
        }
        QByteArray plain, png, tiff;
        for (size_t y = 0; y < rows.size(); ++y) {
            const QByteArray &row = rows[y];
            const QByteArray above = y ? rows[y - 1] : QByteArray(row.size(), '\0');
            const int type = int(y % 5); // none, Sub, Up, Average, Paeth
            png += char(type);
            for (int i = 0; i < row.size(); ++i) {
                const int left = i >= 3 ? uchar(row[i - 3]) : 0, up = uchar(above[i]),
                          corner = i >= 3 ? uchar(above[i - 3]) : 0;
                const int p = left + up - corner, pa = qAbs(p - left), pb = qAbs(p - up), pc = qAbs(p - corner);
                const int predicted[] = {0, left, up, (left + up) / 2,
                                         pa <= pb && pa <= pc ? left
                                         : pb <= pc           ? up
                                                              : corner};
                png += char(uchar(row[i]) - predicted[type]);
                tiff += char(uchar(row[i]) - left);
            }
            plain += row;
        }
        QTest::newRow("none") << QByteArray() << deflated(plain) << true;
        QTest::newRow("PNG") << QByteArray("/DecodeParms << /Predictor 15 /Colors 3 /Columns 16 >>") << deflated(png)
                             << true;
        QTest::newRow("TIFF") << QByteArray("/DecodeParms << /Predictor 2 /Colors 3 /Columns 16 >>") << deflated(tiff)
                              << false;
    }
    void picturesWithPredictors()
    {
        QFETCH(QByteArray, parms);
        QFETCH(QByteArray, data);
        QFETCH(bool, jpeg);
        const QByteArray pdf = makePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Contents 5 0 R /Resources << /XObject << /Im1 4 0 R >> >> /MediaBox [0 0 80 40] /Parent 2 0 R "
            "/Type /Page >>",
            streamObject("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /FlateDecode "
                             + parms,
                         data),
            streamObject("", "q 80 0 0 40 0 0 cm /Im1 Do Q"),
        });
        const QString in = path(QStringLiteral("picture.pdf")), out = path(QStringLiteral("picture-out.pdf"));
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(pdf);
        file.close();
        const QString error = finish(in, out, nullptr);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().contains("/DCTDecode"), false);
        file.close();
        QFile finished(out);
        QVERIFY(finished.open(QIODevice::ReadOnly));
        QCOMPARE(finished.readAll().contains("/DCTDecode"), jpeg);
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), out, out});
        const QImage image(out + QStringLiteral(".png"));
        QCOMPARE(image.size(), QSize(80, 40));
        const auto near = [&](int x, int y, QColor want) {
            const QColor got = image.pixelColor(x, y);
            return qAbs(got.red() - want.red()) < 60 && qAbs(got.green() - want.green()) < 60
                   && qAbs(got.blue() - want.blue()) < 60;
        };
        QVERIFY(near(5, 5, Qt::red));
        QVERIFY(near(75, 5, Qt::blue));
        QVERIFY(near(5, 35, Qt::green));
        QVERIFY(near(75, 35, Qt::green));
    }
};

QTEST_MAIN(TestReportPdfShapes)
#include "tst_report_pdf_shapes.moc"
