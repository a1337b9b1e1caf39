// The RTF reader and writer of the formatted blocks: round trips, documents written by
// other programs, plain text, and damaged input.
#include "rtf/Rtf.h"

#include "TestEnv.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

namespace {

// Everything a block shows, as Qt itself resolves it against the document's default
// font: "<alignment>|[family size flags colour]text|..." per paragraph, adjacent runs
// of equal look merged; an empty paragraph shows the format of its paragraph mark.
QString describe(const QTextDocument &doc, const QTextCharFormat &f)
{
    // Properties the format leaves unset take the document default font's values, so a run that
    // never set a family or size still shows a real family and size rather than an empty one.
    const QFont font = f.font().resolve(doc.defaultFont());
    QString s = font.family() + QLatin1Char(' ') + QString::number(font.pointSizeF());
    if (font.bold())
        s += QLatin1String(" b");
    if (font.italic())
        s += QLatin1String(" i");
    if (font.underline())
        s += QLatin1String(" u");
    // Colour is added only when a foreground brush is set with a real style, so an automatic
    // colour adds nothing; that is why x after \cf1 shows #ff0000 but y after \cf0 shows no
    // colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        s += QLatin1Char(' ') + f.foreground().color().name();
    return s;
}

// Produces one line per block, joined by newlines, and every comparison in this file is written in
// its notation; for example, a centred block with one Tahoma 8 run dumps as "C|[Tahoma 8]Łódź".
QString dump(const QTextDocument &doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A block without its own alignment property falls back to the document's default text
        // option, so the letter reflects what Qt would lay out.
        const Qt::Alignment a = b.blockFormat().hasProperty(QTextFormat::BlockAlignment)
            ? b.blockFormat().alignment()
            : doc.defaultTextOption().alignment();
        // The order matters: HCenter is tested first, then Right, then Justify. AlignLeft, or no
        // horizontal flag at all, gives "L".
        QString line = (a & Qt::AlignHCenter) ? QStringLiteral("C")
            : (a & Qt::AlignRight)            ? QStringLiteral("R")
            : (a & Qt::AlignJustify)          ? QStringLiteral("J")
                                              : QStringLiteral("L");
        // Starts empty so the first fragment always opens a bracket, since describe never returns
        // an empty string.
        QString lastLook;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QString look = describe(doc, frag.charFormat());
            // Adjacent fragments that describe alike are merged into one run, so the dump does not
            // depend on how Qt happens to split fragments.
            if (look != lastLook)
                line += QLatin1String("|[") + look + QLatin1Char(']');
            line += frag.text();
            lastLook = look;
        }
        // A block of length 1 holds only its paragraph mark and has no fragments, so the block's
        // char format is shown in braces instead; an empty bold paragraph gives "L|{Arial 12 b}".
        if (b.length() <= 1)
            line += QLatin1String("|{") + describe(doc, b.charFormat()) + QLatin1Char('}');
        blocks << line;
    }
    return blocks.join(QLatin1Char('\n'));
}

// Reads into a fresh document on each call, so nothing from an earlier read can appear in the
// dump.
QString readDump(const QByteArray &rtf)
{
    QTextDocument doc;
    rtf::readRtf(rtf, &doc);
    return dump(doc);
}

// Seven characters in the first literal, U+0090, then three more make eleven; the round-trip test
// checks that the control character survives.
QString elevenSpecials()
{
    return QStringLiteral("©ª™•”<>") + QChar(0x0090) + QStringLiteral("£$@");
}

// A block using every attribute, each alignment, Polish letters, the special characters
// of the text tools and the characters RTF itself treats specially.
void buildRichBlock(QTextDocument &doc)
{
    // The block defaults are applied before the cursor writes anything; a new block shows them as
    // a centred Tahoma 8 paragraph.
    rtf::setupBlockDocument(&doc);
    QTextCursor c(&doc);
    // Each run starts from defaultCharFormat and applies only its own change, so a run differs
    // from the defaults in exactly what its lambda sets.
    auto run = [&](const QString &text, auto change) {
        QTextCharFormat f = rtf::defaultCharFormat();
        change(f);
        c.insertText(text, f);
    };
    auto none = [](QTextCharFormat &) {};
    // insertBlock gives this alignment to the block it starts, with the default char format as
    // that block's mark format.
    auto para = [&](Qt::Alignment a) {
        QTextBlockFormat bf;
        bf.setAlignment(a);
        c.insertBlock(bf, rtf::defaultCharFormat());
    };
    run(QStringLiteral("Zwykły "), none);
    run(QStringLiteral("pogrubiony"), [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    run(QStringLiteral(" kursywa"), [](QTextCharFormat &f) { f.setFontItalic(true); });
    run(QStringLiteral(" podkreślony"), [](QTextCharFormat &f) { f.setFontUnderline(true); });
    run(QStringLiteral(" Arial 14"), [](QTextCharFormat &f) {
        f.setFontFamilies({QStringLiteral("Arial")});
        f.setFontPointSize(14);
    });
    run(QStringLiteral(" czerwony"), [](QTextCharFormat &f) { f.setForeground(QColor(Qt::red)); });
    run(QStringLiteral(" wszystko"), [](QTextCharFormat &f) {
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setFontUnderline(true);
        f.setFontFamilies({QStringLiteral("Courier New")});
        f.setFontPointSize(10.5);
        f.setForeground(QColor(0x12, 0x34, 0x56));
    });
    // The blocks come out as default, left, right, centre, left and right, which is the count of
    // six the round-trip test checks.
    para(Qt::AlignLeft);
    run(QStringLiteral("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), none);
    para(Qt::AlignRight);
    // A 72 pt run in a right-aligned paragraph tests a size far from the default.
    run(elevenSpecials(), [](QTextCharFormat &f) { f.setFontPointSize(72); });
    para(Qt::AlignHCenter);
    // Backslash and braces must be escaped, LineSeparator must survive as a line break, and the
    // emoji needs a surrogate pair, all within one centred paragraph.
    run(QStringLiteral("a\\b{c}d") + QChar(QChar::LineSeparator) + QStringLiteral("x\ty 😀 ż"), none);
    para(Qt::AlignLeft);
    // The fifth paragraph stays empty, so only its paragraph mark carries bold blue; the round
    // trip must keep a format on a paragraph with no text.
    c.setBlockCharFormat([] {
        QTextCharFormat f = rtf::defaultCharFormat();
        f.setFontWeight(QFont::Bold);
        f.setForeground(QColor(Qt::blue));
        return f;
    }());
    para(Qt::AlignRight);
    // Leading and trailing spaces check that a control word's delimiter space is never confused
    // with text.
    run(QStringLiteral(" koniec "), none);
}

} // namespace

// Each *_data slot fills the table that its same-named test reads with QFETCH, and QtTest runs
// that test once per row.
class TestRtf : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsTextAndAttributesRunByRun();
    void writerOutputIsAsciiWithFallbacks_data();
    void writerOutputIsAsciiWithFallbacks();
    void newBlockHasTheDefaultFormat();
    void readsDocumentsOfOtherProducers_data();
    void readsDocumentsOfOtherProducers();
    void readsConstructs_data();
    void readsConstructs();
    void plainTextLoadsAsText_data();
    void plainTextLoadsAsText();
    void textOverloadsMatchBytes();
    void damagedInputGivesBestEffort_data();
    void damagedInputGivesBestEffort();
    void deepNestingDoesNotOverflow();
    void loadingLeavesNoHistoryAndNoChange();
};

void TestRtf::roundTripKeepsTextAndAttributesRunByRun()
{
    QTextDocument doc;
    buildRichBlock(doc);
    const QString expected = dump(doc);
    // Guards that U+0090 really made it into the document, so the comparisons below cover it.
    QVERIFY(expected.contains(QChar(0x0090)));

    const QByteArray rtf = rtf::writeRtf(&doc);
    QTextDocument back;
    rtf::readRtf(rtf, &back);
    // The full dump is compared, not only the text, so any lost attribute, alignment or run
    // boundary fails.
    QCOMPARE(dump(back), expected);
    QCOMPARE(back.toPlainText(), doc.toPlainText());
    QCOMPARE(back.blockCount(), 6);

    // Saving the reopened block again gives the same bytes.
    QCOMPARE(rtf::writeRtf(&back), rtf);
}

void TestRtf::writerOutputIsAsciiWithFallbacks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("polish letter") << QStringLiteral("ł") << QByteArray("\\u322\\'b3");
    QTest::newRow("copyright") << QStringLiteral("©") << QByteArray("\\u169\\'a9");
    QTest::newRow("no 1250 byte") << QStringLiteral("ª") << QByteArray("\\u170?");
    QTest::newRow("control U+0090") << QString(QChar(0x0090)) << QByteArray("\\u144\\'90");
    // U+1F600 is written as its two UTF-16 halves, each as a signed 16-bit value: 0xD83D − 65536 =
    // −10179 and 0xDE00 − 65536 = −8704.
    QTest::newRow("above U+7FFF") << QStringLiteral("😀") << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QByteArray("a\\\\b");
    QTest::newRow("braces") << QStringLiteral("{x}") << QByteArray("\\{x\\}");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\\tab b");
    QTest::newRow("line break") << QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("1")
                                << QByteArray("a\\line 1");
    // The first space ends the \fs16 control word and the second is text; \fs16 is 8 pt in RTF
    // half-points, and \par closes the paragraph.
    QTest::newRow("space after word") << QStringLiteral(" x") << QByteArray("\\fs16  x\\par");
}

void TestRtf::writerOutputIsAsciiWithFallbacks()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    QTextDocument doc;
    rtf::setupBlockDocument(&doc);
    QTextCursor(&doc).insertText(text);
    const QByteArray rtf = rtf::writeRtf(&doc);
    QVERIFY2(rtf.contains(written), rtf.constData());
    // Every byte must be below 0x80, so any non-ASCII text travels only in escapes.
    for (char c : rtf)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, rtf.constData());
    QTextDocument back;
    rtf::readRtf(rtf, &back);
    // Reading back must give exactly the inserted text, with no fallback character doubled.
    QCOMPARE(back.begin().text(), text);
}

void TestRtf::newBlockHasTheDefaultFormat()
{
    QTextDocument doc;
    rtf::setupBlockDocument(&doc);
    // A fresh block is one empty centred paragraph whose mark is Tahoma 8.
    QCOMPARE(dump(doc), QStringLiteral("C|{Tahoma 8}"));
    QTextCursor(&doc).insertText(QStringLiteral("Łódź"));
    const QByteArray rtf = rtf::writeRtf(&doc);
    QVERIFY2(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1250\\deff0"), rtf.constData());
    QVERIFY2(rtf.contains("{\\f0\\fnil\\fcharset238 Tahoma;}"), rtf.constData());
    // \fs16 in half-points is the default 8 pt.
    QVERIFY2(rtf.contains("\\pard\\qc\\fs16"), rtf.constData());
    QVERIFY2(!rtf.contains("\\cf"), rtf.constData()); // window-text colour, not a fixed one

    // The whole text comes back as one run in the default look.
    QCOMPARE(readDump(rtf), QStringLiteral("C|[Tahoma 8]Łódź"));
    // An empty block survives as one empty centred paragraph in the default format.
    QTextDocument empty;
    rtf::setupBlockDocument(&empty);
    QCOMPARE(readDump(rtf::writeRtf(&empty)), QStringLiteral("C|{Tahoma 8}"));
}

void TestRtf::readsDocumentsOfOtherProducers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("WordPad") << QStringLiteral("wordpad.rtf")
                             << QStringLiteral("C|[Calibri 11]Przychodnia |[Calibri 11 b]Zdrowie|[Calibri 11] Sp. z o.o.\n"
                                               "L|[Tahoma 8]ul. Łódzka 12, |[Tahoma 8 #ff0000]Poznań\n"
                                               "R|[Arial 10 i]Café |[Arial 10 i u]Naïve");
    QTest::newRow("LibreOffice") << QStringLiteral("libreoffice.rtf")
                                 << QStringLiteral("C|[Tahoma 8 b]Gabinet lekarski|[Tahoma 8] dr n. med. Anny Kowalskiej\n"
                                                   "C|[Tahoma 8 #0000ff]ul. Świętojańska 5|[Tahoma 8], 61-001 Poznań\n"
                                                   "L|[Tahoma 8 i u]tel. 61 123 45 67|[Tahoma 8]\tgabinet@example.pl");
}

void TestRtf::readsDocumentsOfOtherProducers()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // A failed open reports the file name, so a missing fixture does not show up as a confusing
    // dump mismatch.
    QFile f(testenv::fixturePath(QStringLiteral("rtf/") + file));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    QCOMPARE(readDump(f.readAll()), expected);
}

void TestRtf::readsConstructs_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    // Font 0 has no charset and font 1 is Tahoma. The colour table's first entry is empty, so \cf1
    // is red. Runs without \fs show 12 pt.
    const QByteArray head = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset238 Tahoma;}}"
                            "{\\colortbl;\\red255\\green0\\blue0;}";
    // \fs20 in half-points is Arial 10. Each closing brace restores the state from before its
    // group, so d is bold again and e is not.
    QTest::newRow("groups restore formatting")
        << head + "\\fs20 a{\\b b{\\i\\ul c}d}e}"
        << QStringLiteral("L|[Arial 10]a|[Arial 10 b]b|[Arial 10 b i u]c|[Arial 10 b]d|[Arial 10]e");
    // \plain resets the character look but not the centring; \fs30 shows as 15. After \par, \pard
    // returns the next paragraph to the left.
    QTest::newRow("plain and pard reset")
        << head + "\\qc\\b\\i\\fs30\\cf1 a\\plain b\\par\\pard c}"
        << QStringLiteral("C|[Arial 15 b i #ff0000]a|[Arial 12]b\nL|[Arial 12]c");
    // Alignment is taken when the paragraph ends. The last \qc before \par wins for "a", and \qj,
    // the last word before the closing brace, wins for "b".
    QTest::newRow("paragraph takes alignment at its end")
        << head + "\\qr a\\qc\\par b\\ql\\qj}" << QStringLiteral("C|[Arial 12]a\nJ|[Arial 12]b");
    // \cf9 points past the two-entry table and is treated like \cf0.
    QTest::newRow("colour index 0 and out of range are automatic")
        << head + "\\cf1 x\\cf0 y\\cf9 z}" << QStringLiteral("L|[Arial 12 #ff0000]x|[Arial 12]yz");
    // \f7 is not in the font table, so x uses Arial, font 0 here.
    QTest::newRow("unknown font falls back to the default")
        << head + "\\f7 x\\f1 y}" << QStringLiteral("L|[Arial 12]x|[Tahoma 12]y");
    QTest::newRow("unicode with uc1 fallback") << head + "\\u321?\\u243\\'f3d\\u378 z}"
                                               << QStringLiteral("L|[Arial 12]Łódź");
    QTest::newRow("uc2 skips two fallback bytes") << head + "\\uc2\\u321\\'a3\\'a3x{\\uc0\\u322 y}\\u380 ??}"
                                                  << QStringLiteral("L|[Arial 12]Łxłyż");
    QTest::newRow("fallback ends at a group end") << head + "{\\uc3\\u321 a}b}" << QStringLiteral("L|[Arial 12]Łb");
    QTest::newRow("surrogate pair") << head + "\\u-10179?\\u-8704?}" << QStringLiteral("L|[Arial 12]😀");
    // A high surrogate without its low half becomes U+FFFD, and the next character is kept.
    QTest::newRow("lone surrogate") << head + "\\u-10179?x}" << QStringLiteral("L|[Arial 12]\uFFFDx");
    // Hex bytes are decoded by the current font's charset when it has one, otherwise by \ansicpg;
    // the same byte \'b3 gives ³ in font 0 and ł in font 1.
    QTest::newRow("hex in the font's charset wins over the document code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 A;}{\\f1\\fcharset238 B;}}\\'b3\\f1\\'b3\\'9c}")
        << QStringLiteral("L|[A 12]³|[B 12]łś");
    // A raw byte above 0x7F (after R) is decoded by the same code page as a hex escape, and
    // uppercase hex digits are accepted.
    QTest::newRow("hex in the document code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 A;}}\\'b3\\'B9\\'90 R\xb3}")
        << QStringLiteral("L|[A 12]łą") + QChar(0x90) + QStringLiteral(" Rł");
    // With no \ansicpg, the font's charset alone decides.
    QTest::newRow("hex in another charset")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset204 C;}}\\'c0\\'e1\\'e2}") << QStringLiteral("L|[C 12]Абв");
    // \* groups, info, stylesheet and pict groups are dropped with everything nested in them.
    // \bin4 takes the four bytes "}}{x" as data, so they close no groups, and the next brace ends
    // the picture.
    QTest::newRow("ignorable and skipped destinations")
        << head + "{\\*\\bogus hidden{\\b deeper}}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\pict\\bin4 }}{x}a}"
        << QStringLiteral("L|[Arial 12]a");
    // Unknown control words, with or without a signed parameter, are dropped together with their
    // delimiter space.
    QTest::newRow("unknown words are skipped") << head + "\\foo\\bar-12 \\lang1045\\ulc1 text}"
                                               << QStringLiteral("L|[Arial 12]text");
    QTest::newRow("specials") << head + "\\\\ \\{\\}\\~\\-\\_\\emdash\\bullet\\ldblquote\\rdblquote}"
                              << QStringLiteral("L|[Arial 12]\\ {}\u00A0\u00AD\u2011—•“”");
    // \line gives U+2028 inside the paragraph, while a backslash before a newline starts a new
    // block as \par does.
    QTest::newRow("line, tab and newline control symbol")
        << head + "a\\line b\\tab c\\\nd}" << QStringLiteral("L|[Arial 12]a\u2028b\tc\nL|[Arial 12]d");
    QTest::newRow("line ends in the file are not text") << head + "a\r\nb\n}" << QStringLiteral("L|[Arial 12]ab");
    // \bin3 takes "{}}" as data, so braces inside it do not change the nesting.
    QTest::newRow("binary data is skipped whole") << head + "a\\bin3 {}}b}" << QStringLiteral("L|[Arial 12]ab");
    QTest::newRow("closing \\par adds no paragraph") << head + "a\\par}" << QStringLiteral("L|[Arial 12]a");
    // A second \par keeps the empty paragraph, and the bold set between them becomes its mark
    // format.
    QTest::newRow("two \\par keep an empty paragraph")
        << head + "a\\par\\b\\par}" << QStringLiteral("L|[Arial 12]a\nL|{Arial 12 b}");
    // The field instruction is ignored and only the result text is kept.
    QTest::newRow("field shows its result")
        << head + "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}" << QStringLiteral("L|[Arial 12]link");
    // Reading stops at the brace that closes the outer group.
    QTest::newRow("nothing after the document") << head + "a}b{\\b c}" << QStringLiteral("L|[Arial 12]a");
    // With no font table, the single empty paragraph shows the reader's default font and 12 pt.
    QTest::newRow("empty document") << QByteArray("{\\rtf1}") << QStringLiteral("L|{Tahoma 12}");
    QTest::newRow("control characters stay, structure characters do not")
        << head + "a\\u0?\\u65532?\\u144?\\u13?b}" << QStringLiteral("L|[Arial 12]a") + QChar(0x90) + QStringLiteral("\nL|[Arial 12]b");
}

void TestRtf::readsConstructs()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(readDump(rtf), expected);
}

void TestRtf::plainTextLoadsAsText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    // LF and CRLF each end a paragraph, and every paragraph takes the block defaults.
    QTest::newRow("UTF-8 lines") << QByteArray("Ala ma\nkota\r\nŁódź")
                                 << QStringLiteral("C|[Tahoma 8]Ala ma\nC|[Tahoma 8]kota\nC|[Tahoma 8]Łódź");
    // Bytes that are not UTF-8 are decoded with code page 1250.
    QTest::newRow("code page 1250") << QByteArray("\xa3\xf3\x64\x9f \xa5")
                                    << QStringLiteral("C|[Tahoma 8]Łódź Ą");
    // The leading space is enough for isRtf to reject the input, so the control words stay as
    // literal text.
    QTest::newRow("RTF specials are just text") << QByteArray(" {\\rtf1 \\b x}")
                                                << QStringLiteral("C|[Tahoma 8] {\\rtf1 \\b x}");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("C|{Tahoma 8}");
    QTest::newRow("blank line kept") << QByteArray("a\n\nb")
                                     << QStringLiteral("C|[Tahoma 8]a\nC|{Tahoma 8}\nC|[Tahoma 8]b");
}

void TestRtf::plainTextLoadsAsText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    // Confirms detection first, so each row really exercises the plain-text path.
    QVERIFY(!rtf::isRtf(data));
    QCOMPARE(readDump(data), expected);
}

void TestRtf::textOverloadsMatchBytes()
{
    QVERIFY(rtf::isRtf(QStringLiteral("{\\rtf1}")));
    // A truncated signature is not RTF.
    QVERIFY(!rtf::isRtf(QStringLiteral("{\\rt")));

    QTextDocument doc;
    buildRichBlock(doc);
    const QString text = rtf::writeRtfString(&doc);
    // toLatin1 loses nothing here, since the byte writer's output is pure ASCII.
    QCOMPARE(text.toLatin1(), rtf::writeRtf(&doc));
    QTextDocument back;
    rtf::readRtf(text, &back);
    QCOMPARE(dump(back), dump(doc));

    // A column value that is already text: letters outside ASCII are themselves, while
    // hex escapes still go through the code page.
    rtf::readRtf(QStringLiteral("{\\rtf1\\ansicpg1250{\\fonttbl{\\f0 A;}}Łódź \\'b3}"), &back);
    QCOMPARE(dump(back), QStringLiteral("L|[A 12]Łódź ł"));
    rtf::readRtf(QStringLiteral("Łódź\nul."), &back);
    QCOMPARE(dump(back), QStringLiteral("C|[Tahoma 8]Łódź\nC|[Tahoma 8]ul."));
}

void TestRtf::damagedInputGivesBestEffort_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text"); // what the reader makes of it, "*" when anything goes
    QTest::newRow("unclosed group") << QByteArray("{\\rtf1 abc{\\b def") << QStringLiteral("abcdef");
    // Text after the brace that closes the outer group is ignored.
    QTest::newRow("too many closing braces") << QByteArray("{\\rtf1 a}}}b") << QStringLiteral("a");
    QTest::newRow("truncated in a control word") << QByteArray("{\\rtf1 a\\b") << QStringLiteral("a");
    QTest::newRow("truncated after a backslash") << QByteArray("{\\rtf1 a\\") << QStringLiteral("a");
    QTest::newRow("truncated hex escape") << QByteArray("{\\rtf1 a\\'4") << QStringLiteral("a");
    // An escape with non-hex digits yields no byte, and "zz" stays as text.
    QTest::newRow("bad hex escape") << QByteArray("{\\rtf1 a\\'zzb}") << QStringLiteral("azzb");
    QTest::newRow("truncated font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Ari") << QStringLiteral("");
    // Oversized and negative parameters must not break reading; the checks below keep every size
    // within 0.5 to 1638.
    QTest::newRow("huge parameters")
        << QByteArray("{\\rtf1\\fs99999999999999999999\\f-99999999999999\\cf2147483647\\uc-5 a\\ansicpg99999999 b}")
        << QStringLiteral("ab");
    QTest::newRow("huge unicode value") << QByteArray("{\\rtf1\\u99999999 ab}") << QStringLiteral("b");
    QTest::newRow("huge uc") << QByteArray("{\\rtf1\\uc99999\\u321 abc}") << QStringLiteral("Ł");
    // A \bin longer than the input takes all of the rest.
    QTest::newRow("huge binary length") << QByteArray("{\\rtf1 a\\bin999999999999 b}") << QStringLiteral("a");
    // A negative \bin length skips nothing.
    QTest::newRow("negative binary length") << QByteArray("{\\rtf1 a\\bin-5 b}") << QStringLiteral("ab");
    // A 100000-letter control word is skipped as one unknown word.
    QTest::newRow("very long control word")
        << QByteArray("{\\rtf1 a\\") + QByteArray(100000, 'x') + QByteArray(" b}") << QStringLiteral("ab");
    // Every byte except the three structural characters; only the general checks apply, hence "*".
    QTest::newRow("bytes of every value")
        << [] {
               QByteArray b("{\\rtf1 ");
               for (int i = 0; i < 256; ++i)
                   if (i != '\\' && i != '{' && i != '}')
                       b.append(char(i));
               return b;
           }()
        << QStringLiteral("*");
}

void TestRtf::damagedInputGivesBestEffort()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QTextDocument doc;
    rtf::readRtf(rtf, &doc);
    // However bad the input, the document keeps at least one block.
    QVERIFY(doc.blockCount() >= 1);
    if (text != QLatin1String("*"))
        QCOMPARE(doc.toPlainText(), text);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const qreal size = it.fragment().charFormat().fontPointSize();
            // Every run's point size must be within the limits, whatever parameters the input
            // carried.
            QVERIFY2(size >= 0.5 && size <= 1638, qPrintable(QString::number(size)));
        }
    // Whatever was read can be written and read again.
    QTextDocument again;
    // Whatever the reader produced must survive a write and a second read with the same text.
    rtf::readRtf(rtf::writeRtf(&doc), &again);
    QCOMPARE(again.toPlainText(), doc.toPlainText());
}

void TestRtf::deepNestingDoesNotOverflow()
{
    // 100000 nested groups, each setting bold, test nesting far beyond ordinary documents without
    // a stack overflow.
    const int depth = 100000;
    QByteArray open = "{\\rtf1{\\fonttbl{\\f0 Arial;}}a";
    for (int i = 0; i < depth; ++i)
        open += "{\\b ";
    QTextDocument doc;
    // All groups close before "y", so y is plain Arial 12 again while x is bold.
    rtf::readRtf(open + "x" + QByteArray(depth, '}') + "y}", &doc);
    QCOMPARE(dump(doc), QStringLiteral("L|[Arial 12]a|[Arial 12 b]x|[Arial 12]y"));

    // Groups that are never closed still keep their text, and the read replaces the earlier
    // content.
    rtf::readRtf(open + "x", &doc); // never closed
    QCOMPARE(doc.toPlainText(), QStringLiteral("ax"));
    rtf::readRtf("{\\rtf1 " + QByteArray(depth, '{') + "z" + QByteArray(depth, '}') + "}", &doc);
    QCOMPARE(doc.toPlainText(), QStringLiteral("z"));
}

void TestRtf::loadingLeavesNoHistoryAndNoChange()
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("stare"));
    // Undo is available before the load, so the check after it shows the load cleared the history.
    QVERIFY(doc.isUndoAvailable());
    rtf::readRtf(QByteArray("{\\rtf1 nowe}"), &doc);
    // Undo stays enabled, the load is not an undo step, and the document counts as unmodified.
    QVERIFY(doc.isUndoRedoEnabled());
    QVERIFY(!doc.isUndoAvailable());
    QVERIFY(!doc.isModified());
    QCOMPARE(doc.toPlainText(), QStringLiteral("nowe"));
}

QTEST_MAIN(TestRtf)
#include "tst_Rtf.moc"
