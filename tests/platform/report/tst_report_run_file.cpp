// Saved runs on disk: a damaged copy of a run either opens as the very run saved or is
// refused with a Polish message naming the file; runs saved in the format before
// checksums still open; a file that claims more than the format allows is refused
// without the memory it claims.
#include "PeakMemory.h"
#include "PrescriptionFixture.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <random>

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

    // A run saved before checksums came in opens, prints the same numbers, and saves in
    // today's format.
    void runsOfTheFormerFormatStillOpen()
    {
        const QString old = fixturePath(QStringLiteral("format1.mrw"));
        QVERIFY(readAll(old).startsWith(QByteArray("REPORT-RUN1\n") + be<quint32>(1)));
        ReportEngine engine;
        engine.loadRun(old);
        QCOMPARE(engine.preparedPageCount(), 3);
        QStringList texts;
        for (int i = 0; i < 3; ++i)
            for (const PreparedItem &item : engine.preparedPage(i)->items)
                texts << item.text;
        for (const QString &number : numbers_)
            QVERIFY2(texts.contains(number), qPrintable(number));
        const QString again = dir_.filePath(QStringLiteral("nowy.mrw"));
        QVERIFY(engine.saveRun(again));
        const QByteArray converted = readAll(again);
        QVERIFY(converted.startsWith(QByteArray("REPORT-RUN1\n") + be<quint32>(2)));
        // The fixture was printed on a day of its own (the cover carries the date), so the
        // converted run is compared with itself reopened, not with a run made today.
        QCOMPARE(resaved(again), converted);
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
