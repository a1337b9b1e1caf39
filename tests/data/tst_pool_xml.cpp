// Reading XML pool files into the range table: which elements make a range, in what
// order, what the attributes become, and what a broken file or count leaves behind.
#include "data/PoolXml.h"
#include "dataset/MemTable.h"

#include <QTemporaryDir>
#include <QStringEncoder>
#include <QTest>

using poolxml::RawRange;

namespace {

// Both are 22 characters long, so they fit the 30-character fields unchanged. tableFromFile writes
// them as the first and last of one range.
const QString kNum1 = QStringLiteral("0107123456789000009899");
const QString kNum2 = QStringLiteral("0107123456789000010291");

// A range table with the fields the program gives it at start.
void defineFields(dataset::MemTable &vt)
{
    // loadPoolFile looks these fields up by name, so names and types must match. The size 30 is
    // what cuts the 31-character value in tableFromFile.
    vt.fieldDefs().add(QStringLiteral("Początkowy"), dataset::FieldType::String, 30, false);
    vt.fieldDefs().add(QStringLiteral("Końcowy"), dataset::FieldType::String, 30, false);
    vt.fieldDefs().add(QStringLiteral("Ilość"), dataset::FieldType::Integer, 0, false);
}

// Rows as "first|last|count", a NULL last shown as "<null>".
QStringList rows(dataset::MemTable &vt)
{
    QStringList out;
    // Walking from first to eof moves the current record. Checks of recNo must come before calling
    // rows.
    for (vt.first(); !vt.eof(); vt.next()) {
        const auto &last = vt.fieldByName(QStringLiteral("Końcowy"));
        // Końcowy is NULL when the element had no nr_recepty_do. "<null>" keeps that apart from an
        // empty value.
        out << vt.fieldByName(QStringLiteral("Początkowy")).asString() + u'|' +
                   (last.isNull() ? QStringLiteral("<null>") : last.asString()) + u'|' +
                   vt.fieldByName(QStringLiteral("Ilość")).asString();
    }
    return out;
}

} // namespace

class TestPoolXml : public QObject {
    Q_OBJECT

private slots:
    void ranges_data();
    void ranges();
    void countConversion_data();
    void countConversion();
    void brokenDocumentsRaise_data();
    void brokenDocumentsRaise();
    void unreasonableShapesRefused_data();
    void unreasonableShapesRefused();
    void equalsSignsOutsideTagsDoNotCount();
    void tableFromFile();
    void badCountKeepsEarlierRows();
    void unreadableFileLeavesTableEmpty();
    void deepNestingIsRead();
    void largePoolFileImports();
    void tooLargeFileRefusedUnread();
};

void TestPoolXml::ranges_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected"); // first|last|count, raw

    // The leading blank lets this attribute set follow an element name directly in the rows below.
    const QByteArray a = R"( nr_recepty_od="A" nr_recepty_do="B" liczba_recept="5")";
    // The element without nr_recepty_od gives no range but does not stop its later siblings from
    // being read.
    QTest::newRow("three under the root, fourth without od")
        << QByteArray("<?xml version=\"1.0\"?><r><bloczki nr_recepty_od=\"1\" nr_recepty_do=\"2\" liczba_recept=\"1\"/>"
                      "<bloczki nr_recepty_od=\"3\" nr_recepty_do=\"4\" liczba_recept=\"2\"/>"
                      "<bloczki nr_recepty_do=\"9\" liczba_recept=\"9\"/>"
                      "<bloczki nr_recepty_od=\"5\" nr_recepty_do=\"6\" liczba_recept=\"3\"/></r>")
        << QStringList{"1|2|1", "3|4|2", "5|6|3"};
    QTest::newRow("document element is a range") << ("<bloczki" + a + "/>") << QStringList{"A|B|5"};
    // Ranges come in document order. A range element's own descendants are searched too and come
    // after it, before its following siblings.
    QTest::newRow("nested: outer first")
        << QByteArray("<x><bloczki nr_recepty_od=\"O\" liczba_recept=\"1\"><y><bloczki nr_recepty_od=\"I\" liczba_recept=\"2\"/></y></bloczki>"
                      "<bloczki nr_recepty_od=\"N\" liczba_recept=\"3\"/></x>")
        << QStringList{"O|<null>|1", "I|<null>|2", "N|<null>|3"};
    // Names match case-sensitively, but elements that fail the match are still walked into, so the
    // lower-case range inside them is found.
    QTest::newRow("other letter case: no row, children searched")
        << ("<r><Bloczki" + a + "><BLOCZKI" + a + "/><bloczki nr_recepty_od=\"C\" liczba_recept=\"7\"/></Bloczki></r>")
        << QStringList{"C|<null>|7"};
    // Matching is on the local name, so a declared prefix or a default namespace still makes a
    // range.
    QTest::newRow("prefixed element counts")
        << ("<r xmlns:n=\"urn:nfz\"><n:bloczki" + a + "/></r>") << QStringList{"A|B|5"};
    QTest::newRow("default namespace counts")
        << ("<r xmlns=\"urn:nfz\"><bloczki" + a + "/></r>") << QStringList{"A|B|5"};
    // Attributes match on their full name. n:nr_recepty_od is not nr_recepty_od, so the range
    // lacks its start and is dropped.
    QTest::newRow("prefixed attribute is not the plain one")
        << QByteArray("<r xmlns:n=\"urn:nfz\"><bloczki n:nr_recepty_od=\"X\" liczba_recept=\"1\"/></r>") << QStringList{};
    // Only elements named exactly bloczki count: comments, text, processing instructions and the
    // name bloczkix do not. Text inside a range element is ignored.
    QTest::newRow("other names and texts ignored")
        << ("<r><!-- bloczki --><bloczkix" + a + "/><p>bloczki</p><?bloczki x?><bloczki" + a + ">tekst</bloczki></r>")
        << QStringList{"A|B|5"};
    // parseRanges returns attribute text as written. An empty nr_recepty_do stays empty, not NULL,
    // and only rangeCount trims " 25 ".
    QTest::newRow("values untrimmed, empty last kept empty")
        << QByteArray("<r><bloczki nr_recepty_od=\"  0107 \" nr_recepty_do=\"\" liczba_recept=\" 25 \"/></r>")
        << QStringList{"  0107 ||25"};
    // A well-formed document with no range gives an empty list, not an error.
    QTest::newRow("no range at all") << QByteArray("<numery/>") << QStringList{};
    const QString u16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><ż><bloczki nr_recepty_od=\"Ł\" liczba_recept=\"1\"/></ż>");
    // The FF FE byte-order mark and the encoding declaration let the parser decode the non-ASCII
    // names and values.
    QTest::newRow("utf-16 document")
        << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u16.utf16()), u16.size() * 2)
        << QStringList{"Ł|<null>|1"};
}

void TestPoolXml::ranges()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);
    QStringList got;
    // parseRanges leaves counts as text. They are converted here, one range at a time.
    for (const RawRange &r : poolxml::parseRanges(xml))
        got << r.first + u'|' + (r.last.isNull() ? QStringLiteral("<null>") : r.last) + u'|' +
                   QString::number(poolxml::rangeCount(r.count));
    QCOMPARE(got, expected);
}

void TestPoolXml::countConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "25" << true << 25;
    // \x01 is trimmed along with the blanks, so every control character around the number is cut
    // off, not only whitespace.
    QTest::newRow("blanks and controls around") << " \t\n25\x01 " << true << 25;
    QTest::newRow("signed") << "-7" << true << -7;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // One above the largest 32-bit signed int, so it is refused rather than wrapped.
    QTest::newRow("above 32 bits") << "2147483648" << false << 0;
    QTest::newRow("followed by a word") << "25 sztuk" << false << 0;
    QTest::newRow("blank inside") << "2 5" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    // A null string raises just like an empty one.
    QTest::newRow("missing") << QString() << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    // Only decimal is read, so a 0x prefix makes the text invalid.
    QTest::newRow("hex") << "0x19" << false << 0;
}

void TestPoolXml::countConversion()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    if (ok) {
        QCOMPARE(poolxml::rangeCount(text), value);
    } else {
        QVERIFY_THROWS_EXCEPTION(core::ConvertError, poolxml::rangeCount(text));
    }
}

void TestPoolXml::brokenDocumentsRaise_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Unlike a document without ranges, a file with no root element raises instead of giving an
    // empty list.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not closed") << QByteArray("<r><bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"/>");
    // An error after a range still raises, so no partial list of ranges comes back.
    QTest::newRow("range after the error") << QByteArray("<r><a></b><bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"/></r>");
    // A prefix counts only when declared; an undeclared one is a broken document.
    QTest::newRow("undeclared prefix") << QByteArray("<r><n:bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"/></r>");
    QTest::newRow("two roots") << QByteArray("<r/><r/>");
    QTest::newRow("not xml") << QByteArray("nr_recepty_od;nr_recepty_do\n1;2\n");
    // Each entity repeats the one before ten times. &f; would expand to 10 × 10^5 = 1,000,000
    // characters, and the parser must raise rather than build that.
    QTest::newRow("entity flood")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                      "<r><bloczki nr_recepty_od=\"&f;\" liczba_recept=\"1\"/></r>");
}

void TestPoolXml::brokenDocumentsRaise()
{
    QFETCH(QByteArray, xml);
    QVERIFY_THROWS_EXCEPTION(poolxml::PoolXmlError, poolxml::parseRanges(xml));
}

namespace {
// One range element with `extra` attributes besides its three.
QByteArray manyAttributes(int extra)
{
    QByteArray xml =
        "<?xml version=\"1.0\"?>\n<r>\n<bloczki nr_recepty_od=\"1\" nr_recepty_do=\"2\" liczba_recept=\"2\"";
    // Extra attributes are named a0, a1, … each with the value "x", so no name repeats.
    for (int i = 0; i < extra; ++i)
        xml += " a" + QByteArray::number(i) + "=\"x\"";
    return xml + "/>\n</r>\n";
}
} // namespace

// No pool file has an element with a great many attributes: such a file is a damaged one,
// told where, before the XML reader spends minutes on it.
void TestPoolXml::unreasonableShapesRefused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    const QString tooMany =
        QStringLiteral("Plik XML jest uszkodzony (wiersz 3, kolumna 1): element ma więcej niż 64 atrybutów");
    QTest::newRow("200,000 attributes") << manyAttributes(200000) << tooMany;
    // 62 extra plus the 3 range attributes makes 65, one over the limit of 64.
    QTest::newRow("65 attributes") << manyAttributes(62) << tooMany;
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("65 attributes, UTF-16") << QByteArray(utf16(
        QString::fromUtf8(manyAttributes(62)).replace(QStringLiteral("?>"), QStringLiteral(" encoding=\"UTF-16\"?>"))))
                                           << tooMany;
}

void TestPoolXml::unreasonableShapesRefused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    // If nothing is thrown, error stays empty and the startsWith check fails, printing the empty
    // message.
    QString error;
    try {
        poolxml::parseRanges(xml);
    } catch (const poolxml::PoolXmlError &e) {
        error = e.message();
    }
    // startsWith lets the message go on after the position and the limit.
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestPoolXml::equalsSignsOutsideTagsDoNotCount()
{
    // 64 attributes is still a file; '=' in values, comments, CDATA, instructions and the
    // document type are no attributes.
    QCOMPARE(poolxml::parseRanges(manyAttributes(61)).size(), size_t(1));
    const QByteArray eq(500, '=');
    // The single-quoted count also holds '>', so a '>' inside a quoted value must not end the tag.
    // The count is never converted here, so its text does not matter.
    const QByteArray xml = "<?xml version=\"1.0\"?><?pi " + eq + "?><!DOCTYPE r [<!ENTITY e \"" + eq + "\">]><!--" + eq
                           + "--><r><![CDATA[" + eq + "]]><bloczki nr_recepty_od=\"" + eq + "\" liczba_recept='" + eq
                           + ">'/></r>";
    const std::vector<poolxml::RawRange> ranges = poolxml::parseRanges(xml);
    QCOMPARE(ranges.size(), size_t(1));
    // The 500 '=' signs come back unchanged as the range's first number.
    QCOMPARE(ranges[0].first, QString::fromLatin1(eq));
}

void TestPoolXml::tableFromFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pula.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // %1 and %2 take kNum1 and kNum2. The second range has a 31-character start and no end.
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<numery_recept><lekarz>"
                           "<bloczki nr_recepty_od=\"%1\" nr_recepty_do=\"%2\" liczba_recept=\"5\"/>"
                           "<bloczki nr_recepty_od=\"0107123456789000020099123456789\" liczba_recept=\"100\"/>"
                           "</lekarz></numery_recept>")
                .arg(kNum1, kNum2)
                .toUtf8());
    f.close();

    dataset::MemTable vt(QStringLiteral("VT"));
    defineFields(vt);
    // Whatever an earlier import left is dropped.
    vt.open();
    vt.append();
    vt.fieldByName(QStringLiteral("Początkowy")).setValue(QStringLiteral("stary"));
    vt.post();

    // The row "stary" written before is gone, and only the file's two ranges are left.
    poolxml::loadPoolFile(vt, path);
    QVERIFY(vt.active());
    QCOMPARE(vt.state(), dataset::State::Browse);
    // The last row added stays current; the 31-character value is cut to 30.
    QCOMPARE(vt.recNo(), 1);
    // The second start keeps its first 30 characters. The missing end stays NULL.
    QCOMPARE(rows(vt), (QStringList{kNum1 + QStringLiteral("|") + kNum2 + QStringLiteral("|5"), "010712345678900002009912345678|<null>|100"}));
}

void TestPoolXml::badCountKeepsEarlierRows()
{
    dataset::MemTable vt(QStringLiteral("VT"));
    defineFields(vt);
    vt.open();
    // parsing does not convert counts, so the bad count only shows when rows are appended.
    const auto ranges = poolxml::parseRanges("<r><bloczki nr_recepty_od=\"1\" liczba_recept=\"3\"/>"
                                             "<bloczki nr_recepty_od=\"2\" liczba_recept=\"25 sztuk\"/>"
                                             "<bloczki nr_recepty_od=\"3\" liczba_recept=\"4\"/></r>");
    // appendRanges converts as it appends. The second range raises, the first row stays and the
    // third is never added.
    QVERIFY_THROWS_EXCEPTION(core::ConvertError, poolxml::appendRanges(vt, ranges));
    // No half-made row is left open after the error: the table is back in Browse.
    QCOMPARE(vt.state(), dataset::State::Browse);
    QCOMPARE(rows(vt), QStringList{"1|<null>|3"});
}

void TestPoolXml::unreadableFileLeavesTableEmpty()
{
    QTemporaryDir dir;
    dataset::MemTable vt(QStringLiteral("VT"));
    defineFields(vt);
    vt.open();
    vt.append();
    vt.fieldByName(QStringLiteral("Ilość")).setValue(1);
    vt.post();

    // A missing file raises, yet the row added before is removed, so the table is emptied before
    // the file is read.
    QVERIFY_THROWS_EXCEPTION(poolxml::PoolXmlError, poolxml::loadPoolFile(vt, dir.filePath(QStringLiteral("brak.xml"))));
    QVERIFY(vt.active());
    QCOMPARE(vt.recordCount(), 0);

    const QString broken = dir.filePath(QStringLiteral("zly.xml"));
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<r><bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"/>");
    f.close();
    try {
        poolxml::loadPoolFile(vt, broken);
        QFAIL("a document that is not closed must not load");
    } catch (const poolxml::PoolXmlError &e) {
        // The message gives the line of the error.
        QVERIFY2(e.message().contains(QStringLiteral("wiersz 1")), qPrintable(e.message()));
    }
    // A parse error also leaves the emptied table with no rows.
    QCOMPARE(vt.recordCount(), 0);
}

void TestPoolXml::deepNestingIsRead()
{
    // The walk holds no stack of its own per level: a very deep document is read, not refused
    // with a crash.
    const int depth = 100000;
    QByteArray xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    xml += "<bloczki nr_recepty_od=\"D\" liczba_recept=\"1\"/>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    const auto ranges = poolxml::parseRanges(xml);
    QCOMPARE(ranges.size(), size_t(1));
    QCOMPARE(ranges.front().first, QStringLiteral("D"));
}

// A large pool, 200,000 ranges in 21.8 MB, is a file like any other: all its ranges are read.
void TestPoolXml::largePoolFileImports()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("duza_pula.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const int count = 200000;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<numery_recept>\n";
    for (int i = 0; i < count; ++i) {
        // i*5 padded to nine digits. Range 0 starts at 0107123456789000000000, and range 199,999
        // ends at 199,999*5+4 = 999,999, giving 0107123456789000999999.
        const QByteArray from = "0107123456789" + QByteArray::number(i * 5).rightJustified(9, '0');
        const QByteArray to = "0107123456789" + QByteArray::number(i * 5 + 4).rightJustified(9, '0');
        xml += "    <bloczki nr_recepty_od=\"" + from + "\" nr_recepty_do=\"" + to + "\" liczba_recept=\"5\"/>\n";
    }
    xml += "</numery_recept>\n";
    // 20 << 20 is 20 MB, so the file really exceeds that size.
    QVERIFY(xml.size() > (20 << 20));
    f.write(xml);
    f.close();

    dataset::MemTable vt(QStringLiteral("VT"));
    defineFields(vt);
    poolxml::loadPoolFile(vt, path);
    // Each of the 200,000 ranges becomes one row.
    QCOMPARE(vt.recordCount(), count);
    QCOMPARE(vt.state(), dataset::State::Browse);
    vt.first();
    QCOMPARE(vt.fieldByName(QStringLiteral("Początkowy")).asString(), QStringLiteral("0107123456789000000000"));
    vt.last();
    QCOMPARE(vt.fieldByName(QStringLiteral("Końcowy")).asString(), QStringLiteral("0107123456789000999999"));
}

// A file too large to read is refused as such, before it is read (a sparse file here).
void TestPoolXml::tooLargeFileRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ogromny.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 256 << 20 plus 1 is one byte over 256 MB. resize sets the length without writing data.
    QVERIFY(f.resize((qint64(256) << 20) + 1));
    f.close();
    dataset::MemTable vt(QStringLiteral("VT"));
    defineFields(vt);
    QString error;
    try {
        poolxml::loadPoolFile(vt, path);
    } catch (const poolxml::PoolXmlError &e) {
        error = e.message();
    }
    // The exact text is checked, so the refusal comes from the size alone, before any parse error
    // could appear.
    QCOMPARE(error,
             QStringLiteral("Plik XML jest za duży: ma ponad 256 MB, a program wczytuje pliki pul recept do 256 MB"));
    // Even a refused file leaves the table open and empty.
    QVERIFY(vt.active());
    QCOMPARE(vt.recordCount(), 0);
}

QTEST_GUILESS_MAIN(TestPoolXml)
#include "tst_pool_xml.moc"
