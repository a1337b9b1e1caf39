// The finishing pass of the PDF export reads what the file says, not one byte layout:
// QPdfWriter's own output rewritten by qpdf into other shapes (object streams with a
// cross-reference stream, QDF, keys in another order, resources written in the page,
// a nested page tree) is finished into a file that qpdf accepts, with the text and the
// pixels of the plain page loop. A file it cannot handle, or one holding a number it cannot
// use, is refused with PdfShapeError; pictures keep the encoding they came in.
#include "PdfCompare.h"
#include "TestEnv.h"
#include "PrescriptionFixture.h"
#include "report/PdfExport.h"
#include "report/PdfFinisher.h"
#include "report/PdfReader.h"
#include "report/ReportEngine.h"
#include "report/SharedLayer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

using namespace report;
using pdfcompare::run;

namespace {

// Finishes `in` into `out`; the error text when the pass refused it.
QString finish(const QString &in, const QString &out, const LayerPlan *plan)
{
    // Both files are opened before the pass runs. A failure to open either one comes back as text,
    // so a caller that only checks for an empty result treats it like a refusal.
    QFile input(in), output(out);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot open");
    // Only the title is set; every other export setting keeps its default.
    PdfExportSettings settings;
    settings.title = QStringLiteral("Recepty");
    // Only PdfShapeError is caught here. Any other exception leaves this function and reaches the
    // test that called it.
    try {
        PdfFinisher(input, output, out, settings, plan).run();
    } catch (const PdfShapeError &e) {
        return e.message();
    }
    // An empty string means the pass finished the file without refusing it.
    return {};
}

// A PDF of the given objects (numbered from 1) with its cross-reference table; trailerKeys
// go into the trailer.
QByteArray makePdf(const QList<QByteArray> &objects, const QByteArray &trailerKeys = {})
{
    // Each offset is the byte position where the object's "N 0 obj" line will start. It is
    // recorded before the object is appended, so each table row points at its own object.
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The single subsection starts at object 0 and counts the free head entry plus one entry per
    // object. For example, the four objects of the sound file give "xref\n0 5", which is the exact
    // text one malformed row replaces.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
    // space, "n", a space and a newline, the same width as the free head entry above.
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // trailerKeys go before /Size and /Root, which lets a row add /Prev, /XRefStm or /Info. /Root
    // always names object 1, so the first object passed must be the catalog.
    pdf += "trailer\n<< " + trailerKeys + " /Size " + QByteArray::number(objects.size() + 1)
           + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF with a cross-reference stream: `direct` objects (numbered from 1) at offsets of
// their own, then `packed` ones (numbered on) in one object stream. The keys given go in
// front of the ones made here, so they take their place (a reader takes the first); a
// header given replaces the object stream's own.
QByteArray makeXrefStreamPdf(const QList<QByteArray> &direct, const QList<QByteArray> &packed,
                             const QByteArray &xrefKeys = {}, const QByteArray &objStmKeys = {},
                             const QByteArray &objStmHeader = {})
{
    // Direct objects are numbered 1..d and packed ones d+1..d+p, followed by the object stream and
    // then the cross-reference stream. For example, three direct objects and one packed object
    // give objStm 5 and xrefNum 6.
    const int objStm = int(direct.size() + packed.size()) + 1, xrefNum = objStm + 1;
    QByteArray pdf = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < direct.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + direct[i] + "\nendobj\n";
    }
    // The header holds pairs of object number and offset, where each offset counts from the first
    // byte after the header. In the body, each packed object is followed by a newline. With three
    // direct objects and one packed object, the header is "4 0 ".
    QByteArray header, body;
    for (int i = 0; i < packed.size(); ++i) {
        header += QByteArray::number(direct.size() + i + 1) + ' ' + QByteArray::number(body.size()) + ' ';
        body += packed[i] + '\n';
    }
    // A replacement header still sets /First to its own length, so only the numbers written inside
    // it differ from a sound file.
    if (!objStmHeader.isEmpty())
        header = objStmHeader;
    offsets << pdf.size();
    // /Length covers header plus body. The newline written before endstream lies outside it.
    pdf += QByteArray::number(objStm) + " 0 obj\n<< /Type /ObjStm " + objStmKeys + " /N "
           + QByteArray::number(packed.size()) + " /First " + QByteArray::number(header.size()) + " /Length "
           + QByteArray::number(header.size() + body.size()) + " >>\nstream\n" + header + body
           + "\nendstream\nendobj\n";
    const qsizetype xref = pdf.size();
    // The cross-reference stream's own offset is appended after the object stream's. So
    // offsets[direct.size()] is the object stream, and the last entry is this stream.
    offsets << xref;
    // Rows of 1 + 4 + 2 bytes: type, offset or object stream, generation or index.
    const auto row = [](int type, qint64 second, int third) {
        // The row is a type byte, then the second field big-endian over four bytes, then the third
        // over two. For example, row(1, 300, 0) gives the bytes 01 00 00 01 2C 00 00.
        QByteArray r(1, char(type));
        for (int shift = 24; shift >= 0; shift -= 8)
            r += char((second >> shift) & 0xFF);
        return r + char((third >> 8) & 0xFF) + char(third & 0xFF);
    };
    // Entry 0 is the free head with generation 65535, the same as in the table form.
    QByteArray rows = row(0, 0, 65535);
    for (int i = 0; i < direct.size(); ++i)
        rows += row(1, offsets[i], 0);
    // Type 2 rows name the object stream and the object's index in it, in the same order as the
    // header lists them.
    for (int i = 0; i < packed.size(); ++i)
        rows += row(2, objStm, i);
    // The last two rows cover the object stream and this stream itself. That makes 1 + d + p + 2
    // entries, which equals the /Size of xrefNum + 1.
    rows += row(1, offsets[direct.size()], 0) + row(1, xref, 0);
    // xrefKeys are written before /Size, /W and /Root; this is how the malformed rows replace /W,
    // /Size, /Index or /Prev. No /Filter is given, so the rows are stored unencoded.
    pdf += QByteArray::number(xrefNum) + " 0 obj\n<< /Type /XRef " + xrefKeys + " /Size "
           + QByteArray::number(xrefNum + 1) + " /W [1 4 2] /Root 1 0 R /Length " + QByteArray::number(rows.size())
           + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// What the pass makes of the bytes: "" when finished, "refused: ..." for PdfShapeError,
// "failed: ..." for any other error.
QString outcome(const QByteArray &pdf, const QString &dir)
{
    // Both files have fixed names in dir, so each data row overwrites the files of the row before
    // it.
    QFile in(dir + QStringLiteral("/malformed.pdf")), out(dir + QStringLiteral("/malformed-out.pdf"));
    // A short write is reported as a failure, so the pass never runs on a partly written file.
    if (!in.open(QIODevice::WriteOnly | QIODevice::Truncate) || in.write(pdf) != pdf.size())
        return QStringLiteral("cannot write");
    // The file is closed and reopened for reading so that the pass starts at the first byte of
    // what was just written.
    in.close();
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot open");
    try {
        // The pass gets default settings and no layer plan, so only the reading and rewriting of
        // the file are exercised.
        PdfFinisher(in, out, out.fileName(), PdfExportSettings(), nullptr).run();
    } catch (const PdfShapeError &e) {
        return QStringLiteral("refused: ") + e.message();
    } catch (const core::Error &e) {
        return QStringLiteral("failed: ") + e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("failed: ") + QString::fromLatin1(e.what());
    }
    return {};
}

// The streams of pictures in a file (not their masks), by object number.
std::map<int, PdfObject> picturesIn(const QString &file, std::map<int, QByteArray> *data)
{
    QFile in(file);
    std::map<int, PdfObject> pictures;
    if (!in.open(QIODevice::ReadOnly))
        return pictures;
    // Objects are scanned by number from 1 up to reader.size() - 1; object 0 is never looked at.
    PdfReader reader(in);
    std::set<int> masks;
    for (int num = 1; num < reader.size(); ++num) {
        const PdfObject o = reader.object(num);
        if (o.kind != PdfObject::Stream || !o.get("Subtype").isName("Image"))
            continue;
        // A picture's /SMask, when it is a reference, names another Image stream. Those numbers
        // are only removed after the scan, because a mask can come before or after its picture.
        if (o.get("SMask").kind == PdfObject::Ref)
            masks.insert(o.get("SMask").num);
        pictures[num] = o;
        (*data)[num] = reader.rawData(o);
    }
    for (int mask : masks) {
        pictures.erase(mask);
        data->erase(mask);
    }
    return pictures;
}

QByteArray streamObject(const QByteArray &dict, const QByteArray &data)
{
    // /Length is the size of the data alone. The newline before endstream is not counted in it.
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// zlib data as /FlateDecode reads it (qCompress puts the length in front).
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

} // namespace

// initTestCase builds two files of one prescription run: raw_, QPdfWriter's pages with shared
// layers, and plain_, from the plain page loop. The tests reshape and finish raw_, then compare
// the result with plain_.
class TestReportPdfShapes : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both paths in dir_ are set by initTestCase, and every test that reads them depends on it
    // having run first.
    QString raw_, plain_;
    // Filled by renderLayeredPages and handed to the pass together with raw_ and every shape made
    // from it.
    LayerPlan plan_;
    // The page count of plain_ as qpdf reports it; each finished file must match it.
    int pages_ = 0;

    QString path(const QString &name) const { return dir_.filePath(name); }

    // Writes the pages' resources into each page and hangs the pages under two new nodes
    // of the page tree, through qpdf's JSON form of the file.
    bool directResourcesNestedTree(const QString &in, const QString &out)
    {
        const QString json = path(QStringLiteral("shape.json"));
        // qpdf writes the whole file as JSON with the stream data inline, so the same JSON can be
        // turned back into a PDF with --json-input.
        run(QStringLiteral("qpdf"),
            {QStringLiteral("--json-output"), QStringLiteral("--json-stream-data=inline"), in, json});
        QFile file(json);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // In the top-level "qpdf" array, index 0 holds the header with maxobjectid. Index 1 holds
        // the objects, keyed "obj:N 0 R", plus "trailer".
        QJsonArray top = doc.value(QStringLiteral("qpdf")).toArray();
        QJsonObject objects = top.at(1).toObject();
        // Looks up an object's "value" by its reference string. An unknown reference gives an
        // undefined value, which then reads as an empty object or string.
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
        // The new page-tree nodes take numbers above the largest in the file, so they clash with
        // no existing object.
        int next = top.at(0).toObject().value(QStringLiteral("maxobjectid")).toInt() + 1;
        QJsonArray nodes;
        for (int half = 0; half < 2; ++half) {
            const QString node = QStringLiteral("%1 0 R").arg(next++);
            QJsonArray part;
            // The kids are split into halves by integer division. For example, four pages give
            // indexes 0 and 1 under the first node and 2 and 3 under the second.
            for (int k = half * int(kids.size()) / 2; k < (half + 1) * int(kids.size()) / 2; ++k) {
                const QString page = kids.at(k).toString();
                QJsonObject pageDict = value(page).toObject();
                // Each page's /Parent is moved to its new node, so the parent and child links
                // agree in both directions.
                pageDict.insert(QStringLiteral("/Parent"), node);
                // A /Resources given by reference is replaced with a copy of the dictionary it
                // names. A direct dictionary reads as an empty string here and is left as it is.
                const QString resources = pageDict.value(QStringLiteral("/Resources")).toString();
                if (!resources.isEmpty())
                    pageDict.insert(QStringLiteral("/Resources"), value(resources));
                objects.insert(QStringLiteral("obj:") + page, QJsonObject{{QStringLiteral("value"), pageDict}});
                part.append(page);
            }
            // The new node's /Count is the number of pages placed under it. The root keeps its own
            // /Count because the total does not change.
            objects.insert(
                QStringLiteral("obj:") + node,
                QJsonObject{{QStringLiteral("value"), QJsonObject{{QStringLiteral("/Type"), QStringLiteral("/Pages")},
                                                                  {QStringLiteral("/Parent"), root},
                                                                  {QStringLiteral("/Kids"), part},
                                                                  {QStringLiteral("/Count"), part.size()}}}});
            nodes.append(node);
        }
        rootNode.insert(QStringLiteral("/Kids"), nodes);
        // Every changed object goes back into the map under its "obj:" key before the array and
        // the document are rebuilt.
        objects.insert(QStringLiteral("obj:") + root, QJsonObject{{QStringLiteral("value"), rootNode}});
        top.replace(1, objects);
        doc.insert(QStringLiteral("qpdf"), top);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QJsonDocument(doc).toJson(QJsonDocument::Compact));
        file.close();
        // qpdf rebuilds a PDF from the edited JSON. Success is judged only by whether the output
        // file now exists.
        run(QStringLiteral("qpdf"), {QStringLiteral("--json-input"), json, out});
        return QFile::exists(out);
    }

private slots:
    void initTestCase()
    {
        // If any of the three tools is absent, the whole class is skipped before any file is made.
        if (const QString tool = testenv::missingTool({"qpdf", "pdftotext", "pdftoppm"}); !tool.isEmpty())
            MORVELA_SKIP_MISSING(tool);
        // QPdfWriter's pages of a run with shared layers, and the plain page loop's file.
        fixture::PrescriptionRun data(9);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        data.attach(engine);
        raw_ = path(QStringLiteral("raw.pdf"));
        plain_ = path(QStringLiteral("plain.pdf"));
        // prepare runs before each of the two renders, so each file starts from a freshly prepared
        // engine.
        engine.prepare();
        {
            // Each writer lives in its own block, so it is destroyed and its file finished before
            // anything reads it.
            QPdfWriter writer(raw_);
            // Both writers use 600 dpi and zero margins, so the two files lay out the same pages.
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
        // At least two layers, so the later count of form objects checks more than one.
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
        // "json" is not a qpdf option but a marker: the test builds that shape itself with
        // directResourcesNestedTree.
        QTest::newRow("resources in the page, nested page tree") << QStringList{QStringLiteral("json")};
    }
    void everyShapeIsFinished()
    {
        QFETCH(QStringList, qpdf);
        const QString shaped = path(QStringLiteral("shaped.pdf")), out = path(QStringLiteral("finished.pdf"));
        // Any shaped.pdf left by the previous row is removed first. QFile::copy does not
        // overwrite, and the exists check below must reflect only this row.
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
        // The check passes only when qpdf reports no syntax or encoding errors and prints no
        // warning.
        QVERIFY2(check.contains(QStringLiteral("No syntax or stream encoding errors")) && !check.contains("WARNING"),
                 qPrintable(check));
        QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), out}).trimmed().toInt(), pages_);
        // The layers are form objects drawn from the pages, every stream compressed.
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // One form object per layer in the plan; for example, two layers must give exactly two
        // "/Subtype /Form".
        QCOMPARE(int(bytes.count("/Subtype /Form")), plan_.layers);
        // Each stream counts once, so the number of endstream keywords must equal the number of
        // Flate and DCT filter names.
        QCOMPARE(bytes.count("/Filter /FlateDecode") + bytes.count("/Filter /DCTDecode"), bytes.count("endstream"));
        // The extracted text must match plain_ exactly, and each page must render within 0.001 of
        // plain_ by compareRenders' measure.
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
        // qpdf encrypts a copy of raw_ with a 256-bit key and the user and owner passwords "u" and
        // "o".
        run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                     QStringLiteral("256"), QStringLiteral("--"), raw_, encrypted});
        // The refusal must carry this word in its message.
        QVERIFY(finish(encrypted, path(QStringLiteral("out.pdf")), &plan_).contains(QStringLiteral("zaszyfrowany")));

        QFile in(raw_);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        const QString cut = path(QStringLiteral("cut.pdf"));
        QFile part(cut);
        QVERIFY(part.open(QIODevice::WriteOnly));
        // Only the first half of raw_'s bytes is kept, so the end of the file, with its startxref,
        // is lost.
        part.write(whole.left(whole.size() / 2));
        part.close();
        // Any text counts. Since finish only returns refusals or open failures, a non-empty result
        // means the cut file was not finished.
        QVERIFY(!finish(cut, path(QStringLiteral("out.pdf")), &plan_).isEmpty());

        // A plan for other pages than the file has.
        LayerPlan other = plan_;
        // The plan now has one page fewer than the file.
        other.pages.pop_back();
        QVERIFY(!finish(raw_, path(QStringLiteral("out.pdf")), &other).isEmpty());
    }

    // Every number the pass takes from the file is checked before it is used: each file
    // holds one that is out of range (or a fraction where a count or an offset is due) and is
    // refused as a shape the pass does not know, never read past or converted unchecked.
    void malformedNumbersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("refused");
        // The one-page file holds the catalog as object 1, pages as 2, the page as 3 and its
        // content as 4. The content draws a line inside an 80 by 40 box.
        const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>",
                         pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        const auto page = [](const QByteArray &box, const QByteArray &resources) -> QByteArray {
            return "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources << " + resources
                   + " >> >>";
        };
        const QByteArray content = streamObject("", "0 0 m 80 40 l S");
        const QByteArray sound = makePdf({catalog, pages, page("[0 0 80 40]", ""), content});
        // Replaces object 4, the content stream. It can also append an object 5, which a "/Length
        // 5 0 R" refers to.
        const auto withContent = [&](const QByteArray &stream, const QByteArray &extra = {}) {
            QList<QByteArray> objects{catalog, pages, page("[0 0 80 40]", ""), stream};
            if (!extra.isEmpty())
                objects << extra;
            return makePdf(objects);
        };
        // Adds a Type0 font as object 5, and its descendant CID font as object 6, which carries
        // the /DW and /W keys under test.
        const auto withWidths = [&](const QByteArray &cidKeys) {
            return makePdf({catalog, pages, page("[0 0 80 40]", "/Font << /F1 5 0 R >>"), content,
                            "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                            "/DescendantFonts [6 0 R] >>",
                            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F " + cidKeys + " >>"});
        };
        // The page in an object stream, its content (object 3) at an offset of its own.
        const QList<QByteArray> direct{catalog, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", content};
        // Packed as object 4, the page refers to content object 3 and has no /Resources.
        const QList<QByteArray> packed{"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 80 40] /Contents 3 0 R >>"};

        QTest::newRow("sound: cross-reference table") << sound << false;
        // /W appears in both forms: glyphs 1 and 2 take 500 and 600.4, and glyphs 10 through 20
        // take 700. A fractional width is accepted.
        QTest::newRow("sound: glyph widths") << withWidths("/DW 1000 /W [1 [500 600.4] 10 20 700]") << false;
        QTest::newRow("sound: cross-reference and object streams") << makeXrefStreamPdf(direct, packed) << false;

        QByteArray section = sound;
        // The section start becomes the largest qint64 value, so start plus count goes past it.
        section.replace("xref\n0 5", "xref\n9223372036854775807 5");
        QTest::newRow("xref section start + count past the largest number") << section << true;
        QByteArray generation = sound;
        // Every entry's generation gets eleven digits, which also stretches each row beyond 20
        // bytes.
        generation.replace(" 00000 n", " 99999999999 n");
        QTest::newRow("xref generation beyond five digits") << generation << true;
        // /Prev and /XRefStm are added to the trailer as offsets far beyond any integer type.
        QTest::newRow("/Prev 1e300") << makePdf({catalog, pages, page("[0 0 80 40]", ""), content}, "/Prev 1e300")
                                     << true;
        QTest::newRow("/XRefStm 1e300") << makePdf({catalog, pages, page("[0 0 80 40]", ""), content}, "/XRefStm 1e300")
                                        << true;
        // /Info names object 99, while the table only reaches object 4.
        QTest::newRow("/Info past the last object")
            << makePdf({catalog, pages, page("[0 0 80 40]", ""), content}, "/Info 99 0 R") << true;
        QTest::newRow("/Length 1e300") << withContent("<< /Length 1e300 >>\nstream\n0 0 m S\nendstream") << true;
        QTest::newRow("/Length negative") << withContent("<< /Length -1 >>\nstream\n0 0 m S\nendstream") << true;
        QTest::newRow("/Length a fraction") << withContent("<< /Length 3.5 >>\nstream\n0 0 m S\nendstream") << true;
        // The length lives in object 5 as 1e300, so the check must also apply to a value reached
        // through a reference.
        QTest::newRow("/Length 1e300 in an object of its own")
            << withContent("<< /Length 5 0 R >>\nstream\n0 0 m S\nendstream", "1e300") << true;
        QTest::newRow("/MediaBox 1e300") << makePdf({catalog, pages, page("[0 0 1e300 40]", ""), content}) << true;
        QTest::newRow("/DW 1e300") << withWidths("/DW 1e300 /W [1 [500]]") << true;
        // 70000 is above 65535, the largest glyph id that two bytes hold.
        QTest::newRow("/W glyph beyond two bytes") << withWidths("/W [70000 [500]]") << true;
        QTest::newRow("/W glyph 1e300") << withWidths("/W [1e300 [500]]") << true;
        // Two widths starting at glyph 65535 would reach glyph 65536.
        QTest::newRow("/W widths past the last glyph") << withWidths("/W [65535 [500 500]]") << true;
        QTest::newRow("/W range up to 1e300") << withWidths("/W [0 1e300 500]") << true;
        QTest::newRow("/W width 1e300") << withWidths("/W [1 [1e300]]") << true;

        // /W [1e300 4 2] asks for a field width no size can hold, and /W [1 -4 2] for a negative
        // one.
        QTest::newRow("xref stream /W 1e300") << makeXrefStreamPdf(direct, packed, "/W [1e300 4 2]") << true;
        QTest::newRow("xref stream /W negative") << makeXrefStreamPdf(direct, packed, "/W [1 -4 2]") << true;
        QTest::newRow("xref stream /Size 1e300") << makeXrefStreamPdf(direct, packed, "/Size 1e300") << true;
        QTest::newRow("xref stream /Index 1e300") << makeXrefStreamPdf(direct, packed, "/Index [0 1e300]") << true;
        QTest::newRow("xref stream /Prev 1e300") << makeXrefStreamPdf(direct, packed, "/Prev 1e300") << true;
        // /N and /First are given ahead of the computed ones, so the reader takes these.
        QTest::newRow("object stream /N 1e300") << makeXrefStreamPdf(direct, packed, {}, "/N 1e300") << true;
        QTest::newRow("object stream /First 1e300") << makeXrefStreamPdf(direct, packed, {}, "/First 1e300") << true;
        QTest::newRow("object stream /First negative") << makeXrefStreamPdf(direct, packed, {}, "/First -1") << true;
        // Just before the bytes of the stream's data, where a reader going there would land.
        QTest::newRow("object stream offset before its data")
            << makeXrefStreamPdf(direct, packed, {}, {}, "4 -29 ") << true;
    }
    void malformedNumbersAreRefused()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, refused);
        const QString result = outcome(pdf, dir_.path());
        // A sound row must finish with no error at all. A broken row must be refused with
        // PdfShapeError, not fail in some other way.
        if (refused)
            QVERIFY2(result.startsWith(QStringLiteral("refused: ")), qPrintable(result));
        else
            QVERIFY2(result.isEmpty(), qPrintable(result));
    }

    // Pictures keep what QPdfWriter wrote: its JPEG the same bytes (no second lossy pass), a
    // picture it stored losslessly the same lossless data; neither grows.
    void picturesKeepTheirEncoding_data()
    {
        QTest::addColumn<QByteArray>("format"); // of the logo's file
        QTest::addColumn<bool>("lossless");     // drawn with QPainter::LosslessImageRendering
        QTest::addColumn<QByteArray>("filter"); // as QPdfWriter stores it
        QTest::newRow("JPEG logo") << QByteArray("JPEG") << false << QByteArray("DCTDecode");
        // A PNG logo drawn without lossless rendering is expected to be stored as DCTDecode, the
        // same as a JPEG one.
        QTest::newRow("PNG logo") << QByteArray("PNG") << false << QByteArray("DCTDecode");
        QTest::newRow("PNG logo, drawn lossless") << QByteArray("PNG") << true << QByteArray("FlateDecode");
    }
    void picturesKeepTheirEncoding()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, lossless);
        QFETCH(QByteArray, filter);
        QImage drawn(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                drawn.setPixel(x, y, qRgb(x * 255 / 160, y * 255 / 120, (x * y) % 256));
        QByteArray file;
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && drawn.save(&buffer, format.constData()));
        // The picture is decoded back from the saved bytes, so the JPEG row hands QPdfWriter a
        // picture that has already been through JPEG.
        const QImage logo = QImage::fromData(file, format.constData());
        QVERIFY(!logo.isNull());
        const QString in = path(QStringLiteral("logo.pdf")), out = path(QStringLiteral("logo-out.pdf"));
        {
            QPdfWriter writer(in);
            writer.setResolution(600);
            QPainter painter(&writer);
            painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
            // One picture and one line of text are drawn, so the page holds a single image plus a
            // font.
            painter.drawImage(QRectF(300, 300, 1600, 1200), logo);
            painter.drawText(QPointF(300, 2000), QStringLiteral("Przychodnia"));
        }
        // No plan is passed, so the file is finished without layers.
        const QString error = finish(in, out, nullptr);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        std::map<int, QByteArray> written, finished;
        const std::map<int, PdfObject> before = picturesIn(in, &written), after = picturesIn(out, &finished);
        // Exactly one picture, masks excluded, must be present both before and after the pass.
        QCOMPARE(before.size(), size_t(1));
        QCOMPARE(after.size(), size_t(1));
        const auto &[num, picture] = *before.begin();
        QVERIFY(picture.get("Filter").isName(filter));
        // The picture keeps its object number, which is how the two maps are matched.
        QVERIFY(after.count(num));
        QVERIFY(after.at(num).get("Filter").isName(filter));
        // The sizes are compared first, so a mismatch reports both sizes before the bytes are
        // compared.
        QCOMPARE(finished.at(num).size(), written.at(num).size());
        QVERIFY(finished.at(num) == written.at(num));
    }

    // Deflated pictures whose rows carry PNG predictor bytes, or the TIFF predictor, are
    // written as they are, and a picture stored plain is deflated: each keeps its pixels
    // exactly. 16 x 16 pixels: the top half red on the left and blue on the right, the
    // bottom half green.
    void picturesWithPredictors_data()
    {
        QTest::addColumn<QByteArray>("parms");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("deflated"); // as stored
        std::vector<QByteArray> rows;
        // Each row is 48 bytes: 16 pixels of three colour bytes each.
        for (int y = 0; y < 16; ++y) {
            QByteArray row;
            for (int x = 0; x < 16; ++x)
                row += y >= 8 ? QByteArray::fromHex("00ff00") : QByteArray::fromHex(x < 8 ? "ff0000" : "0000ff");
            rows.push_back(row);
        }
        QByteArray plain, png, tiff;
        for (size_t y = 0; y < rows.size(); ++y) {
            const QByteArray &row = rows[y];
            // For the first row, "above" is all zeros, which is how both predictors treat the row
            // before the first.
            const QByteArray above = y ? rows[y - 1] : QByteArray(row.size(), '\0');
            // The filter type cycles with the row: rows 0, 5, 10 and 15 use none, rows 1, 6 and 11
            // use Sub, and so on.
            const int type = int(y % 5); // none, Sub, Up, Average, Paeth
            png += char(type);
            for (int i = 0; i < row.size(); ++i) {
                // left is the same channel one pixel back, three bytes for RGB. corner is that
                // byte in the row above. Both are 0 for the first pixel.
                const int left = i >= 3 ? uchar(row[i - 3]) : 0, up = uchar(above[i]),
                          corner = i >= 3 ? uchar(above[i - 3]) : 0;
                // Paeth picks whichever of left, up and corner is nearest to left + up - corner,
                // with ties going to left and then to up.
                const int p = left + up - corner, pa = qAbs(p - left), pb = qAbs(p - up), pc = qAbs(p - corner);
                const int predicted[] = {0, left, up, (left + up) / 2,
                                         pa <= pb && pa <= pc ? left
                                         : pb <= pc           ? up
                                                              : corner};
                // Each byte is stored as its difference from the prediction, wrapped to eight
                // bits. For example, a red 255 after a red 255 on the left is stored as 0 under
                // Sub.
                png += char(uchar(row[i]) - predicted[type]);
                // The TIFF predictor 2 is Sub applied to every row, with no type byte in front.
                tiff += char(uchar(row[i]) - left);
            }
            plain += row;
        }
        // The "plain" row is stored with no filter; the "none" row is deflated but uses no
        // predictor.
        QTest::newRow("plain") << QByteArray() << plain << false;
        QTest::newRow("none") << QByteArray() << deflated(plain) << true;
        // /Predictor 15 lets each row carry its own PNG type byte. /Colors 3 and /Columns 16 give
        // rows of 48 bytes plus that byte.
        QTest::newRow("PNG") << QByteArray("/DecodeParms << /Predictor 15 /Colors 3 /Columns 16 >>") << deflated(png)
                             << true;
        QTest::newRow("TIFF") << QByteArray("/DecodeParms << /Predictor 2 /Colors 3 /Columns 16 >>") << deflated(tiff)
                              << true;
    }
    void picturesWithPredictors()
    {
        QFETCH(QByteArray, parms);
        QFETCH(QByteArray, data);
        QFETCH(bool, deflated);
        // Object 4 is the image, and object 5 is the content that draws it over the whole 80 by 40
        // page.
        const QByteArray pdf = makePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Contents 5 0 R /Resources << /XObject << /Im1 4 0 R >> >> /MediaBox [0 0 80 40] /Parent 2 0 R "
            "/Type /Page >>",
            streamObject("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 "
                             + (deflated ? QByteArray("/Filter /FlateDecode ") : QByteArray()) + parms,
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
        // The input holds no DCT, so finding none in the output shows the pass did not turn the
        // picture into JPEG.
        QCOMPARE(file.readAll().contains("/DCTDecode"), false);
        file.close();
        QFile finished(out);
        QVERIFY(finished.open(QIODevice::ReadOnly));
        QVERIFY(!finished.readAll().contains("/DCTDecode"));
        finished.close();
        std::map<int, QByteArray> written;
        const std::map<int, PdfObject> pictures = picturesIn(out, &written);
        QCOMPARE(pictures.size(), size_t(1));
        QVERIFY(pictures.begin()->second.get("Filter").isName("FlateDecode"));
        // Deflated rows must come out byte for byte as stored. The plain row is checked only by
        // its filter and its pixels.
        if (deflated)
            QVERIFY(written.begin()->second == data);
        // The render is at 72 dpi, one pixel per point, so the image must be 80 by 40.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), out, out});
        const QImage image(out + QStringLiteral(".png"));
        QCOMPARE(image.size(), QSize(80, 40));
        // A pixel counts as the wanted colour when each channel is within 1 of it.
        const auto near = [&](int x, int y, QColor want) {
            const QColor got = image.pixelColor(x, y);
            return qAbs(got.red() - want.red()) < 2 && qAbs(got.green() - want.green()) < 2
                   && qAbs(got.blue() - want.blue()) < 2;
        };
        // Top left is red and top right blue; both bottom corners are green.
        QVERIFY(near(5, 5, Qt::red));
        QVERIFY(near(75, 5, Qt::blue));
        QVERIFY(near(5, 35, Qt::green));
        QVERIFY(near(75, 35, Qt::green));
    }
};

QTEST_MAIN(TestReportPdfShapes)
#include "tst_report_pdf_shapes.moc"
