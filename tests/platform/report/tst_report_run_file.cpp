// Saved runs on disk: a damaged copy of a run either opens as the very run saved or is
// refused with a Polish message naming the file; so is a file whose checksums agree but
// whose pages do not fit the run, or that holds more than a run of the program does; runs
// saved before checksums came in are refused; a file that claims more than the format
// allows is refused without the memory it claims; a file changed after opening is never
// printed.
#include "PeakMemory.h"
#include "PrescriptionFixture.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <limits>
#include <random>
#include <zlib.h>

using namespace report;

namespace {

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A big-endian number as QDataStream writes it.
template <typename T> QByteArray be(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToBigEndian<T>(value, bytes.data());
    return bytes;
}

// A file of the given size of which only the head and the tail are written: the rest
// reads as zeros and takes no disk.
void writeSparse(const QString &name, qint64 size, const QByteArray &head, const QByteArray &tail)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(head), head.size());
    QVERIFY(file.seek(size - tail.size()));
    QCOMPARE(file.write(tail), tail.size());
    QCOMPARE(file.size(), size);
}

QString fixturePath(const QString &name)
{
    return qEnvironmentVariable("MORVELA_SOURCE_DIR") + QStringLiteral("/tests/fixtures/runfile/") + name;
}

// A refusal the user can read: in Polish and naming the file.
bool politeRefusal(const ReportError &e, const QString &fileName)
{
    return e.message().contains(fileName)
           && (e.message().contains(QStringLiteral("uszkodzon")) || e.message().contains(QStringLiteral("wersja")));
}

quint32 crc(const QByteArray &bytes, quint32 running = 0)
{
    return quint32(crc32(uLong(running), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// A saved run taken apart into its header and its pages, to be changed and put together
// again with every checksum made to match, as a program writing the format wrongly would.
struct RunParts {
    QByteArray xml;
    QList<QByteArray> blobs;
    QList<QByteArray> pages;
    qint32 pageCountShift = 0; // added to the page count the header states

    explicit RunParts(const QByteArray &file)
    {
        const quint32 headerLength = qFromBigEndian<quint32>(file.constData() + 16);
        const QByteArray header = file.mid(24, headerLength);
        QDataStream in(header);
        in.setVersion(QDataStream::Qt_6_4);
        quint32 blobCount = 0, pageCount = 0;
        in >> xml >> blobCount;
        for (quint32 b = 0; b < blobCount; ++b)
            in >> blobs.emplace_back();
        in >> pageCount;
        const qsizetype index = file.size() - 28 - qsizetype(pageCount) * 12;
        for (quint32 i = 0; i < pageCount; ++i) {
            const qint64 begin = qFromBigEndian<qint64>(file.constData() + index + 12 * i);
            const qint64 end =
                i + 1 < pageCount ? qFromBigEndian<qint64>(file.constData() + index + 12 * (i + 1)) : qint64(index);
            pages << file.mid(begin, end - begin);
        }
    }

    QByteArray assemble() const
    {
        QByteArray header;
        {
            QDataStream out(&header, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_4);
            out << xml << quint32(blobs.size());
            for (const QByteArray &b : blobs)
                out << b;
            out << quint32(pages.size() + pageCountShift);
        }
        const QByteArray lead = be<quint32>(2) + be<quint32>(quint32(header.size()));
        QByteArray file = QByteArray("REPORT-RUN1\n") + lead + be<quint32>(crc(header, crc(lead))) + header;
        QByteArray index;
        for (const QByteArray &page : pages) {
            index += be<qint64>(file.size()) + be<quint32>(crc(page));
            file += page;
        }
        index += be<qint64>(file.size()) + be<quint32>(quint32(pages.size()));
        index += be<quint32>(crc(index));
        return file + index + "REPORT-END1\n";
    }

    // Changes a page through its decoded form.
    void change(int page, const std::function<void(PreparedPage &)> &how)
    {
        PreparedPage decoded = PageStore::decode(pages[page]);
        how(decoded);
        pages[page] = PageStore::encode(decoded);
    }
};

} // namespace

class TestReportRunFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString good_;
    QByteArray saved_;
    QByteArray reference_; // the good run opened and saved again
    QStringList numbers_;

    // Opens the file and saves it again: everything the run holds, in the file's order.
    QByteArray resaved(const QString &name)
    {
        ReportEngine engine;
        engine.loadRun(name);
        const QString again = dir_.filePath(QStringLiteral("ponownie.mrw"));
        if (!engine.saveRun(again))
            return QByteArray();
        return readAll(again);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        good_ = dir_.filePath(QStringLiteral("dobry.mrw"));
        fixture::PrescriptionRun run(4);
        numbers_ = run.numbers;
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        QVERIFY(engine.saveRun(good_));
        saved_ = readAll(good_);
        reference_ = resaved(good_);
        QVERIFY(!reference_.isEmpty());
    }

    // Seeded single bit flips anywhere in the file, and one changed digit of a printed
    // number: none may open as a different run.
    void damagedCopiesOpenIdenticalOrAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        std::mt19937 random(20261212);
        for (int i = 0; i < 60; ++i) {
            QByteArray bytes = saved_;
            const qsizetype at = qsizetype(random() % quint32(bytes.size()));
            const int bit = int(random() % 8);
            bytes[at] = char(bytes[at] ^ (1 << bit));
            QTest::addRow("bit %d of byte %lld", bit, qlonglong(at)) << bytes;
        }
        for (int i = 0; i < 10; ++i) {
            const QString number = numbers_[i % numbers_.size()];
            QByteArray utf16; // as QDataStream writes a text
            for (QChar c : number)
                utf16 += be<quint16>(c.unicode());
            const qsizetype found = saved_.indexOf(utf16);
            QVERIFY2(found >= 0, qPrintable(number));
            const int digit = 2 + i * 2;
            QByteArray bytes = saved_;
            const qsizetype at = found + 2 * digit + 1;
            bytes[at] = char('0' + (bytes[at] - '0' + 1 + i % 8) % 10);
            QTest::addRow("digit %d of %s", digit + 1, qPrintable(number)) << bytes;
        }
    }
    void damagedCopiesOpenIdenticalOrAreRefused()
    {
        QFETCH(QByteArray, bytes);
        const QString copy = dir_.filePath(QStringLiteral("kopia.mrw"));
        writeAll(copy, bytes);
        QByteArray opened;
        try {
            opened = resaved(copy);
        } catch (const ReportError &e) {
            QVERIFY2(politeRefusal(e, QStringLiteral("kopia.mrw")), qPrintable(e.message()));
            return;
        }
        QVERIFY2(opened == reference_, "a damaged copy opened as another run");
    }

    // Files whose checksums agree but whose content is no run of the program: each is
    // refused at opening, naming the file and what is wrong, whatever page it is on.
    void inconsistentRunsAreRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // a part of the expected message; empty: opens

        ReportEngine engine;
        engine.loadRun(good_);
        const int last = engine.preparedPageCount() - 1;
        QVERIFY(last >= 1);
        // Items of the last page by the kind of their object.
        auto itemOf = [&](ReportObject::Kind kind, bool withBlob = false) {
            const auto &items = engine.preparedPage(last)->items;
            for (size_t i = 0; i < items.size(); ++i)
                if (engine.report().objects()[size_t(items[i].objectId)]->kind() == kind
                    && (!withBlob || items[i].blob >= 0))
                    return int(i);
            return -1;
        };
        const int text = itemOf(ReportObject::Text), barcode = itemOf(ReportObject::Barcode);
        const int picture = itemOf(ReportObject::Picture, true), richText = itemOf(ReportObject::RichText, true);
        QVERIFY(text >= 0 && barcode >= 0 && picture >= 0 && richText >= 0);
        const int pictureBlob = engine.preparedPage(last)->items[size_t(picture)].blob;
        const QString bad = QStringLiteral("strona %1 nie daje się odczytać").arg(last + 1);

        const RunParts good(saved_);
        auto row = [&](const char *name, const QString &message, const std::function<void(RunParts &)> &how) {
            RunParts parts = good;
            how(parts);
            QTest::newRow(name) << parts.assemble() << message;
        };
        auto onItem = [&](int item, const std::function<void(PreparedItem &)> &how) {
            return [=](RunParts &parts) { parts.change(last, [&](PreparedPage &p) { how(p.items[size_t(item)]); }); };
        };
        row("taken apart and put together again", QString(), [](RunParts &) {});
        row("an object that does not exist", bad, onItem(text, [](PreparedItem &i) { i.objectId = 100000; }));
        row("a negative object", bad, onItem(text, [](PreparedItem &i) { i.objectId = -1; }));
        row("an empty page of a template page that does not exist", bad, [&](RunParts &p) {
            p.change(last, [](PreparedPage &page) {
                page.templatePage = 7;
                page.items.clear();
            });
        });
        row("objects of another template page", bad,
            [&](RunParts &p) { p.change(last, [](PreparedPage &page) { page.templatePage = 0; }); });
        row("a picture that does not exist", bad, onItem(picture, [](PreparedItem &i) { i.blob = 1 << 30; }));
        row("a rich text that does not exist", bad, onItem(richText, [](PreparedItem &i) { i.blob = 1 << 30; }));
        row("a picture on a text", bad, onItem(text, [](PreparedItem &i) { i.blob = 0; }));
        // The cover shows the same picture: refused at the first page that names it.
        row("a picture that is no picture", QStringLiteral("nie daje się odczytać"),
            [&](RunParts &p) { p.blobs[pictureBlob] = "no picture at all"; });
        auto png = [](const QImage &image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        };
        QImage logo(60, 40, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        row("a picture whose pixels do not decode", QStringLiteral("nie daje się odczytać"), [&](RunParts &p) {
            QByteArray bytes = png(logo);
            const qsizetype data = bytes.indexOf("IDAT") + 8;
            bytes[data] = char(bytes[data] ^ 0x55);
            p.blobs[pictureBlob] = bytes;
        });
        QImage huge(8000, 6000, QImage::Format_Mono); // 48 million pixels, a few kB as PNG
        huge.fill(0);
        row("a picture of more pixels than a page", QStringLiteral("nie daje się odczytać"),
            [&](RunParts &p) { p.blobs[pictureBlob] = png(huge); });
        row("a barcode that does not encode", bad,
            onItem(barcode, [](PreparedItem &i) { i.text = QStringLiteral("żółw"); }));
        const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
        for (const auto &[name, x, y] :
             {std::tuple("position NaN", 10.0, nan), std::tuple("position inf", inf, 10.0),
              std::tuple("position -inf", 10.0, -inf), std::tuple("position 1e300", 1e300, 10.0)})
            row(name, bad, onItem(text, [x = x, y = y](PreparedItem &i) { i.origin = QPointF(x, y); }));
        row("bytes left over after the items", bad, [&](RunParts &p) { p.pages[last] += QByteArray(4, '\0'); });
        row("a page of zeros", bad, [&](RunParts &p) { p.pages[last] = QByteArray(p.pages[last].size(), '\0'); });
        row("a cut item", bad, [&](RunParts &p) { p.pages[last].chop(3); });
        row("an item count beyond the items", bad, [&](RunParts &p) {
            qToBigEndian<quint32>(qFromBigEndian<quint32>(p.pages[last].constData() + 4) + 1, p.pages[last].data() + 4);
        });
        row("a text length beyond the page", bad, [&](RunParts &p) {
            const QString number = engine.preparedPage(last)->items[size_t(text)].text;
            QByteArray utf16;
            for (QChar c : number)
                utf16 += be<quint16>(c.unicode());
            const qsizetype at = p.pages[last].indexOf(be<quint32>(quint32(utf16.size())) + utf16);
            QVERIFY(at > 0);
            qToBigEndian<quint32>(0x7ffffff0u, p.pages[last].data() + at);
        });
        row("no pages", QStringLiteral("nie ma żadnej strony"), [](RunParts &p) { p.pages.clear(); });
        row("more pages stated than indexed", QStringLiteral("jest uszkodzony"),
            [](RunParts &p) { p.pageCountShift = 1; });
        row("the same picture twice", QStringLiteral("nie jest zapisanym wydrukiem"),
            [](RunParts &p) { p.blobs << p.blobs.front(); });
    }
    void inconsistentRunsAreRefusedAtOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString copy = dir_.filePath(QStringLiteral("niespójny.mrw"));
        writeAll(copy, bytes);
        ReportEngine engine;
        try {
            engine.loadRun(copy);
        } catch (const ReportError &e) {
            QVERIFY2(!message.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(copy) && e.message().contains(message), qPrintable(e.message()));
            return;
        }
        QVERIFY2(message.isEmpty(), "opened");
        QCOMPARE(resaved(copy), reference_);
    }

    // Within the format's limits, but far beyond any run of the program: refused at
    // opening, as saving refuses to write them.
    void runsBeyondWhatTheProgramMakesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const RunParts good(saved_);
        const int last = int(good.pages.size()) - 1;
        {
            RunParts parts = good;
            for (int i = 0; i < 5000; ++i) // tiny distinct contents, as pictures and texts
                parts.blobs << QByteArray::number(i);
            QTest::newRow("5000 pictures") << parts.assemble() << QStringLiteral("więcej niż 4096 obrazów");
        }
        {
            RunParts parts = good;
            parts.change(last, [](PreparedPage &page) {
                const PreparedItem item = page.items.front();
                page.items.resize(2049, item);
            });
            QTest::newRow("2049 items on a page") << parts.assemble() << QStringLiteral("więcej niż 2048 elementów");
        }
        {
            RunParts parts = good;
            parts.change(last, [](PreparedPage &page) { page.items.front().text = QString(20000, QLatin1Char('7')); });
            QTest::newRow("a text of 20000 characters")
                << parts.assemble() << QStringLiteral("dłuższy niż 16384 znaków");
        }
        {
            RunParts parts = good;
            parts.change(last, [](PreparedPage &page) {
                for (PreparedItem &item : page.items)
                    item.text = QString(12000, QLatin1Char('7'));
            });
            QTest::newRow("a page over 1 MB") << parts.assemble() << QStringLiteral("zajmuje więcej niż 1 MB");
        }
        {
            RunParts parts = good;
            parts.xml += QByteArray(9 << 20, ' ');
            QTest::newRow("a template of 9 MB")
                << parts.assemble() << QStringLiteral("szablon zajmuje więcej niż 8 MB");
        }
    }
    void runsBeyondWhatTheProgramMakesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString copy = dir_.filePath(QStringLiteral("bomba.mrw"));
        writeAll(copy, bytes);
        try {
            ReportEngine engine;
            engine.loadRun(copy);
            QFAIL("opened");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(copy) && e.message().contains(message), qPrintable(e.message()));
        }
    }

    // The saved file is changed, then removed, after the run was opened: what is printed
    // is the run that was opened, and the changed file is refused when opened again.
    void aFileChangedAfterOpeningIsNeverPrinted()
    {
        const QString name = dir_.filePath(QStringLiteral("zmieniony.mrw"));
        writeAll(name, saved_);
        ReportEngine engine;
        engine.loadRun(name);

        const QString number = numbers_.front();
        QString changed = number;
        changed[10] = QChar(u'0' + (changed[10].unicode() - u'0' + 1) % 10);
        QByteArray utf16;
        for (QChar c : number)
            utf16 += be<quint16>(c.unicode());
        const qsizetype at = saved_.indexOf(utf16);
        QVERIFY(at > 0);
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(at + 2 * 10 + 1));
            QCOMPARE(file.write(QByteArray(1, changed[10].toLatin1())), 1);
        }
        try {
            ReportEngine again;
            again.loadRun(name);
            QFAIL("the changed file opened");
        } catch (const ReportError &e) {
            QVERIFY2(politeRefusal(e, QStringLiteral("zmieniony.mrw")), qPrintable(e.message()));
        }
        QVERIFY(QFile::remove(name));

        const QString pdf = dir_.filePath(QStringLiteral("zmieniony.pdf"));
        {
            QPdfWriter writer(pdf);
            QVERIFY(engine.renderPages(writer));
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).remove(QLatin1Char(' '));
        QVERIFY2(printed.contains(number), qPrintable(printed));
        QVERIFY2(!printed.contains(changed), qPrintable(printed));
    }

    // A save stopped half way, or refused, leaves the file it would replace as it was and
    // nothing beside it; a run without pages is not saved at all.
    void aSaveThatDoesNotFinishLeavesNothing()
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("wydruk.mrw"));
        writeAll(name, saved_);
        {
            fixture::PrescriptionRun run(40);
            ReportEngine engine;
            QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
            run.attach(engine);
            int calls = 0;
            QVERIFY(!engine.saveRun(name, [&](int, double progress) { return ++calls < 3 || progress < 0.9; }));
            QVERIFY(calls > 3);
        }
        QCOMPARE(readAll(name), saved_);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("wydruk.mrw")});

        ReportEngine empty;
        empty.loadFromData(R"(<report version="1"></report>)");
        const QString none = folder.filePath(QStringLiteral("pusty.mrw"));
        try {
            empty.saveRun(none);
            QFAIL("saved");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("nie ma żadnej strony")), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(none));

        const QString nowhere = folder.filePath(QStringLiteral("brak/wydruk.mrw"));
        ReportEngine engine;
        engine.loadRun(good_);
        try {
            engine.saveRun(nowhere);
            QFAIL("saved");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(nowhere), qPrintable(e.message()));
        }
    }

    // A run saved before checksums came in is refused: nothing in it shows whether it is
    // still the run saved.
    void runsOfTheFormerFormatAreRefused()
    {
        const QString old = fixturePath(QStringLiteral("format1.mrw"));
        QVERIFY(readAll(old).startsWith(QByteArray("REPORT-RUN1\n") + be<quint32>(1)));
        ReportEngine engine;
        try {
            engine.loadRun(old);
            QFAIL("opened");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(old) && e.message().contains(QStringLiteral("wcześniejsza wersja programu")),
                     qPrintable(e.message()));
        }
        QCOMPARE(engine.preparedPageCount(), 0);
    }

    // Files of 2 GB, mostly holes, whose counts and lengths agree with their size: the
    // memory they claim is never taken before they are refused.
    void oversizedFilesAreRefusedWithinBoundedMemory_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        constexpr qint64 Size = qint64(2) << 30;
        const QByteArray end("REPORT-END1\n");
        const QByteArray magic("REPORT-RUN1\n");
        // Today's format starts the pages right after the header of a real run.
        const QByteArray old = readAll(fixturePath(QStringLiteral("format1.mrw")));
        QVERIFY(old.size() > 1000);
        const qint64 oldFirstPage = qFromBigEndian<qint64>(old.constData() + old.size() - 20 - 3 * 8);
        QByteArray header = old.left(oldFirstPage - 4);
        {
            const quint32 pages = 200 * 1000 * 1000;
            const qint64 index = Size - 20 - qint64(pages) * 8;
            QTest::newRow("format 1, 200 million pages") << header + be<quint32>(pages) << be<qint64>(index) + end;
        }
        {
            const qsizetype templateEnd = 20 + qFromBigEndian<quint32>(old.constData() + 16);
            QByteArray head = old.left(templateEnd) + be<quint32>(1) + be<quint32>(1900u << 20);
            QTest::newRow("format 1, a picture of 1.9 GB") << head << be<qint64>(Size - 20) + end;
        }
        {
            QByteArray head = magic + be<quint32>(2) + be<quint32>(63u << 20) + be<quint32>(0);
            QTest::newRow("format 2, a header of 63 MB")
                << head << be<qint64>(Size - 28) + be<quint32>(0) + be<quint32>(0) + end;
        }
        {
            QByteArray head = magic + be<quint32>(2) + be<quint32>(0xfffffff0u) + be<quint32>(0);
            QTest::newRow("format 2, a header of 4 GB") << head << QByteArray(end);
        }
    }
    void oversizedFilesAreRefusedWithinBoundedMemory()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        const QString big = dir_.filePath(QStringLiteral("duzy.mrw"));
        writeSparse(big, qint64(2) << 30, head, tail);
        const long grown = testenv::peakGrowthKiB([&] {
            try {
                ReportEngine engine;
                engine.loadRun(big);
            } catch (const ReportError &e) {
                if (politeRefusal(e, QStringLiteral("duzy.mrw")))
                    return;
            }
            throw 1; // opened, or refused without a word: no figure
        });
        QFile::remove(big);
        QVERIFY2(grown >= 0, "not refused with a message");
        QVERIFY2(grown < 300 * 1024, qPrintable(QStringLiteral("%1 MB").arg(grown / 1024)));
    }
};

QTEST_MAIN(TestReportRunFile)
#include "tst_report_run_file.moc"
